/*
 * Tests the main window against a local HTTPS test server that serves the product catalog, the
 * message catalog, the update feed and help files, while a scripted operation factory stands in
 * for installs and uploads. Each test sets the server's routes and the installed records, makes a
 * window, waits until it has synchronised, and then checks the laid-out rows, the offline and
 * out-of-date state, the banners, the answers to commands, the install counts or the timing of the
 * transient exit. init resets settings, cache, routes, the request log and the script before every
 * test, so nothing carries over from one test to the next. cleanup clears the scripted feed
 * fetcher. The server lives for the whole test case, and m_script is shared with every factory a
 * window makes.
 */
#include "windowfixture.h"

#include "../app_operations/bundles.h"

#include "main/commandchannel.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/productwidget.h"
#include "messages/messageviewpager.h"
#include "operations/uploadfilesoperation.h"
#include "platform/feedupdater.h"
#include "resources/resources.h"
#include "testhttpsserver.h"
#include "vortest.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

using namespace windowfixture;

namespace {

// Catalog route the window fetches on each synchronisation; its version part is the one given to
// initApp, and waitSynced counts hits on it to tell that a synchronisation has happened.
const QByteArray kCatalogPath = "/products/1.1.0.255/linux/uid";
// Message catalog route; init serves an empty catalog here, and the banner test replaces it.
const QByteArray kMessagesPath = "/messages/1.1.0.255/";

// The catalog of the layout cases: one product of each kind that the layout rules tell apart.
const QList<Entry> kCatalog{
    {QStringLiteral("Vorelle Photo 2"), 0},   {QStringLiteral("Ostrane Workflow"), 1},
    {QStringLiteral("Quenmere Workflow"), 3}, {QStringLiteral("Saldine Workflow"), 4},
    {QStringLiteral("Truvell Workflow"), 5},  {QStringLiteral("Brivex Quenta Brandelo"), 3},
    {QStringLiteral("Vorelle Photo"), 2}};

// Builds an update feed with one item carrying the given version; the tests pass the app's own
// version, so an update check finds nothing newer.
QByteArray appcast(const QString &version)
{
    return QStringLiteral(
               "<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>"
               "<item><enclosure url=\"https://127.0.0.1/\" sparkle:version=\"%1\"/></item>"
               "</channel></rss>")
        .arg(version)
        .toUtf8();
}

QGridLayout *productLayout(MainWindow *w)
{
    // Takes the first QGridLayout under the widget named scrollAreaWidgetContents; the product
    // rows, headers and the upgrade button are all placed in it.
    return w->findChild<QWidget *>(QStringLiteral("scrollAreaWidgetContents"))->findChild<QGridLayout *>();
}

// What the product layout holds: "row:text" for labels and buttons, "row:name" for tiles.
QStringList rows(MainWindow *w)
{
    // Each grid item is read as its row and a text, so a check compares whole layouts as one list,
    // e.g. a header at row 0 and a tile at row 1 give {"0:header", "1:name"}.
    QGridLayout *grid = productLayout(w);
    // Keyed by row, so a later item in the same row replaces an earlier one, and the ascending key
    // order gives the rows top to bottom.
    QMap<int, QString> byRow;
    for (int i = 0; i < grid->count(); ++i) {
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        // An item with no widget, or with a widget of another kind, leaves the text empty, which
        // shows up as a bare "row:".
        QWidget *widget = grid->itemAt(i)->widget();
        QString text;
        if (auto *tile = qobject_cast<ProductWidget *>(widget))
            text = tile->product()->name();
        else if (auto *label = qobject_cast<QLabel *>(widget))
            text = label->text();
        else if (auto *button = qobject_cast<QPushButton *>(widget))
            text = button->text();
        byRow.insert(row, text);
    }
    QStringList result;
    for (auto it = byRow.cbegin(); it != byRow.cend(); ++it)
        result.append(QStringLiteral("%1:%2").arg(it.key()).arg(it.value()));
    return result;
}

// An operation that is no upload.
class OtherOperation : public Operation
{
public:
    // Succeeds at once; it lets a test end an operation that is not an upload and check that no
    // exit is scheduled.
    void doPerform() override { setStatus(Succeeded); }
};

// Running timers of the window with that interval: a tick of its own tells the transient exit
// timer apart from the window's other timers.
int runningTimers(MainWindow *w, int intervalMs)
{
    // Only timers that are direct children of the window are counted.
    int n = 0;
    for (QTimer *t : w->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
        n += t->isActive() && t->interval() == intervalMs ? 1 : 0;
    return n;
}

} // namespace

// Test case for MainWindow; m_server and m_script are its shared state, and init remakes the
// script and resets the server's routes before each test.
class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<vortest::TestHttpsServer> m_server;
    // Each FakeFactory the window makes gets this script, so a test can set gates and failures on
    // it and read how many installs were started.
    std::shared_ptr<Script> m_script;

    // Serves a catalog listing the given entries; by default it lists the layout catalog.
    void serveCatalog(const QList<Entry> &entries = kCatalog)
    {
        m_server->setRoute(kCatalogPath, vortest::Route::ok(catalogJson(entries, *m_server)));
    }
    // A window whose tiles use the scripted operations; returns after its first synchronisation.
    std::unique_ptr<MainWindow> window(AMCCommand command = AMCNone, const QString &id = QString())
    {
        // The window is returned at once; callers wait for the first synchronisation with
        // waitSynced before they check anything.
        auto w = std::make_unique<MainWindow>(command, id);
        // The maker is given to the window rather than a single factory, and every factory it
        // makes shares m_script.
        w->setOperationFactoryMaker([this]() { return std::make_unique<FakeFactory>(m_script); });
        return w;
    }
    // Polls every 10 ms for up to kWaitMs. It succeeds once the catalog route has been hit at
    // least syncs times since the last clearLog and the window is not synchronising, e.g. syncs 2
    // after a refresh that follows the first synchronisation.
    static bool waitSynced(MainWindow *w, int syncs, const vortest::TestHttpsServer &server)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < vortest::kWaitMs) {
            if (server.hits(kCatalogPath) >= syncs && !w->isSynchronising())
                return true;
            QTest::qWait(10);
        }
        return false;
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void syncOutcomes_data();
    void syncOutcomes();
    void upgradePromptStays();
    void banners_data();
    void banners();
    void doCommand_data();
    void doCommand();
    void pendingInstallStartsOnce();
    void installBeforeFirstSync();
    void laterCommandAfterFailedInstall_data();
    void laterCommandAfterFailedInstall();
    void checkUpdateAfterUpload_data();
    void checkUpdateAfterUpload();
    void helpRefresh_data();
    void helpRefresh();
    void transientExit_data();
    void transientExit();
    void uploadEndSchedulesExit_data();
    void uploadEndSchedulesExit();
    void upgradeButtonChecksForUpdate();
    void editionTexts_data();
    void editionTexts();
    void settingsDialog();
    void activationRefreshesTiles();
    void screenshot();
};

