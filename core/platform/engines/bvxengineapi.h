#pragma once

// Interface of the correction engine library ("libBrivexQuentaPro_x64.so", or its "_AVX" variant).
// Our own declaration of the records and the 24 entry points that the platform looks up by name.
// Records are plain fixed-layout structures (little-endian, natural alignment), copied whole.

#include <cstddef>
#include <cstdint>

class IBVXAIEngine;

// Engine image: unowned pixels with their size, row stride in bytes and pixel format (a
// BVXPIXELFORMAT value 0..7: 8-bit BGR, RGB, RGBA, 16-bit BGR, BGRA, 8-bit BGRA, 16-bit RGB, RGBA).
struct BVXIMAGE
{
    int32_t width;
    int32_t height;
    int32_t stride;
    int32_t format;
    void *data;
};

constexpr int BVXIMAGE_FORMAT_COUNT = 8;

// Bytes per pixel of each engine pixel format, indexed by format code.
constexpr int bvxBytesPerPixel(int format)
{
    return format == 0 || format == 1   ? 3
           : format == 2 || format == 5 ? 4
           : format == 3 || format == 6 ? 6
           : format == 4 || format == 7 ? 8
                                        : 0;
}

// The engine's parameter record, written whole before each correction.
struct BVXPARAM
{
    int32_t iDoBV;                     // 0
    int32_t iTintOn;                   // 4
    int32_t iTintMethod;               // 8
    float fTintScale;                  // 12
    int32_t iBlackEnhance;             // 16
    int32_t iTCCOn;                    // 20
    int32_t iTCC;                      // 24
    int32_t iStrength;                 // 28: exposure strength; the engine writes the chosen one here
    int32_t iContrastOn;               // 32
    int32_t iContrastMode;             // 36
    int32_t iContrast;                 // 40: contrast x 100
    int32_t iSkinDepthBias;            // 44
    float fSkinDepth;                  // 48
    int32_t iHighlightPreservation;    // 52
    int32_t bHighlightPreservation;    // 56
    int32_t iSharpenOn;                // 60: always 0, sharpening is done outside the engine
    float fSharpenScale;               // 64
    int32_t iAutoStrength;             // 68: 1 asks the engine to choose the exposure strength
    int32_t bFAE;                      // 72
    int32_t iAggressive;               // 76
    int32_t iGovernor;                 // 80
    int32_t iSkinToneCorrectionOn;     // 84
    float fSkinToneScale;              // 88
    int32_t iLightDiffusionOn;         // 92
    float fLightDiffusion;             // 96
    int32_t iDynamicRange;             // 100
    int32_t iDCFOn;                    // 104
    int32_t iDCF;                      // 108
    float fFidelity;                   // 112
    int32_t iLocalContrast;            // 116
    int32_t iLocalContrastOn;          // 120: always 0
    int32_t iMinStrength;              // 124
    int32_t reserved128[2];            // 128
    int32_t iSkintoneStrengthExposure; // 136
    int32_t reserved140[4];            // 140
    int32_t bSelectiveColor;           // 156
    uint8_t selectiveColor[224];       // 160
    int32_t bSelectiveColor2;          // 384
    uint8_t selectiveColor2[224];      // 388
    int32_t reserved612[33];           // 612
    int32_t iNoiseRemovalOn;           // 744
    int32_t iPresetNumber;             // 748
    int32_t iNoiseStrength;            // 752
    int32_t iNoiseDetail;              // 756
    int32_t reserved760;               // 760
    int32_t dp2_iDensity;              // 764
    int32_t dp2_iDeltaR;               // 768
    int32_t dp2_iDeltaG;               // 772
    int32_t dp2_iDeltaB;               // 776
    float dp2_fGamma;                  // 780
    int32_t dp2_iContrast;             // 784
    int32_t dp2_iSaturation;           // 788
    int32_t dp2_mode;                  // 792
    int32_t dp2_bAuto;                 // 796
    int32_t dp2_bEnable;               // 800
};

