#pragma once

#include "model/product.h"
#include "operations/operation.h"

#include <QList>
#include <QStringList>

// Keeps the help bundles of the installed products current: downloads bundle n when the server's
// "version.txt" names an n greater than the newest bundle the user has.
class HelpUpdaterOperation : public Operation
{
    Q_OBJECT
public:
    explicit HelpUpdaterOperation(const QList<Product> &products, QObject *parent = nullptr);

    // Refreshes every product that is installed and up to date, then reports: success, or failure
    // naming the products whose refresh failed.
    void doPerform() override;
    // True when a newer bundle was downloaded.
    bool fetch(const Product &product);

    // Reads the bundle number from the first line of a version file; false when it holds none.
    static bool parseVersion(const QByteArray &content, int *number);

private:
    QList<Product> m_products;
    bool m_fetchFailed = false;
};
