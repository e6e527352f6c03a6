/*
 * Tests the product tile widget: the links and buttons it shows for each product type and install
 * state, its response to connection changes and progress values, the refresh of its cached icon
 * and description, and install and uninstall runs through the shared controller thread. Most cases
 * build a tile with tile(), which writes fresh resources and swaps in a FakeFactory driven by a
 * shared Script. The fake operations then only count themselves and report the outcome the Script
 * sets, and a Script semaphore can hold an install open while the test acts on the tile. The
 * controller thread is created once in initTestCase and used by every case, and settings are
 * cleared before each case. drainController relies on the controller running queued operations in
 * order, and realInstallThroughServer uses the real factory against a local HTTPS server.
 */
#include "windowfixture.h"

#include "mainwindow/productwidget.h"
#include "operations/controllerthread.h"
#include "operations/operationcontroller.h"
#include "operations/productresourcedownloadoperation.h"
#include "testhttpsserver.h"
#include "vortest.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <limits>
#include <memory>

using namespace windowfixture;

// m_factory is declared before m_thread, so it is destroyed after m_thread, which was given a raw
// pointer to it.
class TestProductWidget : public QObject
{
    Q_OBJECT

    std::unique_ptr<ControllerFactory<OperationController>> m_factory;
    std::unique_ptr<ControllerThread> m_thread;

    // A tile whose resources are fresh (no download) and whose operations are scripted.
    std::unique_ptr<ProductWidget> tile(const Product &p, std::shared_ptr<Script> script,
                                        bool offline = false)
    {
        // Age 0 makes the icon and description count as fresh, so building the tile queues no
        // resource download unless an update is available (see resourceCache).
        writeResources(p, 0);
        auto t = std::make_unique<ProductWidget>(p, *m_thread, offline);
        // The factory is replaced after construction, so only operations started later come from
        // FakeFactory.
        t->setOperationFactory(std::make_unique<FakeFactory>(script));
        return t;
    }

    // Lists each widget in the layout named buttonLayout as "objectName:text", using the label
    // text for a QLabel and the push button text otherwise. Layout items without a widget, such as
    // spacers, are skipped, and the result is empty when there is no such layout.
    static QStringList buttonRow(ProductWidget *t)
    {
        QStringList names;
        auto *row = t->findChild<QLayout *>(QStringLiteral("buttonLayout"));
        for (int i = 0; row && i < row->count(); ++i) {
            if (QWidget *w = row->itemAt(i)->widget())
                names.append(w->objectName() + QLatin1Char(':') +
                             (qobject_cast<QLabel *>(w) ? qobject_cast<QLabel *>(w)->text()
                                                        : qobject_cast<QPushButton *>(w)->text()));
        }
        return names;
    }
    static QToolButton *statusLink(ProductWidget *t)
    {
        return t->findChild<QToolButton *>(QStringLiteral("statusLabel"));
    }
    static QProgressBar *progressBar(ProductWidget *t)
    {
        return t->findChild<QProgressBar *>(QStringLiteral("progressBar"));
    }

    // Queues an operation that only succeeds and waits until the controller has run it, and so
    // everything queued before it.
    bool drainController()
    {
        // Finishes at once, so its finished signal only marks its place in the controller's queue.
        class Marker : public Operation
        {
        public:
            void doPerform() override { setStatus(Succeeded); }
        };
        const QSharedPointer<Operation> marker(new Marker);
        bool seen = false;
        // The connection below is tied to this local object and goes away when the method returns,
        // so the lambda cannot write to the dead local seen later.
        QObject context;
        auto *controller = qobject_cast<OperationController *>(m_thread->controller().data());
        if (!controller)
            return false;
        // finished is emitted on the controller thread, so the queued connection runs the lambda
        // in this thread's event loop, which qWaitFor keeps spinning.
        connect(
            controller, &OperationController::finished, &context,
            [&seen, marker](QSharedPointer<Operation> op) { seen = seen || op == marker; },
            Qt::QueuedConnection);
        // The queued call makes the marker run on the controller thread after every operation
        // queued before it.
        QMetaObject::invokeMethod(controller, "doPerform", Qt::QueuedConnection,
                                  Q_ARG(QSharedPointer<Operation>, marker));
        // Returns false if the marker has not finished within 60 seconds.
        return QTest::qWaitFor([&seen] { return seen; }, 60000);
    }

private slots:
    void initTestCase()
    {
        Environment::initApp(QStringLiteral("Vorelle Imaging Labs"), QStringLiteral("Vorelle Manager"),
                             QStringLiteral("1.1.0.255"));
        // Lets HTTPS requests to the local TestHttpsServer pass certificate checks.
        vortest::TestCertificates::trustTestCa();
        // Needed so QSignalSpy can store the const Product * arguments of productInstalled and
        // productInstallFailed, and so value<const Product *>() can read them back.
        qRegisterMetaType<const Product *>();
        m_factory = std::make_unique<ControllerFactory<OperationController>>();
        m_thread = std::make_unique<ControllerThread>(m_factory.get());
    }
    // Stops the controller thread while m_factory still exists.
    void cleanupTestCase() { m_thread.reset(); }
    // Each case starts with no recorded installation.
    void init() { clearSettings(); }

