/*
 * Keeps a working copy of one correction record and a stack of such layers. Most per-field work in
 * ParametersBV is generated from the VOR_BVXPARAMS_FIELDS list, whose working column marks each
 * field as skipped (No), held as in the record (Same) or held as a 0/1 switch (Int). FromBVXParams
 * takes fields in through gates built from the record's switches, ToBVXParams writes them back
 * with every group switched on, and IsEqual compares them under rules tied to ASSOn and dp2_bAuto.
 * A ParametersBV stays fresh, and unequal to everything, from SetToDefault until CopyParams.
 * ParametersBVStack owns the layers, their masks, a crop and a copy of the detected faces, and
 * reports which processing stages the stack needs.
 */
#include "params/parametersbv.h"

#include <cstring>
#include <utility>

#include "params/bvxdefaults.h"
#include "params/bvxfieldrules.h"
#include "params/bvxfunctions.h"

using namespace bvxfields;

namespace {

// Records older than this gate the skin-tone switches by the Skin and Tone groups.
const int kSkintoneGroupVersion = 6;

// A gate decides whether a record's field is taken in or cleared. Always opens it, group gates
// read the byte of their group, the named gates combine a group switch with a feature switch, and
// any other gate stays shut. For TCCPos, a TCC of -3 shuts the gate even with the colour group and
// TCCOn set.
bool gateOpen(Gate gate, const BVXParams &r)
{
    if (gate == Gate::Always)
        return true;
    if (isGroupGate(gate))
        return groupByte(r, groupOf(gate));
    switch (gate) {
    case Gate::TCCPos:
        return r.bGroupColor && r.TCCOn && r.TCC >= 0;
    // Records with iVersion below 6 use the older Skin or Tone group switch; from 6 on, both of
    // these gates follow bGroupSkintone.
    case Gate::SkinVer:
        return r.iVersion < kSkintoneGroupVersion ? r.bGroupSkin : r.bGroupSkintone;
    case Gate::DepthVer:
        return r.iVersion < kSkintoneGroupVersion ? r.bGroupTone : r.bGroupSkintone;
    case Gate::RedEye:
        return r.bGroupEyes && r.redEyeOn == 1;
    case Gate::InLut:
        return r.bGroupPreprocess && r.binLUT;
    case Gate::OutLut:
        return r.bGroupLooks && r.boutLUT;
    case Gate::StLevels:
        return r.bGroupSkintone && r.bSkintone;
    default:
        return false;
    }
}

// The rule reads ASSOn and dp2_bAuto from self, never from the other record. XAss fields matter
// only while ASSOn is on, XNoAss fields only while it is off, and XNoDp2 fields only while
// dp2_bAuto is off. A value outside the four rules counts as unequal.
template <typename T>
bool workingFieldMatches(WorkingCmp rule, const ParametersBV &self, const T &a, const T &b)
{
    switch (rule) {
    case WorkingCmp::Eq:
        return same(a, b);
    case WorkingCmp::XAss:
        return self.ASSOn == 0 || same(a, b);
    case WorkingCmp::XNoAss:
        return self.ASSOn != 0 || same(a, b);
    case WorkingCmp::XNoDp2:
        return self.dp2_bAuto || same(a, b);
    }
    return false;
}

} // namespace

// SetToDefault sets isFresh as well, so a new object stays fresh until CopyParams.
ParametersBV::ParametersBV()
{
    isFresh = true;
    SetToDefault();
}

// A null source leaves a fresh default object.
ParametersBV::ParametersBV(const ParametersBV *source)
{
    SetToDefault();
    if (source)
        CopyParams(source);
}