void TestMainWindow::initTestCase()
{
    // Registered so that signals carrying a product pointer can pass through queued connections
    // and be recorded by QSignalSpy.
    qRegisterMetaType<const Product *>();
    // Loads the compiled resources the window reads its banners and style from, since the test
    // binary is not the app.
    qInitResources_install_message();
    qInitResources_default_message();
    qInitResources_style();
    Environment::initApp(QStringLiteral("Vorelle Imaging Labs"), QStringLiteral("Vorelle Manager"),
                         QStringLiteral("1.1.0.255"));
    Environment::setProductId("Vorelle Manager");
    // The window reaches the local server over HTTPS, so the server's test CA must be trusted
    // first.
    vortest::TestCertificates::trustTestCa();
    m_server = std::make_unique<vortest::TestHttpsServer>();
    QVERIFY(m_server->isListening());
    // Points the window at the test server; windows read this variable when they are made.
    qputenv("CALDERWYN_APP_MANAGER_SERVER", m_server->hostPort().toUtf8());
}

void TestMainWindow::init()
{
    clearSettings();
    // Drops the cached catalog and downloads, so the first window of a test starts without a
    // catalog unless the test makes one first.
    QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).removeRecursively();
    Environment::ensurePathsExist();
    // Set again because syncOutcomes points it at a port where nothing listens.
    qputenv("CALDERWYN_APP_MANAGER_SERVER", m_server->hostPort().toUtf8());
    m_server->clearRoutes();
    m_server->clearLog();
    // Default update feed at the app's own version, so no test sees an update unless it serves
    // one.
    m_server->setRoute("/linux/appcast.xml", vortest::Route::ok(appcast(QStringLiteral("1.1.0.255"))));
    // An empty message catalog keeps the banner fetch answered when a test has no banners of its
    // own.
    m_server->setRoute(kMessagesPath,
                       vortest::Route::ok("{\"MessageCatalog\": {\"Version\": 1, \"Messages\": []}}"));
    // A fresh script, so gates, failures and install counts never leak between tests.
    m_script = std::make_shared<Script>();
}

void TestMainWindow::cleanup()
{
    // A default fetcher drops the scripted one, whose lambda may capture locals of a test that has
    // ended.
    FeedUpdater::setFetcherForTesting(FeedUpdater::Fetcher());
}

void TestMainWindow::layout_data()
{
    // Name of a product recorded as installed before the window is made; empty means nothing is
    // installed.
    QTest::addColumn<QString>("installed"); // product name, empty: none
    QTest::addColumn<QString>("version");
    // Name of a tile that is set to installing after the first synchronisation.
    QTest::addColumn<QString>("installing");
    QTest::addColumn<QStringList>("catalog"); // names of the catalog's products; empty: all of them
    QTest::addColumn<QStringList>("expected");

    // The "installed" header is always row 0 when something is listed there; when nothing is
    // installed the list starts with the recommendation header at row 2 and its tiles from row 4,
    // as the first row shows.
    const QString mine = QStringLiteral("0:Your applications, plug-ins, workflows, and signature editions:");
    const QString tools = QStringLiteral("Tools you might love:");
    QTest::newRow("nothing installed")
        << QString() << QString() << QString() << QStringList()
        << QStringList{"2:" + tools, "4:Vorelle Photo 2", "5:Vorelle Photo", "6:Ostrane Workflow"};
    QTest::newRow("type 1 installed")
        << "Ostrane Workflow"
        << "2.1.0.0" << QString() << QStringList()
        << QStringList{mine, "1:Ostrane Workflow", "3:" + tools, "5:Vorelle Photo 2", "6:Vorelle Photo"};
    // With the type-3 product installed, only tiles of types 3 and 4 are recommended, so the other
    // type-3 entry is left out too.
    QTest::newRow("type 3 installed: only types 3 and 4, no Brandelo")
        << "Quenmere Workflow"
        << "2.1.0.0" << QString() << QStringList()
        << QStringList{mine, "1:Quenmere Workflow", "3:" + tools, "5:Saldine Workflow"};
    QTest::newRow("type 4 installed")
        << "Saldine Workflow"
        << "2.1.0.0" << QString() << QStringList() << QStringList{mine,
                                                                  "1:Saldine Workflow",
                                                                  "3:" + tools,
                                                                  "5:Vorelle Photo 2",
                                                                  "6:Vorelle Photo",
                                                                  "7:Ostrane Workflow"};
    QTest::newRow("type 5 installed")
        << "Truvell Workflow"
        << "2.1.0.0" << QString() << QStringList() << QStringList{mine,
                                                                  "1:Truvell Workflow",
                                                                  "3:" + tools,
                                                                  "5:Vorelle Photo 2",
                                                                  "6:Vorelle Photo",
                                                                  "7:Ostrane Workflow"};
    QTest::newRow("Vorelle Photo 2 older than 2.0.1.0 hidden")
        << "Vorelle Photo 2"
        << "2.0.0.9" << QString() << QStringList()
        << QStringList{"2:" + tools, "4:Vorelle Photo", "5:Ostrane Workflow"};
    QTest::newRow("Vorelle Photo 2 at 2.0.1.0 shown")
        << "Vorelle Photo 2"
        << "2.0.1.0" << QString() << QStringList()
        << QStringList{mine, "1:Vorelle Photo 2", "3:" + tools, "5:Vorelle Photo", "6:Ostrane Workflow"};
    // With nothing installed, the type-5 tile is not normally recommended; marked as installing,
    // it is listed after the others at row 7.
    QTest::newRow("installing tile shown whatever its type")
        << QString() << QString() << "Truvell Workflow" << QStringList()
        << QStringList{"2:" + tools, "4:Vorelle Photo 2", "5:Vorelle Photo", "6:Ostrane Workflow",
                       "7:Truvell Workflow"};
    // Nothing is left to recommend: the second header is there, but empty.
    QTest::newRow("nothing to recommend: empty header")
        << "Quenmere Workflow"
        << "2.1.0.0" << QString() << QStringList{"Quenmere Workflow"}
        << QStringList{mine, "1:Quenmere Workflow", "3:"};
    // Besides the types 3 and 4, an installing tile of another type is recommended too.
    QTest::newRow("type 3 installed, a type-1 tile installing")
        << "Quenmere Workflow"
        << "2.1.0.0"
        << "Ostrane Workflow" << QStringList()
        << QStringList{mine, "1:Quenmere Workflow", "3:" + tools, "5:Ostrane Workflow", "6:Saldine Workflow"};
}

