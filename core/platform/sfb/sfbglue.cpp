/*
 * Keeps each analysis' face-beautification state (kit engine, kit-owned face array, full-size YUV
 * copy, per-face settings and largestSide) in PrecalcParams, guarded by its recursive kitLock.
 * SFB_InitAnalyze starts a fresh engine, converts the RGB image into a YUV420P buffer, detects
 * faces or adds the given ones, analyses them and may read the kit's per-face settings.
 * SFB_Process later converts a possibly different-sized image, scales the stored faces from
 * largestSide to it, builds one settings record per face from ParametersBV and applies it, then
 * converts back in place. Face edits rebuild faces from their id and eye centres, and
 * SFB_ReplaceFace restarts the engine to do it. Detection and blemish applies are also serialised
 * across analyses by the global mutex.
 */
#include "platform/sfb/sfbglue.h"

#include "environment/fileutils.h"
#include "params/bvxfunctions.h"
#include "params/parametersbv.h"
#include "platform/pipeline/pipelinecontext.h"
#include "platform/precalc/enginecalls.h"
#include "platform/precalc/precalcparams.h"
#include "platform/support/engineloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

// Taken only inside a kit call while the analysis' kitLock is already held, so the lock order is
// always kitLock first, then this one.
std::mutex globalMutexSFBProcess;

