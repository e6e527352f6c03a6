/*
 * Drives install, update and uninstall of a product from a tar.gz package, served by a local HTTPS
 * test server whose CA is trusted for the whole run. init resets the environment, folders and
 * settings and gives each test, and each data row, its own download folder. InstallOperation looks
 * in that folder for a cached package named after the product before it downloads anything. The
 * tests cover which of the two installer addresses is chosen, checksum and cache handling,
 * download and extraction failures, unsafe packages and file names, damaged or unwritable
 * settings, the rollback of a failed update, the operation factory, and a full run queued to a
 * controller thread. Package builders, checksums, settings readers and the path helpers come from
 * installfixture.
 */
#include "installfixture.h"

#include "environment/environment.h"
#include "model/product.h"
#include "operations/controllerthread.h"
#include "operations/installoperation.h"
#include "operations/operationcontroller.h"
#include "operations/operationfactory.h"
#include "operations/uninstalloperation.h"
#include "platform/tarinstaller.h"
#include "vortest.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>

#include <memory>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

using namespace installfixture;

// Lets vortest::Route be used as a QTest data column in install_data.
Q_DECLARE_METATYPE(vortest::Route)

class TestInstall : public QObject
{
    Q_OBJECT

    std::unique_ptr<vortest::TestHttpsServer> m_server;
    // Replaced in init, so a package cached by one row or test never reaches the next one.
    std::unique_ptr<QTemporaryDir> m_downloads;

    // Every product has the same name and a help address on the test server; the checksum, the two
    // installer addresses and the version vary from test to test. Its status follows the recorded
    // settings, as the tests below check: NotInstalled when nothing is recorded, UpdateAvailable
    // when a lower version is recorded.
    Product product(const QString &checksum, const QUrl &url, const QUrl &url2 = QUrl(),
                    const ProductVersion &version = ProductVersion(2, 0, 1, 0))
    {
        return Product(kProduct, version, url, url2, m_server->url(QStringLiteral("/help/vp2")), checksum, 0,
                       kProduct);
    }
    // The package file for the product in the download folder. Tests put a cached package here
    // beforehand and check afterwards whether it is still there.
    QString packagePath() const { return m_downloads->filePath(kProduct + QStringLiteral(".tar.gz")); }

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void chooseInstallerUrl_data();
    void chooseInstallerUrl();
    void install_data();
    void install();
    void updateUsesInstalledArchitecture();
    void unreadableSettingsKeptAsCopy();
    void readOnlyConfigFailsInstall();
    void failedUpdateKeepsInstalledVersion_data();
    void failedUpdateKeepsInstalledVersion();
    void refusesNameThatIsNoFileName_data();
    void refusesNameThatIsNoFileName();
    void factory();
    void installUpdateUninstallOnControllerThread();
};

void TestInstall::initTestCase()
{
    Environment::initApp(QStringLiteral("Vorelle Imaging Labs"), QStringLiteral("Vorelle Manager"),
                         QStringLiteral("1.0"));
    vortest::TestCertificates::trustTestCa();
    // One server serves the whole test case; init clears its routes and hit log instead of
    // creating a new one.
    m_server = std::make_unique<vortest::TestHttpsServer>();
    QVERIFY(m_server->isListening());
}

void TestInstall::init()
{
    // Settings are cleared before any Product is built, because a new Product reads its status
    // from them.
    vortest::resetEnvironment();
    vortest::freshFolders();
    clearSettings();
    m_server->clearRoutes();
    m_server->clearLog();
    m_downloads = std::make_unique<QTemporaryDir>();
    QVERIFY(m_downloads->isValid());
}

void TestInstall::cleanupTestCase()
{
    m_server.reset();
}