    void display_data();
    void display();
    void offlineAndConnectionChange();
    void progress_data();
    void progress();
    void resourceCache_data();
    void resourceCache();
    void installOutcome_data();
    void installOutcome();
    void refreshWhileInstallingChangesNothing();
    void redrawDuringInstallKeepsProgress();
    void uninstall_data();
    void uninstall();
    void uninstallAnsweredAfterInstallStarted();
    void tileDestroyedWhileItsInstallRuns();
    void realInstallThroughServer();
};

void TestProductWidget::display_data()
{
    // type is the product type given to product(). The catalog version is always the default
    // 1.2.0.0.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("installed"); // recorded version, empty: not installed
    QTest::addColumn<QString>("link");      // text of the visible status link, empty: hidden
    QTest::addColumn<QStringList>("row");

    const QStringList install{QStringLiteral("installButton:Install")};
    // Only type 0 shows both the "Learn more..." link and Install. Type 2 shows the link without a
    // button, and type 4 shows neither.
    QTest::newRow("not installed, type 0") << 0 << QString() << "Learn more..." << install;
    QTest::newRow("not installed, type 2") << 2 << QString() << "Learn more..." << QStringList();
    QTest::newRow("not installed, type 4") << 4 << QString() << QString() << QStringList();
    for (int type : {1, 3, 5, 9})
        QTest::addRow("not installed, type %d", type) << type << QString() << QString() << install;
    QTest::newRow("installed, type 0")
        << 0 << "1.2.0.0" << QString() << QStringList{QStringLiteral("versionLabel:v1.2.0.0\nup to date")};
    QTest::newRow("installed newer than catalog")
        << 4 << "1.3.0.0" << QString() << QStringList{QStringLiteral("versionLabel:v1.3.0.0\nup to date")};
    QTest::newRow("update available, type 2")
        << 2 << "1.1.0.0" << QString() << QStringList{QStringLiteral("updateButton:Update")};
}

void TestProductWidget::display()
{
    QFETCH(int, type);
    QFETCH(QString, installed);
    QFETCH(QString, link);
    QFETCH(QStringList, row);
    // Rows without a version leave the settings as init() cleared them.
    if (!installed.isEmpty())
        recordInstalled(QStringLiteral("Ostrane Workflow"), installed);
    auto t = tile(product(QStringLiteral("Ostrane Workflow"), type), std::make_shared<Script>());

    // isVisibleTo is relative to the tile, because the tile itself is never shown.
    QCOMPARE(statusLink(t.get())->isVisibleTo(t.get()), !link.isEmpty());
    if (!link.isEmpty())
        QCOMPARE(statusLink(t.get())->text(), link);
    QCOMPARE(buttonRow(t.get()), row);
    QVERIFY(!progressBar(t.get())->isVisibleTo(t.get()));
    QVERIFY(!t->findChild<QToolButton *>(QStringLiteral("statusLabel_2"))->isVisibleTo(t.get()));
    // The uninstall link is shown exactly when a version was recorded.
    QCOMPARE(t->findChild<QToolButton *>(QStringLiteral("uninstallLink"))->isVisibleTo(t.get()),
             !installed.isEmpty());
    QCOMPARE(t->findChild<QLabel *>(QStringLiteral("nameLabel"))->text(), QStringLiteral("Ostrane Workflow"));
    QCOMPARE(t->findChild<QLabel *>(QStringLiteral("descriptionLabel"))->text(),
             QStringLiteral("A product."));
    // The icon is the 8x8 PNG that writeResources wrote.
    QVERIFY(!t->findChild<QLabel *>(QStringLiteral("iconLabel"))->pixmap(Qt::ReturnByValue).isNull());
}

