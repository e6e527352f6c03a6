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
    static QList<Product> getProducts(QJsonDocument &doc);
    static QList<Message> getMessages(QJsonDocument &doc);

    // True when the name can be used as one file-name component: not empty, not "." or "..",
    // no "/", "\" or NUL.
    static bool isOnePathComponent(const QString &name);
};
