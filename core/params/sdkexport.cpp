/*
 * Turns a layered correction into a block of source lines that assign an SDK parameter structure,
 * in C/C++ or in C#. getAPIStringV10 converts layer 0 with getAPIParams and writes its core,
 * noise, red-eye, face-beautification and v3 sections, then each of up to three further layers
 * with its mask. SdkWriter collects the lines. Its member helpers join an owner, a member path and
 * a formatted value, while the dialect chooses the owner prefix, the enumerator spelling and how
 * LUT identifiers are assigned.
 */
#include "params/sdkexport.h"

#include <QStringList>

#include "params/bvxfunctions.h"
#include "params/qbvxparams.h"

namespace {

// Writes one layered correction as source code of one dialect.
class SdkWriter
{
public:
    // Example: member("core.bEnabled", "true") gives "param.core.bEnabled=true;" in C and
    // "Bvx.m_Param.core.bEnabled=true;" in C#.
    explicit SdkWriter(bool csharp)
        : m_csharp(csharp), m_prefix(csharp ? QStringLiteral("Bvx.m_Param.") : QStringLiteral("param."))
    {
    }

    QStringList lines;

    void add(const QString &line) { lines.append(line); }
    void blank() { lines.append(QString()); }

    // prefix + member + "=" + value + ";"
    void member(const QString &owner, const QString &name, const QString &value)
    {
        // No spaces around '=' here, unlike the C# LUT lines written by lut.
        lines.append(owner + name + QLatin1Char('=') + value + QLatin1Char(';'));
    }
    void member(const QString &name, const QString &value) { member(m_prefix, name, value); }

