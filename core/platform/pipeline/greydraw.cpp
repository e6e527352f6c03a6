/*
 * Resamples one-sample grey bitmaps through affine transforms in y-up geometry. Affine composes
 * operations the way a graphics context's CTM does and can invert itself. drawImage maps each
 * destination pixel centre back through the inverse into the user-space rectangle, then into
 * source pixels, and writes only the pixels that land inside. When the inverse has no rotation or
 * shear and the source is 8-bit, per-column and per-row taps are computed once. Both paths split
 * the destination rows into disjoint bands for rowbands::run.
 */
#include "greydraw.h"

#include "platform/support/rowbands.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace greydraw {

// The offset is mapped through the current linear part, so the translation acts on points before
// everything already in the transform.
void Affine::translate(double x, double y)
{
    tx += a * x + c * y;
    ty += b * x + d * y;
}

// Scaling the columns (a, b) and (c, d) scales user x and y before the existing mapping.
// Translation is left as it is.
void Affine::scale(double sx, double sy)
{
    a *= sx;
    b *= sx;
    c *= sy;
    d *= sy;
}

// A 90-degree turn of the identity gives a=0, b=1, c=-1, d=0, which maps (1, 0) to (0, 1),
// counter-clockwise in y-up space.
void Affine::rotateDegrees(double degrees)
{
    const double r = degrees * std::acos(-1.0) / 180.0;
    const double cs = std::cos(r), sn = std::sin(r);
    const double na = a * cs + c * sn, nb = b * cs + d * sn;
    const double nc = -a * sn + c * cs, nd = -b * sn + d * cs;
    a = na, b = nb, c = nc, d = nd;
}

// The inverse of the 2x2 part is the adjugate over the determinant. Its translation is the
// original offset mapped through that inverse and negated.
bool Affine::inverted(Affine &out) const
{
    const double det = a * d - b * c;
    // On a singular, near-singular or non-finite determinant, out is left untouched and false is
    // returned.
    if (!std::isfinite(det) || std::fabs(det) < 1e-300)
        return false;
    out.a = d / det;
    out.b = -b / det;
    out.c = -c / det;
    out.d = a / det;
    out.tx = -(out.a * tx + out.c * ty);
    out.ty = -(out.b * tx + out.d * ty);
    return true;
}

