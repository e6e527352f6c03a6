#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The uninstaller helper's work: answers one request line at a time. It removes only the install
// folder of a product that the resolver knows, and only when that folder lies inside the
// applications root; a link is never followed.
class HelperService
{
public:
    // Install folder of the product with this catalog name, or empty text for an unknown product.
    using Resolver = std::function<QString(const QString &productName)>;

    enum Code
    {
        Success = 0,
        BadRequest = 1,
        UnknownProduct = 2,
        OutsideRoot = 3,
        RemovalFailed = 4,
    };

    HelperService(const QString &applicationsRoot, Resolver resolver);

    // The reply line to one request line; exitRequested is set by the exit request.
    QByteArray handle(const QByteArray &requestLine, bool *exitRequested);

    // Removes the product's install folder, then the folders above it that became empty, up to
    // (not including) the applications root. A folder that is already gone counts as removed.
    int removeProduct(const QString &productName, QString *error);

private:
    QString m_root;
    Resolver m_resolver;
};
