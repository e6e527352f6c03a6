/*
 * Runs MessageCatalog against a local HTTPS test server. Each test serves a JSON catalog of bundle
 * ids, URLs and types, then checks which bundles syncMessages downloads, caches in a temporary
 * folder and registers as resource roots ":/message_catalog/<id>/". The server, three banner
 * bundles and the serve helper are shared by all tests. init resets the environment, routes and
 * request log before every test, so hit counts only reflect the current test. The tests cover
 * caching, pruning, type filtering, retries after missing or broken bundles, failed catalog
 * downloads, rejected ids and unregistration when a catalog is destroyed.
 */
#include "bundles.h"
#include "catalogs/messagecatalog.h"
#include "environment/environment.h"
#include "operations/transfer.h"
#include "testfiles.h"
#include "testhttpsserver.h"
#include "vortest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QResource>

namespace {

// One catalog message as a test writes it. type is a QJsonValue so a test can give it as text or
// as a number, as types() does.
struct Entry
{
    QString id;
    QString url; // path on the test server
    QJsonValue type;
};

// Builds {"MessageCatalog": {"Version": v, "Messages": [...]}} with each entry keyed Id, URL and
// Type. eachBundleFetchedOnce compares these exact toJson bytes with the cached file, so the cache
// must hold the body byte for byte.
QByteArray catalog(const QList<Entry> &entries, int version = 1)
{
    QJsonArray messages;
    for (const Entry &e : entries)
        messages.append(QJsonObject{{"Id", e.id}, {"URL", e.url}, {"Type", e.type}});
    QJsonObject root{{"Version", version}, {"Messages", messages}};
    return QJsonDocument(QJsonObject{{"MessageCatalog", root}}).toJson();
}

// Reads index.html below a resource root. An empty string means the page could not be opened, for
// example once its bundle is unregistered.
QString resourceText(const QString &root)
{
    QFile f(root + QStringLiteral("index.html"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestMessageCatalog : public QObject
{
    Q_OBJECT

    std::unique_ptr<vortest::TestHttpsServer> m_server;
    // Built once in initTestCase, each with a page showing its own banner text.
    QByteArray m_bundleA, m_bundleB, m_bundleC;

    // Full URL of a path on the test server, used as an entry's download URL.
    QString address(const QString &path) const { return m_server->url(path).toString(); }

    // Serves a catalog and one bundle per entry (bundle contents chosen by the entry's id).
    void serve(const QList<Entry> &entries, int version = 1)
    {
        // The catalog is always served at /messages/catalog. version lets a test serve a newer
        // catalog format.
        m_server->setRoute("/messages/catalog", vortest::Route::ok(catalog(entries, version)));
        for (const Entry &e : entries) {
            // Only the path of the entry's URL becomes a route, so the route is keyed by path
            // alone.
            const QByteArray path = QUrl(e.url).path().toUtf8();
            // Ids starting with 'a' get bundle A, 'b' bundle B, and anything else bundle C. For
            // example, "a-t1.rcc" serves banner A and "c-num2.rcc" serves banner C.
            QByteArray body = m_bundleC;
            if (e.id.startsWith(QLatin1Char('a')))
                body = m_bundleA;
            else if (e.id.startsWith(QLatin1Char('b')))
                body = m_bundleB;
            // An entry whose URL has no path gets no route at all.
            if (!path.isEmpty())
                m_server->setRoute(path, vortest::Route::ok(body));
        }
    }

private slots:
    // Trusts the test CA before the server is created, so the catalog's HTTPS requests accept the
    // server's certificate. Only bundle A is checked for a successful build.
    void initTestCase()
    {
        vortest::TestCertificates::trustTestCa();
        m_server = std::make_unique<vortest::TestHttpsServer>();
        m_bundleA = bannerBundle(QStringLiteral("banner A"));
        m_bundleB = bannerBundle(QStringLiteral("banner B"));
        m_bundleC = bannerBundle(QStringLiteral("banner C"));
        QVERIFY(!m_bundleA.isEmpty());
    }

    // Runs before each test: a fresh environment, no routes and an empty request log, so hits()
    // and requests() see only this test's traffic.
    void init()
    {
        vortest::resetEnvironment();
        m_server->clearRoutes();
        m_server->clearLog();
    }

    void cleanupTestCase() { m_server.reset(); }

    // The default address comes from the environment, whose server override points at the
    // test server.
    void defaultAddressUsesServerOverride()
    {
        // The override must be set before resetEnvironment so the recomputed default catalog URL
        // points at this server; the port check confirms it.
        qputenv("CALDERWYN_APP_MANAGER_SERVER", m_server->hostPort().toUtf8());
        vortest::resetEnvironment();
        const QUrl url = Environment::messageCatalogUrl();
        QCOMPARE(url.port(), int(m_server->port()));
        QTemporaryDir folder;
        // The catalog is served at whatever path the default URL uses, not at /messages/catalog.
        m_server->setRoute(url.path().toUtf8(),
                           vortest::Route::ok(catalog({{"a1.rcc", address("/b/a1.rcc"), "1"}})));
        m_server->setRoute("/b/a1.rcc", vortest::Route::ok(m_bundleA));
        {
            // An empty QUrl makes the catalog use the environment's default address, which the
            // first logged request target proves.
            MessageCatalog messages(QUrl(), folder.path());
            QVERIFY(messages.syncMessages(false));
            QCOMPARE(messages.messages(), QStringList{":/message_catalog/a1.rcc/"});
            QCOMPARE(m_server->requests().first().target,
                     url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
        }
        // Unset here because init only resets the environment and does not clear this variable.
        qunsetenv("CALDERWYN_APP_MANAGER_SERVER");
    }

    void eachBundleFetchedOnce()
    {
        QTemporaryDir folder;
        serve({{"a2.rcc", address("/b/a2.rcc"), "1"}, {"b2.rcc", address("/b/b2.rcc"), "1"}});
        MessageCatalog messages(m_server->url(QStringLiteral("/messages/catalog")), folder.path());
        // A fresh folder has no cache, so nothing is listed before the first sync.
        QVERIFY(messages.messages().isEmpty());
        QVERIFY(messages.syncMessages(false));
        // The second sync fetches the catalog again (two catalog hits) but reuses both cached
        // bundles (one hit each).
        QVERIFY(messages.syncMessages(false));
        QCOMPARE(m_server->hits("/messages/catalog"), 2);
        QCOMPARE(m_server->hits("/b/a2.rcc"), 1);
        QCOMPARE(m_server->hits("/b/b2.rcc"), 1);
        // The roots are listed in the catalog's entry order.
        QCOMPARE(messages.messages(),
                 QStringList({":/message_catalog/a2.rcc/", ":/message_catalog/b2.rcc/"}));
        QCOMPARE(resourceText(":/message_catalog/a2.rcc/"),
                 QStringLiteral("<html><body><p>banner A</p></body></html>"));
        // The cache file holds the catalog exactly as served.
        QCOMPARE(fileContent(folder.filePath("message_catalog.json")),
                 catalog({{"a2.rcc", address("/b/a2.rcc"), "1"}, {"b2.rcc", address("/b/b2.rcc"), "1"}}));

        // A later catalog object starts from the cache, offline.
        MessageCatalog offline(m_server->url(QStringLiteral("/nowhere")), folder.path());
        QCOMPARE(offline.messages(), messages.messages());
    }

    void prune_data()
    {
        // Row 1: a3.rcc is kept and stale.rcc, which the catalog does not list, is deleted. Row 2:
        // a format version of 2 drops every .rcc file. Non-bundle files survive in both rows.
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("remaining");
        QTest::newRow("stale bundle removed, other files kept")
            << 1 << QStringList{"a3.rcc", "keep.bin", "message_catalog.json", "notes.txt"};
        QTest::newRow("newer format removes every bundle")
            << 2 << QStringList{"keep.bin", "message_catalog.json", "notes.txt"};
    }

    void prune()
    {
        QFETCH(int, version);
        QFETCH(QStringList, remaining);
        QTemporaryDir folder;
        // Seeds a stale bundle and two non-bundle files. keep.bin also appears as a catalog id,
        // yet it stays untouched because it is neither fetched nor pruned.
        for (const char *name : {"stale.rcc", "notes.txt", "keep.bin"}) {
            QFile f(folder.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        serve({{"a3.rcc", address("/b/a3.rcc"), "1"}, {"keep.bin", address("/b/keep.bin"), "1"}}, version);
        MessageCatalog messages(m_server->url(QStringLiteral("/messages/catalog")), folder.path());
        QVERIFY(messages.syncMessages(false));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files, QDir::Name), remaining);
        // A version 2 catalog lists no messages at all.
        QCOMPARE(messages.messages().size(), version == 1 ? 1 : 0);
        // An id that cannot be a bundle name is never fetched.
        QCOMPARE(m_server->hits("/b/keep.bin"), 0);
    }

    void types_data()
    {
        // Only the text types "1" and "2" are used. The entries typed "0", "3" and the number 2
        // never appear in either row. showType2 false selects type "1" and true selects type "2".
        QTest::addColumn<bool>("showType2");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("type 1") << false
                                << QStringList{":/message_catalog/a-t1.rcc/", ":/message_catalog/c-t1.rcc/"};
        QTest::newRow("type 2") << true << QStringList{":/message_catalog/b-t2.rcc/"};
    }

    void types()
    {
        QFETCH(bool, showType2);
        QFETCH(QStringList, expected);
        QTemporaryDir folder;
        serve({{"a-t1.rcc", address("/b/a-t1.rcc"), "1"},
               {"b-t2.rcc", address("/b/b-t2.rcc"), "2"},
               {"c-t0.rcc", address("/b/c-t0.rcc"), "0"},
               {"c-t3.rcc", address("/b/c-t3.rcc"), "3"},
               {"c-num2.rcc", address("/b/c-num2.rcc"), 2},
               {"c-t1.rcc", address("/b/c-t1.rcc"), "1"}});
        MessageCatalog messages(m_server->url(QStringLiteral("/messages/catalog")), folder.path());
        QVERIFY(messages.syncMessages(showType2));
        QCOMPARE(messages.messages(), expected);
        // loadMessages with the same flag returns the same list as the sync did.
        QCOMPARE(messages.loadMessages(showType2), expected);
    }

    void missingBundleRetried()
    {
        QTemporaryDir folder;
        serve({{"a4.rcc", address("/b/a4.rcc"), "1"},
               {"b4.rcc", address("/b/b4.rcc"), "1"},
               {"c4.rcc", address("/b/c4.rcc"), "1"}});
        // b4 answers 404 on the first sync. The failure leaves b4 out without failing the sync or
        // writing a file.
        m_server->setRoute("/b/b4.rcc", vortest::Route::withStatus(404, "no"));
        MessageCatalog messages(m_server->url(QStringLiteral("/messages/catalog")), folder.path());
        QVERIFY(messages.syncMessages(false));
        QCOMPARE(messages.messages(),
                 QStringList({":/message_catalog/a4.rcc/", ":/message_catalog/c4.rcc/"}));
        QVERIFY(!QFile::exists(folder.filePath("b4.rcc")));

        m_server->setRoute("/b/b4.rcc", vortest::Route::ok(m_bundleB));
        // The retry downloads only the missing bundle: a4 stays at one hit and b4 reaches two.
        QVERIFY(messages.syncMessages(false));
        QCOMPARE(messages.messages(), QStringList({":/message_catalog/a4.rcc/", ":/message_catalog/b4.rcc/",
                                                   ":/message_catalog/c4.rcc/"}));
        QCOMPARE(m_server->hits("/b/a4.rcc"), 1);
        QCOMPARE(m_server->hits("/b/b4.rcc"), 2);
    }

    void brokenBundleDeletedAndFetchedAgain()
    {
        QTemporaryDir folder;
        serve({{"a5.rcc", address("/b/a5.rcc"), "1"}});
        // The body is served with status 200 but is not a valid bundle. It is deleted, not listed,
        // and the sync still returns true.
        m_server->setRoute("/b/a5.rcc", vortest::Route::ok("this is not a bundle"));
        MessageCatalog messages(m_server->url(QStringLiteral("/messages/catalog")), folder.path());
        QVERIFY(messages.syncMessages(false));
        QVERIFY(messages.messages().isEmpty());
        QVERIFY(!QFile::exists(folder.filePath("a5.rcc")));
        m_server->setRoute("/b/a5.rcc", vortest::Route::ok(m_bundleA));
        QVERIFY(messages.syncMessages(false));
        QCOMPARE(messages.messages(), QStringList{":/message_catalog/a5.rcc/"});
        // The second sync fetched the bundle again rather than trusting anything left from the
        // broken one.
        QCOMPARE(m_server->hits("/b/a5.rcc"), 2);
    }

    void failedCatalogDownloadChangesNothing_data()
    {
        // Three ways the catalog download can fail: an error status, a redirect to another host,
        // and a port with no listener.
        QTest::addColumn<int>("status");
        QTest::newRow("404") << 404;
        QTest::newRow("redirect page") << 302;
        QTest::newRow("server down") << 0;
    }

    void failedCatalogDownloadChangesNothing()
    {
        QFETCH(int, status);
        QTemporaryDir folder;
        serve({{"a6.rcc", address("/b/a6.rcc"), "1"}});
        MessageCatalog messages(m_server->url(QStringLiteral("/messages/catalog")), folder.path());
        QVERIFY(messages.syncMessages(false));
        // Snapshot of the cache after a good sync, used to prove the failed sync changes none of
        // it.
        const QByteArray before = fileContent(folder.filePath("message_catalog.json"));
        const QStringList files = QDir(folder.path()).entryList(QDir::Files);

        QUrl url = m_server->url(QStringLiteral("/messages/catalog"));
        if (status == 0)
            url.setPort(1); // nothing listens there
        else
            m_server->setRoute("/messages/catalog",
                               status == 302 ? vortest::Route::redirect("https://localhost/elsewhere")
                                             : vortest::Route::withStatus(status, "{}"));
        // A new object on the same folder starts from the cache, so it lists the same roots before
        // it syncs.
        MessageCatalog again(url, folder.path());
        QCOMPARE(again.messages(), messages.messages());
        // The failed sync returns false and leaves the cache file, the folder's file list and the
        // listed roots unchanged.
        QVERIFY(!again.syncMessages(false));
        QCOMPARE(fileContent(folder.filePath("message_catalog.json")), before);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), files);
        QCOMPARE(again.messages(), messages.messages());
    }

    void traversalIdsWriteNothing()
    {
        QTemporaryDir outer;
        // The cache is a subfolder, so the test can check that nothing is created beside it in
        // outer.
        const QString folder = outer.filePath(QStringLiteral("cache"));
        QVERIFY(QDir().mkpath(folder));
        // Ids containing "..", a leading slash, an inner slash or a backslash, and the empty id,
        // are all skipped and their URLs never requested. Only a7.rcc is stored.
        serve({{"../evil.rcc", address("/b/evil1.rcc"), "1"},
               {"/tmp/evil2.rcc", address("/b/evil2.rcc"), "1"},
               {"sub/evil3.rcc", address("/b/evil3.rcc"), "1"},
               {"..", address("/b/evil4.rcc"), "1"},
               {"a\\evil5.rcc", address("/b/evil5.rcc"), "1"},
               {"", address("/b/evil6.rcc"), "1"},
               {"a7.rcc", address("/b/a7.rcc"), "1"}});
        MessageCatalog messages(m_server->url(QStringLiteral("/messages/catalog")), folder);
        QVERIFY(messages.syncMessages(false));
        QCOMPARE(messages.messages(), QStringList{":/message_catalog/a7.rcc/"});
        // Nothing was written beside the cache folder.
        QCOMPARE(QDir(outer.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"cache"});
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList({"a7.rcc", "message_catalog.json"}));
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/evil2.rcc")));
        for (int i = 1; i <= 6; ++i)
            QCOMPARE(m_server->hits(QByteArray("/b/evil") + QByteArray::number(i) + ".rcc"), 0);
    }

    // Two catalogs showing the same bundle: destroying one leaves the other's banner readable.
    void sharedBundleOutlivesOneCatalog()
    {
        QTemporaryDir folder;
        serve({{"a9.rcc", address("/b/a9.rcc"), "1"}});
        auto first = std::make_unique<MessageCatalog>(m_server->url(QStringLiteral("/messages/catalog")),
                                                      folder.path());
        QVERIFY(first->syncMessages(false));
        // second starts offline from the cache that first wrote, and registers the same bundle.
        MessageCatalog second(m_server->url(QStringLiteral("/nowhere")), folder.path());
        QCOMPARE(second.messages(), QStringList{":/message_catalog/a9.rcc/"});
        // The page stays readable after first is destroyed, so one catalog's teardown does not
        // unregister a bundle another still uses.
        first.reset();
        QCOMPARE(resourceText(":/message_catalog/a9.rcc/"),
                 QStringLiteral("<html><body><p>banner A</p></body></html>"));
        // The page disappears only when the last holder unloads it.
        second.unloadMessages();
        QVERIFY(!QFile::exists(":/message_catalog/a9.rcc/index.html"));
    }

    void destructionUnregisters()
    {
        QTemporaryDir folder;
        serve({{"a8.rcc", address("/b/a8.rcc"), "1"}, {"b8.rcc", address("/b/b8.rcc"), "2"}});
        {
            // b8 has type "2", so with showType2 false it is never listed.
            MessageCatalog messages(m_server->url(QStringLiteral("/messages/catalog")), folder.path());
            // Loading again does not register again, so one unregistration removes the bundle.
            QVERIFY(messages.syncMessages(false));
            QVERIFY(messages.syncMessages(false));
            QCOMPARE(messages.loadMessages(false), messages.messages());
            QVERIFY(QFile::exists(":/message_catalog/a8.rcc/index.html"));
        }
        // Leaving the scope destroyed the catalog, which unregistered a8 once even though it was
        // loaded three times.
        QVERIFY(!QFile::exists(":/message_catalog/a8.rcc/index.html"));
        // Skipped by type: stays registered until the process ends.
        QVERIFY(QFile::exists(":/message_catalog/b8.rcc/index.html"));
        // A later catalog registers the cached bundle again.
        MessageCatalog offline(m_server->url(QStringLiteral("/nowhere")), folder.path());
        QCOMPARE(offline.messages(), QStringList{":/message_catalog/a8.rcc/"});
        QVERIFY(QFile::exists(":/message_catalog/a8.rcc/index.html"));
    }
};

VOR_TEST_MAIN(TestMessageCatalog)
#include "tst_messagecatalog.moc"
