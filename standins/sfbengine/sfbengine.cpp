// Stand-in for the face-beautification kit: detects the faces a test scripts (none: result 97),
// gives each face landmarks around its eyes and deterministic automatic settings, and smooths the
// Y plane inside each face rectangle by the smoothing level. Each engine counts calls that enter
// it while another call runs in it, so tests can prove the glue serialises its use.

#include "platform/engines/sfbengine.h"
#include "standincommon.h"
#include "standintestapi.h"

#include <cmath>
#include <set>
#include <string>
#include <type_traits>

namespace {

constexpr int kLandmarks = 24;

// A face list of the kit with the landmark points its faces point into.
struct FaceList
{
    std::vector<SFB_FACE> faces;
    std::vector<BVX_POINT> points;
};

struct State
{
    standin::CallLog log;
    std::atomic<int> faults[SFBTEST_FAULT_COUNT] = {};
    std::atomic<int> liveEngines{0};
    std::atomic<int> concurrent{0};
    std::mutex mutex; // guards the members below
    std::vector<SFB_FACE> scripted;
    std::map<const SFB_FACE *, FaceList *> lists;
};

State &state()
{
    static State s;
    return s;
}

int fault(int which)
{
    return state().faults[which].load();
}

// Registers a new list of faces (their landmark pointers are rewritten into the list's storage).
SFB_FACE *newList(const std::vector<SFB_FACE> &faces, const std::vector<std::vector<BVX_POINT>> &landmarks)
{
    auto *list = new FaceList;
    list->faces = faces;
    std::size_t total = 0;
    for (const auto &l : landmarks)
        total += l.size();
    list->points.reserve(total);
    for (std::size_t i = 0; i < faces.size(); ++i) {
        SFB_FACE &f = list->faces[i];
        const std::vector<BVX_POINT> &l = landmarks[i];
        f.landmarkCount = int32_t(l.size());
        f.landmarks = l.empty() ? nullptr : list->points.data() + list->points.size();
        list->points.insert(list->points.end(), l.begin(), l.end());
    }
    std::lock_guard<std::mutex> lock(state().mutex);
    state().lists[list->faces.data()] = list;
    return list->faces.data();
}

FaceList *findList(const SFB_FACE *faces)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    auto it = state().lists.find(faces);
    return it == state().lists.end() ? nullptr : it->second;
}

void freeList(const SFB_FACE *faces)
{
    FaceList *list = nullptr;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().lists.find(faces);
        if (it == state().lists.end())
            return;
        list = it->second;
        state().lists.erase(it);
    }
    delete list;
}

// Landmarks of a face: 12 on the rectangle's border, six around each eye centre.
std::vector<BVX_POINT> landmarksOf(const SFB_FACE &f)
{
    std::vector<BVX_POINT> p;
    for (int i = 0; i < 12; ++i) {
        const double a = i * 2 * M_PI / 12;
        p.push_back(
            {int32_t(f.x + f.w / 2 + std::cos(a) * f.w / 2), int32_t(f.y + f.h / 2 + std::sin(a) * f.h / 2)});
    }
    const int eyes[2][2] = {{f.eye1X, f.eye1Y}, {f.eye2X, f.eye2Y}};
    for (const auto &e : eyes)
        for (int i = 0; i < 6; ++i)
            p.push_back({e[0] + (i % 3) - 1, e[1] + (i / 3) * 2 - 1});
    return p;
}

bool validImage(const GT_IMAGE *g)
{
    return g && g->format == GT_FORMAT_YUV420P && g->width > 0 && g->height > 0 && g->plane[0] &&
           g->plane[1] && g->plane[2] && g->stride[0] >= g->width && g->stride[1] >= (g->width + 1) / 2 &&
           g->stride[2] >= (g->width + 1) / 2;
}

