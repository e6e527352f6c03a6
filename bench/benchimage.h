/*
 * Builds interleaved test images from smooth per-channel waves plus small deterministic noise, and
 * writes a cube table that samples lookAt on an evenly spaced grid. The optional variant lifts red
 * and lowers blue, so the same size can give differing tables.
 */
#pragma once

// Synthetic test images and look-up tables shared by the benchmarks.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace benchimg {

// A photo-like image: smooth gradients and shapes with a little noise, interleaved samples.
template <typename T> std::vector<T> makeImage(int width, int height, int channels, int maxValue)
{
    std::vector<T> img(size_t(width) * height * channels);
    // The fixed seed makes equal arguments always yield identical pixels.
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            const double base[3] = {0.5 + 0.45 * std::sin(6.0 * u + 2.0 * v),
                                    0.5 + 0.4 * std::cos(4.0 * v - 3.0 * u),
                                    0.5 + 0.45 * std::sin(9.0 * u * v + 1.0)};
            T *p = &img[(size_t(y) * width + x) * channels];
            for (int c = 0; c < channels; ++c) {
                seed = seed * 1664525u + 1013904223u;
                // The top 8 bits of the generator (0..255) map to noise from -0.02 to about
                // +0.0198.
                const double noise = (double(seed >> 24) - 128.0) / 128.0 * 0.02;
                // Channels past the third get 1.0, the full maxValue. With maxValue 255, a value
                // of 0.5 becomes 127.5 and rounds to 128.
                const double value = c < 3 ? base[c] + noise : 1.0;
                p[c] = T(std::lround(std::min(std::max(value, 0.0), 1.0) * maxValue));
            }
        }
    }
    return img;
}

// A film-like look, clearly non-linear in every channel.
inline void lookAt(double r, double g, double b, double out[3])
{
    const double luma = 0.3 * r + 0.59 * g + 0.11 * b;
    out[0] = std::pow(std::min(1.0, 0.9 * r + 0.1 * luma + 0.03), 0.9);
    out[1] = 0.95 * g * g * (3 - 2 * g) * 0.5 + 0.5 * g;
    out[2] = std::min(1.0, std::sqrt(b) * 0.8 + 0.15 * (1 - luma));
}

inline bool writeCube(const std::string &path, int size, double variant = 0.0)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    std::fprintf(f, "TITLE \"bench\"\nLUT_3D_SIZE %d\n\n", size);
    // Red varies fastest, then green, then blue, giving size cubed lines.
    for (int b = 0; b < size; ++b)
        for (int g = 0; g < size; ++g)
            for (int r = 0; r < size; ++r) {
                double o[3];
                lookAt(double(r) / (size - 1), double(g) / (size - 1), double(b) / (size - 1), o);
                std::fprintf(f, "%.6f %.6f %.6f\n", std::fmin(1.0, o[0] + variant * 0.05), o[1],
                             std::fmax(0.0, o[2] - variant * 0.03));
            }
    // The result is also false when flushing on close fails.
    return std::fclose(f) == 0;
}

} // namespace benchimg
