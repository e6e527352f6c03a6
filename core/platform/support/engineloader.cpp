/*
 * Opens shared libraries with dlopen and looks up their entry points, keeping the reason for the
 * last failure as text. DynamicLibrary owns one handle and closes it on reopen, close or
 * destruction unless release() hands it over. EngineLoader builds absolute paths in the bin
 * folder, picks the engine library by CPU flags and fills an entry-point struct by name. A library
 * that does not open makes a loader return false; entry points that are not found are gathered,
 * logged and put in *error, while the load still returns true.
 */
#include "platform/support/engineloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtDebug>

#include <atomic>
#include <dlfcn.h>
#include <libyuv/cpu_id.h>

DynamicLibrary::~DynamicLibrary()
{
    // Closes the handle unless release() has taken it.
    close();
}

bool DynamicLibrary::open(const QString &absolutePath)
{
    // Any handle held before is closed first, so a reopen never keeps the previous library open
    // and a failed open leaves the object closed.
    close();
    m_error.clear();
    // Kept even when opening fails, so later messages can name the path.
    m_path = absolutePath;
    // Only absolute paths are opened, so the result never depends on the working directory or on
    // dlopen's search of library folders.
    if (absolutePath.isEmpty() || !QDir::isAbsolutePath(absolutePath)) {
        m_error = QStringLiteral("Library path is not absolute: \"%1\"").arg(absolutePath);
        return false;
    }
    // Lazy binding, symbols kept local so two libraries never see each other's entries.
    m_handle = dlopen(QFile::encodeName(absolutePath).constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!m_handle) {
        // dlerror() may return null; a fixed text then takes its place.
        const char *reason = dlerror();
        m_error =
            QStringLiteral("Cannot open library \"%1\": %2")
                .arg(absolutePath, reason ? QString::fromLocal8Bit(reason) : QStringLiteral("unknown error"));
        return false;
    }
    return true;
}

void DynamicLibrary::close()
{
    if (m_handle)
        dlclose(m_handle);
    // Reset even when nothing was open, so isOpen() is false afterwards.
    m_handle = nullptr;
}

void *DynamicLibrary::release()
{
    // After this the destructor no longer closes the library; whoever takes the handle has to call
    // dlclose.
    void *h = m_handle;
    m_handle = nullptr;
    return h;
}

void *DynamicLibrary::resolve(const char *name)
{
    if (!m_handle) {
        m_error = QStringLiteral("Library \"%1\" is not open").arg(m_path);
        return nullptr;
    }
    // Clears any message left by an earlier dl call before the lookup.
    dlerror();
    void *address = dlsym(m_handle, name);
    // A null address counts as missing; a found entry leaves m_error as it was.
    if (!address) {
        m_error = QStringLiteral("Entry point \"%1\" is missing in library \"%2\"")
                      .arg(QString::fromLatin1(name), m_path);
    }
    return address;
}

