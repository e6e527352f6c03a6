/*
 * Runs the manager window. Each product-catalog synchronisation rebuilds the grid of product
 * tiles, refreshes the banners and then replays the start-up command. Tiles live in m_tiles, keyed
 * by order and name, and each rebuild only re-places them. A tile that an install command makes
 * for a product without one stays in m_detachedTiles until its install ends or a rebuild adopts
 * it. Operations reach the controller thread through operationStart and come back through
 * onOperationFinished. A transient instance ends itself from a timer once the self-updater has
 * settled or a time limit passes.
 */
#include "mainwindow/mainwindow.h"

#include "catalogs/messagecatalog.h"
#include "catalogs/productcatalog.h"
#include "common/vorlog.h"
#include "mainwindow/productwidget.h"
#include "mainwindow/settingsdialog.h"
#include "messages/messageview.h"
#include "messages/messageviewpager.h"
#include "model/productversion.h"
#include "operations/controllerthread.h"
#include "operations/helpupdateroperation.h"
#include "operations/operationcontroller.h"
#include "operations/operationfactory.h"
#include "operations/uploadfilesoperation.h"
#include "platform/selfupdate.h"

#include "environment/environment.h"
#include "vorelleversion.h"

#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkConfigurationManager>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

namespace {

const char *const kVersion = VORELLE_VERSION;
// Style shared by the grey header labels of the product list.
const char *const kHeaderStyle = "QLabel { color: rgb(130,130,130); font-size: 14px }";

// Key of a tile in m_tiles. QMap orders keys as text, so order 2 and name "A" give "2-A", and
// "10-X" sorts before "2-Y".
QString tileKey(const Product &p)
{
    return QStringLiteral("%1-%2").arg(p.order()).arg(p.name());
}

// Product id as text, the form that install commands compare with.
QString productIdOf(const Product &p)
{
    return QString::fromUtf8(p.bvxProductId());
}

} // namespace

// The thread takes the factory's raw pointer, so the factory is declared (and built) before the
// thread and must outlive it. The exit function defaults to QCoreApplication::exit so that tests
// can replace it.
MainWindow::MainWindow(AMCCommand command, QString productId, QWidget *parent)
    : QMainWindow(parent), m_ui(new Ui::MainWindow),
      m_controllerFactory(new ControllerFactory<OperationController>),
      m_controllerThread(new ControllerThread(m_controllerFactory.get())),
      m_productCatalog(new ProductCatalog(this)), m_messageCatalog(new MessageCatalog(this)),
      m_selfUpdate(new SelfUpdate(Environment::appCastUrl())), m_command(command), m_productId(productId),
      m_network(new QNetworkAccessManager(this)), m_exit([](int code) { QCoreApplication::exit(code); })
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MainWindow"));
    m_ui->setupUi(this);
    // The product name is the same in every language.
    setWindowTitle(QStringLiteral("Vorelle Manager"));
    m_ui->headerFrame->hide();
    m_ui->topFrame->setFixedSize(600, 245);
    setFixedWidth(600);
    m_ui->versionLabel->setText(QStringLiteral("v%1").arg(QLatin1String(kVersion)));

    // The grid sits on the scroll area's contents and holds both tiles and header labels. The
    // "Updating..." placeholder in row 0 stays until the first rebuild empties the layout.
    m_productLayout = new QGridLayout(m_ui->scrollAreaWidgetContents);
    m_productLayout->setObjectName(QStringLiteral("gridLayout"));
    m_productLayout->setSpacing(20);
    m_productLayout->setContentsMargins(10, 15, 0, 22);
    auto *updating = new QLabel(tr("Updating..."));
    updating->setStyleSheet(QLatin1String(kHeaderStyle));
    m_productLayout->addWidget(updating, 0, 0, Qt::AlignCenter);

    // m_offline starts false, so both offline buttons start hidden.
    updateOfflineControls(m_offline);

    connect(m_ui->messages, &MessageView::currentMessageChanged, m_ui->messagesPager,
            &MessageViewPager::setCurrentMessage);
    connect(m_ui->messagesPager, &MessageViewPager::messageSelected, m_ui->messages,
            &MessageView::setCurrentMessage);
    // The banner index maps into m_shownRoots. An index out of range gives an empty root through
    // QStringList::value.
    connect(m_ui->messages, &MessageView::currentMessageChanged, this,
            [this](int index) { m_messageCatalog->markShown(m_shownRoots.value(index)); });

    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    connect(m_network, &QNetworkAccessManager::networkAccessibleChanged, this,
            &MainWindow::onAccessibilityChanged);
    QT_WARNING_POP

    // The controller lives on the controller thread: both connections are queued.
    const QSharedPointer<Controller> controller = m_controllerThread->controller();
    connect(this, SIGNAL(operationStart(QSharedPointer<Operation>)), controller.data(),
            SLOT(doPerform(QSharedPointer<Operation>)));
    connect(controller.data(), SIGNAL(finished(QSharedPointer<Operation>)), this,
            SLOT(onOperationFinished(QSharedPointer<Operation>)));

    // The first synchronisation starts from the event loop, after the constructor has returned,
    // rather than blocking inside it.
    QTimer::singleShot(0, this, &MainWindow::updateCatalogs);
    // A catalog that reports it needs an upgrade replaces the product list with the upgrade
    // prompt.
    connect(m_productCatalog, &ProductCatalog::needsUpgrade, this, &MainWindow::doIsOutOfDate);

    // Only a start without a command runs the background self-update check.
    if (m_command == AMCNone)
        m_selfUpdate->checkBackground();
}

