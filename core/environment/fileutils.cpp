/*
 * Copies, moves and atomically replaces files and folders, and reads regular files within a size
 * bound, using Qt file classes and Unix file calls. Folder copies walk the source tree recursively
 * in name order, copy links to folders as links, and refuse any target that resolves to the source
 * or lies inside it. forceRename moves an existing target aside under a unique hidden name and
 * puts it back if the rename fails. ReplacingFile writes into an exclusively created temporary
 * file beside the target and renames it over the target in commit(). A mutex-guarded set of
 * temporary names that are not yet committed lets commit skip syncing when its target is itself
 * such a temporary file.
 */
#include "environment/fileutils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The canonical form of path, also when its last parts do not exist yet: the nearest existing
// ancestor is resolved and the rest appended.
QString resolvedPath(const QString &path)
{
    QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    // Missing trailing parts are peeled off one by one: if "/home/u/b" exists but "new" does not,
    // "/home/u/b/new/x" ends with absolute "/home/u/b" and rest "/new/x"; an empty remainder
    // becomes "/", which exists and ends the loop.
    while (!absolute.isEmpty() && !QFileInfo::exists(absolute)) {
        const int slash = absolute.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            break;
        rest.prepend(absolute.mid(slash));
        absolute = absolute.left(slash);
        if (absolute.isEmpty())
            absolute = QStringLiteral("/");
    }
    const QString canonical = QFileInfo(absolute).canonicalFilePath();
    // Links in the existing part are resolved; if canonicalisation gives nothing, the unresolved
    // part is kept.
    return QDir::cleanPath((canonical.isEmpty() ? absolute : canonical) + rest);
}

bool isSameOrInside(const QString &folder, const QString &candidate)
{
    // The added slash keeps "/data/photos2" from counting as inside "/data/photos"; the root is
    // not given a second slash.
    return candidate == folder ||
           candidate.startsWith(folder == QLatin1String("/") ? folder : folder + QLatin1Char('/'));
}

// A folder copy must not land inside the folder it copies.
bool targetInsideSource(const QString &source, const QString &targetFolder)
{
    const QString src = QFileInfo(source).canonicalFilePath();
    // A source that cannot be canonicalised gives an empty string and counts as inside, so the
    // copy is refused.
    return src.isEmpty() || isSameOrInside(src, resolvedPath(targetFolder));
}

QString newBackupName(const QString &path)
{
    const QFileInfo info(path);
    // Names look like ".photo.jpg.old-<ms>-0" in the same folder; the counter rises until a name
    // is free, and a dangling link counts as taken.
    for (int i = 0;; ++i) {
        const QString candidate =
            info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".old-") +
            QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('-') + QString::number(i);
        if (!QFileInfo(candidate).exists() && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
}

// A link to a folder is copied as a link with the same target text instead of being descended
// into, so a relative link keeps pointing inside the copied tree.
bool copyFolderLink(const QFileInfo &link, const QString &destination)
{
    const QByteArray from = QFile::encodeName(link.absoluteFilePath());
    QByteArray target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(from.constData(), target.data(), size_t(target.size()));
    // A length equal to the buffer size may be a cut-off target, so it is refused, as are errors
    // and empty targets.
    if (length <= 0 || length >= target.size())
        return false;
    target.truncate(int(length));
    // symlink() fails when something already exists at destination.
    return ::symlink(target.constData(), QFile::encodeName(destination).constData()) == 0;
}

// The directory entry path names: its folder resolved, its last component not (a link stays itself).
QString entryPath(const QFileInfo &info)
{
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    // An empty result when the parent folder does not exist makes forceRename skip its same-entry
    // check.
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + info.fileName();
}

// Name of a folder given as a path, also when the path ends with "/" (as the locations do).
QString folderName(const QString &path)
{
    // For "/a/b/" cleanPath gives "/a/b" and so "b"; uncleaned, fileName() of "/a/b/" is empty.
    return QFileInfo(QDir::cleanPath(path)).fileName();
}

bool exists(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links, so a dangling link is caught by isSymLink().
    return info.exists() || info.isSymLink();
}

bool copyTree(const QString &source, const QString &targetFolder)
{
    // The tree lands in targetFolder/<source name>; mkpath also succeeds when that folder is
    // already there.
    const QString target = targetFolder + QLatin1Char('/') + folderName(source);
    if (!QDir().mkpath(target))
        return false;
    const QFileInfoList entries =
        QDir(source).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString destination = target + QLatin1Char('/') + entry.fileName();
        bool ok;
        // Subfolders recurse with target as their target folder, so each child lands under
        // target/<child name>; QFile::copy does not overwrite, so an existing file fails the copy.
        if (entry.isSymLink() && entry.isDir())
            ok = !exists(destination) && copyFolderLink(entry, destination);
        else if (entry.isDir())
            ok = copyTree(entry.absoluteFilePath(), target);
        else
            ok = QFile::copy(entry.absoluteFilePath(), destination);
        // The first failed entry ends the copy; entries already copied stay.
        if (!ok)
            return false;
    }
    return true;
}

