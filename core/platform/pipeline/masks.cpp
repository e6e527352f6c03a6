/*
 * Builds grey masks and blends images through them. allocPrimitiveMask draws a shape in an n x n
 * square and reports the scale it shrank the shape by. allocUnitMask needs that scale: it places,
 * rotates and optionally crop-turns the square onto an aspect-shaped canvas. allocFullMask
 * stretches that canvas over the image or its crop rectangle. DoBlend mixes source into
 * destination per pixel by the mask weight, in row stripes on pthreads. Further helpers derive a
 * radial mask and dot masks from face landmarks and convert crop geometry. Each alloc function
 * returns a malloc'd buffer that the caller frees.
 */
#include "masks.h"

#include "greydraw.h"
#include "platform/support/angles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Caps every canvas side, so products like w * h stay well inside size_t.
constexpr int kMaxCanvasSide = 1 << 16;

bool finite(float v)
{
    return std::isfinite(v);
}

bool validMask(const BVXMask *m)
{
    if (!m)
        return false;
    if (!finite(m->centerX) || !finite(m->centerY) || !finite(m->width) || !finite(m->height) ||
        !finite(m->radius) || !finite(m->feather) || !finite(m->angle) || !finite(m->transparency))
        return false;
    // A radial mask divides by its width and height.
    if (m->type == MASK_RADIAL && !(m->width > 0 && m->height > 0))
        return false;
    return true;
}

// The reciprocal check also rejects tiny positive aspects whose 1/aspect overflows to infinity.
bool validAspect(float aspect)
{
    return std::isfinite(aspect) && aspect > 0 && std::isfinite(1.0f / aspect);
}

bool validCrop(const BVXCropSettings *c)
{
    return finite(c->crop_alpha) && finite(c->crop_center_x) && finite(c->crop_center_y) &&
           finite(c->crop_w) && finite(c->crop_h) && finite(c->angle45) && c->crop_w > 0 && c->crop_h > 0;
}

// Clamps to [0, 255], then truncates.
uint8_t clampByte(double v)
{
    return uint8_t(std::min(255.0, std::max(0.0, v)));
}

// Canvas size of an aspect ratio on a side of n: the longer side grows.
bool canvasSize(int n, double aspect, int *w, int *h)
{
    // For example, n = 1024 with aspect 1.5 gives 1536 x 1024, and aspect 0.5 gives 1024 x 2048.
    double cw, ch;
    if (aspect > 1)
        cw = std::floor(n * aspect), ch = n;
    else
        cw = n, ch = std::floor(n / aspect);
    if (!(cw >= 1 && ch >= 1 && cw <= kMaxCanvasSide && ch <= kMaxCanvasSide))
        return false;
    *w = int(cw);
    *h = int(ch);
    return true;
}

greydraw::Canvas canvas8(uint8_t *data, int w, int h)
{
    greydraw::Canvas c;
    c.width = w;
    c.height = h;
    c.bytesPerSample = 1;
    c.stride = std::size_t(w);
    c.data = data;
    return c;
}

// Value of a radial canvas (rows x cols, circle radius R, inner radius r) at a canvas position.
uint8_t radialValue(double row, double col, double cRow, double cCol, double R, double r)
{
    // The ramp runs from 0 at the inner radius r to 255 at R. When feather is 0, r equals R, and
    // the two tests above settle every point without dividing by zero. Example: R = 50, r = 40, D
    // = 45 gives floor(255 - 5 * 255 / 10) = 127.
    const double D = std::hypot(row - cRow, col - cCol);
    if (D <= r)
        return 0;
    if (D >= R)
        return 255;
    return clampByte(std::floor(255.0 - (R - D) * 255.0 / (R - r)));
}

void drawRadial(uint8_t *sq, int n, const BVXMask &k)
{
    // The canvas is lengthened on the axis of the smaller mask dimension, and the circle fills the
    // larger one. Squeezing the canvas back into the square turns the circle into an ellipse.
    // Example: width 0.5, height 1, n = 100 gives 100 rows x 200 cols with R = 50, so the ellipse
    // is 50 wide and 100 tall.
    double rows = n, cols = n, R;
    if (k.width == k.height) {
        R = k.width * n / 2.0;
    } else if (k.width < k.height) {
        cols = std::floor(n * double(k.height) / k.width);
        R = k.height * n / 2.0;
    } else {
        rows = std::floor(n * double(k.width) / k.height);
        R = k.width * n / 2.0;
    }
    // Feather is the fraction of the radius taken by the ramp. For example, feather 0.2 with R =
    // 50 gives r = 40.
    const double r = (1 - k.feather) * R;
    const double cRow = std::floor(rows / 2), cCol = std::floor(cols / 2);
    // The canvas stretched into the square: each square pixel takes the canvas value under its centre.
    for (int i = 0; i < n; ++i) {
        // Maps square pixel centres onto canvas positions, so each square pixel samples the canvas
        // point at its centre.
        const double row = (i + 0.5) * rows / n - 0.5;
        for (int j = 0; j < n; ++j) {
            const double col = (j + 0.5) * cols / n - 0.5;
            sq[std::size_t(i) * n + j] = radialValue(row, col, cRow, cCol, R, r);
        }
    }
}

