#pragma once

#include <QString>

// File operations on paths given as text. Every operation reports failure through its result.
class FileUtils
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
};
