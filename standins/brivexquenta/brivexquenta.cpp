// Stand-in for the correction engine library: a small, deterministic engine that analyses an image
// (mean, noise, tint, cartoon descriptors), corrects exposure and contrast, resizes bilinearly,
// sharpens with an unsharp mask and works on backgrounds from the border colour. Every entry is
// safe to call from several threads with the same engine handle.

#include "platform/engines/bvxengineapi.h"
#include "standincommon.h"
#include "standintestapi.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <thread>
#include <type_traits>

using standin::Layout;

namespace {

// Faces beyond 32 in the test list are not copied into a profile.
constexpr int kMaxFaces = 32;
// Three channels times 30 histogram bins.
constexpr int kCartoonDescriptors = 90;

// Result of BVX_Calc. Callers only receive &header, and BVX_ReleaseProfile and goodProfile cast
// that pointer back to Profile. That works because header is the first member of a standard-layout
// struct, as the assertion below checks.
struct Profile
{
    BVXPROFILEHEADER header; // first member: the profile pointer points at it
    int width;
    int height;
    double mean[3];   // red, green, blue, 0..255
    double luminance; // 0..255
    double noise;     // mean local deviation of the luminance, 0..255
    double tint;      // spread of the channel means, 0..255
    int faceCount;
    BVX_FAE_FACE faces[kMaxFaces];
    int hasCartoon;
    float descriptors[kCartoonDescriptors];
    float cartoonThreshold;
    float cartoonValue;
    int monolith;
    int cartoonVersion;
};
static_assert(std::is_standard_layout<Profile>::value && offsetof(Profile, header) == 0,
              "the profile starts with its header");

// Background colour in 0..255 written by BVX_BGSyncCalc. While valid is false,
// BVX_RGBFromBGProfile refuses to report it.
struct BGProfile
{
    bool valid = false;
    double rgb[3] = {0, 0, 0};
};

// Settings behind an engine handle, which is a raw Engine pointer. Entries check the pointer
// against State::engines before using it, so destroyed or foreign handles are refused. mutex
// guards this engine's own fields.
struct Engine
{
    std::mutex mutex;
    bool singleThreaded = false;
    // In order: colour, front face detector, back face detector, mesh and shape. They are stored
    // for BVXTest_EngineState and not called in this file.
    IBVXAIEngine *ai[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    std::map<int, int> params;
};

// Process-wide data shared by all engines: the call log, test switches, live-object counts, and
// the fields under mutex.
struct State
{
    standin::CallLog log;
    // Indexed by the BVXTEST_FAULT_* ids; zero means off. A nonzero value is used as a delay, an
    // error code, a count or a mode, depending on the switch. The values are atomic, so they are
    // read without the mutex.
    std::atomic<int> faults[BVXTEST_FAULT_COUNT] = {};
    // Live counts of engines, profiles and background profiles, indexed by BVXTEST_ENGINES,
    // BVXTEST_PROFILES and BVXTEST_BGPROFILES.
    std::atomic<int> live[3] = {};
    std::mutex mutex; // guards the members below
    std::set<Engine *> engines;
    std::vector<BVX_FAE_FACE> faces;
    bool hasLastParam = false;
    BVXPARAM lastParam;
};

// A function-local static is built on first use, whatever order other static objects are created
// in.
State &state()
{
    static State s;
    return s;
}

int fault(int which)
{
    return state().faults[which].load();
}

// True only for a non-null handle from BVX_CreateEngine that has not yet been destroyed.
bool knownEngine(void *engine)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return engine && state().engines.count(static_cast<Engine *>(engine)) > 0;
}

// Succeeds only when the format maps to a layout and the data, size and stride pass validation.
// The layout it fills is what pixelAt and the sample readers use afterwards.
bool imageLayout(const BVXIMAGE *image, Layout *layout)
{
    return image && standin::engineLayout(image->format, layout) &&
           standin::validImage(image->data, image->width, image->height, image->stride, *layout);
}

// The ptrdiff_t casts keep y times stride from overflowing int on large images.
uint8_t *pixelAt(const BVXIMAGE *image, const Layout &l, int x, int y)
{
    return static_cast<uint8_t *>(image->data) + static_cast<ptrdiff_t>(y) * image->stride +
           static_cast<ptrdiff_t>(x) * l.pixelBytes();
}

double luminanceOf(const double rgb[3])
{
    return 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
}

// Mean colour of a border ring (0..255), the colour a background is taken to have.
void borderColour(const BVXIMAGE *image, const Layout &l, double out[3])
{
    // The ring is 1/50 of the shorter side thick, at least one pixel; a 400×300 image uses a
    // 6-pixel ring. On interior rows, x jumps to the first pixel of the right band, so the middle
    // is never read.
    const int t = std::max(1, std::min(image->width, image->height) / 50);
    double sum[3] = {0, 0, 0};
    long long n = 0;
    for (int y = 0; y < image->height; ++y) {
        const bool edgeRow = y < t || y >= image->height - t;
        for (int x = 0; x < image->width; ++x) {
            if (!edgeRow && x >= t && x < image->width - t) {
                x = image->width - t - 1;
                continue;
            }
            double rgb[3];
            standin::readRgb(pixelAt(image, l, x, y), l, rgb);
            for (int c = 0; c < 3; ++c)
                sum[c] += rgb[c] * 255.0;
            ++n;
        }
    }
    for (int c = 0; c < 3; ++c)
        out[c] = n ? sum[c] / n : 0;
}

// One pass fills the channel means, luminance, tint, noise, the 90 histogram descriptors and the
// cartoon figures. With noise false the profile is only flagged BVX_STATUS_NO_NOISE; the noise
// value is still computed.
void analyse(const BVXIMAGE *image, const Layout &l, Profile *p, bool noise)
{
    const int w = image->width, h = image->height;
    double sum[3] = {0, 0, 0};
    double deviation = 0;
    long long equal = 0;
    double hist[3][30] = {};
    std::vector<double> prevRow(w), row(w);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t *px = pixelAt(image, l, x, y);
            double rgb[3];
            standin::readRgb(px, l, rgb);
            for (int c = 0; c < 3; ++c) {
                sum[c] += rgb[c];
                // Thirty bins per channel over 0..1; a value of exactly 1.0 would index bin 30, so
                // it is clamped into bin 29.
                hist[c][std::min(29, static_cast<int>(rgb[c] * 30))] += 1;
            }
            row[x] = luminanceOf(rgb) * 255.0;
            // Counts pixels whose first three samples are byte-identical to the left neighbour's,
            // so flat colour areas push the ratio up.
            if (x > 0 && std::memcmp(px, px - l.pixelBytes(), 3 * l.sampleBytes) == 0)
                ++equal;
            if (y > 0 && x > 0)
                deviation += std::fabs(prevRow[x - 1] - (prevRow[x] + row[x - 1]) / 2);
        }
        std::swap(prevRow, row);
    }
    const double n = static_cast<double>(w) * h;
    for (int c = 0; c < 3; ++c)
        p->mean[c] = sum[c] / n * 255.0;
    p->luminance = luminanceOf(p->mean);
    p->tint = std::max({p->mean[0], p->mean[1], p->mean[2]}) - std::min({p->mean[0], p->mean[1], p->mean[2]});
    // Averages over the (w−1)(h−1) pixels that have all three neighbours; an image one pixel wide
    // or tall gets noise 0.
    p->noise = (w > 1 && h > 1) ? deviation / ((w - 1.0) * (h - 1.0)) : 0;
    if (!noise)
        p->header.status |= BVX_STATUS_NO_NOISE;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 30; ++i)
            p->descriptors[c * 30 + i] = static_cast<float>(hist[c][i] / n);
    // Equal pairs divided by the (w−1)·h neighbour pairs. A single flat colour gives 1.0, above
    // 0.98, so monolith is set. Threshold and version are fixed values.
    p->cartoonValue = w > 1 ? static_cast<float>(equal / (static_cast<double>(w - 1) * h)) : 0.0f;
    p->cartoonThreshold = 0.6f;
    p->monolith = p->cartoonValue > 0.98f ? 1 : 0;
    p->cartoonVersion = 2;
}

