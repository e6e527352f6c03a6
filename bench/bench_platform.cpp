// Speed of the platform core against the stand-in libraries: each step of the precalculation at
// preview size (1200 px) and at 24 MP, the planar 4:2:0 conversions of the face-beautification
// glue against libyuv on the same image, and a face-beautification pass with four faces.
// Figures: wall time per pass; items_per_second = pixels/s; peak_rss_MB = the process' peak.

#include "benchimage.h"
#include "benchplatform.h"
#include "params/parametersbv.h"
#include "platform/bvxplatformimpl.h"
#include "platform/precalc/precalcparams.h"
#include "platform/sfb/sfbglue.h"
#include "platform/support/engineloader.h"
#include "standintestapi.h"

#include <benchmark/benchmark.h>
#include <libyuv/convert.h>
#include <libyuv/convert_from.h>

#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace benchplatform;

// Four faces spread over an image of the given size, scripted into the kit stand-in.
void scriptFaces(int width, int height)
{
    DynamicLibrary kit;
    if (!kit.open(QString::fromStdString(exeFolder() + "/libSFBEngine.so")))
        return;
    auto setFaces = reinterpret_cast<SFBTest_SetFaces_t>(kit.resolve("SFBTest_SetFaces"));
    BVX_FACE faces[4];
    std::memset(faces, 0, sizeof faces);
    const int size = std::min(width, height) / 5;
    for (int i = 0; i < 4; ++i) {
        BVX_FACE &f = faces[i];
        f.id = i + 1;
        f.x = (i % 2) * width / 2 + width / 8;
        f.y = (i / 2) * height / 2 + height / 8;
        f.w = f.h = size;
        f.eye1X = f.x + size * 3 / 10;
        f.eye2X = f.x + size * 7 / 10;
        f.eye1Y = f.eye2Y = f.y + size * 4 / 10;
    }
    if (setFaces)
        setFaces(faces, 4);
    kit.release(); // the platform opens the same library
}

struct TestImage
{
    std::vector<uint8_t> pixels;
    BrivexQuentaImageTransfer t{};
    TestImage(int width, int height) : pixels(benchimg::makeImage<uint8_t>(width, height, 3, 255))
    {
        t = BrivexQuentaImageTransfer{0, width, height, width * 3, 3, pixels.data()};
    }
};

// Step: 0 fingerprint, 1 engine analysis with noise, 2 red eyes, 3 face beautification, 4 all.
void BM_Precalc(benchmark::State &state)
{
    const int step = int(state.range(0));
    const int width = int(state.range(1)), height = int(state.range(2));
    TestImage full(width, height);
    TestImage preview(1200, 800);
    scriptFaces(width, height);
    const bool engine = step == 1 || step == 4, redEye = step == 2 || step == 4, sfb = step == 3 || step == 4;
    for (auto _ : state) {
        PrecalcParams pp(platform());
        if (step == 0) {
            pp.calcImageFingerprint(&full.t);
        } else {
            const int r = pp.precalculateParams(&full.t, &preview.t, nullptr, 100, "bench", false, nullptr,
                                                engine, engine, redEye, sfb, sfb, false, false, 0, nullptr, 0,
                                                nullptr, nullptr);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
    state.counters["peak_rss_MB"] = peakRssMB();
}
BENCHMARK(BM_Precalc)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1200}, {800}})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {6000}, {4000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5);

constexpr int kW = 6000, kH = 4000; // 24 MP

// RGB (blue first, as libyuv's RGB24) to planar 4:2:0: ours (0) and libyuv (1).
void BM_RgbToI420(benchmark::State &state)
{
    TestImage img(kW, kH);
    std::size_t bytes = 0;
    SFB_YUV420Size(kW, kH, &bytes);
    std::vector<uint8_t> yuv(bytes);
    const int cw = (kW + 1) / 2;
    uint8_t *u = yuv.data() + std::size_t(kW) * kH, *v = u + std::size_t(cw) * ((kH + 1) / 2);
    for (auto _ : state) {
        if (state.range(0) == 0)
            SFB_RGB888toUYVY_420_P3(&img.t, yuv.data(), true);
        else
            libyuv::RGB24ToI420(img.pixels.data(), kW * 3, yuv.data(), kW, u, cw, v, cw, kW, kH);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
    state.SetLabel(state.range(0) == 0 ? "SFB_RGB888toUYVY_420_P3" : "libyuv RGB24ToI420");
}
BENCHMARK(BM_RgbToI420)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Planar 4:2:0 back to RGB: ours (0, every pixel written) and libyuv (1).
void BM_I420ToRgb(benchmark::State &state)
{
    TestImage img(kW, kH);
    std::size_t bytes = 0;
    SFB_YUV420Size(kW, kH, &bytes);
    std::vector<uint8_t> yuv(bytes);
    SFB_RGB888toUYVY_420_P3(&img.t, yuv.data(), true);
    const int cw = (kW + 1) / 2;
    const uint8_t *u = yuv.data() + std::size_t(kW) * kH, *v = u + std::size_t(cw) * ((kH + 1) / 2);
    for (auto _ : state) {
        if (state.range(0) == 0)
            SFB_UYVY_420_P3toRGB888(&img.t, yuv.data(), true, nullptr);
        else
            libyuv::I420ToRGB24(yuv.data(), kW, u, cw, v, cw, img.pixels.data(), kW * 3, kW, kH);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
    state.SetLabel(state.range(0) == 0 ? "SFB_UYVY_420_P3toRGB888" : "libyuv I420ToRGB24");
}
BENCHMARK(BM_I420ToRgb)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One face-beautification pass over a 24 MP image with four analysed faces.
void BM_SfbProcess24MP(benchmark::State &state)
{
    TestImage img(kW, kH);
    scriptFaces(kW, kH);
    PrecalcParams pp(platform());
    pp.precalculateParams(&img.t, &img.t, nullptr, 0, "", false, nullptr, false, false, false, true, true,
                          false, false, 0, nullptr, 0, nullptr, nullptr);
    ParametersBV params;
    params.fbSmoothOn = true;
    params.fbSmooth = 60;
    for (auto _ : state) {
        const bool ok = SFB_Process(&params, &img.t, false, true, true, &pp);
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
    state.counters["faces"] = pp.kitFaceCount;
    state.counters["peak_rss_MB"] = peakRssMB();
}
BENCHMARK(BM_SfbProcess24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
