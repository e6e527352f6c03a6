/*
 * Tests the stacked correction pipeline and the helpers around it. Most cases build a small
 * patterned image, analyse it on a platform and run applyCorrectionToBufferStacked. The result is
 * then compared with references made by applying one layer at a time through
 * applyCorrectionToBuffer. The checks also read trace events recorded through the hook set in init
 * and engine call counts, so init must run before each case and cleanup detaches the hook. The
 * anonymous-namespace helpers wrap grey masks, copy images and measure channel differences, and
 * HoldingPlatform is a platform whose reported image size and background mask the background case
 * sets.
 */
#include "pipelinefixture.h"
#include "vortest.h"

#include "params/bvxrecords.h"
#include "platform/precalc/bgmaskmanager.h"
#include "platform/precalc/enginecalls.h"
#include "platform/precalc/precalcparams.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <functional>

using namespace platformtest;
using namespace pipelinetest;

namespace {

// A platform that holds an image of a given size and a background mask of that size.
class HoldingPlatform : public BVXPlatformImpl
{
public:
    // Reported by GetImageProperties and used to size each mask; both start at zero, so a fresh
    // instance reports a 0 x 0 image.
    int heldWidth = 0, heldHeight = 0;
    // Counts getBGMask calls, so the background case can check that exactly one mask was
    // requested.
    int maskRequests = 0;
    // Fills only width and height, skipping null pointers, leaves every other output untouched and
    // returns 0.
    int GetImageProperties(bool *, std::string *, std::string *, int *width, int *height, int *, float *,
                           float *, float *, float *) override
    {
        if (width)
            *width = heldWidth;
        if (height)
            *height = heldHeight;
        return 0;
    }
    std::shared_ptr<const BGMask> getBGMask(const ParametersBV *, bool) override
    {
        // Each call is counted and builds a new mask of the held size with every pixel 255; for 48
        // x 36 that is 1728 bytes.
        ++maskRequests;
        auto m = std::make_shared<BGMask>();
        m->width = heldWidth;
        m->height = heldHeight;
        m->pixels.assign(std::size_t(heldWidth) * std::size_t(heldHeight), 255);
        return m;
    }
};

// Wraps the caller's bytes as a one-byte-per-pixel transfer whose stride equals its width. Only
// data[0] is set and the bytes are not copied, so the vector must outlive the transfer and must
// not be resized.
BVXImageTransfer greyMask(std::vector<uint8_t> &bytes, int width, int height)
{
    BVXImageTransfer t{};
    t.width = width;
    t.height = height;
    t.stride = width;
    t.bytesPerPixel = 1;
    t.data[0] = bytes.data();
    return t;
}

// A mask of width x height with the left half 255.
std::vector<uint8_t> leftHalf(int width, int height)
{
    // Rows are filled up to width / 2, which rounds down: width 48 marks columns 0 to 23, and
    // width 1 marks none.
    std::vector<uint8_t> m(std::size_t(width) * height, 0);
    for (int y = 0; y < height; ++y)
        std::fill_n(&m[std::size_t(y) * width], width / 2, uint8_t(255));
    return m;
}

// Walks a's width and height and the first three channels only, so b must be at least as large as
// a. The const_cast lets get be called on the const arguments.
int maxDifference(const Image &a, const Image &b)
{
    int m = 0;
    for (int y = 0; y < a.t.height; ++y)
        for (int x = 0; x < a.t.width; ++x)
            for (int c = 0; c < 3; ++c)
                m = std::max(
                    m, std::abs(const_cast<Image &>(a).get(x, y, c) - const_cast<Image &>(b).get(x, y, c)));
    return m;
}

Image copyOf(const Image &img)
{
    // t.data is pointed at this copy's own bytes, so corrections written through c.t land in c and
    // not in the buffer the copied pointer named.
    Image c = img;
    c.t.data = c.bytes.data();
    return c;
}

} // namespace

class TestPipelineStack : public PlatformTest
{
    Q_OBJECT

