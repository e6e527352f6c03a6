/*
 * Tests the help updater and the product resource download against a local HTTPS test server. The
 * server is started once, and `init` clears its routes and request log, the folders and the
 * settings before every test, so each test sees only its own requests. The help tests seed local
 * bundles 3.rcc and 5.rcc and check which paths were fetched, which files are left and the error
 * text. The resource tests seed an old icon and description and check which ones a download
 * replaces. `cleanup` puts back the C locale that `resources` changes.
 */
#include "installfixture.h"

#include "environment/environment.h"
#include "model/product.h"
#include "operations/helpupdateroperation.h"
#include "operations/productresourcedownloadoperation.h"
#include "vortest.h"

#include <QLocale>

#include <memory>

using namespace installfixture;

class TestHelp : public QObject
{
    Q_OBJECT

    std::unique_ptr<vortest::TestHttpsServer> m_server;

    Product product(const QString &name, Product::Status status)
    {
        Product p(name, ProductVersion(2, 0, 0, 0), QUrl(), QUrl(),
                  m_server->url(QStringLiteral("/help/") + name.toLower().remove(QLatin1Char(' '))),
                  QStringLiteral("00"), 0, name);
        if (status == Product::Installed) {
            p.setStatus(Product::Installed, true);
        } else if (status == Product::UpdateAvailable) {
            QSettings settings;
            settings.setValue(name.toLower() + QStringLiteral("/version"), QStringLiteral("1.0.0.0"));
            settings.sync();
            p.refreshInstalledVersion();
        }
        return p;
    }

    QStringList helpFiles(const QString &name)
    {
        // The sort is lexical, so "12.rcc" comes before "3.rcc" in the expected lists.
        QStringList files = QDir(Environment::productHelpLocation(name)).entryList(QDir::Files);
        files.sort();
        return files;
    }

    QStringList requested()
    {
        QStringList paths;
        // Paths come in the order the server received them, so expected lists also check the order
        // of the requests.
        const QList<vortest::RecordedRequest> requests = m_server->requests();
        for (const vortest::RecordedRequest &r : requests)
            paths.append(QString::fromUtf8(r.path));
        return paths;
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void parseVersion_data();
    void parseVersion();
    void helpUpdate_data();
    void helpUpdate();
    void helpSkipsProductsNotUpToDate();
    void resources_data();
    void resources();
    void refusesNameThatIsNoFileName();
};

void TestHelp::initTestCase()
{
    Environment::initApp(QStringLiteral("Vorelle Imaging Labs"), QStringLiteral("Vorelle Manager"),
                         QStringLiteral("1.0"));
    // The test CA must be trusted before any HTTPS request, or the operations could not reach the
    // server.
    vortest::TestCertificates::trustTestCa();
    m_server = std::make_unique<vortest::TestHttpsServer>();
    QVERIFY(m_server->isListening());
}

void TestHelp::init()
{
    vortest::resetEnvironment();
    vortest::freshFolders();
    clearSettings();
    // Clearing routes makes every path the test does not set answer as missing.
    m_server->clearRoutes();
    m_server->clearLog();
}

void TestHelp::cleanup()
{
    // Undoes `QLocale::setDefault` from `resources`, so the next test does not inherit a German
    // locale.
    QLocale::setDefault(QLocale::c());
}

void TestHelp::parseVersion_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("number"); // -1: no number

    // Blanks and a trailing carriage return around the first line are accepted, and text after the
    // first line is ignored.
    QTest::newRow("7 and line feed") << QByteArray("7\n") << 7;
    QTest::newRow("blanks around 12") << QByteArray(" 12 \nrest") << 12;
    QTest::newRow("carriage return") << QByteArray("9\r\n") << 9;
    QTest::newRow("no line feed") << QByteArray("3") << 3;
    // Trailing letters fail. An empty first line also fails, even when a number follows on a later
    // line.
    QTest::newRow("12a") << QByteArray("12a\n") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
    QTest::newRow("empty first line") << QByteArray("\n7\n") << -1;
}

void TestHelp::parseVersion()
{
    QFETCH(QByteArray, content);
    QFETCH(int, number);
    // `n` starts at -1, so the failure rows also check that a failed parse leaves `n` at -1.
    int n = -1;
    QCOMPARE(HelpUpdaterOperation::parseVersion(content, &n), number >= 0);
    QCOMPARE(n, number);
}

