/*
 * Checks the precalc layer's engine-facing helpers against the engine and red-eye libraries that
 * the platform fixture loads. setBVV7Param is pinned in two ways: byte for byte against a
 * hand-built 804-byte record, and case by case for the exposure, opacity, dynamic-range and
 * contrast rules. Further tests cover the pixel-format codes chosen from a transfer record and
 * red-eye detection and correction on blue-first 16-bit RGBA. They also cover the engine
 * correction, which needs a precalculated analysis, the clamped per-channel delta, the 8/16-bit
 * buffer conversions and the 3D LUT calls.
 */
#include "platformfixture.h"
#include "vortest.h"

#include "params/parametersbv.h"
#include "platform/lut3d/lut3d.h"
#include "platform/precalc/enginecalls.h"
#include "platform/precalc/precalcparams.h"

#include <cstdlib>

using namespace platformtest;

namespace {

// Writes the raw bytes of value at offset with memcpy, so no alignment is needed; the caller must
// keep offset + sizeof(T) inside bytes.
template <typename T> void put(QByteArray &bytes, int offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// A layer whose every engine field has its own value.
ParametersBV distinctLayer()
{
    // Starts from a default layer, then gives each field the record carries a value unlike its
    // neighbours, so a field written at the wrong offset shows up as a byte mismatch.
    ParametersBV p;
    p.tintOn = 1;
    p.tintMethod = 2;
    p.tintScale = 0.75f;
    p.iBlackEnhance = 3;
    p.TCCOn = 1;
    p.TCC = 4;
    p.exposureOn = 1;
    p.ASSOn = 0;
    // Strength 55 is what the golden record expects at offset 28.
    p.strength = 55;
    p.contrastOn = 1;
    p.contrastMode = 5;
    // Reaches the record as the integer -25 at offset 40, so contrast is scaled by 100 on the way
    // in.
    p.contrast = -0.25f;
    p.skinDepthOn = true;
    p.skinDepthBias = 6;
    // Appears as the float 0.4 at offset 48, so this percentage is divided by 100.
    p.skinDepth = 40;
    p.iHighlightPreservation = 7;
    p.bHighlightPreservation = true;
    p.shrp_scal_1 = 1.25f;
    p.bFAE = true;
    p.aggressive = 8;
    p.governor = 9;
    p.skinToneCorrectionOn = 1;
    p.skinToneScale = 0.5f;
    p.lightDiffusionOn = 1;
    // Appears as 0.3f at offset 96, again divided by 100.
    p.iLightDiffusion = 30;
    // Mode 0 gives 1 at offset 100, the iDynamicRange slot; the rules test shows that mode 2
    // clears it.
    p.iDynamicRangeMode = 0;
    p.DCFOn = 1;
    p.DCF = 11;
    // Appears as 0.6f at offset 112.
    p.iFidelity = 60;
    p.iLocalContrast = 12;
    p.MinStrength = 13;
    p.iSkintoneStrengthExposure = 14;
    p.bSelectiveColor = true;
    // Fills 0x3C here and 0xC3 below tell the two 224-byte selective-colour blocks apart, so
    // swapping them fails the comparison.
    std::memset(&p.selectiveColor, 0x3C, sizeof p.selectiveColor);
    p.bSelectiveColor2 = true;
    std::memset(&p.selectiveColor2, 0xC3, sizeof p.selectiveColor2);
    p.noiseRemovalOn = 1;
    p.presetNumber = 15;
    p.noiseStrength = 16;
    p.noiseDetail = 17;
    p.dp2_iDensity = 18;
    p.dp2_iDeltaR = 19;
    p.dp2_iDeltaG = 20;
    p.dp2_iDeltaB = 21;
    p.dp2_fGamma = 2.2f;
    p.dp2_iContrast = 22;
    p.dp2_iSaturation = 23;
    p.dp2_mode = 24;
    p.dp2_bAuto = true;
    p.dp2_bEnable = true;
    // Opacity 100 is what makes offset 0 (iDoBV) equal 1; the rules test shows that opacity 0
    // clears it.
    p.bvOpacity = 100;
    // Fields the engine record never carries.
    p.sharpenOn = 1;
    p.bLocalContrast = true;
    return p;
}

// Serialises p through setBVV7Param and returns a copy of the raw BVXPARAM bytes.
QByteArray recordBytes(const ParametersBV &p)
{
    BVXPARAM r;
    // Pre-filling with 0x77 means any byte setBVV7Param leaves unwritten, such as offsets 60 or
    // 120 that the golden record holds at zero, fails the comparison; the function must therefore
    // clear the whole record.
    std::memset(&r, 0x77, sizeof r);
    setBVV7Param(&r, &p);
    return QByteArray(reinterpret_cast<const char *>(&r), sizeof r);
}

} // namespace

class TestEngineCalls : public PlatformTest
{
    Q_OBJECT
private slots:

    // The expected record is built from distinctLayer's values; every byte not put below stays
    // zero.
    void parameterRecordGoldenBytes()
    {
        QByteArray g(804, '\0');
        put<int32_t>(g, 0, 1);
        put<int32_t>(g, 4, 1);
        put<int32_t>(g, 8, 2);
        put<float>(g, 12, 0.75f);
        put<int32_t>(g, 16, 3);
        put<int32_t>(g, 20, 1);
        put<int32_t>(g, 24, 4);
        put<int32_t>(g, 28, 55);
        put<int32_t>(g, 32, 1);
        put<int32_t>(g, 36, 5);
        put<int32_t>(g, 40, -25);
        put<int32_t>(g, 44, 6);
        put<float>(g, 48, 0.4f);
        put<int32_t>(g, 52, 7);
        put<int32_t>(g, 56, 1);
        put<float>(g, 64, 1.25f);
        put<int32_t>(g, 72, 1);
        put<int32_t>(g, 76, 8);
        put<int32_t>(g, 80, 9);
        put<int32_t>(g, 84, 1);
        put<float>(g, 88, 0.5f);
        put<int32_t>(g, 92, 1);
        put<float>(g, 96, 0.3f);
        put<int32_t>(g, 100, 1);
        put<int32_t>(g, 104, 1);
        put<int32_t>(g, 108, 11);
        put<float>(g, 112, 0.6f);
        put<int32_t>(g, 116, 12);
        put<int32_t>(g, 124, 13);
        put<int32_t>(g, 136, 14);
        put<int32_t>(g, 156, 1);
        // The first selective-colour block fills 160..383, and offset 384 holds the second block's
        // switch.
        std::memset(g.data() + 160, 0x3C, 224);
        put<int32_t>(g, 384, 1);
        std::memset(g.data() + 388, 0xC3, 224);
        put<int32_t>(g, 744, 1);
        put<int32_t>(g, 748, 15);
        put<int32_t>(g, 752, 16);
        put<int32_t>(g, 756, 17);
        put<int32_t>(g, 764, 18);
        put<int32_t>(g, 768, 19);
        put<int32_t>(g, 772, 20);
        put<int32_t>(g, 776, 21);
        put<float>(g, 780, 2.2f);
        put<int32_t>(g, 784, 22);
        put<int32_t>(g, 788, 23);
        put<int32_t>(g, 792, 24);
        put<int32_t>(g, 796, 1);
        put<int32_t>(g, 800, 1);
        const QByteArray actual = recordBytes(distinctLayer());
        // QVERIFY2 stops at the first mismatch, and its message names that byte's offset.
        for (int i = 0; i < 804; ++i)
            QVERIFY2(actual[i] == g[i], qPrintable(QString("byte %1").arg(i)));
    }

