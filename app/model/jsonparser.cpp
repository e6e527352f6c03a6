/*
 * Turns the product and message catalog JSON documents into lists of Product and Message values.
 * Both readers go through entries(), which returns an empty array when the root's Version is above
 * Version(), so a catalog of a newer format yields no entries at all rather than misread ones.
 * getProducts checks each name before it can key a settings group and folders, caps the length of
 * the list and drops names that clash only by letter case. getMessages copies every entry as it
 * stands and leaves all checks to its caller.
 */
#include "jsonparser.h"

#include "common/vorlog.h"
#include "environment/fileutils.h"
#include "model/product.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

// Compared in isNewerFormat against the "Version" field under each catalog root.
int Version()
{
    return 1;
}

namespace {

// The array of entries under the root, or nothing when the document is of a newer format.
QJsonArray entries(const QJsonDocument &doc, const QString &rootKey, const QString &arrayKey)
{
    if (JsonParser::isNewerFormat(doc, rootKey)) {
        qCWarning(ViduVezuderLibrary) << "ViduVezuder supposed to be up to date";
        return QJsonArray();
    }
    // A missing key at any level yields an empty object or array, so an empty or unparsable
    // document gives no entries.
    return doc.object().value(rootKey).toObject().value(arrayKey).toArray();
}

// Accepts only a string holding a decimal integer: "2" gives 2, while the JSON number 2, "2a" or a
// missing key all give 0.
int digitsToInt(const QJsonValue &value)
{
    bool ok = false;
    const int n = value.toString().toInt(&ok, 10);
    return ok ? n : 0;
}

} // namespace

bool JsonParser::isNewerFormat(const QJsonDocument &doc, const QString &rootKey)
{
    const QJsonObject root = doc.object().value(rootKey).toObject();
    // A missing or non-numeric "Version" reads as 0, so such a catalog counts as current; with
    // Version() at 1, a root carrying Version 2 is newer.
    return Version() < root.value(QStringLiteral("Version")).toInt(0);
}

bool JsonParser::isOnePathComponent(const QString &name)
{
    return FileUtils::isSinglePathComponent(name);
}

QList<Product> JsonParser::getProducts(QJsonDocument &doc)
{
    QList<Product> products;
    const QJsonArray list = entries(doc, QStringLiteral("ProductCatalog"), QStringLiteral("Products"));
    // Names that differ only in letter case would share one settings group: the first one wins.
    QHash<QString, QString> seen;
    for (const QJsonValue &value : list) {
        // The cap counts accepted products only, so skipped entries don't use up places.
        if (products.size() >= MaxProducts) {
            qCWarning(ViduVezuderLibrary) << "catalog: products beyond the first" << MaxProducts << "skipped";
            break;
        }
        const QJsonObject entry = value.toObject();
        const QString name = entry.value(QStringLiteral("Product")).toString();
        // The name keys the settings group and the product's folders.
        if (!isOnePathComponent(name) || name.toUtf8().size() > MaxNameBytes) {
            qCWarning(ViduVezuderLibrary)
                << "catalog: skipping product with unusable name" << name.left(MaxNameBytes);
            continue;
        }
        // Example: "Alpha" followed by "alpha" keeps only the first; a second, exact "Alpha"
        // passes this check and is listed again.
        const QString key = name.toLower();
        const auto first = seen.constFind(key);
        if (first != seen.constEnd() && first.value() != name) {
            qCWarning(ViduVezuderLibrary) << "catalog: skipping product" << name << "whose name differs from"
                                          << first.value() << "only in letter case";
            continue;
        }
        seen.insert(key, name);
        const ProductVersion version(entry.value(QStringLiteral("Version")).toArray());
        const QUrl url(entry.value(QStringLiteral("URL")).toString(), QUrl::TolerantMode);
        const QUrl url2(entry.value(QStringLiteral("URL2")).toString(), QUrl::TolerantMode);
        const QUrl helpUrl(entry.value(QStringLiteral("HelpURL")).toString(), QUrl::TolerantMode);
        const QJsonValue sha1 = entry.value(QStringLiteral("sha1"));
        const QString checksum = sha1.isNull() ? QString() : sha1.toString();
        const int type = digitsToInt(entry.value(QStringLiteral("forSale")));
        const QString displayName =
            entry.value(QStringLiteral("fsProductVerbose")).toString().left(MaxDisplayNameLength);
        products.append(Product(name, version, url, url2, helpUrl, checksum, type, displayName));
    }
    return products;
}

QList<Message> JsonParser::getMessages(QJsonDocument &doc)
{
    QList<Message> messages;
    const QJsonArray list = entries(doc, QStringLiteral("MessageCatalog"), QStringLiteral("Messages"));
    for (const QJsonValue &value : list) {
        // Ids and addresses are not checked here; MessageCatalog rejects unusable ids before they
        // become file paths.
        const QJsonObject entry = value.toObject();
        messages.append(Message(entry.value(QStringLiteral("Id")).toString(),
                                entry.value(QStringLiteral("URL")).toString(),
                                digitsToInt(entry.value(QStringLiteral("Type")))));
    }
    return messages;
}
