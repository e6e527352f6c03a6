#pragma once

#include <QList>
#include <QString>

// The system installer on Linux: an installer package is a gzip-compressed tar archive whose member
// paths are relative to the applications root. GNU tar lists the members first; every member is
// checked (UTF-8 relative path, no "..", only files, folders and links that stay inside the root).
// The archive is then extracted into a fresh staging folder beside the product folder, the staged tree is
// checked again entry by entry on disk, and the product folder is moved into place by renames:
// the old version is set aside and comes back on any failure.
namespace tarinstaller {

struct Member
{
    char type = '-';    // '-' file, 'd' folder, 'l' symbolic link, 'h' hard link, others as tar lists them
    QString path;       // member path as stored in the archive
    QString linkTarget; // target of a symbolic or hard link, empty otherwise
    QByteArray rawPath; // the same as bytes, exactly as stored
    QByteArray rawLinkTarget;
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

// Prefix of the staging folders made inside the applications root.
QByteArray stagingPrefix();

// One staged installation: prepare() lists, checks and extracts the package into a staging folder
// beside the product folder and checks the staged tree; swap() moves the product folder into place (the old
// version set aside); commit() removes the old version, rollback() restores it. Destroying an installation
// that was not committed rolls it back.
class StagedInstall
{
public:
    StagedInstall() = default;
    ~StagedInstall();
    StagedInstall(const StagedInstall &) = delete;
    StagedInstall &operator=(const StagedInstall &) = delete;

    // productFolder: the product's folder relative to rootFolder; empty to take the deepest folder
    // that holds every file and link of the package.
    Result prepare(const QString &packagePath, const QString &rootFolder, const QString &productFolder);
    Result swap();
    void commit();
    void rollback();

    // The product folder that was staged, relative to the root.
    QString productFolder() const;

private:
    void removeStaging();
    void removeMadeFolders();

    QByteArray m_root;
    QByteArray m_staging;
    QByteArray m_unit;
    QList<QByteArray> m_madeFolders; // folders above the product made for it, deepest first
    bool m_swapped = false;
    bool m_hadOld = false;
};

// Lists and checks the package, then stages and swaps it into rootFolder (which must exist).
Result install(const QString &packagePath, const QString &rootFolder,
               const QString &productFolder = QString());

// Removes staging folders that an interrupted installation left beside product folders in
// rootFolder. A product folder that was set aside and not replaced is put back first.
void removeLeftovers(const QString &rootFolder);

} // namespace tarinstaller
