/*
 * Downloads a product's icon and description into the product's resource folder. Each file is
 * fetched with a blocking HttpGetOperation; the icon comes first, and the description is tried for
 * the current locale and then for en_US. A target path outside the resource folder is refused
 * before any request is made.
 */
#include "operations/productresourcedownloadoperation.h"

#include "common/vorlog.h"
#include "environment/environment.h"
#include "environment/fileutils.h"
#include "model/product.h"
#include "operations/httpgetoperation.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

bool download(const QString &address, const QString &path)
{
    QFile target(path);
    HttpGetOperation get(QUrl(address, QUrl::TolerantMode), &target);
    // Time-out 0: the call waits until the transfer itself reports.
    return performBlocking(&get, 0) == 0;
}

} // namespace

ProductResourceDownloadOperation::ProductResourceDownloadOperation(const Product &product, QObject *parent)
    : Operation(parent), m_product(&product), m_resourceUrl(product.resourceUrl().toString())
{
}

QString ProductResourceDownloadOperation::resourceFile(const QString &path) const
{
    const QString folder = Environment::productResourceLocation(m_product->name());
    if (folder.isEmpty())
        return QString();
    // Example: folder /r/P and path /r/P/icon.png give the same path back; /tmp/icon.png or
    // /r/P/sub/icon.png resolve elsewhere and give empty text.
    return FileUtils::childPath(folder, QFileInfo(path).fileName()) == QFileInfo(path).absoluteFilePath()
               ? path
               : QString();
}

void ProductResourceDownloadOperation::doPerform()
{
    // Short-circuit: the description is not fetched when the icon fails.
    const bool ok = downloadIcon() && downloadDescription();
    setStatus(ok ? Succeeded : Failed);
}

bool ProductResourceDownloadOperation::downloadIcon()
{
    const QString address = m_resourceUrl + QStringLiteral("/icon.png");
    const QString path = resourceFile(m_product->iconFile());
    if (path.isEmpty() || !download(address, path)) {
        qCWarning(ViduVezuderLibrary).noquote() << "Can't download icon file from " + address;
        return false;
    }
    return true;
}

bool ProductResourceDownloadOperation::downloadDescription()
{
    const QString path = resourceFile(m_product->descriptionFile());
    if (!path.isEmpty()) {
        // With a de_DE locale the tries are description.de_DE.txt, then description.en_US.txt;
        // with en_US the same file is tried twice.
        const QStringList locales{QLocale().name(), QStringLiteral("en_US")};
        for (const QString &locale : locales) {
            if (download(m_resourceUrl + QStringLiteral("/description.") + locale + QStringLiteral(".txt"),
                         path))
                return true;
        }
    }
    qCWarning(ViduVezuderLibrary) << "Can't download description.";
    return false;
}
