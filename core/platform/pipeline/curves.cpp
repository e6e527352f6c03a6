/*
 * Builds 256-entry 8-bit tone curves and applies them to RGB(A) buffers. Power curves are computed
 * directly. Shaped curves are cubic Bezier paths rasterised onto a 256 x 256 canvas, read back one
 * column per entry, then pulled back toward the identity by the strength. finishingCurve chains
 * the enabled steps of a FinishingValues record by table composition, so the result is a single
 * table. applyChannelLuts is the only place pixels change: it splits rows into bands and maps
 * three samples per pixel, widening each curve to a 65536-entry table for 16-bit data. The
 * int-returning functions only wrap it.
 */
#include "curves.h"

#include "finishingvalues.h"
#include "platform/support/rowbands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// Read only by positiveContrast, which moves each entry k per cent of the way from the identity
// toward this table, so strength 100 reproduces it exactly.
const uint8_t gPositiveContrast[256] = {
    0,   1,   2,   2,   3,   4,   5,   6,   6,   7,   8,   9,   10,  10,  11,  12,  13,  14,  14,  15,
    16,  17,  18,  19,  20,  20,  21,  22,  23,  24,  25,  25,  26,  27,  28,  29,  30,  31,  32,  33,
    34,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  46,  47,  48,  49,  50,  51,
    52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  69,  70,  71,
    72,  73,  74,  76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  90,  91,  92,  93,
    94,  95,  96,  97,  98,  100, 101, 102, 103, 104, 105, 106, 108, 109, 110, 111, 112, 113, 114, 116,
    117, 118, 119, 120, 122, 123, 124, 125, 126, 128, 129, 130, 131, 132, 134, 135, 136, 137, 138, 140,
    141, 142, 143, 144, 145, 147, 148, 149, 150, 151, 153, 154, 155, 156, 157, 158, 159, 161, 162, 163,
    164, 165, 166, 167, 168, 169, 171, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183, 185,
    186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205,
    206, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 218, 219, 220, 221, 222, 223, 224,
    225, 226, 227, 228, 229, 230, 230, 231, 232, 233, 234, 235, 236, 237, 237, 238, 239, 240, 241, 242,
    243, 243, 244, 245, 246, 247, 248, 248, 249, 250, 251, 252, 253, 253, 254, 255};

namespace {

void setIdentity(uint8_t *curve)
{
    for (int i = 0; i < 256; ++i)
        curve[i] = uint8_t(i);
}

uint8_t clampByte(long v)
{
    // Clamping before narrowing makes out-of-range results saturate instead of wrapping: -3 gives
    // 0 and 300 gives 255.
    return uint8_t(std::min(255L, std::max(0L, v)));
}

// Power curve with exponent p: the brightening form bends up, the darkening form down.
void powerForm(uint8_t *curve, bool brighten, float p)
{
    // Fills every entry, so no prior reset is needed. With p = 2 and i = 128, darkening gives
    // (128/255)^2 x 255 = 64.25, stored as 64; brightening gives 255 - (127/255)^2 x 255 = 191.75,
    // stored as 191. p = 1 gives the identity either way.
    for (int i = 0; i < 256; ++i) {
        double v;
        if (brighten) {
            const float base = float((255 - i) / 255.0);
            v = 255.0 - 255.0 * double(std::pow(base, p));
        } else {
            const float base = float(i / 255.0);
            v = double(std::pow(base, p)) * 255.0;
        }
        curve[i] = clampByte(long(v));
    }
}

// Moves each entry |a| per cent of the way from the identity to the drawn curve.
void weaken(uint8_t *curve, int a)
{
    // The sign is ignored, and strengths of 100 or more keep the drawn curve unchanged. With k =
    // 50, i = 100 and curve value 200: floor(50 x 100 / 100 + 100) = 150. The absolute value is
    // taken in 64 bits so the most negative int does not overflow.
    const long long k = std::llabs(static_cast<long long>(a));
    if (k > 99)
        return;
    for (int i = 0; i < 256; ++i)
        curve[i] = clampByte(long(std::floor(double(k) * (curve[i] - i) / 100.0 + i)));
}

void positiveContrast(uint8_t *curve, int a)
{
    // Strength is capped at 200, so a deviation from the identity can at most double before
    // clamping.
    const int k = std::min(a, 200);
    for (int i = 0; i < 256; ++i)
        curve[i] = clampByte(long(std::floor(double(k) * (gPositiveContrast[i] - i) / 100.0 + i)));
}

void compose(uint8_t *current, const uint8_t *next)
{
    // Applies current first and next second; swapping the arguments changes the result, which is
    // why finishingCurve's step order matters.
    for (int i = 0; i < 256; ++i)
        current[i] = next[current[i]];
}

// --- Rasteriser: a one-pixel stroke lights the pixels whose centre lies within half a pixel of
// the path; that is where an antialiased one-pixel stroke covers at least half of the pixel.

struct Point
{
    double x, y;
};

struct Canvas
{
    // 64 KiB of flags, which is why drawBezierCurve allocates the canvas on the heap.
    bool lit[256][256]; // [height from the bottom][column]

