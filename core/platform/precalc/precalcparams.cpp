/*
 * Analyses one image before it is corrected and keeps what the corrections later read.
 * precalculateParams checks the size, records the options and the fingerprint, and resets only the
 * results whose detection is requested. It then runs, in order, the engine analysis (profile,
 * noise flags, faces scaled to the full image, cartoon descriptors), red-eye detection,
 * face-beautification set-up and the AI dynamic tables. The object owns the engine profile, the
 * two red-eye lists and the dynamic tables, and frees them through the platform's entries. The
 * const accessors report the stored results and leave them unchanged.
 */
#include "platform/precalc/precalcparams.h"

#include "environment/bvxaiengine.h"
#include "platform/pipeline/pipelinecontext.h"
#include "platform/precalc/enginecalls.h"
#include "platform/sfb/sfbglue.h"

#include <QtDebug>

#include <algorithm>
#include <bitset>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Largest input that the dynamic model is given after resizing (pixels per side).
constexpr int kMaxDynamicInput = 8192;

} // namespace

// Only the platform is stored; every other member starts from its default initializer, so a fresh
// object reports no profile, no noise, no red eyes and no dynamic tables.
PrecalcParams::PrecalcParams(PipelineContext *platform) : m_platform(platform) {}

PrecalcParams::~PrecalcParams()
{
    // Releases the profile first, then the red-eye lists. SFB_Free is given this object, as when a
    // new face-beautification analysis starts.
    releaseProfile();
    emptyRedEyeLists();
    SFB_Free(this);
}

// The profile is handed back only when the engine offers a release entry. The pointer is cleared
// in every case, so tintDetected then reports false and a second call releases nothing twice.
void PrecalcParams::releaseProfile()
{
    if (m_profile && m_platform && m_platform->engineEntries().BVX_ReleaseProfile)
        m_platform->engineEntries().BVX_ReleaseProfile(m_profile);
    m_profile = nullptr;
}

void PrecalcParams::emptyRedEyeLists()
{
    // The lists go back through the platform only after a detection has marked them valid; they
    // are then zeroed either way, so emptying twice is harmless.
    if (m_listsValid && m_platform) {
        m_platform->fnReListEmpty(&m_reLists[0]);
        m_platform->fnReListEmpty(&m_reLists[1]);
    }
    m_reLists[0] = tagRE_LIST{};
    m_reLists[1] = tagRE_LIST{};
    m_listsValid = false;
}