void logCall(const char *name)
{
    state().log.add(name);
}

} // namespace

// ---- Engine --------------------------------------------------------------------------------

STANDIN_EXPORT BVXENGINE BVX_CreateEngine(void)
{
    // Registers the new handle so knownEngine accepts it, and counts it as live.
    logCall("BVX_CreateEngine");
    Engine *e = new Engine;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().engines.insert(e);
    }
    ++state().live[BVXTEST_ENGINES];
    return e;
}

STANDIN_EXPORT void BVX_DestroyEngine(BVXENGINE engine)
{
    logCall("BVX_DestroyEngine");
    Engine *e = static_cast<Engine *>(engine);
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (!e || state().engines.erase(e) == 0)
            return; // unknown or already destroyed
    }
    // The engine is deleted only after it has left the set, so no later knownEngine check can
    // succeed for it. A second destroy therefore leaves the live count unchanged.
    delete e;
    --state().live[BVXTEST_ENGINES];
}

STANDIN_EXPORT void BVX_SetSingleThreadedEngine(BVXENGINE engine, bool singleThreaded)
{
    logCall("BVX_SetSingleThreadedEngine");
    if (!knownEngine(engine))
        return;
    Engine *e = static_cast<Engine *>(engine);
    std::lock_guard<std::mutex> lock(e->mutex);
    e->singleThreaded = singleThreaded;
}

