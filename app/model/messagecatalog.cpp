/*
 * Keeps the message banners: a catalog JSON file and its resource bundles (.rcc files) in one
 * cache folder, with the bundles registered in Qt's resource system under
 * ":/message_catalog/<id>/". The constructor reads only the cached catalog and shows type 1
 * messages. syncMessages downloads the catalog, fetches listed bundles not yet on disk, deletes
 * .rcc files that are no longer listed and then reloads. Every instance shares two process-wide
 * tables: the registrations made, so no bundle and root pair is registered twice, and the live
 * catalogs, so unloading leaves a root registered while another catalog on the same folder still
 * shows it.
 */
#include "messagecatalog.h"

#include "environment/environment.h"
#include "model/jsonparser.h"
#include "operations/httpgetoperation.h"
#include "operations/vorlog.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QResource>
#include <QSet>

namespace {

// Each bundle gets its own root: id "news.rcc" is mounted at ":/message_catalog/news.rcc/".
const QString kRootPrefix = QStringLiteral(":/message_catalog/");

// Bundles registered with Qt's resource system in this process, as "path|root". Qt counts
// registrations, so each pair is registered only once. GUI thread only.
QSet<QString> &registrations()
{
    static QSet<QString> set;
    return set;
}

QString registrationKey(const QString &path, const QString &root)
{
    // One bundle file could be registered under different roots, so both parts form the key.
    return path + QLatin1Char('|') + root;
}

// The catalogs alive in the process, so a bundle that another one still shows stays registered
// when one is unloaded. GUI thread only.
QList<const MessageCatalog *> &liveCatalogs()
{
    static QList<const MessageCatalog *> list;
    return list;
}

// Unregisters a bundle that is about to be removed, so a later bundle at the same path is
// registered afresh.
void forgetRegistrations(const QString &path)
{
    const QString prefix = path + QLatin1Char('|');
    // Iterates over a copy because matching keys are removed from the live set inside the loop.
    const QSet<QString> keys = registrations();
    for (const QString &key : keys) {
        if (!key.startsWith(prefix))
            continue;
        // The text after the prefix is the root the bundle was registered under.
        QResource::unregisterResource(path, key.mid(prefix.size()));
        registrations().remove(key);
    }
}

} // namespace

MessageCatalog::MessageCatalog(QObject *parent) : MessageCatalog(QUrl(), QString(), parent) {}

// Empty arguments fall back to the environment's defaults. The folder is made absolute so that
// bundle paths compare equal to the absolute paths syncMessages lists from the folder, and so that
// isShownElsewhere can match folders by their text.
MessageCatalog::MessageCatalog(const QUrl &url, const QString &folder, QObject *parent)
    : QObject(parent), m_url(url.isEmpty() ? Environment::messageCatalogUrl() : url),
      m_folder(QDir(folder.isEmpty() ? Environment::cacheLocation() : folder).absolutePath()),
      m_file(QDir(m_folder).absoluteFilePath(QStringLiteral("message_catalog.json")))
{
    liveCatalogs().append(this);
    // Reads only the cached catalog, with no network access, and shows type 1 messages.
    m_roots = loadMessages(false);
}

MessageCatalog::~MessageCatalog()
{
    // Unloads while this catalog is still listed; isShownElsewhere skips this instance, so only
    // other catalogs can keep a root registered.
    unloadMessages();
    liveCatalogs().removeAll(this);
}

bool MessageCatalog::isBundleId(const QString &id)
{
    // The id must name a file directly inside the folder: "news.rcc" passes, while ".rcc",
    // "a/b.rcc" and "news.txt" fail.
    return JsonParser::isOnePathComponent(id) && id.endsWith(QLatin1String(".rcc")) &&
           id != QLatin1String(".rcc");
}

QString MessageCatalog::bundlePath(const QString &id) const
{
    return QDir(m_folder).absoluteFilePath(id);
}

QList<Message> MessageCatalog::readCatalogFile()
{
    // A missing or unreadable file leaves content empty, which parses to a document with no
    // messages.
    QByteArray content;
    if (m_file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        content = m_file.readAll();
        m_file.close();
    } else if (m_file.exists()) {
        qCDebug(ViduVezuderLibrary) << "messages already open";
    }
    QJsonDocument doc = QJsonDocument::fromJson(content);
    return JsonParser::getMessages(doc);
}