// The field list clears Same fields with clear() and sets Int switches to 0, leaving No fields
// alone. The LUT contexts are then nulled, and the defaults below are written over that zeroed
// state.
void ParametersBV::SetToDefault()
{
    isFresh = true;
#define VOR_CLEAR_No(name)
#define VOR_CLEAR_Same(name) clear(name);
#define VOR_CLEAR_Int(name) name = 0;
#define VOR_CLEAR(type, name, offset, size, cmp, grp, working, ...) VOR_CLEAR_##working(name)
    VOR_BVXPARAMS_FIELDS(VOR_CLEAR)
#undef VOR_CLEAR
#undef VOR_CLEAR_No
#undef VOR_CLEAR_Same
#undef VOR_CLEAR_Int
    for (AVFilterContext *&context : lutContexts)
        context = nullptr;

    tintMethod = 1;
    tintScale = shrp_scal_1 = skinToneScale = fSharpenRadius = dp2_fGamma = 1.0f;
    TCCOn = exposureOn = contrastOn = sharpenOn = skinToneCorrectionOn = noiseRemovalOn = redEyeOn = 1;
    TCC = 5;
    aggressive = 1;
    governor = bvOpacity = iOutLUTstrength = iInLUTstrength = bgm_iBG = bgm_iMaskParam2 = iDynamicWB = 100;
    iNoiseSensitivity = -1;
    skinDepth = fbSmooth = fbTeeth = fbFaceSlim = fbEyeEnhance = fbEyeEnlarge = fbEyeCircles = fbCatchlight =
        50;
    fbBlemish = fbDeflash = iMascara = iEyeshadow = iEyeliner = iLipstick = iLipliner = 50;
    skinDepthBias = fbSmoothType = fbSkinToningType = 2;
    fbCatchlightMode = fbLipSharpType = iMascaraOption1 = iMascaraOption2 = iEyeshadowOption =
        iEyelinerOption = 1;
    fbSkinToning = fbBlush = fbLipSharp = 20;
    colorEyeshadow1 = 0xFFFACBAC;
    colorEyeshadow2 = 0xFFFF8284;
    colorEyeshadow3 = 0xFF401F1A;
    colorLipstick = 0xFFFF5655;
    colorLipliner = 0xFF960000;
    colorSkinToning = 0xFFF5BCA9;
    colorBlush = 0xFFFD7171;
    iBlackEnhance = 12;
    bgm_iMaskParam1 = 32;
}

// Resets to defaults with the seven main correction switches off. The dynamic, dark-skin,
// skin-tone strength and portrait-light settings are kept across the reset. skipFaceBeautification
// is left false, so doFB depends on the face levels alone.
void ParametersBV::SetToDummy()
{
    const bool keptDynamic = bDynamic;
    const int32_t keptDynamicLevel = iDynamic, keptDynamicWB = iDynamicWB;
    const bool keptDarkSkin = bDarkSkin;
    const int32_t keptDarkSkinLevel = iDarkSkin;
    const int32_t keptLut = iSkintoneStrengthLut, keptExposure = iSkintoneStrengthExposure;
    const bool keptPortrait = bPortraitLight;
    const int32_t keptPortraitLevel = iPortraitLight, keptDepth = iPortraitLightDepth,
                  keptFeather = iPortraitLightFeather;

    // SetToDefault overwrites the saved fields, so they are read before it and written back after
    // it.
    SetToDefault();
    TCCOn = exposureOn = contrastOn = sharpenOn = skinToneCorrectionOn = noiseRemovalOn = redEyeOn = 0;
    skipFaceBeautification = false;

    bDynamic = keptDynamic;
    iDynamic = keptDynamicLevel;
    iDynamicWB = keptDynamicWB;
    bDarkSkin = keptDarkSkin;
    iDarkSkin = keptDarkSkinLevel;
    iSkintoneStrengthLut = keptLut;
    iSkintoneStrengthExposure = keptExposure;
    bPortraitLight = keptPortrait;
    iPortraitLight = keptPortraitLevel;
    iPortraitLightDepth = keptDepth;
    iPortraitLightFeather = keptFeather;
}

// The assignment also copies the source's isFresh, which is then cleared, so after any non-null
// source IsEqual can report equality. A self-copy skips the assignment but still clears isFresh.
void ParametersBV::CopyParams(const ParametersBV *source)
{
    if (!source)
        return;
    if (source != this)
        *this = *source;
    isFresh = false;
}

