#pragma once

#include "vorelle_export.h"

#include <QByteArray>
#include <QString>

class QFile;

// File operations on paths given as text. Every operation reports failure through its result.
class VORELLE_EXPORT FileUtils
{
public:
    FileUtils() = delete;

    // Renames from to to, replacing an existing file at to. The old file at to is kept when the
    // rename fails.
    static bool forceRename(QString from, QString to);
    // Path expressed relative to the folder base.
    static QString relativePath(QString base, QString path);
    // Makes sure the folder that is to hold filePath exists (with missing parents).
    static bool mkdirForFile(QString filePath);
    // mkdirForFile(to), then forceRename(from, to).
    static bool forcedMoveFile(QString from, QString to);
    // Copies a file or a folder tree into targetFolder; never overwrites. Links to folders are
    // copied as links, not followed; copying a folder into itself is refused.
    static bool cp(QString source, QString targetFolder);
    // Copies the folder source into targetFolder. Without stopOnError it goes on after a failed
    // entry, and still reports the failure at the end.
    static bool copyDir(QString source, QString targetFolder, bool overwrite, bool stopOnError);
    // True when candidate is folder or lies below it (canonical paths, both must be folders).
    static bool directoryContains(QString folder, QString candidate);
    // "~/x" becomes the home folder + "/x"; anything else is returned unchanged.
    static QString expandHome(QString path);
    // Creates the file when missing, keeps its content and updates its modification time.
    static bool touchFile(QString path);

    // True when name can be used as one path component: not empty, not "." or "..", and
    // without "/", "\" or NUL. Names that come from outside are checked with it.
    static bool isSinglePathComponent(const QString &name);
    // folder + "/" + name when name is one path component and the result lies inside folder;
    // empty text otherwise.
    static QString childPath(const QString &folder, const QString &name);

    // True when bytes are valid UTF-8 without NUL: a path given as bytes that is not would be
    // changed by its conversion to text (two such names could then name one file).
    static bool isValidUtf8(const QByteArray &bytes);
    // Opens path for reading when it is a regular file of at most maxBytes (no limit when
    // negative). The kind and size are taken from the opened descriptor, and the open itself does
    // not wait (a FIFO, a device or a folder at path is refused, never read). The descriptor
    // (close-on-exec, blocking reads), or -1 with error set to why it was refused (without the path).
    static int openRegularFd(const QString &path, qint64 maxBytes = -1, QString *error = nullptr);
    // openRegularFd() into file.
    static bool openRegularFile(QFile &file, const QString &path, qint64 maxBytes, bool text = false,
                                QString *error = nullptr);
    // Reads fd from its current position to the end into bytes (at most what a QByteArray holds,
    // also when the file grows meanwhile). error receives why it failed.
    static bool readAllFromFd(int fd, QByteArray *bytes, QString *error = nullptr);
    // The whole content of a regular file (openRegularFd(), then readAllFromFd()).
    static bool readRegularFile(const QString &path, QByteArray *bytes, qint64 maxBytes = -1,
                                QString *error = nullptr);
    // Replaces the file at path with bytes through a ReplacingFile (see there): a link at path is
    // replaced, never written through, and the old file stays whole unless the new one is
    // complete on the disk. error receives why it failed.
    static bool replaceFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);
};

// A new file that takes the place of a target name only once it is complete. The content goes
// into a temporary file in the target's folder (a hidden name, created exclusively); commit()
// checks that every write reached the file, flushes it to the disk and renames it over the
// target's name. A link at that name is replaced itself, never followed, and the old file is
// unchanged until the rename. Without a successful commit() the temporary file is removed. A
// ReplacingFile whose target is the pending temporary file of another one (a writer handed its
// name) skips the flushes: the outer commit flushes what then lies at its name.
class VORELLE_EXPORT ReplacingFile
{
public:
    // keepSuffix: the temporary name ends with the target's suffix, for writers that tell the
    // format from the name.
    explicit ReplacingFile(const QString &target, bool keepSuffix = false);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // Whether the temporary file could be made.
    bool isOpen() const { return m_fd >= 0; }
    // For writers that open the file by its name; the file may also be replaced there by a
    // rename, commit() takes what is at this name then.
    QString tempPath() const { return m_tempPath; }
    QString target() const { return m_target; }

    // Appends bytes; a short write (a full disk, a size limit) is an error.
    bool write(const QByteArray &bytes);
    bool write(const char *data, qint64 size);
    // Flushes the temporary file to the disk and renames it over the target.
    bool commit();
    // Removes the temporary file; the target is left alone.
    void cancel();
    // Why the last operation failed.
    QString errorString() const { return m_error; }

private:
    bool fail(const QString &what, int error);

    QString m_target;
    QString m_tempPath;
    int m_fd = -1;
    unsigned m_mode = 0;
    QString m_error;
};
