/*
 * Exercises Environment's process-wide state: application identity and editions, the key-value
 * table read from configuration files, supported file types, host switches and values, the display
 * colour space, the minute gate and the shared settings stores. Before every test function and
 * every data row, init calls vortest::resetEnvironment and then initApp, so each row starts from
 * default state with a known organisation, application name and version. Tests that change state
 * through setters rely on that reset rather than restoring values. Files are written into the
 * vortest home directory, and minute-gate keys are per data tag so rows cannot see each other's
 * timestamps.
 */
#include "vortest.h"

#include "environment/environment.h"

#include <QColorSpace>
#include <QSettings>
#include <QThread>

#include <cstring>
#include <vector>

namespace {

// The on/off switches that the host sets and reads back, with their start-up values.
struct Switch
{
    const char *name;
    void (*set)(bool);
    bool (*get)();
    // Value the getter must return right after init's reset.
    bool byDefault;
};

const std::vector<Switch> &switches()
{
    // Built once on first call; the data and test functions index the same vector, so row i always
    // names switch i.
    static const std::vector<Switch> all{
        {"MFCanListen", Environment::setMFCanListen, Environment::MFCanListen, false},
        {"MFCanAutoCrop", Environment::setMFCanAutoCrop, Environment::MFCanAutoCrop, false},
        {"MFCanRemoveGlassesGlare", Environment::setMFCanRemoveGlassesGlare,
         Environment::MFCanRemoveGlassesGlare, true},
        {"MFCanRemoveBackground", Environment::setMFCanRemoveBackground, Environment::MFCanRemoveBackground,
         true},
        {"MFAIEnabled", Environment::setMFAIEnabled, Environment::MFHasAIEnabled, false},
        {"isPhotoshopPlugin", Environment::setIsPhotoshopPlugin, Environment::isPhotoshopPlugin, false},
        {"imagesNeedCategoryPresetOnLoad", Environment::setImagesNeedCategoryPresetOnLoad,
         Environment::imagesNeedCategoryPresetOnLoad, true},
    };
    return all;
}

} // namespace

// Identity, editions, the configuration table, file types and the settings conveniences.
class TestConfiguration : public QObject
{
    Q_OBJECT

    QString writeConfig(const QByteArray &content, const QString &name = QStringLiteral("strings.cfg"))
    {
        // Removes any earlier file of that name before writing, and reports a failed open with an
        // empty path. The QFile closes and flushes when the function returns, before the caller
        // reads the file.
        const QString path = vortest::homeDir() + QLatin1Char('/') + name;
        QFile file(path);
        file.remove();
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(content);
        return path;
    }

private slots:
    void init()
    {
        vortest::resetEnvironment();
        Environment::initApp(QStringLiteral("Vorelle Imaging Labs"), QStringLiteral("Vorelle Manager"),
                             QStringLiteral("1.1.0.255"));
    }

