/*
 * Checks ProductCatalog::sync against a local HTTPS test server whose test CA is trusted, and the
 * limits JsonParser puts on product entries. Each refused answer must leave the cached
 * product_catalog.json unchanged byte for byte, with no other file in its folder, and the same
 * products listed by this catalog and by a new one. A sound answer replaces both the file and the
 * list. init drops the server's routes and request log, so hit counts cover one row only.
 */
#include "catalogs/productcatalog.h"
#include "model/jsonparser.h"
#include "testfiles.h"
#include "testhttpsserver.h"
#include "vortest.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

// Lets Route serve as a QTest data column type.
Q_DECLARE_METATYPE(vortest::Route)

namespace {

QByteArray products(const QByteArray &entries)
{
    return "{\"ProductCatalog\": {\"Version\": 1, \"Products\": [" + entries + "]}}";
}

QStringList names(const QList<Product> &list)
{
    QStringList result;
    for (const Product &p : list)
        result << p.name();
    return result;
}

// The cache every sync test starts from; both names must survive any refused answer.
const QByteArray kCached = products("{\"Product\": \"Vorelle Photo 2\", \"Version\": [2, 0, 1, 0]}, "
                                    "{\"Product\": \"Ostrane Workflow\", \"Version\": [1, 0, 0, 0]}");

} // namespace

class TestCatalogSync : public QObject
{
    Q_OBJECT

    std::unique_ptr<vortest::TestHttpsServer> m_server;

private slots:
    void initTestCase()
    {
        vortest::TestCertificates::trustTestCa();
        m_server = std::make_unique<vortest::TestHttpsServer>();
        QVERIFY(m_server->isListening());
    }

    void init()
    {
        vortest::resetEnvironment();
        m_server->clearRoutes();
        m_server->clearLog();
    }

    void cleanupTestCase() { m_server.reset(); }

    // Every answer here is refused: the cache stays byte for byte and the products stay listed.
    void refusedAnswerKeepsCache_data()
    {
        QTest::addColumn<vortest::Route>("route");
        QTest::addColumn<int>("timeoutMs"); // limit of the whole transfer given to sync

        const QByteArray whole = products("{\"Product\": \"New\"}");
        vortest::Route cut = vortest::Route::ok(whole);
        // Cut at half the body's length.
        cut.truncateAt = whole.size() / 2;
        // MaxCatalogBytes plus 4096 spaces, sent with omitLength set, so the body's size is not
        // announced ahead.
        vortest::Route endless = vortest::Route::ok(QByteArray(ProductCatalog::MaxCatalogBytes + 4096, ' '));
        endless.omitLength = true;
        vortest::Route drip = vortest::Route::ok(whole);
        // The only row with a time limit: the body drips out with dripMs 400 against a 2000 ms
        // limit on the whole transfer.
        drip.dripMs = 400;

        QTest::newRow("html error page")
            << vortest::Route::ok("<html><body>Service unavailable</body></html>") << 0;
        QTest::newRow("empty body") << vortest::Route::ok("") << 0;
        QTest::newRow("cut short") << cut << 0;
        QTest::newRow("cut short json") << vortest::Route::ok(whole.left(whole.size() - 3)) << 0;
        QTest::newRow("malformed json") << vortest::Route::ok("{\"ProductCatalog\": {\"Products\": [}") << 0;
        QTest::newRow("root is an array") << vortest::Route::ok("[" + whole + "]") << 0;
        QTest::newRow("no catalog object") << vortest::Route::ok("{\"Other\": {}}") << 0;
        QTest::newRow("catalog of the wrong type") << vortest::Route::ok("{\"ProductCatalog\": \"x\"}") << 0;
        QTest::newRow("products not an array")
            << vortest::Route::ok("{\"ProductCatalog\": {\"Products\": {\"Product\": \"New\"}}}") << 0;
        QTest::newRow("product entries not objects")
            << vortest::Route::ok("{\"ProductCatalog\": {\"Products\": [\"New\", 3]}}") << 0;
        QTest::newRow("oversized endless body") << endless << 0;
        QTest::newRow("dripping answer") << drip << 2000;
    }

