// The places where the manager saves into the user's folders: a save replaces the file named, never
// writes through a link at that name, and a save that fails leaves the earlier file whole.

#include "../app_install/installfixture.h"
#include "bundles.h"
#include "catalogs/messagecatalog.h"
#include "catalogs/productcatalog.h"
#include "environment/environment.h"
#include "model/settingsparser.h"
#include "operations/httpgetoperation.h"
#include "platform/tarinstaller.h"
#include "testhttpsserver.h"
#include "vortest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <memory>

namespace {

using installfixture::makePackage;
using installfixture::readFile;
using installfixture::writeFile;

const QByteArray kCatalog = "{\"ProductCatalog\": {\"Version\": 1, \"Products\": [{\"Product\": \"A\"}]}}\n";

QByteArray messageCatalog(const QStringList &ids)
{
    QJsonArray messages;
    for (const QString &id : ids)
        messages.append(QJsonObject{{"Id", id}, {"URL", "https://127.0.0.1:1/" + id}, {"Type", "1"}});
    return QJsonDocument(QJsonObject{{"MessageCatalog", QJsonObject{{"Version", 1}, {"Messages", messages}}}})
        .toJson();
}

// One saving place of the manager, driven up to its save and through it.
class Saving
{
public:
    Saving(const QString &place, vortest::TestHttpsServer *server) : m_place(place), m_server(server) {}

    // The folder that holds the saved name.
    QString folder() const
    {
        if (m_place == QLatin1String("settings copy"))
            return QFileInfo(QSettings().fileName()).absolutePath();
        if (m_place == QLatin1String("install record"))
            return m_dir.filePath(QStringLiteral("root"));
        return m_dir.path();
    }

    // Brings the place to just before its save: the path it saves under, empty when that failed.
    QString prepare()
    {
        QDir().mkpath(folder());
        if (m_place == QLatin1String("settings copy")) {
            // A store Qt cannot read in full is copied aside before the next write.
            const QString store = QSettings().fileName();
            if (!writeFile(store, m_written = "[group]\nkey=1\n[unterminated\nother=1\n") ||
                QSettings().status() != QSettings::FormatError)
                return QString();
            return store + ".unreadable";
        }
        if (m_place == QLatin1String("catalog cache")) {
            m_server->setRoute("/catalog", vortest::Route::ok(m_written = kCatalog));
            return m_dir.filePath(QStringLiteral("product_catalog.json"));
        }
        if (m_place == QLatin1String("download")) {
            m_server->setRoute("/file", vortest::Route::ok(m_written = "downloaded body"));
            return m_dir.filePath(QStringLiteral("download.bin"));
        }
        if (m_place == QLatin1String("message list")) {
            // Both bundles are listed as pending once loaded; showing the first lists the second.
            const QByteArray bundle = bannerBundle(QStringLiteral("banner"));
            if (!writeFile(m_dir.filePath("message_catalog.json"),
                           messageCatalog({"first.rcc", "second.rcc"})) ||
                !writeFile(m_dir.filePath("first.rcc"), bundle) ||
                !writeFile(m_dir.filePath("second.rcc"), bundle))
                return QString();
            m_messages = std::make_unique<MessageCatalog>(QUrl(QStringLiteral("https://127.0.0.1:1/catalog")),
                                                          m_dir.path());
            m_written = "second.rcc";
            return m_messages->messages().size() == 2 ? m_dir.filePath(MessageCatalog::pendingFileName())
                                                      : QString();
        }
        if (m_place == QLatin1String("install record")) {
            const QString package = m_packageDir.filePath(QStringLiteral("p.tar.gz"));
            if (!writeFile(package, makePackage({{QStringLiteral("Maker/Product/file.txt"), "x"}})))
                return QString();
            const auto staged = m_install.prepare(package, folder(), QString());
            const QStringList staging =
                QDir(folder() + QStringLiteral("/Maker"))
                    .entryList({QStringLiteral(".vor-staging-*")}, QDir::Dirs | QDir::Hidden);
            if (!staged.ok || staging.size() != 1)
                return QString();
            m_written = "Maker/Product";
            return folder() + QStringLiteral("/Maker/") + staging.first() + QStringLiteral("/target");
        }
        return QString();
    }

