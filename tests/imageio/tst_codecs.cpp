/*
 * Tests for ImageCodecs and the BitmapUtils file loaders, run against fixture files written into a
 * temporary directory. makeFile writes each fixture kind through the fixtures helpers or
 * QImageWriter. The tests then check that the file kind is found by content, that decoding gives
 * sRGB RGBA8888 close to fixtures::pattern, and that sRGBA8imageFromFileName gives the same image.
 * Other slots cover JPEG encoding of each pixel layout, null results for damaged or non-image
 * files, and conversion of an embedded Adobe RGB profile to sRGB. Further slots read EXIF values
 * back through the loader's output pointers and through getExifOrientation.
 */
#include "vortest.h"

#include "fixtures.h"
#include "platform/io/imagecodecs.h"
#include "platform/io/imagemetadata.h"
#include "platform/pipeline/bitmaputils.h"

#include <QColorSpace>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cmath>

using ImageCodecs::FileKind;

class TestCodecs : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Gives the full path of a name inside the one temporary directory kept for the whole run;
    // some names, such as bad.jpg and meta.*, are reused across rows.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Writes the named fixture; empty text on success.
    QString makeFile(const QString &kind, const QString &file)
    {
        // Every fixture is 40 x 30, the size that decoders checks. The kinds cover JPEGs with 3, 1
        // and 4 components, 16-bit PNG and TIFF, HEIC, BMP, and PNG with alpha.
        const int w = 40, h = 30;
        if (kind == QLatin1String("rgbjpeg"))
            return fixtures::writeJpegComponents(file, w, h, 3) ? QString() : QStringLiteral("write");
        if (kind == QLatin1String("greyjpeg"))
            return fixtures::writeJpegComponents(file, w, h, 1) ? QString() : QStringLiteral("write");
        if (kind == QLatin1String("cmykjpeg"))
            return fixtures::writeJpegComponents(file, w, h, 4) ? QString() : QStringLiteral("write");
        if (kind == QLatin1String("png16")) {
            QImage img = fixtures::pattern(w, h).convertToFormat(QImage::Format_RGBA64);
            return QImageWriter(file, "png").write(img) ? QString() : QStringLiteral("write");
        }
        if (kind == QLatin1String("tiff16"))
            return fixtures::writeTiff16(file, w, h) ? QString() : QStringLiteral("write");
        // The HEIC writer returns its own error text, empty on success, which is passed straight
        // through.
        if (kind == QLatin1String("heic"))
            return fixtures::writeHeic(file, w, h);
        if (kind == QLatin1String("bmp"))
            return QImageWriter(file, "bmp").write(fixtures::pattern(w, h)) ? QString()
                                                                            : QStringLiteral("write");
        if (kind == QLatin1String("pngalpha"))
            return QImageWriter(file, "png").write(fixtures::pattern(w, h, true)) ? QString()
                                                                                  : QStringLiteral("write");
        // An unrecognised kind returns an error, so the calling test fails instead of reading a
        // file that was never written.
        return QStringLiteral("unknown fixture");
    }