bool copyDirInto(const QString &source, const QString &targetFolder, bool overwrite, bool stopOnError)
{
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isDir())
        return false;
    const QString target = targetFolder + QLatin1Char('/') + folderName(source);
    if (!QDir().mkpath(target))
        return false;
    bool allCopied = true;
    const QFileInfoList entries =
        QDir(source).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString destination = target + QLatin1Char('/') + entry.fileName();
        bool ok;
        // Subfolders recurse with stopOnError forced to true, so a failure inside one stops that
        // subfolder and counts here as one failed entry.
        if (entry.isDir() && !entry.isSymLink()) {
            ok = copyDirInto(source + QLatin1Char('/') + entry.fileName(), target, overwrite, true);
        } else {
            // With overwrite, an existing file or link is removed first because QFile::copy will
            // not replace it; a folder or link to a folder at the destination stays, and that
            // entry then fails.
            if (overwrite && exists(destination) && !QFileInfo(destination).isDir())
                QFile::remove(destination);
            if (entry.isSymLink() && entry.isDir())
                ok = !exists(destination) && copyFolderLink(entry, destination);
            else
                ok = QFile::copy(entry.absoluteFilePath(), destination);
        }
        if (!ok) {
            if (stopOnError)
                return false;
            // Without stopOnError the remaining entries are still copied, and false is returned at
            // the end.
            allCopied = false;
        }
    }
    return allCopied;
}

} // namespace

bool FileUtils::forceRename(QString from, QString to)
{
    const QFileInfo source(from);
    // A dangling link is an acceptable source.
    if (!source.exists() && !source.isSymLink())
        return false;
    const QFileInfo target(to);
    // Renaming an entry onto itself keeps it; a link to the source is an entry of its own.
    if (!entryPath(source).isEmpty() && entryPath(source) == entryPath(target))
        return true;
    // A real folder is never replaced, but a link to a folder is replaced like a file.
    if (target.isDir() && !target.isSymLink())
        return false;
    // The old target is moved aside, not deleted, until the new file is in place.
    QString backup;
    if (target.exists() || target.isSymLink()) {
        backup = newBackupName(to);
        // If the old target cannot be moved aside, nothing has changed yet.
        if (!QFile::rename(to, backup))
            return false;
    }
    if (!QFile::rename(from, to)) {
        // On failure the old target is renamed back to its name.
        if (!backup.isEmpty())
            QFile::rename(backup, to);
        return false;
    }
    // The backup is removed only once the new file holds the name.
    if (!backup.isEmpty())
        QFile::remove(backup);
    return true;
}

QString FileUtils::relativePath(QString base, QString path)
{
    // For base "/a/b" and path "/a/c/d" this gives "../c/d".
    return QDir(base).relativeFilePath(path);
}

bool FileUtils::mkdirForFile(QString filePath)
{
    if (filePath.isEmpty())
        return false;
    const QString folder = QFileInfo(filePath).absolutePath();
    // Only the parent folder is made, e.g. "/x/y" for "/x/y/f.txt"; a parent that already exists
    // returns true.
    if (QFileInfo(folder).isDir())
        return true;
    return QDir().mkpath(folder);
}

