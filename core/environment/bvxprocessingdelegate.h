#pragma once

#include "vorelle_export.h"

// Processing delegate of the host application. The host may apply the AI dynamic correction
// itself; this program only stores the pointer and hands it to every new platform.
class VORELLE_EXPORT IBVXProcessingDelegate
{
public:
    // Applies the dynamic correction in place; true when the delegate did the work. The tables
    // are the global record, the 16 x 16 grid records and the weight map of the analysis.
    virtual bool applyDynamic(void *pixels, bool is16, bool blueFirst, bool hasAlpha, int width, int height,
                              int stride, const int *global, const int *grid, const int *weights,
                              int strength, int whiteBalanceStrength) = 0;

protected:
    ~IBVXProcessingDelegate() = default;
};
