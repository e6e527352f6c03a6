/*
 * Computes and caches an image's background mask through the engine's BVX_FillBGMask entry, with
 * the analysis' profile as input. getBGMask is the reader's entry: it returns the cached mask when
 * the two mask parameters match, otherwise it calls calcBGMask. calcBGMask fetches the unedited
 * image from the platform (or the kept copy of the original), builds the full-size mask with
 * calcFullLocked, then resamples it to the preview size. One mutex guards the masks, the recorded
 * parameters and the copy of the original, and every public method except resizeGreyMask takes it.
 */
#include "platform/precalc/bgmaskmanager.h"

#include "params/parametersbv.h"
#include "platform/pipeline/pipelinecontext.h"
#include "platform/precalc/precalcparams.h"

#include <QtDebug>

#include <algorithm>
#include <cstring>

// Both pointers are stored as given; the defaulted destructor never deletes them.
BGMaskManager::BGMaskManager(PipelineContext *platform, PrecalcParams *analysis)
    : m_platform(platform), m_analysis(analysis)
{
}

BGMaskManager::~BGMaskManager() = default;

// Compares with the parameters recorded by the last computation attempt, which are set before the
// engine runs; it does not check that a mask exists.
bool BGMaskManager::maskParamsAreCurrent(const ParametersBV *params) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return params && m_hasParams && params->bgm_iMaskParam1 == m_maskParam1 &&
           params->bgm_iMaskParam2 == m_maskParam2;
}

// The lock is released before calcBGMask because calcBGMask takes the same non-recursive mutex
// itself. calcBGMaskFull does not update m_preview, so a preview request on this fast path returns
// whatever m_preview holds.
std::shared_ptr<const BGMask> BGMaskManager::getBGMask(const ParametersBV *params, bool fullSize)
{
    if (!params)
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_hasParams && m_full && params->bgm_iMaskParam1 == m_maskParam1 &&
            params->bgm_iMaskParam2 == m_maskParam2)
            return fullSize ? m_full : m_preview;
    }
    if (!calcBGMask(params))
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    return fullSize ? m_full : m_preview;
}

// Each destination pixel takes the source pixel at floor(sourceSize x index / size). For example,
// a source 4 wide resampled to 3 gives x 0, 1, 2 → 0, 1, 2 (4/3 = 1.33 and 8/3 = 2.67). The
// std::min keeps rounding inside the source.
void BGMaskManager::resizeGreyMask(uint8_t *destination, const uint8_t *source, int width, int height,
                                   int sourceWidth, int sourceHeight)
{
    if (!destination || !source || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return;
    // Rows are exactly width bytes with no padding, so equal sizes copy in one block.
    if (width == sourceWidth && height == sourceHeight) {
        std::memcpy(destination, source, std::size_t(width) * std::size_t(height));
        return;
    }
    for (int y = 0; y < height; ++y) {
        const int sy = std::min(int(double(sourceHeight) * y / height), sourceHeight - 1);
        const uint8_t *in = source + std::size_t(sy) * std::size_t(sourceWidth);
        uint8_t *out = destination + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x)
            out[x] = in[std::min(int(double(sourceWidth) * x / width), sourceWidth - 1)];
    }
}

// Takes the lock for calcFullLocked. calcBGMask already holds the lock, so it calls calcFullLocked
// directly.
bool BGMaskManager::calcBGMaskFull(const ParametersBV *params, const uint8_t *pixels, int width, int height,
                                   int rowStride, bool is16, bool blueFirst, bool alpha)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return calcFullLocked(params, pixels, width, height, rowStride, is16, blueFirst, alpha);
}

// The caller must hold m_mutex. Bytes per pixel come from the flags: 16-bit with alpha gives 4 x 2
// = 8, and 8-bit without alpha gives 3.
bool BGMaskManager::calcFullLocked(const ParametersBV *params, const uint8_t *pixels, int width, int height,
                                   int rowStride, bool is16, bool blueFirst, bool alpha)
{
    if (!params || !pixels || width <= 0 || height <= 0 || !m_platform || !m_analysis)
        return false;
    const BVX_FillBGMask_t fill = m_platform->engineEntries().BVX_FillBGMask;
    if (!fill)
        return false;
    const int pixelBytes = (alpha ? 4 : 3) * (is16 ? 2 : 1);
    if (int64_t(rowStride) < int64_t(width) * pixelBytes)
        return false;
    std::vector<uint8_t> reduced;
    // Format 0 is only a placeholder; both branches below set the real format.
    BVXIMAGE image{width, height, rowStride, 0, const_cast<uint8_t *>(pixels)};
    try {
        // Each output sample is the high byte of the 16-bit sample, for example 0x1234 → 0x12.
        // When blueFirst is set, order reads sample 2 first, so blue-first input comes out red
        // first. Alpha is dropped.
        if (is16) {
            // The engine takes 8-bit masks input: red-first three samples from the high bytes.
            reduced.resize(std::size_t(width) * 3 * std::size_t(height));
            const int ri = blueFirst ? 2 : 0, bi = blueFirst ? 0 : 2;
            for (int y = 0; y < height; ++y) {
                const uint8_t *row = pixels + std::size_t(y) * std::size_t(rowStride);
                uint8_t *out = reduced.data() + std::size_t(y) * std::size_t(width) * 3;
                for (int x = 0; x < width; ++x) {
                    const uint8_t *px = row + std::size_t(x) * pixelBytes;
                    const int order[3] = {ri, 1, bi};
                    for (int c = 0; c < 3; ++c) {
                        uint16_t v;
                        std::memcpy(&v, px + 2 * order[c], 2);
                        out[3 * x + c] = uint8_t(v >> 8);
                    }
                }
            }
            image = BVXIMAGE{width, height, width * 3, BVX_PIXELFORMAT_RGB8, reduced.data()};
        } else {
            // 8-bit pixels go to the engine in place, with their stride and their own channel
            // order.
            image.format = bvxPixelFormat(false, blueFirst, alpha);
        }
        // The parameters are recorded before the engine runs, so they stay recorded when the fill
        // fails.
        m_hasParams = true;
        m_maskParam1 = params->bgm_iMaskParam1;
        m_maskParam2 = params->bgm_iMaskParam2;
        auto mask = std::make_shared<BGMask>();
        mask->width = width;
        mask->height = height;
        mask->pixels.assign(std::size_t(width) * std::size_t(height), 0);
        BVX_BGMASK_REQUEST request;
        std::memset(&request, 0, sizeof request);
        request.iVersion = 7;
        request.iMaskParam1 = params->bgm_iMaskParam1;
        request.iScale = 100;
        request.bFlagA = 1;
        request.bFlagB = 1;
        request.iMaskParam2 = params->bgm_iMaskParam2;
        request.iMode = 4;
        // Readers keep the old mask until they let it go.
        m_full.reset();
        // The engine writes width x height bytes into the zeroed mask. On a non-zero result m_full
        // stays null.
        if (fill(&image, m_platform->getBVX_Engine(), m_analysis->getBVXProfile(), mask->pixels.data(),
                 &request) != 0)
            return false;
        m_full = std::move(mask);
        return true;
    } catch (const std::bad_alloc &) {
        qWarning() << "No memory for the background mask of" << width << "x" << height;
        return false;
    }
}

