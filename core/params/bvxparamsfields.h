#pragma once

// The field list of BVXParams, one line per field in record order. Every operation that must visit
// every field (the record itself, its layout checks, comparison, the working-set conversions and
// the field sweep of the tests) expands this list, so a field cannot be forgotten by one of them.
//
// X(type, name, offset, size, compare, group, working, gate, workingCompare)
//
//  type, name, offset, size  the field in the engine's interchange layout.
//  compare  rule of operator== on BVXParams (x == y):
//           Eq        values equal
//           Never     not compared
//           YAss      compared only when y.ASSOn is set
//           YNoAss    compared only when y.ASSOn is not set
//           Eff       effective value under the group byte `group` (off when the byte is 0)
//           EffIs1    as Eff, the switch counting as on only when it holds 1
//           YLooks    compared only when y has bGroupLooks and boutLUT set
//           XFoliage  compared only when x.bBuiltinInLutFoliage is set
//           Quick     compared only when either record has a quick colour shift
//           NoPlugin  compared only outside the plug-in host
//           XNoStAuto compared only when x.bSkintoneAuto is not set
//           XNoDp2    compared only when x.dp2_bAuto is not set
//  working  place in the working set ParametersBV: No (not carried), Same (same type),
//           Int (a bool switch widened to an int holding 0 or 1).
//  gate     condition under which FromBVXParams takes the value (else 0, false or the zero GUID):
//           Always, a group (its byte set), or TCCPos (Color on, TCCOn set and TCC >= 0),
//           SkinVer / DepthVer (Skintone on; for records older than version 6 Skin / Tone on),
//           RedEye (Eyes on and the value 1), InLut (Preprocess on and binLUT set),
//           OutLut (Looks on and boutLUT set), StLevels (Skintone on and bSkintone set).
//  workingCompare  rule of ParametersBV::IsEqual: Eq, XAss / XNoAss (only when this set's ASSOn
//           is set / not set), XNoDp2 (only when this set's dp2_bAuto is not set).

