#pragma once

// Interface of the face-beautification kit ("libSFBEngine.so"): our own declaration of its image
// and settings records and of the engine object that SfbEngineCreate makes. The engine's
// operations keep their slot order; unused slots are reserved.

#include "params/bvxrecords.h"

#include <cstddef>
#include <cstdint>

// A face of the kit: the same record as the platform's faces.
typedef BVX_FACE SFB_FACE;

// Planar 4:2:0 image format code.
constexpr uint32_t GT_FORMAT_YUV420P = 0x30200001u;

// The kit's image: Y, U and V planes with their row strides.
struct GT_IMAGE
{
    uint32_t format; // GT_FORMAT_YUV420P
    int32_t width;
    int32_t height;
    int32_t stride[3];
    uint8_t *plane[3];
    uint8_t reserved[32];
};

// Per-face settings of one apply. The kit fills the automatic values; levels are 0..255.
struct _SFB_ENGINE_CFG
{
    int32_t smoothLevel;         // 0
    int32_t smoothArea;          // 4
    int32_t smoothType;          // 8
    int32_t eyeEnhance;          // 12
    int32_t teethWhitening;      // 16
    int32_t skinToning;          // 20
    int32_t skinToningArea;      // 24
    int32_t skinToningType;      // 28
    uint8_t skinToningColor[4];  // 32: R, G, B
    int32_t eyeEnlarge;          // 36
    int32_t shineRemoval;        // 40
    int32_t faceSlim;            // 44
    int32_t catchlight;          // 48
    int32_t catchlightMode;      // 52
    int32_t blush;               // 56
    uint8_t blushColor[4];       // 60: R, G, B
    int32_t mascara;             // 64
    int32_t mascaraOption1;      // 68
    int32_t mascaraOption2;      // 72
    int32_t eyeshadow;           // 76
    int32_t eyeshadowOption;     // 80
    uint8_t eyeshadowColors[12]; // 84: three R, G, B triples
    int32_t lipstick;            // 96
    uint8_t lipstickColor[4];    // 100
    int32_t eyeliner;            // 104
    int32_t eyelinerOption;      // 108
    int32_t lipliner;            // 112
    uint8_t liplinerColor[4];    // 116
    int32_t lipSharpen;          // 120
    int32_t lipSharpenType;      // 124
    int32_t darkCircles;         // 128
    int32_t blemish;             // 132
};

// Results of the kit's operations.
constexpr int SFB_OK = 0;
constexpr int SFB_NO_FACES = 97; // detection found none; apply did nothing
constexpr int SFB_CANCELLED = 98;
constexpr int SFB_ERROR_NULL = -4; // SfbEngineCreate without an address

class SfbEngine
{
public:
    virtual void Destroy() = 0;                                                       // 0
    virtual void FreeFaces(SFB_FACE *faces, int count) = 0;                           // 1
    virtual int DetectFaces(const GT_IMAGE *image, SFB_FACE **faces, int *count) = 0; // 2
    virtual void reserved3() = 0;                                                     // 3
    virtual int AnalyzeFaces(const GT_IMAGE *image, SFB_FACE *faces, int count) = 0;  // 4
    virtual int GetFaceSettings(const GT_IMAGE *image, const SFB_FACE *faces, int count,
                                _SFB_ENGINE_CFG *settings) = 0; // 5
    // faces null and count 0: the whole image without face work.
    virtual int Apply(GT_IMAGE *image, const SFB_FACE *faces, int count,
                      const _SFB_ENGINE_CFG *settings) = 0; // 6
    virtual void reserved7() = 0;
    virtual void reserved8() = 0;
    virtual void reserved9() = 0;
    virtual void reserved10() = 0;
    virtual void reserved11() = 0;
    virtual void reserved12() = 0;
    virtual void reserved13() = 0;
    // Appends copies of count records to the face set (*faces, *faceCount), which the kit replaces
    // by a new list of its own, freeing the old one.
    virtual int AddFaces(const SFB_FACE *added, int count, SFB_FACE **faces, int *faceCount) = 0; // 14

protected:
    ~SfbEngine() = default;
};

extern "C" {
typedef int (*SfbEngineCreate_t)(SfbEngine **engine);
}

static_assert(sizeof(GT_IMAGE) == 80 && offsetof(GT_IMAGE, stride) == 12 && offsetof(GT_IMAGE, plane) == 24,
              "GT_IMAGE layout");
static_assert(sizeof(_SFB_ENGINE_CFG) == 136 && offsetof(_SFB_ENGINE_CFG, skinToningColor) == 32 &&
                  offsetof(_SFB_ENGINE_CFG, blushColor) == 60 &&
                  offsetof(_SFB_ENGINE_CFG, eyeshadowColors) == 84 &&
                  offsetof(_SFB_ENGINE_CFG, lipstick) == 96 &&
                  offsetof(_SFB_ENGINE_CFG, lipstickColor) == 100 &&
                  offsetof(_SFB_ENGINE_CFG, liplinerColor) == 116 &&
                  offsetof(_SFB_ENGINE_CFG, lipSharpenType) == 124 &&
                  offsetof(_SFB_ENGINE_CFG, darkCircles) == 128 && offsetof(_SFB_ENGINE_CFG, blemish) == 132,
              "_SFB_ENGINE_CFG layout");
static_assert(sizeof(SFB_FACE) == 88, "SFB_FACE layout");
