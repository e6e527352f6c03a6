/*
 * Adapts the pipeline's image transfers to the correction engines and applies simple pixel
 * operations. Validity checks and format choices come first (isUsableImage, getBVFmt, getReFmt),
 * and the engine calls DoBrivexQuenta and DoRedEye rely on them, reaching the engines through the
 * analysis' platform. setBVV7Param turns the parameter set into the engine's record. The remaining
 * functions convert between 8-bit and 16-bit pixels, shift colour channels, reorder model output
 * and apply or combine 3D LUTs. Images are edited in place, except create24from16bitBVITR, which
 * hands a new std::malloc buffer to its caller.
 */
#include "platform/precalc/enginecalls.h"

#include "params/parametersbv.h"
#include "platform/engines/redeyeapi.h"
#include "platform/lut3d/lut3d.h"
#include "platform/pipeline/curves.h"
#include "platform/pipeline/pipelinecontext.h"
#include "platform/precalc/precalcparams.h"
#include "platform/sfb/sfbglue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Four samples per pixel, judged from the bytes per pixel (rows may be padded).
bool fourSamples(const BrivexQuentaImageTransfer *image)
{
    return bvxHasAlpha(*image);
}

int i32(bool b)
{
    return b ? 1 : 0;
}

} // namespace

// is16Bit must be exactly 0 or 1. A pixel must hold at least three samples, and a row must hold
// width pixels. The int64 product keeps a large width from overflowing the check.
bool isUsableImage(const BrivexQuentaImageTransfer *image)
{
    if (!image || !image->data || image->width <= 0 || image->height <= 0 ||
        (image->is16Bit != 0 && image->is16Bit != 1))
        return false;
    const int sampleBytes = image->is16Bit ? 2 : 1;
    return image->bytesPerPixel >= 3 * sampleBytes &&
           int64_t(image->stride) >= int64_t(image->width) * image->bytesPerPixel;
}

// A null image or an out-of-range is16Bit falls back to the three-sample 8-bit format.
int getBVFmt(const BrivexQuentaImageTransfer *image, bool blueFirst)
{
    if (!image || (image->is16Bit != 0 && image->is16Bit != 1))
        return blueFirst ? BVX_PIXELFORMAT_BGR8 : BVX_PIXELFORMAT_RGB8;
    return bvxPixelFormat(image->is16Bit == 1, blueFirst, fourSamples(image));
}

int getReFmt(const BrivexQuentaImageTransfer *image, bool blueFirst)
{
    if (!image || (image->is16Bit != 0 && image->is16Bit != 1))
        return blueFirst ? RE_FMT_BGR8 : RE_FMT_RGB8;
    // The 16-bit four-sample case is always RGBA16. For blue-first data, DoRedEye makes this true
    // by swapping the red and blue samples around the call.
    const bool four = fourSamples(image);
    if (image->is16Bit == 0)
        return four ? (blueFirst ? RE_FMT_BGRA8 : RE_FMT_RGBA8) : (blueFirst ? RE_FMT_BGR8 : RE_FMT_RGB8);
    return four ? RE_FMT_RGBA16 : (blueFirst ? RE_FMT_BGR16 : RE_FMT_RGB16);
}

_RE_IMAGE reImageOf(const BrivexQuentaImageTransfer *image, bool blueFirst)
{
    // Zeroed, so any fields not set here reach the red-eye library as 0; the pixels are
    // referenced, not copied.
    _RE_IMAGE r;
    std::memset(&r, 0, sizeof r);
    r.size = int32_t(sizeof r);
    r.width = image->width;
    r.height = image->height;
    r.format = getReFmt(image, blueFirst);
    r.stride = image->stride;
    r.data = image->data;
    return r;
}

// Unlike fourSamples, this also accepts null or an out-of-range is16Bit, returning false.
bool hasAlpha(const BrivexQuentaImageTransfer *image)
{
    return image && (image->is16Bit == 0 || image->is16Bit == 1) && fourSamples(image);
}

