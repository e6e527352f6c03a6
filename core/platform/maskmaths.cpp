/*
 * Builds the coloured preview images of layer masks that hosts draw over the picture.
 * previewAspect turns the image aspect and an optional crop into the aspect the mask is made at.
 * renderPreview asks the pipeline for a primitive mask and then a unit mask, and repaints the unit
 * mask's one byte per pixel as half-strength red or blue RGBA. It then describes the new pixels in
 * the caller's transfer record.
 */
#include "platform/maskmaths.h"

#include "platform/pipeline/masks.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace maskmaths {

float previewAspect(float aspect, const BVXCropSettings *crop)
{
    float maskAspect = aspect;
    if (crop) {
        if (crop->crop_h != 0)
            maskAspect = crop->crop_w / crop->crop_h * aspect;
        if (needSwapWH(crop->crop_alpha))
            maskAspect = 1.0f / maskAspect;
    }
    return maskAspect;
}

unsigned char *renderPreview(const BVXMask &mask, float aspect, const BVXCropSettings *crop, int size,
                             int unitMaskMode, bool blue, BVXImageTransfer *record)
{
    float scale = 1.0f;
    // scale starts at 1 and is passed by address to allocPrimitiveMask, then on to allocUnitMask.
    // Both buffers are released with std::free when the function returns, on every path.
    std::unique_ptr<uint8_t, decltype(&std::free)> primitive(allocPrimitiveMask(&mask, aspect, &scale, size),
                                                             &std::free);
    int width = 0, height = 0;
    // No unit mask is attempted without a primitive one; width and height stay 0 in that case, and
    // the check below then refuses the pixels.
    std::unique_ptr<uint8_t, decltype(&std::free)> unit(
        primitive
            ? allocUnitMask(&mask, primitive.get(), aspect, scale, crop, &width, &height, size, unitMaskMode)
            : nullptr,
        &std::free);
    // The byte count is computed in size_t, so a large width times height does not overflow int.
    unsigned char *pixels = unit && width > 0 && height > 0
                                ? static_cast<unsigned char *>(std::malloc(std::size_t(width) * 4 * height))
                                : nullptr;
    if (!pixels)
        return nullptr;
    // A radial mask and an inverted mask each flip the values; both together cancel out, hence the
    // XOR.
    const bool flip = (mask.type == MASK_RADIAL) != mask.invert;
    for (int y = 0; y < height; ++y) {
        const uint8_t *u = unit.get() + std::size_t(y) * width;
        unsigned char *p = pixels + std::size_t(y) * width * 4;
        for (int x = 0; x < width; ++x, p += 4) {
            // Halving keeps every value within 0..127, so 127 - v stays in range; for example 200
            // becomes 100, or 27 when flipped.
            int v = u[x] / 2;
            if (flip)
                v = 127 - v;
            // The first record shows its mask in blue, the second in red.
            p[0] = blue ? 0 : uint8_t(v);
            p[1] = 0;
            p[2] = blue ? uint8_t(v) : 0;
            p[3] = uint8_t(v);
        }
    }
    // The record is written only once pixels exist. data[0..2] point at the R, G and B bytes of
    // the first pixel, each 4 bytes apart.
    BVXImageTransfer &r = *record;
    r.is16Bit = 0;
    r.width = width;
    r.height = height;
    r.stride = width * 4;
    r.bytesPerPixel = 4;
    r.hasAlpha = true;
    r.isBGR = false;
    r.data[0] = pixels;
    r.data[1] = pixels + 1;
    r.data[2] = pixels + 2;
    return pixels;
}

} // namespace maskmaths