void TestMainWindow::layout()
{
    QFETCH(QString, installed);
    QFETCH(QString, version);
    QFETCH(QString, installing);
    QFETCH(QStringList, catalog);
    QFETCH(QStringList, expected);
    // Recorded before the window is made, so its first synchronisation already sees the installed
    // version.
    if (!installed.isEmpty())
        recordInstalled(installed, version);
    QList<Entry> entries;
    // An empty catalog list in the row keeps every entry of kCatalog.
    for (const Entry &e : kCatalog) {
        if (catalog.isEmpty() || catalog.contains(e.name))
            entries.append(e);
    }
    serveCatalog(entries);
    auto w = window();
    QVERIFY(waitSynced(w.get(), 1, *m_server));
    if (!installing.isEmpty()) {
        ProductWidget *tile = tileOf(w.get(), installing);
        QVERIFY2(tile, qPrintable(installing));
        // Marking the tile does not lay the view out again by itself; updateProductView is called
        // so that the rows reflect it.
        tile->setIsInstalling(true);
        w->updateProductView(false);
    }
    QCOMPARE(rows(w.get()), expected);
}

void TestMainWindow::syncOutcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<bool>("outOfDate");
    QTest::newRow("200") << 200 << false << false;
    QTest::newRow("server down") << 0 << true << false; // nothing listens at the server's address
    QTest::newRow("server error") << 503 << true << false;
    QTest::newRow("409 asks for an upgrade") << 409 << true << true;
}

void TestMainWindow::syncOutcomes()
{
    QFETCH(int, status);
    QFETCH(bool, offline);
    QFETCH(bool, outOfDate);
    // A catalog from an earlier run is cached, so the tiles are there even offline.
    serveCatalog({{QStringLiteral("Ostrane Workflow"), 1}});
    {
        // Scoped so that the first window is gone before the tested one is made; what it leaves
        // behind is its cached catalog.
        auto first = window();
        QVERIFY(waitSynced(first.get(), 1, *m_server));
    }
    // Clears the hit count, so waitSynced below counts only the tested window's synchronisation.
    m_server->clearLog();
    // Status 0 stands for a server that does not answer: port 1 on the loopback address has
    // nothing listening.
    if (status == 0)
        qputenv("CALDERWYN_APP_MANAGER_SERVER", "127.0.0.1:1");
    else if (status != 200)
        m_server->setRoute(kCatalogPath, vortest::Route::withStatus(status, "no"));

    auto w = window();
    // An unreachable server logs no hit, so waitSynced cannot be used; the test waits for the
    // offline state instead.
    if (status == 0)
        QTRY_VERIFY_WITH_TIMEOUT(w->isOffline() && !w->isSynchronising(), vortest::kWaitMs);
    else
        QVERIFY(waitSynced(w.get(), 1, *m_server));
    QCOMPARE(w->isOffline(), offline);
    QCOMPARE(w->isOutOfDate(), outOfDate);
    auto *offlineButton = w->findChild<QPushButton *>(QStringLiteral("offlineButton"));
    auto *refreshButton = w->findChild<QPushButton *>(QStringLiteral("refreshButton"));
    // The offline and refresh buttons are shown only when offline and not out of date; a 409 shows
    // the upgrade prompt in their place.
    QCOMPARE(offlineButton->isVisibleTo(w.get()), offline && !outOfDate);
    QCOMPARE(refreshButton->isVisibleTo(w.get()), offline && !outOfDate);
    if (outOfDate)
        QCOMPARE(rows(w.get()),
                 QStringList{"0:A new version of Vorelle Manager is available.  Click to update."});
    else
        QCOMPARE(rows(w.get()), (QStringList{"2:Tools you might love:", "4:Ostrane Workflow"}));

    // The window keeps the address it was made with, so only a server that answers comes back.
    if (offline && !outOfDate && status != 0) {
        // Back online: the offline button retries, and the tiles hear of it.
        QSignalSpy connection(w.get(), &MainWindow::connectionChanged);
        serveCatalog({{QStringLiteral("Ostrane Workflow"), 1}});
        QTest::mouseClick(offlineButton, Qt::LeftButton);
        QVERIFY(!w->isOffline());
        QVERIFY(!offlineButton->isVisibleTo(w.get()));
        // Exactly one connectionChanged signal, carrying false, is how the tiles learn that the
        // window is online again.
        QCOMPARE(connection.count(), 1);
        QCOMPARE(connection.at(0).at(0).toBool(), false);
    }
}

void TestMainWindow::upgradePromptStays()
{
    // A 409 on the catalog marks this version as out of date.
    m_server->setRoute(kCatalogPath, vortest::Route::withStatus(409, "upgrade"));
    auto w = window();
    QVERIFY(waitSynced(w.get(), 1, *m_server));
    QVERIFY(w->isOutOfDate());

    // The server takes this version again: the prompt stays, no tile is laid out, no offline controls.
    serveCatalog();
    w->on_refreshButton_clicked();
    QVERIFY(!w->isOffline());
    QCOMPARE(rows(w.get()),
             QStringList{"0:A new version of Vorelle Manager is available.  Click to update."});
    QVERIFY(!w->findChild<QPushButton *>(QStringLiteral("refreshButton"))->isVisibleTo(w.get()));
    // The synchronisation made tiles even though the layout shows only the upgrade prompt.
    QVERIFY(!w->tiles().isEmpty());
}

void TestMainWindow::banners_data()
{
    QTest::addColumn<QString>("installed"); // empty: nothing installed
    QTest::addColumn<int>("catalogHits");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("shown"); // root of the banner on show
    QTest::newRow("nothing installed: the built-in banner, no synchronisation")
        << QString() << 0 << 0 << ":/vorelle_message/";
    QTest::newRow("type 1 installed: type-1 banners")
        << "Ostrane Workflow" << 1 << 2 << ":/message_catalog/one.rcc/";
    QTest::newRow("type 3 installed: type-2 banners")
        << "Quenmere Workflow" << 1 << 1 << ":/message_catalog/two.rcc/";
}

