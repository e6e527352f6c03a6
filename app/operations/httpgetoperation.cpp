/*
 * Implements HttpGetOperation. doPerform checks the address, scheme, target and network, then
 * either opens a ReplacingFile for the target or prepares the in-memory body, and starts a GET
 * with the reply's signals connected. onReadyRead appends chunks of a successful answer while
 * enforcing m_maxBytes, and onRedirected vets each redirect. onFinished drains the rest and
 * commits the file. Every failure goes through fail(), which discards the uncommitted file and the
 * body. m_abortReason holds why this class aborted a reply, so the finish and error handlers
 * report that reason.
 */
#include "httpgetoperation.h"

#include "common/vorlog.h"
#include "transfer.h"

#include <QMetaType>
#include <QNetworkRequest>

namespace {
bool isSuccess(int status)
{
    // 200 to 299 only: 204 passes, while 304 and 404 don't.
    return status >= 200 && status < 300;
}
} // namespace

HttpGetOperation::HttpGetOperation(const QUrl &url, QFileDevice *target, QObject *parent)
    : Operation(parent), m_url(url), m_target(target)
{
    // Registered so the error signal's argument type can travel through queued connections.
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
}

HttpGetOperation::HttpGetOperation(const QUrl &base, const QUrl &relative, QFileDevice *target,
                                   QObject *parent)
    : HttpGetOperation(base.resolved(relative), target, parent)
{
}

HttpGetOperation::HttpGetOperation(const QUrl &url, QObject *parent)
    : HttpGetOperation(url, static_cast<QFileDevice *>(nullptr), parent)
{
    // Set after delegation, since the delegated constructor leaves it false. doPerform then
    // requires no target.
    m_inMemory = true;
}

HttpGetOperation::~HttpGetOperation()
{
    // Abandon a transfer still running without reporting into a half-destroyed object.
    transfer::abandon(m_reply, this);
}

int HttpGetOperation::networkError() const
{
    return m_networkError;
}

void HttpGetOperation::doPerform()
{
    if (!m_url.isValid() || m_url.isRelative() || m_url.host().isEmpty()) {
        setErrorString(QStringLiteral("Invalid address: %1").arg(m_url.toString()));
        setStatus(Failed);
        return;
    }
    if (!transfer::schemeAllowed(m_url)) {
        fail(QStringLiteral("Refused address (https only): %1").arg(m_url.toString()));
        return;
    }
    if (!m_inMemory && (!m_target || m_target->fileName().isEmpty())) {
        fail(QStringLiteral("HttpGetOperation has no target file"));
        return;
    }
    if (!transfer::networkAccessible(m_manager, m_url)) {
        setErrorString(QStringLiteral("The network is not accessible"));
        setStatus(Failed);
        return;
    }
    // Reset so a repeated perform starts with an empty body and a zero byte count.
    m_body.clear();
    m_received = 0;
    if (!m_inMemory)
        m_file = std::make_unique<ReplacingFile>(m_target->fileName());
    // A replacing file that didn't open is dropped before failing, and its error text is copied
    // first.
    if (m_file && !m_file->isOpen()) {
        const QString text =
            QStringLiteral("Cannot write %1: %2").arg(m_target->fileName(), m_file->errorString());
        m_file.reset();
        fail(text);
        return;
    }

    m_reply = m_manager.get(transfer::makeRequest(m_url));
    // A reply may carry an error at once. The handlers are not connected yet, so the failure is
    // reported here.
    if (m_reply->error() != QNetworkReply::NoError) {
        const QString text = m_reply->errorString();
        discardTarget();
        setErrorString(text);
        qCWarning(ViduVezuderLibrary) << "Network request failed:" << text;
        setStatus(Failed);
        return;
    }

    m_nextLogStep = 0.1f;
    qCDebug(ViduVezuderLibrary) << "HttpGetOperation started on " << m_url;
    connect(m_reply, &QNetworkReply::finished, this, &HttpGetOperation::onFinished);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &HttpGetOperation::onProgress);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &HttpGetOperation::onError);
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpGetOperation::onReadyRead);
    connect(m_reply, &QNetworkReply::redirected, this, &HttpGetOperation::onRedirected);
}

