/*
 * Drives applyCorrectionToBuffer and the step calls it makes (DoDynamic, DoPortraitLight, DoBlend
 * and the LUT passes) against the engine and AI-engine libraries, reading what ran from the
 * fixture's trace events and the libraries' call logs. Before each test, init clears forced CPU
 * flags, resets the libraries and routes the pipeline trace into the fixture's record; cleanup
 * detaches it. Results are compared with the same operation done by hand, such as a LUT through
 * apply_lut_bvx or a blend through DoBlend. For the dynamic correction they are compared with the
 * double-precision dynamicReference. FakeHost plays the plug-in host's buffer and progress
 * procedures, FakeDelegate the processing delegate, and ovalFace supplies face-mesh landmarks.
 */
#include "hostbuffers.h"
#include "pipelinefixture.h"
#include "vortest.h"

#include "environment/bvxprocessingdelegate.h"
#include "params/parametersbv.h"
#include "platform/facemesh/detectiondata.h"
#include "platform/lut3d/lut3d.h"
#include "platform/pipeline/correctionpipeline.h"
#include "platform/pipeline/masks.h"
#include "platform/precalc/bgmaskmanager.h"
#include "platform/precalc/enginecalls.h"
#include "platform/precalc/precalcparams.h"

#include <QDir>
#include <QFile>

#include <climits>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>

using namespace platformtest;
using namespace pipelinetest;

namespace {

// Returns, in log order, the prefix each engine-log line starts with, dropping lines that match
// none, so the result reads as a call sequence.
QStringList engineCalls(StandIns *s, const QStringList &keep)
{
    QStringList out;
    for (const QString &line :
         standins::logText(s->engine.callLog).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        for (const QString &k : keep)
            if (line.startsWith(k))
                out << k;
    }
    return out;
}

// Largest absolute difference between two buffers, read as little-endian 16-bit samples when is16;
// b must be at least as long as a.
int maxDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, bool is16)
{
    int m = 0;
    if (is16) {
        // Each pair is (low, high): bytes 0x34 0x12 read as 0x1234.
        for (std::size_t i = 0; i + 1 < a.size(); i += 2)
            m = std::max(m, std::abs((a[i] | a[i + 1] << 8) - (b[i] | b[i + 1] << 8)));
    } else {
        for (std::size_t i = 0; i < a.size(); ++i)
            m = std::max(m, std::abs(int(a[i]) - int(b[i])));
    }
    return m;
}

// A plug-in host whose buffer procedures count their use and whose progress is recorded.
struct FakeHost
{
    // Static because the progress procedure is a plain function pointer with no context to write
    // into.
    static QList<int> progress;
    static void report(int32_t done, int32_t) { progress << done; }

    // The buffer procedures come from HostBuffers, whose counters record allocations, frees, locks
    // and unlocks.
    FilterBufferProcs procs{&HostBuffers::allocate, &HostBuffers::lock, &HostBuffers::unlock,
                            &HostBuffers::release};
    FilterRecord record;
    FakeHost()
    {
        // The counters and progress list are static, so each FakeHost resets them to zero.
        HostBuffers::allocated = HostBuffers::freed = HostBuffers::locked = HostBuffers::unlocked = 0;
        progress.clear();
        std::memset(&record, 0, sizeof record);
        record.bufferProcs = &procs;
        record.progressProc = &report;
    }
};
QList<int> FakeHost::progress;