MainWindow::~MainWindow()
{
    // Operations still queued or running end before anything they report to goes away.
    m_controllerThread.reset();
    // Tiles may sit in the product layout (their parent is the scroll area's contents), so they go
    // before the window's own children.
    m_detachedTiles.clear();
    m_tiles.clear();
    m_selfUpdate.reset();
}

// Non-owning pointers, valid only while m_tiles keeps the tiles.
QList<ProductWidget *> MainWindow::tiles() const
{
    QList<ProductWidget *> result;
    for (const QSharedPointer<ProductWidget> &tile : m_tiles)
        result.append(tile.data());
    return result;
}

void MainWindow::setOperationFactoryMaker(std::function<std::unique_ptr<OperationFactory>()> maker)
{
    m_factoryMaker = std::move(maker);
}

void MainWindow::setTransientPeriods(int tickMs, int updateLimitMs, int settleLimitMs)
{
    m_transientTickMs = tickMs;
    m_transientUpdateLimitMs = updateLimitMs;
    m_transientSettleLimitMs = settleLimitMs;
}

void MainWindow::setExitFunction(std::function<void(int)> exitFunction)
{
    m_exit = std::move(exitFunction);
}

// The tile has no parent: the shared pointer owns it, and adding it to the layout only reparents
// it for display. It shares the controller thread and starts with the current offline state.
QSharedPointer<ProductWidget> MainWindow::makeTile(const Product &product)
{
    QSharedPointer<ProductWidget> tile(new ProductWidget(product, *m_controllerThread, m_offline, nullptr));
    if (m_factoryMaker)
        tile->setOperationFactory(m_factoryMaker());
    return tile;
}

void MainWindow::updateOfflineControls(bool offline)
{
    // For example, a window that is offline and out of date hides both buttons, since the upgrade
    // prompt takes their place.
    const bool visible = offline && !m_outOfDate;
    m_ui->offlineButton->setVisible(visible);
    m_ui->refreshButton->setVisible(visible);
}

