#pragma once

// Histogram maths of the platform facade: red, green, blue and luminance tables of an 8-bit
// interleaved image region.

#include "params/bvxrecords.h"
#include "platform/ibvxplatform.h"

#include <QRect>

namespace histogram {

// Counts the pixels of region (inside the image; first three samples taken as red, green and
// blue) into out, 254 at each table's peak and limited to 255: without smoothing, the colour
// tables against the smallest of their four-bin peaks and luminance against its own; with
// smoothing, all four smoothed against their common peak. An empty region gives zero tables.
void fromImage(const BVXImageTransfer &image, const QRect &region, int smoothing, BVX_HISTOGRAM *out);

} // namespace histogram