    void segment(Point a, Point b)
    {
        // The segment's bounding box is widened by one pixel and clipped to the canvas, so points
        // outside it never index out of range.
        const int x0 = std::max(0, int(std::floor(std::min(a.x, b.x) - 1)));
        const int x1 = std::min(255, int(std::ceil(std::max(a.x, b.x) + 1)));
        const int y0 = std::max(0, int(std::floor(std::min(a.y, b.y) - 1)));
        const int y1 = std::min(255, int(std::ceil(std::max(a.y, b.y) + 1)));
        const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        for (int h = y0; h <= y1; ++h)
            for (int j = x0; j <= x1; ++j) {
                const double px = j + 0.5, py = h + 0.5;
                // Projects the pixel centre onto the segment and clamps to the end points, giving
                // the nearest point of the segment; a zero-length segment degenerates to its
                // start.
                double t = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0.0;
                t = std::min(1.0, std::max(0.0, t));
                const double ex = a.x + t * dx - px, ey = a.y + t * dy - py;
                if (ex * ex + ey * ey <= 0.25 + 1e-9)
                    lit[h][j] = true;
            }
    }
};

} // namespace

void powerCurveLut8(uint8_t *curve, int a)
{
    setIdentity(curve);
    if (a == 0)
        return;
    // In 64 bits: strengths come from records and may lie anywhere in the int range.
    const long long g = (a < 0 ? 40LL : 0LL) - a - 20;
    // |g| is always |a| + 20 and the exponent is |g| / 20. Positive strengths make g negative and
    // so select the brightening form. a = 20 brightens with exponent 2, a = -20 darkens with
    // exponent 2, and a = 1 brightens with 1.05.
    powerForm(curve, g < 1, float(std::llabs(g)) / 20.f);
}

void drawBezierCurve(uint8_t *curve, float x0, float y0, float x1, float y1, float c1x, float c1y, float c2x,
                     float c2y)
{
    auto canvas = std::make_unique<Canvas>();
    std::memset(canvas->lit, 0, sizeof canvas->lit);
    // Curve units are scaled by 256, so 1.0 lands on the canvas edge; the first straight segment
    // joins the origin to the start point.
    const Point start{0, 0}, s{x0 * 256.0, y0 * 256.0}, p{x1 * 256.0, y1 * 256.0};
    const Point c1{c1x * 256.0, c1y * 256.0}, c2{c2x * 256.0, c2y * 256.0};
    canvas->segment(start, s);
    // The cubic is approximated by 1024 straight chords, each stroked like the other segments.
    constexpr int kSteps = 1024;
    Point prev = s;
    for (int k = 1; k <= kSteps; ++k) {
        const double t = double(k) / kSteps, u = 1 - t;
        const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
        const Point q{w0 * s.x + w1 * c1.x + w2 * c2.x + w3 * p.x,
                      w0 * s.y + w1 * c1.y + w2 * c2.y + w3 * p.y};
        canvas->segment(prev, q);
        prev = q;
    }
    // The closing segment runs from the end point to above the top row, so columns right of the
    // end point can be lit up to the top.
    canvas->segment(p, Point{256, 257});

    // Rows are scanned from the top (i = 0, height 255) downward, and each lit pixel overwrites
    // its column, so a column ends with the height of its lowest lit pixel. Columns never lit keep
    // what curve held before. In the top row, the first lit column sets every later column to 255,
    // but lower rows scanned afterwards can still overwrite those columns.
    for (int i = 0; i < 256; ++i) {
        const int h = 255 - i;
        for (int j = 0; j < 256; ++j) {
            if (!canvas->lit[h][j])
                continue;
            curve[j] = uint8_t(255 - i);
            if (i == 0) {
                for (int k = j + 1; k < 256; ++k)
                    curve[k] = 255;
                break;
            }
        }
    }
}

