#pragma once

// The C functions a host uses to create and release image platforms, probe raw and LUT files and
// recompute a face from its eyes. Texts are NUL-terminated UTF-8; the functions keep copies of
// what they keep. Every function may be called from any thread.

#include "platform/ibvxplatform.h"
#include "vorelle_export.h"

#include <cstddef>

extern "C" {
// A new platform; never null. Release it with its Release operation. Null texts stay empty.
//
// binDir, the run-time folder (an absolute path; the installed package names it
// VorelleCore_RUNTIME_DIR, and targets linking Vorelle::Core get it as VORELLE_RUNTIME_DIR):
//   libBrivexQuentaPro_x64.so      the correction engine; "libBrivexQuentaPro_x64_AVX.so" instead
//                                  on CPUs with AVX
//   libRedEye.so                   red-eye correction
//   libSFBEngine.so                face beautification (without it, no face operations)
//   libBVXAIEngine.so              the AI engine, opened by Environment from its bin directory
//   lut/lutindex.txt, lut/<category>/<file>.cube
//                                  the built-in tables; each index line names a fixed identifier
//                                  and a file relative to lut/
//   supportfiles/Profiles/ProPhotoRGB.icm
//                                  the ProPhoto RGB profile of batch output (colour space 1)
// Without the engine or the red-eye library (or with a relative binDir) the platform is made all
// the same, but loads, batch output and toLowRes report -1 or do nothing.
//
// lutDir, the user's LUT folder ("~/" is expanded): LUT files lie in category folders below its
// "Input" and "Output" folders, e.g. "Output/Looks/warm.cube" (extensions cube, itx, dat, davlut,
// 3dl, m3d, mga in any letter case; files directly in Input or Output are not LUTs). A file's
// identifier is the MD5 of its path relative to lutDir, so it keeps its identifier wherever the
// folder lies; a correction names it in inLUT or outLUT (see GetListOfLuts).
//
// workDir is kept for the host; the platform writes no files there. lowRes: only preview-size
// images are kept. precalcMode bit 0: the analysis runs on the preview only and the full-size
// images are dropped after a load; bit 1: loads run no analysis (and the platform keeps the
// preview only).
VORELLE_EXPORT IBVXPlatform *BvxPlatformCreate(const char *productId, const char *binDir, const char *workDir,
                                               const char *lutDir, bool lowRes, int precalcMode);
// A second, independent platform on the folders, unedited images (the preview only when the copy
// is low-res), image properties and custom masks of another; it opens the libraries itself and
// analyses its image anew. lowRes is also set when the other platform is low-res. previewSize is
// not used. Null for a null platform. Each platform is released on its own.
VORELLE_EXPORT IBVXPlatform *BvxPlatformCreateCopy(IBVXPlatform *platform, int previewSize, bool lowRes,
                                                   bool lowResPrecalc);
// Opens LibRaw (the path of the thread-safe library, e.g. libraw_r.so.20) for raw files; the handle
// goes to the load, thumbnail, batch and probe calls of any number of platforms. Null when the
// library does not open. Terminate it after the last call that uses it: 0 on success.
VORELLE_EXPORT void *BvxPlatformRawInit(const char *libraryPath);
VORELLE_EXPORT int BvxPlatformRawTerminate(void *rawLibHandle);
// True when LibRaw opens the file (false without a handle). When both texts are given (buffers of
// 1,000 bytes holding a text) the camera text (make and model) and the raw property text are
// appended to them, cut to fit.
VORELLE_EXPORT bool BvxPlatformRawIsSupported(const char *path, char *cameraText, char *propertiesText,
                                              void *rawLibHandle);
// Sets the square rectangle and roll angle of a face from its two eye centres; null is ignored.
VORELLE_EXPORT void BvxPlatformUpdateFaceRectAndAngle(BVX_FACE *face);
// 1 when the LUT file loads (its kind by extension as for lutDir), else 0. With cubeText, the
// table resampled to 16 points per axis is written there as ".cube" text; the buffer must hold
// 114,832 bytes plus the length of the file name (0 and an empty text when it would not fit).
VORELLE_EXPORT int BvxPlatform3dLutIsSupported(const char *path, char *cubeText);
}
