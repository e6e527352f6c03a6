#pragma once

// Opening of the run-time libraries: the correction engine, the red-eye library and the AI engine
// library. Libraries are opened by absolute path from the bin folder with RTLD_LAZY | RTLD_LOCAL;
// every entry point is looked up by name, and a missing library or entry gives a clear error.

#include "platform/engines/bvxengineapi.h"
#include "platform/engines/redeyeapi.h"
#include "vorelle_export.h"

#include <QString>
#include <QStringList>

// One dynamically opened library, closed when the object goes away (unless released).
class DynamicLibrary
{
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary &) = delete;
    DynamicLibrary &operator=(const DynamicLibrary &) = delete;

    // Opens the library at an absolute path; false with errorString() set otherwise.
    bool open(const QString &absolutePath);
    void close();
    bool isOpen() const { return m_handle != nullptr; }
    void *handle() const { return m_handle; }
    QString path() const { return m_path; }
    // Gives up ownership: the handle stays open and is returned.
    void *release();
    // Address of an entry point, or null with errorString() naming the missing entry.
    void *resolve(const char *name);
    QString errorString() const { return m_error; }

private:
    void *m_handle = nullptr;
    QString m_path;
    QString m_error;
};

// The 24 engine entry points, null until found.
struct BVXEngineEntries
{
    BVX_FAEFaceCount_t BVX_FAEFaceCount = nullptr;
    BVX_EnumFAEFaceRect_t BVX_EnumFAEFaceRect = nullptr;
    BVX_AbnormalTintDetected_t BVX_AbnormalTintDetected = nullptr;
    BVX_IsNoiseDetected_t BVX_IsNoiseDetected = nullptr;
    BVX_SetParam_t BVX_SetParam = nullptr;
    BVX_Apply_t BVX_Apply = nullptr;
    BVX_Calc_t BVX_Calc = nullptr;
    BVX_CreateEngine_t BVX_CreateEngine = nullptr;
    BVX_DestroyEngine_t BVX_DestroyEngine = nullptr;
    BVX_ReleaseProfile_t BVX_ReleaseProfile = nullptr;
    BVX_SetSingleThreadedEngine_t BVX_SetSingleThreadedEngine = nullptr;
    BVX_BGSyncCalc_t BVX_BGSyncCalc = nullptr;
    BVX_BGSyncApply_t BVX_BGSyncApply = nullptr;
    BVX_GetCartoonDetectionDescriptors_t BVX_GetCartoonDetectionDescriptors = nullptr;
    BVX_CreateBGProfile_t BVX_CreateBGProfile = nullptr;
    BVX_ReleaseBGProfile_t BVX_ReleaseBGProfile = nullptr;
    BVX_RGBFromBGProfile_t BVX_RGBFromBGProfile = nullptr;
    BVX_FillBGMask_t BVX_FillBGMask = nullptr;
    BVX_SetAIEngines_t BVX_SetAIEngines = nullptr;
    BVX_Resize_t BVX_Resize = nullptr;
    BVX_CalcAutoSharpness_t BVX_CalcAutoSharpness = nullptr;
    BVX_Sharpen_t BVX_Sharpen = nullptr;
    BVX_CropToFill_t BVX_CropToFill = nullptr;
    BVX_GetAutoSkintoneParameters_t BVX_GetAutoSkintoneParameters = nullptr;
};

// The four red-eye entry points, null until found.
struct RedEyeEntries
{
    ReDetectAutoEx_t ReDetectAutoEx = nullptr;
    ReCorrectAuto_t ReCorrectAuto = nullptr;
    ReCorrectRegions_t ReCorrectRegions = nullptr;
    ReListEmpty_t ReListEmpty = nullptr;
};

namespace EngineLoader {

// libyuv's flag for CPUs with AVX; the engine library's AVX build is chosen when it is set.
constexpr int CpuHasAVX = 0x200;
// libyuv's flags for SSE4.1 and AVX2; the LUT engine's kernels are chosen by them.
constexpr int CpuHasSSE41 = 0x80;
constexpr int CpuHasAVX2 = 0x400;
// libyuv's flags for AVX-512 BW and VL (set only when the system saves the AVX-512 state).
constexpr int CpuHasAVX512BW = 0x8000;
constexpr int CpuHasAVX512VL = 0x10000;

// The folder of the running executable, where the run-time libraries live.
QString binFolder();

// libyuv's CPU flags, or the value set for tests.
int cpuFlags();
// Test seam: makes cpuFlags() return flags; a negative value goes back to libyuv. Exported, so
// the tests that open the shared library with dlopen pick the LUT kernels.
VORELLE_EXPORT void setCpuFlagsForTesting(int flags);

// "libBrivexQuentaPro_x64.so", or "libBrivexQuentaPro_x64_AVX.so" when the CPU flags have AVX.
QString engineLibraryName();
QString redEyeLibraryName();
QString aiEngineLibraryName();

// binDir + "/" + name, for a bin folder given as an absolute path (empty text otherwise).
QString libraryPath(const QString &binDir, const QString &name);

// Opens the engine library of binDir and looks up the 24 entries. False when the library does
// not open; missing entries stay null, are named in *error and logged, and the result is still
// true (callers skip steps whose entries are missing).
bool loadEngine(const QString &binDir, DynamicLibrary &library, BVXEngineEntries &entries, QString *error);

// The same for the red-eye library and its four entries.
bool loadRedEye(const QString &binDir, DynamicLibrary &library, RedEyeEntries &entries, QString *error);

} // namespace EngineLoader