    // Each column after contrast names a record field by byte offset: 0 iDoBV, 28 iStrength, 40
    // iContrast, 68 iAutoStrength, 100 iDynamicRange.
    void parameterRecordRules_data()
    {
        QTest::addColumn<int>("exposureOn");
        QTest::addColumn<int>("assOn");
        QTest::addColumn<int>("contrastOn");
        QTest::addColumn<int>("opacity");
        QTest::addColumn<int>("rangeMode");
        QTest::addColumn<float>("contrast");
        QTest::addColumn<int>("at0");
        QTest::addColumn<int>("at28");
        QTest::addColumn<int>("at40");
        QTest::addColumn<int>("at68");
        QTest::addColumn<int>("at100");
        // Manual exposure copies strength 55 into iStrength, and iAutoStrength stays 0.
        QTest::newRow("manual exposure") << 1 << 0 << 0 << 100 << 0 << 0.5f << 1 << 55 << 50 << 0 << 1;
        // With ASSOn the engine picks the strength: iStrength is 0 and iAutoStrength is 1.
        QTest::newRow("automatic exposure") << 1 << 1 << 0 << 100 << 0 << 0.5f << 1 << 0 << 50 << 1 << 1;
        // Exposure off zeroes both strength fields, even though ASSOn is set.
        QTest::newRow("exposure off") << 0 << 1 << 1 << 100 << 0 << 0.5f << 1 << 0 << 50 << 0 << 1;
        // Opacity 0 clears only iDoBV; the other fields keep their values.
        QTest::newRow("opacity 0") << 1 << 0 << 0 << 0 << 0 << 0.5f << 0 << 55 << 50 << 0 << 1;
        // Range mode 2 clears iDynamicRange.
        QTest::newRow("range mode 2") << 1 << 0 << 1 << 100 << 2 << 0.5f << 1 << 55 << 50 << 0 << 0;
        QTest::newRow("range mode 1, exposure") << 1 << 0 << 0 << 100 << 1 << 0.5f << 1 << 55 << 50 << 0 << 1;
        QTest::newRow("range mode 1, contrast") << 0 << 0 << 1 << 100 << 1 << 0.5f << 1 << 0 << 50 << 0 << 1;
        // In range mode 1, iDoBV and iDynamicRange need exposure or contrast on; with neither,
        // both are 0.
        QTest::newRow("range mode 1, neither") << 0 << 0 << 0 << 100 << 1 << 0.5f << 0 << 0 << 50 << 0 << 0;
        // 0.999 times 100 is truncated to 99, not rounded to 100; contrast 0.5 gives 50 in every
        // row, even when contrastOn is 0.
        QTest::newRow("contrast truncated") << 1 << 0 << 1 << 100 << 3 << 0.999f << 1 << 55 << 99 << 0 << 1;
    }
    void parameterRecordRules()
    {
        QFETCH(int, exposureOn);
        QFETCH(int, assOn);
        QFETCH(int, contrastOn);
        QFETCH(int, opacity);
        QFETCH(int, rangeMode);
        QFETCH(float, contrast);
        // A default layer with every other switch turned off, so only the columns above decide the
        // checked fields.
        ParametersBV p;
        p.exposureOn = exposureOn;
        p.ASSOn = assOn;
        p.contrastOn = contrastOn;
        p.strength = 55;
        p.bvOpacity = opacity;
        p.iDynamicRangeMode = rangeMode;
        p.contrast = contrast;
        p.bSelectiveColor = false;
        p.iSkintoneStrengthExposure = 0;
        p.tintOn = p.TCCOn = p.DCFOn = p.sharpenOn = p.lightDiffusionOn = p.skinToneCorrectionOn = 0;
        p.skinDepthOn = false;
        p.noiseRemovalOn = 0;
        p.bSplitColor = false;
        p.bPortraitLight = false;
        BVXPARAM r;
        setBVV7Param(&r, &p);
        QTEST(r.iDoBV, "at0");
        QTEST(r.iStrength, "at28");
        QTEST(r.iContrast, "at40");
        QTEST(r.iAutoStrength, "at68");
        QTEST(r.iDynamicRange, "at100");
        QCOMPARE(r.iSharpenOn, 0);
        QCOMPARE(r.iLocalContrastOn, 0);
    }

