#pragma once

#include "operations/operation.h"

#include <QString>

class Product;

// Fetches the icon and the description text (in the user's language, else American English) of one
// product for its tile. The product must outlive the operation.
class ProductResourceDownloadOperation : public Operation
{
    Q_OBJECT
public:
    explicit ProductResourceDownloadOperation(const Product &product, QObject *parent = nullptr);

    void doPerform() override;
    bool downloadIcon();
    bool downloadDescription();

private:
    // path when it lies inside the product's own resource folder, else empty text.
    QString resourceFile(const QString &path) const;

    const Product *m_product;
    QString m_resourceUrl;
};
