// Reading and writing a preset file of 1,000 full presets (every correction element, the tool
// blocks and three layer elements each), against a bare QXmlStreamReader / QXmlStreamWriter pass
// over the same document. The ratio preset pass / bare pass is the figure of interest.
//
// Preset files: one group of the same 1,000 presets listed lazily, their parameters then loaded
// one by one (one file read in all) against one full read, and the group saved against a bare
// writer pass to a file. Looks and icons: a folder of 1,000 LUT files listed as a look group, and
// 1,000 preset icons drawn. Limits: the memory a listing of the largest preset file that is read
// adds, against a bare QXmlStreamReader pass over the same file, and files over a limit refused.

#include "presets/look.h"
#include "presets/preset.h"
#include "presets/presetfile.h"
#include "presets/presetgroup.h"
#include "presets/presetsource.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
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
template <typename Body> QByteArray writeDocument(Body body)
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
            p->m_icons.append(
                {QStringLiteral("svg"),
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

// ---- Memory of the largest preset file that is read ---------------------------------------------
//
// The limits of PresetFile: kMaxFileBytes and kMaxPresets. The file: kMaxPresets small presets (a
// name and a uid each), padded to kMaxFileBytes, listed lazily as the folder scanner does. Each row
// runs in a child process and reports the memory the child adds to what it started with (its peak
// resident memory, reset at its start, less its resident memory then). Anchor: the same file read
// by a bare QXmlStreamReader, no processing. A file one byte larger, and one of one preset more,
// are refused.

QString limitFile(qint64 size, int presets)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("limit-%1-%2.preset").arg(size).arg(presets));
    if (QFileInfo::exists(path))
        return path;
    QByteArray bytes =
        "<?xml version=\"1.0\"?>\n<profiles><group><names><name lang=\"user\">g</name></names>\n";
    const QByteArray tail = "</group></profiles>\n";
    for (int i = 0; i < presets; ++i)
        bytes += "<profile><names><name lang=\"user\">p" + QByteArray::number(i) + "</name></names><uid>" +
                 QByteArray::number(i) + "</uid></profile>\n";
    bytes += QByteArray(int(size - bytes.size() - tail.size()), ' ') + tail;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

qint64 statusKB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The work of one row, in a fresh process (see main): 0 when done as expected.
bool limitWork(int mode, const QString &path, int presets)
{
    if (mode == 0) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        QXmlStreamReader reader(&f);
        qint64 elements = 0;
        while (!reader.atEnd())
            elements += reader.readNext() == QXmlStreamReader::StartElement;
        return !reader.hasError() && elements > presets;
    }
    const PresetFile file = PresetFile::fromFile(path, true, false, false, true);
    const bool expected =
        mode == 1 ? file.groups().size() == 1 && file.groups().first()->presets().size() == presets
                  : file.loadedPath().isEmpty() && file.groups().isEmpty();
    qDeleteAll(file.groups());
    return expected;
}

// Runs a row's work in a fresh process of this program (a forked copy would reuse this process'
// resident memory) and gives the memory the work added at its peak, in MB (-1 on failure).
double freshProcessAddedMB(int mode, const QString &path, int presets)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const QByteArray modeText = QByteArray::number(mode), pathText = QFile::encodeName(path),
                     presetsText = QByteArray::number(presets);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        execl("/proc/self/exe", "vor_bench_presets", "--preset-memory-child", modeText.constData(),
              pathText.constData(), presetsText.constData(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    QByteArray out;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, int(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    bool ok = false;
    const double added = out.trimmed().split('\n').last().toDouble(&ok);
    return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? added : -1;
}

// In the fresh process: the peak resident memory is reset, the work done, and the growth of the
// peak over the resident memory before the work printed.
int presetMemoryChild(int argc, char **argv)
{
    if (argc < 5)
        return 2;
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const qint64 before = statusKB("VmRSS:");
    if (!reset || before <= 0 ||
        !limitWork(std::atoi(argv[2]), QFile::decodeName(argv[3]), std::atoi(argv[4])))
        return 1;
    std::printf("%f\n", double(statusKB("VmHWM:") - before) / 1024.0);
    return 0;
}

// Arg 0: bare QXmlStreamReader pass (anchor); 1: PresetFile::fromFile listing; 2: a file one byte
// over kMaxFileBytes; 3: a file of kMaxPresets + 1 presets.
void BM_PresetFileLimitsMemory(benchmark::State &state)
{
    const int mode = int(state.range(0));
    const int presets = PresetFile::kMaxPresets + (mode == 3 ? 1 : 0);
    const QString path = limitFile(PresetFile::kMaxFileBytes + (mode == 2 ? 1 : 0), presets);
    double added = -1;
    for (auto _ : state) {
        added = freshProcessAddedMB(mode, path, presets);
        if (added < 0)
            state.SkipWithError("the child failed");
    }
    static const char *const labels[] = {"bare QXmlStreamReader (anchor)", "PresetFile listing",
                                         "one byte over the size limit: refused",
                                         "one preset over the count limit: refused"};
    state.SetLabel(labels[mode]);
    state.counters["added_MB"] = added;
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1048576.0;
    state.counters["presets"] = presets;
}
BENCHMARK(BM_PresetFileLimitsMemory)
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_BareRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadPresets)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WritePresets)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--preset-memory-child") == 0)
        return presetMemoryChild(argc, argv);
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
