/*
 * Implements the factory that creates the real install and uninstall operations; each creator
 * forwards its arguments to the matching constructor and hands the new object to the caller.
 */
#include "operations/operationfactory.h"

#include "operations/installoperation.h"
#include "operations/uninstalloperation.h"

OperationFactory::~OperationFactory() = default;

NormalOperationFactory::NormalOperationFactory() = default;

InstallOperation *NormalOperationFactory::createInstallOperation(Product *product, const QString &downloadDir,
                                                                 QObject *parent)
{
    return new InstallOperation(product, downloadDir, parent);
}

InstallOperation *NormalOperationFactory::createInstallOperation(Product *product, QObject *parent)
{
    // This overload leaves the download folder to the operation's own default.
    return new InstallOperation(product, parent);
}

UninstallOperation *NormalOperationFactory::createUninstallOperation(Product *product,
                                                                     const QString &downloadDir,
                                                                     QObject *parent)
{
    // The parent, when given, also deletes the operation together with itself.
    return new UninstallOperation(product, downloadDir, parent);
}

UninstallOperation *NormalOperationFactory::createUninstallOperation(Product *product, QObject *parent)
{
    return new UninstallOperation(product, parent);
}
