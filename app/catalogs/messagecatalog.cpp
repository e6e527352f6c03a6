/*
 * Keeps a cached message catalog and one resource bundle file per message in a folder. It
 * registers each bundle with Qt's resource system under a root built from its id, and returns the
 * roots of the messages whose type matches the chosen audience. syncMessages downloads the catalog
 * into the cache file, fetches missing bundles and deletes files no longer listed, then calls
 * loadMessages again. Two process-wide pieces of state let several catalogs on one folder share
 * registrations without registering a pair twice or unregistering it too early: the set of
 * registered path/root pairs and the list of live catalogs. A pending file lists bundles that are
 * registered but not yet shown; the constructor sets aside what an earlier run left in it, and the
 * destructor removes it.
 */
#include "messagecatalog.h"

#include "common/vorlog.h"
#include "environment/environment.h"
#include "environment/fileutils.h"
#include "model/jsonparser.h"
#include "model/resourcebundle.h"
#include "operations/httpgetoperation.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QResource>
#include <QSet>

namespace {

// A root is this prefix, the id and a trailing slash. markShown and unloadMessages get the id back
// by stripping the prefix and the last character.
const QString kRootPrefix = QStringLiteral(":/message_catalog/");
// This suffix is appended to a bundle path to set the bundle aside. While such a file exists, the
// id is neither loaded nor downloaded again.
const QString kSetAside = QStringLiteral(".bad");
// Limits of each transfer: a server that drips or never ends can't hold the window or fill the disk.
constexpr qint64 kMaxCatalogBytes = 4 * 1024 * 1024;
// 5 * 60 * 1000 = 300000 ms. The limit applies to the catalog download and, separately, to each
// bundle download.
constexpr unsigned int kTransferLimitMs = 5 * 60 * 1000;

// Bundles registered with Qt's resource system in this process, as "path|root". Qt counts
// registrations, so each pair is registered only once. GUI thread only.
QSet<QString> &registrations()
{
    static QSet<QString> set;
    return set;
}

QString registrationKey(const QString &path, const QString &root)
{
    // Example: path "/c/a.rcc" and root ":/message_catalog/a.rcc/" give
    // "/c/a.rcc|:/message_catalog/a.rcc/". forgetRegistrations matches on "path|" and reads the
    // root back from the text after it.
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
    // The loop iterates over a copy because it removes entries from the live set as it goes.
    const QSet<QString> keys = registrations();
    for (const QString &key : keys) {
        if (!key.startsWith(prefix))
            continue;
        QResource::unregisterResource(path, key.mid(prefix.size()));
        registrations().remove(key);
    }
}

} // namespace

MessageCatalog::MessageCatalog(QObject *parent) : MessageCatalog(QUrl(), QString(), parent) {}

MessageCatalog::MessageCatalog(const QUrl &url, const QString &folder, QObject *parent)
    : QObject(parent), m_url(url.isEmpty() ? Environment::messageCatalogUrl() : url),
      m_folder(QDir(folder.isEmpty() ? Environment::cacheLocation() : folder).absolutePath()),
      m_file(QDir(m_folder).absoluteFilePath(QStringLiteral("message_catalog.json")))
{
    // The order matters here. The pending list of an earlier run is handled before loadMessages
    // writes a new one, and the catalog is already in the live list when it loads.
    liveCatalogs().append(this);
    setAsideInterrupted();
    m_roots = loadMessages(false);
}

QString MessageCatalog::pendingFileName()
{
    return QStringLiteral(".message_bundles.pending");
}

