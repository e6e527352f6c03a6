/*
 * Tests the Linux uninstall helper in three layers. The first is the line-based JSON wire format
 * that helperprotocol builds and parses. The second is HelperService, which answers requests and
 * removes a product folder under an applications root. The third is the client call
 * uninstallProductLinux, which starts a helper program and exchanges lines with it. Client tests
 * swap the helper for a generated shell script that appends each request line it reads to the file
 * named by LOG and echoes canned replies, so both the result and the exact bytes sent can be
 * checked. init gives every test function, and every data row, a fresh temporary folder and a 10 s
 * reply timeout; cleanup clears the helper override before that folder goes.
 */
#include "platform/helperclient.h"
#include "platform/helperprotocol.h"
#include "platform/helperservice.h"

#include "vortest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Makes any missing parent folders first, since QFile::open will not create them. Returns true
// only when every byte was written, so empty content counts as success.
bool writeFile(const QString &path, const QByteArray &content)
{
    // The result of mkpath is not checked; a failure here shows up as open failing below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(content) == content.size();
}

// Returns an empty array both for a missing file and for an empty one, so a comparison against
// empty content cannot tell these apart.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestHelper : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void protocolMessages();
    void parseReply_data();
    void parseReply();
    void serviceRequests_data();
    void serviceRequests();
    void serviceRemovesProduct();
    void serviceRefusesFolder_data();
    void serviceRefusesFolder();
    void clientAgainstHelper_data();
    void clientAgainstHelper();
    void missingHelper();
    void eachOperationStartsItsOwnHelper();

private:
    QString script(const QString &body);
    // Owned by the test: created in init and deleted in cleanup. Deleting it removes the folder
    // and everything the test wrote there, including the helper script and the request log.
    QTemporaryDir *m_work = nullptr;
};

void TestHelper::init()
{
    m_work = new QTemporaryDir;
    QVERIFY(m_work->isValid());
    // clientAgainstHelper lowers the timeout for one row, so every test function has to start
    // again from the 10000 ms value.
    HelperClient::setReplyTimeoutMs(10000);
}

void TestHelper::cleanup()
{
    // QtTest calls cleanup even after a failed check, so an override set by one test never reaches
    // the next.
    HelperClient::setHelperProgram(QString());
    delete m_work;
    m_work = nullptr;
}

// Writes body after a /bin/sh shebang into helper.sh, makes it executable and returns its path.
// Every call overwrites the same file.
QString TestHelper::script(const QString &body)
{
    const QString path = m_work->filePath(QStringLiteral("helper.sh"));
    writeFile(path, "#!/bin/sh\n" + body.toUtf8() + "\n");
    // setPermissions replaces the whole mode, so the owner gets read, write and execute and nobody
    // else gets anything. Without ExeOwner the client could not start the script.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Pins the exact bytes on the wire. Keys come out in sorted order ("error" before "return"), the
// JSON is compact and each message ends in a newline. The product name travels behind a fixed
// prefix, and a reply with empty text carries no "error" key at all.
void TestHelper::protocolMessages()
{
    QCOMPARE(helperprotocol::uninstallRequest(QStringLiteral("Vorelle Photo 2")),
             QByteArray("{\"cmd\":1,\"param\":\"com.Calderwyn.Vorelle Photo 2\"}\n"));
    QCOMPARE(helperprotocol::exitRequest(), QByteArray("{\"cmd\":2}\n"));
    QCOMPARE(helperprotocol::reply(0, QString()), QByteArray("{\"return\":0}\n"));
    QCOMPARE(helperprotocol::reply(3, QStringLiteral("busy")),
             QByteArray("{\"error\":\"busy\",\"return\":3}\n"));
}

// A reply is valid only when "return" holds an integral JSON number. A string "0", the value 0.5,
// null, a missing key, a top-level array, plain text and empty input are all rejected. The "error"
// row shows that whitespace and key order do not matter.
void TestHelper::parseReply_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("error");

    QTest::newRow("success") << QByteArray("{\"return\":0}\n") << true << 0 << "";
    QTest::newRow("error") << QByteArray("{\"return\": 3, \"error\": \"T\"}") << true << 3 << "T";
    QTest::newRow("no return") << QByteArray("{\"error\":\"x\"}") << false << -1 << "";
    QTest::newRow("return as text") << QByteArray("{\"return\":\"0\"}") << false << -1 << "";
    QTest::newRow("fractional return") << QByteArray("{\"return\":0.5}") << false << -1 << "";
    QTest::newRow("null return") << QByteArray("{\"return\":null}") << false << -1 << "";
    QTest::newRow("array") << QByteArray("[0]") << false << -1 << "";
    QTest::newRow("garbage") << QByteArray("ok") << false << -1 << "";
    QTest::newRow("empty") << QByteArray() << false << -1 << "";
}