void TestProductWidget::offlineAndConnectionChange()
{
    // The last argument builds the tile offline, so the install button and the status link start
    // disabled.
    auto t = tile(product(QStringLiteral("Ostrane Workflow"), 0), std::make_shared<Script>(), true);
    // A QPointer becomes null when the button is deleted, which shows whether the tile rebuilt its
    // widgets.
    auto button = QPointer<QPushButton>(t->findChild<QPushButton *>(QStringLiteral("installButton")));
    QVERIFY(button);
    QVERIFY(!button->isEnabled());
    QVERIFY(!statusLink(t.get())->isEnabled());

    QSignalSpy relayed(t.get(), &ProductWidget::connectionChanged);
    // false takes the tile out of the offline state, so it redraws with enabled controls.
    t->onConnectionChanged(false);
    QVERIFY(!button); // redrawn: a new, enabled button
    button = t->findChild<QPushButton *>(QStringLiteral("installButton"));
    QVERIFY(button->isEnabled());
    QVERIFY(statusLink(t.get())->isEnabled());

    // The same state again: no redraw, but the notification is passed on.
    t->onConnectionChanged(false);
    QVERIFY(button);
    // Both calls are relayed, including the one that caused no redraw.
    QCOMPARE(relayed.count(), 2);
    QCOMPARE(relayed.at(1).at(0).toBool(), false);
}

void TestProductWidget::progress_data()
{
    // The bar shows the fraction as a truncated percentage, so 0.999 gives 99, not 100.
    QTest::addColumn<float>("fraction");
    QTest::addColumn<int>("shown");
    QTest::newRow("half") << 0.5f << 50;
    QTest::newRow("almost all") << 0.999f << 99;
    QTest::newRow("all") << 1.0f << 100;
    // NaN and infinity leave the 30 set by the first call, and -2.0 is clamped to 0.
    QTest::newRow("NaN ignored") << std::numeric_limits<float>::quiet_NaN() << 30;
    QTest::newRow("infinity ignored") << std::numeric_limits<float>::infinity() << 30;
    QTest::newRow("below zero clamped") << -2.0f << 0;
}

void TestProductWidget::progress()
{
    QFETCH(float, fraction);
    QFETCH(int, shown);
    auto t = tile(product(QStringLiteral("Ostrane Workflow"), 1), std::make_shared<Script>());
    // This sets a known 30 first, so the rows whose value is ignored have something to compare.
    t->onOperationProgress(0.3f);
    t->onOperationProgress(fraction);
    QCOMPARE(progressBar(t.get())->value(), shown);
}

void TestProductWidget::resourceCache_data()
{
    // Files 6 days old count as fresh and files 8 days old as stale, so the limit lies between
    // them.
    QTest::addColumn<int>("ageDays"); // -1: no files
    QTest::addColumn<bool>("updateAvailable");
    QTest::addColumn<bool>("downloads");
    QTest::newRow("6 days old") << 6 << false << false;
    QTest::newRow("6 days old, update available") << 6 << true << true;
    QTest::newRow("8 days old") << 8 << false << true;
    QTest::newRow("missing") << -1 << false << true;
}

