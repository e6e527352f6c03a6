/*
 * Keeps one primary instance per key across processes and carries framed messages from secondaries
 * to it. The constructor takes an fcntl lock on a .lock file and maps a .block file holding
 * InstancesInfo. It waits until the block's checksum matches, then either records itself as
 * primary and listens on a local socket, or counts itself as a secondary. Each connection first
 * sends a connect message (key, type byte, instance number, check text) and then length-prefixed
 * frames, and the primary parses both step by step from a buffer per connection. Signal handlers
 * reach the block only through atomics that startPrimary sets and that are cleared before the
 * block goes away.
 */
#include "singleapplication/singleapplication_p.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Time a new connection has to deliver its whole connect message.
constexpr int ConnectMessageTimeoutMs = 1000;
// How long an inconsistent block is waited for before it is reset.
constexpr int InconsistentBlockResetMs = 5000;

// State shared with the signal handlers: only lock-free atomics and plain buffers.
int g_signalPipe[2] = {-1, -1};
// Set by startPrimary only after the block names this process as primary. The destructor and
// releasePrimaryFlag clear it before unmapping, so terminate sees either a live mapping or null.
std::atomic<InstancesInfo *> g_block{nullptr};
std::atomic<int> g_lockFd{-1};
std::atomic<bool> g_hasSocketPath{false};
// The encoded socket path with its terminating zero, copied here because a handler may not
// allocate. It is read only while g_hasSocketPath is true.
char g_socketPath[1024];

// The whole file as the range of an fcntl lock of the given type.
struct flock wholeFile(short type)
{
    // A zero start and length cover the file from offset 0 to its end, however far it grows.
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    return fl;
}

bool lockFile(int fd, bool lock)
{
    struct flock fl = wholeFile(lock ? F_WRLCK : F_UNLCK);
    for (;;) {
        // Locking waits with F_SETLKW until the lock is free, while unlocking never waits. When a
        // signal interrupts the wait, fcntl fails with EINTR, and that is retried rather than
        // reported.
        if (::fcntl(fd, lock ? F_SETLKW : F_SETLK, &fl) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// From a signal handler: takes the block lock, but gives up after about a second instead of
// waiting without end for a process that holds it and doesn't go on (stopped, hung).
bool lockFileFromSignalHandler(int fd)
{
    struct flock fl = wholeFile(F_WRLCK);
    // 100 tries about 10 ms apart bound the wait. EAGAIN or EACCES mean another process holds the
    // lock; any other error ends the attempt.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::fcntl(fd, F_SETLK, &fl) == 0)
            return true;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            return false;
        ::poll(nullptr, 0, 10);
    }
    return false;
}

extern "C" void onExitSignal(int signum)
{
    // The handler only writes to the pipe, and signalArrived reads it from the event loop. errno
    // is saved and restored because the handler may interrupt code that is about to inspect it.
    const int saved = errno;
    const char byte = static_cast<char>(signum);
    if (g_signalPipe[1] >= 0) {
        // The pipe is non-blocking, so a full pipe loses this byte instead of stalling the
        // handler; the bytes already in it still wake the loop.
        [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    }
    errno = saved;
}

extern "C" void onCrashSignal(int signum)
{
    SingleApplicationPrivate::terminate(signum);
}

void installSignalHandlers()
{
    // The handlers and the pipe belong to the whole process, so a second call changes nothing.
    static bool installed = false;
    if (installed)
        return;
    installed = true;

    // Without the pipe the exit handlers still run but wake nothing, and crashHandler makes no
    // notifier.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_signalPipe[0] = g_signalPipe[1] = -1;
        qWarning("SingleApplication: no pipe for signals: %s", std::strerror(errno));
    }

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    sigemptyset(&action.sa_mask);

    // Requests to stop: the event loop ends and the claim is withdrawn by normal destruction.
    action.sa_handler = onExitSignal;
    // SA_RESTART lets system calls interrupted by these signals resume, since the signal is acted
    // on later from the event loop.
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGHUP, SIGINT, SIGTERM})
        ::sigaction(sig, &action, nullptr);

    // Crashes: withdraw the claim, then let the signal end the process as it would have.
    action.sa_handler = onCrashSignal;
    // No SA_RESTART here, because terminate raises the signal again and the process ends.
    action.sa_flags = 0;
    for (int sig : {SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGBUS, SIGSEGV, SIGSYS, SIGALRM, SIGXCPU, SIGXFSZ})
        ::sigaction(sig, &action, nullptr);

    // A peer that goes away while we write must give an error, not end the process.
    action.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &action, nullptr);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Protocol

