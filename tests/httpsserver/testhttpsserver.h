#pragma once

#include "testcertificates.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>

namespace vortest {

// What the server answers for one request target.
struct Route
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;         // wait this long before answering
    qint64 truncateAt = -1;  // announce the whole length, send this many body bytes, then close
    qint64 stallAt = -1;     // send this many body bytes, then nothing more; the connection stays open
    QByteArray redirectTo;   // Location header; the status should be a 3xx
    bool omitLength = false; // no Content-Length: the body ends when the connection closes
    int dripMs = 0;          // send the body one byte at a time, this long apart

    static Route ok(const QByteArray &body)
    {
        Route r;
        r.body = body;
        return r;
    }
    static Route withStatus(int status, const QByteArray &body = QByteArray())
    {
        Route r;
        r.status = status;
        r.body = body;
        return r;
    }
    static Route redirect(const QByteArray &location, int status = 302)
    {
        Route r;
        r.status = status;
        r.redirectTo = location;
        r.body = "moved";
        return r;
    }
};

struct RecordedRequest
{
    QByteArray method;
    QByteArray target;                    // path and query as sent
    QByteArray path;                      // path only
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// An HTTPS server on 127.0.0.1 with a port that the system chooses, running in its own thread.
// Requests are answered from a route table (exact target first, then the path without query;
// anything else is 404) and recorded. Each answer closes its connection.
class TestHttpsServer
{
public:
    explicit TestHttpsServer(CertKind kind = CertKind::Good);
    ~TestHttpsServer();
    TestHttpsServer(const TestHttpsServer &) = delete;
    TestHttpsServer &operator=(const TestHttpsServer &) = delete;

    bool isListening() const;
    quint16 port() const;
    // "127.0.0.1:<port>", the form of the apps-manager server override.
    QString hostPort() const;
    // https://127.0.0.1:<port> followed by the path (and query).
    QUrl url(const QString &pathAndQuery = QStringLiteral("/")) const;

    void setCertificate(CertKind kind);
    void setRoute(const QByteArray &target, const Route &route);
    void removeRoute(const QByteArray &target);
    void clearRoutes();

    QList<RecordedRequest> requests() const;
    // Number of requests received for this path (query ignored).
    int hits(const QByteArray &path) const;
    // Number of connections accepted, including those whose handshake failed.
    int connections() const;
    void clearLog();

    struct Private;

private:
    std::unique_ptr<Private> d;
};

} // namespace vortest