void TestProductWidget::resourceCache()
{
    QFETCH(int, ageDays);
    QFETCH(bool, updateAvailable);
    QFETCH(bool, downloads);
    vortest::TestHttpsServer server;
    // The icon route serves no bytes; the test only counts hits on it.
    server.setRoute("/help/ow/resources/icon.png", vortest::Route::ok(QByteArray()));
    server.setRoute("/help/ow/resources/description.en_US.txt", vortest::Route::ok("Fresh text."));
    if (updateAvailable)
        recordInstalled(QStringLiteral("Ostrane Workflow"), QStringLiteral("1.0.0.0"));
    const Product p = product(QStringLiteral("Ostrane Workflow"), 1, ProductVersion(1, 2, 0, 0),
                              server.url(QStringLiteral("/help/ow")));
    // Removing both files lets the "missing" row start without them, while the other rows rewrite
    // them with their chosen age.
    QFile::remove(p.iconFile());
    QFile::remove(p.descriptionFile());
    if (ageDays >= 0)
        writeResources(p, ageDays);

    // The controller runs operations one after another, oldest first: whatever the tile queues
    // while it is made has ended once a marker queued after it has. A marker queued before
    // waits out operations left over from earlier cases.
    QVERIFY(drainController());
    // The spy is made after the first drain, so it records only the tile's operations and the
    // second marker.
    QSignalSpy done(m_thread->controller().data(), SIGNAL(finished(QSharedPointer<Operation>)));
    ProductWidget t(p, *m_thread, false);
    QVERIFY(drainController());
    int resourceDownloads = 0;
    for (const QList<QVariant> &args : qAsConst(done)) {
        const auto op = args.at(0).value<QSharedPointer<Operation>>();
        if (qobject_cast<ProductResourceDownloadOperation *>(op.data())) {
            ++resourceDownloads;
            QCOMPARE(op->status(), int(Operation::Succeeded));
        }
    }
    QCOMPARE(resourceDownloads, downloads ? 1 : 0);
    QCOMPARE(server.hits("/help/ow/resources/icon.png"), downloads ? 1 : 0);
    QFile description(p.descriptionFile());
    QVERIFY(description.open(QIODevice::ReadOnly));
    // After a download the description holds the server's text. Otherwise it keeps the text
    // writeResources wrote.
    QCOMPARE(description.readAll(), downloads ? QByteArray("Fresh text.") : QByteArray("A product."));
}

void TestProductWidget::installOutcome_data()
{
    QTest::addColumn<bool>("fail");
    QTest::addColumn<QStringList>("row");
    QTest::newRow("success") << false << QStringList{QStringLiteral("versionLabel:v1.2.0.0\nup to date")};
    QTest::newRow("failure") << true << QStringList{QStringLiteral("installButton:Install")};
}

void TestProductWidget::installOutcome()
{
    QFETCH(bool, fail);
    QFETCH(QStringList, row);
    auto script = std::make_shared<Script>();
    script->fail = fail;
    auto t = tile(product(QStringLiteral("Ostrane Workflow"), 1), script);
    QSignalSpy installed(t.get(), &ProductWidget::productInstalled);
    QSignalSpy failed(t.get(), &ProductWidget::productInstallFailed);
    // startInstall only queues the operation, so the tile must show Downloading and the progress
    // bar at once, before the controller thread reports back.
    t->setIsInstalling(true);
    t->startInstall();
    QCOMPARE(buttonRow(t.get()), QStringList{QStringLiteral("versionLabel:Downloading...")});
    QVERIFY(progressBar(t.get())->isVisibleTo(t.get()));

    // Waits until exactly one outcome signal has arrived.
    QTRY_COMPARE_WITH_TIMEOUT(installed.count() + failed.count(), 1, vortest::kWaitMs);
    QCOMPARE(installed.count(), fail ? 0 : 1);
    QCOMPARE(failed.count(), fail ? 1 : 0);
    // The signal's argument must be the tile's own product, not a copy.
    const Product *reported = (fail ? failed : installed).at(0).at(0).value<const Product *>();
    QCOMPARE(reported, t->product());
    QCOMPARE(t->product()->isInstalled(), !fail);
    QVERIFY(!t->isInstalling());
    QCOMPARE(buttonRow(t.get()), row);
    QVERIFY(!progressBar(t.get())->isVisibleTo(t.get()));
    // Exactly one fake install ran, whatever the outcome.
    QCOMPARE(script->installs.loadAcquire(), 1);
}

void TestProductWidget::refreshWhileInstallingChangesNothing()
{
    auto t = tile(product(QStringLiteral("Ostrane Workflow"), 1), std::make_shared<Script>());
    t->setIsInstalling(true);
    recordInstalled(QStringLiteral("Ostrane Workflow"), QStringLiteral("1.2.0.0"));
    // While installing, the refresh ignores the newly recorded 1.2.0.0.
    t->refreshInstalledState();
    QVERIFY(!t->product()->isInstalled());
    QCOMPARE(buttonRow(t.get()), QStringList{QStringLiteral("installButton:Install")});

    t->setIsInstalling(false);
    t->refreshInstalledState();
    QVERIFY(t->product()->isInstalled());
    QCOMPARE(buttonRow(t.get()), QStringList{QStringLiteral("versionLabel:v1.2.0.0\nup to date")});
}