void swapRBinBGRA16(BrivexQuentaImageTransfer *image, bool blueFirst)
{
    // Acts only on blue-first, 16-bit, four-sample images; all others are left as they are. The
    // swap is its own inverse, so a second call restores the order.
    if (!blueFirst || !isUsableImage(image) || image->is16Bit != 1 || !fourSamples(image))
        return;
    for (int y = 0; y < image->height; ++y) {
        uint8_t *row = image->data + std::size_t(y) * std::size_t(image->stride);
        for (int x = 0; x < image->width; ++x) {
            uint8_t *px = row + std::size_t(x) * image->bytesPerPixel;
            uint8_t first[2];
            std::memcpy(first, px, 2);
            std::memcpy(px, px + 4, 2);
            std::memcpy(px + 4, first, 2);
        }
    }
}

void setBVV7Param(BVXPARAM *r, const ParametersBV *p)
{
    if (!r)
        return;
    // Zeroed first, so every engine field not assigned below is 0, and a null parameter set leaves
    // the whole record zero.
    std::memset(r, 0, sizeof *r);
    if (!p)
        return;
    r->iDoBV = i32(p->doBV() && p->bvOpacity > 0);
    r->iTintOn = p->tintOn;
    r->iTintMethod = p->tintMethod;
    r->fTintScale = p->tintScale;
    r->iBlackEnhance = p->iBlackEnhance;
    r->iTCCOn = p->TCCOn;
    r->iTCC = p->TCC;
    // A manual strength is passed only when exposure is on and auto strength is off. iAutoStrength
    // below is set in the opposite case, so at most one of the two is active.
    r->iStrength = (p->exposureOn && !p->ASSOn) ? p->strength : 0;
    r->iContrastOn = p->contrastOn;
    r->iContrastMode = p->contrastMode;
    // The contrast is scaled to hundredths and truncated, for example 0.5 → 50.
    r->iContrast = int32_t(p->contrast * 100.0f);
    r->iSkinDepthBias = p->skinDepthOn ? p->skinDepthBias : 0;
    // Per cent to a fraction, for example 50 → 0.5.
    r->fSkinDepth = p->skinDepthOn ? p->skinDepth / 100.0f : 0.0f;
    r->iHighlightPreservation = p->iHighlightPreservation;
    r->bHighlightPreservation = i32(p->bHighlightPreservation);
    r->iSharpenOn = 0; // sharpening and local contrast are done outside the engine
    r->fSharpenScale = p->shrp_scal_1;
    r->iAutoStrength = i32(p->exposureOn && p->ASSOn);
    r->bFAE = i32(p->bFAE);
    r->iAggressive = p->aggressive;
    r->iGovernor = p->governor;
    r->iSkinToneCorrectionOn = p->skinToneCorrectionOn;
    r->fSkinToneScale = p->skinToneScale;
    r->iLightDiffusionOn = p->lightDiffusionOn;
    r->fLightDiffusion = p->iLightDiffusion / 100.0f;
    // Dynamic range mode 2 turns it off. Mode 1 turns it on only when exposure or contrast is on.
    // Every other mode turns it on.
    r->iDynamicRange = p->iDynamicRangeMode == 2   ? 0
                       : p->iDynamicRangeMode == 1 ? i32(p->exposureOn || p->contrastOn)
                                                   : 1;
    r->iDCFOn = p->DCFOn;
    r->iDCF = p->DCF;
    r->fFidelity = p->iFidelity / 100.0f;
    r->iLocalContrast = p->iLocalContrast;
    r->iLocalContrastOn = 0;
    r->iMinStrength = p->MinStrength;
    r->iSkintoneStrengthExposure = p->iSkintoneStrengthExposure;
    r->bSelectiveColor = i32(p->bSelectiveColor);
    // The static_assert guards only the first table copy; the second copy uses the record's size.
    static_assert(sizeof r->selectiveColor == sizeof p->selectiveColor, "selective colour table size");
    std::memcpy(r->selectiveColor, &p->selectiveColor, sizeof r->selectiveColor);
    r->bSelectiveColor2 = i32(p->bSelectiveColor2);
    std::memcpy(r->selectiveColor2, &p->selectiveColor2, sizeof r->selectiveColor2);
    r->iNoiseRemovalOn = p->noiseRemovalOn;
    r->iPresetNumber = p->presetNumber;
    r->iNoiseStrength = p->noiseStrength;
    r->iNoiseDetail = p->noiseDetail;
    r->dp2_iDensity = p->dp2_iDensity;
    r->dp2_iDeltaR = p->dp2_iDeltaR;
    r->dp2_iDeltaG = p->dp2_iDeltaG;
    r->dp2_iDeltaB = p->dp2_iDeltaB;
    r->dp2_fGamma = p->dp2_fGamma;
    r->dp2_iContrast = p->dp2_iContrast;
    r->dp2_iSaturation = p->dp2_iSaturation;
    r->dp2_mode = p->dp2_mode;
    r->dp2_bAuto = i32(p->dp2_bAuto);
    r->dp2_bEnable = i32(p->dp2_bEnable);
}

