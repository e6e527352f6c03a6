#include "presets/presetfile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtDebug>

#include <sys/stat.h>

#include "environment/environment.h"
#include "environment/fileutils.h"
#include "presets/preset.h"
#include "presets/presetgroup.h"
#include "presets/presetsource.h"

namespace {

// The file being written over is the source of incomplete content: the same name, the same file
// through a link, or the same file under another name (a hard link: the same device and inode).
bool samePath(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    struct stat sa, sb;
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
        ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
        sa.st_ino == sb.st_ino)
        return true;
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// Start tags of preset elements ("<profile" followed by white space, ">" or "/").
int profileTagsIn(const QByteArray &text)
{
    static const QByteArray tag("<profile");
    int count = 0;
    for (int at = text.indexOf(tag); at >= 0; at = text.indexOf(tag, at + tag.size())) {
        const int next = at + tag.size();
        const char c = next < text.size() ? text.at(next) : '\0';
        if (c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r')
            ++count;
    }
    return count;
}

void logReaderError(const QXmlStreamReader &reader)
{
    qDebug() << "   Error Type:" << int(reader.error());
    qDebug() << " Error String:" << reader.errorString();
    qDebug() << "  Line Number:" << reader.lineNumber();
    qDebug() << "Column Number:" << reader.columnNumber();
    qDebug() << " Char. Offset:" << reader.characterOffset();
}

// Whether the file at `path` holds exactly one group, of the same uuid as `group` (and the same
// names when `sameNames`), and nothing else. Every group is read, whatever AI models are loaded.
bool holdsOnly(const QString &path, const PresetGroup &group, bool sameNames)
{
    QFile f;
    if (!FileUtils::openRegularFile(f, path, PresetFile::kMaxFileBytes, true))
        return false;
    QXmlStreamReader reader(&f);
    int groups = 0;
    bool same = false;
    while (reader.readNextStartElement()) {
        const QStringRef name = reader.name();
        if (name == QLatin1String("profiles") || name == QLatin1String("vorelleProfiles")) {
            continue;
        } else if (name == QLatin1String("group")) {
            ++groups;
            const QString uuid = reader.attributes().value(QStringLiteral("uuid")).toString();
            QMap<QString, QString> names;
            while (reader.readNextStartElement()) {
                if (reader.name() == QLatin1String("names"))
                    names = PresetGroup().readNames(reader);
                else
                    reader.skipCurrentElement();
            }
            same = uuid == group.uuid() && (!sameNames || names == group.names());
        } else {
            return false; // an ungrouped preset or anything else
        }
    }
    return !reader.hasError() && groups == 1 && same;
}

} // namespace

QString PresetFile::profilesElementName()
{
    return Environment::isVorelle() ? QStringLiteral("vorelleProfiles") : QStringLiteral("profiles");
}

PresetFile PresetFile::fromFile(QString path, bool lazyParams, bool builtIn, bool loadIcons,
                                bool keepAbsentModelGroups)
{
    PresetFile file;
    QFile f;
    QString error;
    if (!FileUtils::openRegularFile(f, path, kMaxFileBytes, true, &error)) {
        if (QFileInfo::exists(path))
            qWarning() << "Preset file not read:" << path << error;
        return file;
    }
    // Each preset costs far more in memory than its text: a file of more presets than that is
    // refused before any is made. Every preset element starts with "<profile" (comments count too,
    // so the count is an upper bound).
    if (profileTagsIn(f.readAll()) > kMaxPresets) {
        qWarning() << "Preset file not read:" << path << "it holds more than" << kMaxPresets << "presets";
        return file;
    }
    f.seek(0);
    file.m_loadedPath = path;
    QList<QSharedPointer<Preset>> lazy;
    QXmlStreamReader reader(&f);
    const QString root = profilesElementName();
    while (reader.readNextStartElement()) {
        const QStringRef name = reader.name();
        if (name == root) {
            continue; // step into the root
        } else if (name == QLatin1String("group")) {
            PresetGroup *group = PresetGroup::fromXml(reader, lazyParams, builtIn, loadIcons);
            bool retained = false;
            if (!reader.hasError()) {
                if (group->uuid().isEmpty())
                    retained = true;
                else if (Environment::aiEngine())
                    retained = keepAbsentModelGroups || Environment::hasModelForSDuid(group->uuid().toInt());
            } else {
                logReaderError(reader);
            }
            if (group->sourceIncomplete())
                file.m_complete = false;
            if (retained) {
                group->setFileName(path);
                file.m_groups.append(group);
                lazy += group->presets();
            } else {
                // A group left out is content this file holds but memory does not.
                file.m_complete = false;
                delete group;
            }
        } else if (name == QLatin1String("profile")) {
            const qint64 offset = reader.characterOffset();
            QSharedPointer<Preset> p = Preset::fromXml(reader, lazyParams, builtIn, loadIcons ? 1.0f : 0.0f);
            if (p && !reader.hasError() && !p->isTooNew()) {
                if (lazyParams)
                    PresetSource::recordPosition(p, offset);
                file.m_ungrouped.append(p);
                lazy.append(p);
            } else {
                file.m_complete = false;
            }
        } else {
            // Content that is not read (the other edition's root, an unknown element) would be
            // lost by saving over this file.
            file.m_complete = false;
            reader.skipCurrentElement();
        }
    }
    if (reader.hasError())
        file.m_complete = false;
    if (!file.m_complete) {
        for (PresetGroup *g : qAsConst(file.m_groups))
            g->setSourceIncomplete(true);
    }
    if (lazyParams)
        PresetSource::attach(lazy, path);
    return file;
}

bool PresetFile::save(QString path, bool clearReadOnly) const
{
    QList<QSharedPointer<Preset>> all = m_ungrouped;
    for (const PresetGroup *g : m_groups) {
        if (g->sourceIncomplete() && samePath(g->fileName(), path)) {
            qWarning() << "Preset file not saved: it was only partly read, saving would lose the rest:"
                       << path;
            return false;
        }
        g->ensureParamsAreInitialized();
        all += g->presets();
    }
    if (!m_complete && samePath(m_loadedPath, path)) {
        qWarning() << "Preset file not saved: it was only partly read, saving would lose the rest:" << path;
        return false;
    }
    for (const QSharedPointer<Preset> &p : qAsConst(all)) {
        p->ensureParamsAreInitialized();
        if (PresetSource::loadFailed(p.data())) {
            qWarning() << "Preset file not saved: the parameters of" << p->name(QString())
                       << "could not be read from its file:" << path;
            return false;
        }
    }

    // Presets listed from this file but no longer in it still read their parameters from it.
    PresetSource::loadEveryPresetOf(path);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly | QIODevice::Text);
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(profilesElementName());
    for (const PresetGroup *g : m_groups)
        g->toXml(writer, clearReadOnly);
    for (const QSharedPointer<Preset> &p : m_ungrouped)
        p->toXml(writer, clearReadOnly);
    writer.writeEndElement();
    writer.writeEndDocument();
    // Written beside the old file and renamed over its name: the old file stays whole unless the
    // new one is complete on the disk, and a link at the name is replaced, not written through.
    QString error;
    if (writer.hasError() || !FileUtils::replaceFile(path, bytes, &error)) {
        qWarning() << "Failed to commit preset file:" << path << error;
        return false;
    }
    for (PresetGroup *g : m_groups)
        g->setFileName(path);
    return true;
}

