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

    // Reads the cached catalog; false when there is none.
    bool readCatalog();
    const QList<Product> &products() const;
    // Downloads the catalog (the cache changes only when the download succeeded) and reads it.
    // timeoutMs limits the whole transfer (0: none); a start-up that holds the start-up lock
    // passes a limit.
    bool sync(unsigned int timeoutMs = 0);

signals:
    // The server refused this manager version.
    void needsUpgrade();

private:
    QUrl m_url;
    QString m_folder;
    QFile m_file;
    QList<Product> m_products;
};
