#include "jsonparser.h"

#include "environment/fileutils.h"
#include "operations/vorlog.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

int Version()
{
    return 1;
}

namespace {

// The array of entries under the root, or nothing when the document is of a newer format.
QJsonArray entries(const QJsonDocument &doc, const QString &rootKey, const QString &arrayKey)
{
    const QJsonObject root = doc.object().value(rootKey).toObject();
    const int version = root.value(QStringLiteral("Version")).toInt(0);
    if (Version() < version) {
        qCWarning(ViduVezuderLibrary) << "ViduVezuder supposed to be up to date";
        return QJsonArray();
    }
    return root.value(arrayKey).toArray();
}

int digitsToInt(const QJsonValue &value)
{
    bool ok = false;
    const int n = value.toString().toInt(&ok, 10);
    return ok ? n : 0;
}

} // namespace

bool JsonParser::isOnePathComponent(const QString &name)
{
    return FileUtils::isSinglePathComponent(name);
}

QList<Message> JsonParser::getMessages(QJsonDocument &doc)
{
    QList<Message> messages;
    const QJsonArray list = entries(doc, QStringLiteral("MessageCatalog"), QStringLiteral("Messages"));
    for (const QJsonValue &value : list) {
        const QJsonObject entry = value.toObject();
        messages.append(Message(entry.value(QStringLiteral("Id")).toString(),
                                entry.value(QStringLiteral("URL")).toString(),
                                digitsToInt(entry.value(QStringLiteral("Type")))));
    }
    return messages;
}
