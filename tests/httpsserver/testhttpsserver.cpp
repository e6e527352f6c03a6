/*
 * Runs a small HTTPS/1.1 server on a worker thread. Core, a QTcpServer moved to that thread, wraps
 * each accepted socket in a QSslSocket carrying the currently selected test identity. A Connection
 * object then parses one request, looks up its route and writes the scripted answer. State shared
 * with the test thread lives in Private and is guarded by its mutex, while the port is written
 * once in the constructor. The constructor and destructor run listen and teardown on the worker
 * thread through blocking queued calls, so they return only after that work is done.
 */
#include "testhttpsserver.h"

#include <memory>

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

namespace vortest {

// Shared by the test thread, which edits routes and kind and reads the log, and the worker thread,
// which reads routes and kind and appends to the log; kind, routes, log and connections are only
// touched with lock held.
struct TestHttpsServer::Private
{
    mutable QMutex lock;
    CertKind kind = CertKind::Good;
    QMap<QByteArray, Route> routes;
    QList<RecordedRequest> log;
    int connections = 0;

    QThread thread;
    // Created on the test thread, run on thread, and deleted in the destructor after thread has
    // stopped.
    class Core *core = nullptr;
    // Stays 0 when listen fails, which is what isListening() checks.
    quint16 port = 0;
};

namespace {

// Any code not listed gets the word "Status", so every number still yields a well-formed status
// line.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Serves one accepted TLS connection: owns the socket, buffers bytes until the header block and
// the Content-Length body are complete, answers once, and deletes itself on disconnect.
class Connection : public QObject
{
public:
    Connection(TestHttpsServer::Private *shared, QSslSocket *socket, QObject *parent)
        : QObject(parent), m_shared(shared), m_socket(socket)
    {
        // Reparenting makes the socket die with this Connection, which is itself a child of Core,
        // so the destructor's qDeleteAll reaches both.
        socket->setParent(this);
        QObject::connect(socket, &QSslSocket::readyRead, this, [this]() { onReadyRead(); });
        QObject::connect(socket, &QSslSocket::disconnected, this, [this]() { deleteLater(); });
        // Deletes here only when the error has left the socket unconnected; errors on a
        // still-connected socket are left to the disconnected handler.
        QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QSslSocket::errorOccurred),
                         this, [this](QAbstractSocket::SocketError) {
                             if (m_socket->state() == QAbstractSocket::UnconnectedState)
                                 deleteLater();
                         });
    }

private:
    // Runs for each chunk of decrypted data and returns early until the headers and then the whole
    // body are buffered, so a request split across reads is parsed once.
    void onReadyRead()
    {
        m_buffer += m_socket->readAll();
        if (m_answered)
            return;
        const int end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // An empty method means the headers are not yet parsed; a later call that is only waiting
        // for body bytes skips to the length check.
        if (m_request.method.isEmpty()) {
            const QList<QByteArray> lines = m_buffer.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            m_request.method = first.value(0);
            m_request.target = first.value(1);
            // target keeps the query and path drops it, e.g. "/list?page=2" gives path "/list".
            m_request.path = m_request.target.split('?').value(0);
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                // colon > 0 skips lines without a name. Names are lower-cased so the
                // content-length lookup matches any capitalisation, and a repeated header keeps
                // its last value.
                if (colon > 0)
                    m_request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                             lines[i].mid(colon + 1).trimmed());
            }
            // For "GET /a HTTP/1.1\r\nHost: x\r\n\r\n" end is 24, so the body starts at 28, right
            // after the blank line.
            m_bodyStart = end + 4;
        }
        // A missing or unparsable Content-Length counts as 0, so such a request is answered as
        // soon as its headers are in.
        const qint64 length = m_request.headers.value("content-length", "0").toLongLong();
        if (m_buffer.size() - m_bodyStart < length)
            return;
        m_request.body = m_buffer.mid(m_bodyStart, int(length));
        // Set before answering, so later readyRead calls, including those during a delayed answer,
        // never answer twice.
        m_answered = true;

        Route route;
        bool found = false;
        {
            // The request is logged and the route copied out under one lock, and the answer is
            // then built without holding it.
            QMutexLocker locker(&m_shared->lock);
            m_shared->log.append(m_request);
            // The exact target including its query wins over the bare path, so a route for
            // "/list?page=2" is chosen before one for "/list".
            auto it = m_shared->routes.constFind(m_request.target);
            if (it == m_shared->routes.constEnd())
                it = m_shared->routes.constFind(m_request.path);
            if (it != m_shared->routes.constEnd()) {
                route = it.value();
                found = true;
            }
        }
        if (!found)
            route = Route::withStatus(404, "not found");
        // The timer's context is this Connection, so a delayed answer is dropped if the Connection
        // is deleted first.
        if (route.delayMs > 0)
            QTimer::singleShot(route.delayMs, this, [this, route]() { answer(route); });
        else
            answer(route);
    }

    // Writes the status line, Location, the route's headers, Content-Length unless omitted, and
    // Connection: close. The body then goes out in one of four ways: partly with the connection
    // held open (stallAt), one byte per dripMs tick, cut at truncateAt, or whole. Every way except
    // stallAt ends by closing.
    void answer(const Route &route)
    {
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(route.status) + ' ' + reasonPhrase(route.status) + "\r\n";
        if (!route.redirectTo.isEmpty())
            head += "Location: " + route.redirectTo + "\r\n";
        for (const auto &h : route.headers)
            head += h.first + ": " + h.second + "\r\n";
        // Always announces the full body size, even when stallAt or truncateAt send fewer bytes.
        if (!route.omitLength)
            head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        m_socket->write(head);
        // stallAt takes precedence over dripMs and truncateAt; the socket stays open until the
        // client closes it or the server is destroyed.
        if (route.stallAt >= 0) {
            m_socket->write(route.body.left(int(route.stallAt)));
            return;
        }
        if (route.dripMs > 0) {
            auto *timer = new QTimer(this);
            // The counter is shared by the lambda's copies, and the body is copied because route
            // is only a reference for this call. For body "abc" with dripMs 10, ticks at 10, 20
            // and 30 ms send a, b and c; the tick at 40 ms finds sent == 3, stops the timer and
            // closes.
            auto sent = std::make_shared<int>(0);
            const QByteArray body = route.body;
            connect(timer, &QTimer::timeout, this, [this, timer, sent, body]() {
                if (*sent >= body.size()) {
                    timer->stop();
                    m_socket->disconnectFromHost();
                    return;
                }
                m_socket->write(body.mid((*sent)++, 1));
            });
            timer->start(route.dripMs);
            return;
        }
        // HEAD skips the body only on this path; truncateAt still sends its bytes.
        if (route.truncateAt >= 0)
            m_socket->write(route.body.left(int(route.truncateAt)));
        else if (m_request.method != "HEAD")
            m_socket->write(route.body);
        m_socket->disconnectFromHost();
    }

    TestHttpsServer::Private *m_shared;
    QSslSocket *m_socket;
    QByteArray m_buffer;
    int m_bodyStart = 0;
    bool m_answered = false;
    RecordedRequest m_request;
};

} // namespace

