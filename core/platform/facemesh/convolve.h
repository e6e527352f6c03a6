#pragma once

// One-dimensional convolution of n samples with a kernel of k taps, divided by the kernel's sum
// (which must not be 0). With sameSize the output has n samples and the edge samples repeat
// beyond both ends; otherwise it has n - k + 1 samples and nothing is written when n < k.
void convolve_naive(const float *input, float *output, int n, const float *kernel, int k, bool sameSize);