void TestHelp::helpUpdate_data()
{
    QTest::addColumn<QByteArray>("version"); // body of version.txt; empty: 404
    QTest::addColumn<bool>("bundleOnServer");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("files"); // help folder afterwards
    QTest::addColumn<QString>("error");     // empty: success

    const QString v = QStringLiteral("/help/vorellephoto2/version.txt");
    const QString fail = QStringLiteral("Can't update help for Vorelle Photo 2");
    // With 3 and 5 present locally, version 7 is newer, so the updater fetches 7.rcc and keeps
    // both older bundles.
    QTest::newRow("newer bundle") << QByteArray("7\n") << true
                                  << QStringList{v, QStringLiteral("/help/vorellephoto2/7.rcc")}
                                  << QStringList{"3.rcc", "5.rcc", "7.rcc"} << "";
    QTest::newRow("blanks around 12")
        << QByteArray(" 12 \n") << true << QStringList{v, QStringLiteral("/help/vorellephoto2/12.rcc")}
        << QStringList{"12.rcc", "3.rcc", "5.rcc"} << "";
    // A server version equal to or below the newest local bundle (5) stops after version.txt,
    // without any download or error.
    QTest::newRow("same as newest") << QByteArray("5\n") << true << QStringList{v}
                                    << QStringList{"3.rcc", "5.rcc"} << "";
    QTest::newRow("older than newest")
        << QByteArray("4\n") << true << QStringList{v} << QStringList{"3.rcc", "5.rcc"} << "";
    // An unparsable version or a missing version.txt fails before any bundle request, and the
    // folder stays as it was.
    QTest::newRow("12a") << QByteArray("12a\n") << true << QStringList{v} << QStringList{"3.rcc", "5.rcc"}
                         << fail;
    QTest::newRow("empty first line")
        << QByteArray("\n") << true << QStringList{v} << QStringList{"3.rcc", "5.rcc"} << fail;
    QTest::newRow("no version file") << QByteArray() << true << QStringList{v}
                                     << QStringList{"3.rcc", "5.rcc"} << fail;
    // The bundle request is made but gets no answer, so the operation fails and no 7.rcc is kept.
    QTest::newRow("bundle missing") << QByteArray("7\n") << false
                                    << QStringList{v, QStringLiteral("/help/vorellephoto2/7.rcc")}
                                    << QStringList{"3.rcc", "5.rcc"} << fail;
}

void TestHelp::helpUpdate()
{
    QFETCH(QByteArray, version);
    QFETCH(bool, bundleOnServer);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, files);
    QFETCH(QString, error);

    const QString folder = Environment::productHelpLocation(kProduct);
    QVERIFY(writeFile(folder + QStringLiteral("/3.rcc"), "three"));
    QVERIFY(writeFile(folder + QStringLiteral("/5.rcc"), "five"));
    // No route when `version` is empty, so version.txt is not found on the server.
    if (!version.isEmpty())
        m_server->setRoute("/help/vorellephoto2/version.txt", vortest::Route::ok(version));
    if (bundleOnServer) {
        m_server->setRoute("/help/vorellephoto2/7.rcc", vortest::Route::ok("seven"));
        m_server->setRoute("/help/vorellephoto2/12.rcc", vortest::Route::ok("twelve"));
    }

    const Product p = product(kProduct, Product::Installed);
    QCOMPARE(p.helpVersion(), 5);
    HelpUpdaterOperation op({p});
    const int result = performBlocking(&op, 0);
    QCOMPARE(requested(), requests);
    QCOMPARE(helpFiles(kProduct), files);
    // The existing 5.rcc is never rewritten, whatever the outcome.
    QCOMPARE(readFile(folder + QStringLiteral("/5.rcc")), QByteArray("five"));
    if (files.contains(QStringLiteral("7.rcc")))
        QCOMPARE(readFile(folder + QStringLiteral("/7.rcc")), QByteArray("seven"));
    QCOMPARE(result, error.isEmpty() ? int(Operation::Succeeded) : int(Operation::Failed));
    QCOMPARE(op.errorString(), error);
}

void TestHelp::helpSkipsProductsNotUpToDate()
{
    m_server->setRoute("/help/vorellephoto2/version.txt", vortest::Route::ok("7\n"));
    // Both products have a newer version on the server. No request at all is expected, because a
    // product that is not installed and one with an update pending are both skipped, and the
    // operation still succeeds.
    m_server->setRoute("/help/vorellephoto/version.txt", vortest::Route::ok("7\n"));
    m_server->setRoute("/help/vorellephoto/7.rcc", vortest::Route::ok("seven"));
    const Product notInstalled = product(kProduct, Product::NotInstalled);
    const Product outdated = product(QStringLiteral("Vorelle Photo"), Product::UpdateAvailable);
    QCOMPARE(notInstalled.status(), Product::NotInstalled);
    QCOMPARE(outdated.status(), Product::UpdateAvailable);
    HelpUpdaterOperation op({notInstalled, outdated});
    QCOMPARE(performBlocking(&op, 0), int(Operation::Succeeded));
    QCOMPARE(requested(), QStringList());
}