int PrecalcParams::precalculateParams(const BrivexQuentaImageTransfer *full,
                                      const BrivexQuentaImageTransfer *preview,
                                      const BrivexQuentaImageTransfer *sfbImage, int iso,
                                      const char *cameraModel, bool flashNotFired, FilterRecord *hostRecord,
                                      bool engineAnalysis, bool noiseDetection, bool redEyeDetection,
                                      bool faceBeautification, bool faceDetection, bool, bool blueFirst,
                                      int engineOption, const BVX_FACE *faces, int faceCount,
                                      const char *fingerprint, IBVXAIEngine *dynamicEngine)
{
    Q_UNUSED(sfbImage)
    // 1. Too small (or no image at all): nothing changes.
    if (!isUsableImage(full) || full->width < 32 || full->height < 32)
        return -1;
    const BVXEngineEntries &e = m_platform->engineEntries();

    // 2. Extreme aspect ratios get neither red-eye detection nor face beautification.
    const bool extreme = full->width / full->height > 20 || full->height / full->width > 20;
    if (extreme) {
        redEyeDetection = false;
        faceBeautification = false;
    }

    // 3. Options only accumulate.
    m_redEyeEnabled = m_redEyeEnabled || redEyeDetection;
    m_noiseEnabled = m_noiseEnabled || noiseDetection;
    m_sfbEnabled = m_sfbEnabled || faceBeautification;
    m_fdEnabled = m_fdEnabled || faceDetection;
    m_iso = iso;
    m_cameraModel = cameraModel ? cameraModel : "";
    m_flashNotFired = flashNotFired;
    m_hostRecord = hostRecord;
    m_imageWidth = full->width;
    m_imageHeight = full->height;
    // The fingerprint is taken before step 4, which compares the caller's text against it.
    calcImageFingerprint(full);

    // 4. Faces the caller knows are usable unless a host document may differ from them.
    const bool facesUsable = !hostRecord || compareToImageFingerprint(fingerprint);

    // 5. A new analysis starts from nothing.
    releaseProfile();
    m_noiseWidth = full->width;
    if (noiseDetection)
        m_noise0 = m_noise4 = false;
    if (redEyeDetection)
        m_redEyeFound = false;
    if (faceBeautification) {
        SFB_Free(this);
        m_engineFaces.clear();
    }

    // 6. Engine analysis.
    if ((engineOption > 0 || engineAnalysis) && e.BVX_Calc) {
        // For 16-bit buffers getBVFmt is always asked for the non-blue-first format, whatever
        // blueFirst says.
        BVXIMAGE engineImage{full->width, full->height, full->stride,
                             getBVFmt(full, full->is16Bit == 1 ? false : blueFirst), full->data};
        // The base feature mask; the noise and extreme-aspect bits are added only when requested.
        unsigned mask = 0x1081u;
        if (noiseDetection)
            mask |= BVX_FEATURE_NOISE;
        if (extreme)
            mask |= BVX_FEATURE_EXTREME_ASPECT;
        // Faces and cartoon data are dropped before the call, so a failed analysis leaves none of
        // either.
        m_engineFaces.clear();
        m_cartoon.reset();
        const std::string model = m_cameraModel; // NUL-terminated copy
        BVXENGINE engine = m_platform->getBVX_Engine();
        BVXPROFILE profile =
            e.BVX_Calc(&engineImage, nullptr, engine, mask, iso, model.c_str(), 0, 0, engineOption, engine);
        int errorCode = 0;
        // Even a failed profile may still supply the noise flags before it is released. m_profile
        // stays null after step 5. The engine's image error maps to -9, its memory error to -10
        // and anything else to -1.
        if (bvxProfileFailed(profile, &errorCode)) {
            if (profile && !(profile->status & BVX_STATUS_NO_NOISE) && noiseDetection &&
                e.BVX_IsNoiseDetected) {
                m_noise0 = e.BVX_IsNoiseDetected(profile, 0);
                m_noise4 = e.BVX_IsNoiseDetected(profile, 4);
            }
            // A failed analysis is never kept: corrections must not run on it.
            if (profile && e.BVX_ReleaseProfile)
                e.BVX_ReleaseProfile(profile);
            if (errorCode == BVX_ERROR_IMAGE)
                return -9;
            if (errorCode == BVX_ERROR_MEMORY)
                return -10;
            return -1;
        }
        // From here the profile belongs to this object until releaseProfile or the destructor.
        m_profile = profile;
        if (!(profile->status & BVX_STATUS_NO_NOISE) && noiseDetection && e.BVX_IsNoiseDetected) {
            m_noise0 = e.BVX_IsNoiseDetected(profile, 0);
            m_noise4 = e.BVX_IsNoiseDetected(profile, 4);
        }
        const int n = e.BVX_FAEFaceCount ? e.BVX_FAEFaceCount(profile) : 0;
        if (n >= 1 && e.BVX_EnumFAEFaceRect) {
            // The reservation is capped at 4096 records; the loop itself is bounded by the
            // engine's count.
            m_engineFaces.reserve(std::size_t(std::min(n, 4096)));
            const BVX_FAE_FACE *face = nullptr;
            // Never more records than the engine counted, whatever the enumeration yields.
            for (int i = 0; i < n && (face = e.BVX_EnumFAEFaceRect(profile, face)) != nullptr; ++i) {
                if (face->detectionWidth <= 0)
                    continue;
                // Coordinates are scaled from the detection width to the full width. For a
                // detection width of 512 and an image 4096 wide the scale is 8, so 100 becomes
                // 800. Each value is clamped to the int32 range before conversion.
                const double scale = double(full->width) / face->detectionWidth;
                BVX_FACE_FD fd;
                std::memset(&fd, 0, sizeof fd);
                for (int c = 0; c < 12; ++c) {
                    const double v = face->coords[c] * scale;
                    fd.coords[c] = int32_t(std::clamp(v, double(std::numeric_limits<int32_t>::min()),
                                                      double(std::numeric_limits<int32_t>::max())));
                }
                fd.score1Above50 = face->score1 > 50;
                fd.score2Above50 = face->score2 > 50;
                m_engineFaces.push_back(fd);
            }
        }
        if (e.BVX_GetCartoonDetectionDescriptors) {
            // A first call with null buffers asks for the count. Only exactly 90 descriptors are
            // fetched, and only a zero return keeps them; otherwise getCartoonDetection reports
            // its empty defaults.
            int count = 0;
            e.BVX_GetCartoonDetectionDescriptors(profile, nullptr, &count, nullptr, nullptr, nullptr,
                                                 nullptr);
            if (count == kCartoonDescriptors) {
                std::unique_ptr<float[]> descriptors(new float[kCartoonDescriptors]());
                float threshold = 0, value = 0;
                int monolith = 0, version = 0;
                if (e.BVX_GetCartoonDetectionDescriptors(profile, descriptors.get(), &count, &threshold,
                                                         &value, &monolith, &version) == 0) {
                    m_cartoon = std::move(descriptors);
                    m_cartoonThreshold = threshold;
                    m_cartoonValue = value;
                    m_cartoonMonolith = monolith;
                    m_cartoonVersion = version;
                }
            }
        }
    }

    // 7. Red eyes on the preview, in full-image coordinates and in its own.
    if (redEyeDetection && !flashNotFired) {
        // Detection runs on the preview when it is a usable buffer, else on the full image.
        const BrivexQuentaImageTransfer *small = isUsableImage(preview) ? preview : full;
        emptyRedEyeLists();
        _RE_IMAGE fullRe = reImageOf(full, blueFirst);
        _RE_IMAGE previewRe = reImageOf(small, blueFirst);
        // The first pass gives the full size as the second size and fills list 0, in full-image
        // coordinates. The second pass gives the preview's own size and fills list 1.
        previewRe.width2 = full->width;
        previewRe.height2 = full->height;
        _RE_EXTRA_INFO extra;
        std::memset(&extra, 0, sizeof extra);
        extra.size = int32_t(sizeof extra);
        extra.fullImage = &fullRe;
        // Marked valid before detecting, so lists the library filled are always emptied through
        // the platform later.
        m_listsValid = true;
        // The copies share the caller's pixel memory, so the exchange changes the real pixels and
        // the second exchange restores them. A preview that is the full image is exchanged only
        // once, because a second exchange would undo the first.
        BrivexQuentaImageTransfer swapFull = *full, swapPreview = *small;
        swapRBinBGRA16(&swapFull, blueFirst);
        if (small != full)
            swapRBinBGRA16(&swapPreview, blueFirst);
        m_platform->fnReDetectAutoEx(&previewRe, &extra, nullptr, nullptr, nullptr, RE_DETECT_FLAGS,
                                     &m_reLists[0]);
        previewRe.width2 = small->width;
        previewRe.height2 = small->height;
        const int second = m_platform->fnReDetectAutoEx(&previewRe, &extra, nullptr, nullptr, nullptr,
                                                        RE_DETECT_FLAGS, &m_reLists[1]);
        m_previewWidth = small->width;
        swapRBinBGRA16(&swapFull, blueFirst);
        if (small != full)
            swapRBinBGRA16(&swapPreview, blueFirst);
        // Only the result of the second pass sets the red-eye flag.
        if (second == 0)
            m_redEyeFound = true;
    }

    // 8. Face beautification.
    if (faceBeautification)
        SFB_InitAnalyze(full, sfbImage, true, blueFirst, faceDetection, this, facesUsable ? faces : nullptr,
                        facesUsable ? faceCount : 0);

    // 9. AI dynamic correction.
    if (dynamicEngine) {
        // The engine stays remembered even if the tables then fail; dynamicEngine() returns it
        // either way.
        m_dynamicEngine = dynamicEngine;
        precalcDynamic(full, blueFirst);
    }
    // 0 even when red-eye, face-beautification or dynamic steps found nothing or failed.
    return 0;
}