void TestProductWidget::redrawDuringInstallKeepsProgress()
{
    // A connection change, a settings refresh or the window's rebuild of its lists while the
    // install runs must not bring the install button back.
    QSemaphore gate;
    auto script = std::make_shared<Script>();
    script->gate = &gate;
    auto t = tile(product(QStringLiteral("Ostrane Workflow"), 1), script);
    QSignalSpy installed(t.get(), &ProductWidget::productInstalled);
    t->startInstall();
    // Waits until the fake install is blocked on the gate, so the following calls happen
    // mid-install.
    QTRY_COMPARE_WITH_TIMEOUT(script->installs.loadAcquire(), 1, vortest::kWaitMs);
    t->onConnectionChanged(true);
    t->refreshInstalledState();
    t->updateState();
    QCOMPARE(buttonRow(t.get()), QStringList{QStringLiteral("versionLabel:Downloading...")});
    QVERIFY(progressBar(t.get())->isVisibleTo(t.get()));
    // Nor is a second install queued, whatever asks for it.
    t->onInstallPressed();
    t->onUpdatePressed();
    t->startInstall();
    // Four permits free the running install and keep any further queued install from blocking, so
    // such an install would finish and show up in the counts.
    gate.release(4);
    QVERIFY(installed.wait(vortest::kWaitMs));
    // A short wait lets any late operation finish before the counts are read.
    QTest::qWait(50);
    QCOMPARE(script->installs.loadAcquire(), 1);
    QCOMPARE(installed.count(), 1);
    QCOMPARE(buttonRow(t.get()), QStringList{QStringLiteral("versionLabel:v1.2.0.0\nup to date")});
}

void TestProductWidget::uninstall_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed") << true;
    QTest::newRow("cancelled") << false;
}

void TestProductWidget::uninstall()
{
    QFETCH(bool, confirm);
    recordInstalled(QStringLiteral("Ostrane Workflow"), QStringLiteral("1.2.0.0"));
    auto script = std::make_shared<Script>();
    auto t = tile(product(QStringLiteral("Ostrane Workflow"), 1), script);
    QSignalSpy uninstalled(t.get(), &ProductWidget::productUninstalled);
    // The link's click opens a modal question and does not return until it is answered. This
    // zero-delay timer runs inside that modal loop and answers it.
    QTimer::singleShot(0, [confirm]() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        box->button(confirm ? QMessageBox::Yes : QMessageBox::Cancel)->click();
    });
    t->findChild<QToolButton *>(QStringLiteral("uninstallLink"))->click();
    if (!confirm) {
        // The 200 ms wait only confirms that no uninstall signal arrives.
        QVERIFY(!uninstalled.wait(200));
        QCOMPARE(script->uninstalls.loadAcquire(), 0);
        QVERIFY(t->product()->isInstalled());
        return;
    }
    QVERIFY(uninstalled.wait(vortest::kWaitMs));
    QVERIFY(!t->product()->isInstalled());
    QCOMPARE(buttonRow(t.get()), QStringList{QStringLiteral("installButton:Install")});
    // The uninstall must also remove the recorded version, which leaves no settings group.
    QCOMPARE(QSettings().childGroups(), QStringList());
}

void TestProductWidget::uninstallAnsweredAfterInstallStarted()
{
    // While the question is open an update starts (a later start's command): the answer that
    // comes after it must not start an uninstall alongside the install.
    recordInstalled(QStringLiteral("Ostrane Workflow"), QStringLiteral("1.0.0.0"));
    QSemaphore gate;
    auto script = std::make_shared<Script>();
    script->gate = &gate;
    auto t = tile(product(QStringLiteral("Ostrane Workflow"), 1), script);
    QVERIFY(t->product()->availableActions().contains(Product::Uninstall));
    QSignalSpy installed(t.get(), &ProductWidget::productInstalled);
    ProductWidget *raw = t.get();
    // Inside the open question, an install is started first and only then answered with Yes.
    QTimer::singleShot(0, [raw]() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        raw->setIsInstalling(true);
        raw->startInstall();
        box->button(QMessageBox::Yes)->click();
    });
    t->findChild<QToolButton *>(QStringLiteral("uninstallLink"))->click();
    // Released after click() returns, so the install is still blocked when the Yes answer is
    // handled.
    gate.release();
    QVERIFY(installed.wait(vortest::kWaitMs));
    QTest::qWait(50);
    QCOMPARE(script->installs.loadAcquire(), 1);
    QCOMPARE(script->uninstalls.loadAcquire(), 0);
    QVERIFY(t->product()->isInstalled());
}

