/*
 * Uploads the regular files of one folder, each with a blocking HTTP PUT through HttpPutOperation,
 * deletes each file whose upload succeeded, and then prunes files last modified more than
 * m_deleteMonths months ago. doPerform drives the run: it sets the JSON content type and calls
 * uploadFile for each file. uploadFile applies the stored headers through prepareNetworkHeaders.
 * When m_abort is set, the first failed upload stops the loop and fails the operation; otherwise
 * failures are only logged and the result stays Succeeded.
 */
#include "uploadfilesoperation.h"

#include "common/vorlog.h"
#include "httpputoperation.h"

#include <QDir>
#include <QFile>
#include <QUrl>

UploadFilesOperation::UploadFilesOperation(const QString &folder, const QString &url, QObject *parent)
    : Operation(parent), m_folder(folder), m_url(url)
{
}

void UploadFilesOperation::setAbort(bool abort)
{
    m_abort = abort;
}

bool UploadFilesOperation::getAbort() const
{
    return m_abort;
}

void UploadFilesOperation::setDeleteMonths(unsigned int months)
{
    m_deleteMonths = months;
}

void UploadFilesOperation::setContentTypeHeader(const QString &value)
{
    // QMap::insert replaces any earlier value for the same header, so calling this again keeps a
    // single Content-Type.
    m_contentHeaders.insert(QNetworkRequest::ContentTypeHeader, value);
}

void UploadFilesOperation::clearContentHeaders()
{
    m_contentHeaders.clear();
}

void UploadFilesOperation::prepareNetworkHeaders(HttpPutOperation *put)
{
    for (auto it = m_contentHeaders.cbegin(); it != m_contentHeaders.cend(); ++it)
        put->insertHeader(it.key(), it.value());
}

bool UploadFilesOperation::isFileOld(QFileInfo &file)
{
    return isFileOld(file, QDateTime::currentDateTimeUtc());
}

bool UploadFilesOperation::isFileOld(QFileInfo &file, const QDateTime &nowUtc) const
{
    // The month count is capped at 120000 so that converting a large unsigned value to int cannot
    // turn negative. With the default of 1, a file modified more than one month before now is old;
    // with 0, any file modified before now is old.
    const int months = int(qMin<unsigned int>(m_deleteMonths, 12u * 10000u));
    return file.lastModified().toUTC().addMonths(months) < nowUtc;
}

QPair<bool, QString> UploadFilesOperation::uploadFile(QFile *file)
{
    const QString path = file->fileName();
    // The PUT is built around the still-closed file; the file is opened only after the headers are
    // set and is closed as soon as the blocking wait returns.
    HttpPutOperation put(QUrl(m_url, QUrl::TolerantMode), file);
    prepareNetworkHeaders(&put);
    if (!file->open(QIODevice::ReadOnly)) {
        qCWarning(ViduVezuderLibrary).noquote()
            << "Failed to upload file " + path + " error: " + file->errorString();
        return qMakePair(false, QStringLiteral("Failed to upload file ") + path);
    }
    // Any result other than Succeeded counts as a failed upload and is logged with the network
    // error code.
    const int result = performBlocking(&put, 12000000);
    file->close();
    if (result == Succeeded)
        return qMakePair(true, QString());
    qCWarning(ViduVezuderLibrary).noquote()
        << "Failed to upload file " + path + " error: " + QString::number(put.networkError());
    return qMakePair(false, QStringLiteral("Failed to upload file ") + path);
}

void UploadFilesOperation::deleteOldFiles()
{
    // The listing includes "." and ".." and subfolders; the isFile test below skips them, and only
    // regular files are counted in the summary.
    const QFileInfoList entries = QDir(m_folder).entryInfoList();
    if (entries.isEmpty())
        return;
    int files = 0;
    int deleted = 0;
    for (QFileInfo entry : entries) {
        if (!entry.isFile()) {
            qCDebug(ViduVezuderLibrary).noquote() << "Ignoring path " + entry.fileName() + " not a file";
            continue;
        }
        ++files;
        if (!isFileOld(entry))
            continue;
        // A file that cannot be removed is only logged, and it is tried again on the next run.
        if (QFile::remove(entry.absoluteFilePath()))
            ++deleted;
        else
            qCWarning(ViduVezuderLibrary).noquote()
                << "Upload files: cleaning file " + entry.absoluteFilePath() + " failed";
    }
    qCDebug(ViduVezuderLibrary).noquote()
        << QStringLiteral("Upload Files: cleaned files %1 out of %2 file").arg(deleted).arg(files);
}

void UploadFilesOperation::doPerform()
{
    if (!QDir(m_folder).exists()) {
        setErrorString(QStringLiteral("Failed to find directory ") + m_folder);
        setStatus(Failed);
        return;
    }
    const QFileInfoList entries = QDir(m_folder).entryInfoList();
    if (entries.isEmpty()) {
        qCDebug(ViduVezuderLibrary).noquote() << "Directory " + m_folder + " is empty";
        setStatus(Succeeded);
        return;
    }
    // The type is set on every run, and the insert keeps it to one header, so every PUT of this
    // operation carries JSON as its content type.
    setContentTypeHeader(QStringLiteral("application/json"));
    Result result = Succeeded;
    qCDebug(ViduVezuderLibrary).noquote() << "Uploading files from " + m_folder + " to " + m_url;
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (!entry.isFile()) {
            qCDebug(ViduVezuderLibrary).noquote() << "Ignoring path " + entry.fileName() + " not a file";
            continue;
        }
        QFile file(path);
        qCDebug(ViduVezuderLibrary).noquote() << "Uploading file " + path + " to " + m_url;
        const QPair<bool, QString> sent = uploadFile(&file);
        if (sent.first) {
            qCDebug(ViduVezuderLibrary).noquote() << "Uploading file " + path + " done";
            // A file is removed only after its upload succeeded. If the removal fails, the file
            // stays in the folder and is uploaded again on the next run.
            if (!file.remove())
                qCWarning(ViduVezuderLibrary).noquote()
                    << "Upload files: removing sent file " + path + " failed: " + file.errorString();
        } else if (m_abort) {
            // With abort on, the first failed upload ends the loop, and the files after it are not
            // tried.
            setErrorString(QStringLiteral("Upload Files: ") + sent.second);
            result = Failed;
            break;
        } else {
            qCDebug(ViduVezuderLibrary).noquote() << "Uploading file " + path + " failed: " + sent.second;
        }
    }
    // Pruning also runs after an aborted loop, so old files that failed to upload are deleted too.
    deleteOldFiles();
    setStatus(result);
}
