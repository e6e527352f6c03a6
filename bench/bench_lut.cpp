// Throughput of the 3D LUT engine on a 6000 × 4000 image and a 33-point look, beside ffmpeg's
// lut3d filter and the OpenColorIO library on the same image and look, and the memory bandwidth
// of a plain read+write pass over the same buffer (the ceiling of any in-place pass).
// items_per_second = pixels per second. BM_OursVsFfmpeg times ours and ffmpeg in the same
// iterations and reports the ratio (ours_vs_ffmpeg).

#include "benchimage.h"
#include "platform/lut3d/lut3d.h"
#include "platform/support/engineloader.h"
#include "platform/support/rowbands.h"

#include <benchmark/benchmark.h>

#ifdef VOR_BENCH_OCIO
#include <OpenColorIO/OpenColorIO.h>
#endif

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

const std::string &workDir()
{
    static const std::string dir = [] {
        char tmpl[] = "/tmp/vorlutbenchXXXXXX";
        const char *d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    return dir;
}

const std::string &cubePath()
{
    static const std::string path = [] {
        const std::string p = workDir() + "/look.cube";
        benchimg::writeCube(p, 33);
        return p;
    }();
    return path;
}

// The source image of one layout as bytes, kept while the benchmarks of that layout run.
const std::vector<uint8_t> &sourceImage(bool is16, bool alpha)
{
    static std::vector<uint8_t> bytes;
    static int key = -1;
    const int want = int(is16) * 2 + int(alpha);
    if (key != want) {
        const int ch = alpha ? 4 : 3;
        if (is16) {
            const auto img = benchimg::makeImage<uint16_t>(kWidth, kHeight, ch, 65535);
            bytes.resize(img.size() * 2);
            std::memcpy(bytes.data(), img.data(), bytes.size());
        } else {
            bytes = benchimg::makeImage<uint8_t>(kWidth, kHeight, ch, 255);
        }
        key = want;
    }
    return bytes;
}

std::string layoutLabel(bool is16, bool alpha)
{
    return std::string(is16 ? "16-bit" : "8-bit") + (alpha ? " RGBA" : " RGB");
}

const char *kernelName(int kernel)
{
    return kernel == 0 ? "nearest" : kernel == 1 ? "trilinear" : "tetrahedral";
}

int allCores()
{
    return std::max(1, int(std::thread::hardware_concurrency()));
}

// Arguments: kernel, 16-bit, alpha, all cores, instruction set (0 as the processor allows,
// 1 portable, 2 SSE4.1, 3 AVX2).
void BM_Ours(benchmark::State &state)
{
    const int kernel = int(state.range(0));
    const bool is16 = state.range(1) != 0, alpha = state.range(2) != 0, all = state.range(3) != 0;
    const int simd = int(state.range(4));
    AVFilterContext *c = createLutContext(nullptr);
    lut3d_set_path(c, cubePath().c_str());
    if (lut3d_init(c, "cube") != 0) {
        state.SkipWithError("look does not load");
        return;
    }
    const std::vector<uint8_t> &src = sourceImage(is16, alpha);
    std::vector<uint8_t> img = src;
    const int stride = kWidth * (alpha ? 4 : 3) * (is16 ? 2 : 1);
    if (simd == 1)
        EngineLoader::setCpuFlagsForTesting(0);
    else if (simd == 2)
        EngineLoader::setCpuFlagsForTesting(EngineLoader::CpuHasSSE41);
    else if (simd == 3)
        EngineLoader::setCpuFlagsForTesting(EngineLoader::CpuHasSSE41 | EngineLoader::CpuHasAVX2);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(img.data(), src.data(), src.size());
        state.ResumeTiming();
        if (all)
            apply_lut_bvx_banded(c, img.data(), stride, kWidth, kHeight, is16, false, alpha, kernel, 100);
        else
            apply_lut_bvx(c, img.data(), stride, kWidth, kHeight, is16, false, alpha, kernel, 100);
    }
    EngineLoader::setCpuFlagsForTesting(-1);
    deleteLutContext(c);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
    state.SetLabel(std::string("ours ") + kernelName(kernel) + " " + layoutLabel(is16, alpha) + ", " +
                   (all ? std::to_string(allCores()) + " cores" : "1 core") +
                   (simd == 1   ? ", portable"
                    : simd == 2 ? ", SSE4.1"
                    : simd == 3 ? ", AVX2"
                                : ""));
}
BENCHMARK(BM_Ours)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}, {0, 1}, {0}})
    ->Args({2, 0, 0, 0, 1})
    ->Args({2, 0, 0, 0, 2})
    ->Args({2, 1, 0, 0, 1})
    ->Args({2, 1, 0, 0, 2})
    ->Args({2, 0, 0, 0, 3})
    ->Args({2, 0, 1, 0, 3})
    ->Args({2, 1, 0, 0, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Wall time of a command in seconds, -1 when it fails.
double runTimed(const std::vector<std::string> &args)
{
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const auto t1 = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(t1 - t0).count();
}

// The source image of one layout as a raw file for ffmpeg; empty when it cannot be written.
std::string writeRaw(bool is16, bool alpha)
{
    const std::string raw = workDir() + "/image.raw";
    const std::vector<uint8_t> &src = sourceImage(is16, alpha);
    FILE *f = std::fopen(raw.c_str(), "wb");
    const bool ok = f && std::fwrite(src.data(), 1, src.size(), f) == src.size();
    if (f)
        std::fclose(f);
    return ok ? raw : std::string();
}

// Time in seconds of ffmpeg's lut3d filter, tetrahedral, on the raw image: ffmpeg's run with the
// filter minus its run without it (the same raw input read and discarded); -1 when ffmpeg fails.
double ffmpegFilterTime(const std::string &raw, bool is16, bool alpha, int threads)
{
    const char *format = is16 ? (alpha ? "rgba64le" : "rgb48le") : (alpha ? "rgba" : "rgb24");
    const std::vector<std::string> base = {"ffmpeg",
                                           "-nostdin",
                                           "-hide_banner",
                                           "-loglevel",
                                           "error",
                                           "-threads",
                                           "1",
                                           "-filter_threads",
                                           std::to_string(threads),
                                           "-f",
                                           "rawvideo",
                                           "-pix_fmt",
                                           format,
                                           "-s",
                                           std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                           "-i",
                                           raw};
    std::vector<std::string> plain = base, filtered = base;
    plain.insert(plain.end(), {"-f", "null", "-"});
    filtered.insert(filtered.end(),
                    {"-vf", "lut3d=file=" + cubePath() + ":interp=tetrahedral", "-f", "null", "-"});
    const double without = runTimed(plain), with = runTimed(filtered);
    return without < 0 || with < 0 ? -1 : std::max(1e-6, with - without);
}

std::string threadsLabel(int threads)
{
    return std::to_string(threads) + (threads == 1 ? " thread" : " threads");
}

// ffmpeg's lut3d filter alone. Arguments: 16-bit, alpha, threads.
void BM_Ffmpeg(benchmark::State &state)
{
    const bool is16 = state.range(0) != 0, alpha = state.range(1) != 0;
    const int threads = int(state.range(2));
    const std::string raw = writeRaw(is16, alpha);
    if (raw.empty()) {
        state.SkipWithError("cannot write the raw image");
        return;
    }
    for (auto _ : state) {
        const double seconds = ffmpegFilterTime(raw, is16, alpha, threads);
        if (seconds < 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    std::remove(raw.c_str());
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
    state.SetLabel("ffmpeg lut3d tetrahedral " + layoutLabel(is16, alpha) + ", " + threadsLabel(threads));
}
BENCHMARK(BM_Ffmpeg)
    ->ArgsProduct({{0, 1}, {0, 1}, {1, 8}})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Ours beside ffmpeg's lut3d filter in the same iterations, tetrahedral, on the same image and look:
// ffmpeg with the given filter threads, ours on one thread (threads 1) or all cores. Each iteration
// times ffmpeg once and ours three times (the median counts). The counters give both throughputs and
// ours_vs_ffmpeg, the ratio. Arguments: 16-bit, alpha, threads.
void BM_OursVsFfmpeg(benchmark::State &state)
{
    const bool is16 = state.range(0) != 0, alpha = state.range(1) != 0;
    const int threads = int(state.range(2));
    const std::string raw = writeRaw(is16, alpha);
    AVFilterContext *c = createLutContext(nullptr);
    lut3d_set_path(c, cubePath().c_str());
    if (raw.empty() || lut3d_init(c, "cube") != 0) {
        deleteLutContext(c);
        state.SkipWithError("cannot write the raw image or load the look");
        return;
    }
    const std::vector<uint8_t> &src = sourceImage(is16, alpha);
    std::vector<uint8_t> img = src;
    const int stride = kWidth * (alpha ? 4 : 3) * (is16 ? 2 : 1);
    double oursTotal = 0, ffmpegTotal = 0;
    for (auto _ : state) {
        const double ff = ffmpegFilterTime(raw, is16, alpha, threads);
        if (ff < 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        double runs[3];
        for (double &run : runs) {
            std::memcpy(img.data(), src.data(), src.size());
            const auto t0 = std::chrono::steady_clock::now();
            if (threads > 1)
                apply_lut_bvx_banded(c, img.data(), stride, kWidth, kHeight, is16, false, alpha, 2, 100);
            else
                apply_lut_bvx(c, img.data(), stride, kWidth, kHeight, is16, false, alpha, 2, 100);
            run = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        std::sort(runs, runs + 3);
        const double ours = runs[1];
        state.SetIterationTime(ours);
        oursTotal += ours;
        ffmpegTotal += ff;
    }
    std::remove(raw.c_str());
    deleteLutContext(c);
    if (oursTotal > 0 && ffmpegTotal > 0) {
        const double pixels = double(kWidth) * kHeight * double(state.iterations());
        state.counters["ours_MPix/s"] = pixels / oursTotal / 1e6;
        state.counters["ffmpeg_MPix/s"] = pixels / ffmpegTotal / 1e6;
        state.counters["ours_vs_ffmpeg"] = ffmpegTotal / oursTotal;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
    state.SetLabel("tetrahedral " + layoutLabel(is16, alpha) + ", ours on " +
                   (threads > 1 ? std::to_string(allCores()) + " cores" : std::string("1 core")) +
                   ", ffmpeg on " + threadsLabel(threads));
}
BENCHMARK(BM_OursVsFfmpeg)
    ->ArgsProduct({{0, 1}, {0, 1}, {1, 8}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

#ifdef VOR_BENCH_OCIO
namespace OCIO = OCIO_NAMESPACE;

// The OpenColorIO library's CPU processor for the same .cube file, tetrahedral; all cores split
// the rows as ours does. Arguments: 16-bit, alpha, all cores.
void BM_Ocio(benchmark::State &state)
{
    const bool is16 = state.range(0) != 0, alpha = state.range(1) != 0, all = state.range(2) != 0;
    OCIO::ConstCPUProcessorRcPtr cpu;
    try {
        OCIO::FileTransformRcPtr file = OCIO::FileTransform::Create();
        file->setSrc(cubePath().c_str());
        file->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
        const OCIO::BitDepth depth = is16 ? OCIO::BIT_DEPTH_UINT16 : OCIO::BIT_DEPTH_UINT8;
        cpu = OCIO::Config::CreateRaw()->getProcessor(file)->getOptimizedCPUProcessor(
            depth, depth, OCIO::OPTIMIZATION_DEFAULT);
    } catch (const OCIO::Exception &e) {
        state.SkipWithError(e.what());
        return;
    }
    const std::vector<uint8_t> &src = sourceImage(is16, alpha);
    std::vector<uint8_t> img = src;
    const int ch = alpha ? 4 : 3, bytes = is16 ? 2 : 1;
    const OCIO::BitDepth depth = is16 ? OCIO::BIT_DEPTH_UINT16 : OCIO::BIT_DEPTH_UINT8;
    const int bands = all ? rowbands::bandCount(kHeight, 16) : 1;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(img.data(), src.data(), src.size());
        state.ResumeTiming();
        rowbands::run(bands, [&](int band) {
            const int y0 = rowbands::firstRow(kHeight, band, bands),
                      y1 = rowbands::firstRow(kHeight, band + 1, bands);
            OCIO::PackedImageDesc desc(img.data() + std::size_t(y0) * kWidth * ch * bytes, kWidth, y1 - y0,
                                       ch, depth, bytes, ch * bytes, std::ptrdiff_t(kWidth) * ch * bytes);
            cpu->apply(desc);
        });
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
    state.SetLabel("OpenColorIO tetrahedral " + layoutLabel(is16, alpha) + ", " +
                   (all ? std::to_string(allCores()) + " cores" : "1 core"));
}
BENCHMARK(BM_Ocio)->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// A plain in-place read+write pass over the image (every byte read, changed and written back):
// the memory-bandwidth ceiling of an in-place LUT pass. Arguments: 16-bit, alpha, all cores.
void BM_MemoryPass(benchmark::State &state)
{
    const bool is16 = state.range(0) != 0, alpha = state.range(1) != 0, all = state.range(2) != 0;
    std::vector<uint8_t> img = sourceImage(is16, alpha);
    const std::size_t rowBytes = std::size_t(kWidth) * (alpha ? 4 : 3) * (is16 ? 2 : 1);
    const int bands = all ? rowbands::bandCount(kHeight, 16) : 1;
    for (auto _ : state) {
        rowbands::run(bands, [&](int band) {
            const int y0 = rowbands::firstRow(kHeight, band, bands),
                      y1 = rowbands::firstRow(kHeight, band + 1, bands);
            uint64_t *p = reinterpret_cast<uint64_t *>(img.data() + std::size_t(y0) * rowBytes);
            const std::size_t words = std::size_t(y1 - y0) * rowBytes / 8;
            for (std::size_t i = 0; i < words; ++i)
                p[i] ^= 0x5A5A5A5A5A5A5A5Aull;
        });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rowBytes) * kHeight * 2);
    state.SetLabel("memory read+write " + layoutLabel(is16, alpha) + ", " +
                   (all ? std::to_string(allCores()) + " cores" : "1 core"));
}
BENCHMARK(BM_MemoryPass)->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
