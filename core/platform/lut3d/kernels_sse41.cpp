// SSE4.1 forms of the fast tetrahedral rows: the corner offsets and weights of four pixels at a
// time, then the entries of each pixel blended in vector registers. They give the same bytes as
// the portable rows, which also finish each row's tail.

#include "kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

// The target attribute lets only the functions marked with it use SSE4.1 instructions, so the file
// builds for any x86 target; these rows may run only on a processor that has SSE4.1.
#define LUT_SSE41 __attribute__((target("sse4.1")))

namespace lut3d {
namespace {

// Per pixel lane, o0..o3 are the entry indices of the four tetrahedron corners, from the cell's
// base corner to the opposite one, and w0..w3 are their weights, which always sum to the unit (255
// or 65535).
struct Tetra4
{
    __m128i o0, o1, o2, o3, w0, w1, w2, w3;
};

// As the AVX2 form: x = sample × (size − 1); UnitShift 8 for 8-bit, 16 for 16-bit.
template <int UnitShift>
LUT_SSE41 inline Tetra4 tetra4(const ApplyTables &t, __m128i x0, __m128i x1, __m128i x2)
{
    const __m128i one = _mm_set1_epi32(1);
    const __m128i unit = _mm_set1_epi32((1 << UnitShift) - 1);
    const __m128i x[3] = {x0, x1, x2};
    __m128i key[3];
    __m128i base = _mm_setzero_si128();
    for (int s = 0; s < 3; ++s) {
        // prev is x divided by the unit without a divide, exact while x is below unit × 16, and
        // frac is x − prev × unit. For an 8-bit sample of 200 in a 16-point table, x = 3000 and
        // prev = (3000 + 11 + 1) >> 8 = 11. Then frac = 3000 − 2816 + 11 = 195, which equals 3000
        // − 11 × 255.
        const __m128i prev = _mm_srli_epi32(
            _mm_add_epi32(_mm_add_epi32(x[s], _mm_srli_epi32(x[s], UnitShift)), one), UnitShift);
        const __m128i frac = _mm_add_epi32(_mm_sub_epi32(x[s], _mm_slli_epi32(prev, UnitShift)), prev);
        const __m128i sh = _mm_cvtsi32_si128(t.shift[s]);
        base = _mm_add_epi32(base, _mm_sll_epi32(prev, sh));
        // The fraction sits above bit 12 and the axis's index step in the low 12 bits, so max and
        // min of the keys order the axes by fraction. This needs each 1 << shift to stay below
        // 0x1000.
        key[s] = _mm_or_si128(_mm_slli_epi32(frac, 12), _mm_set1_epi32(1 << t.shift[s]));
    }
    const __m128i kmax = _mm_max_epi32(key[0], _mm_max_epi32(key[1], key[2]));
    const __m128i kmin = _mm_min_epi32(key[0], _mm_min_epi32(key[1], key[2]));
    // With three keys, the sum less the largest and the smallest is the middle one.
    const __m128i kmid =
        _mm_sub_epi32(_mm_sub_epi32(_mm_add_epi32(key[0], _mm_add_epi32(key[1], key[2])), kmax), kmin);
    const __m128i low = _mm_set1_epi32(0xFFF);
    Tetra4 q;
    q.o0 = base;
    // From the base corner, one step along the axis with the largest fraction, then along the
    // middle one, then along all three, visits the corners of the tetrahedron that holds the
    // point.
    q.o1 = _mm_add_epi32(base, _mm_and_si128(kmax, low));
    q.o2 = _mm_add_epi32(q.o1, _mm_and_si128(kmid, low));
    q.o3 = _mm_add_epi32(base, _mm_set1_epi32((1 << t.shift[0]) + (1 << t.shift[1]) + (1 << t.shift[2])));
    const __m128i fmax = _mm_srli_epi32(kmax, 12), fmid = _mm_srli_epi32(kmid, 12),
                  fmin = _mm_srli_epi32(kmin, 12);
    // The weights telescope to the unit. Fractions 195, 100 and 40 of 255 give weights 60, 95, 60
    // and 40.
    q.w0 = _mm_sub_epi32(unit, fmax);
    q.w1 = _mm_sub_epi32(fmax, fmid);
    q.w2 = _mm_sub_epi32(fmid, fmin);
    q.w3 = fmin;
    return q;
}

// One entry is four 16-bit integer channels (8 bytes), loaded into the low half with the upper
// half zeroed.
LUT_SSE41 inline __m128i entry8(const int16_t *tab, int index)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(tab + index * 4));
}

