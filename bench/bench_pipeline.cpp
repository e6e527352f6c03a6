// Speed of the correction pipeline against the stand-in libraries on 24 MP images.
// - BM_Stacked: four layers (two masked) at 8 and 16 bits; the stages are timed from the progress
//   reports: pre (source copy, dual pass, EV, corrective LUTs: start or previous layer's step 6 to
//   step 2; includes the previous layer's looks, finishing and mask merge), core (step 2 to 3:
//   dynamic correction, fresh analysis, noise and core pass), post (step 3 to 6: opacity blend,
//   red eye, face beautification), tail (last step 6 to the end: looks, finishing, layer merge,
//   sharpening, background). peak_rss_MB = the process' peak.
// - BM_LutGroup: six corrective LUTs folded into one pass against one pass per LUT (one of the
//   six failed to load), same buffer, same run.
// - BM_Dynamic, BM_OpacityBlend and BM_Memcpy: MPix/s (items_per_second) on the same buffer.

#include "benchimage.h"
#include "benchplatform.h"
#include "environment/bvxaiengine.h"
#include "params/parametersbv.h"
#include "platform/bvxplatformimpl.h"
#include "platform/lut3d/lut3d.h"
#include "platform/pipeline/correctionpipeline.h"
#include "platform/pipeline/masks.h"
#include "platform/precalc/precalcparams.h"
#include "platform/support/engineloader.h"
#include "testlayers.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// 6000 × 4000 is 24,000,000 pixels.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

using namespace benchplatform;

// A 24 MP interleaved RGB image, 8- or 16-bit.
struct Buffer
{
    std::vector<uint8_t> bytes;
    // t points into bytes, so a copied Buffer would still describe the source object's pixels.
    BrivexQuentaImageTransfer t{};
    explicit Buffer(bool is16)
    {
        if (is16) {
            // 16-bit pixels are built as uint16_t and copied byte for byte. The stride is then
            // 6000 × 6 = 36,000 bytes.
            std::vector<uint16_t> img = benchimg::makeImage<uint16_t>(kWidth, kHeight, 3, 65535);
            bytes.resize(img.size() * 2);
            std::memcpy(bytes.data(), img.data(), bytes.size());
        } else {
            bytes = benchimg::makeImage<uint8_t>(kWidth, kHeight, 3, 255);
        }
        t = {is16 ? 1 : 0, kWidth, kHeight, kWidth * (is16 ? 6 : 3), is16 ? 6 : 3, bytes.data()};
    }
};

// A linear per-channel LUT.
AVFilterContext *linearLut(float gr, float gg, float gb)
{
    AVFilterContext *c = createLutContext();
    // A 16-point cube with three floats per entry. Blue varies fastest in the index ((r × 16 + g)
    // × 16 + b) × 3.
    std::vector<float> table(16 * 16 * 16 * 3);
    for (int r = 0; r < 16; ++r)
        for (int g = 0; g < 16; ++g)
            for (int b = 0; b < 16; ++b) {
                float *e = &table[std::size_t((r * 16 + g) * 16 + b) * 3];
                // Each output channel scales only its own input: with gr 0.95, r = 15 gives 0.95
                // and r = 0 gives 0.
                e[0] = gr * r / 15.0f;
                e[1] = gg * g / 15.0f;
                e[2] = gb * b / 15.0f;
            }
    // Writes the table into the context's private state. The caller frees the context with
    // deleteLutContext.
    lut3d_resample16(c->priv, table.data(), 16);
    return c;
}

std::unique_ptr<PrecalcParams> analysisOf(const Buffer &b, IBVXAIEngine *dynamicEngine = nullptr)
{
    // The image serves as both arguments to the analysis. The optional engine goes in last, and
    // the caller owns the result.
    std::unique_ptr<PrecalcParams> a(new PrecalcParams(platform()));
    a->precalculateParams(&b.t, &b.t, nullptr, -1, "", false, nullptr, true, false, false, false, false,
                          false, false, 0, nullptr, 0, "", dynamicEngine);
    return a;
}

