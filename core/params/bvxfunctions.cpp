/*
 * Implements equality, group queries, the engine SDK form, identifier text and face geometry for
 * the correction records. BVXParams equality expands the shared field list, so each field is
 * tested by fieldMatches under the rule named in its list entry. The quick-correct and plug-in
 * state is computed once beforehand in a CompareContext, and comparison stops at the first field
 * that differs. groupIsOn reads switches by group name, while the Eff rules read group bytes
 * through groupByte. getAPIParams copies a record and clears the switches of groups whose byte is
 * off.
 */
#include "params/bvxfunctions.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "environment/environment.h"
#include "params/bvxfieldrules.h"

using namespace bvxfields;

namespace {

// What a switch counts as under its group: its own value while the group byte is on, else off.
template <typename T> bool effective(Cmp rule, bool groupOn, const T &value)
{
    // Only numeric fields (bools and ints) have a switch value. Any other type counts as off on
    // both sides, so an Eff rule on it always matches.
    if constexpr (std::is_arithmetic<T>::value) {
        if (!groupOn)
            return false;
        // EffIs1 serves the int switch redEyeOn: a stored 2 counts as off, so under an on group
        // the values 0 and 2 compare equal.
        return rule == Cmp::EffIs1 ? value == 1 : value != 0;
    } else {
        return false;
    }
}

// State that does not depend on the field, built once per comparison rather than once per field.
struct CompareContext
{
    bool quickCorrect; // either record has a quick colour shift
    bool plugin;       // running inside the plug-in host
};

template <typename T>
bool fieldMatches(Cmp rule, Grp group, const BVXParams &x, const BVXParams &y, const T &a, const T &b,
                  const CompareContext &ctx)
{
    // x and y are not interchangeable here. YAss, YNoAss and YLooks read y, while XFoliage,
    // XNoStAuto and XNoDp2 read x. Example: with y.ASSOn off, aggressive values 1 and 2 match
    // under YAss, but swapping the operands may not.
    switch (rule) {
    case Cmp::Never:
        return true;
    case Cmp::Eq:
        return same(a, b);
    case Cmp::YAss:
        return !y.ASSOn || same(a, b);
    case Cmp::YNoAss:
        return y.ASSOn || same(a, b);
    case Cmp::Eff:
    case Cmp::EffIs1:
        return effective(rule, groupByte(x, groupOf(group)), a) ==
               effective(rule, groupByte(y, groupOf(group)), b);
    case Cmp::YLooks:
        return !(y.bGroupLooks && y.boutLUT) || same(a, b);
    case Cmp::XFoliage:
        return !x.bBuiltinInLutFoliage || same(a, b);
    case Cmp::Quick:
        return !ctx.quickCorrect || same(a, b);
    case Cmp::NoPlugin:
        return ctx.plugin || same(a, b);
    case Cmp::XNoStAuto:
        return x.bSkintoneAuto || same(a, b);
    case Cmp::XNoDp2:
        return x.dp2_bAuto || same(a, b);
    }
    // Reached only for a value outside the enum, in which case the field counts as differing.
    return false;
}

} // namespace

bool operator==(const BVXParams &x, const BVXParams &y)
{
    CompareContext ctx;
    // The quick-shift fields are compared whenever either record has a nonzero iDeltaR, iDeltaG or
    // iDeltaB, whatever bGroupQuickCorrect holds.
    ctx.quickCorrect = groupIsOn("QuickCorrect", &x) || groupIsOn("QuickCorrect", &y);
    ctx.plugin = Environment::isPhotoshopPlugin();
// Expands to one if-statement per list entry, in record order, so the first differing field
// returns false without reading the rest.
#define VOR_COMPARE_FIELD(type, name, offset, size, cmp, grp, ...)                                           \
    if (!fieldMatches(Cmp::cmp, Grp::grp, x, y, x.name, y.name, ctx))                                        \
        return false;
    VOR_BVXPARAMS_FIELDS(VOR_COMPARE_FIELD)
#undef VOR_COMPARE_FIELD
    return true;
}

bool operator==(const BVXRAWParams &x, const BVXRAWParams &y)
{
    if (x.bUseRawParams != y.bUseRawParams || x.bRawOption != y.bRawOption || x.dRawValue != y.dRawValue ||
        x.bExposure != y.bExposure || x.fExposure != y.fExposure || x.bRawSwitchA != y.bRawSwitchA ||
        x.iRawValueA != y.iRawValueA || x.iRawValueB != y.iRawValueB || x.bRawSwitchC != y.bRawSwitchC ||
        x.dRawValueC != y.dRawValueC || x.dRawValueD != y.dRawValueD || x.iRawValueE != y.iRawValueE ||
        x.iRawValueF != y.iRawValueF || x.bWhiteBalance != y.bWhiteBalance ||
        x.iWhiteBalanceMode != y.iWhiteBalanceMode || x.iGammaMode != y.iGammaMode ||
        x.bRawOption2 != y.bRawOption2)
        return false;
    // The modes are already equal here, so x's mode picks which white-balance values count. Mode
    // 128 compares the A and B values, mode 129 compares the C value and the temperature, and any
    // other mode compares neither.
    if (x.iWhiteBalanceMode == 128)
        return x.iWhiteBalanceA == y.iWhiteBalanceA && x.iWhiteBalanceB == y.iWhiteBalanceB;
    if (x.iWhiteBalanceMode == 129)
        return x.iWhiteBalanceC == y.iWhiteBalanceC &&
               x.iWhiteBalanceTemperature == y.iWhiteBalanceTemperature;
    return true;
}

