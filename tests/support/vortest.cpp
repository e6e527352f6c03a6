/*
 * Gives each test process a private temporary root holding its HOME and XDG folders, and, for a
 * root process, a private mount namespace. The permission helpers build on both:
 * permissionsApply() probes once whether mode bits bind. UnwritableFolder and SmallFileSystem then
 * fall back on mounts, which work only when mountNamespaceError() is empty. resultInChild() and
 * asUnprivilegedUser() fork, poll waitpid with a time bound and kill a child that overruns; the
 * latter reads the child's verdict from a pipe. setUpProcess() must run first, because every path
 * and the namespace state come from it.
 */
#include "vortest.h"

#include "environment/environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vortest {

namespace {

// A function-local static, made on the first call; the XXXXXX pattern gives each process its own
// folder. When making it fails, isValid() is false, and setUpProcess() stops there.
QTemporaryDir *processRoot()
{
    // Deliberately leaked until exit: destroyed by the static below after the test ran.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vortest-XXXXXX"));
    return &dir;
}

void makeFolders(const QString &home)
{
    // Each row pairs an environment variable with the suffix added to home. The folder is made
    // before the variable is set, so code that reads the variable finds an existing folder below
    // the private HOME.
    const char *vars[][2] = {
        {"XDG_CONFIG_HOME", "/.config"},  {"XDG_DATA_HOME", "/.local/share"},
        {"XDG_CACHE_HOME", "/.cache"},    {"XDG_STATE_HOME", "/.local/state"},
        {"XDG_RUNTIME_DIR", "/.runtime"}, {"CALDERWYN_APPLICATIONS_ROOT", "/Applications"}};
    QDir().mkpath(home);
    qputenv("HOME", home.toLocal8Bit());
    for (const auto &v : vars) {
        const QString path = home + QLatin1String(v[1]);
        QDir().mkpath(path);
        qputenv(v[0], path.toLocal8Bit());
    }
    // The runtime folder must be private to the user, as the session manager makes it.
    ::chmod(QFile::encodeName(home + QStringLiteral("/.runtime")).constData(), 0700);
}

// Why this process has no private mount namespace; empty when it has one.
QString &mountNamespaceError()
{
    // Starts as an error, so a process that is not root, or one whose setup failed, gives a
    // reason. Only a full success in enterPrivateMountNamespace() clears it.
    static QString error = QStringLiteral("the process has no private mount namespace");
    return error;
}

QString errnoText(const char *what)
{
    // Reads errno when called, so it must follow the failing call with no other call in between.
    // Example: "cannot make a pipe: Too many open files".
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// Gives root a mount namespace of its own, so that the tests can mount over their folders
// without the rest of the machine seeing it. Runs before any thread exists: a namespace made
// later would hold for the calling thread only.
void enterPrivateMountNamespace()
{
    // Without root, unshare would fail; the default text in mountNamespaceError() stays.
    if (::geteuid() != 0)
        return;
    if (::unshare(CLONE_NEWNS) != 0) {
        mountNamespaceError() = errnoText("cannot make a private mount namespace (unshare)");
        return;
    }
    // Marks every mount under "/" private, recursively. If "/" is a shared mount, the bind and
    // tmpfs mounts made later would otherwise spread back to the parent namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        mountNamespaceError() = errnoText("cannot make the mounts private");
        return;
    }
    mountNamespaceError().clear();
}

bool insideTemporaryFolder(const QString &path)
{
    const QString temp = QDir(QDir::tempPath()).canonicalPath();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // Appending '/' keeps a sibling such as "<temp>x" and the temporary folder itself from
    // matching. A path that does not exist has an empty canonical path and gives false.
    return !temp.isEmpty() && canonical.startsWith(temp + QLatin1Char('/'));
}

// Makes the paths the user's (owner of them and of all they hold) and lets that user pass
// through the folders above them, up to the temporary folder.
QString handOver(const QStringList &paths, uid_t uid, gid_t gid)
{
    const QString temp = QDir(QDir::tempPath()).canonicalPath();
    // Stops at the first error; paths handled before it keep their new owner and modes.
    for (const QString &path : paths) {
        if (!insideTemporaryFolder(path))
            return QStringLiteral("%1 is not below the temporary folder %2").arg(path, temp);
        QStringList entries{path};
        // A symlink is not followed into its target: lchown below changes the link itself.
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) {
            QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                entries.append(it.next());
        }
        for (const QString &entry : qAsConst(entries)) {
            if (::lchown(QFile::encodeName(entry).constData(), uid, gid) != 0)
                return errnoText("cannot give a test file to the unprivileged user");
        }
        // Walks from the parent of the canonical path upwards, adding the others' execute bit to
        // each folder strictly below temp. Example: for <temp>/vortest-ab/home/f, the folders home
        // and vortest-ab get o+x, and temp is left as it is. The mask 07777 keeps the setuid,
        // setgid and sticky bits.
        for (QString up = QFileInfo(QFileInfo(path).canonicalFilePath()).path();
             up.startsWith(temp + QLatin1Char('/')); up = QFileInfo(up).path()) {
            struct stat st;
            const QByteArray name = QFile::encodeName(up);
            if (::stat(name.constData(), &st) != 0 ||
                ::chmod(name.constData(), (st.st_mode & 07777) | S_IXOTH) != 0)
                return errnoText("cannot open a test folder to the unprivileged user");
        }
    }
    return QString();
}

} // namespace