// Request of BVX_FillBGMask (background mask).
struct BVX_BGMASK_REQUEST
{
    int32_t iVersion; // 0: 7
    int32_t reserved4[3];
    int32_t iMaskParam1; // 16: colour tolerance of the background
    int32_t iScale;      // 20: 100
    uint8_t bFlagA;      // 24: 1
    uint8_t reserved25[7];
    uint8_t bFlagB; // 32: 1
    uint8_t reserved33[3];
    int32_t iMaskParam2; // 36: softness of the mask edge
    int32_t iMode;       // 40: 4
    int32_t reserved44[6];
};

// Every analysis profile starts with this header. Bit 0 of the status word: the analysis failed,
// errorCode tells why (5 or 7); bit 1: noise was not analysed.
struct BVXPROFILEHEADER
{
    uint32_t status;
    int32_t errorCode;
};
constexpr uint32_t BVX_STATUS_FAILED = 0x1;
constexpr uint32_t BVX_STATUS_NO_NOISE = 0x2;
constexpr int BVX_ERROR_IMAGE = 5;
constexpr int BVX_ERROR_MEMORY = 7;

typedef BVXPROFILEHEADER *BVXPROFILE;
typedef void *BVXENGINE;
typedef void *BVXBGPROFILE;

// Status of an analysis. No profile at all counts as a failed analysis.
inline bool bvxProfileFailed(const BVXPROFILEHEADER *profile, int *errorCode = nullptr)
{
    if (errorCode)
        *errorCode = profile ? profile->errorCode : 0;
    return !profile || (profile->status & BVX_STATUS_FAILED);
}

// One face of the engine analysis: twelve coordinates in the detection image, the width of
// that image, and two scores 0..100.
struct BVX_FAE_FACE
{
    int32_t coords[12];
    int32_t detectionWidth;
    int32_t score1;
    int32_t score2;
    int32_t reserved;
};

// Feature mask bits of BVX_Calc.
constexpr unsigned BVX_FEATURE_NOISE = 0x2;
constexpr unsigned BVX_FEATURE_EXTREME_ASPECT = 0x20;