// Samples an 8 x 8 grid spaced height/9 rows and width/9 pixels apart and averages the first three
// samples of each point. A 16-bit sum is divided by 768 onto the 8-bit scale, so 3 x 65535 gives
// 255. Each bit is set when a point is brighter than the one scanned before it; the first point is
// compared with 0. The format gives 8 hex digits each for width and height and a 16-character
// space-padded word, 32 characters in all. An unusable image yields size 0 and word 0; an image
// under 9 pixels on a side yields its size and word 0.
std::string PrecalcParams::fingerprintOf(const BrivexQuentaImageTransfer *image)
{
    uint64_t word = 0;
    int width = 0, height = 0;
    if (image && image->data && image->width > 0 && image->height > 0 && image->bytesPerPixel > 0) {
        width = image->width;
        height = image->height;
        const int rs = height / 9, cs = width / 9;
        const bool is16 = image->is16Bit == 1;
        const int sampleBytes = is16 ? 2 : 1;
        if (rs > 0 && cs > 0 && image->bytesPerPixel >= 3 * sampleBytes) {
            int previous = 0;
            for (int r = 0; r < 8; ++r) {
                const uint8_t *row = image->data + std::size_t(r) * rs * std::size_t(image->stride);
                for (int c = 0; c < 8; ++c) {
                    const uint8_t *px = row + std::size_t(c) * cs * std::size_t(image->bytesPerPixel);
                    int value;
                    if (is16) {
                        uint16_t s[3];
                        std::memcpy(s, px, sizeof s);
                        value = (int(s[0]) + s[1] + s[2]) / 768;
                    } else {
                        value = (int(px[0]) + px[1] + px[2]) / 3;
                    }
                    word = (word << 1) | (value > previous ? 1u : 0u);
                    previous = value;
                }
            }
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, "%08x%08x%16" PRIx64, unsigned(width), unsigned(height), word);
    return text;
}

void PrecalcParams::calcImageFingerprint(const BrivexQuentaImageTransfer *image)
{
    m_fingerprint = fingerprintOf(image);
}

bool PrecalcParams::compareToImageFingerprint(const char *text) const
{
    if (!text || std::strlen(text) != 32)
        return false;
    // Splits the text into three fixed fields. Width and height must be hex throughout, and the
    // word field may start with the padding spaces but must not be only spaces.
    auto parse = [](const char *t, unsigned *w, unsigned *h, unsigned long long *word) {
        char wText[9] = {}, hText[9] = {}, rest[17] = {};
        std::memcpy(wText, t, 8);
        std::memcpy(hText, t + 8, 8);
        std::memcpy(rest, t + 16, 16);
        char *end = nullptr;
        *w = unsigned(std::strtoul(wText, &end, 16));
        if (*end)
            return false;
        *h = unsigned(std::strtoul(hText, &end, 16));
        if (*end)
            return false;
        const char *start = rest;
        while (*start == ' ')
            ++start;
        if (!*start)
            return false;
        *word = std::strtoull(start, &end, 16);
        return *end == '\0';
    };
    unsigned w1, h1, w2, h2;
    unsigned long long a, b;
    // The stored fingerprint is parsed the same way, so both texts must be well-formed
    // 32-character texts.
    if (!parse(text, &w1, &h1, &a) || m_fingerprint.size() != 32 ||
        !parse(m_fingerprint.c_str(), &w2, &h2, &b))
        return false;
    // The same size and at most two differing bits: 0b1011 against 0b0001 differ in two bits and
    // match.
    return w1 == w2 && h1 == h2 && std::bitset<64>(a ^ b).count() <= 2;
}

void PrecalcParams::freeDynamic()
{
    // Null tables are how callers see that no dynamic correction is available.
    m_dynamicGlobal.reset();
    m_dynamicGrid.reset();
    m_dynamicWeights.reset();
}

void PrecalcParams::precalcDynamic(const BrivexQuentaImageTransfer *image, bool blueFirst)
{
    // These early returns keep whatever tables an earlier run left.
    if (!m_dynamicEngine || !isUsableImage(image))
        return;
    const BVXAIModelInfo info = m_dynamicEngine->info(0);
    if (info.kind != BVXAI_KIND_DYNAMIC)
        return;
    // Allocated zeroed on first use and reused; each run overwrites them.
    if (!m_dynamicGlobal) {
        m_dynamicGlobal.reset(new int32_t[kDynamicValues]());
        m_dynamicGrid.reset(new int32_t[256 * kDynamicValues]());
        m_dynamicWeights.reset(new uint8_t[BVXAI_OUT3_SIZE]());
    }
    const bool hasAlphaSample = bvxHasAlpha(*image);
    const bool is16 = image->is16Bit == 1;
    const uint8_t *pixels = image->data;
    int width = image->width, height = image->height, stride = image->stride;
    std::vector<uint8_t> resized;
    if (info.resize) {
        const BVX_Resize_t resize = m_platform->engineEntries().BVX_Resize;
        const int s = info.inputSize;
        int64_t w = s, h = s;
        // A non-square input keeps the aspect with the short side at inputSize. With 512, an image
        // of 4000 x 3000 gives 682 x 512 and one of 3000 x 4000 gives 512 x 682.
        if (!info.squareInput) {
            const double aspect = double(image->width) / image->height;
            if (aspect > 1)
                w = int64_t(aspect * s);
            else
                h = int64_t(s / aspect);
        }
        const int64_t rowBytes = w * image->bytesPerPixel;
        // A missing resize entry, a non-positive size or a side over 8192 discards the tables
        // rather than running on the full image.
        if (!resize || s <= 0 || w < 1 || h < 1 || w > kMaxDynamicInput || h > kMaxDynamicInput) {
            freeDynamic();
            return;
        }
        try {
            // rowBytes keeps the source's bytes per pixel, so the resized buffer has the same
            // pixel format.
            resized.resize(std::size_t(rowBytes * h));
        } catch (const std::bad_alloc &) {
            freeDynamic();
            return;
        }
        const int format = bvxPixelFormat(*image, blueFirst);
        BVXIMAGE source{image->width, image->height, image->stride, format, image->data};
        BVXIMAGE destination{int32_t(w), int32_t(h), int32_t(rowBytes), format, resized.data()};
        if (resize(&source, &destination) != 0) {
            freeDynamic();
            return;
        }
        pixels = resized.data();
        width = int(w);
        height = int(h);
        stride = int(rowBytes);
    }
    const BVXAIResult result =
        m_dynamicEngine->run(pixels, width, height, stride, is16, blueFirst, hasAlphaSample,
                             m_dynamicGlobal.get(), m_dynamicGrid.get(), m_dynamicWeights.get());
    if (!result.valid) {
        freeDynamic();
        return;
    }
    // deshuffle reads its source while writing its destination, so each 54-value record is first
    // copied to scratch; reordering in place would read already-overwritten values. The global
    // record and all 256 grid records are reordered.
    int32_t scratch[kDynamicValues];
    std::memcpy(scratch, m_dynamicGlobal.get(), sizeof scratch);
    deshuffle(scratch, m_dynamicGlobal.get());
    for (int i = 0; i < 256; ++i) {
        int32_t *record = m_dynamicGrid.get() + std::size_t(i) * kDynamicValues;
        std::memcpy(scratch, record, sizeof scratch);
        deshuffle(scratch, record);
    }
}

bool PrecalcParams::noiseDetected(int level) const
{
    // Level 5 reads the engine's level-4 flag; every other level reads level 0.
    return level == 5 ? m_noise4 : m_noise0;
}

bool PrecalcParams::noiseDetectedForPreset(int preset) const
{
    // Presets 3 and 4 read the level-4 flag; all others read level 0.
    return preset == 3 || preset == 4 ? m_noise4 : m_noise0;
}

bool PrecalcParams::tintDetected(int mode) const
{
    // No profile, or no tint entry, means no tint.
    if (!m_profile || !m_platform->engineEntries().BVX_AbnormalTintDetected)
        return false;
    return m_platform->engineEntries().BVX_AbnormalTintDetected(m_profile, mode);
}

tagRE_LIST *PrecalcParams::getReList(int)
{
    // The width is ignored; the list is always the one in full-image coordinates.
    return &m_reLists[0];
}

FilterRecord *PrecalcParams::getFilterRecord() const
{
    // The host record is exposed only while the platform uses host memory.
    return m_platform && m_platform->getUsePSMM() ? m_hostRecord : nullptr;
}

void PrecalcParams::getCartoonDetection(float *descriptors, float *threshold, float *value, int *version,
                                        bool *detected, bool *monolith) const
{
    // With a null descriptor buffer nothing at all is written, not even the other outputs.
    if (!descriptors)
        return;
    if (m_cartoon) {
        std::memcpy(descriptors, m_cartoon.get(), kCartoonDescriptors * sizeof(float));
        if (threshold)
            *threshold = m_cartoonThreshold;
        if (value)
            *value = m_cartoonValue;
        if (version)
            *version = m_cartoonVersion;
        if (detected)
            *detected = m_cartoonValue > m_cartoonThreshold;
        if (monolith)
            *monolith = m_cartoonMonolith == 1;
        return;
    }
    // Without stored descriptors every output is zero, but detected and monolith are reported
    // true.
    std::memset(descriptors, 0, kCartoonDescriptors * sizeof(float));
    if (threshold)
        *threshold = 0;
    if (value)
        *value = 0;
    if (version)
        *version = 0;
    if (detected)
        *detected = true;
    if (monolith)
        *monolith = true;
}

void PrecalcParams::destroyFullYUV()
{
    // Only the full-image YUV copy is freed; the other face-beautification state stays.
    SFB_FreeFullYUV(this);
}
