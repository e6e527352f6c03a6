/*
 * Drives BitmapUtils::processImageFromPath and processFullScaleImage from start to finish. Each
 * test writes a source image with known pixels and metadata into a temporary folder and runs one
 * batch call. It then decodes the output to check its size, pixels, ICC profile, EXIF/XMP and
 * format fields such as TIFF compression or PNG bit depth. initTestCase builds the two shared
 * sources, the BatchContext and the platform once. init resets the CPU flags and m_standIns before
 * every test, so the call counts and live-object counts a test reads come only from its own calls.
 * The failure tests check the return code and that nothing on disk changed, including on a nearly
 * full file system.
 */
#include "vortest.h"

#include "dngwriter.h"
#include "fixtures.h"
#include "params/parametersbv.h"
#include "pipelinefixture.h"
#include "platform/batchoutput.h"
#include "platform/io/cropsettings.h"
#include "platform/io/imagecodecs.h"
#include "platform/io/savesettings.h"
#include "platform/raw/bvxrawengine.h"
#include "platform/raw/librawengine.h"
#include "platform/support/engineloader.h"

#include <QDir>
#include <QImageWriter>
#include <QTemporaryDir>

#include <lcms2.h>

#include <cstdlib>
#include <cstring>

namespace {

// The embedded ICC profile of an output file, read the way each format stores it.
QByteArray iccOf(const QString &path)
{
    // Decodes the whole file only to reach its icc field; the decoded pixels are thrown away.
    const ImageCodecs::Decoded d = ImageCodecs::decodeFile(path);
    return d.icc;
}

// Converts one pixel from a profile to sRGB with lcms2.
QColor toSRGB(const QByteArray &icc, QColor c)
{
    // If the profile cannot be opened or the transform cannot be built, out stays black, so the
    // caller's near() comparison fails rather than passing on an unconverted value.
    cmsHPROFILE from = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    cmsHPROFILE to = cmsCreate_sRGBProfile();
    // Both ends use TYPE_RGB_8, so the result can be compared directly with a QColor taken from
    // the 8-bit sRGB decode of the source.
    cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_RGB_8, to, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    uint8_t in[3] = {uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())}, out[3] = {0, 0, 0};
    if (t)
        cmsDoTransform(t, in, out, 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    return QColor(out[0], out[1], out[2]);
}

// Lists only regular files, hidden ones included, sorted by name, so a leftover dot-file shows up
// when two listings are compared and the order is stable between calls.
QStringList entriesOf(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Each private slot is one Qt Test function; a slot ending in _data supplies the rows that the
// slot of the same name reads with QFETCH. The members are set once in initTestCase and shared by
// every test.
class TestBatchOutput : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // A 40x30 JPEG with Make, Model, ISO, DateTimeOriginal and ExposureTime set; used wherever the
    // output's size and metadata are checked.
    QString m_source;
    QString m_photo; // large enough to be analysed
    // Shared defaults for batch calls. Tests that need a platform, progress, precalc or raw handle
    // copy it and change the copy, so later tests still see the original.
    BatchContext m_ctx;
    // Created in initTestCase and deleted in cleanupTestCase, after the platform has been reset.
    platformtest::StandIns *m_standIns = nullptr;
    platformtest::PlatformPtr m_platform;

    // A stack whose core pass brightens.
    static std::unique_ptr<ParametersBVStack> brighteningStack()
    {
        // One layer, replaced by the brightening layer, so an applied correction shows up as a
        // higher mean green.
        std::unique_ptr<ParametersBVStack> stack(new ParametersBVStack(1));
        stack->layers[0] = pipelinetest::brighteningLayer();
        return stack;
    }
    // Mean of the green samples of an image.
    static double meanGreen(const QImage &image)
    {
        // Reads every pixel through pixelColor, so it works for any QImage format, including the
        // RGBA64 bitmap in givenAnalysisIsNeverRerun; green is read on the 0..255 scale.
        double sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += image.pixelColor(x, y).green();
        return sum / (double(image.width()) * image.height());
    }

    QString outDir(const QString &name)
    {
        // mkpath also succeeds for a folder that already exists, so several rows can reuse one
        // name; callers remove stale outputs themselves.
        const QString d = m_dir.filePath(name);
        QDir().mkpath(d);
        return d;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_source = m_dir.filePath(QStringLiteral("source.jpg"));
        QVERIFY(fixtures::writeJpegComponents(m_source, 40, 30, 3));
        // These values reappear in outputs: Make and ISO 400 are checked in
        // formatsAndColourSpaces, DateTimeOriginal and ExposureTime in mergeKeepsDublinCore.
        fixtures::editMetadata(m_source, [](Exiv2::ExifData &exif, Exiv2::XmpData &) {
            exif["Exif.Image.Make"] = std::string("Maker");
            exif["Exif.Image.Model"] = std::string("Body");
            exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(400);
            exif["Exif.Photo.DateTimeOriginal"] = std::string("2020:02:03 04:05:06");
            exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
        });
        m_photo = m_dir.filePath(QStringLiteral("photo.jpg"));
        // The failure rows use the 40x30 source to reach the too-small-to-analyse path and this
        // 96x64 one to reach the analysis itself.
        QVERIFY(QImageWriter(m_photo, "jpeg").write(fixtures::pattern(96, 64, false)));
        fixtures::editMetadata(m_photo, [](Exiv2::ExifData &exif, Exiv2::XmpData &) {
            exif["Exif.Image.Make"] = std::string("Maker");
            exif["Exif.Image.Model"] = std::string("Body");
            exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(400);
        });
        m_ctx.binFolder = EngineLoader::binFolder();
        // Colour space 1 outputs are compared byte for byte with this profile file, so its absence
        // stops the whole run here.
        QVERIFY(QFile::exists(BitmapUtils::proPhotoProfilePath(m_ctx.binFolder)));
        m_standIns = new platformtest::StandIns;
        m_platform.reset(platformtest::newPlatform());
    }

    void init()
    {
        // Qt Test calls init before every test function and every data row. As a result,
        // callCount, liveObjects and any engine fault set by a row start from the reset state each
        // time.
        EngineLoader::setCpuFlagsForTesting(0);
        m_standIns->resetAll();
    }

    void cleanupTestCase()
    {
        // Torn down in reverse order of creation: the platform before m_standIns.
        m_platform.reset();
        delete m_standIns;
    }

    void proPhotoPathJoinsComponents()
    {
        // With or without a trailing slash, exactly one separator must end up between the folder
        // and supportfiles.
        QCOMPARE(BitmapUtils::proPhotoProfilePath(QStringLiteral("/opt/bin")),
                 QStringLiteral("/opt/bin/supportfiles/Profiles/ProPhotoRGB.icm"));
        QCOMPARE(BitmapUtils::proPhotoProfilePath(QStringLiteral("/opt/bin/")),
                 QStringLiteral("/opt/bin/supportfiles/Profiles/ProPhotoRGB.icm"));
    }

    void formatsAndColourSpaces_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("colorSpace");
        // Nine rows, one for each format with colour spaces 0, 1 and 2; row names such as "jpg
        // space 1" also give each row its own output folder.
        for (const char *ext : {"jpg", "png", "tif"})
            for (int cs = 0; cs <= 2; ++cs)
                QTest::newRow(qPrintable(QStringLiteral("%1 space %2").arg(QLatin1String(ext)).arg(cs)))
                    << QString::fromLatin1(ext) << cs;
        // BMP gets one row: it carries no profile, so the requested space 1 is expected to have no
        // effect and the pixels are compared straight with sRGB.
        QTest::newRow("bmp") << "bmp" << 1;
    }

