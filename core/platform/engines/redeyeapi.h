#pragma once

// Interface of the red-eye library ("libRedEye.so"): our own declaration of its records and the
// four entry points that the platform looks up by name.

#include <cstddef>
#include <cstdint>

// Red-eye pixel format codes.
enum RE_FORMAT
{
    RE_FMT_BGR8 = 2,
    RE_FMT_RGB8 = 5,
    RE_FMT_RGB16 = 7,
    RE_FMT_BGRA8 = 8,
    RE_FMT_BGR16 = 15,
    RE_FMT_RGBA16 = 23, // the library has no blue-first 16-bit four-sample code
    RE_FMT_RGBA8 = 24,
};

// One image. width2/height2 give the size that region coordinates refer to (0: the image's own).
struct _RE_IMAGE
{
    int32_t size; // 96
    int32_t width;
    int32_t height;
    int32_t format; // RE_FORMAT
    int32_t stride;
    int32_t reserved20;
    void *data; // 24
    uint8_t reserved32[40];
    int32_t width2;  // 72
    int32_t height2; // 76
    uint8_t reserved80[16];
};

// Extra information of a detection: the full-size image beside the one analysed.
struct _RE_EXTRA_INFO
{
    int32_t size; // 16
    int32_t reserved4;
    _RE_IMAGE *fullImage; // 8
};

// One red eye: centre and radius in the coordinates of the list's reference size.
struct RE_REGION
{
    float x;
    float y;
    float radius;
    int32_t reserved;
};

// Region list filled by detection. An all-zero list is empty; ReListEmpty frees its regions.
struct tagRE_LIST
{
    int32_t count;
    int32_t refWidth;
    int32_t refHeight;
    int32_t reserved;
    RE_REGION *regions; // owned by the library
};

constexpr unsigned RE_DETECT_FLAGS = 0x7000000;
// What the platform's wrappers return when the library or the entry is missing.
constexpr int RE_ERROR_MISSING = static_cast<int>(0xC0000005u);

extern "C" {
typedef int (*ReDetectAutoEx_t)(_RE_IMAGE *image, _RE_EXTRA_INFO *extra, void *reserved1, void *reserved2,
                                void *reserved3, unsigned flags, tagRE_LIST *list);
typedef int (*ReCorrectAuto_t)(_RE_IMAGE *image, _RE_EXTRA_INFO *extra, void *reserved1, void *reserved2,
                               unsigned flags);
typedef int (*ReCorrectRegions_t)(_RE_IMAGE *image, tagRE_LIST *list, void *reserved1, void *reserved2,
                                  int flags);
typedef void (*ReListEmpty_t)(tagRE_LIST *list);
}

static_assert(sizeof(_RE_IMAGE) == 96 && offsetof(_RE_IMAGE, format) == 12 &&
                  offsetof(_RE_IMAGE, stride) == 16 && offsetof(_RE_IMAGE, data) == 24 &&
                  offsetof(_RE_IMAGE, width2) == 72 && offsetof(_RE_IMAGE, height2) == 76,
              "_RE_IMAGE layout");
static_assert(sizeof(_RE_EXTRA_INFO) == 16 && offsetof(_RE_EXTRA_INFO, fullImage) == 8,
              "_RE_EXTRA_INFO layout");
static_assert(sizeof(tagRE_LIST) == 24, "tagRE_LIST layout");