// The two unnamed parameters are ignored. The engine edits image->data in place at strength 100.
bool DoBrivexQuenta(const ParametersBV *params, BrivexQuentaImageTransfer *image, PrecalcParams *analysis,
                    void *, bool readBack, int *value, bool blueFirst, bool)
{
    if (!params || !analysis || !analysis->platform() || !isUsableImage(image))
        return false;
    const BVXPROFILE profile = analysis->getBVXProfile();
    const BVXEngineEntries &e = analysis->platform()->engineEntries();
    if (bvxProfileFailed(profile) || !e.BVX_Apply)
        return false;
    BVXIMAGE engineImage{image->width, image->height, image->stride, getBVFmt(image, blueFirst), image->data};
    BVXPARAM record;
    setBVV7Param(&record, params);
    if (e.BVX_Apply(&engineImage, analysis->platform()->getBVX_Engine(), profile, &record, nullptr, 100,
                    nullptr) != 0)
        return false;
    // record.iStrength is read after BVX_Apply, so readBack returns whatever the record holds at
    // that point.
    if (readBack && value)
        *value = record.iStrength;
    return true;
}

bool DoRedEye(PrecalcParams *analysis, BrivexQuentaImageTransfer *image, bool blueFirst)
{
    if (!analysis || !analysis->redeyeDetected())
        return false;
    // The list is fetched before the image is checked. An empty list counts as success and leaves
    // the image unchanged.
    tagRE_LIST *list = analysis->getReList(image ? image->width : 0);
    if (list->count <= 0)
        return true;
    if (!isUsableImage(image) || !analysis->platform())
        return false;
    _RE_IMAGE re = reImageOf(image, blueFirst);
    // The 16-bit four-sample format is RGBA16 for both channel orders, so blue-first pixels are
    // swapped before the call and swapped back after it.
    swapRBinBGRA16(image, blueFirst);
    const int result = analysis->platform()->fnReCorrectRegions(&re, list, nullptr, nullptr, 0);
    swapRBinBGRA16(image, blueFirst);
    return result == 0;
}

bool DoSFB(const ParametersBV *params, BrivexQuentaImageTransfer *image, bool blueFirst, bool perFaceSettings,
           bool relative, PrecalcParams *analysis)
{
    return SFB_Process(params, image, blueFirst, perFaceSettings, relative, analysis);
}

