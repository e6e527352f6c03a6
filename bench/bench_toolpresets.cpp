// Listing 200 user tool presets and taking the display name of each (one file parse per preset),
// against a bare pass that opens the same 200 files and reads every XML token. The ratio manager
// pass / bare pass is the figure of interest; the absolute time of the manager pass is the one
// the preset list is built in.

#include "editor/tools/toolpresetmanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kPresets = 200;

// A selective-colour panel whose state is a stack.
class Panel : public BVXParamsFill
{
public:
    void fillParams(QBVXParams *params) override { params->CopyParams(&state); }
    void readParams(const QBVXParams *params) override { state.CopyParams(params); }
    QBVXParams state{4};
};

struct Fixture
{
    Fixture()
    {
        manager = std::make_unique<ToolPresetManager>(ToolWidgetType::SelectiveColor,
                                                      QStringLiteral("SelectiveColor"),
                                                      QStringLiteral("selectivecolor"), panel);
        for (int i = 0; i < kPresets; ++i) {
            BVXParams &l = panel.state.layers[0];
            l.bSelectiveColor = (i % 2) == 0;
            l.iSplitColorWarm = i % 100;
            l.iSplitColorCold = -(i % 90);
            for (int e = 0; e < BVX_SELECTIVECOLOR_COUNT; ++e)
                l.selectiveColor[e] = {(e * 45 + i) % 360,
                                       (e * 45 + 10) % 360,
                                       (e * 45 + 20) % 360,
                                       (e * 45 + 30) % 360,
                                       i % 60,
                                       -(i % 100),
                                       e * 10};
            if (!manager->savePreset(QStringLiteral("User preset %1").arg(i, 3, 10, QLatin1Char('0'))))
                qFatal("cannot save the benchmark presets");
        }
        const QDir folder(manager->userDefinedPresetDirectoryPath());
        for (const QString &name : folder.entryList(QDir::Files))
            paths << folder.filePath(name);
        if (paths.size() != kPresets)
            qFatal("expected %d preset files", kPresets);
    }

    Panel panel;
    std::unique_ptr<ToolPresetManager> manager;
    QStringList paths;
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_ListUserPresetsWithNames(benchmark::State &state)
{
    ToolPresetManager &manager = *fixture().manager;
    for (auto _ : state) {
        int named = 0;
        for (const QString &name : manager.getUserDefinedPresetFileNames())
            named += !manager.getPresetName(name).isEmpty();
        if (named != kPresets)
            state.SkipWithError("not every preset named");
        benchmark::DoNotOptimize(named);
    }
    state.counters["presets"] = kPresets;
}

// The same files, listed, opened and read token by token, element texts taken as strings.
void BM_BareReadOfTheSameFiles(benchmark::State &state)
{
    const QString folder = fixture().manager->userDefinedPresetDirectoryPath();
    for (auto _ : state) {
        qint64 characters = 0;
        for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
            QFile file(folder + QLatin1Char('/') + name);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                state.SkipWithError("cannot open");
            QXmlStreamReader reader(&file);
            while (!reader.atEnd()) {
                if (reader.readNext() == QXmlStreamReader::Characters)
                    characters += reader.text().toString().size();
            }
        }
        benchmark::DoNotOptimize(characters);
    }
}

BENCHMARK(BM_BareReadOfTheSameFiles)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ListUserPresetsWithNames)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    // The presets and settings of this run live in a folder of their own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
