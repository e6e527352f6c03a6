// AVX-512 forms of the fast tetrahedral rows: the corner offsets and weights of sixteen pixels at a
// time. 8-bit rows gather the integer entries of eight pixels per instruction and blend two pixels
// per 128-bit lane; 16-bit rows blend four pixels per register in float. They give the same bytes
// as the portable rows, which also finish each row's tail.
//
// The file is built with -ffp-contract=off: AVX-512 brings FMA, and a fused multiply-add would
// round the 16-bit sums differently from the portable rows.

#include "kernels.h"

#if defined(__x86_64__)

// GCC 12's AVX-512 intrinsics start some results from a self-initialised "undefined" value.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#define LUT_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512dq")))

namespace lut3d {
namespace {

// Bytes ahead of the pixels in work that each iteration asks the cache for.
constexpr int kAhead = 1024;

struct Tetra16
{
    __m512i o0, o1, o2, o3, w0, w1, w2, w3;
};

// As the AVX2 form: x = sample × (size − 1); UnitShift 8 for 8-bit (unit 255), 16 for 16-bit.
template <int UnitShift>
LUT_AVX512 inline Tetra16 tetra16(const ApplyTables &t, __m512i x0, __m512i x1, __m512i x2)
{
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i unit = _mm512_set1_epi32((1 << UnitShift) - 1);
    const __m512i x[3] = {x0, x1, x2};
    __m512i key[3];
    __m512i base = _mm512_setzero_si512();
    for (int s = 0; s < 3; ++s) {
        // x / unit for x below unit × 16, then the remainder.
        const __m512i prev = _mm512_srli_epi32(
            _mm512_add_epi32(_mm512_add_epi32(x[s], _mm512_srli_epi32(x[s], UnitShift)), one), UnitShift);
        const __m512i frac =
            _mm512_add_epi32(_mm512_sub_epi32(x[s], _mm512_slli_epi32(prev, UnitShift)), prev);
        base = _mm512_add_epi32(base, _mm512_sll_epi32(prev, _mm_cvtsi32_si128(t.shift[s])));
        // Fraction and the sample's index step in one key, so that sorting the keys sorts both.
        key[s] = _mm512_or_si512(_mm512_slli_epi32(frac, 12), _mm512_set1_epi32(1 << t.shift[s]));
    }
    const __m512i kmax = _mm512_max_epi32(key[0], _mm512_max_epi32(key[1], key[2]));
    const __m512i kmin = _mm512_min_epi32(key[0], _mm512_min_epi32(key[1], key[2]));
    const __m512i kmid = _mm512_sub_epi32(
        _mm512_sub_epi32(_mm512_add_epi32(key[0], _mm512_add_epi32(key[1], key[2])), kmax), kmin);
    const __m512i low = _mm512_set1_epi32(0xFFF);
    Tetra16 q;
    q.o0 = base;
    q.o1 = _mm512_add_epi32(base, _mm512_and_si512(kmax, low));
    q.o2 = _mm512_add_epi32(q.o1, _mm512_and_si512(kmid, low));
    q.o3 =
        _mm512_add_epi32(base, _mm512_set1_epi32((1 << t.shift[0]) + (1 << t.shift[1]) + (1 << t.shift[2])));
    const __m512i fmax = _mm512_srli_epi32(kmax, 12), fmid = _mm512_srli_epi32(kmid, 12),
                  fmin = _mm512_srli_epi32(kmin, 12);
    q.w0 = _mm512_sub_epi32(unit, fmax);
    q.w1 = _mm512_sub_epi32(fmax, fmid);
    q.w2 = _mm512_sub_epi32(fmid, fmin);
    q.w3 = fmin;
    return q;
}

// Integer entries (four 16-bit channels, 8 bytes) of pixels 8h..8h+7 of one corner.
template <int Half> LUT_AVX512 inline __m512i gather8(const ApplyTables &t, __m512i o)
{
    const __m256i idx = Half ? _mm512_extracti64x4_epi64(o, 1) : _mm512_castsi512_si256(o);
    return _mm512_i32gather_epi64(idx, reinterpret_cast<const long long *>(t.fixed), 8);
}

// Codes of pixels 8h..8h+7 as 16-bit [c0 c1 c2 x], in pixel order: lane L holds pixels 8h + 2L and
// 8h + 2L + 1. w01 and w23 hold the weight pairs (w0 | w1 << 16, w2 | w3 << 16) of the sixteen pixels.
template <int Half>
LUT_AVX512 inline __m512i half8(const ApplyTables &t, const Tetra16 &q, __m512i w01, __m512i w23)
{
    const __m512i g0 = gather8<Half>(t, q.o0), g1 = gather8<Half>(t, q.o1), g2 = gather8<Half>(t, q.o2),
                  g3 = gather8<Half>(t, q.o3);
    const int b = Half * 8;
    // Weights of the even and the odd pixel of each lane, repeated over the lane.
    const __m512i selEven = _mm512_setr_epi32(b, b, b, b, b + 2, b + 2, b + 2, b + 2, b + 4, b + 4, b + 4,
                                              b + 4, b + 6, b + 6, b + 6, b + 6);
    const __m512i selOdd = _mm512_add_epi32(selEven, _mm512_set1_epi32(1));
    const __m512i round = _mm512_set1_epi32(1 << (kFixedBits - 1));
    // In 1/(8192 × 255) units, as the portable row sums them.
    __m512i even = _mm512_add_epi32(
        _mm512_madd_epi16(_mm512_unpacklo_epi16(g0, g1), _mm512_permutexvar_epi32(selEven, w01)),
        _mm512_madd_epi16(_mm512_unpacklo_epi16(g2, g3), _mm512_permutexvar_epi32(selEven, w23)));
    __m512i odd = _mm512_add_epi32(
        _mm512_madd_epi16(_mm512_unpackhi_epi16(g0, g1), _mm512_permutexvar_epi32(selOdd, w01)),
        _mm512_madd_epi16(_mm512_unpackhi_epi16(g2, g3), _mm512_permutexvar_epi32(selOdd, w23)));
    even = _mm512_srai_epi32(_mm512_add_epi32(even, round), kFixedBits);
    odd = _mm512_srai_epi32(_mm512_add_epi32(odd, round), kFixedBits);
    return _mm512_packs_epi32(even, odd);
}

template <int Step> LUT_AVX512 void tetra8Row(const ApplyTables &t, uint8_t *p, int width)
{
    const __m512i m = _mm512_set1_epi32(t.size - 1);
    const __m512i byte = _mm512_set1_epi32(0xFF);
    // RGB: twelve bytes (four pixels) per 128-bit lane, then each sample to a 32-bit lane.
    const __m512i spread = _mm512_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0);
    const __m512i s0 =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1));
    const __m512i s1 =
        _mm512_broadcast_i32x4(_mm_setr_epi8(1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1));
    const __m512i s2 =
        _mm512_broadcast_i32x4(_mm_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1));
    // Packed bytes hold pixels [2L, 2L + 1, 8 + 2L, 9 + 2L] in lane L: back to pixel order.
    const __m512i order = _mm512_setr_epi32(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    // RGBX to RGB: twelve bytes per lane, then the lanes joined.
    const __m512i squeeze =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    const __m512i joinRgb = _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 15, 15, 15);
    const __mmask64 alpha = 0x8888888888888888ull;
    int x = 0;
    for (; x + 16 <= width; x += 16, p += 16 * Step) {
        __m512i raw, v0, v1, v2;
        // The hardware prefetch does not keep up with this loop on every machine.
        _mm_prefetch(reinterpret_cast<const char *>(p) + kAhead, _MM_HINT_T0);
        if (Step == 4) {
            raw = _mm512_loadu_si512(p);
            v0 = _mm512_and_si512(raw, byte);
            v1 = _mm512_and_si512(_mm512_srli_epi32(raw, 8), byte);
            v2 = _mm512_and_si512(_mm512_srli_epi32(raw, 16), byte);
        } else {
            // 48 bytes in two plain loads: a masked load is slower, and a wider one would read
            // past the row.
            const __m512i bytes = _mm512_inserti32x4(
                _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p))),
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 32)), 2);
            raw = _mm512_permutexvar_epi32(spread, bytes);
            v0 = _mm512_shuffle_epi8(raw, s0);
            v1 = _mm512_shuffle_epi8(raw, s1);
            v2 = _mm512_shuffle_epi8(raw, s2);
        }
        // Products below 2^16 with zero upper halves: the 16-bit multiply is exact.
        const Tetra16 q =
            tetra16<8>(t, _mm512_mullo_epi16(v0, m), _mm512_mullo_epi16(v1, m), _mm512_mullo_epi16(v2, m));
        const __m512i w01 = _mm512_or_si512(q.w0, _mm512_slli_epi32(q.w1, 16));
        const __m512i w23 = _mm512_or_si512(q.w2, _mm512_slli_epi32(q.w3, 16));
        const __m512i a = half8<0>(t, q, w01, w23), b = half8<1>(t, q, w01, w23);
        // Clamped to 0..255, in pixel order.
        const __m512i out = _mm512_permutexvar_epi32(order, _mm512_packus_epi16(a, b));
        if (Step == 4) {
            const __m512i rgba = _mm512_mask_blend_epi8(alpha, out, raw);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), _mm512_castsi512_si256(rgba));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(p + 32), _mm512_extracti64x4_epi64(rgba, 1));
        } else {
            // Plain stores: a masked 64-byte store would overlap the next sixteen pixels' load and
            // stall it until the store retires.
            const __m512i rgb = _mm512_permutexvar_epi32(joinRgb, _mm512_shuffle_epi8(out, squeeze));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), _mm512_castsi512_si256(rgb));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(p + 32), _mm512_extracti32x4_epi32(rgb, 2));
        }
    }
    if (x < width)
        (Step == 4 ? tetra8Row4 : tetra8Row3)(t, p, width - x);
}