    // bvFmt and reFmt are the codes getBVFmt and getReFmt return for each depth, sample count and
    // channel order; pad only widens the rows and must not change them.
    void formatCodes_data()
    {
        QTest::addColumn<int>("is16");
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("pad");
        QTest::addColumn<bool>("blueFirst");
        QTest::addColumn<int>("bvFmt");
        QTest::addColumn<int>("reFmt");
        QTest::addColumn<bool>("alpha");
        QTest::newRow("8 RGB") << 0 << 3 << 0 << false << 1 << 5 << false;
        QTest::newRow("8 BGR") << 0 << 3 << 0 << true << 0 << 2 << false;
        QTest::newRow("8 RGB, rows padded past 4 x width") << 0 << 3 << 40 << false << 1 << 5 << false;
        QTest::newRow("8 BGR, rows padded past 4 x width") << 0 << 3 << 40 << true << 0 << 2 << false;
        QTest::newRow("8 RGBA") << 0 << 4 << 0 << false << 2 << 24 << true;
        QTest::newRow("8 BGRA") << 0 << 4 << 3 << true << 5 << 8 << true;
        QTest::newRow("16 RGB") << 1 << 3 << 0 << false << 6 << 7 << false;
        QTest::newRow("16 BGR") << 1 << 3 << 0 << true << 3 << 15 << false;
        QTest::newRow("16 RGB, rows padded past 8 x width") << 1 << 3 << 64 << false << 6 << 7 << false;
        QTest::newRow("16 RGBA") << 1 << 4 << 0 << false << 7 << 23 << true;
        QTest::newRow("16 BGRA") << 1 << 4 << 0 << true << 4 << 23 << true;
        // is16Bit 2 is neither 0 nor 1, so it falls back to the 8-bit RGB codes and reports no
        // alpha even with four samples; its blue-first row gets the 8-bit BGR codes.
        QTest::newRow("other code") << 2 << 4 << 0 << false << 1 << 5 << false;
        QTest::newRow("other code, blue-first") << 2 << 3 << 0 << true << 0 << 2 << false;
    }
    void formatCodes()
    {
        QFETCH(int, is16);
        QFETCH(int, samples);
        QFETCH(int, pad);
        QFETCH(bool, blueFirst);
        Image img(10, 4, is16 != 0, samples, pad);
        // The Image takes a boolean depth, so the raw column value is written afterwards to let 2
        // reach the format functions.
        img.t.is16Bit = is16;
        QTEST(getBVFmt(&img.t, blueFirst), "bvFmt");
        QTEST(getReFmt(&img.t, blueFirst), "reFmt");
        QTEST(hasAlpha(&img.t), "alpha");
    }

    // A 6 x 6 saturated-red patch sits on a uniform blue-first 16-bit RGBA image;
    // precalculateParams detects it and DoRedEye corrects it.
    void redEyeSeesBlueFirst16BitRgbaAsRedFirst()
    {
        Image img(120, 90, true, 4);
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x) {
                img.setRgb(x, y, 100, 110, 120); // blue-first: B, G, R
                // Alpha is 77 everywhere, to show that correction leaves the fourth sample alone.
                img.set(x, y, 3, 77);
            }
        for (int y = 40; y < 46; ++y)
            for (int x = 50; x < 56; ++x)
                img.setRgb(x, y, 20, 20, 230); // red disc, red third
        // Snapshot that proves analysis alone does not modify the caller's buffer.
        const std::vector<uint8_t> before = img.bytes;
        PrecalcParams pp(platform.get());
        QCOMPARE(pp.precalculateParams(&img.t, &img.t, nullptr, 0, "", false, nullptr, false, false, true,
                                       false, false, false, true, 0, nullptr, 0, nullptr, nullptr),
                 0);
        QVERIFY(pp.redeyeDetected()); // found only when red reached the library first
        QVERIFY(img.bytes == before);
        QVERIFY(DoRedEye(&pp, &img.t, true));
        QCOMPARE(img.get(52, 42, 2), 20);  // red desaturated
        QCOMPARE(img.get(52, 42, 0), 20);  // blue kept
        QCOMPARE(img.get(52, 42, 3), 77);  // alpha kept
        QCOMPARE(img.get(10, 10, 2), 120); // outside the disc nothing moved
    }

    // DoBrivexQuenta refuses to run without an analysis, succeeds after precalculateParams, and
    // reports the engine's automatic strength through its int out-parameter.
    void correctionNeedsAUsableProfileAndReadsBack()
    {
        PrecalcParams pp(platform.get());
        Image img(64, 48, false, 3);
        img.fillPattern();
        ParametersBV p;
        p.exposureOn = 1;
        p.ASSOn = 1;
        p.bvOpacity = 100;
        QVERIFY(!DoBrivexQuenta(&p, &img.t, &pp, nullptr, false, nullptr, false, false)); // no analysis yet
        QCOMPARE(pp.precalculateParams(&img.t, &img.t, nullptr, 0, "", false, nullptr, true, false, false,
                                       false, false, false, false, 0, nullptr, 0, nullptr, nullptr),
                 0);
        // The -1 sentinel shows that DoBrivexQuenta really wrote the chosen strength.
        int chosen = -1;
        QVERIFY(DoBrivexQuenta(&p, &img.t, &pp, nullptr, true, &chosen, false, false));
        BVXPARAM last;
        // A result of 1 means the engine library captured the record of its most recent call.
        QCOMPARE(s->engine.lastParam(&last), 1);
        QCOMPARE(last.iAutoStrength, 1);
        QCOMPARE(chosen, last.iStrength);
        // Injects a failing apply result into the engine library, after which DoBrivexQuenta must
        // report failure.
        s->engine.setFault(BVXTEST_FAULT_APPLY_RESULT, 4);
        QVERIFY(!DoBrivexQuenta(&p, &img.t, &pp, nullptr, false, nullptr, false, false));
    }

