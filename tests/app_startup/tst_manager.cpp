// The real VorelleManager executable: starts of one user share a runtime folder; each test
// gives its processes their own folders and a loopback server address that refuses.

#include "main/commandchannel.h"

#include "childprocesses.h"
#include "vortest.h"

#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <unistd.h>

namespace {

// Upper bound for a manager process to start or end: a transient instance ends by itself after
// counting ticks that a loaded machine delivers late, so the bound is far above its own limits.
constexpr int ProcessLimitMs = 180000;
// The exact first line of standard output the tests expect from every start, whether it becomes
// the first instance, joins one or ends by itself; a start that prints anything more fails the
// output comparisons.
const QByteArray VersionLine("ViduVezuder client version 1.1.0.255\n");

} // namespace

// Drives the manager executable as child processes. init gives each test a fresh temporary home,
// start launches every process of that test inside it, and cleanup stops whatever still runs
// before the home is deleted, so an instance left by a failed test cannot be joined by the next
// one.
class TestManager : public QObject
{
    Q_OBJECT

    QTemporaryDir *m_home = nullptr;
    // Every process launched in the current test, in launch order; cleanup hands the list to
    // childprocesses::stopAll.
    QList<QProcess *> m_processes;

    // Points HOME, every XDG folder, the applications root and the server address into the current
    // temporary home, so separate tests never share a runtime folder or lock. The process is
    // parented to the test object and recorded in m_processes. The call does not wait for the
    // process; callers wait through started, finish or run. m_home must have been created by init.
    QProcess *start(const QStringList &args)
    {
        auto *p = new QProcess(this);
        const QString home = m_home->path();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/.runtime"));
        env.insert(QStringLiteral("CALDERWYN_APPLICATIONS_ROOT"), home + QStringLiteral("/Applications"));
        // Nothing listens there: every request of the manager fails at once.
        env.insert(QStringLiteral("CALDERWYN_APP_MANAGER_SERVER"), QStringLiteral("127.0.0.1:1"));
        // Lets the executable run without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(VORELLE_MANAGER_PATH), args);
        m_processes << p;
        return p;
    }

    // Waits until the first instance has printed its version line, i.e. it is set up.
    static bool started(QProcess *p) { return childprocesses::nextLine(p, ProcessLimitMs) == VersionLine; }

    // Waits for p with the shared limit; status, when given, receives how the process ended, which
    // recoveryAfterSignal uses to tell a crash from a normal exit.
    static int finish(QProcess *p, QProcess::ExitStatus *status = nullptr)
    {
        return childprocesses::finish(p, ProcessLimitMs, status);
    }