    static QString boolean(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
    static QString integer(int v) { return QString::number(v); }
    // Two decimals and "f"; independent of the user's locale.
    static QString real(float v) { return QString::number(double(v), 'f', 2) + QLatin1Char('f'); }
    // Geometry keeps eight decimals, e.g. 0.25 becomes "0.25000000f", where real would give
    // "0.25f".
    static QString geometry(float v) { return QString::number(double(v), 'f', 8) + QLatin1Char('f'); }

    // An enumerator: the bare name in C, "TYPE." and the name in C#. A value outside the named
    // ones is written as a cast of its number.
    QString enumerator(const char *type, const char *cName, const char *csName, int value) const
    {
        // A null name gives the cast form in both dialects. For example, a tint method of 7 has no
        // name in tintName and becomes "(TINTCORRECTION)7".
        if (!cName)
            return QStringLiteral("(%1)%2").arg(QLatin1String(type)).arg(value);
        if (!m_csharp)
            return QLatin1String(cName);
        // C# falls back to the C name when no C# name is given, e.g. "DCFMODE.FIDELITY_VIVID" but
        // "CONTRASTMODE.HIGH_DEFINITION".
        return QLatin1String(type) + QLatin1Char('.') + QLatin1String(csName ? csName : cName);
    }

    void lut(const QString &owner, const QString &name, const BVX_GUID &guid, bool on)
    {
        // A switched-off LUT is written with the zero identifier rather than its stored one.
        const QString id = QString::fromStdString(stringFromGuid(on ? guid : zeroGuid()));
        // C# assigns a quoted literal with spaces around '='; C wraps the same destination and
        // literal in a strcpy call.
        if (m_csharp)
            lines.append(owner + name + QStringLiteral(" = \"") + id + QStringLiteral("\";"));
        else
            lines.append(QStringLiteral("strcpy(") + owner + name + QStringLiteral(",\"") + id +
                         QStringLiteral("\");"));
    }

    // The sky and foliage identifier and strength lines under `owner` ("v3" or an extra layer).
    void builtinInputLuts(const QString &owner, const BVXParams &p)
    {
        // One switch, bBuiltinInLutFoliage, governs both foliage LUTs. Each strength is written as
        // 0 while its switch is off.
        lut(owner, QStringLiteral(".lutInputSky.guid"), p.guidBuiltinInlutSky, p.bBuiltinInLutSky);
        member(owner, QStringLiteral(".lutInputSky.strength"),
               integer(p.bBuiltinInLutSky ? p.iBuiltinInLutSky : 0));
        lut(owner, QStringLiteral(".lutInputFoliageGreen.guid"), p.guidBuiltinInlutFoliageGreen,
            p.bBuiltinInLutFoliage);
        member(owner, QStringLiteral(".lutInputFoliageGreen.strength"),
               integer(p.bBuiltinInLutFoliage ? p.iBuiltinInLutFoliageGreen : 0));
        lut(owner, QStringLiteral(".lutInputFoliageBrown.guid"), p.guidBuiltinInlutFoliageBrown,
            p.bBuiltinInLutFoliage);
        member(owner, QStringLiteral(".lutInputFoliageBrown.strength"),
               integer(p.bBuiltinInLutFoliage ? p.iBuiltinInLutFoliageBrown : 0));
    }

    void writeCore(const BVXParams &p);
    void writeNoiseRedEyeFace(const BVXParams &p);
    void writeV3(const BVXParams &p);
    void writeExtraLayer(int k, const BVXParams &p, const BVXMask &mask);

    QString prefix() const { return m_prefix; }
    bool csharp() const { return m_csharp; }

private:
    bool m_csharp;
    QString m_prefix;
};

const char *tintName(int v)
{
    // Indexes 0 to 3 name the tint modes; any other value returns null and is written as a cast.
    static const char *names[] = {"TINTCORRECT_AGGRESSIVE", "TINTCORRECT_DEFAULT", "TINTCORRECT_CONSERVATIVE",
                                  "TINTCORRECT_STRONGEST"};
    return v >= 0 && v <= 3 ? names[v] : nullptr;
}

const char *biasName(int v)
{
    // Value 4 and anything below 0 or above 5 have no name and become a cast, e.g. "(BIASMODE)4".
    switch (v) {
    case 0:
        return "BIAS_NONE";
    case 1:
        return "BIAS_ASIAN_PREFERENCE";
    case 2:
        return "BIAS_AVERAGE_PREFERENCE";
    case 3:
        return "BIAS_BRIGHTER_PREFERENCE";
    case 5:
        return "BIAS_AUTO";
    default:
        return nullptr;
    }
}

void SdkWriter::writeCore(const BVXParams &p)
{
    add(QStringLiteral("// BVXCOREPARAM"));
    // The core is reported as enabled when any one of these ten switches is on, whatever the
    // values behind them.
    const bool enabled = p.tintOn || p.exposureOn || p.contrastOn || p.TCCOn || p.DCFOn || p.sharpenOn ||
                         p.lightDiffusionOn || p.skinToneCorrectionOn || p.bLocalContrast || p.skinDepthOn;
    member(QStringLiteral("core.bEnabled"), boolean(enabled));
    member(QStringLiteral("core.bAbnormalTintRemoval"), boolean(p.tintOn));
    member(QStringLiteral("core.eTintMode"),
           enumerator("TINTCORRECTION", tintName(p.tintMethod), nullptr, p.tintMethod));
    member(QStringLiteral("core.fTintScale"), real(p.tintScale));
    member(QStringLiteral("core.bVibrancy"), boolean(p.TCCOn));
    member(QStringLiteral("core.iVibrancy"), integer(p.TCC));
    // Automatic strength only counts while exposure is on; likewise, iStrength below is written as
    // 0 with exposure off.
    member(QStringLiteral("core.bUseAutomaticStrengthSelection"), boolean(p.exposureOn && p.ASSOn));
    static const char *aggressive[][2] = {{"AGGRESSIVENESS_CONSERVATIVE", "CONSERVATIVE"},
                                          {"AGGRESSIVENESS_MODERATE", "MODERATE"},
                                          {"AGGRESSIVENESS_AGGRESSIVE", "AGGRESSIVE"}};
    // Only 0 to 2 are named, and C# uses the short second spelling. For example, 1 gives
    // "AGGRESSIVENESS.MODERATE" in C# and "AGGRESSIVENESS_MODERATE" in C.
    const bool knownAggressive = p.aggressive >= 0 && p.aggressive <= 2;
    member(QStringLiteral("core.eAggressiveness"),
           enumerator("AGGRESSIVENESS", knownAggressive ? aggressive[p.aggressive][0] : nullptr,
                      knownAggressive ? aggressive[p.aggressive][1] : nullptr, p.aggressive));
    member(QStringLiteral("core.iMaxStrength"), integer(p.governor));
    member(QStringLiteral("core.iMinStrength"), integer(p.MinStrength));
    member(QStringLiteral("core.iStrength"), integer(p.exposureOn ? p.strength : 0));
    member(QStringLiteral("core.bContrast"), boolean(p.contrastOn));
    // The cast truncates: a contrast of 0.357 becomes 35.
    member(QStringLiteral("core.iContrast"), integer(static_cast<int>(p.contrast * 100.0f)));
    // Any contrast mode other than 0 is written as HIGH_DEFINITION, so this field never takes the
    // cast form.
    member(QStringLiteral("core.eContrastMode"),
           enumerator("CONTRASTMODE", p.contrastMode == 0 ? "HIGH_CONTRAST" : "HIGH_DEFINITION", nullptr,
                      p.contrastMode));
    member(QStringLiteral("core.iBlackEnhancement"), integer(p.iBlackEnhance));
    member(QStringLiteral("core.bHighlightPreservation"), boolean(p.bHighlightPreservation));
    member(QStringLiteral("core.iHighlightPreservation"), integer(p.iHighlightPreservation));
    member(QStringLiteral("core.bSharpen"), boolean(p.sharpenOn));
    member(QStringLiteral("core.fSharpenScale"), p.sharpenOn ? real(p.shrp_scal_1) : QStringLiteral("0.0f"));
    member(QStringLiteral("core.bDCF"), boolean(p.DCFOn));
    // Likewise, any DCF value other than 0 is written as the vivid mode, and C# uses the FIDELITY_
    // spelling.
    member(QStringLiteral("core.eDCFMode"),
           enumerator("DCFMODE", p.DCF == 0 ? "DCF_STANDARD" : "DCF_VIVID",
                      p.DCF == 0 ? "FIDELITY_STANDARD" : "FIDELITY_VIVID", p.DCF));
    // Percent to fraction: an iFidelity of 75 is written as "0.75f".
    member(QStringLiteral("core.fDCF"), real(static_cast<float>(p.iFidelity) / 100.0f));
    member(QStringLiteral("core.bLightDiffusion"), boolean(p.lightDiffusionOn));
    member(QStringLiteral("core.fLightDiffusion"), real(static_cast<float>(p.iLightDiffusion) / 100.0f));
    member(QStringLiteral("core.bUseFAE"), boolean(p.bFAE));
    // Mode 2 turns dynamic range off, mode 1 ties it to exposure or contrast being on, and every
    // other mode turns it on.
    const bool dynamicRange = p.iDynamicRangeMode == 2   ? false
                              : p.iDynamicRangeMode == 1 ? (p.exposureOn || p.contrastOn)
                                                         : true;
    member(QStringLiteral("core.bDynamicRange"), boolean(dynamicRange));
    member(QStringLiteral("core.bLocalContrast"), boolean(p.bLocalContrast));
    member(QStringLiteral("core.iLocalContrast"), integer(p.iLocalContrast));

    // The skin-tone values need both the group byte and the switch. Otherwise each is written as 0
    // and the auto switch as false.
    const bool skintone = p.bGroupSkintone && p.bSkintone;
    member(QStringLiteral("core.iSkintoneType"), integer(skintone ? p.iSkintoneType : 0));
    member(QStringLiteral("core.iSkintoneStrengthLut"), integer(skintone ? p.iSkintoneStrengthLut : 0));
    member(QStringLiteral("core.iSkintoneStrengthExposure"),
           integer(skintone ? p.iSkintoneStrengthExposure : 0));
    member(QStringLiteral("core.bSkintoneAuto"), boolean(skintone && p.bSkintoneAuto));
    member(QStringLiteral("core.iSkintoneAutoStrength"), integer(skintone ? p.iSkintoneAutoStrength : 0));

    // With skin depth off, the mode is BIAS_NONE and the scale 0.0f, whatever skinDepthBias and
    // skinDepth hold.
    member(QStringLiteral("core.eBiasMode"),
           p.skinDepthOn ? enumerator("BIASMODE", biasName(p.skinDepthBias), nullptr, p.skinDepthBias)
                         : enumerator("BIASMODE", "BIAS_NONE", nullptr, 0));
    member(QStringLiteral("core.fBiasScale"),
           p.skinDepthOn ? real(static_cast<float>(p.skinDepth) / 100.0f) : QStringLiteral("0.0f"));
    member(QStringLiteral("core.bInfrared"), boolean(p.skinToneCorrectionOn));
    member(QStringLiteral("core.fInfrared"),
           p.skinToneCorrectionOn ? real(p.skinToneScale) : QStringLiteral("0.0f"));
    // Both split-colour values are written as 0 while bSplitColor is off.
    member(QStringLiteral("core.iSplitColorWarm"), integer(p.bSplitColor ? p.iSplitColorWarm : 0));
    member(QStringLiteral("core.iSplitColorCold"), integer(p.bSplitColor ? p.iSplitColorCold : 0));

    // Writes seven lines per table entry, such as "param.core.selectiveColor[0].r=12;" in C. Both
    // tables are written whether or not their switch is on.
    const auto table = [this](const char *name, const BVXSelColorTable &t) {
        for (int i = 0; i < BVX_SELECTIVECOLOR_COUNT; ++i) {
            const BVXP_SELECTIVECOLOR &c = t[i];
            const int values[] = {c.r, c.a, c.m, c.p, c.H, c.S, c.L};
            const char *members[] = {"r", "a", "m", "p", "H", "S", "L"};
            for (int j = 0; j < 7; ++j)
                member(QStringLiteral("core.%1[%2].%3")
                           .arg(QLatin1String(name))
                           .arg(i)
                           .arg(QLatin1String(members[j])),
                       integer(values[j]));
        }
    };
    member(QStringLiteral("core.bSelectiveColor"), boolean(p.bSelectiveColor));
    table("selectiveColor", p.selectiveColor);
    member(QStringLiteral("core.bSelectiveColor2"), boolean(p.bSelectiveColor2));
    table("selectiveColor2", p.selectiveColor2);
}

void SdkWriter::writeNoiseRedEyeFace(const BVXParams &p)
{
    blank();
    add(QStringLiteral("// BVXNRPARAM - Noise Removal"));
    member(QStringLiteral("nr.bEnabled"), boolean(p.noiseRemovalOn));
    member(QStringLiteral("nr.iPreset"), integer(p.presetNumber));
    member(QStringLiteral("nr.iStrengthOffset"), integer(p.noiseStrength));
    member(QStringLiteral("nr.iDetailOffset"), integer(p.noiseDetail));

    blank();
    add(QStringLiteral("// BVXREPARAM - Red Eye Correction"));
    // Red-eye counts as enabled only for a positive redEyeOn.
    member(QStringLiteral("re.bEnabled"), boolean(p.redEyeOn > 0));

    blank();
    add(QStringLiteral("// BVXFBPARAM - Face Beautification"));
    // fb.bEnabled needs at least one feature whose switch is on and whose level is above 0. A
    // switched-on feature at level 0 does not enable it.
    const bool enabled = (p.fbSmoothOn && p.fbSmooth > 0) || (p.fbSkinToningOn && p.fbSkinToning > 0) ||
                         (p.fbBlushOn && p.fbBlush > 0) || (p.fbLipSharpOn && p.fbLipSharp > 0) ||
                         (p.fbTeethOn && p.fbTeeth > 0) || (p.fbFaceSlimOn && p.fbFaceSlim > 0) ||
                         (p.fbEyeEnhanceOn && p.fbEyeEnhance > 0) ||
                         (p.fbEyeEnlargeOn && p.fbEyeEnlarge > 0) ||
                         (p.fbEyeCirclesOn && p.fbEyeCircles > 0) ||
                         (p.fbCatchlightOn && p.fbCatchlight > 0) || (p.fbBlemishOn && p.fbBlemish > 0) ||
                         (p.fbDeflashOn && p.fbDeflash > 0) || (p.bMascara && p.iMascara > 0) ||
                         (p.bEyeshadow && p.iEyeshadow > 0) || (p.bEyeliner && p.iEyeliner > 0) ||
                         (p.bLipstick && p.iLipstick > 0) || (p.bLipliner && p.iLipliner > 0);
    member(QStringLiteral("fb.bEnabled"), boolean(enabled));
    // Writes a switch line and a level line; the level is written as 0 while the switch is off.
    const auto pair = [this](const char *on, const char *level, bool sw, int value) {
        member(QLatin1String(on), boolean(sw));
        member(QLatin1String(level), integer(sw ? value : 0));
    };
    pair("fb.bSmooth", "fb.iSmoothLevel", p.fbSmoothOn, p.fbSmooth);
    member(QStringLiteral("fb.eSmoothMode"),
           enumerator("SKINMODE", p.fbSmoothMode == 0 ? "SKINMODE_FACE" : "SKINMODE_BODY", nullptr,
                      p.fbSmoothMode));
    // Type 0 is subtle, 1 is default and every other value is supersmooth, so no cast form occurs.
    member(QStringLiteral("fb.eSmoothType"), enumerator("SKINSMOOTHTYPE",
                                                        p.fbSmoothType == 0   ? "SKINSMOOTHTYPE_SUBTLE"
                                                        : p.fbSmoothType == 1 ? "SKINSMOOTHTYPE_DEFAULT"
                                                                              : "SKINSMOOTHTYPE_SUPERSMOOTH",
                                                        nullptr, p.fbSmoothType));
    pair("fb.bEnlarge", "fb.iEnlargeLevel", p.fbEyeEnlargeOn, p.fbEyeEnlarge);
    pair("fb.bEnhance", "fb.iEnhanceLevel", p.fbEyeEnhanceOn, p.fbEyeEnhance);
    pair("fb.bEyeCirc", "fb.iEyeCirc", p.fbEyeCirclesOn, p.fbEyeCircles);
    pair("fb.bTeeth", "fb.iTeethLevel", p.fbTeethOn, p.fbTeeth);
    pair("fb.bBlemish", "fb.iBlemish", p.fbBlemishOn, p.fbBlemish);
    pair("fb.bSlim", "fb.iSlim", p.fbFaceSlimOn, p.fbFaceSlim);
    pair("fb.bDeFlash", "fb.iDeFlash", p.fbDeflashOn, p.fbDeflash);
    pair("fb.bCatchLight", "fb.iCatchLight", p.fbCatchlightOn, p.fbCatchlight);
    member(QStringLiteral("fb.iCatchLightMode"), integer(p.fbCatchlightMode));
    pair("fb.bSkinToning", "fb.iSkinToning", p.fbSkinToningOn, p.fbSkinToning);
    member(QStringLiteral("fb.eSkinToningMode"),
           enumerator("SKINMODE", p.fbSkinToningMode == 0 ? "SKINMODE_FACE" : "SKINMODE_BODY", nullptr,
                      p.fbSkinToningMode));
    static const char *toning[] = {"SKINTONINGTYPE_WHITE", "SKINTONINGTYPE_PALE", "SKINTONINGTYPE_WARM",
                                   "SKINTONINGTYPE_TAN"};
    // Values outside 0 to 3 are written as SKINTONINGTYPE_FOUNDATION rather than as a cast.
    member(QStringLiteral("fb.eSkinToningType"),
           enumerator("SKINTONINGTYPE",
                      p.fbSkinToningType >= 0 && p.fbSkinToningType <= 3 ? toning[p.fbSkinToningType]
                                                                         : "SKINTONINGTYPE_FOUNDATION",
                      nullptr, p.fbSkinToningType));
    pair("fb.bLipSharpen", "fb.iLipSharpen", p.fbLipSharpOn, p.fbLipSharp);
    // 0 is fine, 1 is medium and every other value is coarse.
    member(QStringLiteral("fb.eLipSharpenType"), enumerator("LIPSHARPENTYPE",
                                                            p.fbLipSharpType == 0   ? "LIPSHARPENTYPE_FINE"
                                                            : p.fbLipSharpType == 1 ? "LIPSHARPENTYPE_MEDIUM"
                                                                                    : "LIPSHARPENTYPE_COARSE",
                                                            nullptr, p.fbLipSharpType));
    pair("fb.bBlush", "fb.iBlush", p.fbBlushOn, p.fbBlush);
}

void SdkWriter::writeV3(const BVXParams &p)
{
    blank();
    add(QStringLiteral("//BVQ V3 ADDITIONS"));
    // iDynamic and iDynamicWB are written as stored, whatever bDynamic holds.
    member(QStringLiteral("v3.bDynamic"), boolean(p.bDynamic));
    member(QStringLiteral("v3.iDynamic"), integer(p.iDynamic));
    member(QStringLiteral("v3.iDynamicWB"), integer(p.iDynamicWB));
    member(QStringLiteral("v3.bPreprocessEV"), boolean(p.bPreprocessEV));
    member(QStringLiteral("v3.iPreprocessEV"), integer(p.bPreprocessEV ? p.iPreprocessEV : 0));
    member(QStringLiteral("v3.iNeutralDensity"), integer(p.bNeutralDensity ? p.iNeutralDensity : 0));
    member(QStringLiteral("v3.iColorVibrancy"),
           integer(p.bBuiltinOutLutVibrancy ? p.iBuiltinOutLutVibrancy : 0));
    // lut and builtinInputLuts take their owner verbatim, so the prefix is joined here; the
    // two-argument member adds it by itself.
    const QString v3 = m_prefix + QStringLiteral("v3");
    lut(v3, QStringLiteral(".lutInputCorrective.guid"), p.inLUT, p.binLUT);
    member(QStringLiteral("v3.lutInputCorrective.strength"), integer(p.binLUT ? p.iInLUTstrength : 0));
    builtinInputLuts(v3, p);
    lut(v3, QStringLiteral(".lutOutput.guid"), p.outLUT, p.boutLUT);
    member(QStringLiteral("v3.lutOutput.strength"), integer(p.boutLUT ? p.iOutLUTstrength : 0));
    blank();
    member(QStringLiteral("v3.iFinishPositiveContrast"),
           integer(p.bFinishPositiveContrast ? p.iFinishPositiveContrast : 0));
    // The colour deltas and the output LUT contrast and saturation are written as stored, with no
    // switch.
    member(QStringLiteral("v3.iDeltaR"), integer(p.iDeltaR));
    member(QStringLiteral("v3.iDeltaG"), integer(p.iDeltaG));
    member(QStringLiteral("v3.iDeltaB"), integer(p.iDeltaB));
    member(QStringLiteral("v3.iOutLUTcontrast"), integer(p.iOutLUTcontrast));
    member(QStringLiteral("v3.iOutLUTsaturation"), integer(p.iOutLUTsaturation));
}

void SdkWriter::writeExtraLayer(int k, const BVXParams &p, const BVXMask &mask)
{
    // SDK layer k is "param.layer[0]"-style in C and "Bvx.m_Param.layer0"-style in C#; masks are
    // named the same way.
    const QString layer = m_csharp ? QStringLiteral("%1layer%2").arg(m_prefix).arg(k)
                                   : QStringLiteral("%1layer[%2]").arg(m_prefix).arg(k);
    const QString maskName = m_csharp ? QStringLiteral("%1mask%2").arg(m_prefix).arg(k)
                                      : QStringLiteral("%1mask[%2]").arg(m_prefix).arg(k);
    // The layer's finishing group byte decides the ENABLED note and the mask type. The finishing
    // values and the mask geometry are written either way.
    const bool enabled = p.bGroupFinishing;
    blank();
    add(QStringLiteral("//This layer is %1")
            .arg(enabled ? QStringLiteral("ENABLED")
                         : QStringLiteral("DISABLED.  Ignore this set of params if you wish")));
    blank();
    const std::pair<const char *, int> finishing[] = {
        {".iFinishTemp", p.iFinishTemp},         {".iFinishTint", p.iFinishTint},
        {".iFinishExposure", p.iFinishExposure}, {".iFinishBlacks", p.iFinishBlacks},
        {".iFinishShadows", p.iFinishShadows},   {".iFinishHighlights", p.iFinishHighlights},
        {".iFinishWhites", p.iFinishWhites},     {".iFinishSaturation", p.iFinishSaturation},
        {".iFinishVibrancy", p.iFinishVibrancy}, {".iFinishContrast", p.iFinishContrast}};
    for (const auto &f : finishing)
        member(layer, QLatin1String(f.first), integer(f.second));
    // Sky and foliage LUT lines exist only for SDK layers 0 and 1, that is, stack layers 1 and 2.
    if (k < 2)
        builtinInputLuts(layer, p);
    static const char *types[] = {"MASK_NONE", "MASK_ALL",    "MASK_RADIAL",
                                  "MASK_TOP",  "MASK_BOTTOM", "MASK_ROUNDRECT"};
    // A disabled layer's mask is written as MASK_NONE. An enabled mask with a type outside 0 to 5
    // gets no type line at all.
    const int type = enabled ? mask.type : MASK_NONE;
    if (type >= 0 && type <= 5) {
        const QString name = QLatin1String(types[type]);
        // C# spells the type through its enumeration, e.g.
        // "BVXCORE_MASK_TYPE.BVXCORE_MASK_RADIAL".
        member(maskName, QStringLiteral(".type"),
               m_csharp ? QStringLiteral("BVXCORE_MASK_TYPE.BVXCORE_") + name : name);
    }
    member(maskName, QStringLiteral(".centerX"), geometry(mask.centerX));
    member(maskName, QStringLiteral(".centerY"), geometry(mask.centerY));
    member(maskName, QStringLiteral(".width"), geometry(mask.width));
    member(maskName, QStringLiteral(".height"), geometry(mask.height));
    member(maskName, QStringLiteral(".radius"), geometry(mask.radius));
    member(maskName, QStringLiteral(".feather"), geometry(mask.feather));
    member(maskName, QStringLiteral(".angle"), geometry(mask.angle));
    member(maskName, QStringLiteral(".transparency"), geometry(mask.transparency));
    member(maskName, QStringLiteral(".invert"), boolean(mask.invert));
}

} // namespace

QString getAPIStringV10(const QBVXParams *params, bool csharp)
{
    SdkWriter w(csharp);
    // A null stack counts as empty. layer0 is then never read, and the output holds only the
    // header and footer lines.
    const int count = params ? params->count() : 0;
    BVXParams layer0;
    // Starts true, so an empty stack gets no note; the note appears only when getAPIParams returns
    // false for layer 0.
    bool beforeV10 = true;
    if (count > 0)
        beforeV10 = getAPIParams(&layer0, &params->layers[0]);
    if (!beforeV10) {
        w.add(QStringLiteral(
            "//NOTE: exported parameters contains parameters not available in BVX SDK prior to v10"));
        w.blank();
    }
    w.add(csharp ? QStringLiteral("//BEGIN C# and .NET code for Image Correction Parameters")
                 : QStringLiteral("//BEGIN C and C++ code for Image Correction Parameters"));
    // A separator of 52 'v' characters for C and 54 for C#.
    w.add(QStringLiteral("//") + QString(csharp ? 54 : 52, QLatin1Char('v')));
    if (count > 0) {
        w.writeCore(layer0);
        w.writeNoiseRedEyeFace(layer0);
        w.writeV3(layer0);
    }
    // The extra layers that the stack has, at most three.
    for (int i = 1; i < count && i <= 3; ++i) {
        // Stack layer i becomes SDK layer i - 1. For example, a two-layer stack writes only SDK
        // layer 0, and stack layers beyond 3 are never written.
        BVXParams layer;
        getAPIParams(&layer, &params->layers[i]);
        w.writeExtraLayer(i - 1, layer, params->masks[i]);
    }
    w.blank();
    // The footer is 13 copies of one character, followed by the end marker.
    w.add(QStringLiteral("//") + QString(13, QChar(0x2227)));
    w.add(QStringLiteral("//END OF PARAMS"));
    // Joined with '\n' and no trailing newline; each blank() entry becomes an empty line.
    return w.lines.join(QLatin1Char('\n'));
}