    // first and third are the expected values of samples 0 and 2 after the delta; blue-first swaps
    // which end receives the red delta.
    void deltaCorrection_data()
    {
        QTest::addColumn<bool>("is16");
        QTest::addColumn<int>("samples");
        QTest::addColumn<bool>("blueFirst");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("third");
        QTest::newRow("8 RGB") << false << 3 << false << 255 << 0;
        QTest::newRow("8 BGR") << false << 3 << true << 0 << 255;
        QTest::newRow("8 RGBA") << false << 4 << false << 255 << 0;
        QTest::newRow("16 RGB") << true << 3 << false << 255 << 0;
        QTest::newRow("16 BGRA") << true << 4 << true << 0 << 255;
    }
    void deltaCorrection()
    {
        QFETCH(bool, is16);
        QFETCH(int, samples);
        QFETCH(bool, blueFirst);
        // Three by two pixels with 5 bytes of row padding, so the delta must stay inside each
        // row's pixels.
        Image img(3, 2, is16, samples, 5);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                img.setRgb(x, y, 100, 100, 100);
                if (samples == 4)
                    img.set(x, y, 3, 44);
            }
        DoDeltaCorrection(&img.t, 200, 7, -120, blueFirst); // r, g, b: both ends clamp
        // Worked values: 100 + 200 = 300 clamps to 255, 100 + 7 = 107, and 100 - 120 = -20 clamps
        // to 0.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                QTEST(img.get(x, y, 0), "first");
                QCOMPARE(img.get(x, y, 1), 107);
                QTEST(img.get(x, y, 2), "third");
                if (samples == 4)
                    QCOMPARE(img.get(x, y, 3), 44);
            }
        QCOMPARE(img.bytes[std::size_t(img.t.stride) - 1], uint8_t(0)); // padding untouched
    }

    // Covers the round trip between 16- and 8-bit buffers, the 24-bit transfer made from a 16-bit
    // one, and the in-place RGBA to BGRA swap.
    void bufferUtilities()
    {
        // 16-bit copy to 8 bits, back blended where the high byte changed.
        const int w = 3, h = 2, srcStride = w * 6 + 4, dstStride = w * 3 + 2;
        // srcStride is 22 = 3 x 6 + 4 and dstStride is 11 = 3 x 3 + 2, so both conversions must
        // honour padded rows.
        std::vector<uint8_t> wide(std::size_t(srcStride) * h);
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < w * 3; ++i) {
                // Each sample has high byte i*20 + y and low byte 0x5A; the 8-bit copy keeps only
                // the high byte.
                const uint16_t v = uint16_t((i * 20 + y) << 8 | 0x5A);
                std::memcpy(&wide[std::size_t(y) * srcStride + 2 * i], &v, 2);
            }
        std::vector<uint8_t> narrow(std::size_t(dstStride) * h);
        get8From16(reinterpret_cast<const uint16_t *>(wide.data()), narrow.data(), w, h, dstStride,
                   srcStride);
        // Row 1, sample 4 has high byte 4*20 + 1 = 81.
        QCOMPARE(int(narrow[std::size_t(dstStride) + 4]), 81);
        // Changes row 0, sample 4 from 80, so only that 16-bit sample differs when blended back.
        narrow[4] = 200;
        blend8on16ifChanged(reinterpret_cast<uint16_t *>(wide.data()), narrow.data(), w, h, dstStride,
                            srcStride);
        uint16_t v;
        // Byte offset 8 is sample 4 of row 0, at two bytes per sample.
        std::memcpy(&v, &wide[8], 2);
        QCOMPARE(int(v), 200 << 8); // changed: low byte dropped
        // Offset 10 is sample 5, whose high byte 100 was left alone.
        std::memcpy(&v, &wide[10], 2);
        QCOMPARE(int(v), (100 << 8) | 0x5A); // unchanged: low byte kept

        BVXImageTransfer src;
        std::memset(&src, 0, sizeof src);
        src.is16Bit = 1;
        src.width = w;
        src.height = h;
        src.bytesPerPixel = 6;
        src.stride = srcStride;
        src.isBGR = true;
        src.data[0] = wide.data();
        BVXImageTransfer dst;
        // Allocates a new 8-bit, three-byte-per-pixel buffer from the 16-bit source and carries
        // isBGR over.
        QVERIFY(create24from16bitBVITR(&dst, &src));
        QCOMPARE(dst.is16Bit, 0);
        // Stride 9 = 3 x 3, so the new buffer is packed without the source's padding.
        QCOMPARE(dst.stride, 9);
        QCOMPARE(dst.bytesPerPixel, 3);
        QVERIFY(dst.isBGR && !dst.hasAlpha);
        // Row 1, sample 4 again gives the high byte 81.
        QCOMPARE(int(dst.data[0][9 + 4]), 81);
        // The third plane pointer is the first plus 2, one byte per sample.
        QCOMPARE(dst.data[2], dst.data[0] + 2);
        // The caller owns the new pixels and frees them with std::free.
        std::free(dst.data[0]);
        src.is16Bit = 0;
        // An 8-bit source is rejected.
        QVERIFY(!create24from16bitBVITR(&dst, &src));

        uint8_t px[2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8};
        BVXImageTransfer rgba;
        std::memset(&rgba, 0, sizeof rgba);
        rgba.width = 2;
        rgba.height = 1;
        rgba.bytesPerPixel = 4;
        rgba.stride = 8;
        rgba.data[0] = px;
        // Swaps samples 0 and 2 of each pixel, keeps alpha, and marks the record blue-first.
        BGR8from8(&rgba);
        QVERIFY(rgba.isBGR);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(px), 8),
                 QByteArray("\x03\x02\x01\x04\x07\x06\x05\x08", 8));
        BGR8from8(&rgba); // already blue-first: unchanged
        QCOMPARE(int(px[0]), 3);
    }

    // Builds two LUT contexts from a 2 x 2 x 2 identity table, combines them, applies one to an
    // 8-bit image, and then desaturates it fully.
    void lutCalls()
    {
        // An identity table of two points per axis, resampled to the working size.
        float identity[2][2][2][3];
        for (int r = 0; r < 2; ++r)
            for (int g = 0; g < 2; ++g)
                for (int b = 0; b < 2; ++b) {
                    // Each grid point maps to its own coordinate, 0 or 1 per axis, so the table
                    // changes nothing.
                    identity[r][g][b][0] = float(r);
                    identity[r][g][b][1] = float(g);
                    identity[r][g][b][2] = float(b);
                }
        AVFilterContext *a = createLutContext();
        AVFilterContext *b = createLutContext();
        lut3d_resample16(a->priv, &identity[0][0][0][0], 2);
        lut3d_resample16(b->priv, &identity[0][0][0][0], 2);
        // Combining two loaded tables at 100 succeeds; combining with a context that never got a
        // table fails.
        QVERIFY(CombineLuts(a, b, 100));
        AVFilterContext *empty = createLutContext();
        QVERIFY(!CombineLuts(a, empty, 100));
        Image img(4, 4, false, 3);
        img.fillPattern();
        const std::vector<uint8_t> before = img.bytes;
        // After resampling, the identity is only approximate, so each byte may move by one.
        QVERIFY(DoLUT(a, &img.t, false, 100));
        for (std::size_t i = 0; i < before.size(); ++i)
            QVERIFY(std::abs(int(img.bytes[i]) - int(before[i])) <= 1);
        applyContrastSaturationToLutContext(a, 0, -100); // grey
        QVERIFY(DoLUT(a, &img.t, false, 100));
        // Pixel (1, 2) should now be grey, with its first and third samples within 2 of each
        // other.
        QVERIFY(std::abs(img.get(1, 2, 0) - img.get(1, 2, 2)) <= 2);
        // Every context made by createLutContext is released with deleteLutContext.
        deleteLutContext(a);
        deleteLutContext(b);
        deleteLutContext(empty);
    }
};

VOR_TEST_GUILESS_MAIN(TestEngineCalls)
#include "tst_enginecalls.moc"
