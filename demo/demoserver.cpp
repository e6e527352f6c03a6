// A small HTTPS file server for the apps manager's demo: serves the files of one folder on a
// loopback address with a certificate and key given as PEM files. GET and HEAD only; a path
// that names a folder serves its "index.json". Every answer closes its connection.
//
//   vordemoserver --root DIR --cert FILE --key FILE [--host 127.0.0.1] [--port N] [--port-file FILE]
//
// With port 0 (the default) the system chooses a free port; the port is printed on standard
// output and, with --port-file, written to that file once the server listens.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

// Request heads that grow past 16 KiB without reaching the blank line get a 431 answer. This also
// bounds how much one client can make the server buffer.
constexpr int kMaxHeadBytes = 16 * 1024;
// The idle timer is armed once in the constructor and never restarted by reads, so every
// connection is cut 30 s after it was accepted, even if data keeps arriving.
constexpr int kIdleTimeoutMs = 30000;
// Files larger than 512 MiB are answered with 404 rather than read whole into memory by serve().
constexpr qint64 kMaxFileBytes = 512ll * 1024 * 1024;

// Picks the Content-Type from the lowercased suffix, so "Index.JSON" is served as
// application/json. A path ending in "/uid" is JSON even without a suffix, and anything unknown is
// octet-stream.
QByteArray contentType(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("json") || path.endsWith(QLatin1String("/uid")))
        return "application/json";
    if (suffix == QLatin1String("xml"))
        return "application/xml";
    if (suffix == QLatin1String("png"))
        return "image/png";
    if (suffix == QLatin1String("txt"))
        return "text/plain; charset=utf-8";
    if (suffix == QLatin1String("html"))
        return "text/html; charset=utf-8";
    if (suffix == QLatin1String("gz"))
        return "application/gzip";
    return "application/octet-stream";
}

// Handles one accepted TLS socket. It gathers the request head, answers once and then lets the
// socket close. It deletes itself on disconnect, on an error that leaves the socket unconnected,
// or when the idle timer fires.
class Connection : public QObject
{
public:
    Connection(QSslSocket *socket, const QDir &root, QObject *parent)
        : QObject(parent), m_socket(socket), m_root(root)
    {
        // Reparenting makes the socket die with this object, so each deleteLater below also frees
        // the socket.
        socket->setParent(this);
        connect(socket, &QSslSocket::readyRead, this, [this]() { onReadyRead(); });
        connect(socket, &QSslSocket::disconnected, this, &QObject::deleteLater);
        // An error such as a failed handshake ends the connection here only when the socket is
        // already unconnected; otherwise the disconnected signal does the cleanup.
        connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QSslSocket::errorOccurred), this,
                [this](QAbstractSocket::SocketError) {
                    if (m_socket->state() == QAbstractSocket::UnconnectedState)
                        deleteLater();
                });
        m_idle.setSingleShot(true);
        connect(&m_idle, &QTimer::timeout, this, [this]() {
            m_socket->abort();
            deleteLater();
        });
        m_idle.start(kIdleTimeoutMs);
    }

