#pragma once

#include <QList>
#include <QString>

// The system installer on Linux: an installer package is a gzip-compressed tar archive whose member
// paths are relative to the applications root. GNU tar lists the members first; every member is
// checked (relative path, no "..", only files, folders and links that stay inside the root) and
// only then is the archive extracted into the root.
namespace tarinstaller {

struct Member
{
    char type = '-';    // '-' file, 'd' folder, 'l' symbolic link, 'h' hard link, others as tar lists them
    QString path;       // member path as stored in the archive
    QString linkTarget; // target of a symbolic or hard link, empty otherwise
};

struct Result
{
    bool ok = false;
    QString errorText; // empty on success
};

// Time allowed to each run of tar (listing, extraction), in milliseconds. Default 30 minutes.
int timeoutMs();
void setTimeoutMs(int ms);

// The tar program that is run. Default "tar" from the search path.
QString tarProgram();
void setTarProgram(const QString &program);

// Lists the members of the package. On failure returns false with the reason in error.
bool listMembers(const QString &packagePath, QList<Member> *members, QString *error);

// Reads one line of GNU tar's verbose listing made with "--quoting-style=c --numeric-owner" in the C
// locale. False when the line does not have that form.
bool parseListingLine(const QByteArray &line, Member *member);

// Why the members may not be extracted into rootFolder, or empty text when they may. Symbolic links
// already in rootFolder (from earlier packages) count like links of the package: tar would follow
// them. Without rootFolder only the package itself is checked.
QString checkMembers(const QList<Member> &members, const QString &rootFolder = QString());

// Lists and checks the package, then extracts it into rootFolder (which must exist).
Result install(const QString &packagePath, const QString &rootFolder);

} // namespace tarinstaller
