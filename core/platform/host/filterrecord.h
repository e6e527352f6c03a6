#pragma once

// Our own minimal declaration of the plug-in host's filter record: only the fields and procedures
// that the platform uses to read and write a host document, report progress and take buffer
// memory. The host fills the record; the platform never frees anything in it.

#include <cstddef>
#include <cstdint>

// A rectangle in document pixels, 16-bit as the host gives it.
struct FilterRect16
{
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

typedef struct FilterHostBuffer *FilterBufferID;
typedef void *FilterHandle;

// Host image modes the platform tells apart.
constexpr int16_t kFilterModeRGB = 3;
constexpr int16_t kFilterModeCMYK = 4;
constexpr int16_t kFilterModeRGB48 = 11;

// Buffer memory of the host: allocate gives a buffer of size bytes (0 on success), lock gives its
// memory, unlock and free end its use.
struct FilterBufferProcs
{
    int16_t (*allocateProc)(int32_t size, FilterBufferID *buffer);
    void *(*lockProc)(FilterBufferID buffer, bool moveHigh);
    void (*unlockProc)(FilterBufferID buffer);
    void (*freeProc)(FilterBufferID buffer);
};

// Handles of the host (the ICC profile): lock gives the memory, unlock ends its use.
struct FilterHandleProcs
{
    void *(*lockProc)(FilterHandle handle, bool moveHigh);
    void (*unlockProc)(FilterHandle handle);
};

// Planar pixels handed to the host's pixel-display procedure.
struct FilterPixelMap
{
    int32_t version;
    FilterRect16 bounds;
    int32_t imageMode;
    int32_t rowBytes;
    int32_t colBytes;
    int32_t planeBytes;
    void *baseAddr;
};

// The drawing surface handed to the pixel-display procedure as its platform context: interleaved
// pixels, rows top-down, colour samples red first and alpha (when present) last. 16-bit samples
// are native-endian on the 0..65535 scale.
struct FilterPlatformBitmap
{
    uint8_t *data;
    int32_t width;
    int32_t height;
    int32_t rowBytes;
    int16_t bitsPerSample; // 8 or 16
    int16_t samplesPerPixel;
    bool hasAlpha;
};

struct FilterBasicSuite
{
    int32_t (*acquireSuite)(const char *name, int32_t version, const void **suite);
    int32_t (*releaseSuite)(const char *name, int32_t version);
};

// The host's colour-space suite, acquired through the basic suite by this name and version.
constexpr const char kFilterColorSpaceSuiteName[] = "Photoshop ColorSpace Suite for Plug-ins";
constexpr int32_t kFilterColorSpaceSuiteVersion = 1;
struct FilterColorSpaceSuite
{
    // Converts count colours in place into the host's device colours; each colour is 4 bytes with
    // the red, green and blue samples at bytes 1 to 3. Non-zero: failure.
    int32_t (*convert8ToDevice)(uint8_t *colours, int32_t count);
};

typedef int16_t (*FilterAdvanceStateProc)(void);
typedef void (*FilterProgressProc)(int32_t done, int32_t total);
// Draws the source rectangle of a pixel map at (destinationRow, destinationColumn) of the platform
// context (a FilterPlatformBitmap) in the host's display colours.
typedef int16_t (*FilterDisplayPixelsProc)(const FilterPixelMap *source, const FilterRect16 *sourceRect,
                                           int32_t destinationRow, int32_t destinationColumn,
                                           void *platformContext);

struct FilterRecord
{
    FilterRect16 filterRect;
    FilterRect16 inRect;
    FilterRect16 outRect;
    FilterRect16 maskRect;
    int16_t inLoPlane; // planes of the input data, interleaved
    int16_t inHiPlane;
    int16_t outLoPlane;
    int16_t outHiPlane;
    uint8_t samplingSupport;
    int32_t inputRate; // sampling rates, set to 1
    int32_t maskRate;
    FilterAdvanceStateProc advanceState; // non-zero result: failure
    void *inData;                        // in rectangle, in planes; 16-bit samples run 0..32768
    int32_t inRowBytes;
    void *outData; // out rectangle, out planes
    int32_t outRowBytes;
    int16_t imageMode;
    int16_t depth; // bits per sample
    FilterHandle iCCprofileData;
    int32_t iCCprofileSize;
    FilterHandleProcs *handleProcs;
    FilterBufferProcs *bufferProcs;
    FilterProgressProc progressProc;
    FilterDisplayPixelsProc displayPixels;
    FilterBasicSuite *sSPBasic;
};

inline FilterRect16 GetFilterRect(const FilterRecord *record)
{
    return record->filterRect;
}
inline void SetInRect(FilterRecord *record, const FilterRect16 &rect)
{
    record->inRect = rect;
}
inline void SetOutRect(FilterRecord *record, const FilterRect16 &rect)
{
    record->outRect = rect;
}
inline void SetMaskRect(FilterRecord *record, const FilterRect16 &rect)
{
    record->maskRect = rect;
}

// Working memory taken from the host's buffer procedures when a record with them is given, else
// from the heap. The memory is released when the object goes away.
class FilterScratchBuffer
{
public:
    FilterScratchBuffer() = default;
    ~FilterScratchBuffer() { release(); }
    FilterScratchBuffer(const FilterScratchBuffer &) = delete;
    FilterScratchBuffer &operator=(const FilterScratchBuffer &) = delete;

    // size bytes; null when it cannot be had (sizes above the host's 32-bit range go to the heap).
    uint8_t *allocate(const FilterRecord *record, std::size_t size);
    void release();
    uint8_t *data() const { return m_data; }

private:
    const FilterBufferProcs *m_procs = nullptr;
    FilterBufferID m_buffer = nullptr;
    uint8_t *m_data = nullptr;
    bool m_heap = false;
};