void setUpProcess()
{
    enterPrivateMountNamespace();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Removed so that values from the caller's environment do not reach the tests.
    qunsetenv("CALDERWYN_APP_MANAGER_SERVER");
    qunsetenv("CALDERWYN_APP_MANAGER_SCHEME");
    QTemporaryDir *root = processRoot();
    // Without the root folder no path here could be made, so the process stops at once.
    if (!root->isValid())
        qFatal("cannot create the test's temporary folder");
    makeFolders(homeDir());
}

namespace {

// A thread of this process that Qt started for a QThread and that still runs (Qt names its
// threads "QThread" unless told otherwise; pooled threads have another name).
bool qtThreadRunning()
{
    // Each entry in /proc/self/task is a thread id of this process; the calling thread is skipped
    // by its own id.
    const QString own = QString::number(::gettid());
    const QStringList tasks =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        if (task == own)
            continue;
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "QThread")
            return true;
    }
    return false;
}

} // namespace

// Each round delivers posted events and deferred deletes, so a thread object whose thread has
// ended is deleted. It polls every 20 ms and stops after kWaitMs even if a thread is still left,
// without failing.
void finishLeftThreads()
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!qtThreadRunning() || clock.elapsed() > kWaitMs)
            break;
        ::usleep(20000);
    }
    // The last thread's end may have been handled only in the round that found none left.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool permissionsApply()
{
    // Tried rather than derived from the user id: capabilities decide, not the id.
    static const bool apply = [] {
        const QByteArray probe =
            QFile::encodeName(processRoot()->path() + QStringLiteral("/.permission-probe"));
        // When the probe cannot be created, permissions are taken to bind. The result is cached in
        // the static, so the probe runs once per process.
        const int created = ::open(probe.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (created < 0)
            return true;
        ::close(created);
        ::chmod(probe.constData(), 0);
        const int opened = ::open(probe.constData(), O_RDONLY | O_CLOEXEC);
        if (opened >= 0)
            ::close(opened);
        ::unlink(probe.constData());
        // An open that succeeds on a file of mode 0 shows that the bits do not bind.
        return opened < 0;
    }();
    return apply;
}

UnwritableFolder::UnwritableFolder(const QString &folder) : m_folder(folder)
{
    const QByteArray name = QFile::encodeName(folder);
    // Mode 0500 leaves the owner read and search rights but no write right; this step runs in
    // every case.
    if (::chmod(name.constData(), 0500) != 0) {
        m_error = errnoText("cannot remove the write permission");
        return;
    }
    if (permissionsApply())
        return;
    if (!mountNamespaceError().isEmpty()) {
        m_error = QStringLiteral("permissions do not bind this process and %1").arg(mountNamespaceError());
        return;
    }
    // A bind mount cannot be made read-only in the same call, hence the folder is first bound onto
    // itself and then remounted read-only.
    if (::mount(name.constData(), name.constData(), nullptr, MS_BIND, nullptr) != 0) {
        m_error = errnoText("cannot bind-mount the folder");
        return;
    }
    // Set before the remount, so the destructor unmounts the bind even when the remount fails.
    m_mounted = true;
    if (::mount(nullptr, name.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        m_error = errnoText("cannot mount the folder read-only");
}

// Lazily detaches any bind mount, then sets 0700 whatever mode the folder had before.
UnwritableFolder::~UnwritableFolder()
{
    const QByteArray name = QFile::encodeName(m_folder);
    if (m_mounted)
        ::umount2(name.constData(), MNT_DETACH);
    ::chmod(name.constData(), 0700);
}

bool makeSpecialFile(const QString &path, const QString &kind)
{
    // Unknown kinds fall through to false. "folder" also succeeds when the folder already exists.
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == QLatin1String("zero"))
        return QFile::link(QStringLiteral("/dev/zero"), path);
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(path);
    return false;
}

void addSpecialFileRows()
{
    QTest::addColumn<QString>("kind");
    // The row names are only labels; the data values are the kinds makeSpecialFile() understands.
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to /dev/zero") << "zero";
    QTest::newRow("folder") << "folder";
}

int resultInChild(const std::function<int()> &call, int waitMs)
{
    // Flushes stdio buffers before fork, so output buffered in the parent is not written a second
    // time by the child.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
        ::_exit(call() & 0xff); // no exit handler of the test runs in the child
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && clock.elapsed() < waitMs)
        ::usleep(5000);
    // A child that overran is killed and reaped, so no zombie is left.
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return -1;
    }
    // A child ended by a signal gives -1.
    return ended == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

SmallFileSystem::SmallFileSystem(const QString &folder, qint64 bytes) : m_folder(folder)
{
    if (!mountNamespaceError().isEmpty()) {
        m_error = QStringLiteral("a small file system needs a private mount namespace (root): %1")
                      .arg(mountNamespaceError());
        return;
    }
    // A mount point must exist, so the folder is made first.
    QDir().mkpath(folder);
    const QByteArray name = QFile::encodeName(folder);
    // Example: bytes 1048576 gives "size=1048576,mode=0700".
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (::mount("tmpfs", name.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        m_error = errnoText("cannot mount a tmpfs");
        return;
    }
    m_mounted = true;
}

SmallFileSystem::~SmallFileSystem()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

qint64 SmallFileSystem::freeBytes() const
{
    struct statvfs st;
    if (::statvfs(QFile::encodeName(m_folder).constData(), &st) != 0)
        return -1;
    // Both values are widened before multiplying. Example: 256 free blocks of 4096 bytes give
    // 1048576.
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

qint64 SmallFileSystem::blockSize() const
{
    struct statvfs st;
    if (::statvfs(QFile::encodeName(m_folder).constData(), &st) != 0)
        return -1;
    return qint64(st.f_frsize);
}

QString SmallFileSystem::fillerPath() const
{
    return m_folder + QStringLiteral("/.filler");
}

bool SmallFileSystem::leaveFree(qint64 bytes)
{
    if (!m_mounted)
        return false;
    const QByteArray filler = QFile::encodeName(fillerPath());
    ::unlink(filler.constData());
    const qint64 fill = freeBytes() - bytes;
    if (fill < 0)
        return false;
    if (fill > 0) {
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        // Reserves real blocks, so the space counts as used without data being written.
        const int rc = ::posix_fallocate(fd, 0, off_t(fill));
        ::close(fd);
        if (rc != 0)
            return false;
    }
    // Allocation is made in whole blocks, so a byte count that is not a multiple of the block size
    // fails here. Example: with 1048576 free and bytes 5000, the fill of 1043576 takes 255 blocks
    // of 4096, leaving 4096.
    return freeBytes() == bytes;
}

UnprivilegedOutcome asUnprivilegedUser(const QStringList &handOverPaths,
                                       const std::function<QString()> &check)
{
    UnprivilegedOutcome outcome;
    // When bits bind here, no child is needed and no path is handed over.
    if (permissionsApply()) {
        outcome.failure = check();
        return outcome;
    }
    const passwd *user = ::getpwnam("nobody");
    if (!user) {
        outcome.skipped =
            QStringLiteral("permissions do not bind this process and there is no user \"nobody\"");
        return outcome;
    }
    const uid_t uid = user->pw_uid;
    const gid_t gid = user->pw_gid;
    outcome.skipped = handOver(handOverPaths, uid, gid);
    if (!outcome.skipped.isEmpty())
        return outcome;

    int pipeFds[2];
    // O_CLOEXEC keeps the descriptors from passing into any program the check might start.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        outcome.skipped = errnoText("cannot make a pipe");
        return outcome;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        outcome.skipped = errnoText("cannot start a child process");
        return outcome;
    }
    if (child == 0) {
        // The child reports on the pipe: 'S' and why when it could not become the user, 'F' and
        // what failed, or 'P'. It ends with _exit(): no exit handler of the test (which would
        // remove the test's folders) runs in it.
        ::close(pipeFds[0]);
        QByteArray report;
        // Groups and gid are dropped while the child still is root; after setresuid it could no
        // longer change them.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(uid, uid, uid) != 0) {
            report = 'S' + errnoText("cannot change to the unprivileged user").toUtf8();
        } else {
            const QString failure = check();
            report = failure.isEmpty() ? QByteArray("P") : 'F' + failure.toUtf8();
        }
        const char *data = report.constData();
        qsizetype left = report.size();
        // Loops over partial writes and retries after EINTR.
        while (left > 0) {
            const ssize_t n = ::write(pipeFds[1], data, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            data += n;
            left -= n;
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);

    // The check is short; the bound only keeps a hung child from stopping the suite.
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    pid_t ended = 0;
    // Polls every 10 ms for at most two minutes.
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && clock.elapsed() < 120000)
        ::usleep(10000);
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    QByteArray report;
    char buffer[4096];
    ssize_t n;
    // Reads until end of file, which comes once the child has ended and the parent has closed its
    // own write end.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        report.append(buffer, int(n));
    }
    ::close(pipeFds[0]);

    // A timeout counts as a failure even when part of a report arrived. Any report other than "P",
    // such as an empty one from a child that crashed, is a failure and shows the raw waitpid
    // status.
    if (ended == 0)
        outcome.failure = QStringLiteral("the check as the unprivileged user did not end in time");
    else if (report.startsWith('S'))
        outcome.skipped = QString::fromUtf8(report.mid(1));
    else if (report.startsWith('F'))
        outcome.failure = QString::fromUtf8(report.mid(1));
    else if (report != "P")
        outcome.failure =
            QStringLiteral("the check as the unprivileged user ended without a result (status %1)")
                .arg(status);
    return outcome;
}

QString homeDir()
{
    return processRoot()->path() + QStringLiteral("/home");
}

void freshFolders()
{
    // Also sets HOME and the XDG variables again, to the same paths.
    QDir(homeDir()).removeRecursively();
    makeFolders(homeDir());
}

void resetEnvironment()
{
    Environment::resetToDefaults();
}

} // namespace vortest