void drawTop(uint8_t *sq, int n, const BVXMask &k)
{
    // e is the first row below the untouched top part, which stays at the primitive's initial 255.
    // Example: n = 100, height 0.2 gives e = 30.
    const int e = int(std::min<double>(n - 1, std::max(0.0, std::floor((0.5 - k.height) * n))));
    int f = int(std::max(0.0, std::min<double>(n, std::floor(k.feather * n))));
    // Keeps the ramp inside the square. Rows e .. e+f-1 fade from 255 toward 0, and every later
    // row is 0. With f = 0 no ramp row exists, so there is no division.
    if (e + f >= n)
        f = n - 1 - e;
    for (int row = e; row < n; ++row) {
        const uint8_t v = row < e + f ? clampByte(std::floor(255.0 - double(row - e) * 255.0 / f)) : 0;
        std::memset(sq + std::size_t(row) * n, v, std::size_t(n));
    }
}

void drawBottom(uint8_t *sq, int n, const BVXMask &k)
{
    // Rows from e down stay at 255. Rows above e - f are cleared to 0, and the last f rows above e
    // ramp up. Example: n = 100, height 0.2, feather 0.1 gives e = 70 and f = 10, so rows 0-59 are
    // 0 and row 65 is 127.
    const double ef = std::floor((k.height + 0.5) * n);
    if (ef <= 0)
        return;
    const int e = int(std::min<double>(n - 1, ef));
    const int f = int(std::max(0.0, std::min<double>(e, std::floor(k.feather * n))));
    for (int row = 0; row < e; ++row) {
        const uint8_t v = row < e - f ? 0 : clampByte(std::floor(double(row + f - e) * 255.0 / f));
        std::memset(sq + std::size_t(row) * n, v, std::size_t(n));
    }
}

// Outside the rectangle the value is 255. Inside, the value ramps from 255 at the edge down to 0
// at depth u. Within a corner square of side rho, distance is measured from the rounding circle
// instead, so points beyond that circle stay 255. When u is 0, points inside go straight to 0
// without dividing.
uint8_t roundRectValue(double y, double x, double r0, double r1, double c0, double c1, double u, double rho)
{
    if (y < r0 || y >= r1 || x < c0 || x >= c1)
        return 255;
    // r1 and c1 are exclusive bounds, so the last row and column inside are r1-1 and c1-1.
    const double dTop = y - r0, dBottom = (r1 - 1) - y, dLeft = x - c0, dRight = (c1 - 1) - x;
    const double dy = std::min(dTop, dBottom), dx = std::min(dLeft, dRight);
    if (rho > 0 && dx < rho && dy < rho) {
        const double D = std::hypot(rho - dx, rho - dy);
        if (D >= rho)
            return 255;
        if (D <= rho - u)
            return 0;
        return clampByte(std::floor(255.0 - (rho - D) * 255.0 / u));
    }
    const double d = std::max(0.0, std::min(dx, dy));
    if (d >= u)
        return 0;
    return clampByte(std::floor(255.0 - d * 255.0 / u));
}

// Draws on a virtual W x H canvas with the image aspect, then squeezes it into the n x n square
// the same way drawRadial does.
void drawRoundRect(uint8_t *sq, int n, const BVXMask &k, double aspect)
{
    double W, H;
    if (aspect > 1)
        W = std::floor(n * aspect), H = n;
    else
        W = n, H = std::floor(n / aspect);
    const double r0 = std::floor((0.5 - k.height / 2.0) * H), r1 = std::floor((0.5 + k.height / 2.0) * H);
    const double c0 = std::floor((0.5 - k.width / 2.0) * W), c1 = std::floor((0.5 + k.width / 2.0) * W);
    // When the rectangle rounds to nothing, the square keeps its 255 fill.
    if (r1 <= r0 || c1 <= c0)
        return;
    // Feather and radius are measured in units of the canvas width W. The ramp is capped at half
    // the rectangle's sides, and the corner radius at half the shorter side, so neither can cross
    // the centre.
    const double u = std::max(0.0, std::min({std::floor(k.feather * W), (r1 - r0) / 2, (c1 - c0) / 2}));
    const double rho = std::max(0.0, std::min<double>(k.radius * W, std::min(r1 - r0, c1 - c0) / 2));
    for (int i = 0; i < n; ++i) {
        const double y = (i + 0.5) * H / n - 0.5;
        for (int j = 0; j < n; ++j) {
            const double x = (j + 0.5) * W / n - 0.5;
            sq[std::size_t(i) * n + j] = roundRectValue(y, x, r0, r1, c0, c1, u, rho);
        }
    }
}

