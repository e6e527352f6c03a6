#pragma once

#include <QObject>
#include <QString>

class InstallOperation;
class Product;
class UninstallOperation;

// Makes the install and uninstall operations of a product tile. Every creator returns a new
// operation that the caller owns; the product must outlive it.
class OperationFactory
{
public:
    virtual ~OperationFactory();
    virtual InstallOperation *createInstallOperation(Product *product, const QString &downloadDir,
                                                     QObject *parent) = 0;
    virtual InstallOperation *createInstallOperation(Product *product, QObject *parent) = 0;
    virtual UninstallOperation *createUninstallOperation(Product *product, const QString &downloadDir,
                                                         QObject *parent) = 0;
    virtual UninstallOperation *createUninstallOperation(Product *product, QObject *parent) = 0;
};

// The factory of the apps manager: the real operations.
class NormalOperationFactory : public OperationFactory
{
public:
    NormalOperationFactory();
    InstallOperation *createInstallOperation(Product *product, const QString &downloadDir,
                                             QObject *parent) override;
    InstallOperation *createInstallOperation(Product *product, QObject *parent) override;
    UninstallOperation *createUninstallOperation(Product *product, const QString &downloadDir,
                                                 QObject *parent) override;
    UninstallOperation *createUninstallOperation(Product *product, QObject *parent) override;
};