private:
    // Collects bytes until the head ends with CRLF CRLF, then parses only the request line; other
    // headers and any body are ignored. Once answered, further input is read and dropped so it
    // cannot pile up.
    void onReadyRead()
    {
        if (m_answered) {
            m_socket->readAll();
            return;
        }
        m_buffer += m_socket->readAll();
        const int end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_buffer.size() > kMaxHeadBytes)
                answer(431, "request head too large");
            return;
        }
        // The request line must split on single spaces into exactly three parts, as in "GET
        // /a/b.json HTTP/1.1". A double space yields an empty part and a 400.
        const QList<QByteArray> first = m_buffer.left(m_buffer.indexOf("\r\n")).split(' ');
        if (first.size() != 3 || !first.at(2).startsWith("HTTP/1.")) {
            answer(400, "bad request");
            return;
        }
        // Stored before the method check so answer() knows whether to leave out the body for HEAD.
        m_method = first.at(0);
        if (m_method != "GET" && m_method != "HEAD") {
            answer(405, "only GET and HEAD");
            return;
        }
        serve(first.at(1));
    }

    // Maps the target onto a file under the root. It drops the query, percent-decodes, refuses
    // unsafe components, then checks the canonical path once more. Every failure after the
    // leading-slash check answers 404, so a missing file and a refused one look the same.
    void serve(const QByteArray &target)
    {
        // Decoding comes before the split, so "%2e%2e" turns into ".." and is caught by the
        // component loop.
        const QString path = QUrl::fromPercentEncoding(target.split('?').value(0));
        if (!path.startsWith(QLatin1Char('/'))) {
            answer(400, "bad target");
            return;
        }
        // One component at a time: nothing may leave the root.
        const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (const QString &part : parts) {
            if (part == QLatin1String(".") || part == QLatin1String("..") ||
                part.contains(QLatin1Char('\\')) || part.contains(QChar(0))) {
                answer(404, "not found");
                return;
            }
        }
        // A folder falls back to its index.json: "/apps/" becomes ROOT/apps/index.json.
        QString file = m_root.absoluteFilePath(parts.join(QLatin1Char('/')));
        if (QFileInfo(file).isDir())
            file += QStringLiteral("/index.json");
        // canonicalFilePath resolves symlinks and is empty for missing files, so a link leading
        // outside the root fails the prefix test. The trailing "/" keeps a sibling such as ROOT2
        // from matching ROOT.
        const QString canonical = QFileInfo(file).canonicalFilePath();
        const QString rootPath = m_root.canonicalPath() + QLatin1Char('/');
        QFile f(canonical);
        // Short-circuiting keeps size() and open() from running on an empty or outside path.
        if (canonical.isEmpty() || !canonical.startsWith(rootPath) || !QFileInfo(canonical).isFile() ||
            f.size() > kMaxFileBytes || !f.open(QIODevice::ReadOnly)) {
            log(404, path);
            answer(404, "not found");
            return;
        }
        log(200, path);
        answer(200, f.readAll(), contentType(canonical));
    }

    // Writes one line per request to stderr with the status, method and decoded path; stdout only
    // carries the startup line.
    void log(int status, const QString &path)
    {
        std::fprintf(stderr, "%d %s %s\n", status, m_method.constData(), path.toUtf8().constData());
    }

    // Builds the whole HTTP/1.1 response at once. Content-Length is always the full body size,
    // even for HEAD, which then omits the body. The connection is marked answered first, and every
    // answer closes the connection. Statuses missing from the table get the reason "Status".
    void answer(int status, const QByteArray &body, const QByteArray &type = "text/plain; charset=utf-8")
    {
        m_answered = true;
        static const QMap<int, QByteArray> reasons{{200, "OK"},
                                                   {400, "Bad Request"},
                                                   {404, "Not Found"},
                                                   {405, "Method Not Allowed"},
                                                   {431, "Request Header Fields Too Large"}};
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasons.value(status, "Status") + "\r\n";
        head += "Content-Type: " + type + "\r\n";
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        m_socket->write(head);
        if (m_method != "HEAD")
            m_socket->write(body);
        m_socket->disconnectFromHost();
    }

    QSslSocket *m_socket;
    QDir m_root;
    QByteArray m_buffer;
    // Defaults to GET so answers sent before the request line is parsed (431, 400) still carry
    // their body.
    QByteArray m_method = "GET";
    bool m_answered = false;
    QTimer m_idle;
};

