// Stand-in for the AI engine library. A model file (".pnn") is a small text file:
//
//   PNN 1
//   kind 4            model kind (1 dynamic correction, 4 scene, 5 face detector or mesh, 6 AI colour)
//   uid 20211221      model uid (-2 for a face detector)
//   input 224         input size in pixels
//   resize 1          the input must be resized (default 1)
//   square 0          the input must be square (default 0)
//   result 3 0 0 0    the four result values of every run
//   darkskin 0        dark-skin flag of every run
//   accepts 1 3 7     classes a skin-tone model accepts (default: every valid prior)
//   face S X Y W H x1 y1 ... x6 y6   one detected face (17 numbers), repeatable
//   gain 1.05 / offset 0.01 / weight 0.5   tables of a dynamic-correction model
//
// Lines starting with "#" and blank lines are ignored; an unknown key or a bad number refuses the
// model. Engines are immutable after creation, so one engine may run on many threads at once.

#include "environment/bvxaiengine.h"
#include "standincommon.h"
#include "standintestapi.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

struct State
{
    standin::CallLog log;
    std::atomic<int> faults[BVXAITEST_FAULT_COUNT] = {};
    std::atomic<int> live{0};
    std::atomic<int> created{0};
};

State &state()
{
    static State s;
    return s;
}

struct Model
{
    std::string path;
    BVXAIModelInfo info{0, 0, 1, 0, 1, 0};
    int result[4] = {0, 0, 0, 0};
    int darkSkin = 0;
    bool acceptsAll = true;
    std::vector<int> accepts;
    std::vector<std::vector<int>> faces;
    double gain = 1.0, offset = 0.0, weight = 0.5;
};

bool parseModel(const std::string &path, Model *m)
{
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line) || line.rfind("PNN 1", 0) != 0)
        return false;
    bool kind = false;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string key;
        if (!(s >> key) || key[0] == '#')
            continue;
        auto ints = [&s](int n, int *out) {
            for (int i = 0; i < n; ++i)
                if (!(s >> out[i]))
                    return false;
            return true;
        };
        bool ok = true;
        if (key == "kind")
            ok = kind = ints(1, &m->info.kind);
        else if (key == "uid")
            ok = ints(1, &m->info.uid);
        else if (key == "input")
            ok = ints(1, &m->info.inputSize) && m->info.inputSize > 0;
        else if (key == "resize")
            ok = ints(1, &m->info.resize);
        else if (key == "square")
            ok = ints(1, &m->info.squareInput);
        else if (key == "result")
            ok = ints(4, m->result);
        else if (key == "darkskin")
            ok = ints(1, &m->darkSkin);
        else if (key == "accepts") {
            m->acceptsAll = false;
            int v;
            while (s >> v)
                m->accepts.push_back(v);
        } else if (key == "face") {
            std::vector<int> f(17);
            ok = ints(17, f.data());
            m->faces.push_back(f);
        } else if (key == "gain")
            ok = static_cast<bool>(s >> m->gain);
        else if (key == "offset")
            ok = static_cast<bool>(s >> m->offset);
        else if (key == "weight")
            ok = static_cast<bool>(s >> m->weight);
        else
            ok = false;
        if (!ok)
            return false;
    }
    return kind;
}

class Engine final : public IBVXAIEngine
{
public:
    explicit Engine(Model model) : m(std::move(model)) { ++state().live; }

    BVXAIResult run(const void *input, int width, int height, int stride, int, int, int, void *out1,
                    void *out2, void *out3) override
    {
        state().log.add("run " + m.path);
        BVXAIResult r = answer(input, width, height, stride);
        // Output areas are always filled to exactly their sizes.
        if (out1)
            std::memset(out1, 0, BVXAI_OUT1_SIZE);
        if (out2)
            std::memset(out2, 0, BVXAI_OUT2_SIZE);
        if (out3)
            std::memset(out3, 0, BVXAI_OUT3_SIZE);
        if (!r.valid)
            return r;
        if (m.info.kind == BVXAI_KIND_DYNAMIC)
            fillDynamic(static_cast<int32_t *>(out1), static_cast<int32_t *>(out2),
                        static_cast<int32_t *>(out3));
        else if (m.info.kind == BVXAI_KIND_FACE && m.info.uid == BVXAI_FACE_DETECTOR_UID)
            fillFaces(static_cast<int32_t *>(out2));
        else if (m.info.kind == BVXAI_KIND_FACE && out2)
            fillMesh(static_cast<float *>(out2), width, stride);
        return r;
    }

    BVXAIResult runWithPrior(const void *input, int width, int height, int stride, int, int, int,
                             const BVXAIResult &prior) override
    {
        state().log.add("runWithPrior " + m.path);
        BVXAIResult r = answer(input, width, height, stride);
        if (!prior.valid)
            r.valid = 0;
        return r;
    }

    bool accepts(const BVXAIResult &prior) override
    {
        state().log.add("accepts " + m.path);
        if (!prior.valid)
            return false;
        return m.acceptsAll ||
               std::find(m.accepts.begin(), m.accepts.end(), prior.values[0]) != m.accepts.end();
    }

    void reserved1() override {}
    void reserved2() override {}