void TestMainWindow::banners()
{
    QFETCH(QString, installed);
    QFETCH(int, catalogHits);
    QFETCH(int, count);
    QFETCH(QString, shown);
    if (!installed.isEmpty())
        recordInstalled(installed, QStringLiteral("2.1.0.0"));
    QJsonArray messages;
    // Serves three banner bundles: "two" is listed with type 2 and the others with type 1, so
    // type-1 users see two banners and type-2 users one.
    for (const char *name : {"one", "two", "three"}) {
        const QString id = QString::fromLatin1(name) + QStringLiteral(".rcc");
        const QByteArray bundle = bannerBundle(QString::fromLatin1(name));
        // An empty bundle means the fixture could not build it; the test stops here instead of
        // checking banners that cannot load.
        QVERIFY(!bundle.isEmpty());
        m_server->setRoute("/banners/" + id.toLatin1(), vortest::Route::ok(bundle));
        messages.append(QJsonObject{{QStringLiteral("Id"), id},
                                    {QStringLiteral("URL"), m_server->url("/banners/" + id).toString()},
                                    {QStringLiteral("Type"), qstrcmp(name, "two") == 0 ? "2" : "1"}});
    }
    const QJsonObject root{{QStringLiteral("Version"), 1}, {QStringLiteral("Messages"), messages}};
    m_server->setRoute(kMessagesPath,
                       vortest::Route::ok(QJsonDocument(QJsonObject{{"MessageCatalog", root}}).toJson()));
    serveCatalog({{QStringLiteral("Ostrane Workflow"), 1}, {QStringLiteral("Quenmere Workflow"), 3}});

    auto w = window();
    QVERIFY(waitSynced(w.get(), 1, *m_server));
    // A hit count of 0 is how the first row shows that no message synchronisation took place.
    QCOMPARE(m_server->hits(kMessagesPath), catalogHits);
    QCOMPARE(w->findChild<MessageViewPager *>(QStringLiteral("messagesPager"))->messageCount(), count);
    const QString source = w->findChild<QTextBrowser *>(QStringLiteral("messages"))->source().toString();
    // The leading colon is dropped, so only the resource path has to appear in the browser's
    // source string.
    QVERIFY2(source.contains(shown.mid(1)), qPrintable(source));
}

void TestMainWindow::doCommand_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("installedVersion"); // of "Ostrane Workflow"; empty: not installed
    QTest::addColumn<bool>("uninstalling");        // its tile is uninstalling it meanwhile
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("installs");
    // An id that names no catalog product is answered with ProductNotInCatalog and starts nothing.
    QTest::newRow("unknown id") << "Nowhere Workflow" << QString() << false
                                << int(CommandChannel::ProductNotInCatalog) << 0;
    // An empty id still answers Done and starts nothing.
    QTest::newRow("empty id") << QString() << QString() << false << int(CommandChannel::Done) << 0;
    QTest::newRow("up to date") << "Ostrane Workflow"
                                << "2.1.0.0" << false << int(CommandChannel::Done) << 0;
    QTest::newRow("update available") << "Ostrane Workflow"
                                      << "2.0.0.0" << false << int(CommandChannel::Done) << 1;
    QTest::newRow("not installed") << "Ostrane Workflow" << QString() << false << int(CommandChannel::Done)
                                   << 1;
    // Both catalog names map to one product id.
    QTest::newRow("two tiles with one id")
        << "Brivex Quenta Tessarine v3" << QString() << false << int(CommandChannel::Done) << 2;
    // A command for a product whose uninstall is under way is refused, even though an update is
    // available.
    QTest::newRow("uninstall under way: refused")
        << "Ostrane Workflow"
        << "2.0.0.0" << true << int(CommandChannel::ProductBeingUninstalled) << 0;
}

void TestMainWindow::doCommand()
{
    QFETCH(QString, id);
    QFETCH(QString, installedVersion);
    QFETCH(bool, uninstalling);
    QFETCH(int, answer);
    QFETCH(int, installs);
    if (!installedVersion.isEmpty())
        recordInstalled(QStringLiteral("Ostrane Workflow"), installedVersion);
    // Two of these catalog entries share one product id, which the "two tiles with one id" row
    // relies on.
    serveCatalog({{QStringLiteral("Ostrane Workflow"), 1},
                  {QStringLiteral("Brivex Quenta Tessarine"), 1},
                  {QStringLiteral("Mirrowfield"), 1}});
    // The script blocks each uninstall on this semaphore, so the uninstall is still under way when
    // the command arrives.
    QSemaphore uninstallGate;
    m_script->uninstallGate = &uninstallGate;
    auto w = window();
    // The window joins the controller thread when it goes: the uninstall must be able to end.
    const auto release = qScopeGuard([&uninstallGate]() { uninstallGate.release(10); });
    QVERIFY(waitSynced(w.get(), 1, *m_server));
    // One spy per tile, so installs reported by any tile are counted, including both tiles of a
    // shared id.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (ProductWidget *t : w->tiles())
        spies.push_back(std::make_unique<QSignalSpy>(t, &ProductWidget::productInstalled));
    ProductWidget *ostrane = tileOf(w.get(), QStringLiteral("Ostrane Workflow"));
    if (uninstalling)
        ostrane->onUninstallPressed();

    QCOMPARE(w->doCommand(AMCInstall, id), answer);
    if (uninstalling) {
        // Ten permits are more than enough for any uninstalls waiting on the gate.
        uninstallGate.release(10);
        QTRY_VERIFY_WITH_TIMEOUT(!ostrane->isBusy(), vortest::kWaitMs);
        // The uninstall went through, and the refused install did not bring the product back.
        QVERIFY(!ostrane->product()->isInstalled());
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_script->installs.loadAcquire(), installs, vortest::kWaitMs);
    const auto reported = [&spies]() {
        int n = 0;
        for (const auto &s : spies)
            n += s->count();
        return n;
    };
    QTRY_COMPARE_WITH_TIMEOUT(reported(), installs, vortest::kWaitMs);
    // The extra wait lets any late, unwanted install start, so the repeated check can catch a
    // second install.
    QTest::qWait(50);
    QCOMPARE(m_script->installs.loadAcquire(), installs);
    for (ProductWidget *t : w->tiles())
        QVERIFY(!t->isInstalling());
    // Whatever the outcome, the install banner does not stay once nothing is being installed.
    auto *view = w->findChild<QTextBrowser *>(QStringLiteral("messages"));
    QTRY_VERIFY2_WITH_TIMEOUT(!view->source().toString().contains(QLatin1String("install_message")),
                              qPrintable(view->source().toString()), vortest::kWaitMs);
}