void TestHelper::parseReply()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    QFETCH(int, code);
    QFETCH(QString, error);
    const helperprotocol::Reply r = helperprotocol::parseReply(line);
    QCOMPARE(r.valid, valid);
    // Rows that are not valid carry -1 and an empty string only to fill the columns; those values
    // are never compared.
    if (valid) {
        QCOMPARE(r.code, code);
        QCOMPARE(r.error, error);
    }
}

// Expected return codes: 1 for a request the service cannot read (not an object, no command,
// unknown command, param without the prefix), 2 for a name the lookup does not know, and 0 for
// success. In the "path in name" row the text after the prefix reaches the lookup as it is; since
// the lookup only knows one exact name, it is reported as an unknown product.
void TestHelper::serviceRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("exit");

    QTest::newRow("exit") << QByteArray("{\"cmd\":2}") << QByteArray("{\"return\":0}\n") << true;
    QTest::newRow("not json") << QByteArray("uninstall")
                              << QByteArray(
                                     "{\"error\":\"The request is not a JSON object.\",\"return\":1}\n")
                              << false;
    QTest::newRow("no command") << QByteArray("{\"param\":\"com.Calderwyn.A\"}")
                                << QByteArray("{\"error\":\"The request has no command.\",\"return\":1}\n")
                                << false;
    QTest::newRow("unknown command") << QByteArray("{\"cmd\":7}")
                                     << QByteArray("{\"error\":\"Unknown command 7.\",\"return\":1}\n")
                                     << false;
    QTest::newRow("param without prefix")
        << QByteArray("{\"cmd\":1,\"param\":\"Vorelle Photo 2\"}")
        << QByteArray("{\"error\":\"The request names no product.\",\"return\":1}\n") << false;
    QTest::newRow("unknown product") << QByteArray("{\"cmd\":1,\"param\":\"com.Calderwyn.Other\"}")
                                     << QByteArray("{\"error\":\"Unknown product Other.\",\"return\":2}\n")
                                     << false;
    QTest::newRow("path in name") << QByteArray("{\"cmd\":1,\"param\":\"com.Calderwyn.../Vorelle Photo 2\"}")
                                  << QByteArray(
                                         "{\"error\":\"Unknown product ../Vorelle Photo 2.\",\"return\":2}\n")
                                  << false;
    QTest::newRow("folder already gone")
        << QByteArray("{\"cmd\":1,\"param\":\"com.Calderwyn.Vorelle Photo 2\"}")
        << QByteArray("{\"return\":0}\n") << false;
}

void TestHelper::serviceRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(bool, exit);
    const QString root = m_work->filePath(QStringLiteral("Applications"));
    // The lookup maps a single name to a folder under root and every other name to an empty
    // string. The root folder is never created here, so the "folder already gone" row removes a
    // folder that does not exist and still gets 0.
    HelperService service(root, [root](const QString &name) {
        return name == QLatin1String("Vorelle Photo 2")
                   ? root + QStringLiteral("/Vorelle Imaging Labs/Vorelle Photo 2")
                   : QString();
    });
    // The flag starts as the opposite of the expected value, so the check below proves that handle
    // wrote it rather than left it alone.
    bool exitRequested = !exit;
    QCOMPARE(service.handle(request, &exitRequested), reply);
    QCOMPARE(exitRequested, exit);
}