    void formatsAndColourSpaces()
    {
        QFETCH(QString, extension);
        QFETCH(int, colorSpace);
        // A folder per row lets the entriesOf check below prove that the call left exactly one
        // file, the output, and no temporaries.
        const QString dir = outDir(QStringLiteral("formats-%1-%2").arg(extension).arg(colorSpace));
        const QString out = dir + QStringLiteral("/out.") + extension;
        // Removed first, so an output from an earlier run cannot pass for this one.
        QFile::remove(out);
        SaveSettings save;
        save.iColorSpace = colorSpace;
        save.depth = 0;
        save.bResize = false;
        QCOMPARE(BitmapUtils::processImageFromPath(m_source, out, nullptr, save, nullptr, true,
                                                   QStringLiteral("Batch comment"), nullptr, m_ctx),
                 0);
        QCOMPARE(entriesOf(dir), QStringList{QFileInfo(out).fileName()});
        const ImageCodecs::Decoded d = ImageCodecs::decodeFile(out);
        QCOMPARE(d.image.size(), QSize(40, 30));
        // The reference pixel (30, 5) comes from the source decoded and converted to 8-bit sRGB,
        // the same route the output takes back below.
        const QColor source = ImageCodecs::toSRGBA8(ImageCodecs::decodeFile(m_source)).pixelColor(30, 5);
        if (extension == QLatin1String("bmp")) {
            QVERIFY(d.icc.isEmpty());
            QVERIFY(fixtures::near(d.image.pixelColor(30, 5), source, 1));
            return;
        }
        // The profile is the chosen one and the pixels are in it: back in sRGB they match.
        const QByteArray icc = iccOf(out);
        QVERIFY(ImageCodecs::iccIsRgb(icc));
        if (colorSpace == 1)
            QCOMPARE(icc, fixtures::readAll(BitmapUtils::proPhotoProfilePath(m_ctx.binFolder)));
        if (colorSpace == 2)
            QVERIFY(QColorSpace::fromIccProfile(icc) == QColorSpace(QColorSpace::AdobeRgb));
        const QColor stored = d.image.pixelColor(30, 5);
        // JPEG is lossy and re-encoded, so it is allowed 6 levels per channel; PNG and TIFF only
        // suffer colour-conversion rounding, hence 2.
        const int tolerance = extension == QLatin1String("jpg") ? 6 : 2;
        QVERIFY2(fixtures::near(toSRGB(icc, stored), source, tolerance),
                 qPrintable(toSRGB(icc, stored).name() + QLatin1Char(' ') + source.name()));
        // For ProPhoto and Adobe RGB the stored values must differ from the sRGB ones by more than
        // 4. This rules out an output that only carries the new profile over unconverted sRGB
        // pixels.
        if (colorSpace != 0)
            QVERIFY2(!fixtures::near(stored, source, 4),
                     qPrintable(stored.name() + QLatin1Char(' ') + source.name()));
        // Metadata: the source's with the batch changes.
        const Exiv2::ExifData exif = fixtures::exifOf(out);
        QCOMPARE(fixtures::exifText(exif, "Exif.Image.Make"), std::string("Maker"));
        QCOMPARE(fixtures::exifText(exif, "Exif.Image.Software"), std::string("Batch comment"));
        QCOMPARE(fixtures::exifText(exif, "Exif.Image.Orientation"), std::string("1"));
        QCOMPARE(fixtures::exifText(exif, "Exif.Photo.ISOSpeedRatings"), std::string("400"));
        QCOMPARE(fixtures::exifText(exif, "Exif.Photo.PixelXDimension"), std::string("40"));
        // In EXIF, ColorSpace 1 means sRGB and 65535 means uncalibrated, the value expected for
        // the other two spaces.
        QCOMPARE(fixtures::exifText(exif, "Exif.Photo.ColorSpace"),
                 std::string(colorSpace == 0 ? "1" : "65535"));
        QCOMPARE(fixtures::exifText(exif, "Exif.Image.XResolution"), std::string("72/1"));
        if (extension == QLatin1String("jpg") && colorSpace == 0) {
            // Encoded once, at the chosen quality: the same pixels as one encoding of the source.
            const QImage working = ImageCodecs::toSRGBA8(ImageCodecs::decodeFile(m_source));
            // Rounds the fractional quality to the nearest integer: a quality of 0.9 gives
            // int(90.5) = 90, and a product landing a hair below 90 in floating point still gives
            // 90.
            const QByteArray once =
                ImageCodecs::encodeJpeg(working, int(save.getJPEGQuality() * 100 + 0.5), {}, nullptr);
            // Exact equality rather than near(): a second lossy pass anywhere in the pipeline
            // would change the decoded pixels.
            QCOMPARE(ImageCodecs::decodeJpegTurbo(once, nullptr, nullptr), d.image);
        }
        if (extension == QLatin1String("tif")) {
            // Opened with libtiff to read the compression tag of the written file; COMPRESSION_LZW
            // is libtiff's constant for LZW.
            TIFF *tif = TIFFOpen(QFile::encodeName(out).constData(), "r");
            QVERIFY(tif);
            uint16_t compression = 0;
            TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
            TIFFClose(tif);
            QCOMPARE(int(compression), COMPRESSION_LZW);
        }
    }