    void refusedAnswerKeepsCache()
    {
        QFETCH(vortest::Route, route);
        QFETCH(int, timeoutMs);
        QTemporaryDir folder;
        const QString file = folder.filePath("product_catalog.json");
        writeFile(file, kCached);
        m_server->setRoute("/products/catalog", route);

        ProductCatalog catalog(m_server->url("/products/catalog"), folder.path());
        // Before syncing, the catalog lists the two cached products.
        QCOMPARE(names(catalog.products()), (QStringList{"Vorelle Photo 2", "Ostrane Workflow"}));
        QVERIFY(!catalog.sync(unsigned(timeoutMs)));
        // Exactly one request: a refused answer is not retried.
        QCOMPARE(m_server->hits("/products/catalog"), 1);
        QCOMPARE(fileContent(file), kCached);
        // No temporary or partial file may be left next to the cache.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"product_catalog.json"});
        QCOMPARE(names(catalog.products()), (QStringList{"Vorelle Photo 2", "Ostrane Workflow"}));
        // A start after it still finds the cached products.
        ProductCatalog later(m_server->url("/products/catalog"), folder.path());
        QCOMPARE(names(later.products()), (QStringList{"Vorelle Photo 2", "Ostrane Workflow"}));
    }

    void soundAnswerReplacesCache()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath("product_catalog.json");
        writeFile(file, kCached);
        const QByteArray body = products("{\"Product\": \"New\"}");
        m_server->setRoute("/products/catalog", vortest::Route::ok(body));
        ProductCatalog catalog(m_server->url("/products/catalog"), folder.path());
        QVERIFY(catalog.sync());
        // The file then holds the answer exactly as served.
        QCOMPARE(fileContent(file), body);
        QCOMPARE(names(catalog.products()), QStringList{"New"});
    }

    void entryLimits_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("expected");

        const QByteArray longName(JsonParser::MaxNameBytes + 1, 'n');
        const QByteArray longestName(JsonParser::MaxNameBytes, 'n');
        // A name one byte over MaxNameBytes is dropped; one of exactly MaxNameBytes is kept.
        QTest::newRow("name longer than a file name")
            << products("{\"Product\": \"" + longName + "\"}, {\"Product\": \"" + longestName + "\"}")
            << QStringList{QString::fromLatin1(longestName)};
        // An entry that differs from an earlier one only in case is dropped, yet an exact repeat
        // stays, so the expected list has the first name twice.
        QTest::newRow("names differing only in case")
            << products("{\"Product\": \"Vorelle Photo 2\"}, {\"Product\": \"VORELLE photo 2\"}, "
                        "{\"Product\": \"B\"}, {\"Product\": \"Vorelle Photo 2\"}")
            << QStringList({"Vorelle Photo 2", "B", "Vorelle Photo 2"});
        QByteArray many;
        for (int i = 0; i < JsonParser::MaxProducts + 20; ++i)
            many += (i ? ", " : "") + QByteArray("{\"Product\": \"P") + QByteArray::number(i) + "\"}";
        QStringList first;
        for (int i = 0; i < JsonParser::MaxProducts; ++i)
            first << QStringLiteral("P%1").arg(i);
        // MaxProducts + 20 entries are cut to the first MaxProducts, in order.
        QTest::newRow("more products than listed") << products(many) << first;
    }

    void entryLimits()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, expected);
        // Parsed directly, without the server, since these rows test JsonParser alone.
        QJsonDocument doc = QJsonDocument::fromJson(json);
        QVERIFY(doc.isObject());
        QCOMPARE(names(JsonParser::getProducts(doc)), expected);
    }

    void longDisplayNameIsCut()
    {
        const QByteArray display(100000, 'd');
        QJsonDocument doc = QJsonDocument::fromJson(
            products("{\"Product\": \"A\", \"fsProductVerbose\": \"" + display + "\"}"));
        const QList<Product> list = JsonParser::getProducts(doc);
        QCOMPARE(list.size(), 1);
        // The 100000-character display name keeps only its first MaxDisplayNameLength characters.
        QCOMPARE(list.first().fsProductVerbose(),
                 QString(JsonParser::MaxDisplayNameLength, QLatin1Char('d')));
    }
};

VOR_TEST_MAIN(TestCatalogSync)
#include "tst_catalogsync.moc"
