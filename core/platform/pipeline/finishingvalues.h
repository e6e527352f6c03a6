#pragma once

// The finishing fields of a parameter record that the finishing curve reads.

#include <cstdint>

struct FinishingValues
{
    bool groupOn = false;
    bool exposureOn = false, contrastOn = false, shadowsOn = false, blacksOn = false, whitesOn = false,
         highlightsOn = false, positiveContrastOn = false;
    int exposure = 0, contrast = 0, shadows = 0, blacks = 0, whites = 0, highlights = 0, positiveContrast = 0;
};

// The composed finishing curve of the values into out (256 entries).
void finishingCurve(const FinishingValues &values, int highlightParameter, uint8_t *out);
