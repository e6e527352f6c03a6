#include "platform/tarinstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStringList>

#include <atomic>

namespace tarinstaller {

namespace {

std::atomic<int> g_timeoutMs{30 * 60 * 1000};

QString &programSlot()
{
    static QString program = QStringLiteral("tar");
    return program;
}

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
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(30000))
        return r;
    r.started = true;
    if (!process.waitForFinished(timeoutMs())) {
        r.timedOut = process.state() != QProcess::NotRunning;
        if (r.timedOut) {
            process.kill();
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
            if (e >= '0' && e <= '7') {
                int value = e - '0';
                for (int i = 0; i < 2 && pos < line.size() && line.at(pos) >= '0' && line.at(pos) <= '7'; ++i)
                    value = value * 8 + (line.at(pos++) - '0');
                text.append(char(value & 0xff));
            } else {
                text.append(e);
            }
        }
    }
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
    if (path.startsWith(QLatin1Char('/')))
        return QStringLiteral("the package member path is absolute: %1").arg(path);
    if (path.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return QStringLiteral("the package member path contains \"..\": %1").arg(path);
    return QString();
}

} // namespace

int timeoutMs()
{
    return g_timeoutMs.load();
}

void setTimeoutMs(int ms)
{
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
    const int quote = line.indexOf('"');
    if (quote < 0)
        return false;
    int pos = quote;
    QByteArray name;
    if (!readQuoted(line, pos, &name) || name.isEmpty())
        return false;
    Member m;
    m.type = line.at(0);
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
        if (m.type == 'l')
            links.insert(components(m.path).join(QLatin1Char('/')));
    }
    // A path relative to the root is a link when the package makes it one or it is one on disk.
    QHash<QString, bool> onDisk;
    auto isLink = [&](const QString &relative) {
        if (links.contains(relative))
            return true;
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
        for (int i = 0; i + 1 < parts.size(); ++i) {
            prefix += (i ? QStringLiteral("/") : QString()) + parts.at(i);
            if (isLink(prefix))
                return true;
        }
        return false;
    };

    for (const Member &m : members) {
        const QString problem = memberPathProblem(m.path);
        if (!problem.isEmpty())
            return problem;
        const QStringList parts = components(m.path);
        if (parts.isEmpty() && m.type != 'd')
            return QStringLiteral("the package member has no name: %1").arg(m.path);
        if (m.type != '-' && m.type != 'd' && m.type != 'l' && m.type != 'h')
            return QStringLiteral("the package member is neither a file, a folder nor a link: %1")
                .arg(m.path);
        if (belowLink(parts))
            return QStringLiteral("the package member lies below a link: %1").arg(m.path);

        if (m.type == 'h') {
            const QString targetProblem = memberPathProblem(m.linkTarget);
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

Result install(const QString &packagePath, const QString &rootFolder)
{
    Result result;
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

    const RunResult r =
        runTar({QStringLiteral("--extract"), QStringLiteral("--gzip"), QStringLiteral("--force-local"),
                QStringLiteral("--no-same-owner"), QStringLiteral("--no-overwrite-dir"),
                QStringLiteral("--directory"), rootFolder, QStringLiteral("--file"), packagePath});
    if (!r.started || r.timedOut || r.crashed || r.exitCode != 0) {
        result.errorText = failureText(r, QStringLiteral("extracting the package"));
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace tarinstaller
