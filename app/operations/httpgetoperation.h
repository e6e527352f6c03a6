#pragma once

#include "environment/fileutils.h"
#include "operation.h"

#include <QFileDevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

#include <memory>

// Downloads one address into a file. The body is streamed into a temporary file beside the
// target, which replaces the target only when the transfer and every write succeeded: a failed
// download leaves the previous file as it was. A link at the target's name is replaced itself,
// never written through.
class HttpGetOperation : public Operation
{
    Q_OBJECT
public:
    HttpGetOperation(const QUrl &url, QFileDevice *target, QObject *parent = nullptr);
    HttpGetOperation(const QUrl &base, const QUrl &relative, QFileDevice *target, QObject *parent = nullptr);
    // Downloads into memory: the body is in body() once the operation succeeded.
    explicit HttpGetOperation(const QUrl &url, QObject *parent = nullptr);
    ~HttpGetOperation() override;

    void doPerform() override;

    // The QNetworkReply::NetworkError of the failed transfer, 0 when none was reported.
    int networkError() const;
    // A body larger than this many bytes makes the download fail (0: no limit).
    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }
    const QByteArray &body() const { return m_body; }
    float nextLogStep() const { return m_nextLogStep; }

public slots:
    void onFinished();
    void onError(QNetworkReply::NetworkError err);
    void onProgress(qint64 bytesReceived, qint64 bytesTotal);

private slots:
    void onReadyRead();
    void onRedirected(const QUrl &url);

private:
    void fail(const QString &text);
    void discardTarget();

    QNetworkAccessManager m_manager;
    QUrl m_url;
    QFileDevice *m_target;
    float m_nextLogStep = 0.1f;
    int m_networkError = 0;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<ReplacingFile> m_file;
    QString m_abortReason;
    bool m_inMemory = false;
    QByteArray m_body;
    qint64 m_maxBytes = 0;
    qint64 m_received = 0;
};