STANDIN_EXPORT void BVX_SetAIEngines(BVXENGINE engine, IBVXAIEngine *aiColour,
                                     IBVXAIEngine *faceDetectorFront, IBVXAIEngine *faceDetectorBack,
                                     IBVXAIEngine *faceMesh, IBVXAIEngine *faceShape)
{
    logCall("BVX_SetAIEngines");
    if (!knownEngine(engine))
        return;
    Engine *e = static_cast<Engine *>(engine);
    std::lock_guard<std::mutex> lock(e->mutex);
    IBVXAIEngine *list[5] = {aiColour, faceDetectorFront, faceDetectorBack, faceMesh, faceShape};
    std::copy(list, list + 5, e->ai);
}

// Returns −1 for an unknown handle. Otherwise it stores the value under its id, replacing any
// earlier one, and returns 0. No entry in this file reads these values back.
STANDIN_EXPORT int BVX_SetParam(BVXENGINE engine, int id, int value)
{
    logCall("BVX_SetParam");
    if (!knownEngine(engine))
        return -1;
    Engine *e = static_cast<Engine *>(engine);
    std::lock_guard<std::mutex> lock(e->mutex);
    e->params[id] = value;
    return 0;
}

// ---- Analysis ------------------------------------------------------------------------------

STANDIN_EXPORT BVXPROFILE BVX_Calc(const BVXIMAGE *image, const void *, BVXENGINE engine,
                                   unsigned featureMask, int, const char *, int, int, int option, BVXENGINE)
{
    // The log line carries the mask and option, for example "BVX_Calc mask=0x3 option=1", so tests
    // can check the arguments.
    char line[64];
    std::snprintf(line, sizeof line, "BVX_Calc mask=0x%x option=%d", featureMask, option);
    logCall(line);
    // Test switches are applied in order: delay, then a null result, then a forced error code.
    // Only the null case allocates nothing.
    if (const int delay = fault(BVXTEST_FAULT_CALC_DELAY))
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (fault(BVXTEST_FAULT_CALC_NULL))
        return nullptr;
    // Value-initialised, so status and every field start at zero. The profile counts as live even
    // when it carries a failure status, so the caller must release it in every case.
    Profile *p = new Profile();
    ++state().live[BVXTEST_PROFILES];
    Layout l;
    if (const int code = fault(BVXTEST_FAULT_CALC_ERROR)) {
        p->header.status = BVX_STATUS_FAILED;
        p->header.errorCode = code;
        return &p->header;
    }
    // An unknown engine and an unusable image both report BVX_ERROR_IMAGE.
    if (!knownEngine(engine) || !imageLayout(image, &l)) {
        p->header.status = BVX_STATUS_FAILED;
        p->header.errorCode = BVX_ERROR_IMAGE;
        return &p->header;
    }
    p->width = image->width;
    p->height = image->height;
    // Noise is flagged missing when the mask lacks BVX_FEATURE_NOISE or the no-noise switch is
    // set.
    analyse(image, l, p, (featureMask & BVX_FEATURE_NOISE) && !fault(BVXTEST_FAULT_NO_NOISE));
    p->hasCartoon = fault(BVXTEST_FAULT_NO_CARTOON) ? 0 : 1;
    // The lock stays held to the end so the face list set by BVXTest_SetFaces is copied as one
    // consistent snapshot.
    std::lock_guard<std::mutex> lock(state().mutex);
    p->faceCount = std::min<int>(kMaxFaces, static_cast<int>(state().faces.size()));
    std::copy(state().faces.begin(), state().faces.begin() + p->faceCount, p->faces);
    return &p->header;
}

STANDIN_EXPORT void BVX_ReleaseProfile(BVXPROFILE profile)
{
    logCall("BVX_ReleaseProfile");
    // A null profile is accepted and ignored, leaving the live count alone.
    if (!profile)
        return;
    delete reinterpret_cast<Profile *>(profile);
    --state().live[BVXTEST_PROFILES];
}

// Returns the full profile only when bvxProfileFailed does not report it failed. The queries below
// then answer false, 0 or null for failed profiles.
static const Profile *goodProfile(BVXPROFILE profile)
{
    return bvxProfileFailed(profile) ? nullptr : reinterpret_cast<const Profile *>(profile);
}

STANDIN_EXPORT bool BVX_IsNoiseDetected(BVXPROFILE profile, int level)
{
    logCall("BVX_IsNoiseDetected");
    const Profile *p = goodProfile(profile);
    if (!p || (p->header.status & BVX_STATUS_NO_NOISE))
        return false;
    // Levels 4 and up use the lower threshold. Noise 4.5 is detected at level 4 but not at level
    // 3.
    return p->noise > (level >= 4 ? 3.0 : 6.0);
}

