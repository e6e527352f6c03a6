#pragma once

// The correction pipeline: the steps the platform runs around the correction engine to turn one
// buffer into its corrected form (pre-correction, corrective LUTs, AI dynamic correction, noise,
// the engine's core pass, portrait light, opacity blend, red eye, face beautification, looks,
// colour deltas, finishing curves and LUTs), and the layered variant that merges the layers of a
// stack through their masks, then sharpens and synchronises the background. The AI dynamic
// correction's kernel is declared in dynamicgrid.h and the debug dumps in debugdump.h; both come
// with this header.
//
// Every function works in place on a caller-owned red-first buffer. The caller's ParametersBV is
// never written: each call works on its own copy, so concurrent corrections may share one.

#include "params/bvxrecords.h"
#include "platform/engines/bvxengineapi.h"
#include "platform/host/filterrecord.h"
#include "platform/pipeline/debugdump.h"
#include "platform/pipeline/dynamicgrid.h"

class PipelineContext;
class ParametersBV;
class ParametersBVStack;
class PrecalcParams;

// Progress callback: (step, total, user data); true asks to cancel.
typedef bool (*CorrectionProgressProc)(int step, int total, void *userData);

// Corrects one layer. source: optional copy of the unedited pixels for the opacity blend (null:
// a copy is made when needed, in host memory with a host record). progressBase/progressTotal
// place the reported steps 1..6 within the caller's total. True when all steps ran, false when
// the callback cancelled (the remaining steps are still reported).
bool applyCorrectionToBuffer(BrivexQuentaImageTransfer image, const BrivexQuentaImageTransfer *source,
                             ParametersBV *params, PrecalcParams *analysis, BVXDetector *detector,
                             int unusedInt, const char *unusedText, FilterRecord *hostRecord,
                             int progressBase, int progressTotal, CorrectionProgressProc progress,
                             void *userData);

// Corrects a layered stack. True for a skipped stack, else the result of the last layer corrected
// (false without layers).
bool applyCorrectionToBufferStacked(BrivexQuentaImageTransfer image, const BrivexQuentaImageTransfer *source,
                                    ParametersBVStack *stack, PrecalcParams *analysis, BVXDetector *detector,
                                    int unusedInt, const char *unusedText, FilterRecord *hostRecord,
                                    int progressBase, int progressTotal, CorrectionProgressProc progress,
                                    void *userData);

// Brightens the faces of the platform's face-mesh data; always true.
bool DoPortraitLight(BrivexQuentaImageTransfer *image, bool blueFirst, PrecalcParams *analysis, int strength,
                     int depth, int feather, bool unused, bool markLandmarks);

// Engine sharpening and resizing for batch output, through the platform's engine entries.
bool bvxSharpen(BVXIMAGE *image, bool enabled, bool automatic, int amount, PipelineContext *platform,
                float radius, int threshold);
bool allocBvxResized(const BVXIMAGE *source, BVXIMAGE *destination, int width, int height, bool fill,
                     PipelineContext *platform);

// Decodes an engine pixel format; all three flags cleared for an unknown code.
void bvximagePropertiesFromFormat(int format, bool *is16, bool *blueFirst, bool *hasAlpha);

namespace correctionpipeline {

// Radius of the local-contrast pass for an image of that size.
int localContrastRadius(int width, int height);
// Engine pixel format of the sharpening and background steps (red-first, alpha from the bytes
// per pixel).
int engineFormatOf(const BrivexQuentaImageTransfer &image);
// The detected background colour as 0x00RRGGBB: each component truncated, clamped to 0..255,
// non-finite as 0.
uint32_t packBackgroundColour(double c1, double c2, double c3);

// Test seam: called with the name of each pipeline event ("lut-fold", "lut-pass", "blend",
// "dynamic", "delegate", "finishing", "portrait", "bg-platform-mask", "bg-temporary-mask", ...)
// and a value. Null switches it off.
typedef void (*TraceProc)(const char *event, int value);
void setTraceForTesting(TraceProc trace);
// Reports one event to the seam's function, when one is set.
void trace(const char *event, int value = 0);

} // namespace correctionpipeline
