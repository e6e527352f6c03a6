/*
 * Checks the face beautification glue on hand-built inputs: RGB to planar 4:2:0 YUV and back,
 * packed 4:2:2 conversion in place, buffer size arithmetic, the settings record written for the
 * engine, relative levels, and the face rectangle and eye centres derived from eye positions. Each
 * slot builds its own pixels or records and compares exact bytes, or values within a small
 * tolerance. toYuv and faceWithEyes are the shared helpers. The back conversion always gets the
 * unedited YUV next to the edited one, so the tests can show which pixels it writes and which it
 * leaves alone.
 */
#include "platformfixture.h"
#include "vortest.h"

#include "params/parametersbv.h"
#include "platform/sfb/sfbglue.h"

#include <limits>

using namespace platformtest;

namespace {

// Converts an image to planar 4:2:0 YUV and returns an empty vector if either the size query or
// the conversion fails, so a failure shows up as a size mismatch in the caller.
std::vector<uint8_t> toYuv(Image &img, bool blueFirst)
{
    std::size_t bytes = 0;
    if (!SFB_YUV420Size(img.t.width, img.t.height, &bytes))
        return {};
    // Prefilled with 0xEE so that any byte the converter skipped would not match the expected
    // values.
    std::vector<uint8_t> yuv(bytes, 0xEE);
    if (!SFB_RGB888toUYVY_420_P3(&img.t, yuv.data(), blueFirst))
        return {};
    return yuv;
}

// Builds a face whose fields are all zero apart from the two eye centres, so its rectangle,
// landmark pointer and landmark count start empty.
SFB_FACE faceWithEyes(int x1, int y1, int x2, int y2)
{
    SFB_FACE f;
    std::memset(&f, 0, sizeof f);
    f.eye1X = x1;
    f.eye1Y = y1;
    f.eye2X = x2;
    f.eye2Y = y2;
    return f;
}

} // namespace

class TestSfbConvert : public QObject
{
    Q_OBJECT
private slots:
    void redBlock_data()
    {
        QTest::addColumn<bool>("is16");
        QTest::addColumn<int>("samples");
        QTest::addColumn<bool>("blueFirst");
        // With blueFirst set, the pixel is written as (0, 0, 255) into the swapped layout, so
        // every row describes the same pure-red block and shares one set of expected bytes.
        QTest::newRow("8 RGB") << false << 3 << false;
        QTest::newRow("8 BGRA") << false << 4 << true;
        QTest::newRow("16 RGB") << true << 3 << false;
        QTest::newRow("16 BGRA, padded") << true << 4 << true;
    }
    void redBlock()
    {
        QFETCH(bool, is16);
        QFETCH(int, samples);
        QFETCH(bool, blueFirst);
        Image img(2, 2, is16, samples, 8);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                blueFirst ? img.setRgb(x, y, 0, 0, 255) : img.setRgb(x, y, 255, 0, 0);
        const std::vector<uint8_t> yuv = toYuv(img, blueFirst);
        // A 2 x 2 image gives four Y bytes, then one U byte and one V byte: 4 + 1 + 1 = 6.
        QCOMPARE(yuv.size(), std::size_t(6));
        // Pure red is expected as Y 82, U 90 and V 240; indices 0 and 3 are the first and last Y,
        // 4 is U and 5 is V.
        QCOMPARE(int(yuv[0]), 82);
        QCOMPARE(int(yuv[3]), 82);
        QCOMPARE(int(yuv[4]), 90);
        QCOMPARE(int(yuv[5]), 240);
    }

    void chromaFromTheTopLeftPixel()
    {
        // Chroma dimensions round up: (3 + 1) / 2 = 2, so each plane holds 2 x 2 = 4 bytes after
        // the 9 Y bytes, U at 9..12 and V at 13..16.
        Image img(3, 3, false, 3); // odd sizes: 2 x 2 chroma
        img.setRgb(0, 0, 255, 0, 0);
        img.setRgb(1, 0, 0, 0, 255);
        img.setRgb(2, 2, 0, 0, 255);
        const std::vector<uint8_t> yuv = toYuv(img, false);
        QCOMPARE(yuv.size(), std::size_t(9 + 2 * 4));
        // Block (0, 0) covers a red pixel at (0, 0) and a blue one at (1, 0), yet U is red's 90,
        // so chroma is taken from the block's top-left pixel and not averaged.
        QCOMPARE(int(yuv[9 + 0]), 90);   // U of block (0, 0): red pixel
        // Block (1, 1) is index 1 * 2 + 1 = 3 in the 2-wide plane and covers only pixel (2, 2).
        QCOMPARE(int(yuv[9 + 3]), 240);  // U of block (1, 1): blue pixel at (2, 2)
        QCOMPARE(int(yuv[13 + 0]), 240); // V of block (0, 0)
        // Index 1 is the Y of pixel (1, 0), which is blue.
        QCOMPARE(int(yuv[1]), 41);       // Y of blue
    }