// Strength 0 leaves the identity for every type. b is clamped to 0..100 and scaled to E in
// 0..0.25, which moves the control points of types 3 to 6; b = 100 gives E = 0.25. Types 1 and 8
// skip the Bezier path, and type 8 acts only on positive strengths.
void build1DCurveLut8(uint8_t *curve, int type, int a, int b)
{
    setIdentity(curve);
    if (a == 0)
        return;
    const int B = std::min(std::max(b, 0), 100);
    const double E = 0.25 * B / 100.0;
    if (type == 1) {
        powerCurveLut8(curve, a);
        return;
    }
    if (type == 8) {
        if (a > 0)
            positiveContrast(curve, a);
        return;
    }
    // Defaults: start at the origin, end at (1,1), both controls at the origin. A type not listed
    // in the switch draws with these values and is then weakened.
    double S[2] = {0, 0}, P[2] = {1, 1}, C1[2] = {0, 0}, C2[2] = {0, 0};
    auto set = [](double *v, double x, double y) { v[0] = x, v[1] = y; };
    const bool pos = a > 0;
    switch (type) {
    // Types 2 to 6 choose their shape from the sign of the strength only; the strength's size
    // enters later through weaken.
    case 2:
        if (pos)
            set(C1, 0.5, 0), set(C2, 0.5, 0.97);
        else
            set(C1, 0, 0.5), set(C2, 0.97, 0.5);
        break;
    case 3:
        if (pos) {
            // With b = 0 (E = 0): t = 0.5 and q = 1, so the end is (0.5, 0.5), C1 is (0.16, 0.34)
            // and C2 is (0.15, 0.15).
            const double t = E + 0.5, q = (2 * t) * (2 * t);
            set(P, t, t), set(C1, 0.16 * q, 0.34 * q), set(C2, 2 * t - 0.85, 2 * t - 0.85);
        } else {
            const double e = 1.52 * E + 0.4;
            set(P, e, e), set(C1, 2.6 * E + 0.1, 0), set(C2, 2.36 * E, 0);
        }
        break;
    case 4:
        if (pos) {
            const double e = 0.8 * E + 0.8, c = 2.92 * E + 0.12;
            set(P, e, e), set(C1, E + 0.25, 2 * E + 0.5), set(C2, c, c);
        } else {
            set(P, 0.96, 0.96), set(C1, 2.12 * E + 0.25, 0), set(C2, 1.92 * E, 0);
        }
        break;
    case 5:
        if (pos) {
            const double c = 1.88 * E + 0.25;
            set(P, 1.68 * E + 0.54, 1), set(C1, c, c), set(C2, c, 1);
        } else {
            const double c = 2.48 * E + 0.25;
            set(C1, c, c), set(C2, 0.4 * E + 0.57, 1.04 * E);
        }
        break;
    case 6:
        if (pos) {
            const double c = 0.56 * E + 0.66;
            set(S, 0.53, 0.53), set(P, 0.6 * E + 0.8, 1), set(C1, c, c), set(C2, 0.88 * E + 0.66, 1);
        } else {
            const double s = 1.08 * E + 0.48, c = 0.36 * E + 0.77;
            set(S, s, s), set(C1, c, c), set(C2, 0.12 * E + 0.88, 0.72 * E + 0.58);
        }
        break;
    case 7: {
        // r is the strength in ten-thousandths: 5000 gives r = 0.5 and C1 = (1, 0.5); 20000 gives
        // r = 2 and C1 = (0.5, 1). C2's free coordinate moves from C1's value toward 1 as b goes
        // from 0 to 100.
        const double r = a / 10000.0;
        if (r <= 1)
            set(C1, 1, r), set(C2, 1, (1 - r) * B / 100.0 + r);
        else
            set(C1, 1 / r, 1), set(C2, (1 - 1 / r) * B / 100.0 + 1 / r, 1);
        break;
    }
    default:
        break;
    }
    drawBezierCurve(curve, float(S[0]), float(S[1]), float(P[0]), float(P[1]), float(C1[0]), float(C1[1]),
                    float(C2[0]), float(C2[1]));
    // Type 7 already takes its strength through r, so it is not weakened; for the other types, |a|
    // per cent of the drawn curve is kept.
    if (type != 7)
        weaken(curve, a);
}

uint8_t *Alloc1DLut8(int type, int strength, int parameter)
{
    // Returns null on allocation failure, with nothing built; otherwise the caller releases the
    // 256 bytes with std::free.
    auto *curve = static_cast<uint8_t *>(std::malloc(256));
    if (curve)
        build1DCurveLut8(curve, type, strength, parameter);
    return curve;
}