bool FileUtils::forcedMoveFile(QString from, QString to)
{
    // A folder created here stays even if the rename then fails.
    if (!mkdirForFile(to))
        return false;
    return forceRename(from, to);
}

bool FileUtils::cp(QString source, QString targetFolder)
{
    const QFileInfo info(source);
    if (info.isDir()) {
        // Folders are copied as whole trees under their own name; the target is checked first so a
        // copy cannot recurse into itself.
        if (targetInsideSource(source, targetFolder))
            return false;
        return copyTree(source, targetFolder);
    }
    if (info.isFile()) {
        if (!QDir().mkpath(targetFolder))
            return false;
        // An existing file of the same name makes QFile::copy fail.
        return QFile::copy(source, targetFolder + QLatin1Char('/') + info.fileName());
    }
    // Missing paths and entries that are neither a file nor a folder are refused.
    return false;
}

bool FileUtils::copyDir(QString source, QString targetFolder, bool overwrite, bool stopOnError)
{
    // The containment check comes before anything is created.
    if (!QFileInfo(source).isDir() || targetInsideSource(source, targetFolder))
        return false;
    return copyDirInto(source, targetFolder, overwrite, stopOnError);
}

bool FileUtils::directoryContains(QString folder, QString candidate)
{
    if (folder.isEmpty() || candidate.isEmpty())
        return false;
    const QFileInfo folderInfo(folder);
    const QFileInfo candidateInfo(candidate);
    if (!folderInfo.isDir() || !candidateInfo.isDir())
        return false;
    // Both paths get a trailing slash, so a folder contains itself and "/a/bc" is not inside
    // "/a/b".
    return (candidateInfo.canonicalFilePath() + QLatin1Char('/'))
        .startsWith(folderInfo.canonicalFilePath() + QLatin1Char('/'), Qt::CaseSensitive);
}

QString FileUtils::expandHome(QString path)
{
    // Only a "~/" prefix is expanded, e.g. "~/x" becomes the home path plus "/x"; "~" alone and
    // "~user/..." are returned unchanged.
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

bool FileUtils::touchFile(QString path)
{
    if (!mkdirForFile(path))
        return false;
    QFile file(path);
    // Append mode creates a missing file and keeps the content of an existing one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // Setting the time explicitly updates an existing file, since opening in append mode with no
    // write leaves its time alone.
    file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
    file.close();
    return true;
}

bool FileUtils::isSinglePathComponent(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Separators of both platforms and NUL are rejected, so the name cannot leave the folder it is
    // joined to.
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QString FileUtils::childPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || !isSinglePathComponent(name))
        return QString();
    const QString base = QDir::cleanPath(folder);
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + name);
    // For "/data/" and "a.txt" the base is "/data" and the path "/data/a.txt"; a root base gives
    // "/a.txt".
    if (!path.startsWith(base == QLatin1String("/") ? base : base + QLatin1Char('/')))
        return QString();
    return path;
}

bool FileUtils::isValidUtf8(const QByteArray &bytes)
{
    // Invalid sequences decode to replacement characters, so the re-encoded bytes differ and the
    // check fails.
    return !bytes.contains('\0') && QString::fromUtf8(bytes).toUtf8() == bytes;
}