STANDIN_EXPORT bool BVX_AbnormalTintDetected(BVXPROFILE profile, int mode)
{
    logCall("BVX_AbnormalTintDetected");
    const Profile *p = goodProfile(profile);
    // Mode 0 needs a channel spread above 40; any other mode needs only 25.
    return p && p->tint > (mode == 0 ? 40.0 : 25.0);
}

STANDIN_EXPORT int BVX_FAEFaceCount(BVXPROFILE profile)
{
    logCall("BVX_FAEFaceCount");
    const Profile *p = goodProfile(profile);
    // The test switch lowers the count by its value, never below zero. The faces array stays full,
    // so enumeration can return more faces than this count.
    return p ? std::max(0, p->faceCount - fault(BVXTEST_FAULT_FACE_COUNT_SHORT)) : 0;
}

// Iterates by pointer. A null previous gives the first face; otherwise the next face is returned.
// It returns null after the last face, or when previous does not index into this profile's array.
STANDIN_EXPORT const BVX_FAE_FACE *BVX_EnumFAEFaceRect(BVXPROFILE profile, const BVX_FAE_FACE *previous)
{
    logCall("BVX_EnumFAEFaceRect");
    const Profile *p = goodProfile(profile);
    if (!p || p->faceCount == 0)
        return nullptr;
    if (!previous)
        return &p->faces[0];
    const ptrdiff_t i = previous - p->faces;
    if (i < 0 || i + 1 >= p->faceCount)
        return nullptr;
    return &p->faces[i + 1];
}

// Two-call pattern. With descriptors null, only *count is set to 90. The second call needs *count
// of at least 90, then fills the array and every non-null optional output. A null count returns −1
// with nothing written, and a failed or cartoon-less profile sets *count to 0.
STANDIN_EXPORT int BVX_GetCartoonDetectionDescriptors(BVXPROFILE profile, float *descriptors, int *count,
                                                      float *threshold, float *value, int *monolith,
                                                      int *version)
{
    logCall("BVX_GetCartoonDetectionDescriptors");
    const Profile *p = goodProfile(profile);
    if (!count)
        return -1;
    if (!p || !p->hasCartoon) {
        *count = 0;
        return -1;
    }
    if (!descriptors) {
        *count = kCartoonDescriptors;
        return 0;
    }
    if (*count < kCartoonDescriptors)
        return -1;
    std::copy(p->descriptors, p->descriptors + kCartoonDescriptors, descriptors);
    *count = kCartoonDescriptors;
    if (threshold)
        *threshold = p->cartoonThreshold;
    if (value)
        *value = p->cartoonValue;
    if (monolith)
        *monolith = p->monolith;
    if (version)
        *version = p->cartoonVersion;
    return 0;
}

// ---- Correction ----------------------------------------------------------------------------

STANDIN_EXPORT int BVX_Apply(BVXIMAGE *image, BVXENGINE engine, BVXPROFILE profile, BVXPARAM *param, void *,
                             int strength, void *)
{
    logCall("BVX_Apply");
    Layout l;
    // Return codes: −1 for a missing param or unknown engine, −2 for a failed profile, −3 for a
    // bad image, or the value of the apply-result test switch.
    if (!param || !knownEngine(engine))
        return -1;
    {
        // The parameters are recorded for BVXTest_LastParam before the profile and image checks,
        // so calls that end with −2 or −3 are visible too.
        std::lock_guard<std::mutex> lock(state().mutex);
        state().lastParam = *param;
        state().hasLastParam = true;
    }
    const Profile *p = goodProfile(profile);
    if (!p)
        return -2;
    if (!imageLayout(image, &l))
        return -3;
    if (const int result = fault(BVXTEST_FAULT_APPLY_RESULT))
        return result;
    // With iDoBV off the image is untouched and 0 is returned.
    if (!param->iDoBV)
        return 0;
    const double s = std::clamp(strength, 0, 100) / 100.0;
    int exposure = param->iStrength;
    // Auto strength writes its result back into param. Luminance 64 gives (0.5 − 0.251) × 300 ≈
    // 74, and images brighter than mid-grey get 0.
    if (param->iAutoStrength == 1) {
        // Automatic strength: darker images get more.
        exposure = std::clamp(static_cast<int>((0.5 - p->luminance / 255.0) * 300.0), 0, 150);
        param->iStrength = exposure;
    }
    // Exposure 100 at strength 100 gives k = 0.4; contrast 50 at full strength gives c = 0.15.
    // When both are zero no pixel is visited.
    const double k = 0.4 * std::clamp(exposure, 0, 150) / 100.0 * s;
    const double c = param->iContrastOn ? 0.3 * std::clamp(param->iContrast, 0, 100) / 100.0 * s : 0.0;
    if (k == 0 && c == 0)
        return 0;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            uint8_t *px = pixelAt(image, l, x, y);
            double rgb[3];
            standin::readRgb(px, l, rgb);
            for (double &v : rgb) {
                // The curve v + k·v(1−v) lifts mid-tones most and keeps 0 and 1 fixed: with k =
                // 0.4, v = 0.5 becomes 0.6. Contrast then stretches values around 0.5.
                v += k * v * (1.0 - v);
                v = 0.5 + (v - 0.5) * (1.0 + c);
            }
            standin::writeRgb(px, l, rgb);
        }
    }
    return 0;
}