// Builds a bundle holding a file and a link to a folder outside the root, next to a second product
// under the same maker folder. After removal the bundle and its emptied product folder must be
// gone. The file behind the link, the sibling product and the root itself must all remain.
void TestHelper::serviceRemovesProduct()
{
    const QString root = m_work->filePath(QStringLiteral("Applications"));
    const QString outside = m_work->filePath(QStringLiteral("outside/keep.txt"));
    QVERIFY(writeFile(outside, "keep"));
    const QString app = root + QStringLiteral("/Vorelle Imaging Labs/Vorelle Photo 2/Vorelle Photo 2.app");
    QVERIFY(writeFile(app + QStringLiteral("/Contents/Frameworks/lib.so"), "x"));
    // The link must be removed as a link; if removal followed it, keep.txt outside the root would
    // be deleted and the check on its content would fail.
    QVERIFY(QFile::link(QFileInfo(outside).absolutePath(), app + QStringLiteral("/Contents/outside")));
    QVERIFY(
        writeFile(root + QStringLiteral("/Vorelle Imaging Labs/Vorelle Photo/Vorelle Photo.app/f"), "other"));

    // The lookup returns the .app path itself for any name, so cleaning up the product folder
    // above it is left to the service.
    HelperService service(root, [app](const QString &) { return app; });
    QString error;
    QCOMPARE(service.removeProduct(QStringLiteral("Vorelle Photo 2"), &error), int(HelperService::Success));
    QVERIFY(error.isEmpty());
    QVERIFY(!QFileInfo::exists(app));
    // The emptied product folder goes, the maker's folder still holds another product.
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/Vorelle Imaging Labs/Vorelle Photo 2")));
    QVERIFY(
        QFileInfo::exists(root + QStringLiteral("/Vorelle Imaging Labs/Vorelle Photo/Vorelle Photo.app/f")));
    QCOMPARE(readFile(outside), QByteArray("keep"));
    QVERIFY(QFileInfo(root).isDir());
}

void TestHelper::serviceRefusesFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("outside the root") << "outside";
    QTest::newRow("the root itself") << "root";
    QTest::newRow("link to a folder outside") << "link";
    QTest::newRow("parent holds a link out") << "parent link";
}

// Each kind gives a path the service must refuse with OutsideRoot. "outside" is a plain sibling of
// the root. "root" is textually under the root but resolves to the root itself. "link" is a link
// placed directly in the root that points out. "parent link" makes Maker a link to the work
// folder, so Maker/outside resolves to the outside folder. In every case keep.txt has to survive.
void TestHelper::serviceRefusesFolder()
{
    QFETCH(QString, kind);
    const QString root = m_work->filePath(QStringLiteral("Applications"));
    const QString outside = m_work->filePath(QStringLiteral("outside"));
    QVERIFY(writeFile(outside + QStringLiteral("/keep.txt"), "keep"));
    QVERIFY(QDir().mkpath(root));
    QString path;
    if (kind == QLatin1String("outside")) {
        path = outside;
    } else if (kind == QLatin1String("root")) {
        path = root + QStringLiteral("/.");
    } else if (kind == QLatin1String("link")) {
        path = root + QStringLiteral("/Product.app");
        QVERIFY(QFile::link(outside, path));
    } else {
        QVERIFY(QFile::link(m_work->path(), root + QStringLiteral("/Maker")));
        path = root + QStringLiteral("/Maker/outside");
    }
    HelperService service(root, [path](const QString &) { return path; });
    QString error;
    QCOMPARE(service.removeProduct(QStringLiteral("P"), &error), int(HelperService::OutsideRoot));
    // QVERIFY2 prints the actual message when the suffix does not match.
    QVERIFY2(error.endsWith(QStringLiteral(" is not inside the applications folder.")), qPrintable(error));
    QCOMPARE(readFile(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));
}

