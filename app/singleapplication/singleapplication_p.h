#pragma once

#include "singleapplication/singleapplication.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QSocketNotifier;
class QTimer;

// The shared block of one instance key: 24 bytes, integers in machine byte order.
struct InstancesInfo
{
    quint8 primary;    // 1 while a primary holds the key
    quint8 gap1[3];    // never written; inside the checksum range
    quint32 secondary; // secondary starts since the block was made or reset
    qint64 primaryPid; // -1 when there is no primary
    quint16 checksum;  // CRC-16 (ISO 3309) of bytes 0 to 15
    quint8 gap2[6];
};
static_assert(sizeof(InstancesInfo) == 24, "the shared block is 24 bytes");
static_assert(offsetof(InstancesInfo, secondary) == 4, "layout of the shared block");
static_assert(offsetof(InstancesInfo, primaryPid) == 8, "layout of the shared block");
static_assert(offsetof(InstancesInfo, checksum) == 16, "layout of the shared block");

// Parts of the channel protocol that need no running instance.
namespace SingleApplicationProtocol {

// Largest frame accepted on the channel; a longer announced length drops the connection.
constexpr quint32 MaxFrameSize = 1024 * 1024;

// CRC-16 of ISO 3309, as Qt's qChecksum computes it. Pure code, usable in a signal handler.
quint16 checksum(const uchar *data, size_t length);

// The check text of a connect message: the checksum written in base 256, most significant
// digit first, each digit d as the character '0' + d below 10 and 'a' + d - 10 above (8 bits).
QByteArray checkText(quint16 checksum);

// Key, type byte, 4 bytes of the instance number and the check text.
QByteArray connectMessage(const QByteArray &key, char type, quint32 instance);

enum class ParseResult
{
    NeedMore,
    Invalid,
    Accepted,
};

// Reads a connect message from the start of data. On Accepted, type and instance are set and
// consumed holds the length of the connect message.
ParseResult parseConnectMessage(const QByteArray &key, const QByteArray &data, char *type, quint32 *instance,
                                int *consumed);

QByteArray frame(const QByteArray &payload);

// Takes the next whole frame off the front of buffer. NeedMore leaves buffer as it is.
ParseResult takeFrame(QByteArray &buffer, QByteArray *payload);

} // namespace SingleApplicationProtocol

class SingleApplicationPrivate : public QObject
{
    Q_OBJECT
    Q_DECLARE_PUBLIC(SingleApplication)

public:
    explicit SingleApplicationPrivate(SingleApplication *q);
    ~SingleApplicationPrivate() override;

    QString genBlockServerName() const;
    void initializeMemoryBlock();
    quint16 blockChecksum() const;
    void startPrimary();
    void startSecondary();
    bool connectToPrimary(int msecs, char connectionType);
    qint64 primaryPid() const;
    void crashHandler();
    static void terminate(int signum);

    bool attachBlock(const QString &path);
    void detachBlock();
    bool lockBlock() const;
    void unlockBlock() const;
    InstancesInfo *block() const;
    void writeChecksum();
    // The primary recorded in the block is still running (and is not this process).
    bool primaryAlive() const;

    SingleApplication *q_ptr;
    InstancesInfo *mapped = nullptr; // the block, mapped from its file
    int blockFd = -1;
    QByteArray blockPath;
    QLocalSocket *socket = nullptr;
    QLocalServer *server = nullptr;
    QString blockServerName;
    quint32 instanceNumber = 0;
    SingleApplication::Options options;

    QString runtimeFolder;
    int lockFd = -1;
    QByteArray replyBuffer;

public Q_SLOTS:
    void slotConnectionEstablished();
    void slotDataAvailable(QLocalSocket *socket, quint32 instanceId);
    void slotClientConnectionClosed(QLocalSocket *socket, quint32 instanceId);

private:
    struct Inbound
    {
        QByteArray buffer;
        bool accepted = false;
        quint32 instance = 0;
        QTimer *deadline = nullptr;
    };

    void inboundReadable(QLocalSocket *socket);
    void dropConnection(QLocalSocket *socket);
    void secondaryReadable();
    void signalArrived();

    QHash<QLocalSocket *, Inbound> m_inbound;
    QSocketNotifier *m_signalNotifier = nullptr;
    QTimer *m_exitTimer = nullptr;
    int m_exitCode = 0;
};