// Double-precision reading of the dynamic correction of one pixel.
void dynamicReference(const PrecalcParams &a, int x, int y, int width, int height, const int v[3], bool is16,
                      int strength, int wb, long long out[3])
{
    // The tables are fixed point, with 65025 standing for 1.0.
    const double unit = 65025.0;
    const int32_t *global = a.dynamicGlobal();
    const int32_t *grid = a.dynamicGrid();
    int32_t weights[256];
    std::memcpy(weights, a.dynamicWeights(), sizeof weights);
    const double maximum = is16 ? 65535 : 255;
    // Maps a pixel index onto 0..15 of the 16 x 16 grid; the factor just below 1 keeps the last
    // pixel under 15, and a single row or column maps to 0. Example: width 40 and x 39 give about
    // 14.9999985, so cell 14 with a fraction near 1.
    const auto position = [](int i, int n) { return n > 1 ? i * (15.0 / (n - 1)) * 0.9999999 : 0.0; };
    const double py = position(y, height), px = position(x, width);
    // Cells are capped at 14 so that the +1 neighbours stay inside the grid.
    const int r = std::min(14, int(py)), q = std::min(14, int(px));
    const double fy = py - r, fx = px - q;
    // Bilinear mix of the four cells around (py, px), each cell addressed as row*16 + column.
    const auto bilinear = [&](const std::function<double(int)> &at) {
        return at(r * 16 + q) * (1 - fy) * (1 - fx) + at(r * 16 + q + 1) * (1 - fy) * fx +
               at((r + 1) * 16 + q) * fy * (1 - fx) + at((r + 1) * 16 + q + 1) * fy * fx;
    };
    // w is this pixel's weight of the local correction against the global one.
    const double w = bilinear([&](int cell) { return weights[cell] / unit; });
    double yv[3];
    for (int c = 0; c < 3; ++c) {
        // The knot position uses the 8-bit value, which for 16-bit images is the high byte.
        const int b8 = is16 ? v[c] >> 8 : v[c];
        // p is the knot position: a sample of 128 gives p ≈ 4.0157, so knot 4 with fraction
        // 0.0157.
        const double p = b8 * double(0.031372543f);
        const int k = int(p);
        const double f = p - k;
        // Each knot holds six ints, a gain and an offset per channel (which 0 is the gain, 1 the
        // offset), linearly interpolated between knots k and k+1.
        const auto knot = [&](const int32_t *rec, int which) {
            return (rec[k * 6 + c * 2 + which] * (1 - f) + rec[(k + 1) * 6 + c * 2 + which] * f) / unit;
        };
        // Global result: gain times the sample plus offset times full scale, truncated toward
        // zero.
        const double g = std::trunc(knot(global, 0) * v[c] + knot(global, 1) * maximum);
        // Local gain and offset come from the grid, 54 ints per cell, interpolated first across
        // knots and then bilinearly across cells.
        const double lg = bilinear([&](int cell) { return knot(grid + cell * 54, 0); });
        const double lo = bilinear([&](int cell) { return knot(grid + cell * 54, 1); });
        const double l = std::trunc(lg * v[c] + lo * maximum);
        // Floor of the weighted mix of the global and local results.
        yv[c] = std::floor((1 - w) * g + w * l);
        // Below 100, strength mixes back toward the input: at 70 the result is floor(0.7 * result
        // + 0.3 * input).
        if (strength < 100)
            yv[c] = std::floor(strength / 100.0 * yv[c] + (1 - strength / 100.0) * v[c]);
    }
    for (int c = 0; c < 3; ++c) {
        double value = yv[c];
        // Below 100, white balance mixes toward the input scaled by one common ratio. Example:
        // input 100, 100, 100 and result 120, 110, 130 give ratio 361/301 ≈ 1.1993, so at 0 each
        // sample becomes floor(119.93) = 119.
        if (wb < 100) {
            const double ratio = (yv[0] + yv[1] + yv[2] + 1) / (v[0] + v[1] + v[2] + 1.0);
            value = std::floor(ratio * v[c] * (1 - wb / 100.0) + wb / 100.0 * yv[c]);
        }
        // Clamped to 0..255 or 0..65535.
        out[c] = (long long)std::clamp(value, 0.0, maximum);
    }
}

// A delegate that may take over the dynamic correction.
struct FakeDelegate : IBVXProcessingDelegate
{
    // answer decides whether applyDynamic takes over, and calls counts every offer it receives.
    bool answer = false;
    int calls = 0;
    bool applyDynamic(void *, bool, bool, bool, int, int, int, const int *global, const int *, const int *,
                      int, int) override
    {
        ++calls;
        // Takes over only when answer is set and a global table was passed.
        return answer && global;
    }
};

// 478 landmarks on an oval around (0.5, 0.5).
std::vector<float> ovalFace(float width = 0.15f, float height = 0.2f)
{
    // Three floats per landmark: x and y on the oval, with the third left at 0.
    std::vector<float> l(DetectionData::kFloatsPerFace);
    for (int i = 0; i < 478; ++i) {
        // Landmark 0 is at angle 0, so at (0.5 + width, 0.5), which is (0.65, 0.5) with the
        // defaults.
        const double a = 2 * M_PI * i / 478;
        l[std::size_t(3 * i)] = float(0.5 + width * std::cos(a));
        l[std::size_t(3 * i + 1)] = float(0.5 + height * std::sin(a));
    }
    return l;
}

} // namespace

class TestPipeline : public PlatformTest
{
    Q_OBJECT

    std::unique_ptr<PrecalcParams> analysed(const Image &img, BVXPlatformImpl *owner = nullptr)
    {
        // Analysis on the given platform, or on the fixture's own when none is given.
        return analysedOn(owner ? owner : platform.get(), img);
    }

private slots:
    void init()
    {
        // Clears any forced CPU flags so that every test loads the plain engine library.
        EngineLoader::setCpuFlagsForTesting(0);
        s->resetAll();
        // Pipeline trace events go into the fixture's record, and takeEvents drains anything left
        // from earlier setup.
        correctionpipeline::setTraceForTesting(&record);
        takeEvents();
    }
    void cleanup() { correctionpipeline::setTraceForTesting(nullptr); }

