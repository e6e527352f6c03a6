#pragma once

#include "model/product.h"

#include <QFile>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

// The list of products offered to this manager: downloaded from the apps-manager server and
// kept in the cache folder as "product_catalog.json", so the last catalog is known offline.
// Lives on the GUI thread.
class ProductCatalog : public QObject
{
    Q_OBJECT
public:
    explicit ProductCatalog(QObject *parent = nullptr);
    ProductCatalog(const QUrl &url, const QString &folder, QObject *parent = nullptr);

    // Largest catalog that is accepted, from the server or the cache.
    static constexpr qint64 MaxCatalogBytes = 4 * 1024 * 1024;
    // Time limit of a whole catalog transfer when the caller gives none.
    static constexpr unsigned int DefaultTimeoutMs = 60000;

    // Reads the cached catalog; false when there is none.
    bool readCatalog();
    const QList<Product> &products() const;
    // Downloads the catalog into memory and checks it; only a sound catalog replaces the cache
    // (atomically) and the product list. timeoutMs limits the whole transfer (0: the default).
    bool sync(unsigned int timeoutMs = 0);

    // Why body is not a product catalog, or empty text when it is one: a JSON object whose
    // "ProductCatalog" is an object with a "Products" array of objects.
    static QString catalogProblem(const QByteArray &body);

signals:
    // The server refused this manager version.
    void needsUpgrade();

private:
    void setProducts(const QByteArray &content);

    QUrl m_url;
    QString m_folder;
    QFile m_file;
    QList<Product> m_products;
};