// Entry points, looked up by these names.
extern "C" {
typedef int (*BVX_FAEFaceCount_t)(BVXPROFILE profile);
typedef const BVX_FAE_FACE *(*BVX_EnumFAEFaceRect_t)(BVXPROFILE profile, const BVX_FAE_FACE *previous);
typedef bool (*BVX_AbnormalTintDetected_t)(BVXPROFILE profile, int mode);
typedef bool (*BVX_IsNoiseDetected_t)(BVXPROFILE profile, int level);
typedef int (*BVX_SetParam_t)(BVXENGINE engine, int id, int value);
typedef int (*BVX_Apply_t)(BVXIMAGE *image, BVXENGINE engine, BVXPROFILE profile, BVXPARAM *param,
                           void *reserved, int strength, void *reserved2);
typedef BVXPROFILE (*BVX_Calc_t)(const BVXIMAGE *image, const void *reserved, BVXENGINE engine,
                                 unsigned featureMask, int iso, const char *cameraModel, int reserved2,
                                 int reserved3, int option, BVXENGINE engine2);
typedef BVXENGINE (*BVX_CreateEngine_t)(void);
typedef void (*BVX_DestroyEngine_t)(BVXENGINE engine);
typedef void (*BVX_ReleaseProfile_t)(BVXPROFILE profile);
typedef void (*BVX_SetSingleThreadedEngine_t)(BVXENGINE engine, bool singleThreaded);
typedef int (*BVX_BGSyncCalc_t)(const BVXIMAGE *image, BVXENGINE engine, BVXBGPROFILE bgProfile, int mode);
typedef int (*BVX_BGSyncApply_t)(BVXIMAGE *image, const uint8_t *mask, BVXENGINE engine, void *reserved,
                                 int exposure, int tolerance, int background, int foreground, double red,
                                 double green, double blue, double c1, double c2, double c3);
typedef int (*BVX_GetCartoonDetectionDescriptors_t)(BVXPROFILE profile, float *descriptors, int *count,
                                                    float *threshold, float *value, int *monolith,
                                                    int *version);
typedef BVXBGPROFILE (*BVX_CreateBGProfile_t)(void);
typedef void (*BVX_ReleaseBGProfile_t)(BVXBGPROFILE bgProfile);
typedef int (*BVX_RGBFromBGProfile_t)(BVXBGPROFILE bgProfile, double *c1, double *c2, double *c3);
typedef int (*BVX_FillBGMask_t)(const BVXIMAGE *image, BVXENGINE engine, BVXPROFILE profile, uint8_t *mask,
                                const BVX_BGMASK_REQUEST *request);
typedef void (*BVX_SetAIEngines_t)(BVXENGINE engine, IBVXAIEngine *aiColour, IBVXAIEngine *faceDetectorFront,
                                   IBVXAIEngine *faceDetectorBack, IBVXAIEngine *faceMesh,
                                   IBVXAIEngine *faceShape);
typedef int (*BVX_Resize_t)(const BVXIMAGE *source, BVXIMAGE *destination);
typedef int (*BVX_CalcAutoSharpness_t)(const BVXIMAGE *image, void *reserved, float *amount, int *threshold,
                                       int *radius, void *reserved2);
typedef int (*BVX_Sharpen_t)(BVXIMAGE *image, int amount, int threshold, float radius);
typedef int (*BVX_CropToFill_t)(const BVXIMAGE *source, BVXIMAGE *region, int *width, int *height);
typedef const char *(*BVX_GetAutoSkintoneParameters_t)(int type, int *a, int *b);
}

static_assert(sizeof(BVXIMAGE) == 24 && offsetof(BVXIMAGE, format) == 12 && offsetof(BVXIMAGE, data) == 16,
              "BVXIMAGE layout");
static_assert(sizeof(BVXPARAM) == 804, "BVXPARAM is 804 bytes");
static_assert(offsetof(BVXPARAM, iStrength) == 28 && offsetof(BVXPARAM, iContrast) == 40 &&
                  offsetof(BVXPARAM, iAutoStrength) == 68 && offsetof(BVXPARAM, iDynamicRange) == 100 &&
                  offsetof(BVXPARAM, iMinStrength) == 124 &&
                  offsetof(BVXPARAM, iSkintoneStrengthExposure) == 136 &&
                  offsetof(BVXPARAM, bSelectiveColor) == 156 && offsetof(BVXPARAM, selectiveColor) == 160 &&
                  offsetof(BVXPARAM, bSelectiveColor2) == 384 && offsetof(BVXPARAM, selectiveColor2) == 388 &&
                  offsetof(BVXPARAM, iNoiseRemovalOn) == 744 && offsetof(BVXPARAM, iNoiseDetail) == 756 &&
                  offsetof(BVXPARAM, dp2_iDensity) == 764 && offsetof(BVXPARAM, dp2_fGamma) == 780 &&
                  offsetof(BVXPARAM, dp2_bEnable) == 800,
              "BVXPARAM layout");
static_assert(sizeof(BVX_BGMASK_REQUEST) == 68 && offsetof(BVX_BGMASK_REQUEST, iMaskParam1) == 16 &&
                  offsetof(BVX_BGMASK_REQUEST, iScale) == 20 && offsetof(BVX_BGMASK_REQUEST, bFlagA) == 24 &&
                  offsetof(BVX_BGMASK_REQUEST, bFlagB) == 32 &&
                  offsetof(BVX_BGMASK_REQUEST, iMaskParam2) == 36 &&
                  offsetof(BVX_BGMASK_REQUEST, iMode) == 40,
              "background-mask request layout");
static_assert(sizeof(BVX_FAE_FACE) == 64, "engine face record");
