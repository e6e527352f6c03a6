/*
 * Unit tests for BitmapUtils that check pixel layout, sizes and pass-through behaviour of its
 * orientation, scaling, watermark, engine-buffer, crop and bitmap-context helpers. letters()
 * builds a 3 x 2 image of six distinct colours and spell() reads it back as text, so a turned or
 * mirrored result can be compared as a string such as "da/eb/fc". makeTransfer builds
 * BVXImageTransfer buffers with malloc, and each test frees data[0] itself with free after the
 * call under test. Scaled copies go back through BitmapUtils::deleteTransfer. Most tests are
 * data-driven: each _data slot adds rows that QTest runs through the matching slot.
 */
#include "vortest.h"

#include "fixtures.h"
#include "platform/io/cropsettings.h"
#include "platform/io/savesettings.h"
#include "platform/pipeline/bitmaputils.h"
#include "platform/support/engineloader.h"

#include <cstdlib>
#include <cstring>

namespace {

// 3 x 2 pixels a b c / d e f, each a distinct colour.
QImage letters()
{
    // Pixel i sits at (i % 3, i / 3), so i = 0..2 fill the top row and 3..5 the bottom. Its red is
    // 20 + 40 * i (20, 60, ..., 220), which alone keeps the six colours distinct; for example, i =
    // 5 gives (220, 50, 55).
    QImage img(3, 2, QImage::Format_RGBA8888);
    for (int i = 0; i < 6; ++i)
        img.setPixelColor(i % 3, i / 3, QColor(20 + 40 * i, 200 - 30 * i, 10 * i + 5));
    return img;
}

// The image as letters, rows separated by "/".
QString spell(const QImage &img)
{
    // Each pixel is matched against the six reference colours by exact value after conversion to
    // RGBA8888, so any blending or rounding by the code under test shows up as '?' rather than as
    // a nearby letter.
    const QImage ref = letters();
    QString out;
    for (int y = 0; y < img.height(); ++y) {
        if (y)
            out += QLatin1Char('/');
        for (int x = 0; x < img.width(); ++x) {
            // The default '?' stays when no reference colour matches; the result has height rows
            // of width letters, joined by '/'.
            QChar c = QLatin1Char('?');
            for (int i = 0; i < 6; ++i)
                if (ref.pixel(i % 3, i / 3) == img.convertToFormat(QImage::Format_RGBA8888).pixel(x, y))
                    c = QLatin1Char("abcdef"[i]);
            out += c;
        }
    }
    return out;
}

BVXImageTransfer makeTransfer(int w, int h, int bpp, bool sixteen, unsigned char fill)
{
    // Zero-initialised, so every field not set below, including data slots other than data[0],
    // starts as zero.
    BVXImageTransfer t{};
    t.is16Bit = sixteen;
    t.width = w;
    t.height = h;
    t.bytesPerPixel = bpp;
    // Rows are packed with no padding: stride is exactly width times bytes per pixel, e.g. 10 x 4
    // gives 40.
    t.stride = w * bpp;
    // Only 4 and 8 bytes per pixel count as having alpha, so a 3-byte transfer is one without
    // alpha, as watermarkSkipped uses.
    t.hasAlpha = bpp == 4 || bpp == 8;
    // The whole buffer is filled with one byte value; the caller owns it and must release it with
    // std::free.
    t.data[0] = static_cast<unsigned char *>(std::malloc(size_t(t.stride) * size_t(h)));
    std::memset(t.data[0], fill, size_t(t.stride) * size_t(h));
    return t;
}

} // namespace

