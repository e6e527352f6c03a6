/*
 * Turns one master-strength slider into a scaled copy of a correction record. uberWithOffset maps
 * the slider and its shifted neutral point onto 0 to 200, with 100 as neutral. uberParams blends
 * each strength-like field of the base record towards 0 below neutral and towards its slider
 * maximum from paramMax above it, while the noise fields move towards fixed ends. The file also
 * holds a one-value blend (uber), the test for face-dependent corrections and the usage-range
 * labels for slider values.
 */
#include "params/masterstrength.h"

#include <cstdint>
#include <cstring>

#include "environment/environment.h"
#include "params/bvxfieldrules.h"
#include "params/bvxfunctions.h"

using bvxfields::truncatedToInt;

namespace {

// Limits a strength offset to -100..100, so the blends below never pass their end points: at -100
// a value reaches 0 (or min), and at 100 it reaches max.
int clampStrength(int v)
{
    return v < -100 ? -100 : (v > 100 ? 100 : v);
}

// The master-strength rule for one value: towards 0 at or below neutral, towards `max` above.
float scaled(float v, float max, int f, int s)
{
    const float fs = static_cast<float>(s);
    // f is the effective strength with 100 as neutral, and s is its clamped offset. With f = 50, s
    // = -50 and v = 40 the result is 40 * 50 / 100 = 20. With f = 150, s = 50, v = 40 and max =
    // 100 it is 40 + 60 * 0.5 = 70.
    if (f <= 100)
        return v * (fs + 100.0f) / 100.0f;
    return v + (max - v) * fs / 100.0f;
}

} // namespace

// Linear search by exact name with strcmp; a null or unlisted name yields 100.
float paramMax(const char *name)
{
    if (!name)
        return 100.0f;
    struct Max
    {
        const char *name;
        float max;
    };
    static const Max table[] = {
        {"iStrength", 150.0f},     {"iTCC", 200.0f},         {"fTintScale", 1.5f},
        {"iNoiseSensitivity", 6},  {"fSkinToneScale", 1.0f}, {"fContrast", 1.0f},
        {"shrp_scal_1", 2.0f},     {"iBlackEnhance", 25.0f}, {"iFinishPositiveContrast", 200.0f},
        {"iLocalContrast", 50.0f}, {"iSkinDepth", 200.0f},
    };
    for (const Max &m : table) {
        if (std::strcmp(name, m.name) == 0)
            return m.max;
    }
    return 100.0f;
}

// The branch tests the raw strength but blends with the clamped one. With value 40, min 0 and max
// 100, strength 50 gives 70 and strength -50 gives 20. Strength 0 takes the lower formula and
// returns 40 unchanged.
float uber(float value, float min, float max, int strength)
{
    const float s = static_cast<float>(clampStrength(strength));
    if (strength > 0)
        return value + (max - value) * s / 100.0f;
    return min + (value - min) * (s + 100.0f) / 100.0f;
}

// Makes 100 + offset the neutral 100: [0, 100 + o] is stretched onto [0, 100] and [100 + o, 200]
// onto [100, 200]. With offset 20, slider 150 gives 30 * 100 / 80 = 37 (integer division) plus 100
// = 137. Slider 60 gives 6000 / 120 - 100 + 100 = 50, and slider 120 gives exactly 100.
int uberWithOffset(int uber, int offset)
{
    // The neutral point stays strictly inside the slider, so neither part has zero length.
    const int64_t o = offset < -99 ? -99 : (offset > 99 ? 99 : offset);
    // 64-bit arithmetic keeps u * 100 from overflowing for large slider values; the result is
    // clamped back into int range at the end.
    const int64_t u = uber;
    int64_t r;
    if (u - 100 > o)
        r = ((u - 100 - o) * 100) / (100 - o);
    else
        r = (u * 100) / (o + 100) - 100;
    r += 100;
    return r < INT32_MIN ? INT32_MIN : (r > INT32_MAX ? INT32_MAX : static_cast<int>(r));
}