// ---- Resizing and sharpening ---------------------------------------------------------------

STANDIN_EXPORT int BVX_Resize(const BVXIMAGE *source, BVXIMAGE *destination)
{
    logCall("BVX_Resize");
    Layout l, dl;
    // Both images must validate and have the same format.
    if (!imageLayout(source, &l) || !imageLayout(destination, &dl) || source->format != destination->format)
        return -1;
    const int sw = source->width, sh = source->height;
    for (int y = 0; y < destination->height; ++y) {
        // Maps pixel centres onto pixel centres. Halving 4 rows to 2, destination row 0 lands on
        // source row 0.5 and blends rows 0 and 1 equally. Clamping keeps edge pixels from reading
        // outside the source.
        const double fy = std::clamp((y + 0.5) * sh / destination->height - 0.5, 0.0, sh - 1.0);
        const int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, sh - 1);
        const double wy = fy - y0;
        for (int x = 0; x < destination->width; ++x) {
            const double fx = std::clamp((x + 0.5) * sw / destination->width - 0.5, 0.0, sw - 1.0);
            const int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, sw - 1);
            const double wx = fx - x0;
            const uint8_t *p00 = pixelAt(source, l, x0, y0), *p01 = pixelAt(source, l, x1, y0);
            const uint8_t *p10 = pixelAt(source, l, x0, y1), *p11 = pixelAt(source, l, x1, y1);
            uint8_t *out = pixelAt(destination, l, x, y);
            // Each of the layout's samples is interpolated on its own and rounded to nearest.
            for (int i = 0; i < l.samples; ++i) {
                const double top = standin::readSample(p00, i, l.sampleBytes) * (1 - wx) +
                                   standin::readSample(p01, i, l.sampleBytes) * wx;
                const double bottom = standin::readSample(p10, i, l.sampleBytes) * (1 - wx) +
                                      standin::readSample(p11, i, l.sampleBytes) * wx;
                standin::writeSample(out, i, l.sampleBytes,
                                     static_cast<int>(top * (1 - wy) + bottom * wy + 0.5));
            }
        }
    }
    return 0;
}

// Finds the centred part of source whose aspect is *width:*height, without copying anything.
// region shares source's data pointer and stride. A 400×300 source with a 1:1 box gives 300×300
// starting 50 pixels in. *width and *height are only read.
STANDIN_EXPORT int BVX_CropToFill(const BVXIMAGE *source, BVXIMAGE *region, int *width, int *height)
{
    logCall("BVX_CropToFill");
    Layout l;
    if (!imageLayout(source, &l) || !region || !width || !height || *width <= 0 || *height <= 0)
        return -1;
    const double box = static_cast<double>(*width) / *height;
    const double aspect = static_cast<double>(source->width) / source->height;
    int rw = source->width, rh = source->height;
    if (aspect > box)
        rw = std::clamp(static_cast<int>(source->height * box + 0.5), 1, source->width);
    else
        rh = std::clamp(static_cast<int>(source->width / box + 0.5), 1, source->height);
    *region = *source;
    region->width = rw;
    region->height = rh;
    region->data = pixelAt(source, l, (source->width - rw) / 2, (source->height - rh) / 2);
    return 0;
}

// Mean absolute gradient of the luminance, 0..255.
static double gradient(const BVXIMAGE *image, const Layout &l)
{
    // Only horizontal neighbour differences are averaged, so a one-pixel-wide image gives 0.
    double sum = 0;
    long long n = 0;
    for (int y = 0; y < image->height; ++y) {
        double prev = 0;
        for (int x = 0; x < image->width; ++x) {
            double rgb[3];
            standin::readRgb(pixelAt(image, l, x, y), l, rgb);
            const double v = luminanceOf(rgb) * 255.0;
            if (x > 0) {
                sum += std::fabs(v - prev);
                ++n;
            }
            prev = v;
        }
    }
    return n ? sum / n : 0;
}

STANDIN_EXPORT int BVX_CalcAutoSharpness(const BVXIMAGE *image, void *, float *amount, int *threshold,
                                         int *radius, void *)
{
    logCall("BVX_CalcAutoSharpness");
    Layout l;
    if (!imageLayout(image, &l) || !amount)
        return -1;
    // Soft images get more sharpening than detailed ones.
    *amount = static_cast<float>(std::clamp(80.0 - 2.0 * gradient(image, l), 20.0, 80.0));
    if (threshold)
        *threshold = 2;
    if (radius)
        *radius = 1;
    return 0;
}

