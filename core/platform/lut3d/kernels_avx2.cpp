// AVX2 forms of the fast tetrahedral rows: the corner offsets and weights of eight pixels at a
// time, the entries of two pixels blended per register. They give the same bytes as the portable
// rows, which also finish each row's tail.

#include "kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define LUT_AVX2 __attribute__((target("avx2")))

namespace lut3d {
namespace {

// Corner offsets (entry indices) and integer weights of eight lookups, from the positions
// x = sample × (size − 1) of the three samples; unitShift 8 for 8-bit (unit 255), 16 for 16-bit.
struct Tetra8
{
    __m256i o0, o1, o2, o3, w0, w1, w2, w3;
};

template <int UnitShift>
LUT_AVX2 inline Tetra8 tetra8(const ApplyTables &t, __m256i x0, __m256i x1, __m256i x2)
{
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i unit = _mm256_set1_epi32((1 << UnitShift) - 1);
    const __m256i x[3] = {x0, x1, x2};
    __m256i key[3];
    __m256i base = _mm256_setzero_si256();
    for (int s = 0; s < 3; ++s) {
        // x / unit for x below unit × 16, then the remainder.
        const __m256i prev = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_add_epi32(x[s], _mm256_srli_epi32(x[s], UnitShift)), one), UnitShift);
        const __m256i frac =
            _mm256_add_epi32(_mm256_sub_epi32(x[s], _mm256_slli_epi32(prev, UnitShift)), prev);
        const __m128i sh = _mm_cvtsi32_si128(t.shift[s]);
        base = _mm256_add_epi32(base, _mm256_sll_epi32(prev, sh));
        // Fraction and the sample's index step in one key, so that sorting the keys sorts both.
        key[s] = _mm256_or_si256(_mm256_slli_epi32(frac, 12), _mm256_set1_epi32(1 << t.shift[s]));
    }
    const __m256i kmax = _mm256_max_epi32(key[0], _mm256_max_epi32(key[1], key[2]));
    const __m256i kmin = _mm256_min_epi32(key[0], _mm256_min_epi32(key[1], key[2]));
    const __m256i kmid = _mm256_sub_epi32(
        _mm256_sub_epi32(_mm256_add_epi32(key[0], _mm256_add_epi32(key[1], key[2])), kmax), kmin);
    const __m256i low = _mm256_set1_epi32(0xFFF);
    Tetra8 q;
    q.o0 = base;
    q.o1 = _mm256_add_epi32(base, _mm256_and_si256(kmax, low));
    q.o2 = _mm256_add_epi32(q.o1, _mm256_and_si256(kmid, low));
    q.o3 =
        _mm256_add_epi32(base, _mm256_set1_epi32((1 << t.shift[0]) + (1 << t.shift[1]) + (1 << t.shift[2])));
    const __m256i fmax = _mm256_srli_epi32(kmax, 12), fmid = _mm256_srli_epi32(kmid, 12),
                  fmin = _mm256_srli_epi32(kmin, 12);
    q.w0 = _mm256_sub_epi32(unit, fmax);
    q.w1 = _mm256_sub_epi32(fmax, fmid);
    q.w2 = _mm256_sub_epi32(fmid, fmin);
    q.w3 = fmin;
    return q;
}

// Sums of two pixels (one per 128-bit lane): pairs (a, b) and (c, d) of gathered entries with
// their weight pairs.
LUT_AVX2 inline __m256i blendPair(__m256i ga, __m256i gb, __m256i gc, __m256i gd, __m256i wab, __m256i wcd,
                                  bool high)
{
    const __m256i ab = high ? _mm256_unpackhi_epi16(ga, gb) : _mm256_unpacklo_epi16(ga, gb);
    const __m256i cd = high ? _mm256_unpackhi_epi16(gc, gd) : _mm256_unpacklo_epi16(gc, gd);
    return _mm256_add_epi32(_mm256_madd_epi16(ab, wab), _mm256_madd_epi16(cd, wcd));
}