namespace SingleApplicationProtocol {

// Processes each byte as its low four bits and then its high four bits. Each step shifts the
// running value right by four and mixes in a table entry. It starts from 0xffff and returns the
// complement. Both the shared block and the connect messages are sealed with it, so every instance
// must compute it the same way.
quint16 checksum(const uchar *data, size_t length)
{
    static const quint16 table[16] = {0x0000, 0x1081, 0x2102, 0x3183, 0x4204, 0x5285, 0x6306, 0x7387,
                                      0x8408, 0x9489, 0xa50a, 0xb58b, 0xc60c, 0xd68d, 0xe70e, 0xf78f};
    quint16 crc = 0xffff;
    for (size_t i = 0; i < length; ++i) {
        uchar c = data[i];
        crc = quint16(((crc >> 4) & 0x0fff) ^ table[((crc ^ c) & 15)]);
        c >>= 4;
        crc = quint16(((crc >> 4) & 0x0fff) ^ table[((crc ^ c) & 15)]);
    }
    return quint16(~crc);
}

// Writes value in base 256, most significant digit first, one character per digit, so the text is
// one or two characters. For example, 261 gives the digits 1 and 5, that is "15".
QByteArray checkText(quint16 value)
{
    QByteArray digits;
    do {
        const int d = value % 256;
        digits.prepend(static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10));
        value /= 256;
    } while (value != 0);
    return digits;
}

// The layout is the key bytes, one type byte, the instance number in host byte order, then the
// check text of everything before it. With the 44-character key made by genBlockServerName, the
// header is 49 bytes.
QByteArray connectMessage(const QByteArray &key, char type, quint32 instance)
{
    QByteArray message = key;
    message.append(type);
    message.append(reinterpret_cast<const char *>(&instance), sizeof instance);
    const quint16 sum =
        checksum(reinterpret_cast<const uchar *>(message.constData()), size_t(message.size()));
    message.append(checkText(sum));
    return message;
}

ParseResult parseConnectMessage(const QByteArray &key, const QByteArray &data, char *type, quint32 *instance,
                                int *consumed)
{
    // Works on a prefix: each part is compared as far as data reaches, so wrong bytes are rejected
    // early and a correct but partial message asks for more. With a 44-byte key, 30 matching bytes
    // give NeedMore; at 49 bytes with a valid type, the check text is compared next.
    const int keyLength = key.size();
    // Reject a wrong key as soon as the bytes differ, without waiting for the rest.
    const int compared = qMin(keyLength, data.size());
    if (std::memcmp(data.constData(), key.constData(), size_t(compared)) != 0)
        return ParseResult::Invalid;
    if (data.size() < keyLength + 1)
        return ParseResult::NeedMore;
    const char t = data.at(keyLength);
    // 'N' comes from an instance that exits because secondaries are not allowed, 'S' from a
    // secondary announcing itself, and 'R' from sendMessage.
    if (t != 'N' && t != 'R' && t != 'S')
        return ParseResult::Invalid;
    const int headerLength = keyLength + 1 + int(sizeof(quint32));
    if (data.size() < headerLength)
        return ParseResult::NeedMore;
    const QByteArray expected =
        checkText(checksum(reinterpret_cast<const uchar *>(data.constData()), size_t(headerLength)));
    // Only the check characters received so far are compared; a match that is still short waits
    // for more.
    const int compareCheck = qMin(expected.size(), data.size() - headerLength);
    if (std::memcmp(data.constData() + headerLength, expected.constData(), size_t(compareCheck)) != 0)
        return ParseResult::Invalid;
    if (compareCheck < expected.size())
        return ParseResult::NeedMore;
    quint32 number;
    // Copied with memcpy because the number sits at an unaligned offset.
    std::memcpy(&number, data.constData() + keyLength + 1, sizeof number);
    *type = t;
    *instance = number;
    *consumed = headerLength + expected.size();
    return ParseResult::Accepted;
}

