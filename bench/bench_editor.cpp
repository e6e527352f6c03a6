// Edits of an image document: time per edit (clone, compare, undo command, signal) and what the
// undo history keeps alive.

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
            micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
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
