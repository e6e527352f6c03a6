#pragma once

// Names for the rule columns of the field list (see bvxparamsfields.h), and helpers that treat
// every field type alike, so code that expands the list stays one line per concern.

#include <cstdint>
#include <cstring>

#include "params/bvxparams.h"

namespace bvxfields {

enum class Cmp
{
    Eq,
    Never,
    YAss,
    YNoAss,
    Eff,
    EffIs1,
    YLooks,
    XFoliage,
    Quick,
    NoPlugin,
    XNoStAuto,
    XNoDp2
};

enum class Grp
{
    None,
    Tone,
    Color,
    Details,
    Face,
    Eyes,
    Skin,
    Makeup,
    Looks,
    Preprocess,
    QuickCorrect,
    Finishing,
    Skintone,
    SelectiveColor,
    BlackWhite
};

enum class Working
{
    No,
    Same,
    Int
};

enum class Gate
{
    Always,
    Tone,
    Color,
    Details,
    Face,
    Eyes,
    Skin,
    Makeup,
    Looks,
    Preprocess,
    QuickCorrect,
    Finishing,
    Skintone,
    SelectiveColor,
    BlackWhite,
    TCCPos,
    SkinVer,
    DepthVer,
    RedEye,
    InLut,
    OutLut,
    StLevels
};

enum class WorkingCmp
{
    Eq,
    XAss,
    XNoAss,
    XNoDp2
};

// The group of a Grp or group-valued Gate token; Grp::None and special gates have none.
inline BVXGroup groupOf(Grp g)
{
    return static_cast<BVXGroup>(static_cast<int>(g) - 1);
}
inline BVXGroup groupOf(Gate g)
{
    return static_cast<BVXGroup>(static_cast<int>(g) - 1);
}
inline bool isGroupGate(Gate g)
{
    return g != Gate::Always && static_cast<int>(g) <= static_cast<int>(Gate::BlackWhite);
}

// Field value helpers that also work for the selective-colour tables.
template <typename T> inline bool same(const T &a, const T &b)
{
    return a == b;
}
inline bool same(const BVXP_SELECTIVECOLOR &a, const BVXP_SELECTIVECOLOR &b)
{
    return a.r == b.r && a.a == b.a && a.m == b.m && a.p == b.p && a.H == b.H && a.S == b.S && a.L == b.L;
}
inline bool same(const BVXSelColorTable &a, const BVXSelColorTable &b)
{
    for (int i = 0; i < BVX_SELECTIVECOLOR_COUNT; ++i) {
        if (!same(a[i], b[i]))
            return false;
    }
    return true;
}

template <typename T> inline void assign(T &to, const T &from)
{
    to = from;
}
inline void assign(BVXSelColorTable &to, const BVXSelColorTable &from)
{
    std::memcpy(to, from, sizeof(BVXSelColorTable));
}

template <typename T> inline void clear(T &v)
{
    v = T{};
}
inline void clear(BVXSelColorTable &v)
{
    std::memset(v, 0, sizeof(BVXSelColorTable));
}

// A computed value truncated toward zero into an int32 field, held inside the int32 range (a value
// beyond it, or not a number, gives the nearest end).
template <typename F> inline int32_t truncatedToInt(F v)
{
    if (!(v > F(-2147483648.0)))
        return INT32_MIN;
    if (!(v < F(2147483647.0)))
        return INT32_MAX;
    return static_cast<int32_t>(v);
}

} // namespace bvxfields
