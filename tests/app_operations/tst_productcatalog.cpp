/*
 * Tests ProductCatalog and JsonParser::getProducts. parse feeds a table of JSON bodies to the
 * parser and compares one-line summaries built by describe. The other tests build a ProductCatalog
 * on a temporary folder and a local HTTPS server. They check that the constructor reads the cached
 * product_catalog.json, that sync stores the body exactly as served, and that every failing sync
 * leaves both the cache and the listed products unchanged. init clears the environment, routes and
 * request log before each test.
 */
#include "catalogs/productcatalog.h"
#include "environment/environment.h"
#include "model/jsonparser.h"
#include "testfiles.h"
#include "testhttpsserver.h"
#include "vortest.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// Turns each product into name|version|checksum|type|verbose name|help URL, so whole lists compare
// as strings. Absent fields show as empty text, a zero type or version 0.0.0.0.
QStringList describe(const QList<Product> &products)
{
    QStringList lines;
    for (const Product &p : products)
        lines << QStringLiteral("%1|%2|%3|%4|%5|%6")
                     .arg(p.name(), p.availableVersion().toString(), p.remoteInstallerChecksum())
                     .arg(p.type())
                     .arg(p.fsProductVerbose(), p.helpUrl().toString());
    return lines;
}

// Wraps entries in the ProductCatalog JSON. version is inserted verbatim with its trailing comma
// and space, so passing "" drops the Version key entirely.
QByteArray products(const QByteArray &entries, const QByteArray &version = "\"Version\": 1, ")
{
    return "{\"ProductCatalog\": {" + version + "\"Products\": [" + entries + "]}}";
}

// One complete product, used both as cache content and as an expected parse result.
const QByteArray kOne = products("{\"Product\": \"Vorelle Photo 2\", \"Version\": [2, 0, 1, 0], "
                                 "\"URL\": \"https://example.invalid/p.tar.gz\", \"sha1\": \"ab\", "
                                 "\"forSale\": \"1\", \"fsProductVerbose\": \"Vorelle Photo\"}");

} // namespace

class TestProductCatalog : public QObject
{
    Q_OBJECT

    std::unique_ptr<vortest::TestHttpsServer> m_server;

private slots:
    void initTestCase()
    {
        vortest::TestCertificates::trustTestCa();
        m_server = std::make_unique<vortest::TestHttpsServer>();
    }

    void init()
    {
        vortest::resetEnvironment();
        m_server->clearRoutes();
        m_server->clearLog();
    }

    void cleanupTestCase() { m_server.reset(); }