bool BGMaskManager::calcBGMask(const ParametersBV *params)
{
    if (!params || !m_platform)
        return false;
    // The lock is held for the whole computation, including both GetImage calls.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Another reader may have computed the same mask while this one waited.
    if (m_hasParams && m_full && params->bgm_iMaskParam1 == m_maskParam1 &&
        params->bgm_iMaskParam2 == m_maskParam2)
        return true;
    m_hasParams = true;
    m_maskParam1 = params->bgm_iMaskParam1;
    m_maskParam2 = params->bgm_iMaskParam2;
    BVXImageTransfer full;
    std::memset(&full, 0, sizeof full);
    if (m_platform->GetImage(&full, true, true) != 0 || !full.data[0])
        return false;
    int fullWidth = 0, fullHeight = 0;
    m_platform->GetImageProperties(nullptr, nullptr, nullptr, &fullWidth, &fullHeight, nullptr, nullptr,
                                   nullptr, nullptr, nullptr);
    bool ok;
    // A full-size transfer as wide as the image's reported width holds the real pixels, so the
    // kept copy is no longer needed. Otherwise the holder has only reduced pixels, and the copy
    // from createCopyOfOriginal is used; without a copy the call fails.
    if (full.width == fullWidth) {
        m_original.clear();
        m_original.shrink_to_fit();
        ok = calcFullLocked(params, full.data[0], full.width, full.height, full.stride, full.is16Bit == 1,
                            full.isBGR, bvxHasAlpha(full));
    } else {
        if (m_original.empty())
            return false;
        // This transfer exists only so that bvxHasAlpha judges the copy's bytes per pixel. Bit
        // depth and channel order still come from the holder's image.
        BVXImageTransfer copy;
        std::memset(&copy, 0, sizeof copy);
        copy.is16Bit = full.is16Bit;
        copy.bytesPerPixel = m_originalBytesPerPixel;
        ok = calcFullLocked(params, m_original.data(), m_originalWidth, m_originalHeight, m_originalStride,
                            full.is16Bit == 1, full.isBGR, bvxHasAlpha(copy));
    }
    if (!ok)
        return false;
    BVXImageTransfer preview;
    std::memset(&preview, 0, sizeof preview);
    // Without a preview size, the full mask is dropped as well, so a successful call always leaves
    // both masks.
    if (m_platform->GetImage(&preview, true, false) != 0 || preview.width <= 0 || preview.height <= 0) {
        m_full.reset();
        return false;
    }
    auto small = std::make_shared<BGMask>();
    small->width = preview.width;
    small->height = preview.height;
    small->pixels.resize(std::size_t(preview.width) * std::size_t(preview.height));
    resizeGreyMask(small->pixels.data(), m_full->pixels.data(), preview.width, preview.height, m_full->width,
                   m_full->height);
    m_preview = std::move(small);
    return true;
}

bool BGMaskManager::createCopyOfOriginal(const uint8_t *pixels, int rowStride, int width, int height,
                                         int bytesPerPixel)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Cleared first, so a rejected or failed copy leaves no copy behind.
    m_original.clear();
    if (!pixels || width <= 0 || height <= 0 || bytesPerPixel <= 0 ||
        int64_t(rowStride) < int64_t(width) * bytesPerPixel)
        return false;
    try {
        // Copies rowStride x height bytes, padding included, so m_originalStride stays valid for
        // the copy.
        m_original.assign(pixels, pixels + std::size_t(rowStride) * std::size_t(height));
    } catch (const std::bad_alloc &) {
        return false;
    }
    m_originalWidth = width;
    m_originalHeight = height;
    m_originalStride = rowStride;
    m_originalBytesPerPixel = bytesPerPixel;
    return true;
}

void BGMaskManager::releaseCopyOfOriginal()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // clear alone keeps the capacity; shrink_to_fit gives it back.
    m_original.clear();
    m_original.shrink_to_fit();
}