class TestBitmapUtils : public QObject
{
    Q_OBJECT
private slots:
    // Rows map each orientation number to the expected spelled result of the 3 x 2 letters image;
    // quarter turns swap width and height, giving three rows of two.
    void scaledImageRepOrientations_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1 unchanged") << 1 << "abc/def";
        QTest::newRow("2 mirror left-right") << 2 << "cba/fed";
        QTest::newRow("3 rotate 180") << 3 << "fed/cba";
        QTest::newRow("4 mirror top-bottom") << 4 << "def/abc";
        QTest::newRow("5 transpose") << 5 << "ad/be/cf";
        QTest::newRow("6 rotate clockwise") << 6 << "da/eb/fc";
        QTest::newRow("7 transverse") << 7 << "fc/eb/da";
        QTest::newRow("8 rotate counter-clockwise") << 8 << "cf/be/ad";
        // A negative orientation is expected to undo the positive one, so -6 gives the same layout
        // as 8 and -8 the same as 6.
        QTest::newRow("-6 inverse of 6") << -6 << "cf/be/ad";
        QTest::newRow("-8 inverse of 8") << -8 << "da/eb/fc";
        // An orientation outside the table is expected to leave the image as it was.
        QTest::newRow("0 unknown") << 0 << "abc/def";
    }

    void scaledImageRepOrientations()
    {
        QFETCH(int, orientation);
        QFETCH(QString, expected);
        // maxDim 1200 is far above 3 x 2, so only the orientation changes the pixels. The last
        // argument selects the depth, and the test expects RGBA8888 for 8 and RGBA64 for 16, with
        // the same letters in both.
        const QImage out = BitmapUtils::scaledImageRep(letters(), orientation, 1200, 8);
        QCOMPARE(out.format(), QImage::Format_RGBA8888);
        QCOMPARE(spell(out), expected);
        const QImage out16 = BitmapUtils::scaledImageRep(letters(), orientation, 1200, 16);
        QCOMPARE(out16.format(), QImage::Format_RGBA64);
        QCOMPARE(spell(out16), expected);
    }

    void inverseOrientationTurnsBack()
    {
        for (int o = 2; o <= 8; ++o) {
            QImage img = letters();
            // Applying orientations 2..8 with false and then with true must bring the letters back
            // to the start; orientation 1 is left out since it changes nothing.
            BitmapUtils::bitmapExifCompensated(img, o, false);
            BitmapUtils::bitmapExifCompensated(img, o, true);
            QCOMPARE(spell(img), QStringLiteral("abc/def"));
        }
    }

    // The expected sizes follow a pattern. 2400 x 1800 is halved so its long side meets maxDim.
    // Fitting 6000 x 1000 the same way would give 1200 x 200, so instead it keeps its shorter side
    // at 600 (half of maxDim), a scale of 0.6, giving 3600 x 600. 5000 x 400 is kept as is, since
    // holding 600 on its short side would mean enlarging.
    void scaledImageRepSizes_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("maxDim");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("long strip keeps shorter side at half")
            << QSize(6000, 1000) << 1 << 1200 << QSize(3600, 600);
        QTest::newRow("fits") << QSize(800, 600) << 1 << 1200 << QSize(800, 600);
        QTest::newRow("plain fit") << QSize(2400, 1800) << 1 << 1200 << QSize(1200, 900);
        // Orientation 6 turns the image, so the 1200 x 900 fit is reported as 900 x 1200.
        QTest::newRow("turned") << QSize(2400, 1800) << 6 << 1200 << QSize(900, 1200);
        QTest::newRow("never enlarged") << QSize(5000, 400) << 1 << 1200 << QSize(5000, 400);
    }

    void scaledImageRepSizes()
    {
        QFETCH(QSize, source);
        QFETCH(int, orientation);
        QFETCH(int, maxDim);
        QFETCH(QSize, expected);
        QImage src(source, QImage::Format_RGBA8888);
        src.fill(Qt::gray);
        QCOMPARE(BitmapUtils::scaledImageRep(src, orientation, maxDim, 8).size(), expected);
    }

    // The smooth scale gives Qt's own bytes, whether the bitmap is opaque (scaled without Qt's
    // premultiplied copy) or not.
    void scaledImageRepPixelsAreQtsSmoothScale_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<int>("maxDim");
        QTest::addColumn<bool>("translucent");
        QTest::newRow("down by 5") << QSize(1500, 1000) << 300 << false;
        QTest::newRow("down by less than 2") << QSize(601, 401) << 500 << false;
        QTest::newRow("one pixel less") << QSize(640, 480) << 639 << false;
        QTest::newRow("portrait, odd sizes") << QSize(333, 777) << 250 << false;
        QTest::newRow("translucent pixels") << QSize(600, 400) << 120 << true;
    }

    void scaledImageRepPixelsAreQtsSmoothScale()
    {
        QFETCH(QSize, source);
        QFETCH(int, maxDim);
        QFETCH(bool, translucent);
        // Fills the image with deterministic pseudo-random bytes, so the smooth-scale comparison
        // covers varied content and gives the same input on every run.
        QImage src(source, QImage::Format_RGBA8888);
        uint32_t seed = 12345;
        for (int y = 0; y < src.height(); ++y) {
            uchar *row = src.scanLine(y);
            for (int x = 0; x < src.width(); ++x) {
                for (int c = 0; c < 4; ++c) {
                    // Each channel takes the top byte of the 32-bit state after one step of a
                    // linear congruential generator.
                    seed = seed * 1664525u + 1013904223u;
                    row[4 * x + c] = uchar(seed >> 24);
                }
                // Opaque rows set alpha to 255 everywhere; translucent rows keep the random alpha
                // only where (x + y) is a multiple of 3.
                if (!translucent || (x + y) % 3)
                    row[4 * x + 3] = 255;
            }
        }
        const QImage out = BitmapUtils::scaledImageRep(src, 1, maxDim, 8);
        QCOMPARE(out.format(), QImage::Format_RGBA8888);
        // Qt's own smooth scale to the same output size is the reference, and the test requires
        // byte equality with it, not closeness.
        const QImage qt = src.scaled(out.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGBA8888);
        QCOMPARE(out, qt);
    }

    void allocScaledTransferHeight_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<int>("toWidth");
        QTest::addColumn<int>("height");
        // Scaling 300 x 200 to width 100 gives height 200 * 100 / 300 = 66.67, which is expected
        // truncated to 66.
        QTest::newRow("proportional") << QSize(300, 200) << 150 << 100;
        QTest::newRow("truncated") << QSize(300, 200) << 100 << 66;
        // 3 * 100 / 1000 = 0.3 truncates to 0 rows, so no transfer is expected and nothing needs
        // deleting.
        QTest::newRow("less than a row: no copy") << QSize(1000, 3) << 100 << 0;
    }

    void allocScaledTransferHeight()
    {
        QFETCH(QSize, source);
        QFETCH(int, toWidth);
        QFETCH(int, height);
        BVXImageTransfer t = makeTransfer(source.width(), source.height(), 4, false, 200);
        BVXImageTransfer *scaled = BitmapUtils::allocScaledTransfer(&t, toWidth);
        if (height == 0) {
            QVERIFY(!scaled);
            // Only the source buffer is freed on this path, since no scaled transfer exists.
            std::free(t.data[0]);
            return;
        }
        QVERIFY(scaled);
        QCOMPARE(scaled->width, toWidth);
        QCOMPARE(scaled->height, height);
        QCOMPARE(scaled->stride, toWidth * 4);
        // The source is filled with 200 throughout, so a uniform scale must still give 200 in the
        // first byte, and the scaled buffer must be a new allocation.
        QCOMPARE(int(scaled->data[0][0]), 200);
        QVERIFY(scaled->data[0] != t.data[0]);
        BitmapUtils::deleteTransfer(scaled);
        std::free(t.data[0]);
    }

    void watermark_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("markAlpha");
        QTest::addColumn<int>("cornerRed"); // in the bitmap's own sample range
        QTest::addColumn<int>("cornerAlpha");
        // An opaque white mark over black: full strength; 16-bit samples reach 65535 (mark x 257).
        QTest::newRow("8-bit rgba opaque") << int(QImage::Format_RGBA8888) << 255 << 255 << 255;
        QTest::newRow("8-bit rgb (3 samples) opaque") << int(QImage::Format_RGB888) << 255 << 255 << -1;
        QTest::newRow("16-bit rgba opaque") << int(QImage::Format_RGBA64) << 255 << 65535 << 65535;
        // Half transparent: w = 128 * 100 / 255 = 50.
        QTest::newRow("8-bit half") << int(QImage::Format_RGBA8888) << 128 << 127 << 255;
        QTest::newRow("16-bit half") << int(QImage::Format_RGBA64) << 128 << 32767 << 65535;
    }

    void watermark()
    {
        QFETCH(int, format);
        QFETCH(int, markAlpha);
        QFETCH(int, cornerRed);
        QFETCH(int, cornerAlpha);
        // The background is opaque black, so any red read back comes from the mark alone.
        QImage bitmap(90, 60, QImage::Format(format));
        bitmap.fill(QColor(0, 0, 0, 255));
        // A square white mark: relatively narrower than the bitmap, so its height becomes 20.
        BVXImageTransfer mark = makeTransfer(10, 10, 4, false, 255);
        // Sets the alpha byte of each of the mark's 100 pixels, leaving its colour bytes at 255
        // (white).
        for (int i = 0; i < 100; ++i)
            mark.data[0][i * 4 + 3] = uchar(markAlpha);
        BitmapUtils::applyWatermark(&mark, bitmap);
        std::free(mark.data[0]);
        // Reads the red sample of pixel (x, y): the first uint16 of four in 64-bit rows, otherwise
        // the first byte of 3 or 4 bytes per pixel.
        auto red = [&](int x, int y) {
            if (bitmap.depth() == 64)
                return int(reinterpret_cast<const uint16_t *>(bitmap.constScanLine(y))[x * 4]);
            return int(bitmap.constScanLine(y)[x * (bitmap.depth() == 24 ? 3 : 4)]);
        };
        // The mark must end at the bitmap's bottom-right pixel (89, 59) and start at (70, 40),
        // covering 20 x 20 pixels in the corner. At half strength w = 50, red is 255 * 50 / 100 =
        // 127 for 8-bit and 65535 * 50 / 100 = 32767 for 16-bit.
        QCOMPARE(red(89, 59), cornerRed);
        QCOMPARE(red(70, 40), cornerRed); // the mark's top-left corner
        QCOMPARE(red(69, 40), 0);         // left of it
        QCOMPARE(red(70, 39), 0);         // above it
        QCOMPARE(red(0, 0), 0);
        // -1 marks the RGB888 row, which has no alpha sample to read.
        if (cornerAlpha >= 0) {
            const int a = bitmap.depth() == 64
                              ? int(reinterpret_cast<const uint16_t *>(bitmap.constScanLine(59))[89 * 4 + 3])
                              : int(bitmap.constScanLine(59)[89 * 4 + 3]);
            QCOMPARE(a, cornerAlpha);
        }
    }

    // Two cases where applyWatermark must leave the bitmap byte-identical. The first is a mark
    // with 3 bytes per pixel. The second is a 400 x 10 mark over a 1 x 1 bitmap, which scaled to
    // width 1 would have less than one row.
    void watermarkSkipped_data()
    {
        QTest::addColumn<QSize>("bitmap");
        QTest::addColumn<int>("bytesPerPixel");
        QTest::newRow("mark without alpha") << QSize(90, 60) << 3;
        QTest::newRow("bitmap too small for a one-row mark") << QSize(1, 1) << 4;
    }

    void watermarkSkipped()
    {
        QFETCH(QSize, bitmap);
        QFETCH(int, bytesPerPixel);
        QImage img(bitmap, QImage::Format_RGBA8888);
        img.fill(Qt::black);
        const QImage before = img;
        BVXImageTransfer mark = makeTransfer(400, 10, bytesPerPixel, false, 255);
        BitmapUtils::applyWatermark(&mark, img);
        std::free(mark.data[0]);
        QCOMPARE(img, before);
    }

    // Each Qt format maps to the engine format number expected in BVXIMAGE.format; formats not
    // listed are not checked here.
    void fillBVXIMAGEFormats_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("engineFormat");
        QTest::newRow("rgb8") << int(QImage::Format_RGB888) << 1;
        QTest::newRow("rgba8") << int(QImage::Format_RGBA8888) << 2;
        QTest::newRow("rgba16") << int(QImage::Format_RGBA64) << 7;
    }

    void fillBVXIMAGEFormats()
    {
        QFETCH(int, format);
        QFETCH(int, engineFormat);
        QImage img(5, 4, QImage::Format(format));
        BVXIMAGE e{};
        BitmapUtils::fillBVXIMAGE(&e, img);
        QCOMPARE(e.format, engineFormat);
        QCOMPARE(e.width, 5);
        QCOMPARE(e.height, 4);
        QCOMPARE(e.stride, int(img.bytesPerLine()));
        // fillBVXIMAGE must point at the image's own pixel memory and carry its row stride, rather
        // than copying the pixels.
        QCOMPARE(e.data, static_cast<void *>(img.bits()));
    }

    // An upper-case ".JPG" must not count as raw, while a path without any extension must.
    void isRaw_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("raw");
        QTest::newRow("jpeg upper case") << "/x/IMG.JPG" << false;
        QTest::newRow("heic") << "/x/a.heic" << false;
        QTest::newRow("dng") << "/x/a.dng" << true;
        QTest::newRow("no extension") << "/x/a" << true;
    }

    void isRaw()
    {
        QFETCH(QString, path);
        QFETCH(bool, raw);
        QCOMPARE(BitmapUtils::isRaw(path), raw);
    }

    // Each row gives flips and a crop angle in degrees with the expected letters. 90 degrees is
    // expected to match orientation 6, 270 to match orientation 8, and 90 with flipX to give the
    // transpose of orientation 5.
    void flipRotateFollowsCropGeometry_data()
    {
        QTest::addColumn<bool>("flipX");
        QTest::addColumn<bool>("flipY");
        QTest::addColumn<float>("alpha");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << false << false << 0.0f << "abc/def";
        QTest::newRow("quarter turn") << false << false << 90.0f << "da/eb/fc";
        QTest::newRow("half turn") << false << false << 180.0f << "fed/cba";
        QTest::newRow("three quarters") << false << false << 270.0f << "cf/be/ad";
        QTest::newRow("mirror x") << true << false << 0.0f << "cba/fed";
        QTest::newRow("mirror y") << false << true << 0.0f << "def/abc";
        QTest::newRow("quarter turn then mirror x") << true << false << 90.0f << "ad/be/cf";
    }

    void flipRotateFollowsCropGeometry()
    {
        QFETCH(bool, flipX);
        QFETCH(bool, flipY);
        QFETCH(float, alpha);
        QFETCH(QString, expected);
        PlatformCropSettings crop;
        crop.setBFlipX(flipX);
        crop.setBFlipY(flipY);
        crop.setCrop_alpha(alpha);
        SaveSettings save;
        // With bResize false no resizing is expected, so the output holds exactly the six letters
        // in their new layout.
        save.depth = 2;
        save.bResize = false;
        const QImage out =
            BitmapUtils::createFlipRotated90(letters(), crop, save, QColorSpace(QColorSpace::SRgb));
        QCOMPARE(spell(out), expected);
        // The whole output step keeps a full crop as the turned copy.
        QCOMPARE(spell(BitmapUtils::createCropRotatedBitmapImageRep(letters(), crop, save, QColorSpace())),
                 expected);
    }

    // The crop centre is carried through the quarter turns: the cropped region shows the same
    // part of the picture whatever the turn.
    void cropCentreSurvivesTurns_data()
    {
        QTest::addColumn<float>("alpha");
        QTest::addColumn<bool>("flipX");
        QTest::newRow("no turn") << 0.0f << false;
        QTest::newRow("quarter") << 90.0f << false;
        QTest::newRow("three quarters") << 270.0f << false;
        QTest::newRow("quarter with mirror") << 90.0f << true;
    }

    void cropCentreSurvivesTurns()
    {
        QFETCH(float, alpha);
        QFETCH(bool, flipX);
        // A 200 x 100 image, black with a red square around (150, 25).
        QImage src(200, 100, QImage::Format_RGBA8888);
        src.fill(Qt::black);
        for (int y = 15; y < 35; ++y)
            for (int x = 140; x < 160; ++x)
                src.setPixelColor(x, y, Qt::red);
        // The crop is given in the unturned image's units and follows it through the turn.
        PlatformCropSettings c2;
        c2.setCrop_alpha(alpha);
        c2.setBFlipX(flipX);
        // The centre is 150 / 200 = 0.75 across and 25 / 100 = 0.25 down, which lies on the red
        // square spanning x 140..159 and y 15..34.
        c2.setCrop_center_x(float(150.0 / 200));
        c2.setCrop_center_y(float(25.0 / 100));
        // A width of 0.1 of 200 and a height of 0.2 of 100 both come to 20 pixels, matching the 20
        // x 20 size checked at the end whatever the turn.
        c2.setCrop_w(0.1f);
        c2.setCrop_h(0.2f);
        SaveSettings save;
        save.depth = 0;
        save.bResize = false;
        const QImage out = BitmapUtils::createCropRotatedBitmapImageRep(src, c2, save, QColorSpace());
        QVERIFY(!out.isNull());
        // The centre pixel must be red with little green, showing that the crop followed the turn
        // to the same part of the picture.
        const QColor centre = out.pixelColor(out.width() / 2, out.height() / 2);
        QVERIFY2(centre.red() > 200 && centre.green() < 50, qPrintable(centre.name()));
        QCOMPARE(out.size(), QSize(20, 20));
    }

    // Needs the engine library loadable from EngineLoader::binFolder(); otherwise the test fails
    // with the loader's error text.
    void resizeAndSharpenThroughEngine()
    {
        DynamicLibrary lib;
        BVXEngineEntries entries;
        QString error;
        QVERIFY2(EngineLoader::loadEngine(EngineLoader::binFolder(), lib, entries, &error),
                 qPrintable(error));
        QImage img(400, 300, QImage::Format_RGBA8888);
        img.fill(QColor(100, 120, 140));
        SaveSettings save;
        save.bResize = true;
        save.iResizeMode = 7; // fit into the box
        save.iCustomW = 100;
        save.iCustomH = 50;
        save.bSharpen = true;
        save.iSharpen = 20;
        BitmapUtils::applyBVXResizeAndSharp(img, save, &entries);
        // Fitting 400 x 300 into 100 x 50 scales by min(100 / 400, 50 / 300) = 1/6, giving 66.67 x
        // 50, with the width expected truncated to 66.
        QCOMPARE(img.size(), QSize(66, 50));
        // Without the engine entries nothing changes.
        QImage other(400, 300, QImage::Format_RGBA8888);
        other.fill(Qt::white);
        // A null entries pointer must skip both resize and sharpen, leaving the size unchanged.
        BitmapUtils::applyBVXResizeAndSharp(other, save, nullptr);
        QCOMPARE(other.size(), QSize(400, 300));
    }

    // CreateARGBBitmapContext must return a null image when given no memory or when the row length
    // is too small, and otherwise wrap the caller's memory.
    void bitmapContexts()
    {
        QImage none = BitmapUtils::CreateARGBBitmapContext(QSize(4, 4), QColorSpace(), nullptr, 8, 16);
        QVERIFY(none.isNull());
        std::vector<uchar> memory(4 * 4 * 8);
        // The buffer of 4 * 4 * 8 = 128 bytes holds four 32-byte rows for the 16-bit case below.
        QImage small = BitmapUtils::CreateARGBBitmapContext(QSize(4, 4), QColorSpace(), memory.data(), 8, 8);
        QVERIFY(small.isNull()); // rows shorter than the width needs
        QImage ok = BitmapUtils::CreateARGBBitmapContext(QSize(4, 4), QColorSpace(), memory.data(), 16, 32);
        QVERIFY(!ok.isNull());
        QCOMPARE(ok.format(), QImage::Format_RGBA64_Premultiplied);
        // The image must share the caller's buffer rather than copy it, so memory has to outlive
        // ok.
        QCOMPARE(static_cast<const void *>(ok.constBits()), static_cast<const void *>(memory.data()));
    }
};

VOR_TEST_MAIN(TestBitmapUtils)
#include "tst_bitmaputils.moc"
