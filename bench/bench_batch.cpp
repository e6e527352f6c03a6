// Batch output of 24-megapixel JPEGs (full-size correction on the stand-in engine, a straightened
// crop, JPEG at quality 90 with the source's metadata) in files per minute, beside the same batch
// through djpeg and cjpeg (decode and re-encode only, no correction), and the time of each stage
// of one file on the same input, in one run; one file beside a libvips chain and djpeg+cjpeg with
// the ratios. The tools' figures include starting their process.

#include "benchimage.h"
#include "benchplatform.h"
#include "benchrun.h"
#include "params/parametersbv.h"
#include "platform/batchoutput.h"
#include "platform/io/cropsettings.h"
#include "platform/io/imagecodecs.h"
#include "platform/io/imagemetadata.h"
#include "platform/io/savesettings.h"
#include "platform/pipeline/correctionpipeline.h"
#include "platform/precalc/precalcparams.h"

#include <QFile>
#include <QImage>

#include <benchmark/benchmark.h>
#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using benchrun::run;
using benchrun::tempPath;

constexpr int kWidth = 6000, kHeight = 4000; // 24 MP
constexpr int kFiles = 3;                    // files of one batch
constexpr int kQuality = 90;

// The batch's source files: one photo-like JPEG with camera metadata, copied kFiles times.
const std::vector<std::string> &sources()
{
    static const std::vector<std::string> files = [] {
        const std::vector<uint8_t> pixels = benchimg::makeImage<uint8_t>(kWidth, kHeight, 3, 255);
        const QImage image(pixels.data(), kWidth, kHeight, kWidth * 3, QImage::Format_RGB888);
        const std::string first = tempPath("batch0.jpg");
        ImageCodecs::writeJpeg(image, QString::fromStdString(first), 92, {}, nullptr);
        auto meta = Exiv2::ImageFactory::open(first);
        meta->readMetadata();
        Exiv2::ExifData exif;
        exif["Exif.Image.Make"] = std::string("Maker");
        exif["Exif.Image.Model"] = std::string("Body");
        exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(400);
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
        exif["Exif.Photo.DateTimeOriginal"] = std::string("2024:05:01 09:30:12");
        meta->setExifData(exif);
        meta->writeMetadata();
        std::vector<std::string> out{first};
        for (int i = 1; i < kFiles; ++i) {
            out.push_back(tempPath(("batch" + std::to_string(i) + ".jpg").c_str()));
            QFile::copy(QString::fromStdString(first), QString::fromStdString(out.back()));
        }
        return out;
    }();
    return files;
}

std::string outputOf(size_t i)
{
    return tempPath(("out" + std::to_string(i) + ".jpg").c_str());
}

// One layer whose core pass brightens and raises contrast on the engine.
std::unique_ptr<ParametersBVStack> correctionStack()
{
    std::unique_ptr<ParametersBVStack> stack(new ParametersBVStack(1));
    ParametersBV &p = stack->layers[0];
    p.SetToDummy();
    p.bvOpacity = 100;
    p.bDynamic = false;
    p.iDynamic = 0;
    p.exposureOn = 1;
    p.ASSOn = 0;
    p.strength = 60;
    p.contrastOn = 1;
    p.contrast = 30;
    for (auto &c : p.lutContexts)
        c = nullptr;
    return stack;
}

// A centred crop of 80 % with a 2-degree straightening.
PlatformCropSettings cropSettings()
{
    PlatformCropSettings crop;
    crop.setCrop_w(0.8f);
    crop.setCrop_h(0.8f);
    crop.setAngle45(2.0f);
    return crop;
}

SaveSettings saveSettings()
{
    SaveSettings save;
    save.iColorSpace = 0;
    save.depth = 0;
    save.bResize = false;
    save.setJPEGQuality(kQuality / 100.0f);
    return save;
}

QImage workingBitmap()
{
    return BitmapUtils::sRGBA8FromCGImageRef(
        BitmapUtils::CreateCGImageFromPath(QString::fromStdString(sources()[0])));
}

BrivexQuentaImageTransfer transferOf(QImage &image)
{
    return {0, image.width(), image.height(), int(image.bytesPerLine()), 4, image.bits()};
}

// Wall-clock time of the timed loop, for the files-per-minute figure.
class WallClock
{
public:
    void start() { m_start = std::chrono::steady_clock::now(); }
    void stop()
    {
        m_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }
    void report(benchmark::State &state) const
    {
        if (m_seconds > 0)
            state.counters["files_per_min"] = double(state.iterations()) * kFiles * 60.0 / m_seconds;
    }

private:
    std::chrono::steady_clock::time_point m_start;
    double m_seconds = 0;
};