// 32-bit sums of one pixel, rounded to 8-bit codes.
LUT_SSE41 inline __m128i pixel8(const int16_t *tab, const int *o0, const int *o1, const int *o2,
                                const int *o3, int i, __m128i w01, __m128i w23)
{
    // Interleaving two corners' channels lines them up with a weight pair (first weight low,
    // second high), so madd gives e0 × w0 + e1 × w1 per channel in 32 bits. Adding half of
    // 2^kFixedBits before the arithmetic shift rounds to nearest.
    const __m128i ab = _mm_unpacklo_epi16(entry8(tab, o0[i]), entry8(tab, o1[i]));
    const __m128i cd = _mm_unpacklo_epi16(entry8(tab, o2[i]), entry8(tab, o3[i]));
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(ab, w01), _mm_madd_epi16(cd, w23));
    return _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << (kFixedBits - 1))), kFixedBits);
}

// Four pixels per iteration, corrected in place; p advances with x, so the tail call starts at the
// first unprocessed pixel.
template <int Step> LUT_SSE41 void tetra8Row(const ApplyTables &t, uint8_t *p, int width)
{
    const __m128i m = _mm_set1_epi32(t.size - 1);
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i s0 = _mm_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1);
    const __m128i s1 = _mm_setr_epi8(1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1);
    const __m128i s2 = _mm_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
    const __m128i squeeze = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    // This marks each pixel's fourth byte, where blendv keeps the loaded byte.
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    int x = 0;
    // RGB rows read four bytes past the four pixels, so the last pixels are left to the tail.
    const int end = Step == 4 ? width - 4 : width - 6;
    // The corner indices go through memory because each pixel's four entries are loaded by scalar
    // index.
    alignas(16) int o[4][4];
    for (; x <= end; x += 4, p += 4 * Step) {
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        __m128i v0, v1, v2;
        if (Step == 4) {
            // For RGBA each 32-bit lane is one pixel, so masking and shifting split out the
            // samples.
            v0 = _mm_and_si128(raw, byte);
            v1 = _mm_and_si128(_mm_srli_epi32(raw, 8), byte);
            v2 = _mm_and_si128(_mm_srli_epi32(raw, 16), byte);
        } else {
            // For RGB the shuffles move bytes 0, 3, 6 and 9 (then +1, then +2) into zero-extended
            // 32-bit lanes.
            v0 = _mm_shuffle_epi8(raw, s0);
            v1 = _mm_shuffle_epi8(raw, s1);
            v2 = _mm_shuffle_epi8(raw, s2);
        }
        // Products below 2^16 with zero upper halves: the 16-bit multiply is exact.
        const Tetra4 q = tetra4<8>(t, _mm_mullo_epi16(v0, m), _mm_mullo_epi16(v1, m), _mm_mullo_epi16(v2, m));
        _mm_store_si128(reinterpret_cast<__m128i *>(o[0]), q.o0);
        _mm_store_si128(reinterpret_cast<__m128i *>(o[1]), q.o1);
        _mm_store_si128(reinterpret_cast<__m128i *>(o[2]), q.o2);
        _mm_store_si128(reinterpret_cast<__m128i *>(o[3]), q.o3);
        // Weights are at most 255, so each fits a signed 16-bit half for madd.
        const __m128i w01 = _mm_or_si128(q.w0, _mm_slli_epi32(q.w1, 16));
        const __m128i w23 = _mm_or_si128(q.w2, _mm_slli_epi32(q.w3, 16));
        const int16_t *tab = t.fixed;
        // Shuffle controls 0x00, 0x55, 0xAA and 0xFF broadcast the weight pair of pixel 0, 1, 2 or
        // 3. packs then saturates the 32-bit codes to 16 bits, two pixels per register.
        const __m128i a = _mm_packs_epi32(pixel8(tab, o[0], o[1], o[2], o[3], 0, _mm_shuffle_epi32(w01, 0x00),
                                                 _mm_shuffle_epi32(w23, 0x00)),
                                          pixel8(tab, o[0], o[1], o[2], o[3], 1, _mm_shuffle_epi32(w01, 0x55),
                                                 _mm_shuffle_epi32(w23, 0x55)));
        const __m128i b = _mm_packs_epi32(pixel8(tab, o[0], o[1], o[2], o[3], 2, _mm_shuffle_epi32(w01, 0xAA),
                                                 _mm_shuffle_epi32(w23, 0xAA)),
                                          pixel8(tab, o[0], o[1], o[2], o[3], 3, _mm_shuffle_epi32(w01, 0xFF),
                                                 _mm_shuffle_epi32(w23, 0xFF)));
        const __m128i out = _mm_packus_epi16(a, b); // four RGBX pixels, clamped to 0..255
        if (Step == 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm_blendv_epi8(out, raw, alpha));
        } else {
            // Exactly twelve bytes are stored. A 16-byte store would overwrite the next pixel's
            // samples before the next iteration loads them.
            const __m128i rgb = _mm_shuffle_epi8(out, squeeze);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(p), rgb);
            const int last = _mm_extract_epi32(rgb, 2);
            __builtin_memcpy(p + 8, &last, 4);
        }
    }
    // The portable rows take the remaining width − x pixels, including the last RGB pixels that
    // end holds back.
    if (x < width)
        (Step == 4 ? tetra8Row4 : tetra8Row3)(t, p, width - x);
}

