#pragma once

#include "mainwindow/amccommand.h"

#include <QByteArray>
#include <QString>

class MainWindow;
class QLocalSocket;
class SingleApplication;

// The command protocol between starts of the manager, on top of the single-instance channel.
// Its answer codes (Code) and StartupCatalogTimeoutMs are declared in mainwindow/amccommand.h,
// beside the commands: the window that carries the commands out gives the answers.
namespace CommandChannel {

constexpr int NoCommand = -1;      // later start without a command, or the lock can't be taken
constexpr int SendTimeoutMs = 100; // connect and write of a later start's message
constexpr int ReplyWriteTimeoutMs = 30000;
constexpr int LockWaitMs = 180000; // a start gives up waiting for the start-up lock after this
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
