#pragma once

#include <QMetaType>
#include <QString>

// The manager's commands, from the command line ("-c") or from a later start.
enum AMCCommand
{
    AMCNone = 0,
    AMCCheckUpdate = 4,
    AMCUploadEvents = 5,
    AMCShow = 6,
    AMCInstall = 7,
};
Q_DECLARE_METATYPE(AMCCommand)

// Exact, case-sensitive mapping of a command word; every other word gives AMCNone.
AMCCommand commandFromString(const QString &word);
