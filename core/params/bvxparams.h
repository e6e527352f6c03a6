#pragma once

// The correction engine's parameter record and its small companions. These are the engine
// library's interchange layouts: little-endian, natural alignment, copied byte for byte, no
// owning pointers. Layouts are checked below and must not change.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "params/bvxparamsfields.h"
#include "vorelle_export.h"

// A LUT identifier; all zero means no LUT. Text form: 32 lower-case hexadecimal digits.
struct BVX_GUID
{
    unsigned char bytes[16];
};

VORELLE_EXPORT bool operator==(const BVX_GUID &a, const BVX_GUID &b);
inline bool operator!=(const BVX_GUID &a, const BVX_GUID &b)
{
    return !(a == b);
}

// One entry of a selective-colour table: the hue ramp r -> a (rising), a -> m (full), m -> p
// (falling) in degrees 0..359, then the hue, saturation and luminance shifts.
struct BVXP_SELECTIVECOLOR
{
    int32_t r;
    int32_t a;
    int32_t m;
    int32_t p;
    int32_t H;
    int32_t S;
    int32_t L;
};

// The eight entries of one selective-colour table (the colour table or the black-and-white table).
enum
{
    BVX_SELECTIVECOLOR_COUNT = 8
};
typedef BVXP_SELECTIVECOLOR BVXSelColorTable[BVX_SELECTIVECOLOR_COUNT];

// One correction layer, 1200 bytes. A switch is in effect only while the group byte of its
// panel group is on.
struct BVXParams
{
#define VOR_DECLARE_FIELD(type, name, ...) type name;
    VOR_BVXPARAMS_FIELDS(VOR_DECLARE_FIELD)
#undef VOR_DECLARE_FIELD
};

// Values of the int32 fields that hold enumerations.
enum TINTCORRECTION
{
    TINTCORRECT_AGGRESSIVE = 0,
    TINTCORRECT_DEFAULT = 1,
    TINTCORRECT_CONSERVATIVE = 2,
    TINTCORRECT_STRONGEST = 3
};
enum AGGRESSIVENESS
{
    AGGRESSIVENESS_CONSERVATIVE = 0,
    AGGRESSIVENESS_MODERATE = 1,
    AGGRESSIVENESS_AGGRESSIVE = 2
};
enum CONTRASTMODE
{
    HIGH_CONTRAST = 0,
    HIGH_DEFINITION = 1 // any value other than 0
};
enum DCFMODE
{
    DCF_STANDARD = 0,
    DCF_VIVID = 1 // any value other than 0
};
enum BIASMODE
{
    BIAS_NONE = 0,
    BIAS_ASIAN_PREFERENCE = 1,
    BIAS_AVERAGE_PREFERENCE = 2,
    BIAS_BRIGHTER_PREFERENCE = 3,
    BIAS_AUTO = 5
};
enum SKINMODE
{
    SKINMODE_FACE = 0,
    SKINMODE_BODY = 1 // any value other than 0
};
enum SKINSMOOTHTYPE
{
    SKINSMOOTHTYPE_SUBTLE = 0,
    SKINSMOOTHTYPE_DEFAULT = 1,
    SKINSMOOTHTYPE_SUPERSMOOTH = 2 // any other value
};
enum SKINTONINGTYPE
{
    SKINTONINGTYPE_WHITE = 0,
    SKINTONINGTYPE_PALE = 1,
    SKINTONINGTYPE_WARM = 2,
    SKINTONINGTYPE_TAN = 3,
    SKINTONINGTYPE_FOUNDATION = 4 // any other value
};
enum LIPSHARPENTYPE
{
    LIPSHARPENTYPE_FINE = 0,
    LIPSHARPENTYPE_MEDIUM = 1,
    LIPSHARPENTYPE_COARSE = 2 // any other value
};

// The panel groups of a layer, one group byte each (bGroupTone .. bGroupBlackWhite).
enum class BVXGroup
{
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

// The group byte of `group` in `p`.
VORELLE_EXPORT bool groupByte(const BVXParams &p, BVXGroup group);
// Sets the group byte of `group` in `p`.
VORELLE_EXPORT void setGroupByte(BVXParams &p, BVXGroup group, bool on);
// The text name of a group ("Tone", "Color", ... "Skintone"), or null for Finishing,
// SelectiveColor and BlackWhite, which have none.
VORELLE_EXPORT const char *groupName(BVXGroup group);

// Layout checks, one per field of the list and for the record as a whole.
static_assert(sizeof(BVX_GUID) == 16 && alignof(BVX_GUID) == 1, "BVX_GUID layout");
static_assert(sizeof(BVXP_SELECTIVECOLOR) == 28 && alignof(BVXP_SELECTIVECOLOR) == 4, "BVXP_SELECTIVECOLOR");
static_assert(sizeof(bool) == 1, "engine records use one-byte bools");
static_assert(sizeof(BVXParams) == 1200 && alignof(BVXParams) == 4, "BVXParams layout");
static_assert(std::is_standard_layout<BVXParams>::value && std::is_trivially_copyable<BVXParams>::value,
              "BVXParams is a plain record");
#define VOR_CHECK_FIELD(type, name, offset, size, ...)                                                       \
    static_assert(offsetof(BVXParams, name) == (offset), "BVXParams::" #name " offset");                     \
    static_assert(sizeof(BVXParams::name) == (size), "BVXParams::" #name " size");
VOR_BVXPARAMS_FIELDS(VOR_CHECK_FIELD)
#undef VOR_CHECK_FIELD
static_assert(offsetof(BVXParams, selectiveColor) == 732 && offsetof(BVXParams, selectiveColor2) == 960,
              "selective-colour tables");
static_assert(offsetof(BVXParams, iPortraitLightFeather) + 4 == 1200, "last field ends the record");