// A null out does nothing.
void uberParams(BVXParams *out, const UberSettings &settings)
{
    if (!out)
        return;
    const BVXParams &base = settings.base;
    const int f = uberWithOffset(settings.strength, settings.offset);
    const int d = f - 100;
    const int s = clampStrength(d);
    // The whole base record is copied first, so every field not scaled below keeps its base value.
    // memmove also tolerates out pointing at settings.base.
    std::memmove(static_cast<void *>(out), &base, sizeof(BVXParams));
    // At the neutral point the record is the base record exactly (floats are not passed through a
    // multiplication and division by 100).
    if (d == 0)
        return;
    // Once the record is scaled, ASS is switched off wherever the tone group and exposure are both
    // on.
    if (base.bGroupTone && base.exposureOn)
        out->ASSOn = false;

    const auto scaleF = [f, s](float v, const char *name) { return scaled(v, paramMax(name), f, s); };
    const auto scaleI = [f, s](int32_t v, float max) {
        return truncatedToInt(scaled(static_cast<float>(v), max, f, s));
    };

    out->tintScale = scaleF(base.tintScale, "fTintScale");
    out->TCC = scaleI(base.TCC, paramMax("iTCC"));
    out->strength = scaleI(base.strength, paramMax("iStrength"));
    out->contrast = scaleF(base.contrast, "fContrast");
    out->shrp_scal_1 = scaleF(base.shrp_scal_1, "shrp_scal_1");
    out->skinToneScale = scaleF(base.skinToneScale, "fSkinToneScale");

    // Noise strength runs towards -30 below neutral and towards 30 above it. For example, n = 0 at
    // f = 50 gives 30 * 0.5 - 30 = -15.
    const float fs = static_cast<float>(s);
    const float n = static_cast<float>(base.noiseStrength);
    if (f <= 100)
        out->noiseStrength = truncatedToInt((n + 30.0f) * (fs + 100.0f) / 100.0f - 30.0f);
    else
        out->noiseStrength = truncatedToInt(n + (30.0f - n) * fs / 100.0f);

    // Noise detail moves the other way, with m = clamp(100 - f): towards -5 as f rises and towards
    // 5 as it falls. For example, x = 1 at f = 150 gives m = -50, so 6 * 0.5 - 5 = -2.
    const float m = static_cast<float>(clampStrength(100 - f));
    const float x = static_cast<float>(base.noiseDetail);
    if (f >= 100)
        out->noiseDetail = truncatedToInt((x + 5.0f) * (m + 100.0f) / 100.0f - 5.0f);
    else
        out->noiseDetail = truncatedToInt(x + (5.0f - x) * m / 100.0f);

    // Skin depth and the twelve face levels are scaled only when the environment check is false.
    // The member-pointer array lets one loop scale every level with maximum 100.
    if (!Environment::isVorelle()) {
        out->skinDepth = scaleI(base.skinDepth, paramMax("iSkinDepth"));
        int32_t BVXParams::*const faceLevels[] = {
            &BVXParams::fbSmooth,     &BVXParams::fbTeeth,      &BVXParams::fbFaceSlim,
            &BVXParams::fbEyeEnhance, &BVXParams::fbEyeEnlarge, &BVXParams::fbEyeCircles,
            &BVXParams::fbCatchlight, &BVXParams::fbBlemish,    &BVXParams::fbDeflash,
            &BVXParams::fbSkinToning, &BVXParams::fbBlush,      &BVXParams::fbLipSharp};
        for (int32_t BVXParams::*level : faceLevels)
            out->*level = scaleI(base.*level, 100.0f);
    }

    out->iBlackEnhance = scaleI(base.iBlackEnhance, 25.0f);
    out->iHighlightPreservation = scaleI(base.iHighlightPreservation, 100.0f);
    out->iFidelity = scaleI(base.iFidelity, 100.0f);
    out->iLightDiffusion = scaleI(base.iLightDiffusion, 100.0f);
    out->iBuiltinInLutSky = scaleI(base.iBuiltinInLutSky, 100.0f);
    out->iBuiltinInLutFoliageGreen = scaleI(base.iBuiltinInLutFoliageGreen, 100.0f);
    out->iBuiltinInLutFoliageBrown = scaleI(base.iBuiltinInLutFoliageBrown, 100.0f);
    out->iFinishPositiveContrast = scaleI(base.iFinishPositiveContrast, 200.0f);
    out->iLocalContrast = scaleI(base.iLocalContrast, 50.0f);
}

// Each face correction counts only when its group switch, its own switch and a level above 0 are
// all set. The five makeup items need only their switch and level. A null record gives false.
bool dependsOnFacelist(const BVXParams *p)
{
    if (!p)
        return false;
    if (p->bGroupSkin && p->fbSmoothOn && p->fbSmooth > 0)
        return true;
    if (p->bGroupMakeup && ((p->fbSkinToningOn && p->fbSkinToning > 0) || (p->fbBlushOn && p->fbBlush > 0)))
        return true;
    if (p->bGroupFace && ((p->fbLipSharpOn && p->fbLipSharp > 0) || (p->fbTeethOn && p->fbTeeth > 0) ||
                          (p->fbFaceSlimOn && p->fbFaceSlim > 0)))
        return true;
    if (p->bGroupEyes &&
        ((p->fbEyeEnhanceOn && p->fbEyeEnhance > 0) || (p->fbEyeEnlargeOn && p->fbEyeEnlarge > 0) ||
         (p->fbEyeCirclesOn && p->fbEyeCircles > 0) || (p->fbCatchlightOn && p->fbCatchlight > 0)))
        return true;
    if (p->bGroupSkin && ((p->fbBlemishOn && p->fbBlemish > 0) || (p->fbDeflashOn && p->fbDeflash > 0)))
        return true;
    return (p->bMascara && p->iMascara > 0) || (p->bEyeshadow && p->iEyeshadow > 0) ||
           (p->bEyeliner && p->iEyeliner > 0) || (p->bLipstick && p->iLipstick > 0) ||
           (p->bLipliner && p->iLipliner > 0);
}

std::string getBucketFromValue(float value, bool enabled, float max)
{
    if (!enabled || value == 0.0f)
        return "off";
    // A slider without range: any value that is not 0 is at its maximum.
    if (max == 0.0f)
        return "100";
    // For example, value 50 with max 150 gives a float ratio just above 0.33 in double, so the
    // result is "33-66". A negative ratio falls into "1-32", and a ratio of 1 or more gives "100".
    const float r = value / max;
    const double rd = r;
    if (rd < 0.33)
        return "1-32";
    if (rd < 0.67)
        return "33-66";
    if (rd < 1.0)
        return "67-99";
    return "100";
}

bool operator==(const UberSettings &a, const UberSettings &b)
{
    return a.base == b.base && a.strength == b.strength && a.offset == b.offset;
}
