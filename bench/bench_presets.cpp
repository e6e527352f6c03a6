// Reading and writing a preset file of 1,000 full presets (every correction element, the tool
// blocks and three layer elements each), against a bare QXmlStreamReader / QXmlStreamWriter pass
// over the same document. The ratio preset pass / bare pass is the figure of interest.

#include "presets/preset.h"

#include <QBuffer>
#include <QCoreApplication>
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

struct Fixture
{
    Fixture()
    {
        QRandomGenerator rng(7);
        for (int i = 0; i < kPresets; ++i)
            presets.push_back(makePreset(i, rng));
        file = writeAll(presets);
        // The token stream of the file, replayed by the bare writer.
        QXmlStreamReader reader(file);
        while (!reader.atEnd()) {
            switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                tokens.push_back({0, reader.name().toString()});
                break;
            case QXmlStreamReader::Characters:
                if (!reader.isWhitespace())
                    tokens.push_back({1, reader.text().toString()});
                break;
            case QXmlStreamReader::EndElement:
                tokens.push_back({2, QString()});
                break;
            default:
                break;
            }
        }
    }

    struct Token
    {
        int kind;
        QString text;
    };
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
    const std::vector<Fixture::Token> &tokens = fixture().tokens;
    for (auto _ : state) {
        const QByteArray bytes = writeDocument([&](QXmlStreamWriter &writer) {
            for (const Fixture::Token &t : tokens) {
                if (t.kind == 0)
                    writer.writeStartElement(t.text);
                else if (t.kind == 1)
                    writer.writeCharacters(t.text);
                else
                    writer.writeEndElement();
            }
        });
        benchmark::DoNotOptimize(bytes.size());
    }
}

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
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
