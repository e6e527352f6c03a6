/*
 * Maps each element of a preset's correction, layer and tool-preset blocks to a field of the
 * parameter stack through one table of rows. Each row holds a name, text form, target, byte
 * offset, flags, block, places and the older names a file may use. A lazily built index hashes
 * every current and older name to its row and keeps per-block and version-2 lists in write order.
 * Readers call find and then store, which converts the text by form and writes a layer or mask
 * field, the graduated-filter switch, the user-modified flag, a panel index or a colour-table
 * entry. Writers walk rows, blockRows or version2Rows and format each value with valueText or
 * gatedSwitchText; panel indices a file does not give fall back to the user's settings.
 */
#include "presets/presetelements.h"

#include <QHash>
#include <QSettings>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "presets/preset.h"
#include "presets/presettext.h"

namespace presetelements {

namespace {

// L and M give a field's byte offset inside one layer record and inside one mask record, narrowed
// to 16 bits, so every offset the table uses must stay below 65536. fieldAddress adds the offset
// to the record of the addressed layer or mask, so a row's macro must match its target:
// Target::Mask rows take M, the other field rows take L.
#define L(field) uint16_t(offsetof(BVXParams, field))
#define M(field) uint16_t(offsetof(BVXMask, field))
// G stores a group as its signed enum value in a row's gating column, and NO (-1) marks a row
// without one. Rows whose target is not a layer or mask field put 0 in the offset column, except
// the colour-table rows, where it holds the entry number 0..7 that store and valueText index with.
#define G(group) int8_t(BVXGroup::group)
#define NO int8_t(-1)

// clang-format off
// name, form, target, offset, flags, block, place in block, place in the legacy list, gating
// group, legacy name, legacy form, older name. The rows with InMain are the current
// "correction" list in its order.
const std::vector<Element> kRows = {
    {"tintOn", Form::Bool, Target::Layer, L(tintOn), InMain, Block::None, 0, 1, G(Color), nullptr, Form::Bool, nullptr},
    {"tintScale", Form::Percent, Target::Layer, L(tintScale), InMain|ClampToOne, Block::None, 0, 2, NO, nullptr, Form::Percent, nullptr},
    {"TCCOn", Form::Bool, Target::Layer, L(TCCOn), InMain, Block::None, 0, 3, G(Color), nullptr, Form::Bool, nullptr},
    {"TCC", Form::Int, Target::Layer, L(TCC), InMain, Block::None, 0, 4, NO, nullptr, Form::Int, nullptr},
    {"exposureOn", Form::Bool, Target::Layer, L(exposureOn), InMain, Block::None, 0, 5, G(Tone), nullptr, Form::Bool, nullptr},
    {"ASSOn", Form::Bool, Target::Layer, L(ASSOn), InMain, Block::None, 0, 6, NO, nullptr, Form::Bool, nullptr},
    {"aggressive", Form::Int, Target::Layer, L(aggressive), InMain, Block::None, 0, 7, NO, nullptr, Form::Int, nullptr},
    {"governor", Form::Int, Target::Layer, L(governor), InMain, Block::None, 0, 8, NO, nullptr, Form::Int, nullptr},
    {"MinStrength", Form::Int, Target::Layer, L(MinStrength), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"contrastOn", Form::Bool, Target::Layer, L(contrastOn), InMain, Block::None, 0, 9, G(Tone), nullptr, Form::Bool, nullptr},
    {"strength", Form::Int, Target::Layer, L(strength), InMain, Block::None, 0, 10, NO, nullptr, Form::Int, nullptr},
    {"contrast", Form::Percent, Target::Layer, L(contrast), InMain, Block::None, 0, 11, NO, nullptr, Form::Percent, nullptr},
    {"sharpenOn", Form::Bool, Target::Layer, L(sharpenOn), InMain, Block::None, 0, 12, G(Details), nullptr, Form::Bool, nullptr},
    {"shrp_scal_1", Form::Float, Target::Layer, L(shrp_scal_1), InMain, Block::None, 0, 13, NO, nullptr, Form::Float, nullptr},
    {"skinToneCorrectionOn", Form::Bool, Target::Layer, L(skinToneCorrectionOn), InMain, Block::None, 0, 14, G(Skin), nullptr, Form::Bool, nullptr},
    {"skinToneScale", Form::Float, Target::Layer, L(skinToneScale), InMain, Block::None, 0, 15, NO, nullptr, Form::Float, nullptr},
    {"eSkinToneVersion", Form::Int, Target::Layer, L(eSkinToneVersion), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"DCFOn", Form::Bool, Target::Layer, L(DCFOn), InMain, Block::None, 0, 16, G(Color), nullptr, Form::Bool, nullptr},
    {"DCF", Form::Int, Target::Layer, L(DCF), InMain, Block::None, 0, 17, NO, nullptr, Form::Int, nullptr},
    {"noiseRemovalOn", Form::Bool, Target::Layer, L(noiseRemovalOn), InMain, Block::None, 0, 19, G(Details), nullptr, Form::Bool, nullptr},
    {"presetNumber", Form::Int, Target::Layer, L(presetNumber), InMain, Block::None, 0, 20, NO, nullptr, Form::Int, nullptr},
    {"noiseStrength", Form::Int, Target::Layer, L(noiseStrength), InMain, Block::None, 0, 21, NO, nullptr, Form::Int, nullptr},
    {"noiseDetail", Form::Int, Target::Layer, L(noiseDetail), InMain, Block::None, 0, 22, NO, nullptr, Form::Int, "noiseDetails"},
    {"tintMethod", Form::Int, Target::Layer, L(tintMethod), InMain, Block::None, 0, 23, NO, nullptr, Form::Int, "whiteBalanceType"},
    {"contrastMode", Form::Int, Target::Layer, L(contrastMode), InMain, Block::None, 0, 24, NO, nullptr, Form::Int, nullptr},
    {"skinDepthOn", Form::Bool, Target::Layer, L(skinDepthOn), InMain, Block::None, 0, 25, G(Tone), nullptr, Form::Bool, nullptr},
    {"skinDepth", Form::Int, Target::Layer, L(skinDepth), InMain, Block::None, 0, 26, NO, nullptr, Form::Int, nullptr},
    {"skinDepthBias", Form::Int, Target::Layer, L(skinDepthBias), InMain, Block::None, 0, 27, NO, nullptr, Form::Int, nullptr},
    {"fbSmoothOn", Form::Bool, Target::Layer, L(fbSmoothOn), InMain, Block::None, 0, 28, G(Skin), nullptr, Form::Bool, nullptr},
    {"fbSmooth", Form::Int, Target::Layer, L(fbSmooth), InMain|SmoothLevel, Block::None, 0, 29, NO, nullptr, Form::Int, nullptr},
    {"fbSmoothMode", Form::OneBased, Target::Layer, L(fbSmoothMode), InMain, Block::None, 0, 30, NO, nullptr, Form::OneBased, nullptr},
    {"fbEyeEnlargeOn", Form::Bool, Target::Layer, L(fbEyeEnlargeOn), InMain, Block::None, 0, 31, G(Eyes), nullptr, Form::Bool, nullptr},
    {"fbEyeEnlarge", Form::Int, Target::Layer, L(fbEyeEnlarge), InMain, Block::None, 0, 32, NO, nullptr, Form::Int, nullptr},
    {"fbEyeEnhanceOn", Form::Bool, Target::Layer, L(fbEyeEnhanceOn), InMain, Block::None, 0, 33, G(Eyes), nullptr, Form::Bool, nullptr},
    {"fbEyeEnhance", Form::Int, Target::Layer, L(fbEyeEnhance), InMain, Block::None, 0, 34, NO, nullptr, Form::Int, nullptr},
    {"fbTeethOn", Form::Bool, Target::Layer, L(fbTeethOn), InMain, Block::None, 0, 35, G(Face), nullptr, Form::Bool, nullptr},
    {"fbTeeth", Form::Int, Target::Layer, L(fbTeeth), InMain, Block::None, 0, 36, NO, nullptr, Form::Int, nullptr},
    {"bComplexionAdjustment", Form::Bool, Target::Layer, L(bComplexionAdjustment), InMain, Block::None, 0, 37, NO, nullptr, Form::Bool, nullptr},
    {"bvOpacity", Form::Int, Target::Layer, L(bvOpacity), InMain, Block::None, 0, 38, NO, nullptr, Form::Int, nullptr},
    {"fbEyeCirclesOn", Form::Bool, Target::Layer, L(fbEyeCirclesOn), InMain, Block::None, 0, 39, G(Eyes), nullptr, Form::Bool, nullptr},
    {"fbEyeCircles", Form::Int, Target::Layer, L(fbEyeCircles), InMain, Block::None, 0, 40, NO, nullptr, Form::Int, nullptr},
    {"fbCatchlightOn", Form::Bool, Target::Layer, L(fbCatchlightOn), InMain, Block::None, 0, 41, G(Eyes), nullptr, Form::Bool, nullptr},
    {"fbCatchlight", Form::Int, Target::Layer, L(fbCatchlight), InMain, Block::None, 0, 42, NO, nullptr, Form::Int, nullptr},
    {"fbFaceSlimOn", Form::Bool, Target::Layer, L(fbFaceSlimOn), InMain, Block::None, 0, 44, G(Face), nullptr, Form::Bool, nullptr},
    {"fbFaceSlim", Form::Int, Target::Layer, L(fbFaceSlim), InMain, Block::None, 0, 45, NO, nullptr, Form::Int, nullptr},
    {"fbBlemishOn", Form::Bool, Target::Layer, L(fbBlemishOn), InMain, Block::None, 0, 46, G(Skin), nullptr, Form::Bool, nullptr},
    {"fbBlemish", Form::Int, Target::Layer, L(fbBlemish), InMain, Block::None, 0, 47, NO, nullptr, Form::Int, nullptr},
    {"fbDeflashOn", Form::Bool, Target::Layer, L(fbDeflashOn), InMain, Block::None, 0, 48, G(Skin), nullptr, Form::Bool, nullptr},
    {"fbDeflash", Form::Int, Target::Layer, L(fbDeflash), InMain, Block::None, 0, 49, NO, nullptr, Form::Int, nullptr},
    {"fbCatchlightMode", Form::Int, Target::Layer, L(fbCatchlightMode), InMain, Block::None, 0, 43, NO, nullptr, Form::Int, nullptr},
    {"iDynamicRangeMode", Form::Int, Target::Layer, L(iDynamicRangeMode), InMain, Block::None, 0, 50, NO, nullptr, Form::Int, nullptr},
    {"fbEyeCircles", Form::Int, Target::Layer, L(fbEyeCircles), InMain|Repeat, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"fbSkinToningOn", Form::Bool, Target::Layer, L(fbSkinToningOn), InMain, Block::MakeUp, 2, 0, G(Makeup), nullptr, Form::Bool, nullptr},
    {"fbSkinToning", Form::Int, Target::Layer, L(fbSkinToning), InMain, Block::MakeUp, 3, 0, NO, nullptr, Form::Int, nullptr},
    {"fbSkinToningMode", Form::OneBased, Target::Layer, L(fbSkinToningMode), InMain, Block::MakeUp, 4, 0, NO, nullptr, Form::OneBased, nullptr},
    {"fbSkinToningType", Form::OneBased, Target::Layer, L(fbSkinToningType), InMain, Block::MakeUp, 5, 0, NO, nullptr, Form::OneBased, nullptr},
    {"fbSmoothType", Form::OneBased, Target::Layer, L(fbSmoothType), InMain, Block::None, 0, 51, NO, nullptr, Form::OneBased, nullptr},
    {"fbLipSharpOn", Form::Bool, Target::Layer, L(fbLipSharpOn), InMain, Block::None, 0, 52, G(Face), nullptr, Form::Bool, nullptr},
    {"fbLipSharp", Form::Int, Target::Layer, L(fbLipSharp), InMain, Block::None, 0, 53, NO, nullptr, Form::Int, nullptr},
    {"fbLipSharpType", Form::OneBased, Target::Layer, L(fbLipSharpType), InMain, Block::None, 0, 54, NO, nullptr, Form::OneBased, nullptr},
    {"fbBlushOn", Form::Bool, Target::Layer, L(fbBlushOn), InMain, Block::MakeUp, 6, 0, G(Makeup), nullptr, Form::Bool, nullptr},
    {"fbBlush", Form::Int, Target::Layer, L(fbBlush), InMain, Block::MakeUp, 7, 0, NO, nullptr, Form::Int, nullptr},
    {"lightDiffusionOn", Form::Bool, Target::Layer, L(lightDiffusionOn), InMain, Block::None, 0, 55, G(Tone), nullptr, Form::Bool, nullptr},
    {"iBlackEnhance", Form::Int, Target::Layer, L(iBlackEnhance), InMain, Block::None, 0, 57, NO, "blackEnhance", Form::Int, nullptr},
    {"iHighlightPreservation", Form::Int, Target::Layer, L(iHighlightPreservation), InMain, Block::None, 0, 58, NO, nullptr, Form::Int, nullptr},
    {"bHighlightPreservation", Form::Bool, Target::Layer, L(bHighlightPreservation), InMain, Block::None, 0, 59, NO, nullptr, Form::Bool, nullptr},
    {"inLUT", Form::Guid, Target::Layer, L(inLUT), InMain, Block::None, 0, 0, NO, nullptr, Form::Guid, nullptr},
    {"binLUT", Form::Bool, Target::Layer, L(binLUT), InMain, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"outLUT", Form::Guid, Target::Layer, L(outLUT), InMain, Block::None, 0, 0, NO, nullptr, Form::Guid, nullptr},
    {"boutLUT", Form::Bool, Target::Layer, L(boutLUT), InMain, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"iOutLUTstrength", Form::Int, Target::Layer, L(iOutLUTstrength), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"iInLUTstrength", Form::Int, Target::Layer, L(iInLUTstrength), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"bFAE", Form::Bool, Target::Layer, L(bFAE), InMain, Block::None, 0, 60, NO, "FAEOn", Form::Bool, nullptr},
    {"bPreprocessEV", Form::Bool, Target::Layer, L(bPreprocessEV), InMain, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"iPreprocessEV", Form::Int, Target::Layer, L(iPreprocessEV), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"bNeutralDensity", Form::Bool, Target::Layer, L(bNeutralDensity), InMain, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"iNeutralDensity", Form::Int, Target::Layer, L(iNeutralDensity), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"bBuiltinOutLutVibrancy", Form::Bool, Target::Layer, L(bBuiltinOutLutVibrancy), InMain, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"iBuiltinOutLutVibrancy", Form::Int, Target::Layer, L(iBuiltinOutLutVibrancy), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"bBuiltinInLutSky", Form::Bool, Target::Layer, L(bBuiltinInLutSky), InMain, Block::Lut, 1, 0, NO, nullptr, Form::Bool, nullptr},
    {"guidBuiltinInlutSky", Form::Guid, Target::Layer, L(guidBuiltinInlutSky), InMain, Block::Lut, 3, 0, NO, nullptr, Form::Guid, nullptr},
    {"iBuiltinInLutSky", Form::Int, Target::Layer, L(iBuiltinInLutSky), InMain, Block::Lut, 2, 0, NO, nullptr, Form::Int, nullptr},
    {"bBuiltinInLutFoliage", Form::Bool, Target::Layer, L(bBuiltinInLutFoliage), InMain, Block::Lut, 4, 0, NO, nullptr, Form::Bool, nullptr},
    {"guidBuiltinInlutFoliageGreen", Form::Guid, Target::Layer, L(guidBuiltinInlutFoliageGreen), InMain, Block::Lut, 6, 0, NO, nullptr, Form::Guid, nullptr},
    {"iBuiltinInLutFoliageGreen", Form::Int, Target::Layer, L(iBuiltinInLutFoliageGreen), InMain, Block::Lut, 5, 0, NO, nullptr, Form::Int, nullptr},
    {"guidBuiltinInlutFoliageBrown", Form::Guid, Target::Layer, L(guidBuiltinInlutFoliageBrown), InMain, Block::Lut, 8, 0, NO, nullptr, Form::Guid, nullptr},
    {"iBuiltinInLutFoliageBrown", Form::Int, Target::Layer, L(iBuiltinInLutFoliageBrown), InMain, Block::Lut, 7, 0, NO, nullptr, Form::Int, nullptr},
    {"iLightDiffusion", Form::Int, Target::Layer, L(iLightDiffusion), InMain, Block::None, 0, 56, NO, "lightDiffusionLevel", Form::Hundredths, nullptr},
    {"iFidelity", Form::Int, Target::Layer, L(iFidelity), InMain, Block::None, 0, 18, NO, "DCFLevel", Form::Hundredths, nullptr},
    {"iDeltaR", Form::Int, Target::Layer, L(iDeltaR), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"iDeltaG", Form::Int, Target::Layer, L(iDeltaG), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"iDeltaB", Form::Int, Target::Layer, L(iDeltaB), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"iFinishPositiveContrast", Form::Int, Target::Layer, L(iFinishPositiveContrast), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"bFinishPositiveContrast", Form::Bool, Target::Layer, L(bFinishPositiveContrast), InMain, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"iLocalContrast", Form::Int, Target::Layer, L(iLocalContrast), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"bLocalContrast", Form::Bool, Target::Layer, L(bLocalContrast), InMain, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"iDynamic", Form::Int, Target::Layer, L(iDynamic), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"bDynamic", Form::Bool, Target::Layer, L(bDynamic), InMain, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"iDynamicWB", Form::Int, Target::Layer, L(iDynamicWB), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"iDarkSkin", Form::Int, Target::Layer, L(iDarkSkin), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"bDarkSkin", Form::Bool, Target::Layer, L(bDarkSkin), InMain|DarkSkin, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"bSkip", Form::Bool, Target::Layer, L(bSkip), InMain, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"iOutLUTcontrast", Form::Int, Target::Layer, L(iOutLUTcontrast), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"iOutLUTsaturation", Form::Int, Target::Layer, L(iOutLUTsaturation), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"fSharpenRadius", Form::Float, Target::Layer, L(fSharpenRadius), InMain, Block::None, 0, 0, NO, nullptr, Form::Float, nullptr},
    {"iSharpenThreshold", Form::Int, Target::Layer, L(iSharpenThreshold), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"iToneWhitePoint", Form::Int, Target::Layer, L(iToneWhitePoint), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"iToneBlackPoint", Form::Int, Target::Layer, L(iToneBlackPoint), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"bToneWhitePoint", Form::Bool, Target::Layer, L(bToneWhitePoint), InMain, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"bToneBlackPoint", Form::Bool, Target::Layer, L(bToneBlackPoint), InMain, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"dp2_bEnable", Form::Bool, Target::Layer, L(dp2_bEnable), InMain, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"dp2_bAuto", Form::Bool, Target::Layer, L(dp2_bAuto), InMain, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"dp2_iDensity", Form::Int, Target::Layer, L(dp2_iDensity), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"dp2_iDeltaR", Form::Int, Target::Layer, L(dp2_iDeltaR), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"dp2_iDeltaG", Form::Int, Target::Layer, L(dp2_iDeltaG), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"dp2_iDeltaB", Form::Int, Target::Layer, L(dp2_iDeltaB), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"dp2_iContrast", Form::Int, Target::Layer, L(dp2_iContrast), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"dp2_iSaturation", Form::Int, Target::Layer, L(dp2_iSaturation), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"dp2_mode", Form::Int, Target::Layer, L(dp2_mode), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"dp2_fGamma", Form::Float, Target::Layer, L(dp2_fGamma), InMain, Block::None, 0, 0, NO, nullptr, Form::Float, nullptr},
    {"iPortraitLight", Form::Int, Target::Layer, L(iPortraitLight), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"iPortraitLightDepth", Form::Int, Target::Layer, L(iPortraitLightDepth), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"iPortraitLightFeather", Form::Int, Target::Layer, L(iPortraitLightFeather), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"bPortraitLight", Form::Bool, Target::Layer, L(bPortraitLight), InMain, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"bPostprocessBG", Form::Bool, Target::Layer, L(bPostprocessBG), InMain, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"iPostprocessBG", Form::Unsigned, Target::Layer, L(iPostprocessBG), InMain, Block::None, 0, 0, NO, nullptr, Form::Unsigned, nullptr},
    {"bgm_iBG", Form::Int, Target::Layer, L(bgm_iBG), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"bgm_iFG", Form::Int, Target::Layer, L(bgm_iFG), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"bgm_iTolerance", Form::Int, Target::Layer, L(bgm_iTolerance), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"bgm_iExposure", Form::Int, Target::Layer, L(bgm_iExposure), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"bGroupTone", Form::Bool, Target::Layer, L(bGroupTone), InMain|GroupSwitch, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"bGroupColor", Form::Bool, Target::Layer, L(bGroupColor), InMain|GroupSwitch, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"bGroupDetails", Form::Bool, Target::Layer, L(bGroupDetails), InMain|GroupSwitch, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"bGroupFace", Form::Bool, Target::Layer, L(bGroupFace), InMain|GroupSwitch, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"bGroupEyes", Form::Bool, Target::Layer, L(bGroupEyes), InMain|GroupSwitch, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"bGroupSkin", Form::Bool, Target::Layer, L(bGroupSkin), InMain|GroupSwitch, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"bGroupMakeup", Form::Bool, Target::Layer, L(bGroupMakeup), InMain|GroupSwitch, Block::MakeUp, 1, 0, NO, nullptr, Form::Bool, nullptr},
    {"bGroupLooks", Form::Bool, Target::Layer, L(bGroupLooks), InMain|GroupSwitch, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"bGroupPreprocess", Form::Bool, Target::Layer, L(bGroupPreprocess), InMain|GroupSwitch, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"bGroupGradfilter", Form::Bool, Target::GradFilters, 0, InMain|GroupSwitch, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"bGroupQuickCorrect", Form::Bool, Target::Layer, L(bGroupQuickCorrect), InMain|GroupSwitch, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"bGroupSkintone", Form::Bool, Target::Layer, L(bGroupSkintone), InMain|GroupSwitch, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"bSkintone", Form::Bool, Target::Layer, L(bSkintone), InMain, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    {"iSkintoneType", Form::Int, Target::Layer, L(iSkintoneType), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"iSkintoneStrengthLut", Form::Int, Target::Layer, L(iSkintoneStrengthLut), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"iSkintoneStrengthExposure", Form::Int, Target::Layer, L(iSkintoneStrengthExposure), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"iSkintoneAutoStrength", Form::Int, Target::Layer, L(iSkintoneAutoStrength), InMain, Block::None, 0, 0, NO, nullptr, Form::Int, nullptr},
    {"bSkintoneAuto", Form::Bool, Target::Layer, L(bSkintoneAuto), InMain, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
    // Finishing tools of a layer.
    {"bFinishTemp", Form::Bool, Target::Layer, L(bFinishTemp), 0, Block::Finishing, 1, 0, NO, nullptr, Form::Bool, nullptr},
    {"iFinishTemp", Form::Int, Target::Layer, L(iFinishTemp), 0, Block::Finishing, 2, 0, NO, nullptr, Form::Int, nullptr},
    {"bFinishTint", Form::Bool, Target::Layer, L(bFinishTint), 0, Block::Finishing, 3, 0, NO, nullptr, Form::Bool, nullptr},
    {"iFinishTint", Form::Int, Target::Layer, L(iFinishTint), 0, Block::Finishing, 4, 0, NO, nullptr, Form::Int, nullptr},
    {"bFinishExposure", Form::Bool, Target::Layer, L(bFinishExposure), 0, Block::Finishing, 5, 0, NO, nullptr, Form::Bool, nullptr},
    {"iFinishExposure", Form::Int, Target::Layer, L(iFinishExposure), 0, Block::Finishing, 6, 0, NO, nullptr, Form::Int, nullptr},
    {"bFinishBlacks", Form::Bool, Target::Layer, L(bFinishBlacks), 0, Block::Finishing, 7, 0, NO, nullptr, Form::Bool, nullptr},
    {"iFinishBlacks", Form::Int, Target::Layer, L(iFinishBlacks), 0, Block::Finishing, 8, 0, NO, nullptr, Form::Int, nullptr},
    {"bFinishShadows", Form::Bool, Target::Layer, L(bFinishShadows), 0, Block::Finishing, 9, 0, NO, nullptr, Form::Bool, nullptr},
    {"iFinishShadows", Form::Int, Target::Layer, L(iFinishShadows), 0, Block::Finishing, 10, 0, NO, nullptr, Form::Int, nullptr},
    {"bFinishHighlights", Form::Bool, Target::Layer, L(bFinishHighlights), 0, Block::Finishing, 11, 0, NO, nullptr, Form::Bool, nullptr},
    {"iFinishHighlights", Form::Int, Target::Layer, L(iFinishHighlights), 0, Block::Finishing, 12, 0, NO, nullptr, Form::Int, nullptr},
    {"bFinishWhites", Form::Bool, Target::Layer, L(bFinishWhites), 0, Block::Finishing, 13, 0, NO, nullptr, Form::Bool, nullptr},
    {"iFinishWhites", Form::Int, Target::Layer, L(iFinishWhites), 0, Block::Finishing, 14, 0, NO, nullptr, Form::Int, nullptr},
    {"bFinishSaturation", Form::Bool, Target::Layer, L(bFinishSaturation), 0, Block::Finishing, 15, 0, NO, nullptr, Form::Bool, nullptr},
    {"iFinishSaturation", Form::Int, Target::Layer, L(iFinishSaturation), 0, Block::Finishing, 16, 0, NO, nullptr, Form::Int, nullptr},
    {"bFinishVibrancy", Form::Bool, Target::Layer, L(bFinishVibrancy), 0, Block::Finishing, 17, 0, NO, nullptr, Form::Bool, nullptr},
    {"iFinishVibrancy", Form::Int, Target::Layer, L(iFinishVibrancy), 0, Block::Finishing, 18, 0, NO, nullptr, Form::Int, nullptr},
    {"bFinishContrast", Form::Bool, Target::Layer, L(bFinishContrast), 0, Block::Finishing, 19, 0, NO, nullptr, Form::Bool, nullptr},
    {"iFinishContrast", Form::Int, Target::Layer, L(iFinishContrast), 0, Block::Finishing, 20, 0, NO, nullptr, Form::Int, nullptr},
    // Mask of a layer.
    {"mask.type", Form::Int, Target::Mask, M(type), 0, Block::Mask, 1, 0, NO, nullptr, Form::Int, nullptr},
    {"mask.invert", Form::Bool, Target::Mask, M(invert), 0, Block::Mask, 2, 0, NO, nullptr, Form::Bool, nullptr},
    {"mask.centerX", Form::Float, Target::Mask, M(centerX), 0, Block::Mask, 3, 0, NO, nullptr, Form::Float, nullptr},
    {"mask.centerY", Form::Float, Target::Mask, M(centerY), 0, Block::Mask, 4, 0, NO, nullptr, Form::Float, nullptr},
    {"mask.width", Form::Float, Target::Mask, M(width), 0, Block::Mask, 5, 0, NO, nullptr, Form::Float, nullptr},
    {"mask.height", Form::Float, Target::Mask, M(height), 0, Block::Mask, 6, 0, NO, nullptr, Form::Float, nullptr},
    {"mask.radius", Form::Float, Target::Mask, M(radius), 0, Block::Mask, 7, 0, NO, nullptr, Form::Float, nullptr},
    {"mask.feather", Form::Float, Target::Mask, M(feather), 0, Block::Mask, 8, 0, NO, nullptr, Form::Float, nullptr},
    {"mask.angle", Form::Float, Target::Mask, M(angle), 0, Block::Mask, 9, 0, NO, nullptr, Form::Float, nullptr},
    {"mask.transparency", Form::Float, Target::Mask, M(transparency), 0, Block::Mask, 10, 0, NO, nullptr, Form::Float, nullptr},
    // Selective colour (layer 0).
    {"bSelectiveColor", Form::Bool, Target::Layer, L(bSelectiveColor), 0, Block::SelectiveColor, 1, 0, NO, nullptr, Form::Bool, nullptr},
    {"bGroupSelectiveColor", Form::Bool, Target::Layer, L(bGroupSelectiveColor), 0, Block::SelectiveColor, 2, 0, NO, nullptr, Form::Bool, nullptr},
    {"bSplitColor", Form::Bool, Target::Layer, L(bSplitColor), 0, Block::SelectiveColor, 3, 0, NO, nullptr, Form::Bool, nullptr},
    {"iSplitColorCold", Form::Int, Target::Layer, L(iSplitColorCold), SplitAmount, Block::SelectiveColor, 4, 0, NO, nullptr, Form::Int, nullptr},
    {"iSelectiveColorIndex", Form::Int, Target::SelectiveColorIdx, 0, 0, Block::SelectiveColor, 5, 0, NO, nullptr, Form::Int, nullptr},
    {"iSplitColorWarm", Form::Int, Target::Layer, L(iSplitColorWarm), SplitAmount, Block::SelectiveColor, 6, 0, NO, nullptr, Form::Int, nullptr},
    {"SelectiveColor0", Form::Entry, Target::ColorEntry, 0, 0, Block::SelectiveColor, 7, 0, NO, nullptr, Form::Entry, nullptr},
    {"SelectiveColor1", Form::Entry, Target::ColorEntry, 1, 0, Block::SelectiveColor, 8, 0, NO, nullptr, Form::Entry, nullptr},
    {"SelectiveColor2", Form::Entry, Target::ColorEntry, 2, 0, Block::SelectiveColor, 9, 0, NO, nullptr, Form::Entry, nullptr},
    {"SelectiveColor3", Form::Entry, Target::ColorEntry, 3, 0, Block::SelectiveColor, 10, 0, NO, nullptr, Form::Entry, nullptr},
    {"SelectiveColor4", Form::Entry, Target::ColorEntry, 4, 0, Block::SelectiveColor, 11, 0, NO, nullptr, Form::Entry, nullptr},
    {"SelectiveColor5", Form::Entry, Target::ColorEntry, 5, 0, Block::SelectiveColor, 12, 0, NO, nullptr, Form::Entry, nullptr},
    {"SelectiveColor6", Form::Entry, Target::ColorEntry, 6, 0, Block::SelectiveColor, 13, 0, NO, nullptr, Form::Entry, nullptr},
    {"SelectiveColor7", Form::Entry, Target::ColorEntry, 7, 0, Block::SelectiveColor, 14, 0, NO, nullptr, Form::Entry, nullptr},
    // Black and white (layer 0).
    {"bSelectiveColor2", Form::Bool, Target::Layer, L(bSelectiveColor2), 0, Block::BlackWhite, 1, 0, NO, nullptr, Form::Bool, nullptr},
    {"bGroupBlackWhite", Form::Bool, Target::Layer, L(bGroupBlackWhite), VorelleOnly, Block::BlackWhite, 2, 0, NO, nullptr, Form::Bool, nullptr},
    {"iBlackWhiteIndex", Form::Int, Target::BlackWhiteIdx, 0, 0, Block::BlackWhite, 3, 0, NO, nullptr, Form::Int, nullptr},
    {"BlackWhite0", Form::Entry, Target::BlackWhiteEntry, 0, 0, Block::BlackWhite, 4, 0, NO, nullptr, Form::Entry, nullptr},
    {"BlackWhite1", Form::Entry, Target::BlackWhiteEntry, 1, 0, Block::BlackWhite, 5, 0, NO, nullptr, Form::Entry, nullptr},
    {"BlackWhite2", Form::Entry, Target::BlackWhiteEntry, 2, 0, Block::BlackWhite, 6, 0, NO, nullptr, Form::Entry, nullptr},
    {"BlackWhite3", Form::Entry, Target::BlackWhiteEntry, 3, 0, Block::BlackWhite, 7, 0, NO, nullptr, Form::Entry, nullptr},
    {"BlackWhite4", Form::Entry, Target::BlackWhiteEntry, 4, 0, Block::BlackWhite, 8, 0, NO, nullptr, Form::Entry, nullptr},
    {"BlackWhite5", Form::Entry, Target::BlackWhiteEntry, 5, 0, Block::BlackWhite, 9, 0, NO, nullptr, Form::Entry, nullptr},
    {"BlackWhite6", Form::Entry, Target::BlackWhiteEntry, 6, 0, Block::BlackWhite, 10, 0, NO, nullptr, Form::Entry, nullptr},
    {"BlackWhite7", Form::Entry, Target::BlackWhiteEntry, 7, 0, Block::BlackWhite, 11, 0, NO, nullptr, Form::Entry, nullptr},
    // Make-up colours (layer 0); the other make-up elements are in the main list.
    {"colorSkinToning", Form::Unsigned, Target::Layer, L(colorSkinToning), 0, Block::MakeUp, 8, 0, NO, nullptr, Form::Unsigned, nullptr},
    {"colorBlush", Form::Unsigned, Target::Layer, L(colorBlush), 0, Block::MakeUp, 9, 0, NO, nullptr, Form::Unsigned, nullptr},
    // The layer switch of a layer element and the preset's own flag.
    {"bGroupFinishing", Form::Bool, Target::Layer, L(bGroupFinishing), 0, Block::LayerSwitch, 1, 0, NO, nullptr, Form::Bool, nullptr},
    {"userModified", Form::Bool, Target::UserModified, 0, 0, Block::None, 0, 0, NO, nullptr, Form::Bool, nullptr},
};
// clang-format on

#undef L
#undef M
#undef G
#undef NO

// The lookup structures over kRows, built once on first use by index(). Each name string is owned
// by names and viewed by a hash key, and each element pointer points into kRows, which is const
// and never resized, so the views and pointers stay valid for the life of the program.
struct Index
{
    Index()
    {
        // The hash keys view these strings, so they are all made before the first key.
        names.reserve(kRows.size() * 2);
        // Runs parallel to names: entry i tells what names[i] stands for, so both are pushed
        // together and zipped into the hash once the loop is done.
        std::vector<Lookup> lookups;
        for (size_t i = 0; i < kRows.size(); ++i) {
            const Element &e = kRows[i];
            // A Repeat row gets no name, no block place and no version-2 place, so find returns
            // the first row for its name (fbEyeCircles). rows() still holds both, so
            // writeCorrection writes that element twice, and on reading both copies store into the
            // same field, the later value being kept.
            if (e.flags & Repeat)
                continue;
            names.push_back(QString::fromLatin1(e.name));
            lookups.push_back(Lookup{&e, int(i), NameKind::Current});
            // Each older name maps to the same row under its own kind; readCorrection uses the
            // kind to let the current name win and to pick the form the text is parsed with.
            if (e.legacyName) {
                names.push_back(QString::fromLatin1(e.legacyName));
                lookups.push_back(Lookup{&e, int(i), NameKind::Legacy});
            }
            if (e.v2Name) {
                names.push_back(QString::fromLatin1(e.v2Name));
                lookups.push_back(Lookup{&e, int(i), NameKind::Version2});
            }
            // Rows of Block::None go into no list, so blockRows(Block::None) is empty; membership
            // of the main "correction" list is told by the InMain flag, not by a block.
            if (e.block != Block::None)
                blocks[size_t(e.block)].push_back(&e);
            // A place of 0 keeps a row out of the version-2 list. The legacy-list places in the
            // table run 1..60, each used once, so the unstable sort below still yields one fixed
            // order.
            if (e.v2Pos > 0)
                version2.push_back(&e);
        }
        // QHash::insert replaces the value of a key already present, so if two rows shared a name
        // the later one would win without notice; the table as it stands holds no two equal names
        // outside the Repeat row.
        for (size_t i = 0; i < names.size(); ++i)
            hash.insert(QStringView(names[i]), lookups[i]);
        // Orders each block by its place column, the order writeBlock writes in. For example the
        // sky LUT rows come from the table as bBuiltinInLutSky (1), guidBuiltinInlutSky (3),
        // iBuiltinInLutSky (2) and are written bool, int, guid; bGroupMakeup, far down the table,
        // is written first in the make-up block. The stable sort keeps table order between equal
        // places.
        for (std::vector<const Element *> &block : blocks) {
            std::stable_sort(block.begin(), block.end(),
                             [](const Element *a, const Element *b) { return a->blockPos < b->blockPos; });
        }
        // Orders the version-2 list by legacy-list place rather than table order: fbCatchlightMode
        // (43) stands after fbDeflash (49) in the table but is written between fbCatchlight (42)
        // and fbFaceSlimOn (44).
        std::sort(version2.begin(), version2.end(),
                  [](const Element *a, const Element *b) { return a->v2Pos < b->v2Pos; });
    }

    // Owns the strings the hash keys view; the hash is filled only after the last push, so a
    // reallocation while pushing moves nothing a key already views.
    std::vector<QString> names;
    // Every current and older name, matched exactly and case-sensitively.
    QHash<QStringView, Lookup> hash;
    // One list per Block value, indexed by the enum's value and sized up to LayerSwitch; blockRows
    // indexes it without a check, so a Block value past LayerSwitch would fall outside the array.
    std::vector<const Element *> blocks[size_t(Block::LayerSwitch) + 1];
    // The rows of the version-2 "correction" list, in ascending legacy-list place.
    std::vector<const Element *> version2;
};

// A function-local static, so the index is built on the first call of find, blockRows or
// version2Rows; C++ runs that initialisation once even when several threads reach it together.
const Index &index()
{
    static const Index instance;
    return instance;
}

// Mask rows address the layer's entry in masks, every other field row the layer's record in
// layers. The layer is not range-checked here.
char *fieldAddress(const Element &e, QBVXParams *stack, int layer)
{
    if (e.target == Target::Mask)
        return reinterpret_cast<char *>(&stack->masks[layer]) + e.offset;
    return reinterpret_cast<char *>(&stack->layers[layer]) + e.offset;
}

// Casts const away only to share the address arithmetic; the result is handed back const, so no
// caller writes through it.
const char *fieldAddress(const Element &e, const QBVXParams *stack, int layer)
{
    return fieldAddress(e, const_cast<QBVXParams *>(stack), layer);
}

// Converts the text by form and writes it over the field. Every form but Entry writes something,
// so an element present in a file always replaces the stack's value, even when its text does not
// convert.
void storeField(char *field, Form form, const QString &text, uint8_t flags)
{
    switch (form) {
    case Form::Bool:
        *reinterpret_cast<bool *>(field) = presettext::toBool(text);
        break;
    // Base-10 only, so "12.5", "0x10" or an empty text fail and store 0, or 1 for a SmoothLevel
    // row (fbSmooth). A SplitAmount row (iSplitColorCold, iSplitColorWarm) is clamped after a good
    // conversion: "250" stores 100, "-130" stores -100.
    case Form::Int: {
        bool ok = false;
        int value = text.toInt(&ok, 10);
        if (ok && (flags & SplitAmount))
            value = std::clamp(value, -100, 100);
        *reinterpret_cast<int32_t *>(field) = ok ? value : ((flags & SmoothLevel) ? 1 : 0);
        break;
    }
    case Form::Unsigned:
        *reinterpret_cast<uint32_t *>(field) = presettext::toUnsigned(text);
        break;
    case Form::Float:
        *reinterpret_cast<float *>(field) = presettext::toFloat(text);
        break;
    case Form::Percent:
        *reinterpret_cast<float *>(field) = presettext::toPercent(text);
        break;
    case Form::OneBased:
        *reinterpret_cast<int32_t *>(field) = presettext::toOneBased(text);
        break;
    case Form::Guid:
        *reinterpret_cast<BVX_GUID *>(field) = presettext::toGuid(text);
        break;
    case Form::Hundredths:
        *reinterpret_cast<int32_t *>(field) = presettext::toHundredths(text);
        break;
    // Colour-table entries have no single field; store handles them itself and never passes them
    // here.
    case Form::Entry:
        break;
    }
}

QString fieldText(const char *field, Form form)
{
    switch (form) {
    case Form::Bool: {
        // The byte itself: a record filled elsewhere may hold any value in a switch.
        unsigned char byte;
        std::memcpy(&byte, field, 1);
        return presettext::boolText(byte != 0);
    }
    case Form::Int:
        return QString::number(*reinterpret_cast<const int32_t *>(field));
    case Form::Unsigned:
        return QString::number(*reinterpret_cast<const uint32_t *>(field));
    case Form::Float:
        return presettext::floatText(*reinterpret_cast<const float *>(field));
    case Form::Percent:
        return presettext::percentText(*reinterpret_cast<const float *>(field));
    // Stored zero-based, written one-based: a stored 0 gives "1", 2 gives "3". Widening to 64 bits
    // lets INT_MAX give "2147483648" instead of overflowing.
    case Form::OneBased:
        return QString::number(qint64(*reinterpret_cast<const int32_t *>(field)) + 1);
    case Form::Guid:
        return presettext::guidText(*reinterpret_cast<const BVX_GUID *>(field));
    case Form::Hundredths:
        return presettext::hundredthsText(*reinterpret_cast<const int32_t *>(field));
    // Entries are formatted by valueText through writeSelectiveColorBlock; an Entry form here
    // gives a null string.
    case Form::Entry:
        break;
    }
    return QString();
}

// A valid index carried by the file wins; otherwise the user's setting under `key`, 0 when that
// setting is unset. For example a file without iSelectiveColorIndex leaves -1 in the record, so
// the SelectiveColorIndex setting is written in its place.
int settingOr(int own, const char *key)
{
    if (presettext::isToolIndex(own))
        return own;
    return QSettings().value(QLatin1String(key), 0).toInt();
}

} // namespace

// Exact, case-sensitive match against every current and older name. An unknown name gives QHash's
// default-constructed Lookup, which callers tell apart by testing its element for null.
Lookup find(QStringView name)
{
    return index().hash.value(name);
}

// The table in declaration order, the Repeat row included; writeCorrection writes the InMain rows
// in exactly this order, so moving a row changes the order of every written file.
const std::vector<Element> &rows()
{
    return kRows;
}

// The rows of one block in place order; empty for Block::None.
const std::vector<const Element *> &blockRows(Block block)
{
    return index().blocks[size_t(block)];
}

// Rows with a legacy-list place, ascending; writeCorrectionVersion2 writes them in this order.
const std::vector<const Element *> &version2Rows()
{
    return index().version2;
}

// Writes one element's text into whatever the row targets. The form argument matters only for
// layer and mask fields, which lets readCorrection pass a row's version-2 form when the file used
// its version-2 name.
void store(const Element &e, Form form, const QString &text, const Place &place)
{
    QBVXParams *stack = place.stack;
    switch (e.target) {
    case Target::Layer:
    case Target::Mask:
        storeField(fieldAddress(e, stack, place.layer), form, text, e.flags);
        break;
    // One switch for the whole stack; place.layer plays no part.
    case Target::GradFilters:
        stack->setGradFiltersEnabled(presettext::toBool(text));
        break;
    // Layer places pass no flag pointer, so a userModified element read inside a layer element is
    // dropped.
    case Target::UserModified:
        if (place.userModified)
            *place.userModified = presettext::toBool(text);
        break;
    case Target::SelectiveColorIdx:
    case Target::BlackWhiteIdx: {
        // Only a number that names an entry counts; junk does not select entry 0.
        bool ok = false;
        const int value = text.toInt(&ok, 10);
        if (place.indices && ok && presettext::isToolIndex(value))
            (e.target == Target::SelectiveColorIdx ? place.indices->selectiveColor
                                                   : place.indices->blackWhite) = value;
        break;
    }
    // Entries always land in layer 0, whatever place.layer says; the offset column is the entry
    // number. Text that is not seven numbers in range leaves the entry all zero rather than
    // untouched.
    case Target::ColorEntry:
    case Target::BlackWhiteEntry: {
        BVXParams &layer = stack->layers[0];
        BVXP_SELECTIVECOLOR &entry =
            (e.target == Target::ColorEntry ? layer.selectiveColor : layer.selectiveColor2)[e.offset];
        Preset::readSelectiveColorBlock(&entry, text.toUtf8().constData());
        break;
    }
    }
}

// Gives true only when the switch byte is exactly 1 and the group named by the row's coupling is
// on. For example fbBlushOn stored as 1 with its group off writes false, and a byte of 2 writes
// false where fieldText would write true; a row without a coupling always writes false.
QString gatedSwitchText(const Element &e, const BVXParams &layer)
{
    // memcpy takes the raw byte without reading it as a bool, so whatever value the record holds
    // is seen as it is.
    unsigned char byte;
    std::memcpy(&byte, reinterpret_cast<const char *>(&layer) + e.offset, 1);
    return presettext::boolText(byte == 1 && e.coupling >= 0 && groupByte(layer, BVXGroup(e.coupling)));
}

// Formats the row's value for writing. Index rows give the file's index when valid, else the
// user's setting; entry rows read layer 0 whatever `layer` is; `userModified` is only echoed back.
// The form argument matters only for layer and mask fields.
QString valueText(const Element &e, Form form, const QBVXParams *stack, int layer, bool userModified,
                  const ToolIndices *indices)
{
    switch (e.target) {
    case Target::Layer:
    case Target::Mask:
        return fieldText(fieldAddress(e, stack, layer), form);
    case Target::GradFilters:
        return presettext::boolText(stack->gradFiltersEnabled());
    case Target::UserModified:
        return presettext::boolText(userModified);
    case Target::SelectiveColorIdx:
        return QString::number(selectiveColorIndex(indices));
    case Target::BlackWhiteIdx:
        return QString::number(blackWhiteIndex(indices));
    case Target::ColorEntry:
        return Preset::writeSelectiveColorBlock(&stack->layers[0].selectiveColor[e.offset]);
    case Target::BlackWhiteEntry:
        return Preset::writeSelectiveColorBlock(&stack->layers[0].selectiveColor2[e.offset]);
    }
    return QString();
}

// The selective-colour index to write: that of `indices` when given and valid, else the
// SelectiveColorIndex setting; a null `indices` always reads the setting.
int selectiveColorIndex(const ToolIndices *indices)
{
    return settingOr(indices ? indices->selectiveColor : -1, "SelectiveColorIndex");
}

// The same for black and white, with the BlackWhiteIndex setting as fallback.
int blackWhiteIndex(const ToolIndices *indices)
{
    return settingOr(indices ? indices->blackWhite : -1, "BlackWhiteIndex");
}

} // namespace presetelements
