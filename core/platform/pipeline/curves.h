#pragma once

// 256-entry 8-bit tone curves: power curves, cubic Bezier curves rasterised into a table, the
// positive-contrast table, the finishing curve of a parameter record, and their application to
// 8- and 16-bit RGB(A) buffers. Curves returned by the Alloc functions are allocated with
// std::malloc; the caller releases them with std::free.

#include <cstdint>

struct BVXParams;

// The fixed positive-contrast table.
extern const uint8_t gPositiveContrast[256];

// One buffer for applyChannelLuts. bytesPerPixel: 3 or 4 for 8-bit samples, 6 or 8 for 16-bit.
struct ChannelLutJob
{
    int is16;
    int width;
    int height;
    int rowStride;
    int bytesPerPixel;
    void *pixels;
};

// Applies one curve per colour sample (memory order), alpha untouched, on worker threads.
void applyChannelLuts(const ChannelLutJob &job, const uint8_t *first, const uint8_t *second,
                      const uint8_t *third);

int Apply1DLuts(void *pixels, int rowStride, int width, int height, int is16, int unused, int hasAlpha,
                const uint8_t *red, const uint8_t *green, const uint8_t *blue);

// The EV pre-processing curve; 20 and -20 change nothing. Always returns 1.
int applyEV(void *pixels, int rowStride, int width, int height, int is16, int unused, int hasAlpha, int ev);

// The finishing curve of seven values applied to all three samples. Always returns 1.
int applyFinishingCurves(void *pixels, int rowStride, int width, int height, int is16, int unused,
                         int hasAlpha, int exposure, int contrast, int shadows, int blacks, int whites,
                         int highlights, int positiveContrast);

// The composed finishing curve of a record; the identity when its Finishing group is off.
uint8_t *allocFinishing1DLut8(const BVXParams *params, int unused1, int unused2, int highlightParameter);

// One curve of a type (1 power, 2 contrast, 3..7 shaped Bezier curves, 8 positive contrast).
uint8_t *Alloc1DLut8(int type, int strength, int parameter);
void build1DCurveLut8(uint8_t *curve, int type, int strength, int parameter);

// Rasterises the path (0,0) - (x0,y0) - cubic to (x1,y1) with controls c1, c2 - (1, 1+1/256), in
// units of the curve (0..1, y up), into curve: each column takes the height of its lowest lit
// pixel; once the path reaches the top row the rest of the curve is 255.
void drawBezierCurve(uint8_t *curve, float x0, float y0, float x1, float y1, float c1x, float c1y, float c2x,
                     float c2y);

// Power curve of a strength (brightening for positive values), into curve.
void powerCurveLut8(uint8_t *curve, int strength);
