// Reading and writing a preset file of 1,000 full presets (every correction element, the tool
// blocks and three layer elements each), against a bare QXmlStreamReader / QXmlStreamWriter pass
// over the same document. The ratio preset pass / bare pass is the figure of interest.
//
// Preset files: one group of the same 1,000 presets listed lazily, their parameters then loaded
// one by one (one file read in all) against one full read, and the group saved against a bare
// writer pass to a file. Looks and icons: a folder of 1,000 LUT files listed as a look group, and
// 1,000 preset icons drawn.

#include "presets/look.h"
#include "presets/preset.h"
#include "presets/presetfile.h"
#include "presets/presetgroup.h"
#include "presets/presetsource.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kPresets = 1000;

// A preset whose values differ from the defaults, so every element carries a real value.
SharedPreset makePreset(int index, QRandomGenerator &rng)
{
    SharedPreset p(new Preset);
    p->setName(QStringLiteral("Preset %1").arg(index), QStringLiteral("en"));
    p->setName(QStringLiteral("Voreinstellung %1").arg(index), QStringLiteral("de"));
    p->m_uid = index;
    QBVXParams *stack = p->paramsStack();
    for (int layer = 0; layer < stack->count(); ++layer) {
        BVXParams &l = stack->layers[layer];
        l.strength = rng.bounded(0, 150);
        l.contrast = float(rng.bounded(0, 100) / 100.0);
        l.shrp_scal_1 = float(rng.generateDouble());
        l.skinToneScale = float(rng.generateDouble());
        l.iFinishTemp = rng.bounded(-100, 100);
        l.iFinishExposure = rng.bounded(-100, 100);
        l.outLUT.bytes[3] = uchar(rng.bounded(256));
        l.selectiveColor[2].H = rng.bounded(-60, 61);
        l.fbSmooth = rng.bounded(0, 100);
        if (layer > 0) {
            stack->masks[layer].type = 2 + layer;
            stack->masks[layer].centerX = float(rng.generateDouble());
            stack->masks[layer].angle = float(rng.generateDouble() * 90);
        }
    }
    return p;
}

// An indented document written by `body` into memory.
template <typename Body>
QByteArray writeDocument(Body body)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter writer(&buffer);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    body(writer);
    writer.writeEndDocument();
    return bytes;
}

QByteArray writeAll(const std::vector<SharedPreset> &presets)
{
    return writeDocument([&](QXmlStreamWriter &writer) {
        writer.writeStartElement(QStringLiteral("presets"));
        for (const SharedPreset &p : presets)
            p->toXml(writer, false);
        writer.writeEndElement();
    });
}

// The token stream of a document, replayed by the bare writers.
struct Token
{
    int kind; // 0 start element, 1 text, 2 end element
    QString text;
    QXmlStreamAttributes attributes;
};

std::vector<Token> tokensOf(QXmlStreamReader &reader)
{
    std::vector<Token> tokens;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            tokens.push_back({0, reader.name().toString(), reader.attributes()});
            break;
        case QXmlStreamReader::Characters:
            if (!reader.isWhitespace())
                tokens.push_back({1, reader.text().toString(), {}});
            break;
        case QXmlStreamReader::EndElement:
            tokens.push_back({2, QString(), {}});
            break;
        default:
            break;
        }
    }
    return tokens;
}

void replay(QXmlStreamWriter &writer, const std::vector<Token> &tokens)
{
    for (const Token &t : tokens) {
        if (t.kind == 0) {
            writer.writeStartElement(t.text);
            writer.writeAttributes(t.attributes);
        } else if (t.kind == 1) {
            writer.writeCharacters(t.text);
        } else {
            writer.writeEndElement();
        }
    }
}

struct Fixture
{
    Fixture()
    {
        QRandomGenerator rng(7);
        for (int i = 0; i < kPresets; ++i)
            presets.push_back(makePreset(i, rng));
        file = writeAll(presets);
        QXmlStreamReader reader(file);
        tokens = tokensOf(reader);
    }

