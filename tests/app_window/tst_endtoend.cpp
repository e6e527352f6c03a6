// The manager as a user runs it: a first VorelleManager process, a second start that asks it to
// install a product from a loopback HTTPS server, a "quit", and then the removal of the product
// from a window over the same settings and applications root.

#include "windowfixture.h"

#include "../app_startup/childprocesses.h"

#include "main/commandchannel.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/productwidget.h"
#include "resources/resources.h"
#include "testhttpsserver.h"
#include "vortest.h"

#include <QCryptographicHash>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

namespace {

// Limit for a child manager process to print its first line or to exit.
constexpr int ProcessLimitMs = 180000;
// First line a started manager prints on stdout; started compares against it exactly.
const QByteArray VersionLine("ViduVezuder client version 1.1.0.255\n");
// The catalog address the manager requests; the test waits on its hit count to know the first
// process has asked for the catalog.
const QByteArray CatalogPath("/products/1.1.0.255/linux/uid");
const QString Product1 = QStringLiteral("Ostrane Workflow");
const QString Folder = QStringLiteral("Vorelle Imaging Labs/Ostrane Workflow");

// Builds a gzip tar holding one JSON file under Folder, packed from its top folder; any failure
// gives an empty array, which initTestCase rejects. Only the bytes outlive the temporary folder.
QByteArray tarPackage()
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(Folder));
    QFile f(dir.filePath(Folder + QStringLiteral("/workflow.json")));
    if (!f.open(QIODevice::WriteOnly))
        return QByteArray();
    f.write("{\"steps\": [\"import\", \"correct\", \"export\"]}\n");
    f.close();
    QProcess tar;
    tar.setWorkingDirectory(dir.path());
    tar.start(QStringLiteral("tar"), {QStringLiteral("-czf"), dir.filePath(QStringLiteral("p.tar.gz")),
                                      QStringLiteral("Vorelle Imaging Labs")});
    if (!tar.waitForFinished(30000) || tar.exitCode() != 0)
        return QByteArray();
    QFile p(dir.filePath(QStringLiteral("p.tar.gz")));
    return p.open(QIODevice::ReadOnly) ? p.readAll() : QByteArray();
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

    std::unique_ptr<vortest::TestHttpsServer> m_server;
    QList<QProcess *> m_processes;

    // A manager process sharing this test's HOME, XDG folders and applications root.
    QProcess *start(const QStringList &args)
    {
        // Children copy this process's environment, so the server and CA variables set in
        // initTestCase reach them; offscreen lets them run with no display, and each is recorded
        // so cleanup can stop it.
        auto *p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(VORELLE_MANAGER_PATH), args);
        m_processes << p;
        return p;
    }
    static bool started(QProcess *p) { return childprocesses::nextLine(p, ProcessLimitMs) == VersionLine; }
    static int finish(QProcess *p)
    {
        // A non-zero exit code prints the last 4000 bytes of the child's stderr to help diagnosis.
        const int code = childprocesses::finish(p, ProcessLimitMs);
        if (code != 0)
            qWarning().noquote() << p->readAllStandardError().right(4000);
        return code;
    }
    static QString installedSetting(const QString &key)
    {
        // sync first so values written by the manager processes are read back; keys live under the
        // lowercased product name.
        QSettings settings;
        settings.sync();
        return settings.value(Product1.toLower() + QLatin1Char('/') + key).toString();
    }

private slots:
    void initTestCase();
    void cleanup();
    void installThroughSecondStartThenUninstall();
};

void TestEndToEnd::initTestCase()
{
    qRegisterMetaType<const Product *>();
    qInitResources_install_message();
    qInitResources_default_message();
    Environment::initApp(QStringLiteral("Vorelle Imaging Labs"), QStringLiteral("Vorelle Manager"),
                         QStringLiteral("1.1.0.255"));
    Environment::setProductId("Vorelle Manager");
    Environment::ensurePathsExist();
    vortest::TestCertificates::trustTestCa();
    m_server = std::make_unique<vortest::TestHttpsServer>();
    QVERIFY(m_server->isListening());

    // The manager processes trust the test authority through the CA file setting.
    const QString ca = vortest::homeDir() + QStringLiteral("/test-ca.pem");
    QFile caFile(ca);
    QVERIFY(caFile.open(QIODevice::WriteOnly));
    caFile.write(vortest::TestCertificates::instance().caCertificate().toPem());
    caFile.close();
    // Both variables are inherited by every child started later, pointing it at the loopback
    // server and the test CA file.
    qputenv("CALDERWYN_APP_MANAGER_SERVER", m_server->hostPort().toUtf8());
    qputenv("CALDERWYN_APP_MANAGER_CA_FILE", QFile::encodeName(ca));

    const QByteArray package = tarPackage();
    QVERIFY(!package.isEmpty());
    // The SHA-1 of the exact package bytes goes into the catalog entry next to the download URL.
    const QString sha1 =
        QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha1).toHex());
    m_server->setRoute("/packages/ostrane.tar.gz", vortest::Route::ok(package));
    m_server->setRoute(
        CatalogPath,
        vortest::Route::ok(
            QStringLiteral("{\"ProductCatalog\": {\"Version\": 1, \"Products\": [{\"Product\": "
                           "\"%1\", \"Version\": [1, 2, 0, 0], \"URL\": \"%2\", \"sha1\": \"%3\", "
                           "\"forSale\": \"1\"}]}}")
                .arg(Product1, m_server->url(QStringLiteral("/packages/ostrane.tar.gz")).toString(), sha1)
                .toUtf8()));
    m_server->setRoute("/messages/1.1.0.255/",
                       vortest::Route::ok("{\"MessageCatalog\": {\"Messages\": []}}"));
    // The feed offers the same version as the application, so the manager finds nothing newer.
    m_server->setRoute(
        "/linux/appcast.xml",
        vortest::Route::ok("<rss><channel><item><enclosure sparkle:version=\"1.1.0.255\" "
                           "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"/>"
                           "</item></channel></rss>"));
}

