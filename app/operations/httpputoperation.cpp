/*
 * Implements HttpPutOperation. doPerform checks the address, the scheme, that the source device is
 * open and that the network is reachable. It then sends the device's contents, with the headers
 * stored by insertHeader, and watches the reply. onFinished reports success unless
 * transfer::finishedFailure gives a reason, and onError records the numeric error and fails.
 * Nothing is written locally, so fail() only sets the error text and the status.
 */
#include "httpputoperation.h"

#include "common/vorlog.h"
#include "transfer.h"

HttpPutOperation::HttpPutOperation(const QUrl &url, QFileDevice *source, QObject *parent)
    : Operation(parent), m_url(url), m_source(source)
{
    // Registered so the error signal's argument type can travel through queued connections.
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
}

// The relative address is resolved against the base with QUrl::resolved before the main
// constructor stores it.
HttpPutOperation::HttpPutOperation(const QUrl &base, const QUrl &relative, QFileDevice *source,
                                   QObject *parent)
    : HttpPutOperation(base.resolved(relative), source, parent)
{
}

HttpPutOperation::~HttpPutOperation()
{
    transfer::abandon(m_reply, this);
}

void HttpPutOperation::insertHeader(QNetworkRequest::KnownHeaders header, const QString &value)
{
    // Stored headers are applied to the request at each doPerform until clearHeaders removes them.
    m_headers.insert(header, value);
}

void HttpPutOperation::clearHeaders()
{
    m_headers.clear();
}

void HttpPutOperation::prepareHeaders(QNetworkRequest *request)
{
    // Each header's text is set on the request as a QVariant.
    for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it)
        request->setHeader(it.key(), QVariant(it.value()));
}

int HttpPutOperation::networkError() const
{
    return m_networkError;
}

void HttpPutOperation::doPerform()
{
    if (!m_url.isValid() || m_url.isRelative() || m_url.host().isEmpty()) {
        const QString text = QStringLiteral("HTTP PUT Failed: url is not valid: ") + m_url.toString();
        qCWarning(ViduVezuderLibrary).noquote() << text;
        setErrorString(text);
        setStatus(Failed);
        return;
    }
    if (!transfer::schemeAllowed(m_url)) {
        const QString text =
            QStringLiteral("HTTP PUT Failed: refused address (https only): ") + m_url.toString();
        qCWarning(ViduVezuderLibrary).noquote() << text;
        setErrorString(text);
        setStatus(Failed);
        return;
    }
    // The network manager reads the body straight from this device. It must already be open, and
    // this class never opens it.
    if (!m_source || !m_source->isOpen()) {
        const QString text = QStringLiteral("HTTP PUT Failed: source device file ") +
                             (m_source ? m_source->fileName() : QString()) + QStringLiteral(" is not open");
        qCWarning(ViduVezuderLibrary).noquote() << text;
        setErrorString(text);
        setStatus(Failed);
        return;
    }
    if (!transfer::networkAccessible(m_manager, m_url)) {
        const QString text = QStringLiteral("HTTP PUT Failed: network is not accessible");
        qCWarning(ViduVezuderLibrary).noquote() << text;
        setErrorString(text);
        setStatus(Failed);
        return;
    }

    QNetworkRequest request = transfer::makeRequest(m_url);
    // The body cannot be sent twice, so a redirect is never followed: it fails as non-2xx.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    prepareHeaders(&request);
    // The source device has to outlive the reply, since the body is read from it while the upload
    // runs.
    m_reply = m_manager.put(request, m_source);
    if (m_reply->error() != QNetworkReply::NoError) {
        const QString text = m_reply->errorString();
        setErrorString(text);
        qCWarning(ViduVezuderLibrary) << "Network request failed:" << text;
        setStatus(Failed);
        return;
    }
    qCDebug(ViduVezuderLibrary) << "HttpPutOperation started on " << m_url;
    connect(m_reply, &QNetworkReply::finished, this, &HttpPutOperation::onFinished);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &HttpPutOperation::onError);
    // The answer's body is not used; drain it so it is not buffered.
    connect(m_reply, &QNetworkReply::readyRead, this, [this]() {
        if (m_reply)
            m_reply->readAll();
    });
}

void HttpPutOperation::onFinished()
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
    // m_source was checked in doPerform and is read again here only for its name.
    qCDebug(ViduVezuderLibrary) << "HttpPutOperation succeeded, data sent from " << m_source->fileName();
    setStatus(Succeeded);
}

void HttpPutOperation::onError(QNetworkReply::NetworkError err)
{
    m_networkError = int(err);
    // The numeric error is kept for networkError() before the text is built and reported.
    fail(transfer::errorText(err, &m_abortReason, m_reply));
}

// Unlike the GET operation there is no target to discard, so only the error text and status
// change.
void HttpPutOperation::fail(const QString &text)
{
    setErrorString(text);
    qCWarning(ViduVezuderLibrary) << "HttpPutOperation error: " << text;
    setStatus(Failed);
}