// A fresh object is unequal to everything, including an identical one. Fields marked No are
// skipped; Same and Int fields go through workingFieldMatches with each field's rule.
bool ParametersBV::IsEqual(const ParametersBV *other) const
{
    if (isFresh || !other)
        return false;
#define VOR_EQUAL_No(name, rule)
#define VOR_EQUAL_Same(name, rule)                                                                           \
    if (!workingFieldMatches(WorkingCmp::rule, *this, name, other->name))                                    \
        return false;
#define VOR_EQUAL_Int VOR_EQUAL_Same
#define VOR_EQUAL(type, name, offset, size, cmp, grp, working, gate, rule) VOR_EQUAL_##working(name, rule)
    VOR_BVXPARAMS_FIELDS(VOR_EQUAL)
#undef VOR_EQUAL
#undef VOR_EQUAL_No
#undef VOR_EQUAL_Same
#undef VOR_EQUAL_Int
    return true;
}

// A null record leaves this object unchanged. A Same field is assigned when its gate is open and
// cleared otherwise. An Int switch becomes 1 only when its gate is open and the record's value is
// nonzero, so any nonzero value reads as 1.
void ParametersBV::FromBVXParams(const BVXParams *record)
{
    if (!record)
        return;
    const BVXParams &r = *record;
#define VOR_FROM_No(name, gate)
#define VOR_FROM_Same(name, gate)                                                                            \
    if (gateOpen(Gate::gate, r))                                                                             \
        assign(name, r.name);                                                                                \
    else                                                                                                     \
        clear(name);
#define VOR_FROM_Int(name, gate) name = (gateOpen(Gate::gate, r) && r.name) ? 1 : 0;
#define VOR_FROM(type, name, offset, size, cmp, grp, working, gate, ...) VOR_FROM_##working(name, gate)
    VOR_BVXPARAMS_FIELDS(VOR_FROM)
#undef VOR_FROM
#undef VOR_FROM_No
#undef VOR_FROM_Same
#undef VOR_FROM_Int
}

// Int switches are written as true only for the value 1, so a switch holding 2 is written as
// false. Fields marked No are left as they are in the record.
void ParametersBV::ToBVXParams(BVXParams *record) const
{
    if (!record)
        return;
    BVXParams &r = *record;
#define VOR_TO_No(name)
#define VOR_TO_Same(name) assign(r.name, name);
#define VOR_TO_Int(name) r.name = (name == 1);
#define VOR_TO(type, name, offset, size, cmp, grp, working, ...) VOR_TO_##working(name)
    VOR_BVXPARAMS_FIELDS(VOR_TO)
#undef VOR_TO
#undef VOR_TO_No
#undef VOR_TO_Same
#undef VOR_TO_Int
    r.binLUT = inLUT != ::zeroGuid();
    r.boutLUT = outLUT != ::zeroGuid();
    r.bGroupTone = r.bGroupColor = r.bGroupDetails = r.bGroupFace = r.bGroupEyes = r.bGroupSkin = true;
    r.bGroupMakeup = r.bGroupLooks = r.bGroupPreprocess = r.bGroupQuickCorrect = r.bGroupFinishing = true;
    r.bSkintoneAuto = false;
    r.iSkintoneAutoStrength = 0;
}

// skipFaceBeautification overrides everything. Otherwise any face or makeup effect with its switch
// on and a level above 0 counts; unlike dependsOnFacelist, no group switch is checked.
bool ParametersBV::doFB() const
{
    if (skipFaceBeautification)
        return false;
    return (fbSmoothOn && fbSmooth > 0) || (fbSkinToningOn && fbSkinToning > 0) ||
           (fbBlushOn && fbBlush > 0) || (fbLipSharpOn && fbLipSharp > 0) || (fbTeethOn && fbTeeth > 0) ||
           (fbFaceSlimOn && fbFaceSlim > 0) || (fbEyeEnhanceOn && fbEyeEnhance > 0) ||
           (fbEyeEnlargeOn && fbEyeEnlarge > 0) || (fbEyeCirclesOn && fbEyeCircles > 0) ||
           (fbCatchlightOn && fbCatchlight > 0) || (fbBlemishOn && fbBlemish > 0) ||
           (fbDeflashOn && fbDeflash > 0) || (bMascara && iMascara > 0) || (bEyeshadow && iEyeshadow > 0) ||
           (bEyeliner && iEyeliner > 0) || (bLipstick && iLipstick > 0) || (bLipliner && iLipliner > 0);
}

