// Edits of an image document: time per edit (clone, compare, undo command, signal) and what the
// undo history keeps alive. Images of a document: taking the corrected preview with its copy and
// thumbnail, and the full-size original, against a bare copy and scale of the same pixels.

#include <QApplication>
#include <QSet>
#include <QThread>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "editor/document/bvximage.h"
#include "editor/document/imagemodel.h"
#include "fakeplatform.h"
#include "presets/preset.h"
#include "presets/presetgroup.h"
#include "presets/presetmanager.h"

namespace {

void collectPresets(const SharedPreset &p, QSet<const Preset *> &seen)
{
    if (!p || seen.contains(p.data()))
        return;
    seen.insert(p.data());
    collectPresets(p->workflowPreset(), seen);
    collectPresets(p->developPreset(), seen);
    collectPresets(p->basePreset(), seen);
}

// States and presets reachable from the document: its current state and both states of every
// command on its stack.
void reachable(BvxImage &doc, int &states, int &presets)
{
    QSet<const BvxImageState *> stateSet;
    QSet<const Preset *> presetSet;
    auto add = [&](const SharedBvxImageState &s) {
        if (!s || stateSet.contains(s.data()))
            return;
        stateSet.insert(s.data());
        collectPresets(s->preset, presetSet);
    };
    add(doc.state());
    QUndoStack *stack = doc.undoStack();
    for (int i = 0; i < stack->count(); ++i) {
        auto *cmd = static_cast<const BaseCommand<BvxImageState> *>(stack->command(i));
        add(cmd->oldState);
        add(cmd->newState);
    }
    states = stateSet.size();
    presets = presetSet.size();
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void BM_DocumentEdits(benchmark::State &state)
{
    PresetGroup group;
    SharedPreset plain(new Preset);
    plain->m_group = &group;
    SharedPreset workflow(new Preset);
    SharedPreset develop(new Preset);
    develop->m_group = &group;
    PresetManager manager;

    for (auto _ : state) {
        // One 6000 x 4000 document: the first half of the edits on a merged preset, the second
        // half on a preset of a group.
        BvxImage doc("/bench/image.jpg");
        doc.setImageSizes(QSize(6000, 4000), QSize(1200, 800));
        doc.setPresetManager(&manager);
        doc.setPreset(manager.mergePresets(workflow, develop), "preset");

        std::vector<double> micros;
        micros.reserve(1000);
        size_t heapAt100 = 0;
        int mergedStates = 0, mergedPresets = 0;
        for (int i = 0; i < 1000; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            if (i == 500) {
                reachable(doc, mergedStates, mergedPresets);
                doc.setPreset(plain, "preset");
            } else {
                BVXParams p = *doc.preset()->params(0);
                p.contrast = float(i % 97) / 100.0f;
                p.TCC = i;
                doc.setCorrectionParams(p, "params", Push);
            }
            micros.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
            if (i == 99)
                heapAt100 = heapInUse();
        }
        const size_t heapAt1000 = heapInUse();
        std::nth_element(micros.begin(), micros.begin() + micros.size() / 2, micros.end());
        int plainStates = 0, plainPresets = 0;
        reachable(doc, plainStates, plainPresets);
        state.counters["median_edit_us"] = micros[micros.size() / 2];
        state.counters["states_at_500"] = mergedStates;
        state.counters["presets_at_500"] = mergedPresets;
        state.counters["states_at_1000"] = plainStates;
        state.counters["presets_at_1000"] = plainPresets;
        state.counters["heap_growth_100_to_1000_KB"] = (double(heapAt1000) - double(heapAt100)) / 1024.0;
    }
}
BENCHMARK(BM_DocumentEdits)->Iterations(1)->Unit(benchmark::kMillisecond);

// A drag: 120 mergeable edits 16 ms apart become one undo step.
void BM_MergeableDrag(benchmark::State &state)
{
    for (auto _ : state) {
        BvxImage doc("/bench/drag.jpg");
        int steps = 0;
        for (int i = 0; i < 120; ++i) {
            BVXParams p = *doc.preset()->params(0);
            p.TCC = i + 1;
            doc.setCorrectionParams(p, "drag", PushMergeable);
            QThread::msleep(16);
        }
        steps = doc.undoStack()->count();
        state.counters["undo_steps"] = steps;
    }
}
BENCHMARK(BM_MergeableDrag)->Iterations(1)->Unit(benchmark::kMillisecond);

// A document over the scripted platform whose images are `preview` (preview size) and `full`.
struct ImageDocument
{
    vortest::FakePlatform fake;
    QBVXPlatform wrapper{&fake, true};
    ImageModel model;
    BvxImage doc{"/bench/portrait.jpg"};

    ImageDocument(const QImage &preview, const QImage &full)
    {
        fake.setImage(false, false, preview);
        fake.setImage(true, false, preview);
        fake.setImage(true, true, full);
        doc.setPlatform(&wrapper);
        doc.setImageSizes(full.size(), preview.size());
        model.setSize(preview.size(), full.size());
        doc.setImageModel(&model);
    }
    // The wrapper hands out the platform's images (its placeholder hands out none).
    bool ready()
    {
        QImage probe;
        return wrapper.getImage(probe, false, false) == 0 && !probe.isNull();
    }
};

QImage gradient(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            line[3 * x] = uchar(x);
            line[3 * x + 1] = uchar(y);
            line[3 * x + 2] = uchar(x + y);
        }
    }
    return image;
}