namespace {

// Reuses an existing engine; otherwise needs a platform to find the bin folder. The engine is
// stored only when create returns SFB_OK with a non-null pointer, so a failure leaves kitEngine
// null. Callers hold kitLock.
bool createKitEngine(PrecalcParams *a)
{
    if (a->kitEngine)
        return true;
    const SfbEngineCreate_t create = a->platform() ? SFB_KitCreateEntry(a->platform()->binDir()) : nullptr;
    if (!create)
        return false;
    SfbEngine *engine = nullptr;
    if (create(&engine) != SFB_OK || !engine)
        return false;
    a->kitEngine = engine;
    return true;
}

void freeFaceSet(PrecalcParams *a)
{
    // The kit frees its own face array through the engine; without an engine the pointer is only
    // dropped. Both fields are reset either way, so later calls see an empty set.
    if (a->kitFaces && a->kitEngine)
        a->kitEngine->FreeFaces(a->kitFaces, a->kitFaceCount);
    a->kitFaces = nullptr;
    a->kitFaceCount = 0;
}

// Makes the full YUV image of the analysis when it has none; false when it cannot.
bool ensureFullYUV(PrecalcParams *a, const BrivexQuentaImageTransfer *image, bool blueFirst)
{
    if (!a->fullYUVBuffer.empty())
        return true;
    // The returned GT_IMAGE is ignored: the call also stores it in a->fullYUV, and an empty buffer
    // means it failed. The image is used only when no full YUV image exists yet.
    SFB_AllocFullYUV(a, image, blueFirst);
    return !a->fullYUVBuffer.empty();
}

inline int level(int on, int value)
{
    // A 0..100 value becomes 0..255, but only when the switch is exactly 1. Example: 50 gives
    // floor(127.5) = 127, and 100 gives 255. Any other switch value gives 0.
    return on == 1 ? int(std::floor(value * 255.0 / 100.0)) : 0;
}

inline void rgbBytes(uint8_t *out, uint32_t colour)
{
    // 0xRRGGBB becomes the bytes R, G, B and the top byte is ignored. Example: 0x00FF8000 gives
    // FF, 80, 00.
    out[0] = uint8_t(colour >> 16);
    out[1] = uint8_t(colour >> 8);
    out[2] = uint8_t(colour);
}

void writeCodes(_SFB_ENGINE_CFG *r, const ParametersBV *p)
{
    // Maps the parameter choices to kit codes. Smooth mode ≤0 → 1, else 2. Smooth type 1 → 3, ≥2 →
    // 2, else 1. Skin-toning mode <0 or 0 → 1, ≥1 → 2. Skin-toning type 0..4 → 1..5, above 4 → 5,
    // negative → 1. Lip type ≤0 → 1, 1 → 2, else 3.
    r->smoothArea = p->fbSmoothMode <= 0 ? 1 : 2;
    r->smoothType = p->fbSmoothType == 1 ? 3 : p->fbSmoothType >= 2 ? 2 : 1;
    r->skinToningArea = p->fbSkinToningMode < 0 ? 1 : std::min(p->fbSkinToningMode, 1) + 1;
    r->skinToningType = p->fbSkinToningType < 0 ? 1 : std::min(p->fbSkinToningType, 4) + 1;
    r->catchlight = level(p->fbCatchlightOn, p->fbCatchlight);
    r->catchlightMode = p->fbCatchlightMode;
    r->blush = level(p->fbBlushOn, p->fbBlush);
    r->lipSharpen = level(p->fbLipSharpOn, p->fbLipSharp);
    r->lipSharpenType = p->fbLipSharpType <= 0 ? 1 : p->fbLipSharpType == 1 ? 2 : 3;
}

// Copies of faces with every coordinate scaled by side / analysedSide, and their landmarks.
struct ScaledFaces
{
    std::vector<SFB_FACE> faces;
    // Owns the scaled landmark copies that the faces' landmark pointers refer to, so a ScaledFaces
    // must outlive every Apply that uses its faces.
    std::vector<std::vector<BVX_POINT>> landmarks;
};

void scaleFaces(const SFB_FACE *faces, int count, int side, int analysedSide, ScaledFaces *out)
{
    // Uses a 64-bit intermediate so large coordinates cannot overflow, and truncates. Example: 600
    // with side 2000 and analysedSide 4000 gives 300. An analysedSide of 0 turns every coordinate
    // into 0.
    auto scale = [&](int32_t v) { return analysedSide > 0 ? int32_t(int64_t(v) * side / analysedSide) : 0; };
    out->faces.assign(faces, faces + count);
    out->landmarks.assign(std::size_t(count), {});
    for (int i = 0; i < count; ++i) {
        SFB_FACE &f = out->faces[std::size_t(i)];
        f.x = scale(f.x);
        f.y = scale(f.y);
        f.w = scale(f.w);
        f.h = scale(f.h);
        f.eye1X = scale(f.eye1X);
        f.eye1Y = scale(f.eye1Y);
        f.eye2X = scale(f.eye2X);
        f.eye2Y = scale(f.eye2Y);
        // The first eight bytes of reserved1 are scaled as a coordinate pair too. memcpy reads and
        // writes them without any alignment or aliasing assumption.
        int32_t third[2];
        std::memcpy(third, f.reserved1, sizeof third);
        third[0] = scale(third[0]);
        third[1] = scale(third[1]);
        std::memcpy(f.reserved1, third, sizeof third);
        std::vector<BVX_POINT> &points = out->landmarks[std::size_t(i)];
        if (f.landmarks && f.landmarkCount > 0) {
            points.assign(f.landmarks, f.landmarks + f.landmarkCount);
            for (BVX_POINT &pt : points) {
                pt.x = scale(pt.x);
                pt.y = scale(pt.y);
            }
            // Points at the scaled copy, so the kit's own landmarks stay unscaled. The outer
            // vector was sized before the loop and never grows, so this pointer stays valid.
            f.landmarks = points.data();
        } else {
            // Faces without landmarks get null and 0, so no pointer into the kit's data survives
            // in the copy.
            f.landmarks = nullptr;
            f.landmarkCount = 0;
        }
    }
}

} // namespace