void DoDeltaCorrection(BrivexQuentaImageTransfer *image, int r, int g, int b, bool blueFirst)
{
    if ((r == 0 && g == 0 && b == 0) || !isUsableImage(image))
        return;
    // Deltas are given as red, green and blue, then reordered to the buffer's sample order. For
    // 16-bit images they are scaled by 256, for example r = 10 → +2560 on a 16-bit red sample.
    // Results are clamped to the sample range, and alpha is never touched.
    const int first = blueFirst ? b : r, third = blueFirst ? r : b;
    const bool is16 = image->is16Bit == 1;
    const int delta[3] = {is16 ? first * 256 : first, is16 ? g * 256 : g, is16 ? third * 256 : third};
    for (int y = 0; y < image->height; ++y) {
        uint8_t *row = image->data + std::size_t(y) * std::size_t(image->stride);
        for (int x = 0; x < image->width; ++x) {
            uint8_t *px = row + std::size_t(x) * image->bytesPerPixel;
            for (int c = 0; c < 3; ++c) {
                if (is16) {
                    uint16_t v;
                    std::memcpy(&v, px + 2 * c, 2);
                    v = uint16_t(std::clamp(int(v) + delta[c], 0, 65535));
                    std::memcpy(px + 2 * c, &v, 2);
                } else {
                    px[c] = uint8_t(std::clamp(int(px[c]) + delta[c], 0, 255));
                }
            }
        }
    }
}

void BGR8from8(BVXImageTransfer *image)
{
    // Only 8-bit red-first images are swapped. Setting isBGR makes a second call do nothing.
    if (!image || image->is16Bit != 0 || image->isBGR || !image->data[0] || image->width <= 0 ||
        image->height <= 0 || image->bytesPerPixel < 3 ||
        int64_t(image->stride) < int64_t(image->width) * image->bytesPerPixel)
        return;
    for (int y = 0; y < image->height; ++y) {
        uint8_t *row = image->data[0] + std::size_t(y) * std::size_t(image->stride);
        for (int x = 0; x < image->width; ++x)
            std::swap(row[std::size_t(x) * image->bytesPerPixel],
                      row[std::size_t(x) * image->bytesPerPixel + 2]);
    }
    image->isBGR = true;
}

bool create24from16bitBVITR(BVXImageTransfer *destination, const BVXImageTransfer *source)
{
    if (!destination || !source || source->is16Bit != 1 || !source->data[0] || source->width <= 0 ||
        source->height <= 0 || source->bytesPerPixel < 6 ||
        int64_t(source->stride) < int64_t(source->width) * source->bytesPerPixel)
        return false;
    // The new stride must fit the transfer's int32 stride.
    const int64_t rowBytes = int64_t(source->width) * 3;
    if (rowBytes > INT32_MAX)
        return false;
    uint8_t *pixels =
        static_cast<uint8_t *>(std::malloc(std::size_t(rowBytes) * std::size_t(source->height)));
    if (!pixels)
        return false;
    // Keeps the high byte of each of the first three samples and drops any alpha. The buffer is
    // released with std::free by whoever takes the destination.
    for (int y = 0; y < source->height; ++y) {
        const uint8_t *in = source->data[0] + std::size_t(y) * std::size_t(source->stride);
        uint8_t *out = pixels + std::size_t(y) * std::size_t(rowBytes);
        for (int x = 0; x < source->width; ++x) {
            const uint8_t *px = in + std::size_t(x) * source->bytesPerPixel;
            for (int c = 0; c < 3; ++c) {
                uint16_t v;
                std::memcpy(&v, px + 2 * c, 2);
                out[3 * x + c] = uint8_t(v >> 8);
            }
        }
    }
    BVXImageTransfer d;
    std::memset(&d, 0, sizeof d);
    d.is16Bit = 0;
    d.width = source->width;
    d.height = source->height;
    d.stride = int32_t(rowBytes);
    d.bytesPerPixel = 3;
    d.hasAlpha = false;
    d.isBGR = source->isBGR;
    d.data[0] = pixels;
    // data[1] and data[2] point to the second and third bytes of the first pixel.
    d.data[1] = pixels + 1;
    d.data[2] = pixels + 2;
    *destination = d;
    return true;
}