// Rules shown by the rows. When the product is installed, a probe containing x86_64 chooses url;
// otherwise a probe containing arm64 chooses url2 if one exists; any other probe, including an
// empty one, falls back to the vendor rule. When the product is not installed, the probe is
// ignored. Under the vendor rule, vendor text containing the expected substring with matching case
// chooses url, and anything else chooses url2. Without url2 the result is url every time.
void TestInstall::chooseInstallerUrl_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<bool>("hasUrl2");
    QTest::addColumn<QString>("expected");

    QTest::newRow("installed x86_64") << true << "x86_64"
                                      << "" << true << "intel";
    QTest::newRow("installed both architectures") << true << "x86_64 arm64"
                                                  << "" << true << "intel";
    QTest::newRow("installed arm64") << true << "arm64"
                                     << "Intel" << true << "arm";
    QTest::newRow("installed arm64 without url2, Intel") << true << "arm64"
                                                         << "Intel" << false << "intel";
    QTest::newRow("installed arm64 without url2") << true << "arm64"
                                                  << "" << false << "intel";
    QTest::newRow("installed, unreadable library, Intel") << true << ""
                                                          << "Intel" << true << "intel";
    QTest::newRow("installed, other architecture") << true << "i386"
                                                   << "" << true << "arm";
    QTest::newRow("not installed, Intel") << false << ""
                                          << "Intel" << true << "intel";
    QTest::newRow("not installed, vendor text holds Intel") << false << ""
                                                            << "GenuineIntel" << true << "intel";
    QTest::newRow("not installed, probe ignored") << false << "x86_64"
                                                  << "" << true << "arm";
    QTest::newRow("not installed, lower-case intel") << false << ""
                                                     << "intel" << true << "arm";
    QTest::newRow("not installed, no url2") << false << ""
                                            << "" << false << "intel";
}

void TestInstall::chooseInstallerUrl()
{
    QFETCH(bool, installed);
    QFETCH(QString, probe);
    QFETCH(QString, vendor);
    QFETCH(bool, hasUrl2);
    QFETCH(QString, expected);
    const QUrl intel(QStringLiteral("https://example.com/intel.tar.gz"));
    const QUrl arm(QStringLiteral("https://example.com/arm.tar.gz"));
    // The leading :: calls the free function rather than the test slot of the same name.
    const QUrl chosen = ::chooseInstallerUrl(installed, probe, vendor, intel, hasUrl2 ? arm : QUrl());
    QCOMPARE(chosen, expected == QLatin1String("intel") ? intel : arm);
}

void TestInstall::install_data()
{
    // An empty value means no file is placed in the download folder before the run.
    QTest::addColumn<QByteArray>("cached");    // package already in the download folder; empty: none
    QTest::addColumn<QString>("checksum");     // catalog checksum
    QTest::addColumn<QString>("address");      // installer address: path on the test server, or whole
    QTest::addColumn<vortest::Route>("route"); // answer for the address
    QTest::addColumn<int>("requests");
    // An error ending in U+2026 is matched as a prefix; see the comparison at the end of
    // install().
    QTest::addColumn<QString>("error"); // empty: success; ending in "…": prefix
    QTest::addColumn<bool>("packageLeft");

    // The package's bundle holds Contents/Resources/version.txt with the given text, which the
    // success checks read back.
    const QByteArray pkg = productPackage(62, "2.0.1");
    QVERIFY(!pkg.isEmpty());
    const QByteArray broken("this is no tar archive");
    const QByteArray noProduct = makePackage({{QStringLiteral("Elsewhere/readme.txt"), "x"}});
    // Holds a member whose path contains "..". The last line of install() checks that it was never
    // written above the applications root.
    const QByteArray unsafe = escapingPackage();
    QVERIFY(!unsafe.isEmpty() && !noProduct.isEmpty());
    const QString install = QStringLiteral("Can't install product Vorelle Photo 2 error: ");
    const QString download = QStringLiteral("Can't download installer for product Vorelle Photo 2");
    const QString path = QStringLiteral("/pkg/intel.tar.gz");
    const auto ok = vortest::Route::ok(pkg);

    // Cache rows: a cached package with a matching checksum (compared without regard to case)
    // avoids any request. A stale cached package is downloaded again and replaced. With no
    // checksum the install fails before downloading and a cached package is kept. A package that
    // fails the checksum after download is deleted, and a failed download keeps the stale package.
    // Once the package has been verified, install failures leave it in place.
    QTest::newRow("no cache") << QByteArray() << sha1(pkg) << path << ok << 1 << "" << false;
    QTest::newRow("cached and matching") << pkg << sha1(pkg) << path << ok << 0 << "" << false;
    QTest::newRow("checksum in upper case") << pkg << sha1(pkg).toUpper() << path << ok << 0 << "" << false;
    QTest::newRow("checksum in upper case, no cache")
        << QByteArray() << sha1(pkg).toUpper() << path << ok << 1 << "" << false;
    QTest::newRow("stale cache") << QByteArray("old package") << sha1(pkg) << path << ok << 1 << "" << false;
    QTest::newRow("no checksum") << QByteArray() << "" << path << ok << 0
                                 << install + "the catalog gives no checksum for the installer package"
                                 << false;
    QTest::newRow("no checksum, cached package")
        << pkg << "" << path << ok << 0 << install + "the catalog gives no checksum for the installer package"
        << true;
    QTest::newRow("checksum mismatch")
        << QByteArray() << sha1("another package") << path << ok << 1
        << install + "the downloaded installer package does not match the catalog "
                     "checksum"
        << false;
    QTest::newRow("404") << QByteArray() << sha1(pkg) << path << vortest::Route::withStatus(404) << 1
                         << download << false;
    QTest::newRow("404 keeps the stale package") << QByteArray("old package") << sha1(pkg) << path
                                                 << vortest::Route::withStatus(404) << 1 << download << true;
    QTest::newRow("plain http address")
        << QByteArray() << sha1(pkg) << "http://example.com/pkg/intel.tar.gz" << ok << 0 << download << false;
    QTest::newRow("installer failing")
        << QByteArray() << sha1(broken) << path << vortest::Route::ok(broken) << 1
        << install + "the installer failed with exit status 2 while reading the "
                     "package…"
        << true;
    QTest::newRow("package without the product")
        << QByteArray() << sha1(noProduct) << path << vortest::Route::ok(noProduct) << 1
        << install + "the package does not hold the product folder " + kBundle << true;
    QTest::newRow("unsafe package") << QByteArray() << sha1(unsafe) << path << vortest::Route::ok(unsafe) << 1
                                    << install + "the package member path contains \"..\": ../escape.txt"
                                    << true;
}