// Wraps each accepted descriptor in a QSslSocket that uses the shared TLS configuration, then
// starts the server-side handshake.
class Server : public QTcpServer
{
public:
    Server(const QSslConfiguration &tls, const QDir &root) : m_tls(tls), m_root(root) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // Ownership passes to Connection, which reparents the socket; only the failure path
        // deletes it here.
        auto *socket = new QSslSocket;
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setSslConfiguration(m_tls);
        // The Connection is created before encryption starts, so its signal handlers are in place
        // for any handshake error. Its parent is the server, so lingering connections go away with
        // it.
        new Connection(socket, m_root, this);
        socket->startServerEncryption();
    }

private:
    QSslConfiguration m_tls;
    QDir m_root;
};

// Prints the message after the program name and returns exit status 1 for main to pass on.
int fail(const QString &text)
{
    std::fprintf(stderr, "vordemoserver: %s\n", text.toUtf8().constData());
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vordemoserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serves a folder over HTTPS on a loopback address."));
    parser.addHelpOption();
    const QCommandLineOption rootOpt(QStringLiteral("root"), QStringLiteral("Folder to serve."),
                                     QStringLiteral("dir"));
    const QCommandLineOption certOpt(QStringLiteral("cert"), QStringLiteral("Server certificate (PEM)."),
                                     QStringLiteral("file"));
    const QCommandLineOption keyOpt(QStringLiteral("key"), QStringLiteral("Server key (PEM, unencrypted)."),
                                    QStringLiteral("file"));
    const QCommandLineOption hostOpt(QStringLiteral("host"), QStringLiteral("Loopback address to listen on."),
                                     QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOpt(QStringLiteral("port"),
                                     QStringLiteral("Port; 0 lets the system choose."),
                                     QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption portFileOpt(QStringLiteral("port-file"),
                                         QStringLiteral("File that receives the port once listening."),
                                         QStringLiteral("file"));
    parser.addOptions({rootOpt, certOpt, keyOpt, hostOpt, portOpt, portFileOpt});
    parser.process(app);

    const QDir root(parser.value(rootOpt));
    // QDir of an empty string is the current folder, which exists, so an empty value is refused
    // explicitly.
    if (parser.value(rootOpt).isEmpty() || !root.exists())
        return fail(QStringLiteral("--root must name an existing folder"));
    const QHostAddress host(parser.value(hostOpt));
    if (host.isNull() || !host.isLoopback())
        return fail(QStringLiteral("--host must be a loopback address"));
    bool portOk = false;
    const int port = parser.value(portOpt).toInt(&portOk);
    if (!portOk || port < 0 || port > 65535)
        return fail(QStringLiteral("bad --port"));

    QFile certFile(parser.value(certOpt));
    QFile keyFile(parser.value(keyOpt));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read --cert or --key"));
    // Every certificate in the PEM file becomes part of the presented chain, in file order.
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    // Only an unencrypted RSA key in PEM form is read; other keys give a null key and the run
    // stops.
    const QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    if (chain.isEmpty() || key.isNull())
        return fail(QStringLiteral("--cert or --key is not a PEM certificate or RSA key"));

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients are not asked for certificates

    Server server(tls, root);
    if (!server.listen(host, quint16(port)))
        return fail(QStringLiteral("cannot listen: ") + server.errorString());

    // serverPort() reports the bound port, which is the system's choice when --port is 0.
    const QByteArray portText = QByteArray::number(server.serverPort());
    if (parser.isSet(portFileOpt)) {
        // QSaveFile only replaces the file on commit, so a process polling the port file never
        // reads a partial number.
        QSaveFile out(parser.value(portFileOpt));
        if (!out.open(QIODevice::WriteOnly) || out.write(portText + '\n') < 0 || !out.commit())
            return fail(QStringLiteral("cannot write --port-file"));
    }
    std::printf("vordemoserver: serving %s on https://%s:%s/\n", root.absolutePath().toUtf8().constData(),
                host.toString().toUtf8().constData(), portText.constData());
    // Flushed so a parent reading stdout through a pipe gets the line before the event loop starts
    // blocking.
    std::fflush(stdout);
    return app.exec();
}
