#include "model/settingsparser.h"

#include "operations/vorlog.h"

#include <QSettings>

namespace {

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