void TestInstall::install()
{
    QFETCH(QByteArray, cached);
    QFETCH(QString, checksum);
    QFETCH(QString, address);
    QFETCH(vortest::Route, route);
    QFETCH(int, requests);
    QFETCH(QString, error);
    QFETCH(bool, packageLeft);

    // The first installation also makes the applications root.
    QVERIFY(QDir(applicationsRoot()).removeRecursively());
    // Addresses starting with "http" are used as they are; all others are paths on the test
    // server.
    const QUrl url = address.startsWith(QLatin1String("http")) ? QUrl(address) : m_server->url(address);
    // The route always sits at the first address, and the second address is never served. The
    // check on hits after perform confirms that no row requests the second address.
    m_server->setRoute("/pkg/intel.tar.gz", route);
    if (!cached.isEmpty())
        QVERIFY(writeFile(packagePath(), cached));
    // Empty when nothing was cached; used at the end to prove that a kept package was not touched.
    const QByteArray leftBehind = readFile(packagePath());

    Product p = product(checksum, url, m_server->url(QStringLiteral("/pkg/arm.tar.gz")));
    QCOMPARE(p.status(), Product::NotInstalled);
    InstallOperation op(&p, m_downloads->path());
    // The spies have to exist before perform, or signals sent during the run would be missed.
    QSignalSpy finished(&op, &Operation::finished);
    QSignalSpy failed(&op, &Operation::error);
    QSignalSpy progress(&op, &Operation::progress);
    op.perform();

    QCOMPARE(m_server->hits("/pkg/intel.tar.gz"), requests);
    QCOMPARE(m_server->hits("/pkg/arm.tar.gz"), 0);
    if (error.isEmpty()) {
        QVERIFY2(op.errorString().isEmpty(), qPrintable(op.errorString()));
        QCOMPARE(op.status(), int(Operation::Succeeded));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(p.status(), Product::Installed);
        QCOMPARE(p.installedPath(), bundlePath());
        // installedUrl and the "url" setting are empty when the package came from the cache and no
        // request was made.
        QCOMPARE(p.installedUrl(), requests ? url.toString() : QString());
        QCOMPARE(readFile(bundlePath() + QStringLiteral("/Contents/Resources/version.txt")),
                 QByteArray("2.0.1"));
        QCOMPARE(setting(QStringLiteral("version")), QStringLiteral("2.0.1.0"));
        // "url" records the address the package came from; none for a cached package.
        QVERIFY(settingKeys().contains(QStringLiteral("url")));
        QCOMPARE(setting(QStringLiteral("url")), requests ? url.toString() : QString());
        QCOMPARE(setting(QStringLiteral("installPath")), bundlePath());
        QCOMPARE(setting(QStringLiteral("helpUrl")), m_server->url(QStringLiteral("/help/vp2")).toString());
        QVERIFY(!setting(QStringLiteral("time-utc")).isEmpty());
        // After success the package is deleted, whether it was cached or downloaded.
        QVERIFY(!QFileInfo::exists(packagePath()));
        if (requests)
            QVERIFY(!progress.isEmpty());
        return;
    }
    QCOMPARE(op.status(), int(Operation::Failed));
    QCOMPARE(finished.count(), 0);
    // The check is ">= 1" because the error signal may be sent more than once on the way to a
    // failure.
    QVERIFY(failed.count() >= 1);
    // For messages whose tail comes from tar output, only the text before the ellipsis has to
    // match.
    if (error.endsWith(QChar(0x2026)))
        QVERIFY2(op.errorString().startsWith(error.chopped(1)), qPrintable(op.errorString()));
    else
        QCOMPARE(op.errorString(), error);
    QCOMPARE(p.status(), Product::NotInstalled);
    // A failed first install leaves no keys at all for the product in the settings.
    QCOMPARE(settingKeys(), QStringList());
    QVERIFY(!QFileInfo::exists(bundlePath()));
    QCOMPARE(QFileInfo::exists(packagePath()), packageLeft);
    if (packageLeft && !cached.isEmpty())
        QCOMPARE(readFile(packagePath()), leftBehind);
    QVERIFY(!QFileInfo::exists(applicationsRoot() + QStringLiteral("/../escape.txt")));
}