void get8From16(const uint16_t *source, uint8_t *destination, int width, int height, int destinationStride,
                int sourceStride)
{
    if (!source || !destination || width <= 0 || height <= 0)
        return;
    // Each row is read as width x 3 contiguous 16-bit samples, so pixels must have three samples.
    // Strides are in bytes.
    const uint8_t *in = reinterpret_cast<const uint8_t *>(source);
    for (int y = 0; y < height; ++y) {
        const uint8_t *s = in + std::size_t(y) * std::size_t(sourceStride);
        uint8_t *d = destination + std::size_t(y) * std::size_t(destinationStride);
        for (int i = 0; i < width * 3; ++i) {
            uint16_t v;
            std::memcpy(&v, s + 2 * i, 2);
            d[i] = uint8_t(v >> 8);
        }
    }
}

// A sample is rewritten only when the 8-bit edit changed its high byte, so unchanged samples keep
// their low byte. A changed sample becomes s << 8, for example 200 → 51200.
void blend8on16ifChanged(uint16_t *destination, const uint8_t *source, int width, int height,
                         int sourceStride, int destinationStride)
{
    if (!source || !destination || width <= 0 || height <= 0)
        return;
    uint8_t *out = reinterpret_cast<uint8_t *>(destination);
    for (int y = 0; y < height; ++y) {
        const uint8_t *s = source + std::size_t(y) * std::size_t(sourceStride);
        uint8_t *d = out + std::size_t(y) * std::size_t(destinationStride);
        for (int i = 0; i < width * 3; ++i) {
            uint16_t v;
            std::memcpy(&v, d + 2 * i, 2);
            if ((v >> 8) != s[i]) {
                v = uint16_t(s[i] << 8);
                std::memcpy(d + 2 * i, &v, 2);
            }
        }
    }
}

void deshuffle(const int32_t *source, int32_t *destination)
{
    // The model writes its 54 values as three planes of 18 (first, second, third component of
    // every entry); the record holds 18 entries of three components.
    static const int8_t table[PrecalcParams::kDynamicValues] = {
        0,  18, 36, 1,  19, 37, 2,  20, 38, 3,  21, 39, 4,  22, 40, 5,  23, 41,
        6,  24, 42, 7,  25, 43, 8,  26, 44, 9,  27, 45, 10, 28, 46, 11, 29, 47,
        12, 30, 48, 13, 31, 49, 14, 32, 50, 15, 33, 51, 16, 34, 52, 17, 35, 53,
    };
    // Each destination value is gathered from another source position, so an in-place call would
    // read values it had already overwritten; such a call does nothing.
    if (!source || !destination || source == destination)
        return;
    for (int i = 0; i < PrecalcParams::kDynamicValues; ++i)
        destination[i] = source[table[i]];
}

bool CombineLuts(AVFilterContext *accumulator, const AVFilterContext *other, int strength)
{
    // True only when the combination returns 1; a null accumulator fails before the call.
    return accumulator && combineWithLutContext(accumulator, other, strength) == 1;
}

bool DoLUT(const AVFilterContext *context, BrivexQuentaImageTransfer *image, bool blueFirst, int strength)
{
    // Returns true even when nothing is applied because the context is null or the image is
    // unusable.
    if (context && isUsableImage(image))
        apply_lut_bvx_banded(context, image->data, image->stride, image->width, image->height,
                             image->is16Bit == 1, blueFirst, fourSamples(image), 2, strength);
    return true;
}

void applyContrastSaturationToLutContext(AVFilterContext *context, int contrast, int saturation)
{
    if (!context || (contrast == 0 && saturation == 0))
        return;
    // A curve is built only for a non-zero contrast; otherwise null is passed and
    // std::free(nullptr) does nothing.
    uint8_t *curve = contrast != 0 ? Alloc1DLut8(2, contrast, 0) : nullptr;
    modifyLutContext(context, curve, saturation);
    std::free(curve);
}