// Each accepted connection counts toward connections(), even if its handshake fails, and gets the
// identity selected at accept time, so setCertificate affects only later connections.
class Core : public QTcpServer
{
public:
    explicit Core(TestHttpsServer::Private *shared) : m_shared(shared) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        ServerIdentity id;
        {
            QMutexLocker locker(&m_shared->lock);
            ++m_shared->connections;
            // TestCertificates already exists because the constructor created it, so this call
            // never runs openssl on the worker thread.
            id = TestCertificates::instance().identity(m_shared->kind);
        }
        auto *socket = new QSslSocket;
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // No client certificate is requested or checked.
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->setLocalCertificate(id.certificate);
        socket->setPrivateKey(id.key);
        // The Connection is attached before the handshake starts, so its handlers see handshake
        // errors and the first readyRead.
        new Connection(m_shared, socket, this);
        socket->startServerEncryption();
    }

private:
    TestHttpsServer::Private *m_shared;
};

TestHttpsServer::TestHttpsServer(CertKind kind) : d(std::make_unique<Private>())
{
    // Generates the certificates on the calling thread before the worker starts, so any openssl
    // failure happens here.
    TestCertificates::instance();
    d->kind = kind;
    d->core = new Core(d.get());
    // The listener must live on the worker thread so that accepting and every Connection it
    // creates run there.
    d->core->moveToThread(&d->thread);
    d->thread.start();
    Core *core = d->core;
    quint16 port = 0;
    // Blocks until listen has run on the worker thread. Port 0 asks the system for a free port,
    // and the local port stays 0 if listen fails; capturing it by reference relies on the call
    // blocking.
    QMetaObject::invokeMethod(
        core,
        [core, &port]() {
            if (core->listen(QHostAddress::LocalHost, 0))
                port = core->serverPort();
        },
        Qt::BlockingQueuedConnection);
    d->port = port;
}

// Closes the listener and deletes every Connection and socket on the worker thread where they
// live. The Core itself is deleted from here only after the thread has finished.
TestHttpsServer::~TestHttpsServer()
{
    Core *core = d->core;
    QMetaObject::invokeMethod(
        core,
        [core]() {
            core->close();
            const QList<QObject *> children = core->children();
            qDeleteAll(children);
        },
        Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
    delete d->core;
}

bool TestHttpsServer::isListening() const
{
    return d->port != 0;
}

quint16 TestHttpsServer::port() const
{
    return d->port;
}

QString TestHttpsServer::hostPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(d->port);
}

QUrl TestHttpsServer::url(const QString &pathAndQuery) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(d->port).arg(pathAndQuery));
}

void TestHttpsServer::setCertificate(CertKind kind)
{
    QMutexLocker locker(&d->lock);
    d->kind = kind;
}

// Replaces any route already stored for the same target.
void TestHttpsServer::setRoute(const QByteArray &target, const Route &route)
{
    QMutexLocker locker(&d->lock);
    d->routes.insert(target, route);
}

void TestHttpsServer::removeRoute(const QByteArray &target)
{
    QMutexLocker locker(&d->lock);
    d->routes.remove(target);
}

void TestHttpsServer::clearRoutes()
{
    QMutexLocker locker(&d->lock);
    d->routes.clear();
}

QList<RecordedRequest> TestHttpsServer::requests() const
{
    QMutexLocker locker(&d->lock);
    return d->log;
}

// Counts log entries whose query-free path equals path exactly; clearLog resets the count.
int TestHttpsServer::hits(const QByteArray &path) const
{
    QMutexLocker locker(&d->lock);
    int n = 0;
    for (const RecordedRequest &r : d->log)
        n += r.path == path ? 1 : 0;
    return n;
}

int TestHttpsServer::connections() const
{
    QMutexLocker locker(&d->lock);
    return d->connections;
}

void TestHttpsServer::clearLog()
{
    QMutexLocker locker(&d->lock);
    d->log.clear();
    d->connections = 0;
}

} // namespace vortest