void MessageCatalog::setAsideInterrupted()
{
    // Another catalog of this process on the same folder wrote the list: no run has ended.
    for (const MessageCatalog *other : qAsConst(liveCatalogs())) {
        // Another live catalog on this folder means the pending file belongs to this run, so it is
        // left alone.
        if (other != this && other->m_folder == m_folder)
            return;
    }
    QFile list(QDir(m_folder).absoluteFilePath(pendingFileName()));
    if (!list.open(QIODevice::ReadOnly))
        return;
    // Each line holds one id. An empty or stray line fails isBundleId and is skipped.
    const QList<QByteArray> ids = list.readAll().split('\n');
    list.close();
    for (const QByteArray &line : ids) {
        const QString id = QString::fromUtf8(line);
        if (!isBundleId(id) || !QFileInfo::exists(bundlePath(id)))
            continue;
        qCWarning(ViduVezuderLibrary)
            << "MSG setting aside" << id << ": the last run ended while it was loaded";
        // Any older ".bad" copy is removed first so the rename can succeed. If the rename still
        // fails, the bundle is deleted so it is not loaded from this file again.
        QFile::remove(bundlePath(id) + kSetAside);
        if (!QFile::rename(bundlePath(id), bundlePath(id) + kSetAside))
            QFile::remove(bundlePath(id));
    }
    // The list is dropped once it has been handled. The next registration writes a fresh one.
    list.remove();
}

void MessageCatalog::writePending()
{
    const QString path = QDir(m_folder).absoluteFilePath(pendingFileName());
    // An empty list removes the file, so the next start finds nothing to set aside.
    if (m_pending.isEmpty()) {
        QFile::remove(path);
        return;
    }
    // The file holds one id per line, the format setAsideInterrupted reads.
    FileUtils::replaceFile(path, m_pending.join(QLatin1Char('\n')).toUtf8());
}

bool MessageCatalog::isSetAside(const QString &id) const
{
    return QFileInfo::exists(bundlePath(id) + kSetAside);
}

void MessageCatalog::markShown(const QString &root)
{
    // Only roots in the form loadMessages builds are accepted. Anything else is ignored.
    if (!root.startsWith(kRootPrefix) || !root.endsWith(QLatin1Char('/')))
        return;
    const QString id = root.mid(kRootPrefix.size(), root.size() - kRootPrefix.size() - 1);
    // The file is rewritten only when the id was actually pending.
    if (m_pending.removeAll(id) > 0)
        writePending();
}

MessageCatalog::~MessageCatalog()
{
    // An orderly end: nothing registered is suspect.
    m_pending.clear();
    // The list is emptied and its file removed before unloading, so an ordinary exit leaves
    // nothing to set aside.
    writePending();
    unloadMessages();
    liveCatalogs().removeAll(this);
}

bool MessageCatalog::isBundleId(const QString &id)
{
    // Example: "news.rcc" passes, while ".rcc" alone and "news.txt" fail. The single-component
    // check is done by JsonParser.
    return JsonParser::isOnePathComponent(id) && id.endsWith(QLatin1String(".rcc")) &&
           id != QLatin1String(".rcc");
}

QString MessageCatalog::bundlePath(const QString &id) const
{
    return QDir(m_folder).absoluteFilePath(id);
}