// Registers every listed bundle present on disk, whatever its type, but returns only the roots
// whose type matches: 1 normally, 2 with showType2. A type 2 bundle loaded with showType2 false
// stays registered but is not shown.
QStringList MessageCatalog::loadMessages(bool showType2)
{
    QStringList roots;
    const QList<Message> list = readCatalogFile();
    for (const Message &message : list) {
        if (!isBundleId(message.id())) {
            qCWarning(ViduVezuderLibrary) << "MSG skipping message with unusable id" << message.id();
            continue;
        }
        const QString path = bundlePath(message.id());
        const QString root = kRootPrefix + message.id() + QLatin1Char('/');
        if (!QFileInfo::exists(path))
            continue;
        qCDebug(ViduVezuderLibrary) << "MSG loading: " << message.id() << message.type() << "from" << path;
        const QString key = registrationKey(path, root);
        if (!registrations().contains(key)) {
            if (!QResource::registerResource(path, root)) {
                // A broken bundle is removed, so the next synchronisation fetches it again.
                qCWarning(ViduVezuderLibrary) << "can't load resource " << path;
                QFile::remove(path);
                continue;
            }
            registrations().insert(key);
        }
        const int wanted = showType2 ? 2 : 1;
        if (message.type() == wanted) {
            qCDebug(ViduVezuderLibrary)
                << (showType2 ? "+++ADDING " : "++ADDING ") << message.id() << message.type();
            roots.append(root);
        } else {
            qCDebug(ViduVezuderLibrary)
                << (showType2 ? "---SKIPPING " : "--SKIPPING ") << message.id() << message.type();
        }
    }
    return roots;
}

bool MessageCatalog::syncMessages(bool showType2)
{
    {
        // The inner scope ends the download object's life before readCatalogFile opens m_file. On
        // failure nothing changes: the cached catalog, the bundles and the shown roots stay as
        // they were.
        HttpGetOperation download(m_url, &m_file);
        if (performBlocking(&download, 0) != Operation::Succeeded)
            return false;
    }
    const QList<Message> list = readCatalogFile();
    QSet<QString> wanted;
    for (const Message &message : list) {
        if (!isBundleId(message.id())) {
            qCWarning(ViduVezuderLibrary) << "MSG skipping message with unusable id" << message.id();
            continue;
        }
        const QString path = bundlePath(message.id());
        // Recorded even when its download below fails, so the clean-up step never deletes a listed
        // bundle.
        wanted.insert(path);
        // A bundle already on disk is not fetched again, so changed content has to arrive under a
        // new id.
        if (QFileInfo::exists(path))
            continue;
        QFile bundle(path);
        const QUrl address(message.url(), QUrl::TolerantMode);
        HttpGetOperation download(address, &bundle);
        // A failed bundle download is only logged; the sync as a whole still reports success.
        if (performBlocking(&download, 0) != Operation::Succeeded)
            qCWarning(ViduVezuderLibrary) << "MSG" << download.errorString();
        else
            qCDebug(ViduVezuderLibrary) << "MSG"
                                        << "downloaded" << address;
    }

    // Any .rcc file in the folder, hidden ones included, that the new catalog doesn't list is
    // unregistered first and then deleted.
    const QFileInfoList bundles =
        QDir(m_folder).entryInfoList(QStringList{QStringLiteral("*.rcc")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : bundles) {
        if (wanted.contains(file.absoluteFilePath()))
            continue;
        forgetRegistrations(file.absoluteFilePath());
        const bool removed = QFile::remove(file.absoluteFilePath());
        qCDebug(ViduVezuderLibrary) << "MSG removing" << file.fileName() << (removed ? "worked" : "failed");
    }

    // Reloads after the clean-up so that only listed bundles present on disk are shown.
    m_roots = loadMessages(showType2);
    qCDebug(ViduVezuderLibrary) << "MESSAGE COUNT " << m_roots.size();
    return true;
}

bool MessageCatalog::isShownElsewhere(const QString &root) const
{
    for (const MessageCatalog *other : qAsConst(liveCatalogs())) {
        // Matches only catalogs on the same folder, because the same root under another folder
        // refers to a different file.
        if (other != this && other->m_folder == m_folder && other->m_roots.contains(root))
            return true;
    }
    return false;
}

QStringList MessageCatalog::messages() const
{
    return m_roots;
}

void MessageCatalog::unloadMessages()
{
    for (const QString &root : qAsConst(m_roots)) {
        // Recovers the id by dropping the prefix and the trailing "/":
        // ":/message_catalog/news.rcc/" gives "news.rcc".
        const QString id = root.mid(kRootPrefix.size(), root.size() - kRootPrefix.size() - 1);
        if (!isBundleId(id))
            continue;
        const QString path = bundlePath(id);
        const QString key = registrationKey(path, root);
        // A root whose registration is already gone, as after forgetRegistrations, or that another
        // catalog still shows, is left alone.
        if (!registrations().contains(key) || isShownElsewhere(root))
            continue;
        if (!QResource::unregisterResource(path, root))
            qCWarning(ViduVezuderLibrary) << "can't unload resource " << path;
        registrations().remove(key);
    }
    m_roots.clear();
}
