/*
 * Develops raw camera files through a LibRaw library reached only by symbols looked up in a loaded
 * handle, and hands the results to the platform as image transfers. initWithFile must come first:
 * it drops the previous file's state, opens the file and records camera and lens text.
 * deliverImage then either extracts the embedded thumbnail or develops the raw data, copies the
 * pixels into the caller's transfer and corrects them with the record's embedded parameters. The
 * last development and its settings (m_image, m_last) are kept, so a request with the same
 * exposure, gamma and output depth copies them again without developing; releaseImages and
 * closeData undo that state.
 */
#include "platform/raw/bvxrawengine.h"

#include "environment/fileutils.h"
#include "params/parametersbv.h"
#include "platform/bvxplatformimpl.h"
#include "platform/io/imagecodecs.h"
#include "platform/pipeline/correctionpipeline.h"
#include "platform/precalc/precalcparams.h"
#include "platform/support/rowbands.h"

#include <libraw/libraw.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QImage>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Accepted exposure factors, bounds included: 0.25 and 8 pass, 0.2 or 10 fail. Callers switch
// exposure off for a nonzero factor outside this range.
bool exposureInRange(float f)
{
    return f >= 0.25f && f <= 8.0f;
}

// The settings a development uses: the record's, or the defaults with its output bits.
struct Effective
{
    bool exposure;
    float fExposure;
    int gamma;
    int outputBits;
};

// With bUseRawParams false the record's own values are ignored: exposure off, factor 0, gamma mode
// 1, keeping only the output bits. Otherwise exposure counts as on only with the flag set and the
// factor in range, e.g. flag on with factor 10 gives exposure off.
Effective effectiveSettings(const BVXRAWParams &r)
{
    if (!r.bUseRawParams)
        return {false, 0, 1, r.iOutputBits};
    return {r.bExposure && exposureInRange(r.fExposure), r.fExposure, r.iGammaMode, r.iOutputBits};
}

libraw_processed_image_t *processed(void *p)
{
    return static_cast<libraw_processed_image_t *>(p);
}

// Writes the text, or an empty string for null text, truncated to capacity-1 bytes and
// zero-terminated; a null buffer or zero capacity writes nothing.
void copyText(char *buffer, size_t capacity, const char *text)
{
    if (!buffer || capacity == 0)
        return;
    std::snprintf(buffer, capacity, "%s", text ? text : "");
}

// Corrects a development in place with a raw record's embedded parameters: one layer with its
// LUTs from the platform's library and a new, unanalysed analysis of the platform, so the steps
// that need an engine analysis (the engine's core pass, red eye) do nothing here.
void correctDevelopment(const BVXImageTransfer &image, const BVXParams &embedded, BVXPlatformImpl *platform)
{
    // Without a platform or pixels the development stays as LibRaw made it.
    if (!platform || !image.data[0])
        return;
    ParametersBVStack stack(1);
    stack.layers[0].FromBVXParams(&embedded);
    // The layer's LUTs are filled from the platform's library only when it has one; otherwise this
    // step is skipped.
    if (LutLibrary *luts = platform->lutLibrary())
        luts->fillLutContextsInParams(&stack);
    PrecalcParams analysis(platform);
    // The transfer's first plane pointer addresses the interleaved pixels, so the buffer is
    // corrected in place.
    const BrivexQuentaImageTransfer t{image.is16Bit, image.width,         image.height,
                                      image.stride,  image.bytesPerPixel, image.data[0]};
    applyCorrectionToBuffer(t, nullptr, &stack.layers[0], &analysis, nullptr, -1, "", nullptr, 0, 10, nullptr,
                            nullptr);
}

} // namespace

// m_last starts at the defaults; since no image exists yet, the first full deliverImage develops
// anyway.
BVXRawEngine::BVXRawEngine(int type, void *libraryHandle) : m_type(type), m_lib(libraryHandle)
{
    setToDefault(&m_last);
}

BVXRawEngine::~BVXRawEngine()
{
    // Processed images go through the library's clear routine and the data handle through
    // libraw_close, both looked up by name; m_path came from strdup, hence std::free.
    releaseImages();
    closeData();
    destroyLenseInfo();
    std::free(m_path);
}

void *BVXRawEngine::entry(const char *name) const
{
    // Null when no library handle was given or the symbol is absent; every caller checks the
    // result before calling it.
    return m_lib ? dlsym(m_lib, name) : nullptr;
}