const QSize kPreview2MP(1732, 1155);
const QSize kFull24MP(6000, 4000);

// setImages(CorrectedLowRes) of a 2 MP preview: the wrapper's image, the document's copy and the
// thumbnail (172 x 112 at ratio 1).
void BM_SetImagesCorrectedPreview(benchmark::State &state)
{
    ImageDocument d(gradient(kPreview2MP.width(), kPreview2MP.height()),
                    QImage(kFull24MP, QImage::Format_RGB888));
    if (!d.ready()) {
        state.SkipWithError("the platform wrapper hands out no images yet");
        return;
    }
    for (auto _ : state)
        d.doc.setImages(BvxImage::CorrectedLowRes);
}
BENCHMARK(BM_SetImagesCorrectedPreview)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// Anchors on the same pixels: the deep copy alone and the smooth scaling to the thumbnail alone.
void BM_AnchorCopyPreview(benchmark::State &state)
{
    const QImage preview = gradient(kPreview2MP.width(), kPreview2MP.height());
    for (auto _ : state) {
        QImage copy = preview.copy();
        benchmark::DoNotOptimize(copy.constBits());
    }
}
BENCHMARK(BM_AnchorCopyPreview)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_AnchorScalePreview(benchmark::State &state)
{
    const QImage preview = gradient(kPreview2MP.width(), kPreview2MP.height());
    for (auto _ : state) {
        QImage thumb = preview.scaled(172, 112, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(thumb.constBits());
    }
}
BENCHMARK(BM_AnchorScalePreview)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// setImages(OriginalFullRes) of 24 MP: the document's own copy of the platform's pixels.
void BM_SetImagesOriginalFull(benchmark::State &state)
{
    ImageDocument d(gradient(300, 200), gradient(kFull24MP.width(), kFull24MP.height()));
    if (!d.ready()) {
        state.SkipWithError("the platform wrapper hands out no images yet");
        return;
    }
    for (auto _ : state)
        d.doc.setImages(BvxImage::OriginalFullRes);
}
BENCHMARK(BM_SetImagesOriginalFull)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_AnchorCopyFull(benchmark::State &state)
{
    const QImage full = gradient(kFull24MP.width(), kFull24MP.height());
    for (auto _ : state) {
        QImage copy = full.copy();
        benchmark::DoNotOptimize(copy.constBits());
    }
}
BENCHMARK(BM_AnchorCopyFull)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// doFaceCalc in face mode 2 on a 2 MP preview, the mesh forgotten before each run: reading the
// platform's buffer, the face-mesh step and handing its landmarks to the platform.
void BM_DoFaceCalcMesh(benchmark::State &state)
{
    ImageDocument d(gradient(kPreview2MP.width(), kPreview2MP.height()),
                    QImage(kFull24MP, QImage::Format_RGB888));
    if (!d.ready()) {
        state.SkipWithError("the platform wrapper hands out no images yet");
        return;
    }
    for (auto _ : state) {
        d.doc.resetFacemeshDetection();
        benchmark::DoNotOptimize(d.doc.doFaceCalc());
    }
    int count = 0, perFace = 0;
    d.doc.getFacemesh(&count, &perFace);
    state.counters["mesh_faces"] = count;
}
BENCHMARK(BM_DoFaceCalcMesh)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