// A call during a running synchronisation only records a resync, which runs as one reconnect
// afterwards. The view is rebuilt before the messages are synced, so m_installedCount and
// m_type3Installed are current when syncMessages reads them.
void MainWindow::updateCatalogs()
{
    if (m_syncing) {
        m_resyncWanted = true;
        return;
    }
    m_syncing = true;
    // A synchronisation that fails puts the window into the offline state.
    m_offline = !m_productCatalog->sync();
    qCDebug(ViduVezuderLibrary) << "number of products " << m_productCatalog->products().size();
    updateProductView(false);

    if (!m_offline) {
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        QNetworkConfigurationManager configurations;
        m_network->setConfiguration(configurations.defaultConfiguration());
        QT_WARNING_POP
        if (!m_outOfDate && m_installedCount > 0) {
            m_messageCatalog->syncMessages(m_type3Installed);
            resetMessages();
        }
        // The hourly help refresh starts with the first catalog that came from the server; not in a
        // transient instance, whose end would wait for the downloads.
        if (!m_helpRefreshStarted && !m_outOfDate && !m_transient) {
            m_helpRefreshStarted = true;
            doUpdateProductHelp();
        }
    }
    m_syncing = false;
    // Runs after m_syncing is cleared, so queued afterFirstSync work sees no synchronisation
    // running.
    noteSyncEnded();

    // The stored command is replayed after every synchronisation. An install command stays stored
    // until its install succeeds, and installUnderWay keeps a replay from starting it twice.
    doCommand(m_command, m_productId);

    if (m_resyncWanted) {
        m_resyncWanted = false;
        // Deferred to the event loop so the next synchronisation does not nest inside this one.
        QTimer::singleShot(0, this, &MainWindow::reconnect);
    }
}

void MainWindow::noteSyncEnded()
{
    if (m_firstSyncEnded)
        return;
    m_firstSyncEnded = true;
    emit firstSyncEnded();
}

// For example, with limitMs 60000 and a synchronisation ending after 2 s, the queued signal runs
// the work at 2 s. The timer at 60 s then finds the shared function empty and does nothing.
void MainWindow::afterFirstSync(std::function<void()> work, int limitMs)
{
    if (m_firstSyncEnded) {
        work();
        return;
    }
    // Whichever comes first runs the work, once; it runs after the synchronisation has returned.
    auto once = std::make_shared<std::function<void()>>(std::move(work));
    auto run = [once]() {
        if (!*once)
            return;
        // The work is moved out and cleared before it runs, so the other trigger, or a re-entry
        // during the work, finds nothing to run.
        const std::function<void()> w = std::move(*once);
        *once = nullptr;
        w();
    };
    connect(this, &MainWindow::firstSyncEnded, this, run, Qt::QueuedConnection);
    QTimer::singleShot(limitMs, this, run);
}

void MainWindow::emptyProductLayout()
{
    // takeAt(0) is repeated until the layout is empty. Tiles are only hidden because m_tiles owns
    // them.
    while (QLayoutItem *item = m_productLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            m_productLayout->removeWidget(w);
            // Tiles are kept for the next rebuild; header labels and buttons are made anew.
            if (!qobject_cast<ProductWidget *>(w))
                w->deleteLater();
        }
        delete item;
    }
}

