/*
 * Installs a product from a gzip tar package into an applications folder, using an external tar
 * program. The package listing is parsed into Members and checked for absolute paths, "..", names
 * that are not UTF-8 and links that could lead outside the root. StagedInstall then extracts the
 * package into a staging folder beside the product, checks on disk what tar made, and swaps the
 * product into place by renames. commit drops the old version and rollback puts it back. A record
 * left in the staging folder lets removeLeftovers put a set-aside version back after a crash and
 * delete stale staging folders.
 */
#include "platform/tarinstaller.h"

#include "environment/fileutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStringList>
#include <QTextCodec>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarinstaller {

namespace {

// Time limit for each tar run, in milliseconds; the default is 30 minutes. It is atomic, so reads
// and writes from different threads don't race.
std::atomic<int> g_timeoutMs{30 * 60 * 1000};

QString &programSlot()
{
    // A function-local static, set to "tar" on first use; setTarProgram writes over it in place.
    static QString program = QStringLiteral("tar");
    return program;
}

// Outcome of one tar run. out and err are filled only when tar ended within the limit.
struct RunResult
{
    bool started = false;
    bool timedOut = false;
    bool crashed = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs tar in the C locale (stable listing format and messages) and waits at most the time limit.
RunResult runTar(const QStringList &arguments)
{
    RunResult r;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(env);
    process.setProgram(tarProgram());
    process.setArguments(arguments);
    // Opened read-only: nothing is ever written to tar.
    process.start(QIODevice::ReadOnly);
    // r.started stays false, which failureText reports as a program that could not be started.
    if (!process.waitForStarted(30000))
        return r;
    r.started = true;
    // waitForFinished also returns false when the process ended before the call. Only a process
    // that is still running counts as timed out; otherwise the result is read as usual.
    if (!process.waitForFinished(timeoutMs())) {
        r.timedOut = process.state() != QProcess::NotRunning;
        if (r.timedOut) {
            process.kill();
            // The killed process is waited for briefly, so the QProcess is not destroyed while it
            // still runs. No output is kept after a timeout.
            process.waitForFinished(5000);
            return r;
        }
    }
    r.crashed = process.exitStatus() != QProcess::NormalExit;
    r.exitCode = process.exitCode();
    r.out = process.readAllStandardOutput();
    r.err = process.readAllStandardError();
    return r;
}

// The first line of tar's diagnostics, for error texts.
QString firstLine(const QByteArray &text)
{
    const QList<QByteArray> lines = text.trimmed().split('\n');
    return lines.isEmpty() ? QString() : QString::fromLocal8Bit(lines.first().trimmed());
}

QString failureText(const RunResult &r, const QString &what)
{
    if (!r.started)
        return QStringLiteral("the installer program %1 could not be started").arg(tarProgram());
    // Shown in whole seconds: the default of 1800000 ms reads as "1800 seconds".
    if (r.timedOut)
        return QStringLiteral("the installer did not end within %1 seconds").arg(timeoutMs() / 1000);
    if (r.crashed)
        return QStringLiteral("the installer crashed while %1").arg(what);
    QString text =
        QStringLiteral("the installer failed with exit status %1 while %2").arg(r.exitCode).arg(what);
    const QString detail = firstLine(r.err);
    if (!detail.isEmpty())
        text += QStringLiteral(": ") + detail;
    return text;
}

// Reads a C-quoted text ("...", with backslash escapes and octal bytes) starting at pos; on success
// pos is moved past the closing quote.
bool readQuoted(const QByteArray &line, int &pos, QByteArray *out)
{
    // The text must open with a quote exactly at pos. For the line "x\ty" the bytes x, tab and y
    // come out, and pos ends just past the closing quote.
    if (pos >= line.size() || line.at(pos) != '"')
        return false;
    ++pos;
    QByteArray text;
    while (pos < line.size()) {
        const char c = line.at(pos++);
        if (c == '"') {
            *out = text;
            return true;
        }
        if (c != '\\') {
            text.append(c);
            continue;
        }
        if (pos >= line.size())
            return false;
        const char e = line.at(pos++);
        switch (e) {
        case 'a':
            text.append('\a');
            break;
        case 'b':
            text.append('\b');
            break;
        case 'f':
            text.append('\f');
            break;
        case 'n':
            text.append('\n');
            break;
        case 'r':
            text.append('\r');
            break;
        case 't':
            text.append('\t');
            break;
        case 'v':
            text.append('\v');
            break;
        case '?':
            text.append('?');
            break;
        default:
            // One to three octal digits form one byte: \101 gives 65, and \777 gives 511 & 0xff =
            // 255.
            if (e >= '0' && e <= '7') {
                int value = e - '0';
                for (int i = 0; i < 2 && pos < line.size() && line.at(pos) >= '0' && line.at(pos) <= '7'; ++i)
                    value = value * 8 + (line.at(pos++) - '0');
                text.append(char(value & 0xff));
            } else {
                // Any other escaped character stands for itself, as in \" and \\.
                text.append(e);
            }
        }
    }
    // A quote left unclosed, or a backslash at the end, fails the whole text.
    return false;
}

// Splits a relative path into its components, dropping empty and "." ones.
QStringList components(const QString &path)
{
    QStringList parts;
    const QStringList raw = path.split(QLatin1Char('/'));
    for (const QString &p : raw) {
        if (!p.isEmpty() && p != QLatin1String("."))
            parts.append(p);
    }
    return parts;
}

QString memberPathProblem(const QString &path)
{
    // Only the absolute form and ".." components are refused here; "." and empty components are
    // dropped later by components().
    if (path.startsWith(QLatin1Char('/')))
        return QStringLiteral("the package member path is absolute: %1").arg(path);
    if (path.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return QStringLiteral("the package member path contains \"..\": %1").arg(path);
    return QString();
}

bool isUtf8(const QByteArray &bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    // Invalid sequences, a sequence cut off at the end, or any NUL byte make the bytes count as
    // not UTF-8.
    return state.invalidChars == 0 && state.remainingChars == 0 && !bytes.contains('\0');
}

// Path components of a byte path, without empty and "." ones.
QList<QByteArray> byteComponents(const QByteArray &path)
{
    QList<QByteArray> parts;
    const QList<QByteArray> raw = path.split('/');
    for (const QByteArray &p : raw) {
        if (!p.isEmpty() && p != ".")
            parts.append(p);
    }
    return parts;
}

QByteArray joined(const QList<QByteArray> &parts)
{
    QByteArray path;
    for (const QByteArray &p : parts) {
        if (!path.isEmpty())
            path += '/';
        path += p;
    }
    return path;
}

QString shown(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int removeEntry(const char *path, const struct stat *, int, struct FTW *)
{
    return ::remove(path);
}

// Removes a tree without following links; names are taken as bytes.
bool removeTree(const QByteArray &path)
{
    struct stat st;
    // A path that is already gone counts as removed; any other lstat failure counts as failed.
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT;
    // Files and links are unlinked, so a link to a folder goes itself and its target is left
    // alone.
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path.constData()) == 0;
    // Folders without write or search permission can't be emptied: make them so first.
    ::nftw(
        path.constData(),
        [](const char *p, const struct stat *s, int type, struct FTW *) {
            // Adds owner read, write and search to each folder, so the depth-first pass can read
            // and empty it. FTW_PHYS keeps nftw from following links.
            if (type == FTW_D && (s->st_mode & S_IRWXU) != S_IRWXU)
                ::chmod(p, s->st_mode | S_IRWXU);
            return 0;
        },
        16, FTW_PHYS);
    // FTW_DEPTH visits children before their folder, so each folder is empty when remove() reaches
    // it. The first failing remove stops the walk, and the tree counts as not removed.
    return ::nftw(path.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

// The names in a folder, as bytes, without "." and "..".
bool entryNames(const QByteArray &folder, QList<QByteArray> *names)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    while (struct dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names->append(name);
    }
    ::closedir(dir);
    return true;
}

// Calls visit for every entry below folder (relative path as bytes), parents before children,
// without following links. Stops at the first non-empty answer, which it returns.
QString walkTree(const QByteArray &folder, const QByteArray &relative,
                 const std::function<QString(const QByteArray &, const struct stat &)> &visit)
{
    QList<QByteArray> names;
    // An empty relative path stands for the top folder itself.
    if (!entryNames(relative.isEmpty() ? folder : folder + '/' + relative, &names))
        return QStringLiteral("the staged package cannot be read: %1").arg(systemError(errno));
    for (const QByteArray &name : qAsConst(names)) {
        const QByteArray child = relative.isEmpty() ? name : relative + '/' + name;
        struct stat st;
        // lstat reports a link as a link, so the walk never enters a folder through one.
        if (::lstat((folder + '/' + child).constData(), &st) != 0)
            return QStringLiteral("the staged package cannot be read: %1").arg(systemError(errno));
        QString problem = visit(child, st);
        if (!problem.isEmpty())
            return problem;
        // Only real folders are entered, and only after visit has accepted them.
        if (S_ISDIR(st.st_mode)) {
            problem = walkTree(folder, child, visit);
            if (!problem.isEmpty())
                return problem;
        }
    }
    return QString();
}

// True when the link at linkPath (relative to unitRoot) resolves inside unitRoot, following the
// links it meets on the way there.
bool linkStaysInside(const QByteArray &unitRoot, const QByteArray &linkPath, const QByteArray &target)
{
    // The walk starts in the link's own folder, since a relative target is resolved from there.
    // For link bin/run with target ../lib/x it starts at [bin], goes up to [] and then visits lib
    // and x.
    QList<QByteArray> walk = byteComponents(linkPath);
    if (!walk.isEmpty())
        walk.removeLast();
    QList<QByteArray> pending = byteComponents(target);
    // Absolute targets are refused whatever they name.
    if (target.startsWith('/'))
        return false;
    int hops = 0;
    while (!pending.isEmpty()) {
        const QByteArray step = pending.takeFirst();
        if (step == "..") {
            // A ".." above the unit root would leave it, so the link is refused.
            if (walk.isEmpty())
                return false;
            walk.removeLast();
            continue;
        }
        walk.append(step);
        const QByteArray path = unitRoot + '/' + joined(walk);
        struct stat st;
        // Components that don't exist or aren't links count as plain names, and the walk goes on.
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            continue;
        // More than 40 links in one resolution is treated as a loop and refused.
        if (++hops > 40)
            return false;
        QByteArray next(4096, '\0');
        const ssize_t n = ::readlink(path.constData(), next.data(), size_t(next.size()));
        // A failed read, an empty target, or one that fills the whole 4096-byte buffer and so may
        // be cut off, is refused.
        if (n <= 0 || n >= next.size())
            return false;
        next.truncate(int(n));
        if (next.startsWith('/'))
            return false;
        // The link's name gives way to its target's components, which are resolved before the
        // remaining steps. Walk [a, l], with l -> ../b and pending [c], becomes walk [a] with
        // pending [.., b, c].
        walk.removeLast();
        pending = byteComponents(next) + pending;
    }
    return true;
}

// The deepest folder that holds every file and link of the package.
QByteArray commonFolder(const QList<Member> &members)
{
    QList<QByteArray> common;
    bool first = true;
    for (const Member &m : members) {
        // Folder members are skipped; a folder entry such as "prod/" would otherwise cut the
        // common folder back to the root.
        if (m.type == 'd')
            continue;
        QList<QByteArray> parts = byteComponents(m.rawPath.isEmpty() ? m.path.toUtf8() : m.rawPath);
        // Each file or link adds its containing folder: prod/bin/app gives [prod, bin].
        if (!parts.isEmpty())
            parts.removeLast();
        if (first) {
            common = parts;
            first = false;
            continue;
        }
        int n = 0;
        while (n < common.size() && n < parts.size() && common.at(n) == parts.at(n))
            ++n;
        // Keeps only the shared prefix: [prod, bin] and [prod, lib] leave [prod]. A package with
        // no file or link gives empty text.
        common = common.mid(0, n);
    }
    return joined(common);
}

} // namespace

int timeoutMs()
{
    return g_timeoutMs.load();
}

void setTimeoutMs(int ms)
{
    // Zero or negative limits become 1 ms.
    g_timeoutMs.store(ms > 0 ? ms : 1);
}

QString tarProgram()
{
    return programSlot();
}

void setTarProgram(const QString &program)
{
    programSlot() = program;
}

bool parseListingLine(const QByteArray &line, Member *member)
{
    // <type><mode> <uid>/<gid> <size> <date> <time> "<name>"[ -> "<target>"| link to "<target>"]
    if (line.size() < 10)
        return false;
    // With numeric owners and C quoting, no field before the name holds a double quote, so the
    // first quote starts the name.
    const int quote = line.indexOf('"');
    if (quote < 0)
        return false;
    int pos = quote;
    QByteArray name;
    if (!readQuoted(line, pos, &name) || name.isEmpty())
        return false;
    Member m;
    // The type is the first mode character: '-' file, 'd' folder, 'l' symbolic link, 'h' hard
    // link; checkMembers refuses any other.
    m.type = line.at(0);
    // rawPath keeps the exact bytes for work on disk; path is the decoded form used for checks and
    // messages.
    m.rawPath = name;
    m.path = QFile::decodeName(name);
    const QByteArray rest = line.mid(pos);
    if (m.type == 'l' || m.type == 'h') {
        const QByteArray arrow = m.type == 'l' ? QByteArrayLiteral(" -> ") : QByteArrayLiteral(" link to ");
        if (!rest.startsWith(arrow))
            return false;
        int tpos = pos + arrow.size();
        QByteArray target;
        if (!readQuoted(line, tpos, &target))
            return false;
        m.rawLinkTarget = target;
        m.linkTarget = QFile::decodeName(target);
    }
    *member = m;
    return true;
}

bool listMembers(const QString &packagePath, QList<Member> *members, QString *error)
{
    if (!QFileInfo(packagePath).isFile()) {
        *error = QStringLiteral("the installer package %1 does not exist").arg(packagePath);
        return false;
    }
    const RunResult r =
        runTar({QStringLiteral("--list"), QStringLiteral("--verbose"), QStringLiteral("--gzip"),
                QStringLiteral("--force-local"), QStringLiteral("--numeric-owner"),
                QStringLiteral("--quoting-style=c"), QStringLiteral("--file"), packagePath});
    // Any tar failure, such as a damaged gzip stream, ends the listing with the reason from
    // failureText.
    if (!r.started || r.timedOut || r.crashed || r.exitCode != 0) {
        *error = failureText(r, QStringLiteral("reading the package"));
        return false;
    }
    QList<Member> result;
    const QList<QByteArray> lines = r.out.split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        Member m;
        // One unreadable line fails the whole listing, so no member goes unchecked.
        if (!parseListingLine(line, &m)) {
            *error =
                QStringLiteral("the package listing cannot be read: %1").arg(QString::fromLocal8Bit(line));
            return false;
        }
        result.append(m);
    }
    *members = result;
    return true;
}

QString checkMembers(const QList<Member> &members, const QString &rootFolder)
{
    if (members.isEmpty())
        return QStringLiteral("the package is empty");

    QSet<QString> links;
    for (const Member &m : members) {
        // Link paths are normalised by components(), so "a/./l" and "a/l" match.
        if (m.type == 'l')
            links.insert(components(m.path).join(QLatin1Char('/')));
    }
    // A path relative to the root is a link when the package makes it one or it is one on disk.
    QHash<QString, bool> onDisk;
    auto isLink = [&](const QString &relative) {
        if (links.contains(relative))
            return true;
        // With no root folder only the package's own links count. Answers from disk are cached per
        // path in onDisk.
        if (rootFolder.isEmpty())
            return false;
        auto it = onDisk.constFind(relative);
        if (it == onDisk.constEnd())
            it = onDisk.insert(relative, QFileInfo(rootFolder + QLatin1Char('/') + relative).isSymLink());
        return it.value();
    };
    // True when a proper prefix of the path is a symbolic link.
    auto belowLink = [&isLink](const QStringList &parts) {
        QString prefix;
        // The last component is the member itself and is not tested: a member may be a link, but
        // nothing may lie below one.
        for (int i = 0; i + 1 < parts.size(); ++i) {
            prefix += (i ? QStringLiteral("/") : QString()) + parts.at(i);
            if (isLink(prefix))
                return true;
        }
        return false;
    };

    for (const Member &m : members) {
        // rawPath is checked when the listing gave it; a Member built with only path is checked in
        // its UTF-8 form.
        if (!isUtf8(m.rawPath.isEmpty() ? m.path.toUtf8() : m.rawPath) || !isUtf8(m.rawLinkTarget))
            return QStringLiteral("the package member name is not valid UTF-8: %1").arg(m.path);
        const QString problem = memberPathProblem(m.path);
        if (!problem.isEmpty())
            return problem;
        const QStringList parts = components(m.path);
        // A folder member may be the root itself, as with "./", but a file or link needs a name.
        if (parts.isEmpty() && m.type != 'd')
            return QStringLiteral("the package member has no name: %1").arg(m.path);
        if (m.type != '-' && m.type != 'd' && m.type != 'l' && m.type != 'h')
            return QStringLiteral("the package member is neither a file, a folder nor a link: %1")
                .arg(m.path);
        if (belowLink(parts))
            return QStringLiteral("the package member lies below a link: %1").arg(m.path);

        if (m.type == 'h') {
            const QString targetProblem = memberPathProblem(m.linkTarget);
            // A hard link's target must be a member path inside the root: "../x", "/etc/x" and "."
            // are refused.
            if (!targetProblem.isEmpty() || components(m.linkTarget).isEmpty())
                return QStringLiteral("the package link leads outside the applications folder: %1")
                    .arg(m.path);
            if (belowLink(components(m.linkTarget)))
                return QStringLiteral("the package member lies below a link: %1").arg(m.linkTarget);
            // A hard link to a symbolic link is a second symbolic link with the same target text,
            // which from another folder may lead anywhere.
            if (isLink(components(m.linkTarget).join(QLatin1Char('/'))))
                return QStringLiteral("the package hard link names a symbolic link: %1").arg(m.path);
        } else if (m.type == 'l') {
            if (m.linkTarget.isEmpty() || m.linkTarget.startsWith(QLatin1Char('/')))
                return QStringLiteral("the package link leads outside the applications folder: %1")
                    .arg(m.path);
            // Resolve the target from the link's folder without leaving the root; once the walk has
            // passed through another link (of the package or on disk), ".." could leave the root and
            // is refused.
            QStringList walk = parts.mid(0, parts.size() - 1);
            bool throughLink = false;
            const QStringList steps = m.linkTarget.split(QLatin1Char('/'));
            for (const QString &step : steps) {
                if (step.isEmpty() || step == QLatin1String("."))
                    continue;
                // For a/l -> ../b/c the walk drops a and then visits b and c. A ".." that runs
                // past the root, or that follows a component which is a link, is refused.
                if (step == QLatin1String("..")) {
                    if (walk.isEmpty() || throughLink)
                        return QStringLiteral("the package link leads outside the applications folder: %1")
                            .arg(m.path);
                    walk.removeLast();
                    continue;
                }
                walk.append(step);
                if (isLink(walk.join(QLatin1Char('/'))))
                    throughLink = true;
            }
        }
    }
    return QString();
}

QByteArray stagingPrefix()
{
    return QByteArrayLiteral(".vor-staging-");
}

StagedInstall::~StagedInstall()
{
    // A swap that was not committed is undone on destruction; otherwise only the staging folder
    // and any folders made for it go.
    if (m_swapped)
        rollback();
    else
        removeStaging();
}

QString StagedInstall::productFolder() const
{
    return shown(m_unit);
}

void StagedInstall::removeStaging()
{
    if (!m_staging.isEmpty())
        removeTree(m_staging);
    m_staging.clear();
    removeMadeFolders();
}

void StagedInstall::removeMadeFolders()
{
    // Folders made for a product that did not arrive go again (only while they are empty).
    if (!m_swapped) {
        for (const QByteArray &folder : qAsConst(m_madeFolders))
            ::rmdir(folder.constData());
    }
    m_madeFolders.clear();
}

Result StagedInstall::prepare(const QString &packagePath, const QString &rootFolder,
                              const QString &productFolder)
{
    Result result;
    // A staging left by an earlier call is removed first, so prepare may be called again on the
    // same object.
    removeStaging();
    m_swapped = false;
    m_hadOld = false;
    if (rootFolder.isEmpty() || !QFileInfo(rootFolder).isDir()) {
        result.errorText = QStringLiteral("the applications folder %1 does not exist").arg(rootFolder);
        return result;
    }
    QList<Member> members;
    if (!listMembers(packagePath, &members, &result.errorText))
        return result;
    result.errorText = checkMembers(members, rootFolder);
    if (!result.errorText.isEmpty())
        return result;

    // From here on paths are bytes, encoded with the file system's encoding.
    m_root = QFile::encodeName(QFileInfo(rootFolder).absoluteFilePath());
    // When no product folder is given, the deepest folder that holds every file and link is used:
    // prod for prod/bin/app and prod/lib/x.
    m_unit = productFolder.isEmpty() ? commonFolder(members) : joined(byteComponents(productFolder.toUtf8()));
    // An empty unit would swap the whole root, so it is refused.
    if (m_unit.isEmpty() || byteComponents(m_unit).contains("..")) {
        result.errorText = QStringLiteral("the package holds no product folder");
        return result;
    }

    // The folders above the product are real folders of the root, never links; the staging folder
    // lies beside the product, on its file system, so the product moves by renames.
    const QList<QByteArray> parts = byteComponents(m_unit);
    QByteArray parent = m_root;
    // Every folder above the product is checked with lstat. A missing one is made with mode 0755
    // and put at the front of m_madeFolders, so removeMadeFolders removes the deepest one first.
    for (int i = 0; i + 1 < parts.size(); ++i) {
        parent += '/' + parts.at(i);
        struct stat st;
        if (::lstat(parent.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                result.errorText =
                    QStringLiteral("the applications folder holds something other than a folder at %1")
                        .arg(shown(parent));
                removeMadeFolders();
                return result;
            }
        } else if (errno != ENOENT || ::mkdir(parent.constData(), 0755) != 0) {
            result.errorText =
                QStringLiteral("the folder %1 cannot be made: %2").arg(shown(parent), systemError(errno));
            removeMadeFolders();
            return result;
        } else {
            m_madeFolders.prepend(parent);
        }
    }
    // mkdtemp puts a unique suffix in place of XXXXXX and makes the folder with mode 0700. The
    // prefix is what scanForStaging looks for after a crash.
    QByteArray pattern = parent + '/' + stagingPrefix() + "XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        result.errorText =
            QStringLiteral("no staging folder can be made in %1: %2").arg(shown(parent), systemError(errno));
        removeMadeFolders();
        return result;
    }
    m_staging = pattern;
    // tar extracts into tree, leaving room beside it in the staging folder for the target record
    // and for the old and discard entries.
    const QByteArray tree = m_staging + "/tree";
    if (::mkdir(tree.constData(), 0700) != 0) {
        result.errorText =
            QStringLiteral("no staging folder can be made in %1: %2").arg(shown(parent), systemError(errno));
        removeStaging();
        return result;
    }