// record reads one request line and appends it to $LOG, so the requests column is exactly what the
// client wrote, as far as the script read. In the "success" row the client follows a 0 reply with
// the exit request, and the text of the reply to that exit request is not passed on. In the error
// rows, the "crash" row and the "reply without line end" row, only the uninstall request appears
// in the log.
void TestHelper::clientAgainstHelper_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("requests");

    // If the read fails, for example because input was closed, nothing is logged, but the command
    // after the semicolon still runs.
    const QString record = QStringLiteral("read -r l && printf '%s\\n' \"$l\" >> \"$LOG\"; ");
    QTest::newRow("success")
        << record + "echo '{\"return\":0}'; " + record + "echo '{\"return\":0,\"error\":\"bye\"}'" << 10000
        << 0 << "" << QByteArray("{\"cmd\":1,\"param\":\"com.Calderwyn.Vorelle Photo 2\"}\n{\"cmd\":2}\n");
    QTest::newRow("error reply") << record + "echo '{\"return\":3,\"error\":\"disk busy\"}'; " + record
                                 << 10000 << 3 << "disk busy"
                                 << QByteArray("{\"cmd\":1,\"param\":\"com.Calderwyn.Vorelle Photo 2\"}\n");
    QTest::newRow("error reply without text")
        << record + "echo '{\"return\":5}'" << 10000 << 5 << "uninstaller helper tool returned 5"
        << QByteArray("{\"cmd\":1,\"param\":\"com.Calderwyn.Vorelle Photo 2\"}\n");
    QTest::newRow("crash") << record + "kill -SEGV $$" << 10000 << -1
                           << "Uninstaller helper tool ended without a reply."
                           << QByteArray("{\"cmd\":1,\"param\":\"com.Calderwyn.Vorelle Photo 2\"}\n");
    // The 30 s sleep outlasts the 2000 ms timeout. The expected text gives that timeout in whole
    // seconds.
    QTest::newRow("no reply in time")
        << record + "exec sleep 30" << 2000 << -1 << "No reply from uninstaller helper tool within 2 seconds."
        << QByteArray("{\"cmd\":1,\"param\":\"com.Calderwyn.Vorelle Photo 2\"}\n");
    QTest::newRow("reply without return")
        << record + "echo '{\"error\":\"\"}'" << 10000 << -1 << "Invalid reply from uninstaller helper tool."
        << QByteArray("{\"cmd\":1,\"param\":\"com.Calderwyn.Vorelle Photo 2\"}\n");
    QTest::newRow("reply not json") << record + "echo 'done'" << 10000 << -1
                                    << "Invalid reply from uninstaller helper tool."
                                    << QByteArray(
                                           "{\"cmd\":1,\"param\":\"com.Calderwyn.Vorelle Photo 2\"}\n");
    QTest::newRow("reply without line end")
        << record + "printf '{\"return\":0}'" << 10000 << 0 << ""
        << QByteArray("{\"cmd\":1,\"param\":\"com.Calderwyn.Vorelle Photo 2\"}\n");
}

void TestHelper::clientAgainstHelper()
{
    QFETCH(QString, body);
    QFETCH(int, timeoutMs);
    QFETCH(int, code);
    QFETCH(QString, error);
    QFETCH(QByteArray, requests);
    const QString log = m_work->filePath(QStringLiteral("requests.log"));
    // The helper started by the client inherits this variable, which is how the script finds the
    // log file; the file is fresh for every row because init runs again before each one.
    qputenv("LOG", log.toUtf8());
    HelperClient::setHelperProgram(script(body));
    HelperClient::setReplyTimeoutMs(timeoutMs);
    QString text;
    // Returns the result code and fills text with the message, which is empty on success.
    QCOMPARE(uninstallProductLinux(QStringLiteral("Vorelle Photo 2"), text), code);
    QCOMPARE(text, error);
    QCOMPARE(readFile(log), requests);
}

void TestHelper::missingHelper()
{
    // Points at a file that does not exist, so the process cannot start; the call returns -1 with
    // a message naming the program path.
    const QString program = m_work->filePath(QStringLiteral("no-such-helper"));
    HelperClient::setHelperProgram(program);
    QString text;
    QCOMPARE(uninstallProductLinux(QStringLiteral("Vorelle Photo 2"), text), -1);
    QCOMPARE(text,
             QStringLiteral("Failed to start uninstaller helper tool %1: no such program.").arg(program));
}

// The script logs its own PID ($$) when it gets the first request, answers 0, then reads and
// answers the exit request. Two uninstall calls must leave two different PIDs, which shows that
// each call starts its own helper process.
void TestHelper::eachOperationStartsItsOwnHelper()
{
    const QString log = m_work->filePath(QStringLiteral("pids.log"));
    qputenv("LOG", log.toUtf8());
    HelperClient::setHelperProgram(
        script(QStringLiteral("read -r l && echo $$ >> \"$LOG\"; echo '{\"return\":0}'; "
                              "read -r l && echo '{\"return\":0}'")));
    QString text;
    QCOMPARE(uninstallProductLinux(QStringLiteral("A"), text), 0);
    QCOMPARE(uninstallProductLinux(QStringLiteral("B"), text), 0);
    // trimmed drops the final newline, so split yields exactly one entry per logged PID.
    const QList<QByteArray> pids = readFile(log).trimmed().split('\n');
    QCOMPARE(pids.size(), 2);
    QVERIFY(pids.at(0) != pids.at(1));
}

VOR_TEST_GUILESS_MAIN(TestHelper)
#include "tst_helper.moc"
