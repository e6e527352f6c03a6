/*
 * Applies the AI dynamic correction in place to an 8- or 16-bit RGB buffer, using tables from
 * PrecalcParams. For each pixel and colour channel, the sample's top byte picks a position among
 * the knots of a gain-and-offset curve. The global record gives one corrected value; the four
 * surrounding cells of a 16 x 16 grid, blended bilinearly, give a local one; and an interpolated
 * per-cell weight mixes the two. The result is then blended with the original by strength and,
 * below full white-balance strength, pulled toward a uniform brightness scaling of the original.
 * Column grid positions are computed once and reused for every row.
 */
#include "platform/pipeline/dynamicgrid.h"

#include "platform/pipeline/correctionpipeline.h"
#include "platform/precalc/enginecalls.h"
#include "platform/precalc/precalcparams.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Fixed-point divisor for every gain, offset and weight read from the analysis tables.
constexpr double kDynamicUnit = 65025.0;
constexpr int kDynamicCells = 16;

// Gain and offset of one channel at a knot position, from one 54-value record.
inline void knotValues(const int32_t *record, int k, float f, int channel, double *gain, double *offset)
{
    // Each knot holds six values, a gain and offset pair per channel, and knots k and k + 1 are
    // mixed linearly by f. Keeping k at most 7 keeps the last index within the 54 values.
    const int a = k * 6 + channel * 2;
    const int b = (k + 1) * 6 + channel * 2;
    *gain = (record[a] * (1.0 - f) + record[b] * double(f)) / kDynamicUnit;
    *offset = (record[a + 1] * (1.0 - f) + record[b + 1] * double(f)) / kDynamicUnit;
}

// Grid position of a coordinate along an axis of n pixels: cell and fraction. One pixel: cell 0.
inline void gridPosition(int i, int n, int *cell, float *fraction)
{
    // The factor just below 1 keeps the last pixel under 15, and the clamp to 0..14 keeps cell + 1
    // inside the grid. With n = 1000, i = 999 gives cell 14 with a fraction close to 1, and i = 0
    // gives cell 0 with fraction 0.
    const float position = n > 1 ? float(i) * (15.0f / float(n - 1)) * 0.9999999f : 0.0f;
    *cell = std::clamp(int(std::floor(position)), 0, kDynamicCells - 2);
    *fraction = position - float(*cell);
}

inline int readSample(const uint8_t *pixel, int index, bool sixteen)
{
    if (sixteen) {
        uint16_t v;
        // memcpy reads the native-order value without needing 2-byte alignment.
        std::memcpy(&v, pixel + 2 * index, 2);
        return v;
    }
    return pixel[index];
}

inline void writeSample(uint8_t *pixel, int index, bool sixteen, long long value, int maximum)
{
    // Clamps to 0..maximum before narrowing, so overshoot and undershoot saturate.
    const int v = int(std::clamp<long long>(value, 0, maximum));
    if (sixteen) {
        const uint16_t s = uint16_t(v);
        std::memcpy(pixel + 2 * index, &s, 2);
    } else {
        pixel[index] = uint8_t(v);
    }
}

} // namespace

