/*
 * Runs UninstallOperation against the real uninstaller helper, a helper path that does not exist,
 * or a shell script standing in as the helper, and checks what each outcome leaves behind. Every
 * row first records a product as installed, with a file in its bundle. On success the product must
 * be not installed with no settings keys left. On failure its status, settings and bundle must
 * stay as they were, and the error text must match the row's. Fake helpers append each request
 * line they read to the file named by $LOG, which is compared with the expected requests; init
 * clears the helper program, which the real-helper rows leave empty, and resets the reply limit.
 */
#include "installfixture.h"

#include "environment/environment.h"
#include "model/product.h"
#include "operations/uninstalloperation.h"
#include "platform/helperclient.h"
#include "platform/helperprotocol.h"
#include "vortest.h"

#include <QCoreApplication>
#include <QSignalSpy>

using namespace installfixture;

class TestUninstall : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;

    // A product recorded as installed, with its bundle on disk.
    Product installedProduct(const QString &name = kProduct)
    {
        Product p(name, ProductVersion(2, 0, 1, 0), QUrl(QStringLiteral("https://example.com/p.tar.gz")),
                  QUrl(), QUrl(), QStringLiteral("00"), 0, name);
        // After this the settings must hold a version key, which uninstall() checks before it runs
        // the operation.
        p.setStatus(Product::Installed, true);
        p.setInstalledPath(bundlePath());
        // A file inside the bundle gives the folder content, so each row can tell whether it was
        // removed.
        writeFile(bundlePath() + QStringLiteral("/Contents/Frameworks/libBrivexQuentaPro_x64.so"), "engine");
        return p;
    }

    QString script(const QString &body)
    {
        const QString path = m_work.filePath(QStringLiteral("helper.sh"));
        writeFile(path, "#!/bin/sh\n" + body.toUtf8() + "\n");
        // Read, write and execute for the owner only; the execute bit is what lets the script be
        // started as the helper program.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void uninstall_data();
    void uninstall();
    void realHelperRemovesOnlyKnownProducts();
};

void TestUninstall::initTestCase()
{
    Environment::initApp(QStringLiteral("Vorelle Imaging Labs"), QStringLiteral("Vorelle Manager"),
                         QStringLiteral("1.0"));
    QVERIFY(m_work.isValid());
}

void TestUninstall::init()
{
    vortest::resetEnvironment();
    vortest::freshFolders();
    clearSettings();
    HelperClient::setHelperProgram(QString());
    HelperClient::setReplyTimeoutMs(20000);
}

void TestUninstall::cleanup()
{
    HelperClient::setHelperProgram(QString());
}

void TestUninstall::uninstall_data()
{
    QTest::addColumn<QString>("helper"); // "real", "missing", or the body of a fake helper script
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("error");       // empty: success
    QTest::addColumn<QByteArray>("requests"); // lines a fake helper received

    // Reads one request line from standard input and appends it to $LOG; when no line arrives,
    // nothing is logged.
    const QString record = QStringLiteral("read -r l && printf '%s\\n' \"$l\" >> \"$LOG\"; ");
    const QString prefix = QStringLiteral("Can't uninstall product Vorelle Photo 2 error: ");
    // A successful first reply is followed by a second request, command 2; the error row expects
    // only this first line, so no second request follows a failed reply.
    const QByteArray request("{\"cmd\":1,\"param\":\"com.Calderwyn.Vorelle Photo 2\"}\n");

    QTest::newRow("real helper") << "real" << 20000 << "" << QByteArray();
    QTest::newRow("fake helper success")
        << record + "rm -rf \"$BUNDLE\"; echo '{\"return\":0}'; " + record + "echo '{\"return\":0}'" << 20000
        << "" << request + "{\"cmd\":2}\n";
    // A helper's success is not believed while the product's folder is still there.
    QTest::newRow("success without removal")
        << record + "echo '{\"return\":0}'; " + record + "echo '{\"return\":0}'" << 20000
        << prefix + "the product folder " + bundlePath() + " is still there" << request + "{\"cmd\":2}\n";
    QTest::newRow("error reply") << record + "echo '{\"return\":3,\"error\":\"T\"}'; " + record << 20000
                                 << prefix + "T" << request;
    QTest::newRow("missing helper") << "missing" << 20000
                                    << prefix + "Failed to start uninstaller helper tool " +
                                           m_work.filePath(QStringLiteral("none")) + ": no such program."
                                    << QByteArray();
    // The shell kills itself after logging the request, so the helper ends without a reply.
    QTest::newRow("crash") << record + "kill -SEGV $$" << 20000
                           << prefix + "Uninstaller helper tool ended without a reply." << request;
    // exec swaps the shell for a 30 s sleep, which outlasts the 2000 ms limit that the message
    // reports as 2 seconds.
    QTest::newRow("no reply within the limit") << record + "exec sleep 30" << 2000
                                               << prefix + "No reply from uninstaller helper tool within 2 "
                                                           "seconds."
                                               << request;
    // A reply without a return field is invalid even though it carries an error text.
    QTest::newRow("reply without return")
        << record + "echo '{\"error\":\"gone\"}'" << 20000
        << prefix + "Invalid reply from uninstaller helper tool." << request;
}

