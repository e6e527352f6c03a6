// An install command from a later start that arrives while the first catalog synchronisation is
// still running waits for it instead of being answered "not in catalog".

#include "main/commandchannel.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/productwidget.h"
#include "resources/resources.h"
#include "singleapplication/singleapplication_p.h"
#include "testhttpsserver.h"
#include "vortest.h"
#include "windowfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

using namespace windowfixture;

namespace {

const QByteArray kCatalogPath = "/products/1.1.0.255/linux/uid";

QByteArray catalogJson(const QStringList &names)
{
    QJsonArray products;
    for (const QString &name : names)
        products.append(
            QJsonObject{{"Product", name}, {"Version", QJsonArray{2, 1, 0, 0}}, {"forSale", "1"}});
    return QJsonDocument(QJsonObject{{"ProductCatalog", QJsonObject{{"Version", 1}, {"Products", products}}}})
        .toJson();
}

} // namespace

class TestFirstSyncCommand : public QObject
{
    Q_OBJECT

    std::unique_ptr<vortest::TestHttpsServer> m_server;

private slots:
    void initTestCase()
    {
        qRegisterMetaType<const Product *>();
        qInitResources_install_message();
        qInitResources_default_message();
        qInitResources_style();
        Environment::initApp(QStringLiteral("Vorelle Imaging Labs"), QStringLiteral("Vorelle Manager"),
                             QStringLiteral("1.1.0.255"));
        Environment::setProductId("Vorelle Manager");
        vortest::TestCertificates::trustTestCa();
        m_server = std::make_unique<vortest::TestHttpsServer>();
        QVERIFY(m_server->isListening());
    }

    void init()
    {
        // Clearing settings and the cache leaves no cached catalog, so the window begins in its
        // first synchronisation.
        clearSettings();
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).removeRecursively();
        Environment::ensurePathsExist();
        qputenv("CALDERWYN_APP_MANAGER_SERVER", m_server->hostPort().toUtf8());
        m_server->clearRoutes();
        m_server->clearLog();
    }

    void cleanupTestCase() { m_server.reset(); }

    void installDuringFirstSync_data()
    {
        QTest::addColumn<QString>("product");
        // answer is the raw reply payload: "0" for a listed product, the number of
        // ProductNotInCatalog otherwise; installs is how many installs the script must count.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("installs");
        QTest::newRow("listed product") << "Ostrane Workflow" << QByteArray("0") << 1;
        QTest::newRow("product not listed")
            << "Truvell Workflow" << QByteArray::number(CommandChannel::ProductNotInCatalog) << 0;
    }

    void installDuringFirstSync()
    {
        QFETCH(QString, product);
        QFETCH(QByteArray, answer);
        QFETCH(int, installs);

        // No cached catalog, and a server that takes its time with the first one.
        vortest::Route slow = vortest::Route::ok(catalogJson({QStringLiteral("Ostrane Workflow")}));
        // The 1500 ms delay keeps the first synchronisation running when the command arrives at
        // 200 ms.
        slow.delayMs = 1500;
        m_server->setRoute(kCatalogPath, slow);

        // The channel of a later start, as the single-instance server hands it over.
        QTemporaryDir folder;
        // A connected local socket pair: first is the server end handed to the handler, and later
        // is the end a second start would read its answer from.
        QLocalServer server;
        QVERIFY(server.listen(folder.filePath(QStringLiteral("s"))));
        QLocalSocket later;
        later.connectToServer(server.fullServerName());
        QVERIFY(later.waitForConnected(5000));
        QTRY_VERIFY(server.hasPendingConnections());
        QLocalSocket *first = server.nextPendingConnection();

        auto script = std::make_shared<Script>();
        MainWindow window(AMCNone, QString());
        // Operations come from FakeFactory sharing script, so installs are counted there instead
        // of being carried out.
        window.setOperationFactoryMaker([script]() { return std::make_unique<FakeFactory>(script); });
        CommandChannel::setCommandWindow(&window);

        bool sentDuringSync = false;
        // Records whether the window was still in its first synchronisation at the moment the
        // command is delivered; the test requires this to be true.
        QTimer::singleShot(200, &window, [&]() {
            sentDuringSync = window.isSynchronising() && window.awaitingFirstSync();
            CommandChannel::primaryMessageHandler(1, "install::" + product.toUtf8(), first);
        });
        QByteArray buffer;
        QByteArray payload;
        bool replied = false;
        // Appends incoming bytes until takeFrame accepts one whole frame into payload; after that
        // it returns true without reading again.
        const auto reply = [&]() {
            if (!replied) {
                buffer += later.readAll();
                replied = SingleApplicationProtocol::takeFrame(buffer, &payload) ==
                          SingleApplicationProtocol::ParseResult::Accepted;
            }
            return replied;
        };
        // 30 s covers the 1500 ms catalog delay plus the handling of the command.
        QTRY_VERIFY_WITH_TIMEOUT(reply(), 30000);
        QVERIFY(sentDuringSync);
        QCOMPARE(payload, answer);
        QVERIFY(!window.awaitingFirstSync());
        QTRY_COMPARE(script->installs.loadAcquire(), installs);
        // Unregisters the window before it is destroyed at the end of the scope.
        CommandChannel::setCommandWindow(nullptr);
    }
};

VOR_TEST_MAIN(TestFirstSyncCommand)
#include "tst_firstsynccommand.moc"
