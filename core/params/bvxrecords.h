#pragma once

// The small fixed-layout records that travel with the parameter record between the editor, the
// platform, the pipeline and the engine library. Plain data, copied byte for byte; pointers in
// them are never owned by the record.

#include "params/bvxparams.h"
#include "vorelle_export.h"

#include <cstddef>
#include <cstring>

// A point in pixels of the full-resolution image.
struct BVX_POINT
{
    int32_t x;
    int32_t y;
};

// Mask kinds of a layer.
enum BVXCORE_MASK_TYPE
{
    MASK_NONE = 0, // the layer is not applied
    MASK_ALL = 1,  // the whole image
    MASK_RADIAL = 2,
    MASK_TOP = 3,
    MASK_BOTTOM = 4,
    MASK_ROUNDRECT = 5,
    MASK_CUSTOM = 6 // supplied by the host through the platform
};

// The mask of one layer; centre and sizes are fractions of the image.
struct BVXMask
{
    int32_t type; // BVXCORE_MASK_TYPE
    float centerX;
    float centerY;
    float width;
    float height;
    float radius;
    float feather;
    float angle;
    float transparency;
    bool invert;
};

// Crop and orientation of an image. Batch output measures it on the source image as shown upright
// (after its EXIF orientation; a developed raw file is upright) and mirrored by the flips: the
// centre and size are fractions of that image's width and height, before any quarter turn. The
// crop is cut out of it, turned by the quarter turns of crop_alpha (90: a quarter turn clockwise)
// and straightened by angle45. The histogram takes the crop's rectangle on the preview (flips and
// angles aside). Defaults: no flips, angles 0, centre 0.5/0.5, size 1 x 1 (BVX::defaultCrop in
// params/bvxdefaults.h).
struct BVXCropSettings
{
    bool bFlipX;      // mirror left-right
    bool bFlipY;      // mirror top-bottom
    float crop_alpha; // degrees; its multiples of 90 count (normalised to 0..360)
    float crop_center_x;
    float crop_center_y;
    float crop_w;
    float crop_h;
    float angle45; // straightening within +-45 degrees, about the centre of the output
};

struct BVX_FACE;

// The engine's view of a layered correction. Points into memory owned by someone else.
struct BVXParamsStack
{
    int32_t count;
    BVXParams *params;     // count layers; layer 0 is the global correction
    BVXMask *masks;        // count masks, one per layer
    BVXCropSettings *crop; // one crop record
    BVX_FACE *faces;       // face records, or null
    int32_t faceCount;
};

// Raw-development settings of one image, followed by the correction applied to images that are
// delivered without development.
struct BVXRAWParams
{
    bool bUseRawParams;
    bool bRawOption;
    double dRawValue;
    bool bExposure;
    float fExposure; // 0.25 .. 8; 0 means none
    bool bRawSwitchA;
    int32_t iRawValueA;
    int32_t iRawValueB;
    bool bRawSwitchC;
    double dRawValueC;
    double dRawValueD;
    int32_t iRawValueE;
    int32_t iRawValueF;
    bool bWhiteBalance;
    int32_t iWhiteBalanceMode; // 128 and 129 use the values below
    int32_t iGammaMode;        // 1: the sRGB curve
    int32_t iWhiteBalanceA;
    int32_t iWhiteBalanceB;
    int32_t iWhiteBalanceC;
    int32_t iWhiteBalanceTemperature;
    int32_t iOutputBits; // 1: 16 bits per sample, else 8
    bool bRawOption2;
    BVXParams params;
};

// Detection results of one image, kept between corrections so detection runs once.
struct BVXDetector
{
    bool bDone;
    bool bNoiseDetected;
    bool bNoiseDetected5;
    bool bTintDetected;
    bool bAutoExposureDone;
    int32_t iAutoexposure;
    bool bDoBGDetection;
    bool bDoneBGDetection;
    uint32_t rgbBG; // 0x00RRGGBB
    float CartoonDetectors[90];
    float CartoonThreshold;
    float CartoonValue;
    bool CartoonDetected;
    int32_t CartoonVersion;
    bool MonolithDetected;
    bool isDarkSkin;
    int32_t sceneLabel;
};