// Stores the inverse, so setDoFB(true) only lifts the override; doFB then still needs an active
// effect.
void ParametersBV::setDoFB(bool on)
{
    skipFaceBeautification = !on;
}

// A nonzero skin-tone exposure strength, or portrait light, counts even with every correction
// switch off.
bool ParametersBV::doBV() const
{
    if (tintOn || exposureOn || contrastOn || TCCOn || DCFOn || sharpenOn || lightDiffusionOn ||
        skinToneCorrectionOn || skinDepthOn || noiseRemovalOn || bSelectiveColor || bSplitColor ||
        iSkintoneStrengthExposure != 0)
        return true;
    return bPortraitLight;
}

// Any of the platform-stage switches, or a nonzero colour delta, counts.
bool ParametersBV::doBVXPlatform() const
{
    return bPreprocessEV || bBuiltinInLutSky || bBuiltinInLutFoliage || bBuiltinOutLutVibrancy ||
           iDeltaB != 0 || iDeltaG != 0 || iDeltaR != 0;
}

// s is the master strength as an offset from neutral: positive moves values towards GetMax,
// negative towards 0, and 0 leaves the scaled fields as copied. For example, TCC 10 with maximum
// 200 gives 10 + 190 * 0.5 = 105 at s = 50, and 10 * 0.5 = 5 at s = -50. A null source leaves this
// object unchanged.
void ParametersBV::CopyWithUberStrength(const ParametersBV *source, int s)
{
    if (!source)
        return;
    CopyParams(source);
    // Any nonzero strength with exposure on switches ASS off.
    if (s != 0 && exposureOn)
        ASSOn = 0;

    const float fs = static_cast<float>(s);
    // Towards the slider's maximum for s >= 1, towards 0 for s <= 0. At s == 0 nothing moves, so a
    // float value is kept exactly rather than passed through a multiplication and division by 100.
    const auto scaleF = [s, fs](float &v, const char *name) {
        if (s >= 1)
            v = v + (GetMax(name) - v) * fs / 100.0f;
        else if (s < 0)
            v = v * (fs + 100.0f) / 100.0f;
    };
    const auto scaleI = [s, fs](int32_t &v, const char *name) {
        const float fv = static_cast<float>(v);
        if (s >= 1)
            v = truncatedToInt(fv + (GetMax(name) - fv) * fs / 100.0f);
        else if (s < 0)
            v = truncatedToInt(fv * (fs + 100.0f) / 100.0f);
    };

    scaleF(tintScale, "fTintScale");
    scaleI(TCC, "iTCC");
    scaleI(strength, "iStrength");
    scaleF(contrast, "fContrast");
    scaleF(shrp_scal_1, "shrp_scal_1");
    scaleF(skinToneScale, "fSkinToneScale");

    // As s rises, noise strength heads for 30 and noise detail for -5; below 0 they head for -30
    // and 5. At s = 0 the strength formula gives (n + 30) - 30, so the value stays, and noise
    // detail, preset and opacity are left as copied.
    const float n = static_cast<float>(noiseStrength);
    const float x = static_cast<float>(noiseDetail);
    if (s >= 1) {
        noiseStrength = truncatedToInt(n + (30.0f - n) * fs / 100.0f);
        noiseDetail = truncatedToInt((x + 5.0f) * (100.0f - fs) / 100.0f - 5.0f);
        // From s = 76 upward the preset number is forced to 4, and from s = -26 downward to 0.
        // Opacity is reset to 100 whenever s is nonzero.
        if (s >= 76)
            presetNumber = 4;
        bvOpacity = 100;
    } else {
        noiseStrength = truncatedToInt((n + 30.0f) * (fs + 100.0f) / 100.0f - 30.0f);
        if (s < 0) {
            noiseDetail = truncatedToInt(x + (5.0f - x) * (-fs) / 100.0f);
            if (s <= -26)
                presetNumber = 0;
            bvOpacity = 100;
        }
    }

    // Every one of these blends towards 100: iSkinDepth's table maximum is 100, and the other
    // names are not in GetMax's table.
    scaleI(skinDepth, "iSkinDepth");
    scaleI(fbSmooth, "iBrivexsmooth");
    scaleI(fbTeeth, "iTeeth");
    scaleI(fbFaceSlim, "iFaceslim");
    scaleI(fbEyeEnhance, "iEyeenh");
    scaleI(fbEyeEnlarge, "iEyeenl");
    scaleI(fbEyeCircles, "iEyecirc");
    scaleI(fbCatchlight, "iCatchlight");
    scaleI(fbBlemish, "iBlemish");
    scaleI(fbDeflash, "iDeflash");
    scaleI(fbSkinToning, "iSkinToning");
    scaleI(fbBlush, "iBlush");
    scaleI(fbLipSharp, "iLipSharpen");
    scaleI(iMascara, "iMascara");
    scaleI(iEyeshadow, "iEyeshadow");
    scaleI(iEyeliner, "iEyeliner");
    scaleI(iLipstick, "iLipstick");
    scaleI(iLipliner, "iLipliner");
}

