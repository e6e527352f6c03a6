#include "environment/fileutils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <unistd.h>

namespace {

// The canonical form of path, also when its last parts do not exist yet: the nearest existing
// ancestor is resolved and the rest appended.
QString resolvedPath(const QString &path)
{
    QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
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
    return QDir::cleanPath((canonical.isEmpty() ? absolute : canonical) + rest);
}

bool isSameOrInside(const QString &folder, const QString &candidate)
{
    return candidate == folder ||
           candidate.startsWith(folder == QLatin1String("/") ? folder : folder + QLatin1Char('/'));
}

// A folder copy must not land inside the folder it copies.
bool targetInsideSource(const QString &source, const QString &targetFolder)
{
    const QString src = QFileInfo(source).canonicalFilePath();
    return src.isEmpty() || isSameOrInside(src, resolvedPath(targetFolder));
}

QString newBackupName(const QString &path)
{
    const QFileInfo info(path);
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
    if (length <= 0 || length >= target.size())
        return false;
    target.truncate(int(length));
    return ::symlink(target.constData(), QFile::encodeName(destination).constData()) == 0;
}

// The directory entry path names: its folder resolved, its last component not (a link stays itself).
QString entryPath(const QFileInfo &info)
{
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + info.fileName();
}

// Name of a folder given as a path, also when the path ends with "/" (as the locations do).
QString folderName(const QString &path)
{
    return QFileInfo(QDir::cleanPath(path)).fileName();
}

bool exists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool copyTree(const QString &source, const QString &targetFolder)
{
    const QString target = targetFolder + QLatin1Char('/') + folderName(source);
    if (!QDir().mkpath(target))
        return false;
    const QFileInfoList entries =
        QDir(source).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString destination = target + QLatin1Char('/') + entry.fileName();
        bool ok;
        if (entry.isSymLink() && entry.isDir())
            ok = !exists(destination) && copyFolderLink(entry, destination);
        else if (entry.isDir())
            ok = copyTree(entry.absoluteFilePath(), target);
        else
            ok = QFile::copy(entry.absoluteFilePath(), destination);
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
        if (entry.isDir() && !entry.isSymLink()) {
            ok = copyDirInto(source + QLatin1Char('/') + entry.fileName(), target, overwrite, true);
        } else {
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
            allCopied = false;
        }
    }
    return allCopied;
}

} // namespace

bool FileUtils::forceRename(QString from, QString to)
{
    const QFileInfo source(from);
    if (!source.exists() && !source.isSymLink())
        return false;
    const QFileInfo target(to);
    // Renaming an entry onto itself keeps it; a link to the source is an entry of its own.
    if (!entryPath(source).isEmpty() && entryPath(source) == entryPath(target))
        return true;
    if (target.isDir() && !target.isSymLink())
        return false;
    // The old target is moved aside, not deleted, until the new file is in place.
    QString backup;
    if (target.exists() || target.isSymLink()) {
        backup = newBackupName(to);
        if (!QFile::rename(to, backup))
            return false;
    }
    if (!QFile::rename(from, to)) {
        if (!backup.isEmpty())
            QFile::rename(backup, to);
        return false;
    }
    if (!backup.isEmpty())
        QFile::remove(backup);
    return true;
}

QString FileUtils::relativePath(QString base, QString path)
{
    return QDir(base).relativeFilePath(path);
}

bool FileUtils::mkdirForFile(QString filePath)
{
    if (filePath.isEmpty())
        return false;
    const QString folder = QFileInfo(filePath).absolutePath();
    if (QFileInfo(folder).isDir())
        return true;
    return QDir().mkpath(folder);
}

bool FileUtils::forcedMoveFile(QString from, QString to)
{
    if (!mkdirForFile(to))
        return false;
    return forceRename(from, to);
}

bool FileUtils::cp(QString source, QString targetFolder)
{
    const QFileInfo info(source);
    if (info.isDir()) {
        if (targetInsideSource(source, targetFolder))
            return false;
        return copyTree(source, targetFolder);
    }
    if (info.isFile()) {
        if (!QDir().mkpath(targetFolder))
            return false;
        return QFile::copy(source, targetFolder + QLatin1Char('/') + info.fileName());
    }
    return false;
}

bool FileUtils::copyDir(QString source, QString targetFolder, bool overwrite, bool stopOnError)
{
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
    return (candidateInfo.canonicalFilePath() + QLatin1Char('/'))
        .startsWith(folderInfo.canonicalFilePath() + QLatin1Char('/'), Qt::CaseSensitive);
}

QString FileUtils::expandHome(QString path)
{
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
    file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
    file.close();
    return true;
}

bool FileUtils::isSinglePathComponent(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QString FileUtils::childPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || !isSinglePathComponent(name))
        return QString();
    const QString base = QDir::cleanPath(folder);
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + name);
    if (!path.startsWith(base == QLatin1String("/") ? base : base + QLatin1Char('/')))
        return QString();
    return path;
}
