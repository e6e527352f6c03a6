/*
 * Checks that every writable standard location Qt reports (data, cache, config, runtime) lies
 * under the test's own home folder, and that the GUI runs on the offscreen platform.
 */
#include "vortest.h"

#include <QStandardPaths>

// The test support gives every test process private folders below its own HOME.
class TestFolders : public QObject
{
    Q_OBJECT
private slots:
    void standardLocationsArePrivate()
    {
        const QString home = vortest::homeDir();
        QVERIFY(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).startsWith(home));
        QVERIFY(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).startsWith(home));
        QVERIFY(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).startsWith(home));
        QVERIFY(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).startsWith(home));
        // The offscreen platform lets these tests run without a display.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    }
};

VOR_TEST_MAIN(TestFolders)
#include "tst_folders.moc"
