#pragma once

#include <QApplication>
#include <QByteArray>
#include <QFlags>

#include <QLocalSocket>
class SingleApplicationPrivate;

// The apps manager's application object: one primary instance per instance key, optional
// secondary instances beside it, and a local channel that carries messages from a secondary to
// the primary with replies on the same connection. Every payload on the channel travels as one
// frame (4-byte little-endian length, then the bytes), so a message that arrives in pieces is
// still delivered whole.
//
// The key's shared-memory block, its lock and the local socket live in the user's runtime
// folder. SIGINT, SIGTERM and SIGHUP end the event loop with 128 + the signal number, so the
// claim is withdrawn by the normal destruction; crash signals withdraw it from the handler and
// then let the signal end the process; SIGPIPE is ignored.
class SingleApplication : public QApplication
{
    Q_OBJECT

public:
    enum Mode
    {
        User = 1,
        SecondaryNotification = 4,
        ExcludeAppVersion = 8,
        ExcludeAppPath = 16,
    };
    Q_DECLARE_FLAGS(Options, Mode)

    // Claims the key or joins it. Ends the process with 0 when a primary exists and secondaries
    // are not allowed, with 1 when the shared block can neither be created nor attached.
    // timeout bounds the connect and write of the start-up announcements, in milliseconds.
    SingleApplication(int &argc, char **argv, bool allowSecondary = false, Options options = User,
                      int timeout = 1000);
    ~SingleApplication() override;

    bool isPrimary() const;
    bool isSecondary() const;
    quint32 instanceId() const;
    qint64 primaryPid() const;

    // Primary: stops serving the channel and marks the block as having no primary.
    void releasePrimaryFlag();

    // Secondary: sends message as one frame to the primary. False in the primary, when the
    // primary can't be reached or the frame isn't written within timeout milliseconds.
    bool sendMessage(const QByteArray &message, int timeout);

    // Primary: answers on the connection that carried a message, as one frame.
    static bool sendReply(QLocalSocket *socket, const QByteArray &reply, int timeout);

    // Full path of the local socket that the primary listens on.
    QString serverName() const;

Q_SIGNALS:
    void instanceStarted();
    // One whole message (primary side) or one whole reply (secondary side, instanceId 0).
    void receivedMessage(quint32 instanceId, QByteArray message, QLocalSocket *socket);
    // Secondary: the connection to the primary has closed.
    void primaryConnectionClosed();

private:
    SingleApplicationPrivate *d_ptr;
    Q_DECLARE_PRIVATE(SingleApplication)
    friend class SingleApplicationPrivate;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SingleApplication::Options)
