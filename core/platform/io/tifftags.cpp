/*
 * Turns the host raw editor's named tag items into TIFF tag records. Each item name is looked up
 * in a fixed table that gives its tag number and how the value is carried. Float values become
 * rationals through a continued-fraction search that walks convergents until the denominator would
 * pass 1000 or the numerator 32 bits, then checks whether one semiconvergent lies closer. Both
 * functions keep no state: each call reads only its argument and the constant table.
 */
#include "platform/io/tifftags.h"

#include <cmath>
#include <cstdint>
#include <cstring>

Rational rationalFromFloat(double value)
{
    // The bounds are a denominator of at most 1000 and a numerator within ±INT32_MAX; inputs
    // outside the numeric range are settled before the loop.
    constexpr double kTwo31 = 2147483648.0;
    constexpr int64_t kMaxDen = 1000;
    constexpr int64_t kMaxNum = INT32_MAX;
    if (value == 0 || std::isnan(value) || value < -kTwo31)
        return {0, 1};
    if (value >= kTwo31)
        return {INT32_MAX, 1};
    // These seed the recurrence h = a*h1 + h2, k = a*k1 + k2, so the first term a0 gives a0/1.
    // Example 0.75: terms 0, 1 and 3 give 0/1, 1/1 and 3/4; the remainder is then zero or a
    // rounding residue, and either ends the loop.
    int64_t h1 = 1, h2 = 0, k1 = 0, k2 = 1; // the last two convergents
    double x = value;
    int64_t nextA = 0;
    bool haveNext = false;
    for (int i = 0; i < 64; ++i) {
        const double fa = std::floor(x);
        const int64_t a = int64_t(fa);
        const int64_t h = a * h1 + h2, k = a * k1 + k2;
        // A term that would break a bound is not taken; it is kept in nextA for the semiconvergent
        // search below.
        if (k > kMaxDen || h > kMaxNum || h < -kMaxNum) {
            nextA = a;
            haveNext = true;
            break;
        }
        h2 = h1, k2 = k1, h1 = h, k1 = k;
        const double frac = x - fa;
        // Stops on an exact fraction, and keeps every next term within 32 bits so the int64
        // products cannot overflow.
        if (frac == 0 || 1.0 / frac > double(INT32_MAX))
            break;
        x = 1.0 / frac;
    }
    Rational best{int32_t(h1), int32_t(k1)};
    if (haveNext && k1 > 0) {
        // The best semiconvergent below the next convergent that still fits the bounds.
        int64_t n = std::min<int64_t>(nextA - 1, (kMaxDen - k2) / k1);
        // n is capped so that k = n*k1 + k2 stays at most 1000. Example pi: the loop stops at
        // 355/113 with next term 292, so n = min(291, (1000-106)/113) = 7. That gives 2818/897,
        // about 9.6e-6 off against 2.7e-7 for 355/113, so 355/113 stays.
        while (n >= 1 && std::abs(n * h1 + h2) > kMaxNum)
            --n;
        if (n >= 1) {
            const int64_t h = n * h1 + h2, k = n * k1 + k2;
            const double dSemi = std::fabs(value - double(h) / double(k));
            const double dLast = std::fabs(value - double(h1) / double(k1));
            if (dSemi < dLast)
                best = {int32_t(h), int32_t(k)};
        }
    }
    return best;
}