QByteArray frame(const QByteArray &payload)
{
    // Puts a four-byte little-endian length before the payload. A 5-byte payload becomes 05 00 00
    // 00 followed by the bytes, 9 bytes in all.
    QByteArray out(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(quint32(payload.size()), out.data());
    out.append(payload);
    return out;
}

ParseResult takeFrame(QByteArray &buffer, QByteArray *payload)
{
    if (buffer.size() < 4)
        return ParseResult::NeedMore;
    const quint32 length = qFromLittleEndian<quint32>(buffer.constData());
    // A length above MaxFrameSize is refused as soon as the four length bytes are in, rather than
    // waited for.
    if (length > MaxFrameSize)
        return ParseResult::Invalid;
    // The subtraction can't wrap because at least four bytes are present.
    if (quint32(buffer.size()) - 4 < length)
        return ParseResult::NeedMore;
    *payload = buffer.mid(4, int(length));
    // Consumed bytes leave the buffer, so the next call starts at the following frame.
    buffer.remove(0, int(4 + length));
    return ParseResult::Accepted;
}

} // namespace SingleApplicationProtocol

using namespace SingleApplicationProtocol;

// ---------------------------------------------------------------------------------------------
// Private half

SingleApplicationPrivate::SingleApplicationPrivate(SingleApplication *q) : QObject(nullptr), q_ptr(q) {}

SingleApplicationPrivate::~SingleApplicationPrivate()
{
    // The signal handlers must not reach the block once it may be unmapped.
    g_hasSocketPath = false;
    g_block = nullptr;
    g_lockFd = -1;

    if (socket) {
        // The secondary's connection is aborted, which drops anything still unwritten.
        socket->abort();
        delete socket;
        socket = nullptr;
    }
    if (mapped || blockFd >= 0) {
        // Withdrawing the claim and possibly removing the block happen under the lock when it can
        // be taken, and still happen when it can't.
        const bool locked = lockBlock();
        // Only a primary has a server. One that already released its flag has none and leaves the
        // block's primary fields alone.
        if (server && mapped) {
            server->close();
            delete server;
            server = nullptr;
            InstancesInfo *b = block();
            b->primary = 0;
            b->primaryPid = -1;
            writeChecksum();
        }
        // Unmaps before the lock is released. The lock descriptor stays open until the end of this
        // destructor.
        detachBlock();
        if (locked)
            unlockBlock();
    }
    // The keys are copied and the map cleared first, so deleting sockets neither disturbs an
    // iteration nor lets the closed-connection handling find them.
    const QList<QLocalSocket *> sockets = m_inbound.keys();
    m_inbound.clear();
    for (QLocalSocket *s : sockets) {
        // Disconnecting before delete keeps the disconnected lambda from running against this
        // half-destroyed object.
        s->disconnect(this);
        delete s;
    }
    // Closed last, because closing any descriptor of the file releases this process's fcntl locks
    // on it.
    if (lockFd >= 0)
        ::close(lockFd);
}

QString SingleApplicationPrivate::genBlockServerName() const
{
    // The key covers the application and organization names and domain, plus by default the
    // version, executable path and user id. Any difference gives a separate primary.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData("SingleApplication", 17);
    hash.addData(QCoreApplication::applicationName().toUtf8());
    hash.addData(QCoreApplication::organizationName().toUtf8());
    hash.addData(QCoreApplication::organizationDomain().toUtf8());
    if (!options.testFlag(SingleApplication::ExcludeAppVersion))
        hash.addData(QCoreApplication::applicationVersion().toUtf8());
    if (!options.testFlag(SingleApplication::ExcludeAppPath))
        hash.addData(QCoreApplication::applicationFilePath().toUtf8());
    if (options.testFlag(SingleApplication::User)) {
        // The user is the process's real user id: no child process, no time limit.
        hash.addData(QByteArray::number(qulonglong(::getuid())));
    }
    // Base64 of the 32-byte digest is 44 characters. '/' is replaced so the key can serve as a
    // file name in the runtime folder.
    QByteArray key = hash.result().toBase64();
    key.replace('/', '_');
    return QString::fromLatin1(key);
}

InstancesInfo *SingleApplicationPrivate::block() const
{
    return mapped;
}

