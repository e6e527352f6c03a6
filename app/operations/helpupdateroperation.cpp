/*
 * Checks each installed product's help server for a newer help bundle and downloads it into that
 * product's help folder. doPerform clears m_fetchFailed before each fetch and collects the names
 * of products for which fetch set it. fetch reads the number on the first line of version.txt and
 * compares it with the product's help version. Only when that number is greater does it download
 * "<number>.rcc". Both downloads are HttpGetOperations run through performBlocking.
 */
#include "operations/helpupdateroperation.h"

#include "common/vorlog.h"
#include "environment/environment.h"
#include "operations/httpgetoperation.h"

#include <QFile>
#include <QTemporaryFile>

HelpUpdaterOperation::HelpUpdaterOperation(const QList<Product> &products, QObject *parent)
    : Operation(parent), m_products(products)
{
}

bool HelpUpdaterOperation::parseVersion(const QByteArray &content, int *number)
{
    // Example: "7\nnotes" gives the line "7" and the number 7. Text without a newline is taken
    // whole.
    const int end = content.indexOf('\n');
    const QByteArray line = end < 0 ? content : content.left(end);
    bool ok = false;
    const int n = line.toInt(&ok, 10);
    // number is left untouched when the line holds no integer.
    if (ok)
        *number = n;
    return ok;
}

void HelpUpdaterOperation::doPerform()
{
    QStringList failed;
    for (const Product &product : qAsConst(m_products)) {
        if (product.status() != Product::Installed)
            continue;
        // fetch's return value only says whether a bundle was downloaded. A failure is read from
        // this flag instead, so it is reset for each product.
        m_fetchFailed = false;
        fetch(product);
        if (m_fetchFailed)
            failed.append(product.name());
    }
    if (failed.isEmpty()) {
        setStatus(Succeeded);
        return;
    }
    setErrorString(QStringLiteral("Can't update help for ") + failed.join(QStringLiteral(", ")));
    setStatus(Failed);
}

bool HelpUpdaterOperation::fetch(const Product &product)
{
    // A product without a help address has no help to keep current.
    if (product.helpUrl().isEmpty())
        return false;
    // The bundles go into the product's own help folder, or nowhere.
    const QString folder = Environment::productHelpLocation(product.name());
    if (folder.isEmpty()) {
        qCWarning(ViduVezuderLibrary).noquote() << "No help folder for product " + product.name();
        m_fetchFailed = true;
        return false;
    }
    const QString helpAddress = product.helpUrl().toString();
    const QUrl versionUrl(helpAddress + QStringLiteral("/version.txt"), QUrl::TolerantMode);

    // The download replaces the file by name, so the version text is read back by name.
    QTemporaryFile versionFile;
    if (!versionFile.open()) {
        qCWarning(ViduVezuderLibrary).noquote()
            << "Can't download help versions from " + versionUrl.toString();
        m_fetchFailed = true;
        return false;
    }
    // Closed so the download can replace it by name. fileName() still names the file for the
    // read-back below.
    versionFile.close();
    {
        HttpGetOperation download(versionUrl, &versionFile);
        if (performBlocking(&download, 0) != 0) {
            qCWarning(ViduVezuderLibrary).noquote()
                << "Can't download help versions from " + versionUrl.toString();
            m_fetchFailed = true;
            return false;
        }
    }
    QFile downloaded(versionFile.fileName());
    int number = 0;
    if (!downloaded.open(QIODevice::ReadOnly) || !parseVersion(downloaded.readAll(), &number)) {
        qCWarning(ViduVezuderLibrary).noquote() << "no number in version file for product " + product.name();
        m_fetchFailed = true;
        return false;
    }
    downloaded.close();
    // An equal or lower number means the user already has that bundle, which is not a failure.
    if (number <= product.helpVersion())
        return false;

    // Example: version.txt holding "12" fetches 12.rcc from the help address into the product's
    // help folder as 12.rcc.
    const QString fileName = QString::number(number) + QStringLiteral(".rcc");
    const QUrl remote(helpAddress + QLatin1Char('/') + fileName, QUrl::TolerantMode);
    // Never opened here. HttpGetOperation uses only its file name.
    QFile target(folder + QLatin1Char('/') + fileName);
    HttpGetOperation download(remote, &target);
    if (performBlocking(&download, 0) != 0) {
        qCWarning(ViduVezuderLibrary).noquote() << "Can't download help versions from " + remote.toString();
        m_fetchFailed = true;
        return false;
    }
    return true;
}