// Returns a descriptor the caller must close, or -1 with a reason in error when it is given; a
// negative maxBytes means no limit.
int FileUtils::openRegularFd(const QString &path, qint64 maxBytes, QString *error)
{
    auto refuse = [&](const QString &why) {
        if (error)
            *error = why;
        return -1;
    };
    if (path.isEmpty())
        return refuse(QStringLiteral("no file name"));
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st;
    // Type and size are checked on the descriptor itself, so they describe the file actually
    // opened.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(QStringLiteral("not a regular file"));
    }
    if (maxBytes >= 0 && st.st_size > maxBytes) {
        ::close(fd);
        return refuse(QStringLiteral("the file is larger than %1 bytes").arg(maxBytes));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Blocking mode is restored so later reads wait for data as usual.
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool FileUtils::readAllFromFd(int fd, QByteArray *bytes, QString *error)
{
    auto refuse = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    struct stat st;
    // The buffer size is an int, so a size near INT_MAX is refused before allocating.
    if (::fstat(fd, &st) != 0 || st.st_size >= qint64(INT_MAX))
        return refuse(QStringLiteral("file too large"));
    QByteArray data(int(st.st_size), Qt::Uninitialized);
    qint64 have = 0;
    for (;;) {
        // A file that reports size 0 but has content gets a 65536-byte buffer on the first pass,
        // which grows again each time it fills.
        if (have == data.size()) {
            // The file grew since fstat: read on in steps, within the same bound.
            if (data.size() > INT_MAX - 65536)
                return refuse(QStringLiteral("file too large"));
            data.resize(data.size() + 65536);
        }
        const ssize_t n = ::read(fd, data.data() + have, size_t(data.size() - have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refuse(QString::fromLocal8Bit(std::strerror(errno)));
        // Only a read of zero bytes ends the loop, so short reads keep going.
        if (n == 0)
            break;
        have += n;
    }
    // The buffer is cut back to the bytes actually read, dropping unused growth.
    data.truncate(int(have));
    *bytes = data;
    return true;
}

bool FileUtils::readRegularFile(const QString &path, QByteArray *bytes, qint64 maxBytes, QString *error)
{
    const int fd = openRegularFd(path, maxBytes, error);
    if (fd < 0)
        return false;
    const bool ok = readAllFromFd(fd, bytes, error);
    ::close(fd);
    return ok;
}

bool FileUtils::openRegularFile(QFile &file, const QString &path, qint64 maxBytes, bool text, QString *error)
{
    const int fd = openRegularFd(path, maxBytes, error);
    if (fd < 0)
        return false;
    QIODevice::OpenMode mode = QIODevice::ReadOnly;
    if (text)
        mode |= QIODevice::Text;
    // On success the QFile owns the descriptor and closes it; on failure it is closed here.
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool FileUtils::replaceFile(const QString &path, const QByteArray &bytes, QString *error)
{
    ReplacingFile file(path);
    // An uncommitted file is cancelled by the destructor, so on any failure the target keeps its
    // old content.
    const bool ok = file.isOpen() && file.write(bytes) && file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

// ---- ReplacingFile -------------------------------------------------------------------------------

namespace {

// The temporary files of this process's ReplacingFiles that are neither committed nor cancelled.
// A replacement of such a file (a writer handed its name) need not reach the disk on its own:
// the commit that renames it into place flushes what then lies at its name.
QMutex pendingMutex;
QSet<QString> pendingTemps;

void setPending(const QString &tempPath, bool pending)
{
    QMutexLocker lock(&pendingMutex);
    if (pending)
        pendingTemps.insert(tempPath);
    else
        pendingTemps.remove(tempPath);
}

bool isPending(const QString &path)
{
    QMutexLocker lock(&pendingMutex);
    // Keys are absolute paths, as built in the constructor, so a relative target still matches.
    return pendingTemps.contains(QFileInfo(path).absoluteFilePath());
}

} // namespace

ReplacingFile::ReplacingFile(const QString &target, bool keepSuffix) : m_target(target)
{
    // A path such as "dir/" has no file name and is refused.
    if (target.isEmpty() || QFileInfo(target).fileName().isEmpty()) {
        m_error = QStringLiteral("no file name");
        return;
    }
    const QFileInfo info(target);
    // With keepSuffix, "photo.jpg" gets a temporary name ending in ".jpg"; otherwise there is no
    // suffix.
    const QString suffix =
        keepSuffix && !info.suffix().isEmpty() ? QLatin1Char('.') + info.suffix() : QString();
    // Only a name clash (EEXIST) tries another random name, for at most 100 attempts.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = info.absolutePath() + QStringLiteral("/.vor-") +
                                  QString::number(QRandomGenerator::global()->generate64(), 36) + suffix;
        // Created exclusively, never through a link; the umask gives the mode a new file gets.
        const int fd = ::open(QFile::encodeName(candidate).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            struct stat st;
            // The mode read back reflects the umask, e.g. 0644 under umask 022; commit later
            // applies it to whatever lies at the temporary name.
            m_mode = ::fstat(fd, &st) == 0 ? unsigned(st.st_mode & 07777) : 0644u;
            m_fd = fd;
            m_tempPath = candidate;
            setPending(candidate, true);
            return;
        }
        if (errno != EEXIST) {
            // Any other error stops at once, with the system's error text.
            fail(QStringLiteral("cannot create a file in %1").arg(info.absolutePath()), errno);
            return;
        }
    }
    m_error = QStringLiteral("cannot find a free temporary name in %1").arg(info.absolutePath());
}

ReplacingFile::~ReplacingFile()
{
    // After commit both the descriptor and the path are already cleared, so this does nothing.
    cancel();
}

bool ReplacingFile::fail(const QString &what, int error)
{
    // An error of 0 keeps only the text; callers use the false result as their own return value.
    m_error = error ? QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error))) : what;
    return false;
}

bool ReplacingFile::write(const QByteArray &bytes)
{
    return write(bytes.constData(), bytes.size());
}

bool ReplacingFile::write(const char *data, qint64 size)
{
    if (m_fd < 0)
        return fail(QStringLiteral("the file is not open"), 0);
    while (size > 0) {
        // Each call writes at most 1 GiB, and partial writes continue from where they stopped.
        const ssize_t n = ::write(m_fd, data, size_t(qMin<qint64>(size, qint64(1) << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(QStringLiteral("cannot write %1").arg(m_target), n < 0 ? errno : ENOSPC);
        data += n;
        size -= n;
    }
    return true;
}

bool ReplacingFile::commit()
{
    if (m_fd < 0)
        return fail(m_error.isEmpty() ? QStringLiteral("the file is not open") : m_error, 0);
    // What lies at the temporary name now (a writer may have replaced it by a rename of its own)
    // goes to the disk before it takes the target's name.
    const QByteArray temp = QFile::encodeName(m_tempPath);
    // O_NOFOLLOW makes a link placed at the temporary name fail instead of being followed.
    const int fd = ::open(temp.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        fail(QStringLiteral("cannot open %1 again").arg(m_tempPath), errno);
        cancel();
        return false;
    }
    // When the target is another ReplacingFile's pending temporary file, no fsync is done; that
    // file's own commit syncs it.
    const bool durable = !isPending(m_target);
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    int error = ok ? 0 : EINVAL;
    // A file put at the temporary name by another writer gets the mode this temporary file was
    // created with.
    if (ok && (st.st_mode & 07777) != m_mode)
        ::fchmod(fd, m_mode);
    if (ok && durable && ::fsync(fd) != 0) {
        ok = false;
        error = errno;
    }
    // Close errors count as failures because delayed write errors can surface there.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    const int own = m_fd;
    // The descriptor is cleared before closing so a later cancel() does not close it a second
    // time.
    m_fd = -1;
    if (::close(own) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // rename() replaces the target in one step, so readers see either the old or the new file.
    if (ok && ::rename(temp.constData(), QFile::encodeName(m_target).constData()) != 0) {
        ok = false;
        error = errno;
    }
    // The name leaves the pending set whether or not the rename succeeded.
    setPending(m_tempPath, false);
    m_tempPath.clear();
    if (!ok) {
        fail(QStringLiteral("cannot write %1").arg(m_target), error);
        ::unlink(temp.constData());
        return false;
    }
    if (!durable)
        return true;
    // The new name is made durable too; the file is in place whatever this gives.
    const int folder = ::open(QFile::encodeName(QFileInfo(m_target).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or synced does not fail the commit.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

void ReplacingFile::cancel()
{
    // Safe to call repeatedly: each step runs only while its descriptor or path is still set.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.isEmpty()) {
        ::unlink(QFile::encodeName(m_tempPath).constData());
        setPending(m_tempPath, false);
        m_tempPath.clear();
    }
}
