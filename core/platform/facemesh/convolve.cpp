/*
 * Convolves a sample row with a reversed kernel and divides by the kernel's sum; sameSize clamps
 * indices so the edge samples repeat.
 */
#include "platform/facemesh/convolve.h"

#include <algorithm>

void convolve_naive(const float *input, float *output, int n, const float *kernel, int k, bool sameSize)
{
    if (!input || !output || !kernel || n <= 0 || k <= 0)
        return;
    double sum = 0;
    for (int m = 0; m < k; ++m)
        sum += kernel[m];
    // A zero sum cannot be divided by, so the output stays unwritten.
    if (sum == 0)
        return;
    if (sameSize) {
        const int half = k / 2;
        for (int i = 0; i < n; ++i) {
            double v = 0;
            for (int m = 0; m < k; ++m)
                v += double(input[std::clamp(i - half + m, 0, n - 1)]) * kernel[k - 1 - m];
            output[i] = float(v / sum);
        }
        return;
    }
    for (int i = 0; i + k <= n; ++i) {
        double v = 0;
        for (int m = 0; m < k; ++m)
            v += double(input[i + m]) * kernel[k - 1 - m];
        output[i] = float(v / sum);
    }
}