void TestInstall::updateUsesInstalledArchitecture()
{
    // Version 1 for Apple silicon, as the engine library of the installed bundle reports.
    const QByteArray v1 = productPackage(183, "1");
    // The first attempt only has v1 at the second address and no route at the first. It is
    // expected to fail with exactly one request, whichever address the vendor rule picks. The test
    // then fakes the installed state by hand.
    const QByteArray v2 = productPackage(183, "2");
    m_server->setRoute("/pkg/arm.tar.gz", vortest::Route::ok(v1));
    Product first = product(sha1(v1), m_server->url(QStringLiteral("/pkg/intel.tar.gz")),
                            m_server->url(QStringLiteral("/pkg/arm.tar.gz")), ProductVersion(1, 0, 0, 0));
    // Not installed: the processor vendor decides.
    {
        InstallOperation op(&first, m_downloads->path());
        op.perform();
        QCOMPARE(op.status(), int(Operation::Failed));
        QCOMPARE(m_server->hits("/pkg/intel.tar.gz") + m_server->hits("/pkg/arm.tar.gz"), 1);
    }
    // The probe of the installed bundle reads this library, so the update below has to choose the
    // second address because of it, even when the vendor rule would not.
    QVERIFY(writeFile(bundlePath() + QStringLiteral("/Contents/Frameworks/libBrivexQuentaPro_x64.so"),
                      engineLibrary(183)));
    first.setStatus(Product::Installed, true);
    first.setInstalledPath(bundlePath());
    // Both are recorded, and the update below reads them from the record.
    QCOMPARE(setting(QStringLiteral("version")), QStringLiteral("1.0.0.0"));
    QCOMPARE(setting(QStringLiteral("installPath")), bundlePath());
    QCOMPARE(first.status(), Product::Installed);

    // Resets the hit counts so that only the update's requests are counted below.
    m_server->clearLog();
    m_server->setRoute("/pkg/arm.tar.gz", vortest::Route::ok(v2));
    Product update = product(sha1(v2), m_server->url(QStringLiteral("/pkg/intel.tar.gz")),
                             m_server->url(QStringLiteral("/pkg/arm.tar.gz")), ProductVersion(2, 0, 0, 0));
    QCOMPARE(update.status(), Product::UpdateAvailable);
    InstallOperation op(&update, m_downloads->path());
    op.perform();
    QCOMPARE(op.status(), int(Operation::Succeeded));
    QCOMPARE(m_server->hits("/pkg/arm.tar.gz"), 1);
    QCOMPARE(m_server->hits("/pkg/intel.tar.gz"), 0);
    QCOMPARE(update.status(), Product::Installed);
    QCOMPARE(readFile(bundlePath() + QStringLiteral("/Contents/Resources/version.txt")), QByteArray("2"));
    QCOMPARE(setting(QStringLiteral("version")), QStringLiteral("2.0.0.0"));
}