// W and H are the destination canvas sizes. The steps added last act first on points, so the
// 90-degree turns apply to the canvas before the flips.
void applyCropTransform(greydraw::Affine &t, const BVXCropSettings &crop, double W, double H)
{
    if (crop.bFlipX) {
        t.translate(W, 0);
        t.scale(-1, 1);
    }
    if (crop.bFlipY) {
        t.translate(0, H);
        t.scale(1, -1);
    }
    switch (getNum90Rotations(crop.crop_alpha)) {
    case 1:
        // After the turn the canvas lies at x in [-H, 0]. The translate moves it back, since H
        // here is the source canvas' width.
        t.rotateDegrees(90);
        t.translate(0, -W);
        break;
    case 2:
        // A half turn is written as two mirrors, which matches a 180-degree rotation back into [0,
        // W] x [0, H].
        t.translate(W, 0);
        t.scale(-1, 1);
        t.translate(0, H);
        t.scale(1, -1);
        break;
    case 3:
        t.rotateDegrees(-90);
        t.translate(-H, 0);
        break;
    default:
        break;
    }
}

} // namespace

// Returns a malloc'd size x size mask, or nullptr on invalid input or failed allocation. The shape
// is 255 where the image is left alone and lower where the effect applies, before transparency and
// invert are handled.
uint8_t *allocPrimitiveMask(const BVXMask *mask, float aspect, float *scale, int size)
{
    if (!validMask(mask) || !validAspect(aspect) || size < 1 || size > kMaxCanvasSide)
        return nullptr;
    const int n = size;
    BVXMask k = *mask;
    // s is the factor that shrinks the shape so it fits the square with a 1.5 margin. Example: a
    // radial of width 0.8 and height 0.6 gives s = 1.2, so its width becomes about 0.667. Top and
    // bottom masks use the aspect instead, since allocUnitMask stretches them across the canvas.
    double s = (k.type == MASK_RADIAL || k.type == MASK_ROUNDRECT) ? std::max(k.width, k.height)
                                                                   : std::max(double(aspect), 1.0 / aspect);
    s *= 1.5;
    // Shapes that already fit are left as they are, and *scale reports 1. allocUnitMask multiplies
    // by this scale to restore the original size.
    if (s > 1) {
        k.width = float(k.width / s);
        k.height = float(k.height / s);
        k.radius = float(k.radius / s);
        k.feather = float(k.feather / s);
    } else {
        s = 1;
    }
    if (scale)
        *scale = float(s);
    auto *sq = static_cast<uint8_t *>(std::malloc(std::size_t(n) * n));
    if (!sq)
        return nullptr;
    std::memset(sq, 255, std::size_t(n) * n);
    switch (k.type) {
    case MASK_RADIAL:
        drawRadial(sq, n, k);
        break;
    case MASK_TOP:
        drawTop(sq, n, k);
        break;
    case MASK_BOTTOM:
        drawBottom(sq, n, k);
        break;
    case MASK_ROUNDRECT:
        drawRoundRect(sq, n, k, aspect);
        break;
    default:
        break;
    }
    // With t = 1 - transparency, a plain radial pulls every value toward 255. Other masks are
    // scaled toward 0. Example: transparency 0.5 turns 0 into 127 for a plain radial and 255 into
    // 127 for the others.
    const double t = std::max(0.0, 1.0 - k.transparency);
    if (t < 1) {
        const bool radialPlain = k.type == MASK_RADIAL && !k.invert;
        for (std::size_t i = 0; i < std::size_t(n) * n; ++i)
            sq[i] = radialPlain ? clampByte(std::floor(255.0 - (255 - sq[i]) * t))
                                : clampByte(std::floor(t * sq[i]));
    }
    return sq;
}

