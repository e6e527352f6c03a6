// Single-instance channel: the connect message and framing inside one process, and several
// processes (copies of this executable in a peer role) sharing one runtime folder.

#include "main/commandchannel.h"
#include "singleapplication/singleapplication.h"
#include "singleapplication/singleapplication_p.h"

#include "childprocesses.h"
#include "vortest.h"

#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace SingleApplicationProtocol;

namespace {

// Upper bound for a peer's next line: far above what a loaded machine needs.
constexpr int PeerStartMs = 60000;
// A peer's limit for connecting to the first instance and writing to it.
constexpr int PeerSendMs = 10000;

// ---- Peer role: runs in a child process started by the tests below --------------------------

void say(const QByteArray &line)
{
    // Writes each line and flushes at once, so the test, which reads the peer's output through a
    // pipe, gets a line as soon as it is said rather than when a buffer fills.
    std::fputs(line.constData(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

// Body of a child process: reports its role, then acts as primary or secondary according to the
// VOR_PEER_* variables that startPeer sets. Its exit code is what the tests compare.
int runPeer(int argc, char **argv)
{
    // Built with the same arguments as the test process in main, so the test can derive a peer's
    // socket and lock names from its own server name.
    SingleApplication app(argc, argv, true, SingleApplication::User, 1000);
    // Always the peer's first line; firstLine reads it, and the tests expect "role primary id 0"
    // for the first instance in a runtime folder.
    say((app.isPrimary() ? "role primary id " : "role secondary id ") + QByteArray::number(app.instanceId()));
    // A peer lives until the test ends it. Its standard input is the test's pipe: when that
    // closes, the test process is gone and the peer must not outlive it.
    QSocketNotifier parentGone(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&parentGone, &QSocketNotifier::activated, &app, [&parentGone] {
        char buffer[64];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // A read of zero bytes is end of file, meaning the test closed its end of the pipe or
        // died. Any read error other than EINTR or EAGAIN is treated the same way.
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            // Disabled first, because a pipe at end of file stays readable and would fire again
            // before the event loop ends.
            parentGone.setEnabled(false);
            QCoreApplication::exit(99);
        }
    });

    // A secondary's behaviour is chosen by variables, checked in this order: stay, nothing to
    // send, send twice, or send once through CommandChannel.
    if (app.isSecondary()) {
        const QByteArray message = qgetenv("VOR_PEER_SEND");
        // Keeps a secondary alive, and with it the shared block; recovery uses this to keep a dead
        // primary's claim present.
        if (qEnvironmentVariableIsSet("VOR_PEER_STAY"))
            return app.exec();
        // With nothing to send, the peer ends with 0 right after its role line;
        // instanceIdsInStartOrder starts peers this way only to count ids.
        if (message.isEmpty())
            return 0;
        if (qEnvironmentVariableIsSet("VOR_PEER_TWICE")) {
            // Two messages on one connection: the second goes without a new connect message.
            int replies = 0;
            QObject::connect(&app, &SingleApplication::receivedMessage, &app,
                             [&replies](quint32, const QByteArray &reply, QLocalSocket *) {
                                 say("reply " + reply);
                                 // Exits only after both replies, so the test can read two "reply"
                                 // lines before the exit code.
                                 if (++replies == 2)
                                     QCoreApplication::exit(0);
                             });
            // A failed send ends the peer with 3, which differs from every exit code the tests
            // expect.
            if (!app.sendMessage(message, PeerSendMs) || !app.sendMessage(message + "-again", PeerSendMs))
                return 3;
            return app.exec();
        }
        const int replyTimeout = qEnvironmentVariableIntValue("VOR_PEER_REPLY_TIMEOUT");
        // The later-instance path's result becomes the process's exit code; replies compares it
        // with the primary's answer or with a CommandChannel failure code. An unset or
        // non-positive timeout falls back to 15000 ms.
        return CommandChannel::runLaterInstance(app, message, PeerSendMs,
                                                replyTimeout > 0 ? replyTimeout : 15000);
    }

    // How the primary answers: empty means "0", while "silent" and "close" are the special cases
    // below.
    const QByteArray reply = qgetenv("VOR_PEER_REPLY");
    QObject::connect(&app, &SingleApplication::receivedMessage, &app,
                     [&reply](quint32 id, const QByteArray &message, QLocalSocket *socket) {
                         // The line the test reads to see which instance id and payload reached
                         // the primary.
                         say("message " + QByteArray::number(id) + " " + message);
                         // "quit" is always answered with "0" before exiting, whatever
                         // VOR_PEER_REPLY says, so the quitting secondary ends with 0.
                         if (message == "quit") {
                             SingleApplication::sendReply(socket, "0", PeerSendMs);
                             QCoreApplication::exit(0);
                         } else if (reply == "silent") {
                         } else if (reply == "close") {
                             // Aborting without a reply makes the secondary end with
                             // ClosedWithoutReply; staying silent makes it hit its reply timeout.
                             socket->abort();
                         } else {
                             SingleApplication::sendReply(socket, reply.isEmpty() ? QByteArray("0") : reply,
                                                          PeerSendMs);
                         }
                     });
    return app.exec();
}

} // namespace

// Tests the single-instance channel both against this process, which is primary for its own key,
// and across peer processes that share a temporary runtime folder. Each test gets a fresh folder
// in init; cleanup stops its peers and removes the folder.
class TestChannel : public QObject
{
    Q_OBJECT

    // One runtime folder per test: every peer of the test shares it.
    QTemporaryDir *m_runtime = nullptr;
    // Every peer started by the current test; cleanup stops and deletes them all.
    QList<QProcess *> m_peers;

    // Reruns this executable with VOR_PEER_ROLE set, so main dispatches to runPeer.
    // XDG_RUNTIME_DIR points every peer of the test at the same folder, and output channels are
    // kept separate so nextLine reads only standard output. The stdin pipe QProcess opens is what
    // runPeer watches to notice the test's end.
    QProcess *startPeer(const QMap<QString, QString> &vars = {})
    {
        auto *p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VOR_PEER_ROLE"), QStringLiteral("1"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
        for (auto it = vars.cbegin(); it != vars.cend(); ++it)
            env.insert(it.key(), it.value());
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(QCoreApplication::applicationFilePath(), QStringList());
        m_peers << p;
        return p;
    }

    // Trimmed, so the comparisons leave out the line end.
    static QByteArray firstLine(QProcess *p) { return childprocesses::nextLine(p, PeerStartMs).trimmed(); }

    // Returns -1000 and kills the peer when it has not ended within PeerStartMs.
    static int finish(QProcess *p, QProcess::ExitStatus *status = nullptr)
    {
        return childprocesses::finish(p, PeerStartMs, status);
    }

private Q_SLOTS:
    void init()
    {
        m_runtime = new QTemporaryDir(vortest::homeDir() + QStringLiteral("/rt-XXXXXX"));
        QVERIFY(m_runtime->isValid());
        // Owner-only access, as a runtime folder under the XDG base directory rules has.
        QFile::setPermissions(m_runtime->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void cleanup()
    {
        // SIGTERM first: a peer that ends normally leaves no shared block behind.
        childprocesses::stopAll(m_peers);
        // Deleted only after the peers have stopped, so no peer is still using the folder when it
        // is removed.
        delete m_runtime;
        m_runtime = nullptr;
    }

    // ---- protocol pieces ----

    void checksumIsQtsCrc()
    {
        // Covers an empty input, text, all-ones bytes and embedded zero bytes; the protocol's
        // checksum must equal Qt's qChecksum on each.
        const QByteArray samples[] = {QByteArray(), QByteArray("SingleApplication"), QByteArray(16, '\xff'),
                                      QByteArray("\x01\x00\x00\x00\x02\x00\x00\x00", 8)};
        for (const QByteArray &s : samples)
            QCOMPARE(checksum(reinterpret_cast<const uchar *>(s.constData()), size_t(s.size())),
                     qChecksum(s.constData(), uint(s.size())));
    }

    void checkText_data()
    {
        // Pins the exact text checkText produces for each 16-bit value, boundary values included.
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("0") << 0 << QByteArray("0");
        QTest::newRow("9") << 9 << QByteArray("9");
        QTest::newRow("10") << 10 << QByteArray("a");
        QTest::newRow("200") << 200 << QByteArray("\x1f");
        QTest::newRow("256") << 256 << QByteArray("10");
        QTest::newRow("4660") << 4660 << QByteArray("\x69\x8b");
        QTest::newRow("65535") << 65535 << QByteArray("VV");
    }
    void checkText()
    {
        QFETCH(int, value);
        QFETCH(QByteArray, text);
        QCOMPARE(SingleApplicationProtocol::checkText(quint16(value)), text);
    }

    void frames()
    {
        // Two whole frames, the second with an empty payload, followed by only the first six bytes
        // of a third. takeFrame consumes frames from the front of the buffer.
        QByteArray buffer = frame("one") + frame(QByteArray()) + frame("three").left(6);
        QByteArray payload;
        QCOMPARE(takeFrame(buffer, &payload), ParseResult::Accepted);
        QCOMPARE(payload, QByteArray("one"));
        QCOMPARE(takeFrame(buffer, &payload), ParseResult::Accepted);
        QCOMPARE(payload, QByteArray());
        // An incomplete frame yields NeedMore and must stay in the buffer, because appending the
        // rest below completes it.
        QCOMPARE(takeFrame(buffer, &payload), ParseResult::NeedMore);
        buffer += frame("three").mid(6);
        QCOMPARE(takeFrame(buffer, &payload), ParseResult::Accepted);
        QCOMPARE(payload, QByteArray("three"));
        QByteArray huge("\xff\xff\xff\x7f", 4);
        // A length header the parser must reject outright instead of waiting for more data.
        QCOMPARE(takeFrame(huge, &payload), ParseResult::Invalid);
    }

    // ---- the primary in this process ----

    void connectMessage_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QByteArrayList>("expected");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("valid") << QByteArray("valid") << QByteArrayList{"install::Alpha"} << false;
        QTest::newRow("split payload") << QByteArray("split") << QByteArrayList{"install::Alpha"} << false;
        QTest::newRow("split header") << QByteArray("split-header") << QByteArrayList{"show"} << false;
        QTest::newRow("two messages") << QByteArray("two") << QByteArrayList{"show", "quit"} << false;
        QTest::newRow("bad key") << QByteArray("bad-key") << QByteArrayList{} << true;
        QTest::newRow("bad checksum") << QByteArray("bad-check") << QByteArrayList{} << true;
        QTest::newRow("wrong type") << QByteArray("bad-type") << QByteArrayList{} << true;
        QTest::newRow("silence") << QByteArray("silence") << QByteArrayList{} << true;
        QTest::newRow("oversized frame") << QByteArray("oversized") << QByteArrayList{} << true;
    }
    void connectMessage()
    {
        QFETCH(QByteArray, kind);
        QFETCH(QByteArrayList, expected);
        QFETCH(bool, dropped);

        // The test process itself is the primary, constructed in main.
        auto *app = qobject_cast<SingleApplication *>(qApp);
        QVERIFY(app->isPrimary());
        QSignalSpy messages(app, &SingleApplication::receivedMessage);
        QSignalSpy started(app, &SingleApplication::instanceStarted);

        const QString server = app->serverName();
        // The key in the connect message is the last path segment of the server name.
        const QByteArray key = server.mid(server.lastIndexOf(QLatin1Char('/')) + 1).toLatin1();
        const quint32 instance = 250;
        // Type 'R' carries messages; instance 250 must come back as the id in every
        // receivedMessage.
        QByteArray hello = SingleApplicationProtocol::connectMessage(key, 'R', instance);

        QLocalSocket socket;
        socket.connectToServer(server);
        QVERIFY(socket.waitForConnected(1000));
        auto send = [&socket](const QByteArray &bytes) {
            socket.write(bytes);
            socket.flush();
        };
        if (kind == "valid") {
            send(hello + frame("install::Alpha"));
        } else if (kind == "split") {
            const QByteArray all = hello + frame("install::Alpha");
            // Cuts the data six bytes into the framed payload; the 50 ms wait checks that nothing
            // is emitted before the rest arrives.
            send(all.left(hello.size() + 6));
            QTest::qWait(50);
            QCOMPARE(messages.count(), 0);
            send(all.mid(hello.size() + 6));
        } else if (kind == "split-header") {
            // Cuts inside the connect message itself, so the primary has to buffer the header too.
            send(hello.left(10));
            QTest::qWait(50);
            send(hello.mid(10) + frame("show"));
        } else if (kind == "two") {
            send(hello + frame("show") + frame("quit"));
        } else if (kind == "bad-key") {
            QByteArray wrongKey = key;
            // Changes one character of the key, always to a different letter. This relies on the
            // key being at least six characters long.
            wrongKey[5] = wrongKey[5] == 'A' ? 'B' : 'A';
            send(SingleApplicationProtocol::connectMessage(wrongKey, 'R', instance) + frame("show"));
        } else if (kind == "bad-check") {
            // Alters the connect message's last byte so that its checksum no longer matches.
            hello[hello.size() - 1] = char(hello.at(hello.size() - 1) + 1);
            send(hello + frame("show"));
        } else if (kind == "bad-type") {
            send(SingleApplicationProtocol::connectMessage(key, 'X', instance) + frame("show"));
        } else if (kind == "oversized") {
            // Sends a frame header only, announcing a frame the primary refuses, so it drops the
            // connection without emitting anything.
            send(hello + QByteArray("\x00\x00\x00\x10", 4));
        }

        if (dropped) {
            // A rejected connection is closed by the primary, with no message emitted.
            QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QLocalSocket::UnconnectedState, vortest::kWaitMs);
            QCOMPARE(messages.count(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(messages.count(), expected.size(), vortest::kWaitMs);
            for (int i = 0; i < expected.size(); ++i) {
                QCOMPARE(messages.at(i).at(0).value<quint32>(), instance);
                QCOMPARE(messages.at(i).at(1).toByteArray(), expected.at(i));
            }
            // The primary answers on the same connection, as one frame.
            SingleApplication::sendReply(messages.at(0).at(2).value<QLocalSocket *>(), "0", 1000);
            // Waits until at least five bytes have arrived before comparing them with the framed
            // "0".
            QTRY_VERIFY_WITH_TIMEOUT(socket.bytesAvailable() >= 5, vortest::kWaitMs);
            QCOMPARE(socket.readAll(), frame("0"));
        }
        // Neither 'R' connections nor rejected ones announce a new instance; only type 'N' does,
        // as the next test shows.
        QCOMPARE(started.count(), 0);
    }

    void announcementStartsInstance()
    {
        auto *app = qobject_cast<SingleApplication *>(qApp);
        QSignalSpy started(app, &SingleApplication::instanceStarted);
        const QString server = app->serverName();
        const QByteArray key = server.mid(server.lastIndexOf(QLatin1Char('/')) + 1).toLatin1();
        QLocalSocket socket;
        socket.connectToServer(server);
        QVERIFY(socket.waitForConnected(1000));
        socket.write(SingleApplicationProtocol::connectMessage(key, 'N', 3));
        socket.flush();
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, vortest::kWaitMs);
    }

    void primaryDoesNotSend()
    {
        auto *app = qobject_cast<SingleApplication *>(qApp);
        QVERIFY(!app->sendMessage("show", 100));
        // The primary's own id is 0, and the primary pid recorded is this process.
        QCOMPARE(app->instanceId(), 0u);
        QCOMPARE(app->primaryPid(), qint64(::getpid()));
    }

    // ---- several processes ----

    void instanceIdsInStartOrder()
    {
        QProcess *primary = startPeer();
        QCOMPARE(firstLine(primary), QByteArray("role primary id 0"));
        // Each secondary started in turn gets the next id after the primary's 0, even after
        // earlier secondaries have ended.
        for (int i = 1; i <= 3; ++i) {
            QProcess *later = startPeer();
            QCOMPARE(firstLine(later), "role secondary id " + QByteArray::number(i));
            QCOMPARE(finish(later), 0);
        }
        QProcess *quit = startPeer({{QStringLiteral("VOR_PEER_SEND"), QStringLiteral("quit")}});
        QCOMPARE(firstLine(quit), QByteArray("role secondary id 4"));
        QCOMPARE(finish(quit), 0);
        QCOMPARE(firstLine(primary), QByteArray("message 4 quit"));
        QCOMPARE(finish(primary), 0);
    }

    void twoMessagesOnOneConnection()
    {
        QProcess *primary = startPeer();
        QCOMPARE(firstLine(primary), QByteArray("role primary id 0"));
        QProcess *later = startPeer({{QStringLiteral("VOR_PEER_SEND"), QStringLiteral("show")},
                                     {QStringLiteral("VOR_PEER_TWICE"), "1"}});
        QCOMPARE(firstLine(later), QByteArray("role secondary id 1"));
        // One reply frame per message; both messages are reported below under the same id 1.
        QCOMPARE(firstLine(later), QByteArray("reply 0"));
        QCOMPARE(firstLine(later), QByteArray("reply 0"));
        QCOMPARE(finish(later), 0);
        QCOMPARE(firstLine(primary), QByteArray("message 1 show"));
        QCOMPARE(firstLine(primary), QByteArray("message 1 show-again"));
    }

    // Something that is not a socket at the socket's path is cleared by the next first instance.
    void primaryClearsWhatBlocksItsSocket_data()
    {
        QTest::addColumn<bool>("folder"); // a folder with a file in it, else a plain file
        QTest::newRow("folder") << true;
        QTest::newRow("file") << false;
    }
    void primaryClearsWhatBlocksItsSocket()
    {
        QFETCH(bool, folder);
        auto *app = qobject_cast<SingleApplication *>(qApp);
        const QString name = app->serverName().mid(app->serverName().lastIndexOf(QLatin1Char('/')) + 1);
        // The same name inside the peers' shared runtime folder, which is where the first peer
        // puts its socket.
        const QString blocked = m_runtime->filePath(name);
        if (folder) {
            QVERIFY(QDir().mkpath(blocked));
            QFile inside(blocked + QStringLiteral("/f"));
            QVERIFY(inside.open(QIODevice::WriteOnly));
        } else {
            QFile file(blocked);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QProcess *primary = startPeer();
        QCOMPARE(firstLine(primary), QByteArray("role primary id 0"));
        // The message only arrives if the primary replaced the folder or file with its socket.
        QProcess *later = startPeer({{QStringLiteral("VOR_PEER_SEND"), QStringLiteral("install::Alpha")}});
        QCOMPARE(firstLine(later), QByteArray("role secondary id 1"));
        QCOMPARE(finish(later), 0);
        QCOMPARE(firstLine(primary), QByteArray("message 1 install::Alpha"));
    }

    void replies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("exitCode");
        // A reply limit far above what a loaded machine needs, except where silence is tested.
        QTest::addColumn<int>("replyTimeoutMs");
        QTest::newRow("zero") << "0" << 0 << 15000;
        QTest::newRow("number") << "7" << 7 << 15000;
        QTest::newRow("not a number") << "abc" << int(CommandChannel::BadReply) << 15000;
        QTest::newRow("closed without reply") << "close" << int(CommandChannel::ClosedWithoutReply) << 15000;
        // A short timeout here keeps the silent case from waiting the full 15 s.
        QTest::newRow("silence") << "silent" << int(CommandChannel::NoReplyInTime) << 1500;
    }
    void replies()
    {
        QFETCH(QString, reply);
        QFETCH(int, exitCode);
        QFETCH(int, replyTimeoutMs);
        QProcess *primary = startPeer({{QStringLiteral("VOR_PEER_REPLY"), reply}});
        QCOMPARE(firstLine(primary), QByteArray("role primary id 0"));
        QProcess *later =
            startPeer({{QStringLiteral("VOR_PEER_SEND"), QStringLiteral("install::Alpha")},
                       {QStringLiteral("VOR_PEER_REPLY_TIMEOUT"), QString::number(replyTimeoutMs)}});
        QCOMPARE(firstLine(later), QByteArray("role secondary id 1"));
        QCOMPARE(finish(later), exitCode);
        QCOMPARE(firstLine(primary), QByteArray("message 1 install::Alpha"));
    }

    void recovery_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("lingeringSecondary");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("crashed");
        // Signals the primary handles make it exit normally with 128 plus the signal number;
        // SIGKILL and SIGSEGV end in a crash, whose code is not compared.
        QTest::newRow("SIGTERM") << int(SIGTERM) << false << 128 + SIGTERM << false;
        QTest::newRow("SIGINT") << int(SIGINT) << true << 128 + SIGINT << false;
        QTest::newRow("SIGHUP") << int(SIGHUP) << false << 128 + SIGHUP << false;
        QTest::newRow("SIGKILL") << int(SIGKILL) << false << 0 << true;
        QTest::newRow("SIGKILL beside a secondary") << int(SIGKILL) << true << 0 << true;
        QTest::newRow("SIGSEGV beside a secondary") << int(SIGSEGV) << true << 0 << true;
    }
    void recovery()
    {
        QFETCH(int, signal);
        QFETCH(bool, lingeringSecondary);
        QFETCH(int, exitCode);
        QFETCH(bool, crashed);

        QProcess *primary = startPeer();
        QCOMPARE(firstLine(primary), QByteArray("role primary id 0"));
        QProcess *once = startPeer();
        QCOMPARE(firstLine(once), QByteArray("role secondary id 1"));
        QCOMPARE(finish(once), 0);
        // A secondary that keeps running leaves ids 0 to 2 in use, so the quitting peer below gets
        // 3 rather than 1.
        if (lingeringSecondary) {
            // Keeps the shared block alive, so the dead primary's claim is still in it.
            QProcess *stay = startPeer({{QStringLiteral("VOR_PEER_STAY"), QStringLiteral("1")}});
            QCOMPARE(firstLine(stay), QByteArray("role secondary id 2"));
        }
        ::kill(pid_t(primary->processId()), signal);
        QProcess::ExitStatus status = QProcess::NormalExit;
        const int code = finish(primary, &status);
        // Checked first because the exit code is meaningful only for a normal exit.
        QCOMPARE(status == QProcess::CrashExit, crashed);
        if (!crashed)
            QCOMPARE(code, exitCode);

        QProcess *next = startPeer();
        // Whether or not the old claim is still in the block, a new start must take over as
        // primary.
        QCOMPARE(firstLine(next), QByteArray("role primary id 0"));
        QProcess *quit = startPeer({{QStringLiteral("VOR_PEER_SEND"), QStringLiteral("quit")}});
        // With no instance left, the block is made anew and the count starts again.
        QCOMPARE(firstLine(quit),
                 lingeringSecondary ? QByteArray("role secondary id 3") : QByteArray("role secondary id 1"));
        QCOMPARE(finish(quit), 0);
        QCOMPARE(finish(next), 0);
    }

    void crashWhileAnotherProcessHoldsTheBlock()
    {
        QProcess *primary = startPeer();
        QCOMPARE(firstLine(primary), QByteArray("role primary id 0"));
        // This process takes the block's lock of the peers' key and keeps it.
        const QString own = qobject_cast<SingleApplication *>(qApp)->serverName();
        // The lock file sits beside the socket in the runtime folder, named after the last segment
        // of the server name plus ".lock".
        const QString lockPath = m_runtime->path() + own.mid(own.lastIndexOf(QLatin1Char('/'))) + ".lock";
        // Opened without O_CREAT, because the running primary must already have created the lock
        // file.
        const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(fd >= 0);
        struct flock fl;
        std::memset(&fl, 0, sizeof fl);
        // With the struct zeroed, this write lock covers the whole file. F_SETLK does not wait, so
        // the comparison also checks that the primary does not hold the lock at this moment.
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        QCOMPARE(::fcntl(fd, F_SETLK, &fl), 0);

        // The crashing primary must not wait for the lock without end.
        ::kill(pid_t(primary->processId()), SIGSEGV);
        // Bounded by PeerStartMs, so a crash handler that blocks on the lock fails the test
        // instead of hanging it.
        const bool ended = primary->waitForFinished(PeerStartMs);
        ::close(fd);
        QVERIFY2(ended, "the crash handler waited for the block's lock");
        QCOMPARE(primary->exitStatus(), QProcess::CrashExit);

        // Its claim is still in the block, but its process is gone: the next start is primary.
        QProcess *next = startPeer();
        QCOMPARE(firstLine(next), QByteArray("role primary id 0"));
        QProcess *quit = startPeer({{QStringLiteral("VOR_PEER_SEND"), QStringLiteral("quit")}});
        QCOMPARE(firstLine(quit), QByteArray("role secondary id 1"));
        QCOMPARE(finish(quit), 0);
        QCOMPARE(finish(next), 0);
    }

    // Last: this process gives up its own claim.
    void releasePrimaryFlag()
    {
        auto *app = qobject_cast<SingleApplication *>(qApp);
        QVERIFY(app->isPrimary());
        // Makes this process secondary, clears the primary pid and removes the socket file; the
        // primary-dependent tests above have to run first.
        app->releasePrimaryFlag();
        QVERIFY(app->isSecondary());
        QCOMPARE(app->primaryPid(), qint64(-1));
        // The server name is the socket's path, so its absence shows the socket file was removed.
        QVERIFY(!QFile::exists(app->serverName()));
        // Releasing again does nothing.
        app->releasePrimaryFlag();
        QVERIFY(app->isSecondary());
    }
};

int main(int argc, char **argv)
{
    // Peers branch off before any test setup and never run the test class.
    if (qEnvironmentVariableIsSet("VOR_PEER_ROLE"))
        return runPeer(argc, argv);
    vortest::setUpProcess();
    // This process's own instance, primary for its own key, which the in-process tests use through
    // qApp.
    SingleApplication app(argc, argv, true, SingleApplication::User, 1000);
    TestChannel tc;
    // Lets QTest locate the source file when it reports failures.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_channel.moc"