// One face of the face-beautification step. The reserved bytes are filled by face detection and
// analysis and carried unchanged.
struct BVX_FACE
{
    int32_t id;
    int32_t x; // square face rectangle, pixels
    int32_t y;
    int32_t w;
    int32_t h;
    int32_t angle; // roll in whole degrees
    int32_t reserved0;
    int32_t eye1X;
    int32_t eye1Y;
    int32_t eye2X;
    int32_t eye2Y;
    unsigned char reserved1[12];
    BVX_POINT *landmarks; // not owned by the record
    int32_t landmarkCount;
    unsigned char reserved2[20];
};

// A rectangle of a face record, pixels of the full-resolution image.
struct BVXFaceRect
{
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// A face of the engine analysis, scaled to the analysed image (the platform's GetFaceListFD): the face
// rectangle, the left-eye rectangle and the right-eye rectangle (x, y, width, height each), then one further
// int made of two score flags (each true when the engine's matching score is above 50) and two padding bytes.
struct BVX_FACE_FD
{
    int32_t coords[12];
    bool score1Above50;
    bool score2Above50;
    uint8_t padding[2];

    BVXFaceRect face() const { return rectAt(0); }
    BVXFaceRect leftEye() const { return rectAt(4); }
    BVXFaceRect rightEye() const { return rectAt(8); }
    // The further int, as its four bytes lie in the record.
    int32_t further() const
    {
        int32_t v;
        std::memcpy(&v, &score1Above50, sizeof v);
        return v;
    }

private:
    BVXFaceRect rectAt(int i) const
    {
        return BVXFaceRect{coords[i], coords[i + 1], coords[i + 2], coords[i + 3]};
    }
};
static_assert(sizeof(BVX_FACE_FD) == 52, "BVX_FACE_FD is 52 bytes");
static_assert(offsetof(BVX_FACE_FD, score1Above50) == 48, "the further int follows the three rectangles");

// Settings of the platform's batch output (ProcessImageFromPath). A zeroed record writes the
// image at its own size, in sRGB, with 8 bits per sample and JPEG quality 0.93.
struct BVXSaveSettings
{
    // With bResize, the output size (w x h the cropped size, results truncated): mode 0 (and
    // below) at most 10,000,000 pixels; 1, 2, 3 at most 5, 2 and 1 million; 4, 5 the longer side
    // at most 2048 and 1024; 6 exactly iCustomW x iCustomH (the engine fills the box); 7 fitted
    // into the box iCustomW x iCustomH turned to the image's orientation (the engine resizes); 8
    // half and 9 a quarter of the size; 10 the height at most iCustomH; 11 the width at most
    // iCustomW; 12 at most 24 million pixels; 13, 14, 15 at most 12, 6 and 2 million; 16 and above
    // unchanged. Modes that limit pixels or sides keep the aspect ratio.
    bool bResize;
    int32_t iResizeMode;
    // JPEG quality 0.1 .. 1 (the encoder gets round(100 x quality)); any other value means the
    // default: 0.93, or with bResize 0.85 for mode 4 and 0.80 for mode 5.
    float fJpegQuality;
    // Output colour space, its ICC profile written into the file: 0 sRGB; 1 ProPhoto RGB (the
    // run-time folder's supportfiles/Profiles/ProPhotoRGB.icm, sRGB when missing); 2 Adobe RGB
    // (1998); 3, 4, 5 the source's own profile for JPEG and TIFF sources with an RGB profile, else
    // as 0, 1, 2; above 5 the source's profile, else sRGB; negative sRGB.
    int32_t iColorSpace;
    int32_t iCustomW;    // pixels, for resize modes 6, 7 and 11
    int32_t iCustomH;    // pixels, for resize modes 6, 7 and 10
    bool bSharpen;       // sharpen the output with the engine after resizing
    bool bAutoSharpen;   // the engine chooses the amount
    int32_t iSharpen;    // the amount otherwise
    int32_t iStackValue; // carried into the working stack; no output step reads it
    // Bits per sample of TIFF and PNG output: 0 eight, 1 sixteen, 2 those of the working image,
    // which has eight. JPEG and BMP output have eight.
    int32_t depth;
    // Resolution written when the source has none (72 below 1); a source's resolution is kept.
    int32_t iDefaultDPI;
};

// The platform's image-buffer descriptor.
struct BVXImageTransfer
{
    int32_t is16Bit; // 0: 8-bit samples, 1: 16-bit samples
    int32_t width;
    int32_t height;
    int32_t stride;        // bytes per row
    int32_t bytesPerPixel; // bytes from one pixel to the next
    bool hasAlpha;
    bool isBGR;
    unsigned char *data[3]; // pixel planes; interleaved images use the first
};

// The engine-side image descriptor.
struct BrivexQuentaImageTransfer
{
    int32_t is16Bit; // 0: 8-bit samples, 1: 16-bit samples
    int32_t width;
    int32_t height;
    int32_t stride; // bytes per row
    int32_t bytesPerPixel;
    unsigned char *data;
};

// Two masks with the same type, geometry, feather, angle, transparency and inversion.
VORELLE_EXPORT bool sameMask(const BVXMask &a, const BVXMask &b);
// Two crops with the same flips, rotation, centre and size; the straightening angle is not compared.
VORELLE_EXPORT bool sameCrop(const BVXCropSettings &a, const BVXCropSettings &b);
// The passes a layered correction takes: 1, plus one for each mask from 1 on that is in use.
VORELLE_EXPORT int stackRuns(const BVXMask *masks, int count);

// The engine's pixel formats.
enum BVXPIXELFORMAT
{
    BVX_PIXELFORMAT_BGR8 = 0,
    BVX_PIXELFORMAT_RGB8 = 1,
    BVX_PIXELFORMAT_RGBA8 = 2,
    BVX_PIXELFORMAT_BGR16 = 3,
    BVX_PIXELFORMAT_BGRA16 = 4,
    BVX_PIXELFORMAT_BGRA8 = 5,
    BVX_PIXELFORMAT_RGB16 = 6,
    BVX_PIXELFORMAT_RGBA16 = 7
};

// The pixel format of a buffer with the given sample depth, channel order and alpha.
VORELLE_EXPORT BVXPIXELFORMAT bvxPixelFormat(bool is16Bit, bool blueFirst, bool hasAlpha);

// Whether a buffer carries an alpha sample, decided from its bytes per pixel (more than three
// samples per pixel); the row stride says nothing about it, since rows may be padded.
VORELLE_EXPORT bool bvxHasAlpha(const BrivexQuentaImageTransfer &image);
VORELLE_EXPORT bool bvxHasAlpha(const BVXImageTransfer &image);

// The pixel format of an engine-side buffer whose channels are in blue-first or red-first order.
VORELLE_EXPORT BVXPIXELFORMAT bvxPixelFormat(const BrivexQuentaImageTransfer &image, bool blueFirst);

// Reads a pixel format back into its three properties. Returns false, leaving the outputs
// untouched, for a value outside the eight formats.
VORELLE_EXPORT bool bvxPixelFormatProperties(int format, bool *is16Bit, bool *blueFirst, bool *hasAlpha);

// Layout checks.
static_assert(sizeof(BVX_POINT) == 8, "BVX_POINT layout");
static_assert(sizeof(BVXMask) == 40 && offsetof(BVXMask, feather) == 24 && offsetof(BVXMask, invert) == 36,
              "BVXMask layout");
static_assert(offsetof(BVXMask, centerX) == 4 && offsetof(BVXMask, centerY) == 8 &&
                  offsetof(BVXMask, width) == 12 && offsetof(BVXMask, height) == 16 &&
                  offsetof(BVXMask, radius) == 20 && offsetof(BVXMask, angle) == 28 &&
                  offsetof(BVXMask, transparency) == 32,
              "BVXMask fields");
static_assert(sizeof(BVXCropSettings) == 28 && offsetof(BVXCropSettings, bFlipY) == 1 &&
                  offsetof(BVXCropSettings, crop_alpha) == 4 &&
                  offsetof(BVXCropSettings, crop_center_x) == 8 &&
                  offsetof(BVXCropSettings, crop_center_y) == 12 && offsetof(BVXCropSettings, crop_w) == 16 &&
                  offsetof(BVXCropSettings, crop_h) == 20 && offsetof(BVXCropSettings, angle45) == 24,
              "BVXCropSettings layout");
static_assert(sizeof(BVXParamsStack) == 48 && offsetof(BVXParamsStack, params) == 8 &&
                  offsetof(BVXParamsStack, masks) == 16 && offsetof(BVXParamsStack, crop) == 24 &&
                  offsetof(BVXParamsStack, faces) == 32 && offsetof(BVXParamsStack, faceCount) == 40,
              "BVXParamsStack layout");
static_assert(sizeof(BVXRAWParams) == 1304 && alignof(BVXRAWParams) == 8, "BVXRAWParams size");
static_assert(offsetof(BVXRAWParams, bRawOption) == 1 && offsetof(BVXRAWParams, dRawValue) == 8 &&
                  offsetof(BVXRAWParams, bExposure) == 16 && offsetof(BVXRAWParams, fExposure) == 20 &&
                  offsetof(BVXRAWParams, bRawSwitchA) == 24 && offsetof(BVXRAWParams, iRawValueA) == 28 &&
                  offsetof(BVXRAWParams, iRawValueB) == 32 && offsetof(BVXRAWParams, bRawSwitchC) == 36 &&
                  offsetof(BVXRAWParams, dRawValueC) == 40 && offsetof(BVXRAWParams, dRawValueD) == 48 &&
                  offsetof(BVXRAWParams, iRawValueE) == 56 && offsetof(BVXRAWParams, iRawValueF) == 60 &&
                  offsetof(BVXRAWParams, bWhiteBalance) == 64 &&
                  offsetof(BVXRAWParams, iWhiteBalanceMode) == 68 &&
                  offsetof(BVXRAWParams, iGammaMode) == 72 && offsetof(BVXRAWParams, iWhiteBalanceA) == 76 &&
                  offsetof(BVXRAWParams, iWhiteBalanceB) == 80 &&
                  offsetof(BVXRAWParams, iWhiteBalanceC) == 84 &&
                  offsetof(BVXRAWParams, iWhiteBalanceTemperature) == 88 &&
                  offsetof(BVXRAWParams, iOutputBits) == 92 && offsetof(BVXRAWParams, bRawOption2) == 96 &&
                  offsetof(BVXRAWParams, params) == 100,
              "BVXRAWParams fields");
static_assert(sizeof(BVXDetector) == 404 && offsetof(BVXDetector, bNoiseDetected) == 1 &&
                  offsetof(BVXDetector, bNoiseDetected5) == 2 && offsetof(BVXDetector, bTintDetected) == 3 &&
                  offsetof(BVXDetector, bAutoExposureDone) == 4 &&
                  offsetof(BVXDetector, iAutoexposure) == 8 && offsetof(BVXDetector, bDoBGDetection) == 12 &&
                  offsetof(BVXDetector, bDoneBGDetection) == 13 && offsetof(BVXDetector, rgbBG) == 16 &&
                  offsetof(BVXDetector, CartoonDetectors) == 20 &&
                  offsetof(BVXDetector, CartoonThreshold) == 380 &&
                  offsetof(BVXDetector, CartoonValue) == 384 &&
                  offsetof(BVXDetector, CartoonDetected) == 388 &&
                  offsetof(BVXDetector, CartoonVersion) == 392 &&
                  offsetof(BVXDetector, MonolithDetected) == 396 &&
                  offsetof(BVXDetector, isDarkSkin) == 397 && offsetof(BVXDetector, sceneLabel) == 400,
              "BVXDetector layout");
static_assert(sizeof(BVX_FACE) == 88 && offsetof(BVX_FACE, x) == 4 && offsetof(BVX_FACE, y) == 8 &&
                  offsetof(BVX_FACE, w) == 12 && offsetof(BVX_FACE, h) == 16 &&
                  offsetof(BVX_FACE, angle) == 20 && offsetof(BVX_FACE, eye1X) == 28 &&
                  offsetof(BVX_FACE, eye1Y) == 32 && offsetof(BVX_FACE, eye2X) == 36 &&
                  offsetof(BVX_FACE, eye2Y) == 40 && offsetof(BVX_FACE, landmarks) == 56 &&
                  offsetof(BVX_FACE, landmarkCount) == 64,
              "BVX_FACE layout");
static_assert(sizeof(BVXSaveSettings) == 44 && offsetof(BVXSaveSettings, iResizeMode) == 4 &&
                  offsetof(BVXSaveSettings, fJpegQuality) == 8 &&
                  offsetof(BVXSaveSettings, iColorSpace) == 12 && offsetof(BVXSaveSettings, iCustomW) == 16 &&
                  offsetof(BVXSaveSettings, iCustomH) == 20 && offsetof(BVXSaveSettings, bSharpen) == 24 &&
                  offsetof(BVXSaveSettings, bAutoSharpen) == 25 &&
                  offsetof(BVXSaveSettings, iSharpen) == 28 && offsetof(BVXSaveSettings, iStackValue) == 32 &&
                  offsetof(BVXSaveSettings, depth) == 36 && offsetof(BVXSaveSettings, iDefaultDPI) == 40,
              "BVXSaveSettings layout");
static_assert(sizeof(BVXImageTransfer) == 48 && offsetof(BVXImageTransfer, width) == 4 &&
                  offsetof(BVXImageTransfer, height) == 8 && offsetof(BVXImageTransfer, stride) == 12 &&
                  offsetof(BVXImageTransfer, bytesPerPixel) == 16 &&
                  offsetof(BVXImageTransfer, hasAlpha) == 20 && offsetof(BVXImageTransfer, isBGR) == 21 &&
                  offsetof(BVXImageTransfer, data) == 24,
              "BVXImageTransfer layout");
static_assert(sizeof(BrivexQuentaImageTransfer) == 32 && offsetof(BrivexQuentaImageTransfer, width) == 4 &&
                  offsetof(BrivexQuentaImageTransfer, height) == 8 &&
                  offsetof(BrivexQuentaImageTransfer, stride) == 12 &&
                  offsetof(BrivexQuentaImageTransfer, bytesPerPixel) == 16 &&
                  offsetof(BrivexQuentaImageTransfer, data) == 24,
              "BrivexQuentaImageTransfer layout");
static_assert(std::is_standard_layout<BVXMask>::value && std::is_trivially_copyable<BVXMask>::value &&
                  std::is_standard_layout<BVXCropSettings>::value &&
                  std::is_trivially_copyable<BVXCropSettings>::value &&
                  std::is_standard_layout<BVXParamsStack>::value &&
                  std::is_trivially_copyable<BVXParamsStack>::value &&
                  std::is_standard_layout<BVXRAWParams>::value &&
                  std::is_trivially_copyable<BVXRAWParams>::value &&
                  std::is_standard_layout<BVXDetector>::value &&
                  std::is_trivially_copyable<BVXDetector>::value &&
                  std::is_standard_layout<BVX_FACE>::value && std::is_trivially_copyable<BVX_FACE>::value &&
                  std::is_standard_layout<BVXSaveSettings>::value &&
                  std::is_trivially_copyable<BVXSaveSettings>::value &&
                  std::is_standard_layout<BVXImageTransfer>::value &&
                  std::is_trivially_copyable<BVXImageTransfer>::value &&
                  std::is_standard_layout<BrivexQuentaImageTransfer>::value &&
                  std::is_trivially_copyable<BrivexQuentaImageTransfer>::value,
              "engine records are plain");
