/*
 * Converts between interleaved host rows and RGBA rows at 8 or 16 bits, splitting large images
 * into row bands on worker threads. The public functions reject null buffers, empty sizes and
 * fewer than three samples, then choose the sample type by depth and a per-sample map. The
 * templated loops do the striding. Each row reads and writes only its own input and output rows,
 * which keeps the bands independent.
 */
#include "platform/host/hostpixels.h"

#include "platform/support/rowbands.h"

#include <cstddef>
#include <cstring>

namespace hostpixels {

namespace {

// Rows of large documents are converted in bands on worker threads.
template <typename RowFn> void forRows(int height, const RowFn &row)
{
    // One band or none runs inline on the caller's thread.
    const int bands = rowbands::bandCount(height);
    if (bands <= 1) {
        for (int y = 0; y < height; ++y)
            row(y);
        return;
    }
    rowbands::run(bands, [&](int band) {
        // Band b covers rows from firstRow(b) up to firstRow(b + 1), so adjacent bands meet
        // exactly at their boundaries.
        const int end = rowbands::firstRow(height, band + 1, bands);
        for (int y = rowbands::firstRow(height, band, bands); y < end; ++y)
            row(y);
    });
}

// Host samples of type T into RGBA rows and back; `in` and `out` map a sample between the scales.
template <typename T, typename In>
void toRgba(const uint8_t *host, int hostRowBytes, int samples, uint8_t *rgba, int rgbaRowBytes, int width,
            int height, In in, T opaque)
{
    forRows(height, [&](int y) {
        const auto *s = reinterpret_cast<const T *>(host + std::ptrdiff_t(y) * hostRowBytes);
        auto *d = reinterpret_cast<T *>(rgba + std::ptrdiff_t(y) * rgbaRowBytes);
        // The source advances by samples per pixel, so host samples after the third are skipped,
        // and alpha is always set to opaque.
        for (int x = 0; x < width; ++x, s += samples, d += 4) {
            d[0] = in(s[0]);
            d[1] = in(s[1]);
            d[2] = in(s[2]);
            d[3] = opaque;
        }
    });
}

// Writes only the first three host samples: the RGBA alpha is ignored, and the host's later
// samples are kept.
template <typename T, typename Out>
void fromRgba(const uint8_t *rgba, int rgbaRowBytes, uint8_t *host, int hostRowBytes, int samples, int width,
              int height, Out out)
{
    forRows(height, [&](int y) {
        const auto *s = reinterpret_cast<const T *>(rgba + std::ptrdiff_t(y) * rgbaRowBytes);
        auto *d = reinterpret_cast<T *>(host + std::ptrdiff_t(y) * hostRowBytes);
        for (int x = 0; x < width; ++x, s += 4, d += samples) {
            d[0] = out(s[0]);
            d[1] = out(s[1]);
            d[2] = out(s[2]);
        }
    });
}

// Function objects, so that the per-sample maps are inlined.
const auto same8 = [](uint8_t v) { return v; };
// For example, host 16384 expands to (16384 * 65535 + 16384) / 32768 = 32768, and compressing
// 32768 gives (32768 * 32768 + 32767) / 65535 = 16384 again.
const auto expand = [](uint16_t v) { return expand16(v); };
const auto compress = [](uint16_t v) { return compress16(v); };

} // namespace

void hostRowsToRgba(const uint8_t *host, int hostRowBytes, int samples, int depth, uint8_t *rgba,
                    int rgbaRowBytes, int width, int height)
{
    if (!host || !rgba || width <= 0 || height <= 0 || samples < 3)
        return;
    // Any depth other than 16 is treated as 8 bits.
    if (depth == 16)
        toRgba<uint16_t>(host, hostRowBytes, samples, rgba, rgbaRowBytes, width, height, expand, 0xFFFF);
    else
        toRgba<uint8_t>(host, hostRowBytes, samples, rgba, rgbaRowBytes, width, height, same8, 0xFF);
}

void rgbaToHostRows(const uint8_t *rgba, int rgbaRowBytes, int depth, uint8_t *host, int hostRowBytes,
                    int samples, int width, int height)
{
    if (!host || !rgba || width <= 0 || height <= 0 || samples < 3)
        return;
    if (depth == 16)
        fromRgba<uint16_t>(rgba, rgbaRowBytes, host, hostRowBytes, samples, width, height, compress);
    else
        fromRgba<uint8_t>(rgba, rgbaRowBytes, host, hostRowBytes, samples, width, height, same8);
}

} // namespace hostpixels