void TestUninstall::uninstall()
{
    QFETCH(QString, helper);
    QFETCH(int, timeoutMs);
    QFETCH(QString, error);
    QFETCH(QByteArray, requests);

    const QString log = m_work.filePath(QStringLiteral("requests.log"));
    QFile::remove(log);
    // The helper process inherits these variables, and the script bodies read them as $LOG and
    // $BUNDLE; the log is removed first so an earlier row's lines do not count.
    qputenv("LOG", log.toUtf8());
    qputenv("BUNDLE", bundlePath().toUtf8());
    if (helper == QLatin1String("missing"))
        HelperClient::setHelperProgram(m_work.filePath(QStringLiteral("none")));
    else if (helper != QLatin1String("real"))
        HelperClient::setHelperProgram(script(helper));
    HelperClient::setReplyTimeoutMs(timeoutMs);

    Product p = installedProduct();
    const QStringList keys = settingKeys();
    QVERIFY(keys.contains(QStringLiteral("version")));
    UninstallOperation op(&p);
    QSignalSpy finished(&op, &Operation::finished);
    QSignalSpy failed(&op, &Operation::error);
    op.perform();

    // Only fake helpers write the log, so the comparison is skipped for the real and missing ones.
    if (helper != QLatin1String("real") && helper != QLatin1String("missing"))
        QCOMPARE(readFile(log), requests);
    if (error.isEmpty()) {
        QCOMPARE(op.status(), int(Operation::Succeeded));
        QCOMPARE(finished.count(), 1);
        QVERIFY(op.errorString().isEmpty());
        QCOMPARE(p.status(), Product::NotInstalled);
        QCOMPARE(settingKeys(), QStringList());
        // The real helper removes the bundle and the vendor folder, but the applications root must
        // remain a directory.
        if (helper == QLatin1String("real")) {
            QVERIFY(!QFileInfo::exists(bundlePath()));
            QVERIFY(!QFileInfo::exists(applicationsRoot() + QStringLiteral("/Vorelle Imaging Labs")));
            QVERIFY(QFileInfo(applicationsRoot()).isDir());
        }
        return;
    }
    QCOMPARE(op.status(), int(Operation::Failed));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(op.errorString(), error);
    QCOMPARE(p.status(), Product::Installed);
    QCOMPARE(settingKeys(), keys);
    QCOMPARE(setting(QStringLiteral("version")), QStringLiteral("2.0.1.0"));
    QVERIFY(QFileInfo::exists(bundlePath()));
}

void TestUninstall::realHelperRemovesOnlyKnownProducts()
{
    // A name that the product table does not know is refused, and nothing on disk changes.
    const QString other = QStringLiteral("Vorelle Imaging Labs/Other/Other.app/file");
    QVERIFY(writeFile(applicationsRoot() + QLatin1Char('/') + other, "keep"));
    Product p(QStringLiteral("Other"), ProductVersion(1, 0, 0, 0), QUrl(), QUrl(), QUrl(), QString(), 0,
              QString());
    p.setStatus(Product::Installed, true);
    UninstallOperation op(&p);
    op.perform();
    QCOMPARE(op.status(), int(Operation::Failed));
    QCOMPARE(op.errorString(), QStringLiteral("Can't uninstall product Other error: Unknown product Other."));
    QCOMPARE(p.status(), Product::Installed);
    QCOMPARE(readFile(applicationsRoot() + QLatin1Char('/') + other), QByteArray("keep"));
    QSettings settings;
    // The version stored under other/version must also survive the refusal.
    QCOMPARE(settings.value(QStringLiteral("other/version")).toString(), QStringLiteral("1.0.0.0"));
}

VOR_TEST_GUILESS_MAIN(TestUninstall)
#include "tst_uninstall.moc"
