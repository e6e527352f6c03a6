/*
 * Carries commands between starts of the manager over the single-instance channel. The first
 * instance decodes "command::productId" messages, brings its window forward and answers with the
 * window's result code; a transient first instance refuses every message. A later start sends one
 * message and runs its event loop until a numeric reply, a closed connection or a time-out ends
 * it. All three outcomes go through finish, which keeps only the first. The window pointer and the
 * answered flag and code are file-level state shared by these handlers.
 */
#include "main/commandchannel.h"

#include "common/vorlog.h"
#include "mainwindow/amccommand.h"
#include "mainwindow/mainwindow.h"
#include "singleapplication/singleapplication.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QPointer>
#include <QStringList>
#include <QTimer>

namespace CommandChannel {

namespace {

// A QPointer reads as null once the window is destroyed, and the handler then answers Done.
QPointer<MainWindow> g_window;

// Set once the later start has its answer, so a close or time-out that follows changes nothing.
bool g_answered = false;
int g_code = 0;

void finish(int code)
{
    if (g_answered)
        return;
    g_answered = true;
    g_code = code;
    // The code passed here becomes the return value of app.exec() in runLaterInstance.
    QCoreApplication::exit(code);
}

} // namespace

QByteArray commandMessage(const QString &command, const QString &productId)
{
    QString text = command;
    if (!productId.isEmpty())
        text += QStringLiteral("::") + productId;
    return text.toUtf8();
}

void setCommandWindow(MainWindow *window)
{
    g_window = window;
}

void primaryMessageHandler(quint32, const QByteArray &message, QLocalSocket *socket)
{
    qCDebug(ViduVezuderLibrary) << "message=" << message;
    // Anything after the first NUL byte is ignored.
    const int zero = message.indexOf('\0');
    const QString text = QString::fromUtf8(zero < 0 ? message : message.left(zero));
    // Example: "install::abc" gives command "install" and id "abc". For "show", value(1) yields an
    // empty id.
    const QStringList parts = text.split(QStringLiteral("::"), Qt::KeepEmptyParts, Qt::CaseSensitive);
    const QString command = parts.value(0);
    const QString productId = parts.value(1);

    if (command == QLatin1String("quit")) {
        // quit is answered with "0" and exits at once, with or without a window.
        SingleApplication::sendReply(socket, QByteArrayLiteral("0"), ReplyWriteTimeoutMs);
        QCoreApplication::exit(0);
        return;
    }

    // The command may run local event loops, during which the sender can go away and its socket
    // be deleted: reply only through a guarded pointer.
    const QPointer<QLocalSocket> sender(socket);
    // Without a window the command is not run and the answer is Done.
    if (!g_window) {
        SingleApplication::sendReply(sender.data(), QByteArray::number(Done), ReplyWriteTimeoutMs);
        return;
    }
    if (g_window->isMinimized())
        g_window->showNormal();
    g_window->show();
    g_window->activateWindow();
    g_window->raise();
    const AMCCommand amcCommand = commandFromString(command);
    // An install needs the catalog: before the first synchronisation has ended it waits for it.
    const QPointer<MainWindow> window(g_window);
    // The lambda captures only guarded pointers. If it runs later and the window has gone, the
    // answer is Done.
    auto run = [window, sender, amcCommand, productId]() {
        const int code = window ? window->doCommand(amcCommand, productId) : int(Done);
        SingleApplication::sendReply(sender.data(), QByteArray::number(code), ReplyWriteTimeoutMs);
    };
    // Only an install waits, for at most StartupCatalogTimeoutMs. Every other command runs at
    // once.
    if (amcCommand == AMCInstall && g_window->awaitingFirstSync()) {
        qCDebug(ViduVezuderLibrary) << "install command waits for the first catalog synchronisation";
        g_window->afterFirstSync(run, StartupCatalogTimeoutMs);
        return;
    }
    run();
}

void transientMessageHandler(quint32, const QByteArray &message, QLocalSocket *socket)
{
    qCDebug(ViduVezuderLibrary) << "message to a transient instance refused:" << message;
    SingleApplication::sendReply(socket, QByteArray::number(NotServed), ReplyWriteTimeoutMs);
}

void secondaryReplyHandler(quint32, const QByteArray &message, QLocalSocket *)
{
    bool ok = false;
    // Example: " 3\n" gives 3, while "abc" makes finish receive BadReply.
    const int value = message.trimmed().toInt(&ok, 10);
    if (!ok)
        qCWarning(ViduVezuderLibrary) << "reply of the first instance is not a number:" << message;
    finish(ok ? value : BadReply);
}

int runLaterInstance(SingleApplication &app, const QByteArray &message, int sendTimeoutMs, int replyTimeoutMs)
{
    // The flag is reset so an answer left from an earlier run is not taken.
    g_answered = false;
    QObject::connect(&app, &SingleApplication::receivedMessage, &app, &secondaryReplyHandler);
    QObject::connect(&app, &SingleApplication::primaryConnectionClosed, &app, [] {
        if (g_answered)
            return;
        qCWarning(ViduVezuderLibrary) << "the first instance closed the connection without a reply";
        finish(ClosedWithoutReply);
    });
    if (!app.sendMessage(message, sendTimeoutMs)) {
        qCWarning(ViduVezuderLibrary) << "can't send the command to the first instance";
        // A reply may have arrived during sendMessage; if so, its code wins over NotSent.
        return g_answered ? g_code : int(NotSent);
    }
    // The answer may already have come while the message was being written.
    if (g_answered)
        return g_code;
    // The timer starts only after the message is sent, so the reply time is counted from then.
    QTimer::singleShot(replyTimeoutMs, &app, [] {
        if (g_answered)
            return;
        qCWarning(ViduVezuderLibrary) << "no reply from the first instance in time";
        finish(NoReplyInTime);
    });
    return app.exec();
}

} // namespace CommandChannel
