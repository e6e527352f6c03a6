#include "vortest.h"

#include "environment/environment.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrlQuery>

// Folders, install paths and server and help addresses.
class TestLocations : public QObject
{
    Q_OBJECT

    static QString dataHome() { return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")); }

    // Creates any missing parent folders and replaces existing content. A failed QVERIFY here
    // returns from this helper only, and the calling test goes on.
    static void writeFile(const QString &path, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // Moves the modification time back by secondsAgo. setFileTime needs an open file, hence
    // ReadWrite, and the content is left unchanged.
    static void setMTime(const QString &path, int secondsAgo)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo),
                                 QFileDevice::FileModificationTime));
    }

private slots:
    void init()
    {
        vortest::resetEnvironment();
        vortest::freshFolders();
        qunsetenv("CALDERWYN_APP_MANAGER_SERVER");
        qunsetenv("CALDERWYN_APP_MANAGER_SCHEME");
        Environment::initApp(QStringLiteral("Vorelle Imaging Labs"), QStringLiteral("Vorelle Manager"),
                             QStringLiteral("1.1.0.255"));
    }

    void cleanup()
    {
        qunsetenv("CALDERWYN_APP_MANAGER_SERVER");
        qunsetenv("CALDERWYN_APP_MANAGER_SCHEME");
    }

    void locations_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QString>("organization");
        QTest::addColumn<QString>("application");
        QTest::addColumn<QString>("shared");  // below XDG_DATA_HOME
        QTest::addColumn<QString>("presets"); // below XDG_DATA_HOME
        QTest::addColumn<QString>("legacyPresets");
        QTest::addColumn<QString>("looks"); // "BIN" stands for the bin folder
        // pendingUploadsMade tells whether ensurePathsExist creates the pending uploads folder for
        // that row.
        QTest::addColumn<bool>("pendingUploadsMade");

        // Vorelle Manager and Vorelle Photo 2 share the Vorelle Photo 2 folder, and their legacy
        // presets sit in the older Vorelle Photo folder.
        QTest::newRow("apps manager") << QByteArray("Vorelle Manager") << "Vorelle Imaging Labs"
                                      << "Vorelle Manager"
                                      << "/Vorelle Imaging Labs/Vorelle Photo 2"
                                      << "/Vorelle Imaging Labs/Vorelle Photo 2/Presets/"
                                      << "/Vorelle Imaging Labs/Vorelle Photo/Presets/"
                                      << "/Vorelle Imaging Labs/Vorelle Photo 2/Looks/" << false;
        QTest::newRow("Vorelle edition") << QByteArray("Vorelle Photo 2") << "Vorelle Imaging Labs"
                                         << "Vorelle Photo 2"
                                         << "/Vorelle Imaging Labs/Vorelle Photo 2"
                                         << "/Vorelle Imaging Labs/Vorelle Photo 2/Presets/"
                                         << "/Vorelle Imaging Labs/Vorelle Photo/Presets/"
                                         << "/Vorelle Imaging Labs/Vorelle Photo 2/Looks/" << false;
        // Brivex products keep presets and legacy presets in the same presets-v3 folder, and only
        // these rows create the pending uploads folder.
        QTest::newRow("other product") << QByteArray("Brivex Quenta Halvorn v3") << "Calderwyn"
                                       << "Brivex Quenta"
                                       << "/Calderwyn/Brivex Quenta Shared"
                                       << "/Calderwyn/Brivex Quenta Shared/presets-v3/"
                                       << "/Calderwyn/Brivex Quenta Shared/presets-v3/"
                                       << "/Calderwyn/Brivex Quenta Shared/Looks/" << true;
        // The SE application name moves looks under the bin folder, while the product id keeps the
        // same shared folders as the row above.
        QTest::newRow("SE edition") << QByteArray("Brivex Quenta Halvorn v3") << "Calderwyn"
                                    << "Brivex Quenta SE for Zelto ZQP"
                                    << "/Calderwyn/Brivex Quenta Shared"
                                    << "/Calderwyn/Brivex Quenta Shared/presets-v3/"
                                    << "/Calderwyn/Brivex Quenta Shared/presets-v3/"
                                    << "BIN/Looks/" << true;
    }

    void locations()
    {
        QFETCH(QByteArray, id);
        QFETCH(QString, organization);
        QFETCH(QString, application);
        QFETCH(QString, shared);
        QFETCH(QString, presets);
        QFETCH(QString, legacyPresets);
        QFETCH(QString, looks);
        QFETCH(bool, pendingUploadsMade);

        // The row's organization and application replace those from init before the product id is
        // set.
        Environment::initApp(organization, application, QStringLiteral("1.0"));
        Environment::setProductId(id.constData());
        // A bin folder is set so that the SE row has a real place for its looks.
        const QString bin = vortest::homeDir() + QStringLiteral("/bin");
        Environment::setBinDirectory(bin);
        const QString data = dataHome();
        const QString cache = QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME"));

        // dataLocation joins XDG_DATA_HOME, organization and application and ignores the product
        // id. So the Brivex rows end in Calderwyn/Brivex Quenta, while their shared folder is
        // Brivex Quenta Shared.
        QCOMPARE(Environment::dataLocation(),
                 data + QLatin1Char('/') + organization + QLatin1Char('/') + application);
        // The false argument selects the user's own data home; the all-users form is checked in
        // sharedLocationForAllUsers.
        QCOMPARE(Environment::brivexQuentaSharedlocation(false), data + shared);
        QCOMPARE(Environment::presetsLocation(), data + presets);
        QCOMPARE(Environment::legacyPresetsLocation(), data + legacyPresets);
        // Example: the SE row's BIN/Looks/ becomes <bin>/Looks/, while the other rows get the data
        // home put in front.
        looks.replace(QStringLiteral("BIN"), bin);
        if (!looks.startsWith(bin))
            looks.prepend(data);
        QCOMPARE(Environment::looksLocation(), looks);
        // Looks, presets, pending uploads and splash paths end in a slash, but the raw cache path
        // does not.
        QVERIFY(Environment::looksLocation().endsWith(QLatin1Char('/')));
        QCOMPARE(Environment::rawCacheLocation(), data + shared + QStringLiteral("/rawengine"));
        QCOMPARE(Environment::pendingUploadsLocation(), data + shared + QStringLiteral("/PendingUploads/"));
        QCOMPARE(Environment::SplashScreenLocation(), data + shared + QStringLiteral("/SS/"));
        QCOMPARE(Environment::channelsLocation(),
                 Environment::dataLocation() + QStringLiteral("/channels.xml"));
        // Both KOV9 locations are empty strings on this platform.
        QCOMPARE(Environment::channelsKOV9Location(), QString(""));
        QCOMPARE(Environment::presetsKOV9Location(), QString(""));
        // The app track folder uses XDG_CACHE_HOME and the organization only, not the application.
        QCOMPARE(Environment::appTrackLocation(),
                 cache + QLatin1Char('/') + organization + QStringLiteral("/apptrack/"));
        QCOMPARE(Environment::getLastPresetFilePath(),
                 Environment::dataLocation() + QStringLiteral("/lastused") + Environment::presetExtension());

        // ensurePathsExist must create every folder in this list; each is checked as a directory,
        // with its path as the failure message.
        Environment::ensurePathsExist();
        for (const QString &folder :
             {Environment::cacheLocation(), Environment::dataLocation(), Environment::genericCacheLocation(),
              Environment::appTrackLocation(), Environment::presetsLocation(), Environment::looksLocation(),
              Environment::rawCacheLocation()})
            QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
        // The pending uploads folder is made only for the Brivex rows and must not appear for the
        // Vorelle ones.
        QCOMPARE(QFileInfo(Environment::pendingUploadsLocation()).isDir(), pendingUploadsMade);
    }

    void seEditionWithoutBinFolderMakesNoLooksFolder()
    {
        // With no setBinDirectory, the SE looks path collapses to /Looks/ at the filesystem root.
        // ensurePathsExist must leave that root path as it found it, yet still create the raw
        // cache.
        Environment::initApp(QStringLiteral("Calderwyn"), QStringLiteral("Brivex Quenta SE for Zelto ZQP"),
                             QStringLiteral("1.0"));
        QCOMPARE(Environment::looksLocation(), QStringLiteral("/Looks/"));
        const bool existedBefore = QFileInfo::exists(QStringLiteral("/Looks"));
        Environment::ensurePathsExist();
        QCOMPARE(QFileInfo::exists(QStringLiteral("/Looks")), existedBefore);
        QVERIFY(QFileInfo(Environment::rawCacheLocation()).isDir());
    }

    void sharedLocationForAllUsers()
    {
        const QByteArray saved = qgetenv("XDG_DATA_DIRS");
        Environment::setProductId("Vorelle Manager");
        qputenv("XDG_DATA_DIRS", "/opt/vortest-share:/usr/share");
        // With allUsers true, the first entry of XDG_DATA_DIRS is used:
        // /opt/vortest-share:/usr/share gives /opt/vortest-share/Vorelle Imaging Labs/Vorelle
        // Photo 2.
        QCOMPARE(Environment::brivexQuentaSharedlocation(true),
                 QStringLiteral("/opt/vortest-share/Vorelle Imaging Labs/Vorelle Photo 2"));
        // The saved value is put back so later tests see the original search path.
        qputenv("XDG_DATA_DIRS", saved);
    }

    void hostFolders()
    {
        // Both folders start null, and resourcesDirectory falls back to the bin folder until one
        // is set.
        QVERIFY(Environment::binDirectory().isNull());
        QVERIFY(Environment::resourcesDirectory().isNull());
        Environment::setBinDirectory(QStringLiteral("/opt/bin"));
        QCOMPARE(Environment::resourcesDirectory(), QStringLiteral("/opt/bin"));
        // An empty but non-null string counts as set, so it no longer falls back to /opt/bin.
        Environment::setResourcesDirectory(QString(""));
        QCOMPARE(Environment::resourcesDirectory(), QString(""));
        Environment::setResourcesDirectory(QStringLiteral("/opt/res"));
        QCOMPARE(Environment::resourcesDirectory(), QStringLiteral("/opt/res"));

        // The work folder defaults to the system temp location, which already exists.
        QCOMPARE(Environment::workDirectory(),
                 QStandardPaths::writableLocation(QStandardPaths::TempLocation));
        QVERIFY(QFileInfo(Environment::workDirectory()).isDir());
        const QString work = vortest::homeDir() + QStringLiteral("/not-made");
        // Setting a work folder only records it; the folder is not created.
        Environment::setWorkDirectory(work);
        QCOMPARE(Environment::workDirectory(), work);
        QVERIFY(!QFileInfo::exists(work));
    }

    void applicationsRoot()
    {
        const QByteArray saved = qgetenv("CALDERWYN_APPLICATIONS_ROOT");
        // When CALDERWYN_APPLICATIONS_ROOT is set, it is returned as is; when it is unset, the
        // root is Applications in the home folder.
        QCOMPARE(Environment::applicationsRoot(), QString::fromLocal8Bit(saved));
        qunsetenv("CALDERWYN_APPLICATIONS_ROOT");
        QCOMPARE(Environment::applicationsRoot(), QDir::homePath() + QStringLiteral("/Applications"));
        qputenv("CALDERWYN_APPLICATIONS_ROOT", saved);
        // runtimeLocation is taken from XDG_RUNTIME_DIR.
        QCOMPARE(Environment::runtimeLocation(), QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")));
    }

    void installPaths_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("path"); // below the applications root; empty: none
        // The Halvorn install folder is spelled with a capital V, but the product id must use
        // lower-case v, so Halvorn V3 finds nothing.
        QTest::newRow("Halvorn") << "Brivex Quenta Halvorn v3"
                                 << "/Calderwyn/Brivex Quenta Halvorn V3/Brivex Quenta.app";
        QTest::newRow("Halvorn, capital V") << "Brivex Quenta Halvorn V3"
                                            << "";
        QTest::newRow("Vorelle Photo 2") << "Vorelle Photo 2"
                                         << "/Vorelle Imaging Labs/Vorelle Photo 2/Vorelle Photo 2.app";
        // Truvell's install path is a plain folder, not an .app bundle.
        QTest::newRow("Truvell") << "Truvell Workflow"
                                 << "/Vorelle Imaging Labs/Truvell Workflow";
        QTest::newRow("Mirrowfield") << "Mirrowfield"
                                     << "/Calderwyn/Brivex Quenta Mirrowfield.app";
        // An unknown id yields an empty string rather than a path.
        QTest::newRow("unknown") << "Something"
                                 << "";
    }

    void installPaths()
    {
        QFETCH(QString, id);
        QFETCH(QString, path);
        // Rows with an install path are appended to the applications root; empty rows expect an
        // empty string.
        const QString expected = path.isEmpty() ? QString("") : Environment::applicationsRoot() + path;
        QCOMPARE(Environment::getProductInstallPath(id), expected);
        // getProductBinDir appends Contents/Frameworks to whatever bundle path it is given.
        QCOMPARE(Environment::getProductBinDir(QStringLiteral("/x/A.app")),
                 QStringLiteral("/x/A.app/Contents/Frameworks"));
    }

    void amcPath()
    {
        const QString root = Environment::applicationsRoot();
        // Before any setProductId, the manager executable is the ViduVezuder bundle under
        // Calderwyn; a Vorelle product switches it to the Vorelle Manager bundle.
        QCOMPARE(Environment::getAMCPath(),
                 root + QStringLiteral("/Calderwyn/ViduVezuder.app/Contents/MacOS/ViduVezuder"));
        Environment::setProductId("Vorelle Photo 2");
        QCOMPARE(Environment::getAMCPath(),
                 root + QStringLiteral(
                            "/Vorelle Imaging Labs/Vorelle Manager.app/Contents/MacOS/Vorelle Manager"));
    }

    void productFolders_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "Vorelle Photo 2" << true;
        // Dots are refused only as a whole name; an empty name, or any slash, backslash or NUL, is
        // refused.
        QTest::newRow("dots inside") << "v1.2" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("slash") << "../../evil" << false;
        QTest::newRow("absolute") << "/etc" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        // The explicit length of 3 keeps the NUL inside the string.
        QTest::newRow("NUL") << QString::fromUtf8("a\0b", 3) << false;
    }

    void productFolders()
    {
        QFETCH(QString, product);
        QFETCH(bool, accepted);
        const QString base = Environment::genericCacheLocation() + QStringLiteral("/Vorelle Imaging Labs");
        // For accepted names both lookups also create their folders, which is checked below.
        const QString help = Environment::productHelpLocation(product);
        const QString resources = Environment::productResourceLocation(product);
        if (!accepted) {
            QVERIFY(help.isEmpty());
            QVERIFY(resources.isEmpty());
            // A refused name also makes findHelpFile report version 0.
            QCOMPARE(Environment::findHelpFile(product).first, 0);
            return;
        }
        // Accepted names land under genericCacheLocation/Vorelle Imaging Labs, in help and
        // resources subfolders named after the product.
        QCOMPARE(help, base + QStringLiteral("/help/") + product);
        QCOMPARE(resources, base + QStringLiteral("/resources/") + product);
        QVERIFY(QFileInfo(help).isDir());
        QVERIFY(QFileInfo(resources).isDir());
    }

    void findHelpFile_data()
    {
        QTest::addColumn<QStringList>("files"); // oldest first
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("file");
        QTest::newRow("none") << QStringList() << 0 << "";
        // Only .rcc files count whose base name, up to the first dot, is a positive integer; the
        // largest number wins, so 3, 12 and notes give 12.
        QTest::newRow("numbers and a name") << QStringList{"3.rcc", "12.rcc", "notes.rcc"} << 12 << "12.rcc";
        // The number decides, not the age: the newer 3.rcc loses to the older 12.rcc.
        QTest::newRow("newest is smaller") << QStringList{"12.rcc", "3.rcc"} << 12 << "12.rcc";
        QTest::newRow("only a name") << QStringList{"notes.rcc"} << 0 << "";
        // Zero and negative numbers are skipped, so version 0 with no file means nothing
        // qualified.
        QTest::newRow("zero and negative") << QStringList{"0.rcc", "-4.rcc"} << 0 << "";
        // 07 and 7 both read as 7, and the tie goes to the older file, 07.rcc.
        QTest::newRow("equal numbers, oldest wins") << QStringList{"07.rcc", "7.rcc"} << 7 << "07.rcc";
        QTest::newRow("base name to first dot") << QStringList{"5.v2.rcc", "4.rcc"} << 5 << "5.v2.rcc";
        // 9.zip is ignored despite its higher number, because only .rcc files count.
        QTest::newRow("other suffix") << QStringList{"9.zip", "2.rcc"} << 2 << "2.rcc";
    }

    void findHelpFile()
    {
        QFETCH(QStringList, files);
        const QString product = QStringLiteral("Vorelle Photo 2");
        const QString folder = Environment::productHelpLocation(product);
        // File i is dated 1000 - 10 * i seconds ago (1000, 990, and so on), so the list order is
        // oldest first.
        for (int i = 0; i < files.size(); ++i) {
            writeFile(folder + QLatin1Char('/') + files.at(i), "x");
            setMTime(folder + QLatin1Char('/') + files.at(i), 1000 - 10 * i);
        }
        // first holds the version found, and second holds the chosen file.
        const QPair<int, QFileInfo> found = Environment::findHelpFile(product);
        QTEST(found.first, "version");
        QTEST(found.second.fileName(), "file");
    }

    void readFile()
    {
        const QString missing = vortest::homeDir() + QStringLiteral("/missing.txt");
        // A missing file must log this warning and give a null string.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("Can't find file: \"%1\"").arg(missing)));
        QCOMPARE(Environment::readFile(missing), QString());

        const QString path = vortest::homeDir() + QStringLiteral("/text.txt");
        // The 16 bytes are 14 bytes of UTF-8 text, a NUL and one more byte; only the part before
        // the NUL is expected back, decoded as UTF-8.
        writeFile(path, QByteArray("Gr\xc3\xbc\xc3\x9f"
                                   "e \xe6\x97\xa5\xe6\x9c\xac\0tail",
                                   16));
        QCOMPARE(Environment::readFile(path), QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                                                "e \xe6\x97\xa5\xe6\x9c\xac"));
    }

    void photoshopPath()
    {
        // With no Paths files and no install, the result is an empty string.
        QCOMPARE(Environment::getPhotoshopPath(), QString(""));
        const QString root = Environment::applicationsRoot();
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QDir().mkpath(root + QStringLiteral("/Adobe Photoshop 2023/Adobe Photoshop 2023.app"));
        // The 2023 Paths file holds the install folder between unrelated leading bytes and a NUL;
        // the result is the .app bundle inside that folder.
        writeFile(config + QStringLiteral("/Adobe Photoshop 2023 Paths"),
                  QByteArray("junk") + (root + QStringLiteral("/Adobe Photoshop 2023/")).toUtf8() +
                      QByteArray(1, '\0') + "x");
        // This Paths file names a folder that does not exist, and it must not be chosen.
        writeFile(config + QStringLiteral("/Adobe Photoshop Paths"), "/nowhere/");
        QCOMPARE(Environment::getPhotoshopPath(),
                 root + QStringLiteral("/Adobe Photoshop 2023/Adobe Photoshop 2023.app"));

        // A later year folder with its matching bundle inside wins over the 2023 result; the 2025
        // folder has no bundle and is passed over.
        QDir().mkpath(root + QStringLiteral("/Adobe Photoshop 2024/Adobe Photoshop 2024.app"));
        QDir().mkpath(root + QStringLiteral("/Adobe Photoshop 2025")); // not a bundle inside
        QCOMPARE(Environment::getPhotoshopPath(),
                 root + QStringLiteral("/Adobe Photoshop 2024/Adobe Photoshop 2024.app"));
    }

    void serverUrls_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QByteArray>("server"); // CALDERWYN_APP_MANAGER_SERVER, empty: unset
        QTest::addColumn<QByteArray>("scheme"); // CALDERWYN_APP_MANAGER_SCHEME, empty: unset
        QTest::addColumn<QString>("base");      // scheme, host and port of the manager addresses
        // appCast holds the scheme, host and port of the appcast address.
        QTest::addColumn<QString>("appCast");

        const QString vorelle = QStringLiteral("amc.vorelle-imaging.example");
        const QString tavo = QStringLiteral("amc.calderwyn.example");
        // Without overrides each product has its own host, with port 443 for manager addresses and
        // 20080 for the appcast, always over https.
        QTest::newRow("manager") << QByteArray("Vorelle Manager") << QByteArray() << QByteArray()
                                 << "https://" + vorelle + ":443"
                                 << "https://" + vorelle + ":20080";
        QTest::newRow("other product") << QByteArray("Brivex Quenta Halvorn v3") << QByteArray()
                                       << QByteArray() << "https://" + tavo + ":443"
                                       << "https://" + tavo + ":20080";
        // An http scheme is honoured only for a loopback host, so the default remote host stays on
        // https.
        QTest::newRow("http refused for a remote host") << QByteArray("Vorelle Manager") << QByteArray()
                                                        << QByteArray("http") << "https://" + vorelle + ":443"
                                                        << "https://" + vorelle + ":20080";
        // With a server override, the appcast uses the same host and port but stays on https.
        QTest::newRow("loopback with port, http")
            << QByteArray("Vorelle Manager") << QByteArray("127.0.0.1:8443") << QByteArray("http")
            << "http://127.0.0.1:8443"
            << "https://127.0.0.1:8443";
        QTest::newRow("loopback, other product")
            << QByteArray("Brivex Quenta Halvorn v3") << QByteArray("127.0.0.1:8443") << QByteArray()
            << "https://127.0.0.1:8443"
            << "https://127.0.0.1:8443";
        // An override without a port keeps the default ports: 443 for the manager and 20080 for
        // the appcast.
        QTest::newRow("localhost without port") << QByteArray("Vorelle Manager") << QByteArray("localhost")
                                                << QByteArray("http") << "http://localhost:443"
                                                << "https://localhost:20080";
        QTest::newRow("IPv6 loopback") << QByteArray("Vorelle Manager") << QByteArray("[::1]:9000")
                                       << QByteArray("http") << "http://[::1]:9000"
                                       << "https://[::1]:9000";
        // A non-loopback override host is used, but its http scheme is refused.
        QTest::newRow("mirror, http refused")
            << QByteArray("Vorelle Manager") << QByteArray("mirror.example.org:8443") << QByteArray("http")
            << "https://mirror.example.org:8443"
            << "https://mirror.example.org:8443";
        // Any scheme other than http is replaced by https.
        QTest::newRow("other scheme refused") << QByteArray("Vorelle Manager") << QByteArray("127.0.0.1:8443")
                                              << QByteArray("ftp") << "https://127.0.0.1:8443"
                                              << "https://127.0.0.1:8443";
        // A port that is not a number discards the whole override with a bad port warning, so the
        // default host comes back.
        QTest::newRow("bad port ignored") << QByteArray("Vorelle Manager") << QByteArray("127.0.0.1:http")
                                          << QByteArray("http") << "https://" + vorelle + ":443"
                                          << "https://" + vorelle + ":20080";
    }

    void serverUrls()
    {
        QFETCH(QByteArray, id);
        QFETCH(QByteArray, server);
        QFETCH(QByteArray, scheme);
        QFETCH(QString, base);
        QFETCH(QString, appCast);
        Environment::setProductId(id.constData());
        if (!server.isEmpty())
            qputenv("CALDERWYN_APP_MANAGER_SERVER", server);
        if (!scheme.isEmpty())
            qputenv("CALDERWYN_APP_MANAGER_SCHEME", scheme);
        // That row must log the warning, since ignoreMessage fails the test when it does not
        // appear.
        if (server.contains(":http"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("bad port")));

        QCOMPARE(Environment::platform(), QStringLiteral("linux"));
        QCOMPARE(Environment::productCatalogUrl().toString(),
                 base + QStringLiteral("/products/1.1.0.255/linux/uid"));
        QCOMPARE(Environment::appTrackUrl().toString(), base + QStringLiteral("/v0.1/metrics/linux/uid"));
        const QUrl messages = Environment::messageCatalogUrl();
        QCOMPARE(messages.toString(QUrl::RemoveQuery), base + QStringLiteral("/messages/1.1.0.255/"));
        // The message catalog carries exactly one query item, lang, set to the system locale name.
        const QUrlQuery query(messages);
        QCOMPARE(query.queryItems().size(), 1);
        QCOMPARE(query.queryItemValue(QStringLiteral("lang")), QLocale::system().name());
        QCOMPARE(Environment::appCastUrl().toString(), appCast + QStringLiteral("/linux/appcast.xml"));
        // The override stands for both servers.
        if (!server.isEmpty() && !server.contains(":http")) {
            QCOMPARE(Environment::vorelleServer(), Environment::server());
            QCOMPARE(Environment::tavoServer(), Environment::server());
        }
    }

    void serverHostFromConfiguration()
    {
        const QString path = vortest::homeDir() + QStringLiteral("/strings.cfg");
        // Each configuration line maps a quoted original to a quoted replacement; here the default
        // Vorelle host is replaced while port 443 stays.
        writeFile(path, "\"amc.vorelle-imaging.example\" = \"apps.example.net\";\n");
        Environment::setConfigFile(path);
        Environment::setProductId("Vorelle Manager");
        QCOMPARE(Environment::vorelleServer(), qMakePair(QStringLiteral("apps.example.net"), 443));
        // The replacement reaches the addresses built from the server as well.
        QCOMPARE(Environment::productCatalogUrl().host(), QStringLiteral("apps.example.net"));
    }

    void helpUrls_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QString>("application");
        QTest::addColumn<QString>("learn");
        QTest::addColumn<QString>("support");
        QTest::addColumn<QString>("manual");

        const QString brand = QStringLiteral("https://www.vorelle-imaging.example");
        const QString product = QStringLiteral("https://www.calderwyn.example");
        // Product id Vorelle Photo 2 gives the Vorelle redirects even though the application name
        // contains Brandelo and Tessarine.
        QTest::newRow("Vorelle") << QByteArray("Vorelle Photo 2") << "Brandelo Tessarine"
                                 << brand + "/redirect/Vorelle_Photo_learn.html"
                                 << brand + "/redirect/Vorelle_Photo_support.html"
                                 << brand + "/redirect/Vorelle_Photo_manual.html";
        // For other ids the application name picks the pages: names containing Brandelo or
        // Tessarine get their own learn and manual pages and the b2b support page.
        QTest::newRow("Brandelo") << QByteArray("x") << "Brivex Quenta Brandelo Tessarine"
                                  << product + "/assets/redirect/brivexquentabrandelov4-learn.html"
                                  << product + "/assets/redirect/b2b-support.html"
                                  << product + "/assets/redirect/brivexquentabrandelov4-manual.html";
        QTest::newRow("Tessarine") << QByteArray("x") << "Brivex Quenta Tessarine"
                                   << product + "/assets/redirect/brivexquentatessarinev4-learn.html"
                                   << product + "/assets/redirect/b2b-support.html"
                                   << product + "/assets/redirect/brivexquentatessarinev4-manual.html";
        // Matching is case-sensitive, so lower-case brandelo falls back to the Halvorn pages and
        // the plain support page.
        QTest::newRow("lower-case brandelo")
            << QByteArray("x") << "brandelo" << product + "/assets/redirect/brivexquentahalvornv4-learn.html"
            << product + "/assets/redirect/support.html"
            << product + "/assets/redirect/brivexquentahalvornv4-manual.html";
        // The SE application keeps the Halvorn manual but gets its own -se learn page.
        QTest::newRow("SE") << QByteArray("x") << "Brivex Quenta SE for Zelto ZQP"
                            << product + "/assets/redirect/brivexquentahalvornv4-se.html"
                            << product + "/assets/redirect/support.html"
                            << product + "/assets/redirect/brivexquentahalvornv4-manual.html";
    }

    void helpUrls()
    {
        QFETCH(QByteArray, id);
        QFETCH(QString, application);
        // Organization Calderwyn is used for every row; only the application and the product id
        // vary.
        Environment::initApp(QStringLiteral("Calderwyn"), application, QStringLiteral("1.0"));
        Environment::setProductId(id.constData());
        QTEST(Environment::learnMoreUrl().toString(), "learn");
        QTEST(Environment::supportUrl().toString(), "support");
        QTEST(Environment::userManualUrl().toString(), "manual");
        // Community and terms addresses stay on the Vorelle site for every row.
        QCOMPARE(Environment::communityUrl().toString(),
                 QStringLiteral("https://www.vorelle-imaging.example/redirect/Vorelle_Photo_community.html"));
        QCOMPARE(Environment::termsUrl().toString(),
                 QStringLiteral("https://www.vorelle-imaging.example/redirect/Vorelle_Photo_terms.html"));
    }

    void helpUrlFromConfiguration()
    {
        const QString path = vortest::homeDir() + QStringLiteral("/strings.cfg");
        // The replacement URL keeps its query, with both parameters intact.
        writeFile(path, "\"https://www.vorelle-imaging.example/redirect/Vorelle_Photo_terms.html\" = "
                        "\"https://help.example.net/terms?lang=de&v=2\";\n");
        Environment::setConfigFile(path);
        // The configured mapping applies to a whole URL, not just to a host.
        QCOMPARE(Environment::termsUrl(), QUrl(QStringLiteral("https://help.example.net/terms?lang=de&v=2")));
    }

    void loopbackHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("loopback");
        QTest::newRow("localhost") << "localhost" << true;
        QTest::newRow("LOCALHOST") << "LOCALHOST" << true;
        QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
        QTest::newRow("127.8.9.10") << "127.8.9.10" << true;
        QTest::newRow("::1") << "::1" << true;
        QTest::newRow("10.0.0.1") << "10.0.0.1" << false;
        QTest::newRow("localhost.example.org") << "localhost.example.org" << false;
        QTest::newRow("127.0.0.1.example.org") << "127.0.0.1.example.org" << false;
        QTest::newRow("empty") << "" << false;
    }

    void loopbackHosts()
    {
        QFETCH(QString, host);
        QTEST(Environment::isLoopbackHost(host), "loopback");
    }
};

VOR_TEST_MAIN(TestLocations)
#include "tst_locations.moc"