    // Engine call order: dual pass, fresh analysis, noise pass, core pass; the caller's switches
    // keep their values.
    void engineCallOrder()
    {
        Image img(64, 48, false, 3);
        img.fillPattern();
        auto analysis = analysed(img);
        // Reset after the analysis so that only the correction's engine calls are logged.
        s->engine.reset();
        ParametersBV p = brighteningLayer();
        p.dp2_bEnable = true;
        p.noiseRemovalOn = 2;
        p.noiseStrength = 40;
        QVERIFY(applyCorrectionToBuffer(img.t, nullptr, &p, analysis.get(), nullptr, 0, nullptr, nullptr, 0,
                                        6, nullptr, nullptr));
        // The dual pass comes first, then the fresh analysis (BVX_Calc), the noise pass and the
        // core pass.
        QCOMPARE(engineCalls(s, {"BVX_Calc", "BVX_Apply"}),
                 QStringList({"BVX_Apply", "BVX_Calc", "BVX_Apply", "BVX_Apply"}));
        BVXPARAM last;
        QVERIFY(s->engine.lastParam(&last));
        // The core pass record carries neither noise removal nor the dual pass, since each had its
        // own pass.
        QCOMPARE(last.iNoiseRemovalOn, 0);
        QCOMPARE(last.dp2_bEnable, 0);
        QCOMPARE(last.iStrength, 80);
        QCOMPARE(p.dp2_bEnable, true);
        QCOMPARE(p.noiseRemovalOn, 2);
    }

    // applies counts core engine passes and blends counts opacity blends at each opacity.
    void opacitySteps_data()
    {
        QTest::addColumn<int>("opacity");
        QTest::addColumn<int>("applies");
        QTest::addColumn<int>("blends");
        QTest::newRow("100: no copy, no blend") << 100 << 1 << 0;
        QTest::newRow("50: blended") << 50 << 1 << 1;
        QTest::newRow("0: no core pass, no red eye") << 0 << 0 << 0;
    }
    void opacitySteps()
    {
        QFETCH(int, opacity);
        QFETCH(int, applies);
        QFETCH(int, blends);
        Image img(64, 48, false, 4);
        img.fillPattern();
        const std::vector<uint8_t> original = img.bytes;
        auto analysis = analysed(img);
        // A vibrancy look and a finishing saturation-minus LUT, each expected to show up as a
        // lut-fold event.
        Lut look(0.9f, 1.0f, 0.8f, 0.05f);
        Lut satMinus(0.7f, 0.7f, 0.7f);
        ParametersBV p = brighteningLayer();
        p.bvOpacity = opacity;
        p.redEyeOn = 1;
        p.lutContexts[ParametersBV::LUT_VIBRANCY] = look.context;
        p.iBuiltinOutLutVibrancy = 100;
        p.bFinishContrast = true;
        p.iFinishContrast = 20;
        p.lutContexts[ParametersBV::LUT_FINISH_SATURATION_MINUS] = satMinus.context;
        p.iFinishSaturation = -40;
        s->engine.reset();
        s->redEye.reset();
        QVERIFY(applyCorrectionToBuffer(img.t, nullptr, &p, analysis.get(), nullptr, 0, nullptr, nullptr, 0,
                                        6, nullptr, nullptr));
        const QStringList events = takeEvents();
        QCOMPARE(s->engine.callCount("BVX_Apply"), applies);
        QCOMPARE(countOf(events, QStringLiteral("blend")), blends);
        // Looks, finishing curves and finishing LUTs run at every opacity.
        QCOMPARE(countOf(events, QStringLiteral("lut-fold")), 2);
        QCOMPARE(countOf(events, QStringLiteral("finishing")), 1);
        QCOMPARE(countOf(events, QStringLiteral("red-eye")), opacity > 0 ? 1 : 0);
        // Even at opacity 0, the looks and finishing still change the image.
        QVERIFY(img.bytes != original);
    }

    // At 50 the result is exactly DoBlend of the corrected image over the unedited pixels.
    void opacityFiftyIsExactBlend()
    {
        Image img(80, 40, false, 3);
        img.fillPattern(3);
        auto analysis = analysed(img);
        // Each copy is pointed at its own bytes before use, so it is processed apart from img.
        Image full = img;
        full.t.data = full.bytes.data();
        ParametersBV p = brighteningLayer();
        QVERIFY(applyCorrectionToBuffer(full.t, nullptr, &p, analysis.get(), nullptr, 0, nullptr, nullptr, 0,
                                        6, nullptr, nullptr));
        Image expected = img;
        expected.t.data = expected.bytes.data();
        std::memcpy(expected.t.data, full.t.data, full.bytes.size());
        // Blends the corrected pixels in expected with the unedited img at 50 and writes into
        // expected; 0 means success.
        QCOMPARE(DoBlend(&img.t, &expected.t, 50, nullptr, false), 0);

        p.bvOpacity = 50;
        QVERIFY(applyCorrectionToBuffer(img.t, nullptr, &p, analysis.get(), nullptr, 0, nullptr, nullptr, 0,
                                        6, nullptr, nullptr));
        QVERIFY(img.bytes == expected.bytes);
        // The result also differs from the full-strength one, so the blend really took effect.
        QVERIFY(img.bytes != full.bytes);
    }