// First adds a tile for each catalog product that has none; existing tiles are kept and never
// removed here. It then lays out the grid. Row 0 holds the first header, rows 1 to n the installed
// tiles, row n+2 the second header and rows from n+4 the other tiles. With 2 installed tiles that
// gives rows 1 and 2, a header at 4 and the list from 6.
void MainWindow::updateProductView(bool refreshTiles)
{
    updateOfflineControls(m_offline);

    const QList<Product> products = m_productCatalog->products();
    for (const Product &product : products) {
        const QString key = tileKey(product);
        if (m_tiles.contains(key))
            continue;
        // A tile that an install command made before the product was listed is listed itself, so
        // the list shows that install under way rather than offering it again.
        QSharedPointer<ProductWidget> tile = takeDetachedTile(product.name());
        if (tile) {
            // The adopted tile was made earlier, so it is told the current offline state.
            tile->onConnectionChanged(m_offline);
        } else {
            tile = makeTile(product);
            connect(tile.data(), &ProductWidget::productInstalled, this,
                    &MainWindow::doTrackProductInstalled);
        }
        connect(tile.data(), &ProductWidget::productUninstalled, this,
                &MainWindow::doTrackProductUninstalled);
        connect(this, &MainWindow::connectionChanged, tile.data(), &ProductWidget::onConnectionChanged);
        connect(tile.data(), &ProductWidget::productInstallFailed, this, &MainWindow::doProductInstallFailed);
        m_tiles.insert(key, tile);
    }

    // When out of date, the layout keeps the upgrade button and gets no tiles.
    if (m_outOfDate)
        return;

    emptyProductLayout();

    m_installedCount = 0;
    m_type3Installed = false;
    QList<ProductWidget *> installed;
    for (const QSharedPointer<ProductWidget> &tile : qAsConst(m_tiles)) {
        const Product *p = tile->product();
        if (!p->isInstalled())
            continue;
        if (p->name().contains(QLatin1String("Vorelle Photo 2")) &&
            p->installedVersion() < ProductVersion(QStringLiteral("2.0.1.0"))) {
            qCDebug(ViduVezuderLibrary)
                << "Vor Photo" << p->installedVersion().toString() << "is younger than"
                << "2.0.1.0";
            continue;
        }
        m_productLayout->addWidget(tile.data(), m_installedCount + 1, 0);
        ++m_installedCount;
        tile->show();
        if (refreshTiles)
            tile->updateState();
        if (p->type() == 3)
            m_type3Installed = true;
        installed.append(tile.data());
    }
    qCDebug(ViduVezuderLibrary) << "---------------";
    qCDebug(ViduVezuderLibrary) << "installed count" << m_installedCount;

    // Placed now because its row depends on the installed count; its text is chosen once the
    // second list is known.
    auto *secondHeader = new QLabel;
    m_productLayout->addWidget(secondHeader, m_installedCount + 2, 0);

    int i = 0;
    ProductWidget *installingTile = nullptr;
    for (const QSharedPointer<ProductWidget> &tile : qAsConst(m_tiles)) {
        const Product *p = tile->product();
        // A tile is laid out once: an installing update already sits in the installed list.
        if (installed.contains(tile.data()))
            continue;
        const int type = p->type();
        bool take;
        // With a type 3 product installed, the second list offers uninstalled types 3 and 4, plus
        // installing tiles, but never a name containing the given text. Otherwise it offers
        // uninstalled tiles of any type except 3, 4 and 5, plus installing tiles.
        if (m_type3Installed) {
            take = tile->isInstalling() || (!p->isInstalled() && (type == 3 || type == 4));
            if (p->name().contains(QLatin1String("Brandelo")))
                take = false;
        } else {
            take = tile->isInstalling() || (!p->isInstalled() && type != 3 && type != 4 && type != 5);
        }
        if (!take)
            continue;
        // The offset of 4 leaves an empty row between the second header and its list.
        m_productLayout->addWidget(tile.data(), i + m_installedCount + 4, 0);
        tile->show();
        if (refreshTiles)
            tile->updateState();
        if (tile->isInstalling())
            installingTile = tile.data();
        ++i;
    }

    if (m_installedCount > 0) {
        auto *firstHeader =
            new QLabel(Environment::isVorelleAMC()
                           ? tr("Your applications, plug-ins, workflows, and signature editions:")
                           : tr("Your applications and plug-ins:"));
        firstHeader->setStyleSheet(QLatin1String(kHeaderStyle));
        m_productLayout->addWidget(firstHeader, 0, 0);
    }

    // An empty label with an Expanding size policy takes up the grid's spare space.
    if (i == 0) {
        secondHeader->setText(QString());
        secondHeader->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    } else {
        secondHeader->setText(tr("Tools you might love:"));
        secondHeader->setStyleSheet(QStringLiteral("QLabel { color: rgb(130,130,130);  font-size: 14px}"));
    }

    // Scrolls to the last installing tile in the list once layout has settled. The QPointer skips
    // the scroll if that tile is deleted within the 100 ms.
    if (installingTile) {
        QPointer<ProductWidget> target(installingTile);
        QTimer::singleShot(100, this, [this, target]() {
            if (target)
                m_ui->scrollArea->ensureWidgetVisible(target, 50, 50);
        });
    }
}

// m_shownRoots is kept equal to the roots given to the view, so the index-to-root mapping set up
// in the constructor stays right. The pager goes back to the first banner.
void MainWindow::resetMessages()
{
    QStringList roots = m_messageCatalog->messages();
    // Without banners from the server the view's built-in one comes back, rather than the
    // install banner staying after its install.
    if (roots.isEmpty())
        roots.append(Environment::isVorelleAMC() ? QStringLiteral(":/vorelle_message/")
                                                 : QStringLiteral(":/default_message/"));
    m_ui->messagesPager->setMessageCount(roots.size());
    m_ui->messagesPager->setCurrentMessage(0);
    m_shownRoots = roots;
    m_ui->messages->setMessages(roots);
}

