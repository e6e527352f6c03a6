/*
 * Holds the product list read from a cached JSON file and refreshed from a server. The constructor
 * reads the cache. sync downloads into memory and refuses answers that fail catalogProblem or
 * JsonParser's newer-format check; otherwise it writes the cache and rebuilds the list through
 * setProducts. When sync refuses or fails, both the cache and the list stay as they were.
 */
#include "productcatalog.h"

#include "common/vorlog.h"
#include "environment/environment.h"
#include "environment/fileutils.h"
#include "model/jsonparser.h"
#include "operations/httpgetoperation.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

ProductCatalog::ProductCatalog(QObject *parent) : ProductCatalog(QUrl(), QString(), parent) {}

ProductCatalog::ProductCatalog(const QUrl &url, const QString &folder, QObject *parent)
    : QObject(parent), m_url(url.isEmpty() ? Environment::productCatalogUrl() : url),
      m_folder(folder.isEmpty() ? Environment::cacheLocation() : folder),
      m_file(QDir(m_folder).absoluteFilePath(QStringLiteral("product_catalog.json")))
{
    qCDebug(ViduVezuderLibrary) << "Product Catalog URL: " << m_url;
    qCDebug(ViduVezuderLibrary) << "Product destination URL: " << m_folder;
    // The cache is read at once, so products() is usable before any sync.
    readCatalog();
}

bool ProductCatalog::readCatalog()
{
    qCDebug(ViduVezuderLibrary) << "reading catalog from " << m_file.fileName();
    if (!m_file.exists())
        return false;
    QByteArray content;
    // For an oversized cache, content stays empty and setProducts still runs and clears the list.
    // The method still returns true because the file exists.
    if (m_file.size() > MaxCatalogBytes) {
        qCWarning(ViduVezuderLibrary)
            << "catalog: the cached catalog is larger than" << MaxCatalogBytes << "bytes";
    } else if (m_file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        content = m_file.readAll();
        m_file.close();
    }
    setProducts(content);
    return true;
}

void ProductCatalog::setProducts(const QByteArray &content)
{
    // The list is cleared before parsing, so unparseable content leaves no products.
    m_products.clear();
    QJsonDocument doc = QJsonDocument::fromJson(content);
    const QList<Product> products = JsonParser::getProducts(doc);
    for (const Product &product : products) {
        qCDebug(ViduVezuderLibrary) << "catalog: adding product " << product.name()
                                    << product.availableVersion().toString();
        m_products.append(product);
    }
}

const QList<Product> &ProductCatalog::products() const
{
    return m_products;
}

QString ProductCatalog::catalogProblem(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // Example: an empty or truncated body fails here and the error text reports the offset.
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("not JSON: %1 at %2").arg(error.errorString()).arg(error.offset);
    // doc.object() is empty for a JSON array, so root is undefined in that case and the next check
    // reports it.
    const QJsonValue root = doc.object().value(QStringLiteral("ProductCatalog"));
    if (!doc.isObject() || !root.isObject())
        return QStringLiteral("no \"ProductCatalog\" object");
    const QJsonValue products = root.toObject().value(QStringLiteral("Products"));
    if (!products.isArray())
        return QStringLiteral("no \"Products\" array");
    const QJsonArray list = products.toArray();
    for (const QJsonValue &entry : list) {
        // A single non-object entry refuses the whole answer.
        if (!entry.isObject())
            return QStringLiteral("a product entry is not an object");
    }
    return QString();
}

bool ProductCatalog::sync(unsigned int timeoutMs)
{
    HttpGetOperation download(m_url);
    download.setMaxBytes(MaxCatalogBytes);
    // A timeoutMs of 0 selects DefaultTimeoutMs, which is 60000 ms.
    if (performBlocking(&download, timeoutMs ? timeoutMs : DefaultTimeoutMs) != Operation::Succeeded) {
        // A content-conflict answer signals needsUpgrade. Any status other than Failed is logged
        // as an answer that did not arrive complete in time.
        if (download.networkError() == QNetworkReply::ContentConflictError)
            emit needsUpgrade();
        else if (download.status() != Operation::Failed)
            qCWarning(ViduVezuderLibrary) << "catalog: no complete answer within the time limit";
        return false;
    }
    qCDebug(ViduVezuderLibrary) << "downloaded catalog";
    // Only a catalog replaces the cache: an error page or a cut-short answer keeps the last one.
    const QString problem = catalogProblem(download.body());
    if (!problem.isEmpty()) {
        qCWarning(ViduVezuderLibrary).noquote() << "catalog: the server's answer is refused:" << problem;
        return false;
    }
    // A catalog of a format this manager does not read lists no product; it is refused like a
    // broken answer, so the installed products stay listed, also offline from the cache.
    if (JsonParser::isNewerFormat(QJsonDocument::fromJson(download.body()),
                                  QStringLiteral("ProductCatalog"))) {
        qCWarning(ViduVezuderLibrary) << "ViduVezuder supposed to be up to date";
        return false;
    }
    QString cacheError;
    // A failed cache write is only logged. The list is still updated and sync returns true, so
    // this run uses the new catalog even though the cache keeps the old one.
    if (!FileUtils::replaceFile(m_file.fileName(), download.body(), &cacheError))
        qCWarning(ViduVezuderLibrary) << "catalog: the cache can't be written:" << cacheError;
    setProducts(download.body());
    return true;
}