void TestInstall::unreadableSettingsKeptAsCopy()
{
    // A store Qt reads with a format error: the records it holds survive the next install.
    const QString file = QSettings().fileName();
    // The unterminated group header makes QSettings report FormatError, which the next line
    // checks.
    const QByteArray damaged = "[ostrane workflow]\nversion=1.0.0.0\n[unterminated\nkey=1\n";
    QVERIFY(writeFile(file, damaged));
    QCOMPARE(QSettings().status(), QSettings::FormatError);

    const QByteArray pkg = productPackage(62, "2.0.1");
    QVERIFY(writeFile(packagePath(), pkg));
    Product p = product(sha1(pkg), m_server->url(QStringLiteral("/pkg/intel.tar.gz")));
    InstallOperation op(&p, m_downloads->path());
    op.perform();
    // The install must still succeed despite the damaged store.
    QVERIFY2(op.status() == Operation::Succeeded, qPrintable(op.errorString()));

    // The damaged bytes are kept unchanged in a sibling file ending in ".unreadable". The store
    // that is read afterwards loads without error and still has the record from the readable
    // group.
    QCOMPARE(readFile(file + QStringLiteral(".unreadable")), damaged);
    QSettings settings;
    QCOMPARE(settings.status(), QSettings::NoError);
    QCOMPARE(settings.value(QStringLiteral("ostrane workflow/version")).toString(),
             QStringLiteral("1.0.0.0"));
    QCOMPARE(setting(QStringLiteral("version")), QStringLiteral("2.0.1.0"));
}