    BVXAIModelInfo info(int index) override
    {
        state().log.add("info " + m.path);
        if (index == 0 || index == 1)
            return m.info;
        return BVXAIModelInfo{0, 0, 0, 0, 0, 0};
    }

    void reserved3() override {}
    void reserved4() override {}

    void release() override
    {
        state().log.add("release " + m.path);
        delete this;
    }

private:
    ~Engine() { --state().live; }

    // The blend-shape model gets 146 landmark pairs with height, stride and flags 0.
    static bool isLandmarkInput(int width, int stride) { return width == 146 && stride == 0; }

    BVXAIResult answer(const void *input, int width, int height, int stride) const
    {
        BVXAIResult r{{m.result[0], m.result[1], m.result[2], m.result[3]}, 1, m.darkSkin};
        const bool landmarks = m.info.kind == BVXAI_KIND_FACE && m.info.uid != BVXAI_FACE_DETECTOR_UID &&
                               isLandmarkInput(width, stride);
        if (!input || width <= 0 || (height <= 0 && !landmarks) ||
            state().faults[BVXAITEST_FAULT_RUN_INVALID].load())
            r.valid = 0;
        return r;
    }

    // 54 values a record: 9 knots x 3 channels x (gain, offset), fixed point with unit 65025.
    void fillRecord(int32_t *record) const
    {
        for (int i = 0; i < 54; i += 2) {
            record[i] = static_cast<int32_t>(std::lround(m.gain * 65025.0));
            record[i + 1] = static_cast<int32_t>(std::lround(m.offset * 65025.0));
        }
    }

    void fillDynamic(int32_t *global, int32_t *grid, int32_t *weights) const
    {
        if (global)
            fillRecord(global);
        if (grid)
            for (int cell = 0; cell < 256; ++cell)
                fillRecord(grid + cell * 54);
        if (weights)
            for (int cell = 0; cell < 256; ++cell)
                weights[cell] = static_cast<int32_t>(std::lround(m.weight * 65025.0));
    }

    // Face count, then one 17-int record a face, as many as fit.
    void fillFaces(int32_t *out) const
    {
        if (!out)
            return;
        const int fit = static_cast<int>((BVXAI_OUT2_SIZE / 4 - 1) / 17);
        const int n = std::min(fit, static_cast<int>(m.faces.size()));
        out[0] = n;
        for (int i = 0; i < n; ++i)
            std::copy(m.faces[i].begin(), m.faces[i].end(), out + 1 + 17 * i);
    }

    // Blend-shape input (146 landmark pairs, stride 0): 52 values. Otherwise 478 landmarks
    // (x, y, z in model pixels) on an ellipse filling the middle of the input.
    void fillMesh(float *out, int width, int stride) const
    {
        if (isLandmarkInput(width, stride)) {
            for (int i = 0; i < 52; ++i)
                out[i] = static_cast<float>(i) / 52.0f;
            return;
        }
        const float size = static_cast<float>(m.info.inputSize > 0 ? m.info.inputSize : width);
        for (int i = 0; i < 478; ++i) {
            const double a = 2.0 * M_PI * i / 478.0;
            const double ring = 0.1 + 0.25 * ((i % 5) / 4.0);
            out[3 * i] = static_cast<float>(size * (0.5 + ring * std::cos(a)));
            out[3 * i + 1] = static_cast<float>(size * (0.5 + 1.2 * ring * std::sin(a)));
            out[3 * i + 2] = static_cast<float>(-size * 0.05 * std::cos(a));
        }
    }

    Model m;
};

} // namespace

// Makes an engine from a model file given by its absolute path; null when the file is missing,
// not a model, or the path is relative.
STANDIN_EXPORT IBVXAIEngine *createBVXAIEngine(const char *modelPath)
{
    const std::string path = modelPath ? modelPath : "";
    state().log.add("create " + path);
    if (path.empty() || path[0] != '/' || state().faults[BVXAITEST_FAULT_CREATE_NULL].load())
        return nullptr;
    Model m;
    m.path = path;
    if (!parseModel(path, &m))
        return nullptr;
    ++state().created;
    return new Engine(std::move(m));
}

static_assert(std::is_same<decltype(&createBVXAIEngine), createBVXAIEngine_t>::value, "entry point type");

// ---- Test control surface ------------------------------------------------------------------

STANDIN_EXPORT void BVXAITest_Reset(void)
{
    state().log.clear();
    for (auto &f : state().faults)
        f = 0;
    state().created = 0;
}

STANDIN_EXPORT int BVXAITest_CallCount(const char *operation)
{
    return state().log.count(operation);
}

STANDIN_EXPORT int BVXAITest_CallLog(char *buffer, int size)
{
    return state().log.copy(buffer, size);
}

STANDIN_EXPORT void BVXAITest_SetFault(int which, int value)
{
    if (which >= 0 && which < BVXAITEST_FAULT_COUNT)
        state().faults[which] = value;
}

STANDIN_EXPORT int BVXAITest_LiveEngines(void)
{
    return state().live.load();
}

STANDIN_EXPORT int BVXAITest_CreatedEngines(void)
{
    return state().created.load();
}