    void editions_data()
    {
        QTest::addColumn<QByteArray>("id"); // empty: never set
        QTest::addColumn<bool>("vorelle");
        QTest::addColumn<bool>("amc");
        QTest::addColumn<bool>("tessarine");
        QTest::addColumn<bool>("brandelo");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("thumb");
        QTest::addColumn<QString>("extension");

        // Rows where the first flag is true get square 112 by 112 thumbnails; every other id gets
        // 172 by 112.
        const QSize vorelleThumb(112, 112), otherThumb(172, 112);
        // Unset: no edition flag, the window title falls back to the application name passed to
        // initApp, and presets use .preset.
        QTest::newRow("unset") << QByteArray() << false << false << false << false << "Host App" << otherThumb
                               << ".preset";
        QTest::newRow("Vorelle Photo 2") << QByteArray("Vorelle Photo 2") << true << false << false << false
                                         << "Vorelle Photo 2" << vorelleThumb << ".vorelle";
        // The shorter id counts as the same edition and still gives the full window title.
        QTest::newRow("Vorelle Photo") << QByteArray("Vorelle Photo") << true << false << false << false
                                       << "Vorelle Photo 2" << vorelleThumb << ".vorelle";
        // Matching is exact: the lower-case id and the id with a trailing blank set no flag.
        QTest::newRow("lower case") << QByteArray("vorelle photo 2") << false << false << false << false
                                    << "Host App" << otherThumb << ".preset";
        QTest::newRow("manager") << QByteArray("Vorelle Manager") << false << true << false << false
                                 << "Host App" << otherThumb << ".preset";
        QTest::newRow("Tessarine") << QByteArray("Brivex Quenta Tessarine v3") << false << false << true
                                   << false << "Host App" << otherThumb << ".preset";
        QTest::newRow("Brandelo") << QByteArray("Brivex Quenta Brandelo v3") << false << false << false
                                  << true << "Host App" << otherThumb << ".preset";
        // The plug-in id sets the same flag as the row above, while the next row's similar id sets
        // none.
        QTest::newRow("Harlix plug-in") << QByteArray("BrivexQuentaHarlixPlugin") << false << false << false
                                        << true << "Host App" << otherThumb << ".preset";
        QTest::newRow("Halvorn") << QByteArray("Brivex Quenta Halvorn v3") << false << false << false << false
                                 << "Host App" << otherThumb << ".preset";
        QTest::newRow("trailing blank") << QByteArray("Vorelle Photo 2 ") << false << false << false << false
                                        << "Host App" << otherThumb << ".preset";
    }

    void editions()
    {
        QFETCH(QByteArray, id);
        // Replaces init's application name so the fallback title is the known "Host App".
        Environment::initApp(QStringLiteral("Calderwyn"), QStringLiteral("Host App"), QStringLiteral("1.0"));
        if (!id.isNull())
            Environment::setProductId(id.constData());
        // productId stays null unless setProductId was called, and otherwise returns the same
        // bytes.
        QCOMPARE(Environment::productId() == nullptr, id.isNull());
        if (!id.isNull())
            QCOMPARE(QByteArray(Environment::productId()), id);
        // Without an id the engine product id is the word unsupported.
        QCOMPARE(Environment::getBVXProductID(), id.isNull() ? QStringLiteral("unsupported") : QString(id));
        QTEST(Environment::isVorelle(), "vorelle");
        QTEST(Environment::isVorelleAMC(), "amc");
        QTEST(Environment::isTessarine(), "tessarine");
        QTEST(Environment::isBrandelo(), "brandelo");
        QTEST(Environment::windowTitle(), "title");
        QTEST(Environment::thumbnailSize(), "thumb");
        QTEST(Environment::presetExtension(), "extension");
        // The crop preset extension and the engine version do not depend on the edition.
        QCOMPARE(Environment::cropPresetExtension(), QStringLiteral(".crop"));
        QCOMPARE(Environment::bvversion(), 6);
    }

    void productIdIsCopied()
    {
        // A writable buffer: changing it after the call must not change the stored id, so
        // setProductId keeps its own copy.
        char id[] = "Vorelle Photo 2";
        Environment::setProductId(id);
        id[0] = 'X';
        QVERIFY(Environment::isVorelle());
        // A later id replaces the earlier one rather than adding a second edition.
        Environment::setProductId("Vorelle Manager");
        QVERIFY(Environment::isVorelleAMC());
        QVERIFY(!Environment::isVorelle());
    }

    void useAMC_data()
    {
        QTest::addColumn<QString>("application");
        QTest::addColumn<bool>("expected");
        // Only the SE application name in its exact case turns AMC use off; another case, the
        // manager name and an empty name leave it on.
        QTest::newRow("SE edition") << "Brivex Quenta SE for Zelto ZQP" << false;
        QTest::newRow("SE edition, other case") << "brivex quenta SE for Zelto ZQP" << true;
        QTest::newRow("manager") << "Vorelle Manager" << true;
        QTest::newRow("empty") << "" << true;
    }