    std::vector<SharedPreset> presets;
    QByteArray file;
    std::vector<Token> tokens;
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_ReadPresets(benchmark::State &state)
{
    const QByteArray &file = fixture().file;
    for (auto _ : state) {
        QXmlStreamReader reader(file);
        reader.readNextStartElement();
        int count = 0;
        while (reader.readNextStartElement()) {
            const SharedPreset p = Preset::fromXml(reader, false, false, 1.0f);
            count += p->m_uid >= 0;
        }
        if (count != kPresets || reader.hasError())
            state.SkipWithError("file not read whole");
        benchmark::DoNotOptimize(count);
    }
    state.counters["MB"] = double(file.size()) / 1e6;
}

// Every token of the same file, element texts taken as strings as a reader of values would.
void BM_BareRead(benchmark::State &state)
{
    const QByteArray &file = fixture().file;
    for (auto _ : state) {
        QXmlStreamReader reader(file);
        qint64 characters = 0;
        reader.readNextStartElement();
        while (reader.readNextStartElement()) {
            int depth = 1;
            while (depth > 0 && !reader.atEnd()) {
                switch (reader.readNext()) {
                case QXmlStreamReader::StartElement:
                    ++depth;
                    break;
                case QXmlStreamReader::EndElement:
                    --depth;
                    break;
                case QXmlStreamReader::Characters:
                    characters += reader.text().toString().size();
                    break;
                default:
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(characters);
    }
}

void BM_WritePresets(benchmark::State &state)
{
    const std::vector<SharedPreset> &presets = fixture().presets;
    for (auto _ : state) {
        const QByteArray bytes = writeAll(presets);
        benchmark::DoNotOptimize(bytes.size());
    }
}

// The same document written from prepared strings.
void BM_BareWrite(benchmark::State &state)
{
    const std::vector<Token> &tokens = fixture().tokens;
    for (auto _ : state) {
        const QByteArray bytes = writeDocument([&](QXmlStreamWriter &writer) { replay(writer, tokens); });
        benchmark::DoNotOptimize(bytes.size());
    }
}

// --- Preset files ---

struct FileFixture
{
    FileFixture()
    {
        path = dir.path() + QStringLiteral("/group.preset");
        savePath = dir.path() + QStringLiteral("/saved.preset");
        barePath = dir.path() + QStringLiteral("/bare.preset");
        PresetGroup group(QStringLiteral("Bench"));
        for (const SharedPreset &p : fixture().presets)
            group.appendPreset(p);
        PresetFile file;
        file.setGroups({&group});
        if (!file.save(path, false))
            qFatal("bench file not saved");
        group.setPresets({});
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        QXmlStreamReader reader(&f);
        tokens = tokensOf(reader);
    }

    QTemporaryDir dir;
    QString path;
    QString savePath;
    QString barePath;
    std::vector<Token> tokens;
};

FileFixture &fileFixture()
{
    static FileFixture f;
    return f;
}

PresetFile listLazily(benchmark::State &state)
{
    PresetFile file = PresetFile::fromFile(fileFixture().path, true, false, true, false);
    if (file.groups().size() != 1 || file.groups().first()->presets().size() != kPresets)
        state.SkipWithError("group not listed whole");
    return file;
}

// Listing only: no parameter stack is made.
void BM_FileListLazy(benchmark::State &state)
{
    int made = 0;
    for (auto _ : state) {
        PresetFile file = listLazily(state);
        state.PauseTiming();
        for (const SharedPreset &p : file.groups().first()->presets())
            made += p->areParamsInitialized();
        qDeleteAll(file.groups());
        state.ResumeTiming();
    }
    state.counters["stacks"] = made;
}

// Listed lazily, then every preset's parameters asked for one by one. The counter is the number
// of file reads per iteration (one for the whole group).
void BM_FileListThenEachParams(benchmark::State &state)
{
    int reads = 0;
    for (auto _ : state) {
        const int before = PresetSource::fileReads();
        PresetFile file = listLazily(state);
        float sum = 0;
        for (const SharedPreset &p : file.groups().first()->presets())
            sum += p->params(0)->contrast;
        benchmark::DoNotOptimize(sum);
        reads = PresetSource::fileReads() - before;
        state.PauseTiming();
        qDeleteAll(file.groups());
        state.ResumeTiming();
    }
    state.counters["fileReads"] = reads;
}

void BM_FileFullRead(benchmark::State &state)
{
    for (auto _ : state) {
        PresetFile file = PresetFile::fromFile(fileFixture().path, false, false, true, false);
        if (file.groups().size() != 1 || file.groups().first()->presets().size() != kPresets)
            state.SkipWithError("group not read whole");
        state.PauseTiming();
        qDeleteAll(file.groups());
        state.ResumeTiming();
    }
}

void BM_FileSaveGroup(benchmark::State &state)
{
    PresetFile file = PresetFile::fromFile(fileFixture().path, false, false, true, false);
    for (auto _ : state) {
        if (!file.save(fileFixture().savePath, false))
            state.SkipWithError("not saved");
    }
    qDeleteAll(file.groups());
}

// The same document written from prepared strings, atomically to a file as `save` does.
void BM_FileBareWrite(benchmark::State &state)
{
    const std::vector<Token> &tokens = fileFixture().tokens;
    for (auto _ : state) {
        QSaveFile out(fileFixture().barePath);
        out.open(QIODevice::WriteOnly | QIODevice::Text);
        QXmlStreamWriter writer(&out);
        writer.setAutoFormatting(true);
        writer.writeStartDocument();
        replay(writer, tokens);
        writer.writeEndDocument();
        if (!out.commit())
            state.SkipWithError("not committed");
    }
}

// --- Looks and icons ---

void BM_LookGroupFromPath(benchmark::State &state)
{
    static QTemporaryDir root;
    static const bool made = [] {
        const QString folder = root.path() + QStringLiteral("/Output/Bench");
        QDir().mkpath(folder);
        const QByteArray cube = "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
        for (int i = 0; i < kPresets; ++i) {
            QFile f(folder + QStringLiteral("/Look %1.cube").arg(i, 4, 10, QLatin1Char('0')));
            f.open(QIODevice::WriteOnly);
            f.write(cube);
        }
        return true;
    }();
    Q_UNUSED(made);
    for (auto _ : state) {
        LookGroup *group = LookGroup::fromPath(root.path(), QStringLiteral("Output/Bench"), QString());
        if (group->looks().size() != kPresets)
            state.SkipWithError("folder not listed whole");
        state.PauseTiming();
        delete group;
        state.ResumeTiming();
    }
}

// 1,000 icons: initials for plain presets (arg 0), stored SVG text (arg 1).
void BM_GenerateIcons(benchmark::State &state)
{
    std::vector<SharedPreset> presets;
    for (int i = 0; i < kPresets; ++i) {
        SharedPreset p(new Preset);
        p->setName(QStringLiteral("Warm Sunny Day %1").arg(i), QStringLiteral("en"));
        if (state.range(0) == 1)
            p->m_icons.append({QStringLiteral("svg"),
                               QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                                                 "<circle cx=\"4\" cy=\"4\" r=\"3\" fill=\"#FFFFFF\"/></svg>")});
        presets.push_back(p);
    }
    for (auto _ : state) {
        qint64 keys = 0;
        for (const SharedPreset &p : presets)
            keys += p->generateIcon(QString()).cacheKey();
        benchmark::DoNotOptimize(keys);
    }
}

BENCHMARK(BM_FileListLazy)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FileListThenEachParams)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FileFullRead)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FileBareWrite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FileSaveGroup)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LookGroupFromPath)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_GenerateIcons)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK(BM_BareRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadPresets)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WritePresets)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    // Settings are read by the writers: keep them in a folder of this run.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Icons are drawn into pixmaps, which need the GUI application.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    fileFixture();
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
