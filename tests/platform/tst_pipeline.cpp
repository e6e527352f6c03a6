#include "pipelinefixture.h"
#include "vortest.h"

#include "environment/bvxprocessingdelegate.h"
#include "params/parametersbv.h"
#include "platform/io/lut3d.h"
#include "platform/pipeline/correctionpipeline.h"
#include "platform/pipeline/masks.h"
#include "platform/precalc/bgmaskmanager.h"
#include "platform/precalc/enginecalls.h"
#include "platform/precalc/precalcparams.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <functional>
#include <mutex>
#include <thread>

using namespace platformtest;
using namespace pipelinetest;

namespace {

QStringList engineCalls(StandIns *s, const QStringList &keep)
{
    QStringList out;
    for (const QString &line : standins::logText(s->engine.callLog).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        for (const QString &k : keep)
            if (line.startsWith(k))
                out << k;
    }
    return out;
}

int maxDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, bool is16)
{
    int m = 0;
    if (is16) {
        for (std::size_t i = 0; i + 1 < a.size(); i += 2)
            m = std::max(m, std::abs((a[i] | a[i + 1] << 8) - (b[i] | b[i + 1] << 8)));
    } else {
        for (std::size_t i = 0; i < a.size(); ++i)
            m = std::max(m, std::abs(int(a[i]) - int(b[i])));
    }
    return m;
}

// A plug-in host whose buffer procedures count their use.
struct FakeHost
{
    static int allocated, freed, locked, unlocked;
    static QList<int> progress;
    static int16_t allocate(int32_t size, FilterBufferID *buffer)
    {
        ++allocated;
        *buffer = reinterpret_cast<FilterBufferID>(std::malloc(std::size_t(size)));
        return *buffer ? 0 : -1;
    }
    static void *lock(FilterBufferID buffer, bool)
    {
        ++locked;
        return buffer;
    }
    static void unlock(FilterBufferID) { ++unlocked; }
    static void release(FilterBufferID buffer)
    {
        ++freed;
        std::free(buffer);
    }
    static void report(int32_t done, int32_t) { progress << done; }

    FilterBufferProcs procs{&allocate, &lock, &unlock, &release};
    FilterRecord record;
    FakeHost()
    {
        allocated = freed = locked = unlocked = 0;
        progress.clear();
        std::memset(&record, 0, sizeof record);
        record.bufferProcs = &procs;
        record.progressProc = &report;
    }
};
int FakeHost::allocated, FakeHost::freed, FakeHost::locked, FakeHost::unlocked;
QList<int> FakeHost::progress;

// Double-precision reading of the dynamic correction of one pixel.
void dynamicReference(const PrecalcParams &a, int x, int y, int width, int height, const int v[3], bool is16,
                      int strength, int wb, long long out[3])
{
    const double unit = 65025.0;
    const int32_t *global = a.dynamicGlobal();
    const int32_t *grid = a.dynamicGrid();
    int32_t weights[256];
    std::memcpy(weights, a.dynamicWeights(), sizeof weights);
    const double maximum = is16 ? 65535 : 255;
    const auto position = [](int i, int n) { return n > 1 ? i * (15.0 / (n - 1)) * 0.9999999 : 0.0; };
    const double py = position(y, height), px = position(x, width);
    const int r = std::min(14, int(py)), q = std::min(14, int(px));
    const double fy = py - r, fx = px - q;
    const auto bilinear = [&](const std::function<double(int)> &at) {
        return at(r * 16 + q) * (1 - fy) * (1 - fx) + at(r * 16 + q + 1) * (1 - fy) * fx +
               at((r + 1) * 16 + q) * fy * (1 - fx) + at((r + 1) * 16 + q + 1) * fy * fx;
    };
    const double w = bilinear([&](int cell) { return weights[cell] / unit; });
    double yv[3];
    for (int c = 0; c < 3; ++c) {
        const int b8 = is16 ? v[c] >> 8 : v[c];
        const double p = b8 * double(0.031372543f);
        const int k = int(p);
        const double f = p - k;
        const auto knot = [&](const int32_t *rec, int which) {
            return (rec[k * 6 + c * 2 + which] * (1 - f) + rec[(k + 1) * 6 + c * 2 + which] * f) / unit;
        };
        const double g = std::trunc(knot(global, 0) * v[c] + knot(global, 1) * maximum);
        const double lg = bilinear([&](int cell) { return knot(grid + cell * 54, 0); });
        const double lo = bilinear([&](int cell) { return knot(grid + cell * 54, 1); });
        const double l = std::trunc(lg * v[c] + lo * maximum);
        yv[c] = std::floor((1 - w) * g + w * l);
        if (strength < 100)
            yv[c] = std::floor(strength / 100.0 * yv[c] + (1 - strength / 100.0) * v[c]);
    }
    for (int c = 0; c < 3; ++c) {
        double value = yv[c];
        if (wb < 100) {
            const double ratio = (yv[0] + yv[1] + yv[2] + 1) / (v[0] + v[1] + v[2] + 1.0);
            value = std::floor(ratio * v[c] * (1 - wb / 100.0) + wb / 100.0 * yv[c]);
        }
        out[c] = (long long)std::clamp(value, 0.0, maximum);
    }
}

} // namespace