    void roundTripChangesEveryPixelFromRowSix()
    {
        // A horizontal grey ramp: v = x * 250 / 32 runs from 0 at x = 0 to 250 at x = 32, the same
        // in every row.
        Image img(33, 21, false, 3, 5);
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 33; ++x) {
                const int v = (x * 250) / 32;
                img.setRgb(x, y, v, v, v);
            }
        const std::vector<uint8_t> unedited = toYuv(img, false);
        std::vector<uint8_t> edited = unedited;
        // The Y plane comes first and holds 33 * 21 = 693 bytes, so this loop touches only luma
        // and leaves chroma equal to the unedited copy.
        for (std::size_t i = 0; i < 33 * 21; ++i)
            edited[i] = uint8_t(edited[i] + 1); // every Y changed
        Image out(33, 21, false, 3, 5);
        // Prefilling the output with 7 makes any byte the back conversion does not write visible.
        std::memset(out.t.data, 7, out.bytes.size());
        QVERIFY(SFB_UYVY_420_P3toRGB888(&out.t, edited.data(), false, unedited.data()));
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 33; ++x)
                for (int c = 0; c < 3; ++c) {
                    // Rows 0 to 5 are never written by the back conversion, even though their Y
                    // changed too.
                    if (y < 6) {
                        QCOMPARE(out.get(x, y, c), 7);
                        continue;
                    }
                    const int v = (x * 250) / 32;
                    // Raising Y by one moves each channel by about one step, so a tolerance of 2
                    // covers the edit plus rounding in both directions.
                    QVERIFY2(std::abs(out.get(x, y, c) - v) <= 2, qPrintable(QString("%1,%2").arg(x).arg(y)));
                }
        // stride * 7 - 1 is the last byte of row 6, a row that is written; it still holds 7, so
        // the conversion leaves bytes past the pixels alone.
        QCOMPARE(out.bytes[std::size_t(out.t.stride) * 7 - 1], uint8_t(7)); // row padding untouched
    }

    void unchangedPixelsAreNotWritten()
    {
        // A 16-bit image with no row edits: YUV and the unedited YUV passed to the back conversion
        // are the same buffer.
        Image img(4, 8, true, 3);
        img.fillPattern();
        for (int i = 0; i < 4 * 8 * 3; ++i)
            img.bytes[std::size_t(i) * 2] = 0x11; // low bytes a 16-bit write would clear
        const std::vector<uint8_t> yuv = toYuv(img, false);
        const std::vector<uint8_t> before = img.bytes;
        // Passing identical edited and unedited YUV makes every pixel count as unchanged, so the
        // byte comparison below shows that no pixel, not even a rounded 16-bit one, is rewritten.
        QVERIFY(SFB_UYVY_420_P3toRGB888(&img.t, yuv.data(), false, yuv.data()));
        QVERIFY(img.bytes == before);
    }

    void sixRowImageUnchanged()
    {
        // Six rows lie wholly in the band of rows 0 to 5 that the back conversion never writes.
        Image img(16, 6, false, 4);
        img.fillPattern();
        std::vector<uint8_t> yuv = toYuv(img, false);
        const std::vector<uint8_t> unedited = yuv;
        // Zeroing every YUV byte makes every pixel differ from the unedited copy, so an unchanged
        // image here comes from the row limit and not from the unchanged-pixel test.
        std::fill(yuv.begin(), yuv.end(), 0);
        const std::vector<uint8_t> before = img.bytes;
        QVERIFY(SFB_UYVY_420_P3toRGB888(&img.t, yuv.data(), false, unedited.data()));
        QVERIFY(img.bytes == before);
    }

    void sizesCheckedForOverflow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<qint64>("chroma");
        // Chroma size is ceil(width / 2) * ceil(height / 2): 1 x 1 gives 1 * 1 = 1 and 5 x 3 gives
        // 3 * 2 = 6; zero or negative sizes give -1.
        QTest::newRow("1 x 1") << 1 << 1 << qint64(1);
        QTest::newRow("5 x 3") << 5 << 3 << qint64(6);
        QTest::newRow("0 x 3") << 0 << 3 << qint64(-1);
        QTest::newRow("negative") << -4 << 3 << qint64(-1);
        // For INT_MAX both halves round up to 2^30 = 1073741824, and their product 2^60 only fits
        // because the size is computed in 64 bits.
        QTest::newRow("largest") << std::numeric_limits<int>::max() << std::numeric_limits<int>::max()
                                 << qint64(1073741824LL) * 1073741824LL;
    }
    void sizesCheckedForOverflow()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(qint64, chroma);
        QCOMPARE(qint64(SFB_GetChromaSize420(width, height)), chroma);
        std::size_t bytes = 0;
        // The size query succeeds only for a positive chroma size, and the total is then width *
        // height + 2 * chroma, one Y plane plus a U and a V plane.
        QCOMPARE(SFB_YUV420Size(width, height, &bytes), chroma > 0);
        if (chroma > 0)
            QCOMPARE(quint64(bytes), quint64(width) * quint64(height) + 2 * quint64(chroma));
    }

    void packed422_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<bool>("blueFirst");
        QTest::newRow("even RGB") << 4 << false << false;
        QTest::newRow("odd BGRA") << 5 << true << true;
        QTest::newRow("one pixel RGBA") << 1 << true << false;
    }
    void packed422()
    {
        QFETCH(int, width);
        QFETCH(bool, alpha);
        QFETCH(bool, blueFirst);
        // Three spare bytes per row so that the conversions must honour the stride and not assume
        // packed rows.
        const int bpp = alpha ? 4 : 3, stride = width * bpp + 3, height = 3;
        std::vector<uint8_t> pixels(std::size_t(stride) * height, 0);
        auto set = [&](int x, int y, int r, int g, int b) {
            uint8_t *p = &pixels[std::size_t(y) * stride + std::size_t(x) * bpp];
            p[blueFirst ? 2 : 0] = uint8_t(r);
            p[1] = uint8_t(g);
            p[blueFirst ? 0 : 2] = uint8_t(b);
        };
        // Each row is one grey level, 100 + 20 * y, so rows 1 and 2 must survive the round trip;
        // row 0 also holds the red pixel.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                set(x, y, 100 + 20 * y, 100 + 20 * y, 100 + 20 * y);
        set(0, 0, 255, 0, 0);
        std::vector<uint8_t> packed = pixels;
        // Converts in place: the 4:2:2 bytes are written over the RGB pixels of the same buffer,
        // row by row at the same stride.
        QVERIFY(SFB_RGB888toUYVY_422(packed.data(), width, height, stride, blueFirst, alpha));
        // Each pixel pair is laid out U, Y, V, Y, so the first two bytes are the U of the pair
        // holding the red pixel and the red pixel's own Y.
        QCOMPARE(int(packed[0]), 90); // U of the red pixel
        QCOMPARE(int(packed[1]), 82); // its Y
        std::vector<uint8_t> debug = pixels;
        QVERIFY(SFB_RGB888toUYVY_422_DEBUG(debug.data(), width, height, stride, blueFirst, alpha));
        // The DEBUG variant writes its rows back to back with no stride padding; a row holds the
        // width rounded up to even times 2 bytes, e.g. 5 pixels give 6 * 2 = 12 and 1 pixel gives
        // 4.
        const std::size_t row = std::size_t(width + (width & 1)) * 2;
        for (int y = 0; y < height; ++y)
            QVERIFY(std::memcmp(&debug[y * row], &packed[std::size_t(y) * stride], row) == 0);
        // Back to RGB: grey rows come back within 2, alpha opaque.
        QVERIFY(SFB_UYVY_422toRGB888(packed.data(), width, height, stride, blueFirst, alpha, nullptr));
        // Row 0 is skipped because its red pixel shares chroma with a grey neighbour and cannot
        // come back unchanged.
        for (int y = 1; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t *p = &packed[std::size_t(y) * stride + std::size_t(x) * bpp];
                for (int c = 0; c < 3; ++c)
                    QVERIFY(std::abs(int(p[c]) - (100 + 20 * y)) <= 2);
                if (alpha)
                    QCOMPARE(int(p[3]), 255);
            }
        // A stride one byte shorter than a row of pixels must be rejected.
        QVERIFY(!SFB_RGB888toUYVY_422(packed.data(), width, height, width * bpp - 1, blueFirst, alpha));
    }

    void settingsRecordGoldenBytes_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<bool>("relative");
        // Relative levels follow the rule tested in relativeLevels, with 100 as the automatic
        // value: 50% is 127 and gives 100 * 127 / 128 = 99, 75% is 191 and gives 100 + 155 * 63 /
        // 128 = 176.
        QTest::addColumn<int>("expected"); // smoothing level written over an automatic 100
        QTest::newRow("relative 0") << 0 << true << 0;
        QTest::newRow("relative 50% (127)") << 50 << true << 99;
        QTest::newRow("relative 51% (130)") << 51 << true << 102;
        QTest::newRow("relative 75% (191)") << 75 << true << 176;
        QTest::newRow("relative 100% (255)") << 100 << true << 253;
        QTest::newRow("absolute 50%") << 50 << false << 127;
    }
    void settingsRecordGoldenBytes()
    {
        QFETCH(int, percent);
        QFETCH(bool, relative);
        QFETCH(int, expected);
        ParametersBV p;
        p.fbSmoothOn = true;
        p.fbSmooth = percent;
        p.fbSmoothMode = 3;
        p.fbSmoothType = 1;
        p.fbEyeEnhanceOn = false;
        p.fbEyeEnhance = 100;
        p.fbTeethOn = p.fbSkinToningOn = p.fbEyeEnlargeOn = p.fbDeflashOn = p.fbFaceSlimOn = false;
        p.fbEyeCirclesOn = p.fbBlemishOn = false;
        p.fbSkinToningMode = -2;
        p.fbSkinToningType = 9;
        p.colorSkinToning = 0xFF112233;
        p.fbCatchlightOn = true;
        p.fbCatchlight = 50;
        p.fbCatchlightMode = 4;
        p.fbBlushOn = true;
        p.fbBlush = 100;
        p.colorBlush = 0x00445566;
        p.bMascara = true;
        p.iMascara = 20;
        p.iMascaraOption1 = 2;
        p.iMascaraOption2 = 3;
        p.bEyeshadow = false;
        p.iEyeshadow = 90;
        p.iEyeshadowOption = 5;
        p.colorEyeshadow1 = 0x00010203;
        p.colorEyeshadow2 = 0x00040506;
        p.colorEyeshadow3 = 0x00070809;
        p.bLipstick = true;
        p.iLipstick = 10;
        p.colorLipstick = 0x00A0B0C0;
        p.bEyeliner = true;
        p.iEyeliner = 1;
        p.iEyelinerOption = 6;
        p.bLipliner = false;
        p.colorLipliner = 0x00D0E0F0;
        p.fbLipSharpOn = true;
        p.fbLipSharp = 30;
        p.fbLipSharpType = 1;
        _SFB_ENGINE_CFG r;
        // Filling the record with 0x5A shows which bytes SFB_WriteSettings writes; the golden copy
        // starts with the same fill, so any byte not set below must stay 0x5A.
        std::memset(&r, 0x5A, sizeof r);
        // The automatic smoothing level that a relative setting is scaled against.
        r.smoothLevel = 100;
        SFB_WriteSettings(&r, &p, relative);
        QByteArray g(136, '\x5A');
        auto put = [&g](int offset, int32_t v) { std::memcpy(g.data() + offset, &v, 4); };
        auto rgb = [&g](int offset, int a, int b, int c) {
            g[offset] = char(a);
            g[offset + 1] = char(b);
            g[offset + 2] = char(c);
        };
        put(0, expected);
        put(4, 2);
        put(8, 3);
        put(12, relative ? 0 : 0); // switched off
        put(16, 0);
        put(20, 0);
        put(24, 1);
        put(28, 5);
        // The colour 0xFF112233 is expected as bytes 11 22 33: the top byte is dropped, the others
        // stored high to low, and byte 35 keeps the fill.
        rgb(32, 0x11, 0x22, 0x33);
        put(36, 0);
        put(40, 0);
        put(44, 0);
        // Percent levels are expected as value * 255 / 100, truncated: catchlight 50 gives 127
        // here, blush 100 gives 255 at 56, mascara 20 gives 51 at 64, lipstick 10 gives 25 at 96
        // and lip sharpening 30 gives 76 at 120.
        put(48, 127);
        put(52, 4);
        put(56, 255);
        rgb(60, 0x44, 0x55, 0x66);
        put(64, 51);
        put(68, 2);
        put(72, 3);
        // Eyeshadow is switched off, so its level is expected as 0 even though iEyeshadow is 90.
        put(76, 0);
        put(80, 5);
        // The three eyeshadow colours are stored in reverse order: colour 3 at 84, colour 2 at 87,
        // colour 1 at 90, with bytes 93 to 95 left at the fill.
        rgb(84, 7, 8, 9);
        rgb(87, 4, 5, 6);
        rgb(90, 1, 2, 3);
        put(96, 25);
        rgb(100, 0xA0, 0xB0, 0xC0);
        put(104, 2);
        put(108, 6);
        put(112, 0);
        rgb(116, 0xD0, 0xE0, 0xF0);
        put(120, 76);
        put(124, 2);
        put(128, 0);
        put(132, 0);
        const QByteArray actual(reinterpret_cast<const char *>(&r), sizeof r);
        // Compared byte by byte, so a failure names the first wrong offset and both values.
        for (int i = 0; i < 136; ++i)
            QVERIFY2(actual[i] == g[i], qPrintable(QString("byte %1: %2 != %3")
                                                       .arg(i)
                                                       .arg(int(uint8_t(actual[i])))
                                                       .arg(int(uint8_t(g[i])))));
    }

    void relativeLevels_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("automatic");
        QTest::addColumn<int>("expected");
        // The rows fit automatic * level / 128 below 128 and automatic + (255 - automatic) *
        // (level - 128) / 128 from 128 up, truncated: 64 of 100 gives 50, 129 of 100 gives 101,
        // 255 of 100 gives 253 and 255 of 255 stays 255.
        QTest::newRow("0") << 0 << 100 << 0;
        QTest::newRow("128 keeps the kit's value") << 128 << 100 << 100;
        QTest::newRow("128 of 0") << 128 << 0 << 0;
        QTest::newRow("255") << 255 << 100 << 253;
        QTest::newRow("255 of 255") << 255 << 255 << 255;
        QTest::newRow("64") << 64 << 100 << 50;
        QTest::newRow("129") << 129 << 100 << 101;
    }
    void relativeLevels()
    {
        QFETCH(int, level);
        QFETCH(int, automatic);
        QTEST(SFB_RelativeLevel(level, automatic), "expected");
    }

    void defaultSettingsCarryCodesOnly()
    {
        ParametersBV p;
        p.fbSmoothOn = true;
        p.fbSmooth = 100;
        p.fbLipSharpType = 7;
        p.bLipstick = true;
        p.iLipstick = 100;
        p.colorLipstick = 0x00FFFFFF;
        // The default record keeps type codes but not levels or colours: smoothing on at 100 and
        // lipstick on with white still come out as 0, while lip sharpening type 7 is translated to
        // 3.
        const _SFB_ENGINE_CFG r = SFB_DefaultSettings(&p);
        QCOMPARE(r.smoothLevel, 0);
        QCOMPARE(r.lipSharpenType, 3);
        QCOMPARE(r.lipstick, 0);
        QCOMPARE(int(r.lipstickColor[0]), 0);
    }

    void eyeRule()
    {
        // Level eyes 40 apart at (100, 100) and (140, 100) give an 88 x 88 square, 2.2 times the
        // eye distance, centred on the midpoint x of 120 and starting 24 above the eye line, with
        // angle 0.
        SFB_FACE f = faceWithEyes(100, 100, 140, 100);
        SFB_updateFaceRectAndAngle(&f);
        QCOMPARE(f.x, 76);
        QCOMPARE(f.y, 76);
        QCOMPARE(f.w, 88);
        QCOMPARE(f.h, 88);
        QCOMPARE(f.angle, 0);
        SFB_FACE source = faceWithEyes(100, 100, 140, 100);
        source.id = 9;
        source.reserved0 = 5;
        source.landmarkCount = 3;
        SFB_FACE g;
        // Filled with 0xFF so the checks below prove that the target's own fields are overwritten
        // and not merely left at zero.
        std::memset(&g, 0xFF, sizeof g);
        // Only the id and eye centres are taken from the source; the rectangle is recomputed from
        // the eyes, and reserved0, the landmark count and the landmark pointer are cleared even
        // though the source sets some of them.
        SFB_InitFaceWithIdAndEyeCenters(&g, &source);
        QCOMPARE(g.id, 9);
        QCOMPARE(g.w, 88);
        QCOMPARE(g.reserved0, 0);
        QCOMPARE(g.landmarkCount, 0);
        QVERIFY(!g.landmarks);
    }

    void fillEmptyEyeCenters_data()
    {
        QTest::addColumn<int>("landmarks");
        QTest::addColumn<QPoint>("eye1In");
        QTest::addColumn<QPoint>("eye2In");
        QTest::addColumn<QPoint>("eye1");
        QTest::addColumn<QPoint>("eye2");
        // Face rectangle (100, 100, 100, 100); landmarks 12..17 around (130, 140), 18..23 around (170, 140).
        QTest::newRow("both empty, no landmarks")
            << 0 << QPoint() << QPoint() << QPoint(130, 130) << QPoint(170, 130);
        // With only the second eye set, the first is placed from it on the same line, y 120.
        QTest::newRow("first empty, second set")
            << 0 << QPoint() << QPoint(180, 120) << QPoint(134, 120) << QPoint(180, 120);
        QTest::newRow("second empty, first set")
            << 0 << QPoint(120, 125) << QPoint() << QPoint(120, 125) << QPoint(165, 125);
        QTest::newRow("17 landmarks: not enough")
            << 17 << QPoint() << QPoint() << QPoint(130, 130) << QPoint(170, 130);
        // Landmarks 12 to 17 average to (130, 140): x alternates 127 and 133, y cycles 139, 140,
        // 141. They are used only when the count reaches 18, and 18 to 23 only at 24.
        QTest::newRow("18 landmarks: first eye")
            << 18 << QPoint() << QPoint() << QPoint(130, 140) << QPoint(170, 130);
        QTest::newRow("23 landmarks") << 23 << QPoint() << QPoint() << QPoint(130, 140) << QPoint(170, 130);
        QTest::newRow("24 landmarks: both eyes")
            << 24 << QPoint() << QPoint() << QPoint(130, 140) << QPoint(170, 140);
        // A first eye placed from (105, 120) would lie outside the rectangle, and it is left at
        // (0, 0).
        QTest::newRow("outside the rectangle")
            << 0 << QPoint() << QPoint(105, 120) << QPoint() << QPoint(105, 120);
    }
    void fillEmptyEyeCenters()
    {
        QFETCH(int, landmarks);
        QFETCH(QPoint, eye1In);
        QFETCH(QPoint, eye2In);
        QFETCH(QPoint, eye1);
        QFETCH(QPoint, eye2);
        // At least one element, so data() stays valid when no landmarks are asked for; the face
        // then gets a null pointer anyway.
        std::vector<BVX_POINT> points(std::size_t(std::max(landmarks, 1)), BVX_POINT{0, 0});
        for (int i = 12; i < std::min(landmarks, 24); ++i)
            points[std::size_t(i)] = BVX_POINT{(i < 18 ? 130 : 170) + (i % 2 ? 3 : -3), 140 + (i % 3) - 1};
        SFB_FACE f = faceWithEyes(eye1In.x(), eye1In.y(), eye2In.x(), eye2In.y());
        // The rectangle (100, 100, 100, 100) against which the default eye positions in the data
        // rows are placed.
        f.x = f.y = 100;
        f.w = f.h = 100;
        f.landmarks = landmarks ? points.data() : nullptr;
        f.landmarkCount = landmarks;
        SFB_FillEmptyEyeCenters(nullptr, &f, 1);
        QCOMPARE(QPoint(f.eye1X, f.eye1Y), eye1);
        QCOMPARE(QPoint(f.eye2X, f.eye2Y), eye2);
    }
};

VOR_TEST_GUILESS_MAIN(TestSfbConvert)
#include "tst_sfbconvert.moc"
