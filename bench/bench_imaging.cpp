// Throughput of the imaging hot loops. Figures are pixels per second of one image pass
// (items_per_second = pixels/s).

#include "benchimage.h"
#include "platform/io/lut3d.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr int kWidth = 2000, kHeight = 1500; // 3 MP per pass

std::string tempPath(const char *name)
{
    static const std::string dir = [] {
        char tmpl[] = "/tmp/vorbenchXXXXXX";
        const char *d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    return dir + "/" + name;
}

AVFilterContext *loadLook(double variant = 0.0)
{
    const std::string path = tempPath(("look" + std::to_string(int(variant * 10)) + ".cube").c_str());
    benchimg::writeCube(path, 33, variant);
    AVFilterContext *c = createLutContext(nullptr);
    lut3d_set_path(c, path.c_str());
    lut3d_init(c, "cube");
    std::remove(path.c_str());
    return c;
}

// Arguments: interpolation, 16-bit, alpha, strength.
void BM_LutApply(benchmark::State &state)
{
    const int kernel = int(state.range(0));
    const bool is16 = state.range(1) != 0, alpha = state.range(2) != 0;
    const int strength = int(state.range(3));
    const int ch = alpha ? 4 : 3;
    AVFilterContext *c = loadLook();
    if (is16) {
        const auto src = benchimg::makeImage<uint16_t>(kWidth, kHeight, ch, 65535);
        auto img = src;
        for (auto _ : state) {
            state.PauseTiming();
            std::memcpy(img.data(), src.data(), src.size() * 2);
            state.ResumeTiming();
            apply_lut_bvx(c, img.data(), kWidth * ch * 2, kWidth, kHeight, true, false, alpha, kernel, strength);
        }
    } else {
        const auto src = benchimg::makeImage<uint8_t>(kWidth, kHeight, ch, 255);
        auto img = src;
        for (auto _ : state) {
            state.PauseTiming();
            std::memcpy(img.data(), src.data(), src.size());
            state.ResumeTiming();
            apply_lut_bvx(c, img.data(), kWidth * ch, kWidth, kHeight, false, false, alpha, kernel, strength);
        }
    }
    deleteLutContext(c);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
    state.SetLabel(std::string(kernel == 0 ? "nearest" : kernel == 1 ? "trilinear" : "tetrahedral") +
                   (is16 ? " 16-bit" : " 8-bit") + (alpha ? " RGBA" : " RGB") + " strength " +
                   std::to_string(strength));
}
BENCHMARK(BM_LutApply)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}, {100, 60}})
    ->Args({2, 0, 0, 150})
    ->Args({2, 1, 0, 150})
    ->Unit(benchmark::kMillisecond);

// Several looks: folded into one table and applied once, against one pass per look.
void BM_LutFold(benchmark::State &state)
{
    const int looks = int(state.range(0));
    const bool fold = state.range(1) != 0;
    std::vector<AVFilterContext *> ctx;
    for (int i = 0; i < looks; ++i)
        ctx.push_back(loadLook(i * 0.3));
    const auto src = benchimg::makeImage<uint8_t>(kWidth, kHeight, 3, 255);
    auto img = src;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(img.data(), src.data(), src.size());
        state.ResumeTiming();
        if (fold) {
            AVFilterContext *acc = createLutContext(nullptr);
            for (AVFilterContext *c : ctx)
                combineWithLutContext(acc, c, 80);
            apply_lut_bvx(acc, img.data(), kWidth * 3, kWidth, kHeight, false, false, false, 2, 100);
            deleteLutContext(acc);
        } else {
            for (AVFilterContext *c : ctx)
                apply_lut_bvx(c, img.data(), kWidth * 3, kWidth, kHeight, false, false, false, 2, 80);
        }
    }
    for (AVFilterContext *c : ctx)
        deleteLutContext(c);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
    state.SetLabel(std::to_string(looks) + (fold ? " looks folded" : " looks, separate passes"));
}
BENCHMARK(BM_LutFold)->ArgsProduct({{1, 3, 6}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