void TestInstall::readOnlyConfigFailsInstall()
{
    // The install runs in a child without privileges, whose configuration folder it may not write.
    const QByteArray pkg = productPackage(62, "2.0.1");
    QVERIFY(writeFile(packagePath(), pkg));
    {
        QSettings settings;
        settings.setValue(QStringLiteral("other/version"), QStringLiteral("1.0.0.0"));
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    const QString config = QFileInfo(QSettings().fileName()).absolutePath();
    const QString testRoot = QFileInfo(vortest::homeDir()).absolutePath();
    const bool root = ::getuid() == 0;
    const auto run = [](const QStringList &command) {
        QProcess p;
        p.start(command.first(), command.mid(1));
        return p.waitForFinished(30000) && p.exitCode() == 0;
    };
    if (root) {
        QVERIFY(run({QStringLiteral("chown"), QStringLiteral("-R"), QStringLiteral("65534:65534"), testRoot,
                     m_downloads->path()}));
    }
    QVERIFY(run({QStringLiteral("chmod"), QStringLiteral("0555"), config}));
    // Gives back write access and ownership however the test ends, so the temporary folders can
    // still be removed.
    const auto restore = qScopeGuard([&]() {
        run({QStringLiteral("chmod"), QStringLiteral("0755"), config});
        if (root)
            run({QStringLiteral("chown"), QStringLiteral("-R"), QStringLiteral("0:0"), testRoot,
                 m_downloads->path()});
    });

    Product p = product(sha1(pkg), m_server->url(QStringLiteral("/pkg/intel.tar.gz")));
    const QByteArray expected =
        "Can't install product Vorelle Photo 2 error: the installation cannot be recorded "
        "in the settings";
    // The child checks everything itself and reports through its exit status: 0 when all checks
    // hold, 1 with the error printed on stderr, 2 when dropping privileges fails. It uses _exit so
    // the copied process does not run Qt or test-framework teardown.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The group is set before the user, since once the user id is dropped the process can no
        // longer change its group ids.
        if (root && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(2);
        InstallOperation op(&p, m_downloads->path());
        op.perform();
        const bool asExpected = op.status() == Operation::Failed && op.errorString().toUtf8() == expected &&
                                p.status() == Product::NotInstalled;
        if (!asExpected)
            std::fprintf(stderr, "%s\n", op.errorString().toUtf8().constData());
        ::_exit(asExpected ? 0 : 1);
    }
    int status = 0;
    QElapsedTimer clock;
    clock.start();
    pid_t ended = 0;
    // Polls without blocking, up to 60 s, and keeps the parent's event loop running between polls.
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && clock.elapsed() < 60000)
        QTest::qWait(20);
    // On timeout the child is killed and then reaped, so it is not left behind as a zombie.
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        QFAIL("the install did not end");
    }
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    // Nothing of the product stays, the store is as it was and the package is kept.
    QVERIFY(!QFileInfo::exists(bundlePath()));
    // The failed install leaves the applications root completely empty, hidden entries included.
    QCOMPARE(QDir(applicationsRoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    QCOMPARE(settingKeys(), QStringList());
    QCOMPARE(QSettings().value(QStringLiteral("other/version")).toString(), QStringLiteral("1.0.0.0"));
    QVERIFY(QFileInfo::exists(packagePath()));
}

// setup "config" makes the store unwritable and "tar" swaps in a failing tar. Rows with installed
// true first install version 1 and then expect version 1 to be left exactly as it was.
void TestInstall::failedUpdateKeepsInstalledVersion_data()
{
    QTest::addColumn<bool>("installed");     // version 1 is installed before
    QTest::addColumn<QByteArray>("package"); // the package of version 2
    QTest::addColumn<QString>("setup");      // "config": settings store unwritable; "tar": extraction fails
    QTest::addColumn<QString>("error");

    const QString install = QStringLiteral("Can't install product Vorelle Photo 2 error: ");
    const QByteArray v2 = productPackage(62, "2");
    const QByteArray noProduct =
        makePackage({{QStringLiteral("Vorelle Imaging Labs/Other/readme.txt"), "x"}});
    QTest::newRow("settings not writable")
        << false << v2 << "config" << install + "the installation cannot be recorded in the settings";
    QTest::newRow("update without the product folder")
        << true << noProduct << "" << install + "the package does not hold the product folder " + kBundle;
    QTest::newRow("extraction failing midway")
        << true << v2 << "tar"
        << install + "the installer failed with exit status 2 while extracting the package: tar: disk full";
    // A link whose name is not UTF-8 inside the product: refused before anything is extracted.
    QTemporaryDir src;
    QProcess tar;
    tar.setWorkingDirectory(src.path());
    // Builds the bundle with one file and a link whose name is printf's single byte 0377, which is
    // not valid UTF-8. The name appears as U+FFFD in the expected message.
    tar.start(QStringLiteral("/bin/sh"),
              {QStringLiteral("-c"),
               QStringLiteral(
                   "mkdir -p '%1/Contents' && echo 2 > '%1/Contents/f' && ln -s .. \"%1/Contents/$(printf "
                   "'\\377')\" && tar -czf p.tar.gz 'Vorelle Imaging Labs'")
                   .arg(kBundle)});
    QVERIFY(tar.waitForFinished(30000) && tar.exitCode() == 0);
    QTest::newRow("link name not UTF-8")
        << true << readFile(src.filePath(QStringLiteral("p.tar.gz"))) << ""
        << install + "the package member name is not valid UTF-8: " + kBundle + "/Contents/\uFFFD";
}

void TestInstall::failedUpdateKeepsInstalledVersion()
{
    QFETCH(bool, installed);
    QFETCH(QByteArray, package);
    QFETCH(QString, setup);
    QFETCH(QString, error);

    const QString address = QStringLiteral("/pkg/intel.tar.gz");
    QStringList before;
    // Installs v1 from a cached package and saves the resulting settings keys, so a failed update
    // can be compared against them.
    if (installed) {
        const QByteArray v1 = productPackage(62, "1");
        QVERIFY(writeFile(packagePath(), v1));
        Product first = product(sha1(v1), m_server->url(address), QUrl(), ProductVersion(1, 0, 0, 0));
        InstallOperation op(&first, m_downloads->path());
        op.perform();
        QCOMPARE(op.status(), int(Operation::Succeeded));
        before = settingKeys();
    }
    const QString wrapper = m_downloads->filePath(QStringLiteral("tar.sh"));
    // The wrapper runs the real tar for --extract, so part of the product is written, then reports
    // an error and exits with 2. Any other call runs the real tar unchanged.
    if (setup == QLatin1String("tar")) {
        // Writes part of the product, then fails as on a full disk.
        QVERIFY(writeFile(wrapper,
                          "#!/bin/sh\nif [ \"$1\" = --extract ]; then tar \"$@\"; echo 'tar: disk full' >&2; "
                          "exit 2; fi\nexec tar \"$@\"\n"));
        QVERIFY(QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::ExeOwner));
        // The tar program is a global setting; it is restored right after perform, before any
        // check could return early and leave the wrapper in place for later tests.
        tarinstaller::setTarProgram(wrapper);
    } else if (setup == QLatin1String("config")) {
        // The store's file can't be replaced, whoever runs the test.
        QSettings settings;
        // Creates a directory at the path of the settings file, so the store cannot be written
        // even when the test runs as root.
        QVERIFY(QDir().mkpath(settings.fileName()));
    }
    m_server->clearLog();
    m_server->setRoute(address.toUtf8(), vortest::Route::ok(package));
    Product update = product(sha1(package), m_server->url(address), QUrl(), ProductVersion(2, 0, 0, 0));
    // Saved before the run, so the check afterwards shows the failure did not change the product's
    // status.
    const Product::Status status = update.status();
    InstallOperation op(&update, m_downloads->path());
    op.perform();
    tarinstaller::setTarProgram(QStringLiteral("tar"));

    QCOMPARE(op.status(), int(Operation::Failed));
    QCOMPARE(op.errorString(), error);
    QCOMPARE(update.status(), status);
    // Exactly one request: every row downloads the package before it fails.
    QCOMPARE(m_server->hits(address.toUtf8()), 1);
    const QStringList left =
        QDir(applicationsRoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (installed) {
        QCOMPARE(update.status(), Product::UpdateAvailable);
        QCOMPARE(readFile(bundlePath() + QStringLiteral("/Contents/Resources/version.txt")), QByteArray("1"));
        QCOMPARE(setting(QStringLiteral("version")), QStringLiteral("1.0.0.0"));
        QCOMPARE(settingKeys(), before);
        // Only the maker folder remains, still holding the v1 bundle; no leftovers from the failed
        // update sit next to it.
        QCOMPARE(left, QStringList{QStringLiteral("Vorelle Imaging Labs")});
    } else {
        QCOMPARE(update.status(), Product::NotInstalled);
        QVERIFY(!QFileInfo::exists(bundlePath()));
        QCOMPARE(settingKeys(), QStringList());
        // Not even the folders made for the product stay.
        QCOMPARE(left, QStringList());
    }
}

void TestInstall::refusesNameThatIsNoFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent folder") << "../escape";
    QTest::newRow("sub-folder") << "a/b";
    QTest::newRow("backslash") << "a\\b";
}

