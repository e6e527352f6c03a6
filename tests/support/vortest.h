#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QString>
#include <QtTest>

#include <functional>

namespace vortest {

// Upper bound of a wait for an event that is due: far above what a loaded machine needs, so that
// only a fault reaches it.
constexpr int kWaitMs = 60000;

// Gives this test process its own temporary HOME, XDG folders (config, data, cache, state,
// runtime) and applications root, and selects the offscreen platform. Runs before the
// application object exists; the folders are removed when the process ends.
void setUpProcess();

// The private HOME of this process.
QString homeDir();

// Empties the private HOME and makes its XDG folders again, for cases that need a clean disk.
void freshFolders();

// Puts the process-wide configuration back to its start-up defaults. Tests call it from init().
void resetEnvironment();

// Runs after the test functions: a network access manager that went while the machine was busy
// may have left its worker thread to end on its own, and the thread object is deleted only once
// the thread has ended and the application has handled the news. Waits (bounded) until no such
// thread is left, so that the leak check at exit does not count it.
void finishLeftThreads();

// ---- Permission tests, also when the suite runs as root ----------------------------------------

// Whether file permission bits bind this process. They do not for root (nor for a process with
// the capability to override them): permission tests then use the helpers below.
bool permissionsApply();

// Makes a folder unwritable for this process while the object lives: the owner's write bit is
// removed and, where permission bits do not bind, the folder is covered by a read-only bind
// mount in the private mount namespace that setUpProcess() gives a root process.
class UnwritableFolder
{
public:
    explicit UnwritableFolder(const QString &folder);
    ~UnwritableFolder();
    UnwritableFolder(const UnwritableFolder &) = delete;
    UnwritableFolder &operator=(const UnwritableFolder &) = delete;

    // Empty when the folder is unwritable now, else why it could not be made so.
    QString error() const { return m_error; }

private:
    QString m_folder;
    QString m_error;
    bool m_mounted = false;
};

// A small file system (tmpfs of the given size) mounted over a folder while the object lives, in
// the private mount namespace that setUpProcess() gives a root process: for tests of a full disk.
class SmallFileSystem
{
public:
    SmallFileSystem(const QString &folder, qint64 bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    // Empty when the file system is mounted, else why it could not be.
    QString error() const { return m_error; }
    // Bytes free for new data.
    qint64 freeBytes() const;
    // Grows or shrinks a filler file (".filler" in the folder) so that exactly `bytes` stay free
    // (a multiple of the block size, see blockSize()); false when that is not possible.
    bool leaveFree(qint64 bytes);
    qint64 blockSize() const;
    QString fillerPath() const;

private:
    QString m_folder;
    QString m_error;
    bool m_mounted = false;
};

// Puts a special file at path for tests of readers that must refuse anything but a regular
// file: "fifo" (a FIFO without writer), "zero" (a link to /dev/zero) or "folder". False when it
// could not be made or kind is none of these.
bool makeSpecialFile(const QString &path, const QString &kind);
// Adds the column "kind" with one row for each kind makeSpecialFile() makes.
void addSpecialFileRows();

// Runs call in a child process, for calls that a fault could make wait or loop for ever (a FIFO,
// /dev/zero): the child's result (call()'s value, 0..255), or -1 when it did not end within
// waitMs (the child is then killed) or ended without a result.
int resultInChild(const std::function<int()> &call, int waitMs = kWaitMs);

// What a check run as an unprivileged user gave: skipped says why it could not run at all,
// failure what went wrong in it (both empty: it passed).
struct UnprivilegedOutcome
{
    QString skipped;
    QString failure;
};

// Runs check where permission bits bind: in this process when they bind here, else in a child
// process with the ids of the user "nobody". The paths in handOver (below the temporary folder)
// are then given to that user first, with the right to pass through the folders above them.
// check returns empty text when it passed, else what failed (see VOR_CHECK). In the child only
// the check runs: what it changes in memory is lost with the child.
UnprivilegedOutcome asUnprivilegedUser(const QStringList &handOver, const std::function<QString()> &check);

} // namespace vortest

// Inside a check for asUnprivilegedUser(): returns what failed when cond does not hold.
#define VOR_CHECK(cond)                                                                                      \
    do {                                                                                                     \
        if (!(cond))                                                                                         \
            return QStringLiteral("%1:%2: %3")                                                               \
                .arg(QLatin1String(__FILE__))                                                                \
                .arg(__LINE__)                                                                               \
                .arg(QLatin1String(#cond));                                                                  \
    } while (0)

// Runs check through asUnprivilegedUser() in a test function: skips, saying why, when it could
// not run; fails with what failed.
#define VOR_VERIFY_AS_UNPRIVILEGED(handOver, check)                                                          \
    do {                                                                                                     \
        const vortest::UnprivilegedOutcome outcome_ = vortest::asUnprivilegedUser(handOver, check);          \
        if (!outcome_.skipped.isEmpty())                                                                     \
            QSKIP(qPrintable(outcome_.skipped));                                                             \
        QVERIFY2(outcome_.failure.isEmpty(), qPrintable(outcome_.failure));                                  \
    } while (0)

// Makes folder unwritable for the rest of the test function (see UnwritableFolder); skips,
// saying why, when that is not possible.
#define VOR_MAKE_UNWRITABLE(folder)                                                                          \
    vortest::UnwritableFolder unwritable_(folder);                                                           \
    if (!unwritable_.error().isEmpty())                                                                      \
    QSKIP(qPrintable(unwritable_.error()))

#define VOR_TEST_MAIN(TestObject)                                                                            \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        vortest::setUpProcess();                                                                             \
        QApplication app(argc, argv);                                                                        \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        const int result = QTest::qExec(&tc, argc, argv);                                                    \
        vortest::finishLeftThreads();                                                                        \
        return result;                                                                                       \
    }

#define VOR_TEST_GUILESS_MAIN(TestObject)                                                                    \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        vortest::setUpProcess();                                                                             \
        QCoreApplication app(argc, argv);                                                                    \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        const int result = QTest::qExec(&tc, argc, argv);                                                    \
        vortest::finishLeftThreads();                                                                        \
        return result;                                                                                       \
    }