    // Saves; false when the place reported a failure. written() is what a save writes.
    bool save()
    {
        if (m_place == QLatin1String("settings copy"))
            return SettingsParser::writeSettings(nullptr, {{QStringLiteral("other"), QStringLiteral("2")}});
        if (m_place == QLatin1String("catalog cache"))
            return ProductCatalog(m_server->url(QStringLiteral("/catalog")), m_dir.path()).sync();
        if (m_place == QLatin1String("download")) {
            QFile target(m_dir.filePath(QStringLiteral("download.bin")));
            HttpGetOperation get(m_server->url(QStringLiteral("/file")), &target);
            return performBlocking(&get, vortest::kWaitMs) == Operation::Succeeded;
        }
        if (m_place == QLatin1String("message list")) {
            m_messages->markShown(QStringLiteral(":/message_catalog/first.rcc/"));
            return true;
        }
        if (m_place == QLatin1String("install record"))
            return m_install.swap().ok;
        return false;
    }
    QByteArray written() const { return m_written; }
    // Other files a failed save leaves as they were: without its copy, the unreadable store is
    // not rewritten either (what Qt could not read would be lost).
    QMap<QString, QByteArray> alsoKept() const
    {
        if (m_place == QLatin1String("settings copy"))
            return {{QSettings().fileName(), m_written}};
        return {};
    }

private:
    QString m_place;
    vortest::TestHttpsServer *m_server;
    QTemporaryDir m_dir;
    QTemporaryDir m_packageDir;
    QByteArray m_written;
    std::unique_ptr<MessageCatalog> m_messages;
    tarinstaller::StagedInstall m_install;
};

// Temporary files of a replacing save left in folder.
QStringList leftTemporaryFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".vor-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class TestSavingPlaces : public QObject
{
    Q_OBJECT

    std::unique_ptr<vortest::TestHttpsServer> m_server;

    void places()
    {
        QTest::addColumn<QString>("place");
        // reportsFailure: the place's own call fails with the save.
        QTest::addColumn<bool>("reportsFailure");
        // blocksLeft: what the place writes itself before the save (the settings copy is made
        // after a snapshot of the store in the same folder).
        QTest::addColumn<int>("blocksLeft");
        QTest::newRow("settings copy") << "settings copy" << true << 1;
        QTest::newRow("catalog cache") << "catalog cache" << false << 0;
        QTest::newRow("download") << "download" << true << 0;
        QTest::newRow("message list") << "message list" << false << 0;
        QTest::newRow("install record") << "install record" << true << 0;
    }

private slots:
    void initTestCase()
    {
        Environment::initApp(QStringLiteral("Vorelle Imaging Labs"), QStringLiteral("Vorelle Manager"),
                             QStringLiteral("1.0"));
        vortest::TestCertificates::trustTestCa();
        m_server = std::make_unique<vortest::TestHttpsServer>();
    }

    void init()
    {
        vortest::resetEnvironment();
        m_server->clearRoutes();
    }

    void cleanupTestCase() { m_server.reset(); }

    // A link named like the saved file that points outside the folder: the save replaces the link
    // with a regular file of the new content, and the file outside stays as it was.
    void linkAtSavedName_data() { places(); }
    void linkAtSavedName()
    {
        QFETCH(QString, place);
        QTemporaryDir outside;
        const QString victim = outside.filePath(QStringLiteral("victim"));
        QVERIFY(writeFile(victim, "outside the folder"));

        Saving saving(place, m_server.get());
        const QString name = saving.prepare();
        QVERIFY(!name.isEmpty());
        QFile::remove(name);
        QVERIFY(QFile::link(victim, name));

        QVERIFY(saving.save());
        QCOMPARE(readFile(victim), QByteArray("outside the folder"));
        const QFileInfo saved(name);
        QVERIFY(!saved.isSymLink());
        QVERIFY(saved.isFile());
        QCOMPARE(readFile(name), saving.written());
        QCOMPARE(leftTemporaryFiles(saved.absolutePath()), QStringList());
    }

    // A save onto a full disk fails and leaves the earlier file whole, without a temporary file.
    void fullDiskKeepsOldFile_data() { places(); }
    void fullDiskKeepsOldFile()
    {
        QFETCH(QString, place);
        QFETCH(bool, reportsFailure);
        QFETCH(int, blocksLeft);
        Saving saving(place, m_server.get());
        QVERIFY(QDir().mkpath(saving.folder()));
        vortest::SmallFileSystem disk(saving.folder(), 4 << 20);
        if (!disk.error().isEmpty())
            QSKIP(qPrintable(disk.error()));
        const QString name = saving.prepare();
        QVERIFY(!name.isEmpty());
        // Larger than a block, so that a partly written file would show.
        const QByteArray old = QByteArray("earlier file ") + QByteArray(int(disk.blockSize()) * 2, 'o');
        QVERIFY(writeFile(name, old));
        QVERIFY(disk.leaveFree(blocksLeft * disk.blockSize()));

        const bool saved = saving.save();
        if (reportsFailure)
            QVERIFY(!saved);
        QCOMPARE(readFile(name), old);
        const QMap<QString, QByteArray> kept = saving.alsoKept();
        for (auto it = kept.cbegin(); it != kept.cend(); ++it)
            QCOMPARE(readFile(it.key()), it.value());
        QCOMPARE(leftTemporaryFiles(QFileInfo(name).absolutePath()), QStringList());
    }
};

VOR_TEST_MAIN(TestSavingPlaces)
#include "tst_savingplaces.moc"