void TestMainWindow::pendingInstallStartsOnce()
{
    // The install given at start is pending until it succeeds; synchronisations while it runs
    // (refresh, offline button, network change) must not start it again.
    QSemaphore gate;
    // Installs block on this gate, so the synchronisations and the command below all happen while
    // the first install is running.
    m_script->gate = &gate;
    serveCatalog({{QStringLiteral("Ostrane Workflow"), 1}});
    auto w = window(AMCInstall, QStringLiteral("Ostrane Workflow"));
    QVERIFY(waitSynced(w.get(), 1, *m_server));
    QTRY_COMPARE_WITH_TIMEOUT(m_script->installs.loadAcquire(), 1, vortest::kWaitMs);
    w->on_refreshButton_clicked();
    // Stands for a network change, which also resynchronises.
    w->onAccessibilityChanged();
    // A repeated command for the running install is answered Done and starts nothing.
    QCOMPARE(w->doCommand(AMCInstall, QStringLiteral("Ostrane Workflow")), int(CommandChannel::Done));
    QSignalSpy installed(tileOf(w.get(), QStringLiteral("Ostrane Workflow")),
                         &ProductWidget::productInstalled);
    gate.release(10);
    QVERIFY(installed.wait(vortest::kWaitMs));
    QTest::qWait(50);
    QCOMPARE(m_script->installs.loadAcquire(), 1);
    // Done: the pending command is cleared, so a later synchronisation starts nothing.
    w->on_refreshButton_clicked();
    QTest::qWait(50);
    QCOMPARE(m_script->installs.loadAcquire(), 1);
    // Once installed, the product moves under the first header, and with nothing left to recommend
    // row 3 stays empty.
    QCOMPARE(rows(w.get()), (QStringList{"0:Your applications, plug-ins, workflows, and signature editions:",
                                         "1:Ostrane Workflow", "3:"}));
}

void TestMainWindow::installBeforeFirstSync()
{
    // A later start's install arrives while the first synchronisation has not run: the product is
    // known from the cached catalog only, so a tile is made on the spot; the synchronisation lists
    // that tile, and when it then re-runs the pending install of the start command, no second
    // install begins.
    serveCatalog({{QStringLiteral("Ostrane Workflow"), 1}});
    {
        // The first window only leaves the cached catalog behind.
        auto first = window();
        QVERIFY(waitSynced(first.get(), 1, *m_server));
    }
    // Hit counts restart, so the checks below count only the second window's synchronisations.
    m_server->clearLog();
    QSemaphore gate;
    m_script->gate = &gate;
    auto w = window(AMCInstall, QStringLiteral("Ostrane Workflow"));
    const auto release = qScopeGuard([&gate]() { gate.release(10); });
    // Answered before the first synchronisation: the product is found in the cached catalog alone.
    QCOMPARE(w->doCommand(AMCInstall, QStringLiteral("Ostrane Workflow")), int(CommandChannel::Done));
    // The tile made for the command is not yet one of the window's listed tiles; the
    // synchronisation lists it.
    QVERIFY(w->tiles().isEmpty());
    QVERIFY(waitSynced(w.get(), 1, *m_server));
    QTRY_COMPARE_WITH_TIMEOUT(m_script->installs.loadAcquire(), 1, vortest::kWaitMs);

    // The listed tile is the installing one: progress, no install button, and neither it nor a
    // later command or synchronisation starts the install again.
    QCOMPARE(w->tiles().size(), 1);
    ProductWidget *tile = tileOf(w.get(), QStringLiteral("Ostrane Workflow"));
    QVERIFY(tile->isBusy());
    QVERIFY(!tile->findChild<QPushButton *>(QStringLiteral("installButton")));
    QVERIFY(tile->findChild<QProgressBar *>(QStringLiteral("progressBar"))->isVisibleTo(tile));
    // Pressing install on a tile that is busy must not start a second install.
    tile->onInstallPressed();
    QCOMPARE(w->doCommand(AMCInstall, QStringLiteral("Ostrane Workflow")), int(CommandChannel::Done));
    w->on_refreshButton_clicked();
    // Two catalog hits: the start synchronisation and the refresh.
    QVERIFY(waitSynced(w.get(), 2, *m_server));
    // The refresh keeps the very same tile object instead of making a new one, so the running
    // install's progress stays visible.
    QCOMPARE(w->tiles(), QList<ProductWidget *>{tile});
    QVERIFY(tile->isBusy());

    gate.release(10);
    // The installing tile reports the end and shows the result.
    QTRY_VERIFY_WITH_TIMEOUT(tile->product()->isInstalled(), vortest::kWaitMs);
    QVERIFY(!tile->findChild<QProgressBar *>(QStringLiteral("progressBar"))->isVisibleTo(tile));
    // The count updates once the finished install has been recorded.
    QTRY_COMPARE_WITH_TIMEOUT(w->installedCount(), 1, vortest::kWaitMs);
    QTest::qWait(50);
    QCOMPARE(m_script->installs.loadAcquire(), 1);

    // Unknown products are answered as such.
    QCOMPARE(w->doCommand(AMCInstall, QStringLiteral("Nowhere")), int(CommandChannel::ProductNotInCatalog));
}

void TestMainWindow::laterCommandAfterFailedInstall_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("installs"); // after the next synchronisation
    // After a show command the failed install remains pending, so the next synchronisation tries
    // it a second time.
    QTest::newRow("show leaves the install pending: it is tried again") << int(AMCShow) << 2;
    // A checkupdate command clears the pending install, so it is never tried again.
    QTest::newRow("checkupdate ends the retries") << int(AMCCheckUpdate) << 1;
}

