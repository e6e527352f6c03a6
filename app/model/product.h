#pragma once

#include "model/productversion.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>

// One product of the product catalog joined with what the user's settings record about its
// installation: it decides the installation state, the user's actions, the display rank and
// the product id.
//
// Sharing across threads. A Product is a plain value type without locks: each holder (the
// catalog, each tile, each operation) owns its own copy, and a copy is only ever read or written
// by the thread that holds it. The rules:
//  - The GUI thread owns the catalog's and the tiles' copies. No other thread touches them.
//  - An operation that runs on the controller thread works on a copy of its own, taken on the
//    GUI thread when the operation is made. It may persist through setStatus(..., true) and
//    setInstalledPath() there: those only write the settings store through SettingsParser,
//    which is safe from any thread.
//  - When the operation has finished, its result is applied on the GUI thread, in the slot
//    that receives the operation's finished() signal (a queued connection, so every write of
//    the operation happens before it): the tile calls applyInstallState() on its own copy
//    with the operation's copy. Nothing reads the operation's copy while the operation runs.
// Copying a Product is cheap (implicitly shared Qt members) and safe between threads as long as
// the source is not being written at the same time.
class Product
{
public:
    enum Status
    {
        NotInstalled = 0,
        Installed = 1,
        UpdateAvailable = 2,
    };

    enum Action
    {
        Install = 1,
        Open = 2,
        Update = 3,
        Uninstall = 4,
    };

    // Order given to product types outside the known table: after every known type.
    static constexpr int UnknownTypeOrder = 6;

    Product() = default;
    Product(const QString &name, const ProductVersion &availableVersion, const QUrl &url, const QUrl &url2,
            const QUrl &helpUrl, const QString &remoteInstallerChecksum, int type,
            const QString &fsProductVerbose);

    QString name() const { return m_name; }
    Status status() const { return m_status; }
    ProductVersion availableVersion() const { return m_availableVersion; }
    ProductVersion installedVersion() const { return m_installedVersion; }
    QUrl url() const { return m_url; }
    QUrl url2() const { return m_url2; }
    QUrl helpUrl() const { return m_helpUrl; }
    int type() const { return m_type; }
    int order() const { return m_order; }
    QString fsProductVerbose() const { return m_fsProductVerbose; }
    QString remoteInstallerChecksum() const { return m_remoteInstallerChecksum; }
    QString installedUrl() const { return m_installedUrl; }
    QString installedPath() const { return m_installPath; }

    bool isInstalled() const;

    // In memory only.
    void setInstalledUrl(const QString &url);
    // Sets the install folder and stores it as "installPath" in the product's settings group.
    // Returns false when the settings store could not be written.
    bool setInstalledPath(const QString &path);
    // Sets the state; with persist, records it in (Installed) or removes it from (NotInstalled)
    // the product's settings group.
    // With persist, returns false when the settings store could not be written.
    bool setStatus(Status status, bool persist);

    // Installed version recorded in the settings; 0.0.0.0 when none.
    ProductVersion determineInstalledVersion() const;
    // Re-reads the recorded version; true when it changed (and the state was re-derived).
    bool refreshInstalledVersion();

    // Takes the installation state (installed version, status, install path, installed url)
    // from other, the copy an operation worked on. GUI thread, after the operation finished.
    void applyInstallState(const Product &other);

    int helpVersion() const;
    QUrl resourceUrl() const;
    QUrl learnUrl() const;

    static QString actionName(Action action);
    QList<Action> availableActions() const;

    QString iconFile() const;
    QString descriptionFile() const;

    QByteArray bvxProductId() const;
    // Bin folder of the installed bundle; empty when no install folder is known.
    QString binDir() const;
    bool usesHKLM() const;

private:
    Status deriveStatus() const;
    bool hasSettingsGroup() const;

    QString m_name;
    ProductVersion m_availableVersion;
    ProductVersion m_installedVersion;
    QUrl m_url;
    QUrl m_url2;
    Status m_status = NotInstalled;
    QUrl m_helpUrl;
    QDir m_resourceFolder;
    QString m_remoteInstallerChecksum;
    int m_type = 0;
    int m_order = UnknownTypeOrder;
    QString m_installPath;
    QString m_fsProductVerbose;
    QString m_installedUrl;
};

Q_DECLARE_METATYPE(Product)