// A name containing a path separator or ".." is refused before anything is downloaded (zero hits),
// and no bundle is created.
void TestInstall::refusesNameThatIsNoFileName()
{
    QFETCH(QString, name);
    const QByteArray pkg = productPackage(62, "1");
    m_server->setRoute("/pkg/intel.tar.gz", vortest::Route::ok(pkg));
    Product p(name, ProductVersion(1, 0, 0, 0), m_server->url(QStringLiteral("/pkg/intel.tar.gz")), QUrl(),
              QUrl(), sha1(pkg), 0, name);
    InstallOperation op(&p, m_downloads->path());
    op.perform();
    QCOMPARE(op.status(), int(Operation::Failed));
    QCOMPARE(op.errorString(),
             QStringLiteral("Can't install product %1 error: the product name cannot name a file").arg(name));
    QCOMPARE(m_server->hits("/pkg/intel.tar.gz"), 0);
    QCOMPARE(p.status(), Product::NotInstalled);
    QVERIFY(!QFileInfo::exists(bundlePath()));
}

// The call without a folder argument must use the same download folder as the one given the cache
// location explicitly. Each call returns a new object, and a new operation reports NotRun until it
// is performed.
void TestInstall::factory()
{
    Product p = product(QString(), QUrl());
    NormalOperationFactory normal;
    OperationFactory &factory = normal;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);

    std::unique_ptr<InstallOperation> a(factory.createInstallOperation(&p, nullptr));
    std::unique_ptr<InstallOperation> b(factory.createInstallOperation(&p, nullptr));
    std::unique_ptr<InstallOperation> c(factory.createInstallOperation(&p, cache, nullptr));
    QVERIFY(a && b && c);
    QVERIFY(a.get() != b.get());
    QCOMPARE(a->product(), &p);
    QCOMPARE(a->downloadFolder(), c->downloadFolder());
    QCOMPARE(a->status(), int(Operation::NotRun));

    QObject parent;
    // Owned by parent, which deletes it when parent goes out of scope; operations created without
    // a parent are held in unique_ptr instead.
    UninstallOperation *u = factory.createUninstallOperation(&p, &parent);
    std::unique_ptr<UninstallOperation> v(factory.createUninstallOperation(&p, cache, nullptr));
    QCOMPARE(u->parent(), &parent);
    QCOMPARE(u->product(), &p);
    QCOMPARE(u->downloadFolder(), v->downloadFolder());
    QVERIFY(u != v.get());
}