namespace {

// col counts samples, not bytes, so a 16-bit row is read as uint16_t.
inline double sampleAt(const Canvas &s, int col, int row)
{
    const uint8_t *p = s.data + std::size_t(row) * s.stride;
    return s.bytesPerSample == 2 ? double(reinterpret_cast<const uint16_t *>(p)[col]) : double(p[col]);
}

inline void store(const Canvas &d, uint8_t *row, int col, double v)
{
    // v is in the destination's range; round to nearest and clamp.
    if (d.bytesPerSample == 2) {
        const double c = std::min(65535.0, std::max(0.0, v + 0.5));
        reinterpret_cast<uint16_t *>(row)[col] = uint16_t(c);
    } else {
        const double c = std::min(255.0, std::max(0.0, v + 0.5));
        row[col] = uint8_t(c);
    }
}

// Source position in source pixel units (x to the right, t downwards from the top edge).
inline double sample(const Canvas &s, double x, double t, Quality q)
{
    // Nearest takes the pixel containing the position and clamps it to the bitmap, so out-of-range
    // positions repeat the border.
    if (q == Quality::Nearest) {
        const int col = std::min(s.width - 1, std::max(0, int(std::floor(x))));
        const int row = std::min(s.height - 1, std::max(0, int(std::floor(t))));
        return sampleAt(s, col, row);
    }
    // Pixel centres sit at integer + 0.5, so they are shifted by half a pixel before
    // interpolating. For example, x = 2.0 gives fx = 1.5, x0 = 1 and wx = 0.5: an even mix of
    // columns 1 and 2. Edge taps are clamped, which repeats the border pixels.
    const double fx = x - 0.5, ft = t - 0.5;
    const double x0f = std::floor(fx), t0f = std::floor(ft);
    const double wx = fx - x0f, wt = ft - t0f;
    const int x0 = std::min(s.width - 1, std::max(0, int(x0f)));
    const int x1 = std::min(s.width - 1, std::max(0, int(x0f) + 1));
    const int t0 = std::min(s.height - 1, std::max(0, int(t0f)));
    const int t1 = std::min(s.height - 1, std::max(0, int(t0f) + 1));
    const double top = sampleAt(s, x0, t0) * (1 - wx) + sampleAt(s, x1, t0) * wx;
    const double bottom = sampleAt(s, x0, t1) * (1 - wx) + sampleAt(s, x1, t1) * wx;
    return top * (1 - wt) + bottom * wt;
}

// The stride must hold at least width samples of the canvas' sample size.
bool valid(const Canvas &c)
{
    return c.data && c.width > 0 && c.height > 0 && (c.bytesPerSample == 1 || c.bytesPerSample == 2) &&
           c.stride >= std::size_t(c.width) * std::size_t(c.bytesPerSample);
}

// Source taps of one destination column or row on an axis-aligned draw.
struct Tap
{
    // i0 and i1 are clamped source indices. When inside is false, the column or row is skipped
    // entirely.
    int i0, i1;
    double w; // weight of i1
    bool inside;
};

// u is the position inside the drawn rectangle of width extent, and scale converts it to source
// pixels. The rest mirrors sample() for one axis.
Tap makeTap(double u, double extent, double scale, int size, Quality q)
{
    // Coverage uses the half-open range [0, extent), so a pixel centre exactly on the far edge is
    // not drawn.
    Tap tap{0, 0, 0, u >= 0 && u < extent};
    // Columns and rows outside the drawn rectangle may lie arbitrarily far away; keep their
    // positions within int range before converting (their taps are never read).
    const double x = std::min(double(size), std::max(-1.0, u * scale));
    // Nearest leaves w at 0, so i0 carries the whole weight.
    if (q == Quality::Nearest) {
        tap.i0 = tap.i1 = std::min(size - 1, std::max(0, int(std::floor(x))));
        return tap;
    }
    const double f = x - 0.5, f0 = std::floor(f);
    tap.w = f - f0;
    tap.i0 = std::min(size - 1, std::max(0, int(f0)));
    tap.i1 = std::min(size - 1, std::max(0, int(f0) + 1));
    return tap;
}

// A draw without rotation or shear: the taps of every column and row are computed once.
template <typename S, typename D>
void drawAxisAligned(const Canvas &dst, const Canvas &src, const Affine &inv, double rx, double ry, double rw,
                     double rh, Quality quality)
{
    // For an 8-bit source and 16-bit destination this is 65535 / 255 = 257, so 255 maps to 65535.
    const double factor = double(std::numeric_limits<D>::max()) / double(std::numeric_limits<S>::max());
    const double top = double(std::numeric_limits<D>::max());
    // A tap depends only on its own column (x) or its own row (y) because inv has no b or c term,
    // so width + height taps replace one computation per pixel.
    std::vector<Tap> cols(std::size_t(dst.width)), rows(std::size_t(dst.height));
    for (int col = 0; col < dst.width; ++col)
        cols[std::size_t(col)] =
            makeTap(inv.a * (col + 0.5) + inv.tx - rx, rw, src.width / rw, src.width, quality);
    for (int row = 0; row < dst.height; ++row) {
        // Destination row r has its centre at y = height - r - 0.5 in y-up space. For example, row
        // 0 of a 100-row canvas is at y = 99.5.
        const double uy = inv.d * (dst.height - row - 0.5) + inv.ty - ry;
        // Rows are counted from the top in the source as well: t = height - y.
        Tap t = makeTap(rh - uy, rh, src.height / rh, src.height, quality);
        t.inside = uy >= 0 && uy < rh;
        rows[std::size_t(row)] = t;
    }
    // Each band covers rows firstRow(band) up to firstRow(band + 1). Bands never share rows, so
    // they can write the destination independently.
    const int bands = rowbands::bandCount(dst.height, 128);
    rowbands::run(bands, [&](int band) {
        const int yEnd = rowbands::firstRow(dst.height, band + 1, bands);
        for (int row = rowbands::firstRow(dst.height, band, bands); row < yEnd; ++row) {
            const Tap &ty = rows[std::size_t(row)];
            if (!ty.inside)
                continue;
            const S *s0 = reinterpret_cast<const S *>(src.data + std::size_t(ty.i0) * src.stride);
            const S *s1 = reinterpret_cast<const S *>(src.data + std::size_t(ty.i1) * src.stride);
            D *out = reinterpret_cast<D *>(dst.data + std::size_t(row) * dst.stride);
            for (int col = 0; col < dst.width; ++col) {
                const Tap &tx = cols[std::size_t(col)];
                if (!tx.inside)
                    continue;
                const double upper = s0[tx.i0] * (1 - tx.w) + s0[tx.i1] * tx.w;
                const double lower = s1[tx.i0] * (1 - tx.w) + s1[tx.i1] * tx.w;
                const double v = (upper * (1 - ty.w) + lower * ty.w) * factor + 0.5;
                out[col] = D(std::min(top, std::max(0.0, v)));
            }
        }
    });
}

} // namespace