namespace {

// A path for drawBezierCurve: start, end and the two control points, in curve units.
struct BezierPath
{
    float x0, y0, x1, y1, c1x, c1y, c2x, c2y;
};

// Composes after out the path of v's sign, weakened by |v|.
void composeDrawn(uint8_t *out, int v, const BezierPath &positive, const BezierPath &negative)
{
    uint8_t c[256];
    setIdentity(c);
    // v = 0 would select the negative path, but the callers in this file only pass non-zero
    // values.
    const BezierPath &p = v > 0 ? positive : negative;
    drawBezierCurve(c, p.x0, p.y0, p.x1, p.y1, p.c1x, p.c1y, p.c2x, p.c2y);
    weaken(c, v);
    // weaken uses |v|, so the sign only chose which path to draw.
    compose(out, c);
}

} // namespace

// Steps are composed in a fixed order (exposure, contrast, shadows, blacks, whites, highlights,
// positive contrast), each applied to the output of the steps before it. Shadows use parameter 1
// (E = 0.0025); highlights take the caller's parameter.
void finishingCurve(const FinishingValues &v, int highlightParameter, uint8_t *out)
{
    setIdentity(out);
    if (!v.groupOn)
        return;
    uint8_t c[256];
    if (v.exposureOn) {
        powerCurveLut8(c, v.exposure);
        compose(out, c);
    }
    if (v.contrastOn) {
        build1DCurveLut8(c, 2, v.contrast, 0);
        compose(out, c);
    }
    if (v.shadowsOn) {
        build1DCurveLut8(c, 4, v.shadows, 1);
        compose(out, c);
    }
    if (v.blacksOn && v.blacks != 0)
        composeDrawn(out, v.blacks, {0, 0, 0.525f, 0.525f, 0.1764f, 0.37485f, 0.2f, 0.2f},
                     {0, 0, 0.438f, 0.438f, 0.165f, 0, 0.059f, 0});
    if (v.whitesOn && v.whites != 0)
        composeDrawn(out, v.whites, {0.53f, 0.53f, 0.95f, 1, 0.8f, 0.8f, 0.88f, 1},
                     {0.75f, 0.75f, 1, 1, 0.86f, 0.86f, 0.91f, 0.76f});
    if (v.highlightsOn) {
        build1DCurveLut8(c, 5, v.highlights, highlightParameter);
        compose(out, c);
    }
    // Negative positive-contrast values are ignored even when the step is on.
    if (v.positiveContrastOn && v.positiveContrast > 0) {
        setIdentity(c);
        positiveContrast(c, v.positiveContrast);
        compose(out, c);
    }
}

// --- Application.

namespace {

// 16-bit form of an 8-bit curve: the 8-bit value c stands for c x 257, and an input v lies at
// v / 257 between two curve entries, so an identity curve gives the identity.
void widen16(const uint8_t *curve, uint16_t *table)
{
    // Example: v = 2698 gives i = 10 and k = 128; with curve entries 20 and 22 the table holds 20
    // x 257 + 2 x 128 = 5396. v = 65535 gives i = 255 and k = 0, so the last entry is reached
    // exactly.
    for (int v = 0; v < 65536; ++v) {
        const int i = v / 257, k = v % 257;
        const int next = curve[std::min(i + 1, 255)];
        table[v] = uint16_t(curve[i] * 257 + (next - curve[i]) * k);
    }
}

} // namespace