void BVXRawEngine::releaseImages()
{
    // Both cached results are freed only when the clear routine resolves, but the pointers are
    // nulled either way.
    auto clear = reinterpret_cast<decltype(&libraw_dcraw_clear_mem)>(entry("libraw_dcraw_clear_mem"));
    if (m_image && clear)
        clear(processed(m_image));
    if (m_thumb && clear)
        clear(processed(m_thumb));
    m_image = nullptr;
    m_thumb = nullptr;
}

void BVXRawEngine::closeData()
{
    if (!m_data)
        return;
    if (auto close = reinterpret_cast<decltype(&libraw_close)>(entry("libraw_close")))
        close(static_cast<libraw_data_t *>(m_data));
    m_data = nullptr;
    m_unpacked = false;
}

void BVXRawEngine::destroyLenseInfo()
{
    delete m_camera;
    m_camera = nullptr;
}

void BVXRawEngine::setToDefault(BVXRAWParams *r)
{
    if (!r)
        return;
    // Every field not set below is zero, including the exposure and white balance switches and the
    // output bits.
    std::memset(static_cast<void *>(r), 0, sizeof *r);
    r->bUseRawParams = true;
    r->bRawOption = true;
    r->iRawValueB = 25;
    r->dRawValueD = 0.25;
    r->iRawValueF = 3;
    r->iGammaMode = 1;
    r->iWhiteBalanceTemperature = 6500;
}

void BVXRawEngine::applyFlagsToParams(BVXRAWParams *target, BVXRAWParams *source) const
{
    if (!target || !source)
        return;
    // With the record's settings off, the target becomes the defaults, keeping only the source's
    // output bits.
    if (!source->bUseRawParams) {
        const int bits = source->iOutputBits;
        setToDefault(target);
        target->iOutputBits = bits;
        return;
    }
    // For LibRaw a nonzero factor outside 0.25..8 switches exposure off in the source record too,
    // so the caller sees that change.
    if (m_type == BVXRAWENGINE_LIBRAW && source->fExposure != 0 && !exposureInRange(source->fExposure))
        source->bExposure = false;
    *target = *source;
    // Values whose switch is off are zeroed in the copy, e.g. bExposure false with fExposure 2
    // gives fExposure 0.
    if (!target->bExposure)
        target->fExposure = 0;
    if (!target->bRawSwitchA)
        target->iRawValueA = 0;
    if (!target->bRawSwitchC)
        target->dRawValueC = 0;
    if (!target->bWhiteBalance)
        target->iWhiteBalanceMode = 0;
}

