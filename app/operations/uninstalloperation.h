#pragma once

#include "operations/operation.h"

#include <QDir>
#include <QFile>
#include <QPair>
#include <QString>

class Product;

// Removes one installed product through the uninstaller helper and, when the helper reports
// success, marks the product as not installed (which removes its settings group).
class UninstallOperation : public Operation
{
    Q_OBJECT
public:
    UninstallOperation(Product *product, const QString &downloadDir, QObject *parent = nullptr);
    explicit UninstallOperation(Product *product, QObject *parent = nullptr);

    Product *product() const;
    // Folder that holds the installer package.
    QString downloadFolder() const;

    void doPerform() override;
    // The whole removal, synchronously on the calling thread (never the GUI thread: it waits for
    // the helper).
    void asyncPerform();

private:
    Product *m_product;
    QDir m_downloadDir;
};

// (true, empty text) when the helper removed the product; (false, the reason) otherwise. The
// package is not used.
QPair<bool, QString> uninstallProduct(const QFile *package, const QString &productName);
QPair<bool, QString> uninstallPlatformSpecific(const QFile *package, QString productName);