void TestProductWidget::tileDestroyedWhileItsInstallRuns()
{
    // The operation keeps working on its own product copy after the tile is gone.
    QSemaphore gate;
    auto script = std::make_shared<Script>();
    script->gate = &gate;
    auto t = tile(product(QStringLiteral("Ostrane Workflow"), 1), script);
    // The spy watches the controller, because the tile will be gone when the operation finishes.
    QSignalSpy done(m_thread->controller().data(), SIGNAL(finished(QSharedPointer<Operation>)));
    t->startInstall();
    QTRY_COMPARE_WITH_TIMEOUT(script->installs.loadAcquire(), 1, vortest::kWaitMs);
    // Destroys the tile while its install is blocked on the gate.
    t.reset();
    gate.release();
    QVERIFY(done.wait(vortest::kWaitMs));
    // Delivers the queued finished handling now that no tile is left to receive it.
    QCoreApplication::processEvents();
    // A new Product of the same name reports installed, so the outcome was recorded without the
    // destroyed tile.
    QVERIFY(Product(QStringLiteral("Ostrane Workflow"), ProductVersion(1, 2, 0, 0), QUrl(), QUrl(), QUrl(),
                    QString(), 1, QString())
                .isInstalled());
}

void TestProductWidget::realInstallThroughServer()
{
    // The real factory: the package is downloaded from the server, checked and extracted.
    vortest::TestHttpsServer server;
    // The path inside the archive, relative to both the temporary folder and the applications
    // root.
    const QString bundle = QStringLiteral("Vorelle Imaging Labs/Ostrane Workflow/workflow.json");
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Vorelle Imaging Labs/Ostrane Workflow"))));
    QFile f(dir.filePath(bundle));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("{}");
    f.close();
    QProcess tar;
    tar.setWorkingDirectory(dir.path());
    // Archives the top folder from inside the temporary directory, so the archive holds the
    // relative bundle path.
    tar.start(QStringLiteral("tar"), {QStringLiteral("-czf"), dir.filePath(QStringLiteral("p.tar.gz")),
                                      QStringLiteral("Vorelle Imaging Labs")});
    QVERIFY(tar.waitForFinished(30000) && tar.exitCode() == 0);
    QFile package(dir.filePath(QStringLiteral("p.tar.gz")));
    QVERIFY(package.open(QIODevice::ReadOnly));
    const QByteArray bytes = package.readAll();
    server.setRoute("/p.tar.gz", vortest::Route::ok(bytes));

    // The SHA-1 hex of the served bytes is given as the product's checksum string.
    const Product p(QStringLiteral("Ostrane Workflow"), ProductVersion(1, 2, 0, 0), server.url("/p.tar.gz"),
                    QUrl(), QUrl(),
                    QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()), 1,
                    QString());
    writeResources(p, 0);
    // No setOperationFactory call, so the tile uses its real operations.
    ProductWidget t(p, *m_thread, false);
    QSignalSpy installed(&t, &ProductWidget::productInstalled);
    QSignalSpy failed(&t, &ProductWidget::productInstallFailed);
    t.startInstall();
    QTRY_VERIFY_WITH_TIMEOUT(installed.count() + failed.count() > 0, vortest::kWaitMs);
    QCOMPARE(installed.count(), 1);
    // Extraction places the bundle under the applications root.
    QVERIFY(QFile::exists(Environment::applicationsRoot() + QLatin1Char('/') + bundle));
    QCOMPARE(buttonRow(&t), QStringList{QStringLiteral("versionLabel:v1.2.0.0\nup to date")});
    // The installed version is recorded under the lowercased product name, the same key
    // recordInstalled writes.
    QCOMPARE(QSettings().value(QStringLiteral("ostrane workflow/version")).toString(),
             QStringLiteral("1.2.0.0"));
}

VOR_TEST_MAIN(TestProductWidget)
#include "tst_productwidget.moc"
