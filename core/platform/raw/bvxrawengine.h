#pragma once

// One raw camera file decoded through LibRaw: camera and lens, sizes, the embedded thumbnail, and
// developments into RGB buffers (re-developed only when the settings that matter change).

#include "params/bvxrecords.h"

#include <cstddef>

class BVXPlatformImpl;

enum BVXRAWENGINE_TYPE
{
    BVXRAWENGINE_NONE = 0,
    BVXRAWENGINE_LIBRAW = 2
};

class BVXRawEngine
{
public:
    // Longest path (UTF-8 bytes, without the terminating NUL) that is opened; longer ones are
    // refused, never truncated.
    static constexpr size_t kMaxPathBytes = 511;

    BVXRawEngine(int type, void *libraryHandle);
    ~BVXRawEngine();
    BVXRawEngine(const BVXRawEngine &) = delete;
    BVXRawEngine &operator=(const BVXRawEngine &) = delete;

    bool initWithFile(const char *path);
    static void setToDefault(BVXRAWParams *record);
    void applyFlagsToParams(BVXRAWParams *target, BVXRAWParams *source) const;

    int imageFinalW() const;
    int imageFinalH() const;
    int imageW() const;
    int imageH() const;
    // "make model" into a buffer of the given capacity; false without camera information.
    bool getCameraModelString(char *buffer, size_t capacity) const;
    // Camera ("make model") and lens texts; false for other engine types or before a file opened.
    bool getRawProperties(char *cameraBuffer, size_t cameraCapacity, char *lensBuffer,
                          size_t lensCapacity) const;
    bool needsRawConversion(const BVXRAWParams *record) const;

    // kind 1 or 2: a full development, corrected in place with the record's embedded parameters
    // through the platform's pipeline (uncorrected without a platform); anything else: the
    // embedded thumbnail when both its sides are below thumbnailLimit. The transfer's buffer
    // (std::malloc memory, the caller frees it) is allocated or replaced when missing or too
    // small. False, transfer untouched, on failure.
    // rgba: an 8-bit development comes as opaque RGBA, 4 bytes a pixel (the holder's working
    // layout), converted once from LibRaw's image; 16-bit developments and thumbnails as above.
    bool deliverImage(int kind, int thumbnailLimit, BVXImageTransfer *transfer, BVXRAWParams *record,
                      BVXPlatformImpl *platform = nullptr, bool rgba = false);
    // EXIF orientation of the embedded thumbnail (1, 3, 6 or 8); developed images are upright.
    int thumbnailOrientation() const;

    int getExif() const { return 0; }
    int getTiffTagItem() const { return 0; }
    const char *filePath() const { return m_path; }
    void destroyLenseInfo();

    // How many times the raw data was unpacked and developed since the engine was made (tests).
    int unpackCount() const { return m_unpackCount; }
    int developCount() const { return m_developCount; }

private:
    struct CameraInfo
    {
        char make[1000];
        char model[1000];
        char lens[1000];
        float focalLength;
    };

    void *entry(const char *name) const;
    void releaseImages();
    void closeData();
    // rgba: 8-bit pixels are widened to opaque RGBA on the way.
    bool fillTransfer(int width, int height, int bits, const unsigned char *pixels, size_t size,
                      BVXImageTransfer *transfer, bool rgba = false) const;

    int m_type = BVXRAWENGINE_NONE;
    void *m_lib = nullptr;
    void *m_data = nullptr; // libraw_data_t
    bool m_unpacked = false;
    void *m_image = nullptr; // libraw_processed_image_t
    void *m_thumb = nullptr; // libraw_processed_image_t
    CameraInfo *m_camera = nullptr;
    char *m_path = nullptr;
    BVXRAWParams m_last{};
    int m_unpackCount = 0;
    int m_developCount = 0;
};