// Entries of four pixels as [p0 p1 | p2 p3], loaded one by one.
LUT_AVX2 inline __m256i entries4(const int16_t *tab, const int *o)
{
    const __m128i lo = _mm_castpd_si128(
        _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(tab + o[0] * 4))),
                     reinterpret_cast<const double *>(tab + o[1] * 4)));
    const __m128i hi = _mm_castpd_si128(
        _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(tab + o[2] * 4))),
                     reinterpret_cast<const double *>(tab + o[3] * 4)));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// Four pixels (0..3 of the lower or upper half) to [p0 | p2] and [p1 | p3] 32-bit sums, rounded
// to 8-bit codes, packed to 16 bits as [p0 p1 | p2 p3].
LUT_AVX2 inline __m256i quad8(const ApplyTables &t, const int o[4][8], __m256i w01, __m256i w23, int half)
{
    const int b = half * 4;
    const __m256i g0 = entries4(t.fixed, o[0] + b), g1 = entries4(t.fixed, o[1] + b),
                  g2 = entries4(t.fixed, o[2] + b), g3 = entries4(t.fixed, o[3] + b);
    // Lanes hold pixels [p0 p1 | p2 p3]; unpacking low gives [p0 | p2], high [p1 | p3].
    const __m256i selLo = _mm256_setr_epi32(b, b, b, b, b + 2, b + 2, b + 2, b + 2);
    const __m256i selHi = _mm256_setr_epi32(b + 1, b + 1, b + 1, b + 1, b + 3, b + 3, b + 3, b + 3);
    const __m256i round = _mm256_set1_epi32(1 << (kFixedBits - 1));
    __m256i lo = blendPair(g0, g1, g2, g3, _mm256_permutevar8x32_epi32(w01, selLo),
                           _mm256_permutevar8x32_epi32(w23, selLo), false);
    __m256i hi = blendPair(g0, g1, g2, g3, _mm256_permutevar8x32_epi32(w01, selHi),
                           _mm256_permutevar8x32_epi32(w23, selHi), true);
    lo = _mm256_srai_epi32(_mm256_add_epi32(lo, round), kFixedBits);
    hi = _mm256_srai_epi32(_mm256_add_epi32(hi, round), kFixedBits);
    return _mm256_packs_epi32(lo, hi);
}

template <int Step> LUT_AVX2 void tetra8Row(const ApplyTables &t, uint8_t *p, int width)
{
    const __m256i m = _mm256_set1_epi32(t.size - 1);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i s0 = _mm256_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1, 0, -1, -1,
                                        -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1);
    const __m256i s1 = _mm256_setr_epi8(1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1, 1, -1,
                                        -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1);
    const __m256i s2 = _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1, 2, -1,
                                        -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
    // Four RGBX pixels to twelve RGB bytes in each lane.
    const __m256i squeeze = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2,
                                             4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    const __m256i joinRgb = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    int x = 0;
    // RGB rows read four bytes past the eight pixels, so the last pixels are left to the tail.
    const int end = Step == 4 ? width - 8 : width - 10;
    for (; x <= end; x += 8, p += 8 * Step) {
        __m256i v0, v1, v2, raw;
        // The hardware prefetch does not keep up with this loop on every machine.
        _mm_prefetch(reinterpret_cast<const char *>(p) + 1024, _MM_HINT_T0);
        if (Step == 4) {
            raw = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
            v0 = _mm256_and_si256(raw, byte);
            v1 = _mm256_and_si256(_mm256_srli_epi32(raw, 8), byte);
            v2 = _mm256_and_si256(_mm256_srli_epi32(raw, 16), byte);
        } else {
            raw = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))),
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 12)), 1);
            v0 = _mm256_shuffle_epi8(raw, s0);
            v1 = _mm256_shuffle_epi8(raw, s1);
            v2 = _mm256_shuffle_epi8(raw, s2);
        }
        const Tetra8 q =
            // Products below 2^16 with zero upper halves: the 16-bit multiply is exact.
            tetra8<8>(t, _mm256_mullo_epi16(v0, m), _mm256_mullo_epi16(v1, m), _mm256_mullo_epi16(v2, m));
        alignas(32) int o[4][8];
        _mm256_store_si256(reinterpret_cast<__m256i *>(o[0]), q.o0);
        _mm256_store_si256(reinterpret_cast<__m256i *>(o[1]), q.o1);
        _mm256_store_si256(reinterpret_cast<__m256i *>(o[2]), q.o2);
        _mm256_store_si256(reinterpret_cast<__m256i *>(o[3]), q.o3);
        const __m256i w01 = _mm256_or_si256(q.w0, _mm256_slli_epi32(q.w1, 16));
        const __m256i w23 = _mm256_or_si256(q.w2, _mm256_slli_epi32(q.w3, 16));
        const __m256i a = quad8(t, o, w01, w23, 0); // [p0 p1 | p2 p3]
        const __m256i b = quad8(t, o, w01, w23, 1); // [p4 p5 | p6 p7]
        // Bytes [p0 p1 p4 p5 | p2 p3 p6 p7], clamped to 0..255, then in pixel order.
        const __m256i out = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(a, b), order);
        if (Step == 4) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), _mm256_blendv_epi8(out, raw, alpha));
        } else {
            const __m256i rgb = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(out, squeeze), joinRgb);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm256_castsi256_si128(rgb));
            _mm_storel_epi64(reinterpret_cast<__m128i *>(p + 16), _mm256_extracti128_si256(rgb, 1));
        }
    }
    if (x < width)
        (Step == 4 ? tetra8Row4 : tetra8Row3)(t, p, width - x);
}