namespace EngineLoader {

namespace {
// -1 means no override; any other value is returned by cpuFlags() as it stands. Atomic, so setting
// and reading it from different threads is well defined.
std::atomic<int> g_cpuFlagsOverride{-1};

template <typename T> void lookUp(DynamicLibrary &library, T &entry, const char *name, QStringList &missing)
{
    // T is a function pointer type; the void* from dlsym is cast to it.
    entry = reinterpret_cast<T>(library.resolve(name));
    if (!entry)
        missing << QString::fromLatin1(name);
}

// Opens the library name of binDir; false with the reason logged and given in *error.
bool openFromBin(const QString &binDir, const QString &name, DynamicLibrary &library, QString *error)
{
    // libraryPath returns empty text for an empty or relative bin folder, which gets its own
    // message because open() is never tried.
    const QString path = libraryPath(binDir, name);
    if (!path.isEmpty() && library.open(path)) {
        if (error)
            error->clear();
        return true;
    }
    const QString text =
        path.isEmpty() ? QStringLiteral("Cannot open \"%1\": the bin folder \"%2\" is not an absolute path")
                             .arg(name, binDir)
                       : library.errorString();
    qWarning().noquote() << text;
    if (error)
        *error = text;
    return false;
}

// Names the entry points that were not found, in the log and in *error.
void reportMissing(const DynamicLibrary &library, const QStringList &missing, QString *error)
{
    if (missing.isEmpty())
        return;
    const QString text =
        QStringLiteral("Library \"%1\" lacks the entry points: %2").arg(library.path(), missing.join(", "));
    qWarning().noquote() << text;
    if (error)
        *error = text;
}
} // namespace

QString binFolder()
{
    return QCoreApplication::applicationDirPath();
}

int cpuFlags()
{
    const int forced = g_cpuFlagsOverride.load();
    // TestCpuFlag(-1) masks with all bits set, so every detected flag comes back; an override of
    // CpuHasAVX makes engineLibraryName() pick the AVX build.
    return forced >= 0 ? forced : libyuv::TestCpuFlag(-1);
}

void setCpuFlagsForTesting(int flags)
{
    // Every negative value is stored as -1, the no-override state.
    g_cpuFlagsOverride = flags < 0 ? -1 : flags;
}

QString engineLibraryName()
{
    return (cpuFlags() & CpuHasAVX) ? QStringLiteral("libBrivexQuentaPro_x64_AVX.so")
                                    : QStringLiteral("libBrivexQuentaPro_x64.so");
}

QString redEyeLibraryName()
{
    return QStringLiteral("libRedEye.so");
}

QString aiEngineLibraryName()
{
    return QStringLiteral("libBVXAIEngine.so");
}

QString libraryPath(const QString &binDir, const QString &name)
{
    if (binDir.isEmpty() || !QDir::isAbsolutePath(binDir))
        return QString();
    // cleanPath merges doubled separators, so a binDir ending in '/' still gives a single '/'
    // before name.
    return QDir::cleanPath(binDir + QLatin1Char('/') + name);
}

bool loadEngine(const QString &binDir, DynamicLibrary &library, BVXEngineEntries &entries, QString *error)
{
    // Reset first, so after a failed open every entry is null and no pointer from an earlier load
    // survives.
    entries = BVXEngineEntries();
    if (!openFromBin(binDir, engineLibraryName(), library, error))
        return false;
    QStringList missing;
    lookUp(library, entries.BVX_FAEFaceCount, "BVX_FAEFaceCount", missing);
    lookUp(library, entries.BVX_EnumFAEFaceRect, "BVX_EnumFAEFaceRect", missing);
    lookUp(library, entries.BVX_AbnormalTintDetected, "BVX_AbnormalTintDetected", missing);
    lookUp(library, entries.BVX_IsNoiseDetected, "BVX_IsNoiseDetected", missing);
    lookUp(library, entries.BVX_SetParam, "BVX_SetParam", missing);
    lookUp(library, entries.BVX_Apply, "BVX_Apply", missing);
    lookUp(library, entries.BVX_Calc, "BVX_Calc", missing);
    lookUp(library, entries.BVX_CreateEngine, "BVX_CreateEngine", missing);
    lookUp(library, entries.BVX_DestroyEngine, "BVX_DestroyEngine", missing);
    lookUp(library, entries.BVX_ReleaseProfile, "BVX_ReleaseProfile", missing);
    lookUp(library, entries.BVX_SetSingleThreadedEngine, "BVX_SetSingleThreadedEngine", missing);
    lookUp(library, entries.BVX_BGSyncCalc, "BVX_BGSyncCalc", missing);
    lookUp(library, entries.BVX_BGSyncApply, "BVX_BGSyncApply", missing);
    lookUp(library, entries.BVX_GetCartoonDetectionDescriptors, "BVX_GetCartoonDetectionDescriptors",
           missing);
    lookUp(library, entries.BVX_CreateBGProfile, "BVX_CreateBGProfile", missing);
    lookUp(library, entries.BVX_ReleaseBGProfile, "BVX_ReleaseBGProfile", missing);
    lookUp(library, entries.BVX_RGBFromBGProfile, "BVX_RGBFromBGProfile", missing);
    lookUp(library, entries.BVX_FillBGMask, "BVX_FillBGMask", missing);
    lookUp(library, entries.BVX_SetAIEngines, "BVX_SetAIEngines", missing);
    lookUp(library, entries.BVX_Resize, "BVX_Resize", missing);
    lookUp(library, entries.BVX_CalcAutoSharpness, "BVX_CalcAutoSharpness", missing);
    lookUp(library, entries.BVX_Sharpen, "BVX_Sharpen", missing);
    lookUp(library, entries.BVX_CropToFill, "BVX_CropToFill", missing);
    lookUp(library, entries.BVX_GetAutoSkintoneParameters, "BVX_GetAutoSkintoneParameters", missing);
    // Missing entries do not fail the load: true only says that the library opened, and *error
    // stays empty when every entry was found.
    reportMissing(library, missing, error);
    return true;
}

bool loadRedEye(const QString &binDir, DynamicLibrary &library, RedEyeEntries &entries, QString *error)
{
    // Reset first for the same reason as in loadEngine.
    entries = RedEyeEntries();
    if (!openFromBin(binDir, redEyeLibraryName(), library, error))
        return false;
    QStringList missing;
    lookUp(library, entries.ReDetectAutoEx, "ReDetectAutoEx", missing);
    lookUp(library, entries.ReCorrectAuto, "ReCorrectAuto", missing);
    lookUp(library, entries.ReCorrectRegions, "ReCorrectRegions", missing);
    lookUp(library, entries.ReListEmpty, "ReListEmpty", missing);
    reportMissing(library, missing, error);
    return true;
}

} // namespace EngineLoader
