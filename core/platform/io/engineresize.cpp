/*
 * Sharpens and resizes engine images by calling the engine's entry points. allocBvxResized works
 * out the output size (engine-chosen fill, or a fit inside the box), allocates the pixels, and
 * lets BVX_Resize fill them. bvxSharpen applies a fixed or automatically derived amount.
 */
#include "platform/io/engineresize.h"

#include "platform/support/engineloader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

bool bvxSharpen(BVXIMAGE *image, bool enabled, bool automatic, int amount, const BVXEngineEntries *engine,
                float radius, int threshold)
{
    if (!enabled)
        return true;
    // BVX_CalcAutoSharpness is required even when automatic mode is off.
    if (!engine || !engine->BVX_Sharpen || !engine->BVX_CalcAutoSharpness || !image)
        return false;
    int value = amount;
    if (automatic) {
        float a = 0;
        int t1 = 0, t2 = 0;
        if (engine->BVX_CalcAutoSharpness(image, nullptr, &a, &t1, &t2, nullptr) != 0)
            return false;
        // A negative amount scales a toward 0, and a positive one moves it toward 150. With a =
        // 50, amount 50 gives 100 and amount -50 gives 25.
        value = int(std::floor(a + (amount < 0 ? a * amount : (150 - a) * amount) / 100.0));
    }
    return engine->BVX_Sharpen(image, value, threshold, radius) == 0;
}

bool allocBvxResized(const BVXIMAGE *source, BVXIMAGE *destination, int width, int height, bool fill,
                     const BVXEngineEntries *engine)
{
    if (!destination)
        return false;
    // Cleared first, so every false return leaves data null.
    destination->data = nullptr;
    if (!source || !engine || !engine->BVX_Sharpen || !engine->BVX_Resize || !engine->BVX_CropToFill ||
        !engine->BVX_CalcAutoSharpness || source->width <= 0 || source->height <= 0 || width <= 0 ||
        height <= 0 || source->format < 0 || source->format >= BVXIMAGE_FORMAT_COUNT)
        return false;
    BVXIMAGE region = *source;
    int w = width, h = height;
    if (fill) {
        // The region, w and h are passed by address for the engine to set.
        if (engine->BVX_CropToFill(source, &region, &w, &h) != 0)
            return false;
    } else {
        const double sa = double(source->width) / source->height;
        double bw = width, bh = height;
        const double ba = bw / bh;
        // The box is turned to the source's orientation. A 3000x2000 source in an 800x1000 box
        // becomes a 1000x800 box, giving 1000 by floor(1000 / 1.5) = 666.
        if ((ba > 1 && sa < 1) || (ba < 1 && sa > 1))
            std::swap(bw, bh);
        // A very thin source still gets one pixel across.
        if (sa < bw / bh) {
            w = std::max(1, int(std::floor(sa * bh)));
            h = int(bh);
        } else {
            w = int(bw);
            h = std::max(1, int(std::floor(bw / sa)));
        }
    }
    if (w <= 0 || h <= 0)
        return false;
    const size_t stride = size_t(bvxBytesPerPixel(source->format)) * size_t(w);
    // The stride must fit the int stride field, and stride times h must fit in size_t.
    if (stride > size_t(INT32_MAX) || size_t(h) > SIZE_MAX / stride)
        return false;
    destination->width = w;
    destination->height = h;
    destination->format = source->format;
    destination->stride = int(stride);
    destination->data = std::malloc(stride * size_t(h));
    if (!destination->data)
        return false;
    // On a resize failure the buffer is freed here; on success the caller owns it.
    if (engine->BVX_Resize(&region, destination) != 0) {
        std::free(destination->data);
        destination->data = nullptr;
        return false;
    }
    return true;
}
