// The face mesh on a 24 MP image with the AI engine stand-in: the three-shear rotation against
// QImage::transformed at the same angle, and detectFaceMesh step by step (each case adds steps to
// the one before it, so the differences are the costs of the steps).

#include "benchimage.h"
#include "benchplatform.h"

#include "environment/bvxaiengine.h"
#include "platform/facemesh/bvxfacemesh.h"
#include "platform/facemesh/imagescale.h"
#include "platform/support/engineloader.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTransform>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr float kAngle = 20.0f;

const std::vector<uint8_t> &photo()
{
    static const std::vector<uint8_t> image = benchimg::makeImage<uint8_t>(kWidth, kHeight, 3, 255);
    return image;
}

// The stand-in's models: detectors with an upright, a tilted or no face, a mesh and a blend-shape model.
struct Models
{
    QTemporaryDir folder;
    DynamicLibrary library;
    IBVXAIEngine *upright = nullptr;
    IBVXAIEngine *tilted = nullptr;
    IBVXAIEngine *none = nullptr;
    IBVXAIEngine *mesh = nullptr;
    IBVXAIEngine *blend = nullptr;

    Models()
    {
        const QString bin = QString::fromStdString(benchplatform::exeFolder());
        if (!library.open(EngineLoader::libraryPath(bin, EngineLoader::aiEngineLibraryName())))
            qFatal("%s", qPrintable(library.errorString()));
        auto create = reinterpret_cast<createBVXAIEngine_t>(library.resolve("createBVXAIEngine"));
        auto model = [&](const char *name, const QByteArray &text) {
            const QString path = QDir(folder.path()).filePath(QString::fromLatin1(name));
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write("PNN 1\n" + text) < 0)
                qFatal("cannot write %s", name);
            f.close();
            IBVXAIEngine *e = create(path.toUtf8().constData());
            if (!e)
                qFatal("stand-in refused %s", name);
            return e;
        };
        upright =
            model("upright.pnn",
                  "kind 5\nuid -2\ninput 128\nface 92 52 40 24 24 57 48 71 48 64 54 64 58 54 50 74 50\n");
        tilted =
            model("tilted.pnn",
                  "kind 5\nuid -2\ninput 128\nface 92 52 40 24 24 57 46 71 51 64 54 64 58 54 47 74 54\n");
        none = model("none.pnn", "kind 5\nuid -2\ninput 128\n");
        mesh = model("mesh.pnn", "kind 5\nuid 3\ninput 192\n");
        blend = model("shape.pnn", "kind 5\nuid 4\ninput 146\n");
    }
};

Models &models()
{
    static Models *m = new Models; // kept for the process: the library outlives the benchmarks
    return *m;
}

void BM_Rotate45(benchmark::State &state)
{
    const BVXIMAGE source{kWidth, kHeight, kWidth * 3, 1, const_cast<uint8_t *>(photo().data())};
    for (auto _ : state) {
        BVXIMAGE out{0, 0, 0, 0, nullptr};
        if (!Rotate45(&source, &out, kAngle, nullptr))
            state.SkipWithError("Rotate45 failed");
        benchmark::DoNotOptimize(out.data);
        std::free(out.data);
    }
    state.counters["peakRssMB"] = benchplatform::peakRssMB();
}
BENCHMARK(BM_Rotate45)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Anchor: Qt's transform of the same pixels by the same angle (0 fast, 1 smooth).
void BM_QImageTransformed(benchmark::State &state)
{
    const QImage source(photo().data(), kWidth, kHeight, kWidth * 3, QImage::Format_RGB888);
    const Qt::TransformationMode mode = state.range(0) ? Qt::SmoothTransformation : Qt::FastTransformation;
    for (auto _ : state) {
        const QImage out = source.transformed(QTransform().rotate(qreal(kAngle)), mode);
        benchmark::DoNotOptimize(out.constBits());
    }
    state.counters["peakRssMB"] = benchplatform::peakRssMB();
}
BENCHMARK(BM_QImageTransformed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The letterbox scaling of a detection pass alone (24 MP to 128 x 85).
void BM_LetterboxScale(benchmark::State &state)
{
    std::vector<uint8_t> canvas(128 * 128 * 3);
    for (auto _ : state)
        if (!scaleImage8(photo().data(), kWidth, kHeight, kWidth * 3, canvas.data(), 128, 85, 128 * 3, false))
            state.SkipWithError("scale failed");
}
BENCHMARK(BM_LetterboxScale)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// One detection pass on the whole image (letterbox, run, mapping).
void BM_DetectionPass(benchmark::State &state)
{
    const BVXIMAGE image{kWidth, kHeight, kWidth * 3, 1, const_cast<uint8_t *>(photo().data())};
    for (auto _ : state) {
        BVXFaceBox best;
        std::vector<BVXFaceBox> faces;
        benchmark::DoNotOptimize(detectBlazeFaceFD(models().upright, image, &best, 128, 85, &faces));
    }
}
BENCHMARK(BM_DetectionPass)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// detectFaceMesh: 0 upright face (whole-image pass and one mesh), 1 tilted face (+ rotation),
// 2 tilted with the blend-shape model (+ blend shapes and record), 3 blue-first input
// (+ conversion), 4 no face in the whole image, found in the two squares, 5 no face anywhere
// (whole image, two squares and the closer look).
void BM_DetectFaceMesh(benchmark::State &state)
{
    Models &m = models();
    const int scenario = int(state.range(0));
    IBVXAIEngine *first = scenario == 0 ? m.upright : scenario <= 3 ? m.tilted : m.none;
    IBVXAIEngine *second = scenario == 5 ? m.none : m.tilted;
    IBVXAIEngine *blend = scenario == 2 || scenario == 3 ? m.blend : nullptr;
    std::vector<uint8_t> pixels = photo();
    // One untimed call first: the allocator's first use of large blocks costs page faults that
    // would otherwise fall on whichever case runs first.
    BVXFaceMesh warm;
    warm.detectFaceMesh(pixels.data(), kWidth, kHeight, kWidth * 3, 0, 0, scenario == 3, first, second,
                        m.mesh, blend, false);
    for (auto _ : state) {
        BVXFaceMesh mesh;
        const bool ok = mesh.detectFaceMesh(pixels.data(), kWidth, kHeight, kWidth * 3, 0, 0, scenario == 3,
                                            first, second, m.mesh, blend, false);
        if (ok != (scenario != 5))
            state.SkipWithError("unexpected result");
        benchmark::DoNotOptimize(mesh.landmarkLists().data());
    }
}
BENCHMARK(BM_DetectFaceMesh)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