// Needs a primitive and scale from allocPrimitiveMask for the same mask and aspect. Returns a
// malloc'd canvas and its size through outWidth and outHeight.
uint8_t *allocUnitMask(const BVXMask *mask, const uint8_t *primitive, float aspect, float scale,
                       const BVXCropSettings *crop, int *outWidth, int *outHeight, int size,
                       int interpolation)
{
    if (!validMask(mask) || !primitive || !validAspect(aspect) || !std::isfinite(scale) || scale <= 0 ||
        size < 1 || size > kMaxCanvasSide || (crop && !validCrop(crop)))
        return nullptr;
    int w = 0, h = 0;
    if (!canvasSize(size, aspect, &w, &h))
        return nullptr;
    // Canvas pixels the primitive does not cover keep this fill. Bottom masks fill with 0.
    // Inverted radials fill with the same value transparency gives the primitive's outside.
    // Everything else fills with 255.
    uint8_t fill = 255;
    if (mask->type == MASK_BOTTOM)
        fill = 0;
    else if (mask->type == MASK_RADIAL && mask->invert)
        fill = clampByte(std::floor((1.0 - mask->transparency) * 255.0));
    // unique_ptr frees the first canvas on each early return and when the crop copy replaces it.
    std::unique_ptr<uint8_t, decltype(&std::free)> first(
        static_cast<uint8_t *>(std::malloc(std::size_t(w) * h)), &std::free);
    if (!first)
        return nullptr;
    std::memset(first.get(), fill, std::size_t(w) * h);

    const greydraw::Quality quality =
        interpolation <= 0 ? greydraw::Quality::Nearest : greydraw::Quality::Bilinear;
    greydraw::Affine t;
    // Read from the last call upward: the primitive is centred on the origin, rotated clockwise by
    // angle, enlarged by scale, moved back to the canvas centre, then offset by the mask centre.
    // centerY is measured upward, from the bottom.
    t.translate((mask->centerX - 0.5) * w, (mask->centerY - 0.5) * h);
    t.translate(w / 2.0, h / 2.0);
    t.scale(scale, scale);
    t.rotateDegrees(-double(mask->angle));
    t.translate(-w / 2.0, -h / 2.0);
    const greydraw::Canvas prim = canvas8(const_cast<uint8_t *>(primitive), size, size);
    // Top and bottom bands are drawn into a rectangle four canvases wide, starting left of the
    // canvas, so a rotated band still spans the whole width.
    if (mask->type == MASK_TOP || mask->type == MASK_BOTTOM)
        greydraw::drawImage(canvas8(first.get(), w, h), prim, t, double(w / -8), 0, 4.0 * w, h, quality);
    else
        greydraw::drawImage(canvas8(first.get(), w, h), prim, t, 0, 0, w, h, quality);

    // Only a flip or a non-zero crop turn needs the second pass.
    if (crop && (crop->bFlipX || crop->bFlipY || crop->crop_alpha != 0)) {
        // An odd number of quarter turns swaps the canvas sides.
        const bool swap = needSwapWH(crop->crop_alpha);
        const int W = swap ? h : w, H = swap ? w : h;
        auto *second = static_cast<uint8_t *>(std::malloc(std::size_t(W) * H));
        if (!second)
            return nullptr;
        // Pixels that the turned canvas does not cover stay at 255.
        std::memset(second, 255, std::size_t(W) * H);
        greydraw::Affine ct;
        applyCropTransform(ct, *crop, W, H);
        greydraw::drawImage(canvas8(second, W, H), canvas8(first.get(), w, h), ct, 0, 0, w, h, quality);
        if (outWidth)
            *outWidth = W;
        if (outHeight)
            *outHeight = H;
        return second;
    }
    if (outWidth)
        *outWidth = w;
    if (outHeight)
        *outHeight = h;
    return first.release();
}

// The mask argument and the unnamed pointer are not read. The output is zero-filled, so pixels
// outside a crop rectangle stay 0.
void *allocFullMask(int width, int height, const BVXCropSettings *crop, const BVXMask *, const uint8_t *unit,
                    int unitWidth, int unitHeight, int *rowStride, const void *, bool is16)
{
    if (width <= 0 || height <= 0 || !unit || unitWidth <= 0 || unitHeight <= 0 || (crop && !validCrop(crop)))
        return nullptr;
    // Rejects strides that do not fit an int and sizes whose byte count overflows.
    const std::size_t stride = std::size_t(width) * (is16 ? 2 : 1);
    if (stride > std::size_t(INT32_MAX) || std::size_t(height) > SIZE_MAX / stride)
        return nullptr;
    auto *out = static_cast<uint8_t *>(std::calloc(std::size_t(height), stride));
    if (!out)
        return nullptr;
    greydraw::Canvas dst;
    dst.width = width;
    dst.height = height;
    dst.bytesPerSample = is16 ? 2 : 1;
    dst.stride = stride;
    dst.data = out;
    const greydraw::Canvas src = canvas8(const_cast<uint8_t *>(unit), unitWidth, unitHeight);
    if (!crop) {
        greydraw::drawImage(dst, src, greydraw::Affine(), 0, 0, width, height, greydraw::Quality::Bilinear);
    } else {
        // The crop rectangle is placed in y-up geometry. Example: 1000 x 500 with crop 0.5 x 0.5
        // centred at (0.5, 0.5) gives a 500 x 250 rectangle at (250, 125). Flips mirror the centre
        // first.
        const double rw = double(crop->crop_w) * width, rh = double(crop->crop_h) * height;
        const double cx = crop->bFlipX ? 1.0 - crop->crop_center_x : crop->crop_center_x;
        const double cy = crop->bFlipY ? 1.0 - crop->crop_center_y : crop->crop_center_y;
        greydraw::drawImage(dst, src, greydraw::Affine(), cx * width - rw / 2, height * (1 - cy) - rh / 2, rw,
                            rh, greydraw::Quality::Bilinear);
    }
    if (rowStride)
        *rowStride = int(stride);
    return out;
}

// Stretches the source bilinearly over a size x size destination, replacing every pixel.
void resizeToUnitMask(uint8_t *destination, const uint8_t *source, int sourceWidth, int sourceHeight,
                      int size)
{
    if (!destination || !source || sourceWidth <= 0 || sourceHeight <= 0 || size <= 0)
        return;
    greydraw::drawImage(canvas8(destination, size, size),
                        canvas8(const_cast<uint8_t *>(source), sourceWidth, sourceHeight), greydraw::Affine(),
                        0, 0, size, size, greydraw::Quality::Bilinear);
}