void BM_Batch_Ours(benchmark::State &state)
{
    BatchContext ctx;
    ctx.binFolder = QString::fromStdString(benchplatform::exeFolder());
    ctx.platform = benchplatform::platform();
    ctx.fromTotal = kFiles;
    const auto stack = correctionStack();
    const PlatformCropSettings crop = cropSettings();
    const SaveSettings save = saveSettings();
    WallClock clock;
    for (auto _ : state) {
        clock.start();
        for (size_t i = 0; i < sources().size(); ++i) {
            ctx.fileNum = int(i);
            if (BitmapUtils::processImageFromPath(QString::fromStdString(sources()[i]),
                                                  QString::fromStdString(outputOf(i)), stack.get(), save,
                                                  &crop, true, QStringLiteral("bench"), nullptr, ctx) != 0)
                state.SkipWithError("batch file failed");
        }
        clock.stop();
    }
    clock.report(state);
    state.counters["peak_MB"] = benchplatform::peakRssMB();
}

// The tools' batch: each file decoded by djpeg into a PPM and encoded again by cjpeg.
void BM_Batch_DjpegCjpeg(benchmark::State &state)
{
    const std::string ppm = tempPath("tool.ppm");
    WallClock clock;
    for (auto _ : state) {
        clock.start();
        for (size_t i = 0; i < sources().size(); ++i)
            if (!run({DJPEG_PATH, "-outfile", ppm, sources()[i]}) ||
                !run({CJPEG_PATH, "-quality", std::to_string(kQuality), "-outfile", outputOf(i), ppm}))
                state.SkipWithError("tool failed");
        clock.stop();
    }
    clock.report(state);
}

// One file side by side in interleaved rounds: ours (exposure and contrast on the stand-in engine,
// no crop, JPEG q90 with the source's metadata), the stand-in's share of it (its analysis and the
// stacked apply on the same decoded bitmap, which our pipeline code around the engine calls is
// counted in), the libvips chain (linear, then a tone curve by maplut, jpegsave Q=90 keeping the
// metadata; the intermediate is a .v file), libvips in one pass (maplut with the linear step and
// the curve in one table) and djpeg+cjpeg.
void BM_BatchFileVsVips(benchmark::State &state)
{
    const std::string source = sources()[0];
    const std::string out = tempPath("file.jpg"), mid = tempPath("vips.v"), lut = tempPath("curve.png"),
                      lutBoth = tempPath("both.png"), toolOut = tempPath("tool.jpg"),
                      ppm = tempPath("file.ppm");
    {
        // A contrast S-curve for maplut, one band applied to every band.
        QImage curve(256, 1, QImage::Format_Grayscale8);
        for (int i = 0; i < 256; ++i) {
            const double x = i / 255.0;
            curve.scanLine(0)[i] =
                uchar(std::lround(255.0 * (x < 0.5 ? 2 * x * x : 1 - 2 * (1 - x) * (1 - x))));
        }
        curve.save(QString::fromStdString(lut));
        // The linear step and the curve in one table, for the single-pass libvips figure.
        QImage both(256, 1, QImage::Format_Grayscale8);
        for (int i = 0; i < 256; ++i)
            both.scanLine(0)[i] = curve.constScanLine(0)[std::clamp(int(std::lround(i * 1.15 + 8)), 0, 255)];
        both.save(QString::fromStdString(lutBoth));
    }
    BatchContext ctx;
    ctx.binFolder = QString::fromStdString(benchplatform::exeFolder());
    ctx.platform = benchplatform::platform();
    const auto stack = correctionStack();
    const auto standinStack = correctionStack();
    const SaveSettings save = saveSettings();
    const QImage decoded = workingBitmap();
    QImage bitmap;
    const std::vector<benchrun::Contender> contenders = {
        {"ours",
         [&](double *) {
             return BitmapUtils::processImageFromPath(QString::fromStdString(source),
                                                      QString::fromStdString(out), stack.get(), save, nullptr,
                                                      true, QStringLiteral("bench"), nullptr, ctx) == 0;
         }},
        {"standin",
         [&](double *self) {
             // Only the analysis and the apply are timed; the preview is made before.
             QImage preview = BitmapUtils::scaledImageRep(bitmap, 1, 1200, 8);
             const BrivexQuentaImageTransfer full = transferOf(bitmap), small = transferOf(preview);
             const auto start = std::chrono::steady_clock::now();
             PrecalcParams analysis(benchplatform::platform());
             if (analysis.precalculateParams(&full, &small, nullptr, 400, "Maker Body", false, nullptr,
                                             standinStack->doBV(), standinStack->doNoise(),
                                             standinStack->doRedEye(), standinStack->doFB(), false, false,
                                             false, 0, nullptr, 0, "", nullptr) != 0)
                 return false;
             applyCorrectionToBufferStacked(full, nullptr, standinStack.get(), &analysis, nullptr, 400,
                                            "Maker Body", nullptr, 0, 10, nullptr, nullptr);
             *self = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
             return true;
         },
         [&] { bitmap = decoded.copy(); }, [&] { bitmap = QImage(); }},
        {"vips",
         [&](double *) {
             return run({VIPS_PATH, "linear", "--uchar", source, mid, "1.15", "8"}) &&
                    run({VIPS_PATH, "maplut", mid, toolOut + "[Q=90]", lut});
         }},
        {"vips_one_lut",
         [&](double *) {
             return run({VIPS_PATH, "maplut", source, toolOut + "[Q=90]", lutBoth});
         }},
        {"djpeg_cjpeg",
         [&](double *) {
             return run({DJPEG_PATH, "-outfile", ppm, source}) &&
                    run({CJPEG_PATH, "-quality", std::to_string(kQuality), "-outfile", toolOut, ppm});
         }},
    };
    const std::vector<double> t = benchrun::compare(state, contenders, int(state.range(0)));
    if (t[2] > 0) {
        state.counters["own_ms"] = (t[0] - t[1]) * 1000.0;
        state.counters["ratio_vs_vips"] = t[0] / t[2];
        state.counters["own_ratio_vs_vips"] = (t[0] - t[1]) / t[2];
        state.counters["ratio_vs_vips_one_lut"] = t[0] / t[3];
        state.counters["ratio_vs_djpeg_cjpeg"] = t[0] / t[4];
    }
}