    // The sign of the finishing temperature picks the minus or plus LUT and its magnitude sets the
    // strength; 0 runs neither.
    void finishingPairs_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("minus");
        QTest::addColumn<int>("strength");
        QTest::newRow("-30: minus at 30") << -30 << true << 30;
        QTest::newRow("45: plus at 45") << 45 << false << 45;
        QTest::newRow("0: nothing") << 0 << true << 0;
    }
    void finishingPairs()
    {
        QFETCH(int, value);
        QFETCH(bool, minus);
        QFETCH(int, strength);
        Image img(48, 32, false, 3);
        img.fillPattern(5);
        auto analysis = analysed(img);
        Lut minusLut(0.5f, 0.6f, 0.7f), plusLut(1.0f, 0.8f, 0.6f, 0.2f);
        ParametersBV p = quietLayer();
        p.lutContexts[ParametersBV::LUT_FINISH_TEMP_MINUS] = minusLut.context;
        p.lutContexts[ParametersBV::LUT_FINISH_TEMP_PLUS] = plusLut.context;
        p.iFinishTemp = value;
        Image expected = img;
        expected.t.data = expected.bytes.data();
        // Reference: the chosen LUT applied directly at that strength.
        apply_lut_bvx(minus ? minusLut.context : plusLut.context, expected.t.data, expected.t.stride,
                      expected.t.width, expected.t.height, false, false, false, 2, strength);
        QVERIFY(applyCorrectionToBuffer(img.t, nullptr, &p, analysis.get(), nullptr, 0, nullptr, nullptr, 0,
                                        6, nullptr, nullptr));
        QVERIFY(maxDifference(img.bytes, expected.bytes, false) <= 1);
        // A zero strength produces no lut-fold event.
        QCOMPARE(countOf(takeEvents(), QStringLiteral("lut-fold")), strength ? 1 : 0);
    }

    // A split-colour LUT runs at the amount's magnitude, within 100: a stack from a host may hold
    // any int.
    void splitStrength_data()
    {
        QTest::addColumn<bool>("warm");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("strength");
        // For each side, -30 runs at 30, 250 and INT_MIN are both limited to 100, and 0 runs
        // nothing.
        for (const bool warm : {true, false}) {
            const char *side = warm ? "warm" : "cold";
            QTest::newRow(qPrintable(QStringLiteral("%1 -30").arg(side))) << warm << -30 << 30;
            QTest::newRow(qPrintable(QStringLiteral("%1 250").arg(side))) << warm << 250 << 100;
            // INT_MIN has no positive int magnitude, yet the row expects 100, like any amount
            // beyond 100.
            QTest::newRow(qPrintable(QStringLiteral("%1 -2^31").arg(side))) << warm << INT_MIN << 100;
            QTest::newRow(qPrintable(QStringLiteral("%1 0").arg(side))) << warm << 0 << 0;
        }
    }
    void splitStrength()
    {
        QFETCH(bool, warm);
        QFETCH(int, value);
        QFETCH(int, strength);
        Image img(48, 32, false, 3);
        img.fillPattern(3);
        auto analysis = analysed(img);
        Lut lut(0.7f, 0.8f, 1.0f);
        ParametersBV p = quietLayer();
        p.lutContexts[warm ? ParametersBV::LUT_SPLIT_WARM : ParametersBV::LUT_SPLIT_COLD] = lut.context;
        (warm ? p.iSplitColorWarm : p.iSplitColorCold) = value;
        Image expected = img;
        expected.t.data = expected.bytes.data();
        apply_lut_bvx(lut.context, expected.t.data, expected.t.stride, expected.t.width, expected.t.height,
                      false, false, false, 2, strength);
        QVERIFY(applyCorrectionToBuffer(img.t, nullptr, &p, analysis.get(), nullptr, 0, nullptr, nullptr, 0,
                                        6, nullptr, nullptr));
        QVERIFY(maxDifference(img.bytes, expected.bytes, false) <= 1);
    }

    // Six corrective LUTs fold into one pass at 100; with one that failed to load each LUT is
    // applied on its own at its strength. Both give the same picture.
    void groupAFolding_data()
    {
        QTest::addColumn<bool>("is16");
        QTest::addColumn<bool>("oneFailed");
        QTest::newRow("8-bit, all loaded") << false << false;
        QTest::newRow("8-bit, one failed") << false << true;
        QTest::newRow("16-bit, all loaded") << true << false;
        QTest::newRow("16-bit, one failed") << true << true;
    }
    void groupAFolding()
    {
        QFETCH(bool, is16);
        QFETCH(bool, oneFailed);
        Image img(40, 30, is16, 3);
        img.fillPattern(7);
        auto analysis = analysed(img);
        // failed is default-constructed and plays the LUT that did not load in the oneFailed rows.
        Lut l6(0.95f, 1.0f, 1.0f), l0(1.0f, 0.9f, 1.0f, 0.02f), l2(1.0f, 1.0f, 0.9f), l3(0.9f, 0.95f, 1.0f),
            l4(1.0f, 0.97f, 0.93f), l8(0.98f, 0.98f, 0.98f, 0.01f), failed;
        ParametersBV p = quietLayer();
        // The reference below applies the six contexts in this order.
        const int slotIds[6] = {ParametersBV::LUT_NEUTRAL_DENSITY,
                                ParametersBV::LUT_INPUT,
                                ParametersBV::LUT_SKY,
                                ParametersBV::LUT_FOLIAGE_GREEN,
                                ParametersBV::LUT_FOLIAGE_BROWN,
                                ParametersBV::LUT_AI_SKIN_TONE};
        const AVFilterContext *contexts[6] = {l6.context, l0.context,
                                              l2.context, oneFailed ? failed.context : l3.context,
                                              l4.context, l8.context};
        for (int i = 0; i < 6; ++i)
            p.lutContexts[slotIds[i]] = const_cast<AVFilterContext *>(contexts[i]);
        p.iNeutralDensity = p.iInLUTstrength = p.iBuiltinInLutSky = p.iBuiltinInLutFoliageGreen =
            p.iBuiltinInLutFoliageBrown = p.iSkintoneStrengthLut = 100;
        Image expected = img;
        expected.t.data = expected.bytes.data();
        // Reference: every context applied on its own at 100, the failed one included.
        for (const AVFilterContext *c : contexts)
            apply_lut_bvx(c, expected.t.data, expected.t.stride, 40, 30, is16, false, false, 2, 100);
        QVERIFY(applyCorrectionToBuffer(img.t, nullptr, &p, analysis.get(), nullptr, 0, nullptr, nullptr, 0,
                                        6, nullptr, nullptr));
        const QStringList events = takeEvents();
        QCOMPARE(countOf(events, QStringLiteral("lut-fold")), oneFailed ? 0 : 1);
        QCOMPARE(countOf(events, QStringLiteral("lut-pass")), oneFailed ? 6 : 0);
        // 257 allows one step of the high byte in 16-bit samples.
        QVERIFY(maxDifference(img.bytes, expected.bytes, is16) <= (is16 ? 257 : 1));
    }

    // Cancel points lie inside the 10..20 step range the call receives; whatever the point, the
    // test expects reported steps 12 to 16 and a false result.
    void cancel_data()
    {
        QTest::addColumn<int>("cancelAt");
        QTest::addColumn<int>("noiseEntry");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("at step 2") << 12 << 1 << QList<int>{12, 13, 14, 15, 16};
        QTest::newRow("at step 2, noise switch 2") << 12 << 2 << QList<int>{12, 13, 14, 15, 16};
        QTest::newRow("at step 3") << 13 << 0 << QList<int>{12, 13, 14, 15, 16};
        QTest::newRow("at step 5") << 15 << 1 << QList<int>{12, 13, 14, 15, 16};
    }
    void cancel()
    {
        QFETCH(int, cancelAt);
        QFETCH(int, noiseEntry);
        QFETCH(QList<int>, expected);
        Image img(48, 32, false, 3);
        img.fillPattern();
        auto analysis = analysed(img);
        Lut look(0.8f, 0.8f, 0.8f);
        ParametersBV p = brighteningLayer();
        p.bvOpacity = 60; // an own source copy is made and must be released
        p.dp2_bEnable = true;
        p.noiseRemovalOn = noiseEntry;
        p.lutContexts[ParametersBV::LUT_VIBRANCY] = look.context;
        p.iBuiltinOutLutVibrancy = 100;
        Steps steps;
        steps.cancelAt = cancelAt;
        QVERIFY(!applyCorrectionToBuffer(img.t, nullptr, &p, analysis.get(), nullptr, 0, nullptr, nullptr, 10,
                                         20, &recordStep, &steps));
        QCOMPARE(steps.steps, expected);
        // The temporary switch changes are undone even when the correction is cancelled.
        QCOMPARE(p.dp2_bEnable, true);
        QCOMPARE(p.noiseRemovalOn, noiseEntry);
        // Cancelled before the looks.
        QCOMPARE(countOf(takeEvents(), QStringLiteral("lut-fold")), 0);
    }

    // A host record takes the progress (steps 1..6) and gives the memory of the source copy.
    void hostBuffers()
    {
        Image img(48, 32, false, 3);
        img.fillPattern();
        auto analysis = analysed(img);
        FakeHost host;
        ParametersBV p = brighteningLayer();
        p.bvOpacity = 40;
        Steps steps;
        // With a host record, progress goes to its progressProc and the step callback is never
        // called.
        QVERIFY(applyCorrectionToBuffer(img.t, nullptr, &p, analysis.get(), nullptr, 0, nullptr, &host.record,
                                        0, 6, &recordStep, &steps));
        QCOMPARE(FakeHost::progress, QList<int>({1, 2, 3, 4, 5, 6}));
        QVERIFY(steps.steps.isEmpty());
        // The source copy needed at partial opacity takes one host buffer, which is freed at the
        // end with locks and unlocks balanced.
        QCOMPARE(HostBuffers::allocated.load(), 1);
        QCOMPARE(HostBuffers::freed.load(), 1);
        QCOMPARE(HostBuffers::locked.load(), HostBuffers::unlocked.load());
        QCOMPARE(countOf(takeEvents(), QStringLiteral("blend")), 1);
    }

    // Concurrent corrections may share one parameter set: it is never written.
    void sharedParametersUnchanged()
    {
        // Two equal images corrected at once on two threads must come out equal and leave p
        // untouched.
        Image a(32, 32, false, 3), b(32, 32, false, 3);
        a.fillPattern(1);
        b.fillPattern(1);
        auto analysis = analysed(a);
        ParametersBV p = brighteningLayer();
        p.dp2_bEnable = true;
        p.noiseRemovalOn = 1;
        const ParametersBV before = p;
        std::thread t([&] {
            applyCorrectionToBuffer(a.t, nullptr, &p, analysis.get(), nullptr, 0, nullptr, nullptr, 0, 6,
                                    nullptr, nullptr);
        });
        applyCorrectionToBuffer(b.t, nullptr, &p, analysis.get(), nullptr, 0, nullptr, nullptr, 0, 6, nullptr,
                                nullptr);
        t.join();
        QCOMPARE(p.dp2_bEnable, before.dp2_bEnable);
        QCOMPARE(p.noiseRemovalOn, before.noiseRemovalOn);
        QVERIFY(a.bytes == b.bytes);
    }

    // Opens the AI engine library at most once per process and keeps it open; later calls reuse
    // the resolved entries.
    static standins::AITestApi &aiApi()
    {
        static DynamicLibrary aiLib;
        static standins::AITestApi ai;
        if (!aiLib.isOpen()) {
            standins::open(aiLib, QStringLiteral("libBVXAIEngine.so"));
            ai.resolve(aiLib);
        }
        return ai;
    }

    // An analysis with dynamic-correction tables from the AI engine stand-in.
    std::unique_ptr<PrecalcParams> dynamicAnalysis(IBVXAIEngine **engine)
    {
        standins::AITestApi &ai = aiApi();
        // Writes a small model file into the test home folder; if the open fails, whatever file is
        // already there is used.
        const QString model = QDir(vortest::homeDir()).filePath("dynamic.pnn");
        QFile f(model);
        if (f.open(QIODevice::WriteOnly)) {
            f.write("PNN 1\nkind 1\ninput 64\nresize 1\nsquare 0\ngain 0.5\noffset 0.1\nweight 0.4\n");
            f.close();
        }
        *engine = ai.create(model.toUtf8().constData());
        Image img(96, 64, false, 3);
        img.fillPattern(11);
        // Analysis made with the AI engine, which supplies the dynamic tables.
        std::unique_ptr<PrecalcParams> a = analysedOn(platform.get(), img, *engine);
        // Only when tables exist are they overwritten through const_cast.
        if (a->dynamicGlobal()) {
            // Tables that differ per knot, channel and cell, so that every interpolation shows.
            auto *global = const_cast<int32_t *>(a->dynamicGlobal());
            auto *grid = const_cast<int32_t *>(a->dynamicGrid());
            auto *weights = reinterpret_cast<int32_t *>(const_cast<uint8_t *>(a->dynamicWeights()));
            for (int i = 0; i < 54; i += 2) {
                // Example: i = 0 gives gain 65025 * 0.6 = 39015 and an offset of 65025 * 0.02,
                // truncated to 1300; gains rise by 0.03 per knot and 0.02 per channel.
                global[i] = int32_t(65025 * (0.6 + 0.03 * (i / 6) + 0.02 * (i % 6)));
                global[i + 1] = int32_t(65025 * (0.02 + 0.01 * (i % 6)));
            }
            for (int cell = 0; cell < 256; ++cell) {
                for (int i = 0; i < 54; i += 2) {
                    grid[cell * 54 + i] =
                        int32_t(65025 * (0.4 + 0.02 * (cell % 16) + 0.01 * (cell / 16) + 0.01 * (i / 6)));
                    // Offsets cycle through 0..0.08 of full scale with cell and position.
                    grid[cell * 54 + i + 1] = int32_t(65025 * 0.01 * ((cell * 7 + i) % 9));
                }
                // Local weights run from 0.1 to 0.85 along each grid row.
                weights[cell] = int32_t(65025 * (0.1 + 0.05 * (cell % 16)));
            }
        }
        return a;
    }

    // The rows cover both depths, one-pixel rows and columns (where the grid position is 0),
    // alpha, and the strength and white-balance mixes.
    void dynamicGolden_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("is16");
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("strength");
        QTest::addColumn<int>("wb");
        QTest::newRow("8-bit, WB 100: the global/local blend") << 40 << 30 << false << 3 << 100 << 100;
        QTest::newRow("1 x N") << 1 << 40 << false << 3 << 100 << 100;
        QTest::newRow("N x 1") << 40 << 1 << false << 3 << 100 << 100;
        QTest::newRow("1 x 1") << 1 << 1 << false << 4 << 100 << 100;
        QTest::newRow("16-bit RGBA, strength 70") << 33 << 17 << true << 4 << 70 << 100;
        QTest::newRow("WB 0") << 40 << 30 << false << 3 << 100 << 0;
        QTest::newRow("16-bit, WB 50, strength 60") << 25 << 21 << true << 3 << 60 << 50;
    }
    void dynamicGolden()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, is16);
        QFETCH(int, samples);
        QFETCH(int, strength);
        QFETCH(int, wb);
        IBVXAIEngine *engine = nullptr;
        auto analysis = dynamicAnalysis(&engine);
        QVERIFY(engine);
        QVERIFY(analysis->dynamicGlobal());
        Image img(width, height, is16, samples);
        img.fillPattern(3);
        if (samples == 4)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    img.set(x, y, 3, 77);
        Image before = img;
        before.t.data = before.bytes.data();
        QVERIFY(DoDynamic(&img.t, analysis.get(), strength, false, wb));
        int worst = 0, ratioChecked = 0;
        bool changed = false;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                int v[3];
                long long want[3];
                for (int c = 0; c < 3; ++c) {
                    const uint8_t *p = before.pixel(x, y) + c * (is16 ? 2 : 1);
                    v[c] = is16 ? (p[0] | p[1] << 8) : p[0];
                }
                // The reference for each pixel is computed from its unedited samples.
                dynamicReference(*analysis, x, y, width, height, v, is16, strength, wb, want);
                for (int c = 0; c < 3; ++c) {
                    const uint8_t *p = img.pixel(x, y) + c * (is16 ? 2 : 1);
                    const int got = is16 ? (p[0] | p[1] << 8) : p[0];
                    worst = std::max(worst, int(std::llabs(got - want[c])));
                    changed = changed || got != v[c];
                }
                const int got0 = img.get(x, y, 0), got1 = img.get(x, y, 1), got2 = img.get(x, y, 2);
                // At WB 0 the first two samples must keep their ratio; this is checked only where
                // all samples exceed 40 and none reached 255.
                if (wb == 0 && v[0] > 40 && v[1] > 40 && v[2] > 40 && std::max({got0, got1, got2}) < 255) {
                    // White balance 0 keeps the ratio of the samples (where nothing clipped).
                    ++ratioChecked;
                    QVERIFY(std::fabs(double(got0) / got1 - double(v[0]) / v[1]) < 0.06);
                }
                if (samples == 4)
                    QCOMPARE(img.get(x, y, 3), 77);
            }
        // Allowed error: 1 in 8-bit and 2 in 16-bit.
        QVERIFY2(worst <= (is16 ? 2 : 1), qPrintable(QString::number(worst)));
        QVERIFY(changed);
        // With WB 0, more than 100 pixels must have been ratio-checked, so the check cannot pass
        // on too few pixels.
        QVERIFY(wb != 0 || ratioChecked > 100);
        // The analysis is dropped before the engine that made it is released.
        analysis.reset();
        engine->release();
    }

    // The plain analysis has no dynamic tables, so DoDynamic fails and leaves the pixels alone.
    void dynamicWithoutTables()
    {
        Image img(40, 40, false, 3);
        img.fillPattern();
        auto analysis = analysed(img);
        const std::vector<uint8_t> before = img.bytes;
        QVERIFY(!DoDynamic(&img.t, analysis.get(), 100, false, 100));
        QVERIFY(img.bytes == before);
    }

    // The delegate goes first; the analysis is made afresh when the corrective LUTs ran.
    void dynamicStep_data()
    {
        // doDynamic counts dynamic events and modelRuns counts AI model runs during the
        // correction.
        QTest::addColumn<bool>("delegate");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("lutGroup");
        QTest::addColumn<int>("doDynamic");
        QTest::addColumn<int>("modelRuns");
        QTest::newRow("no delegate") << false << false << false << 1 << 0;
        // The delegate takes over, so the pipeline's own dynamic step does not run.
        QTest::newRow("delegate does it") << true << true << false << 0 << 0;
        QTest::newRow("delegate declines") << true << false << false << 1 << 0;
        // With the ND LUT at 50 the buffer changes before the dynamic step, so the model runs once
        // more on it.
        QTest::newRow("after corrective LUTs: fresh analysis") << false << false << true << 1 << 1;
    }
    void dynamicStep()
    {
        QFETCH(bool, delegate);
        QFETCH(bool, answer);
        QFETCH(bool, lutGroup);
        QFETCH(int, doDynamic);
        QFETCH(int, modelRuns);
        IBVXAIEngine *engine = nullptr;
        auto analysis = dynamicAnalysis(&engine);
        FakeDelegate fake;
        fake.answer = answer;
        // Set on the shared fixture platform, so it is cleared again right after the call.
        platform->setProcessingDelegate(delegate ? &fake : nullptr);
        Lut nd(0.9f, 0.9f, 0.9f);
        Image img(64, 48, false, 3);
        img.fillPattern();
        ParametersBV p = brighteningLayer();
        p.bDynamic = true;
        p.iDynamic = 80;
        p.iDynamicWB = 100;
        if (lutGroup) {
            p.lutContexts[ParametersBV::LUT_NEUTRAL_DENSITY] = nd.context;
            p.iNeutralDensity = 50;
        }
        s->engine.reset();
        // Counters are reset after dynamicAnalysis so that only the correction's runs are counted.
        aiApi().reset();
        takeEvents();
        QVERIFY(applyCorrectionToBuffer(img.t, nullptr, &p, analysis.get(), nullptr, 0, nullptr, nullptr, 0,
                                        6, nullptr, nullptr));
        platform->setProcessingDelegate(nullptr);
        // The model runs again only on the buffer the corrective LUTs changed.
        QCOMPARE(aiApi().callCount("run"), modelRuns);
        const QStringList events = takeEvents();
        QCOMPARE(countOf(events, QStringLiteral("dynamic")), doDynamic);
        QCOMPARE(fake.calls, delegate ? 1 : 0);
        // The fresh engine analysis for the core pass.
        QCOMPARE(s->engine.callCount("BVX_Calc"), 1);
        QCOMPARE(s->engine.callCount("BVX_Apply"), 1);
        analysis.reset();
        engine->release();
    }

    // usable is the number of faces with finite landmarks that portrait light uses, reported as
    // the event "portrait N"; strength 0 or no faces leave the image untouched.
    void portraitLight_data()
    {
        QTest::addColumn<int>("faces");
        QTest::addColumn<bool>("nanFace");
        QTest::addColumn<int>("strength");
        QTest::addColumn<int>("usable");
        QTest::newRow("one face") << 1 << false << 50 << 1;
        QTest::newRow("two faces, one with non-finite landmarks") << 2 << true << 50 << 1;
        QTest::newRow("only a non-finite face") << 1 << true << 50 << 0;
        QTest::newRow("strength 0") << 1 << false << 0 << 0;
        QTest::newRow("no faces") << 0 << false << 50 << 0;
    }
    void portraitLight()
    {
        QFETCH(int, faces);
        QFETCH(bool, nanFace);
        QFETCH(int, strength);
        QFETCH(int, usable);
        Image img(64, 48, false, 3);
        img.fillPattern(1);
        auto analysis = analysed(img);
        std::vector<float> landmarks;
        for (int j = 0; j < faces; ++j) {
            // Face widths are 0.1, 0.15 and so on, so no two faces coincide.
            std::vector<float> face = ovalFace(0.1f + 0.05f * j, 0.2f);
            if (nanFace && j == faces - 1)
                face[100] = std::nanf("");
            landmarks.insert(landmarks.end(), face.begin(), face.end());
        }
        // With no faces, the landmark pointer is null.
        platform->setDetectionFacemesh(faces, faces ? landmarks.data() : nullptr);
        const std::vector<uint8_t> before = img.bytes;
        // Returns true even when nothing is applied.
        QVERIFY(DoPortraitLight(&img.t, false, analysis.get(), strength, 30, 20, false, false));
        // The face mesh is cleared so that later tests see none.
        platform->setDetectionFacemesh(0, nullptr);
        const QStringList events = takeEvents();
        QCOMPARE(events.contains(QStringLiteral("portrait %1").arg(usable)), usable > 0);
        QCOMPARE(img.bytes != before, usable > 0);
    }

    // The last DoPortraitLight flag draws landmark marks; a one-pixel-wide image has no room for
    // one.
    void portraitLandmarkMarks_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("marked");
        QTest::newRow("64 x 48") << 64 << 48 << true;
        QTest::newRow("narrower than a mark") << 1 << 48 << false;
    }
    void portraitLandmarkMarks()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, marked);
        Image sample(64, 48, false, 3);
        sample.fillPattern(1);
        auto analysis = analysed(sample);
        Image img(width, height, false, 3);
        img.fillPattern(2);
        // A flat colour, so the dark marks stand out.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                img.setRgb(x, y, 200, 190, 180);
        std::vector<float> face = ovalFace();
        platform->setDetectionFacemesh(1, face.data());
        QVERIFY(DoPortraitLight(&img.t, false, analysis.get(), 40, 0, 20, false, true));
        platform->setDetectionFacemesh(0, nullptr);
        // Landmark 0 lies at (0.65, 0.5): its square of side 2 starts two pixels before it.
        if (marked) {
            // At 64 x 48, x = floor(41.6 - 2) = 39 and y = floor(24 - 2) = 22; the first sample
            // there and the second sample one pixel down and right must both be 0.
            const int x = int(std::floor(0.65f * width - 2)), y = int(std::floor(0.5f * height - 2));
            QCOMPARE(img.get(x, y, 0) + img.get(x + 1, y + 1, 1), 0);
        }
    }

    // With automatic strength, the engine's chosen strength is written back to the detector and
    // its done flag is set.
    void readBackToDetector()
    {
        Image img(48, 32, false, 3);
        img.fillPattern();
        auto analysis = analysed(img);
        ParametersBV p = brighteningLayer();
        p.ASSOn = 1;
        BVXDetector detector;
        std::memset(&detector, 0, sizeof detector);
        QVERIFY(applyCorrectionToBuffer(img.t, nullptr, &p, analysis.get(), &detector, 0, nullptr, nullptr, 0,
                                        6, nullptr, nullptr));
        BVXPARAM last;
        QVERIFY(s->engine.lastParam(&last));
        QCOMPARE(last.iAutoStrength, 1);
        QVERIFY(detector.bAutoExposureDone);
        QCOMPARE(detector.iAutoexposure, last.iStrength);
    }
};

VOR_TEST_GUILESS_MAIN(TestPipeline)
#include "tst_pipeline.moc"