// Same lookup as paramMax but with its own table. Here iSkinDepth's maximum is 100, and a null or
// unlisted name gets 100.
float ParametersBV::GetMax(const char *name)
{
    if (!name)
        return 100.0f;
    struct Max
    {
        const char *name;
        float max;
    };
    static const Max table[] = {{"iStrength", 150.0f},       {"iTCC", 200.0f},      {"fTintScale", 1.5f},
                                {"iNoiseSensitivity", 6.0f}, {"fSkinToneScale", 1}, {"fContrast", 1},
                                {"iSkinDepth", 100.0f},      {"shrp_scal_1", 2.0f}};
    for (const Max &m : table) {
        if (std::strcmp(name, m.name) == 0)
            return m.max;
    }
    return 100.0f;
}

// Forwards to the global helper of the same name, as do the two methods below.
BVX_GUID ParametersBV::zeroGuid()
{
    return ::zeroGuid();
}

std::string ParametersBV::stringFromGuid(BVX_GUID guid)
{
    return ::stringFromGuid(guid);
}

BVX_GUID ParametersBV::guidFromString(const std::string &text)
{
    return ::guidFromString(text);
}

// Each of these getters returns a fixed LUT identifier string.
std::string ParametersBV::GetVibrancyLutGuid()
{
    return "a6a3452137ae3e0e5bb2bbf6baacce92";
}
std::string ParametersBV::GetSkinToneLutGuid()
{
    return "64ee352e66c75c1cc76fdd4a17c54db4";
}
std::string ParametersBV::GetNeutralDensityLutGuid()
{
    return "9797fcf45953921075dfb2d373c1e8fd";
}
std::string ParametersBV::GetFinishingSaturationMinusLutGuid()
{
    return "ce27d4546def1065c939f91a3f50f939";
}
std::string ParametersBV::GetFinishingSaturationPlusLutGuid()
{
    return "c9349a16c36319d67d3e379f87b1bd75";
}
std::string ParametersBV::GetFinishingTempMinusLutGuid()
{
    return "8e3a0b3100c52d0fd831ecc197cc1d31";
}
std::string ParametersBV::GetFinishingTempPlusLutGuid()
{
    return "a41b6ff52b78417c80598886fb483013";
}
std::string ParametersBV::GetFinishingTintMinusLutGuid()
{
    return "dfc07639510386f5efe7d0820184f2ab";
}
std::string ParametersBV::GetFinishingTintPlusLutGuid()
{
    return "aad5d9869cf2ad59c079e375cc4f8231";
}
std::string ParametersBV::GetFinishingVibranceMinusLutGuid()
{
    return "ef0f6b5a6499e293fd67902dff4ccbd0";
}
std::string ParametersBV::GetFinishingVibrancePlusLutGuid()
{
    return "184b5ad4e50a0ef7fcbe7b0de53a1905";
}
std::string ParametersBV::GetSplitColorColdMinusGuid()
{
    return "85eaba65db43927fe36c2f8738025564";
}
std::string ParametersBV::GetSplitColorColdPlusGuid()
{
    return "0b0ad70beb9a981c0904925b7054203e";
}
std::string ParametersBV::GetSplitColorWarmMinusGuid()
{
    return "fad5875b958e9128f5428970bbb23ac7";
}
std::string ParametersBV::GetSplitColorWarmPlusGuid()
{
    return "0d767528652b0cc648f7a37a8cd24238";
}

