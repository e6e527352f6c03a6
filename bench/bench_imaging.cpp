// Throughput of the imaging hot loops. Figures are pixels per second of one image pass
// (items_per_second = pixels/s).

#include "benchimage.h"
#include "platform/lut3d/lut3d.h"
#include "platform/pipeline/curves.h"
#include "platform/pipeline/masks.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// 2000 × 1500 gives 3,000,000 pixels per pass. Every benchmark here multiplies its iteration count
// by this figure, so items_per_second reads as pixels per second.
constexpr int kWidth = 2000, kHeight = 1500; // 3 MP per pass

std::string tempPath(const char *name)
{
    // The directory is made by mkdtemp on the first call only, and every later call reuses it. If
    // mkdtemp fails, /tmp itself is used.
    static const std::string dir = [] {
        char tmpl[] = "/tmp/vorbenchXXXXXX";
        const char *d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    return dir + "/" + name;
}

AVFilterContext *loadLook(double variant = 0.0)
{
    // The file name comes from variant × 10, truncated to int. For example, variant 0.3 gives
    // "look3.cube", so each look that BM_LutFold loads gets its own file.
    const std::string path = tempPath(("look" + std::to_string(int(variant * 10)) + ".cube").c_str());
    // Writes a 33-point cube for this variant.
    benchimg::writeCube(path, 33, variant);
    AVFilterContext *c = createLutContext(nullptr);
    lut3d_set_path(c, path.c_str());
    lut3d_init(c, "cube");
    // The file is removed right after lut3d_init, so the returned context is used without it. The
    // caller owns the context and frees it with deleteLutContext.
    std::remove(path.c_str());
    return c;
}

// Several looks: folded into one table and applied once, against one pass per look.
void BM_LutFold(benchmark::State &state)
{
    // range(0) is the number of looks and range(1) picks folded (non-zero) or separate passes.
    const int looks = int(state.range(0));
    const bool fold = state.range(1) != 0;
    std::vector<AVFilterContext *> ctx;
    for (int i = 0; i < looks; ++i)
        ctx.push_back(loadLook(i * 0.3));
    // src stays untouched. img is reset from it before every pass, so each pass starts from the
    // same pixels.
    const auto src = benchimg::makeImage<uint8_t>(kWidth, kHeight, 3, 255);
    auto img = src;
    for (auto _ : state) {
        // The restore runs outside the timed region, so the copy is not counted.
        state.PauseTiming();
        std::memcpy(img.data(), src.data(), src.size());
        state.ResumeTiming();
        if (fold) {
            // The folded path also times building the accumulator: a fresh context each iteration,
            // each look combined into it at 80, then one pass at 100. The separate path instead
            // applies each look at 80.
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
    // Items count one image pass per iteration whatever the number of looks, so folded and
    // separate figures compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
    state.SetLabel(std::to_string(looks) + (fold ? " looks folded" : " looks, separate passes"));
}
// Six runs: 1, 3 and 6 looks, each separate and folded.
BENCHMARK(BM_LutFold)->ArgsProduct({{1, 3, 6}, {0, 1}})->Unit(benchmark::kMillisecond);

// Confines the calling thread, and every thread it starts afterwards, to the first n cores
// (0: all); returns the number of cores in use.
int useCores(int n)
{
    // Reads the current affinity of the calling thread.
    cpu_set_t all;
    CPU_ZERO(&all);
    sched_getaffinity(0, sizeof all, &all);
    // Only the first call's mask is kept. Later calls, including useCores(0), pick from it rather
    // than from a mask an earlier call narrowed.
    static cpu_set_t original = all;
    static bool saved = false;
    if (!saved) {
        original = all;
        saved = true;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    int used = 0;
    // Takes the lowest-numbered allowed cores until n are set; n 0 takes all. For example, an
    // original mask of 0–7 with n 2 gives cores 0 and 1 and returns 2. If n exceeds the allowed
    // cores, the count actually set is returned.
    for (int c = 0; c < CPU_SETSIZE && (n == 0 || used < n); ++c) {
        if (CPU_ISSET(c, &original)) {
            CPU_SET(c, &set);
            ++used;
        }
    }
    sched_setaffinity(0, sizeof set, &set);
    return used;
}

// Arguments: 16-bit, cores (0: all).
void BM_ChannelLuts(benchmark::State &state)
{
    const bool is16 = state.range(0) != 0;
    // range(1) is the core count, and 0 means all cores.
    const int cores = useCores(int(state.range(1)));
    // Both tables come from Alloc1DLut8 and are released with std::free.
    uint8_t *curve = Alloc1DLut8(2, 60, 0);
    uint8_t *green = Alloc1DLut8(4, 40, 1);
    if (is16) {
        auto img = benchimg::makeImage<uint16_t>(kWidth, kHeight, 3, 65535);
        for (auto _ : state)
            Apply1DLuts(img.data(), kWidth * 6, kWidth, kHeight, 1, 0, 0, curve, green, curve);
    } else {
        auto img = benchimg::makeImage<uint8_t>(kWidth, kHeight, 3, 255);
        for (auto _ : state)
            Apply1DLuts(img.data(), kWidth * 3, kWidth, kHeight, 0, 0, 0, curve, green, curve);
    }
    std::free(curve);
    std::free(green);
    // Restores the first call's full mask so that later benchmarks are not confined.
    useCores(0);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
    state.SetLabel(std::string(is16 ? "16-bit" : "8-bit") + " RGB, " + std::to_string(cores) + " core(s)");
}
// Real time is reported because the work may spread over several threads.
BENCHMARK(BM_ChannelLuts)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: 16-bit, cores (0: all). A 16-bit mask of the image size, as the pipeline blends.
void BM_BlendWithMask(benchmark::State &state)
{
    const bool is16 = state.range(0) != 0;
    const int cores = useCores(int(state.range(1)));
    // 6 bytes per pixel is 16-bit RGB, 3 is 8-bit; source and destination share the layout.
    const int w = kWidth, h = kHeight, bpp = is16 ? 6 : 3;
    std::vector<uint8_t> src(size_t(w) * h * bpp, 200), dst(src.size(), 30);
    std::vector<uint16_t> mask(size_t(w) * h);
    // Gives each pixel a varying mask value, so the blend does not see one constant weight.
    for (size_t i = 0; i < mask.size(); ++i)
        mask[i] = uint16_t(i * 2654435761u >> 16);
    // Fields in order: 16-bit flag, width, height, stride in bytes, bytes per pixel, data. The
    // mask is always 16-bit at 2 bytes per pixel.
    const BrivexQuentaImageTransfer st{is16, w, h, w * bpp, bpp, src.data()};
    BrivexQuentaImageTransfer dt{is16, w, h, w * bpp, bpp, dst.data()};
    const BrivexQuentaImageTransfer mt{1, w, h, w * 2, 2, reinterpret_cast<unsigned char *>(mask.data())};
    for (auto _ : state)
        DoBlend(&st, &dt, 100, &mt, false);
    useCores(0);
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
    state.SetLabel(std::string(is16 ? "16-bit" : "8-bit") + " RGB, " + std::to_string(cores) + " core(s)");
}
// Both depths on 1, 2 and all cores.
BENCHMARK(BM_BlendWithMask)->ArgsProduct({{0, 1}, {1, 2, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

BVXMask benchMask()
{
    BVXMask m;
    // Zeroes every field that is not set below.
    std::memset(&m, 0, sizeof m);
    m.type = MASK_RADIAL;
    m.centerX = 0.4f;
    m.centerY = 0.6f;
    m.width = 0.5f;
    m.height = 0.3f;
    m.feather = 0.4f;
    m.angle = 20;
    return m;
}

// The three mask stages of a layer at 24 MP, 16-bit, as the pipeline builds them.
uint16_t *buildFullMask(int w, int h, const BVXMask &m, int *stride)
{
    // For example, 6000 × 4000 gives an aspect of 1.5.
    const float aspect = float(w) / float(h);
    float scale = 1;
    // The first stage writes scale, which the second stage takes. The second stage reports the
    // unit mask's size in uw and uh, and the third stage scales that mask to w × h.
    uint8_t *prim = allocPrimitiveMask(&m, aspect, &scale, 1024);
    int uw = 0, uh = 0;
    uint8_t *unit = allocUnitMask(&m, prim, aspect, scale, nullptr, &uw, &uh, 1024, 2);
    void *full = allocFullMask(w, h, nullptr, &m, unit, uw, uh, stride, nullptr, true);
    // The two intermediate masks are freed once the full mask exists. The caller frees the full
    // mask with std::free, using the stride written to *stride.
    std::free(prim);
    std::free(unit);
    return static_cast<uint16_t *>(full);
}

void BM_FullMask24MP(benchmark::State &state)
{
    const int cores = useCores(int(state.range(0)));
    const BVXMask m = benchMask();
    for (auto _ : state) {
        int stride = 0;
        // Building and freeing inside the loop counts the allocations too. DoNotOptimize keeps the
        // build from being dropped.
        uint16_t *full = buildFullMask(6000, 4000, m, &stride);
        benchmark::DoNotOptimize(full);
        std::free(full);
    }
    useCores(0);
    state.SetItemsProcessed(int64_t(state.iterations()) * 6000 * 4000);
    state.SetLabel("6000x4000 16-bit radial, " + std::to_string(cores) + " core(s)");
}
// Exactly three iterations: one core, then all cores.
BENCHMARK(BM_FullMask24MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Peak resident memory of a child process that builds a 24 MP 16-bit mask and blends a 16-bit
// RGB copy through it, against the two images' own size.
void BM_Blend24MP16PeakMemory(benchmark::State &state)
{
    const int w = 6000, h = 4000;
    // Two images of 6000 × 4000 × 6 bytes are 288,000,000 bytes, about 274.7 MB.
    const double imagesMB = 2.0 * w * h * 6 / 1048576.0;
    for (auto _ : state) {
        // The work runs in a forked child so that wait4 reports that child's peak resident set.
        const pid_t pid = fork();
        if (pid == 0) {
            std::vector<uint16_t> src(size_t(w) * h * 3, 50000), dst(src.size(), 1000);
            int stride = 0;
            uint16_t *mask = buildFullMask(w, h, benchMask(), &stride);
            const BrivexQuentaImageTransfer st{1,     w, h,
                                               w * 6, 6, reinterpret_cast<unsigned char *>(src.data())};
            BrivexQuentaImageTransfer dt{1, w, h, w * 6, 6, reinterpret_cast<unsigned char *>(dst.data())};
            // The mask row stride is the one allocFullMask reported.
            const BrivexQuentaImageTransfer mt{1, w, h, stride, 2, reinterpret_cast<unsigned char *>(mask)};
            DoBlend(&st, &dt, 100, &mt, true);
            std::free(mask);
            // _exit leaves the child without running exit handlers or flushing the stdio buffers
            // it inherited from the parent.
            _exit(0);
        }
        int status = 0;
        struct rusage usage;
        std::memset(&usage, 0, sizeof usage);
        wait4(pid, &status, 0, &usage);
        // On Linux, ru_maxrss is in kilobytes, so dividing by 1024 gives MB.
        state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
        state.counters["images_MB"] = imagesMB;
    }
}
BENCHMARK(BM_Blend24MP16PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