void TestMainWindow::laterCommandAfterFailedInstall()
{
    QFETCH(int, command);
    QFETCH(int, installs);
    // The install given at start fails, so it stays pending; then a later start's command comes.
    m_script->fail = true;
    serveCatalog({{QStringLiteral("Ostrane Workflow"), 1}});
    auto w = window(AMCInstall, QStringLiteral("Ostrane Workflow"));
    QVERIFY(waitSynced(w.get(), 1, *m_server));
    QTRY_COMPARE_WITH_TIMEOUT(m_script->installs.loadAcquire(), 1, vortest::kWaitMs);
    // The command is sent only after the failed install has fully ended and the tile is idle
    // again.
    QTRY_VERIFY_WITH_TIMEOUT(!tileOf(w.get(), QStringLiteral("Ostrane Workflow"))->isBusy(),
                             vortest::kWaitMs);
    QCOMPARE(w->doCommand(AMCCommand(command), QString()), int(CommandChannel::Done));
    // Later installs succeed, so a retry would be counted but would not leave the install pending.
    m_script->fail = false;
    w->on_refreshButton_clicked();
    QVERIFY(waitSynced(w.get(), 2, *m_server));
    QTRY_COMPARE_WITH_TIMEOUT(m_script->installs.loadAcquire(), installs, vortest::kWaitMs);
    QTest::qWait(50);
    QCOMPARE(m_script->installs.loadAcquire(), installs);
}

void TestMainWindow::checkUpdateAfterUpload_data()
{
    QTest::addColumn<int>("startCommand");
    QTest::addColumn<bool>("exits");
    // A window started with the upload command applies the transient exit rule once the update
    // check ends.
    QTest::newRow("started to upload: the transient exit rule runs") << int(AMCUploadEvents) << true;
    QTest::newRow("started plainly: the window stays") << int(AMCNone) << false;
}

void TestMainWindow::checkUpdateAfterUpload()
{
    QFETCH(int, startCommand);
    QFETCH(bool, exits);
    // Every feed fetch is answered at once with the current version, so the update check ends
    // without finding an update.
    FeedUpdater::setFetcherForTesting([](const QUrl &, FeedUpdater::FeedCallback done) {
        done(appcast(QStringLiteral("1.1.0.255")), QString());
    });
    serveCatalog({{QStringLiteral("Ostrane Workflow"), 1}});
    auto w = window(AMCCommand(startCommand));
    // Arguments are the tick, the update limit and the settle limit in milliseconds, in that
    // order, as in transientExit.
    w->setTransientPeriods(20, 400, 10000);
    int exitCode = -1;
    // Exits are recorded instead of ending the test process; -1 means no exit has happened.
    w->setExitFunction([&exitCode](int code) { exitCode = code; });
    // Before the first synchronisation, as the start-up does it.
    QCOMPARE(w->doCommand(AMCCheckUpdate, QString()), int(CommandChannel::Done));
    QVERIFY(waitSynced(w.get(), 1, *m_server));
    if (exits) {
        QTRY_COMPARE_WITH_TIMEOUT(exitCode, 0, vortest::kWaitMs);
    } else {
        // Ten ticks of 20 ms pass without an exit.
        QTest::qWait(200);
        QCOMPARE(exitCode, -1);
    }
}

void TestMainWindow::helpRefresh_data()
{
    QTest::addColumn<bool>("transient");
    QTest::newRow("window: help of installed products is refreshed") << false;
    QTest::newRow("transient instance: no help downloads to wait for at its end") << true;
}

void TestMainWindow::helpRefresh()
{
    QFETCH(bool, transient);
    recordInstalled(QStringLiteral("Ostrane Workflow"), QStringLiteral("2.1.0.0"));
    m_server->setRoute("/help/x/version.txt", vortest::Route::ok("1"));
    serveCatalog({{QStringLiteral("Ostrane Workflow"), 1}});
    auto w = window(transient ? AMCUploadEvents : AMCNone);
    w->setTransientInstance(transient);
    w->setExitFunction([](int) {});
    QVERIFY(waitSynced(w.get(), 1, *m_server));
    if (transient) {
        QTest::qWait(200);
        QCOMPARE(m_server->hits("/help/x/version.txt"), 0);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(m_server->hits("/help/x/version.txt") > 0, vortest::kWaitMs);
    }
}

void TestMainWindow::transientExit_data()
{
    // When set, feed fetches are held until released, so the update check stays under way.
    QTest::addColumn<bool>("checkHangs");    // the update check never ends by itself
    QTest::addColumn<int>("releaseAfterMs"); // end the check after this long; -1: never
    QTest::addColumn<int>("updateLimitMs");
    QTest::addColumn<int>("settleLimitMs");
    QTest::addColumn<int>("minElapsed");
    // Elapsed time counts ticks, which a loaded machine delivers late. Limits that the row does
    // not reach are far away, so that no late tick makes the instance give up early.
    QTest::newRow("nothing in progress: first tick") << false << -1 << 600000 << 600000 << 20;
    // That the instance waits for the check is shown by no exit before the release.
    QTest::newRow("waits for the check") << true << 150 << 600000 << 600000 << 20;
    // A check that never ends: the instance stops waiting once the update limit has passed,
    // here also past the settle limit.
    QTest::newRow("gives up at the update limit") << true << -1 << 400 << 100 << 400;
}

void TestMainWindow::transientExit()
{
    QFETCH(bool, checkHangs);
    QFETCH(int, releaseAfterMs);
    QFETCH(int, updateLimitMs);
    QFETCH(int, settleLimitMs);
    QFETCH(int, minElapsed);
    // The update layer's feed fetch is scripted: answered at once, or held until released.
    QList<FeedUpdater::FeedCallback> held;
    // Held callbacks are kept in the list and answered later by the test; otherwise the fetch is
    // answered at once with the current version.
    FeedUpdater::setFetcherForTesting([&held, checkHangs](const QUrl &, FeedUpdater::FeedCallback done) {
        if (checkHangs)
            held.append(done);
        else
            done(appcast(QStringLiteral("1.1.0.255")), QString());
    });
    serveCatalog({{QStringLiteral("Ostrane Workflow"), 1}});
    auto w = window(AMCUploadEvents);
    w->setTransientInstance(true);
    w->setTransientPeriods(20, updateLimitMs, settleLimitMs);
    int exitCode = -1;
    int elapsedAtExit = -1;
    // The exit lambda reads the elapsed time through a plain pointer, taken at the moment of exit.
    MainWindow *raw = w.get();
    w->setExitFunction([&](int code) {
        exitCode = code;
        elapsedAtExit = raw->transientElapsed();
    });
    QCOMPARE(w->doCommand(AMCUploadEvents, QString()), int(CommandChannel::Done));
    if (releaseAfterMs >= 0) {
        QTest::qWait(releaseAfterMs);
        // No exit before the release is what shows that the instance waited for the check.
        QCOMPARE(exitCode, -1);
        for (const auto &done : qAsConst(held))
            done(appcast(QStringLiteral("1.1.0.255")), QString());
    }
    // A long timeout, because elapsed time is counted in ticks and a loaded machine delivers ticks
    // late.
    QTRY_COMPARE_WITH_TIMEOUT(exitCode, 0, 60000);
    QVERIFY2(elapsedAtExit >= minElapsed, qPrintable(QString::number(elapsedAtExit)));
    if (releaseAfterMs < 0 && checkHangs)
        QCOMPARE(elapsedAtExit, updateLimitMs);
    QVERIFY(w->isTransientInstance());
}