// Products are compared by pointer, so only the tile that holds this very Product object is
// skipped.
void MainWindow::refreshOtherTiles(const Product *p)
{
    // Another tile of the same product (one made by an install command, say) changed the settings.
    for (const QSharedPointer<ProductWidget> &tile : qAsConst(m_tiles)) {
        if (tile->product() != p)
            tile->refreshInstalledState();
    }
}

void MainWindow::doTrackProductInstalled(const Product *p)
{
    refreshOtherTiles(p);
    // Clearing m_command stops the next synchronisation from replaying an install that has
    // succeeded.
    updateProductView(true);
    if (m_command == AMCInstall) {
        resetMessages();
        m_command = AMCNone;
    } else if (m_installBanner) {
        // An install that a later start asked for leaves the install banner too.
        resetMessages();
    }
    m_installBanner = false;
}

void MainWindow::doTrackProductUninstalled(const Product *p)
{
    refreshOtherTiles(p);
    updateProductView(false);
}

void MainWindow::doProductInstallFailed(const Product *)
{
    // The tile shows the failure; the install banner and the pending command stay.
}

// Out of date is never reset here. From now on updateProductView returns before emptying the
// layout, so the button stays the layout's only item.
void MainWindow::doIsOutOfDate()
{
    m_outOfDate = true;
    qCDebug(ViduVezuderLibrary) << "doIsOutOfDate";
    updateOfflineControls(m_offline);
    emptyProductLayout();

    auto *button = new QPushButton(tr("A new version of the Apps Manager is available.  Click to update."));
    if (Environment::isVorelleAMC())
        button->setText(tr("A new version of Vorelle Manager is available.  Click to update."));
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: rgba(66,69,255,255); color: "
                                         "rgba(255,255,255,255); border-radius: 4px; "
                                         "border-width: 0px; padding-top: 5px; padding-bottom: 5px; }"));
    button->show();
    // The button reacts on press, with a direct connection, and forces a self-update check.
    connect(
        button, &QPushButton::pressed, this,
        [this]() {
            qCDebug(ViduVezuderLibrary) << "forcing update check";
            m_selfUpdate->check();
        },
        Qt::DirectConnection);
    // The button spans two columns of row 0.
    m_productLayout->addWidget(button, 0, 0, 1, 2);
}

// A listed tile counts only while it is installing or busy. A detached tile counts whenever it is
// present, since it is kept only during its install.
bool MainWindow::installUnderWay(const QString &productId) const
{
    for (const QSharedPointer<ProductWidget> &tile : m_tiles) {
        if (productIdOf(*tile->product()) == productId && (tile->isInstalling() || tile->isBusy()))
            return true;
    }
    for (const QSharedPointer<ProductWidget> &tile : m_detachedTiles) {
        if (productIdOf(*tile->product()) == productId)
            return true;
    }
    return false;
}

bool MainWindow::uninstallUnderWay(const QString &productId) const
{
    for (const QSharedPointer<ProductWidget> &tile : m_tiles) {
        if (productIdOf(*tile->product()) == productId && tile->isUninstalling())
            return true;
    }
    return false;
}

// Matches by product name, not by id or tile key, and removes the first match from the list.
QSharedPointer<ProductWidget> MainWindow::takeDetachedTile(const QString &productName)
{
    for (int i = 0; i < m_detachedTiles.size(); ++i) {
        if (m_detachedTiles.at(i)->product()->name() == productName)
            return m_detachedTiles.takeAt(i);
    }
    return QSharedPointer<ProductWidget>();
}

// The zero-timer lambda holds the last shared reference. The tile is destroyed when that lambda is
// discarded after it runs, which is outside the tile's own signal.
void MainWindow::releaseDetachedTile(ProductWidget *tile)
{
    for (int i = 0; i < m_detachedTiles.size(); ++i) {
        if (m_detachedTiles.at(i).data() != tile)
            continue;
        // The tile is still inside its own slot: it goes once control is back in the event loop.
        QSharedPointer<ProductWidget> keep = m_detachedTiles.takeAt(i);
        QTimer::singleShot(0, this, [keep]() {});
        return;
    }
}

