#pragma once

// Mask maths of the platform facade: the preview images of layer masks that hosts show over the
// image, made from the pipeline's primitive and unit masks.

#include "params/bvxrecords.h"

namespace maskmaths {

// The aspect ratio a mask preview is made at: aspect times the crop's width-to-height ratio (when
// it has a height), inverted when the crop's angle swaps width and height. Not checked: the caller
// refuses a non-finite or non-positive result.
float previewAspect(float aspect, const BVXCropSettings *crop);

// The unit mask of mask at that aspect, crop, size and mode as a 4-byte-per-pixel image in fresh
// std::malloc memory: each value halved (then v -> 127 - v when the mask is either radial or
// inverted, not both) into alpha and into blue (blue true) or red, green 0. record describes the
// pixels (red-first, with alpha). Null, record untouched, when the mask cannot be made or memory
// runs out.
unsigned char *renderPreview(const BVXMask &mask, float aspect, const BVXCropSettings *crop, int size,
                             int unitMaskMode, bool blue, BVXImageTransfer *record);

} // namespace maskmaths