void TestEndToEnd::cleanup()
{
    // Stops any manager still running, also after a test failed midway.
    childprocesses::stopAll(m_processes);
}

void TestEndToEnd::installThroughSecondStartThenUninstall()
{
    const QString root = Environment::applicationsRoot();
    const QString installedFile = root + QLatin1Char('/') + Folder + QStringLiteral("/workflow.json");
    QVERIFY(!QFile::exists(installedFile));

    QProcess *first = start({});
    QVERIFY(started(first));
    QTRY_VERIFY_WITH_TIMEOUT(m_server->hits(CatalogPath) >= 1, vortest::kWaitMs);

    // The second start hands "install" to the first and ends with its answer; until the first
    // has read the catalog it may answer that it does not know the product yet.
    int answer = -1;
    // Up to 50 attempts, 100 ms apart; any answer other than ProductNotInCatalog ends the loop and
    // must then be Done.
    for (int attempt = 0; attempt < 50; ++attempt) {
        QProcess *second =
            start({QStringLiteral("-c"), QStringLiteral("install"), QStringLiteral("-p"), Product1});
        answer = finish(second);
        if (answer != int(CommandChannel::ProductNotInCatalog))
            break;
        QTest::qWait(100);
    }
    QCOMPARE(answer, int(CommandChannel::Done));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(installedFile), vortest::kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(installedSetting(QStringLiteral("version")), QStringLiteral("1.2.0.0"),
                              vortest::kWaitMs);
    QCOMPARE(installedSetting(QStringLiteral("installPath")), root + QLatin1Char('/') + Folder);
    // Exactly one download of the package is allowed.
    QCOMPARE(m_server->hits("/packages/ostrane.tar.gz"), 1);

    // A "quit" from another start must end the first process with exit code 0.
    QCOMPARE(finish(start({QStringLiteral("-c"), QStringLiteral("quit")})), 0);
    QCOMPARE(finish(first), 0);
    // The downloaded package was removed after the install.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QVERIFY(QDir(cache).entryList({QStringLiteral("*.tar.gz")}, QDir::Files).isEmpty());

    // The user removes it again from the window.
    MainWindow window(AMCNone, QString());
    QTRY_VERIFY_WITH_TIMEOUT(window.installedCount() == 1 && !window.isSynchronising(), vortest::kWaitMs);
    ProductWidget *tile = window.tiles().value(0);
    QVERIFY(tile && tile->product()->isInstalled());
    QSignalSpy uninstalled(tile, &ProductWidget::productUninstalled);
    QSignalSpy failed(tile, &ProductWidget::productInstallFailed);
    // Queued before the click so it runs inside the confirmation box's event loop and answers Yes.
    QTimer::singleShot(0, []() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        box->button(QMessageBox::Yes)->click();
    });
    tile->findChild<QToolButton *>(QStringLiteral("uninstallLink"))->click();
    // Waiting on either signal lets a failed removal end the wait early; only the uninstalled
    // signal is then accepted.
    QTRY_VERIFY_WITH_TIMEOUT(uninstalled.count() + failed.count() > 0, vortest::kWaitMs);
    QCOMPARE(uninstalled.count(), 1);
    QVERIFY(!QFileInfo::exists(root + QLatin1Char('/') + Folder));
    // Only the product folder goes; the applications root must remain.
    QVERIFY(QFileInfo::exists(root));
    QCOMPARE(installedSetting(QStringLiteral("version")), QString());
    QCOMPARE(installedSetting(QStringLiteral("installPath")), QString());
    QTRY_COMPARE_WITH_TIMEOUT(window.installedCount(), 0, vortest::kWaitMs);
}

VOR_TEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
