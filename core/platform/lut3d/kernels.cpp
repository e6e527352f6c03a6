// The portable kernels: the table set-up of an apply, the portable fast tetrahedral rows, the
// general float kernels, and the choice of the row function.

#include "kernels.h"
#include "interpolate.h"

#include <cmath>
#include <cstring>

namespace lut3d {
namespace {

// Sample order of the colour axes: RGB, or blue first.
constexpr int kRgbShift[3] = {8, 4, 0};
// Node index bits per sample. Entries sit at (r << 8) + (g << 4) + b, with 16 points per axis, so
// in blue-first order sample 0 (blue) takes the low four bits and sample 2 (red) the high four.
constexpr int kBgrShift[3] = {0, 4, 8};

inline int clampInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Order of three fractions: the samples with the largest, middle and smallest one.
struct Rank
{
    uint8_t max, mid, min;
};
// Index: (f0 > f1) | (f1 > f2) << 1 | (f0 > f2) << 2; 3 and 4 cannot occur. Ties may go either
// way: the corner they decide between is then weighted 0.
constexpr Rank kRank[8] = {{2, 1, 0}, {2, 0, 1}, {1, 2, 0}, {0, 1, 2},
                           {2, 1, 0}, {0, 2, 1}, {1, 0, 2}, {0, 1, 2}};

// Example: fractions (10, 30, 20) give f0>f1 = 0, f1>f2 = 1 and f0>f2 = 0, so index 2 and {1, 2,
// 0}. Sample 1 is largest, sample 2 middle and sample 0 smallest.
template <typename F> inline const Rank &rankOf(F f0, F f1, F f2)
{
    return kRank[int(f0 > f1) | int(f1 > f2) << 1 | int(f0 > f2) << 2];
}

// Corner offsets and integer weights of one tetrahedral lookup. unit is the fraction's
// denominator (255 or 65535); the weights sum to unit.
struct Tetra
{
    int o0, o1, o2, o3;
    int w0, w1, w2, w3;
};

// Walks from the lower corner along the axis with the largest fraction, then the middle one, to
// the opposite corner; the weights are the gaps between the sorted fractions. With unit 255 and
// fractions (10, 30, 20) the weights are 225, 10, 10 and 10, summing to 255.
inline Tetra tetraOf(const ApplyTables &t, const int prev[3], const int frac[3], int unit)
{
    const int s[3] = {1 << t.shift[0], 1 << t.shift[1], 1 << t.shift[2]};
    const Rank &k = rankOf(frac[0], frac[1], frac[2]);
    Tetra q;
    q.o0 = (prev[0] << t.shift[0]) + (prev[1] << t.shift[1]) + (prev[2] << t.shift[2]);
    q.o1 = q.o0 + s[k.max];
    q.o2 = q.o1 + s[k.mid];
    q.o3 = q.o0 + s[0] + s[1] + s[2];
    q.w0 = unit - frac[k.max];
    q.w1 = frac[k.max] - frac[k.mid];
    q.w2 = frac[k.mid] - frac[k.min];
    q.w3 = frac[k.min];
    return q;
}

// Per pixel this costs three reads of the per-code axis8 entries that build() prepared, then
// integer arithmetic on the fixed-point table.
template <int Step> void tetra8Row(const ApplyTables &t, uint8_t *p, int width)
{
    const int s0 = 1 << t.shift[0], s1 = 1 << t.shift[1], s2 = 1 << t.shift[2];
    for (int x = 0; x < width; ++x, p += Step) {
        const ApplyTables::AxisPoint &a = t.axis8[0][p[0]], &b = t.axis8[1][p[1]], &c = t.axis8[2][p[2]];
        const int frac[3] = {a.frac, b.frac, c.frac}, step[3] = {s0, s1, s2};
        const Rank &k = rankOf(a.frac, b.frac, c.frac);
        const int o0 = a.offset + b.offset + c.offset, o1 = o0 + step[k.max], o2 = o1 + step[k.mid];
        const int w0 = 255 - frac[k.max], w1 = frac[k.max] - frac[k.mid], w2 = frac[k.mid] - frac[k.min],
                  w3 = frac[k.min];
        const int16_t *e0 = t.fixed + o0 * 4, *e1 = t.fixed + o1 * 4, *e2 = t.fixed + o2 * 4,
                      *e3 = t.fixed + (o0 + s0 + s1 + s2) * 4;
        for (int ch = 0; ch < 3; ++ch) {
            // In 1/(8192 * 255) units, so that the 8-bit code is the sum / 8192, rounded.
            const int sum = w0 * e0[ch] + w1 * e1[ch] + w2 * e2[ch] + w3 * e3[ch];
            // Adding half of 8192 before the shift rounds to nearest. Example: 0.5 at every corner
            // is 4096 in fixed form; the sum 255*4096 plus 4096 shifts down to code 128.
            p[ch] = uint8_t(clampInt((sum + (1 << (kFixedBits - 1))) >> kFixedBits, 0, 255));
        }
    }
}

template <int Step> void tetra16Row(const ApplyTables &t, uint8_t *row, int width)
{
    // Each 16-bit code is split into a table point and a remainder in 1/65535 units. With 16
    // points (m = 15), code 32768 gives v = 491520, prev = 7 and frac = 32775.
    uint16_t *p = reinterpret_cast<uint16_t *>(row);
    const int m = t.size - 1;
    for (int x = 0; x < width; ++x, p += Step) {
        int prev[3], frac[3];
        for (int s = 0; s < 3; ++s) {
            const int v = p[s] * m;
            prev[s] = v / 65535;
            frac[s] = v - prev[s] * 65535;
        }
        const Tetra q = tetraOf(t, prev, frac, 65535);
        const float *e0 = reinterpret_cast<const float *>(&t.flt[q.o0]),
                    *e1 = reinterpret_cast<const float *>(&t.flt[q.o1]),
                    *e2 = reinterpret_cast<const float *>(&t.flt[q.o2]),
                    *e3 = reinterpret_cast<const float *>(&t.flt[q.o3]);
        const float w0 = float(q.w0), w1 = float(q.w1), w2 = float(q.w2), w3 = float(q.w3);
        for (int c = 0; c < 3; ++c) {
            // Weights in 1/65535 units give the result in 16-bit codes. The SIMD forms do the
            // same operations in the same order.
            float acc = w0 * e0[c];
            acc = acc + w1 * e1[c];
            acc = acc + w2 * e2[c];
            acc = acc + w3 * e3[c];
            acc = acc + 0.5f;
            acc = acc > 0.f ? acc : 0.f; // also NaN
            acc = acc < 65535.f ? acc : 65535.f;
            // Truncation after the added 0.5 rounds to the nearest code.
            p[c] = uint16_t(int(acc));
        }
    }
}

// Nearest point at strength 100: the codes of every point are computed once per apply.
template <typename T, int Step> void nearestRow(const ApplyTables &t, uint8_t *row, int width)
{
    // nearest already holds final codes at the apply's bit depth, so per pixel only the node index
    // is formed. For 8-bit input even the index comes from nearest8.
    T *p = reinterpret_cast<T *>(row);
    const float scale = float(t.size - 1) / 65535.f;
    for (int x = 0; x < width; ++x, p += Step) {
        int o = 0;
        if (sizeof(T) == 1) {
            o = t.nearest8[0][p[0]] + t.nearest8[1][p[1]] + t.nearest8[2][p[2]];
        } else {
            for (int s = 0; s < 3; ++s)
                o += int(float(p[s]) * scale + 0.5f) << t.shift[s];
        }
        const uint16_t *e = t.nearest + o * 4;
        p[0] = T(e[0]);
        p[1] = T(e[1]);
        p[2] = T(e[2]);
    }
}

// ---------------------------------------------------------------------------------------------
// General float kernels: any strength, nearest, trilinear and tetrahedral.

struct FloatFetch
{
    const v4f *e;
    int s0, s1, s2;
    v4f operator()(int a, int b, int c) const { return e[(a << s0) + (b << s1) + (c << s2)]; }
};

// The same tetrahedron as tetrahedral(), written as a walk: it starts at c000 and adds each edge
// difference scaled by its sorted fraction.
inline v4f tetrahedralRanked(const v4f *tab, int base, const int step[3], const float f[3])
{
    const Rank &k = rankOf(f[0], f[1], f[2]);
    const v4f c000 = tab[base];
    const v4f c1 = tab[base + step[k.max]];
    const v4f c2 = tab[base + step[k.max] + step[k.mid]];
    const v4f c111 = tab[base + step[0] + step[1] + step[2]];
    return c000 + f[k.max] * (c1 - c000) + f[k.mid] * (c2 - c1) + f[k.min] * (c111 - c2);
}

inline v4f lookup(const ApplyTables &t, int kernel, const Corner &a, const Corner &b, const Corner &c)
{
    const FloatFetch at{t.flt, t.shift[0], t.shift[1], t.shift[2]};
    if (kernel == Lut3dTrilinear)
        return trilinear<FloatFetch, v4f>(at, a, b, c);
    // The step is 0 on an axis whose upper point is clamped to the last one, so the walk stays on
    // that point.
    const int step[3] = {(a.next - a.prev) << t.shift[0], (b.next - b.prev) << t.shift[1],
                         (c.next - c.prev) << t.shift[2]};
    const float f[3] = {a.f, b.f, c.f};
    return tetrahedralRanked(t.flt, (a.prev << t.shift[0]) + (b.prev << t.shift[1]) + (c.prev << t.shift[2]),
                             step, f);
}

// Lookup at a position in table units, clamped into the table (the second pass above 100).
inline v4f lookupAt(const ApplyTables &t, int kernel, float p0, float p1, float p2)
{
    const int n = t.size;
    p0 = clampPosition(p0, n);
    p1 = clampPosition(p1, n);
    p2 = clampPosition(p2, n);
    // Nearest rounds each clamped position to a point instead of interpolating.
    if (kernel == Lut3dNearest)
        return t.flt[(int(p0 + 0.5f) << t.shift[0]) + (int(p1 + 0.5f) << t.shift[1]) +
                     (int(p2 + 0.5f) << t.shift[2])];
    return lookup(t, kernel, corner(p0, n), corner(p1, n), corner(p2, n));
}

// Strength and the final rounding: round to the nearest code and clamp (NaN gives 0).
inline v4f finish(const ApplyTables &t, v4f in, v4f lut, float maxValue)
{
    v4f out = lut;
    // The same strength rule as combineWithLutContext: below 100 the result is blended with the
    // input, and above 100 with a second lookup at the result.
    if (t.strength < 100) {
        out = in + (lut - in) * (float(t.strength) * 0.01f);
    } else if (t.strength > 100) {
        const float s = float(t.size - 1);
        const v4f second = lookupAt(t, t.kernel, lut[0] * s, lut[1] * s, lut[2] * s);
        out = lut + (second - lut) * (float(t.strength - 100) * 0.01f);
    }
    // Scales to codes and adds 0.5 so that the truncation in generalRow rounds: 0.5 in 8-bit
    // becomes 128. A NaN fails the comparison below and takes zero.
    out = out * maxValue + 0.5f;
    const v4f zero = {0, 0, 0, 0};
    const v4f top = {maxValue, maxValue, maxValue, maxValue};
    out = out > zero ? out : zero;
    out = out < top ? out : top;
    return out;
}

template <typename T, int Kernel, int Step> void generalRow(const ApplyTables &t, uint8_t *row, int width)
{
    T *p = reinterpret_cast<T *>(row);
    const int n = t.size;
    const float maxValue = sizeof(T) == 1 ? 255.f : 65535.f;
    const float scale = float(n - 1) / maxValue;
    for (int x = 0; x < width; ++x, p += Step) {
        const int v0 = p[0], v1 = p[1], v2 = p[2];
        const float p0 = float(v0) * scale, p1 = float(v1) * scale, p2 = float(v2) * scale;
        v4f lut;
        // 8-bit input uses the per-code tables from build(); 16-bit input computes corners and
        // points per pixel.
        if (Kernel == Lut3dNearest && sizeof(T) == 1)
            lut = t.flt[t.nearest8[0][v0] + t.nearest8[1][v1] + t.nearest8[2][v2]];
        else if (Kernel == Lut3dNearest)
            lut = t.flt[(int(p0 + 0.5f) << t.shift[0]) + (int(p1 + 0.5f) << t.shift[1]) +
                        (int(p2 + 0.5f) << t.shift[2])];
        else if (sizeof(T) == 1)
            lut = lookup(t, Kernel, t.corner8[v0], t.corner8[v1], t.corner8[v2]);
        else
            lut = lookup(t, Kernel, corner(p0, n), corner(p1, n), corner(p2, n));
        // The input is normalised to 0..1 so that it can be blended with the table result below
        // strength 100.
        const v4f in = v4f{float(v0), float(v1), float(v2), 0.f} * (1.f / maxValue);
        const v4f out = finish(t, in, lut, maxValue);
        p[0] = T(int(out[0]));
        p[1] = T(int(out[1]));
        p[2] = T(int(out[2]));
    }
}

// With four samples per pixel the fourth is skipped, so alpha passes through unchanged.
template <typename T, int Kernel> void generalKernel(const ApplyTables &t, uint8_t *row, int width)
{
    if (t.step == 4)
        generalRow<T, Kernel, 4>(t, row, width);
    else
        generalRow<T, Kernel, 3>(t, row, width);
}

} // namespace

void tetra8Row3(const ApplyTables &t, uint8_t *row, int width)
{
    tetra8Row<3>(t, row, width);
}
void tetra8Row4(const ApplyTables &t, uint8_t *row, int width)
{
    tetra8Row<4>(t, row, width);
}
void tetra16Row3(const ApplyTables &t, uint8_t *row, int width)
{
    tetra16Row<3>(t, row, width);
}
void tetra16Row4(const ApplyTables &t, uint8_t *row, int width)
{
    tetra16Row<4>(t, row, width);
}

void lut_kernel_nearest_8(const ApplyTables &t, uint8_t *row, int width)
{
    generalKernel<uint8_t, Lut3dNearest>(t, row, width);
}
void lut_kernel_trilinear_8(const ApplyTables &t, uint8_t *row, int width)
{
    generalKernel<uint8_t, Lut3dTrilinear>(t, row, width);
}
void lut_kernel_tetrahedral_8(const ApplyTables &t, uint8_t *row, int width)
{
    generalKernel<uint8_t, Lut3dTetrahedral>(t, row, width);
}
void lut_kernel_nearest_16(const ApplyTables &t, uint8_t *row, int width)
{
    generalKernel<uint16_t, Lut3dNearest>(t, row, width);
}
void lut_kernel_trilinear_16(const ApplyTables &t, uint8_t *row, int width)
{
    generalKernel<uint16_t, Lut3dTrilinear>(t, row, width);
}
void lut_kernel_tetrahedral_16(const ApplyTables &t, uint8_t *row, int width)
{
    generalKernel<uint16_t, Lut3dTetrahedral>(t, row, width);
}

// Builds everything the row functions read from one float table. That means the shift per sample,
// the per-code 8-bit helpers, and the table in float, fixed-point and final-code forms, all at
// node (r << 8) + (g << 4) + b.
void ApplyTables::build(const float *table, int n, bool bgr, int samples, int kern, int percent, bool is16)
{
    size = n;
    step = samples;
    kernel = kern;
    strength = percent;
    const int *order = bgr ? kBgrShift : kRgbShift;
    for (int s = 0; s < 3; ++s)
        shift[s] = order[s];
    // Channel c of an entry is the colour that sample c holds.
    const int channel[3] = {bgr ? 2 : 0, 1, bgr ? 0 : 2};
    // Zero-filling keeps nodes beyond n defined when the table has fewer than 16 points.
    std::memset(flt, 0, sizeof flt);
    std::memset(fixed, 0, sizeof fixed);
    fixedUsable = true;
    const float scale8 = float(n - 1) / 255.f;
    for (int v = 0; v < 256; ++v) {
        // For 8-bit codes the point and remainder are exact integers. With n = 16, code 200 gives
        // x = 3000, prev = 11 and remainder 195 in 1/255 units.
        const int x = v * (n - 1), prev = x / 255;
        const float pos = float(v) * scale8;
        corner8[v] = corner(pos, n);
        for (int s = 0; s < 3; ++s) {
            axis8[s][v] = {prev << shift[s], x - prev * 255};
            nearest8[s][v] = int(pos + 0.5f) << shift[s];
        }
    }
    const float fixedScale = float(1 << kFixedBits);
    const float maxCode = is16 ? 65535.f : 255.f;
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b) {
                const float *src = table + ((r * n + g) * n + b) * 3;
                const int node = (r << 8) + (g << 4) + b;
                v4f e = {0, 0, 0, 0};
                for (int c = 0; c < 3; ++c) {
                    // Far outside 0..1 every result clamps the same; the bound keeps the
                    // zero-weighted products of the fast kernels finite.
                    const float v = src[channel[c]];
                    e[c] = v > 1e30f ? 1e30f : (v < -1e30f ? -1e30f : v);
                    const float f = std::nearbyint(e[c] * fixedScale);
                    // A value whose fixed form falls outside 16 bits (roughly beyond -4..4)
                    // disables the fixed-point kernels for this apply, while the float forms still
                    // carry it. The negated test also catches NaN.
                    if (!(f >= -32768.f && f <= 32767.f))
                        fixedUsable = false;
                    else
                        fixed[node * 4 + c] = int16_t(f);
                    // Final codes are rounded and clamped to the bit depth, so nearestRow can
                    // store them directly.
                    float code = e[c] * maxCode + 0.5f;
                    code = code > 0.f ? code : 0.f;
                    code = code < maxCode ? code : maxCode;
                    nearest[node * 4 + c] = uint16_t(int(code));
                }
                flt[node] = e;
            }
}