    std::unique_ptr<PrecalcParams> analysed(const Image &img, BVXPlatformImpl *owner = nullptr)
    {
        // Uses the given platform when one is passed, otherwise the fixture's default.
        return analysedOn(owner ? owner : platform.get(), img);
    }
    // One layer applied on its own to a copy.
    Image corrected(const Image &from, ParametersBV layer, PrecalcParams *analysis)
    {
        // The reference for one layer: the input is copied and the layer is applied alone, with no
        // unedited buffer, no detector and a step total of 6. The layer is taken by value, so the
        // caller's stack is untouched.
        Image out = copyOf(from);
        applyCorrectionToBuffer(out.t, nullptr, &layer, analysis, nullptr, 0, nullptr, nullptr, 0, 6, nullptr,
                                nullptr);
        return out;
    }
    static void setLayers(ParametersBVStack &stack)
    {
        // Gives every layer a neutral start, so layers a case does not set explicitly leave the
        // image alone.
        for (int i = 0; i < stack.count; ++i)
            stack.layers[i] = quietLayer();
    }

private slots:
    void init()
    {
        // Before each case the CPU flags are cleared, fixture state is reset, the trace points at
        // record, pending events are drained and any custom mask is removed, so masks and events
        // cannot carry over between cases.
        EngineLoader::setCpuFlagsForTesting(0);
        s->resetAll();
        correctionpipeline::setTraceForTesting(&record);
        takeEvents();
        platform->setCustomMask(BVXImageTransfer{}, BVXImageTransfer{});
    }
    // Detaches the trace so nothing is written to record once the case has ended.
    void cleanup() { correctionpipeline::setTraceForTesting(nullptr); }