// One corner's float entries of four pixels i..i+3, one per 128-bit lane; o holds byte offsets.
LUT_AVX512 inline __m512 entries4(const v4f *tab, const int *o)
{
    const char *base = reinterpret_cast<const char *>(tab);
    __m512 e = _mm512_castps128_ps512(_mm_load_ps(reinterpret_cast<const float *>(base + o[0])));
    e = _mm512_insertf32x4(e, _mm_load_ps(reinterpret_cast<const float *>(base + o[1])), 1);
    e = _mm512_insertf32x4(e, _mm_load_ps(reinterpret_cast<const float *>(base + o[2])), 2);
    return _mm512_insertf32x4(e, _mm_load_ps(reinterpret_cast<const float *>(base + o[3])), 3);
}

// Codes of pixels i..i+3 as 32-bit [c0 c1 c2 x], one pixel per 128-bit lane. The operations and
// their order are the portable row's.
LUT_AVX512 inline __m512i quad16(const v4f *tab, const int o[4][16], const __m512 w[4], int i)
{
    const __m512i sel = _mm512_setr_epi32(i, i, i, i, i + 1, i + 1, i + 1, i + 1, i + 2, i + 2, i + 2, i + 2,
                                          i + 3, i + 3, i + 3, i + 3);
    __m512 acc = _mm512_mul_ps(_mm512_permutexvar_ps(sel, w[0]), entries4(tab, o[0] + i));
    acc = _mm512_add_ps(acc, _mm512_mul_ps(_mm512_permutexvar_ps(sel, w[1]), entries4(tab, o[1] + i)));
    acc = _mm512_add_ps(acc, _mm512_mul_ps(_mm512_permutexvar_ps(sel, w[2]), entries4(tab, o[2] + i)));
    acc = _mm512_add_ps(acc, _mm512_mul_ps(_mm512_permutexvar_ps(sel, w[3]), entries4(tab, o[3] + i)));
    acc = _mm512_add_ps(acc, _mm512_set1_ps(0.5f));
    acc = _mm512_min_ps(_mm512_max_ps(acc, _mm512_setzero_ps()), _mm512_set1_ps(65535.f)); // max: NaN to 0
    return _mm512_cvttps_epi32(acc);
}

