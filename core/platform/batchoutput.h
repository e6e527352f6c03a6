#pragma once

// The batch run: one source file corrected and written as one output file (BitmapUtils::
// processImageFromPath, with BitmapUtils::processFullScaleImage for the correction), and what a
// batch call needs of its platform.

#include "platform/pipeline/bitmaputils.h"

#include <QString>

#include <functional>

class BVXPlatformImpl;
class IBVXAIEngine;
class PrecalcParams;
struct BVXRAWParams;

// What a batch call needs of its platform.
struct BatchContext
{
    QString binFolder;                       // the ProPhoto profile lies below it
    BVXPlatformImpl *platform = nullptr;     // analyses, raw correction, engine resize and sharpen
    PrecalcParams *precalc = nullptr;        // an analysis of this very image (never re-run); null: made here
    IBVXAIEngine *dynamicEngine = nullptr;   // given to an analysis made here
    void *rawLibHandle = nullptr;            // LibRaw, opened by the host
    const BVXRAWParams *rawParams = nullptr; // null: the raw defaults
    std::function<void(double percent)> progress;
    int fileNum = 0;
    int fromTotal = 1;
};
