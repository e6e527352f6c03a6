/*
 * Holds the rules shared by the HTTP transfers: which schemes and redirects are allowed, the stall
 * time-out kept in an atomic so any thread may read or change it, a standard request, and the text
 * of a failure. abandon deletes a reply after cutting it off from its receiver.
 */
#include "transfer.h"

#include "environment/environment.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <atomic>

namespace transfer {

namespace {
// Atomic because transfers on different threads read it while a setter may change it.
std::atomic<int> g_stallTimeoutMs{60000};

bool isLoopbackHost(const QString &host)
{
    return Environment::isLoopbackHost(host);
}
} // namespace

int stallTimeoutMs()
{
    return g_stallTimeoutMs.load();
}

void setStallTimeoutMs(int ms)
{
    // Zero or a negative value restores the 60 s default.
    g_stallTimeoutMs.store(ms > 0 ? ms : 60000);
}

bool schemeAllowed(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") ||
           (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}

bool networkAccessible(QNetworkAccessManager &manager, const QUrl &url)
{
    // Loopback hosts skip the manager's reachability check, which can report no network even
    // though local traffic works.
    if (isLoopbackHost(url.host()))
        return true;
    // networkAccessible is deprecated in newer Qt, so the warning is silenced just for this call.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return manager.networkAccessible() != QNetworkAccessManager::NotAccessible;
    QT_WARNING_POP
}

QNetworkRequest makeRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    // With this policy Qt stops at each redirect and waits for the caller to allow it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(stallTimeoutMs());
    return request;
}

bool redirectAllowed(const QUrl &from, const QUrl &to)
{
    const QString scheme = from.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return to.isValid() && to.scheme().toLower() == scheme &&
           to.host().compare(from.host(), Qt::CaseInsensitive) == 0 &&
           to.port(defaultPort) == from.port(defaultPort);
}

int httpStatus(const QNetworkReply *reply)
{
    // toInt of a missing attribute gives 0.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString finishedFailure(const QNetworkReply *reply, const QString &abortReason)
{
    if (reply->error() != QNetworkReply::NoError)
        return abortReason.isEmpty() ? reply->errorString() : abortReason;
    const int status = httpStatus(reply);
    // Example: a 404 answer gives "The server answered with HTTP status 404".
    if (status < 200 || status >= 300)
        return QStringLiteral("The server answered with HTTP status %1").arg(status);
    return QString();
}

QString errorText(QNetworkReply::NetworkError err, QString *abortReason, const QNetworkReply *reply)
{
    QString text = *abortReason;
    if (text.isEmpty() && err == QNetworkReply::OperationCanceledError) {
        // Nothing here aborts without a reason, so this is the stall limit.
        text = QStringLiteral("The transfer stalled: no data for %1 s").arg(stallTimeoutMs() / 1000.0);
        *abortReason = text;
    }
    if (text.isEmpty() && reply)
        text = reply->errorString();
    return text;
}

void abandon(QNetworkReply *reply, QObject *receiver)
{
    if (!reply)
        return;
    // The receiver is disconnected first so that deleting a running reply sends it no signals.
    reply->disconnect(receiver);
    delete reply;
}

} // namespace transfer