template <int Step> LUT_AVX512 void tetra16Row(const ApplyTables &t, uint8_t *row, int width)
{
    uint16_t *p = reinterpret_cast<uint16_t *>(row);
    const __m512i m = _mm512_set1_epi32(t.size - 1);
    // Sample s of pixel i is word Step × i + s of the 2 × 32 words loaded; odd words zeroed.
    __m512i sel[3];
    for (int s = 0; s < 3; ++s) {
        alignas(64) int16_t idx[32] = {};
        for (int i = 0; i < 16; ++i)
            idx[2 * i] = int16_t(Step * i + s);
        sel[s] = _mm512_load_si512(idx);
    }
    // Codes come as two registers of [pixel L, pixel L + 4] per lane L (pixels 0..7, then 8..15):
    // words of pixel i, sample s, to the row's layout (RGBA keeps the alpha word for the blend).
    __m512i place[2];
    for (int r = 0; r < 2; ++r) {
        alignas(64) int16_t idx[32];
        for (int k = 0; k < 32; ++k) {
            const int w = r * 32 + k, i = w / Step, s = w % Step;
            const int pixel = i & 7, from = i >> 3; // from: 0 pixels 0..7, 1 pixels 8..15
            const int word = (pixel & 3) * 8 + (pixel >> 2) * 4 + s;
            idx[k] = int16_t(i < 16 ? from * 32 + word : 0);
        }
        place[r] = _mm512_load_si512(idx);
    }
    const __mmask32 alpha = 0x88888888u;
    alignas(64) int o[4][16];
    int x = 0;
    for (; x + 16 <= width; x += 16, p += 16 * Step) {
        const uint8_t *b = reinterpret_cast<const uint8_t *>(p);
        _mm_prefetch(reinterpret_cast<const char *>(b) + kAhead, _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char *>(b) + kAhead + 64, _MM_HINT_T0);
        const __m512i A = _mm512_loadu_si512(b);
        // RGB rows end 32 bytes into the second register (a masked load is slower).
        const __m512i B =
            Step == 4 ? _mm512_loadu_si512(b + 64)
                      : _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + 64)));
        const __mmask32 even = 0x55555555u;
        const __m512i v0 = _mm512_maskz_permutex2var_epi16(even, A, sel[0], B),
                      v1 = _mm512_maskz_permutex2var_epi16(even, A, sel[1], B),
                      v2 = _mm512_maskz_permutex2var_epi16(even, A, sel[2], B);
        const Tetra16 q =
            tetra16<16>(t, _mm512_mullo_epi32(v0, m), _mm512_mullo_epi32(v1, m), _mm512_mullo_epi32(v2, m));
        // Byte offsets of the 16-byte entries.
        _mm512_store_si512(o[0], _mm512_slli_epi32(q.o0, 4));
        _mm512_store_si512(o[1], _mm512_slli_epi32(q.o1, 4));
        _mm512_store_si512(o[2], _mm512_slli_epi32(q.o2, 4));
        _mm512_store_si512(o[3], _mm512_slli_epi32(q.o3, 4));
        // Read the offsets back from memory: scalar loads are cheaper than the element extractions
        // the compiler would otherwise make.
        __asm__("" : "+m"(o));
        const __m512 w[4] = {_mm512_cvtepi32_ps(q.w0), _mm512_cvtepi32_ps(q.w1), _mm512_cvtepi32_ps(q.w2),
                             _mm512_cvtepi32_ps(q.w3)};
        const __m512i r0 = quad16(t.flt, o, w, 0), r1 = quad16(t.flt, o, w, 4), r2 = quad16(t.flt, o, w, 8),
                      r3 = quad16(t.flt, o, w, 12);
        // Lane L: [pixel L, pixel L + 4] and [pixel 8 + L, pixel 12 + L] as 16-bit codes.
        const __m512i lo = _mm512_packus_epi32(r0, r1), hi = _mm512_packus_epi32(r2, r3);
        const __m512i out0 = _mm512_permutex2var_epi16(lo, place[0], hi);
        const __m512i out1 = _mm512_permutex2var_epi16(lo, place[1], hi);
        if (Step == 4) {
            _mm512_storeu_si512(p, _mm512_mask_blend_epi16(alpha, out0, A));
            _mm512_storeu_si512(p + 32, _mm512_mask_blend_epi16(alpha, out1, B));
        } else {
            _mm512_storeu_si512(p, out0);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(p + 32), _mm512_castsi512_si256(out1));
        }
    }
    if (x < width)
        (Step == 4 ? tetra16Row4 : tetra16Row3)(t, reinterpret_cast<uint8_t *>(p), width - x);
}

} // namespace

RowFn tetra8RowAvx512(int step)
{
    return step == 4 ? tetra8Row<4> : tetra8Row<3>;
}

RowFn tetra16RowAvx512(int step)
{
    return step == 4 ? tetra16Row<4> : tetra16Row<3>;
}

} // namespace lut3d

#else

namespace lut3d {
RowFn tetra8RowAvx512(int)
{
    return nullptr;
}
RowFn tetra16RowAvx512(int)
{
    return nullptr;
}
} // namespace lut3d

#endif