SfbEngineCreate_t SFB_KitCreateEntry(const std::string &binDir)
{
    static std::mutex mutex;
    // Keyed by the exact binDir string. Failures are cached as null too, so a folder without a
    // usable kit is probed only once.
    static std::map<std::string, SfbEngineCreate_t> entries; // also remembers folders without a kit
    std::lock_guard<std::mutex> lock(mutex);
    auto it = entries.find(binDir);
    if (it != entries.end())
        return it->second;
    SfbEngineCreate_t entry = nullptr;
    const QString path =
        EngineLoader::libraryPath(QString::fromStdString(binDir), QStringLiteral("libSFBEngine.so"));
    auto library = std::make_unique<DynamicLibrary>();
    if (!path.isEmpty() && QFileInfo::exists(path) && library->open(path)) {
        entry = reinterpret_cast<SfbEngineCreate_t>(library->resolve("SfbEngineCreate"));
        if (entry)
            library->release(); // kit engines live as long as their analyses: never closed
        else
            qWarning().noquote() << library->errorString();
    } else {
        qInfo().noquote() << "No face-beautification kit in" << QString::fromStdString(binDir)
                          << library->errorString();
    }
    // A library that opened but lacked the symbol is cached as null as well.
    entries[binDir] = entry;
    return entry;
}

// ---- Faces ---------------------------------------------------------------------------------

void SFB_updateFaceRectAndAngle(SFB_FACE *face)
{
    setFaceRectFromEyes(face);
}

void SFB_InitFaceWithIdAndEyeCenters(SFB_FACE *face, const SFB_FACE *source)
{
    if (!face || !source)
        return;
    // Built in a zeroed local, so every field but the id and eyes is 0 (landmarks null). This also
    // works when face and source are the same object.
    SFB_FACE f;
    std::memset(&f, 0, sizeof f);
    f.id = source->id;
    f.eye1X = source->eye1X;
    f.eye1Y = source->eye1Y;
    f.eye2X = source->eye2X;
    f.eye2Y = source->eye2Y;
    setFaceRectFromEyes(&f);
    *face = f;
}

void SFB_FillEmptyEyeCenters(PrecalcParams *, SFB_FACE *faces, int count)
{
    if (!faces)
        return;
    // Averages the six landmarks from index first on. Callers make sure landmarkCount reaches
    // first + 6.
    auto mean = [](const SFB_FACE &f, int first, double *x, double *y) {
        double sx = 0, sy = 0;
        for (int i = first; i < first + 6; ++i) {
            sx += f.landmarks[i].x;
            sy += f.landmarks[i].y;
        }
        *x = sx / 6;
        *y = sy / 6;
    };
    for (int i = 0; i < count; ++i) {
        SFB_FACE &f = faces[i];
        // An eye centre counts as empty only at exactly (0, 0).
        const bool empty1 = f.eye1X == 0 && f.eye1Y == 0, empty2 = f.eye2X == 0 && f.eye2Y == 0;
        const int n = f.landmarks ? f.landmarkCount : 0;
        auto store = [&f](double x, double y, int32_t *ox, int32_t *oy) {
            // Writes the estimate only when it lies strictly inside the face rectangle; otherwise
            // the eye stays (0, 0).
            if (x > f.x && x < double(f.x) + f.w && y > f.y && y < double(f.y) + f.h) {
                *ox = std::max(0, int(x));
                *oy = std::max(0, int(y));
            }
        };
        if (empty1) {
            double x, y;
            // With 18 or more landmarks eye 1 is the mean of points 12..17. Otherwise it comes
            // from the rectangle or 0.455 face widths left of eye 2. Example: x=100, y=50,
            // w=h=200, both eyes empty, few landmarks: eye 1 (160, 110), eye 2 (240, 110).
            if (n >= 18)
                mean(f, 12, &x, &y);
            else if (empty2)
                x = f.x + 0.3 * f.w, y = f.y + 0.3 * f.h;
            else
                x = f.eye2X - 0.455 * f.w, y = f.eye2Y;
            store(x, y, &f.eye1X, &f.eye1Y);
        }
        if (empty2) {
            double x, y;
            // empty1 was captured before eye 1 was filled, so when both were empty eye 2 comes
            // from the rectangle, not from the new eye 1. With 24 or more landmarks it is the mean
            // of points 18..23.
            if (n >= 24)
                mean(f, 18, &x, &y);
            else if (empty1)
                x = f.x + f.w - 0.3 * f.w, y = f.y + 0.3 * f.h;
            else
                x = f.eye1X + 0.455 * f.w, y = f.eye1Y;
            store(x, y, &f.eye2X, &f.eye2Y);
        }
    }
}

