/*
 * Runs the uninstaller helper as a child process and trades one-line requests and replies with it
 * over its standard input and output, with every wait bounded by a shared reply timeout. start
 * launches the helper, either from the override path or as the helper label next to the
 * application. send writes one request and waits for one reply line. finish closes the helper's
 * input and waits before killing it, while abort kills it at once. uninstallProductLinux chains
 * these steps, and the client's destructor ends the helper on every return.
 */
#include "platform/helperclient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace {

// The timeout is atomic and shared by every client, so changing it affects all later waits, from
// any thread.
std::atomic<int> g_replyTimeoutMs{120000};
// Output that passes 64 KiB without a newline is rejected as an invalid reply.
constexpr int kMaxReplyBytes = 64 * 1024;

QMutex &programLock()
{
    static QMutex lock;
    return lock;
}

// An empty override selects the default path beside the application. The mutex guards this value
// against use from several threads.
QString &programSlot()
{
    static QString program;
    return program;
}

} // namespace

HelperClient::HelperClient() = default;

HelperClient::~HelperClient()
{
    finish();
}

QString HelperClient::helperProgram()
{
    QMutexLocker locker(&programLock());
    if (!programSlot().isEmpty())
        return programSlot();
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + helperprotocol::label();
}

void HelperClient::setHelperProgram(const QString &path)
{
    QMutexLocker locker(&programLock());
    programSlot() = path;
}

int HelperClient::replyTimeoutMs()
{
    return g_replyTimeoutMs.load();
}

void HelperClient::setReplyTimeoutMs(int ms)
{
    // Zero or negative values become 1 ms.
    g_replyTimeoutMs.store(ms > 0 ? ms : 1);
}

bool HelperClient::start(QString *error)
{
    // Any earlier helper of this client is ended first, so a client holds at most one process.
    finish();
    const QString program = helperProgram();
    // Testing for an executable before launching gives a missing helper its own message.
    if (!QFileInfo(program).isExecutable()) {
        *error = QStringLiteral("Failed to start uninstaller helper tool %1: no such program.").arg(program);
        return false;
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(program);
    // The helper's error output goes straight to this process's error output, so only its standard
    // output is read for replies.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QIODevice::ReadWrite);
    if (!m_process->waitForStarted(replyTimeoutMs())) {
        *error = QStringLiteral("Failed to start uninstaller helper tool %1: %2.")
                     .arg(program, m_process->errorString());
        finish();
        return false;
    }
    return true;
}

bool HelperClient::readLine(QByteArray *line, QString *error)
{
    // One deadline covers the whole line, however many partial reads it takes.
    const QDeadlineTimer deadline(replyTimeoutMs());
    while (!m_process->canReadLine()) {
        if (m_process->bytesAvailable() > kMaxReplyBytes) {
            *error = QStringLiteral("Invalid reply from uninstaller helper tool.");
            return false;
        }
        // After the helper exits, leftover output without a newline is returned as the line, and
        // parseReply decides whether it is valid.
        if (m_process->state() == QProcess::NotRunning) {
            if (m_process->bytesAvailable() > 0) {
                *line = m_process->readAll();
                return true;
            }
            *error = QStringLiteral("Uninstaller helper tool ended without a reply.");
            return false;
        }
        if (deadline.hasExpired()) {
            *error = QStringLiteral("No reply from uninstaller helper tool within %1 seconds.")
                         .arg(replyTimeoutMs() / 1000.0);
            return false;
        }
        // Each wait lasts the remaining time but at least 1 ms. If the helper has stopped, the
        // next round of the loop takes the NotRunning branch.
        if (!m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            // Either the helper ended (checked above on the next round) or the time is up.
            if (m_process->state() == QProcess::Running && !deadline.hasExpired())
                continue;
            if (m_process->state() == QProcess::Running) {
                *error = QStringLiteral("No reply from uninstaller helper tool within %1 seconds.")
                             .arg(replyTimeoutMs() / 1000.0);
                return false;
            }
        }
    }
    *line = m_process->readLine();
    return true;
}

bool HelperClient::send(const QByteArray &request, helperprotocol::Reply *reply, QString *error)
{
    if (!m_process || m_process->state() != QProcess::Running) {
        *error = QStringLiteral("Uninstaller helper tool is not running.");
        return false;
    }
    m_process->write(request);
    // waitForBytesWritten can return false when everything is already written, so only bytes left
    // unsent count as a failure.
    if (!m_process->waitForBytesWritten(replyTimeoutMs()) && m_process->bytesToWrite() > 0) {
        *error = QStringLiteral("Failed to send the request to uninstaller helper tool.");
        return false;
    }
    QByteArray line;
    if (!readLine(&line, error))
        return false;
    *reply = helperprotocol::parseReply(line);
    if (!reply->valid) {
        *error = QStringLiteral("Invalid reply from uninstaller helper tool.");
        return false;
    }
    return true;
}

void HelperClient::finish()
{
    if (!m_process)
        return;
    // Closing the write channel ends the helper's input. The helper then gets the full reply
    // timeout to exit before it is killed and waited on for 5 seconds more.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(replyTimeoutMs())) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

void HelperClient::abort()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // The helper is killed without closing its input first and without waiting for it to exit
        // on its own.
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_process.reset();
}

int uninstallProductLinux(const QString &productName, QString &error)
{
    HelperClient client;
    if (!client.start(&error)) {
        qWarning().noquote() << error;
        // -1 means the helper could not be started or gave no valid reply; any other failure
        // returns the helper's own code.
        return -1;
    }
    helperprotocol::Reply reply;
    if (!client.send(helperprotocol::uninstallRequest(productName), &reply, &error)) {
        qWarning().noquote() << error;
        // abort is used after a failed exchange because the helper may be stuck, and finish would
        // wait the whole timeout again.
        client.abort();
        return -1;
    }
    qDebug().noquote() << QStringLiteral("Received response from helper tool: %1.").arg(reply.error);
    // A nonzero code returns the helper's message, or a generated one, without sending the exit
    // request. The destructor then closes the helper's input and waits for it.
    if (reply.code != 0) {
        error = reply.error.isEmpty() ? QStringLiteral("uninstaller helper tool returned %1").arg(reply.code)
                                      : reply.error;
        return reply.code;
    }
    // The exit request's reply only reaches the log.
    helperprotocol::Reply exitReply;
    QString exitError;
    if (client.send(helperprotocol::exitRequest(), &exitReply, &exitError))
        qDebug().noquote() << QStringLiteral("Received response from helper tool: %1.").arg(exitReply.error);
    else
        qDebug().noquote() << exitError;
    // On success the error text is cleared, so the caller gets 0 with empty text.
    error.clear();
    return 0;
}