void PresetFile::removeUngroupedPreset(QString name)
{
    for (int i = 0; i < m_ungrouped.size(); ++i) {
        if (m_ungrouped.at(i)->name(QString()) == name) {
            m_ungrouped.removeAt(i);
            return;
        }
    }
}

void PresetFile::removePreset(const QString &name)
{
    for (int i = 0; i < m_ungrouped.size(); ++i) {
        if (m_ungrouped.at(i)->name(QString()) == name) {
            m_ungrouped.removeAt(i);
            return;
        }
    }
    for (PresetGroup *g : qAsConst(m_groups))
        g->removePreset(g->preset(name, QString()));
}

QSharedPointer<Preset> PresetFile::preset(QString name) const
{
    for (const QSharedPointer<Preset> &p : m_ungrouped) {
        if (p->name(QString()) == name)
            return p;
    }
    for (const PresetGroup *g : m_groups) {
        if (QSharedPointer<Preset> p = g->preset(name, QString()))
            return p;
    }
    return QSharedPointer<Preset>();
}

PresetGroup *PresetFile::ungroupedAsGroup(QString name) const
{
    auto *group = new PresetGroup;
    group->setName(name, QStringLiteral("user"));
    group->setPresets(m_ungrouped);
    if (!m_complete)
        group->setSourceIncomplete(true);
    group->setFileName(m_loadedPath);
    return group;
}

