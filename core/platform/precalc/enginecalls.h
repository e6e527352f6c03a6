#pragma once

// Thin wrappers through which the pipeline calls the correction engine and the red-eye library,
// the pixel-format codes those libraries expect, and buffer and LUT utilities.

#include "params/bvxrecords.h"
#include "platform/engines/bvxengineapi.h"
#include "platform/engines/redeyeapi.h"

#include <cstdint>

class ParametersBV;
class PrecalcParams;
struct AVFilterContext;

// Corrects the image with the analysis' profile. False without a usable profile or when the
// engine fails. With readBack the exposure strength the engine chose goes to *value.
bool DoBrivexQuenta(const ParametersBV *params, BrivexQuentaImageTransfer *image, PrecalcParams *analysis,
                    void *unused, bool readBack, int *value, bool blueFirst, bool unusedFlag);
// The engine's parameter record of a layer.
void setBVV7Param(BVXPARAM *record, const ParametersBV *params);
// Removes the red eyes found by the analysis. True when there were none to remove.
bool DoRedEye(PrecalcParams *analysis, BrivexQuentaImageTransfer *image, bool blueFirst);
// Face beautification (SFB_Process).
bool DoSFB(const ParametersBV *params, BrivexQuentaImageTransfer *image, bool blueFirst, bool perFaceSettings,
           bool relative, PrecalcParams *analysis);

// An interleaved buffer the engine calls accept: 8- or 16-bit samples, at least three per pixel
// (the pixel step is the bytes per pixel, rows may be padded), rows long enough.
bool isUsableImage(const BrivexQuentaImageTransfer *image);
// Engine pixel format of a buffer; samples and alpha from its bytes per pixel.
int getBVFmt(const BrivexQuentaImageTransfer *image, bool blueFirst);
// Red-eye format code of a buffer.
int getReFmt(const BrivexQuentaImageTransfer *image, bool blueFirst);
// The red-eye library's record of a buffer (format code from getReFmt, no second size).
_RE_IMAGE reImageOf(const BrivexQuentaImageTransfer *image, bool blueFirst);
// Exchanges red and blue of a 16-bit blue-first four-sample buffer (the red-eye library has no
// such format); other buffers are left alone.
void swapRBinBGRA16(BrivexQuentaImageTransfer *image, bool blueFirst);
bool hasAlpha(const BrivexQuentaImageTransfer *image);

// Adds the quick colour shift (8-bit steps) to every pixel, clamped.
void DoDeltaCorrection(BrivexQuentaImageTransfer *image, int r, int g, int b, bool blueFirst);
// Exchanges the first and third byte of every pixel of an 8-bit buffer not yet blue-first.
void BGR8from8(BVXImageTransfer *image);
// An 8-bit three-sample copy of a 16-bit buffer from the high bytes; the destination's pixel
// memory comes from std::malloc (the caller frees data[0]). False for bad input or no memory.
bool create24from16bitBVITR(BVXImageTransfer *destination, const BVXImageTransfer *source);
// The high bytes of width x 3 16-bit samples per row. Strides in bytes.
void get8From16(const uint16_t *source, uint8_t *destination, int width, int height, int destinationStride,
                int sourceStride);
// Replaces each of width x 3 16-bit samples per row by the 8-bit one << 8 where the high byte
// changed. Strides in bytes.
void blend8on16ifChanged(uint16_t *destination, const uint8_t *source, int width, int height,
                         int sourceStride, int destinationStride);
// out[i] = in[table[i]] over the 54 values of a dynamic-correction record.
void deshuffle(const int32_t *source, int32_t *destination);

bool CombineLuts(AVFilterContext *accumulator, const AVFilterContext *other, int strength);
bool DoLUT(const AVFilterContext *context, BrivexQuentaImageTransfer *image, bool blueFirst, int strength);
void applyContrastSaturationToLutContext(AVFilterContext *context, int contrast, int saturation);
