#pragma once

#include "mainwindow/amccommand.h"
#include "model/product.h"
#include "operations/operation.h"

#include <QMainWindow>
#include <QMap>
#include <QSharedPointer>
#include <QString>

#include <functional>
#include <memory>

class ControllerFactoryBase;
class ControllerThread;
class MessageCatalog;
class OperationFactory;
class ProductCatalog;
class ProductWidget;
class QGridLayout;
class QNetworkAccessManager;
class QTimer;
class SelfUpdate;

namespace Ui {
class MainWindow;
}

// The manager's window and controller: synchronises the product and message catalogs, lays out one
// tile per product (installed products first, then recommended ones), shows the banners, carries
// out the commands of this and later starts, offers an offline state and an upgrade prompt, and,
// as a transient instance, ends itself once the self-updater has settled.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Tick of the transient exit rule and its two limits, in milliseconds.
    static constexpr int TransientTickMs = 500;
    static constexpr int TransientUpdateLimitMs = 1800000;
    static constexpr int TransientSettleLimitMs = 15000;
    // Period of the help refresh.
    static constexpr int HelpRefreshMs = 3600000;

    MainWindow(AMCCommand command, QString productId, QWidget *parent = nullptr);
    ~MainWindow() override;

    void updateProductView(bool refreshTiles);
    void resetMessages();
    void updateOfflineControls(bool offline);
    // Marks the end of a catalog synchronisation (the first one emits firstSyncEnded).
    void noteSyncEnded();
    void scheduleTransientExit();
    bool productUpdateAvailable(QString productId);

    bool isOffline() const { return m_offline; }
    bool isOutOfDate() const { return m_outOfDate; }
    bool isTransientInstance() const { return m_transient; }
    int installedCount() const { return m_installedCount; }
    // A catalog synchronisation is running.
    bool isSynchronising() const { return m_syncing; }
    // No catalog synchronisation has ended yet in this run.
    bool awaitingFirstSync() const { return !m_firstSyncEnded; }
    // Runs work once the first catalog synchronisation has ended (at once when it has), or after
    // limitMs when it takes longer.
    void afterFirstSync(std::function<void()> work, int limitMs);
    int transientElapsed() const { return m_transientElapsed; }
    // Tiles of the catalog's products, in layout order of their keys.
    QList<ProductWidget *> tiles() const;

    // Test seams.
    // Makes the operation factory of each tile made from now on (the real one when empty).
    void setOperationFactoryMaker(std::function<std::unique_ptr<OperationFactory>()> maker);
    // Period and limits of the transient exit rule.
    void setTransientPeriods(int tickMs, int updateLimitMs, int settleLimitMs);
    // What ends the process for the transient exit rule (QCoreApplication::exit by default).
    void setExitFunction(std::function<void(int)> exitFunction);
    ProductCatalog *productCatalog() const { return m_productCatalog; }
    MessageCatalog *messageCatalog() const { return m_messageCatalog; }
    ControllerThread *controllerThread() const { return m_controllerThread.get(); }

signals:
    void operationStart(QSharedPointer<Operation> op);
    void connectionChanged(bool bOffline);
    void firstSyncEnded();

public slots:
    void updateCatalogs();
    void doTrackProductInstalled(const Product *p);
    void doTrackProductUninstalled(const Product *p);
    void doIsOutOfDate();
    void doAppTrackUpload();
    void doUpdateProductHelp();
    // Carries out a command; returns the answer for a later start (CommandChannel::Code).
    int doCommand(AMCCommand amcCommand, QString productID);
    void onOperationFinished(QSharedPointer<Operation> op);
    void onAccessibilityChanged();
    void doProductInstallFailed(const Product *p);
    void setTransientInstance(bool transient);
    void on_settingsButton_clicked();
    void on_refreshButton_clicked();
    void on_offlineButton_clicked();

protected:
    void changeEvent(QEvent *event) override;

private:
    QSharedPointer<ProductWidget> makeTile(const Product &product);
    void emptyProductLayout();
    void reconnect();
    bool installUnderWay(const QString &productId) const;
    bool uninstallUnderWay(const QString &productId) const;
    QSharedPointer<ProductWidget> takeDetachedTile(const QString &productName);
    void releaseDetachedTile(ProductWidget *tile);
    void refreshOtherTiles(const Product *p);
    void transientTick();

    std::unique_ptr<Ui::MainWindow> m_ui;
    QGridLayout *m_productLayout = nullptr;
    std::unique_ptr<ControllerFactoryBase> m_controllerFactory;
    std::unique_ptr<ControllerThread> m_controllerThread;
    ProductCatalog *m_productCatalog = nullptr;
    MessageCatalog *m_messageCatalog = nullptr;
    QMap<QString, QSharedPointer<ProductWidget>> m_tiles;
    // Tiles made by an install command before the product had a tile; each lives until its install
    // ends or a synchronisation moves it to the tiles.
    QList<QSharedPointer<ProductWidget>> m_detachedTiles;
    std::unique_ptr<SelfUpdate> m_selfUpdate;
    AMCCommand m_command;
    QString m_productId;
    bool m_type3Installed = false;
    int m_installedCount = 0;
    bool m_outOfDate = false;
    bool m_offline = false;
    QNetworkAccessManager *m_network = nullptr;
    bool m_transient = false;
    QTimer *m_transientTimer = nullptr;
    int m_transientElapsed = 0;

    // A catalog synchronisation is running (it blocks in a local event loop, so requests for
    // another one can arrive meanwhile); such a request runs once the current one is over.
    bool m_syncing = false;
    bool m_firstSyncEnded = false;
    bool m_resyncWanted = false;
    bool m_helpRefreshStarted = false;
    // The install banner is shown for an install command.
    bool m_installBanner = false;
    QStringList m_shownRoots; // the roots the banner view was last given
    std::function<std::unique_ptr<OperationFactory>()> m_factoryMaker;
    int m_transientTickMs = TransientTickMs;
    int m_transientUpdateLimitMs = TransientUpdateLimitMs;
    int m_transientSettleLimitMs = TransientSettleLimitMs;
    std::function<void(int)> m_exit;
};
