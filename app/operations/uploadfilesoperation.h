#pragma once

#include "operation.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMap>
#include <QNetworkRequest>
#include <QPair>
#include <QString>

class HttpPutOperation;
class QFile;

// Sends every file of a folder to one address (one PUT per file), deletes each file that was
// sent, then deletes files older than a number of months.
class UploadFilesOperation : public Operation
{
    Q_OBJECT
public:
    UploadFilesOperation(const QString &folder, const QString &url, QObject *parent = nullptr);

    void setAbort(bool abort);
    bool getAbort() const;
    void setDeleteMonths(unsigned int months);

    void setContentTypeHeader(const QString &value);
    void clearContentHeaders();
    void prepareNetworkHeaders(HttpPutOperation *put);

    bool isFileOld(QFileInfo &file);
    // The same rule against a given current time (UTC).
    bool isFileOld(QFileInfo &file, const QDateTime &nowUtc) const;
    QPair<bool, QString> uploadFile(QFile *file);
    void deleteOldFiles();

    void doPerform() override;

private:
    QString m_folder;
    QString m_url;
    bool m_abort = true;
    unsigned int m_deleteMonths = 1;
    QMap<QNetworkRequest::KnownHeaders, QString> m_contentHeaders;
};