// Box blur of the Y plane inside a rectangle, blended by amount 0..1.
void smoothY(GT_IMAGE *g, int x0, int y0, int w, int h, double amount, int radius)
{
    const int x1 = std::min(g->width, x0 + w), y1 = std::min(g->height, y0 + h);
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    if (x0 >= x1 || y0 >= y1 || amount <= 0)
        return;
    const int rw = x1 - x0, rh = y1 - y0;
    std::vector<uint8_t> copy(std::size_t(rw) * rh);
    for (int y = 0; y < rh; ++y)
        std::memcpy(&copy[std::size_t(y) * rw], g->plane[0] + std::size_t(y0 + y) * g->stride[0] + x0, rw);
    for (int y = 0; y < rh; ++y)
        for (int x = 0; x < rw; ++x) {
            int sum = 0, n = 0;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    const int sx = std::clamp(x + dx, 0, rw - 1), sy = std::clamp(y + dy, 0, rh - 1);
                    sum += copy[std::size_t(sy) * rw + sx];
                    ++n;
                }
            uint8_t &out = g->plane[0][std::size_t(y0 + y) * g->stride[0] + x0 + x];
            out = uint8_t(std::lround(out + (double(sum) / n - out) * amount));
        }
}

class Engine final : public SfbEngine
{
public:
    Engine() { ++state().liveEngines; }

    // Counts overlapping calls into this engine.
    struct Entry
    {
        explicit Entry(Engine *e) : engine(e)
        {
            if (engine->m_active.fetch_add(1) > 0)
                ++state().concurrent;
        }
        ~Entry() { --engine->m_active; }
        Engine *engine;
    };

    void Destroy() override
    {
        {
            Entry entry(this);
            state().log.add("Destroy");
        }
        --state().liveEngines;
        delete this;
    }

    void FreeFaces(SFB_FACE *faces, int count) override
    {
        Entry entry(this);
        state().log.add("FreeFaces " + std::to_string(count));
        freeList(faces);
    }

    int DetectFaces(const GT_IMAGE *image, SFB_FACE **faces, int *count) override
    {
        Entry entry(this);
        state().log.add("DetectFaces");
        if (!faces || !count || !validImage(image))
            return -1;
        *faces = nullptr;
        *count = 0;
        if (const int f = fault(SFBTEST_FAULT_DETECT))
            return f;
        std::vector<SFB_FACE> found;
        {
            std::lock_guard<std::mutex> lock(state().mutex);
            found = state().scripted;
        }
        if (found.empty())
            return SFB_NO_FACES;
        std::vector<std::vector<BVX_POINT>> landmarks;
        for (SFB_FACE &f : found) {
            f.landmarks = nullptr;
            f.landmarkCount = 0;
            landmarks.push_back(landmarksOf(f));
        }
        *faces = newList(found, landmarks);
        *count = int(found.size());
        return SFB_OK;
    }

    void reserved3() override {}

    int AnalyzeFaces(const GT_IMAGE *image, SFB_FACE *faces, int count) override
    {
        Entry entry(this);
        state().log.add("AnalyzeFaces " + std::to_string(count));
        if (!validImage(image) || !faces || count <= 0 || !findList(faces))
            return -1;
        if (const int f = fault(SFBTEST_FAULT_ANALYZE))
            return f;
        return SFB_OK;
    }

    int GetFaceSettings(const GT_IMAGE *image, const SFB_FACE *faces, int count,
                        _SFB_ENGINE_CFG *settings) override
    {
        Entry entry(this);
        state().log.add("GetFaceSettings " + std::to_string(count));
        if (!validImage(image) || !faces || count <= 0 || !settings)
            return -1;
        if (const int f = fault(SFBTEST_FAULT_SETTINGS))
            return f;
        for (int i = 0; i < count; ++i) {
            _SFB_ENGINE_CFG &s = settings[i];
            // Bytes the glue never writes carry a marker.
            std::memset(&s, 0x5A, sizeof s);
            const int id = faces[i].id;
            s.smoothLevel = 100 + (id % 5) * 10;
            s.eyeEnhance = 90;
            s.teethWhitening = 80;
            s.skinToning = 70;
            s.eyeEnlarge = 60;
            s.shineRemoval = 50;
            s.faceSlim = 40;
            s.darkCircles = 30;
            s.blemish = 20;
        }
        return SFB_OK;
    }

