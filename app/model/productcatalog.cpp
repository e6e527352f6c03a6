/*
 * Keeps the product list parsed from the cached catalog file. The constructor reads the cache, so
 * the last catalog is available before any download. sync downloads into the same file and parses
 * it again; when the download fails with a content conflict, it emits needsUpgrade. products()
 * returns a reference to the list that readCatalog clears and refills, so callers that hold it see
 * each reload.
 */
#include "productcatalog.h"

#include "environment/environment.h"
#include "model/jsonparser.h"
#include "operations/httpgetoperation.h"
#include "operations/vorlog.h"

#include <QDir>
#include <QJsonDocument>
#include <QNetworkReply>

ProductCatalog::ProductCatalog(QObject *parent) : ProductCatalog(QUrl(), QString(), parent) {}

ProductCatalog::ProductCatalog(const QUrl &url, const QString &folder, QObject *parent)
    : QObject(parent), m_url(url.isEmpty() ? Environment::productCatalogUrl() : url),
      m_folder(folder.isEmpty() ? Environment::cacheLocation() : folder),
      m_file(QDir(m_folder).absoluteFilePath(QStringLiteral("product_catalog.json")))
{
    qCDebug(ViduVezuderLibrary) << "Product Catalog URL: " << m_url;
    qCDebug(ViduVezuderLibrary) << "Product destination URL: " << m_folder;
    readCatalog();
}

bool ProductCatalog::readCatalog()
{
    qCDebug(ViduVezuderLibrary) << "reading catalog from " << m_file.fileName();
    // Without a cache file the current list is kept and false is returned.
    if (!m_file.exists())
        return false;
    // Cleared before reading: a file that exists but can't be opened or parsed leaves an empty
    // list, and the call still returns true.
    m_products.clear();
    QByteArray content;
    if (m_file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        content = m_file.readAll();
        m_file.close();
    }
    QJsonDocument doc = QJsonDocument::fromJson(content);
    const QList<Product> products = JsonParser::getProducts(doc);
    for (const Product &product : products) {
        qCDebug(ViduVezuderLibrary) << "catalog: adding product " << product.name()
                                    << product.availableVersion().toString();
        m_products.append(product);
    }
    return true;
}

const QList<Product> &ProductCatalog::products() const
{
    return m_products;
}

bool ProductCatalog::sync(unsigned int timeoutMs)
{
    HttpGetOperation download(m_url, &m_file);
    if (performBlocking(&download, timeoutMs) != Operation::Succeeded) {
        // Only this error signals the upgrade; any other failure just returns false and leaves the
        // list unchanged.
        if (download.networkError() == QNetworkReply::ContentConflictError)
            emit needsUpgrade();
        return false;
    }
    qCDebug(ViduVezuderLibrary) << "downloaded catalog";
    return readCatalog();
}