bool SFB_GetFaceList(PrecalcParams *a, BVX_FACE **faces, int *count)
{
    if (!a)
        return false;
    std::lock_guard<std::recursive_mutex> lock(a->kitLock);
    if (!a->kitEngine)
        return false;
    // Fills the kit's array in place, so the estimated eyes persist for later callers.
    SFB_FillEmptyEyeCenters(a, a->kitFaces, a->kitFaceCount);
    if (faces)
        *faces = a->kitFaces;
    if (count)
        *count = a->kitFaceCount;
    return true;
}

bool SFB_AddFaces(PrecalcParams *a, const BVX_FACE *faces, int count)
{
    if (!a || !faces || count <= 0)
        return false;
    std::lock_guard<std::recursive_mutex> lock(a->kitLock);
    if (!a->kitEngine)
        return false;
    // Each face is reduced to its id and eyes with a rectangle from the eyes. The kit updates
    // kitFaces and kitFaceCount. The lock is recursive because SFB_ReplaceFace and
    // SFB_InitAnalyze_YUV call this while holding it.
    std::vector<SFB_FACE> added(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        SFB_InitFaceWithIdAndEyeCenters(&added[std::size_t(i)], &faces[i]);
    return a->kitEngine->AddFaces(added.data(), count, &a->kitFaces, &a->kitFaceCount) == SFB_OK;
}

bool SFB_ReplaceFace(PrecalcParams *a, const BVX_FACE *face)
{
    if (!a || !face)
        return false;
    std::lock_guard<std::recursive_mutex> lock(a->kitLock);
    if (!a->kitEngine || !a->kitFaces || a->kitFaceCount <= 0)
        return false;
    // Filling first makes faces whose eyes were empty carry the estimated eyes into the rebuilt
    // set.
    SFB_FillEmptyEyeCenters(a, a->kitFaces, a->kitFaceCount);
    std::vector<SFB_FACE> rebuilt(std::size_t(a->kitFaceCount));
    for (int i = 0; i < a->kitFaceCount; ++i) {
        // A copy, because the restart below frees the kit's array.
        SFB_FACE source = a->kitFaces[i];
        if (source.id == face->id) {
            source.eye1X = face->eye1X;
            source.eye1Y = face->eye1Y;
            source.eye2X = face->eye2X;
            source.eye2Y = face->eye2Y;
        }
        SFB_InitFaceWithIdAndEyeCenters(&rebuilt[std::size_t(i)], &source);
    }
    // The restart drops the per-face settings, so they are gone after a replacement. fullYUV and
    // largestSide are kept.
    if (!SFB_RestartKitEngine(a))
        return false;
    return SFB_AddFaces(a, rebuilt.data(), int(rebuilt.size()));
}

// ---- Analysis ------------------------------------------------------------------------------

GT_IMAGE SFB_AllocFullYUV(PrecalcParams *a, const BrivexQuentaImageTransfer *image, bool blueFirst)
{
    GT_IMAGE out{};
    if (!a)
        return out;
    std::lock_guard<std::recursive_mutex> lock(a->kitLock);
    // The old buffer is released first, so any failure below leaves an empty buffer and a zeroed
    // fullYUV, which ensureFullYUV reads as "none".
    a->fullYUVBuffer.clear();
    a->fullYUVBuffer.shrink_to_fit();
    a->fullYUV = GT_IMAGE{};
    std::size_t bytes = 0;
    if (!isUsableImage(image) || !SFB_YUV420Size(image->width, image->height, &bytes))
        return out;
    try {
        a->fullYUVBuffer.resize(bytes);
    } catch (const std::bad_alloc &) {
        qWarning() << "No memory for the face-beautification image of" << image->width << "x"
                   << image->height;
        return out;
    }
    SFB_RGB888toUYVY_420_P3(image, a->fullYUVBuffer.data(), blueFirst);
    GT_IMAGE &g = a->fullYUV;
    g.format = GT_FORMAT_YUV420P;
    g.width = image->width;
    g.height = image->height;
    g.stride[0] = image->width;
    // Chroma rows are half the width rounded up, for example width 5 gives stride 3. The U plane
    // starts after the width × height luma bytes, and the V plane after one chroma plane.
    g.stride[1] = g.stride[2] = (image->width + 1) / 2;
    g.plane[0] = a->fullYUVBuffer.data();
    g.plane[1] = g.plane[0] + std::size_t(image->width) * image->height;
    g.plane[2] = g.plane[1] + std::size_t(SFB_GetChromaSize420(image->width, image->height));
    // The copy points into fullYUVBuffer and is valid only until that buffer is freed or
    // reallocated.
    return g;
}

void SFB_FreeFullYUV(PrecalcParams *a)
{
    if (!a)
        return;
    std::lock_guard<std::recursive_mutex> lock(a->kitLock);
    a->fullYUVBuffer.clear();
    a->fullYUVBuffer.shrink_to_fit();
    a->fullYUV = GT_IMAGE{};
}

void SFB_DestroyFaceSet(PrecalcParams *a)
{
    if (!a)
        return;
    std::lock_guard<std::recursive_mutex> lock(a->kitLock);
    freeFaceSet(a);
}

bool SFB_RestartKitEngine(PrecalcParams *a)
{
    if (!a)
        return false;
    std::lock_guard<std::recursive_mutex> lock(a->kitLock);
    // Faces are freed before Destroy because freeing them needs the engine that made them.
    freeFaceSet(a);
    a->faceSettings.clear();
    if (a->kitEngine)
        a->kitEngine->Destroy();
    a->kitEngine = nullptr;
    return createKitEngine(a);
}

void SFB_Free(PrecalcParams *a)
{
    if (!a)
        return;
    std::lock_guard<std::recursive_mutex> lock(a->kitLock);
    a->faceSettings.clear();
    freeFaceSet(a);
    if (a->kitEngine)
        a->kitEngine->Destroy();
    a->kitEngine = nullptr;
    // Unlike a restart, this also drops the full YUV image.
    SFB_FreeFullYUV(a);
}

bool SFB_InitAnalyze_YUV(GT_IMAGE *yuv, bool readSettings, PrecalcParams *a, const BVX_FACE *faces, int count)
{
    if (!a || !yuv || !a->IsSFBEnabled())
        return false;
    std::lock_guard<std::recursive_mutex> lock(a->kitLock);
    if (!createKitEngine(a))
        return false;
    // Refuses empty images and aspect ratios whose integer quotient exceeds 20. Example: 4200×200
    // (21) is refused, 4199×200 (20) passes.
    if (yuv->width <= 0 || yuv->height <= 0 || yuv->width / yuv->height > 20 || yuv->height / yuv->width > 20)
        return false;
    if (faces && count > 0) {
        // Given faces replace detection; the add's result is not checked.
        SFB_AddFaces(a, faces, count);
    } else {
        int result;
        {
            // The old set is freed inside the global lock, just before detection fills a new one.
            std::lock_guard<std::mutex> global(globalMutexSFBProcess);
            freeFaceSet(a);
            result = a->kitEngine->DetectFaces(yuv, &a->kitFaces, &a->kitFaceCount);
        }
        SFB_FillEmptyEyeCenters(a, a->kitFaces, a->kitFaceCount);
        // SFB_NO_FACES counts as success; eye centres are filled even after a failed detection.
        if (result != SFB_OK && result != SFB_NO_FACES)
            return false;
    }
    // No faces is still a successful analysis.
    if (!a->kitFaces || a->kitFaceCount <= 0)
        return true;
    if (a->kitEngine->AnalyzeFaces(yuv, a->kitFaces, a->kitFaceCount) != SFB_OK) {
        // A failed face analysis drops the faces but still reports success.
        freeFaceSet(a);
        return true;
    }
    if (readSettings) {
        // One record per face. It is cleared on failure, so SFB_Process falls back to the default
        // record.
        a->faceSettings.assign(std::size_t(a->kitFaceCount), _SFB_ENGINE_CFG{});
        if (a->kitEngine->GetFaceSettings(yuv, a->kitFaces, a->kitFaceCount, a->faceSettings.data()) !=
            SFB_OK)
            a->faceSettings.clear();
    }
    return true;
}

bool SFB_InitAnalyze(const BrivexQuentaImageTransfer *image, const BrivexQuentaImageTransfer *,
                     bool readSettings, bool blueFirst, bool, PrecalcParams *a, const BVX_FACE *faces,
                     int count)
{
    if (!a || !a->IsSFBEnabled())
        return false;
    std::lock_guard<std::recursive_mutex> lock(a->kitLock);
    // Every analysis starts from a fresh engine, face set and YUV image.
    SFB_Free(a);
    SFB_AllocFullYUV(a, image, blueFirst);
    if (a->fullYUVBuffer.empty())
        return false;
    const bool result = SFB_InitAnalyze_YUV(&a->fullYUV, readSettings, a, faces, count);
    // Recorded even when the analysis failed; SFB_Process scales faces from this side.
    a->largestSide = std::max(a->fullYUV.width, a->fullYUV.height);
    return result;
}

bool SFB_DetectFaces(PrecalcParams *a, const BrivexQuentaImageTransfer *image, bool blueFirst)
{
    if (!a)
        return false;
    std::lock_guard<std::recursive_mutex> lock(a->kitLock);
    // Needs an existing engine and never creates one, unlike SFB_InitAnalyze_YUV.
    if (!a->kitEngine || !ensureFullYUV(a, image, blueFirst))
        return false;
    freeFaceSet(a);
    a->faceSettings.clear();
    int result;
    {
        std::lock_guard<std::mutex> global(globalMutexSFBProcess);
        result = a->kitEngine->DetectFaces(&a->fullYUV, &a->kitFaces, &a->kitFaceCount);
    }
    a->largestSide = std::max(a->fullYUV.width, a->fullYUV.height);
    return result == SFB_OK || result == SFB_NO_FACES;
}

bool SFB_AnalyzeFaces(PrecalcParams *a, bool readSettings, const BrivexQuentaImageTransfer *image,
                      bool blueFirst)
{
    if (!a)
        return false;
    std::lock_guard<std::recursive_mutex> lock(a->kitLock);
    if (!a->kitEngine || !a->kitFaces || a->kitFaceCount <= 0 || !ensureFullYUV(a, image, blueFirst))
        return false;
    if (a->kitEngine->AnalyzeFaces(&a->fullYUV, a->kitFaces, a->kitFaceCount) != SFB_OK)
        return false;
    a->largestSide = std::max(a->fullYUV.width, a->fullYUV.height);
    if (readSettings) {
        std::vector<_SFB_ENGINE_CFG> settings(std::size_t(a->kitFaceCount), _SFB_ENGINE_CFG{});
        if (a->kitEngine->GetFaceSettings(&a->fullYUV, a->kitFaces, a->kitFaceCount, settings.data()) !=
            SFB_OK)
            return false;
        // Settings are replaced only on success; a failure keeps the previous ones.
        a->faceSettings = std::move(settings);
    }
    return true;
}

// ---- Settings and processing ---------------------------------------------------------------

int SFB_RelativeLevel(int level, int automatic)
{
    // Example with automatic 100: level 64 gives 50, 128 gives 100, 192 gives 177, 255 gives 253,
    // and 0 gives 0.
    if (level > 128)
        return int(std::floor((level - 128) * (255.0 - automatic) / 128.0 + automatic));
    return int(std::floor(level * double(automatic) / 128.0));
}

_SFB_ENGINE_CFG SFB_DefaultSettings(const ParametersBV *p)
{
    _SFB_ENGINE_CFG r;
    // Zeroed first, so the levels and colours stay 0 and only the codes are set.
    std::memset(&r, 0, sizeof r);
    if (p)
        writeCodes(&r, p);
    return r;
}

void SFB_WriteSettings(_SFB_ENGINE_CFG *r, const ParametersBV *p, bool relative)
{
    if (!r || !p)
        return;
    // Relative mode reads the field's current value as the kit's automatic value; otherwise the
    // absolute level is written.
    auto rel = [relative](int32_t *field, int value) {
        *field = relative ? SFB_RelativeLevel(value, *field) : value;
    };
    rel(&r->smoothLevel, level(p->fbSmoothOn, p->fbSmooth));
    rel(&r->eyeEnhance, level(p->fbEyeEnhanceOn, p->fbEyeEnhance));
    rel(&r->teethWhitening, level(p->fbTeethOn, p->fbTeeth));
    rel(&r->skinToning, level(p->fbSkinToningOn, p->fbSkinToning));
    rel(&r->eyeEnlarge, level(p->fbEyeEnlargeOn, p->fbEyeEnlarge));
    rel(&r->shineRemoval, level(p->fbDeflashOn, p->fbDeflash));
    rel(&r->faceSlim, level(p->fbFaceSlimOn, p->fbFaceSlim));
    rel(&r->darkCircles, level(p->fbEyeCirclesOn, p->fbEyeCircles));
    rel(&r->blemish, level(p->fbBlemishOn, p->fbBlemish));
    // Codes, colours and make-up are always written as absolute values from params, after the
    // levels.
    writeCodes(r, p);
    rgbBytes(r->skinToningColor, p->colorSkinToning);
    rgbBytes(r->blushColor, p->colorBlush);
    r->mascara = level(p->bMascara, p->iMascara);
    r->mascaraOption1 = p->iMascaraOption1;
    r->mascaraOption2 = p->iMascaraOption2;
    r->eyeshadow = level(p->bEyeshadow, p->iEyeshadow);
    r->eyeshadowOption = p->iEyeshadowOption;
    // Three RGB triples, filled from colorEyeshadow3, 2 and 1 in that order.
    rgbBytes(r->eyeshadowColors, p->colorEyeshadow3);
    rgbBytes(r->eyeshadowColors + 3, p->colorEyeshadow2);
    rgbBytes(r->eyeshadowColors + 6, p->colorEyeshadow1);
    r->lipstick = level(p->bLipstick, p->iLipstick);
    rgbBytes(r->lipstickColor, p->colorLipstick);
    r->eyeliner = level(p->bEyeliner, p->iEyeliner);
    r->eyelinerOption = p->iEyelinerOption;
    r->lipliner = level(p->bLipliner, p->iLipliner);
    rgbBytes(r->liplinerColor, p->colorLipliner);
}

bool SFB_Process(const ParametersBV *params, BrivexQuentaImageTransfer *image, bool blueFirst,
                 bool perFaceSettings, bool relative, PrecalcParams *a)
{
    // Having nothing to do counts as success. False is returned only for an unusable image or
    // failed scratch buffers.
    if (!a)
        return true;
    std::lock_guard<std::recursive_mutex> lock(a->kitLock);
    if (!a->IsSFBEnabled() || !a->kitEngine)
        return true;
    if (!params || !params->doFB())
        return true;
    // is16Bit must be exactly 0 or 1.
    if (!image || (image->is16Bit != 0 && image->is16Bit != 1) || !isUsableImage(image))
        return false;
    std::size_t bytes = 0;
    if (!SFB_YUV420Size(image->width, image->height, &bytes))
        return false;
    FilterScratchBuffer yuvBuffer, uneditedBuffer;
    FilterRecord *host = a->getFilterRecord();
    uint8_t *yuv = yuvBuffer.allocate(host, bytes);
    // Both buffers come from the host's filter record. The unedited copy of the YUV is passed to
    // the reverse conversion together with the edited one.
    uint8_t *unedited = uneditedBuffer.allocate(host, bytes);
    if (!yuv || !unedited)
        return false;
    SFB_RGB888toUYVY_420_P3(image, yuv, blueFirst);
    std::memcpy(unedited, yuv, bytes);
    GT_IMAGE g{};
    g.format = GT_FORMAT_YUV420P;
    g.width = image->width;
    g.height = image->height;
    g.stride[0] = image->width;
    g.stride[1] = g.stride[2] = (image->width + 1) / 2;
    g.plane[0] = yuv;
    g.plane[1] = yuv + std::size_t(image->width) * image->height;
    g.plane[2] = g.plane[1] + std::size_t(SFB_GetChromaSize420(image->width, image->height));

    const _SFB_ENGINE_CFG defaults = SFB_DefaultSettings(params);
    if (a->kitFaces && a->kitFaceCount > 0) {
        ScaledFaces scaled;
        // Faces are scaled from the analysed image's largest side to this image's. Example: an
        // analysis at 1000 applied to a 4000-pixel image multiplies coordinates by 4.
        scaleFaces(a->kitFaces, a->kitFaceCount, std::max(image->width, image->height), a->largestSide,
                   &scaled);
        for (int i = 0; i < a->kitFaceCount; ++i) {
            // A face's own record is used only when per-face settings are asked for and one was
            // read for that index.
            const bool own = perFaceSettings && i < int(a->faceSettings.size());
            _SFB_ENGINE_CFG record = own ? a->faceSettings[std::size_t(i)] : defaults;
            SFB_WriteSettings(&record, params, relative);
            if (record.blemish != 0) {
                // Only applies with blemish removal take the global lock.
                std::lock_guard<std::mutex> global(globalMutexSFBProcess);
                a->kitEngine->Apply(&g, &scaled.faces[std::size_t(i)], 1, &record);
            } else {
                a->kitEngine->Apply(&g, &scaled.faces[std::size_t(i)], 1, &record);
            }
        }
    } else {
        // Without faces the kit gets the default record: codes only, with every level 0.
        a->kitEngine->Apply(&g, nullptr, 0, &defaults);
    }
    SFB_UYVY_420_P3toRGB888(image, yuv, blueFirst, unedited);
    return true;
}

bool SFB_dump_data(const char *folder, const char *name, const char *tag, const uint8_t *pixels, int width,
                   int height, int stride, const _SFB_ENGINE_CFG *settings)
{
    if (!folder || !name || !tag || !pixels || width <= 0 || height <= 0 || stride <= 0)
        return false;
    const QString base = QString::asprintf("%s_%s_%dx%d_stride_%d", name, tag, width, height, stride);
    // A separator in name or tag is refused, so the files are created only directly in folder.
    if (base.contains(QLatin1Char('/')) || base.contains(QLatin1Char('\\')))
        return false;
    const QString stem = QDir(QString::fromUtf8(folder)).filePath(base);
    // Each dump replaces its file whole; a link at the name is replaced, never written through.
    ReplacingFile raw(stem + QStringLiteral(".raw"));
    // Writes stride × height bytes, which pixels must hold.
    if (!raw.write(reinterpret_cast<const char *>(pixels), qint64(stride) * height) || !raw.commit())
        return false;
    if (settings) {
        ReplacingFile config(stem + QStringLiteral(".config"));
        if (!config.write(reinterpret_cast<const char *>(settings), qint64(sizeof *settings)) ||
            !config.commit())
            return false;
    }
    return true;
}