void TestMainWindow::uploadEndSchedulesExit_data()
{
    QTest::addColumn<int>("command"); // the command the window was started with
    QTest::addColumn<bool>("transient");
    QTest::addColumn<QString>("event"); // "upload", "other" or "no" operation ended; "track": upload tracked
    QTest::addColumn<bool>("scheduled");
    const int upload = int(AMCUploadEvents), none = int(AMCNone);
    // Only the end of an upload in a transient instance started with the upload command schedules
    // the exit.
    QTest::newRow("upload ended, transient upload instance") << upload << true << "upload" << true;
    QTest::newRow("upload ended, not transient") << upload << false << "upload" << false;
    QTest::newRow("upload ended, no upload command") << none << true << "upload" << false;
    QTest::newRow("other operation ended") << upload << true << "other" << false;
    QTest::newRow("no operation") << upload << true << "no" << false;
    // Tracking an upload schedules the exit whenever the window was started with the upload
    // command, transient or not.
    QTest::newRow("upload tracked, upload command") << upload << false << "track" << true;
    QTest::newRow("upload tracked, no upload command") << none << true << "track" << false;
}

void TestMainWindow::uploadEndSchedulesExit()
{
    QFETCH(int, command);
    QFETCH(bool, transient);
    QFETCH(QString, event);
    QFETCH(bool, scheduled);
    FeedUpdater::setFetcherForTesting([](const QUrl &, FeedUpdater::FeedCallback done) {
        done(appcast(QStringLiteral("1.1.0.255")), QString());
    });
    serveCatalog({{QStringLiteral("Ostrane Workflow"), 1}});
    // An interval no other timer of the window uses, so runningTimers counts only the exit timer.
    const int tickMs = 37;
    auto w = window(AMCCommand(command));
    int exits = 0;
    w->setExitFunction([&exits](int) { ++exits; });
    w->setTransientInstance(transient);
    // Limits far away, so a scheduled exit comes from the tick alone.
    w->setTransientPeriods(tickMs, 600000, 600000);
    // No event has been handled yet, so the first synchronisation has not carried out the start
    // command: a running exit timer comes from the call below.
    QCOMPARE(runningTimers(w.get(), tickMs), 0);
    if (event == QLatin1String("upload")) {
        // The temporary folder lives only until the end of this branch, which is after the
        // operation has been handed to the window.
        QTemporaryDir folder;
        w->onOperationFinished(QSharedPointer<Operation>(
            new UploadFilesOperation(folder.path(), m_server->url(QStringLiteral("/metrics")).toString())));
    } else if (event == QLatin1String("other")) {
        w->onOperationFinished(QSharedPointer<Operation>(new OtherOperation));
    } else if (event == QLatin1String("no")) {
        // A null operation must be handled without scheduling anything.
        w->onOperationFinished(QSharedPointer<Operation>());
    } else {
        w->doAppTrackUpload();
    }
    // Checked right after the call: scheduling starts the timer synchronously.
    QCOMPARE(runningTimers(w.get(), tickMs), scheduled ? 1 : 0);
    if (scheduled)
        QTRY_COMPARE_WITH_TIMEOUT(exits, 1, 60000);
}

void TestMainWindow::upgradeButtonChecksForUpdate()
{
    // Checks are held: each stays under way until the test answers it.
    QList<QUrl> fetched;
    QList<FeedUpdater::FeedCallback> held;
    // Records each feed URL and holds its callback, so every check stays under way until the test
    // answers it.
    FeedUpdater::setFetcherForTesting([&fetched, &held](const QUrl &feed, FeedUpdater::FeedCallback done) {
        fetched.append(feed);
        held.append(done);
    });
    m_server->setRoute(kCatalogPath, vortest::Route::withStatus(409, "upgrade"));
    auto w = window();
    QVERIFY(waitSynced(w.get(), 1, *m_server));
    QVERIFY(w->isOutOfDate());
    // While out of date, the upgrade button takes row 0, column 0 of the product layout.
    QLayoutItem *item = productLayout(w.get())->itemAtPosition(0, 0);
    auto *button = item ? qobject_cast<QPushButton *>(item->widget()) : nullptr;
    QVERIFY(button);
    QCOMPARE(button->text(),
             QStringLiteral("A new version of Vorelle Manager is available.  Click to update."));
    // The background check of the start finds this version current: nothing is under way then.
    for (const auto &done : qAsConst(held))
        done(appcast(QStringLiteral("1.1.0.255")), QString());
    held.clear();
    const int before = fetched.size();
    QTest::mouseClick(button, Qt::LeftButton);
    // One press starts exactly one check, against the update feed path.
    QCOMPARE(fetched.size(), before + 1);
    QCOMPARE(fetched.last().path(), QStringLiteral("/linux/appcast.xml"));
    // Pressed again while that check is under way: no second one.
    QTest::mouseClick(button, Qt::LeftButton);
    // A second press while the check is held starts no new fetch.
    QCOMPARE(fetched.size(), before + 1);
}

void TestMainWindow::editionTexts_data()
{
    QTest::addColumn<QByteArray>("productId");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("upgrade");
    QTest::newRow("the manager") << QByteArray("Vorelle Manager")
                                 << "Your applications, plug-ins, workflows, and signature editions:"
                                 << "A new version of Vorelle Manager is available.  Click to update.";
    // Another product id changes both the header text and the upgrade prompt text.
    QTest::newRow("another edition") << QByteArray("Vorelle Photo 2") << "Your applications and plug-ins:"
                                     << "A new version of the Apps Manager is available.  Click to update.";
}

