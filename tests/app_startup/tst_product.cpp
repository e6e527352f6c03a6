// Product model: versions, installation state, actions, order, product ids and the per-product
// settings records.

#include "model/product.h"
#include "model/productversion.h"
#include "model/settingsparser.h"

#include "environment/environment.h"

#include "vortest.h"

#include <QJsonDocument>
#include <QSettings>

// Registers the action list as a metatype so it can serve as a QTest data column.
Q_DECLARE_METATYPE(QList<Product::Action>)

namespace {

// Only the name, available version, type and help address vary between tests; every other
// constructor argument is fixed.
Product makeProduct(const QString &name, const QString &available, int type = 1, const QUrl &helpUrl = QUrl())
{
    return Product(name, ProductVersion(available), QUrl(QStringLiteral("https://dl.example.test/p.pkg/")),
                   QUrl(), helpUrl, QStringLiteral("abc"), type, QString());
}

// The version is written under the lower-cased product name and synced at once, so a Product built
// afterwards reads it.
void recordVersion(const QString &group, const QString &version)
{
    QSettings settings;
    settings.setValue(group.toLower() + QStringLiteral("/version"), version);
    settings.sync();
}

} // namespace

class TestProduct : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each test starts from a reset environment, fresh folders and an empty default QSettings
    // store, with the application identity set before the store is cleared.
    void init()
    {
        vortest::resetEnvironment();
        vortest::freshFolders();
        Environment::initApp(QStringLiteral("Vorelle Imaging Labs"), QStringLiteral("Vorelle Manager"),
                             QStringLiteral("1.1.0.255"));
        Environment::setProductId("Vorelle Manager");
        QSettings().clear();
    }

    void versionFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("valid");
        QTest::newRow("three parts") << "2.0.1"
                                     << "2.0.1.0" << true;
        QTest::newRow("four parts") << "1.2.3.4"
                                    << "1.2.3.4" << true;
        QTest::newRow("empty") << ""
                               << "0.0.0.0" << false;
        QTest::newRow("build only") << "0.0.0.7"
                                    << "0.0.0.7" << false;
        QTest::newRow("not a number") << "1.x.3.4"
                                      << "1.0.3.4" << true;
        QTest::newRow("five parts") << "1.2.3.4.5"
                                    << "1.2.3.4" << true;
        QTest::newRow("empty part") << "1..3"
                                    << "1.0.3.0" << true;
        QTest::newRow("negative") << "-1.0.0.0"
                                  << "-1.0.0.0" << true;
        QTest::newRow("overflow") << "99999999999.1"
                                  << "0.1.0.0" << true;
    }
    void versionFromText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(bool, valid);
        const ProductVersion v(text);
        QCOMPARE(v.toString(), expected);
        QCOMPARE(v.isValid(), valid);
    }

    // From a JSON array only whole numbers count: a fraction or a string element reads as 0,
    // missing elements are 0, elements past the fourth are ignored, and 1e12 is too large and
    // reads as 0.
    void versionFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two numbers") << QByteArray("[1, 2]") << "1.2.0.0";
        QTest::newRow("fraction") << QByteArray("[1.5, 2, 3, 4]") << "0.2.3.4";
        QTest::newRow("text element") << QByteArray("[\"1\", 2, 3, 4]") << "0.2.3.4";
        QTest::newRow("extra elements") << QByteArray("[1, 2, 3, 4, 5]") << "1.2.3.4";
        QTest::newRow("empty") << QByteArray("[]") << "0.0.0.0";
        QTest::newRow("huge") << QByteArray("[1e12, 1, 0, 0]") << "0.1.0.0";
    }
    void versionFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(ProductVersion(QJsonDocument::fromJson(json).array()).toString(), expected);
    }

    void versionOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("result");
        QTest::newRow("build numeric") << "1.2.3.4"
                                       << "1.2.3.10" << -1;
        QTest::newRow("minor numeric") << "1.10.0.0"
                                       << "1.9.9.9" << 1;
        QTest::newRow("equal") << "2.0.1"
                               << "2.0.1.0" << 0;
        QTest::newRow("differ in build") << "1.2.3.4"
                                         << "1.2.3.5" << -1;
        QTest::newRow("major first") << "2.0.0.0"
                                     << "1.99.99.99" << 1;
    }
    // Besides the sign from compare, every comparison operator must agree with it for the same
    // pair.
    void versionOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, result);
        const ProductVersion va(a), vb(b);
        QCOMPARE(ProductVersion::compare(va, vb), result);
        QCOMPARE(va == vb, result == 0);
        QCOMPARE(va != vb, result != 0);
        QCOMPARE(va < vb, result < 0);
        QCOMPARE(va <= vb, result <= 0);
        QCOMPARE(va > vb, result > 0);
        QCOMPARE(va >= vb, result >= 0);
    }

    void state_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("recorded");
        QTest::addColumn<QString>("available");
        QTest::addColumn<int>("status");
        QTest::addColumn<QList<Product::Action>>("actions");
        QTest::addColumn<int>("order");
        using A = QList<Product::Action>;
        QTest::newRow("type 0 not installed")
            << "Alpha" << 0 << ""
            << "1.0" << int(Product::NotInstalled) << A{Product::Install} << 4;
        QTest::newRow("type 1 not installed")
            << "Alpha" << 1 << ""
            << "1.0" << int(Product::NotInstalled) << A{Product::Install} << 2;
        QTest::newRow("type 2 not installed") << "Alpha" << 2 << ""
                                              << "1.0" << int(Product::NotInstalled) << A{} << 3;
        QTest::newRow("type 3 not installed")
            << "Alpha" << 3 << ""
            << "1.0" << int(Product::NotInstalled) << A{Product::Install} << 1;
        QTest::newRow("type 4 not installed") << "Alpha" << 4 << ""
                                              << "1.0" << int(Product::NotInstalled) << A{} << 3;
        QTest::newRow("type 5 not installed")
            << "Alpha" << 5 << ""
            << "1.0" << int(Product::NotInstalled) << A{Product::Install} << 5;
        QTest::newRow("type 7 acts like 1")
            << "Alpha" << 7 << ""
            << "1.0" << int(Product::NotInstalled) << A{Product::Install} << int(Product::UnknownTypeOrder);
        QTest::newRow("older installed")
            << "Alpha" << 1 << "1.0.0.0"
            << "1.1" << int(Product::UpdateAvailable) << A{Product::Update, Product::Uninstall} << 2;
        QTest::newRow("same installed")
            << "Alpha" << 2 << "1.1.0.0"
            << "1.1" << int(Product::Installed) << A{Product::Open, Product::Uninstall} << 3;
        QTest::newRow("newer installed")
            << "Alpha" << 1 << "3.0.0.0"
            << "2.5.0.0" << int(Product::Installed) << A{Product::Open, Product::Uninstall} << 2;
        QTest::newRow("build-only record") << "Alpha" << 1 << "0.0.0.7"
                                           << "1.0" << int(Product::NotInstalled) << A{Product::Install} << 2;
        QTest::newRow("garbage record") << "Alpha" << 1 << "abc"
                                        << "1.0" << int(Product::NotInstalled) << A{Product::Install} << 2;
        QTest::newRow("photo 2 first") << "Vorelle Photo 2" << 5 << ""
                                       << "1.0" << int(Product::NotInstalled) << A{Product::Install} << 0;
        QTest::newRow("photo second") << "Vorelle Photo" << 4 << ""
                                      << "1.0" << int(Product::NotInstalled) << A{} << 1;
        QTest::newRow("group is case-blind")
            << "MiXed Name" << 1 << "2.0"
            << "1.0" << int(Product::Installed) << A{Product::Open, Product::Uninstall} << 2;
    }
    // isInstalled must hold for both Installed and UpdateAvailable.
    void state()
    {
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(QString, recorded);
        QFETCH(QString, available);
        QFETCH(int, status);
        QFETCH(QList<Product::Action>, actions);
        QFETCH(int, order);
        if (!recorded.isEmpty())
            recordVersion(name, recorded);
        const Product p = makeProduct(name, available, type);
        QCOMPARE(int(p.status()), status);
        QCOMPARE(p.availableActions(), actions);
        QCOMPARE(p.order(), order);
        QCOMPARE(p.isInstalled(), status != Product::NotInstalled);
    }

    // Some names must match exactly, including case (lower case or an extra trailing word gives an
    // empty id). Others match at the start and drop what follows, and one word anywhere in the
    // name maps to another product's id. An unknown name gives an empty id.
    void productId_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("id");
        QTest::newRow("halvorn exact") << "Brivex Quenta Halvorn" << QByteArray("Brivex Quenta Halvorn v3");
        QTest::newRow("halvorn lower case") << "brivex quenta halvorn" << QByteArray();
        QTest::newRow("halvorn longer") << "Brivex Quenta Halvorn Pro" << QByteArray();
        QTest::newRow("brandelo") << "Brivex Quenta Brandelo" << QByteArray("Brivex Quenta Brandelo v3");
        QTest::newRow("dunmaris") << "Brivex Quenta Dunmaris" << QByteArray("Brivex Quenta Dunmaris");
        QTest::newRow("tessarine") << "Brivex Quenta Tessarine" << QByteArray("Brivex Quenta Tessarine v3");
        QTest::newRow("mirrowfield inside")
            << "The Mirrowfield Kit" << QByteArray("Brivex Quenta Tessarine v3");
        QTest::newRow("ronsel") << "Brivex Quenta Ronsel 2" << QByteArray("Brivex Quenta Ronsel");
        QTest::newRow("photo 2 and more") << "Vorelle Photo 2 Studio" << QByteArray("Vorelle Photo 2");
        QTest::newRow("photo") << "Vorelle Photo" << QByteArray("Vorelle Photo");
        QTest::newRow("workflow") << "Saldine Workflow" << QByteArray("Saldine Workflow");
        QTest::newRow("unknown") << "Something Else" << QByteArray();
    }
    void productId()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, id);
        QCOMPARE(makeProduct(name, "1.0").bvxProductId(), id);
    }

    void installRecordRoundTrip_data()
    {
        QTest::addColumn<QUrl>("helpUrl");
        QTest::addColumn<bool>("hasHelpKey");
        QTest::newRow("with help") << QUrl("https://help.example.test/alpha/") << true;
        QTest::newRow("without help") << QUrl() << false;
    }
    // After these calls, the group named by the lower-cased product name holds the available
    // version, the url set earlier, the help address without its trailing slash (only when there
    // is one), a time-utc key and the install path.
    void installRecordRoundTrip()
    {
        QFETCH(QUrl, helpUrl);
        QFETCH(bool, hasHelpKey);
        Product p = makeProduct(QStringLiteral("Alpha Product"), "2.1.0.3", 1, helpUrl);
        QCOMPARE(p.status(), Product::NotInstalled);
        p.setInstalledUrl(QStringLiteral("https://dl.example.test/alpha.pkg"));
        p.setStatus(Product::Installed, true);
        p.setInstalledPath(QStringLiteral("/apps/Alpha.app"));
        // Once the status is set to Installed, installedVersion takes the available version.
        QCOMPARE(p.installedVersion().toString(), QStringLiteral("2.1.0.3"));

        QSettings settings;
        settings.beginGroup(QStringLiteral("alpha product"));
        QCOMPARE(settings.value("version").toString(), QStringLiteral("2.1.0.3"));
        QCOMPARE(settings.value("url").toString(), QStringLiteral("https://dl.example.test/alpha.pkg"));
        QCOMPARE(settings.contains("helpUrl"), hasHelpKey);
        if (hasHelpKey)
            QCOMPARE(settings.value("helpUrl").toString(), QStringLiteral("https://help.example.test/alpha"));
        QVERIFY(settings.contains("time-utc"));
        QCOMPARE(settings.value("installPath").toString(), QStringLiteral("/apps/Alpha.app"));
        settings.endGroup();

        // A new copy reads the same state back.
        const Product again = makeProduct(QStringLiteral("Alpha Product"), "2.1.0.3");
        QCOMPARE(again.status(), Product::Installed);
        QCOMPARE(again.installedPath(), QStringLiteral("/apps/Alpha.app"));
        // binDir appends "/Contents/Frameworks" to the recorded install path.
        QCOMPARE(again.binDir(), QStringLiteral("/apps/Alpha.app/Contents/Frameworks"));

        // Removal leaves no trace of the product, install path included, and nothing else goes.
        settings.setValue(QStringLiteral("other/version"), QStringLiteral("1.0"));
        settings.sync();
        // Setting NotInstalled with true removes the product's whole group and resets
        // installedVersion to an empty version, while the unrelated "other" group stays.
        p.setStatus(Product::NotInstalled, true);
        QCOMPARE(p.installedVersion(), ProductVersion());
        QSettings after;
        QVERIFY(after.childGroups().contains(QStringLiteral("other")));
        QVERIFY(!after.childGroups().contains(QStringLiteral("alpha product")));
    }

    // refreshInstalledVersion rereads the record and returns true only when it differs from what
    // the product held. No record at first gives false, a new lower record gives true and
    // UpdateAvailable, rereading the same record gives false, and removing the group gives true
    // and NotInstalled again.
    void refreshSeesExternalChange()
    {
        Product p = makeProduct(QStringLiteral("Alpha"), "2.0");
        QVERIFY(!p.refreshInstalledVersion());
        recordVersion(QStringLiteral("Alpha"), QStringLiteral("1.5.0.0"));
        QVERIFY(p.refreshInstalledVersion());
        QCOMPARE(p.status(), Product::UpdateAvailable);
        QVERIFY(!p.refreshInstalledVersion());
        QSettings().remove(QStringLiteral("alpha"));
        QVERIFY(p.refreshInstalledVersion());
        QCOMPARE(p.status(), Product::NotInstalled);
    }

    void emptyGroupNeverClearsTheStore_data()
    {
        QTest::addColumn<QString>("group");
        QTest::newRow("empty") << QString("");
        QTest::newRow("blank") << QString("  ");
        QTest::newRow("slash") << QString("/");
        QTest::newRow("slashes") << QString("//");
    }
    // A group that is empty, blank or only slashes would address the top level of the store, where
    // QSettings::remove clears every key, so removeSettings must refuse it and return false.
    void emptyGroupNeverClearsTheStore()
    {
        QFETCH(QString, group);
        QSettings settings;
        settings.setValue(QStringLiteral("alpha/version"), QStringLiteral("1.0"));
        settings.setValue(QStringLiteral("SelectedLocale"), QStringLiteral("de"));
        settings.sync();
        QVERIFY(!SettingsParser::removeSettings(&group, nullptr));

        // A product without a name does not touch the store either.
        Product nameless = makeProduct(group, "1.0");
        QCOMPARE(nameless.status(), Product::NotInstalled);
        nameless.setStatus(Product::NotInstalled, true);
        nameless.setStatus(Product::Installed, true);
        nameless.setInstalledPath(QStringLiteral("/x"));

        // The keys written before survive, and no version or installPath key appeared at the top
        // level.
        QSettings after;
        QCOMPARE(after.value(QStringLiteral("alpha/version")).toString(), QStringLiteral("1.0"));
        QCOMPARE(after.value(QStringLiteral("SelectedLocale")).toString(), QStringLiteral("de"));
        QVERIFY(!after.contains(QStringLiteral("version")));
        QVERIFY(!after.contains(QStringLiteral("installPath")));
    }

    // Given only keys, removeSettings removes those top-level keys: "a" goes, while "b" and the
    // same name inside group "g" stay. The entry with an empty key does not clear the store, and
    // the call still reports success.
    void removeTopLevelKeys()
    {
        QSettings settings;
        settings.setValue(QStringLiteral("a"), 1);
        settings.setValue(QStringLiteral("b"), 2);
        settings.setValue(QStringLiteral("g/a"), 3);
        settings.sync();
        const QMap<QString, QString> keys{{QStringLiteral("a"), QString()}, {QString(), QString()}};
        QVERIFY(SettingsParser::removeSettings(nullptr, &keys));
        QSettings after;
        QVERIFY(!after.contains(QStringLiteral("a")));
        QVERIFY(after.contains(QStringLiteral("b")));
        QVERIFY(after.contains(QStringLiteral("g/a")));
    }

    // Without a recorded install path, an unknown product has no binDir, while one of the named
    // products has a default application path ending in its name plus ".app/Contents/Frameworks".
    void binDirWithoutAnyPathIsEmpty()
    {
        QCOMPARE(makeProduct(QStringLiteral("Unknown Thing"), "1.0").binDir(), QString());
        const QString id = makeProduct(QStringLiteral("Vorelle Photo 2"), "1.0").binDir();
        QVERIFY(id.endsWith(QStringLiteral("/Vorelle Photo 2.app/Contents/Frameworks")));
    }

    // Trailing slashes are trimmed from the download address ("a//" becomes "a"), the second
    // address is kept as given, and "resources" is appended to the help address. The learn page
    // path is built from the name with all spaces removed, the double space included, while the
    // icon path keeps the name unchanged. actionName gives "Update" for Update and a null string
    // for an unknown value.
    void addressesAndFiles()
    {
        const Product p(QStringLiteral("Vorelle  Photo 2"), ProductVersion(1, 0, 0, 0),
                        QUrl(QStringLiteral("https://dl.example.test/a//")),
                        QUrl(QStringLiteral("https://x.test/")),
                        QUrl(QStringLiteral("https://help.example.test/h/")), QString(), 0, QString());
        QCOMPARE(p.url().toString(), QStringLiteral("https://dl.example.test/a"));
        QCOMPARE(p.url2().toString(), QStringLiteral("https://x.test/"));
        QCOMPARE(p.resourceUrl().toString(), QStringLiteral("https://help.example.test/h/resources"));
        QCOMPARE(p.learnUrl().path(), QStringLiteral("/redirect/VorellePhoto2-learn.html"));
        QCOMPARE(p.learnUrl().scheme(), QStringLiteral("https"));
        QVERIFY(p.iconFile().endsWith(QStringLiteral("/resources/Vorelle  Photo 2/icon.png")));
        QVERIFY(p.descriptionFile().endsWith(QStringLiteral("/description.txt")));
        QVERIFY(p.installedUrl().isNull());
        QCOMPARE(Product::actionName(Product::Update), QStringLiteral("Update"));
        QVERIFY(Product::actionName(Product::Action(99)).isNull());
    }

    // Changing a copy leaves the original alone. The copy's install writes the settings, yet the
    // tile stays NotInstalled until applyInstallState takes status, installed version, path and
    // url from the copy.
    void installStateIsAppliedFromTheOperationsCopy()
    {
        Product tile = makeProduct(QStringLiteral("Alpha"), "2.0");
        Product work = tile; // the operation's own copy
        work.setInstalledUrl(QStringLiteral("https://dl.example.test/a.pkg"));
        work.setStatus(Product::Installed, true);
        work.setInstalledPath(QStringLiteral("/apps/Alpha.app"));
        QCOMPARE(tile.status(), Product::NotInstalled);
        tile.applyInstallState(work);
        QCOMPARE(tile.status(), Product::Installed);
        QCOMPARE(tile.installedVersion().toString(), QStringLiteral("2.0.0.0"));
        QCOMPARE(tile.installedPath(), QStringLiteral("/apps/Alpha.app"));
        QCOMPARE(tile.installedUrl(), QStringLiteral("https://dl.example.test/a.pkg"));
    }
};

VOR_TEST_GUILESS_MAIN(TestProduct)
#include "tst_product.moc"
