#pragma once

#include <QByteArray>
#include <QString>

class MainWindow;
class QLocalSocket;
class SingleApplication;

// The command protocol between starts of the manager, on top of the single-instance channel.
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

constexpr int NoCommand = -1;      // later start without a command, or the lock can't be taken
constexpr int SendTimeoutMs = 100; // connect and write of a later start's message
constexpr int ReplyWriteTimeoutMs = 30000;
constexpr int LockWaitMs = 180000; // a start gives up waiting for the start-up lock after this
// Time limit of the catalog synchronisation that a first instance makes while it holds the
// start-up lock (the check-update command), well below LockWaitMs; an install command that
// arrives before the first synchronisation has ended waits for it as long.
constexpr int StartupCatalogTimeoutMs = 60000;
// A later start gives up waiting for the reply after this: longer than an install command may
// wait for the first synchronisation.
constexpr int ReplyTimeoutMs = StartupCatalogTimeoutMs + 30000;

// The command word, plus "::" and the product id when the id is not empty, as UTF-8.
QByteArray commandMessage(const QString &command, const QString &productId);

// First instance: the window that carries out commands from later starts.
void setCommandWindow(MainWindow *window);

// First instance with its window: carries out one message and answers on socket.
void primaryMessageHandler(quint32 instanceId, const QByteArray &message, QLocalSocket *socket);

// Transient first instance: takes no command and says so at once.
void transientMessageHandler(quint32 instanceId, const QByteArray &message, QLocalSocket *socket);

// Later start: ends the event loop with the reply read as a decimal integer (BadReply when it
// isn't one).
void secondaryReplyHandler(quint32 instanceId, const QByteArray &message, QLocalSocket *socket);

// Later start: sends message and runs the event loop until the first instance answers, the
// connection closes or replyTimeoutMs pass. Returns the exit code.
int runLaterInstance(SingleApplication &app, const QByteArray &message, int sendTimeoutMs = SendTimeoutMs,
                     int replyTimeoutMs = ReplyTimeoutMs);

} // namespace CommandChannel
