#pragma once

// Batch-output resizing and sharpening through the correction engine's entry points.

#include "platform/engines/bvxengineapi.h"

struct BVXEngineEntries;

// Sharpens an engine image. True at once when not enabled; false when BVX_Sharpen or
// BVX_CalcAutoSharpness is missing or fails. Automatic mode starts from the engine's amount a and
// moves it by `amount` percent towards 0 (-100) or 150 (+100).
bool bvxSharpen(BVXIMAGE *image, bool enabled, bool automatic, int amount, const BVXEngineEntries *engine,
                float radius, int threshold);

// A resized copy of source in fresh memory (destination->data, to be freed with std::free).
// With fill the engine chooses the source region that fills the box; without it the size is
// fitted inside the box (turned to the source's orientation). False, with destination->data null,
// on failure or missing entries.
bool allocBvxResized(const BVXIMAGE *source, BVXIMAGE *destination, int width, int height, bool fill,
                     const BVXEngineEntries *engine);