// Commands other than install answer Done at once. For an install, an uninstall in progress is
// refused before the banner changes. Otherwise the install banner is shown, and the install either
// finds a running install, starts through a listed tile, or starts through a detached tile made
// from the catalog. An id that the catalog does not list puts the normal banners back.
int MainWindow::doCommand(AMCCommand amcCommand, QString productID)
{
    switch (amcCommand) {
    case AMCNone:
    case AMCShow:
        return CommandChannel::Done;
    case AMCCheckUpdate:
        // This checks the stored command, so a check-update arriving while an upload command is
        // pending still starts the transient exit before the stored command is cleared.
        if (m_command == AMCUploadEvents)
            scheduleTransientExit();
        m_command = AMCNone;
        return CommandChannel::Done;
    case AMCUploadEvents:
        m_command = AMCUploadEvents;
        scheduleTransientExit();
        return CommandChannel::Done;
    case AMCInstall:
        break;
    }
    // An install command without a product id is accepted but does nothing.
    if (productID.isEmpty())
        return CommandChannel::Done;

    qCDebug(ViduVezuderLibrary) << "install" << productID;
    // The install would run against the removal of the same product: the sender is told.
    if (uninstallUnderWay(productID)) {
        qCWarning(ViduVezuderLibrary) << "install of" << productID << "refused: its uninstall is under way.";
        return CommandChannel::ProductBeingUninstalled;
    }
    m_ui->messagesPager->setMessageCount(1);
    m_shownRoots = QStringList{QStringLiteral(":/install_message/")};
    m_ui->messages->setMessages(m_shownRoots);
    m_installBanner = true;

    // A synchronisation re-runs a pending install; one that is still running is not started again.
    if (installUnderWay(productID)) {
        qCDebug(ViduVezuderLibrary) << "install of" << productID << "already under way.";
        return CommandChannel::Done;
    }

    bool matched = false;
    // The copy matters because updateProductView inside the loop can insert into m_tiles while it
    // is being iterated.
    const auto tiles = m_tiles; // updateProductView may add tiles meanwhile
    for (const QSharedPointer<ProductWidget> &tile : tiles) {
        if (productIdOf(*tile->product()) != productID)
            continue;
        matched = true;
        // Only the Installed status counts as done; any other status, an available update for
        // instance, starts the install.
        if (tile->product()->status() == Product::Installed) {
            qCDebug(ViduVezuderLibrary) << "already installed and up to date, bypassing installation.";
            resetMessages();
        } else {
            qCDebug(ViduVezuderLibrary) << "has product widget, installing.";
            tile->setIsInstalling(true);
            // The rebuild runs before the install starts, so the tile is already laid out in the
            // second list as installing.
            updateProductView(false);
            tile->startInstall();
        }
    }
    if (matched)
        return CommandChannel::Done;

    qCDebug(ViduVezuderLibrary) << "No widget for product to be installed, trying to find it in catalogue.";
    const QList<Product> products = m_productCatalog->products();
    for (const Product &product : products) {
        if (productIdOf(product) != productID)
            continue;
        matched = true;
        // This tile is neither in the layout nor in m_tiles. It leaves m_detachedTiles when its
        // install succeeds or fails, or when a rebuild adopts it by name.
        QSharedPointer<ProductWidget> tile = makeTile(product);
        tile->setIsInstalling(true);
        connect(tile.data(), &ProductWidget::productInstalled, this, &MainWindow::doTrackProductInstalled);
        ProductWidget *raw = tile.data();
        connect(raw, &ProductWidget::productInstalled, this, [this, raw]() { releaseDetachedTile(raw); });
        connect(raw, &ProductWidget::productInstallFailed, this, [this, raw]() { releaseDetachedTile(raw); });
        m_detachedTiles.append(tile);
        qCDebug(ViduVezuderLibrary) << "installing product which is in catalogue, but without widget.";
        tile->startInstall();
    }
    if (matched)
        return CommandChannel::Done;

    qCDebug(ViduVezuderLibrary) << "Product requested to be installed is not in catalogue!" << productID;
    // The install banner gives way to the normal banners, since no install will follow.
    resetMessages();
    return CommandChannel::ProductNotInCatalog;
}