void TestHelp::resources_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("icon");
    QTest::addColumn<QStringList>("descriptions"); // locales the server has
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QByteArray>("storedIcon");
    QTest::addColumn<QByteArray>("storedDescription");
    QTest::addColumn<int>("result");

    const QString base = QStringLiteral("/help/vorellephoto2/resources");
    const QString icon = base + QStringLiteral("/icon.png");
    const QString de = base + QStringLiteral("/description.de_DE.txt");
    const QString en = base + QStringLiteral("/description.en_US.txt");
    // German locale: the icon comes first, then the description for de_DE.
    QTest::newRow("German") << "de_DE" << true << QStringList{"de_DE", "en_US"} << QStringList{icon, de}
                            << QByteArray("icon") << QByteArray("de_DE text") << int(Operation::Succeeded);
    // When the de_DE description is missing, en_US is asked for next and its text is stored.
    QTest::newRow("German missing, English fallback")
        << "de_DE" << true << QStringList{"en_US"} << QStringList{icon, de, en} << QByteArray("icon")
        << QByteArray("en_US text") << int(Operation::Succeeded);
    // With no description at all the operation fails. The new icon has already been written by
    // then, and the old description stays.
    QTest::newRow("no description") << "de_DE" << true << QStringList() << QStringList{icon, de, en}
                                    << QByteArray("icon") << QByteArray("old description")
                                    << int(Operation::Failed);
    // A missing icon stops the download before any description is asked for, and both old files
    // stay.
    QTest::newRow("icon missing") << "de_DE" << false << QStringList{"de_DE"} << QStringList{icon}
                                  << QByteArray("old icon") << QByteArray("old description")
                                  << int(Operation::Failed);
}

void TestHelp::resources()
{
    QFETCH(QString, locale);
    QFETCH(bool, icon);
    QFETCH(QStringList, descriptions);
    QFETCH(QStringList, requests);
    QFETCH(QByteArray, storedIcon);
    QFETCH(QByteArray, storedDescription);
    QFETCH(int, result);

    // The default locale decides which description is asked for first.
    QLocale::setDefault(QLocale(locale));
    const QString base = QStringLiteral("/help/vorellephoto2/resources");
    if (icon)
        m_server->setRoute((base + QStringLiteral("/icon.png")).toUtf8(), vortest::Route::ok("icon"));
    for (const QString &l : descriptions)
        m_server->setRoute((base + QStringLiteral("/description.") + l + QStringLiteral(".txt")).toUtf8(),
                           vortest::Route::ok(l.toUtf8() + " text"));
    const Product p = product(kProduct, Product::NotInstalled);
    // The old files let the checks tell which files the download replaced.
    QVERIFY(writeFile(p.iconFile(), "old icon"));
    QVERIFY(writeFile(p.descriptionFile(), "old description"));

    ProductResourceDownloadOperation op(p);
    QCOMPARE(performBlocking(&op, 0), result);
    QCOMPARE(requested(), requests);
    QCOMPARE(readFile(p.iconFile()), storedIcon);
    QCOMPARE(readFile(p.descriptionFile()), storedDescription);
}

void TestHelp::refusesNameThatIsNoFileName()
{
    m_server->setRoute("/help/x/version.txt", vortest::Route::ok("7\n"));
    m_server->setRoute("/help/x/7.rcc", vortest::Route::ok("seven"));
    m_server->setRoute("/help/x/resources/icon.png", vortest::Route::ok("icon"));
    m_server->setRoute("/help/x/resources/description.en_US.txt", vortest::Route::ok("text"));
    // A name holding ".." and a separator is refused before any request, even though the server
    // has routes for /help/x.
    const QString name = QStringLiteral("../x");
    Product p(name, ProductVersion(1, 0, 0, 0), QUrl(), QUrl(), m_server->url(QStringLiteral("/help/x")),
              QStringLiteral("00"), 0, name);
    p.setStatus(Product::Installed, true);
    HelpUpdaterOperation help({p});
    QCOMPARE(performBlocking(&help, 0), int(Operation::Failed));
    // The error text names the product as given.
    QCOMPARE(help.errorString(), QStringLiteral("Can't update help for ../x"));
    ProductResourceDownloadOperation resources(p);
    QCOMPARE(performBlocking(&resources, 0), int(Operation::Failed));
    QCOMPARE(requested(), QStringList());
    // Checks that nothing was written in the current directory through the relative name.
    QVERIFY(!QFileInfo::exists(QDir::current().filePath(QStringLiteral("icon.png"))));
}

VOR_TEST_GUILESS_MAIN(TestHelp)
#include "tst_help.moc"