    // Standard output is read only after the process has ended, so it is complete; returns the
    // exit code.
    static int run(QProcess *p, QByteArray *out = nullptr)
    {
        const int code = finish(p);
        if (out)
            *out = p->readAllStandardOutput();
        return code;
    }

private Q_SLOTS:
    // The runtime folder is created with owner-only permissions, since a per-user XDG runtime
    // folder is expected to be private to its owner.
    void init()
    {
        m_home = new QTemporaryDir(vortest::homeDir() + QStringLiteral("/manager-XXXXXX"));
        QVERIFY(m_home->isValid());
        QDir().mkpath(m_home->path() + QStringLiteral("/.runtime"));
        QFile::setPermissions(m_home->path() + QStringLiteral("/.runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Leftover processes are stopped before the home is deleted, so none still uses the folders
    // being removed.
    void cleanup()
    {
        childprocesses::stopAll(m_processes);
        delete m_home;
        m_home = nullptr;
    }

    // With no instance running, a quit start has nothing to join; it still prints only the version
    // line and exits 0.
    void quitWithoutFirstInstance()
    {
        QByteArray out;
        QCOMPARE(run(start({QStringLiteral("-c"), QStringLiteral("quit")}), &out), 0);
        QCOMPARE(out, VersionLine);
    }

    // Commands match regardless of case ("show" and "Show" both give 0). install without -p gives
    // 0, an id missing from the catalog gives CommandChannel::ProductNotInCatalog, and a start
    // without -c, with or without -p, is expected to exit 255.
    void laterStarts_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("show") << QStringList{"-c", "show"} << 0;
        QTest::newRow("show in other case") << QStringList{"-c", "Show"} << 0;
        QTest::newRow("install unknown product") << QStringList{"-c", "install", "-p", "Nothing Like It"}
                                                 << int(CommandChannel::ProductNotInCatalog);
        QTest::newRow("install without product") << QStringList{"-c", "install"} << 0;
        QTest::newRow("checkupdate") << QStringList{"-c", "checkupdate", "-p", "Vorelle Photo 2"} << 0;
        QTest::newRow("no command") << QStringList{} << 255;
        QTest::newRow("product alone") << QStringList{"-p", "Vorelle Photo 2"} << 255;
    }
    // The first instance must print its version line before the later start runs, so the later
    // start finds it and joins instead of becoming a first instance itself. The later start's exit
    // code carries the answer, the first instance must still be running afterwards, and a final
    // quit start ends it with 0.
    void laterStarts()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QProcess *first = start({});
        QVERIFY(started(first));
        QByteArray out;
        QCOMPARE(run(start(args), &out), exitCode);
        QCOMPARE(out, VersionLine);
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(run(start({QStringLiteral("-c"), QStringLiteral("quit")})), 0);
        QCOMPARE(finish(first), 0);
    }

    void installAnswersFromTheCatalog_data()
    {
        QTest::addColumn<QString>("productId");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("in the catalog") << "Vorelle Photo 2" << 0;
        QTest::newRow("not in the catalog")
            << "Brivex Quenta Ronsel" << int(CommandChannel::ProductNotInCatalog);
    }
    // The catalog file is written before the first instance starts, and the server address refuses
    // every request, so the answer can only come from this stored file: the listed product
    // installs with 0, any other id gives ProductNotInCatalog.
    void installAnswersFromTheCatalog()
    {
        QFETCH(QString, productId);
        QFETCH(int, exitCode);
        // The catalog kept from an earlier synchronisation.
        const QString cache = m_home->path() + QStringLiteral("/.cache/Vorelle Imaging Labs/Vorelle Manager");
        QVERIFY(QDir().mkpath(cache));
        QFile catalog(cache + QStringLiteral("/product_catalog.json"));
        QVERIFY(catalog.open(QIODevice::WriteOnly));
        catalog.write(
            "{\"ProductCatalog\": {\"Version\": 1, \"Products\": [{\"Product\": \"Vorelle Photo 2\", "
            "\"Version\": [2, 0, 1, 0], \"URL\": \"https://127.0.0.1:1/p.tar.gz\", \"sha1\": \"ab\", "
            "\"forSale\": \"1\"}]}}");
        catalog.close();

        QProcess *first = start({});
        QVERIFY(started(first));
        QCOMPARE(
            run(start({QStringLiteral("-c"), QStringLiteral("install"), QStringLiteral("-p"), productId})),
            exitCode);
        QCOMPARE(run(start({QStringLiteral("-c"), QStringLiteral("quit")})), 0);
        QCOMPARE(finish(first), 0);
    }

    // A first instance started with show must still end with 0 on a quit from a later start.
    void quitWhileShowing()
    {
        QProcess *first = start({QStringLiteral("-c"), QStringLiteral("show")});
        QVERIFY(started(first));
        QCOMPARE(run(start({QStringLiteral("-c"), QStringLiteral("quit")})), 0);
        QCOMPARE(finish(first), 0);
        // The lock file is released and the next start is a first instance again.
        QVERIFY(!QFile::exists(m_home->path() + QStringLiteral("/.runtime/VorelleManager.lock")));
        QCOMPARE(run(start({QStringLiteral("-c"), QStringLiteral("quit")})), 0);
    }

    void transientInstanceEndsByItself_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("uploadevents") << QStringList{"-c", "uploadevents"};
        QTest::newRow("checkupdate without update")
            << QStringList{"-c", "checkupdate", "-p", "Vorelle Photo 2"};
    }
    // With no instance running, these commands end on their own with 0; ProcessLimitMs bounds how
    // long that may take.
    void transientInstanceEndsByItself()
    {
        QFETCH(QStringList, args);
        QByteArray out;
        QCOMPARE(run(start(args), &out), 0);
        QCOMPARE(out, VersionLine);
    }

    void recoveryAfterSignal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("crashed");
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGKILL") << int(SIGKILL) << true;
    }
    // SIGTERM is expected to end the instance normally with exit code 128 plus the signal number,
    // while SIGKILL allows no cleanup and counts as a crash. In both cases a new start must become
    // a first instance, and an install of an unknown id then shows that it answers commands.
    void recoveryAfterSignal()
    {
        QFETCH(int, signal);
        QFETCH(bool, crashed);
        QProcess *first = start({});
        QVERIFY(started(first));
        ::kill(pid_t(first->processId()), signal);
        QProcess::ExitStatus status = QProcess::NormalExit;
        const int code = finish(first, &status);
        QCOMPARE(status == QProcess::CrashExit, crashed);
        if (!crashed)
            QCOMPARE(code, 128 + SIGTERM);

        // A later start that joined the dead instance could not deliver "quit" (non-zero): the
        // next start must be a first instance again, which ends "quit" with 0 by itself.
        QProcess *next = start({});
        QVERIFY(started(next));
        QCOMPARE(run(start({QStringLiteral("-c"), QStringLiteral("install"), QStringLiteral("-p"),
                            QStringLiteral("Unknown")})),
                 int(CommandChannel::ProductNotInCatalog));
        QCOMPARE(run(start({QStringLiteral("-c"), QStringLiteral("quit")})), 0);
        QCOMPARE(finish(next), 0);
    }

    // -h is not an accepted option, so the start must end with a non-zero code.
    void unknownOptionIsRefused()
    {
        QProcess *p = start({QStringLiteral("-h")});
        QVERIFY(finish(p) != 0);
    }
};

VOR_TEST_GUILESS_MAIN(TestManager)
#include "tst_manager.moc"
