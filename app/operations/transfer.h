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

// Why a finished reply failed: the transfer's abort reason or error, or a status outside 2xx. Empty
// text when it succeeded.
QString finishedFailure(const QNetworkReply *reply, const QString &abortReason);

// The text of a transfer error: the reason given when the transfer was aborted on purpose, the stall
// limit for an abort without a reason (kept as the abort reason from then on), else the reply's text.
QString errorText(QNetworkReply::NetworkError err, QString *abortReason, const QNetworkReply *reply);

// Deletes a reply that may still be running, without letting it report to receiver.
void abandon(QNetworkReply *reply, QObject *receiver);

} // namespace transfer