    void parse_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one product") << kOne << QStringList{"Vorelle Photo 2|2.0.1.0|ab|1|Vorelle Photo|"};
        // A catalog format version of 2 yields no products at all.
        QTest::newRow("newer format")
            << products("{\"Product\": \"A\"}", "\"Version\": 2, ") << QStringList();
        // A catalog with no Version key is accepted.
        QTest::newRow("no format version")
            << products("{\"Product\": \"A\"}", "") << QStringList{"A|0.0.0.0||0||"};
        QTest::newRow("sha1 null or missing")
            << products("{\"Product\": \"A\", \"sha1\": null}, {\"Product\": \"B\"}")
            << QStringList({"A|0.0.0.0||0||", "B|0.0.0.0||0||"});
        // forSale counts only when it is text holding a number: the number 3 and the text "x" both
        // give type 0.
        QTest::newRow("forSale as number or text")
            << products("{\"Product\": \"A\", \"forSale\": 3}, {\"Product\": \"B\", \"forSale\": \"3\"}, "
                        "{\"Product\": \"C\", \"forSale\": \"x\"}")
            << QStringList({"A|0.0.0.0||0||", "B|0.0.0.0||3||", "C|0.0.0.0||0||"});
        // Only the first four version numbers are kept.
        QTest::newRow("five version numbers")
            << products("{\"Product\": \"A\", \"Version\": [1, 2, 3, 4, 5]}")
            << QStringList{"A|1.2.3.4||0||"};
        // Products sharing a name are all kept, in document order.
        QTest::newRow("same name twice") << products("{\"Product\": \"A\", \"forSale\": \"1\"}, "
                                                     "{\"Product\": \"A\", \"forSale\": \"2\"}")
                                         << QStringList({"A|0.0.0.0||1||", "A|0.0.0.0||2||"});
        // Trailing slashes are stripped from the help address.
        QTest::newRow("help address trailing slashes")
            << products("{\"Product\": \"A\", \"HelpURL\": \"https://help.invalid/a//\"}")
            << QStringList{"A|0.0.0.0||0||https://help.invalid/a"};
        // Names that are paths, "..", or empty are dropped. So is the bare number 7, and skipping
        // it does not stop "ok" from being read.
        QTest::newRow("unusable names skipped")
            << products("{\"Product\": \"../../etc\"}, {\"Product\": \"a/b\"}, {\"Product\": \"..\"}, "
                        "{\"Product\": \"\"}, 7, {\"Product\": \"ok\"}")
            << QStringList{"ok|0.0.0.0||0||"};
        // "[1, 2]" parses as JSON but is not an object. The HTML body does not parse, so
        // getProducts receives a null document.
        QTest::newRow("not a catalog") << QByteArray("[1, 2]") << QStringList();
        QTest::newRow("no products array")
            << QByteArray("{\"ProductCatalog\": {\"Version\": 1}}") << QStringList();
        QTest::newRow("not json") << QByteArray("<html>moved</html>") << QStringList();
    }

    void parse()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, expected);
        QJsonDocument doc = QJsonDocument::fromJson(json);
        QCOMPARE(describe(JsonParser::getProducts(doc)), expected);
    }

    void constructorReadsCache()
    {
        QTemporaryDir folder;
        writeFile(folder.filePath("product_catalog.json"), kOne);
        // /nowhere has no route, so the products can only come from the cache file.
        ProductCatalog catalog(m_server->url("/nowhere"), folder.path());
        QCOMPARE(catalog.products().size(), 1);

        // An empty folder text means the cache location.
        QDir().mkpath(Environment::cacheLocation());
        writeFile(Environment::cacheLocation() + "/product_catalog.json", kOne);
        ProductCatalog cached(m_server->url("/nowhere"), QString());
        QCOMPARE(describe(cached.products()), describe(catalog.products()));
        QFile::remove(Environment::cacheLocation() + "/product_catalog.json");

        QTemporaryDir empty;
        ProductCatalog none(m_server->url("/nowhere"), empty.path());
        QVERIFY(none.products().isEmpty());
        // readCatalog returns false when the folder holds no catalog file.
        QVERIFY(!none.readCatalog());
    }

    void syncThroughServerOverride()
    {
        qputenv("CALDERWYN_APP_MANAGER_SERVER", m_server->hostPort().toUtf8());
        vortest::resetEnvironment();
        const QUrl url = Environment::productCatalogUrl();
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        // Bytes the parser would not produce itself, to see the cache is the body as served.
        const QByteArray body = kOne + "\n  \n";
        m_server->setRoute(url.path().toUtf8(), vortest::Route::ok(body));
        QTemporaryDir folder;
        // An empty QUrl uses the default product catalog URL, here redirected to the test server
        // by the override.
        ProductCatalog catalog(QUrl(), folder.path());
        QVERIFY(catalog.products().isEmpty());
        QVERIFY(catalog.sync());
        QCOMPARE(fileContent(folder.filePath("product_catalog.json")), body);
        QCOMPARE(describe(catalog.products()), QStringList{"Vorelle Photo 2|2.0.1.0|ab|1|Vorelle Photo|"});
        // One request, so sync downloads the catalog only once.
        QCOMPARE(m_server->hits(url.path().toUtf8()), 1);
        qunsetenv("CALDERWYN_APP_MANAGER_SERVER");
    }

    void failedSync_data()
    {
        // Only the 409 answer emits needsUpgrade. Every row expects sync to return false, except
        // the read-only folder.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("upgradeSignals");
        QTest::newRow("409 out of date") << "409" << 1;
        QTest::newRow("404") << "404" << 0;
        QTest::newRow("redirect elsewhere") << "302" << 0;
        QTest::newRow("truncated") << "truncated" << 0;
        QTest::newRow("server down") << "down" << 0;
        QTest::newRow("untrusted server") << "untrusted" << 0;
        QTest::newRow("read-only cache folder") << "readonly" << 0;
        QTest::newRow("catalog of a newer format") << "newer" << 0;
    }

    void failedSync()
    {
        QFETCH(QString, kind);
        QFETCH(int, upgradeSignals);
        QTemporaryDir folder;
        const QString file = folder.filePath("product_catalog.json");
        writeFile(file, kOne);
        QUrl url = m_server->url("/products/catalog");
        const QByteArray newer = products("{\"Product\": \"New\"}");
        if (kind == QLatin1String("409")) {
            m_server->setRoute("/products/catalog", vortest::Route::withStatus(409, newer));
        } else if (kind == QLatin1String("404")) {
            m_server->setRoute("/products/catalog", vortest::Route::withStatus(404, newer));
        } else if (kind == QLatin1String("302")) {
            m_server->setRoute("/products/catalog", vortest::Route::redirect("https://localhost/other"));
        } else if (kind == QLatin1String("truncated")) {
            // The route cuts the body off after 10 bytes, so the JSON arrives incomplete.
            vortest::Route r = vortest::Route::ok(newer);
            r.truncateAt = 10;
            m_server->setRoute("/products/catalog", r);
        } else if (kind == QLatin1String("newer")) {
            m_server->setRoute("/products/catalog",
                               vortest::Route::ok(products("{\"Product\": \"New\"}", "\"Version\": 2, ")));
            // A newer format must log this warning. ignoreMessage also makes the test fail if the
            // warning never appears.
            QTest::ignoreMessage(QtWarningMsg, "ViduVezuder supposed to be up to date");
        } else if (kind == QLatin1String("down")) {
            // Nothing listens on port 1, so the connection fails.
            url.setPort(1);
        } else if (kind == QLatin1String("untrusted")) {
            // The server presents a certificate the test CA does not sign. It is set back to Good
            // at the end of the non-read-only path.
            m_server->setCertificate(vortest::CertKind::Untrusted);
            m_server->setRoute("/products/catalog", vortest::Route::ok(newer));
        }
        std::unique_ptr<vortest::UnwritableFolder> readOnly;
        if (kind == QLatin1String("readonly")) {
            m_server->setRoute("/products/catalog", vortest::Route::ok(newer));
            // Makes the cache folder unwritable. The row is skipped when that cannot be done here.
            readOnly = std::make_unique<vortest::UnwritableFolder>(folder.path());
            if (!readOnly->error().isEmpty())
                QSKIP(qPrintable(readOnly->error()));
        }
        ProductCatalog catalog(url, folder.path());
        // The spy is attached after construction, so it counts only signals emitted by sync.
        QSignalSpy upgrade(&catalog, &ProductCatalog::needsUpgrade);
        const QStringList before = describe(catalog.products());
        if (readOnly) {
            // The catalog arrived and is shown; only the cache stays as it was, with no partial file.
            QVERIFY(catalog.sync());
            QCOMPARE(fileContent(file), kOne);
            QVERIFY(describe(catalog.products()) != before);
            QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"product_catalog.json"});
            return;
        }
        // Every other failure returns false, keeps the cache bytes and the listed products, and
        // leaves no extra file in the folder.
        QVERIFY(!catalog.sync());
        QCOMPARE(upgrade.count(), upgradeSignals);
        QCOMPARE(fileContent(file), kOne);
        QCOMPARE(describe(catalog.products()), before);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"product_catalog.json"});
        m_server->setCertificate(vortest::CertKind::Good);
    }
};

VOR_TEST_MAIN(TestProductCatalog)
#include "tst_productcatalog.moc"
