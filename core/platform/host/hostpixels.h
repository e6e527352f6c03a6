#pragma once

// Pixel conversions between a plug-in host's document rows and the platform's RGBA bitmaps.
//
// The host hands interleaved rows of its requested planes; the platform works on RGBA at the same
// depth (alpha opaque). The host's 16-bit samples run 0..32768, the platform's 0..65535: input is
// expanded and output compressed by the same rounded scale, so an unchanged document comes back
// exactly as it was.

#include <cstdint>

namespace hostpixels {

constexpr int kHost16Max = 32768;

// 0..32768 -> 0..65535, rounded; host values above 32768 count as 32768.
inline uint16_t expand16(uint16_t host)
{
    const uint32_t v = host > kHost16Max ? uint32_t(kHost16Max) : host;
    return uint16_t((v * 65535u + kHost16Max / 2) / kHost16Max);
}

// 0..65535 -> 0..32768, rounded (65535 gives 32768).
inline uint16_t compress16(uint16_t value)
{
    return uint16_t((uint32_t(value) * kHost16Max + 65535u / 2) / 65535u);
}

// width x height pixels of `samples` (3 or more) interleaved host samples of `depth` bits (8 or
// 16) into RGBA rows of the same depth; the first three samples become red, green and blue.
void hostRowsToRgba(const uint8_t *host, int hostRowBytes, int samples, int depth, uint8_t *rgba,
                    int rgbaRowBytes, int width, int height);

// The red, green and blue samples of RGBA rows of `depth` bits into the first three of `samples`
// interleaved host samples per pixel; the host's other samples are left as they are.
void rgbaToHostRows(const uint8_t *rgba, int rgbaRowBytes, int depth, uint8_t *host, int hostRowBytes,
                    int samples, int width, int height);

} // namespace hostpixels