template <int Step> LUT_SSE41 void tetra16Row(const ApplyTables &t, uint8_t *row, int width)
{
    uint16_t *p = reinterpret_cast<uint16_t *>(row);
    const __m128i m = _mm_set1_epi32(t.size - 1);
    const float *tab = reinterpret_cast<const float *>(t.flt);
    const __m128 half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps(), top = _mm_set1_ps(65535.f);
    alignas(16) int o[4][4];
    alignas(16) float w[4][4];
    int x = 0;
    for (; x + 4 <= width; x += 4, p += 4 * Step) {
        __m128i v[3];
        for (int s = 0; s < 3; ++s)
            v[s] = _mm_setr_epi32(p[s], p[Step + s], p[2 * Step + s], p[3 * Step + s]);
        const Tetra4 q =
            tetra4<16>(t, _mm_mullo_epi32(v[0], m), _mm_mullo_epi32(v[1], m), _mm_mullo_epi32(v[2], m));
        // Shifting by 2 turns entry indices into float indices, at four floats per entry.
        _mm_store_si128(reinterpret_cast<__m128i *>(o[0]), _mm_slli_epi32(q.o0, 2));
        _mm_store_si128(reinterpret_cast<__m128i *>(o[1]), _mm_slli_epi32(q.o1, 2));
        _mm_store_si128(reinterpret_cast<__m128i *>(o[2]), _mm_slli_epi32(q.o2, 2));
        _mm_store_si128(reinterpret_cast<__m128i *>(o[3]), _mm_slli_epi32(q.o3, 2));
        _mm_store_ps(w[0], _mm_cvtepi32_ps(q.w0));
        _mm_store_ps(w[1], _mm_cvtepi32_ps(q.w1));
        _mm_store_ps(w[2], _mm_cvtepi32_ps(q.w2));
        _mm_store_ps(w[3], _mm_cvtepi32_ps(q.w3));
        for (int i = 0; i < 4; ++i) {
            __m128 acc = _mm_mul_ps(_mm_set1_ps(w[0][i]), _mm_load_ps(tab + o[0][i]));
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(w[1][i]), _mm_load_ps(tab + o[1][i])));
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(w[2][i]), _mm_load_ps(tab + o[2][i])));
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(w[3][i]), _mm_load_ps(tab + o[3][i])));
            // Adding 0.5 and then truncating rounds to nearest. max comes before min because it
            // returns its second operand on NaN, so a NaN sum becomes 0.
            acc = _mm_min_ps(_mm_max_ps(_mm_add_ps(acc, half), zero), top);
            const __m128i codes = _mm_packus_epi32(_mm_cvttps_epi32(acc), _mm_setzero_si128());
            // Only the three colour words are written, so an RGBA row keeps its alpha word.
            uint16_t *d = p + i * Step;
            d[0] = uint16_t(_mm_extract_epi16(codes, 0));
            d[1] = uint16_t(_mm_extract_epi16(codes, 1));
            d[2] = uint16_t(_mm_extract_epi16(codes, 2));
        }
    }
    if (x < width)
        (Step == 4 ? tetra16Row4 : tetra16Row3)(t, reinterpret_cast<uint8_t *>(p), width - x);
}

} // namespace

// Any step other than 4 selects the three-sample row.
RowFn tetra8RowSse41(int step)
{
    return step == 4 ? tetra8Row<4> : tetra8Row<3>;
}

RowFn tetra16RowSse41(int step)
{
    return step == 4 ? tetra16Row<4> : tetra16Row<3>;
}

} // namespace lut3d

#else

namespace lut3d {
// Off x86 these rows are not built, so a null RowFn is returned.
RowFn tetra8RowSse41(int)
{
    return nullptr;
}
RowFn tetra16RowSse41(int)
{
    return nullptr;
}
} // namespace lut3d

#endif
