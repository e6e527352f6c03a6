#pragma once

// The master strength of a whole correction, the editor's slider maxima, the test for
// corrections that need the image's faces, and the usage ranges of slider values.

#include <string>

#include "params/bvxparams.h"
#include "vorelle_export.h"

// The master-strength record: the correction as the user set it, the master slider (0 to 200,
// 100 neutral) and the shift of the slider's neutral point (-100 to 100).
struct VORELLE_EXPORT UberSettings
{
    BVXParams base = {};
    int strength = 100;
    int offset = 0;
};

// Equal bases (the parameter comparison of bvxfunctions.h), strengths and offsets.
VORELLE_EXPORT bool operator==(const UberSettings &a, const UberSettings &b);
inline bool operator!=(const UberSettings &a, const UberSettings &b)
{
    return !(a == b);
}

// The slider maximum of a parameter by its slider name; 100 for any other name.
VORELLE_EXPORT float paramMax(const char *name);
// One value blended towards `max` (strength above 0) or `min` (below), strength clamped to +-100.
VORELLE_EXPORT float uber(float value, float min, float max, int strength);
// The effective master strength (0 to 200, 100 neutral) of a slider value whose neutral point is
// shifted by `offset`.
VORELLE_EXPORT int uberWithOffset(int uber, int offset);
// Writes to `out` the base record of `settings` scaled by its master strength.
VORELLE_EXPORT void uberParams(BVXParams *out, const UberSettings &settings);
// Whether a correction that works on detected faces is in effect.
VORELLE_EXPORT bool dependsOnFacelist(const BVXParams *p);
// "off", "1-32", "33-66", "67-99" or "100": the usage range of a slider value.
VORELLE_EXPORT std::string getBucketFromValue(float value, bool enabled, float max);