// Runs the three mask stages at size 1024 with bilinear unit drawing and frees each intermediate.
// Returns an 8-bit full-size mask whose stride is the width.
uint8_t *allocMask(int width, int height, const BVXUTILSMask *mask, int *rowStride)
{
    if (!mask || width <= 0 || height <= 0)
        return nullptr;
    const float aspect = float(width) / float(height);
    float scale = 1.0f;
    // The scale reported here must go into allocUnitMask below, or the shape comes out at the
    // shrunk size.
    uint8_t *primitive = allocPrimitiveMask(&mask->mask, aspect, &scale, 1024);
    if (!primitive)
        return nullptr;
    int uw = 0, uh = 0;
    uint8_t *unit = allocUnitMask(&mask->mask, primitive, aspect, scale, nullptr, &uw, &uh, 1024, 2);
    std::free(primitive);
    if (!unit)
        return nullptr;
    void *full = allocFullMask(width, height, nullptr, &mask->mask, unit, uw, uh, rowStride, nullptr, false);
    std::free(unit);
    return static_cast<uint8_t *>(full);
}

// Source and destination share rowStride. Returns 1 when DoBlend succeeds and 0 otherwise.
int blendWithMask(void *source, void *destination, int rowStride, int width, int height, int is16, int,
                  int hasAlpha, const BVXUTILSMask *mask)
{
    int maskStride = 0;
    uint8_t *m = allocMask(width, height, mask, &maskStride);
    if (!m)
        return 0;
    const int bpp = (hasAlpha ? 4 : 3) * (is16 ? 2 : 1);
    const BrivexQuentaImageTransfer src{is16 ? 1 : 0, width, height,
                                        rowStride,    bpp,   static_cast<unsigned char *>(source)};
    BrivexQuentaImageTransfer dst{is16 ? 1 : 0, width, height,
                                  rowStride,    bpp,   static_cast<unsigned char *>(destination)};
    const BrivexQuentaImageTransfer mt{0, width, height, maskStride, 1, m};
    // Inversion is on for a radial mask that is not inverted, and for any other mask that is.
    const int result = DoBlend(&src, &dst, 100, &mt, (mask->mask.type == MASK_RADIAL) != mask->mask.invert);
    std::free(m);
    return result == 0 ? 1 : 0; // buffers DoBlend refuses are left as they are
}

// --- Blending.

void blendStripes(int height, int *count, int *rowsPerStripe)
{
    // Heights under 2048 get one stripe per 256 rows, with at least one stripe; taller images get
    // 8. Example: 1000 rows gives 3 stripes of 333 rows, and DoBlend gives the remainder to the
    // last stripe.
    const int n = height < 2048 ? std::max(height / 256, 1) : 8;
    *count = n;
    *rowsPerStripe = height / n;
}

// Blends rows firstRow..endRow-1 of the first three channels, so any alpha channel is not touched.
// The weight m runs from 0 to 65535: 65535 takes the source and 0 keeps the destination. Sets
// state to 0 when done.
void *blendStripeWorker(void *arg)
{
    auto *job = static_cast<BlendStripeJob *>(arg);
    const BrivexQuentaImageTransfer &src = *job->source;
    BrivexQuentaImageTransfer &dst = *job->destination;
    const BrivexQuentaImageTransfer *mask = job->mask;
    const bool is16 = dst.is16Bit != 0;
    const int bpp = dst.bytesPerPixel;
    const uint32_t flip = job->invert ? 0xFFFFu : 0u;
    const int strength = std::min(100, std::max(0, job->strength));
    // This weight applies only without a mask. A mask replaces it, so strength is then ignored.
    // Example: strength 30 gives 65535 - 19660 = 45875, about 70 percent source.
    const uint32_t fixedWeight = 65535u - uint32_t(int64_t(strength) * 65535 / 100);
    for (int y = job->firstRow; y < job->endRow; ++y) {
        const uint8_t *s = src.data + std::size_t(y) * std::size_t(src.stride);
        uint8_t *d = dst.data + std::size_t(y) * std::size_t(dst.stride);
        const uint8_t *mrow = mask ? mask->data + std::size_t(y) * std::size_t(mask->stride) : nullptr;
        for (int x = 0; x < dst.width; ++x, s += bpp, d += bpp) {
            uint32_t m = fixedWeight;
            if (mrow) {
                // 8-bit mask values scale by 257 to 16 bits, so 255 gives 65535. XOR with 0xFFFF
                // inverts the weight.
                m = mask->is16Bit ? reinterpret_cast<const uint16_t *>(mrow)[x] : uint32_t(mrow[x]) * 257u;
                m ^= flip;
            }
            const uint32_t im = 65535u - m;
            if (is16) {
                const auto *s16 = reinterpret_cast<const uint16_t *>(s);
                auto *d16 = reinterpret_cast<uint16_t *>(d);
                for (int c = 0; c < 3; ++c)
                    d16[c] = uint16_t((uint64_t(m) * s16[c] + uint64_t(im) * d16[c] + 32767u) / 65535u);
            } else {
                // m and im sum to 65535, so the weighted sum fits in 32 bits. Adding 255 before
                // the 16-bit shift rounds it.
                for (int c = 0; c < 3; ++c)
                    d[c] = uint8_t((m * s[c] + im * d[c] + 255u) >> 16);
            }
        }
    }
    job->state = 0;
    return nullptr;
}

