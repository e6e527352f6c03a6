#pragma once

// The C functions a host uses to create and release image platforms, probe raw and LUT files and
// recompute a face from its eyes. Texts are NUL-terminated UTF-8.

#include "platform/ibvxplatform.h"

#include <cstddef>

extern "C" {
// A new platform with its folders and modes (precalcMode bit 0: analyse the preview only; bit 1:
// no analysis at load). Null texts stay empty. Never null.
IBVXPlatform *BvxPlatformCreate(const char *productId, const char *binDir, const char *workDir, const char *lutDir,
                                bool lowRes, int precalcMode);
// A second platform on the image of another; null for a null platform.
IBVXPlatform *BvxPlatformCreateCopy(IBVXPlatform *platform, int previewSize, bool lowRes, bool lowResPrecalc);
// The raw library opened from its path, or null; terminating it returns 0 on success.
void *BvxPlatformRawInit(const char *libraryPath);
int BvxPlatformRawTerminate(void *rawLibHandle);
// True when the raw library opens the file. When both texts are given (1,000 bytes each) the
// camera text and the raw property text are appended to them.
bool BvxPlatformRawIsSupported(const char *path, char *cameraText, char *propertiesText, void *rawLibHandle);
// The face's rectangle and roll from its two eye centres.
void BvxPlatformUpdateFaceRectAndAngle(BVX_FACE *face);
// 1 when the LUT file loads, else 0; with cubeText, the table as ".cube" text.
int BvxPlatform3dLutIsSupported(const char *path, char *cubeText);
}
