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

namespace CommandChannel {

// Answers of the first instance and exit codes of a later start.
enum Code
{
    Done = 0,                    // command carried out (reply "0")
    ProductNotInCatalog = 1,     // install of a product the catalog doesn't list
    NotServed = 2,               // the first instance runs hidden and takes no commands
    NotSent = 3,                 // later start: the first instance could not be reached
    ClosedWithoutReply = 4,      // later start: the connection closed before any reply
    NoReplyInTime = 5,           // later start: no reply within the time limit
    BadReply = 6,                // later start: the reply is not a number
    ProductBeingUninstalled = 7, // install of a product whose uninstall is under way
};

// Time limit of the catalog synchronisation that a first instance makes while it holds the
// start-up lock (the check-update command), well below the time a start waits for that lock;
// an install command that arrives before the first synchronisation has ended waits for it as long.
constexpr int StartupCatalogTimeoutMs = 60000;

} // namespace CommandChannel
