#pragma once

// RGB to and from the face-beautification kit's YUV layouts: planar 4:2:0 of whole images and
// packed UYVY 4:2:2 rows in place. Pure pixel kernels with the kit's integer colour formulas; the
// analysis argument only lends its host's scratch memory.

#include "params/bvxrecords.h"

#include <cstddef>
#include <cstdint>

class PrecalcParams;

// ⌊(width + 1) / 2⌋ x ⌊(height + 1) / 2⌋; -1 for sizes below 1 or beyond the address space.
int64_t SFB_GetChromaSize420(int width, int height);
// Bytes of a planar 4:2:0 buffer; false for sizes below 1 or an overflow.
bool SFB_YUV420Size(int width, int height, std::size_t *bytes);
// Planar 4:2:0 of an 8- or 16-bit RGB(A) image into yuv (SFB_YUV420Size bytes).
bool SFB_RGB888toUYVY_420_P3(const BrivexQuentaImageTransfer *image, uint8_t *yuv, bool blueFirst);
// Back to the image from row 6 on, writing only pixels whose Y or block chroma differs from the
// unedited copy (every pixel without one).
bool SFB_UYVY_420_P3toRGB888(BrivexQuentaImageTransfer *image, const uint8_t *yuv, bool blueFirst,
                             const uint8_t *unedited);
// Packed UYVY 4:2:2 of 8-bit rows in place, each row at the start of its input row.
bool SFB_RGB888toUYVY_422(uint8_t *pixels, int width, int height, int stride, bool blueFirst, bool alpha);
// The same with packed rows of width x 2 bytes one after the other.
bool SFB_RGB888toUYVY_422_DEBUG(uint8_t *pixels, int width, int height, int stride, bool blueFirst,
                                bool alpha);
bool SFB_UYVY_422toRGB888(uint8_t *pixels, int width, int height, int stride, bool blueFirst, bool alpha,
                          PrecalcParams *analysis);