// Returns 0 on success or EINVAL for unusable buffers. Source, destination and mask must each
// cover the destination's size.
int DoBlend(const BrivexQuentaImageTransfer *source, BrivexQuentaImageTransfer *destination, int strength,
            const BrivexQuentaImageTransfer *mask, bool invert)
{
    // Full strength without a mask keeps the destination as it is, so nothing is read.
    if (!mask && strength == 100)
        return 0;
    if (!source || !destination || !source->data || !destination->data)
        return EINVAL;
    const BrivexQuentaImageTransfer &d = *destination;
    const int sample = d.is16Bit ? 2 : 1;
    const auto fits = [&](const BrivexQuentaImageTransfer &b, int minBpp) {
        return b.width >= d.width && b.height >= d.height && b.bytesPerPixel >= minBpp &&
               (long long)b.stride >= (long long)d.width * b.bytesPerPixel;
    };
    if (d.width <= 0 || d.height <= 0 || d.bytesPerPixel < 3 * sample || !fits(d, 3 * sample) ||
        source->is16Bit != d.is16Bit || source->bytesPerPixel != d.bytesPerPixel ||
        !fits(*source, 3 * sample))
        return EINVAL;
    if (mask && (!mask->data || !fits(*mask, mask->is16Bit ? 2 : 1) ||
                 mask->bytesPerPixel != (mask->is16Bit ? 2 : 1)))
        return EINVAL;
    // 16-bit samples must be aligned to read them as such.
    const auto odd = [](const BrivexQuentaImageTransfer &b) {
        return b.is16Bit &&
               ((reinterpret_cast<uintptr_t>(b.data) | uintptr_t(b.stride) | uintptr_t(b.bytesPerPixel)) &
                1u);
    };
    if (odd(d) || odd(*source) || (mask && odd(*mask)))
        return EINVAL;

    int count = 0, rows = 0;
    blendStripes(d.height, &count, &rows);
    // The jobs vector is sized before any thread starts and never resized, so each thread's &job
    // stays valid until the join.
    std::vector<BlendStripeJob> jobs(static_cast<std::size_t>(count));
    std::vector<bool> started(static_cast<std::size_t>(count), false);
    for (int i = 0; i < count; ++i) {
        BlendStripeJob &job = jobs[std::size_t(i)];
        job.stripe = i + 1;
        job.state = 999;
        job.source = source;
        job.destination = destination;
        job.mask = mask;
        job.strength = strength;
        job.firstRow = i * rows;
        job.endRow = i == count - 1 ? d.height : (i + 1) * rows;
        job.invert = invert;
        // When a thread cannot be created, the stripe is blended on this thread and is not joined.
        if (pthread_create(&job.thread, nullptr, blendStripeWorker, &job) == 0)
            started[std::size_t(i)] = true;
        else
            blendStripeWorker(&job); // no thread to be had: this stripe is done here
    }
    int result = 0;
    // Every started thread is joined before returning, so the buffers stay in use until then.
    for (int i = 0; i < count; ++i) {
        if (started[std::size_t(i)])
            result = pthread_join(jobs[std::size_t(i)].thread, nullptr);
    }
    return result;
}

// --- Face masks.

namespace {

// Landmarks are stored as consecutive x, y, z float triples.
const float *lmAt(const float *lm, int k)
{
    return lm + 3 * k;
}

double xyDistance(const float *lm, int i, int j)
{
    const float *a = lmAt(lm, i), *b = lmAt(lm, j);
    return std::hypot(double(a[0]) - b[0], double(a[1]) - b[1]);
}

// Landmark index lists used as they stand by the face helpers below.
const int kFaceOutline[] = {127, 143, 154, 6, 463, 380, 249, 446, 265, 356};
const int kEyeA[16] = {33, 7, 163, 144, 145, 153, 154, 155, 133, 173, 157, 158, 159, 160, 161, 246};
const int kEyeB[16] = {362, 382, 381, 380, 374, 373, 390, 249, 263, 466, 388, 387, 386, 385, 384, 398};
constexpr double kPi = 3.1415926;

} // namespace