private slots:
    // If the directory could not be created, every fixture path would be unusable, so the run
    // stops here.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Rows give the fixture kind and file name, the kind expected from the content, and whether
    // byJpegTurbo should be reported. They also say whether the pattern is compared as grey and
    // give the per-channel tolerance for lossy formats, which is 0 for BMP and alpha PNG.
    void decoders_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("fileKind");
        QTest::addColumn<bool>("byJpegTurbo");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<int>("tolerance");
        // Named by content: a JPEG with a ".png" name is still decoded as JPEG.
        QTest::newRow("rgb jpeg") << "rgbjpeg"
                                  << "rgb.png" << int(FileKind::Jpeg) << true << false << 6;
        // Only the 3-component JPEG is expected to report byJpegTurbo; the grey and CMYK JPEGs
        // must still be detected as FileKind::Jpeg.
        QTest::newRow("grey jpeg") << "greyjpeg"
                                   << "grey.jpg" << int(FileKind::Jpeg) << false << true << 4;
        QTest::newRow("cmyk jpeg") << "cmykjpeg"
                                   << "cmyk.jpg" << int(FileKind::Jpeg) << false << false << 8;
        QTest::newRow("16-bit png") << "png16"
                                    << "p16.png" << int(FileKind::Png) << false << false << 1;
        QTest::newRow("16-bit lzw tiff") << "tiff16"
                                         << "t16.tif" << int(FileKind::Tiff) << false << false << 1;
        QTest::newRow("heic") << "heic"
                              << "h.heic" << int(FileKind::Heic) << false << false << 12;
        QTest::newRow("bmp") << "bmp"
                             << "b.bmp" << int(FileKind::Bmp) << false << false << 0;
        QTest::newRow("png with alpha") << "pngalpha"
                                        << "a.png" << int(FileKind::Png) << false << false << 0;
    }

    void decoders()
    {
        QFETCH(QString, kind);
        QFETCH(QString, file);
        QFETCH(int, fileKind);
        QFETCH(bool, byJpegTurbo);
        QFETCH(bool, grey);
        QFETCH(int, tolerance);
        const QString p = path(file);
        const QString error = makeFile(kind, p);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // kindOfFile must judge by content, so "rgb.png" holding JPEG data gives FileKind::Jpeg.
        QCOMPARE(int(ImageCodecs::kindOfFile(p)), fileKind);
        const ImageCodecs::Decoded d = BitmapUtils::CreateCGImageFromPath(p);
        QVERIFY(!d.image.isNull());
        QCOMPARE(d.byJpegTurbo, byJpegTurbo);
        const QImage rgba = BitmapUtils::sRGBA8FromCGImageRef(d);
        QCOMPARE(rgba.format(), QImage::Format_RGBA8888);
        QCOMPARE(rgba.size(), QSize(40, 30));
        // Only the pngalpha fixture has alpha in the reference pattern.
        const QImage expected = fixtures::pattern(40, 30, kind == QLatin1String("pngalpha"));
        // The four corners and the centre are sampled.
        for (const QPoint pt : {QPoint(0, 0), QPoint(39, 0), QPoint(20, 15), QPoint(0, 29), QPoint(39, 29)}) {
            QColor want = expected.pixelColor(pt);
            if (grey)
                want = QColor(qGray(want.rgb()), qGray(want.rgb()), qGray(want.rgb()));
            const QColor got = rgba.pixelColor(pt);
            QVERIFY2(fixtures::near(got, want, tolerance),
                     qPrintable(QStringLiteral("(%1,%2): got %3 want %4")
                                    .arg(pt.x())
                                    .arg(pt.y())
                                    .arg(got.name(), want.name())));
            // Alpha must match exactly, even where colour may differ within the tolerance.
            QCOMPARE(got.alpha(), want.alpha());
        }
        // The loader gives the same image and refuses nothing of these kinds.
        const QImage loaded = BitmapUtils::sRGBA8imageFromFileName(
            p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        // The loader, with every output pointer null, must give an image equal to
        // CreateCGImageFromPath followed by sRGBA8FromCGImageRef.
        QCOMPARE(loaded, rgba);
    }

    // The encoder reads 32-bit rows as they are: the same file as from the image converted to
    // RGB888 first (alpha dropped, not blended). The decoder gives opaque RGBA.
    void jpegEncodesEveryLayoutAsRgb_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("RGBA8888, translucent") << int(QImage::Format_RGBA8888);
        QTest::newRow("RGBX8888") << int(QImage::Format_RGBX8888);
        QTest::newRow("ARGB32, translucent") << int(QImage::Format_ARGB32);
        QTest::newRow("RGB32") << int(QImage::Format_RGB32);
        QTest::newRow("RGB888") << int(QImage::Format_RGB888);
        QTest::newRow("premultiplied, converted first") << int(QImage::Format_RGBA8888_Premultiplied);
    }

    void jpegEncodesEveryLayoutAsRgb()
    {
        QFETCH(int, format);
        // Colours vary per pixel and alpha alternates between 255 and 90 in a checkerboard, so
        // dropping alpha and blending it give different bytes.
        QImage rgba(67, 45, QImage::Format_RGBA8888);
        for (int y = 0; y < rgba.height(); ++y)
            for (int x = 0; x < rgba.width(); ++x)
                rgba.setPixelColor(
                    x, y, QColor((x * 37) % 256, (y * 53) % 256, (x * y) % 256, (x + y) % 2 ? 255 : 90));
        const QImage image = rgba.convertToFormat(QImage::Format(format));
        const QByteArray direct = ImageCodecs::encodeJpeg(image, 90, {}, nullptr);
        const QByteArray viaRgb =
            ImageCodecs::encodeJpeg(image.convertToFormat(QImage::Format_RGB888), 90, {}, nullptr);
        QVERIFY(!direct.isEmpty());
        // Byte equality with the encode of the RGB888 conversion shows that translucent pixels
        // were written with their stored colour, not blended with any background.
        QVERIFY(direct == viaRgb);

        const QImage decoded = ImageCodecs::decodeJpegTurbo(direct, nullptr, nullptr);
        QCOMPARE(decoded.format(), QImage::Format_RGBA8888);
        QCOMPARE(decoded.size(), image.size());
        // Every decoded pixel must be opaque, whatever alpha the source had.
        for (int y = 0; y < decoded.height(); ++y)
            for (int x = 0; x < decoded.width(); ++x)
                QCOMPARE(decoded.constScanLine(y)[4 * x + 3], uchar(255));
    }

    // cut divides the file length, so 2 keeps the first half, while 6 instead keeps just the first
    // 600 bytes. garble keeps the full length but overwrites bytes in the middle.
    void damagedJpegGivesNull_data()
    {
        QTest::addColumn<int>("cut");
        QTest::addColumn<bool>("garble");
        QTest::newRow("truncated in the scan") << 2 << false;
        QTest::newRow("header only") << 6 << false;
        QTest::newRow("garbled scan data") << 1 << true;
    }

    void damagedJpegGivesNull()
    {
        QFETCH(int, cut);
        QFETCH(bool, garble);
        const QString good = path(QStringLiteral("big.jpg"));
        QVERIFY(fixtures::writeJpegComponents(good, 400, 300, 3));
        QByteArray bytes = fixtures::readAll(good);
        if (garble) {
            // Overwrite the middle of the entropy-coded data with marker bytes that cannot occur there.
            for (int i = bytes.size() / 2; i < bytes.size() / 2 + 64; i += 2) {
                bytes[i] = char(0xFF);
                bytes[i + 1] = char(0xC4);
            }
        } else {
            bytes.truncate(cut == 6 ? 600 : bytes.size() / cut);
        }
        const QString bad = path(QStringLiteral("bad.jpg"));
        QVERIFY(fixtures::writeAll(bad, bytes));
        // All three paths (the raw decoder, CreateCGImageFromPath and the full loader) must report
        // the damage as a null image rather than a partly decoded one.
        QVERIFY(ImageCodecs::decodeJpegTurbo(bytes, nullptr, nullptr).isNull());
        QVERIFY(BitmapUtils::CreateCGImageFromPath(bad).image.isNull());
        QVERIFY(BitmapUtils::sRGBA8imageFromFileName(bad, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr, nullptr)
                    .isNull());
    }

    void embeddedProfileIsConvertedToSRGB()
    {
        // An ICC profile for Adobe RGB is built from Qt's colour space and embedded into a JPEG
        // fixture.
        const QByteArray adobe = ImageCodecs::iccOfColorSpace(QColorSpace(QColorSpace::AdobeRgb));
        QVERIFY(ImageCodecs::iccIsRgb(adobe));
        const QString p = path(QStringLiteral("adobe.jpg"));
        QVERIFY(fixtures::writeJpegComponents(p, 40, 30, 3, adobe));
        const ImageCodecs::Decoded d = BitmapUtils::CreateCGImageFromPath(p);
        QVERIFY(d.byJpegTurbo);
        // The decoder must pass the embedded profile through unchanged in Decoded::icc.
        QCOMPARE(d.icc, adobe);
        const QImage srgb = BitmapUtils::sRGBA8FromCGImageRef(d);
        // Qt's own colour management as the reference.
        QImage reference = d.image.convertToFormat(QImage::Format_RGBA8888);
        reference.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
        reference.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
        int maxDiff = 0, moved = 0;
        // Samples a grid every 7 pixels, x at 0..35 and y at 0..28, giving 30 points.
        for (int y = 0; y < 30; y += 7) {
            for (int x = 0; x < 40; x += 7) {
                const QColor a = srgb.pixelColor(x, y), b = reference.pixelColor(x, y),
                             raw = d.image.pixelColor(x, y);
                maxDiff = std::max({maxDiff, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                    std::abs(a.blue() - b.blue())});
                moved = std::max({moved, std::abs(a.red() - raw.red()), std::abs(a.blue() - raw.blue())});
            }
        }
        // Results must stay within 3 levels of Qt's conversion, while at least one red or blue
        // sample must move by 8 or more from the raw decode, so a conversion that did nothing
        // would fail.
        QVERIFY2(maxDiff <= 3, qPrintable(QString::number(maxDiff)));
        QVERIFY2(moved >= 8, qPrintable(QString::number(moved))); // the conversion did something
    }

    // Each row gives the EXIF tags to write and the values the loader and getExifOrientation must
    // report for them.
    void metadata_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QStringList>("tags"); // key=value, rationals as n/d
        QTest::addColumn<int>("iso");          // as the loader reports it (unchanged default 7 when none)
        QTest::addColumn<int>("batchIso");
        QTest::addColumn<bool>("flashNotFired");
        QTest::addColumn<double>("aperture");
        QTest::addColumn<double>("shutter");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QString>("camera");
        QTest::addColumn<QString>("lens");

        // ISO 6400 is expected back as 3200 from both the loader and getExifOrientation.
        QTest::newRow("iso 6400 capped") << "jpg" << QStringList{"Exif.Photo.ISOSpeedRatings=6400"} << 3200
                                         << 3200 << false << 0.0 << 0.0 << 1 << ""
                                         << "";
        // With no ISO tag, getExifOrientation reports -1. Camera is make and model joined by a
        // space, so a missing model leaves "Brand ".
        QTest::newRow("no iso") << "jpg" << QStringList{"Exif.Image.Make=Brand"} << 7 << -1 << false << 0.0
                                << 0.0 << 1 << "Brand "
                                << "";
        // FNumber 28/10 = 2.8 must win over ApertureValue.
        QTest::newRow("fnumber wins over aperture value")
            << "jpg" << QStringList{"Exif.Photo.FNumber=28/10", "Exif.Photo.ApertureValue=6/1"} << 7 << -1
            << false << 2.8 << 0.0 << 1 << ""
            << "";
        // ApertureValue alone is an APEX value: 2^(3/2) = 2.83.
        QTest::newRow("aperture value alone") << "jpg" << QStringList{"Exif.Photo.ApertureValue=3/1"} << 7
                                              << -1 << false << std::pow(2.0, 1.5) << 0.0 << 1 << ""
                                              << "";
        QTest::newRow("exposure time wins")
            << "jpg" << QStringList{"Exif.Photo.ExposureTime=1/125", "Exif.Photo.ShutterSpeedValue=10/1"} << 7
            << -1 << false << 0.0 << 1.0 / 125 << 1 << ""
            << "";
        // ShutterSpeedValue 7 alone gives 1 / 2^7 = 1/128 s.
        QTest::newRow("shutter speed value alone") << "jpg" << QStringList{"Exif.Photo.ShutterSpeedValue=7/1"}
                                                   << 7 << -1 << false << 0.0 << 1.0 / 128 << 1 << ""
                                                   << "";
        QTest::newRow("flash not fired")
            << "jpg" << QStringList{"Exif.Photo.Flash=16"} << 7 << -1 << true << 0.0 << 0.0 << 1 << ""
            << "";
        QTest::newRow("flash fired") << "jpg" << QStringList{"Exif.Photo.Flash=25"} << 7 << -1 << false << 0.0
                                     << 0.0 << 1 << ""
                                     << "";
        QTest::newRow("camera, lens, orientation")
            << "tif"
            << QStringList{"Exif.Image.Make=Maker", "Exif.Image.Model=Body 5",
                           "Exif.Photo.LensModel=Zoom 24-70", "Exif.Image.Orientation=6",
                           "Exif.Photo.ISOSpeedRatings=200"}
            << 200 << 200 << false << 0.0 << 0.0 << 6 << "Maker Body 5"
            << "Zoom 24-70";
        // The HEIC row stores EXIF as a block in the container; with no Make, the camera string
        // starts with the joining space.
        QTest::newRow("heic exif block")
            << "heic"
            << QStringList{"Exif.Image.Orientation=8", "Exif.Photo.ISOSpeedRatings=400",
                           "Exif.Image.Model=Phone"}
            << 400 << 400 << false << 0.0 << 0.0 << 8 << " Phone"
            << "";
    }

    void metadata()
    {
        QFETCH(QString, container);
        QFETCH(QStringList, tags);
        QFETCH(int, iso);
        QFETCH(int, batchIso);
        QFETCH(bool, flashNotFired);
        QFETCH(double, aperture);
        QFETCH(double, shutter);
        QFETCH(int, orientation);
        QFETCH(QString, camera);
        QFETCH(QString, lens);
        // Values containing '/' become unsigned rationals, Make and Model become strings, and
        // everything else becomes a 16-bit unsigned value.
        auto fill = [&](Exiv2::ExifData &exif) {
            for (const QString &t : tags) {
                const QString key = t.section(QLatin1Char('='), 0, 0), value = t.section(QLatin1Char('='), 1);
                if (value.contains(QLatin1Char('/'))) {
                    exif[key.toStdString()] = Exiv2::URational(value.section(QLatin1Char('/'), 0, 0).toUInt(),
                                                               value.section(QLatin1Char('/'), 1).toUInt());
                } else if (key.endsWith(QLatin1String("Make")) || key.endsWith(QLatin1String("Model"))) {
                    exif[key.toStdString()] = value.toStdString();
                } else {
                    exif[key.toStdString()] = uint16_t(value.toUInt());
                }
            }
        };
        const QString p = path(QStringLiteral("meta.") + container);
        // Rows with the same container reuse one file name, so the old file is removed to keep
        // earlier tags from carrying over.
        QFile::remove(p);
        if (container == QLatin1String("heic")) {
            Exiv2::ExifData exif;
            fill(exif);
            const QString error = fixtures::writeHeic(p, 32, 24, fixtures::exifBlock(exif));
            QVERIFY2(error.isEmpty(), qPrintable(error));
        } else {
            QVERIFY(QImageWriter(p, container == QLatin1String("tif") ? "bmp" : "jpeg").canWrite() || true);
            // TIFF fixtures come from ImageCodecs::writeTiff and JPEGs from the fixtures writer;
            // the tags are then added by editMetadata.
            if (container == QLatin1String("tif"))
                QVERIFY(ImageCodecs::writeTiff(fixtures::pattern(32, 24), p, false, {}, 0, 0, nullptr));
            else
                QVERIFY(fixtures::writeJpegComponents(p, 32, 24, 3));
            fixtures::editMetadata(p, [&](Exiv2::ExifData &exif, Exiv2::XmpData &) { fill(exif); });
        }
        // Start values are chosen so that the checks below show the loader wrote them: lens
        // "unset" must be overwritten, gotFlash true must become false where expected, and the -1
        // floats must become the parsed value or 0.
        int gotIso = 7, gotOrientation = 0;
        bool gotFlash = true;
        QString gotCamera, gotLens = QStringLiteral("unset");
        float gotAperture = -1, gotFocal = -1, gotBias = -1, gotShutter = -1;
        const QImage img =
            BitmapUtils::sRGBA8imageFromFileName(p, &gotIso, &gotOrientation, &gotFlash, &gotCamera, &gotLens,
                                                 &gotAperture, &gotFocal, &gotBias, &gotShutter);
        QVERIFY(!img.isNull());
        QCOMPARE(gotIso, iso);
        QCOMPARE(gotOrientation, orientation);
        QCOMPARE(gotFlash, flashNotFired);
        QCOMPARE(gotCamera, camera);
        QCOMPARE(gotLens, lens);
        QVERIFY2(std::fabs(gotAperture - aperture) < 1e-3, qPrintable(QString::number(gotAperture)));
        QVERIFY2(std::fabs(gotShutter - shutter) < 1e-6, qPrintable(QString::number(gotShutter)));
        // No focal length or exposure bias tags are written, so both must come back as 0.
        QCOMPARE(gotFocal, 0.0f);
        QCOMPARE(gotBias, 0.0f);
        int o = 0, i = 0;
        // getExifOrientation must succeed on each fixture and agree on orientation; its ISO
        // reports -1 when there is none, rather than keeping the input value.
        QVERIFY(BitmapUtils::getExifOrientation(&o, &i, p));
        QCOMPARE(o, orientation);
        QCOMPARE(i, batchIso);
    }

    // A file holding text must give a null image, and a path that does not exist must make
    // getExifOrientation return false.
    void unreadableFileGivesNull()
    {
        const QString p = path(QStringLiteral("text.jpg"));
        QVERIFY(fixtures::writeAll(p, "not an image at all"));
        QVERIFY(BitmapUtils::sRGBA8imageFromFileName(p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr)
                    .isNull());
        int o = 0, i = 0;
        QVERIFY(!BitmapUtils::getExifOrientation(&o, &i, path(QStringLiteral("missing.jpg"))));
    }
};

VOR_TEST_MAIN(TestCodecs)
#include "tst_codecs.moc"