bool DoDynamic(BrivexQuentaImageTransfer *image, PrecalcParams *analysis, int strength, bool blueFirst,
               int whiteBalanceStrength)
{
    // Returns false with the pixels untouched when any analysis table is missing or the image
    // fails isUsableImage.
    if (!image || !analysis || !analysis->dynamicGlobal() || !analysis->dynamicGrid() ||
        !analysis->dynamicWeights() || !isUsableImage(image))
        return false;
    const int32_t *global = analysis->dynamicGlobal();
    const int32_t *grid = analysis->dynamicGrid();
    int32_t weights[kDynamicCells * kDynamicCells];
    std::memcpy(weights, analysis->dynamicWeights(), sizeof weights);
    const bool sixteen = image->is16Bit == 1;
    const int maximum = sixteen ? 65535 : 255;
    const int width = image->width, height = image->height;

    // Column positions are the same for every row; the only working memory.
    std::unique_ptr<int[]> columnCell(new (std::nothrow) int[std::size_t(width)]);
    std::unique_ptr<float[]> columnFraction(new (std::nothrow) float[std::size_t(width)]);
    if (!columnCell || !columnFraction)
        return false;
    for (int x = 0; x < width; ++x)
        gridPosition(x, width, &columnCell[std::size_t(x)], &columnFraction[std::size_t(x)]);
    correctionpipeline::trace("dynamic");

    const float s = float(strength) / 100.0f;
    const double b = whiteBalanceStrength / 100.0;
    // Maps channels in red, green, blue order to their sample positions in memory.
    const int sampleIndex[3] = {blueFirst ? 2 : 0, 1, blueFirst ? 0 : 2};
    for (int y = 0; y < height; ++y) {
        int r = 0;
        float fy = 0;
        gridPosition(y, height, &r, &fy);
        uint8_t *row = image->data + std::size_t(y) * std::size_t(image->stride);
        for (int x = 0; x < width; ++x) {
            uint8_t *pixel = row + std::size_t(x) * std::size_t(image->bytesPerPixel);
            const int q = columnCell[std::size_t(x)];
            const float fx = columnFraction[std::size_t(x)];
            const int32_t *cells[4] = {grid + ((r * kDynamicCells) + q) * PrecalcParams::kDynamicValues,
                                       grid + ((r * kDynamicCells) + q + 1) * PrecalcParams::kDynamicValues,
                                       grid + (((r + 1) * kDynamicCells) + q) * PrecalcParams::kDynamicValues,
                                       grid + (((r + 1) * kDynamicCells) + q + 1) *
                                                  PrecalcParams::kDynamicValues};
            const double cellWeight[4] = {(1.0 - fy) * (1.0 - fx), (1.0 - fy) * fx, double(fy) * (1.0 - fx),
                                          double(fy) * fx};
            const double w = (weights[r * kDynamicCells + q] * cellWeight[0] +
                              weights[r * kDynamicCells + q + 1] * cellWeight[1] +
                              weights[(r + 1) * kDynamicCells + q] * cellWeight[2] +
                              weights[(r + 1) * kDynamicCells + q + 1] * cellWeight[3]) /
                             kDynamicUnit;
            long long v[3], out[3];
            for (int c = 0; c < 3; ++c) {
                v[c] = readSample(pixel, sampleIndex[c], sixteen);
                // For 16-bit samples only the top byte picks the knot; the gain still scales the
                // full value, and offsets are scaled by 65535.
                const int b8 = sixteen ? int(v[c] >> 8) : int(v[c]);
                const float p = float(b8) * 0.031372543f;
                // Byte values 0..255 span knot positions 0 to just under 8; k is capped at 7 so
                // that knot k + 1 exists.
                const int k = std::min(7, int(p));
                const float f = p - float(k);
                double gain = 0, offset = 0;
                knotValues(global, k, f, c, &gain, &offset);
                const double g = std::trunc(gain * double(v[c]) + offset * maximum);
                double localGain = 0, localOffset = 0;
                for (int i = 0; i < 4; ++i) {
                    double cg = 0, co = 0;
                    knotValues(cells[i], k, f, c, &cg, &co);
                    localGain += cg * cellWeight[i];
                    localOffset += co * cellWeight[i];
                }
                const double l = std::trunc(localGain * double(v[c]) + localOffset * maximum);
                // w = 0 keeps the global result and w = 1 keeps the local one.
                double yc = std::floor((1.0 - w) * g + w * l);
                // Strength 50 with a corrected value of 200 and an original of 100 gives 150;
                // strengths of 100 or more keep the full correction.
                if (strength < 100)
                    yc = std::floor(double(s) * yc + (1.0 - double(s)) * double(v[c]));
                out[c] = (long long)yc;
            }
            if (whiteBalanceStrength < 100) {
                // The +1 avoids division by zero on black pixels. With b = 0, each channel becomes
                // the original scaled by the brightness ratio, keeping its colour balance:
                // originals (100,100,100) and outputs (150,120,90) give a ratio of 361/301 and 119
                // in each channel.
                const float ratio = float(out[0] + out[1] + out[2] + 1) / float(v[0] + v[1] + v[2] + 1);
                for (int c = 0; c < 3; ++c)
                    writeSample(
                        pixel, sampleIndex[c], sixteen,
                        (long long)std::floor(double(ratio) * double(v[c]) * (1.0 - b) + b * double(out[c])),
                        maximum);
            } else {
                for (int c = 0; c < 3; ++c)
                    writeSample(pixel, sampleIndex[c], sixteen, out[c], maximum);
            }
        }
    }
    return true;
}