void TestMainWindow::editionTexts()
{
    QFETCH(QByteArray, productId);
    QFETCH(QString, header);
    QFETCH(QString, upgrade);
    Environment::setProductId(productId.constData());
    // Restores the id on every exit path, since later tests expect the default id.
    const auto restore = qScopeGuard([]() { Environment::setProductId("Vorelle Manager"); });
    recordInstalled(QStringLiteral("Ostrane Workflow"), QStringLiteral("2.1.0.0"));
    serveCatalog({{QStringLiteral("Ostrane Workflow"), 1}});
    auto w = window();
    QVERIFY(waitSynced(w.get(), 1, *m_server));
    QCOMPARE(rows(w.get()).value(0), QStringLiteral("0:") + header);
    QCOMPARE(rows(w.get()).value(1), QStringLiteral("1:Ostrane Workflow"));
    // Switches the window to its out-of-date state directly; the layout then holds only the
    // upgrade prompt.
    w->doIsOutOfDate();
    QCOMPARE(rows(w.get()), QStringList{QStringLiteral("0:") + upgrade});
}

void TestMainWindow::settingsDialog()
{
    // The dialog is expected to show this locale as the current language.
    Environment::setLocale(QStringLiteral("de"));
    serveCatalog({{QStringLiteral("Ostrane Workflow"), 1}});
    auto w = window();
    QVERIFY(waitSynced(w.get(), 1, *m_server));
    QStringList names;
    QString shown;
    // click() returns only after the dialog ends, so the dialog is inspected and accepted from a
    // zero-time timer that fires inside its event loop.
    QTimer::singleShot(0, w.get(), [&]() {
        auto *dialog = w->findChild<QDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Vorelle Manager settings"));
        // The dialog has no context-help button in its title bar.
        QVERIFY(!(dialog->windowFlags() & Qt::WindowContextHelpButtonHint));
        auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("langComboBox"));
        for (int i = 0; i < combo->count(); ++i)
            names.append(combo->itemText(i));
        shown = combo->currentText();
        // Showing the current language stored nothing; choosing one stores it.
        QCOMPARE(Environment::locale().bcp47Name(), QStringLiteral("de"));
        // Items are found by their locale code, so the check does not depend on the order of the
        // list.
        combo->setCurrentIndex(combo->findData(QStringLiteral("ja")));
        dialog->accept();
    });
    w->findChild<QPushButton *>(QStringLiteral("settingsButton"))->click();
    QCOMPARE(names, (QStringList{"English", "Deutsch", "Français", "Español", "中文", "Русский", "한국어",
                                 "日本語", "Nederlands", "Português (Brasil)"}));
    QCOMPARE(shown, QStringLiteral("Deutsch"));
    QCOMPARE(Environment::locale().bcp47Name(), QStringLiteral("ja"));
    // Resets the locale for the tests that follow.
    Environment::setLocale(QStringLiteral("en"));
}

void TestMainWindow::activationRefreshesTiles()
{
    // A product installed outside the manager shows up when the user comes back to the window.
    serveCatalog({{QStringLiteral("Ostrane Workflow"), 1}});
    auto w = window();
    QVERIFY(waitSynced(w.get(), 1, *m_server));
    ProductWidget *tile = tileOf(w.get(), QStringLiteral("Ostrane Workflow"));
    QVERIFY(tile && !tile->product()->isInstalled());
    recordInstalled(QStringLiteral("Ostrane Workflow"), QStringLiteral("2.1.0.0"));
    // Recording the install alone does not update the tile's product; the window's activation must
    // do it.
    QVERIFY(!tile->product()->isInstalled());
    w->show();
    w->activateWindow();
    // Activation only counts once the window is really active; otherwise the refresh would never
    // be triggered.
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QTRY_VERIFY_WITH_TIMEOUT(tile->product()->isInstalled(), vortest::kWaitMs);
    auto *version = tile->findChild<QLabel *>(QStringLiteral("versionLabel"));
    QVERIFY(version);
    // The version label reads the recorded version and states that it is current.
    QCOMPARE(version->text(), QStringLiteral("v2.1.0.0\nup to date"));
}

void TestMainWindow::screenshot()
{
    // Serves icons and descriptions, installs one product through the window's command and saves
    // a picture of the window as a build artifact.
    recordInstalled(QStringLiteral("Vorelle Photo 2"), QStringLiteral("2.1.0.0"));
    // A solid 64×64 PNG made in memory serves as every tile's icon.
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(QColor(61, 90, 254));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    icon.save(&buffer, "PNG");
    m_server->setRoute("/help/x/resources/icon.png", vortest::Route::ok(png));
    // Descriptions are served under both the C and en_US file names.
    m_server->setRoute("/help/x/resources/description.C.txt", vortest::Route::ok("Made by the test server."));
    m_server->setRoute("/help/x/resources/description.en_US.txt",
                       vortest::Route::ok("Made by the test server."));
    serveCatalog({{QStringLiteral("Vorelle Photo 2"), 0},
                  {QStringLiteral("Ostrane Workflow"), 1},
                  {QStringLiteral("Vorelle Photo"), 2}});
    // The app's stylesheet is applied, so the picture shows the window as it is styled in use.
    QFile sheet(QStringLiteral(":/Style/VorStylesheet.css"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    auto w = window();
    w->show();
    QVERIFY(waitSynced(w.get(), 1, *m_server));
    // Waits until the icon has been downloaded and set, so the picture does not show an empty
    // icon.
    QTRY_VERIFY_WITH_TIMEOUT(!tileOf(w.get(), QStringLiteral("Ostrane Workflow"))
                                  ->findChild<QLabel *>(QStringLiteral("iconLabel"))
                                  ->pixmap(Qt::ReturnByValue)
                                  .isNull(),
                             vortest::kWaitMs);
    QCOMPARE(w->doCommand(AMCInstall, QStringLiteral("Ostrane Workflow")), int(CommandChannel::Done));
    // Two installed products: the one recorded at the start and the one installed by the command.
    QTRY_COMPARE_WITH_TIMEOUT(w->installedCount(), 2, vortest::kWaitMs);
    // Gives the window time to repaint after the install before it is grabbed.
    QTest::qWait(150);

    // The picture is saved next to the build, under test-artifacts.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-artifacts");
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/mainwindow.png");
    QVERIFY(w->grab().save(file));
    qInfo("screenshot of the window: %s", qPrintable(QFileInfo(file).absoluteFilePath()));
    // Clears the stylesheet, since it is applied to the whole application.
    qApp->setStyleSheet(QString());
}

VOR_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
