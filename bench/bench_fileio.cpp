// Image file input and output against the command-line tools of the same libraries, on the same
// 24-megapixel inputs in one run: JPEG decoding (djpeg), JPEG encoding at quality 90 (cjpeg), DNG
// development with camera white balance, sRGB and the sRGB curve (dcraw_emu), the raw load through
// the exports against dcraw_emu (time and peak memory of each process), and the LZW TIFF write. The tools'
// figures include starting their process (a few milliseconds).

#include "benchrun.h"
#include "dngwriter.h"
#include "platform/bvxplatformapi.h"
#include "platform/io/imagecodecs.h"
#include "platform/raw/bvxrawengine.h"
#include "platform/raw/librawengine.h"

#include <QFile>
#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using benchrun::run;
using benchrun::tempPath;

constexpr int kWidth = 6000, kHeight = 4000; // 24 MP

QImage photo()
{
    static const QImage img = benchrun::photo(kWidth, kHeight);
    return img;
}

const std::string &jpegFile()
{
    static const std::string path = [] {
        const std::string p = tempPath("photo.jpg");
        ImageCodecs::writeJpeg(photo(), QString::fromStdString(p), 90, {}, nullptr);
        return p;
    }();
    return path;
}

const std::string &ppmFile()
{
    static const std::string path = [] {
        const std::string p = tempPath("photo.ppm");
        FILE *f = std::fopen(p.c_str(), "wb");
        std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
        const QImage img = photo();
        for (int y = 0; y < kHeight; ++y)
            std::fwrite(img.constScanLine(y), 1, size_t(kWidth) * 3, f);
        std::fclose(f);
        return p;
    }();
    return path;
}

const std::string &dngFile()
{
    static const std::string path = [] {
        const std::string p = tempPath("photo.dng");
        dngfixture::Options o;
        o.width = kWidth;
        o.height = kHeight;
        o.previewWidth = 256;
        o.previewHeight = 171;
        dngfixture::write(p, o);
        return p;
    }();
    return path;
}