    // Owner and modes of the package are never taken over, also when running as root.
    const RunResult r = runTar({QStringLiteral("--extract"), QStringLiteral("--gzip"),
                                QStringLiteral("--force-local"), QStringLiteral("--no-same-owner"),
                                QStringLiteral("--no-same-permissions"), QStringLiteral("--directory"),
                                QFile::decodeName(tree), QStringLiteral("--file"), packagePath});
    if (!r.started || r.timedOut || r.crashed || r.exitCode != 0) {
        result.errorText = failureText(r, QStringLiteral("extracting the package"));
        removeStaging();
        return result;
    }

    // What tar made is checked on disk: names, kinds, links and modes.
    const QByteArray unitRoot = tree + '/' + m_unit;
    struct stat unitStat;
    if (::lstat(unitRoot.constData(), &unitStat) != 0 || !S_ISDIR(unitStat.st_mode)) {
        result.errorText =
            QStringLiteral("the package does not hold the product folder %1").arg(shown(m_unit));
        removeStaging();
        return result;
    }
    const QByteArray unitPrefix = m_unit + '/';
    QHash<QPair<quint64, quint64>, quint64> hardLinks;
    QHash<QPair<quint64, quint64>, quint64> linkCounts;
    result.errorText = walkTree(tree, QByteArray(), [&](const QByteArray &relative, const struct stat &st) {
        const QByteArray name = relative.mid(relative.lastIndexOf('/') + 1);
        if (!isUtf8(name))
            return QStringLiteral("the package member name is not valid UTF-8: %1").arg(shown(relative));
        // inside covers the unit and everything below it. Folders above the unit are allowed too,
        // such as prod for unit prod/app; anything else is refused.
        const bool inside = relative == m_unit || relative.startsWith(unitPrefix);
        if (!inside && !(S_ISDIR(st.st_mode) && m_unit.startsWith(relative + '/')))
            return QStringLiteral("the package member lies outside the product folder %1: %2")
                .arg(shown(m_unit), shown(relative));
        const QByteArray path = tree + '/' + relative;
        if (S_ISLNK(st.st_mode)) {
            QByteArray target(4096, '\0');
            const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
            if (n <= 0 || n >= target.size())
                return QStringLiteral("the package link cannot be read: %1").arg(shown(relative));
            target.truncate(int(n));
            // The target is resolved from the link's folder within the unit root, and the unit
            // itself may not be a link.
            if (!isUtf8(target) || relative == m_unit ||
                !linkStaysInside(unitRoot, relative.mid(unitPrefix.size()), target))
                return QStringLiteral("the package link leads outside the product folder: %1")
                    .arg(shown(relative));
            return QString();
        }
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            return QStringLiteral("the package member is neither a file, a folder nor a link: %1")
                .arg(shown(relative));
        // Set-user-ID, set-group-ID and world-write bits are stripped in place: mode 04757 becomes
        // 0755.
        const mode_t unsafe = S_ISUID | S_ISGID | S_IWOTH;
        if ((st.st_mode & unsafe) && ::chmod(path.constData(), st.st_mode & 07777 & ~unsafe) != 0)
            return QStringLiteral("the modes of %1 cannot be set: %2")
                .arg(shown(relative), systemError(errno));
        // For each file with more than one name, the names met in the tree are counted beside
        // st_nlink, keyed by device and inode.
        if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
            const QPair<quint64, quint64> key(quint64(st.st_dev), quint64(st.st_ino));
            hardLinks[key] += 1;
            linkCounts[key] = quint64(st.st_nlink);
        }
        return QString();
    });
    // A file with more names than the staged tree holds is shared with something outside it.
    for (auto it = hardLinks.constBegin(); result.errorText.isEmpty() && it != hardLinks.constEnd(); ++it) {
        // A file whose st_nlink is 3 but which was met only twice in the tree has a third name
        // somewhere else.
        if (it.value() != linkCounts.value(it.key()))
            result.errorText = QStringLiteral("the package holds a file linked from outside the package");
    }
    if (!result.errorText.isEmpty()) {
        removeStaging();
        return result;
    }
    result.ok = true;
    return result;
}

