#pragma once

// Interpolation in a table of points, generic over how an entry is fetched and what it holds:
// the reference forms used by resampling, folding and the general kernels.

#include <algorithm>

namespace lut3d {

inline float clampPosition(float p, int size)
{
    const float hi = float(size - 1);
    return p > 0.f ? (p < hi ? p : hi) : 0.f; // also maps NaN to 0
}

// One axis of a position: the lower and upper table point and the fraction between them.
struct Corner
{
    int prev, next;
    float f;
};

inline Corner corner(float pos, int size)
{
    Corner c;
    c.prev = int(pos);
    c.next = std::min(c.prev + 1, size - 1);
    c.f = pos - float(c.prev);
    return c;
}

// The six tetrahedra of the cell, chosen by the order of the fractions (strict comparisons).
template <typename Fetch, typename T>
inline T tetrahedral(const Fetch &at, const Corner &r, const Corner &g, const Corner &b)
{
    const float fr = r.f, fg = g.f, fb = b.f;
    const T c000 = at(r.prev, g.prev, b.prev);
    const T c111 = at(r.next, g.next, b.next);
    if (fr > fg) {
        if (fg > fb) {
            return (1 - fr) * c000 + (fr - fg) * at(r.next, g.prev, b.prev) +
                   (fg - fb) * at(r.next, g.next, b.prev) + fb * c111;
        }
        if (fr > fb) {
            return (1 - fr) * c000 + (fr - fb) * at(r.next, g.prev, b.prev) +
                   (fb - fg) * at(r.next, g.prev, b.next) + fg * c111;
        }
        return (1 - fb) * c000 + (fb - fr) * at(r.prev, g.prev, b.next) +
               (fr - fg) * at(r.next, g.prev, b.next) + fg * c111;
    }
    if (fb > fg) {
        return (1 - fb) * c000 + (fb - fg) * at(r.prev, g.prev, b.next) +
               (fg - fr) * at(r.prev, g.next, b.next) + fr * c111;
    }
    if (fb > fr) {
        return (1 - fg) * c000 + (fg - fb) * at(r.prev, g.next, b.prev) +
               (fb - fr) * at(r.prev, g.next, b.next) + fr * c111;
    }
    return (1 - fg) * c000 + (fg - fr) * at(r.prev, g.next, b.prev) + (fr - fb) * at(r.next, g.next, b.prev) +
           fb * c111;
}

// Linear along the first axis, then the second, then the third.
template <typename Fetch, typename T>
inline T trilinear(const Fetch &at, const Corner &r, const Corner &g, const Corner &b)
{
    const T c00 =
        at(r.prev, g.prev, b.prev) + r.f * (at(r.next, g.prev, b.prev) - at(r.prev, g.prev, b.prev));
    const T c01 =
        at(r.prev, g.prev, b.next) + r.f * (at(r.next, g.prev, b.next) - at(r.prev, g.prev, b.next));
    const T c10 =
        at(r.prev, g.next, b.prev) + r.f * (at(r.next, g.next, b.prev) - at(r.prev, g.next, b.prev));
    const T c11 =
        at(r.prev, g.next, b.next) + r.f * (at(r.next, g.next, b.next) - at(r.prev, g.next, b.next));
    const T c0 = c00 + g.f * (c10 - c00);
    const T c1 = c01 + g.f * (c11 - c01);
    return c0 + b.f * (c1 - c0);
}

} // namespace lut3d
