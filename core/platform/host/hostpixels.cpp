#include "platform/host/hostpixels.h"

#include "platform/pipeline/rowbands.h"

#include <cstddef>
#include <cstring>

namespace hostpixels {

namespace {

// Rows of large documents are converted in bands on worker threads.
template <typename RowFn> void forRows(int height, const RowFn &row)
{
    const int bands = rowbands::bandCount(height);
    if (bands <= 1) {
        for (int y = 0; y < height; ++y)
            row(y);
        return;
    }
    rowbands::run(bands, [&](int band) {
        const int end = rowbands::firstRow(height, band + 1, bands);
        for (int y = rowbands::firstRow(height, band, bands); y < end; ++y)
            row(y);
    });
}

} // namespace

void hostRowsToRgba(const uint8_t *host, int hostRowBytes, int samples, int depth, uint8_t *rgba, int rgbaRowBytes,
                    int width, int height)
{
    if (!host || !rgba || width <= 0 || height <= 0 || samples < 3)
        return;
    if (depth == 16) {
        forRows(height, [&](int y) {
            const auto *s = reinterpret_cast<const uint16_t *>(host + std::ptrdiff_t(y) * hostRowBytes);
            auto *d = reinterpret_cast<uint16_t *>(rgba + std::ptrdiff_t(y) * rgbaRowBytes);
            for (int x = 0; x < width; ++x, s += samples, d += 4) {
                d[0] = expand16(s[0]);
                d[1] = expand16(s[1]);
                d[2] = expand16(s[2]);
                d[3] = 0xFFFF;
            }
        });
    } else {
        forRows(height, [&](int y) {
            const uint8_t *s = host + std::ptrdiff_t(y) * hostRowBytes;
            uint8_t *d = rgba + std::ptrdiff_t(y) * rgbaRowBytes;
            for (int x = 0; x < width; ++x, s += samples, d += 4) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = 0xFF;
            }
        });
    }
}

void rgbaToHostRows(const uint8_t *rgba, int rgbaRowBytes, int depth, uint8_t *host, int hostRowBytes, int samples,
                    int width, int height)
{
    if (!host || !rgba || width <= 0 || height <= 0 || samples < 3)
        return;
    if (depth == 16) {
        forRows(height, [&](int y) {
            const auto *s = reinterpret_cast<const uint16_t *>(rgba + std::ptrdiff_t(y) * rgbaRowBytes);
            auto *d = reinterpret_cast<uint16_t *>(host + std::ptrdiff_t(y) * hostRowBytes);
            for (int x = 0; x < width; ++x, s += 4, d += samples) {
                d[0] = compress16(s[0]);
                d[1] = compress16(s[1]);
                d[2] = compress16(s[2]);
            }
        });
    } else {
        forRows(height, [&](int y) {
            const uint8_t *s = rgba + std::ptrdiff_t(y) * rgbaRowBytes;
            uint8_t *d = host + std::ptrdiff_t(y) * hostRowBytes;
            for (int x = 0; x < width; ++x, s += 4, d += samples) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
        });
    }
}

} // namespace hostpixels