// The order of tests sets the preference. Nearest at full strength comes first, then tetrahedral
// at full strength through the widest SIMD row that exists, then the portable fast rows.
// Everything else goes to the general kernels.
RowFn chooseRow(const ApplyTables &t, bool is16, Simd simd)
{
    const bool four = t.step == 4;
    if (t.strength == 100 && t.kernel == Lut3dNearest)
        return is16 ? (four ? nearestRow<uint16_t, 4> : nearestRow<uint16_t, 3>)
                    : (four ? nearestRow<uint8_t, 4> : nearestRow<uint8_t, 3>);
    // The 8-bit fast rows work from the fixed-point table, so they need fixedUsable; the portable
    // 16-bit rows read the float table.
    if (t.strength == 100 && t.kernel == Lut3dTetrahedral && (is16 || t.fixedUsable)) {
        RowFn fast = nullptr;
        if (simd == Simd::Avx512)
            fast = is16 ? tetra16RowAvx512(t.step) : tetra8RowAvx512(t.step);
        // Each SIMD getter may return null, and then the next narrower instruction set is tried.
        if (!fast && (simd == Simd::Avx512 || simd == Simd::Avx2))
            fast = is16 ? tetra16RowAvx2(t.step) : tetra8RowAvx2(t.step);
        if (!fast && simd != Simd::Portable)
            fast = is16 ? tetra16RowSse41(t.step) : tetra8RowSse41(t.step);
        if (fast)
            return fast;
        return is16 ? (four ? tetra16Row4 : tetra16Row3) : (four ? tetra8Row4 : tetra8Row3);
    }
    static const RowFn general[2][3] = {
        {lut_kernel_nearest_8, lut_kernel_trilinear_8, lut_kernel_tetrahedral_8},
        {lut_kernel_nearest_16, lut_kernel_trilinear_16, lut_kernel_tetrahedral_16}};
    // kernel picks the column in the order nearest, trilinear, tetrahedral; prepare limits it to
    // 0..2.
    return general[is16 ? 1 : 0][t.kernel];
}

} // namespace lut3d