PresetGroupDeleter::PresetGroupDeleter(PresetGroup *group) : m_group(group) {}

bool PresetGroupDeleter::deleteGroup(QString folder)
{
    if (!m_group || m_group->isBuiltIn())
        return false;
    const QString presets = Environment::presetsLocation();
    if (folder.isEmpty())
        folder = presets;
    QString path = m_group->fileName();
    // A group read from a file deletes that file, whatever it is called now; one never read finds
    // its file by its name, which must then be the name the file holds.
    const bool byName = path.isEmpty();
    if (byName) {
        // A group never read from a file: its file name by the naming rule.
        const QString base = PresetFileNameSanitizer::sanitizeFileName(m_group->name(QString()));
        QString prefix;
        if (Environment::isVorelle() && m_group->isDevelopGroup()) {
            int key = 0;
            if (!m_group->presets().isEmpty())
                key = m_group->presets().first()->m_uid;
            else if (m_group->getSceneUID() != -1)
                key = m_group->getSceneUID();
            // Only an all-digit uuid enters a file name.
            static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
            if (digits.match(m_group->uuid()).hasMatch())
                prefix = QStringLiteral("develop_%1_%2_").arg(m_group->uuid(), QString::number(key));
        }
        path = FileUtils::childPath(folder, prefix + base + Environment::presetExtension());
        if (path.isEmpty())
            return false;
    }
    // Only a file inside the presets folder, and only one that holds this group alone.
    const QFileInfo info(path);
    if (!info.isFile() || !FileUtils::directoryContains(presets, info.absolutePath()))
        return false;
    if (!holdsOnly(path, *m_group, byName)) {
        qWarning() << "Preset group file not deleted: it holds other content than the group" << path;
        return false;
    }
    PresetSource::loadEveryPresetOf(path);
    return QDir().remove(path);
}

QString PresetFileNameSanitizer::sanitizeFileName(QString name)
{
    QString s = name.simplified();
    static const QRegularExpression removed(QStringLiteral("[%1]").arg(
        QRegularExpression::escape(QString::fromUtf8("'!*,?|\u00a1\u00bf<>\\/:;^"))));
    s.remove(removed);
    // Control characters (NUL included) never enter a file name.
    for (int i = s.size() - 1; i >= 0; --i) {
        if (s.at(i).category() == QChar::Other_Control)
            s.remove(i, 1);
    }
    if (s.startsWith(QLatin1Char('.')))
        s.remove(0, 1);
    // The name and the extension must fit one path component of 255 bytes; cut at a character
    // boundary (never inside a surrogate pair).
    const int limit = 255 - Environment::presetExtension().toUtf8().size();
    while (s.toUtf8().size() > limit) {
        s.chop(s.size() >= 2 && s.at(s.size() - 1).isLowSurrogate() ? 2 : 1);
    }
    if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String("..") ||
        !FileUtils::isSinglePathComponent(s))
        return Environment::isVorelle() ? QStringLiteral("vorelle") : QStringLiteral("preset");
    return s;
}
