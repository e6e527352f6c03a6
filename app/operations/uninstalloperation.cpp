/*
 * Removes an installed product through the platform helper. asyncPerform trusts the helper's
 * success only when the product's folder, whether the recorded one or the one derived from the
 * product id, no longer exists. It then marks the product not installed in the settings and
 * restores the in-memory product when that save fails. Any failure leaves the settings as they
 * were and ends with status Failed.
 */
#include "operations/uninstalloperation.h"

#include "common/vorlog.h"
#include "model/product.h"
#include "operations/installoperation.h"
#include "platform/helperclient.h"

#include "environment/environment.h"

#include <QFileInfo>
#include <QStandardPaths>

QPair<bool, QString> uninstallProduct(const QFile *package, const QString &productName)
{
    Q_UNUSED(package);
    // The package is ignored on this path; only the product name reaches the helper.
    return uninstallPlatformSpecific(nullptr, productName);
}

QPair<bool, QString> uninstallPlatformSpecific(const QFile *package, QString productName)
{
    Q_UNUSED(package);
    QString error;
    // Zero from the helper means success; any other value leaves the reason in error.
    if (uninstallProductLinux(productName, error) == 0)
        return qMakePair(true, QString());
    return qMakePair(false, error);
}

UninstallOperation::UninstallOperation(Product *product, const QString &downloadDir, QObject *parent)
    : Operation(parent), m_product(product), m_downloadDir(downloadDir)
{
}

UninstallOperation::UninstallOperation(Product *product, QObject *parent)
    : UninstallOperation(product, QStandardPaths::writableLocation(QStandardPaths::CacheLocation), parent)
{
}

Product *UninstallOperation::product() const
{
    return m_product;
}

QString UninstallOperation::downloadFolder() const
{
    return m_downloadDir.absolutePath();
}

void UninstallOperation::doPerform()
{
    asyncPerform();
}

void UninstallOperation::asyncPerform()
{
    const QString name = m_product->name();
    // The package path is opened only as a parameter and never read here.
    const QString packagePath = m_downloadDir.absoluteFilePath(name + installerExtension());
    qCDebug(ViduVezuderLibrary).noquote() << "Starting to uninstall " + packagePath;
    QFile package(packagePath);
    QPair<bool, QString> result = uninstallProduct(&package, name);
    // The helper's word counts only when the product's folder is really gone.
    const QString installPath =
        m_product->installedPath().isEmpty()
            ? Environment::getProductInstallPath(QString::fromUtf8(m_product->bvxProductId()))
            : m_product->installedPath();
    if (result.first && !installPath.isEmpty() &&
        (QFileInfo::exists(installPath) || QFileInfo(installPath).isSymLink()))
        result = qMakePair(false, QStringLiteral("the product folder %1 is still there").arg(installPath));
    const Product before = *m_product;
    // setStatus is attempted only after a verified removal.
    if (result.first && !m_product->setStatus(Product::NotInstalled, true)) {
        // applyInstallState puts the product's install fields back to the snapshot taken before
        // setStatus ran.
        m_product->applyInstallState(before);
        result = qMakePair(false, QStringLiteral("the removal cannot be recorded in the settings"));
    }
    if (!result.first) {
        // The settings stay as they are: the product is still there as far as anyone knows.
        const QString text =
            QStringLiteral("Can't uninstall product ") + name + QStringLiteral(" error: ") + result.second;
        qCWarning(ViduVezuderLibrary).noquote() << text;
        setErrorString(text);
        setStatus(Failed);
        return;
    }
    qCDebug(ViduVezuderLibrary).noquote() << "Uninstallation finished for product " + name;
    setStatus(Succeeded);
}
