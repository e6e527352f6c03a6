// The platform as a host drives it through the exports, on one 24-megapixel JPEG in one run:
// loading without analysis and until the analysis is ready against djpeg decoding the same file
// (interleaved, with the ratios), the preview
// correction at 1200 px, the full-size asynchronous correction, a 172 px thumbnail against
// djpeg -scale 1/8, and the histogram of the preview. The tools' figures include starting their
// process (a few milliseconds). The engine and kit are the stand-in libraries of the bin folder.

#include "benchplatform.h"
#include "benchrun.h"
#include "params/bvxdefaults.h"
#include "platform/bvxplatformapi.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 6000, kHeight = 4000; // 24 MP

const std::string &jpegFile()
{
    static const std::string path = [] {
        char tmpl[] = "/tmp/vorbenchplatformXXXXXX";
        const char *d = mkdtemp(tmpl);
        const std::string p = std::string(d ? d : "/tmp") + "/photo.jpg";
        benchrun::photo(kWidth, kHeight).save(QString::fromStdString(p), "JPEG", 90);
        return p;
    }();
    return path;
}

IBVXPlatform *create()
{
    return BvxPlatformCreate("bench", benchplatform::exeFolder().c_str(), "/tmp", "/tmp", false, 0);
}

// The platform with the photo loaded and analysed, shared by the correction benchmarks.
IBVXPlatform *loaded()
{
    static IBVXPlatform *p = [] {
        IBVXPlatform *q = create();
        q->LoadImageFromPath(jpegFile().c_str(), nullptr, 1200, nullptr, nullptr, nullptr, nullptr);
        std::string fingerprint;
        q->GetImageFingerprint(&fingerprint); // waits for the analysis
        return q;
    }();
    return p;
}

// A one-layer stack of the default correction with tone and colour on; each call changes the
// tint scale so that no correction is skipped as already shown.
struct Stack
{
    BVXParams params{};
    BVXMask mask{};
    BVXCropSettings crop{};
    BVXParamsStack stack{};
    Stack()
    {
        BVX::initializeDefaultParams(&params);
        params.bGroupTone = params.bGroupColor = true;
        params.exposureOn = params.tintOn = true;
        params.bvOpacity = 100;
        mask.type = MASK_ALL;
        crop.crop_center_x = crop.crop_center_y = 0.5f;
        crop.crop_w = crop.crop_h = 1.0f;
        stack.count = 1;
        stack.params = &params;
        stack.masks = &mask;
        stack.crop = &crop;
    }
    BVXParamsStack *next()
    {
        params.tintScale = params.tintScale == 0.5f ? 0.6f : 0.5f;
        return &stack;
    }
};

void BM_LoadUntilAnalysed(benchmark::State &state)
{
    const std::string &path = jpegFile();
    for (auto _ : state) {
        IBVXPlatform *p = create();
        if (p->LoadImageFromPath(path.c_str(), nullptr, 1200, nullptr, nullptr, nullptr, nullptr) != 0)
            state.SkipWithError("load failed");
        std::string fingerprint;
        p->GetImageFingerprint(&fingerprint);
        state.PauseTiming();
        p->Release();
        state.ResumeTiming();
    }
    state.counters["peak_rss_MB"] = benchplatform::peakRssMB();
}

// Side by side in interleaved rounds: the load without analysis (precalcMode 2, the platform made
// and released untimed) and the load until analysed, each against djpeg decoding the same file.
void BM_LoadVsDjpeg(benchmark::State &state)
{
    const std::string &path = jpegFile();
    IBVXPlatform *p = nullptr;
    auto make = [&p](int precalcMode) {
        return [&p, precalcMode] {
            p = BvxPlatformCreate("bench", benchplatform::exeFolder().c_str(), "/tmp", "/tmp", false,
                                  precalcMode);
        };
    };
    auto release = [&p] {
        p->Release();
        p = nullptr;
    };
    const std::vector<benchrun::Contender> contenders = {
        {"load_no_analysis",
         [&](double *) {
             return p->LoadImageFromPath(path.c_str(), nullptr, 1200, nullptr, nullptr, nullptr, nullptr) ==
                    0;
         },
         make(2), release},
        {"load_analysed",
         [&](double *) {
             if (p->LoadImageFromPath(path.c_str(), nullptr, 1200, nullptr, nullptr, nullptr, nullptr) != 0)
                 return false;
             std::string fingerprint;
             p->GetImageFingerprint(&fingerprint);
             return true;
         },
         make(0), release},
        {"djpeg",
         [&](double *) {
             return benchrun::run({DJPEG_PATH, "-outfile", "/dev/null", path});
         }},
    };
    const std::vector<double> t = benchrun::compare(state, contenders, int(state.range(0)));
    if (t[2] > 0) {
        state.counters["ratio_no_analysis"] = t[0] / t[2];
        state.counters["ratio_analysed"] = t[1] / t[2];
    }
}

void BM_Djpeg(benchmark::State &state)
{
    const std::string &path = jpegFile();
    for (auto _ : state)
        if (!benchrun::run({DJPEG_PATH, "-outfile", "/dev/null", path}))
            state.SkipWithError("djpeg failed");
}

void BM_PreviewCorrection1200(benchmark::State &state)
{
    IBVXPlatform *p = loaded();
    Stack s;
    for (auto _ : state) {
        BVXDetector detector{};
        if (p->ApplyCorrection(s.next(), &detector, false) != 0)
            state.SkipWithError("correction failed");
    }
}

struct Done
{
    std::atomic<bool> done{false};
};

bool onProgress(int current, int total, void *userData)
{
    if (current == total)
        static_cast<Done *>(userData)->done = true;
    return false;
}

void BM_FullSizeAsyncCorrection(benchmark::State &state)
{
    IBVXPlatform *p = loaded();
    Stack s;
    for (auto _ : state) {
        Done d;
        p->ApplyCorrectionFullAsync(s.next(), onProgress, &d, nullptr);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!d.done && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (!d.done)
            state.SkipWithError("correction did not finish");
    }
}

void BM_CreateThumbnail172(benchmark::State &state)
{
    IBVXPlatform *p = loaded();
    const std::string &path = jpegFile();
    for (auto _ : state) {
        BVXImageTransfer t{};
        int orientation = 0;
        if (p->CreateThumbnail(path.c_str(), 172, &t, &orientation, nullptr) != 0)
            state.SkipWithError("thumbnail failed");
        p->ReleaseThumbnail(&t);
    }
}

void BM_DjpegScale8(benchmark::State &state)
{
    const std::string &path = jpegFile();
    for (auto _ : state)
        if (!benchrun::run({DJPEG_PATH, "-scale", "1/8", "-outfile", "/dev/null", path}))
            state.SkipWithError("djpeg failed");
}

void BM_GetHistogram(benchmark::State &state)
{
    IBVXPlatform *p = loaded();
    const int smoothing = int(state.range(0));
    for (auto _ : state) {
        BVX_HISTOGRAM h;
        if (p->GetHistogram(&h, nullptr, false, smoothing) != 0)
            state.SkipWithError("histogram failed");
        benchmark::DoNotOptimize(h);
    }
}

} // namespace

BENCHMARK(BM_LoadVsDjpeg)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadUntilAnalysed)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Djpeg)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PreviewCorrection1200)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_FullSizeAsyncCorrection)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CreateThumbnail172)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DjpegScale8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_GetHistogram)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(20)->UseRealTime();

BENCHMARK_MAIN();