    int Apply(GT_IMAGE *image, const SFB_FACE *faces, int count, const _SFB_ENGINE_CFG *settings) override
    {
        Entry entry(this);
        if (!validImage(image) || !settings || (count > 0 && !faces) || count < 0)
            return -1;
        std::string line = "Apply " + std::to_string(count) +
                           " smooth=" + std::to_string(settings->smoothLevel) +
                           " blemish=" + std::to_string(settings->blemish);
        for (int i = 0; i < count; ++i) {
            const SFB_FACE &f = faces[i];
            line += " face=" + std::to_string(f.id) + ":" + std::to_string(f.x) + "," + std::to_string(f.y) +
                    "," + std::to_string(f.w) + "," + std::to_string(f.h);
            if (f.landmarks && f.landmarkCount > 0)
                line += " lm0=" + std::to_string(f.landmarks[0].x) + "," + std::to_string(f.landmarks[0].y);
        }
        state().log.add(line);
        if (const int f = fault(SFBTEST_FAULT_APPLY))
            return f;
        if (count == 0)
            return SFB_NO_FACES;
        const double amount = std::clamp(settings->smoothLevel, 0, 255) / 255.0;
        const int radius = 1 + std::clamp(settings->smoothLevel, 0, 255) / 64;
        for (int i = 0; i < count; ++i)
            smoothY(image, faces[i].x, faces[i].y, faces[i].w, faces[i].h, amount, radius);
        return SFB_OK;
    }

    void reserved7() override {}
    void reserved8() override {}
    void reserved9() override {}
    void reserved10() override {}
    void reserved11() override {}
    void reserved12() override {}
    void reserved13() override {}

    int AddFaces(const SFB_FACE *added, int count, SFB_FACE **faces, int *faceCount) override
    {
        Entry entry(this);
        state().log.add("AddFaces " + std::to_string(count));
        if (!added || count <= 0 || !faces || !faceCount)
            return -1;
        if (const int f = fault(SFBTEST_FAULT_ADD))
            return f;
        std::vector<SFB_FACE> all;
        std::vector<std::vector<BVX_POINT>> landmarks;
        if (*faces && *faceCount > 0) {
            for (int i = 0; i < *faceCount; ++i) {
                const SFB_FACE &f = (*faces)[i];
                all.push_back(f);
                landmarks.emplace_back(f.landmarks ? f.landmarks : nullptr,
                                       f.landmarks ? f.landmarks + f.landmarkCount : nullptr);
            }
        }
        for (int i = 0; i < count; ++i) {
            SFB_FACE f = added[i];
            f.landmarks = nullptr;
            f.landmarkCount = 0;
            all.push_back(f);
            landmarks.push_back(landmarksOf(f));
        }
        SFB_FACE *list = newList(all, landmarks);
        if (*faces)
            freeList(*faces);
        *faces = list;
        *faceCount = int(all.size());
        return SFB_OK;
    }

private:
    ~Engine() = default;
    std::atomic<int> m_active{0};
};

} // namespace

STANDIN_EXPORT int SfbEngineCreate(SfbEngine **engine)
{
    state().log.add("SfbEngineCreate");
    if (!engine)
        return SFB_ERROR_NULL;
    if (const int f = fault(SFBTEST_FAULT_CREATE)) {
        *engine = nullptr;
        return f;
    }
    *engine = new Engine;
    return SFB_OK;
}

// ---- Test control surface ------------------------------------------------------------------

STANDIN_EXPORT void SFBTest_Reset(void)
{
    State &s = state();
    s.log.clear();
    for (auto &f : s.faults)
        f = 0;
    s.concurrent = 0;
    std::lock_guard<std::mutex> lock(s.mutex);
    s.scripted.clear();
}

STANDIN_EXPORT void SFBTest_SetFaces(const BVX_FACE *faces, int count)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().scripted.assign(faces, faces + (faces && count > 0 ? count : 0));
}

STANDIN_EXPORT int SFBTest_CallCount(const char *operation)
{
    return state().log.count(operation);
}

STANDIN_EXPORT int SFBTest_CallLog(char *buffer, int size)
{
    return state().log.copy(buffer, size);
}

STANDIN_EXPORT void SFBTest_SetFault(int which, int value)
{
    if (which >= 0 && which < SFBTEST_FAULT_COUNT)
        state().faults[which] = value;
}

STANDIN_EXPORT int SFBTest_LiveEngines(void)
{
    return state().liveEngines.load();
}

STANDIN_EXPORT int SFBTest_LiveFaceLists(void)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return int(state().lists.size());
}

STANDIN_EXPORT int SFBTest_ConcurrentEntries(void)
{
    return state().concurrent.load();
}

static_assert(std::is_same<decltype(&SfbEngineCreate), SfbEngineCreate_t>::value, "entry point type");