// Unlike updateCatalogs, the synchronisation here neither rebuilds the view nor replays the
// command. A pending resync is still scheduled. It answers true for the first catalog product with
// this id when that product has an update, and otherwise answers m_outOfDate. So an out-of-date
// manager answers true for any id.
bool MainWindow::productUpdateAvailable(QString productId)
{
    if (!m_syncing) {
        // The start-up lock is held meanwhile: the synchronisation has a time limit.
        m_syncing = true;
        m_productCatalog->sync(CommandChannel::StartupCatalogTimeoutMs);
        m_syncing = false;
        noteSyncEnded();
        if (m_resyncWanted) {
            m_resyncWanted = false;
            QTimer::singleShot(0, this, &MainWindow::reconnect);
        }
    }
    const QList<Product> products = m_productCatalog->products();
    for (const Product &p : products) {
        if (productIdOf(p) == productId) {
            if (p.status() == Product::UpdateAvailable)
                return true;
            break;
        }
    }
    return m_outOfDate;
}

void MainWindow::reconnect()
{
    // The buttons stay hidden unless updateProductView shows them again for a synchronisation that
    // fails.
    m_ui->offlineButton->hide();
    m_ui->refreshButton->hide();
    updateCatalogs();
    // Tiles learn the new offline state. When updateCatalogs only recorded a resync, this still
    // emits the state from before.
    emit connectionChanged(m_offline);
}

void MainWindow::onAccessibilityChanged()
{
    reconnect();
}

void MainWindow::on_refreshButton_clicked()
{
    reconnect();
}

void MainWindow::on_offlineButton_clicked()
{
    reconnect();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Each time the window becomes active, every tile re-reads its installed state.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        for (const QSharedPointer<ProductWidget> &tile : qAsConst(m_tiles))
            tile->refreshInstalledState();
    }
}

// Once started, it reschedules itself every HelpRefreshMs. After the manager goes out of date, the
// next call returns before queuing an operation or rescheduling, which ends the cycle.
void MainWindow::doUpdateProductHelp()
{
    if (m_outOfDate)
        return;
    QSharedPointer<Operation> op(new HelpUpdaterOperation(m_productCatalog->products(), nullptr));
    emit operationStart(op);
    QTimer::singleShot(HelpRefreshMs, this, &MainWindow::doUpdateProductHelp);
}

void MainWindow::onOperationFinished(QSharedPointer<Operation> op)
{
    // Only an upload operation, in a transient instance running the upload command, starts the
    // exit timer.
    if (qobject_cast<UploadFilesOperation *>(op.data()) && m_command == AMCUploadEvents && m_transient)
        scheduleTransientExit();
}

void MainWindow::doAppTrackUpload()
{
    if (m_command == AMCUploadEvents)
        scheduleTransientExit();
}

void MainWindow::setTransientInstance(bool transient)
{
    m_transient = transient;
}

void MainWindow::scheduleTransientExit()
{
    // A second call while the timer exists does nothing. A stopped timer is kept, so the exit rule
    // never starts twice.
    if (m_transientTimer)
        return;
    m_transientElapsed = 0;
    m_transientTimer = new QTimer(this);
    connect(m_transientTimer, &QTimer::timeout, this, &MainWindow::transientTick);
    m_transientTimer->start(m_transientTickMs);
}

// With the defaults, a tick adds 500 ms. While the update dialog is open, ticks wait up to 1800000
// ms in total. Otherwise the process exits with 0 once the updater has settled, or at the latest
// when 15000 ms have passed, on the 30th tick.
void MainWindow::transientTick()
{
    m_transientElapsed += m_transientTickMs;
    if (m_selfUpdate->updateDialogActive() && m_transientElapsed < m_transientUpdateLimitMs)
        return;
    if (m_selfUpdate->checkSettled() || m_transientElapsed >= m_transientSettleLimitMs) {
        m_transientTimer->stop();
        m_exit(0);
    }
}

void MainWindow::on_settingsButton_clicked()
{
    SettingsDialog dialog(this);
    dialog.exec();
    // After the modal dialog closes, the view is rebuilt and every laid-out tile's state is
    // refreshed.
    updateProductView(true);
}
