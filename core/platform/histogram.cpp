/*
 * Builds red, green, blue and luminance tables of a pixel region. Raw bin counts are gathered
 * first. They are then either smoothed and scaled against one common peak, or scaled unsmoothed:
 * the colour tables against the smallest of their three four-bin peaks, luminance against its own.
 */
#include "platform/histogram.h"

#include "platform/facemesh/convolve.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Entries of a table scaled by scale, limited to 255 and truncated.
void scaleTable(const double *counts, float scale, unsigned char *out)
{
    // The peak is a four-bin mean, so single bins can lie above it: with a peak of 100, a bin of
    // 120 scales to about 305 and is held at 255.
    for (int i = 0; i < 256; ++i)
        out[i] = static_cast<unsigned char>(std::min(double(float(counts[i]) * scale), 255.0));
}

// The largest sum of four neighbouring bins, divided by four (at least 1).
int64_t histogramPeak(const double *counts)
{
    int64_t best = 0;
    for (int i = 0; i + 4 <= 256; ++i)
        best = std::max(best, int64_t(counts[i] + counts[i + 1] + counts[i + 2] + counts[i + 3]));
    // For bins 10, 20, 30 and 40 the peak is 25. The floor of 1 keeps the scale finite when every
    // four-bin window sums below 4.
    return std::max<int64_t>(best / 4, 1);
}

} // namespace

namespace histogram {

void fromImage(const BVXImageTransfer &image, const QRect &region, int smoothing, BVX_HISTOGRAM *out)
{
    std::memset(out, 0, sizeof *out);
    if (region.isEmpty())
        return;

    uint64_t bins[4][256] = {};
    // Any bytesPerPixel other than 4 is read as three bytes a pixel, and only the first three
    // samples are counted.
    const int step = image.bytesPerPixel == 4 ? 4 : 3;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        const unsigned char *p =
            image.data[0] + std::size_t(y) * std::size_t(image.stride) + std::size_t(region.left()) * step;
        for (int x = region.left(); x <= region.right(); ++x, p += step) {
            ++bins[0][p[0]];
            ++bins[1][p[1]];
            ++bins[2][p[2]];
            // 0.3, 0.59 and 0.11 in hundredths: the exact floor, at most 255.
            ++bins[3][(30 * p[0] + 59 * p[1] + 11 * p[2]) / 100];
        }
    }
    double counts[4][256];
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 256; ++i)
            counts[t][i] = double(bins[t][i]);

    unsigned char *tables[4] = {out->red, out->green, out->blue, out->luminance};
    if (smoothing > 0) {
        static const float kernel[7] = {0.006f, 0.061f, 0.242f, 0.383f, 0.242f, 0.061f, 0.006f};
        float smoothed[4][256];
        float peak = 1;
        for (int t = 0; t < 4; ++t) {
            float input[256];
            for (int i = 0; i < 256; ++i)
                input[i] = float(counts[t][i]);
            convolve_naive(input, smoothed[t], 256, kernel, 7, true);
            for (int i = 0; i < 256; ++i)
                peak = std::max(peak, smoothed[t][i]);
        }
        for (int t = 0; t < 4; ++t)
            for (int i = 0; i < 256; ++i)
                tables[t][i] = static_cast<unsigned char>(std::min(smoothed[t][i] * 254.0f / peak, 255.0f));
        return;
    }
    const int64_t colourPeak =
        std::min({histogramPeak(counts[0]), histogramPeak(counts[1]), histogramPeak(counts[2])});
    const float colourScale = float(254.0 / double(colourPeak));
    const float luminanceScale = float(254.0 / double(histogramPeak(counts[3])));
    for (int t = 0; t < 3; ++t)
        scaleTable(counts[t], colourScale, tables[t]);
    scaleTable(counts[3], luminanceScale, tables[3]);
}

} // namespace histogram