bool BVXRawEngine::initWithFile(const char *path)
{
    // The path is stored and the defaults restored before any check, so even a refused file
    // replaces the previous path.
    std::free(m_path);
    m_path = path ? strdup(path) : nullptr;
    setToDefault(&m_last);
    std::printf("BVXRawEngine::initWithFile:\n%s\n", path ? path : "");
    std::fflush(stdout);
    // A new file starts from nothing: the previous file's images and data handle go.
    releaseImages();
    closeData();
    destroyLenseInfo();
    // Other engine types, a missing library, a null path or one longer than kMaxPathBytes are
    // refused after the reset, leaving no open file.
    if (m_type != BVXRAWENGINE_LIBRAW || !m_lib || !path || std::strlen(path) > kMaxPathBytes)
        return false;
    auto init = reinterpret_cast<decltype(&libraw_init)>(entry("libraw_init"));
    auto open = reinterpret_cast<decltype(&libraw_open_file)>(entry("libraw_open_file"));
    // LibRaw opens the path itself with an ordinary blocking open: it is given our descriptor of the
    // file instead, opened without blocking and checked to be a regular file, so a FIFO, a device or
    // a directory named like a raw file is refused at once.
    QString refusal;
    const int fd = FileUtils::openRegularFd(QString::fromUtf8(path), -1, &refusal);
    if (fd < 0) {
        std::printf("libraw_open_file FAILS: %s\n", refusal.toUtf8().constData());
        std::fflush(stdout);
        return false;
    }
    char byDescriptor[64];
    // The descriptor's /proc entry names the very file that was checked.
    std::snprintf(byDescriptor, sizeof byDescriptor, "/proc/self/fd/%d", fd);
    libraw_data_t *data = init ? init(0) : nullptr;
    if (!data) {
        ::close(fd);
        return false;
    }
    m_data = data;
    // Without /proc the checked path itself is given (a file swapped in since is the only risk).
    struct stat viaProc;
    const char *openPath = ::stat(byDescriptor, &viaProc) == 0 ? byDescriptor : path;
    // LibRaw opens its own descriptor through this path, so ours is closed right after, whatever
    // the outcome.
    const int opened = open ? open(data, openPath) : -1;
    ::close(fd);
    if (opened != 0) {
        std::printf("libraw_open_file FAILS\n");
        std::fflush(stdout);
        // A failed open closes the data handle, so later calls see no file.
        closeData();
        return false;
    }
    std::printf("libraw_open_file OK\n");
    std::fflush(stdout);
    auto lensinfo = reinterpret_cast<decltype(&libraw_get_lensinfo)>(entry("libraw_get_lensinfo"));
    auto iparams = reinterpret_cast<decltype(&libraw_get_iparams)>(entry("libraw_get_iparams"));
    auto imgother = reinterpret_cast<decltype(&libraw_get_imgother)>(entry("libraw_get_imgother"));
    // Camera and lens text is kept only when all three getters resolve and return data; otherwise
    // m_camera stays null, yet the file still counts as opened.
    if (lensinfo && iparams && imgother) {
        const libraw_lensinfo_t *lens = lensinfo(data);
        const libraw_iparams_t *ip = iparams(data);
        const libraw_imgother_t *other = imgother(data);
        if (lens && ip && other) {
            m_camera = new CameraInfo();
            copyText(m_camera->make, sizeof m_camera->make, ip->make);
            copyText(m_camera->model, sizeof m_camera->model, ip->model);
            copyText(m_camera->lens, sizeof m_camera->lens, lens->makernotes.Lens);
            m_camera->focalLength = other->focal_len;
        }
    }
    return true;
}

// Width of the developed image when one exists, else LibRaw's iwidth for the open file; 0 for
// other engine types or without data.
int BVXRawEngine::imageFinalW() const
{
    if (m_type != BVXRAWENGINE_LIBRAW)
        return 0;
    if (m_image)
        return processed(m_image)->width;
    auto f = reinterpret_cast<decltype(&libraw_get_iwidth)>(entry("libraw_get_iwidth"));
    return f && m_data ? f(static_cast<libraw_data_t *>(m_data)) : 0;
}

int BVXRawEngine::imageFinalH() const
{
    if (m_type != BVXRAWENGINE_LIBRAW)
        return 0;
    if (m_image)
        return processed(m_image)->height;
    auto f = reinterpret_cast<decltype(&libraw_get_iheight)>(entry("libraw_get_iheight"));
    return f && m_data ? f(static_cast<libraw_data_t *>(m_data)) : 0;
}

// LibRaw's raw width of the open file, 0 without data or the symbol; unlike imageFinalW it does
// not check the engine type.
int BVXRawEngine::imageW() const
{
    auto f = reinterpret_cast<decltype(&libraw_get_raw_width)>(entry("libraw_get_raw_width"));
    return f && m_data ? f(static_cast<libraw_data_t *>(m_data)) : 0;
}

int BVXRawEngine::imageH() const
{
    auto f = reinterpret_cast<decltype(&libraw_get_raw_height)>(entry("libraw_get_raw_height"));
    return f && m_data ? f(static_cast<libraw_data_t *>(m_data)) : 0;
}

bool BVXRawEngine::getCameraModelString(char *buffer, size_t capacity) const
{
    if (!m_camera || !buffer || capacity == 0)
        return false;
    std::snprintf(buffer, capacity, "%s %s", m_camera->make, m_camera->model);
    return true;
}

bool BVXRawEngine::getRawProperties(char *cameraBuffer, size_t cameraCapacity, char *lensBuffer,
                                    size_t lensCapacity) const
{
    // Succeeds for any opened LibRaw file; without camera information both buffers receive empty
    // strings.
    if (m_type != BVXRAWENGINE_LIBRAW || !m_data)
        return false;
    if (cameraBuffer && cameraCapacity > 0) {
        if (m_camera)
            std::snprintf(cameraBuffer, cameraCapacity, "%s %s", m_camera->make, m_camera->model);
        else
            cameraBuffer[0] = 0;
    }
    copyText(lensBuffer, lensCapacity, m_camera ? m_camera->lens : "");
    return true;
}