    void useAMC()
    {
        QFETCH(QString, application);
        Environment::initApp(QStringLiteral("Calderwyn"), application, QStringLiteral("1.0"));
        QTEST(Environment::useAMC(), "expected");
    }

    void groupNamesAreTranslatable()
    {
        // With no translation installed these return their source text.
        QCOMPARE(Environment::FavoritesName(), QStringLiteral("Favorites"));
        QCOMPARE(Environment::preclonedVorelleGroupName(), QStringLiteral("My Smart Presets"));
        QCOMPARE(Environment::importedPresetsGroupName(), QStringLiteral("Imported Presets"));
    }

    void configFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        // Lines have the form "key" = "value"; and a lookup of a missing key returns the key
        // itself. A line starting with a blank, a blank after the semicolon or a missing semicolon
        // makes the line ignored, while CR before LF is accepted.
        QTest::newRow("normal") << QByteArray("\"Hello\" = \"World\";\n") << "Hello"
                                << "World";
        QTest::newRow("no blanks") << QByteArray("\"Hello\"=\"World\";\n") << "Hello"
                                   << "World";
        QTest::newRow("missing key returns key") << QByteArray("\"Hello\" = \"World\";\n") << "Bye"
                                                 << "Bye";
        QTest::newRow("blank lines and comments") << QByteArray("\n\n// a comment\n\"A\" = \"1\";\n\n") << "A"
                                                  << "1";
        QTest::newRow("leading blank is a comment") << QByteArray(" \"B\" = \"2\";\n") << "B"
                                                    << "B";
        QTest::newRow("blank after semicolon is a comment") << QByteArray("\"C\" = \"3\"; \n") << "C"
                                                            << "C";
        QTest::newRow("no semicolon") << QByteArray("\"C\" = \"3\"\n") << "C"
                                      << "C";
        QTest::newRow("CRLF line ends") << QByteArray("\"C\" = \"3\";\r\n") << "C"
                                        << "3";
        QTest::newRow("= inside value")
            << QByteArray("\"https://www.example.org/help\" = \"https://mirror.example.org/page?a=1&b=2\";\n")
            << "https://www.example.org/help"
            << "https://mirror.example.org/page?a=1&b=2";
        QTest::newRow("= inside key") << QByteArray("\"a=b\" = \"c\";\n") << "a=b"
                                      << "c";
        // The table is filled line by line, so a repeated key keeps its last value.
        QTest::newRow("duplicate keys, later wins")
            << QByteArray("\"K\" = \"first\";\n\"K\" = \"second\";\n") << "K"
            << "second";
        // The value ends at the last semicolon: without a closing quote it keeps the text up to
        // it.
        QTest::newRow("value with one quote runs to the end") << QByteArray("\"D\" = \"open;\n") << "D"
                                                              << "open";
        QTest::newRow("value without quotes is ignored") << QByteArray("\"E\" = bare;\n") << "E"
                                                         << "E";
        QTest::newRow("no equals sign") << QByteArray("\"F\" \"x\";\n") << "F"
                                        << "F";
        // A semicolon inside the quotes survives because only the last one ends the value.
        QTest::newRow("cut at last semicolon") << QByteArray("\"G\" = \"a;b\";\n") << "G"
                                               << "a;b";
        // Values are decoded as UTF-8.
        QTest::newRow("UTF-8 value") << QByteArray("\"H\" = \"Gr\xc3\xbc\xc3\x9f"
                                                   "e\";\n")
                                     << "H"
                                     << QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                                          "e");
        // An empty file still answers the empty key with the empty string.
        QTest::newRow("initial empty entry") << QByteArray() << ""
                                             << "";
    }

    void configFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        const QString path = writeConfig(content);
        QVERIFY(!path.isEmpty());
        // Each row starts from an empty table, because init resets the environment before every
        // data row.
        Environment::setConfigFile(path);
        QTEST(Environment::configString(key), "expected");
    }

    void configFilesAccumulate()
    {
        // A second file adds to the table: B is replaced and A survives.
        Environment::setConfigFile(writeConfig("\"A\" = \"1\";\n\"B\" = \"2\";\n"));
        Environment::setConfigFile(writeConfig("\"B\" = \"3\";\n"));
        QCOMPARE(Environment::configString(QStringLiteral("A")), QStringLiteral("1"));
        QCOMPARE(Environment::configString(QStringLiteral("B")), QStringLiteral("3"));
        // A file that cannot be read changes nothing.
        Environment::setConfigFile(vortest::homeDir() + QStringLiteral("/missing.cfg"));
        QCOMPARE(Environment::configString(QStringLiteral("A")), QStringLiteral("1"));
        // Reset empties the table, so A falls back to its own name.
        vortest::resetEnvironment();
        QCOMPARE(Environment::configString(QStringLiteral("A")), QStringLiteral("A"));
    }

    // A file the user cannot read changes nothing. Root reads every file: the check then runs
    // as an unprivileged user.
    void unreadableConfigFile()
    {
        const QString readable = writeConfig("\"A\" = \"1\";\n", QStringLiteral("readable.cfg"));
        const QString unreadable = writeConfig("\"A\" = \"2\";\n", QStringLiteral("unreadable.cfg"));
        // Only the owner may write and nobody may read.
        QVERIFY(QFile::setPermissions(unreadable, QFileDevice::WriteOwner));
        // The readable file is loaded first, so the second check passes only if the unreadable
        // file left A at 1.
        const auto check = [&] {
            Environment::setConfigFile(readable);
            VOR_CHECK(Environment::configString(QStringLiteral("A")) == QStringLiteral("1"));
            Environment::setConfigFile(unreadable);
            VOR_CHECK(Environment::configString(QStringLiteral("A")) == QStringLiteral("1"));
            return QString();
        };
        VOR_VERIFY_AS_UNPRIVILEGED(QStringList({readable, unreadable}), check);
    }

    void supportedExtensions_data()
    {
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<bool>("supported");

        // With no types set every extension counts as supported.
        QTest::newRow("none set") << QStringList() << QStringList() << "xyz" << true;
        // Known type names expand to their lowercase extensions, JPEG to jpg and jpeg and tif to
        // tif and tiff, and probes match whatever their case.
        QTest::newRow("JPEG in capitals")
            << QStringList{"JPEG"} << QStringList{"jpg", "jpeg"} << "JPG" << true;
        QTest::newRow("tif") << QStringList{"tif"} << QStringList{"tif", "tiff"} << "TIFF" << true;
        QTest::newRow("png, bmp") << QStringList{"PNG", "Bmp"} << QStringList{"png", "bmp"} << "jpg" << false;
        // An unknown name is kept as written, WebP with its capitals, yet the lowercase probe
        // still matches.
        QTest::newRow("unknown kept as written")
            << QStringList{"WebP", "jpg"} << QStringList{"WebP", "jpg", "jpeg"} << "webp" << true;
    }

    void supportedExtensions()
    {
        QFETCH(QStringList, types);
        QFETCH(QString, probe);
        Environment::setSupportedFileTypes(types);
        // The type list reads back unchanged, before any expansion.
        QCOMPARE(Environment::supportedFileTypes(), types);
        QTEST(Environment::supportedExtensions(), "extensions");
        QTEST(Environment::isSupportedExtension(probe), "supported");
    }

    void rawExtensions()
    {
        const QStringList raw = Environment::supportedRawExtensions();
        // Twenty raw extensions from nef to psd; lookup ignores case, so CR3 matches.
        QCOMPARE(raw.size(), 20);
        QCOMPARE(raw.first(), QStringLiteral("nef"));
        QCOMPARE(raw.last(), QStringLiteral("psd"));
        QVERIFY(Environment::isSupportedRawExtension(QStringLiteral("CR3")));
        QVERIFY(!Environment::isSupportedRawExtension(QStringLiteral("jpg")));
    }

    // Each switch reads back what was set, and setting one leaves every other at its default.
    void switchReadBack_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(switches().size()); ++i)
            QTest::newRow(switches()[size_t(i)].name) << i;
    }

    void switchReadBack()
    {
        QFETCH(int, index);
        const Switch &sw = switches()[size_t(index)];
        // Every switch must be at its default first, which relies on init's reset.
        for (const Switch &s : switches())
            QVERIFY2(s.get() == s.byDefault, s.name);
        // Flips only this switch, then checks that no other switch moved.
        sw.set(!sw.byDefault);
        QCOMPARE(sw.get(), !sw.byDefault);
        for (const Switch &s : switches()) {
            if (&s != &sw)
                QVERIFY2(s.get() == s.byDefault, s.name);
        }
        // Puts the default back and checks that it reads back.
        sw.set(sw.byDefault);
        QCOMPARE(sw.get(), sw.byDefault);
    }

    void hostValuesReadBack()
    {
        // The worker count reads back as set, including 40, above the default of 16.
        Environment::setMFMaxWorkerCount(3);
        QCOMPARE(Environment::MFMaxWorkerCount(), 3);
        Environment::setMFMaxWorkerCount(40);
        QCOMPARE(Environment::MFMaxWorkerCount(), 40);
        Environment::setMFCloudRegion(QStringLiteral("EU"));
        QCOMPARE(Environment::MFCloudRegion(), QStringLiteral("EU"));
        // The host record comes back whole, byte for byte.
        BVXTOPHEADParams changed = Environment::getBVXTOPHEADParams();
        unsigned char *bytes = reinterpret_cast<unsigned char *>(&changed);
        // Fills every byte, padding included, with i * 7 + 1 truncated to 8 bits (byte 40 gets 281
        // - 256 = 25), so memcmp proves the whole record survives the round trip.
        for (size_t i = 0; i < sizeof changed; ++i)
            bytes[i] = static_cast<unsigned char>(i * 7 + 1);
        Environment::setBVXTOPHEADParams(changed);
        const BVXTOPHEADParams back = Environment::getBVXTOPHEADParams();
        QCOMPARE(std::memcmp(&back, &changed, sizeof back), 0);
    }

    void switchesAndResetToDefaults()
    {
        // Defaults right after init's reset.
        QCOMPARE(Environment::MFCanRemoveGlassesGlare(), true);
        QCOMPARE(Environment::MFMaxWorkerCount(), 16);
        QCOMPARE(Environment::MFCloudRegion(), QStringLiteral("US"));
        // The aspect cache starts with one entry, 1.5 under the empty key.
        QCOMPARE(Environment::aspectsCache.value(QString("")), 1.5);
        const BVXTOPHEADParams defaults = Environment::getBVXTOPHEADParams();
        QCOMPARE(defaults.d0, 0.25);
        QCOMPARE(defaults.i0, 31);
        QCOMPARE(defaults.i6, 22);
        QCOMPARE(defaults.d13, 0.5);

        Environment::setProductId("Vorelle Photo 2");
        Environment::setMFCanListen(true);
        Environment::setMFMaxWorkerCount(3);
        Environment::setMFCloudRegion(QStringLiteral("EU"));
        Environment::setIsPhotoshopPlugin(true);
        Environment::setImagesNeedCategoryPresetOnLoad(false);
        int handle = 0;
        Environment::setRawLibHandle(&handle);
        BVXTOPHEADParams changed;
        changed.i3 = 99;
        Environment::setBVXTOPHEADParams(changed);
        Environment::setLogFileName(QStringLiteral("Other"));
        Environment::setBinDirectory(QStringLiteral("/bin"));
        Environment::aspectsCache.insert(QStringLiteral("x"), 2.0);
        // The hide flag is a public static member, set directly.
        Environment::m_hideSubcategoryPresets = false;
        QCOMPARE(Environment::getBVXTOPHEADParams().i3, 99);
        QCOMPARE(Environment::rawLibHandle(), static_cast<void *>(&handle));

        // Everything set above returns to its default; the aspect cache keeps only its seeded
        // entry, so the x entry is gone.
        vortest::resetEnvironment();
        QVERIFY(!Environment::productId());
        QVERIFY(!Environment::MFCanListen());
        QCOMPARE(Environment::MFMaxWorkerCount(), 16);
        QCOMPARE(Environment::MFCloudRegion(), QStringLiteral("US"));
        QVERIFY(!Environment::isPhotoshopPlugin());
        QVERIFY(Environment::imagesNeedCategoryPresetOnLoad());
        QVERIFY(!Environment::rawLibHandle());
        QCOMPARE(Environment::getBVXTOPHEADParams().i3, 3);
        QCOMPARE(Environment::logFileName(), QStringLiteral("BrivexQuentaHalvornV3"));
        QVERIFY(Environment::binDirectory().isNull());
        QCOMPARE(Environment::aspectsCache.size(), 1);
        QVERIFY(Environment::m_hideSubcategoryPresets);
    }

    void displayColorSpace()
    {
        // sRGB until a profile is set.
        QCOMPARE(Environment::displayColorSpace(), QColorSpace(QColorSpace::SRgb));
        const QByteArray p3 = QColorSpace(QColorSpace::DisplayP3).iccProfile();
        QVERIFY(!p3.isEmpty());
        // Takes ICC bytes and their length; a valid Display P3 profile replaces the colour space.
        Environment::setDisplayColorSpace(p3.constData(), p3.size());
        QCOMPARE(Environment::displayColorSpace(), QColorSpace(QColorSpace::DisplayP3));

        // No profile or no length: nothing changes.
        Environment::setDisplayColorSpace(p3.constData(), 0);
        Environment::setDisplayColorSpace(p3.constData(), -5);
        Environment::setDisplayColorSpace(nullptr, p3.size());
        QCOMPARE(Environment::displayColorSpace(), QColorSpace(QColorSpace::DisplayP3));

        // An invalid profile falls back to sRGB.
        const QByteArray junk(200, 'x');
        Environment::setDisplayColorSpace(junk.constData(), junk.size());
        QCOMPARE(Environment::displayColorSpace(), QColorSpace(QColorSpace::SRgb));
    }

    void openGLTestOffTheGuiThread()
    {
        Environment::isOpenGLAvailable(); // any answer, but no crash on the offscreen platform
        // Starts true, so the test fails if the worker never assigns it.
        bool fromWorker = true;
        QThread *worker = QThread::create([&] { fromWorker = Environment::isOpenGLAvailable(); });
        worker->start();
        QVERIFY(worker->wait(10000));
        delete worker;
        // Off the GUI thread the check reports no OpenGL.
        QVERIFY(!fromWorker);
    }

    void doOnceaNumerOfMinutes_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<qint64>("agoMs"); // -1: never done
        QTest::addColumn<bool>("expected");

        // Each row stores a timestamp agoMs milliseconds in the past, or leaves the key unset for
        // -1; the gate opens when more than the given minutes have passed or nothing is stored.
        QTest::newRow("first call") << 60 << qint64(-1) << true;
        QTest::newRow("just done") << 60 << qint64(0) << false;
        QTest::newRow("59 minutes ago") << 60 << qint64(59) * 60000 << false;
        QTest::newRow("61 minutes ago") << 60 << qint64(61) * 60000 << true;
        // Beyond 35,791 minutes a 32-bit product would overflow and repeat at once.
        QTest::newRow("40000 minutes, just done") << 40000 << qint64(0) << false;
        // 40000 * 60000 = 2,400,000,000 ms is more than the 2,147,483,647 an int holds, so these
        // rows need a 64-bit interval.
        QTest::newRow("40000 minutes, 40001 ago") << 40000 << qint64(40001) * 60000 << true;
        // At INT_MAX minutes a first call still opens the gate and a fresh timestamp keeps it
        // shut.
        QTest::newRow("largest int, first call") << INT_MAX << qint64(-1) << true;
        QTest::newRow("largest int, just done") << INT_MAX << qint64(0) << false;
    }

    void doOnceaNumerOfMinutes()
    {
        QFETCH(int, minutes);
        QFETCH(qint64, agoMs);
        // One key per data tag, so rows cannot see each other's timestamps.
        const QString key = QStringLiteral("gate/") + QTest::currentDataTag();
        {
            // The scope ends this QSettings object before the gate reads the same key.
            QSettings settings;
            settings.remove(key);
            if (agoMs >= 0)
                settings.setValue(key, QString::number(QDateTime::currentMSecsSinceEpoch() - agoMs));
        }
        QTEST(Environment::doOnceaNumerOfMinutes(key, minutes), "expected");
    }

    void gateRepeatsNotAtOnce()
    {
        const QString key = QStringLiteral("gate/repeat");
        QSettings().remove(key);
        // The first call opens the gate and stores the time, so an immediate second call is
        // refused.
        QVERIFY(Environment::doOnceaNumerOfMinutes(key, 60));
        QVERIFY(!Environment::doOnceaNumerOfMinutes(key, 60));
    }

    void lastSaveFolder()
    {
        // The folder lives under sLastSaveFolder in the default settings store; unset, it reads as
        // an empty string.
        QSettings().remove(QStringLiteral("sLastSaveFolder"));
        QCOMPARE(Environment::getLastSaveFolder(), QString());
        Environment::saveLastSaveFolder(QStringLiteral("/photos/out"));
        QCOMPARE(Environment::getLastSaveFolder(), QStringLiteral("/photos/out"));
        QCOMPARE(QSettings().value(QStringLiteral("sLastSaveFolder")).toString(),
                 QStringLiteral("/photos/out"));
    }

    void regValueAbsent()
    {
        // A key that does not exist gives an empty string.
        QCOMPARE(Environment::getRegValue(QStringLiteral("Software\\Nobody"), QStringLiteral("x"), false),
                 QString());
    }

    void sharedSettingsPerEditionAndThread()
    {
        // Repeated calls on one thread return the same object, named after init's application.
        QSettings *other = Environment::sharedSettings();
        QCOMPARE(other, Environment::sharedSettings());
        QCOMPARE(other->applicationName(), QStringLiteral("Vorelle Manager"));

        // Setting an edition switches to a different store named after that edition.
        Environment::setProductId("Vorelle Photo 2");
        QSettings *vorelle = Environment::sharedSettings();
        QVERIFY(vorelle != other);
        QCOMPARE(vorelle->organizationName(), QStringLiteral("Vorelle Imaging Labs"));
        QCOMPARE(vorelle->applicationName(), QStringLiteral("Vorelle Photo 2"));
        QCOMPARE(vorelle, Environment::sharedSettings());

        // A worker thread gets a store object of its own, on the same file.
        QSettings *fromWorker = nullptr;
        QString workerFile;
        // A worker thread gets an object of its own on the same file; its write is synced, so the
        // main store sees it after its own sync.
        QThread *worker = QThread::create([&] {
            fromWorker = Environment::sharedSettings();
            workerFile = fromWorker->fileName();
            fromWorker->setValue(QStringLiteral("fromWorker"), 7);
            fromWorker->sync();
        });
        worker->start();
        QVERIFY(worker->wait(10000));
        delete worker;
        QVERIFY(fromWorker != vorelle);
        QCOMPARE(workerFile, vorelle->fileName());
        vorelle->sync();
        QCOMPARE(vorelle->value(QStringLiteral("fromWorker")).toInt(), 7);
    }
};

VOR_TEST_MAIN(TestConfiguration)
#include "tst_configuration.moc"