namespace {

enum ValueKind
{
    Text,
    Integer,
    Ratio,
    SignedRatio,
    Scene
};

struct TagName
{
    const char *name;
    int32_t tag;
    ValueKind kind;
};

// Some tags have two names (37385, 41992, 41993), and either spelling gives the same record. The
// search is a linear strcmp in table order.
const TagName kTags[] = {
    {"TIFFTAG_MAKE", 271, Text},
    {"TIFFTAG_IMAGEWIDTH", 256, Integer},
    {"TIFFTAG_IMAGELENGTH", 257, Integer},
    {"TIFFTAG_DATETIME", 306, Text},
    {"TIFFTAG_ORIGINALDATETIME", 36867, Text},
    {"TIFFTAG_DIGITZEDDATETIME", 36868, Text},
    {"TIFFTAG_COPYRIGHT", 33432, Text},
    {"TIFFTAG_IMAGEDESCRIPTION", 270, Text},
    {"TIFFTAG_SOFTWARE", 305, Text},
    {"TIFFTAG_FLASH", 37385, Integer},
    {"TIFFTAG_FLASHMODE", 37385, Integer},
    {"TIFFTAG_RESOLUTIONUNIT", 296, Integer},
    {"TIFFTAG_ORIENTATION", 274, Integer},
    {"TIFFTAG_XRESOLUTION", 282, Ratio},
    {"TIFFTAG_YRESOLUTION", 283, Ratio},
    {"TIFFTAG_EXPOSEURETIME", 33434, Ratio},
    {"TIFFTAG_SHUTTER", 37377, SignedRatio},
    {"TIFFTAG_FNUMBER", 33437, Ratio},
    {"TIFFTAG_APERTURE", 37378, Ratio},
    {"TIFFTAG_MAXAPERTURE", 37381, Ratio},
    {"TIFFTAG_EXPOSUREBIAS", 37380, SignedRatio},
    {"TIFFTAG_FOCALLENGTH", 37386, Ratio},
    {"TIFFTAG_EXPOSUREINDEX", 41493, Ratio},
    {"TIFFTAG_LIGHT", 37384, Integer},
    {"TIFFTAG_BRIGHTNESS", 37379, SignedRatio},
    {"TIFFTAG_SCENETYPE", 41729, Scene},
    {"TIFFTAG_SCENECAPTURETYPE", 41990, Integer},
    {"TIFFTAG_EXPMODE", 41986, Integer},
    {"TIFFTAG_WBMODE", 41987, Integer},
    {"TIFFTAG_FL35", 41989, Integer},
    {"TIFFTAG_CONT", 41992, Integer},
    {"TIFFTAG_OCONTRAST", 41992, Integer},
    {"TIFFTAG_SAT", 41993, Integer},
    {"TIFFTAG_SATURATION", 41993, Integer},
    {"TIFFTAG_DIST", 41996, Integer},
    {"TIFFTAG_EXPOSUREPROGRAM", 34850, Integer},
    {"TIFFTAG_METERINGMODE", 37383, Integer},
    {"TIFFTAG_ISO", 34855, Integer},
    {"TIFFTAG_SUBSECTIME", 37520, Text},
    {"TIFFTAG_SUBSECTIMEORIGINAL", 37521, Text},
    {"TIFFTAG_SUBSECTIMEDIGITIZED", 37522, Text},
};

} // namespace

TiffTagItem tiffTagItemFromTembraTagItem(const TembraTagItem &item)
{
    TiffTagItem out;
    out.ignore = true;
    // A null name is reported as ignored rather than compared.
    if (!item.name)
        return out;
    // Ignored names ("EL_FILETYPE", the "...RAT" twins, maker-specific fields) are simply not in
    // the table.
    for (const TagName &t : kTags) {
        if (std::strcmp(item.name, t.name) != 0)
            continue;
        out.ignore = false;
        out.tag = t.tag;
        switch (t.kind) {
        case Text:
            out.type = TIFF_TAG_TEXT;
            // Only the pointer is taken, so the item's text must outlive the record.
            out.text = item.text;
            break;
        case Integer:
            out.type = TIFF_TAG_INTEGER;
            out.intValue = item.intValue;
            break;
        case Ratio:
            out.type = TIFF_TAG_RATIONAL;
            out.rational = rationalFromFloat(item.floatValue);
            break;
        case SignedRatio:
            out.type = TIFF_TAG_SRATIONAL;
            // Same conversion as Ratio; a negative value keeps its sign in the numerator.
            out.srational = rationalFromFloat(item.floatValue);
            break;
        case Scene:
            out.type = TIFF_TAG_SCENETYPE;
            // Only the low eight bits of the integer are kept.
            out.sceneType = uint8_t(item.intValue);
            break;
        }
        break;
    }
    return out;
}
