#pragma once

#include <QNetworkReply>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkRequest;

// Shared rules of the apps manager's HTTP transfers.
namespace transfer {

// Time after which a transfer that moves no byte is aborted (milliseconds). Default 60 s.
int stallTimeoutMs();
void setStallTimeoutMs(int ms);

// A valid absolute address with a host.
bool isAbsoluteAddress(const QUrl &url);

// https, or http for a loopback host only.
bool schemeAllowed(const QUrl &url);

// Loopback hosts always count as reachable; other hosts ask the network manager.
bool networkAccessible(QNetworkAccessManager &manager, const QUrl &url);

// The request every transfer sends: verified TLS (Qt's default configuration), the stall
// limit, and redirects left to the caller.
QNetworkRequest makeRequest(const QUrl &url);

// A redirect is followed only when it keeps the scheme, host and port of the original address.
bool redirectAllowed(const QUrl &from, const QUrl &to);

// The HTTP status of a finished reply, 0 when none was received.
int httpStatus(const QNetworkReply *reply);
bool isSuccessStatus(int status);

// Why a finished reply failed: the abort reason or the reply's error text after a transport
// error, the status for an answer other than 2xx; empty when it succeeded.
QString finishedFailure(const QNetworkReply *reply, const QString &abortReason);

// The text of a failed transfer: the reason this side gave when it aborted the reply, else the
// stall limit for a reply cancelled without a reason (kept as the reason for the later finished
// notification), else the reply's own error text.
QString failureText(QNetworkReply::NetworkError err, QString &abortReason, const QNetworkReply *reply);

// Abandons a transfer still running without letting it report to the receiver.
void abandon(QNetworkReply *reply, QObject *receiver);

} // namespace transfer