void TestInstall::installUpdateUninstallOnControllerThread()
{
    const QByteArray v1 = productPackage(62, "1");
    const QByteArray v2 = productPackage(62, "2");
    ControllerFactory<OperationController> controllerFactory;
    ControllerThread thread(&controllerFactory);
    QSharedPointer<Controller> controller = thread.controller();
    QSignalSpy done(controller.data(), SIGNAL(finished(QSharedPointer<Operation>)));
    NormalOperationFactory factory;

    // Queues the operation to the controller thread, as a tile does, and waits until it ran.
    auto run = [&](Operation *operation, int *progressCount) {
        QSharedPointer<Operation> op(operation);
        QSignalSpy progress(operation, &Operation::progress);
        const int before = done.count();
        QMetaObject::invokeMethod(controller.data(), "doPerform", Qt::QueuedConnection,
                                  Q_ARG(QSharedPointer<Operation>, op));
        // -1 marks a timeout and makes the comparison against Succeeded fail.
        if (!QTest::qWaitFor([&]() { return done.count() > before; }, 60000))
            return -1;
        // Lets anything still queued to this thread arrive before the progress count and the
        // status are read.
        QCoreApplication::processEvents();
        if (progressCount)
            *progressCount = progress.count();
        return op->status();
    };

    m_server->setRoute("/pkg/intel.tar.gz", vortest::Route::ok(v1));
    Product first = product(sha1(v1), m_server->url(QStringLiteral("/pkg/intel.tar.gz")), QUrl(),
                            ProductVersion(1, 0, 0, 0));
    int progress = 0;
    QCOMPARE(run(factory.createInstallOperation(&first, m_downloads->path(), nullptr), &progress),
             int(Operation::Succeeded));
    QVERIFY(progress > 0);
    QCOMPARE(first.status(), Product::Installed);
    QCOMPARE(readFile(bundlePath() + QStringLiteral("/Contents/Resources/version.txt")), QByteArray("1"));

    m_server->setRoute("/pkg/intel.tar.gz", vortest::Route::ok(v2));
    Product second = product(sha1(v2), m_server->url(QStringLiteral("/pkg/intel.tar.gz")), QUrl(),
                             ProductVersion(2, 0, 0, 0));
    QCOMPARE(second.status(), Product::UpdateAvailable);
    QCOMPARE(run(factory.createInstallOperation(&second, m_downloads->path(), nullptr), nullptr),
             int(Operation::Succeeded));
    QCOMPARE(second.status(), Product::Installed);
    QCOMPARE(setting(QStringLiteral("version")), QStringLiteral("2.0.0.0"));
    QCOMPARE(readFile(bundlePath() + QStringLiteral("/Contents/Resources/version.txt")), QByteArray("2"));

    // Uninstall removes the maker folder and the settings keys, and leaves no files in the
    // download folder.
    QCOMPARE(run(factory.createUninstallOperation(&second, m_downloads->path(), nullptr), nullptr),
             int(Operation::Succeeded));
    QCOMPARE(second.status(), Product::NotInstalled);
    QCOMPARE(settingKeys(), QStringList());
    QVERIFY(!QFileInfo::exists(applicationsRoot() + QStringLiteral("/Vorelle Imaging Labs")));
    QCOMPARE(QDir(m_downloads->path()).entryList(QDir::Files), QStringList());
}

VOR_TEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
