#pragma once

// 3D colour look-up tables: the readers of the seven LUT file kinds, the fixed 16-point
// in-memory table, its application to 8- and 16-bit RGB(A) buffers, folding several tables into
// one, bending a table with a tone curve and saturation, and the ".cube" text of a table.
// This is the engine's one public header; its sources are beside it, a file per concern.

#include "vorelle_export.h"

#include <cstddef>
#include <cstdint>

// Points per axis of every loaded table.
constexpr int kLut3dSize = 16;
// Sizes that a file may declare; anything outside is refused before memory is allocated.
constexpr int kLut3dMinFileSize = 2;
constexpr int kLut3dMaxFileSize = 256;

// Largest LUT file that is read, in bytes: room for the largest table (256 points per axis) at 64
// bytes per entry line. A larger file, or one that grows past it while read, is invalid data.
constexpr long long kLut3dMaxTextBytes = 1LL << 30;

// Results of lut3d_init besides 0.
constexpr int kLut3dErrorFormat = 22;
constexpr int kLut3dErrorInvalidData = -1094995529; // bit pattern BEBBB1B7

// Room the designed probe's callers provide for the ".cube" text, plus the file name's length.
constexpr std::size_t kLut3dCubeTextCapacity = 114832;

// Initial capacity of a record's path buffer; lut3d_set_path grows it for longer paths.
constexpr std::size_t kLut3dPathCapacity = 1000;

enum Lut3dInterpolation
{
    Lut3dNearest = 0,
    Lut3dTrilinear = 1,
    Lut3dTetrahedral = 2,
};

struct Lut3dRecord
{
    char *path;         // owned, NUL-terminated UTF-8, pathCapacity bytes
    uint8_t rgbaMap[4]; // layout of the last apply on a private copy; apply never writes it
    int step;           // samples per pixel of that layout
    int kernel;         // kept for the record layout; apply chooses its kernel per call
    int lutsize;        // 0: empty, otherwise kLut3dSize
    float table[kLut3dSize][kLut3dSize][kLut3dSize][3]; // [red][green][blue], blue fastest
    std::size_t pathCapacity;
};

struct AVFilterContext
{
    Lut3dRecord *priv;
};

// A new context: a copy of source's table, size and layout with an empty path, or an empty one.
AVFilterContext *createLutContext(const AVFilterContext *source = nullptr);
void deleteLutContext(AVFilterContext *context);
// Stores a copy of path in the record (any length); false when memory runs out.
bool lut3d_set_path(AVFilterContext *context, const char *path);

// Loads the file named by the record's path. formatName (ASCII case ignored): "dat", "davlut",
// "3dl", "cube", "itx", "m3d", "mga". Returns 0, kLut3dErrorFormat or kLut3dErrorInvalidData.
// On failure the table is left as it was.
int lut3d_init(AVFilterContext *context, const char *formatName);

// Corrects the buffer in place. rowStride in bytes; strength in per cent (below 1: nothing, above
// 200: 200); interpolation 0 nearest, 1 trilinear, 2 tetrahedral, any other value tetrahedral.
// Results are rounded to the nearest 8- or 16-bit code and clamped to the sample range. Runs on
// the calling thread, all rows in one band. The context is only read, so several threads may
// apply one context at once. Always returns 0.
int apply_lut_bvx(const AVFilterContext *context, void *pixels, int rowStride, int width, int height,
                  bool is16Bit, bool bgrOrder, bool hasAlpha, int interpolation, int strength);

// The same, with the rows split into bands run on worker threads (platform/pipeline/rowbands);
// the result is byte for byte that of apply_lut_bvx. The entry for whole images: callers that
// correct an image with many rows (the correction pipeline's LUT passes) use this one.
int apply_lut_bvx_banded(const AVFilterContext *context, void *pixels, int rowStride, int width, int height,
                         bool is16Bit, bool bgrOrder, bool hasAlpha, int interpolation, int strength);

// Maps every entry of accumulator's table through other at strength per cent. 1 on success (also
// for a null other or strength <= 0), 0 when other is empty or the sizes differ.
int combineWithLutContext(AVFilterContext *accumulator, const AVFilterContext *other, int strength);

// Passes every entry through an optional 256-entry curve, then a saturation change in per cent.
void modifyLutContext(AVFilterContext *context, const uint8_t *curve, int saturation);

// One tetrahedral lookup in a table of size points at position (pr, pg, pb) in table units.
void lut_tetrahedral_point(const float *table, int size, float pr, float pg, float pb, float out[3]);

// Resamples a table of n points per axis ([r][g][b], blue fastest, 3 floats per entry) into the
// record's 16-point table and sets lutsize to 16.
void lut3d_resample16(Lut3dRecord *record, const float *source, int n);

// The ".cube" text of the context's table with the given title, with its terminating NUL, into
// out of capacity bytes. Returns the length without the NUL, or -1 when it does not fit.
long lut3d_write_cube(const AVFilterContext *context, const char *title, char *out, std::size_t capacity);
// Length of that text without the NUL.
std::size_t lut3d_cube_text_length(const AVFilterContext *context, const char *title);

extern "C" {
// 1 when the LUT file at path loads, else 0. When cubeText is given and the load succeeded, the
// ".cube" text of the loaded table is copied into it; 0 when it would not fit into capacity bytes.
int BvxPlatform3dLutIsSupportedWithCapacity(const char *path, char *cubeText, std::size_t capacity);
// The same with the capacity the designed callers provide, kLut3dCubeTextCapacity plus the length
// of the file name. Every value of the text takes at most eight characters (fewer decimals or the
// exponent form for values that print wider), so every file that loads gives 1.
VORELLE_EXPORT int BvxPlatform3dLutIsSupported(const char *path, char *cubeText);
}