bool BVXRawEngine::needsRawConversion(const BVXRAWParams *record) const
{
    // No development yet, another engine type or a null record always asks for one.
    if (m_type != BVXRAWENGINE_LIBRAW || !m_image || !record)
        return true;
    // The same settings as effectiveSettings but without the exposure range check, compared with
    // the last development's; the factor matters only while exposure is on, since m_last stores 0
    // otherwise.
    const Effective now = record->bUseRawParams ? Effective{record->bExposure, record->fExposure,
                                                            record->iGammaMode, record->iOutputBits}
                                                : Effective{false, 0, 1, record->iOutputBits};
    if (now.exposure != m_last.bExposure)
        return true;
    if (now.exposure && now.fExposure != m_last.fExposure)
        return true;
    return now.outputBits != m_last.iOutputBits || now.gamma != m_last.iGammaMode;
}

int BVXRawEngine::thumbnailOrientation() const
{
    // Maps LibRaw's flip code to the returned orientation value: 3 stays 3, 5 becomes 8, 6 stays
    // 6; any other code, or no file, gives 1.
    if (!m_data)
        return 1;
    switch (static_cast<libraw_data_t *>(m_data)->sizes.flip) {
    case 3:
        return 3;
    case 5:
        return 8;
    case 6:
        return 6;
    default:
        return 1;
    }
}

bool BVXRawEngine::fillTransfer(int width, int height, int bits, const unsigned char *pixels, size_t size,
                                BVXImageTransfer *transfer, bool rgba) const
{
    // Only 8-bit input is widened: with rgba, 3 bytes a pixel become 4 with alpha 255; 16-bit
    // input keeps 6 bytes a pixel even with rgba.
    const bool sixteen = bits == 16;
    const bool widen = rgba && !sixteen;
    const size_t sourceBpp = sixteen ? 6 : 3, bpp = widen ? 4 : sourceBpp;
    // E.g. width 4000, 8-bit, rgba: source stride 12000, target stride 16000, and 3000 rows need
    // 48,000,000 bytes.
    const size_t sourceStride = size_t(width) * sourceBpp, stride = size_t(width) * bpp;
    // The stride and the whole size must fit in an int, and the source must hold at least
    // width*sourceBpp*height bytes.
    if (width <= 0 || height <= 0 || stride > size_t(INT_MAX) || size_t(height) > size_t(INT_MAX) / stride ||
        size < sourceStride * size_t(height))
        return false;
    const size_t needed = stride * size_t(height);
    // The existing buffer is reused when its stride*height covers the need.
    const size_t have = transfer->data[0] && transfer->stride > 0 && transfer->height > 0
                            ? size_t(transfer->stride) * size_t(transfer->height)
                            : 0;
    unsigned char *buffer = transfer->data[0];
    // The old buffer is freed only once a new one exists, so a failed allocation leaves the
    // transfer untouched.
    if (!buffer || have < needed) {
        buffer = ImageCodecs::allocPixels(needed);
        if (!buffer)
            return false;
        std::free(transfer->data[0]);
    }
    if (widen) {
        // Rows are split into bands run by rowbands; each band writes only its own rows, so bands
        // never overlap.
        const int bands = rowbands::bandCount(height);
        rowbands::run(bands, [&](int band) {
            for (int y = rowbands::firstRow(height, band, bands),
                     end = rowbands::firstRow(height, band + 1, bands);
                 y < end; ++y) {
                const unsigned char *s = pixels + size_t(y) * sourceStride;
                unsigned char *d = buffer + size_t(y) * stride;
                for (int x = 0; x < width; ++x, s += 3, d += 4) {
                    d[0] = s[0];
                    d[1] = s[1];
                    d[2] = s[2];
                    d[3] = 255;
                }
            }
        });
    } else {
        // Without widening both strides are equal, so needed equals the source size already
        // checked above.
        std::memcpy(buffer, pixels, needed);
    }
    transfer->is16Bit = sixteen ? 1 : 0;
    transfer->width = width;
    transfer->height = height;
    transfer->stride = int(stride);
    transfer->bytesPerPixel = int(bpp);
    transfer->hasAlpha = widen;
    transfer->isBGR = false;
    const size_t sample = sixteen ? 2 : 1;
    // data[1] and data[2] point at the second and third sample of the first pixel in the same
    // interleaved buffer: 1 and 2 bytes after data[0], or 2 and 4 for 16-bit.
    transfer->data[0] = buffer;
    transfer->data[1] = buffer + sample;
    transfer->data[2] = buffer + 2 * sample;
    return true;
}

