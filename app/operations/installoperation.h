#pragma once

#include "operations/operation.h"

#include <QDir>
#include <QFile>
#include <QPair>
#include <QString>
#include <QUrl>

class Product;

// Installs or updates one product of the catalog: reuses a cached installer package whose checksum
// equals the catalog's, otherwise downloads the package for the machine's architecture; checks
// the package against the catalog checksum, runs the system installer, deletes the package and
// records the installation in the product.
class InstallOperation : public Operation
{
    Q_OBJECT
public:
    InstallOperation(Product *product, const QString &downloadDir, QObject *parent = nullptr);
    explicit InstallOperation(Product *product, QObject *parent = nullptr);

    Product *product() const;
    // Folder that holds the installer package.
    QString downloadFolder() const;

    void doPerform() override;
    // The whole installation, synchronously on the calling thread.
    void asyncPerform();

public slots:
    void onProgress(float percent);

private:
    QUrl installerUrl() const;
    void fail(const QString &text);

    Product *m_product;
    QDir m_downloadDir;
};

// File name extension of installer packages: a gzip-compressed tar archive on Linux.
QString installerExtension();

// Runs the system installer on the package and waits for it: (true, empty text) when it succeeded,
// (false, the reason) otherwise.
QPair<bool, QString> installProduct(const QFile *package);
QPair<bool, QString> installPlatformSpecific(const QFile *package);

// The installer address for the machine: the architecture of the installed engine library (when the
// product is installed) names it, else the processor vendor does. "x86_64" and "Intel" pick url,
// "arm64" and anything else url2, or url when url2 is empty.
QUrl chooseInstallerUrl(bool installed, const QString &probeText, const QString &vendor, const QUrl &url,
                        const QUrl &url2);

// SHA-1 of the file's contents in lower-case hexadecimal; empty text when it cannot be read.
QString fileSha1(const QString &path);