void disableAllProcessingGroups(BVXParams *p)
{
    if (!p)
        return;
    p->bGroupTone = p->bGroupColor = p->bGroupDetails = p->bGroupFace = p->bGroupEyes = false;
    p->bGroupSkin = p->bGroupMakeup = p->bGroupLooks = p->bGroupPreprocess = false;
    p->bGroupQuickCorrect = p->bGroupFinishing = false;
}

bool groupIsOn(const char *group, const BVXParams *p)
{
    if (!group || !p)
        return false;
    // Names are matched exactly and case-sensitively; an unknown name, including Finishing,
    // SelectiveColor and BlackWhite, returns false.
    const auto is = [group](const char *name) { return std::strcmp(group, name) == 0; };
    if (is("Tone"))
        return p->exposureOn || p->contrastOn || p->lightDiffusionOn || p->bFinishPositiveContrast ||
               p->bHighlightPreservation || p->bLocalContrast;
    if (is("Color"))
        return p->tintOn || p->TCCOn || p->DCFOn || p->bBuiltinOutLutVibrancy || p->bBuiltinInLutSky ||
               p->bBuiltinInLutFoliage;
    if (is("Details"))
        return p->sharpenOn || p->noiseRemovalOn;
    if (is("Face"))
        return p->fbTeethOn || p->fbFaceSlimOn || p->fbLipSharpOn || p->bPortraitLight;
    if (is("Eyes"))
        return p->fbEyeEnhanceOn || p->fbEyeEnlargeOn || p->fbEyeCirclesOn || p->fbCatchlightOn ||
               p->redEyeOn == 1;
    if (is("Skin"))
        return p->fbSmoothOn || p->fbBlemishOn || p->fbDeflashOn;
    if (is("Makeup"))
        return p->fbSkinToningOn || p->fbBlushOn;
    if (is("Looks"))
        return p->boutLUT;
    if (is("Preprocess"))
        return p->binLUT || p->bPreprocessEV || p->bNeutralDensity;
    if (is("QuickCorrect"))
        return p->iDeltaR != 0 || p->iDeltaG != 0 || p->iDeltaB != 0;
    if (is("Skintone"))
        return !p->bSkintoneAuto || p->iSkintoneAutoStrength != 0 || p->iSkintoneStrengthLut != 0 ||
               p->iSkintoneStrengthExposure != 0;
    return false;
}

