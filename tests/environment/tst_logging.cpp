/*
 * Tests the file logging of Environment: where the log file lives, the one-line format of each
 * message, dropping messages when the log folder is missing, the size rule applied when logging
 * starts, the lines written at start-up, whole lines under concurrent writers, and a fatal message
 * that ends the process. Each test starts from a reset environment with fresh folders and the same
 * identity. Tests that call initLogging put the test runner's message handler back afterwards. The
 * fatal case runs this executable again as a child with a flag, and main sends that child to
 * fatalChild instead of the test runner.
 */
#include "vortest.h"

#include "environment/environment.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>

#include <cstring>

namespace {

// Command-line flag that makes main run fatalChild instead of the tests.
// fatalMessageIsWrittenThenEnds passes it when it starts this executable as a child.
const char kFatalChild[] = "--fatal-child";

// Sets the organisation, application, version, product id and log base name. init and fatalChild
// both call it, so the parent and the child use the same identity when they look up the log file.
void setUpIdentity()
{
    Environment::initApp(QStringLiteral("Vorelle Imaging Labs"), QStringLiteral("Vorelle Manager"),
                         QStringLiteral("1.1.0.255"));
    Environment::setProductId("Vorelle Manager");
    Environment::setLogFileName(QStringLiteral("VorelleManager"));
}

// Run in a child process: starts logging and ends with a fatal message.
int fatalChild(int argc, char **argv)
{
    // The child builds its own application object, as main does for the tests, before it sets the
    // identity and starts logging.
    QCoreApplication app(argc, argv);
    setUpIdentity();
    Environment::initLogging();
    // qFatal goes through the handler that initLogging installed, and then aborts. The parent
    // expects the formatted line, with 42 and the string substituted, to be in the log. The return
    // statement only satisfies the signature.
    qFatal("fatal message %d with %s", 42, "its arguments");
    return 0;
}

// Returns the whole log file, or an empty array when it cannot be opened, for example because
// nothing has been written yet.
QByteArray readLog()
{
    QFile file(Environment::logFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Splits on newlines and drops the empty piece after the final newline. Two terminated lines give
// two entries, and an empty log gives none.
QList<QByteArray> logLines()
{
    QList<QByteArray> lines = readLog().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Regular-expression fragment for the timestamp at the start of each line: date, a 'T', and time
// to the second.
const char kTime[] = "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d";

} // namespace

// The log file, its line formats and the start-up of logging.
class TestLogging : public QObject
{
    Q_OBJECT

    QtMessageHandler m_testHandler = nullptr;

    // initLogging installs the file handler; the test's own handler is put back afterwards.
    void initLoggingKeepingTestOutput()
    {
        Environment::initLogging();
        // Without this step, messages sent during the rest of the test would go to the log file
        // instead of the handler the test runner installed.
        qInstallMessageHandler(m_testHandler);
    }

private slots:
    void initTestCase()
    {
        // qInstallMessageHandler returns the previous handler. Installing null and at once
        // reinstalling the result captures the runner's handler without changing it.
        m_testHandler = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(m_testHandler);
    }

    void init()
    {
        // Default environment state and empty folders keep log files and settings from an earlier
        // test from carrying over.
        vortest::resetEnvironment();
        vortest::freshFolders();
        setUpIdentity();
    }

    void logFilePath()
    {
        // With the identity set in init, the path is a fixed folder under XDG_DATA_HOME with the
        // configured base name plus .log.
        QCOMPARE(Environment::logFilePath(),
                 QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) +
                     QStringLiteral("/Vorelle Imaging Labs/Vorelle Photo 2/VorelleManager.log"));
        // After a reset, without setUpIdentity, both the log base name and its folder fall back to
        // the defaults checked here.
        vortest::resetEnvironment();
        QCOMPARE(Environment::logFileName(), QStringLiteral("BrivexQuentaHalvornV3"));
        QVERIFY(Environment::logFilePath().endsWith(
            QStringLiteral("/Brivex Quenta Shared/BrivexQuentaHalvornV3.log")));
    }

    // One row for each non-fatal message type, with the label its line must carry. Fatal messages
    // are covered by fatalMessageIsWrittenThenEnds.
    void lineFormat_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("label");
        QTest::newRow("debug") << int(QtDebugMsg) << "Debug";
        QTest::newRow("info") << int(QtInfoMsg) << "Info";
        QTest::newRow("warning") << int(QtWarningMsg) << "Warning";
        QTest::newRow("critical") << int(QtCriticalMsg) << "Critical";
    }

    void lineFormat()
    {
        QFETCH(int, type);
        QFETCH(QString, label);
        // The handler writes only into an existing folder (see missingFolderDropsMessage), so the
        // folder is created first.
        QDir().mkpath(Environment::brivexQuentaSharedlocation(false));
        const QMessageLogContext context("src/product.cpp", 42, "void Product::load()", "core.lib");
        // The text contains % and %s. The expected line keeps them literally, which shows the
        // message is not treated as a format string.
        Environment::redirectMessageOutput(QtMsgType(type), context, QStringLiteral("loaded 100% of %s"));
        Environment::redirectMessageOutput(QtMsgType(type), QMessageLogContext(),
                                           QStringLiteral("no position"));
        const QList<QByteArray> lines = logLines();
        QCOMPARE(lines.size(), 2);
        // Expected layout: timestamp, space, label, colon, the text, then file:line and the
        // function in parentheses, and nothing after that.
        const QRegularExpression first(QStringLiteral("^%1 %2: loaded 100% of %s \\(src/product\\.cpp:42, "
                                                      "void Product::load\\(\\)\\)$")
                                           .arg(kTime, label));
        QVERIFY2(first.match(QString::fromLocal8Bit(lines.at(0))).hasMatch(), lines.at(0).constData());
        const QRegularExpression second(
            QStringLiteral("^%1 %2: no position \\(\\(null\\):0, \\(null\\)\\)$").arg(kTime, label));
        QVERIFY2(second.match(QString::fromLocal8Bit(lines.at(1))).hasMatch(), lines.at(1).constData());
    }

    void missingFolderDropsMessage()
    {
        // With the folder gone, the handler drops the message rather than recreating the folder,
        // so no log file appears.
        QDir(Environment::brivexQuentaSharedlocation(false)).removeRecursively();
        Environment::redirectMessageOutput(QtWarningMsg, QMessageLogContext(), QStringLiteral("lost"));
        QVERIFY(!QFileInfo::exists(Environment::logFilePath()));
    }

    // Rows on both sides of the limit. An existing log of at most 1,000,000 bytes is kept and
    // appended to. One byte more, and the log is started anew.
    void sizeRule_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("kept");
        QTest::newRow("1,000,000 bytes") << qint64(1000000) << true;
        QTest::newRow("1,000,001 bytes") << qint64(1000001) << false;
        QTest::newRow("small") << qint64(10) << true;
    }