class TestPipeline : public PlatformTest
{
    Q_OBJECT

    std::unique_ptr<PrecalcParams> analysed(const Image &img, BVXPlatformImpl *owner = nullptr)
    {
        std::unique_ptr<PrecalcParams> a(new PrecalcParams(owner ? owner : platform.get()));
        a->precalculateParams(&img.t, &img.t, nullptr, -1, "", false, nullptr, true, false, false, false, false,
                              false, false, 0, nullptr, 0, "", nullptr);
        return a;
    }

private slots:
    void init()
    {
        EngineLoader::setCpuFlagsForTesting(0);
        s->resetAll();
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
        s->engine.reset();
        ParametersBV p = brighteningLayer();
        p.dp2_bEnable = true;
        p.noiseRemovalOn = 2;
        p.noiseStrength = 40;
        QVERIFY(applyCorrectionToBuffer(img.t, nullptr, &p, analysis.get(), nullptr, 0, nullptr, nullptr, 0, 6,
                                        nullptr, nullptr));
        QCOMPARE(engineCalls(s, {"BVX_Calc", "BVX_Apply"}),
                 QStringList({"BVX_Apply", "BVX_Calc", "BVX_Apply", "BVX_Apply"}));
        BVXPARAM last;
        QVERIFY(s->engine.lastParam(&last));
        QCOMPARE(last.iNoiseRemovalOn, 0);
        QCOMPARE(last.dp2_bEnable, 0);
        QCOMPARE(last.iStrength, 80);
        QCOMPARE(p.dp2_bEnable, true);
        QCOMPARE(p.noiseRemovalOn, 2);
    }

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
        QVERIFY(applyCorrectionToBuffer(img.t, nullptr, &p, analysis.get(), nullptr, 0, nullptr, nullptr, 0, 6,
                                        nullptr, nullptr));
        const QStringList events = takeEvents();
        QCOMPARE(s->engine.callCount("BVX_Apply"), applies);
        QCOMPARE(countOf(events, QStringLiteral("blend")), blends);
        // Looks, finishing curves and finishing LUTs run at every opacity.
        QCOMPARE(countOf(events, QStringLiteral("lut-fold")), 2);
        QCOMPARE(countOf(events, QStringLiteral("finishing")), 1);
        QCOMPARE(countOf(events, QStringLiteral("red-eye")), opacity > 0 ? 1 : 0);
        QVERIFY(img.bytes != original);
    }

    // At 50 the result is exactly DoBlend of the corrected image over the unedited pixels.
    void opacityFiftyIsExactBlend()
    {
        Image img(80, 40, false, 3);
        img.fillPattern(3);
        auto analysis = analysed(img);
        Image full = img;
        full.t.data = full.bytes.data();
        ParametersBV p = brighteningLayer();
        QVERIFY(applyCorrectionToBuffer(full.t, nullptr, &p, analysis.get(), nullptr, 0, nullptr, nullptr, 0, 6,
                                        nullptr, nullptr));
        Image expected = img;
        expected.t.data = expected.bytes.data();
        std::memcpy(expected.t.data, full.t.data, full.bytes.size());
        QCOMPARE(DoBlend(&img.t, &expected.t, 50, nullptr, false), 0);

        p.bvOpacity = 50;
        QVERIFY(applyCorrectionToBuffer(img.t, nullptr, &p, analysis.get(), nullptr, 0, nullptr, nullptr, 0, 6,
                                        nullptr, nullptr));
        QVERIFY(img.bytes == expected.bytes);
        QVERIFY(img.bytes != full.bytes);
    }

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
        apply_lut_bvx(minus ? minusLut.context : plusLut.context, expected.t.data, expected.t.stride,
                      expected.t.width, expected.t.height, false, false, false, 2, strength);
        QVERIFY(applyCorrectionToBuffer(img.t, nullptr, &p, analysis.get(), nullptr, 0, nullptr, nullptr, 0, 6,
                                        nullptr, nullptr));
        QVERIFY(maxDifference(img.bytes, expected.bytes, false) <= 1);
        QCOMPARE(countOf(takeEvents(), QStringLiteral("lut-fold")), strength ? 1 : 0);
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
        Lut l6(0.95f, 1.0f, 1.0f), l0(1.0f, 0.9f, 1.0f, 0.02f), l2(1.0f, 1.0f, 0.9f), l3(0.9f, 0.95f, 1.0f),
            l4(1.0f, 0.97f, 0.93f), l8(0.98f, 0.98f, 0.98f, 0.01f), failed;
        ParametersBV p = quietLayer();
        const int slotIds[6] = {ParametersBV::LUT_NEUTRAL_DENSITY, ParametersBV::LUT_INPUT, ParametersBV::LUT_SKY,
                              ParametersBV::LUT_FOLIAGE_GREEN, ParametersBV::LUT_FOLIAGE_BROWN,
                              ParametersBV::LUT_AI_SKIN_TONE};
        const AVFilterContext *contexts[6] = {l6.context, l0.context, l2.context,
                                              oneFailed ? failed.context : l3.context, l4.context, l8.context};
        for (int i = 0; i < 6; ++i)
            p.lutContexts[slotIds[i]] = const_cast<AVFilterContext *>(contexts[i]);
        p.iNeutralDensity = p.iInLUTstrength = p.iBuiltinInLutSky = p.iBuiltinInLutFoliageGreen =
            p.iBuiltinInLutFoliageBrown = p.iSkintoneStrengthLut = 100;
        Image expected = img;
        expected.t.data = expected.bytes.data();
        for (const AVFilterContext *c : contexts)
            apply_lut_bvx(c, expected.t.data, expected.t.stride, 40, 30, is16, false, false, 2, 100);
        QVERIFY(applyCorrectionToBuffer(img.t, nullptr, &p, analysis.get(), nullptr, 0, nullptr, nullptr, 0, 6,
                                        nullptr, nullptr));
        const QStringList events = takeEvents();
        QCOMPARE(countOf(events, QStringLiteral("lut-fold")), oneFailed ? 0 : 1);
        QCOMPARE(countOf(events, QStringLiteral("lut-pass")), oneFailed ? 6 : 0);
        QVERIFY(maxDifference(img.bytes, expected.bytes, is16) <= (is16 ? 257 : 1));
    }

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
        QVERIFY(!applyCorrectionToBuffer(img.t, nullptr, &p, analysis.get(), nullptr, 0, nullptr, nullptr, 10, 20,
                                         &recordStep, &steps));
        QCOMPARE(steps.steps, expected);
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
        QVERIFY(applyCorrectionToBuffer(img.t, nullptr, &p, analysis.get(), nullptr, 0, nullptr, &host.record, 0, 6,
                                        &recordStep, &steps));
        QCOMPARE(FakeHost::progress, QList<int>({1, 2, 3, 4, 5, 6}));
        QVERIFY(steps.steps.isEmpty());
        QCOMPARE(FakeHost::allocated, 1);
        QCOMPARE(FakeHost::freed, 1);
        QCOMPARE(FakeHost::locked, FakeHost::unlocked);
        QCOMPARE(countOf(takeEvents(), QStringLiteral("blend")), 1);
    }

    // Concurrent corrections may share one parameter set: it is never written.
    void sharedParametersUnchanged()
    {
        Image a(32, 32, false, 3), b(32, 32, false, 3);
        a.fillPattern(1);
        b.fillPattern(1);
        auto analysis = analysed(a);
        ParametersBV p = brighteningLayer();
        p.dp2_bEnable = true;
        p.noiseRemovalOn = 1;
        const ParametersBV before = p;
        std::thread t([&] {
            applyCorrectionToBuffer(a.t, nullptr, &p, analysis.get(), nullptr, 0, nullptr, nullptr, 0, 6, nullptr,
                                    nullptr);
        });
        applyCorrectionToBuffer(b.t, nullptr, &p, analysis.get(), nullptr, 0, nullptr, nullptr, 0, 6, nullptr,
                                nullptr);
        t.join();
        QCOMPARE(p.dp2_bEnable, before.dp2_bEnable);
        QCOMPARE(p.noiseRemovalOn, before.noiseRemovalOn);
        QVERIFY(a.bytes == b.bytes);
    }

    void readBackToDetector()
    {
        Image img(48, 32, false, 3);
        img.fillPattern();
        auto analysis = analysed(img);
        ParametersBV p = brighteningLayer();
        p.ASSOn = 1;
        BVXDetector detector;
        std::memset(&detector, 0, sizeof detector);
        QVERIFY(applyCorrectionToBuffer(img.t, nullptr, &p, analysis.get(), &detector, 0, nullptr, nullptr, 0, 6,
                                        nullptr, nullptr));
        BVXPARAM last;
        QVERIFY(s->engine.lastParam(&last));
        QCOMPARE(last.iAutoStrength, 1);
        QVERIFY(detector.bAutoExposureDone);
        QCOMPARE(detector.iAutoexposure, last.iStrength);
    }
};

VOR_TEST_GUILESS_MAIN(TestPipeline)
#include "tst_pipeline.moc"