void applyChannelLuts(const ChannelLutJob &job, const uint8_t *first, const uint8_t *second,
                      const uint8_t *third)
{
    // Invalid buffers and missing curves return silently, with the pixels untouched.
    if (!job.pixels || job.width <= 0 || job.height <= 0 || !first || !second || !third)
        return;
    const int sampleSize = job.is16 ? 2 : 1;
    // The step is counted in samples: pixels holding four or more samples advance by four, leaving
    // the fourth sample alone; otherwise they advance by three.
    const int step = job.bytesPerPixel / sampleSize >= 4 ? 4 : 3;
    // The stride check runs in 64 bits so that width x bytesPerPixel cannot overflow.
    if (job.bytesPerPixel < 3 * sampleSize ||
        (long long)job.rowStride < (long long)job.width * job.bytesPerPixel)
        return;
    // 16-bit data is accessed as uint16_t, so an odd address, stride or pixel size stops the call.
    if (job.is16 &&
        ((reinterpret_cast<uintptr_t>(job.pixels) | uintptr_t(job.rowStride) | uintptr_t(job.bytesPerPixel)) &
         1u))
        return;
    auto *base = static_cast<uint8_t *>(job.pixels);
    // Each band covers the rows from firstRow(band) up to firstRow(band + 1), so no two bands
    // share a row.
    const int bands = rowbands::bandCount(job.height);

    if (!job.is16) {
        rowbands::run(bands, [&](int band) {
            // Local copies: byte stores could otherwise alias the curve pointers and force reloads.
            const uint8_t *const c0 = first, *const c1 = second, *const c2 = third;
            const int width = job.width;
            const int y1 = rowbands::firstRow(job.height, band + 1, bands);
            for (int y = rowbands::firstRow(job.height, band, bands); y < y1; ++y) {
                uint8_t *p = base + size_t(y) * size_t(job.rowStride);
                for (int x = 0; x < width; ++x, p += step) {
                    const uint8_t v0 = c0[p[0]], v1 = c1[p[1]], v2 = c2[p[2]];
                    p[0] = v0;
                    p[1] = v1;
                    p[2] = v2;
                }
            }
        });
        return;
    }

    // One table serves all three samples when the curves are one array.
    const bool shared = first == second && second == third;
    // The tables take 128 KiB when all three curves are the same array and 384 KiB otherwise.
    std::unique_ptr<uint16_t[]> tables(new uint16_t[shared ? 65536 : 3 * 65536]);
    widen16(first, tables.get());
    if (!shared) {
        widen16(second, tables.get() + 65536);
        widen16(third, tables.get() + 2 * 65536);
    }
    const uint16_t *t[3] = {tables.get(), tables.get() + (shared ? 0 : 65536),
                            tables.get() + (shared ? 0 : 131072)};
    rowbands::run(bands, [&](int band) {
        const int y1 = rowbands::firstRow(job.height, band + 1, bands);
        for (int y = rowbands::firstRow(job.height, band, bands); y < y1; ++y) {
            auto *p = reinterpret_cast<uint16_t *>(base + size_t(y) * size_t(job.rowStride));
            for (int x = 0; x < job.width; ++x, p += step) {
                p[0] = t[0][p[0]];
                p[1] = t[1][p[1]];
                p[2] = t[2][p[2]];
            }
        }
    });
}

int Apply1DLuts(void *pixels, int rowStride, int width, int height, int is16, int, int hasAlpha,
                const uint8_t *red, const uint8_t *green, const uint8_t *blue)
{
    // Example: 16-bit with alpha gives 8 bytes per pixel; 8-bit without alpha gives 3.
    const int bpp = (hasAlpha ? 4 : 3) * (is16 ? 2 : 1);
    applyChannelLuts(ChannelLutJob{is16 ? 1 : 0, width, height, rowStride, bpp, pixels}, red, green, blue);
    // Returns 1 even when applyChannelLuts rejected the buffer.
    return 1;
}

int applyEV(void *pixels, int rowStride, int width, int height, int is16, int, int hasAlpha, int ev)
{
    // Traced: ev = 30 gives s = 20, d = -10 and k = 30, a darkening curve with exponent 1.5. ev =
    // 10 gives d = 10 and k = -30, brightening with 1.5. ev = 0 gives s = -20, d = -20 and k = 40,
    // darkening with exponent 2.
    const long long s = ev >= 1 ? 20 : -20;
    if (ev == s)
        return 1;
    const long long d = s - ev;
    const long long k = (d >= 1 ? -20 : 20) - d;
    uint8_t curve[256];
    powerForm(curve, k < 1, float(std::llabs(k)) / 20.f);
    Apply1DLuts(pixels, rowStride, width, height, is16, 0, hasAlpha, curve, curve, curve);
    return 1;
}

int applyFinishingCurves(void *pixels, int rowStride, int width, int height, int is16, int, int hasAlpha,
                         int exposure, int contrast, int shadows, int blacks, int whites, int highlights,
                         int positiveContrast)
{
    // All-zero values leave the buffer untouched; otherwise each non-zero value switches its own
    // step on.
    if (!exposure && !contrast && !shadows && !blacks && !whites && !highlights && !positiveContrast)
        return 1;
    FinishingValues v;
    v.groupOn = true;
    v.exposureOn = exposure != 0, v.exposure = exposure;
    v.contrastOn = contrast != 0, v.contrast = contrast;
    v.shadowsOn = shadows != 0, v.shadows = shadows;
    v.blacksOn = blacks != 0, v.blacks = blacks;
    v.whitesOn = whites != 0, v.whites = whites;
    v.highlightsOn = highlights != 0, v.highlights = highlights;
    v.positiveContrastOn = positiveContrast != 0, v.positiveContrast = positiveContrast;
    uint8_t curve[256];
    // Highlights use parameter 70, which build1DCurveLut8 turns into E = 0.175.
    finishingCurve(v, 70, curve);
    Apply1DLuts(pixels, rowStride, width, height, is16, 0, hasAlpha, curve, curve, curve);
    return 1;
}
