#include "model/settingsparser.h"

#include "common/vorlog.h"
#include "environment/fileutils.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryFile>

#include <cstdio>

namespace {

// A store file that Qt can't read in full is copied aside and replaced by what could be read,
// before any write: no record is lost for good and the store reads cleanly again. False when such
// a store cannot be copied: a write would then drop what Qt could not read, so none is made.
bool repairUnreadableStore()
{
    const QString file = QSettings().fileName();
    QFile current(file);
    if (!current.open(QIODevice::ReadOnly))
        return true;
    const QByteArray content = current.readAll();
    current.close();
    // The process shares one parsed copy of the store, which reports a format error only once:
    // the file is read afresh from a copy.
    QTemporaryFile snapshot(file + QStringLiteral(".check-XXXXXX"));
    if (!snapshot.open() || snapshot.write(content) != content.size() || !snapshot.flush())
        return true;
    snapshot.close();
    QSettings probe(snapshot.fileName(), QSettings::IniFormat);
    if (probe.status() != QSettings::FormatError)
        return true;

    const QString copy = file + QStringLiteral(".unreadable");
    // A link named like the copy is replaced, not written through.
    QString backupError;
    if (!FileUtils::replaceFile(copy, content, &backupError)) {
        qCWarning(ViduVezuderLibrary).noquote()
            << "The settings file" << file
            << "cannot be read in full and no copy can be kept:" << backupError;
        return false;
    }
    qCWarning(ViduVezuderLibrary).noquote()
        << "The settings file" << file << "cannot be read in full; a copy is kept as" << copy;
    const QString clean = file + QStringLiteral(".rewritten");
    QFile::remove(clean);
    {
        QSettings out(clean, QSettings::IniFormat);
        const QStringList keys = probe.allKeys();
        for (const QString &key : keys)
            out.setValue(key, probe.value(key));
        out.sync();
        if (out.status() != QSettings::NoError)
            return true;
    }
    if (::rename(QFile::encodeName(clean).constData(), QFile::encodeName(file).constData()) != 0)
        QFile::remove(clean);
    return true;
}

bool reportStatus(QSettings &settings, const char *what)
{
    settings.sync();
    switch (settings.status()) {
    case QSettings::NoError:
        qCDebug(ViduVezuderLibrary, "%s settings: no error occured", what);
        return true;
    case QSettings::AccessError:
        qCWarning(ViduVezuderLibrary, "%s settings error: Access error", what);
        return false;
    case QSettings::FormatError:
        qCWarning(ViduVezuderLibrary, "%s settings error: Format error", what);
        return false;
    }
    return false;
}

} // namespace

bool SettingsParser::namesGroup(const QString &group)
{
    // The store drops leading, trailing and repeated "/" from group names, so a name made only
    // of "/" (and blanks) would enter the top level.
    for (const QChar c : group) {
        if (!c.isSpace() && c != QLatin1Char('/'))
            return true;
    }
    return false;
}

bool SettingsParser::readSettings(const QString *group, QMap<QString, QString> &map, bool)
{
    QSettings settings;
    if (group)
        settings.beginGroup(group->toLower());
    for (auto it = map.begin(); it != map.end(); ++it)
        it.value() = settings.value(it.key(), QString()).toString();
    if (group)
        settings.endGroup();
    return true;
}

bool SettingsParser::writeSettings(const QString *group, const QMap<QString, QString> &map)
{
    if (!repairUnreadableStore())
        return false;
    QSettings settings;
    if (group)
        settings.beginGroup(group->toLower());
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        settings.setValue(it.key(), it.value());
    if (group)
        settings.endGroup();
    return reportStatus(settings, "Writing");
}

QVariantMap SettingsParser::groupValues(const QString &group)
{
    QVariantMap values;
    if (!namesGroup(group))
        return values;
    QSettings settings;
    settings.beginGroup(group.toLower());
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys)
        values.insert(key, settings.value(key));
    return values;
}

bool SettingsParser::restoreGroup(const QString &group, const QVariantMap &values)
{
    if (!namesGroup(group))
        return false;
    if (!repairUnreadableStore())
        return false;
    QSettings settings;
    settings.beginGroup(group.toLower());
    settings.remove(QString());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
    settings.endGroup();
    return reportStatus(settings, "Restoring");
}

bool SettingsParser::removeSettings(const QString *group, const QMap<QString, QString> *keys)
{
    if (group && !namesGroup(*group)) {
        // remove("") at the top level would clear every key of the store.
        qCWarning(ViduVezuderLibrary) << "Removing settings refused: no product group given";
        return false;
    }
    if (!repairUnreadableStore())
        return false;
    QSettings settings;
    if (group) {
        settings.beginGroup(group->toLower());
        settings.remove(QString());
        settings.endGroup();
    } else if (keys) {
        for (auto it = keys->cbegin(); it != keys->cend(); ++it) {
            if (!it.key().isEmpty())
                settings.remove(it.key());
        }
    }
    return reportStatus(settings, "Removing");
}
