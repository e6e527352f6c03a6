#pragma once

// The background mask of an image: computed by the engine at full size from the analysis'
// profile, resampled to the preview size, and recomputed only when its two parameters change.
// Preview and full-size corrections share one manager: it computes under a lock and hands out
// shared references, so a recomputation never frees a mask that a reader holds.

#include "params/bvxparams.h"
#include "params/bvxrecords.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class PipelineContext;
class ParametersBV;
class PrecalcParams;

// A grey mask: one byte per pixel, rows of width bytes.
struct BGMask
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

class BGMaskManager
{
public:
    BGMaskManager(PipelineContext *platform, PrecalcParams *analysis);
    ~BGMaskManager();
    BGMaskManager(const BGMaskManager &) = delete;
    BGMaskManager &operator=(const BGMaskManager &) = delete;

    // The full-size or preview mask for the parameters; computed when they differ from those of
    // the current mask. Null when it cannot be computed.
    std::shared_ptr<const BGMask> getBGMask(const ParametersBV *params, bool fullSize);
    bool maskParamsAreCurrent(const ParametersBV *params) const;
    // Computes both masks from the holder's unedited images.
    bool calcBGMask(const ParametersBV *params);
    // Computes the full-size mask from the given pixels (bytes per pixel from 16-bit and alpha).
    bool calcBGMaskFull(const ParametersBV *params, const uint8_t *pixels, int width, int height,
                        int rowStride, bool is16, bool blueFirst, bool alpha);
    // Nearest-neighbour resampling of a grey mask.
    static void resizeGreyMask(uint8_t *destination, const uint8_t *source, int width, int height,
                               int sourceWidth, int sourceHeight);
    // Keeps a copy of the unedited full-size pixels, for when the holder keeps only a preview.
    bool createCopyOfOriginal(const uint8_t *pixels, int rowStride, int width, int height, int bytesPerPixel);
    void releaseCopyOfOriginal();

private:
    bool calcFullLocked(const ParametersBV *params, const uint8_t *pixels, int width, int height,
                        int rowStride, bool is16, bool blueFirst, bool alpha);

    PipelineContext *m_platform;
    PrecalcParams *m_analysis;
    mutable std::mutex m_mutex;
    std::shared_ptr<const BGMask> m_full;
    std::shared_ptr<const BGMask> m_preview;
    bool m_hasParams = false;
    int32_t m_maskParam1 = 0;
    int32_t m_maskParam2 = 0;
    std::vector<uint8_t> m_original;
    int m_originalWidth = 0;
    int m_originalHeight = 0;
    int m_originalStride = 0;
    int m_originalBytesPerPixel = 0;
};