Result StagedInstall::swap()
{
    Result result;
    if (m_staging.isEmpty() || m_swapped) {
        result.errorText = QStringLiteral("no staged package to install");
        return result;
    }
    // The product's place is written down first, so a start after a crash can put the old version back.
    {
        QString error;
        // The record holds the unit path relative to the root; clearStaging reads it after a
        // crash.
        if (!FileUtils::replaceFile(QFile::decodeName(m_staging + "/target"), m_unit, &error)) {
            result.errorText = QStringLiteral("the staging folder cannot be written: %1").arg(error);
            return result;
        }
    }
    const QByteArray target = m_root + '/' + m_unit;
    const QByteArray old = m_staging + "/old";
    struct stat st;
    // Whatever stands at the target, whether folder, file or link, is moved aside into old.
    m_hadOld = ::lstat(target.constData(), &st) == 0;
    if (m_hadOld && ::rename(target.constData(), old.constData()) != 0) {
        result.errorText =
            QStringLiteral("the installed version cannot be moved aside: %1").arg(systemError(errno));
        m_hadOld = false;
        return result;
    }
    // The staging folder lies in the product's parent folder, so this rename stays on one file
    // system.
    if (::rename((m_staging + "/tree/" + m_unit).constData(), target.constData()) != 0) {
        result.errorText =
            QStringLiteral("the product cannot be moved into place: %1").arg(systemError(errno));
        if (m_hadOld)
            ::rename(old.constData(), target.constData());
        m_hadOld = false;
        return result;
    }
    m_swapped = true;
    result.ok = true;
    return result;
}

