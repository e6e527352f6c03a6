/*
 * Unit tests for SaveSettings and the crop classes, run against the settings file at
 * SaveSettings::pathForDataFile(). They check its defaults and how it loads, saves and rejects
 * that file, and how it builds output paths, scaled sizes, JPEG quality, colour spaces and
 * resolution entries. They also check how PlatformCropSettings, the BVXCropSettings C functions
 * and Matrix2d turn, mirror and place crops. Each test function starts from the state
 * vortest::freshFolders() leaves, because init() calls it before every one; the data-driven tests
 * read one row of their _data table per run.
 */
#include "vortest.h"

#include "platform/io/cropsettings.h"
#include "platform/io/savesettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

namespace {

// Writes the given bytes over the settings file, truncating first so no tail of older, longer
// content survives; QVERIFY returns from this helper on failure, and the test then fails.
void writeSettingsFile(const QByteArray &xml)
{
    QFile f(SaveSettings::pathForDataFile());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(xml);
}

// Creates an empty file at the path, or leaves an existing one in place, so getOutPath sees a name
// as taken.
void touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

} // namespace

class TestSaveSettings : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() before every test function, so no test sees a settings file or folders
    // left by the one before it.
    void init() { vortest::freshFolders(); }

    // With no settings file present, a default-constructed SaveSettings shows the built-in values,
    // and the data file lies under the test's home directory.
    void defaults()
    {
        const SaveSettings s;
        QCOMPARE(s.sSubfolder, QStringLiteral("KORiN"));
        QCOMPARE(s.bShowDialog, true);
        QCOMPARE(s.iOverwriteMode, 0);
        QVERIFY(SaveSettings::pathForDataFile().endsWith(
            QStringLiteral("/Calderwyn/Brivex Quenta Shared/SaveSettings.xml")));
        QVERIFY(SaveSettings::pathForDataFile().startsWith(vortest::homeDir()));
    }

    // The file asks for no dialog and overwrite mode 2, yet the loaded object has the dialog on
    // and mode 1. The out-of-range resize mode 20 comes back as 15, and the boolean text " 1x"
    // reads as true.
    void loadForcesDialogAndNumbering()
    {
        writeSettingsFile(
            "<saveSettings><bShowDialog>0</bShowDialog><iOverwriteMode>2</iOverwriteMode>"
            "<iResizeMode>20</iResizeMode><sPrefix>trip</sPrefix><bResize> 1x</bResize></saveSettings>");
        const SaveSettings s;
        QCOMPARE(s.bShowDialog, true);
        QCOMPARE(s.iOverwriteMode, 1);
        QCOMPARE(s.iResizeMode, 15);
        QCOMPARE(s.sPrefix, QStringLiteral("trip"));
        QCOMPARE(s.bResize, true);
    }

    // The sPrefix element is never closed, so the whole file is dropped: even iWhereMode, which
    // comes before the error, keeps its default 0.
    void malformedFileIsIgnored()
    {
        writeSettingsFile("<saveSettings><iWhereMode>1</iWhereMode><sPrefix>x</saveSettings>");
        const SaveSettings s;
        QCOMPARE(s.iWhereMode, 0);
        QVERIFY(s.sPrefix.isEmpty());
    }

    // Saves a SaveSettings and loads it into a second object. The subfolder text holds XML special
    // characters to check they survive escaping.
    void roundTrip()
    {
        SaveSettings s;
        s.iWhereMode = 1;
        s.bSubfolder = true;
        s.sSubfolder = QStringLiteral("out <&> \"x\"");
        s.iNameTemplate = 2;
        s.sPrefix = QStringLiteral("_v2");
        s.iFileType = 1;
        s.bResize = true;
        s.iResizeMode = 7;
        s.sLastLocations = QStringLiteral("/a/b:/c");
        s.iColorSpace = 4;
        // iCustomW is not written to the file, so the loaded copy keeps its default 0.
        s.iCustomW = 640; // not stored
        QVERIFY(s.save());
        const SaveSettings t;
        QCOMPARE(t.iWhereMode, 1);
        QCOMPARE(t.bSubfolder, true);
        QCOMPARE(t.sSubfolder, s.sSubfolder);
        QCOMPARE(t.iNameTemplate, 2);
        QCOMPARE(t.sPrefix, s.sPrefix);
        QCOMPARE(t.iFileType, 1);
        QCOMPARE(t.bResize, true);
        QCOMPARE(t.iResizeMode, 7);
        // iOverwriteMode was never set here (default 0) but reads back as 1, the same value
        // loading produced in loadForcesDialogAndNumbering.
        QCOMPARE(t.iOverwriteMode, 1);
        QCOMPARE(t.sLastLocations, s.sLastLocations);
        QCOMPARE(t.iColorSpace, 4);
        QCOMPARE(t.iCustomW, 0);
        // The stored location text "/a/b:/c" splits on ':' into two entries.
        QCOMPARE(t.getSavedLocations(), QStringList({"/a/b", "/c"}));
        QFile f(SaveSettings::pathForDataFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray xml = f.readAll();
        // Elements are written in a fixed order; these two checks pin part of it.
        QVERIFY(xml.indexOf("<iWhereMode>") < xml.indexOf("<bSubfolder>"));
        QVERIFY(xml.indexOf("<sLastLocations>") < xml.indexOf("<iColorSpace>"));
    }

    // The settings file is replaced whole: a link at its name is replaced, the file it points to
    // is not written. Only a regular file is read.
    void saveReplacesLink()
    {
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        const QString victim = outside.filePath("victim.xml");
        {
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("<saveSettings><sPrefix>victim</sPrefix></saveSettings>");
        }
        QVERIFY(QFile::link(victim, SaveSettings::pathForDataFile()));
        SaveSettings s;
        // The link points to a regular file, so loading follows it and reads the prefix "victim".
        QCOMPARE(s.sPrefix, QStringLiteral("victim")); // a link to a regular file is read
        s.sPrefix = QStringLiteral("mine");
        QVERIFY(s.save());
        QFile f(victim);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // After save() the target of the old link still holds its original bytes, and the settings
        // path is now a plain file holding the new prefix.
        QCOMPARE(f.readAll(), QByteArray("<saveSettings><sPrefix>victim</sPrefix></saveSettings>"));
        QVERIFY(!QFileInfo(SaveSettings::pathForDataFile()).isSymLink());
        QCOMPARE(SaveSettings().sPrefix, QStringLiteral("mine"));
    }

    // Two kinds of non-regular file put at the settings path: a FIFO and a link to /dev/zero.
    void specialFileIsNotRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to /dev/zero") << "zero";
    }
    void specialFileIsNotRead()
    {
        QFETCH(QString, kind);
        const QString path = SaveSettings::pathForDataFile();
        QVERIFY(vortest::makeSpecialFile(path, kind));
        // Loading runs through vortest::resultInChild; the child must return 1, meaning the prefix
        // stayed empty and nothing was taken from the special file.
        QCOMPARE(vortest::resultInChild([] { return SaveSettings().sPrefix.isEmpty() ? 1 : 0; }), 1);
    }

    // Each row gives the settings used for a source a/b/IMG_1.png with counter 7. From the rows,
    // file type 0 gives .png and 1 gives .jpg; overwrite 0 writes over, 1 numbers and 2 skips.
    void outPath_data()
    {
        QTest::addColumn<int>("nameTemplate");
        QTest::addColumn<int>("fileType");
        QTest::addColumn<int>("overwrite");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("subfolder");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected"); // relative to the source folder; "-" for none
        // The name is taken, and overwrite mode 1 adds the first free number in brackets, padded
        // to three digits.
        QTest::newRow("korin jpg numbered")
            << 0 << 1 << 1 << ""
            << "" << QStringList{"IMG_1_KORiN.jpg"} << "IMG_1_KORiN [001].jpg";
        // [001] is also taken, so numbering moves on to [002].
        QTest::newRow("korin second number")
            << 0 << 1 << 1 << ""
            << "" << QStringList{"IMG_1_KORiN.jpg", "IMG_1_KORiN [001].jpg"} << "IMG_1_KORiN [002].jpg";
        // Template 1 is the prefix, an underscore and the counter 7 padded to three digits.
        QTest::newRow("prefix counter") << 1 << 0 << 0 << "trip"
                                        << "" << QStringList{} << "trip_007.png";
        // Template 2 appends the prefix straight after the source's base name.
        QTest::newRow("name plus prefix") << 2 << 0 << 0 << "-x"
                                          << "" << QStringList{} << "IMG_1-x.png";
        // Overwrite mode 2 with the name taken returns a null string: no output.
        QTest::newRow("skip existing") << 0 << 0 << 2 << ""
                                       << "" << QStringList{"IMG_1_KORiN.png"} << "-";
        QTest::newRow("overwrite existing") << 0 << 0 << 0 << ""
                                            << "" << QStringList{"IMG_1_KORiN.png"} << "IMG_1_KORiN.png";
        // Template 3 gives the source's own name, so even with overwrite mode 0 a number is added
        // rather than writing over the source.
        QTest::newRow("never the source") << 3 << 0 << 0 << ""
                                          << "" << QStringList{} << "IMG_1 [001].png";
        QTest::newRow("subfolder") << 0 << 0 << 0 << ""
                                   << "done" << QStringList{} << "done/IMG_1_KORiN.png";
        // A subfolder that climbs out of the source folder yields no path; ".." alone does too,
        // and so does a prefix holding a slash.
        QTest::newRow("subfolder escaping") << 0 << 0 << 0 << ""
                                            << "../up" << QStringList{} << "-";
        QTest::newRow("subfolder dot dot") << 0 << 0 << 0 << ""
                                           << ".." << QStringList{} << "-";
        QTest::newRow("prefix with slash") << 1 << 0 << 0 << "../x"
                                           << "" << QStringList{} << "-";
    }

    void outPath()
    {
        QFETCH(int, nameTemplate);
        QFETCH(int, fileType);
        QFETCH(int, overwrite);
        QFETCH(QString, prefix);
        QFETCH(QString, subfolder);
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        // The source sits two levels down so that a "../up" subfolder would still land inside the
        // temporary directory.
        const QString folder = dir.filePath(QStringLiteral("a/b"));
        QVERIFY(QDir().mkpath(folder));
        const QString source = folder + QStringLiteral("/IMG_1.png");
        touch(source);
        for (const QString &e : existing)
            touch(folder + QLatin1Char('/') + e);
        SaveSettings s;
        s.iNameTemplate = nameTemplate;
        s.iFileType = fileType;
        s.iOverwriteMode = overwrite;
        s.sPrefix = prefix;
        s.bSubfolder = !subfolder.isEmpty();
        s.sSubfolder = subfolder;
        // 7 is the counter used by the prefix template.
        const QString got = s.getOutPath(source, 7);
        if (expected == QLatin1String("-"))
            QVERIFY2(got.isNull(), qPrintable(got));
        else
            QCOMPARE(got, folder + QLatin1Char('/') + expected);
    }

    // Where-mode 1 uses the first saved location; with none saved, getOutPath returns a null
    // string.
    void savedLocation()
    {
        SaveSettings s;
        s.iWhereMode = 1;
        QVERIFY(s.getOutPath(QStringLiteral("/x/y.png"), 1).isNull());
        QTemporaryDir dir;
        s.setSavedLocations({dir.path(), QStringLiteral("/other")});
        QCOMPARE(s.saveLocation(), dir.path());
        // The output goes in the first saved location, not "/other", and keeps the source's base
        // name and extension.
        QCOMPARE(s.getOutPath(QStringLiteral("/x/y.png"), 1), dir.path() + QStringLiteral("/y_KORiN.png"));
        s.iWhereMode = 0;
        s.setSaveLocation(QStringLiteral("/mine"));
        QCOMPARE(s.saveLocation(), QStringLiteral("/mine"));
        s.iNameTemplate = 1;
        s.sPrefix = QStringLiteral("trip");
        // The example name uses counter 1 and keeps the source's extension: "trip_001.tif".
        // Template 5 has no example and gives a null string.
        QCOMPARE(s.getExampleString(QStringLiteral("/x/y.tif")), QStringLiteral("trip_001.tif"));
        s.iNameTemplate = 5;
        QCOMPARE(s.getExampleString(QStringLiteral("/x/y.tif")), QString());
    }

    // Expected sizes keep the aspect ratio with fractions dropped: mode 4 on 6000 x 4000 gives
    // 4000 · 2048 / 6000 = 1365.3, so 1365; mode 5 gives 682.7, so 682.
    void scaledSize_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("in");
        QTest::addColumn<QSize>("custom");
        QTest::addColumn<QSize>("out");
        QTest::newRow("4") << 4 << QSize(6000, 4000) << QSize() << QSize(2048, 1365);
        QTest::newRow("4 portrait") << 4 << QSize(4000, 6000) << QSize() << QSize(1365, 2048);
        QTest::newRow("5") << 5 << QSize(6000, 4000) << QSize() << QSize(1024, 682);
        QTest::newRow("2") << 2 << QSize(6000, 4000) << QSize() << QSize(1732, 1154);
        QTest::newRow("0 small stays") << 0 << QSize(3000, 2000) << QSize() << QSize(3000, 2000);
        // Mode 6 uses the custom size as given; mode 7 swaps the custom box for a portrait image,
        // so 800 x 600 becomes 600 x 800.
        QTest::newRow("6") << 6 << QSize(6000, 4000) << QSize(640, 480) << QSize(640, 480);
        QTest::newRow("7 portrait image") << 7 << QSize(4000, 6000) << QSize(800, 600) << QSize(600, 800);
        QTest::newRow("7 landscape") << 7 << QSize(6000, 4000) << QSize(800, 600) << QSize(800, 600);
        QTest::newRow("8") << 8 << QSize(6000, 4000) << QSize() << QSize(3000, 2000);
        QTest::newRow("9") << 9 << QSize(6000, 4000) << QSize() << QSize(1500, 1000);
        // Modes 10 and 11 fix one side from the custom size and scale the other: height 1000 gives
        // width 6000 · 1000 / 4000 = 1500, and width 1200 gives height 800.
        QTest::newRow("10") << 10 << QSize(6000, 4000) << QSize(0, 1000) << QSize(1500, 1000);
        QTest::newRow("11") << 11 << QSize(6000, 4000) << QSize(1200, 0) << QSize(1200, 800);
        QTest::newRow("16") << 16 << QSize(6000, 4000) << QSize() << QSize(6000, 4000);
    }

    void scaledSize()
    {
        QFETCH(int, mode);
        QFETCH(QSize, in);
        QFETCH(QSize, custom);
        QFETCH(QSize, out);
        SaveSettings s;
        s.bResize = true;
        s.iResizeMode = mode;
        // QSize() is (-1, -1), so the custom values are floored at 0 for rows with no custom size.
        s.iCustomW = qMax(custom.width(), 0);
        s.iCustomH = qMax(custom.height(), 0);
        QCOMPARE(s.getScaledSize(in.width(), in.height()), out);
        // With bResize off, every mode returns the input size unchanged.
        s.bResize = false;
        QCOMPARE(s.getScaledSize(in.width(), in.height()), in);
    }

    // Without a set quality, the JPEG quality depends on the resize mode: 0.93 when not resizing,
    // 0.80 for mode 5 and 0.85 for mode 4.
    void jpegQuality()
    {
        SaveSettings s;
        QCOMPARE(s.getJPEGQuality(), 0.93f);
        s.bResize = true;
        s.iResizeMode = 5;
        QCOMPARE(s.getJPEGQuality(), 0.80f);
        s.setJPEGQuality(0.5f);
        QCOMPARE(s.getJPEGQuality(), 0.5f);
        // 1.5 is out of range; afterwards the quality is the mode's own 0.80 again, not the 0.5
        // set before.
        s.setJPEGQuality(1.5f);
        QCOMPARE(s.getJPEGQuality(), 0.80f);
        s.iResizeMode = 4;
        QCOMPARE(s.getJPEGQuality(), 0.85f);
    }

    // Each row is a colour-space choice and whether the source carries a colour space. 0 in
    // expected means the source's own.
    void colorSpace_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("withSource");
        QTest::addColumn<int>("expected"); // QColorSpace::NamedColorSpace, 0 for the source's
        QTest::newRow("0") << 0 << true << int(QColorSpace::SRgb);
        // Choice 1 with the profile path "/none.icc", which does not exist, falls back to sRGB.
        QTest::newRow("1 without profile") << 1 << false << int(QColorSpace::SRgb);
        QTest::newRow("2") << 2 << true << int(QColorSpace::AdobeRgb);
        // Choice 5 returns the source's colour space when there is one and Adobe RGB when there is
        // not; choice 9 falls back to sRGB.
        QTest::newRow("5 with source") << 5 << true << 0;
        QTest::newRow("5 without source") << 5 << false << int(QColorSpace::AdobeRgb);
        QTest::newRow("9 without source") << 9 << false << int(QColorSpace::SRgb);
        QTest::newRow("negative") << -1 << true << int(QColorSpace::SRgb);
    }

    void colorSpace()
    {
        QFETCH(int, choice);
        QFETCH(bool, withSource);
        QFETCH(int, expected);
        SaveSettings s;
        s.iColorSpace = choice;
        const QColorSpace source(QColorSpace::DisplayP3);
        const QColorSpace got =
            s.createOutputColorSpace(withSource ? source : QColorSpace(), QStringLiteral("/none.icc"));
        QCOMPARE(got, expected == 0 ? source : QColorSpace(QColorSpace::NamedColorSpace(expected)));
        // disableOriginalColorSpace takes 3 off choices above 2 (5 becomes 2, 9 becomes 6) and
        // leaves 0 to 2 and negative choices as they are.
        s.disableOriginalColorSpace();
        QCOMPARE(s.iColorSpace, choice > 2 ? choice - 3 : choice);
    }

    void resolution()
    {
        SaveSettings s;
        QVariantMap props, tiff;
        // Empty dictionaries get ResolutionUnit 2 and 72 DPI.
        s.updateResolutionInDictionary(props, tiff);
        QCOMPARE(tiff.value("ResolutionUnit").toInt(), 2);
        QCOMPARE(props.value("DPIWidth").toDouble(), 72.0);
        props = {{"DPIWidth", 300.0}, {"DPIHeight", 240.0}};
        tiff = {{"XResolution", 118.2}, {"YResolution", 118.2}, {"ResolutionUnit", 3}};
        // Given DPIWidth 300 and DPIHeight 240, both come out as 300.
        s.updateResolutionInDictionary(props, tiff);
        QCOMPARE(props.value("DPIWidth").toDouble(), 300.0);
        QCOMPARE(props.value("DPIHeight").toDouble(), 300.0);
        s.iDefaultDPI = 150;
        props.clear();
        tiff.clear();
        // With iDefaultDPI 150, empty dictionaries get an XResolution of 150.
        s.updateResolutionInDictionary(props, tiff);
        QCOMPARE(tiff.value("XResolution").toDouble(), 150.0);
    }

    // setCrop_alpha folds the angle into a range: -90 becomes 270 and 450 becomes 90, while 360
    // stays 360 and counts as 4 turns. Infinity becomes 0.
    void cropRotations_data()
    {
        QTest::addColumn<float>("alpha");
        QTest::addColumn<int>("turns");
        QTest::addColumn<float>("stored");
        QTest::newRow("-90") << -90.f << 3 << 270.f;
        QTest::newRow("360") << 360.f << 4 << 360.f;
        QTest::newRow("450") << 450.f << 1 << 90.f;
        // The 1e30 row is worked out with the same fmod the expected angle needs, so its turn
        // count is that angle divided by 90, truncated.
        QTest::newRow("1e30") << 1e30f << int(std::fmod(double(1e30f), 360.0) / 90)
                              << float(std::fmod(double(1e30f), 360.0));
        QTest::newRow("inf") << std::numeric_limits<float>::infinity() << 0 << 0.f;
    }

    void cropRotations()
    {
        QFETCH(float, alpha);
        QFETCH(int, turns);
        QFETCH(float, stored);
        PlatformCropSettings c;
        c.setCrop_alpha(alpha);
        QCOMPARE(c.getNumber90Rotations(), turns);
        QCOMPARE(c.crop_alpha(), stored);
        BVXCropSettings r;
        CropSettings_Init(&r);
        r.crop_alpha = alpha;
        // The C function returns the same turns for finite angles below 1e9 and 0 for infinity and
        // for 1e30.
        QCOMPARE(CropSettings_GetNumberOf90Rotations(&r), std::isfinite(alpha) && alpha < 1e9f ? turns : 0);
    }

    void cropConversions()
    {
        // With the flip flag set, converting gives an angle of 270 from 90 and a centre x of 0.7,
        // which is 1 − 0.3. Centre y stays 0.4.
        BVXCropSettings r{true, false, 90, 0.3f, 0.4f, 0.5f, 0.6f, 2};
        const PlatformCropSettings c = PlatformCropSettings::initWithBVXCropSettings(&r);
        QCOMPARE(c.crop_alpha(), 270.f);
        QVERIFY(qFuzzyCompare(c.crop_center_x(), 0.7f));
        QCOMPARE(c.crop_center_y(), 0.4f);
        BVXCropSettings back;
        // Converting back keeps 270 and the flip flag, and angle45 comes back as the float 2.
        c.fillBVXCropSettings(&back);
        QCOMPARE(back.crop_alpha, 270.f);
        QCOMPARE(back.bFlipX, true);
        QCOMPARE(back.angle45, 2.f);
        PlatformCropSettings d;
        // A default crop covers the whole image and needs no turn. Setting angle45 to 1 is enough
        // to need one.
        QVERIFY(d.isFullCrop());
        QVERIFY(!d.needCropRotate());
        d.setAngle45(1);
        QVERIFY(d.needCropRotate());
        d.setCrop_alpha(90);
        const QRectF rect(10, 20, 30, 40);
        // Turning the rectangle about (50, 60) and back about the same point gives the rectangle
        // back exactly.
        QCOMPARE(d.getRectRotatedBackAround(d.getRectRotatedAround(rect, QPointF(50, 60)), QPointF(50, 60)),
                 rect);
        // At 90 degrees the sides of a 400 x 300 image swap to 300 x 400.
        QCOMPARE(d.getCropRotateSizeForImageSize(400, 300), QSizeF(300, 400));
    }

    void exifOrientation()
    {
        PlatformCropSettings c;
        c.setCrop_w(0.5f);
        // A null crop pointer gives a null result.
        QVERIFY(!PlatformCropSettings::getCropSettingsForEXIFOrientation(6, nullptr, 4000, 3000));
        // Orientation 6 swaps the crop's sides: width 0.5 and full height become width 1 and
        // height 0.5.
        auto r = PlatformCropSettings::getCropSettingsForEXIFOrientation(6, &c, 4000, 3000);
        QVERIFY(qFuzzyCompare(r->crop_w(), 1.f));
        QVERIFY(qFuzzyCompare(r->crop_h(), 0.5f));
        QVERIFY(qFuzzyCompare(r->crop_center_x(), 0.5f));
        c.setCrop_alpha(90);
        // Orientation 2 mirrors the image, so the crop angle 90 becomes 270.
        r = PlatformCropSettings::getCropSettingsForEXIFOrientation(2, &c, 4000, 3000);
        QCOMPARE(r->crop_alpha(), 270.f);
    }

    // An off-centre crop on the displayed image lands where the orientation puts that part of the
    // stored 4000 x 3000 image (e.g. 6: the displayed top left is the stored bottom left).
    void exifOrientationOffCentre_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QPointF>("centre");
        QTest::addColumn<QSizeF>("size");
        // Starting from centre (0.25, 0.375): mirroring gives x' = 1 − x = 0.75, and a half turn
        // gives both 1 − x and 1 − y, so (0.75, 0.625).
        QTest::newRow("2 mirror") << 2 << QPointF(0.75, 0.375) << QSizeF(0.5, 0.25);
        QTest::newRow("3 half turn") << 3 << QPointF(0.75, 0.625) << QSizeF(0.5, 0.25);
        QTest::newRow("4 mirror top-bottom") << 4 << QPointF(0.25, 0.625) << QSizeF(0.5, 0.25);
        // Orientations 5 to 8 swap the sides to 0.25 x 0.5. For 6, x' = y = 0.375 and y' = 1 − x =
        // 0.75; for 8, x' = 1 − y = 0.625 and y' = x = 0.25.
        QTest::newRow("5 transpose") << 5 << QPointF(0.375, 0.25) << QSizeF(0.25, 0.5);
        QTest::newRow("6 clockwise") << 6 << QPointF(0.375, 0.75) << QSizeF(0.25, 0.5);
        QTest::newRow("7 transverse") << 7 << QPointF(0.625, 0.75) << QSizeF(0.25, 0.5);
        QTest::newRow("8 counter-clockwise") << 8 << QPointF(0.625, 0.25) << QSizeF(0.25, 0.5);
    }

    void exifOrientationOffCentre()
    {
        QFETCH(int, orientation);
        QFETCH(QPointF, centre);
        QFETCH(QSizeF, size);
        PlatformCropSettings c;
        c.setCrop_center_x(0.25f);
        c.setCrop_center_y(0.375f);
        c.setCrop_w(0.5f);
        c.setCrop_h(0.25f);
        const auto r = PlatformCropSettings::getCropSettingsForEXIFOrientation(orientation, &c, 4000, 3000);
        QVERIFY(r);
        const double got[4] = {r->crop_center_x(), r->crop_center_y(), r->crop_w(), r->crop_h()};
        const double want[4] = {centre.x(), centre.y(), size.width(), size.height()};
        // Each of the four values is checked on its own, and a failure reports the index: 0 and 1
        // are the centre, 2 and 3 the size.
        for (int i = 0; i < 4; ++i)
            QVERIFY2(std::fabs(got[i] - want[i]) < 1e-6, qPrintable(QString::number(i)));
    }

    // Matrix2d on hand-worked points: p = (10, 20) through transformPoint, and (250, 140) turned
    // about (200, 150) in a 400 x 300 image through flipRotatePoint.
    void matrix_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QPointF>("transformed");
        QTest::addColumn<QPointF>("turned");
        QTest::newRow("identity") << QStringList() << QPointF(10, 20) << QPointF(250, 140);
        // In transformPoint a flip negates one coordinate, and rotate 90 takes (x, y) to (y, −x),
        // so (10, 20) becomes (20, −10). 450 gives the same as 90.
        QTest::newRow("flip horizontal") << QStringList{"flip h"} << QPointF(-10, 20) << QPointF(150, 140);
        QTest::newRow("flip vertical") << QStringList{"flip v"} << QPointF(10, -20) << QPointF(250, 160);
        QTest::newRow("rotate 90") << QStringList{"rotate 90"} << QPointF(20, -10) << QPointF(210, 200);
        QTest::newRow("rotate -90") << QStringList{"rotate -90"} << QPointF(-20, 10) << QPointF(190, 100);
        QTest::newRow("rotate 450") << QStringList{"rotate 450"} << QPointF(20, -10) << QPointF(210, 200);
        QTest::newRow("rotate 180") << QStringList{"rotate 180"} << QPointF(-10, -20) << QPointF(150, 160);
        QTest::newRow("translations add up")
            << QStringList{"translate 5 -3", "translate 5 -3"} << QPointF(20, 14) << QPointF(250, 140);
        // The later step acts on the point first: rotate 90 gives (20, −10), then the vertical
        // flip gives (20, 10).
        QTest::newRow("flip vertical, then rotate 90")
            << QStringList{"flip v", "rotate 90"} << QPointF(20, 10) << QPointF(190, 200);
        // Translations are added last, in output coordinates: rotate gives (20, −10), flip h gives
        // (−20, −10), then + (100, 50) gives (80, 40).
        QTest::newRow("flip horizontal, rotate 90, translate")
            << QStringList{"flip h", "rotate 90", "translate 100 50"} << QPointF(80, 40) << QPointF(210, 100);
    }

    // flipRotatePoint turns the offset from the centre: (250, 140) is (50, −10) from (200, 150).
    // Rotate 90 makes it (10, 50), giving (210, 200). Translations never move the turned point.
    void matrix()
    {
        QFETCH(QStringList, steps);
        QFETCH(QPointF, transformed);
        QFETCH(QPointF, turned);
        // Each step is written as words: "flip h" or "flip v", "rotate <degrees>", or "translate
        // <dx> <dy>".
        Matrix2d m(400, 300);
        for (const QString &step : qAsConst(steps)) {
            const QStringList w = step.split(QLatin1Char(' '));
            if (w[0] == QLatin1String("flip"))
                m.flip(w[1] == QLatin1String("h"));
            else if (w[0] == QLatin1String("rotate"))
                m.rotate(w[1].toDouble());
            else
                m.translate(w[1].toDouble(), w[2].toDouble());
        }
        // Compares with a tolerance, because the rotations use floating-point sines and cosines.
        const auto near = [](QPointF a, QPointF b) {
            return std::fabs(a.x() - b.x()) < 1e-4 && std::fabs(a.y() - b.y()) < 1e-4;
        };
        const QPointF t = m.transformPoint(QPointF(10, 20));
        QVERIFY2(near(t, transformed), qPrintable(QStringLiteral("%1, %2").arg(t.x()).arg(t.y())));
        const QPointF r = m.flipRotatePoint(QPointF(200, 150), QPointF(250, 140));
        QVERIFY2(near(r, turned), qPrintable(QStringLiteral("%1, %2").arg(r.x()).arg(r.y())));
    }

    // Points turned outside the 400 x 300 image are clamped onto its edges.
    void matrixClampsTurnedPoints()
    {
        Matrix2d m(400, 300);
        m.rotate(90);
        // (390, 150) turned about the centre lands at (200, 340), below the image.
        QCOMPARE(m.flipRotatePoint(QPointF(200, 150), QPointF(390, 150)), QPointF(200, 300));
        // flip(false) is the vertical flip, as in matrix().
        m.flip(false);
        // (200, -100) lands at (-50, 150), left of the image.
        QCOMPARE(m.flipRotatePoint(QPointF(200, 150), QPointF(200, -100)), QPointF(0, 150));
        // (200, 500) lands at (550, 150), right of it.
        QCOMPARE(m.flipRotatePoint(QPointF(200, 150), QPointF(200, 500)), QPointF(400, 150));
    }

    void cropRectangles()
    {
        // The crop spans x from 0 to 0.5 and y from 0.25 to 0.5 of the image.
        PlatformCropSettings c;
        c.setCrop_center_x(0.25f);
        c.setCrop_center_y(0.375f);
        c.setCrop_w(0.5f);
        c.setCrop_h(0.25f);
        // Origin at the bottom left: the crop's top edge at 0.25 of the height is 0.5 up from below.
        QCOMPARE(c.getRectInImageSize(400, 300), QRectF(0, 150, 200, 75));
        // With the origin at the top left, the top edge is 0.25 · 300 = 75.
        QCOMPARE(c.getCropRectInImageSize(400, 300), QRectF(0, 75, 200, 75));
    }

    // A crop of 0.5 x 0.25 centred at (0.25, 0.125) of a 400 x 300 image: its centre turned and
    // mirrored about the image centre, and its rectangle in the turned image.
    void cropInRotatedImage_data()
    {
        QTest::addColumn<bool>("flipX");
        QTest::addColumn<bool>("flipY");
        QTest::addColumn<float>("alpha");
        QTest::addColumn<QPointF>("centre");
        QTest::addColumn<QRectF>("rect");
        // The sizes given to getRectInRotatedImageRect are those of the turned image, so for 90
        // degrees the unit sides swap: 0.25 · 400 = 100 wide and 0.5 · 300 = 150 high.
        QTest::newRow("not turned") << false << false << 0.f << QPointF(0.25, 0.125) << QRectF(0, 0, 200, 75);
        // The centre (0.25, 0.125) is (−0.25, −0.375) from the middle. At 90 degrees that becomes
        // (0.375, −0.25), so (0.875, 0.25), and the rect's left edge is 0.875 · 400 − 50 = 300.
        QTest::newRow("90") << false << false << 90.f << QPointF(0.875, 0.25) << QRectF(300, 0, 100, 150);
        QTest::newRow("90, mirrored in x")
            << true << false << 90.f << QPointF(0.125, 0.25) << QRectF(0, 0, 100, 150);
        QTest::newRow("180") << false << false << 180.f << QPointF(0.75, 0.875) << QRectF(200, 225, 200, 75);
        QTest::newRow("270") << false << false << 270.f << QPointF(0.125, 0.75) << QRectF(0, 150, 100, 150);
        // Mirroring in y alone takes y to 1 − 0.125 = 0.875, and the rect's top is 0.875 · 300 −
        // 37.5 = 225.
        QTest::newRow("mirrored in y")
            << false << true << 0.f << QPointF(0.25, 0.875) << QRectF(0, 225, 200, 75);
    }

    void cropInRotatedImage()
    {
        QFETCH(bool, flipX);
        QFETCH(bool, flipY);
        QFETCH(float, alpha);
        QFETCH(QPointF, centre);
        QFETCH(QRectF, rect);
        PlatformCropSettings c;
        c.setBFlipX(flipX);
        c.setBFlipY(flipY);
        c.setCrop_alpha(alpha);
        c.setCrop_center_x(0.25f);
        c.setCrop_center_y(0.125f);
        c.setCrop_w(0.5f);
        c.setCrop_h(0.25f);
        const QPointF p = c.flipRotateAroundUnitCenter(QPointF(0.25, 0.125));
        QVERIFY2(std::fabs(p.x() - centre.x()) < 1e-6 && std::fabs(p.y() - centre.y()) < 1e-6,
                 qPrintable(QStringLiteral("%1, %2").arg(p.x()).arg(p.y())));
        const QRectF r = c.getRectInRotatedImageRect(400, 300);
        const double got[4] = {r.x(), r.y(), r.width(), r.height()};
        const double want[4] = {rect.x(), rect.y(), rect.width(), rect.height()};
        // The tolerance is 1e-3 here, wider than for the unit centre, because the rect is in
        // pixels.
        for (int i = 0; i < 4; ++i)
            QVERIFY2(std::fabs(got[i] - want[i]) < 1e-3,
                     qPrintable(
                         QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    }

    void makeEqualTo_data()
    {
        // The other object is given every copied field a value unlike the default, so any field
        // makeEqualTo misses shows as a difference.
        QTest::addColumn<float>("quality"); // the other's fixed JPEG quality; 0: none fixed
        QTest::addColumn<float>("expected");
        QTest::newRow("fixed quality") << 0.5f << 0.5f;
        // Without a fixed quality the copy falls back to the quality of its (copied) resize mode.
        QTest::newRow("no fixed quality") << 0.f << 0.80f;
    }

    void makeEqualTo()
    {
        QFETCH(float, quality);
        QFETCH(float, expected);
        SaveSettings other;
        other.iWhereMode = 1;
        other.bSubfolder = true;
        other.iNameTemplate = 2;
        other.iOverwriteMode = 2;
        other.iFileType = 3;
        other.bResize = true;
        other.iResizeMode = 5;
        other.bShowDialog = false;
        other.iColorSpace = 2;
        other.iCustomW = 640;
        other.iCustomH = 480;
        other.bSharpen = true;
        other.bAutoShapren = true;
        other.iSharpen = 35;
        other.depth = 16;
        other.iDefaultDPI = 300;
        other.sSubfolder = QStringLiteral("out");
        other.sPrefix = QStringLiteral("trip");
        other.sLastLocations = QStringLiteral("/a\n/b");
        other.setSaveLocation(QStringLiteral("/elsewhere"));
        if (quality > 0)
            other.setJPEGQuality(quality);

        SaveSettings copy;
        copy.setSaveLocation(QStringLiteral("/mine"));
        // The copy's own set quality of 0.3 must not survive makeEqualTo in either row.
        copy.setJPEGQuality(0.3f);
        copy.makeEqualTo(other);
        // Collects every copied field into one list, so one comparison covers all of them.
        const auto values = [](const SaveSettings &s) {
            return QVariantList{s.iWhereMode,  s.bSubfolder,  s.iNameTemplate, s.iOverwriteMode, s.iFileType,
                                s.bResize,     s.iResizeMode, s.bShowDialog,   s.iColorSpace,    s.iCustomW,
                                s.iCustomH,    s.bSharpen,    s.bAutoShapren,  s.iSharpen,       s.depth,
                                s.iDefaultDPI, s.sSubfolder,  s.sPrefix,       s.sLastLocations};
        };
        QCOMPARE(values(copy), values(other));
        // A fixed quality of 0.5 is copied. Without one, the copy's quality is 0.80, the value for
        // the copied resize mode 5.
        QCOMPARE(copy.getJPEGQuality(), expected);
        // The folder of the settings' own image is not a property that is copied.
        QCOMPARE(copy._selfFolder, QStringLiteral("/mine"));
    }

    void boundingRect()
    {
        BVXCropSettings r;
        CropSettings_Init(&r);
        // A crop fresh from CropSettings_Init bounds the whole 400 x 300 image.
        QCOMPARE(CropSettings_GetBoundingRect(&r, 400, 300), QRect(0, 0, 400, 300));
        r.crop_center_x = 0.875f;
        r.crop_w = 0.5f;
        // Centre 0.875 with width 0.5 spans 0.625 to 1.125 of the width, that is 250 to 450
        // pixels, and is clipped at 400, leaving 150.
        QCOMPARE(CropSettings_GetBoundingRect(&r, 400, 300), QRect(250, 0, 150, 300));
    }
};

VOR_TEST_GUILESS_MAIN(TestSaveSettings)
#include "tst_savesettings.moc"