void HttpGetOperation::onReadyRead()
{
    if (!m_reply)
        return;
    const QByteArray chunk = m_reply->readAll();
    // Only the body of a successful answer reaches the file; error pages are dropped.
    if ((!m_file && !m_inMemory) || !isSuccess(transfer::httpStatus(m_reply)))
        return;
    m_received += chunk.size();
    // Example: with a limit of 1000, chunks of 600 and 500 reach 1100 and abort. m_body is emptied
    // so no partial body is left in body().
    if (m_maxBytes > 0 && m_received > m_maxBytes) {
        m_abortReason = QStringLiteral("The answer is larger than %1 bytes").arg(m_maxBytes);
        m_body.clear();
        m_reply->abort();
        return;
    }
    if (m_inMemory) {
        m_body += chunk;
        return;
    }
    // A failed write aborts the reply. The reason kept here is reported once the reply finishes or
    // errors.
    if (!m_file->write(chunk)) {
        m_abortReason = QStringLiteral("Cannot write %1: %2").arg(m_file->target(), m_file->errorString());
        m_reply->abort();
    }
}

void HttpGetOperation::onRedirected(const QUrl &url)
{
    if (!m_reply)
        return;
    if (transfer::redirectAllowed(m_url, url)) {
        // Emitting the reply's redirectAllowed signal lets it continue to the new address. A
        // refused redirect is aborted with the reason kept instead.
        emit m_reply->redirectAllowed();
        return;
    }
    m_abortReason = QStringLiteral("Refused redirect to %1").arg(url.toString());
    qCWarning(ViduVezuderLibrary) << "HttpGetOperation:" << m_abortReason;
    m_reply->abort();
}

void HttpGetOperation::onFinished()
{
    // sender() is null when this is called directly, in which case the stored reply is used.
    QNetworkReply *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        reply = m_reply;
    if (!reply)
        return;
    const QString failure = transfer::finishedFailure(reply, m_abortReason);
    if (!failure.isEmpty()) {
        fail(failure);
        return;
    }
    // Reads any body still buffered, which may itself set m_abortReason through the size limit or
    // a failed write.
    onReadyRead();
    if (m_inMemory) {
        if (!m_abortReason.isEmpty()) {
            fail(m_abortReason);
            return;
        }
        qCDebug(ViduVezuderLibrary) << "HttpGetOperation succeeded," << m_body.size() << "bytes received";
        setStatus(Succeeded);
        return;
    }
    // m_file is already gone when fail() ran earlier, for example from onError.
    if (!m_file) {
        fail(m_abortReason.isEmpty() ? QStringLiteral("The download was abandoned") : m_abortReason);
        return;
    }
    const QString fileName = m_target->fileName();
    // The short-circuit skips commit once a reason is set, so the target is replaced only when
    // nothing failed. A kept abort reason takes precedence over the commit's error text.
    if (!m_abortReason.isEmpty() || !m_file->commit()) {
        const QString text = m_abortReason.isEmpty()
                                 ? QStringLiteral("Cannot write %1: %2").arg(fileName, m_file->errorString())
                                 : m_abortReason;
        m_file.reset();
        fail(text);
        return;
    }
    m_file.reset();
    qCDebug(ViduVezuderLibrary) << "HttpGetOperation succeeded, result written to " << fileName;
    setStatus(Succeeded);
}

void HttpGetOperation::onError(QNetworkReply::NetworkError err)
{
    // Kept for networkError(); fail() then clears the file and the body.
    m_networkError = int(err);
    fail(transfer::errorText(err, &m_abortReason, m_reply));
}

void HttpGetOperation::onProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    // Without a known size there is no fraction to report.
    if (bytesTotal <= 0 || bytesReceived < 0)
        return;
    // Clamped at 1, since the received count may exceed the announced total. For example, 250 of
    // 1000 gives 0.25.
    const float fraction = float(qMin(1.0, double(bytesReceived) / double(bytesTotal)));
    setProgress(fraction);
    // Logs at most once per event. A jump from 0.05 to 0.35 logs once and moves the step only to
    // 0.2, so the next event at or above 0.2 logs again.
    if (fraction >= m_nextLogStep) {
        m_nextLogStep += 0.1f;
        qCDebug(ViduVezuderLibrary) << "  downloading" << fraction << bytesReceived;
    }
}

void HttpGetOperation::discardTarget()
{
    // Destroying an uncommitted replacing file removes its temporary file; the target stays as it was.
    m_file.reset();
    // Cleared too, so body() is empty after any failure.
    m_body.clear();
}

void HttpGetOperation::fail(const QString &text)
{
    discardTarget();
    setErrorString(text);
    qCWarning(ViduVezuderLibrary) << "HttpGetOperation error: " << text;
    setStatus(Failed);
}