// Box blur of one plane with clamped edges, horizontally then vertically.
static void boxBlur(std::vector<float> &plane, int w, int h, int r)
{
    std::vector<float> tmp(plane.size());
    // Running-sum box of width 2r+1. Each step adds the sample entering on the right and subtracts
    // the one leaving on the left, so the cost does not depend on r. Indexes past an edge reuse
    // the edge sample.
    const float norm = 1.0f / (2 * r + 1);
    for (int y = 0; y < h; ++y) {
        const float *in = &plane[static_cast<size_t>(y) * w];
        float *out = &tmp[static_cast<size_t>(y) * w];
        float acc = 0;
        for (int i = -r; i <= r; ++i)
            acc += in[std::clamp(i, 0, w - 1)];
        for (int x = 0; x < w; ++x) {
            out[x] = acc * norm;
            acc += in[std::min(x + r + 1, w - 1)] - in[std::max(x - r, 0)];
        }
    }
    for (int x = 0; x < w; ++x) {
        float acc = 0;
        for (int i = -r; i <= r; ++i)
            acc += tmp[static_cast<size_t>(std::clamp(i, 0, h - 1)) * w + x];
        for (int y = 0; y < h; ++y) {
            plane[static_cast<size_t>(y) * w + x] = acc * norm;
            acc += tmp[static_cast<size_t>(std::min(y + r + 1, h - 1)) * w + x] -
                   tmp[static_cast<size_t>(std::max(y - r, 0)) * w + x];
        }
    }
}

STANDIN_EXPORT int BVX_Sharpen(BVXIMAGE *image, int amount, int threshold, float radius)
{
    logCall("BVX_Sharpen");
    Layout l;
    if (!imageLayout(image, &l))
        return -1;
    if (amount <= 0)
        return 0;
    const int w = image->width, h = image->height;
    // The radius rounds to nearest within 1..50. The threshold is scaled by maxValue/255, so it
    // means the same step on deeper samples.
    const int r = std::clamp(static_cast<int>(radius + 0.5f), 1, 50);
    const double gain = amount / 100.0;
    const double limit = std::max(0, threshold) * (l.maxValue() / 255.0);
    const int channel[3] = {l.r, l.g, l.b};
    std::vector<float> blurred(static_cast<size_t>(w) * h);
    // The three colour channels are blurred and sharpened one after another; other samples are
    // untouched. A pixel whose difference from its blur exceeds limit moves by gain times that
    // difference: amount 50, value 100 and blur 90 give 105.
    for (int c = 0; c < 3; ++c) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                blurred[static_cast<size_t>(y) * w + x] = static_cast<float>(
                    standin::readSample(pixelAt(image, l, x, y), channel[c], l.sampleBytes));
        boxBlur(blurred, w, h, r);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                uint8_t *px = pixelAt(image, l, x, y);
                const int v = standin::readSample(px, channel[c], l.sampleBytes);
                const double diff = v - blurred[static_cast<size_t>(y) * w + x];
                if (std::fabs(diff) > limit)
                    standin::writeSample(px, channel[c], l.sampleBytes, static_cast<int>(v + gain * diff));
            }
        }
    }
    return 0;
}

// ---- Background ----------------------------------------------------------------------------

STANDIN_EXPORT BVXBGPROFILE BVX_CreateBGProfile(void)
{
    logCall("BVX_CreateBGProfile");
    // With the test switch set, creation returns null and the live count is unchanged.
    if (fault(BVXTEST_FAULT_NO_BGPROFILE))
        return nullptr;
    ++state().live[BVXTEST_BGPROFILES];
    return new BGProfile;
}

STANDIN_EXPORT void BVX_ReleaseBGProfile(BVXBGPROFILE bgProfile)
{
    logCall("BVX_ReleaseBGProfile");
    if (!bgProfile)
        return;
    delete static_cast<BGProfile *>(bgProfile);
    --state().live[BVXTEST_BGPROFILES];
}

STANDIN_EXPORT int BVX_BGSyncCalc(const BVXIMAGE *image, BVXENGINE, BVXBGPROFILE bgProfile, int)
{
    logCall("BVX_BGSyncCalc");
    Layout l;
    if (!bgProfile || !imageLayout(image, &l))
        return -1;
    BGProfile *bg = static_cast<BGProfile *>(bgProfile);
    // The stored colour is the mean of the border ring from borderColour.
    borderColour(image, l, bg->rgb);
    bg->valid = true;
    return 0;
}