    void sizeRule()
    {
        QFETCH(qint64, size);
        QFETCH(bool, kept);
        QDir().mkpath(Environment::brivexQuentaSharedlocation(false));
        {
            QFile file(Environment::logFilePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(QByteArray(int(size), 'x')) == size);
        }
        initLoggingKeepingTestOutput();
        const QByteArray log = readLog();
        // A kept log still begins with the filler and has grown by the start-up lines. A replaced
        // log holds only the new lines, so it neither starts with 'x' nor exceeds the old size.
        // Both checks therefore flip together with kept.
        QCOMPARE(log.startsWith("xxxxxxxxxx"), kept);
        QCOMPARE(log.size() > size, kept);
    }

    void startUpLines()
    {
        // The folder of the log file is made when missing.
        QVERIFY(!QFileInfo::exists(Environment::brivexQuentaSharedlocation(false)));
        // The first start creates the missing folder and writes a single start-up line that
        // reports an unknown patchset.
        initLoggingKeepingTestOutput();
        QList<QByteArray> lines = logLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.at(0).contains(" Debug: Product Patchset unknown ("), lines.at(0).constData());

        // Once a locale is stored in the settings, the second start appends a locale line before
        // the patchset line. That gives three lines: the one from the first start, then the two
        // new ones.
        QSettings(QStringLiteral("Vorelle Imaging Labs"), QStringLiteral("Vorelle Photo 2"))
            .setValue(QStringLiteral("SelectedLocale"), QStringLiteral("de"));
        initLoggingKeepingTestOutput();
        lines = logLines();
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines.at(1).contains(" Debug: LOCALE from settings \"de\" ("), lines.at(1).constData());
        QVERIFY(lines.at(2).contains(" Debug: Product Patchset unknown ("));
    }

    void handlerWritesQtMessages()
    {
        initLoggingKeepingTestOutput();
        // With the handler installed directly, the categorised warning takes the real Qt message
        // path. Its context then carries this file and function.
        qInstallMessageHandler(Environment::redirectMessageOutput);
        qCWarning(CoreLibrary) << "through the category";
        // The runner's handler is restored before the checks, so their results are reported
        // normally.
        qInstallMessageHandler(m_testHandler);
        const QList<QByteArray> lines = logLines();
        QVERIFY(lines.last().contains(" Warning: through the category ("));
        QVERIFY(lines.last().contains("tst_logging.cpp:"));
        QVERIFY(lines.last().contains("handlerWritesQtMessages"));
    }

    void linesFromManyThreadsStayWhole()
    {
        QDir().mkpath(Environment::brivexQuentaSharedlocation(false));
        // 6 threads each write 150 lines of about 200 characters. All 900 lines must be present
        // and match the format whole, so an interleaved write would break either the count or a
        // line.
        const int threads = 6;
        const int perThread = 150;
        QList<QThread *> workers;
        for (int t = 0; t < threads; ++t) {
            workers << QThread::create([t] {
                const QString text = QStringLiteral("thread %1 ").arg(t) + QString(200, QLatin1Char('y'));
                // Each thread uses its index both in the text and as the context's line number.
                // That lets the pattern's back-reference tie each line's text to its context.
                const QMessageLogContext context("worker.cpp", t, "run", "core.lib");
                for (int i = 0; i < perThread; ++i)
                    Environment::redirectMessageOutput(QtInfoMsg, context, text);
            });
            workers.last()->start();
        }
        for (QThread *worker : qAsConst(workers)) {
            // Waits up to 30 seconds for each thread, and deletes each QThread only after it has
            // finished.
            QVERIFY(worker->wait(30000));
            delete worker;
        }
        const QList<QByteArray> lines = logLines();
        QCOMPARE(lines.size(), threads * perThread);
        const QRegularExpression format(
            QStringLiteral("^%1 Info: thread (\\d) y{200} \\(worker\\.cpp:\\1, run\\)$").arg(kTime));
        for (const QByteArray &line : lines)
            QVERIFY2(format.match(QString::fromLatin1(line)).hasMatch(), line.constData());
    }

    void fatalMessageIsWrittenThenEnds()
    {
        QProcess child;
        // Starts this same executable with the flag, so main takes the fatalChild path.
        // ForwardedErrorChannel passes the child's stderr through to this process.
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QString::fromLatin1(kFatalChild)});
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start();
        QVERIFY(child.waitForFinished(60000));
        // The abort after qFatal makes QProcess report a crash exit rather than a normal one.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QByteArray log = readLog();
        // The log ends with a closing parenthesis and a newline, so the fatal line was written
        // completely before the process ended.
        QVERIFY(log.endsWith(")\n"));
        const QList<QByteArray> lines = logLines();
        // The log holds at least the start-up line and the fatal line.
        QVERIFY(lines.size() >= 2);
        // The fatal line shows the formatted arguments, and its context names this file and the
        // fatalChild function.
        const QRegularExpression fatal(QStringLiteral("^%1 Fatal: fatal message 42 with its arguments "
                                                      "\\(.*tst_logging\\.cpp:\\d+, .*fatalChild.*\\)$")
                                           .arg(kTime));
        QVERIFY2(fatal.match(QString::fromLatin1(lines.last())).hasMatch(), lines.last().constData());
    }
};

int main(int argc, char **argv)
{
    // The child inherits the parent's private folders, so both see the same log file.
    if (argc > 1 && std::strcmp(argv[1], kFatalChild) == 0)
        return fatalChild(argc, argv);
    // Process-wide test setup runs only in the parent, before its application object is created.
    vortest::setUpProcess();
    QCoreApplication app(argc, argv);
    TestLogging tc;
    // Records this source file's location, which QTest uses when it looks up test data files.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_logging.moc"