namespace facemesh {

float dist(const float *landmarks, int i, int j)
{
    return float(xyDistance(landmarks, i, j));
}

float pitch(const float *landmarks, int i, int j)
{
    const double d = xyDistance(landmarks, i, j);
    return d > 0 ? float((double(lmAt(landmarks, i)[2]) - lmAt(landmarks, j)[2]) / d) : 0.f;
}

// Returns the tilt in degrees between the two landmarks, from their y difference over their x-y
// distance. Coincident points give 0.
float angle(const float *landmarks, int i, int j)
{
    const double d = xyDistance(landmarks, i, j);
    if (!(d > 0))
        return 0.f;
    // Clamping keeps rounding from pushing asin outside its domain.
    const double s =
        std::max(-1.0, std::min(1.0, (double(lmAt(landmarks, j)[1]) - lmAt(landmarks, i)[1]) / d));
    return float(std::asin(s) * 180.0 / kPi);
}

// Starts from lo = 1 and hi = 0, which suits coordinates normalised to [0, 1].
void facemeshLeftRight(const float *landmarks, float *xMin, float *xMax)
{
    float lo = 1, hi = 0;
    for (int k : kFaceOutline) {
        lo = std::min(lo, lmAt(landmarks, k)[0]);
        hi = std::max(hi, lmAt(landmarks, k)[0]);
    }
    *xMin = lo;
    *xMax = hi;
}

// Averages the 16 landmarks of kEyeA and of kEyeB, then compares the groups' distance in the image
// plane, with y divided by the aspect, against their 3-D distance.
float facemeshCenterXShiftDueToYaw(const float *landmarks, float aspect)
{
    double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
    for (int k = 0; k < 16; ++k)
        for (int c = 0; c < 3; ++c) {
            a[c] += lmAt(landmarks, kEyeA[k])[c] / 16.0;
            b[c] += lmAt(landmarks, kEyeB[k])[c] / 16.0;
        }
    if (!(aspect > 0))
        return 0.f;
    const double dx = a[0] - b[0], dy = (a[1] - b[1]) / aspect, dz = a[2] - b[2];
    const double base = std::hypot(dx, dy);
    const double full = std::sqrt(dx * dx + dy * dy + dz * dz);
    // No shift when the groups coincide in the plane, or when depth makes the 3-D distance more
    // than 1.9 times the plane distance.
    if (!(base > 0) || 1.9 * base < full)
        return 0.f;
    // Example: base 0.1 and full 0.12 give 0.1 * 0.2^0.7 + 0.01, about 0.042. The sign follows
    // which group has the smaller z.
    const double shift = base * std::pow(full / base - 1, 0.7) + (full - base) / 2;
    return float(a[2] < b[2] ? -shift : shift);
}

// Fills an n x n square centred on normalised (x, y), clamped inside the buffer. Rows are width
// samples long. In 16 bits the value is multiplied by 256.
void drawDot(void *buffer, int width, int height, bool is16, float x, float y, int n, int value)
{
    if (!buffer || n <= 0 || n > width || n > height || !std::isfinite(x) || !std::isfinite(y))
        return;
    const double cx = double(x) * width, cy = double(y) * height;
    const int left = int(std::min<double>(width - n, std::max(0.0, std::floor(cx - n / 2.0))));
    const int top = int(std::min<double>(height - n, std::max(0.0, std::floor(cy - n / 2.0))));
    for (int r = top; r < top + n; ++r) {
        for (int c = left; c < left + n; ++c) {
            if (is16)
                static_cast<uint16_t *>(buffer)[std::size_t(r) * width + c] =
                    uint16_t(std::clamp(value, 0, 255) * 256);
            else
                static_cast<uint8_t *>(buffer)[std::size_t(r) * width + c] =
                    uint8_t(std::clamp(value, 0, 255));
        }
    }
}

// Each face takes 1434 floats, which is 468 landmarks of three floats as lmAt lays them out.
// Returns a zero-filled width x height 8-bit mask with a 255 square at each finite landmark.
uint8_t *allocFullMaskFacemesh(const float *landmarks, int faceCount, int width, int height)
{
    if (width <= 0 || height <= 0 || faceCount < 0 || (faceCount > 0 && !landmarks))
        return nullptr;
    auto *mask = static_cast<uint8_t *>(std::calloc(std::size_t(width), std::size_t(height)));
    if (!mask)
        return nullptr;
    // The square side is 0.5 percent of the width, at least 2. For example, a width of 4000 gives
    // 20. If it does not fit, the mask is returned empty.
    const int side = std::max(2, int(0.005 * width));
    if (side > width || side > height)
        return mask;
    for (int j = 0; j < faceCount; ++j) {
        const float *face = landmarks + std::size_t(j) * 1434;
        for (int k = 0; k < 468; ++k) {
            const float x = face[3 * k], y = face[3 * k + 1];
            if (!std::isfinite(x) || !std::isfinite(y))
                continue;
            // The square's right and bottom edges sit at the landmark, and it is clamped inside
            // the image.
            const int left =
                int(std::min<double>(width - side, std::max(0.0, std::floor(double(x) * width - side))));
            const int top =
                int(std::min<double>(height - side, std::max(0.0, std::floor(double(y) * height - side))));
            for (int r = top; r < top + side; ++r)
                std::memset(mask + std::size_t(r) * width + left, 255, std::size_t(side));
        }
    }
    return mask;
}

} // namespace facemesh