// Progress timestamps of one stacked correction.
struct Stamps
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point last;
    double stage[4] = {0, 0, 0, 0}; // pre, core, post, tail (seconds)
    int runs = 0;
    static bool report(int step, int total, void *user)
    {
        auto *s = static_cast<Stamps *>(user);
        // step % 10 is taken as the step within one layer.
        const int local = step % 10;
        const auto now = Clock::now();
        // Time since the last recorded stamp goes to pre at step 2, core at 3 and post at 6. last
        // moves only at those steps, so time spent in steps 4 and 5, for example, is added to
        // post.
        const double d = std::chrono::duration<double>(now - s->last).count();
        if (local == 2)
            s->stage[0] += d;
        else if (local == 3)
            s->stage[1] += d;
        else if (local == 6) {
            s->stage[2] += d;
            // Counts one layer run at each step 6.
            ++s->runs;
        }
        if (local == 2 || local == 3 || local == 6)
            s->last = now;
        // Returns false on every call.
        return false;
    }
};

void BM_Stacked(benchmark::State &state)
{
    const bool is16 = state.range(0) != 0;
    const Buffer original(is16);
    Buffer work(is16);
    auto analysis = analysisOf(original);
    AVFilterContext *nd = linearLut(0.95f, 0.97f, 0.99f);
    AVFilterContext *sky = linearLut(0.98f, 1.0f, 0.95f);
    AVFilterContext *look = linearLut(0.9f, 0.95f, 1.0f);
    // Four layers with strengths 40, 50, 60 and 70. All of them share the same three LUT contexts,
    // which are deleted only after every iteration.
    ParametersBVStack stack(4);
    for (int i = 0; i < 4; ++i) {
        ParametersBV p = quietLayer();
        p.exposureOn = 1;
        p.strength = 40 + 10 * i;
        p.lutContexts[ParametersBV::LUT_NEUTRAL_DENSITY] = nd;
        p.iNeutralDensity = 60;
        p.lutContexts[ParametersBV::LUT_SKY] = sky;
        p.iBuiltinInLutSky = 50;
        p.lutContexts[ParametersBV::LUT_VIBRANCY] = look;
        p.iBuiltinOutLutVibrancy = 70;
        p.bFinishContrast = true;
        p.iFinishContrast = 15;
        // Only layer 1 uses opacity 60; the others stay at 100.
        p.bvOpacity = i == 1 ? 60 : 100;
        stack.layers[i] = p;
    }
    // Layers 1 and 2 are masked and layer 3 has no mask.
    stack.masks[1].type = MASK_RADIAL;
    stack.masks[1].centerX = 0.5f;
    stack.masks[1].centerY = 0.5f;
    stack.masks[1].width = 0.5f;
    stack.masks[1].height = 0.4f;
    stack.masks[1].feather = 0.3f;
    stack.masks[2].type = MASK_TOP;
    stack.masks[2].centerX = 0.5f;
    stack.masks[2].centerY = 0.4f;
    stack.masks[2].width = 1.0f;
    stack.masks[2].height = 0.3f;
    stack.masks[2].feather = 0.2f;
    stack.masks[3].type = MASK_NONE;
    Stamps stamps;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.bytes.data(), original.bytes.data(), work.bytes.size());
        state.ResumeTiming();
        // Resetting last before each run makes the first layer's pre start from the call itself.
        stamps.last = Stamps::Clock::now();
        applyCorrectionToBufferStacked(work.t, nullptr, &stack, analysis.get(), nullptr, 0, nullptr, nullptr,
                                       0, 30, &Stamps::report, &stamps);
        // Whatever follows the last recorded stamp goes to tail.
        stamps.stage[3] += std::chrono::duration<double>(Stamps::Clock::now() - stamps.last).count();
    }
    // Stage sums are averaged per iteration and shown in milliseconds. layer_runs is the number of
    // step-6 reports per iteration.
    const double n = double(state.iterations());
    state.counters["pre_ms"] = stamps.stage[0] / n * 1e3;
    state.counters["core_ms"] = stamps.stage[1] / n * 1e3;
    state.counters["post_ms"] = stamps.stage[2] / n * 1e3;
    state.counters["tail_ms"] = stamps.stage[3] / n * 1e3;
    state.counters["layer_runs"] = stamps.runs / n;
    state.counters["peak_rss_MB"] = peakRssMB();
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
    deleteLutContext(nd);
    deleteLutContext(sky);
    deleteLutContext(look);
}
// Two iterations each, for 8-bit and 16-bit.
BENCHMARK(BM_Stacked)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Six corrective LUTs: folded (all loaded) or one pass per LUT (one failed to load).
void BM_LutGroup(benchmark::State &state)
{
    // With range(0) non-zero, the sixth slot gets a context that holds no table.
    const bool separate = state.range(0) != 0;
    Buffer work(false);
    auto analysis = analysisOf(work);
    std::vector<AVFilterContext *> luts = {
        linearLut(0.95f, 1, 1),     linearLut(1, 0.95f, 1),
        linearLut(1, 1, 0.95f),     linearLut(0.97f, 0.97f, 1),
        linearLut(1, 0.97f, 0.97f), separate ? createLutContext() : linearLut(0.98f, 0.98f, 0.98f)};
    ParametersBV p = quietLayer();
    // luts[i] goes into lutSlots[i], and every strength is set to 80.
    const int lutSlots[6] = {
        ParametersBV::LUT_NEUTRAL_DENSITY, ParametersBV::LUT_INPUT,         ParametersBV::LUT_SKY,
        ParametersBV::LUT_FOLIAGE_GREEN,   ParametersBV::LUT_FOLIAGE_BROWN, ParametersBV::LUT_AI_SKIN_TONE};
    for (int i = 0; i < 6; ++i)
        p.lutContexts[lutSlots[i]] = luts[std::size_t(i)];
    p.iNeutralDensity = p.iInLUTstrength = p.iBuiltinInLutSky = p.iBuiltinInLutFoliageGreen =
        p.iBuiltinInLutFoliageBrown = p.iSkintoneStrengthLut = 80;
    for (auto _ : state)
        applyCorrectionToBuffer(work.t, nullptr, &p, analysis.get(), nullptr, 0, nullptr, nullptr, 0, 6,
                                nullptr, nullptr);
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
    // All six contexts are freed, the empty one too.
    for (AVFilterContext *c : luts)
        deleteLutContext(c);
}
BENCHMARK(BM_LutGroup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

IBVXAIEngine *dynamicEngine()
{
    // The engine is built once per process. It is null if the library does not open or does not
    // export createBVXAIEngine.
    static IBVXAIEngine *engine = [] {
        // Static, so the library stays open as long as the engine.
        static DynamicLibrary lib;
        if (!lib.open(QString::fromStdString(exeFolder() + "/libBVXAIEngine.so")))
            return static_cast<IBVXAIEngine *>(nullptr);
        auto create = reinterpret_cast<createBVXAIEngine_t>(lib.resolve("createBVXAIEngine"));
        // The model file is written to a fixed path before create reads it.
        const std::string model = "/tmp/vor_bench_dynamic.pnn";
        std::ofstream(model)
            << "PNN 1\nkind 1\ninput 64\nresize 1\nsquare 0\ngain 0.9\noffset 0.05\nweight 0.5\n";
        return create ? create(model.c_str()) : nullptr;
    }();
    return engine;
}

void BM_Dynamic(benchmark::State &state)
{
    Buffer work(state.range(0) != 0);
    auto analysis = analysisOf(work, dynamicEngine());
    // Without the engine there are no dynamic tables, so the run is skipped.
    if (!analysis->dynamicGlobal()) {
        state.SkipWithError("no dynamic tables");
        return;
    }
    for (auto _ : state)
        DoDynamic(&work.t, analysis.get(), 80, false, 60);
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_Dynamic)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_OpacityBlend(benchmark::State &state)
{
    const Buffer source(state.range(0) != 0);
    Buffer work(state.range(0) != 0);
    // Opacity 50 and no mask. Each pass works on the output of the last.
    for (auto _ : state)
        DoBlend(&source.t, &work.t, 50, nullptr, false);
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_OpacityBlend)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_Memcpy(benchmark::State &state)
{
    const Buffer source(state.range(0) != 0);
    Buffer work(state.range(0) != 0);
    for (auto _ : state) {
        std::memcpy(work.bytes.data(), source.bytes.data(), work.bytes.size());
        // ClobberMemory keeps the copy from being optimized away, giving a plain copy baseline for
        // the same buffers.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
