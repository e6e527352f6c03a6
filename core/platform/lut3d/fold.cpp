// Folding one table into another and bending a table with a tone curve and a saturation change.

#include "platform/lut3d/lut3d.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

// Composes other's table after the accumulator's. Each accumulator entry is replaced by other's
// table looked up at that entry, so applying the result applies the accumulator and then other.
// Returns 0 on failure, and 1 when it is done or there is nothing to do.
int combineWithLutContext(AVFilterContext *accumulator, const AVFilterContext *other, int strength)
{
    if (!accumulator || !accumulator->priv)
        return 0;
    if (!other || !other->priv || strength <= 0)
        return 1;
    const Lut3dRecord *src = other->priv;
    Lut3dRecord *acc = accumulator->priv;
    if (src->lutsize < 2 || src->lutsize > kLut3dSize)
        return 0;
    // Tables of different sizes cannot be composed point by point; lutsize 0 marks an empty
    // accumulator.
    if (acc->lutsize != 0 && acc->lutsize != src->lutsize)
        return 0;
    const int n = src->lutsize;
    // An empty accumulator starts as the identity table, so the first combine at strength 100
    // yields other's table itself. With n = 17, entry [8][0][16] is (0.5, 0, 1).
    if (acc->lutsize == 0) {
        acc->lutsize = n;
        for (int r = 0; r < n; ++r)
            for (int g = 0; g < n; ++g)
                for (int b = 0; b < n; ++b) {
                    acc->table[r][g][b][0] = float(r) / float(n - 1);
                    acc->table[r][g][b][1] = float(g) / float(n - 1);
                    acc->table[r][g][b][2] = float(b) / float(n - 1);
                }
    }
    const float *tab = &src->table[0][0][0][0];
    // Entries in 0..1 are scaled to table units for the lookup.
    const float s = float(n - 1);
    // The source table may be the accumulator's own: look up in a copy.
    std::unique_ptr<float[]> copy;
    // Without the copy, entries already rewritten in this pass would be read back as the table for
    // later entries.
    if (src == acc) {
        copy.reset(new (std::nothrow) float[sizeof acc->table / sizeof(float)]);
        if (!copy)
            return 0;
        std::memcpy(copy.get(), tab, sizeof acc->table);
        tab = copy.get();
    }
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b) {
                float *e = acc->table[r][g][b];
                float t[3];
                lut_tetrahedral_point(tab, n, e[0] * s, e[1] * s, e[2] * s, t);
                // Below 100 the entry moves from its current value towards the lookup: strength 40
                // moves it 40% of the way.
                if (strength < 100) {
                    for (int c = 0; c < 3; ++c)
                        e[c] = float(e[c] + (t[c] - e[c]) * double(strength) * 0.01);
                } else if (strength > 100) {
                    // Above 100 the table is applied again to its own result and blended towards
                    // that. Strength 150 lands halfway between one and two applications.
                    float t2[3];
                    lut_tetrahedral_point(tab, n, t[0] * s, t[1] * s, t[2] * s, t2);
                    for (int c = 0; c < 3; ++c)
                        e[c] = float(t[c] + (t2[c] - t[c]) * double(strength - 100) * 0.01);
                } else {
                    e[0] = t[0];
                    e[1] = t[1];
                    e[2] = t[2];
                }
            }
    return 1;
}

void modifyLutContext(AVFilterContext *context, const uint8_t *curve, int saturation)
{
    if (!context || !context->priv)
        return;
    Lut3dRecord *record = context->priv;
    // Only the filled part of the table is changed, so lutsize 0 leaves it untouched.
    const int n = std::min(record->lutsize, kLut3dSize);
    // saturation is a percentage change to chroma: 50 scales it by 1.5, and -100 removes it.
    const double s = 1.0 + saturation / 100.0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                float *e = record->table[i][j][k];
                if (curve) {
                    for (int c = 0; c < 3; ++c) {
                        // Clamp before converting so that any stored value gives a valid index.
                        const float scaled = e[c] * 255.f;
                        // Example: 0.5 scales to 127.5 and reads curve[127]; 1.2 reads curve[255];
                        // negative values and NaN read curve[0].
                        const int index = scaled > 0.f ? (scaled < 255.f ? int(scaled) : 255) : 0;
                        e[c] = std::min(float(curve[index]) / 255.f, 1.f);
                    }
                }
                if (saturation != 0) {
                    const double r = e[0], g = e[1], b = e[2];
                    // Converts to studio-range YCbCr, scales both chroma components about their
                    // centre 0.502, and converts back. The result is clamped to 0..1.
                    const double Y = 0.257 * r + 0.504 * g + 0.098 * b + 0.063;
                    const double Cb = -0.148 * r - 0.291 * g + 0.439 * b + 0.502;
                    const double Cr = 0.439 * r - 0.368 * g - 0.071 * b + 0.502;
                    const double cb = (Cb - 0.502) * s, cr = (Cr - 0.502) * s;
                    const double y = Y - 0.063;
                    const double out[3] = {1.164 * y + 1.596 * cr, 1.164 * y - 0.813 * cr - 0.392 * cb,
                                           1.164 * y + 2.017 * cb};
                    for (int c = 0; c < 3; ++c)
                        e[c] = float(std::clamp(out[c], 0.0, 1.0));
                }
            }
}