bool getAPIParams(BVXParams *out, const BVXParams *in)
{
    // A null pointer leaves `out` untouched and reports true.
    if (!out || !in)
        return true;
    // memmove allows `out` to be the same record as `in`, and the masking below then edits it in
    // place.
    std::memmove(out, in, sizeof(BVXParams));
    BVXParams &o = *out;

    const bool tone = o.bGroupTone;
    o.exposureOn = tone && o.exposureOn;
    o.contrastOn = tone && o.contrastOn;
    o.lightDiffusionOn = tone && o.lightDiffusionOn;
    o.bFinishPositiveContrast = tone && o.bFinishPositiveContrast;
    o.bLocalContrast = tone && o.bLocalContrast;
    o.bHighlightPreservation = tone && o.bHighlightPreservation;

    // skinDepthOn and skinToneCorrectionOn follow the Skintone group byte, not the Skin byte.
    o.skinDepthOn = o.bGroupSkintone && o.skinDepthOn;
    o.skinToneCorrectionOn = o.bGroupSkintone && o.skinToneCorrectionOn;

    const bool color = o.bGroupColor;
    o.TCCOn = color && o.TCCOn;
    o.DCFOn = color && o.DCFOn;
    o.tintOn = color && o.tintOn;
    o.bBuiltinOutLutVibrancy = color && o.bBuiltinOutLutVibrancy;
    o.bBuiltinInLutSky = color && o.bBuiltinInLutSky;
    o.bBuiltinInLutFoliage = color && o.bBuiltinInLutFoliage;

    o.sharpenOn = o.bGroupDetails && o.sharpenOn;
    o.noiseRemovalOn = o.bGroupDetails && o.noiseRemovalOn;

    const bool face = o.bGroupFace;
    o.fbFaceSlimOn = face && o.fbFaceSlimOn;
    o.fbTeethOn = face && o.fbTeethOn;
    o.fbLipSharpOn = face && o.fbLipSharpOn;

    const bool eyes = o.bGroupEyes;
    // Any value other than 1 becomes 0, so the SDK form holds only 0 or 1.
    o.redEyeOn = (eyes && o.redEyeOn == 1) ? 1 : 0;
    o.fbEyeEnhanceOn = eyes && o.fbEyeEnhanceOn;
    o.fbEyeEnlargeOn = eyes && o.fbEyeEnlargeOn;
    o.fbEyeCirclesOn = eyes && o.fbEyeCirclesOn;
    o.fbCatchlightOn = eyes && o.fbCatchlightOn;

    const bool skin = o.bGroupSkin;
    o.fbSmoothOn = skin && o.fbSmoothOn;
    o.fbBlemishOn = skin && o.fbBlemishOn;
    o.fbDeflashOn = skin && o.fbDeflashOn;

    o.fbSkinToningOn = o.bGroupMakeup && o.fbSkinToningOn;
    o.fbBlushOn = o.bGroupMakeup && o.fbBlushOn;

    o.boutLUT = o.bGroupLooks && o.boutLUT;

    o.bPreprocessEV = o.bGroupPreprocess && o.bPreprocessEV;
    o.binLUT = o.bGroupPreprocess && o.binLUT;

    // Each finishing value is cleared by its own switch, and the switches themselves stay set;
    // bGroupFinishing is not read.
    const auto finish = [](bool on, int32_t &value) {
        if (!on)
            value = 0;
    };
    finish(o.bFinishTemp, o.iFinishTemp);
    finish(o.bFinishTint, o.iFinishTint);
    finish(o.bFinishExposure, o.iFinishExposure);
    finish(o.bFinishBlacks, o.iFinishBlacks);
    finish(o.bFinishShadows, o.iFinishShadows);
    finish(o.bFinishHighlights, o.iFinishHighlights);
    finish(o.bFinishWhites, o.iFinishWhites);
    finish(o.bFinishSaturation, o.iFinishSaturation);
    finish(o.bFinishVibrancy, o.iFinishVibrancy);
    finish(o.bFinishContrast, o.iFinishContrast);

    if (!o.bGroupQuickCorrect)
        o.iDeltaR = o.iDeltaG = o.iDeltaB = 0;

    // Example: bDynamic false with iDynamic 80 writes 0 to both dynamic values and returns true;
    // with bDynamic set, the values pass through and the result is false.
    if (!o.bDynamic)
        o.iDynamic = o.iDynamicWB = 0;
    return !o.bDynamic;
}

BVX_GUID zeroGuid()
{
    return BVX_GUID{};
}

std::string stringFromGuid(BVX_GUID guid)
{
    // Example: byte 0x3C writes '3' then 'c'; the bytes are written in index order.
    static const char digits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = digits[guid.bytes[i] >> 4];
        text[2 * i + 1] = digits[guid.bytes[i] & 0x0f];
    }
    return text;
}

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

BVX_GUID guidFromString(const std::string &text)
{
    BVX_GUID guid{};
    // Text shorter than 32 characters cannot hold 16 bytes and gives the zero identifier; longer
    // text is read only up to the 32nd digit.
    if (text.size() < 32)
        return zeroGuid();
    for (int i = 0; i < 16; ++i) {
        const int high = hexValue(text[2 * i]);
        const int low = hexValue(text[2 * i + 1]);
        // One bad digit discards the bytes already parsed and returns the zero identifier rather
        // than a partial one.
        if (high < 0 || low < 0)
            return zeroGuid();
        // Example: the digits 'A' and 'b' give 10 * 16 + 11 = 171.
        guid.bytes[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return guid;
}

void setFaceRectFromEyes(BVX_FACE *face)
{
    if (!face)
        return;
    const double dx = double(face->eye2X) - double(face->eye1X);
    // dy is eye1 minus eye2, so with image y growing downward, eye2 sitting higher in the image
    // gives a positive dy.
    const double dy = double(face->eye1Y) - double(face->eye2Y);
    // The square's side is 2.2 times the distance between the eyes.
    const double side = 2.2 * std::sqrt(dx * dx + dy * dy);
    // Worked example: eyes at (100, 100) and (140, 100) give dx 40, dy 0, side 88, x 76 and y 76.
    // The square is then centred at x 120, 20 units below the eye line, with angle 0.
    const double x = face->eye1X + (dx + dy) / 2 - side / 2;
    const double y = face->eye1Y - (dy - dx) / 2 - side / 2;
    // atan2 yields -180..180 degrees, and the two adjustments bring the value into 0..360.
    double a = std::atan2(dy, dx) * 180.0 / M_PI;
    if (a < 0)
        a += 360.0;
    if (a >= 360.0)
        a -= 360.0;
    // Angles up to 180 become -a and larger ones become 360 - a, so a = 30 gives -30 and a = 300
    // gives 60.
    const double angle = a <= 180.0 ? -a : 360.0 - a;
    // Truncation is toward zero, so 75.9 becomes 75 and -0.5 becomes 0, and out-of-range values
    // clamp to the int32 ends.
    face->x = truncatedToInt(x);
    face->y = truncatedToInt(y);
    face->w = truncatedToInt(side);
    face->h = face->w;
    face->angle = truncatedToInt(angle);
}
