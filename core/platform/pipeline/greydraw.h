#pragma once

// Drawing of one-sample grey bitmaps (8 or 16 bits per sample) into each other under an affine
// transform, in y-up geometry: the origin is the bottom-left corner and row 0 of a buffer is its
// top row. This is the drawing the mask builders need: stretched and transformed copies with
// nearest-point or bilinear sampling.

#include <cstddef>
#include <cstdint>

namespace greydraw {

// Maps user space to device space: x' = a x + c y + tx, y' = b x + d y + ty. Each operation is
// applied to points before the ones already in the transform (like a graphics context's CTM).
struct Affine
{
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    void translate(double x, double y);
    void scale(double sx, double sy);
    void rotateDegrees(double degrees); // counter-clockwise in y-up space
    bool inverted(Affine &out) const;
};

struct Canvas
{
    int width = 0;
    int height = 0;
    int bytesPerSample = 1;  // 1 or 2
    std::size_t stride = 0;  // bytes per row
    uint8_t *data = nullptr; // not owned
};

enum class Quality
{
    Nearest,
    Bilinear
};

// Draws src stretched into the user-space rectangle (rx, ry, rw, rh) through ctm onto dst,
// replacing every pixel whose centre the drawn image covers; the others stay as they are.
// Samples convert between 8 and 16 bits by 257. Large targets are drawn on worker threads.
void drawImage(const Canvas &dst, const Canvas &src, const Affine &ctm, double rx, double ry, double rw,
               double rh, Quality quality);

} // namespace greydraw