// Without landmarks, the mask is returned all zeros.
BVXMask bvxmaskFromFaceFeacemesh(const float *lm, float feather)
{
    BVXMask m;
    std::memset(&m, 0, sizeof m);
    if (!lm)
        return m; // MASK_NONE
    m.type = MASK_RADIAL;
    float xMin = 1, xMax = 0;
    facemesh::facemeshLeftRight(lm, &xMin, &xMax);
    const double span = double(xMax) - xMin;
    // Width is 1.25 times the horizontal span of kFaceOutline, centred on that span.
    m.width = float(1.25 * span);
    m.centerX = float(xMin + span / 2);
    m.height = float(1.1 * (xyDistance(lm, 6, 152) + xyDistance(lm, 10, 6)));
    const double d10199 = xyDistance(lm, 10, 199);
    const double tilt = d10199 > 0 ? (double(lmAt(lm, 199)[2]) - lmAt(lm, 10)[2]) / d10199 : 0.0;
    // Landmark y counts downward while mask centres count upward, hence 1 - y. The z slope between
    // landmarks 10 and 199 then shifts the centre by up to a quarter of the height.
    m.centerY = float((1.0 - lmAt(lm, 5)[1]) + 0.25 * m.height * tilt);
    m.angle = facemesh::angle(lm, 33, 263);
    // Maps feather 0..100 onto 0.2..1.0.
    m.feather = float(feather * 0.8 / 100.0 + 0.2);
    return m;
}

// --- Crop helpers.

int getNum90Rotations(float angle)
{
    // Counts whole quarter turns in the angle that normalisedAngle returns.
    return int(std::floor(normalisedAngle(angle) / 90.0));
}

bool needSwapWH(float angle)
{
    return getNum90Rotations(angle) % 2 == 1;
}

// Units are image heights, so the image is aspect wide and 1 tall. bx and by bound the crop
// rotated by angle45, and the returned scale shrinks it, never enlarging it, until it fits around
// its centre. The fractions give the bound relative to the image.
float getFitScaleAndBoundRect(const BVXCropSettings *crop, float aspect, float *widthFraction,
                              float *heightFraction)
{
    const double a = aspect;
    const double theta = double(crop->angle45) * std::acos(-1.0) / 180.0;
    const double sn = std::fabs(std::sin(theta)), cs = std::fabs(std::cos(theta));
    const double bx = crop->crop_h * sn + cs * crop->crop_w * a;
    const double by = crop->crop_h * cs + sn * crop->crop_w * a;
    const double cx = crop->crop_center_x, cy = crop->crop_center_y;
    // Room is twice the distance from the centre to the nearer image edge on each axis.
    const double roomX = std::min(2 * (a - cx * a), 2 * cx * a), roomY = std::min(2 * (1 - cy), 2 * cy);
    double scale = 1;
    // Example: aspect 1.5, crop 1 x 1 centred, angle45 10 degrees gives bx of about 1.651 and by
    // of about 1.245, so scale = min(0.909, 0.803, 1), about 0.803.
    if (bx > 0 && by > 0 && std::isfinite(bx) && std::isfinite(by))
        scale = std::min({roomX / bx, roomY / by, 1.0});
    if (!std::isfinite(scale))
        scale = 1;
    if (widthFraction)
        *widthFraction = float(a > 0 ? scale * bx / a : 0);
    if (heightFraction)
        *heightFraction = float(scale * by);
    return float(scale);
}

// Folds flips and quarter turns into the crop itself. The result has no flip and no turn, and
// describes the same region in the turned image.
BVXCropSettings getFlipRotated90(const BVXCropSettings *crop, float aspect)
{
    const double a = aspect;
    // The centre is taken relative to the image middle, in height units, so flips become sign
    // changes.
    double x = crop->crop_center_x * a - a / 2, y = crop->crop_center_y - 0.5;
    if (crop->bFlipX)
        x = -x;
    if (crop->bFlipY)
        y = -y;
    const int turns = getNum90Rotations(crop->crop_alpha);
    // Each quarter turn maps (x, y) to (-y, x).
    for (int i = 0; i < turns; ++i) {
        const double nx = -y, ny = x;
        x = nx, y = ny;
    }
    BVXCropSettings out = *crop;
    out.bFlipX = false;
    out.bFlipY = false;
    out.crop_alpha = 0;
    // After an odd number of turns the image is 1 wide and aspect tall, so the sides swap and x
    // and y are normalised by the swapped sizes. Example: aspect 2, centre (0.75, 0.5), one turn
    // gives centre (0.5, 0.75).
    if (turns % 2 == 1) {
        out.crop_center_x = float(x + 0.5);
        out.crop_center_y = float(a != 0 ? (a / 2 + y) / a : 0.5);
        out.crop_w = crop->crop_h;
        out.crop_h = crop->crop_w;
    } else {
        out.crop_center_x = float(a != 0 ? (a / 2 + x) / a : 0.5);
        out.crop_center_y = float(y + 0.5);
    }
    return out;
}