// Stages of one file.

void BM_Stage1_DecodeToWorkingBitmap(benchmark::State &state)
{
    sources();
    for (auto _ : state) {
        const QImage bitmap = workingBitmap();
        if (bitmap.width() != kWidth)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(bitmap.constBits());
    }
}

void BM_Stage2_Analysis(benchmark::State &state)
{
    QImage bitmap = workingBitmap();
    const auto stack = correctionStack();
    for (auto _ : state) {
        QImage preview = BitmapUtils::scaledImageRep(bitmap, 1, 1200, 8);
        const BrivexQuentaImageTransfer full = transferOf(bitmap), small = transferOf(preview);
        PrecalcParams analysis(benchplatform::platform());
        if (analysis.precalculateParams(&full, &small, nullptr, 400, "Maker Body", false, nullptr,
                                        stack->doBV(), stack->doNoise(), stack->doRedEye(), stack->doFB(),
                                        false, false, false, 0, nullptr, 0, "", nullptr) != 0)
            state.SkipWithError("analysis failed");
    }
}

void BM_Stage3_Correction(benchmark::State &state)
{
    QImage bitmap = workingBitmap();
    const auto stack = correctionStack();
    QImage preview = BitmapUtils::scaledImageRep(bitmap, 1, 1200, 8);
    const BrivexQuentaImageTransfer full = transferOf(bitmap), small = transferOf(preview);
    PrecalcParams analysis(benchplatform::platform());
    analysis.precalculateParams(&full, &small, nullptr, 400, "Maker Body", false, nullptr, true, false, false,
                                false, false, false, false, 0, nullptr, 0, "", nullptr);
    for (auto _ : state)
        applyCorrectionToBufferStacked(full, nullptr, stack.get(), &analysis, nullptr, 400, "Maker Body",
                                       nullptr, 0, 10, nullptr, nullptr);
}

void BM_Stage4_CropRotate(benchmark::State &state)
{
    const QImage bitmap = workingBitmap();
    const PlatformCropSettings crop = cropSettings();
    const SaveSettings save = saveSettings();
    for (auto _ : state) {
        const QImage out = BitmapUtils::createCropRotatedBitmapImageRep(bitmap, crop, save, QColorSpace());
        if (out.isNull())
            state.SkipWithError("crop failed");
        benchmark::DoNotOptimize(out.constBits());
    }
}

void BM_Stage5_EncodeWithMetadata(benchmark::State &state)
{
    const QImage out = BitmapUtils::createCropRotatedBitmapImageRep(workingBitmap(), cropSettings(),
                                                                    saveSettings(), QColorSpace());
    const QString path = QString::fromStdString(tempPath("stage.jpg"));
    OutputMetadata om;
    om.software = QStringLiteral("bench");
    om.fixOrientation = true;
    om.width = out.width();
    om.height = out.height();
    for (auto _ : state)
        if (!ImageCodecs::writeJpeg(out, path, kQuality, {}, nullptr) ||
            !ImageMetadataIO::write(path, QString::fromStdString(sources()[0]), om, nullptr))
            state.SkipWithError("write failed");
}

} // namespace

BENCHMARK(BM_BatchFileVsVips)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Batch_Ours)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_Batch_DjpegCjpeg)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_Stage1_DecodeToWorkingBitmap)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Stage2_Analysis)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Stage3_Correction)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Stage4_CropRotate)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Stage5_EncodeWithMetadata)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