QList<Message> MessageCatalog::readCatalogFile()
{
    QByteArray content;
    // If the file is missing or can't be opened, content stays empty and that empty document is
    // handed to the parser.
    if (m_file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        content = m_file.readAll();
        m_file.close();
    } else if (m_file.exists()) {
        qCDebug(ViduVezuderLibrary) << "messages already open";
    }
    QJsonDocument doc = QJsonDocument::fromJson(content);
    return JsonParser::getMessages(doc);
}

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
        // Bundles that were never downloaded, or that were set aside, are skipped silently.
        if (!QFileInfo::exists(path) || isSetAside(message.id()))
            continue;
        qCDebug(ViduVezuderLibrary) << "MSG loading: " << message.id() << message.type() << "from" << path;
        const QString key = registrationKey(path, root);
        // The wanted type is 2 when showType2 is set, otherwise 1.
        const int wanted = showType2 ? 2 : 1;
        // Every listed bundle is registered once per process, whatever its type. The type only
        // decides whether its root is returned.
        if (!registrations().contains(key)) {
            // Qt's resource system trusts the bundle's structure: it is checked first.
            const QString problem = resourcebundle::fileProblem(path);
            if (!problem.isEmpty()) {
                qCWarning(ViduVezuderLibrary) << "can't load resource " << path << problem;
                // A bundle with a bad structure is deleted, so the next synchronisation downloads
                // it again.
                QFile::remove(path);
                continue;
            }
            // Listed until shown, so a crash in between sets the bundle aside at the next start.
            m_pending.removeAll(message.id());
            m_pending.append(message.id());
            // The list is written to disk before registerResource. If the process dies during
            // registration, the next start finds this id in the list.
            writePending();
            if (!QResource::registerResource(path, root)) {
                // A broken bundle is removed, so the next synchronisation fetches it again.
                qCWarning(ViduVezuderLibrary) << "can't load resource " << path;
                QFile::remove(path);
                m_pending.removeAll(message.id());
                writePending();
                continue;
            }
            registrations().insert(key);
            // A bundle for the other audience is not shown by this load, so it is taken off the
            // pending list at once.
            if (message.type() != wanted) {
                m_pending.removeAll(message.id());
                writePending();
            }
        }
        // Roots of bundles that were already registered are returned here as well.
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
        // The inner scope ends the download object before m_file is read back.
        HttpGetOperation download(m_url, &m_file);
        download.setMaxBytes(kMaxCatalogBytes);
        // If the catalog download fails or times out, the method returns false and no bundle is
        // fetched or removed.
        if (performBlocking(&download, kTransferLimitMs) != Operation::Succeeded)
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
        wanted.insert(path);
        // Both the bundle and its set-aside name count as wanted, so the cleanup below keeps them.
        wanted.insert(path + kSetAside);
        // Bundles already present, or set aside, are not fetched again.
        if (QFileInfo::exists(path) || isSetAside(message.id()))
            continue;
        QFile bundle(path);
        const QUrl address(message.url(), QUrl::TolerantMode);
        HttpGetOperation download(address, &bundle);
        download.setMaxBytes(resourcebundle::MaxBundleBytes);
        // A failed bundle download is only logged, and the loop moves on to the next message.
        if (performBlocking(&download, kTransferLimitMs) != Operation::Succeeded)
            qCWarning(ViduVezuderLibrary) << "MSG" << download.errorString();
        else
            qCDebug(ViduVezuderLibrary) << "MSG"
                                        << "downloaded" << address;
    }

    // The two patterns match "*.rcc" and "*.rcc.bad". QDir::Hidden includes dot-named files as
    // well.
    const QFileInfoList bundles = QDir(m_folder).entryInfoList(
        QStringList{QStringLiteral("*.rcc"), QStringLiteral("*.rcc") + kSetAside},
        QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : bundles) {
        if (wanted.contains(file.absoluteFilePath()))
            continue;
        // The bundle is unregistered before its file is removed, so a later bundle at the same
        // path is registered afresh.
        forgetRegistrations(file.absoluteFilePath());
        const bool removed = QFile::remove(file.absoluteFilePath());
        qCDebug(ViduVezuderLibrary) << "MSG removing" << file.fileName() << (removed ? "worked" : "failed");
    }

    // m_roots is replaced. Registrations of bundles that are still listed carry over through
    // registrations().
    m_roots = loadMessages(showType2);
    qCDebug(ViduVezuderLibrary) << "MESSAGE COUNT " << m_roots.size();
    return true;
}

bool MessageCatalog::isShownElsewhere(const QString &root) const
{
    for (const MessageCatalog *other : qAsConst(liveCatalogs())) {
        // A root counts as shown elsewhere only if another catalog on the same folder has it
        // loaded.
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
        const QString id = root.mid(kRootPrefix.size(), root.size() - kRootPrefix.size() - 1);
        if (!isBundleId(id))
            continue;
        const QString path = bundlePath(id);
        const QString key = registrationKey(path, root);
        // Nothing is unregistered that this process did not register, or that another catalog on
        // the folder still shows.
        if (!registrations().contains(key) || isShownElsewhere(root))
            continue;
        if (!QResource::unregisterResource(path, root))
            qCWarning(ViduVezuderLibrary) << "can't unload resource " << path;
        // The key is dropped even when unregisterResource fails.
        registrations().remove(key);
    }
    m_roots.clear();
}