// kind 1 or 2 develops the raw data; any other kind takes the embedded thumbnail.
bool BVXRawEngine::deliverImage(int kind, int thumbnailLimit, BVXImageTransfer *transfer,
                                BVXRAWParams *record, BVXPlatformImpl *platform, bool rgba)
{
    if (m_type != BVXRAWENGINE_LIBRAW || !m_data || !transfer || !record)
        return false;
    auto *data = static_cast<libraw_data_t *>(m_data);
    auto clear = reinterpret_cast<decltype(&libraw_dcraw_clear_mem)>(entry("libraw_dcraw_clear_mem"));
    // A nonzero factor out of range switches exposure off in the caller's record, for either kind.
    if (record->bUseRawParams && record->fExposure != 0 && !exposureInRange(record->fExposure))
        record->bExposure = false;
    const Effective eff = effectiveSettings(*record);

    if (kind != 1 && kind != 2) {
        auto unpackThumb = reinterpret_cast<decltype(&libraw_unpack_thumb)>(entry("libraw_unpack_thumb"));
        auto makeThumb =
            reinterpret_cast<decltype(&libraw_dcraw_make_mem_thumb)>(entry("libraw_dcraw_make_mem_thumb"));
        if (!unpackThumb || !makeThumb || !clear)
            return false;
        // LibRaw 0.20 knows one thumbnail; it qualifies when both sides are below the limit.
        const int tw = data->thumbnail.twidth, th = data->thumbnail.theight;
        // E.g. with limit 1024, a 1023x682 thumbnail qualifies and 1024x683 does not.
        if (tw <= 0 || th <= 0 || tw >= thumbnailLimit || th >= thumbnailLimit)
            return false;
        // A thumbnail extracted once is kept until releaseImages, so later calls only decode it.
        if (!m_thumb) {
            if (unpackThumb(data) != LIBRAW_SUCCESS)
                return false;
            int err = 0;
            libraw_processed_image_t *thumb = makeThumb(data, &err);
            m_thumb = thumb;
            if (!m_thumb || err != LIBRAW_SUCCESS) {
                if (m_thumb)
                    clear(processed(m_thumb));
                m_thumb = nullptr;
                return false;
            }
        }
        QImage rgb;
        if (processed(m_thumb)->type == LIBRAW_IMAGE_JPEG) {
            const QByteArray bytes = QByteArray::fromRawData(
                reinterpret_cast<const char *>(processed(m_thumb)->data), int(processed(m_thumb)->data_size));
            int components = 0;
            rgb = ImageCodecs::decodeJpegTurbo(bytes, nullptr, &components);
            // When the turbo decoder fails on an image it did not report as three-component or
            // unknown, e.g. grayscale or four-component, Qt's decoder is tried.
            if (rgb.isNull() && components != 3 && components != 0)
                rgb = QImage::fromData(bytes, "JPEG");
        } else if (processed(m_thumb)->type == LIBRAW_IMAGE_BITMAP && processed(m_thumb)->bits == 8 &&
                   (processed(m_thumb)->colors == 3 || processed(m_thumb)->colors == 1)) {
            const size_t needed =
                size_t(processed(m_thumb)->width) * processed(m_thumb)->height * processed(m_thumb)->colors;
            if (needed <= processed(m_thumb)->data_size && processed(m_thumb)->width > 0 &&
                processed(m_thumb)->height > 0) {
                const QImage::Format f =
                    processed(m_thumb)->colors == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8;
                // copy() detaches the QImage from LibRaw's buffer, which stays owned by m_thumb.
                rgb = QImage(processed(m_thumb)->data, processed(m_thumb)->width, processed(m_thumb)->height,
                             processed(m_thumb)->width * processed(m_thumb)->colors, f)
                          .copy();
            }
        }
        if (rgb.isNull())
            return false;
        rgb = rgb.convertToFormat(QImage::Format_RGB888);
        // Rows of a QImage are padded to 4 bytes; the transfer's are packed.
        QByteArray packed;
        packed.reserve(rgb.width() * 3 * rgb.height());
        for (int y = 0; y < rgb.height(); ++y)
            packed.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 3);
        // Thumbnails skip correctDevelopment and leave m_last unchanged.
        return fillTransfer(rgb.width(), rgb.height(), 8,
                            reinterpret_cast<const unsigned char *>(packed.constData()),
                            size_t(packed.size()), transfer);
    }

    // The previous development is copied again without LibRaw work when exposure state, the factor
    // while exposure is on, gamma mode and output bits all match.
    const bool reuse = m_image && eff.exposure == m_last.bExposure &&
                       (!eff.exposure || eff.fExposure == m_last.fExposure) &&
                       eff.gamma == m_last.iGammaMode && eff.outputBits == m_last.iOutputBits;
    if (!reuse) {
        auto unpack = reinterpret_cast<decltype(&libraw_unpack)>(entry("libraw_unpack"));
        auto process = reinterpret_cast<decltype(&libraw_dcraw_process)>(entry("libraw_dcraw_process"));
        auto makeImage =
            reinterpret_cast<decltype(&libraw_dcraw_make_mem_image)>(entry("libraw_dcraw_make_mem_image"));
        if (!unpack || !process || !makeImage || !clear)
            return false;
        // The sizes the file declares, checked before LibRaw takes memory for them.
        QString refusal;
        if (!ImageCodecs::withinPixelLimit(imageW(), imageH(), &refusal) ||
            !ImageCodecs::withinPixelLimit(imageFinalW(), imageFinalH(), &refusal)) {
            std::printf("libraw development refused: %s\n", refusal.toUtf8().constData());
            std::fflush(stdout);
            return false;
        }
        // Unpacking happens once per opened file; later developments with other settings reuse the
        // unpacked raw data.
        if (!m_unpacked) {
            if (unpack(data) != LIBRAW_SUCCESS)
                return false;
            m_unpacked = true;
            ++m_unpackCount;
        }
        libraw_output_params_t &p = data->params;
        p.exp_correc = eff.exposure ? 1 : 0;
        // With exp_correc 0 the shift is not applied; 1.0 is passed as the neutral factor.
        p.exp_shift = eff.exposure ? eff.fExposure : 1.0f;
        // Gamma mode 1 selects output colour 1 (sRGB) with the sRGB curve, power 1/2.4 and toe
        // slope 12.92; other modes leave whatever output_color and gamm the data already holds
        // from earlier developments.
        if (eff.gamma == 1) {
            p.output_color = 1;
            p.gamm[0] = 1.0 / 2.4;
            p.gamm[1] = 12.92;
        }
        p.use_camera_wb = 1;
        // Output bits 1 means 16 bits a sample; any other value gives 8.
        p.output_bps = eff.outputBits == 1 ? 16 : 8;
        // The old development is dropped before processing, so a failed development leaves no
        // image and the next call develops again.
        if (m_image) {
            clear(processed(m_image));
            m_image = nullptr;
        }
        if (process(data) != LIBRAW_SUCCESS)
            return false;
        ++m_developCount;
        int err = 0;
        libraw_processed_image_t *image = makeImage(data, &err);
        if (!image || err != LIBRAW_SUCCESS) {
            if (image)
                clear(image);
            return false;
        }
        // Only three-colour bitmaps are kept; anything else is freed and refused.
        if (image->type != LIBRAW_IMAGE_BITMAP || image->colors != 3) {
            clear(image);
            return false;
        }
        m_image = image;
        // LibRaw's working image (four 16-bit samples a pixel, the largest buffer) is made again
        // from the raw data by the next development: it goes before the caller's copy is made.
        if (auto freeImage = reinterpret_cast<decltype(&libraw_free_image)>(entry("libraw_free_image")))
            freeImage(data);
    }
    if (!fillTransfer(processed(m_image)->width, processed(m_image)->height, processed(m_image)->bits,
                      processed(m_image)->data, processed(m_image)->data_size, transfer, rgba))
        return false;
    // m_last changes only after a successful copy; after a failed copy it still holds the older
    // settings, so the next call develops again.
    m_last.bExposure = eff.exposure;
    m_last.fExposure = eff.exposure ? eff.fExposure : 0;
    m_last.iGammaMode = eff.gamma;
    m_last.iOutputBits = eff.outputBits;
    // The correction runs on the caller's copy, not on the cached development, so a reused
    // development gets the record's embedded parameters afresh.
    correctDevelopment(*transfer, record->params, platform);
    return true;
}
