#pragma once

#include <QMap>
#include <QString>
#include <QVariantMap>

// Reads, writes and removes keys in the settings group of one product, in the application's
// default settings store. Every call opens its own QSettings object, so the functions may be
// called from any thread; the store serialises its own file access.
class SettingsParser
{
public:
    SettingsParser() = delete;

    // Fills every key of map with its stored value (empty text when absent), inside the group
    // named by the lower-cased group text when group is given. The flag is accepted and unused.
    static bool readSettings(const QString *group, QMap<QString, QString> &map, bool allUsers);

    // Stores every key of map (in the lower-cased group when given) and flushes the store.
    // Returns true when the store reports no error.
    static bool writeSettings(const QString *group, const QMap<QString, QString> &map);

    // With a group: removes every key of the lower-cased group and ignores keys. A group that
    // names no group of its own (see namesGroup) is refused, so the call can never remove the
    // whole store. Without a group: removes the listed keys at the top level.
    static bool removeSettings(const QString *group, const QMap<QString, QString> *keys);

    // Every key of the lower-cased group with its value, so a failed change can be undone.
    static QVariantMap groupValues(const QString &group);
    // Replaces the lower-cased group by values (none: the group is removed) and flushes the store.
    static bool restoreGroup(const QString &group, const QVariantMap &values);

    // True when group names a group below the top level of the store: empty, blank and
    // "/"-only names don't.
    static bool namesGroup(const QString &group);
};
