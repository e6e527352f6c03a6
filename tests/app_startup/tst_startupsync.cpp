// The catalog synchronisation made while the start-up lock is held ends within its time limit
// when the server stalls.

#include "catalogs/productcatalog.h"
#include "operations/operation.h"

#include "environment/environment.h"

#include "testhttpsserver.h"
#include "vortest.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

class TestStartupSync : public QObject
{
    Q_OBJECT

    std::unique_ptr<vortest::TestHttpsServer> m_server;

private Q_SLOTS:
    void initTestCase()
    {
        vortest::TestCertificates::trustTestCa();
        m_server = std::make_unique<vortest::TestHttpsServer>();
        QVERIFY(m_server->isListening());
    }

    // Each test starts from a reset environment and a server with no routes left from earlier
    // tests.
    void init()
    {
        vortest::resetEnvironment();
        Environment::initApp(QStringLiteral("Vorelle Imaging Labs"), QStringLiteral("Vorelle Manager"),
                             QStringLiteral("1.1.0.255"));
        Environment::setProductId("Vorelle Manager");
        m_server->clearRoutes();
    }

    void stalledServer_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<qint64>("stallAt");
        // The answer would come long after the bound below, so a wait for it cannot pass.
        QTest::newRow("no answer") << 180000 << qint64(-1);
        QTest::newRow("body stops") << 0 << qint64(10);
    }
    // sync(500) must return false on its own time limit, well before kWaitMs elapses, and must
    // leave no catalog file behind from the failed transfer.
    void stalledServer()
    {
        QFETCH(int, delayMs);
        QFETCH(qint64, stallAt);
        vortest::Route route = vortest::Route::ok(QByteArray(200, ' '));
        route.delayMs = delayMs;
        route.stallAt = stallAt;
        m_server->setRoute("/products/catalog", route);
        QTemporaryDir folder;
        ProductCatalog catalog(m_server->url(QStringLiteral("/products/catalog")), folder.path());
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!catalog.sync(500));
        QVERIFY2(timer.elapsed() < vortest::kWaitMs, "the synchronisation did not end at its time limit");
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("product_catalog.json"))));
    }

    // A single-product catalog in the expected JSON shape, with a generous limit, must sync and
    // give exactly one product.
    void answeringServer()
    {
        m_server->setRoute(
            "/products/catalog",
            vortest::Route::ok("{\"ProductCatalog\": {\"Version\": 1, \"Products\": [{\"Product\": "
                               "\"Vorelle Photo 2\", \"Version\": [2, 0, 1, 0], \"URL\": "
                               "\"https://example.invalid/p.tar.gz\", \"sha1\": \"ab\", "
                               "\"forSale\": \"1\"}]}}"));
        QTemporaryDir folder;
        ProductCatalog catalog(m_server->url(QStringLiteral("/products/catalog")), folder.path());
        QVERIFY(catalog.sync(vortest::kWaitMs));
        QCOMPARE(catalog.products().size(), 1);
    }
};

VOR_TEST_GUILESS_MAIN(TestStartupSync)
#include "tst_startupsync.moc"
