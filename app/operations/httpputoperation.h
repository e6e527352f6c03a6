/*
 * Declares an Operation that uploads an open file device's contents to one address with HTTP PUT,
 * given either a full address or a base plus a relative address. Headers are collected with
 * insertHeader and written into a request by prepareHeaders. The reply's completion and errors
 * arrive through the onFinished and onError slots.
 */
#pragma once

#include "operation.h"

#include <QFileDevice>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

// Sends the contents of an open file to one address with HTTP PUT.
class HttpPutOperation : public Operation
{
    Q_OBJECT
public:
    HttpPutOperation(const QUrl &url, QFileDevice *source, QObject *parent = nullptr);
    HttpPutOperation(const QUrl &base, const QUrl &relative, QFileDevice *source, QObject *parent = nullptr);
    ~HttpPutOperation() override;

    void insertHeader(QNetworkRequest::KnownHeaders header, const QString &value);
    void clearHeaders();
    void prepareHeaders(QNetworkRequest *request);

    void doPerform() override;

    int networkError() const;

public slots:
    void onFinished();
    void onError(QNetworkReply::NetworkError err);

private:
    void fail(const QString &text);

    QNetworkAccessManager m_manager;
    QUrl m_url;
    QFileDevice *m_source;
    // A map, so each known header holds one value at most.
    QMap<QNetworkRequest::KnownHeaders, QString> m_headers;
    int m_networkError = 0;
    // QPointer turns null once the reply object is deleted, so a stale reply is never dereferenced
    // through it.
    QPointer<QNetworkReply> m_reply;
    QString m_abortReason;
};
