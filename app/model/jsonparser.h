#pragma once

#include "message.h"

#include <QJsonDocument>
#include <QList>
#include <QString>

class Product;

// The catalog format version that this manager reads.
int Version();

// Reads the product and message catalog documents.
class JsonParser
{
public:
    // Bounds on what a catalog may ask of the window: products listed, bytes of a product name
    // (one file-name component), characters of a display name shown.
    static constexpr int MaxProducts = 500;
    static constexpr int MaxNameBytes = 255;
    static constexpr int MaxDisplayNameLength = 256;

    static QList<Product> getProducts(QJsonDocument &doc);
    static QList<Message> getMessages(QJsonDocument &doc);

    // True when the format version under `rootKey` is above Version().
    static bool isNewerFormat(const QJsonDocument &doc, const QString &rootKey);

    // True when the name can be used as one file-name component: not empty, not "." or "..",
    // no "/", "\" or NUL.
    static bool isOnePathComponent(const QString &name);
};
