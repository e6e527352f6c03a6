#pragma once

// Tag items of the host raw editor's SDK turned into TIFF tag records, and the float-to-rational
// conversion they use.

#include <cstdint>

struct Rational
{
    int32_t numerator = 0;
    int32_t denominator = 1;
};

// A tag item as the host raw editor hands it over: its name, a text, an integer and a float.
struct TembraTagItem
{
    const char *name = nullptr;
    const char *text = nullptr;
    int32_t intValue = 0;
    float floatValue = 0;
};

enum TiffTagType
{
    TIFF_TAG_TEXT = 1,
    TIFF_TAG_INTEGER = 2,
    TIFF_TAG_RATIONAL = 4,
    TIFF_TAG_SCENETYPE = 6,
    TIFF_TAG_SRATIONAL = 9
};

struct TiffTagItem
{
    int32_t tag = 0;
    int32_t type = 0;
    const char *text = nullptr; // the item's own text, not copied
    int32_t intValue = 0;
    Rational rational;
    Rational srational;
    uint8_t sceneType = 0;
    bool ignore = false;
};

// Continued-fraction approximation with a denominator of at most 1000 (and a numerator that fits
// 32 bits). 0, NaN and values below -2^31 give 0/1; values of 2^31 and above (and +infinity) give
// the largest representable value.
Rational rationalFromFloat(double value);

// The record for an item name; unknown and ignored names set only the ignore flag.
TiffTagItem tiffTagItemFromTembraTagItem(const TembraTagItem &item);