bool SingleApplicationPrivate::lockBlock() const
{
    return lockFd >= 0 && lockFile(lockFd, true);
}

void SingleApplicationPrivate::unlockBlock() const
{
    if (lockFd >= 0)
        lockFile(lockFd, false);
}

quint16 SingleApplicationPrivate::blockChecksum() const
{
    // The checksum covers every byte before the checksum field, so it has to be rewritten under
    // the lock after each change to the block.
    return checksum(reinterpret_cast<const uchar *>(mapped), offsetof(InstancesInfo, checksum));
}

void SingleApplicationPrivate::writeChecksum()
{
    block()->checksum = blockChecksum();
}

void SingleApplicationPrivate::initializeMemoryBlock()
{
    InstancesInfo *b = block();
    b->primary = 0;
    b->secondary = 0;
    b->primaryPid = -1;
    writeChecksum();
}

qint64 SingleApplicationPrivate::primaryPid() const
{
    if (!mapped)
        return -1;
    const bool locked = lockBlock();
    const qint64 pid = block()->primaryPid;
    if (locked)
        unlockBlock();
    return pid;
}

bool SingleApplicationPrivate::primaryAlive() const
{
    const qint64 pid = block()->primaryPid;
    // This process can't already be the primary while it starts, so a match with its own pid is a
    // leftover; no recorded pid also means no primary.
    if (pid <= 0 || pid == qint64(::getpid()))
        return false;
    // Signal 0 only tests whether the process exists. EPERM means it exists but belongs to another
    // user.
    if (::kill(pid_t(pid), 0) == 0)
        return true;
    return errno == EPERM;
}

