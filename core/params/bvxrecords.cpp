/*
 * Implements the helpers declared beside the fixed-layout engine records: byte comparison of
 * GUIDs, access to a parameter record's per-group flags, group display names, field-wise mask and
 * crop comparison, a pass count for layered corrections, and conversion between pixel-format
 * values and their depth, channel order and alpha. groupByte and setGroupByte both go through
 * groupMember, so a read and a write for one group reach the same field. bvxPixelFormatProperties
 * maps each of the eight formats back to the three properties that bvxPixelFormat takes.
 */
#include "params/bvxrecords.h"

#include <cstring>

bool operator==(const BVX_GUID &a, const BVX_GUID &b)
{
    // Compares every byte of the array, since sizeof on the array member gives its full length.
    return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

namespace {

// The group byte of each group, read and written through the member so that nothing depends on
// the bytes being adjacent.
bool BVXParams::*groupMember(BVXGroup group)
{
    switch (group) {
    case BVXGroup::Tone:
        return &BVXParams::bGroupTone;
    case BVXGroup::Color:
        return &BVXParams::bGroupColor;
    case BVXGroup::Details:
        return &BVXParams::bGroupDetails;
    case BVXGroup::Face:
        return &BVXParams::bGroupFace;
    case BVXGroup::Eyes:
        return &BVXParams::bGroupEyes;
    case BVXGroup::Skin:
        return &BVXParams::bGroupSkin;
    case BVXGroup::Makeup:
        return &BVXParams::bGroupMakeup;
    case BVXGroup::Looks:
        return &BVXParams::bGroupLooks;
    case BVXGroup::Preprocess:
        return &BVXParams::bGroupPreprocess;
    case BVXGroup::QuickCorrect:
        return &BVXParams::bGroupQuickCorrect;
    case BVXGroup::Finishing:
        return &BVXParams::bGroupFinishing;
    case BVXGroup::Skintone:
        return &BVXParams::bGroupSkintone;
    case BVXGroup::SelectiveColor:
        return &BVXParams::bGroupSelectiveColor;
    case BVXGroup::BlackWhite:
        return &BVXParams::bGroupBlackWhite;
    }
    // A value outside the enumeration falls back to the tone flag, so the returned member pointer
    // is never null.
    return &BVXParams::bGroupTone;
}

} // namespace

bool groupByte(const BVXParams &p, BVXGroup group)
{
    return p.*groupMember(group);
}

void setGroupByte(BVXParams &p, BVXGroup group, bool on)
{
    p.*groupMember(group) = on;
}

const char *groupName(BVXGroup group)
{
    // Finishing, SelectiveColor, BlackWhite and any value outside the enumeration yield null, so
    // callers must check the result before using it as text.
    switch (group) {
    case BVXGroup::Tone:
        return "Tone";
    case BVXGroup::Color:
        return "Color";
    case BVXGroup::Details:
        return "Details";
    case BVXGroup::Face:
        return "Face";
    case BVXGroup::Eyes:
        return "Eyes";
    case BVXGroup::Skin:
        return "Skin";
    case BVXGroup::Makeup:
        return "Makeup";
    case BVXGroup::Looks:
        return "Looks";
    case BVXGroup::Preprocess:
        return "Preprocess";
    case BVXGroup::QuickCorrect:
        return "QuickCorrect";
    case BVXGroup::Skintone:
        return "Skintone";
    case BVXGroup::Finishing:
    case BVXGroup::SelectiveColor:
    case BVXGroup::BlackWhite:
        break;
    }
    return nullptr;
}

bool sameMask(const BVXMask &a, const BVXMask &b)
{
    // Floats are compared exactly, so a NaN in any field makes two otherwise equal masks differ.
    return a.type == b.type && a.centerX == b.centerX && a.centerY == b.centerY && a.width == b.width &&
           a.height == b.height && a.radius == b.radius && a.feather == b.feather && a.angle == b.angle &&
           a.transparency == b.transparency && a.invert == b.invert;
}

bool sameCrop(const BVXCropSettings &a, const BVXCropSettings &b)
{
    return a.bFlipX == b.bFlipX && a.bFlipY == b.bFlipY && a.crop_alpha == b.crop_alpha &&
           a.crop_center_x == b.crop_center_x && a.crop_center_y == b.crop_center_y && a.crop_w == b.crop_w &&
           a.crop_h == b.crop_h;
}

int stackRuns(const BVXMask *masks, int count)
{
    // Layer 0 is always counted, whatever its mask type, which is why the loop starts at 1. Types
    // {NONE, RADIAL, NONE, ALL} give 3; a count of 0 or below gives 1 without reading masks.
    int runs = 1;
    for (int i = 1; i < count; ++i) {
        if (masks[i].type != MASK_NONE)
            ++runs;
    }
    return runs;
}

BVXPIXELFORMAT bvxPixelFormat(bool is16Bit, bool blueFirst, bool hasAlpha)
{
    // Alpha is decided first, then depth, then channel order, giving one result for each of the
    // eight combinations.
    if (hasAlpha) {
        if (is16Bit)
            return blueFirst ? BVX_PIXELFORMAT_BGRA16 : BVX_PIXELFORMAT_RGBA16;
        return blueFirst ? BVX_PIXELFORMAT_BGRA8 : BVX_PIXELFORMAT_RGBA8;
    }
    if (is16Bit)
        return blueFirst ? BVX_PIXELFORMAT_BGR16 : BVX_PIXELFORMAT_RGB16;
    return blueFirst ? BVX_PIXELFORMAT_BGR8 : BVX_PIXELFORMAT_RGB8;
}

namespace {

bool alphaFromBytesPerPixel(int32_t is16Bit, int32_t bytesPerPixel)
{
    const int sampleSize = is16Bit == 0 ? 1 : 2;
    // Integer division counts whole samples: 16-bit with 8 bytes is 4 samples, so true; 16-bit
    // with 6 or 7 bytes is 3, so false; 8-bit with 4 bytes is true, with 3 false.
    return bytesPerPixel / sampleSize > 3;
}

} // namespace

bool bvxHasAlpha(const BrivexQuentaImageTransfer &image)
{
    return alphaFromBytesPerPixel(image.is16Bit, image.bytesPerPixel);
}

bool bvxHasAlpha(const BVXImageTransfer &image)
{
    return alphaFromBytesPerPixel(image.is16Bit, image.bytesPerPixel);
}

BVXPIXELFORMAT bvxPixelFormat(const BrivexQuentaImageTransfer &image, bool blueFirst)
{
    // Any nonzero is16Bit counts as 16-bit here.
    return bvxPixelFormat(image.is16Bit != 0, blueFirst, bvxHasAlpha(image));
}

bool bvxPixelFormatProperties(int format, bool *is16Bit, bool *blueFirst, bool *hasAlpha)
{
    // The properties are gathered in locals so that an unknown format returns false before any
    // output is written.
    bool sixteen = false, bgr = false, alpha = false;
    switch (format) {
    case BVX_PIXELFORMAT_BGR8:
        bgr = true;
        break;
    case BVX_PIXELFORMAT_RGB8:
        break;
    case BVX_PIXELFORMAT_RGBA8:
        alpha = true;
        break;
    case BVX_PIXELFORMAT_BGR16:
        sixteen = bgr = true;
        break;
    case BVX_PIXELFORMAT_BGRA16:
        sixteen = bgr = alpha = true;
        break;
    case BVX_PIXELFORMAT_BGRA8:
        bgr = alpha = true;
        break;
    case BVX_PIXELFORMAT_RGB16:
        sixteen = true;
        break;
    case BVX_PIXELFORMAT_RGBA16:
        sixteen = alpha = true;
        break;
    default:
        return false;
    }
    // Each output pointer may be null to skip that property.
    if (is16Bit)
        *is16Bit = sixteen;
    if (blueFirst)
        *blueFirst = bgr;
    if (hasAlpha)
        *hasAlpha = alpha;
    return true;
}
