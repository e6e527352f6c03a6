#pragma once

#include "model/message.h"

#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

// The news banners of the manager: the message catalog and one resource bundle (".rcc") per
// message, kept in the cache folder and registered under ":/message_catalog/<id>/".
// Lives on the GUI thread.
class MessageCatalog : public QObject
{
    Q_OBJECT
public:
    explicit MessageCatalog(QObject *parent = nullptr);
    MessageCatalog(const QUrl &url, const QString &folder, QObject *parent = nullptr);
    ~MessageCatalog() override;

    // Registers the bundles of the cached catalog that are on disk and returns the roots of
    // the messages of the chosen audience, in catalog order.
    QStringList loadMessages(bool showType2);
    // Downloads the catalog and the missing bundles, removes bundles that left the catalog and
    // reloads; false when the catalog could not be downloaded (nothing changes then).
    bool syncMessages(bool showType2);
    QStringList messages() const;
    void unloadMessages();

    // True when a message id can name a bundle file: one path component ending in ".rcc".
    static bool isBundleId(const QString &id);

    // The banner view has shown the page of this root once: its bundle is no longer suspect.
    void markShown(const QString &root);
    // File in the message folder that lists the bundles registered but not yet shown. When a start
    // finds it, the previous run died among them: they are set aside (".bad") and not used again.
    static QString pendingFileName();

signals:
    void syncReady();
    void syncError(QString syncErr);

private:
    QList<Message> readCatalogFile();
    QString bundlePath(const QString &id) const;
    // True when another live catalog of the same folder has this root among its loaded roots.
    bool isShownElsewhere(const QString &root) const;
    void setAsideInterrupted();
    void writePending();
    bool isSetAside(const QString &id) const;

    QUrl m_url;
    QString m_folder;
    QFile m_file;
    QStringList m_roots;
    QStringList m_pending; // ids of bundles registered and not yet shown
};