bool SingleApplicationPrivate::attachBlock(const QString &path)
{
    // Called with the block lock held. The block is a file in the runtime folder mapped into
    // every instance of the key. Each attached instance holds a shared flock on it; when no one
    // else holds one, the block is stale (every user of it has ended, perhaps killed) and is
    // made anew, as a fresh shared-memory block would be.
    blockPath = QFile::encodeName(path);
    // O_CREAT makes the file on first use, and mode 0600 limits it to the owner.
    blockFd = ::open(blockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (blockFd < 0)
        return false;
    // The non-blocking exclusive flock succeeds only when no other instance holds its shared one.
    const bool alone = ::flock(blockFd, LOCK_EX | LOCK_NB) == 0;
    // Only an instance that is alone sizes the file; a later one that finds it too short fails
    // below with EINVAL.
    if (alone && ::ftruncate(blockFd, sizeof(InstancesInfo)) != 0)
        return false;
    struct stat st;
    if (::fstat(blockFd, &st) != 0 || st.st_size < off_t(sizeof(InstancesInfo))) {
        errno = EINVAL;
        return false;
    }
    void *address = ::mmap(nullptr, sizeof(InstancesInfo), PROT_READ | PROT_WRITE, MAP_SHARED, blockFd, 0);
    if (address == MAP_FAILED)
        return false;
    mapped = static_cast<InstancesInfo *>(address);
    // A new or abandoned block is zeroed and checksummed here, so the constructor's consistency
    // wait ends at once.
    if (alone)
        initializeMemoryBlock();
    // From exclusive to shared: others may attach beside us from now on.
    return ::flock(blockFd, LOCK_SH) == 0;
}

void SingleApplicationPrivate::detachBlock()
{
    // Called with the block lock held: the last instance out removes the block.
    if (mapped) {
        ::munmap(mapped, sizeof(InstancesInfo));
        mapped = nullptr;
    }
    if (blockFd >= 0) {
        // The exclusive flock succeeds only when no other instance still holds the block. The file
        // is then removed so the next start makes it anew; closing drops this instance's own
        // flock.
        if (::flock(blockFd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(blockPath.constData());
        ::close(blockFd);
        blockFd = -1;
    }
}

void SingleApplicationPrivate::startPrimary()
{
    Q_Q(SingleApplication);
    // Signal handling is set up before the claim is recorded.
    crashHandler();

    const QString path = q->serverName();
    // Whatever else sits at the socket's path in the private runtime folder (a folder, a file)
    // would keep the server from listening and later starts unanswered: it goes first.
    struct stat st;
    const QByteArray encodedPath = QFile::encodeName(path);
    // lstat does not follow links, so a link at the path is itself removed.
    if (::lstat(encodedPath.constData(), &st) == 0 && !S_ISSOCK(st.st_mode)) {
        const bool removed =
            S_ISDIR(st.st_mode) ? QDir(path).removeRecursively() : ::unlink(encodedPath.constData()) == 0;
        if (!removed)
            qWarning("SingleApplication: %s is not a socket and can't be removed; later starts can't reach "
                     "this instance",
                     qPrintable(path));
    }
    // Clears a socket file left behind by an earlier primary that was killed.
    QLocalServer::removeServer(path);
    server = new QLocalServer(this);
    // With User, only this user may connect to the socket, and slotConnectionEstablished checks
    // the peer's user id as well.
    server->setSocketOptions(options.testFlag(SingleApplication::User) ? QLocalServer::UserAccessOption
                                                                       : QLocalServer::WorldAccessOption);
    if (!server->listen(path))
        qWarning("SingleApplication: can't listen on %s: %s", qPrintable(path),
                 qPrintable(server->errorString()));
    connect(server, &QLocalServer::newConnection, this, &SingleApplicationPrivate::slotConnectionEstablished);

    // The claim is recorded after the server exists, while the constructor still holds the lock.
    InstancesInfo *b = block();
    b->primary = 1;
    b->primaryPid = QCoreApplication::applicationPid();
    writeChecksum();
    instanceNumber = 0;

    const QByteArray encoded = QFile::encodeName(path);
    // A path that doesn't fit together with its terminating zero is not copied, and the handler
    // then leaves the socket file in place.
    if (size_t(encoded.size()) < sizeof g_socketPath) {
        std::memcpy(g_socketPath, encoded.constData(), size_t(encoded.size()) + 1);
        g_hasSocketPath = true;
    }
    // These two are published last, once the block already names this process as primary.
    g_lockFd = lockFd;
    g_block = b;
}

void SingleApplicationPrivate::startSecondary()
{
    crashHandler();
}

void SingleApplicationPrivate::crashHandler()
{
    installSignalHandlers();
    // Each object makes at most one notifier on the shared pipe.
    if (!m_signalNotifier && g_signalPipe[0] >= 0) {
        m_signalNotifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
        connect(m_signalNotifier, &QSocketNotifier::activated, this,
                &SingleApplicationPrivate::signalArrived);
    }
}

void SingleApplicationPrivate::signalArrived()
{
    char bytes[16];
    ssize_t n;
    int signum = 0;
    // Drains the pipe. When several signals are waiting, the last one sets the exit code.
    while ((n = ::read(g_signalPipe[0], bytes, sizeof bytes)) > 0)
        signum = static_cast<unsigned char>(bytes[n - 1]);
    if (signum == 0)
        return;
    // SIGTERM, signal 15, gives exit code 143.
    m_exitCode = 128 + signum;
    QCoreApplication::exit(m_exitCode);
    // A signal that arrives in a nested loop before the main loop runs would be lost by exit()
    // alone: keep asking until the main loop has ended.
    if (!m_exitTimer) {
        m_exitTimer = new QTimer(this);
        m_exitTimer->setInterval(20);
        // The timer belongs to this object and keeps firing every 20 ms until the object is
        // destroyed.
        connect(m_exitTimer, &QTimer::timeout, this, [this] { QCoreApplication::exit(m_exitCode); });
        m_exitTimer->start();
    }
}

void SingleApplicationPrivate::terminate(int signum)
{
    // Async-signal-safe only: fcntl, poll, getpid, unlink, signal, raise and plain memory.
    // Without the lock the block is left alone: the next start finds the recorded process gone.
    InstancesInfo *b = g_block.load();
    // The loads are atomic because the main thread may clear these globals at any moment.
    const int fd = g_lockFd.load();
    if (b && fd >= 0 && lockFileFromSignalHandler(fd)) {
        // Only a claim held by this process is withdrawn; a primary that has since replaced it
        // stays recorded.
        if (b->primary && b->primaryPid == qint64(::getpid())) {
            b->primary = 0;
            b->primaryPid = -1;
            // Calls checksum directly because this static function has no private object; it
            // touches only the mapped memory.
            b->checksum = checksum(reinterpret_cast<const uchar *>(b), offsetof(InstancesInfo, checksum));
        }
        lockFile(fd, false);
    }
    // The socket file is removed even when the lock could not be taken.
    if (g_hasSocketPath.load())
        ::unlink(g_socketPath);
    ::signal(signum, SIG_DFL);
    ::raise(signum);
}

bool SingleApplicationPrivate::connectToPrimary(int msecs, char connectionType)
{
    Q_Q(SingleApplication);
    // The socket is made once and reused, and its readyRead and disconnected connections are made
    // only then.
    if (!socket) {
        socket = new QLocalSocket(this);
        connect(socket, &QLocalSocket::readyRead, this, &SingleApplicationPrivate::secondaryReadable);
        connect(socket, &QLocalSocket::disconnected, q, &SingleApplication::primaryConnectionClosed);
    }
    // An open connection sends no new connect message, because the primary accepted the first one.
    if (socket->state() == QLocalSocket::ConnectedState)
        return true;
    // A socket that is still connecting is only waited for, not restarted.
    if (socket->state() == QLocalSocket::UnconnectedState || socket->state() == QLocalSocket::ClosingState)
        socket->connectToServer(q->serverName(), QIODevice::ReadWrite);
    if (socket->state() == QLocalSocket::ConnectingState)
        socket->waitForConnected(msecs);
    if (socket->state() != QLocalSocket::ConnectedState)
        return false;

    // The connect message must be the first bytes on the connection, before any frame. The primary
    // drops a connection whose message is wrong or not complete within ConnectMessageTimeoutMs.
    socket->write(connectMessage(blockServerName.toLatin1(), connectionType, instanceNumber));
    socket->flush();
    if (socket->bytesToWrite() > 0)
        socket->waitForBytesWritten(msecs);
    return socket->state() == QLocalSocket::ConnectedState;
}

void SingleApplicationPrivate::secondaryReadable()
{
    Q_Q(SingleApplication);
    // A receiver of receivedMessage may delete the socket, and the guard ends the loop when it
    // does.
    QPointer<QLocalSocket> guard(socket);
    replyBuffer += socket->readAll();
    for (;;) {
        QByteArray payload;
        const ParseResult r = takeFrame(replyBuffer, &payload);
        if (r == ParseResult::NeedMore)
            return;
        // After a bad length the stream can't be realigned, so the connection is cut and the
        // buffer emptied.
        if (r == ParseResult::Invalid) {
            replyBuffer.clear();
            socket->abort();
            return;
        }
        // Replies carry instance id 0, the primary's number.
        emit q->receivedMessage(0, payload, socket);
        if (!guard)
            return;
    }
}

void SingleApplicationPrivate::slotConnectionEstablished()
{
    while (QLocalSocket *s = server->nextPendingConnection()) {
        // The connection outlives the server when the primary flag is released.
        s->setParent(this);
        if (options.testFlag(SingleApplication::User)) {
            struct ucred cred;
            socklen_t len = sizeof cred;
            // SO_PEERCRED gives the connecting process's user id. A connection from another user,
            // or one whose id can't be read, is dropped.
            if (::getsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
                cred.uid != ::getuid()) {
                s->abort();
                s->deleteLater();
                continue;
            }
        }
        Inbound in;
        // The deadline timer is a child of the socket, so it is destroyed along with it.
        in.deadline = new QTimer(s);
        in.deadline->setSingleShot(true);
        connect(in.deadline, &QTimer::timeout, this, [this, s] {
            // The timer is deleted on acceptance, so this check matters only when it fires first.
            if (m_inbound.contains(s) && !m_inbound.value(s).accepted)
                dropConnection(s);
        });
        in.deadline->start(ConnectMessageTimeoutMs);
        m_inbound.insert(s, in);
        connect(s, &QLocalSocket::readyRead, this, [this, s] { inboundReadable(s); });
        connect(s, &QLocalSocket::disconnected, this,
                [this, s] { slotClientConnectionClosed(s, m_inbound.value(s).instance); });
        // Bytes that arrived before the readyRead connection was made would otherwise wait for the
        // next readyRead.
        if (s->bytesAvailable() > 0)
            inboundReadable(s);
    }
}

void SingleApplicationPrivate::slotDataAvailable(QLocalSocket *s, quint32)
{
    inboundReadable(s);
}

void SingleApplicationPrivate::slotClientConnectionClosed(QLocalSocket *s, quint32)
{
    if (!m_inbound.contains(s))
        return;
    // Reads what arrived before the close, so a last message isn't lost.
    if (s->bytesAvailable() > 0)
        inboundReadable(s);
    // inboundReadable may already have dropped the connection; remove then finds nothing and the
    // socket is not scheduled twice.
    if (m_inbound.remove(s) > 0) {
        s->disconnect(this);
        s->deleteLater();
    }
}

void SingleApplicationPrivate::dropConnection(QLocalSocket *s)
{
    // deleteLater rather than delete, because this may run inside one of the socket's own signals.
    m_inbound.remove(s);
    s->disconnect(this);
    s->abort();
    s->deleteLater();
}

void SingleApplicationPrivate::inboundReadable(QLocalSocket *s)
{
    Q_Q(SingleApplication);
    auto it = m_inbound.find(s);
    if (it == m_inbound.end())
        return;
    // Bytes build up per connection until a whole connect message or frame is present.
    it->buffer += s->readAll();
    if (!it->accepted) {
        char type = 0;
        quint32 instance = 0;
        int consumed = 0;
        switch (parseConnectMessage(blockServerName.toLatin1(), it->buffer, &type, &instance, &consumed)) {
        case ParseResult::NeedMore:
            return;
        case ParseResult::Invalid:
            dropConnection(s);
            return;
        case ParseResult::Accepted:
            break;
        }
        it->accepted = true;
        it->instance = instance;
        // Bytes after the connect message stay in the buffer and are read below as frames.
        it->buffer.remove(0, consumed);
        delete it->deadline;
        it->deadline = nullptr;
        // 'R' connections, and 'S' connections without SecondaryNotification, emit nothing here.
        if (type == 'N' || (type == 'S' && options.testFlag(SingleApplication::SecondaryNotification))) {
            QPointer<QLocalSocket> guard(s);
            emit q->instanceStarted();
            // A slot may have dropped or deleted the connection in the meantime.
            if (!guard || !m_inbound.contains(s))
                return;
        }
    }
    QPointer<QLocalSocket> guard(s);
    for (;;) {
        // The entry is looked up again on each pass because a slot of receivedMessage may add or
        // remove entries and invalidate the iterator.
        it = m_inbound.find(s);
        if (!guard || it == m_inbound.end())
            return;
        QByteArray payload;
        const ParseResult r = takeFrame(it->buffer, &payload);
        if (r == ParseResult::NeedMore)
            return;
        if (r == ParseResult::Invalid) {
            dropConnection(s);
            return;
        }
        emit q->receivedMessage(it->instance, payload, s);
    }
}

// ---------------------------------------------------------------------------------------------
// Public half

SingleApplication::SingleApplication(int &argc, char **argv, bool allowSecondary, Options options,
                                     int timeout)
    : QApplication(argc, argv), d_ptr(new SingleApplicationPrivate(this))
{
    Q_D(SingleApplication);
    // Registered so the socket pointer can travel through queued connections of receivedMessage.
    qRegisterMetaType<QLocalSocket *>("QLocalSocket*");

    d->options = options;
    // Falls back to the temporary folder when no runtime folder is known.
    d->runtimeFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (d->runtimeFolder.isEmpty())
        d->runtimeFolder = QDir::tempPath();
    d->blockServerName = d->genBlockServerName();

    const QString base = d->runtimeFolder + QLatin1Char('/') + d->blockServerName;
    // The lock file serializes every access to the block across instances, and it is held from
    // here until the role is decided.
    d->lockFd = ::open(QFile::encodeName(base + QStringLiteral(".lock")).constData(),
                       O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (d->lockFd < 0 || !d->lockBlock()) {
        qWarning("SingleApplication: can't lock %s.lock: %s", qPrintable(base), std::strerror(errno));
        // ::exit does not run this object's destructor, so the private half is deleted by hand
        // first.
        delete d;
        ::exit(1);
    }

    if (!d->attachBlock(base + QStringLiteral(".block"))) {
        qWarning("SingleApplication: can't open the shared block %s.block: %s", qPrintable(base),
                 std::strerror(errno));
        d->unlockBlock();
        delete d;
        ::exit(1);
    }

    // Wait, with the lock held only for each check, until the block is consistent.
    QElapsedTimer elapsed;
    elapsed.start();
    // The lock is released for each 10 ms pause so that another instance can finish its update.
    // After InconsistentBlockResetMs the block is reset instead.
    while (d->block()->checksum != d->blockChecksum()) {
        if (elapsed.elapsed() > InconsistentBlockResetMs) {
            d->initializeMemoryBlock();
            break;
        }
        d->unlockBlock();
        QThread::msleep(10);
        d->lockBlock();
    }

    InstancesInfo *b = d->block();
    // Checked under the lock, so two starts can't both find the block without a primary.
    if (b->primary && !d->primaryAlive()) {
        // The recorded primary ended without withdrawing its claim (killed): it is gone.
        b->primary = 0;
        b->primaryPid = -1;
        d->writeChecksum();
    }

    if (!b->primary) {
        // startPrimary runs with the lock held, so no other start reads the block before the claim
        // is in it.
        d->startPrimary();
        d->unlockBlock();
        return;
    }

    if (!allowSecondary) {
        d->unlockBlock();
        // Announces itself with 'N' so the primary can emit instanceStarted, then ends with 0.
        d->connectToPrimary(timeout, 'N');
        delete d;
        ::exit(0);
    }

    // The running count gives each secondary its id, starting at 1 for the first. The count is
    // only ever increased here.
    b->secondary += 1;
    d->writeChecksum();
    d->instanceNumber = b->secondary;
    d->startSecondary();
    d->unlockBlock();
    // Without SecondaryNotification, a secondary connects only when it first sends a message.
    if (options.testFlag(SecondaryNotification))
        d->connectToPrimary(timeout, 'S');
}

SingleApplication::~SingleApplication()
{
    delete d_ptr;
    d_ptr = nullptr;
}

bool SingleApplication::isPrimary() const
{
    Q_D(const SingleApplication);
    // Only the primary holds a server, so after releasePrimaryFlag the instance reports as a
    // secondary.
    return d->server != nullptr;
}

bool SingleApplication::isSecondary() const
{
    return !isPrimary();
}

quint32 SingleApplication::instanceId() const
{
    Q_D(const SingleApplication);
    return d->instanceNumber;
}

qint64 SingleApplication::primaryPid() const
{
    Q_D(const SingleApplication);
    return d->primaryPid();
}

QString SingleApplication::serverName() const
{
    Q_D(const SingleApplication);
    // Uses the same base as the .lock and .block files, without a suffix.
    return d->runtimeFolder + QLatin1Char('/') + d->blockServerName;
}

void SingleApplication::releasePrimaryFlag()
{
    Q_D(SingleApplication);
    if (!d->server)
        return;
    const bool locked = d->lockBlock();
    // The globals are cleared before the server goes, so a crash from here on leaves the block and
    // the socket path alone.
    g_hasSocketPath = false;
    g_block = nullptr;
    d->server->close();
    delete d->server;
    d->server = nullptr;
    InstancesInfo *b = d->block();
    b->primary = 0;
    b->primaryPid = -1;
    d->writeChecksum();
    if (locked)
        d->unlockBlock();
}

bool SingleApplication::sendMessage(const QByteArray &message, int timeout)
{
    Q_D(SingleApplication);
    if (isPrimary())
        return false;
    // The first call connects with 'R', and later calls reuse the open connection.
    if (!d->connectToPrimary(timeout, 'R'))
        return false;
    d->socket->write(frame(message));
    d->socket->flush();
    // A frame not written in time returns false, and its bytes stay queued on the socket.
    if (d->socket->bytesToWrite() > 0 && !d->socket->waitForBytesWritten(timeout))
        return false;
    return d->socket->state() == QLocalSocket::ConnectedState;
}

bool SingleApplication::sendReply(QLocalSocket *socket, const QByteArray &reply, int timeout)
{
    if (!socket || socket->state() != QLocalSocket::ConnectedState)
        return false;
    socket->write(frame(reply));
    socket->flush();
    if (socket->bytesToWrite() > 0)
        socket->waitForBytesWritten(timeout);
    // Success means everything was handed over, even if waitForBytesWritten timed out before the
    // last check.
    return socket->bytesToWrite() == 0;
}
