#pragma once

// Grey masks for local corrections and the blend of a corrected copy back into the image.
// A mask value is the weight of the source (the corrected copy): 255 (65535) takes the source,
// 0 keeps the destination. Masks are built in three stages: a square primitive shape, a unit
// mask with the image's aspect, position, scale and rotation, and a full-size mask placed in the
// crop rectangle. Allocated masks come from std::malloc; the caller releases them with std::free.
// Functions that take a mask record return null (or 0) for a record with sizes, positions or
// ratios that are zero where a size is needed, or not finite.

#include "params/bvxrecords.h"

#include <pthread.h>

// A host mask record; the mask functions read only its leading BVXMask.
struct BVXUTILSMask
{
    BVXMask mask;
};

// One stripe of DoBlend.
struct BlendStripeJob
{
    pthread_t thread;
    int stripe;         // from 1
    volatile int state; // 999 while running, 0 when done
    const BrivexQuentaImageTransfer *source;
    BrivexQuentaImageTransfer *destination;
    const BrivexQuentaImageTransfer *mask; // or null
    int strength;
    int firstRow;
    int endRow; // exclusive
    bool invert;
};

uint8_t *allocPrimitiveMask(const BVXMask *mask, float aspect, float *scale, int size);
uint8_t *allocUnitMask(const BVXMask *mask, const uint8_t *primitive, float aspect, float scale,
                       const BVXCropSettings *crop, int *outWidth, int *outHeight, int size,
                       int interpolation);
// A width x height grey mask (8-bit, or 16-bit when is16) with the unit mask stretched into the
// whole bitmap or, with a crop, into the crop rectangle. rowStride receives the bytes per row.
void *allocFullMask(int width, int height, const BVXCropSettings *crop, const BVXMask *mask,
                    const uint8_t *unit, int unitWidth, int unitHeight, int *rowStride,
                    const void *unusedRect, bool is16);
void resizeToUnitMask(uint8_t *destination, const uint8_t *source, int sourceWidth, int sourceHeight,
                      int size);
uint8_t *allocMask(int width, int height, const BVXUTILSMask *mask, int *rowStride);
// Blends source into destination through the mask of the record. 1 on success, 0 for a rejected
// record, buffers that DoBlend refuses or when memory runs out (destination unchanged).
int blendWithMask(void *source, void *destination, int rowStride, int width, int height, int is16, int unused,
                  int hasAlpha, const BVXUTILSMask *mask);

// destination = weight x source + (1 - weight) x destination in horizontal stripes on worker
// threads, all joined before returning. Without a mask the weight gives strength per cent of the
// destination; strength 100 without a mask changes nothing. Returns the last join's result.
int DoBlend(const BrivexQuentaImageTransfer *source, BrivexQuentaImageTransfer *destination, int strength,
            const BrivexQuentaImageTransfer *mask, bool invert);
void *blendStripeWorker(void *job);
// The stripes of a destination of that height: count and rows of each but the last (the last
// takes the rest).
void blendStripes(int height, int *count, int *rowsPerStripe);

// Face masks from 478 face-mesh landmarks of three floats (x, y, z in 0..1, y downwards).
BVXMask bvxmaskFromFaceFeacemesh(const float *landmarks, float feather);

namespace facemesh {
float dist(const float *landmarks, int i, int j);
float pitch(const float *landmarks, int i, int j);
float angle(const float *landmarks, int i, int j);
void facemeshLeftRight(const float *landmarks, float *xMin, float *xMax);
float facemeshCenterXShiftDueToYaw(const float *landmarks, float aspect);
// Fills an n x n square of value centred at (x * width, y * height), clamped into the buffer;
// 16-bit buffers get value x 256.
void drawDot(void *buffer, int width, int height, bool is16, float x, float y, int n, int value);
// A zeroed width x height 8-bit mask with a square of 255 on each of the first 468 landmarks of
// each face (face j's landmarks start at float j x 1434).
uint8_t *allocFullMaskFacemesh(const float *landmarks, int faceCount, int width, int height);
} // namespace facemesh

// Crop helpers. Angles that are not finite count as 0.
int getNum90Rotations(float angle);
bool needSwapWH(float angle);
float getFitScaleAndBoundRect(const BVXCropSettings *crop, float aspect, float *widthFraction,
                              float *heightFraction);
BVXCropSettings getFlipRotated90(const BVXCropSettings *crop, float aspect);