STANDIN_EXPORT int BVX_RGBFromBGProfile(BVXBGPROFILE bgProfile, double *c1, double *c2, double *c3)
{
    logCall("BVX_RGBFromBGProfile");
    const BGProfile *bg = static_cast<const BGProfile *>(bgProfile);
    if (!bg || !bg->valid || !c1 || !c2 || !c3)
        return -1;
    *c1 = bg->rgb[0];
    *c2 = bg->rgb[1];
    *c3 = bg->rgb[2];
    // Switch value 1 replaces the real colour with out-of-range values and 2 with non-finite ones,
    // so callers' handling of bad colours can be exercised.
    if (fault(BVXTEST_FAULT_BG_COLOUR) == 1) {
        *c1 = 300.9;
        *c2 = -7.5;
        *c3 = 127.9;
    } else if (fault(BVXTEST_FAULT_BG_COLOUR) == 2) {
        *c1 = std::numeric_limits<double>::quiet_NaN();
        *c2 = std::numeric_limits<double>::infinity();
        *c3 = 64.2;
    }
    return 0;
}

STANDIN_EXPORT int BVX_BGSyncApply(BVXIMAGE *image, const uint8_t *mask, BVXENGINE, void *, int, int,
                                   int background, int, double red, double green, double blue, double c1,
                                   double c2, double c3)
{
    logCall("BVX_BGSyncApply");
    Layout l;
    if (!mask || !imageLayout(image, &l))
        return -1;
    // Moves the background, weighted by the mask, from its detected colour to the target colour.
    const double amount = std::clamp(background, 0, 100) / 100.0;
    const double shift[3] = {(red - c1) / 255.0, (green - c2) / 255.0, (blue - c3) / 255.0};
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const double m = mask[static_cast<size_t>(y) * image->width + x] / 255.0 * amount;
            if (m <= 0)
                continue;
            uint8_t *px = pixelAt(image, l, x, y);
            double rgb[3];
            standin::readRgb(px, l, rgb);
            for (int c = 0; c < 3; ++c)
                rgb[c] += shift[c] * m;
            standin::writeRgb(px, l, rgb);
        }
    }
    return 0;
}

STANDIN_EXPORT int BVX_FillBGMask(const BVXIMAGE *image, BVXENGINE, BVXPROFILE, uint8_t *mask,
                                  const BVX_BGMASK_REQUEST *request)
{
    logCall("BVX_FillBGMask");
    Layout l;
    if (!mask || !request || !imageLayout(image, &l))
        return -1;
    double bg[3];
    borderColour(image, l, bg);
    // Tolerance defaults to 30 and softness to the tolerance. Pixels within tolerance of the
    // border colour, measured as Euclidean distance on a 0..255 scale, get 255; beyond that the
    // value falls linearly to 0. With 30/30, distance 45 gives 127.
    const double tolerance = request->iMaskParam1 > 0 ? request->iMaskParam1 : 30;
    const double softness = request->iMaskParam2 > 0 ? request->iMaskParam2 : tolerance;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            double rgb[3];
            standin::readRgb(pixelAt(image, l, x, y), l, rgb);
            double d = 0;
            for (int c = 0; c < 3; ++c)
                d += (rgb[c] * 255.0 - bg[c]) * (rgb[c] * 255.0 - bg[c]);
            d = std::sqrt(d);
            const double v = d <= tolerance ? 1.0 : std::max(0.0, 1.0 - (d - tolerance) / softness);
            mask[static_cast<size_t>(y) * image->width + x] = static_cast<uint8_t>(v * 255.0);
        }
    }
    return 0;
}

// ---- Skin tone -----------------------------------------------------------------------------

STANDIN_EXPORT const char *BVX_GetAutoSkintoneParameters(int type, int *a, int *b)
{
    logCall("BVX_GetAutoSkintoneParameters");
    static const char *const guids[] = {
        "4f1c2a9e0b7d46e38a5c1d2e3f405162", "9a8b7c6d5e4f30211203f4e5d6c7b8a9",
        "0d1e2f30415263748596a7b8c9dae0f1", "c3b2a1908f7e6d5c4b3a291807f6e5d4",
        "5e6f708192a3b4c5d6e7f80910213243",
    };
    // Types outside the table zero the non-null outputs and return null. Types 0..4 give a = 40 +
    // 10·type and b = 5·type with that type's table string; type 2 gives 60 and 10.
    if (type < 0 || type >= static_cast<int>(sizeof(guids) / sizeof(guids[0]))) {
        if (a)
            *a = 0;
        if (b)
            *b = 0;
        return nullptr;
    }
    if (a)
        *a = 40 + 10 * type;
    if (b)
        *b = 5 * type;
    return guids[type];
}

// ---- Test control surface ------------------------------------------------------------------

STANDIN_EXPORT void BVXTest_Reset(void)
{
    // Clears the log, switches, faces and recorded parameters. Live counts and registered engines
    // survive, so leak counts span resets.
    State &s = state();
    s.log.clear();
    for (auto &f : s.faults)
        f = 0;
    std::lock_guard<std::mutex> lock(s.mutex);
    s.faces.clear();
    s.hasLastParam = false;
}