    void sixteenBitAndAlpha_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("samples");
        // bits selects save.depth (16 gives 1, 8 gives 0); samples is the expected channel count,
        // 4 with alpha and 3 without.
        QTest::newRow("16-bit tiff") << "tif" << false << 16 << 3;
        QTest::newRow("16-bit tiff with alpha") << "tif" << true << 16 << 4;
        QTest::newRow("16-bit png with alpha") << "png" << true << 16 << 4;
        QTest::newRow("8-bit png without alpha") << "png" << false << 8 << 3;
    }

    void sixteenBitAndAlpha()
    {
        QFETCH(QString, extension);
        QFETCH(bool, alpha);
        QFETCH(int, bits);
        QFETCH(int, samples);
        const QString src =
            m_dir.filePath(alpha ? QStringLiteral("alpha.png") : QStringLiteral("opaque.png"));
        // Rows with the same alpha flag share one source file and rewrite it each time, so no row
        // depends on an earlier row's file.
        QVERIFY(QImageWriter(src, "png").write(fixtures::pattern(40, 30, alpha)));
        const QString out = outDir(QStringLiteral("deep")) + QStringLiteral("/o.") + extension;
        QFile::remove(out);
        SaveSettings save;
        save.iColorSpace = 0;
        save.depth = bits == 16 ? 1 : 0;
        save.bResize = false;
        QCOMPARE(BitmapUtils::processImageFromPath(src, out, nullptr, save, nullptr, true, QString(), nullptr,
                                                   m_ctx),
                 0);
        if (extension == QLatin1String("tif")) {
            TIFF *tif = TIFFOpen(QFile::encodeName(out).constData(), "r");
            QVERIFY(tif);
            uint16_t bps = 0, spp = 0;
            TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bps);
            TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
            TIFFClose(tif);
            QCOMPARE(int(bps), bits);
            QCOMPARE(int(spp), samples);
        } else {
            // A PNG starts with an 8-byte signature, then IHDR's 4-byte length, 4-byte type,
            // 4-byte width and 4-byte height. That puts the bit depth at byte 24 and the colour
            // type at byte 25.
            const QByteArray png = fixtures::readAll(out);
            QCOMPARE(int(uint8_t(png[24])), bits);                 // IHDR bit depth
            QCOMPARE(int(uint8_t(png[25])), samples == 4 ? 6 : 2); // colour type RGBA / RGB
        }
        const QImage back = ImageCodecs::toSRGBA8(ImageCodecs::decodeFile(out));
        const QImage want = fixtures::pattern(40, 30, alpha);
        // Colour within 1 and exact alpha at (39, 0): a path that dropped the alpha channel or
        // lost precision fails here.
        QVERIFY(fixtures::near(back.pixelColor(39, 0), want.pixelColor(39, 0), 1));
        QCOMPARE(back.pixelColor(39, 0).alpha(), want.pixelColor(39, 0).alpha());
    }

    void mergeKeepsDublinCore_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("dublinCore");
        QTest::newRow("jpeg with dc") << "jpg" << true;
        QTest::newRow("tiff with dc") << "tif" << true;
        QTest::newRow("png with dc") << "png" << true;
        // This row's XMP holds only exif and tiff properties, so the output is expected to have no
        // XMP and to keep the source's full EXIF.
        QTest::newRow("jpeg with only exif and tiff xmp") << "jpg" << false;
    }

    void mergeKeepsDublinCore()
    {
        QFETCH(QString, extension);
        QFETCH(bool, dublinCore);
        // Every row writes the same xmp.jpg, so it is removed and copied afresh from m_source; an
        // earlier row's XMP never carries over.
        const QString src = m_dir.filePath(QStringLiteral("xmp.jpg"));
        QFile::remove(src);
        QVERIFY(QFile::copy(m_source, src));
        fixtures::editMetadata(src, [&](Exiv2::ExifData &, Exiv2::XmpData &xmp) {
            xmp["Xmp.exif.DateTimeOriginal"] = "2020-02-03T04:05:06";
            xmp["Xmp.tiff.Orientation"] = "1";
            if (dublinCore) {
                // The lang="x-default" prefix makes Exiv2 parse the value as a
                // language-alternative entry.
                xmp["Xmp.dc.title"] = "lang=\"x-default\" Harbour at dawn";
                xmp["Xmp.dc.creator"] = "Photographer";
            }
        });
        const QString out = outDir(QStringLiteral("merge")) + QStringLiteral("/m.") + extension;
        QFile::remove(out);
        SaveSettings save;
        save.iColorSpace = 0;
        save.depth = 0;
        save.bResize = false;
        QCOMPARE(BitmapUtils::processImageFromPath(src, out, nullptr, save, nullptr, true,
                                                   QStringLiteral("c"), nullptr, m_ctx),
                 0);
        const Exiv2::XmpData xmp = fixtures::xmpOf(out);
        const auto title = xmp.findKey(Exiv2::XmpKey("Xmp.dc.title"));
        // The title must be present exactly when dublinCore is set: lost XMP on a dc row fails,
        // and so does XMP appearing on the last row.
        QCOMPARE(title != xmp.end(), dublinCore);
        if (dublinCore) {
            QVERIFY(title->toString().find("Harbour at dawn") != std::string::npos);
            QVERIFY(xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation")) == xmp.end() ||
                    xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"))->toString() == "1");
        } else {
            QVERIFY(xmp.empty());
        }
        // Merge mode keeps only the six image keys of the EXIF dictionary.
        const Exiv2::ExifData exif = fixtures::exifOf(out);
        // ExposureTime is not one of the kept keys, so it disappears only on the dc rows;
        // DateTimeOriginal must survive on every row.
        QCOMPARE(fixtures::exifText(exif, "Exif.Photo.ExposureTime").empty(), dublinCore);
        QCOMPARE(fixtures::exifText(exif, "Exif.Photo.DateTimeOriginal"), std::string("2020:02:03 04:05:06"));
    }

    void bmpIsNotCroppedOrWatermarked()
    {
        // Half width and half height centred at (0.25, 0.25) is the top-left quarter: on the 40x30
        // source, 20x15 starting at (0, 0).
        PlatformCropSettings crop;
        crop.setCrop_w(0.5f);
        crop.setCrop_h(0.5f);
        crop.setCrop_center_x(0.25f);
        crop.setCrop_center_y(0.25f);
        // A 4x4 white, fully opaque RGBA mark: 4 pixels of 4 bytes make the 16-byte stride, and
        // white must outlive both calls that read mark.data[0].
        BVXImageTransfer mark{};
        std::vector<unsigned char> white(4 * 4 * 4, 255);
        mark.width = 4;
        mark.height = 4;
        mark.stride = 16;
        mark.bytesPerPixel = 4;
        mark.hasAlpha = true;
        mark.data[0] = white.data();
        SaveSettings save;
        save.iColorSpace = 0;
        save.depth = 0;
        save.bResize = false;
        const QString dir = outDir(QStringLiteral("bmp"));
        const QString bmp = dir + QStringLiteral("/w.bmp"), png = dir + QStringLiteral("/w.png");
        QCOMPARE(BitmapUtils::processImageFromPath(m_source, bmp, nullptr, save, &crop, true, QString(),
                                                   &mark, m_ctx),
                 0);
        QCOMPARE(BitmapUtils::processImageFromPath(m_source, png, nullptr, save, &crop, true, QString(),
                                                   &mark, m_ctx),
                 0);
        const QImage b = ImageCodecs::toSRGBA8(ImageCodecs::decodeFile(bmp));
        const QImage p = ImageCodecs::toSRGBA8(ImageCodecs::decodeFile(png));
        const QImage src = ImageCodecs::toSRGBA8(ImageCodecs::decodeFile(m_source));
        QCOMPARE(b.size(), QSize(40, 30));
        // BMP keeps the full 40x30, and its corner pixel equals the source exactly, so neither the
        // crop nor the mark was applied.
        QCOMPARE(b.pixelColor(39, 29), src.pixelColor(39, 29));
        QCOMPARE(p.size(), QSize(20, 15));
        // The PNG is cropped to 20x15, its bottom-right pixel is the white mark, and (0, 0) still
        // matches the source's top-left.
        QCOMPARE(p.pixelColor(19, 14), QColor(Qt::white));
        QVERIFY(fixtures::near(p.pixelColor(0, 0), src.pixelColor(0, 0), 3));
    }

    void failuresWriteNothing_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>(
            "calcFault"); // -1: no correction; else the engine analysis' error code (0: none)
        QTest::addColumn<int>("result");
        // Columns per row: the source kind, the output name ("=..." names are special targets
        // built in the test), calcFault and the expected return code.
        QTest::newRow("unknown output type") << "source"
                                             << "o.webp" << -1 << -1;
        QTest::newRow("heic output") << "source"
                                     << "o.heic" << -1 << -1;
        QTest::newRow("undecodable source") << "garbage"
                                            << "o.jpg" << -1 << -1;
        QTest::newRow("missing source") << "missing"
                                        << "o.jpg" << -1 << -1;
        // Metadata merge fails: the source's XMP does not fit into a JPEG segment.
        QTest::newRow("merge failure") << "bigxmp"
                                       << "o.jpg" << -1 << -1;
        QTest::newRow("image too small to analyse") << "source"
                                                    << "o.jpg" << 0 << -1;
        QTest::newRow("analysis failed") << "photo"
                                         << "o.png" << 3 << -1;
        // Engine errors from the correction come back as distinct results: BVX_ERROR_IMAGE as -9
        // and BVX_ERROR_MEMORY as -10; every other row here expects -1.
        QTest::newRow("correction refused -9") << "photo"
                                               << "o.tif" << BVX_ERROR_IMAGE << -9;
        QTest::newRow("correction refused -10") << "photo"
                                                << "o.bmp" << BVX_ERROR_MEMORY << -10;
        QTest::newRow("output is the source") << "source"
                                              << "=source" << -1 << -1;
        // The output is a symbolic link to the source, so writing through it would overwrite the
        // source; the call must refuse.
        QTest::newRow("output is the source through a link") << "source"
                                                             << "=link" << -1 << -1;
        QTest::newRow("output folder missing") << "source"
                                               << "nofolder/o.jpg" << -1 << -1;
        QTest::newRow("empty output path") << "source"
                                           << "" << -1 << -1;
        // A name the file system's bytes cannot hold would be written under another name.
        QTest::newRow("output name not representable") << "source"
                                                       << "=surrogate" << -1 << -1;
    }

    void failuresWriteNothing()
    {
        QFETCH(QString, source);
        QFETCH(QString, output);
        QFETCH(int, calcFault);
        QFETCH(int, result);
        // The folder is named by the hash of the data tag, because tags contain spaces and
        // punctuation and each row needs a folder of its own.
        const QString dir = outDir(QStringLiteral("fail-") +
                                   QString::number(qHash(QString::fromLatin1(QTest::currentDataTag()))));
        // Emptied before each row, so files left by an earlier run cannot hide an unwanted write.
        for (const QString &f : entriesOf(dir))
            QFile::remove(dir + QLatin1Char('/') + f);
        QString src = dir + QStringLiteral("/in.jpg");
        // "missing" matches none of these branches, so src names a file that is never created.
        if (source == QLatin1String("garbage"))
            QVERIFY(fixtures::writeAll(src, QByteArray(5000, 'x')));
        else if (source == QLatin1String("source"))
            QVERIFY(QFile::copy(m_source, src));
        else if (source == QLatin1String("photo"))
            QVERIFY(QFile::copy(m_photo, src));
        // The PNG source carries 70000 bytes of XMP, more than the 65535 bytes one JPEG APP1
        // segment can hold, so the merge into o.jpg must fail.
        if (source == QLatin1String("bigxmp")) {
            src = dir + QStringLiteral("/in.png");
            QVERIFY(QImageWriter(src, "png").write(fixtures::pattern(40, 30, false)));
            fixtures::editMetadata(src, [](Exiv2::ExifData &, Exiv2::XmpData &xmp) {
                xmp["Xmp.dc.source"] = std::string(70000, 'a');
            });
        }
        // Snapshots taken before the call. Afterwards the folder listing and the source's bytes
        // must be unchanged, which also covers the rows whose output is the source itself.
        const QByteArray before = fixtures::readAll(src);
        // An empty output stays an empty QString rather than becoming the folder's path.
        QString out = output.isEmpty() ? QString() : dir + QLatin1Char('/') + output;
        if (output == QLatin1String("=source")) {
            out = src;
        } else if (output == QLatin1String("=link")) {
            out = dir + QStringLiteral("/link.jpg");
            QVERIFY(QFile::link(src, out));
        } else if (output == QLatin1String("=surrogate")) {
            out = dir + QStringLiteral("/o") + QChar(0xD800) + QStringLiteral(".jpg");
        }
        const QStringList filesBefore = entriesOf(dir);
        BatchContext ctx = m_ctx;
        ctx.platform = m_platform.get();
        const auto stack = brighteningStack();
        // Fault 0 leaves the engine healthy; that row, with the 40x30 source, fails only because
        // the image is too small to analyse.
        if (calcFault > 0)
            m_standIns->engine.setFault(BVXTEST_FAULT_CALC_ERROR, calcFault);
        // A calcFault of -1 passes no parameter stack, so no correction is attempted; 0 or more
        // passes the brightening stack.
        QCOMPARE(BitmapUtils::processImageFromPath(src, out, calcFault >= 0 ? stack.get() : nullptr,
                                                   SaveSettings(), nullptr, true, QString(), nullptr, ctx),
                 result);
        QCOMPARE(entriesOf(dir), filesBefore);
        QCOMPARE(fixtures::readAll(src), before);
        // No analysis object may outlive a failed call.
        QCOMPARE(m_standIns->engine.liveObjects(BVXTEST_PROFILES), 0);
    }

    // On a nearly full disk, at every fill level, each output format is either written whole
    // (as on a roomy disk) or the call fails with -1, the earlier output left byte
    // for byte and no temporary file behind. Without and with the metadata merge.
    void fullDiskNeverTruncates_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("merge");
        QTest::newRow("jpeg") << "jpg" << false;
        QTest::newRow("jpeg, metadata merged") << "jpg" << true;
        QTest::newRow("tiff") << "tif" << false;
        QTest::newRow("tiff, metadata merged") << "tif" << true;
        QTest::newRow("png") << "png" << false;
        QTest::newRow("png, metadata merged") << "png" << true;
        QTest::newRow("bmp") << "bmp" << false;
    }

    void fullDiskNeverTruncates()
    {
        QFETCH(QString, extension);
        QFETCH(bool, merge);
        const QString src = m_dir.filePath(QStringLiteral("fulldisk.jpg"));
        QFile::remove(src);
        QVERIFY(QImageWriter(src, "jpeg").write(fixtures::pattern(160, 120, false)));
        fixtures::editMetadata(src, [&](Exiv2::ExifData &exif, Exiv2::XmpData &xmp) {
            exif["Exif.Image.Make"] = std::string("Maker");
            exif["Exif.Photo.DateTimeOriginal"] = std::string("2020:02:03 04:05:06");
            // Metadata of a few blocks: writing it grows the file past what the image alone needs.
            exif["Exif.Photo.UserComment"] = "charset=Ascii " + std::string(9000, 'c');
            if (merge)
                xmp["Xmp.dc.creator"] = "Photographer";
        });
        SaveSettings save;
        save.iColorSpace = 0;
        save.depth = 0;
        save.bResize = false;
        const auto process = [&](const QString &out) {
            return BitmapUtils::processImageFromPath(src, out, nullptr, save, nullptr, true,
                                                     QStringLiteral("c"), nullptr, m_ctx);
        };
        const QString reference =
            outDir(QStringLiteral("fulldisk-reference")) + QStringLiteral("/r.") + extension;
        QFile::remove(reference);
        QCOMPARE(process(reference), 0);
        const QByteArray expected = fixtures::readAll(reference);
        const ImageCodecs::Decoded referenceImage = ImageCodecs::decodeFile(reference);
        QVERIFY(!referenceImage.image.isNull());

        // A 4 MiB file system at this path; where one cannot be made on the machine, error() is
        // set and the test is skipped.
        vortest::SmallFileSystem disk(
            m_dir.filePath(QStringLiteral("fulldisk-") + extension + (merge ? "m" : "")), 4 * 1024 * 1024);
        if (!disk.error().isEmpty())
            QSKIP(qPrintable(disk.error()));
        // The same path as the file system above, so out is written inside it.
        const QString folder = m_dir.filePath(QStringLiteral("fulldisk-") + extension + (merge ? "m" : ""));
        const QString out = folder + QStringLiteral("/o.") + extension;
        const QByteArray earlier("an earlier output, to be kept byte for byte");
        const qint64 block = disk.blockSize();
        QVERIFY(block > 0);
        // From a full disk to three times the output's size: the temporary copies of the steps
        // need more than the output itself.
        const int levels = int(3 * expected.size() / block) + 3;
        int written = 0, refused = 0;
        for (int free = 0; free <= levels; ++free) {
            // Every level starts from the same small earlier output, and then the disk is filled
            // until exactly free blocks remain.
            QVERIFY(fixtures::writeAll(out, earlier));
            QVERIFY(disk.leaveFree(free * block));
            const int rc = process(out);
            // The filler is removed right after the call, so the reads below and the next level
            // have room.
            QVERIFY(QFile::remove(disk.fillerPath()));
            const QByteArray now = fixtures::readAll(out);
            const QString level = QStringLiteral("%1 blocks free").arg(free);
            if (rc == 0) {
                ++written;
                // Whole: the reference's pixels and metadata, and its size (BMP: its bytes). The
                // embedded colour profile carries its creation time, which the PNG encoder
                // compresses: a few bytes may differ.
                if (extension == QLatin1String("bmp"))
                    QVERIFY2(now == expected, qPrintable(level));
                QVERIFY2(qAbs(now.size() - expected.size()) <= 16,
                         qPrintable(level +
                                    QStringLiteral(": %1 of %2 bytes").arg(now.size()).arg(expected.size())));
                const ImageCodecs::Decoded decoded = ImageCodecs::decodeFile(out);
                // Pixels must equal the reference exactly, so a truncated file that still partly
                // decodes fails here.
                QVERIFY2(!decoded.image.isNull() && decoded.image == referenceImage.image, qPrintable(level));
                if (extension != QLatin1String("bmp")) {
                    QCOMPARE(fixtures::exifText(fixtures::exifOf(out), "Exif.Image.Make"),
                             std::string("Maker"));
                    QCOMPARE(fixtures::xmpOf(out).findKey(Exiv2::XmpKey("Xmp.dc.creator")) !=
                                 fixtures::xmpOf(out).end(),
                             merge);
                }
            } else {
                ++refused;
                // On a full disk, any failure must return -1 and must leave the earlier file
                // untouched, not partly overwritten.
                QVERIFY2(rc == -1, qPrintable(level));
                QVERIFY2(now == earlier, qPrintable(level + QStringLiteral(": the earlier output changed")));
            }
            // Whether the output was written or refused, only o.<extension> may remain at each
            // level: no temporary copy is left behind.
            QVERIFY2(entriesOf(folder) == QStringList{QStringLiteral("o.") + extension},
                     qPrintable(level + QStringLiteral(": ") + entriesOf(folder).join(QLatin1Char(' '))));
        }
        // Both outcomes must occur, so the range of levels reaches from too little space to
        // enough.
        QVERIFY(refused > 0);
        QVERIFY(written > 0);
    }

    void correctionRunsOnTheFullBitmap()
    {
        BatchContext ctx = m_ctx;
        ctx.platform = m_platform.get();
        QList<double> progress;
        // Records every progress value the call reports, for the exact comparison at the end.
        ctx.progress = [&](double v) { progress << v; };
        // fileNum and fromTotal feed the progress values checked at the end.
        ctx.fileNum = 1;
        ctx.fromTotal = 4;
        const auto stack = brighteningStack();
        const QString out = outDir(QStringLiteral("corrected")) + QStringLiteral("/c.png");
        SaveSettings save;
        save.iColorSpace = 0;
        save.bResize = false;
        QCOMPARE(BitmapUtils::processImageFromPath(m_photo, out, stack.get(), save, nullptr, true, QString(),
                                                   nullptr, ctx),
                 0);
        // Analysed once, on an analysis made for the call and released with it; corrected at full size.
        QCOMPARE(m_standIns->engine.callCount("BVX_Calc"), 1);
        QCOMPARE(m_standIns->engine.callCount("BVX_Apply"), 1);
        QCOMPARE(m_standIns->engine.liveObjects(BVXTEST_PROFILES), 0);
        const QImage written = ImageCodecs::toSRGBA8(ImageCodecs::decodeFile(out));
        const QImage source = ImageCodecs::toSRGBA8(ImageCodecs::decodeFile(m_photo));
        // Still 96x64, so the correction ran on the whole bitmap and the output is not a reduced
        // copy.
        QCOMPARE(written.size(), QSize(96, 64));
        QVERIFY2(meanGreen(written) > meanGreen(source) + 5,
                 qPrintable(QStringLiteral("%1 %2").arg(meanGreen(written)).arg(meanGreen(source))));
        // An exact list: both the number of reports and their values are fixed.
        QCOMPARE(progress, (QList<double>{37.5, 43.75, 49.75}));
    }

    // An analysis that is given (the holder's own, of the image it shows) serves 8-bit bitmaps as
    // it stands: it is never analysed again, so the holder keeps what it had. 16-bit bitmaps get an
    // analysis of their own, released afterwards.
    void givenAnalysisIsNeverRerun_data()
    {
        QTest::addColumn<bool>("given");
        QTest::addColumn<bool>("sixteen");
        QTest::addColumn<int>("calcCalls");
        // calcCalls is the number of analyses expected inside processFullScaleImage: zero when an
        // 8-bit analysis is given, one otherwise.
        QTest::newRow("8-bit, given") << true << false << 0;
        QTest::newRow("16-bit, given") << true << true << 1;
        QTest::newRow("8-bit, none given") << false << false << 1;
    }

    void givenAnalysisIsNeverRerun()
    {
        QFETCH(bool, given);
        QFETCH(bool, sixteen);
        QFETCH(int, calcCalls);
        platformtest::Image shown(80, 60, false, 4);
        shown.fillPattern(3);
        // The holder is analysed on an 80x60 image. Its width and fingerprint are compared
        // afterwards to prove it was not analysed again on the 96x64 photo.
        const auto holder = pipelinetest::analysedOn(m_platform.get(), shown);
        const std::string fingerprint = holder->imageFingerprint();
        // The counters are cleared after the holder's own analysis, so only the calls below count;
        // the holder's profile stays live, hence one live object.
        m_standIns->engine.reset();
        QCOMPARE(m_standIns->engine.liveObjects(BVXTEST_PROFILES), 1);

        QImage bitmap = ImageCodecs::toSRGBA8(ImageCodecs::decodeFile(m_photo));
        // RGBA64 makes the bitmap 16-bit, the case that gets a fresh analysis even when one is
        // given.
        if (sixteen)
            bitmap = bitmap.convertToFormat(QImage::Format_RGBA64);
        const double before = meanGreen(bitmap);
        const auto stack = brighteningStack();
        QCOMPARE(BitmapUtils::processFullScaleImage(bitmap, stack.get(), 400, QStringLiteral("Maker Body"),
                                                    false, given ? holder.get() : nullptr, m_platform.get(),
                                                    nullptr),
                 0);
        QCOMPARE(m_standIns->engine.callCount("BVX_Calc"), calcCalls);
        QCOMPARE(holder->imageWidth(), 80);
        QCOMPARE(holder->imageFingerprint(), fingerprint);
        // Still one, the holder's profile: any analysis made inside the call was released.
        QCOMPARE(m_standIns->engine.liveObjects(BVXTEST_PROFILES), 1);
        QVERIFY(meanGreen(bitmap) > before + 5);

        // A batch call hands the holder's analysis on the same way.
        m_standIns->engine.reset();
        BatchContext ctx = m_ctx;
        ctx.platform = m_platform.get();
        ctx.precalc = given ? holder.get() : nullptr;
        const QString out = outDir(QStringLiteral("given")) + QStringLiteral("/g.jpg");
        QFile::remove(out);
        QCOMPARE(BitmapUtils::processImageFromPath(m_photo, out, stack.get(), SaveSettings(), nullptr, true,
                                                   QString(), nullptr, ctx),
                 0);
        // Through processImageFromPath, a given analysis also means no BVX_Calc for the 8-bit JPEG
        // source.
        QCOMPARE(m_standIns->engine.callCount("BVX_Calc"), given ? 0 : 1);
        QCOMPARE(holder->imageWidth(), 80);
        QCOMPARE(holder->imageFingerprint(), fingerprint);
        QCOMPARE(m_standIns->engine.liveObjects(BVXTEST_PROFILES), 1);
    }

    void correctionWithoutParametersOrPlatform()
    {
        QImage bitmap = ImageCodecs::toSRGBA8(ImageCodecs::decodeFile(m_photo));
        const QImage before = bitmap.copy();
        const auto stack = brighteningStack();
        // No parameter stack: refused with -1.
        QCOMPARE(BitmapUtils::processFullScaleImage(bitmap, nullptr, 400, QString(), false, nullptr,
                                                    m_platform.get(), nullptr),
                 -1);
        // No platform: also -1. Neither call changes the bitmap or runs an analysis.
        QCOMPARE(BitmapUtils::processFullScaleImage(bitmap, stack.get(), 400, QString(), false, nullptr,
                                                    nullptr, nullptr),
                 -1);
        QCOMPARE(bitmap, before);
        QCOMPARE(m_standIns->engine.callCount("BVX_Calc"), 0);
    }

    void orientationFixedOrKept_data()
    {
        QTest::addColumn<bool>("fix");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("orientation");
        // EXIF orientation 6 means rotate 90° clockwise for display. With fix true, 40x30 becomes
        // 30x40 and the tag is reset to 1; with fix false, the pixels and tag 6 are kept.
        QTest::newRow("fixed") << true << QSize(30, 40) << "1";
        QTest::newRow("kept") << false << QSize(40, 30) << "6";
    }

    void orientationFixedOrKept()
    {
        QFETCH(bool, fix);
        QFETCH(QSize, size);
        QFETCH(QString, orientation);
        const QString src = m_dir.filePath(QStringLiteral("turned.jpg"));
        QFile::remove(src);
        QVERIFY(QFile::copy(m_source, src));
        fixtures::editMetadata(src, [](Exiv2::ExifData &exif, Exiv2::XmpData &) {
            exif["Exif.Image.Orientation"] = uint16_t(6);
        });
        const QString out = outDir(QStringLiteral("turned")) + QStringLiteral("/t.tif");
        QFile::remove(out);
        SaveSettings save;
        save.iColorSpace = 0;
        save.bResize = false;
        save.depth = 0;
        QCOMPARE(BitmapUtils::processImageFromPath(src, out, nullptr, save, nullptr, fix, QString(), nullptr,
                                                   m_ctx),
                 0);
        QCOMPARE(ImageCodecs::decodeFile(out).image.size(), size);
        QCOMPARE(QString::fromStdString(fixtures::exifText(fixtures::exifOf(out), "Exif.Image.Orientation")),
                 orientation);
    }

    void rawSourceIsDevelopedUpright()
    {
        // LibRaw is loaded here, passed on through ctx.rawLibHandle and released at the end;
        // terminateLibRaw must then return 0.
        void *lib = LibRawEngine::initLibRaw(VOR_LIBRAW_PATH);
        QVERIFY(lib);
        const QString dng = m_dir.filePath(QStringLiteral("r6.dng"));
        dngfixture::Options o;
        // Orientation 6 in the DNG: the development must come out upright before the crop is
        // applied.
        o.orientation = 6;
        QVERIFY(dngfixture::write(dng.toStdString(), o));
        BatchContext ctx = m_ctx;
        ctx.rawLibHandle = lib;
        // The left half of the upright picture: raw sources are cropped as orientation 1.
        PlatformCropSettings crop;
        crop.setCrop_w(0.5f);
        // Only the width and centre x are set, so the crop is the left half of the upright
        // picture; 24x64 is expected below.
        crop.setCrop_center_x(0.25f);
        SaveSettings save;
        save.iColorSpace = 0;
        save.bResize = false;
        const QString out = outDir(QStringLiteral("raw")) + QStringLiteral("/r.jpg");
        QCOMPARE(
            BitmapUtils::processImageFromPath(dng, out, nullptr, save, &crop, false, QString(), nullptr, ctx),
            0);
        const QImage plain = ImageCodecs::toSRGBA8(ImageCodecs::decodeFile(out));
        QCOMPARE(plain.size(), QSize(24, 64));
        // With a platform the development is corrected with the raw record's embedded parameters.
        BVXRAWParams rawParams;
        BVXRawEngine::setToDefault(&rawParams);
        // With a platform set, these parameters must raise mean green by more than 30 over the
        // plain development.
        rawParams.params.bGroupQuickCorrect = true;
        rawParams.params.iDeltaG = 60;
        ctx.platform = m_platform.get();
        ctx.rawParams = &rawParams;
        QCOMPARE(
            BitmapUtils::processImageFromPath(dng, out, nullptr, save, &crop, false, QString(), nullptr, ctx),
            0);
        const QImage corrected = ImageCodecs::toSRGBA8(ImageCodecs::decodeFile(out));
        QVERIFY2(meanGreen(corrected) > meanGreen(plain) + 30,
                 qPrintable(QStringLiteral("%1 %2").arg(meanGreen(corrected)).arg(meanGreen(plain))));
        // Cleared before the last run, so that only the missing library differs from the first
        // run.
        ctx.platform = nullptr;
        ctx.rawParams = nullptr;
        // Without the library the file is decoded as what it also is, a TIFF: its first image (the
        // preview), turned upright by the file's orientation.
        ctx.rawLibHandle = nullptr;
        QFile::remove(out);
        // No crop this time; 12x16 is the upright size of the preview image.
        const int rc = BitmapUtils::processImageFromPath(dng, out, nullptr, save, nullptr, true, QString(),
                                                         nullptr, ctx);
        QCOMPARE(rc, 0);
        QCOMPARE(ImageCodecs::decodeFile(out).image.size(), QSize(12, 16));
        QCOMPARE(LibRawEngine::terminateLibRaw(lib), 0);
    }
};

// Expands to the test's main for this class; the .moc include is needed because a Q_OBJECT class
// is declared in this .cpp file.
VOR_TEST_MAIN(TestBatchOutput)
#include "tst_batchoutput.moc"
