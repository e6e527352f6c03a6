/*
 * Builds a 256-entry 8-bit tone curve from the finishing settings of a parameter record. Each
 * enabled flag and its value is copied into a FinishingValues, and finishingCurve fills the buffer
 * from those values and highlightParameter. The buffer comes from malloc, so the caller releases
 * it with free.
 */
#include "curves.h"

#include "finishingvalues.h"
#include "params/bvxparams.h"

#include <cstdlib>

// Both unnamed int arguments are ignored. Returns nullptr only when the allocation fails.
uint8_t *allocFinishing1DLut8(const BVXParams *params, int, int, int highlightParameter)
{
    auto *curve = static_cast<uint8_t *>(std::malloc(256));
    if (!curve)
        return nullptr;
    // With null params every switch stays off and every value stays 0, so the curve is built from
    // the defaults alone.
    FinishingValues v;
    if (params) {
        // The group switch counts only when the field is exactly 1. Every other switch takes any
        // non-zero value as on.
        v.groupOn = params->bGroupFinishing == 1;
        v.exposureOn = params->bFinishExposure, v.exposure = params->iFinishExposure;
        v.contrastOn = params->bFinishContrast, v.contrast = params->iFinishContrast;
        v.shadowsOn = params->bFinishShadows, v.shadows = params->iFinishShadows;
        v.blacksOn = params->bFinishBlacks, v.blacks = params->iFinishBlacks;
        v.whitesOn = params->bFinishWhites, v.whites = params->iFinishWhites;
        v.highlightsOn = params->bFinishHighlights, v.highlights = params->iFinishHighlights;
        v.positiveContrastOn = params->bFinishPositiveContrast,
        v.positiveContrast = params->iFinishPositiveContrast;
    }
    finishingCurve(v, highlightParameter, curve);
    return curve;
}