// Unlike uber, strength is not clamped, and 0 takes the lower branch, which returns value
// unchanged. For example, value 40 with min 0 and max 100 gives 70 at strength 50 and 20 at -50.
float Uber(float value, float min, float max, int strength)
{
    const float s = static_cast<float>(strength);
    if (strength < 1)
        return min + (value - min) * (s + 100.0f) / 100.0f;
    return value + (max - value) * s / 100.0f;
}

// ---------------------------------------------------------------------------------------------

ParametersBVStack::ParametersBVStack(int n)
{
    // A count of 0 or below allocates no layers or masks. Otherwise every mask starts from the
    // default built with 0, and the first is set to MASK_ALL.
    count = n > 0 ? n : 0;
    if (count > 0) {
        layers = new ParametersBV[count];
        masks = new BVXMask[count];
        for (int i = 0; i < count; ++i)
            masks[i] = BVX::defaultMask(0.0f);
        masks[0].type = MASK_ALL;
    }
    // The crop is allocated whatever the count, so it exists for CopyParams and IsEqual to read.
    crop = new BVXCropSettings(BVX::defaultCrop());
}

// The stack owns each of these arrays. m_landmarks, which the faces point into, goes with the
// object.
ParametersBVStack::~ParametersBVStack()
{
    delete[] layers;
    delete[] masks;
    delete crop;
    delete[] faces;
}

// The landmark vector is cleared with the faces because each face's landmark pointer points into
// it.
void ParametersBVStack::freeFaces()
{
    delete[] faces;
    faces = nullptr;
    faceCount = 0;
    m_landmarks.clear();
}

void ParametersBVStack::CopyFaces(const BVX_FACE *source, int n)
{
    // Build the copy before releasing the old faces, so a source that is this stack's own array
    // is read while it still exists.
    BVX_FACE *copy = nullptr;
    std::vector<BVX_POINT> landmarks;
    if (source && n > 0) {
        // memcpy copies the faces shallowly, so their landmark pointers still point into the
        // source until they are redirected below.
        copy = new BVX_FACE[n];
        std::memcpy(static_cast<void *>(copy), source, sizeof(BVX_FACE) * size_t(n));
        // Totalling the points first lets the vector be sized once, so the pointers taken in the
        // second pass are never moved by a later reallocation.
        size_t points = 0;
        for (int i = 0; i < n; ++i) {
            if (copy[i].landmarks && copy[i].landmarkCount > 0)
                points += size_t(copy[i].landmarkCount);
        }
        landmarks.resize(points);
        size_t at = 0;
        for (int i = 0; i < n; ++i) {
            BVX_FACE &face = copy[i];
            if (face.landmarks && face.landmarkCount > 0) {
                std::memcpy(landmarks.data() + at, face.landmarks,
                            sizeof(BVX_POINT) * size_t(face.landmarkCount));
                face.landmarks = landmarks.data() + at;
                at += size_t(face.landmarkCount);
            } else {
                // A face with a null landmark pointer, or a count of 0 or less, gets a null
                // pointer and count 0.
                face.landmarks = nullptr;
                face.landmarkCount = 0;
            }
        }
    }
    freeFaces();
    // Moving the vector keeps its buffer, so the faces' landmark pointers stay valid.
    m_landmarks = std::move(landmarks);
    faces = copy;
    faceCount = copy ? n : 0;
}