// Samples of eight 16-bit pixels as 32-bit lanes in pixel order. A and B hold pixels 0..3 and 4..7
// as [p0 p1 | p2 p3]; mask picks one sample of the two pixels of each lane into dwords 0 and 1.
LUT_AVX2 inline __m256i samples16(__m256i a, __m256i b, __m256i mask)
{
    const __m256i lo = _mm256_shuffle_epi8(a, mask);     // [p0 p1 0 0 | p2 p3 0 0]
    const __m256i hi = _mm256_shuffle_epi8(b, mask);     // [p4 p5 0 0 | p6 p7 0 0]
    const __m256i mixed = _mm256_unpacklo_epi64(lo, hi); // [p0 p1 p4 p5 | p2 p3 p6 p7]
    return _mm256_permutevar8x32_epi32(mixed, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
}

LUT_AVX2 inline __m256 entryPair(const v4f *tab, int a, int b)
{
    return _mm256_loadu2_m128(reinterpret_cast<const float *>(tab + b),
                              reinterpret_cast<const float *>(tab + a));
}

// Codes of pixels i and i + 1 as [pi | pi+1], four 32-bit lanes each.
LUT_AVX2 inline __m256i pair16(const v4f *tab, const int o[4][8], const __m256 w[4], int i)
{
    const __m256i sel = _mm256_setr_epi32(i, i, i, i, i + 1, i + 1, i + 1, i + 1);
    __m256 acc = _mm256_mul_ps(_mm256_permutevar8x32_ps(w[0], sel), entryPair(tab, o[0][i], o[0][i + 1]));
    acc = _mm256_add_ps(
        acc, _mm256_mul_ps(_mm256_permutevar8x32_ps(w[1], sel), entryPair(tab, o[1][i], o[1][i + 1])));
    acc = _mm256_add_ps(
        acc, _mm256_mul_ps(_mm256_permutevar8x32_ps(w[2], sel), entryPair(tab, o[2][i], o[2][i + 1])));
    acc = _mm256_add_ps(
        acc, _mm256_mul_ps(_mm256_permutevar8x32_ps(w[3], sel), entryPair(tab, o[3][i], o[3][i + 1])));
    acc = _mm256_add_ps(acc, _mm256_set1_ps(0.5f));
    acc = _mm256_min_ps(_mm256_max_ps(acc, _mm256_setzero_ps()), _mm256_set1_ps(65535.f)); // max: NaN to 0
    return _mm256_cvttps_epi32(acc);
}

template <int Step> LUT_AVX2 void tetra16Row(const ApplyTables &t, uint8_t *row, int width)
{
    uint16_t *p = reinterpret_cast<uint16_t *>(row);
    const __m256i m = _mm256_set1_epi32(t.size - 1);
    // Byte offsets of the two pixels in each lane: 0 and 6 (RGB) or 0 and 8 (RGBA).
    const char d = char(Step * 2);
    const __m256i sel[3] = {
        _mm256_setr_epi8(0, 1, -1, -1, d, char(d + 1), -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, -1, -1,
                         d, char(d + 1), -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
        _mm256_setr_epi8(2, 3, -1, -1, char(d + 2), char(d + 3), -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 3,
                         -1, -1, char(d + 2), char(d + 3), -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
        _mm256_setr_epi8(4, 5, -1, -1, char(d + 4), char(d + 5), -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 4, 5,
                         -1, -1, char(d + 4), char(d + 5), -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)};
    // Two RGBX pixels to twelve RGB bytes in each lane, then 24 contiguous bytes.
    const __m256i squeeze = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1, 0, 1, 2,
                                             3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1);
    const __m256i joinRgb = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    alignas(32) int o[4][8];
    int x = 0;
    // RGB rows read four bytes past the eight pixels, so the last pixel is left to the tail.
    const int end = Step == 4 ? width - 8 : width - 9;
    for (; x <= end; x += 8, p += 8 * Step) {
        const uint8_t *b = reinterpret_cast<const uint8_t *>(p);
        const int half = 4 * Step * 2; // bytes of four pixels
        const __m256i A = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(b + 2 * Step * 2),
                                              reinterpret_cast<const __m128i *>(b));
        const __m256i B = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(b + half + 2 * Step * 2),
                                              reinterpret_cast<const __m128i *>(b + half));
        const __m256i v0 = samples16(A, B, sel[0]), v1 = samples16(A, B, sel[1]),
                      v2 = samples16(A, B, sel[2]);
        const Tetra8 q =
            tetra8<16>(t, _mm256_mullo_epi32(v0, m), _mm256_mullo_epi32(v1, m), _mm256_mullo_epi32(v2, m));
        _mm256_store_si256(reinterpret_cast<__m256i *>(o[0]), q.o0);
        _mm256_store_si256(reinterpret_cast<__m256i *>(o[1]), q.o1);
        _mm256_store_si256(reinterpret_cast<__m256i *>(o[2]), q.o2);
        _mm256_store_si256(reinterpret_cast<__m256i *>(o[3]), q.o3);
        const __m256 w[4] = {_mm256_cvtepi32_ps(q.w0), _mm256_cvtepi32_ps(q.w1), _mm256_cvtepi32_ps(q.w2),
                             _mm256_cvtepi32_ps(q.w3)};
        const __m256i r01 = pair16(t.flt, o, w, 0), r23 = pair16(t.flt, o, w, 2),
                      r45 = pair16(t.flt, o, w, 4), r67 = pair16(t.flt, o, w, 6);
        // [p0 p2 | p1 p3] as 16-bit, then in pixel order.
        const __m256i lo = _mm256_permute4x64_epi64(_mm256_packus_epi32(r01, r23), 0xD8);
        const __m256i hi = _mm256_permute4x64_epi64(_mm256_packus_epi32(r45, r67), 0xD8);
        if (Step == 4) {
            __m256i *dst = reinterpret_cast<__m256i *>(p);
            _mm256_storeu_si256(dst, _mm256_blend_epi16(lo, _mm256_loadu_si256(dst), 0x88));
            _mm256_storeu_si256(dst + 1, _mm256_blend_epi16(hi, _mm256_loadu_si256(dst + 1), 0x88));
        } else {
            const __m256i a = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(lo, squeeze), joinRgb);
            const __m256i c = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(hi, squeeze), joinRgb);
            uint8_t *out = reinterpret_cast<uint8_t *>(p);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(a));
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 16), _mm256_extracti128_si256(a, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 24), _mm256_castsi256_si128(c));
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 40), _mm256_extracti128_si256(c, 1));
        }
    }
    if (x < width)
        (Step == 4 ? tetra16Row4 : tetra16Row3)(t, reinterpret_cast<uint8_t *>(p), width - x);
}

} // namespace

RowFn tetra8RowAvx2(int step)
{
    return step == 4 ? tetra8Row<4> : tetra8Row<3>;
}

RowFn tetra16RowAvx2(int step)
{
    return step == 4 ? tetra16Row<4> : tetra16Row<3>;
}

} // namespace lut3d

#else

namespace lut3d {
RowFn tetra8RowAvx2(int)
{
    return nullptr;
}
RowFn tetra16RowAvx2(int)
{
    return nullptr;
}
} // namespace lut3d

#endif
