#pragma once

// The apply kernels and the tables they share. An apply first builds ApplyTables from the record
// (read-only afterwards, so row bands can share it), then runs one row function per row.
//
// Tables are laid out with 16 points per axis whatever the size in use, the channels of each
// entry in the order of the pixel's samples and the index stride of each sample's colour axis in
// shift[], so that RGB and BGR pixels run the same code. Every kernel rounds to the nearest code
// and clamps to the sample range.
//
// The tetrahedral kernels at strength 100 have fast forms: 8-bit pixels interpolate in integers
// (entries in 2^-13 units, weights in 1/255 units: an 8-bit input has at most 255 fractions per
// cell), 16-bit pixels in float with integer weights in 1/65535 units. Each has a portable form
// and SSE4.1, AVX2 and AVX-512 forms that give the same bytes. Nearest, trilinear and other
// strengths use the general float kernels.

#include "interpolate.h"
#include "platform/lut3d/lut3d.h"

#include <cstdint>

namespace lut3d {

constexpr int kApplyGrid = 16;
constexpr int kApplyNodes = kApplyGrid * kApplyGrid * kApplyGrid;
// Entries past the last point that the upper corners of an edge point may address; they are
// zero and always weighted 0, so the fast kernels need no clamping of the upper corner.
constexpr int kApplyPad = kApplyGrid * kApplyGrid + kApplyGrid + 1;
// Fractional bits of the integer entries.
constexpr int kFixedBits = 13;

typedef float v4f __attribute__((vector_size(16)));

struct ApplyTables
{
    int size = 0;             // points per axis in use
    int shift[3] = {};        // log2 of the index stride of the colour axis that each sample holds
    int step = 3;             // samples per pixel
    int kernel = 2;           // 0 nearest, 1 trilinear, 2 tetrahedral
    int strength = 100;       // 1..200
    bool fixedUsable = false; // every entry fits the integer form

    alignas(64) v4f flt[kApplyNodes + kApplyPad];             // channels in sample order
    alignas(64) int16_t fixed[(kApplyNodes + kApplyPad) * 4]; // the same in 2^-13 units
    alignas(64) uint16_t nearest[kApplyNodes * 4];            // final codes of each point
    // 8-bit value v of sample s: index offset of its lower point and fraction in 1/255 units.
    struct AxisPoint
    {
        int offset, frac;
    } axis8[3][256];
    // 8-bit value v: its position's corner, and the nearest point's index offset per sample.
    Corner corner8[256];
    int nearest8[3][256];

    // Fills the tables for one apply. is16 selects the codes of the nearest table.
    void build(const float *table, int size, bool bgr, int step, int kernel, int strength, bool is16);
};

// Processes width pixels of one row.
using RowFn = void (*)(const ApplyTables &, uint8_t *row, int width);

// The portable fast rows (also the tails of the SIMD rows).
void tetra8Row3(const ApplyTables &, uint8_t *row, int width);
void tetra8Row4(const ApplyTables &, uint8_t *row, int width);
void tetra16Row3(const ApplyTables &, uint8_t *row, int width);
void tetra16Row4(const ApplyTables &, uint8_t *row, int width);

// SIMD fast rows for step 3 or 4; nullptr when the form was not built for this processor family.
RowFn tetra8RowSse41(int step);
RowFn tetra16RowSse41(int step);
RowFn tetra8RowAvx2(int step);
RowFn tetra16RowAvx2(int step);
RowFn tetra8RowAvx512(int step);
RowFn tetra16RowAvx512(int step);

// The six general kernels by name; each processes one row.
void lut_kernel_nearest_8(const ApplyTables &, uint8_t *row, int width);
void lut_kernel_trilinear_8(const ApplyTables &, uint8_t *row, int width);
void lut_kernel_tetrahedral_8(const ApplyTables &, uint8_t *row, int width);
void lut_kernel_nearest_16(const ApplyTables &, uint8_t *row, int width);
void lut_kernel_trilinear_16(const ApplyTables &, uint8_t *row, int width);
void lut_kernel_tetrahedral_16(const ApplyTables &, uint8_t *row, int width);

// Instruction sets the row choice may use.
enum class Simd
{
    Portable,
    Sse41,
    Avx2,
    Avx512, // AVX-512 F, BW, VL and DQ
};

// The row function of an apply: the fastest form for the tables and the instruction set.
RowFn chooseRow(const ApplyTables &t, bool is16, Simd simd);

} // namespace lut3d