void StagedInstall::commit()
{
    // Clearing m_madeFolders and m_swapped first keeps removeStaging from removing the made
    // folders and keeps the destructor from rolling back. The old version is deleted along with
    // the staging folder.
    m_madeFolders.clear();
    m_swapped = false;
    removeStaging();
}

void StagedInstall::rollback()
{
    if (m_swapped) {
        const QByteArray target = m_root + '/' + m_unit;
        const QByteArray discard = m_staging + "/discard";
        // The new version goes into the staging folder, where removeStaging deletes it; the old
        // one comes back only after that rename succeeds.
        if (::rename(target.constData(), discard.constData()) == 0 && m_hadOld)
            ::rename((m_staging + "/old").constData(), target.constData());
        m_swapped = false;
    }
    removeStaging();
}

Result install(const QString &packagePath, const QString &rootFolder, const QString &productFolder)
{
    // On every return staged's destructor cleans up; a failed swap has already put the old version
    // back.
    StagedInstall staged;
    Result result = staged.prepare(packagePath, rootFolder, productFolder);
    if (!result.ok)
        return result;
    result = staged.swap();
    if (result.ok)
        staged.commit();
    return result;
}

namespace {

// Deals with one staging folder found in folder (relative to root): a product set aside and not
// replaced is put back, then the staging folder goes.
void clearStaging(const QByteArray &root, const QByteArray &folder, const QByteArray &staging)
{
    QFile record(QFile::decodeName(staging + "/target"));
    // A missing record gives an empty unit and no parts, so nothing is put back.
    const QByteArray unit = record.open(QIODevice::ReadOnly) ? record.readAll() : QByteArray();
    record.close();
    const QList<QByteArray> parts = byteComponents(unit);
    struct stat st;
    const QByteArray old = staging + "/old";
    // The old version comes back only when the record names a product in the folder where this
    // staging folder was found and nothing stands at the product's place now. A record of prod/app
    // found in prod, with prod/app missing, restores prod/app.
    if (!parts.isEmpty() && !parts.contains("..") && joined(parts.mid(0, parts.size() - 1)) == folder &&
        ::lstat(old.constData(), &st) == 0) {
        const QByteArray target = root + '/' + joined(parts);
        struct stat there;
        if (::lstat(target.constData(), &there) != 0 && errno == ENOENT)
            ::rename(old.constData(), target.constData());
    }
    removeTree(staging);
}

void scanForStaging(const QByteArray &root, const QByteArray &folder, int depth)
{
    const QByteArray path = folder.isEmpty() ? root : root + '/' + folder;
    QList<QByteArray> names;
    if (!entryNames(path, &names))
        return;
    for (const QByteArray &name : qAsConst(names)) {
        const QByteArray child = path + '/' + name;
        struct stat st;
        // Links and non-folders are skipped, so the scan never leaves the root through a link.
        if (::lstat(child.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        // depth limits the descent: starting at 3, staging folders up to four levels below the
        // root are found.
        if (name.startsWith(stagingPrefix()))
            clearStaging(root, folder, child);
        else if (depth > 0)
            scanForStaging(root, folder.isEmpty() ? name : folder + '/' + name, depth - 1);
    }
}

} // namespace

void removeLeftovers(const QString &rootFolder)
{
    // Staging folders lie beside product folders, which are at most a few levels down.
    scanForStaging(QFile::encodeName(rootFolder), QByteArray(), 3);
}

} // namespace tarinstaller