void drawImage(const Canvas &dst, const Canvas &src, const Affine &ctm, double rx, double ry, double rw,
               double rh, Quality quality)
{
    // NaN sizes fail the !(rw > 0) tests. An invalid canvas or rectangle draws nothing.
    if (!valid(dst) || !valid(src) || !(rw > 0) || !(rh > 0) || !std::isfinite(rx) || !std::isfinite(ry))
        return;
    Affine inv;
    // A transform that cannot be inverted draws nothing.
    if (!ctm.inverted(inv))
        return;
    // The fast path needs no rotation or shear and an 8-bit source. Every other case uses the
    // per-pixel path below.
    if (inv.b == 0 && inv.c == 0 && src.bytesPerSample == 1) {
        if (dst.bytesPerSample == 1)
            drawAxisAligned<uint8_t, uint8_t>(dst, src, inv, rx, ry, rw, rh, quality);
        else
            drawAxisAligned<uint8_t, uint16_t>(dst, src, inv, rx, ry, rw, rh, quality);
        return;
    }
    // The ratio of the two full-scale values converts the sample depth. It is 257 from 8 to 16
    // bits, 1/257 in the other direction, and 1 otherwise.
    const double factor =
        (dst.bytesPerSample == 2 ? 65535.0 : 255.0) / (src.bytesPerSample == 2 ? 65535.0 : 255.0);
    const double sx = src.width / rw, sy = src.height / rh;
    const int bands = rowbands::bandCount(dst.height, 128);
    rowbands::run(bands, [&](int band) {
        const int yEnd = rowbands::firstRow(dst.height, band + 1, bands);
        for (int row = rowbands::firstRow(dst.height, band, bands); row < yEnd; ++row) {
            uint8_t *out = dst.data + std::size_t(row) * dst.stride;
            const double dy = dst.height - row - 0.5;
            for (int col = 0; col < dst.width; ++col) {
                const double dx = col + 0.5;
                // The destination pixel centre goes back through the inverse CTM into user space,
                // relative to the rectangle's origin.
                const double ux = inv.a * dx + inv.c * dy + inv.tx - rx;
                const double uy = inv.b * dx + inv.d * dy + inv.ty - ry;
                if (!(ux >= 0 && ux < rw && uy >= 0 && uy < rh))
                    continue;
                // Source rows count down from the top, so the y-up coordinate is flipped: t =
                // height - uy * sy.
                const double x = ux * sx, t = src.height - uy * sy;
                store(dst, out, col, sample(src, x, t, quality) * factor);
            }
        }
    });
}

} // namespace greydraw