    void stackBasics_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("skip");
        QTest::addColumn<int>("mask1");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("applies");
        QTest::addColumn<int>("copies");
        // copies -1 means the stack-copies event is not checked. A set skip flag expects no
        // BVX_Apply calls and an unchanged image, and an empty stack expects false.
        QTest::newRow("skip flag: untouched") << 2 << true << int(MASK_ALL) << true << 0 << -1;
        QTest::newRow("one layer: no copies") << 1 << false << 0 << true << 1 << 0;
        QTest::newRow("mask type 0: not corrected") << 2 << false << int(MASK_NONE) << true << 1 << 0;
        QTest::newRow("one masked layer: copy A") << 2 << false << int(MASK_ALL) << true << 2 << 1;
        QTest::newRow("no layers") << 0 << false << 0 << false << 0 << -1;
    }
    void stackBasics()
    {
        QFETCH(int, count);
        QFETCH(bool, skip);
        QFETCH(int, mask1);
        QFETCH(bool, result);
        QFETCH(int, applies);
        QFETCH(int, copies);
        Image img(48, 36, false, 3);
        img.fillPattern();
        const std::vector<uint8_t> original = img.bytes;
        auto analysis = analysed(img);
        // Reset after the analysis, so callCount counts only the calls made by the stacked run.
        s->engine.reset();
        ParametersBVStack stack(count);
        setLayers(stack);
        // Each layer brightens by a different amount: 40, 50 and so on.
        for (int i = 0; i < count; ++i)
            stack.layers[i] = brighteningLayer(40 + 10 * i);
        // A mask type is set only when there is a second layer. The MASK_NONE row expects that
        // layer not to be applied, so only one BVX_Apply call is made.
        if (count > 1)
            stack.masks[1].type = mask1;
        stack.skip = skip;
        QCOMPARE(applyCorrectionToBufferStacked(img.t, nullptr, &stack, analysis.get(), nullptr, 0, nullptr,
                                                nullptr, 0, 12, nullptr, nullptr),
                 result);
        QCOMPARE(s->engine.callCount("BVX_Apply"), applies);
        const QStringList events = takeEvents();
        if (copies >= 0)
            QVERIFY2(events.contains(QStringLiteral("stack-copies %1").arg(copies)),
                     qPrintable(events.join(',')));
        // The pixels must change exactly when at least one BVX_Apply call ran.
        QCOMPARE(img.bytes != original, applies > 0);
    }

    // A masked layer at opacity 50 blends against its own input (the layer-0 result), so the
    // layer-0 correction stays under the mask.
    void maskedLayerOpacity()
    {
        Image img(48, 36, false, 3);
        img.fillPattern(2);
        auto analysis = analysed(img);
        ParametersBVStack stack(2);
        stack.layers[0] = brighteningLayer(70);
        stack.layers[1] = brighteningLayer(50);
        stack.layers[1].bvOpacity = 50;
        stack.masks[1].type = MASK_ALL;
        // The reference chains single-layer applications. The second one already carries bvOpacity
        // 50, so the stacked result must match that layer applied once to the layer-0 result.
        const Image layer0 = corrected(img, stack.layers[0], analysis.get());
        const Image expected = corrected(layer0, stack.layers[1], analysis.get());
        // Guards against a vacuous pass: both layers must visibly change the pixels.
        QVERIFY(expected.bytes != layer0.bytes && layer0.bytes != img.bytes);
        // The caller's copy of the unedited pixels serves layer 0 only.
        const Image unedited = copyOf(img);
        QVERIFY(applyCorrectionToBufferStacked(img.t, &unedited.t, &stack, analysis.get(), nullptr, 0,
                                               nullptr, nullptr, 0, 12, nullptr, nullptr));
        // A tolerance of 1 allows for rounding between the stacked and the single-layer paths.
        QVERIFY(maxDifference(img, expected) <= 1);
    }

    void customMask_data()
    {
        QTest::addColumn<int>("maskWidth");
        QTest::addColumn<bool>("applied");
        // Width 0 installs no mask. Width 40 does not match the 48-pixel image, so the masked
        // layer is expected to have no effect at all.
        QTest::newRow("present") << 48 << true;
        QTest::newRow("absent") << 0 << false;
        QTest::newRow("wrong size") << 40 << false;
    }
    void customMask()
    {
        QFETCH(int, maskWidth);
        QFETCH(bool, applied);
        Image img(48, 36, false, 3);
        img.fillPattern(4);
        auto analysis = analysed(img);
        // std::max keeps the vector non-empty for the row with no mask, where it is never
        // installed.
        std::vector<uint8_t> maskBytes = leftHalf(std::max(1, maskWidth), 36);
        platform->setCustomMask(maskWidth ? greyMask(maskBytes, maskWidth, 36) : BVXImageTransfer{},
                                BVXImageTransfer{});
        ParametersBVStack stack(2);
        stack.layers[0] = brighteningLayer(60);
        stack.layers[1] = brighteningLayer(90);
        stack.masks[1].type = MASK_CUSTOM;
        const Image layer0 = corrected(img, stack.layers[0], analysis.get());
        const Image layer1 = corrected(layer0, stack.layers[1], analysis.get());
        QVERIFY(applyCorrectionToBufferStacked(img.t, nullptr, &stack, analysis.get(), nullptr, 0, nullptr,
                                               nullptr, 0, 12, nullptr, nullptr));
        QVERIFY(layer1.bytes != layer0.bytes);
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 48; ++x) {
                // Where the mask is applied, the left 24 columns (mask 255) must match layer 1 and
                // the rest must match layer 0. Without a usable mask, the whole image must match
                // layer 0.
                const bool inside = applied && x < 24;
                const Image &want = inside ? layer1 : layer0;
                for (int c = 0; c < 3; ++c)
                    QVERIFY(std::abs(img.get(x, y, c) - const_cast<Image &>(want).get(x, y, c)) <= 1);
            }
    }

    // Five layers: layer 3 starts from the current image, and so does layer 4 (no compounding on
    // copy A).
    void fiveLayers()
    {
        Image img(48, 36, false, 3);
        img.fillPattern(6);
        auto analysis = analysed(img);
        std::vector<uint8_t> maskBytes = leftHalf(48, 36);
        platform->setCustomMask(greyMask(maskBytes, 48, 36), BVXImageTransfer{});
        ParametersBVStack stack(5);
        // Layers 1 and 2 stay neutral, so only layers 0, 3 and 4 change the image.
        setLayers(stack);
        stack.layers[0] = brighteningLayer(40);
        stack.layers[3] = brighteningLayer(100);
        stack.layers[4] = brighteningLayer(60);
        stack.masks[3].type = MASK_CUSTOM;
        stack.masks[4].type = MASK_ALL;
        const Image layer0 = corrected(img, stack.layers[0], analysis.get());
        const Image layer3 = corrected(layer0, stack.layers[3], analysis.get());
        // Models the custom mask on layer 3: for each row, the left 24 pixels (72 bytes at 3 bytes
        // a pixel) come from layer3 and the rest from layer0. Layer 4, with MASK_ALL, is then
        // applied to this merged image.
        Image merged = copyOf(layer0);
        for (int y = 0; y < 36; ++y)
            std::memcpy(merged.pixel(0, y), const_cast<Image &>(layer3).pixel(0, y), 24 * 3);
        // Ensures the merged reference differs from both of its sources, so the check cannot pass
        // on either one alone.
        QVERIFY(merged.bytes != layer0.bytes && merged.bytes != layer3.bytes);
        const Image expected = corrected(merged, stack.layers[4], analysis.get());
        Steps steps;
        // Runs with a step total of 30 and records each reported step in steps.
        QVERIFY(applyCorrectionToBufferStacked(img.t, nullptr, &stack, analysis.get(), nullptr, 0, nullptr,
                                               nullptr, 0, 30, &recordStep, &steps));
        QVERIFY(maxDifference(img, expected) <= 1);
        // Each run reports within its own share: bases 0, 10 and 20 of 30.
        QCOMPARE(steps.steps, QList<int>({2, 3, 4, 5, 6, 12, 13, 14, 15, 16, 22, 23, 24, 25, 26}));
    }

    // Crop sizes that are zero, negative or not finite count as the full image for the mask.
    void maskWithUnusableCrop_data()
    {
        QTest::addColumn<float>("cropWidth");
        QTest::newRow("valid") << 1.0f;
        QTest::newRow("zero") << 0.0f;
        QTest::newRow("negative") << -0.5f;
        QTest::newRow("not finite") << std::nanf("");
        QTest::newRow("infinite") << float(HUGE_VAL);
    }
    void maskWithUnusableCrop()
    {
        QFETCH(float, cropWidth);
        Image img(48, 36, false, 3);
        img.fillPattern(8);
        auto analysis = analysed(img);
        ParametersBVStack stack(2);
        stack.layers[0] = brighteningLayer(30);
        stack.layers[1] = brighteningLayer(100);
        stack.masks[1].type = MASK_RADIAL;
        stack.masks[1].centerX = 0.5f;
        stack.masks[1].centerY = 0.5f;
        stack.masks[1].width = 0.6f;
        stack.masks[1].height = 0.6f;
        stack.masks[1].feather = 0.2f;
        // Only the crop width varies. Each row, including NaN and infinity, must still produce a
        // layer-1 blend that changes the image beyond rounding.
        stack.crop->crop_w = cropWidth;
        const Image layer0 = corrected(img, stack.layers[0], analysis.get());
        QVERIFY(applyCorrectionToBufferStacked(img.t, nullptr, &stack, analysis.get(), nullptr, 0, nullptr,
                                               nullptr, 0, 12, nullptr, nullptr));
        QVERIFY(takeEvents().contains(QStringLiteral("layer-blend 1")));
        QVERIFY(maxDifference(img, layer0) > 1);
    }

    void localContrastRadius_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("radius");
        // Expected radii per image size. The 2000 x 500 row expects the same radius as 1000 x
        // 1000, and 1359 and 1360 sit on either side of a step from 48 to 50.
        QTest::newRow("799") << 799 << 799 << 25;
        QTest::newRow("1000") << 1000 << 1000 << 35;
        QTest::newRow("1359") << 1359 << 1359 << 48;
        QTest::newRow("1360") << 1360 << 1360 << 50;
        QTest::newRow("2000 x 500") << 2000 << 500 << 35;
    }
    void localContrastRadius()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, radius);
        QCOMPARE(correctionpipeline::localContrastRadius(width, height), radius);
    }

    void sharpeningSteps_data()
    {
        QTest::addColumn<bool>("localContrast");
        QTest::addColumn<bool>("sharpen");
        QTest::addColumn<int>("calls");
        // Local contrast alone is expected to issue one BVX_Sharpen call, and adding sharpening
        // makes two.
        QTest::newRow("neither") << false << false << 0;
        QTest::newRow("local contrast") << true << false << 1;
        QTest::newRow("both") << true << true << 2;
    }
    void sharpeningSteps()
    {
        QFETCH(bool, localContrast);
        QFETCH(bool, sharpen);
        QFETCH(int, calls);
        Image img(64, 48, false, 3, 5);
        img.fillPattern();
        auto analysis = analysed(img);
        ParametersBVStack stack(1);
        stack.layers[0] = quietLayer();
        stack.layers[0].bLocalContrast = localContrast;
        stack.layers[0].iLocalContrast = 40;
        stack.layers[0].sharpenOn = sharpen;
        stack.layers[0].shrp_scal_1 = 0.5f;
        // Reset after the analysis so only the stacked run's BVX_Sharpen calls are counted.
        s->engine.reset();
        QVERIFY(applyCorrectionToBufferStacked(img.t, nullptr, &stack, analysis.get(), nullptr, 0, nullptr,
                                               nullptr, 0, 6, nullptr, nullptr));
        QCOMPARE(s->engine.callCount("BVX_Sharpen"), calls);
        // For this 64 x 48 image, the local-contrast event is expected to carry radius 25.
        QCOMPARE(takeEvents().contains(QStringLiteral("local-contrast 25")), localContrast);
    }

    void sharpenAutomatic_data()
    {
        QTest::addColumn<int>("amount");
        QTest::addColumn<int>("kind"); // 0: amount 0, 1: the automatic amount, 2: 150
        QTest::newRow("-100 -> 0") << -100 << 0;
        QTest::newRow("0 -> a") << 0 << 1;
        QTest::newRow("100 -> 150") << 100 << 2;
    }
    void sharpenAutomatic()
    {
        QFETCH(int, amount);
        QFETCH(int, kind);
        Image img(48, 40, false, 3);
        img.fillPattern(9);
        BVXIMAGE engineImage{48, 40, img.t.stride, BVX_PIXELFORMAT_RGB8, img.t.data};
        float a = 0;
        int t = 0, r = 0;
        // The automatic amount is measured on the same unsharpened pixels that bvxSharpen will
        // see.
        QCOMPARE(platform->engineEntries().BVX_CalcAutoSharpness(&engineImage, nullptr, &a, &t, &r, nullptr),
                 0);
        // Maps the row to the amount the reference uses; for kind 1 the automatic value is
        // floored, so 37.8 would become 37.
        const int expectedAmount = kind == 0 ? 0 : kind == 1 ? int(std::floor(a)) : 150;
        Image expected = copyOf(img);
        BVXIMAGE expectedImage{48, 40, expected.t.stride, BVX_PIXELFORMAT_RGB8, expected.t.data};
        // The reference is sharpened on a separate copy with the same amount, radius argument and
        // factor.
        platform->engineEntries().BVX_Sharpen(&expectedImage, expectedAmount, 3, 1.0f);
        // engineImage points into img, so this call changes img in place and must give exactly the
        // reference bytes.
        QVERIFY(bvxSharpen(&engineImage, true, true, amount, platform.get(), 1.0f, 3));
        QVERIFY(img.bytes == expected.bytes);
        // With the first flag false, a null platform is accepted; with it true, the call is
        // expected to fail.
        QVERIFY(
            bvxSharpen(&engineImage, false, true, amount, static_cast<BVXPlatformImpl *>(nullptr), 1.0f, 3));
        QVERIFY(
            !bvxSharpen(&engineImage, true, true, amount, static_cast<BVXPlatformImpl *>(nullptr), 1.0f, 3));
    }

    void engineFormat_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("bytesPerPixel");
        QTest::addColumn<int>("stridePerPixel");
        QTest::addColumn<int>("format");
        // The format depends on the sample code and the bytes per pixel, not on the padding in the
        // stride. An unknown code falls back to 1.
        QTest::newRow("8-bit RGB padded to 4 bytes a pixel") << 0 << 3 << 4 << 1;
        QTest::newRow("8-bit RGBA") << 0 << 4 << 4 << 2;
        QTest::newRow("16-bit RGB padded to 8 bytes a pixel") << 1 << 6 << 8 << 6;
        QTest::newRow("16-bit RGBA") << 1 << 8 << 8 << 7;
        QTest::newRow("unknown sample code") << 2 << 8 << 8 << 1;
    }
    void engineFormat()
    {
        QFETCH(int, code);
        QFETCH(int, bytesPerPixel);
        QFETCH(int, stridePerPixel);
        QFETCH(int, format);
        // The transfer is 10 x 4 pixels, with a stride of ten times the per-pixel step, and has no
        // pixel data.
        const BrivexQuentaImageTransfer t{code, 10, 4, 10 * stridePerPixel, bytesPerPixel, nullptr};
        QCOMPARE(correctionpipeline::engineFormatOf(t), format);
    }

    void background_data()
    {
        QTest::addColumn<int>("colourFault");
        QTest::addColumn<int>("heldWidth");
        QTest::addColumn<uint>("rgb");
        QTest::addColumn<QString>("maskSource");
        // The platform's mask is used only when its held image matches the 48 x 36 buffer;
        // otherwise a temporary mask is expected.
        QTest::newRow("colours above 255 and below 0 clamped") << 1 << 0 << 0xFF007Fu << "bg-temporary-mask";
        QTest::newRow("non-finite colours as 0") << 2 << 0 << 0x000040u << "bg-temporary-mask";
        QTest::newRow("held image of the buffer's size") << 1 << 48 << 0xFF007Fu << "bg-platform-mask";
        QTest::newRow("held image of another size") << 1 << 96 << 0xFF007Fu << "bg-temporary-mask";
    }
    void background()
    {
        QFETCH(int, colourFault);
        QFETCH(int, heldWidth);
        QFETCH(uint, rgb);
        QFETCH(QString, maskSource);
        auto *holding = new HoldingPlatform;
        holding->init("product", binDir().c_str(), "/tmp", "/tmp", false, 0);
        // With no held image, the holding platform is released at once and the fixture's platform
        // is used. Otherwise owner takes ownership of it.
        PlatformPtr owner(heldWidth ? holding : nullptr);
        if (!heldWidth)
            holding->Release();
        BVXPlatformImpl *used = heldWidth ? owner.get() : platform.get();
        // Cleared when it is not used, so the mask-request check below is skipped.
        holding = heldWidth ? holding : nullptr;
        if (holding) {
            holding->heldWidth = heldWidth;
            // Keeps the 48 : 36 shape: 48 gives 36 and 96 gives 72.
            holding->heldHeight = heldWidth * 36 / 48;
        }
        Image img(48, 36, false, 3);
        img.fillPattern();
        auto analysis = analysed(img, used);
        // The fault is set before the analysis and set again after the reset, so both the analysis
        // and the stacked run see it.
        s->engine.setFault(BVXTEST_FAULT_BG_COLOUR, colourFault);
        ParametersBVStack stack(1);
        stack.layers[0] = quietLayer();
        stack.layers[0].bPostprocessBG = true;
        stack.layers[0].iPostprocessBG = 0x00FF0000;
        stack.layers[0].bgm_iBG = 100;
        BVXDetector detector;
        // The detector starts zeroed, and only background detection is requested.
        std::memset(&detector, 0, sizeof detector);
        detector.bDoBGDetection = true;
        s->engine.reset();
        s->engine.setFault(BVXTEST_FAULT_BG_COLOUR, colourFault);
        QVERIFY(applyCorrectionToBufferStacked(img.t, nullptr, &stack, analysis.get(), &detector, 0, nullptr,
                                               nullptr, 0, 6, nullptr, nullptr));
        // Clearing the fault here keeps it from reaching later cases.
        s->engine.setFault(BVXTEST_FAULT_BG_COLOUR, 0);
        QVERIFY(detector.bDoneBGDetection);
        QCOMPARE(uint(detector.rgbBG), rgb);
        const QStringList events = takeEvents();
        // The mask-source event for index 0 records whether the platform's mask or a temporary one
        // was used.
        QVERIFY2(events.contains(maskSource + QStringLiteral(" 0")), qPrintable(events.join(',')));
        QCOMPARE(s->engine.callCount("BVX_BGSyncApply"), 1);
        QCOMPARE(s->engine.callCount("BVX_ReleaseBGProfile"), 1);
        if (holding)
            QCOMPARE(holding->maskRequests, 1);
    }

    void packColour_data()
    {
        QTest::addColumn<double>("c1");
        QTest::addColumn<double>("c2");
        QTest::addColumn<double>("c3");
        QTest::addColumn<uint>("packed");
        // Channels are truncated and packed first to last: 12.9 gives 0x0C, 200.5 gives 0xC8 and
        // 255 gives 0xFF. Out-of-range values are clamped to 0 to 255, and any non-finite input
        // packs as 0.
        QTest::newRow("in range, truncated") << 12.9 << 200.5 << 255.0 << 0x0CC8FFu;
        QTest::newRow("out of range") << 1e9 << -0.5 << 256.0 << 0xFF00FFu;
        QTest::newRow("non-finite") << std::nan("") << -HUGE_VAL << HUGE_VAL << 0x000000u;
    }
    void packColour()
    {
        QFETCH(double, c1);
        QFETCH(double, c2);
        QFETCH(double, c3);
        QFETCH(uint, packed);
        QCOMPARE(uint(correctionpipeline::packBackgroundColour(c1, c2, c3)), packed);
    }

    void formatProperties_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("is16");
        QTest::addColumn<bool>("blueFirst");
        QTest::addColumn<bool>("alpha");
        QTest::newRow("0") << 0 << false << true << false;
        QTest::newRow("1") << 1 << false << false << false;
        QTest::newRow("2") << 2 << false << false << true;
        QTest::newRow("3") << 3 << true << true << false;
        QTest::newRow("4") << 4 << true << true << true;
        QTest::newRow("5") << 5 << false << true << true;
        QTest::newRow("6") << 6 << true << false << false;
        QTest::newRow("7") << 7 << true << false << true;
        QTest::newRow("8 clears all") << 8 << false << false << false;
        QTest::newRow("-1 clears all") << -1 << false << false << false;
    }
    void formatProperties()
    {
        QFETCH(int, format);
        QFETCH(bool, is16);
        QFETCH(bool, blueFirst);
        QFETCH(bool, alpha);
        // All three start true, so each false in the table proves the call wrote it. Formats
        // outside 0 to 7 clear all three.
        bool a = true, b = true, c = true;
        bvximagePropertiesFromFormat(format, &a, &b, &c);
        QCOMPARE(a, is16);
        QCOMPARE(b, blueFirst);
        QCOMPARE(c, alpha);
    }

    void resized_data()
    {
        QTest::addColumn<int>("sourceWidth");
        QTest::addColumn<int>("sourceHeight");
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // The 50 x 100 box is turned to suit a wide source, so 200 x 100 fits to 100 x 50. A 1000
        // x 2 source would scale to 0.2 rows and is kept at one row.
        QTest::newRow("fitted, turned box") << 200 << 100 << 1 << true << 100 << 50;
        QTest::newRow("thin source keeps one row") << 1000 << 2 << 1 << true << 100 << 1;
        QTest::newRow("zero height") << 100 << 0 << 1 << false << 0 << 0;
        QTest::newRow("unknown format") << 100 << 100 << 9 << false << 0 << 0;
    }
    void resized()
    {
        QFETCH(int, sourceWidth);
        QFETCH(int, sourceHeight);
        QFETCH(int, format);
        QFETCH(bool, ok);
        QFETCH(int, width);
        QFETCH(int, height);
        // At least 3 bytes a pixel, so the buffer for an unknown format is still non-empty.
        // std::max(1, ...) does the same for a zero height.
        const int bpp = std::max(3, bvxBytesPerPixel(format));
        std::vector<uint8_t> pixels(std::size_t(std::max(1, sourceWidth * bpp)) * std::max(1, sourceHeight),
                                    128);
        BVXIMAGE source{sourceWidth, sourceHeight, sourceWidth * bpp, format, pixels.data()};
        BVXIMAGE destination{};
        QCOMPARE(allocBvxResized(&source, &destination, 50, 100, false, platform.get()), ok);
        if (ok) {
            QCOMPARE(destination.width, width);
            QCOMPARE(destination.height, height);
            QCOMPARE(destination.stride, width * bpp);
        } else {
            // A failed resize must leave the destination without data, which keeps the std::free
            // below harmless.
            QVERIFY(!destination.data);
        }
        std::free(destination.data);
    }

    void dumpData()
    {
        const QString prefix = QDir(vortest::homeDir()).filePath(QStringLiteral("dump"));
        const uint8_t bytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        // A 2 x 2 image with stride 6 holds 12 bytes. The file name must encode the tag, the size
        // and the stride, and the file must hold exactly those bytes.
        dump_data(prefix.toUtf8().constData(), bytes, "layer", 2, 2, 6);
        QFile f(prefix + QStringLiteral("_layer_2x2_stride_6.raw"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray(reinterpret_cast<const char *>(bytes), 12));
    }
};

VOR_TEST_GUILESS_MAIN(TestPipelineStack)
#include "tst_pipelinestack.moc"