std::string selfPath()
{
    char path[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return std::string(path, n > 0 ? size_t(n) : 0);
}

// The child of BM_RawLoadVsDcrawEmu: loads the raw file through the exports and exits.
int rawLoadOnce(const char *path)
{
    void *lib = BvxPlatformRawInit(LIBRAW_PATH);
    const std::string exe = selfPath();
    const std::string bin = exe.substr(0, exe.rfind('/')); // with the stand-in libraries
    IBVXPlatform *p = BvxPlatformCreate("bench", bin.c_str(), "/tmp", "/tmp", false, 2);
    const int rc = p->LoadImageFromPath(path, nullptr, 1200, nullptr, lib, nullptr, nullptr);
    p->Release();
    BvxPlatformRawTerminate(lib);
    return rc == 0 ? 0 : 1;
}

void setPixels(benchmark::State &state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void BM_JpegDecode_Ours(benchmark::State &state)
{
    QFile f(QString::fromStdString(jpegFile()));
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    for (auto _ : state) {
        const QImage img = ImageCodecs::decodeJpegTurbo(bytes, nullptr, nullptr);
        if (img.width() != kWidth)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(img.constBits());
    }
    setPixels(state);
}

void BM_JpegDecode_Djpeg(benchmark::State &state)
{
    const std::string in = jpegFile();
    for (auto _ : state)
        if (!run({DJPEG_PATH, "-outfile", "/dev/null", in}))
            state.SkipWithError("djpeg failed");
    setPixels(state);
}

void BM_JpegEncodeQ90_Ours(benchmark::State &state)
{
    const QImage img = photo();
    for (auto _ : state) {
        const QByteArray bytes = ImageCodecs::encodeJpeg(img, 90, {}, nullptr);
        benchmark::DoNotOptimize(bytes.constData());
    }
    setPixels(state);
}

void BM_JpegEncodeQ90_Cjpeg(benchmark::State &state)
{
    const std::string in = ppmFile();
    for (auto _ : state)
        if (!run({CJPEG_PATH, "-quality", "90", "-outfile", "/dev/null", in}))
            state.SkipWithError("cjpeg failed");
    setPixels(state);
}

void BM_DngDevelop_Ours(benchmark::State &state)
{
    void *lib = LibRawEngine::initLibRaw(LIBRAW_PATH);
    const std::string in = dngFile();
    for (auto _ : state) {
        BVXRawEngine engine(BVXRAWENGINE_LIBRAW, lib);
        BVXRAWParams record;
        BVXRawEngine::setToDefault(&record);
        BVXImageTransfer t{};
        if (!engine.initWithFile(in.c_str()) || !engine.deliverImage(1, 0, &t, &record))
            state.SkipWithError("development failed");
        std::free(t.data[0]);
    }
    setPixels(state);
    LibRawEngine::terminateLibRaw(lib);
}

void BM_DngDevelop_DcrawEmu(benchmark::State &state)
{
    const std::string in = dngFile();
    for (auto _ : state)
        if (!run({DCRAW_EMU_PATH, "-w", "-o", "1", "-g", "2.4", "12.92", "-Z", "-", in}))
            state.SkipWithError("dcraw_emu failed");
    setPixels(state);
}

// The raw load as a host does it through the exports (no analysis, precalcMode 2, the DNG
// developed with the default settings: camera white balance, sRGB, the sRGB curve, 8 bits) in a
// process of its own, against dcraw_emu with the same options: wall time and peak resident
// memory of each process (started by a small helper process, whose start is in both times),
// interleaved rounds.
void BM_RawLoadVsDcrawEmu(benchmark::State &state)
{
    const std::string in = dngFile();
    double oursPeak = 0, toolPeak = 0;
    const std::vector<benchrun::Contender> contenders = {
        {"ours",
         [&](double *self) {
             const benchrun::ProcessRun r =
                 benchrun::runPeakMeasured(selfPath(), {selfPath(), "--raw-load", in});
             *self = r.seconds;
             oursPeak = std::max(oursPeak, r.peakMB);
             return r.ok;
         }},
        {"dcraw_emu",
         [&](double *self) {
             const benchrun::ProcessRun r = benchrun::runPeakMeasured(
                 selfPath(), {DCRAW_EMU_PATH, "-w", "-o", "1", "-g", "2.4", "12.92", "-Z", "-", in});
             *self = r.seconds;
             toolPeak = std::max(toolPeak, r.peakMB);
             return r.ok;
         }},
    };
    const std::vector<double> t = benchrun::compare(state, contenders, int(state.range(0)));
    state.counters["ours_peak_MB"] = oursPeak;
    state.counters["dcraw_emu_peak_MB"] = toolPeak;
    if (t[1] > 0 && toolPeak > 0) {
        state.counters["ratio_time"] = t[0] / t[1];
        state.counters["ratio_peak"] = oursPeak / toolPeak;
    }
}

void BM_TiffLzwWrite8(benchmark::State &state)
{
    const QImage img = photo();
    const QString out = QString::fromStdString(tempPath("out.tif"));
    for (auto _ : state)
        if (!ImageCodecs::writeTiff(img, out, false, {}, 300, 300, nullptr))
            state.SkipWithError("write failed");
    setPixels(state);
    state.counters["bytes"] = double(QFile(out).size());
}

} // namespace

BENCHMARK(BM_JpegDecode_Ours)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_JpegDecode_Djpeg)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_JpegEncodeQ90_Ours)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_JpegEncodeQ90_Cjpeg)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_DngDevelop_Ours)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DngDevelop_DcrawEmu)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RawLoadVsDcrawEmu)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TiffLzwWrite8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--peak-of") == 0)
        return benchrun::peakHelperMain(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--raw-load") == 0)
        return rawLoadOnce(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