STANDIN_EXPORT int BVXTest_CallCount(const char *entry)
{
    return state().log.count(entry);
}

STANDIN_EXPORT int BVXTest_CallLog(char *buffer, int size)
{
    return state().log.copy(buffer, size);
}

// Returns 1 and copies the parameters of the latest BVX_Apply call that got past its first check.
// It returns 0 when none was recorded since the last reset, or when out is null.
STANDIN_EXPORT int BVXTest_LastParam(BVXPARAM *out)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    if (!state().hasLastParam || !out)
        return 0;
    *out = state().lastParam;
    return 1;
}

STANDIN_EXPORT void BVXTest_SetFault(int which, int value)
{
    // Indices outside the switch table are ignored.
    if (which >= 0 && which < BVXTEST_FAULT_COUNT)
        state().faults[which] = value;
}

STANDIN_EXPORT void BVXTest_SetFaces(const BVX_FAE_FACE *faces, int count)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    // A null list or a non-positive count clears the faces. The list only reaches profiles made by
    // later BVX_Calc calls.
    state().faces.assign(faces, faces + (faces && count > 0 ? count : 0));
}

STANDIN_EXPORT int BVXTest_LiveObjects(int kind)
{
    // Returns −1 for a kind outside the three counters.
    return kind >= 0 && kind < 3 ? state().live[kind].load() : -1;
}

STANDIN_EXPORT int BVXTest_EngineState(void *engine, int *singleThreaded, IBVXAIEngine **aiEngines5)
{
    // Returns 1 and fills the non-null outputs for a known engine; otherwise it returns 0 and
    // writes nothing.
    if (!knownEngine(engine))
        return 0;
    Engine *e = static_cast<Engine *>(engine);
    std::lock_guard<std::mutex> lock(e->mutex);
    if (singleThreaded)
        *singleThreaded = e->singleThreaded ? 1 : 0;
    if (aiEngines5)
        std::copy(e->ai, e->ai + 5, aiEngines5);
    return 1;
}

// The exported entries have exactly the types the platform looks them up with.
static_assert(
    std::is_same<decltype(&BVX_FAEFaceCount), BVX_FAEFaceCount_t>::value &&
        std::is_same<decltype(&BVX_EnumFAEFaceRect), BVX_EnumFAEFaceRect_t>::value &&
        std::is_same<decltype(&BVX_AbnormalTintDetected), BVX_AbnormalTintDetected_t>::value &&
        std::is_same<decltype(&BVX_IsNoiseDetected), BVX_IsNoiseDetected_t>::value &&
        std::is_same<decltype(&BVX_SetParam), BVX_SetParam_t>::value &&
        std::is_same<decltype(&BVX_Apply), BVX_Apply_t>::value &&
        std::is_same<decltype(&BVX_Calc), BVX_Calc_t>::value &&
        std::is_same<decltype(&BVX_CreateEngine), BVX_CreateEngine_t>::value &&
        std::is_same<decltype(&BVX_DestroyEngine), BVX_DestroyEngine_t>::value &&
        std::is_same<decltype(&BVX_ReleaseProfile), BVX_ReleaseProfile_t>::value &&
        std::is_same<decltype(&BVX_SetSingleThreadedEngine), BVX_SetSingleThreadedEngine_t>::value &&
        std::is_same<decltype(&BVX_BGSyncCalc), BVX_BGSyncCalc_t>::value &&
        std::is_same<decltype(&BVX_BGSyncApply), BVX_BGSyncApply_t>::value &&
        std::is_same<decltype(&BVX_GetCartoonDetectionDescriptors),
                     BVX_GetCartoonDetectionDescriptors_t>::value &&
        std::is_same<decltype(&BVX_CreateBGProfile), BVX_CreateBGProfile_t>::value &&
        std::is_same<decltype(&BVX_ReleaseBGProfile), BVX_ReleaseBGProfile_t>::value &&
        std::is_same<decltype(&BVX_RGBFromBGProfile), BVX_RGBFromBGProfile_t>::value &&
        std::is_same<decltype(&BVX_FillBGMask), BVX_FillBGMask_t>::value &&
        std::is_same<decltype(&BVX_SetAIEngines), BVX_SetAIEngines_t>::value &&
        std::is_same<decltype(&BVX_Resize), BVX_Resize_t>::value &&
        std::is_same<decltype(&BVX_CalcAutoSharpness), BVX_CalcAutoSharpness_t>::value &&
        std::is_same<decltype(&BVX_Sharpen), BVX_Sharpen_t>::value &&
        std::is_same<decltype(&BVX_CropToFill), BVX_CropToFill_t>::value &&
        std::is_same<decltype(&BVX_GetAutoSkintoneParameters), BVX_GetAutoSkintoneParameters_t>::value,
    "entry point types");
