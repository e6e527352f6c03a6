/*
 * Builds the starting values of the correction record, the raw record, the detector, mask and
 * crop, and fills the process-wide default records. Both editions start from commonDefaults, which
 * zeroes the whole record and sets the shared values. Each edition then overwrites its own fields
 * and derives the selective-colour ramps from a writable hue table through ramp.
 * initializeDefaultParams and rangefeather2ramp check Environment::isVorelle() at call time, while
 * initDefaultRecords and initializeDefaultVorelleParams use one fixed edition. Edits to the hue
 * tables affect every default built from them until resetHueRangeCenters copies the starting
 * tables back.
 */
#include "params/bvxdefaults.h"

#include <cstring>
#include <mutex>

#include "environment/environment.h"
#include "params/bvxfunctions.h"

namespace BVX {

BVXParams DEFAULT_PARAMS = {};
QSharedPointer<BVXRAWParams> DEFAULT_RAW_PARAMS;

namespace {
// Private copies of the starting centres that are never written, so resetHueRangeCenters still has
// a source after the exported tables have been edited.
const int kInitialHueRangeCenters[HUE_RANGE_COUNT] = {0, 20, 60, 120, 180, 240, 280, 320};
const int kInitialVorelleHueRangeCenters[VORELLE_HUE_RANGE_COUNT] = {0, 60, 120, 180, 240, 300};
} // namespace

int kHueRangeCenters[HUE_RANGE_COUNT] = {0, 20, 60, 120, 180, 240, 280, 320};
int kVorelleHueRangeCenters[VORELLE_HUE_RANGE_COUNT] = {0, 60, 120, 180, 240, 300};

void resetHueRangeCenters()
{
    std::memcpy(kHueRangeCenters, kInitialHueRangeCenters, sizeof(kHueRangeCenters));
    std::memcpy(kVorelleHueRangeCenters, kInitialVorelleHueRangeCenters, sizeof(kVorelleHueRangeCenters));
}

namespace {

// Derives the four ramp points of one entry from its hue centre. The ramp starts feather plus half
// the range (rounded up) below the centre, rises over feather degrees, stays full over range
// degrees and falls over feather degrees, each point taken modulo 360. Example: centre 60, range
// 15, feather 15 gives r 37, a 52, m 67, p 82, while centre 0 wraps to 337, 352, 7, 22.
void ramp(const int *table, int count, int *r, int *a, int *m, int *p, int index, int range, int feather)
{
    // A negative index is clamped to the first centre and one past the end to the last, so every
    // index reads inside the table.
    if (index < 0)
        index = 0;
    const int c = table[index < count ? index : count - 1];
    // Adding 360 before the modulo keeps the start in 0..359 when it lies below 0 degrees, as for
    // centre 0 (0 - 23 + 360 gives 337).
    const int rr = (c - (feather + (range + 1) / 2) + 360) % 360;
    const int aa = (feather + rr + 360) % 360;
    const int mm = (range + 360 + aa) % 360;
    const int pp = (range + 360 + 2 * feather + rr) % 360;
    // Each output pointer may be null, and only the non-null ones are written.
    if (r)
        *r = rr;
    if (a)
        *a = aa;
    if (m)
        *m = mm;
    if (p)
        *p = pp;
}

// Ramp points of `entries` entries of both selective-colour tables; the black-and-white table
// takes saturation -100.
void fillSelectiveColor(BVXParams *p, const int *table, int count, int entries, int range, int feather)
{
    // The Vorelle call fills only six entries, so entries 6 and 7 of both tables keep the zero
    // written by commonDefaults.
    for (int i = 0; i < entries; ++i) {
        BVXP_SELECTIVECOLOR &c = p->selectiveColor[i];
        ramp(table, count, &c.r, &c.a, &c.m, &c.p, i, range, feather);
        c.H = c.S = c.L = 0;
        BVXP_SELECTIVECOLOR &bw = p->selectiveColor2[i];
        // The black-and-white entry copies the colour entry's ramp and its zero H and L, and
        // differs only in S.
        bw = c;
        bw.S = -100;
    }
}

// Values shared by both editions.
void commonDefaults(BVXParams *p)
{
    // Clears every byte, padding included, so any field not named below starts at zero, false or
    // the zero identifier.
    std::memset(static_cast<void *>(p), 0, sizeof(BVXParams));
    p->ASSOn = true;
    p->tintMethod = TINTCORRECT_DEFAULT;
    p->exposureOn = true;
    p->governor = 50;
    p->strength = 100;
    p->contrastOn = true;
    p->sharpenOn = true;
    p->noiseRemovalOn = true;
    p->iNoiseSensitivity = -1;
    p->redEyeOn = 1;
    p->bvOpacity = 100;
    p->skinDepth = 100;
    p->fbSmoothOn = true;
    p->fbSmoothMode = 1;
    p->fbEyeEnhance = 50;
    p->fbCatchlightMode = 1;
    p->fbSmoothType = 1;
    p->fbSkinToningMode = 1;
    p->fbSkinToningType = 2;
    p->fbBlush = 50;
    p->fbLipSharpType = 1;
    p->iDynamicRangeMode = 1;
    p->iOutLUTstrength = 100;
    p->iBlackEnhance = 12;
    p->iMascara = p->iEyeshadow = p->iEyeliner = p->iLipstick = p->iLipliner = 50;
    p->iMascaraOption1 = p->iMascaraOption2 = p->iEyeshadowOption = p->iEyelinerOption = 1;
    p->colorEyeshadow1 = 0xFFFACBAC;
    p->colorEyeshadow2 = 0xFFFF8284;
    p->colorEyeshadow3 = 0xFF401F1A;
    p->colorLipstick = 0xFFFF5655;
    p->colorLipliner = 0xFF960000;
    p->bFAE = true;
    p->iBuiltinOutLutVibrancy = 10;
    p->iNeutralDensity = 70;
    // Fixed identifiers of the built-in foliage LUTs, converted from their text form by
    // guidFromString.
    p->guidBuiltinInlutFoliageGreen = guidFromString("7215dd55be396c262099798f7d37f084");
    p->iBuiltinInLutFoliageGreen = 10;
    p->guidBuiltinInlutFoliageBrown = guidFromString("a5dc5b180d3e730407cdf780dd7e3a8c");
    p->iBuiltinInLutFoliageBrown = 10;
    p->bgm_iBG = 90;
    p->bgm_iFG = 20;
    p->bgm_iTolerance = 8;
    p->bgm_iMaskParam1 = 32;
    p->bgm_iMaskParam2 = 100;
    p->iHighlightPreservation = 50;
    p->fSharpenRadius = 1.0f;
    // The record is stamped with the running engine version from Environment; operator== never
    // compares this field.
    p->iVersion = Environment::bvversion();
    p->dp2_fGamma = 1.0f;
    p->iPortraitLightFeather = 25;
    p->inLUT = p->outLUT = p->guidBuiltinInlutSky = zeroGuid();
}

// The standard edition's defaults, with the ramps taken from the standard hue table.
void standardDefaults(BVXParams *p)
{
    commonDefaults(p);
    p->tintScale = 0.0f;
    p->contrast = 0.5f;
    p->shrp_scal_1 = 0.5f;
    p->skinToneScale = 1.0f;
    p->contrastMode = 0;
    p->skinDepthBias = BIAS_AVERAGE_PREFERENCE;
    p->fbSmooth = 50;
    p->fbTeeth = 50;
    p->fbFaceSlim = 50;
    p->fbEyeEnlarge = 50;
    p->fbEyeCircles = 50;
    p->fbCatchlight = 50;
    p->fbBlemish = 50;
    p->fbDeflash = 50;
    p->fbSkinToning = 50;
    p->fbLipSharp = 50;
    p->iInLUTstrength = 100;
    p->colorSkinToning = 0xFFF5BCA9;
    p->colorBlush = 0xFFFD7171;
    p->iBuiltinInLutSky = 50;
    p->iLightDiffusion = 50;
    p->iFidelity = 50;
    p->iLocalContrast = 20;
    p->iDynamic = 80;
    p->iDynamicWB = 100;
    p->iDarkSkin = 0;
    p->iSkintoneAutoStrength = 0;
    // Eight standard entries with a 15-degree range and 15-degree feathers, read from the current
    // and possibly edited standard table.
    fillSelectiveColor(p, kHueRangeCenters, HUE_RANGE_COUNT, BVX_SELECTIVECOLOR_COUNT, 15, 15);
}

} // namespace

void rangefeather2ramp(int *r, int *a, int *m, int *p, int colorIndex, int range, int feather)
{
    // The edition is read on every call, so switching editions changes which table later ramps
    // use.
    if (Environment::isVorelle())
        ramp(kVorelleHueRangeCenters, VORELLE_HUE_RANGE_COUNT, r, a, m, p, colorIndex, range, feather);
    else
        ramp(kHueRangeCenters, HUE_RANGE_COUNT, r, a, m, p, colorIndex, range, feather);
}

void initializeDefaultParams(BVXParams *p)
{
    if (!p)
        return;
    // Vorelle records take their own path, which runs commonDefaults itself.
    if (Environment::isVorelle()) {
        initializeDefaultVorelleParams(p);
        return;
    }
    standardDefaults(p);
}

void initializeDefaultVorelleParams(BVXParams *p)
{
    if (!p)
        return;
    commonDefaults(p);
    p->tintScale = 0.375f;
    p->contrast = 0.2f;
    p->shrp_scal_1 = 0.4f;
    p->skinToneScale = 0.4f;
    p->contrastMode = 1;
    p->skinDepthBias = BIAS_AUTO;
    p->fbSmooth = 25;
    p->fbTeeth = 25;
    p->fbFaceSlim = 25;
    p->fbEyeEnlarge = 5;
    p->fbEyeCircles = 35;
    p->fbCatchlight = 35;
    p->fbBlemish = 25;
    p->fbDeflash = 25;
    p->fbSkinToning = 25;
    p->fbLipSharp = 25;
    p->iInLUTstrength = 50;
    p->colorSkinToning = 0xFF7D4040;
    p->colorBlush = 0xFF7D4040;
    p->iBuiltinInLutSky = 0;
    p->iLightDiffusion = 10;
    p->iFidelity = 15;
    p->iLocalContrast = 10;
    p->iDynamic = 50;
    p->iDynamicWB = 50;
    p->iDarkSkin = 20;
    p->iSkintoneAutoStrength = 20;
    // The Vorelle hue table whatever edition is set, so these are the Vorelle defaults in any edition.
    fillSelectiveColor(p, kVorelleHueRangeCenters, VORELLE_HUE_RANGE_COUNT, VORELLE_HUE_RANGE_COUNT, 30, 30);
}

void initializeEmptyParams(BVXParams *p)
{
    if (!p)
        return;
    // Unlike commonDefaults, this leaves every switch and group byte off and does not read the hue
    // tables.
    std::memset(static_cast<void *>(p), 0, sizeof(BVXParams));
    p->bvOpacity = 100;
}

BVXParams *defaultParams()
{
    // The record is value-initialized and then fully overwritten; the caller owns it and must
    // delete it.
    BVXParams *p = new BVXParams();
    initializeDefaultParams(p);
    return p;
}

void initializeDefaultRawParams(QSharedPointer<BVXRAWParams> raw)
{
    // The pointer is passed by value but shares the caller's object, so the writes reach the
    // caller; a null pointer is ignored.
    if (!raw)
        return;
    raw->bUseRawParams = false;
    raw->bRawOption = true;
    raw->dRawValue = 0;
    raw->bExposure = true;
    raw->fExposure = 0;
    raw->bRawSwitchA = true;
    raw->iRawValueA = 0;
    raw->iRawValueB = 25;
    raw->bRawSwitchC = true;
    raw->dRawValueC = 0;
    raw->dRawValueD = 0.25;
    raw->iRawValueE = 0;
    raw->iRawValueF = 3;
    raw->bWhiteBalance = true;
    raw->iWhiteBalanceMode = 0;
    raw->iGammaMode = 1;
    raw->iWhiteBalanceA = 0;
    raw->iWhiteBalanceB = 0;
    raw->iWhiteBalanceC = 0;
    raw->iWhiteBalanceTemperature = 6500;
    raw->iOutputBits = 0;
    raw->bRawOption2 = false;
}

QSharedPointer<BVXRAWParams> defaultRawParams()
{
    QSharedPointer<BVXRAWParams> raw(new BVXRAWParams());
    initializeDefaultRawParams(raw);
    return raw;
}

BVXDetector *defaultDetector()
{
    return new BVXDetector();
}

void resetDetector(BVXDetector *d, bool doBackgroundDetection)
{
    if (!d)
        return;
    // isDarkSkin is saved before the clear and written back afterwards, so it survives whether or
    // not it lies in the cleared range.
    const bool darkSkin = d->isDarkSkin;
    // Clears only the bytes before sceneLabel; sceneLabel and every field after it keep their
    // values.
    std::memset(static_cast<void *>(d), 0, offsetof(BVXDetector, sceneLabel));
    d->isDarkSkin = darkSkin;
    d->bDoBGDetection = doBackgroundDetection;
}

BVXMask defaultMask(float feather)
{
    // Brace initialization zeroes every field not set below.
    BVXMask mask = {};
    mask.type = MASK_NONE;
    mask.centerX = 0.5f;
    mask.centerY = 0.5f;
    mask.feather = feather;
    return mask;
}

BVXCropSettings defaultCrop()
{
    BVXCropSettings crop = {};
    crop.crop_center_x = 0.5f;
    crop.crop_center_y = 0.5f;
    crop.crop_w = 1.0f;
    crop.crop_h = 1.0f;
    return crop;
}

void initDefaultRecords()
{
    // std::call_once runs the lambda on the first call only. Concurrent first callers wait for it
    // to finish, and if it throws, a later call runs it again.
    static std::once_flag once;
    std::call_once(once, [] {
        // This calls standardDefaults rather than initializeDefaultParams, so the stored record
        // holds the standard edition's values even when the Vorelle edition is set.
        standardDefaults(&DEFAULT_PARAMS);
        DEFAULT_RAW_PARAMS = defaultRawParams();
    });
}

} // namespace BVX