// clang-format off
#define VOR_BVXPARAMS_FIELDS(X) \
    X(bool,             ASSOn,                        0,    1,   Eq,        None,       Int,  Always,         Eq) \
    X(bool,             tintOn,                       1,    1,   Eff,       Color,      Int,  Color,          Eq) \
    X(int32_t,          tintMethod,                   4,    4,   Eq,        None,       Same, Always,         Eq) \
    X(float,            tintScale,                    8,    4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             TCCOn,                        12,   1,   Eff,       Color,      Int,  TCCPos,         Eq) \
    X(int32_t,          TCC,                          16,   4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             exposureOn,                   20,   1,   Eff,       Tone,       Int,  Tone,           Eq) \
    X(int32_t,          aggressive,                   24,   4,   YAss,      None,       Same, Always,         XAss) \
    X(int32_t,          governor,                     28,   4,   YAss,      None,       Same, Always,         XNoAss) \
    X(int32_t,          MinStrength,                  32,   4,   YAss,      None,       Same, Always,         Eq) \
    X(int32_t,          strength,                     36,   4,   YNoAss,    None,       Same, Always,         XNoAss) \
    X(bool,             contrastOn,                   40,   1,   Eff,       Tone,       Int,  Tone,           Eq) \
    X(float,            contrast,                     44,   4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             sharpenOn,                    48,   1,   Eff,       Details,    Int,  Details,        Eq) \
    X(float,            shrp_scal_1,                  52,   4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             skinToneCorrectionOn,         56,   1,   Eff,       Skintone,   Int,  SkinVer,        Eq) \
    X(int32_t,          eSkinToneVersion,             60,   4,   Eq,        None,       Same, Always,         Eq) \
    X(float,            skinToneScale,                64,   4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             DCFOn,                        68,   1,   Eff,       Color,      Int,  Color,          Eq) \
    X(int32_t,          DCF,                          72,   4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             lightDiffusionOn,             76,   1,   Eff,       Tone,       Int,  Tone,           Eq) \
    X(bool,             noiseRemovalOn,               77,   1,   Eff,       Details,    Int,  Details,        Eq) \
    X(int32_t,          presetNumber,                 80,   4,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          noiseStrength,                84,   4,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          noiseDetail,                  88,   4,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          iNoiseSensitivity,            92,   4,   Never,     None,       Same, Always,         Eq) \
    X(int32_t,          redEyeOn,                     96,   4,   EffIs1,    Eyes,       Same, RedEye,         Eq) \
    X(int32_t,          bvOpacity,                    100,  4,   Never,     None,       Same, Always,         Eq) \
    X(int32_t,          contrastMode,                 104,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             skinDepthOn,                  108,  1,   Eff,       Skintone,   Same, DepthVer,       Eq) \
    X(int32_t,          skinDepth,                    112,  4,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          skinDepthBias,                116,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             fbSmoothOn,                   120,  1,   Eff,       Skin,       Same, Skin,           Eq) \
    X(int32_t,          fbSmooth,                     124,  4,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          fbSmoothMode,                 128,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             fbTeethOn,                    132,  1,   Eff,       Face,       Same, Face,           Eq) \
    X(int32_t,          fbTeeth,                      136,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             fbFaceSlimOn,                 140,  1,   Eff,       Face,       Same, Face,           Eq) \
    X(int32_t,          fbFaceSlim,                   144,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             fbEyeEnhanceOn,               148,  1,   Eff,       Eyes,       Same, Eyes,           Eq) \
    X(int32_t,          fbEyeEnhance,                 152,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             fbEyeEnlargeOn,               156,  1,   Eff,       Eyes,       Same, Eyes,           Eq) \
    X(int32_t,          fbEyeEnlarge,                 160,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             fbEyeCirclesOn,               164,  1,   Eff,       Eyes,       Same, Eyes,           Eq) \
    X(int32_t,          fbEyeCircles,                 168,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             fbCatchlightOn,               172,  1,   Eff,       Eyes,       Same, Eyes,           Eq) \
    X(int32_t,          fbCatchlight,                 176,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             fbBlemishOn,                  180,  1,   Eff,       Skin,       Same, Skin,           Eq) \
    X(int32_t,          fbBlemish,                    184,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             fbDeflashOn,                  188,  1,   Eff,       Skin,       Same, Skin,           Eq) \
    X(int32_t,          fbDeflash,                    192,  4,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          fbCatchlightMode,             196,  4,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          fbSmoothType,                 200,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             fbSkinToningOn,               204,  1,   Eff,       Makeup,     Same, Makeup,         Eq) \
    X(int32_t,          fbSkinToning,                 208,  4,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          fbSkinToningMode,             212,  4,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          fbSkinToningType,             216,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             fbBlushOn,                    220,  1,   Eff,       Makeup,     Same, Makeup,         Eq) \
    X(int32_t,          fbBlush,                      224,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             fbLipSharpOn,                 228,  1,   Eff,       Face,       Same, Face,           Eq) \
    X(int32_t,          fbLipSharp,                   232,  4,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          fbLipSharpType,               236,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             bComplexionAdjustment,        240,  1,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          iDynamicRangeMode,            244,  4,   Eq,        None,       Same, Always,         Eq) \
    X(BVX_GUID,         inLUT,                        248,  16,  Eq,        None,       Same, InLut,          Eq) \
    X(bool,             binLUT,                       264,  1,   Eff,       Preprocess, No,   Always,         Eq) \
    X(BVX_GUID,         outLUT,                       265,  16,  YLooks,    None,       Same, OutLut,         Eq) \
    X(bool,             boutLUT,                      281,  1,   Eff,       Looks,      No,   Always,         Eq) \
    X(int32_t,          iOutLUTstrength,              284,  4,   YLooks,    None,       Same, Always,         Eq) \
    X(int32_t,          iInLUTstrength,               288,  4,   Eq,        None,       Same, Always,         Eq) \
    X(uint32_t,         colorSkinToning,              292,  4,   Eq,        None,       Same, Always,         Eq) \
    X(uint32_t,         colorBlush,                   296,  4,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          iBlackEnhance,                300,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             bMascara,                     304,  1,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          iMascara,                     308,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             bEyeshadow,                   312,  1,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          iEyeshadow,                   316,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             bEyeliner,                    320,  1,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          iEyeliner,                    324,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             bLipstick,                    328,  1,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          iLipstick,                    332,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             bLipliner,                    336,  1,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          iLipliner,                    340,  4,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          iMascaraOption1,              344,  4,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          iMascaraOption2,              348,  4,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          iEyeshadowOption,             352,  4,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          iEyelinerOption,              356,  4,   Eq,        None,       Same, Always,         Eq) \
    X(uint32_t,         colorEyeshadow1,              360,  4,   Eq,        None,       Same, Always,         Eq) \
    X(uint32_t,         colorEyeshadow2,              364,  4,   Eq,        None,       Same, Always,         Eq) \
    X(uint32_t,         colorEyeshadow3,              368,  4,   Eq,        None,       Same, Always,         Eq) \
    X(uint32_t,         colorLipstick,                372,  4,   Eq,        None,       Same, Always,         Eq) \
    X(uint32_t,         colorLipliner,                376,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             bGroupTone,                   380,  1,   Eq,        None,       No,   Always,         Eq) \
    X(bool,             bGroupColor,                  381,  1,   Eq,        None,       No,   Always,         Eq) \
    X(bool,             bGroupDetails,                382,  1,   Eq,        None,       No,   Always,         Eq) \
    X(bool,             bGroupFace,                   383,  1,   Eq,        None,       No,   Always,         Eq) \
    X(bool,             bGroupEyes,                   384,  1,   Eq,        None,       No,   Always,         Eq) \
    X(bool,             bGroupSkin,                   385,  1,   Eq,        None,       No,   Always,         Eq) \
    X(bool,             bGroupMakeup,                 386,  1,   Eq,        None,       No,   Always,         Eq) \
    X(bool,             bGroupLooks,                  387,  1,   Eq,        None,       No,   Always,         Eq) \
    X(bool,             bGroupPreprocess,             388,  1,   Eq,        None,       No,   Always,         Eq) \
    X(bool,             bGroupQuickCorrect,           389,  1,   Quick,     None,       No,   Always,         Eq) \
    X(bool,             bGroupFinishing,              390,  1,   Eq,        None,       No,   Always,         Eq) \
    X(bool,             bGroupSkintone,               391,  1,   Eq,        None,       No,   Always,         Eq) \
    X(bool,             bGroupSelectiveColor,         392,  1,   Eq,        None,       No,   Always,         Eq) \
    X(bool,             bGroupBlackWhite,             393,  1,   Eq,        None,       No,   Always,         Eq) \
    X(bool,             bFAE,                         394,  1,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             bPreprocessEV,                395,  1,   Eff,       Preprocess, Same, Preprocess,     Eq) \
    X(int32_t,          iPreprocessEV,                396,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             bBuiltinOutLutVibrancy,       400,  1,   Eff,       Color,      Same, Color,          Eq) \
    X(int32_t,          iBuiltinOutLutVibrancy,       404,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             bBuiltinInLutSky,             408,  1,   Eff,       Color,      Same, Color,          Eq) \
    X(BVX_GUID,         guidBuiltinInlutSky,          409,  16,  Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          iBuiltinInLutSky,             428,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             bNeutralDensity,              432,  1,   Eff,       Preprocess, Same, Preprocess,     Eq) \
    X(int32_t,          iNeutralDensity,              436,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             bBuiltinInLutFoliage,         440,  1,   Eff,       Color,      Same, Color,          Eq) \
    X(BVX_GUID,         guidBuiltinInlutFoliageGreen, 441,  16,  XFoliage,  None,       Same, Always,         Eq) \
    X(int32_t,          iBuiltinInLutFoliageGreen,    460,  4,   Eq,        None,       Same, Always,         Eq) \
    X(BVX_GUID,         guidBuiltinInlutFoliageBrown, 464,  16,  XFoliage,  None,       Same, Always,         Eq) \
    X(int32_t,          iBuiltinInLutFoliageBrown,    480,  4,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          iLightDiffusion,              484,  4,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          iFidelity,                    488,  4,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          iDeltaR,                      492,  4,   Quick,     None,       Same, QuickCorrect,   Eq) \
    X(int32_t,          iDeltaG,                      496,  4,   Quick,     None,       Same, QuickCorrect,   Eq) \
    X(int32_t,          iDeltaB,                      500,  4,   Quick,     None,       Same, QuickCorrect,   Eq) \
    X(int32_t,          iFinishTemp,                  504,  4,   Eq,        None,       Same, Finishing,      Eq) \
    X(int32_t,          iFinishTint,                  508,  4,   Eq,        None,       Same, Finishing,      Eq) \
    X(int32_t,          iFinishExposure,              512,  4,   Eq,        None,       Same, Finishing,      Eq) \
    X(int32_t,          iFinishBlacks,                516,  4,   Eq,        None,       Same, Finishing,      Eq) \
    X(int32_t,          iFinishShadows,               520,  4,   Eq,        None,       Same, Finishing,      Eq) \
    X(int32_t,          iFinishHighlights,            524,  4,   Eq,        None,       Same, Finishing,      Eq) \
    X(int32_t,          iFinishWhites,                528,  4,   Eq,        None,       Same, Finishing,      Eq) \
    X(int32_t,          iFinishSaturation,            532,  4,   Eq,        None,       Same, Finishing,      Eq) \
    X(int32_t,          iFinishVibrancy,              536,  4,   Eq,        None,       Same, Finishing,      Eq) \
    X(int32_t,          iFinishContrast,              540,  4,   Eq,        None,       Same, Finishing,      Eq) \
    X(int32_t,          iFinishPositiveContrast,      544,  4,   Eq,        None,       Same, Tone,           Eq) \
    X(bool,             bFinishTemp,                  548,  1,   Eq,        None,       Same, Finishing,      Eq) \
    X(bool,             bFinishTint,                  549,  1,   Eq,        None,       Same, Finishing,      Eq) \
    X(bool,             bFinishExposure,              550,  1,   Eq,        None,       Same, Finishing,      Eq) \
    X(bool,             bFinishBlacks,                551,  1,   Eq,        None,       Same, Finishing,      Eq) \
    X(bool,             bFinishShadows,               552,  1,   Eq,        None,       Same, Finishing,      Eq) \
    X(bool,             bFinishHighlights,            553,  1,   Eq,        None,       Same, Finishing,      Eq) \
    X(bool,             bFinishWhites,                554,  1,   Eq,        None,       Same, Finishing,      Eq) \
    X(bool,             bFinishSaturation,            555,  1,   Eq,        None,       Same, Finishing,      Eq) \
    X(bool,             bFinishVibrancy,              556,  1,   Eq,        None,       Same, Finishing,      Eq) \
    X(bool,             bFinishContrast,              557,  1,   Eq,        None,       Same, Finishing,      Eq) \
    X(bool,             bFinishPositiveContrast,      558,  1,   Eq,        None,       Same, Tone,           Eq) \
    X(bool,             bPostprocessBG,               559,  1,   NoPlugin,  None,       Same, Always,         Eq) \
    X(uint32_t,         iPostprocessBG,               560,  4,   NoPlugin,  None,       Same, Always,         Eq) \
    X(int32_t,          bgm_iBG,                      564,  4,   NoPlugin,  None,       Same, Always,         Eq) \
    X(int32_t,          bgm_iFG,                      568,  4,   NoPlugin,  None,       Same, Always,         Eq) \
    X(int32_t,          bgm_iTolerance,               572,  4,   NoPlugin,  None,       Same, Always,         Eq) \
    X(int32_t,          bgm_iMaskParam1,              576,  4,   Never,     None,       Same, Always,         Eq) \
    X(int32_t,          bgm_iExposure,                580,  4,   NoPlugin,  None,       Same, Always,         Eq) \
    X(int32_t,          bgm_iMaskParam2,              584,  4,   Never,     None,       Same, Always,         Eq) \
    X(bool,             bSkip,                        588,  1,   Eq,        None,       No,   Always,         Eq) \
    X(int32_t,          iHighlightPreservation,       592,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             bHighlightPreservation,       596,  1,   Eff,       Tone,       Same, Always,         Eq) \
    X(int32_t,          iLocalContrast,               600,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             bLocalContrast,               604,  1,   Eff,       Tone,       Same, Tone,           Eq) \
    X(bool,             bDynamic,                     605,  1,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          iDynamic,                     608,  4,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          iDynamicWB,                   612,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             bDarkSkin,                    616,  1,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          iDarkSkin,                    620,  4,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          iOutLUTcontrast,              624,  4,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          iOutLUTsaturation,            628,  4,   Eq,        None,       Same, Always,         Eq) \
    X(float,            fSharpenRadius,               632,  4,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          iSharpenThreshold,            636,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             bToneWhitePoint,              640,  1,   Eq,        None,       Same, Tone,           Eq) \
    X(int32_t,          iToneWhitePoint,              644,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             bToneBlackPoint,              648,  1,   Eq,        None,       Same, Tone,           Eq) \
    X(int32_t,          iToneBlackPoint,              652,  4,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          iVersion,                     656,  4,   Never,     None,       No,   Always,         Eq) \
    X(bool,             bSkintone,                    660,  1,   Eq,        None,       No,   Always,         Eq) \
    X(int32_t,          iSkintoneType,                664,  4,   XNoStAuto, None,       Same, Always,         Eq) \
    X(int32_t,          iSkintoneStrengthLut,         668,  4,   XNoStAuto, None,       Same, StLevels,       Eq) \
    X(int32_t,          iSkintoneStrengthExposure,    672,  4,   XNoStAuto, None,       Same, StLevels,       Eq) \
    X(bool,             bSkintoneAuto,                676,  1,   Eq,        None,       No,   Always,         Eq) \
    X(int32_t,          iSkintoneAutoStrength,        680,  4,   Eq,        None,       No,   Always,         Eq) \
    X(int32_t,          dp2_iDensity,                 684,  4,   XNoDp2,    None,       Same, Always,         XNoDp2) \
    X(int32_t,          dp2_iDeltaR,                  688,  4,   XNoDp2,    None,       Same, Always,         XNoDp2) \
    X(int32_t,          dp2_iDeltaG,                  692,  4,   XNoDp2,    None,       Same, Always,         XNoDp2) \
    X(int32_t,          dp2_iDeltaB,                  696,  4,   XNoDp2,    None,       Same, Always,         XNoDp2) \
    X(float,            dp2_fGamma,                   700,  4,   XNoDp2,    None,       Same, Always,         XNoDp2) \
    X(int32_t,          dp2_iContrast,                704,  4,   XNoDp2,    None,       Same, Always,         XNoDp2) \
    X(int32_t,          dp2_iSaturation,              708,  4,   XNoDp2,    None,       Same, Always,         XNoDp2) \
    X(int32_t,          dp2_mode,                     712,  4,   XNoDp2,    None,       Same, Always,         XNoDp2) \
    X(bool,             dp2_bAuto,                    716,  1,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             dp2_bEnable,                  717,  1,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             bSplitColor,                  718,  1,   Eq,        None,       Same, SelectiveColor, Eq) \
    X(int32_t,          iSplitColorWarm,              720,  4,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          iSplitColorCold,              724,  4,   Eq,        None,       Same, Always,         Eq) \
    X(bool,             bSelectiveColor,              728,  1,   Eq,        None,       Same, SelectiveColor, Eq) \
    X(BVXSelColorTable, selectiveColor,               732,  224, Eq,        None,       Same, Always,         Eq) \
    X(bool,             bSelectiveColor2,             956,  1,   Eq,        None,       Same, BlackWhite,     Eq) \
    X(BVXSelColorTable, selectiveColor2,              960,  224, Eq,        None,       Same, Always,         Eq) \
    X(bool,             bPortraitLight,               1184, 1,   Eq,        None,       Same, Face,           Eq) \
    X(int32_t,          iPortraitLight,               1188, 4,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          iPortraitLightDepth,          1192, 4,   Eq,        None,       Same, Always,         Eq) \
    X(int32_t,          iPortraitLightFeather,        1196, 4,   Eq,        None,       Same, Always,         Eq)
// clang-format on