void ParametersBVStack::FromBVXParamsStack(const BVXParamsStack *stack, const BVXSaveSettings *settings)
{
    if (!stack)
        return;
    // Only the layers both stacks have are copied: extra layers here keep their values, and extra
    // source layers are ignored. A missing params or masks array skips that part.
    const int common = stack->count < count ? stack->count : count;
    for (int i = 0; i < common; ++i) {
        if (stack->params)
            layers[i].FromBVXParams(&stack->params[i]);
        if (stack->masks)
            masks[i] = stack->masks[i];
    }
    if (stack->crop)
        *crop = *stack->crop;
    CopyFaces(stack->faces, stack->faceCount);
    // The skip flag comes from the first record's bSkip. The faces are replaced even when the
    // source has none, which empties them.
    if (stack->count > 0 && stack->params)
        skip = stack->params[0].bSkip;
    if (settings)
        saveValue = settings->iStackValue;
}

void ParametersBVStack::CopyParams(const ParametersBVStack *source)
{
    // A null or self source does nothing.
    if (!source || source == this)
        return;
    const int common = source->count < count ? source->count : count;
    for (int i = 0; i < common; ++i) {
        layers[i].CopyParams(&source->layers[i]);
        masks[i] = source->masks[i];
    }
    *crop = *source->crop;
    CopyFaces(source->faces, source->faceCount);
    skip = source->skip;
    saveValue = source->saveValue;
}

void ParametersBVStack::setDoFB(bool on)
{
    for (int i = 0; i < count; ++i)
        layers[i].setDoFB(on);
}

// Takes a detector and leaves the stack unchanged.
void ParametersBVStack::setForDetector(BVXDetector *) {}

// A skipped stack counts as a single run.
int ParametersBVStack::numStackRuns() const
{
    return skip ? 1 : stackRuns(masks, count);
}

// Equal stacks need the same run count, skip flag and layer count. Every layer must be equal, so a
// fresh layer on either side fails, and masks must match wherever either side's type is not
// MASK_NONE. The crop must also match unless there is a single run; faces and saveValue are not
// compared.
bool ParametersBVStack::IsEqual(const ParametersBVStack *other) const
{
    if (!other)
        return false;
    const int runs = numStackRuns();
    if (runs != other->numStackRuns() || skip != other->skip || count != other->count)
        return false;
    for (int i = 0; i < count; ++i) {
        if (!layers[i].IsEqual(&other->layers[i]))
            return false;
        if ((masks[i].type != MASK_NONE || other->masks[i].type != MASK_NONE) &&
            !sameMask(masks[i], other->masks[i]))
            return false;
    }
    return runs == 1 || sameCrop(*crop, *other->crop);
}

// Face beautification, red eye and noise removal are read from layer 0 only.
bool ParametersBVStack::doFB() const
{
    return !skip && count > 0 && layers[0].doFB();
}

bool ParametersBVStack::doRedEye() const
{
    return !skip && count > 0 && layers[0].redEyeOn != 0;
}

bool ParametersBVStack::doNoise() const
{
    return !skip && count > 0 && layers[0].noiseRemovalOn != 0;
}

// Layer 0's dp2_bEnable alone is enough. Otherwise some layer must have a mask other than
// MASK_NONE and its own doBV true.
bool ParametersBVStack::doBV() const
{
    if (skip || count == 0)
        return false;
    if (layers[0].dp2_bEnable)
        return true;
    for (int i = 0; i < count; ++i) {
        if (masks[i].type != MASK_NONE && layers[i].doBV())
            return true;
    }
    return false;
}

bool ParametersBVStack::Skip() const
{
    return skip;
}
