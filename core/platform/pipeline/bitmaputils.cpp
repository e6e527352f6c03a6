/*
 * Moves bitmaps between the engine's transfer records and QImage and carries them through loading,
 * orientation, scaling, cropping, watermarking and engine resize and sharpen for output.
 * imageOfTransfer wraps or repacks a transfer's pixels, and imageTakingTransfer hands the pixel
 * buffer's ownership to the resulting QImage. Loading decodes a file and reads its metadata into
 * whichever out-pointers are non-null. createCropRotatedBitmapImageRep first applies quarter turns
 * and mirrors, then derives a crop for the turned picture and draws the fine rotation and scale in
 * one pass. Transfers from allocScaledTransfer hold std::malloc pixels and are released with
 * deleteTransfer.
 */
#include "platform/pipeline/bitmaputils.h"

#include "platform/io/cropsettings.h"
#include "platform/io/engineresize.h"
#include "platform/io/imagemetadata.h"
#include "platform/io/metadatapatch.h"
#include "platform/io/savesettings.h"
#include "platform/pipeline/masks.h"
#include "platform/support/engineloader.h"
#include "platform/support/rowbands.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPainter>
#include <QTransform>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

Q_LOGGING_CATEGORY(lcBitmap, "vorelle.imaging.bitmap")

bool is16(const QImage &image)
{
    // A depth of 64 bits per pixel is the four-channel 16-bit layout (RGBA64 or RGBX64) that this
    // file creates.
    return image.depth() == 64;
}

// The image re-oriented by an EXIF orientation (negative: the inverse), exactly (no resampling).
QImage oriented(const QImage &src, int orientation)
{
    // Orientations 6 and 8 are opposite quarter turns, so each is the other's inverse: -6 maps to
    // 8 and -8 to 6.
    int o = orientation;
    if (o == -6)
        o = 8;
    else if (o == -8)
        o = 6;
    else if (o < 0 && o >= -8)
        o = -o; // 2, 3, 4, 5 and 7 are their own inverses
    QTransform cw;
    cw.rotate(90);
    switch (o) {
    case 2:
        return src.mirrored(true, false);
    case 3:
        return src.mirrored(true, true);
    case 4:
        return src.mirrored(false, true);
    case 5:
        // Orientation 5 is a quarter turn clockwise followed by a horizontal mirror; 7 uses a
        // vertical mirror instead.
        return src.transformed(cw).mirrored(true, false);
    case 6:
        return src.transformed(cw);
    case 7:
        return src.transformed(cw).mirrored(false, true);
    case 8:
        return src.transformed(QTransform().rotate(-90));
    default:
        return src;
    }
}

// True when every pixel of an RGBA8888 bitmap is opaque; the rows are read in bands.
bool isOpaqueRgba8888(const QImage &image)
{
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "RGBA8888 pixel byte order");
    const int w = image.width(), h = image.height();
    // Each band covers the rows from firstRow(band) up to firstRow(band + 1). Together the bands
    // cover every row once.
    const int bands = rowbands::bandCount(h);
    // The flag is shared by all bands so that any band can stop early once one band finds a
    // non-opaque pixel. Relaxed ordering suffices because only the final value, read after run
    // returns, matters.
    std::atomic<bool> opaque{true};
    rowbands::run(bands, [&](int band) {
        for (int y = rowbands::firstRow(h, band, bands), end = rowbands::firstRow(h, band + 1, bands);
             y < end && opaque.load(std::memory_order_relaxed); ++y) {
            // Whole pixels ANDed together (a loop the compiler vectorises); alpha is the top byte
            // of each little-endian pixel.
            const auto *row = reinterpret_cast<const uint32_t *>(image.constScanLine(y));
            uint32_t all = 0xFFFFFFFFu;
            for (int x = 0; x < w; ++x)
                all &= row[x];
            // A single pixel with alpha 0xFE clears the low bit of the ANDed top byte, so the row
            // counts as not opaque.
            if ((all >> 24) != 0xFFu)
                opaque = false;
        }
    });
    return opaque;
}

// Qt's smooth scale of an opaque RGBA8888 bitmap without the full-size premultiplied ARGB32 copy
// Qt makes first: the bytes read as premultiplied ARGB32 are a valid opaque image with red and
// blue named the other way round, and the scale treats the four channels alike, so the result's
// bytes are those of Qt's convert, scale and convert back. Null when that does not hold.
QImage smoothScaledOpaque(const QImage &rgba, int width, int height)
{
    if (rgba.format() != QImage::Format_RGBA8888 || !isOpaqueRgba8888(rgba))
        return QImage();
    // A view over rgba's own bytes, with no copy; it is valid only while rgba lives.
    const QImage view(rgba.constBits(), rgba.width(), rgba.height(), rgba.bytesPerLine(),
                      QImage::Format_ARGB32_Premultiplied);
    QImage scaled = view.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The result is checked again because only an opaque premultiplied result can be relabelled as
    // straight RGBA8888 without changing its bytes.
    if (scaled.isNull() || scaled.format() != QImage::Format_ARGB32_Premultiplied ||
        !isOpaqueRgba8888(scaled))
        return QImage();
    // Only the format label changes; the bytes are kept as they are.
    scaled.reinterpretAsFormat(QImage::Format_RGBA8888);
    // The metadata Qt's scale carries over.
    scaled.setDotsPerMeterX(rgba.dotsPerMeterX());
    scaled.setDotsPerMeterY(rgba.dotsPerMeterY());
    scaled.setOffset(rgba.offset());
    scaled.setDevicePixelRatio(rgba.devicePixelRatio());
    for (const QString &key : rgba.textKeys())
        scaled.setText(key, rgba.text(key));
    scaled.setColorSpace(rgba.colorSpace());
    return scaled;
}

QImage::Format rgbaFormat(int bps)
{
    return bps == 16 ? QImage::Format_RGBA64 : QImage::Format_RGBA8888;
}

// The format for a bitmap of the given bits per sample that keeps the source's alpha layout.
QImage::Format formatLike(const QImage &source, int bps)
{
    // An 8-bit opaque RGB888 source stays packed at 3 bytes per pixel; other opaque sources get a
    // padding X channel.
    const bool alpha = source.hasAlphaChannel();
    if (bps == 16)
        return alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
    return alpha
               ? QImage::Format_RGBA8888
               : (source.format() == QImage::Format_RGB888 ? QImage::Format_RGB888 : QImage::Format_RGBX8888);
}

// Bits per sample of output: 8 for depth 0, 16 for depth 1, else the bitmap's own.
int outputBits(const SaveSettings &save, const QImage &bitmap)
{
    // Example: depth 2 with a 64-bit bitmap gives 16, and with a 32-bit bitmap gives 8.
    return save.depth == 0 ? 8 : save.depth == 1 ? 16 : (is16(bitmap) ? 16 : 8);
}

// Draws with a transform into a new bitmap of the given size and format.
QImage drawInto(const QImage &source, QSize size, QImage::Format format, const QTransform &transform,
                const QRectF &target = QRectF(), const QRectF &sourceRect = QRectF())
{
    if (size.width() <= 0 || size.height() <= 0)
        return QImage();
    const bool sixteen = format == QImage::Format_RGBA64 || format == QImage::Format_RGBX64;
    // Painting happens on a premultiplied canvas, and the result is converted to the requested
    // format at the end.
    QImage canvas(size,
                  sixteen ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull())
        return QImage();
    // The fill shows wherever the transformed source does not reach: transparent when the source
    // has alpha, black otherwise.
    canvas.fill(source.hasAlphaChannel() ? Qt::transparent : Qt::black);
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Source mode copies the source pixels, alpha included, instead of blending them over the
        // fill.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setTransform(transform);
        if (target.isValid())
            p.drawImage(target, source, sourceRect.isValid() ? sourceRect : QRectF(source.rect()));
        else
            p.drawImage(0, 0, source);
    }
    return canvas.convertToFormat(format);
}

} // namespace

// For 4-, 3- and 8-byte pixels the QImage wraps t.data[0] without copying, so it is valid only
// while that buffer lives. 6-byte 16-bit pixels are repacked into an image that owns its pixels.
// Any other combination, or empty input, gives a null image.
QImage imageOfTransfer(const BVXImageTransfer &t)
{
    if (!t.data[0] || t.width <= 0 || t.height <= 0 || t.stride <= 0)
        return QImage();
    if (!t.is16Bit && t.bytesPerPixel == 4)
        return QImage(t.data[0], t.width, t.height, t.stride, QImage::Format_RGBA8888);
    if (!t.is16Bit && t.bytesPerPixel == 3)
        return QImage(t.data[0], t.width, t.height, t.stride, QImage::Format_RGB888);
    if (t.is16Bit && t.bytesPerPixel == 8)
        return QImage(t.data[0], t.width, t.height, t.stride, QImage::Format_RGBA64);
    if (t.is16Bit && t.bytesPerPixel == 6) {
        QImage out(t.width, t.height, QImage::Format_RGBX64);
        if (out.isNull())
            return out;
        for (int y = 0; y < t.height; ++y) {
            const auto *src = reinterpret_cast<const uint16_t *>(t.data[0] + size_t(y) * size_t(t.stride));
            auto *dst = reinterpret_cast<uint16_t *>(out.scanLine(y));
            for (int x = 0; x < t.width; ++x) {
                // Each 3-sample pixel is spread over 4 samples, and the padding sample is set
                // fully opaque.
                dst[4 * x] = src[3 * x];
                dst[4 * x + 1] = src[3 * x + 1];
                dst[4 * x + 2] = src[3 * x + 2];
                dst[4 * x + 3] = 0xFFFF;
            }
        }
        return out;
    }
    return QImage();
}

QImage imageTakingTransfer(BVXImageTransfer &t)
{
    QImage image;
    const QImage view = imageOfTransfer(t);
    // A direct RGBA wrap adopts the buffer, with std::free as the QImage's cleanup. The other
    // formats, and the repacked 16-bit case, are copied, and the buffer is then freed here.
    if (!view.isNull() && view.constBits() == t.data[0] &&
        (view.format() == QImage::Format_RGBA8888 || view.format() == QImage::Format_RGBA64))
        image = QImage(t.data[0], view.width(), view.height(), view.bytesPerLine(), view.format(), std::free,
                       t.data[0]);
    else {
        image = view.copy();
        std::free(t.data[0]);
    }
    // The transfer no longer refers to the buffer, which is now owned by the image or already
    // freed.
    t.data[0] = t.data[1] = t.data[2] = nullptr;
    return image;
}

// ---- loading ---------------------------------------------------------------------------------------

ImageCodecs::Decoded BitmapUtils::CreateCGImageFromPath(const QString &path)
{
    QString error;
    ImageCodecs::Decoded decoded = ImageCodecs::decodeFile(path, &error);
    // A null image with no error text is returned without a warning.
    if (decoded.image.isNull() && !error.isEmpty())
        qCWarning(lcBitmap, "cannot decode %s: %s", qPrintable(path), qPrintable(error));
    return decoded;
}

QImage BitmapUtils::sRGBA8FromCGImageRef(const ImageCodecs::Decoded &image)
{
    return ImageCodecs::toSRGBA8(image);
}

QImage BitmapUtils::sRGBA8imageFromFileName(const QString &path, int *iso, int *orientation,
                                            bool *flashNotFired, QString *cameraModel, QString *lensModel,
                                            float *aperture, float *focalLength, float *exposureCompensation,
                                            float *shutterSpeed)
{
    const ImageCodecs::FileKind kind = ImageCodecs::kindOfFile(path);
    // Files of unknown kind are refused before any decode or metadata read.
    if (kind == ImageCodecs::FileKind::Unknown) {
        qCWarning(lcBitmap, "Plugin: file open failed create CGImage from %s", qPrintable(path));
        return QImage();
    }
    qCDebug(lcBitmap, "image type= %s", qPrintable(ImageCodecs::typeIdentifier(kind)));
    const ImageCodecs::Decoded decoded = CreateCGImageFromPath(path);
    if (decoded.image.isNull()) {
        qCWarning(lcBitmap, "invalid or non-RGB source image, unsupported");
        return QImage();
    }
    const ImageMetadata meta = ImageMetadataIO::read(path);
    if (orientation)
        *orientation = meta.hasOrientation ? meta.orientation : 1;
    // ISO is capped at 3200 (for example, 6400 becomes 3200) and is left untouched when the
    // metadata has none.
    if (iso && meta.hasIso)
        *iso = qMin(meta.iso, 3200);
    if (flashNotFired)
        *flashNotFired = meta.flashNotFired();
    if (lensModel)
        *lensModel = meta.lensModel;
    if (aperture)
        *aperture = float(meta.aperture());
    if (focalLength)
        *focalLength = float(meta.focalLength);
    if (exposureCompensation)
        *exposureCompensation = float(meta.exposureBias);
    if (shutterSpeed)
        *shutterSpeed = float(meta.shutterTime());
    // The camera model is written only when the make or the model is present.
    if (cameraModel && (!meta.make.isEmpty() || !meta.model.isEmpty()))
        *cameraModel = meta.cameraModel();
    return sRGBA8FromCGImageRef(decoded);
}

bool BitmapUtils::getExifOrientation(int *orientation, int *iso, const QString &path)
{
    if (ImageCodecs::kindOfFile(path) == ImageCodecs::FileKind::Unknown)
        return false;
    const ImageMetadata meta = ImageMetadataIO::read(path);
    if (orientation)
        *orientation = meta.hasOrientation ? meta.orientation : 1;
    // Unlike the loader above, this takes batchIso uncapped and writes it even when the metadata
    // has no ISO.
    if (iso)
        *iso = meta.batchIso();
    return true;
}

// ---- scaled and re-oriented copies ----------------------------------------------------------------

QImage BitmapUtils::scaledImageRep(const QImage &bitmap, int orientation, int maxDim, int bps,
                                   const QString &)
{
    if (bitmap.isNull() || maxDim <= 0)
        return QImage();
    // Only -8..8 name a transform; anything else (INT_MIN included) leaves the picture alone.
    const int a = orientation >= -8 && orientation <= 8 ? std::abs(orientation) : 0;
    double w = bitmap.width(), h = bitmap.height();
    // Orientations 5 to 8 swap width and height, so the limits apply to the turned picture.
    if (a >= 5 && a <= 8)
        std::swap(w, h);
    double scale = 1;
    // Worked examples with maxDim 1000. A 4000x3000 picture gets scale 0.25, giving 1000x750. A
    // 6000x1000 picture would get 1/6, leaving the shorter side at 167, below 500, so the scale
    // becomes 0.5 and gives 3000x500. A long thin picture thus keeps its shorter side at half of
    // maxDim.
    if (w > maxDim || h > maxDim) {
        scale = std::min(maxDim / w, maxDim / h);
        const double shorter = std::min(w, h);
        if (shorter * scale < maxDim / 2.0)
            scale = std::min(1.0, (maxDim / 2.0) / shorter);
    }
    const int outW = std::max(1, int(w * scale)), outH = std::max(1, int(h * scale));
    // The raw orientation is passed on, and oriented ignores values outside -8..8, as a above
    // does.
    QImage turned = oriented(bitmap.convertToFormat(rgbaFormat(bps)), orientation);
    if (turned.isNull())
        return QImage();
    if (turned.width() != outW || turned.height() != outH) {
        // The fast opaque path is tried first; the Qt scale handles every picture that path
        // refuses.
        const QImage opaque = smoothScaledOpaque(turned, outW, outH);
        turned = !opaque.isNull()
                     ? opaque
                     : turned.scaled(outW, outH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // The last conversion is there because Qt's scale may return a different format.
    return turned.convertToFormat(rgbaFormat(bps));
}

void BitmapUtils::bitmapExifCompensated(QImage &bitmap, int exifOrientation, bool invert)
{
    // Orientation 1 is the identity, and values outside -8..8 leave the bitmap unchanged.
    if (exifOrientation == 1 || exifOrientation < -8 || exifOrientation > 8 || bitmap.isNull())
        return;
    const QImage::Format format = bitmap.format();
    const QImage turned = oriented(bitmap, invert ? -exifOrientation : exifOrientation);
    bitmap = turned.format() == format ? turned : turned.convertToFormat(format);
}

// ---- drawing surfaces --------------------------------------------------------------------------------

QImage BitmapUtils::CreateARGBBitmapContext(QSize size, const QColorSpace &space, uchar *bitmapData,
                                            int bitsPerChannel, int bytesPerRow)
{
    if (!bitmapData) {
        std::fprintf(stderr, "Memory not allocated!\n");
        return QImage();
    }
    // Example: a 16-bit surface 100 pixels wide needs at least 800 bytes per row.
    const int minRow = size.width() * (bitsPerChannel == 16 ? 8 : 4);
    if (size.isEmpty() || (bitsPerChannel != 8 && bitsPerChannel != 16) || bytesPerRow < minRow) {
        std::fprintf(stderr, "Context not created!\n");
        return QImage();
    }
    // Wraps the caller's memory without copying, so bitmapData must outlive the image and every
    // copy of it.
    QImage image(bitmapData, size.width(), size.height(), bytesPerRow,
                 bitsPerChannel == 16 ? QImage::Format_RGBA64_Premultiplied
                                      : QImage::Format_RGBA8888_Premultiplied);
    image.setColorSpace(space);
    return image;
}

QImage BitmapUtils::CreateRGBBitmapContext(const QImage &image, const QColorSpace &space, uchar *bitmapData,
                                           int bitsPerChannel)
{
    if (!bitmapData) {
        std::fprintf(stderr, "Memory not allocated!\n");
        return QImage();
    }
    if (image.isNull() || bitsPerChannel != 8) { // Qt has no packed 48-bit drawing surface
        std::fprintf(stderr, "Context not created!\n");
        return QImage();
    }
    // Rows are taken as exactly width * 3 bytes, with no padding.
    QImage out(bitmapData, image.width(), image.height(), image.width() * 3, QImage::Format_RGB888);
    out.setColorSpace(space);
    return out;
}

// ---- transfers and watermark ------------------------------------------------------------------------

BVXImageTransfer *BitmapUtils::allocScaledTransfer(const BVXImageTransfer *transfer, int toWidth)
{
    if (!transfer || toWidth <= 0 || transfer->width <= 0 || transfer->height <= 0)
        return nullptr;
    const QImage src = imageOfTransfer(*transfer);
    if (src.isNull())
        return nullptr;
    // The height is truncated; a copy less than one row high has nothing to show.
    const int toHeight = int(double(toWidth) / transfer->width * transfer->height);
    if (toHeight <= 0)
        return nullptr;
    // The scaled image is converted back to the source format so that its pixels have the
    // transfer's layout.
    const QImage scaled = src.scaled(toWidth, toHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(src.format());
    if (scaled.isNull())
        return nullptr;
    const size_t bpp = size_t(transfer->bytesPerPixel);
    const size_t stride = bpp * size_t(toWidth);
    // The record is copied so that fields such as is16Bit, hasAlpha and isBGR carry over; the
    // size, stride and pointers are replaced below.
    auto *out = new BVXImageTransfer(*transfer);
    auto *pixels = static_cast<unsigned char *>(std::malloc(stride * size_t(toHeight)));
    if (!pixels) {
        delete out;
        return nullptr;
    }
    // Rows are copied tightly packed, which drops any padding at the end of each QImage row.
    for (int y = 0; y < toHeight; ++y)
        std::memcpy(pixels + size_t(y) * stride, scaled.constScanLine(y), stride);
    out->width = toWidth;
    out->height = toHeight;
    out->stride = int(stride);
    // data[1] and data[2] point at the second and third samples of the first pixel, which are 1 or
    // 2 bytes in.
    const size_t sample = transfer->is16Bit ? 2 : 1;
    out->data[0] = pixels;
    out->data[1] = pixels + sample;
    out->data[2] = pixels + 2 * sample;
    return out;
}

void BitmapUtils::deleteTransfer(BVXImageTransfer *transfer)
{
    if (!transfer)
        return;
    // The buffer is released with std::free, which matches the std::malloc in allocScaledTransfer.
    std::free(transfer->data[0]);
    delete transfer;
}

void BitmapUtils::applyWatermark(const BVXImageTransfer *watermark, QImage &bitmap)
{
    if (!watermark || !watermark->hasAlpha || watermark->is16Bit || watermark->bytesPerPixel != 4 ||
        watermark->width <= 0 || watermark->height <= 0 || bitmap.isNull())
        return;
    const double markAspect = double(watermark->width) / watermark->height;
    const double bitmapAspect = double(bitmap.width()) / bitmap.height();
    // Example with a 3000x2000 bitmap (aspect 1.5). A 400x100 mark (aspect 4) gets width 1000 and
    // height 250. A square mark gets lround(2000 / 3.0) = 667.
    const int newWidth =
        markAspect > bitmapAspect ? bitmap.width() / 3 : int(std::lround(bitmap.height() / 3.0 * markAspect));
    std::unique_ptr<BVXImageTransfer, void (*)(BVXImageTransfer *)> mark(
        allocScaledTransfer(watermark, newWidth), &BitmapUtils::deleteTransfer);
    // A mark that does not fit inside the bitmap is not drawn.
    if (!mark || mark->width > bitmap.width() || mark->height > bitmap.height())
        return;
    const bool sixteen = is16(bitmap);
    // Examples: RGBA64 has 8 bytes per pixel over 2 bytes per sample, so 4 samples; RGB888 has 3
    // and RGBA8888 has 4.
    const int samples = (bitmap.depth() / 8) / (sixteen ? 2 : 1); // samples per pixel
    // The mark is placed flush with the bitmap's bottom-right corner.
    const int x0 = bitmap.width() - mark->width, y0 = bitmap.height() - mark->height;
    for (int y = 0; y < mark->height; ++y) {
        const unsigned char *m = mark->data[0] + size_t(y) * size_t(mark->stride);
        uchar *row = bitmap.scanLine(y0 + y);
        for (int x = 0; x < mark->width; ++x) {
            // The mark's alpha becomes a weight from 0 to 100; alpha 128 gives 50.
            const int w = m[4 * x + 3] * 100 / 255;
            for (int c = 0; c < 3; ++c) {
                // Multiplying by 257 widens 8-bit samples to 16 bits, so 255 becomes 65535.
                const int markValue = sixteen ? m[4 * x + c] * 257 : m[4 * x + c];
                if (sixteen) {
                    // Only the first three samples of each pixel are blended; alpha is left alone.
                    // Example: mark 200, weight 50 and pixel 100 give (10000 + 5000) / 100 = 150.
                    auto *s = reinterpret_cast<uint16_t *>(row) + size_t(x0 + x) * samples + c;
                    *s = uint16_t((markValue * w + (100 - w) * int(*s)) / 100);
                } else {
                    uchar *s = row + size_t(x0 + x) * samples + c;
                    *s = uchar((markValue * w + (100 - w) * int(*s)) / 100);
                }
            }
        }
    }
}

// ---- crop and rotation for output ---------------------------------------------------------------------

QImage BitmapUtils::createFlipRotated90(const QImage &bitmap, const PlatformCropSettings &crop,
                                        const SaveSettings &save, const QColorSpace &)
{
    if (bitmap.isNull())
        return QImage();
    PlatformCropSettings c = crop;
    const int turns = c.getNumber90Rotations() % 4;
    // The conversion to the output bit depth and alpha layout happens before any turning.
    QImage out = bitmap.convertToFormat(formatLike(bitmap, outputBits(save, bitmap)));
    if (out.isNull())
        return out;
    if (c.bFlipX() || c.bFlipY() || turns != 0) {
        // Quarter turns clockwise, then the mirrors: the order of the crop geometry, in which a
        // single mirror after an odd number of turns counts as half a turn more.
        if (turns != 0)
            out = out.transformed(QTransform().rotate(90.0 * turns));
        out = out.mirrored(c.bFlipX(), c.bFlipY());
    }
    return out;
}

QImage BitmapUtils::createScaledRotated45(const QImage &bitmap, const PlatformCropSettings &crop,
                                          const SaveSettings &save)
{
    if (bitmap.isNull())
        return QImage();
    PlatformCropSettings c = crop;
    // The record given to getFitScaleAndBoundRect carries neither mirrors nor crop_alpha; the
    // quarter turns and mirrors are expected to be in the bitmap already.
    c.setBFlipX(false);
    c.setBFlipY(false);
    c.setCrop_alpha(0);
    BVXCropSettings rec{};
    c.fillBVXCropSettings(&rec);
    const double W = bitmap.width(), H = bitmap.height();
    float bw = 1, bh = 1;
    // f is the fit scale, and bw and bh receive the bound rectangle as fractions of the picture.
    const float f = getFitScaleAndBoundRect(&rec, float(W / H), &bw, &bh);
    const double cw = double(c.crop_w()) * f, ch = double(c.crop_h()) * f;
    // Written as !(x > 0), the test also refuses NaN.
    if (!(cw > 0) || !(ch > 0))
        return QImage();
    const QSize outSize =
        save.getScaledSize(std::max(1, int(std::lround(W * cw))), std::max(1, int(std::lround(H * ch))));
    if (outSize.isEmpty())
        return QImage();
    // With no crop rotation and no resize, the bitmap is returned as a plain copy.
    if (!c.needCropRotate() && !save.bResize)
        return bitmap.copy();
    const double outW = outSize.width(), outH = outSize.height();
    // The transform turns the output by angle45 degrees about the output's centre.
    QTransform t;
    t.translate(outW / 2, outH / 2);
    t.rotate(double(c.angle45()));
    t.translate(-outW / 2, -outH / 2);
    // The bound rectangle is scaled into output pixels and centred; for example, a bound of 1.0
    // with a crop of 0.5 doubles the output size.
    const double tw = outW * bw / cw, th = outH * bh / ch;
    const QRectF target((outW - tw) / 2, (outH - th) / 2, tw, th);
    // The source rectangle is bw by bh of the picture, centred on the crop centre.
    const QRectF source(W * (c.crop_center_x() - bw / 2.0), H * (c.crop_center_y() - bh / 2.0), W * bw,
                        H * bh);
    return drawInto(bitmap, outSize, bitmap.format(), t, target, source);
}

QImage BitmapUtils::createCropRotatedBitmapImageRep(const QImage &bitmap, const PlatformCropSettings &crop,
                                                    const SaveSettings &save, const QColorSpace &space)
{
    QImage turned = createFlipRotated90(bitmap, crop, save, space);
    if (turned.isNull())
        return turned;
    PlatformCropSettings c = crop;
    // A full crop with no fine angle and no resize needs nothing beyond the quarter turns and
    // mirrors.
    if (c.isFullCrop() && c.angle45() == 0 && !save.bResize)
        return turned;
    BVXCropSettings rec{};
    c.fillBVXCropSettings(&rec);
    const int turns = getNum90Rotations(rec.crop_alpha) % 4;
    // One mirror after an odd number of quarter turns counts as half a turn more, matching the
    // order used by createFlipRotated90.
    if ((rec.bFlipX != rec.bFlipY) && (turns % 2 == 1))
        rec.crop_alpha += 180;
    // The crop is re-expressed for the already turned picture, whose aspect ratio may have
    // swapped.
    const BVXCropSettings derived = getFlipRotated90(&rec, float(double(turned.width()) / turned.height()));
    const PlatformCropSettings next = PlatformCropSettings::initWithBVXCropSettings(&derived);
    return createScaledRotated45(turned, next, save);
}

QImage BitmapUtils::createCropRotatedBitmapImageRepBAK(const QImage &bitmap, const PlatformCropSettings &crop,
                                                       const SaveSettings &save, const QColorSpace &)
{
    if (bitmap.isNull())
        return QImage();
    PlatformCropSettings c = crop;
    const int turns = c.getNumber90Rotations() % 4;
    const double W = bitmap.width(), H = bitmap.height();
    const bool swap = turns % 2 == 1;
    // After an odd number of quarter turns, the crop's width and height fractions apply to the
    // swapped sides.
    const double rw = swap ? H : W, rh = swap ? W : H; // size after the quarter turns
    const double cropW = rw * (swap ? c.crop_h() : c.crop_w()), cropH = rh * (swap ? c.crop_w() : c.crop_h());
    const QSize outSize =
        save.getScaledSize(std::max(1, int(std::lround(cropW))), std::max(1, int(std::lround(cropH))));
    if (outSize.isEmpty())
        return QImage();
    // One pass: about the crop centre, flips, then the whole rotation, then the scale to the output.
    QTransform t;
    t.translate(outSize.width() / 2.0, outSize.height() / 2.0);
    t.scale(outSize.width() / cropW, outSize.height() / cropH);
    t.rotate(90.0 * turns + double(c.angle45()));
    t.scale(c.bFlipX() ? -1 : 1, c.bFlipY() ? -1 : 1);
    t.translate(-W * c.crop_center_x(), -H * c.crop_center_y());
    return drawInto(bitmap, outSize, formatLike(bitmap, outputBits(save, bitmap)), t);
}

// ---- engine resize and sharpen ----------------------------------------------------------------------

void BitmapUtils::fillBVXIMAGE(BVXIMAGE *image, QImage &bitmap)
{
    if (!image)
        return;
    // The RGBX formats count as having alpha here too.
    const bool alpha = bitmap.hasAlphaChannel() || bitmap.format() == QImage::Format_RGBX8888 ||
                       bitmap.format() == QImage::Format_RGBX64;
    // bits() on a non-const QImage detaches the image first, so the engine writes only to this
    // bitmap's own buffer.
    image->data = bitmap.bits();
    image->width = bitmap.width();
    image->height = bitmap.height();
    image->stride = int(bitmap.bytesPerLine());
    // Examples: a 16-bit image with alpha gives 7, an 8-bit image with alpha gives 2, and RGB888
    // gives 1.
    image->format = 6 + (alpha ? 1 : 0) - (bitmap.depth() <= 32 ? 5 : 0);
}

QImage BitmapUtils::createBVXResizedBitmap(const QImage &bitmap, QSize size, bool fill,
                                           const BVXEngineEntries *engine)
{
    if (bitmap.isNull())
        return QImage();
    // A shallow copy, needed because fillBVXIMAGE takes a non-const image; bits() then detaches
    // it, so the caller's bitmap is not written.
    QImage source = bitmap;
    BVXIMAGE src{};
    fillBVXIMAGE(&src, source);
    BVXIMAGE dst{};
    if (!allocBvxResized(&src, &dst, size.width(), size.height(), fill, engine))
        return QImage();
    // The engine's output is adopted in the source's format and freed with std::free when the last
    // QImage copy goes.
    QImage out(static_cast<uchar *>(dst.data), dst.width, dst.height, dst.stride, bitmap.format(), std::free,
               dst.data);
    return out;
}

bool BitmapUtils::applyBVXSharpen(QImage &bitmap, int sharpen, bool autoSharp, const BVXEngineEntries *engine)
{
    if (bitmap.isNull())
        return false;
    BVXIMAGE image{};
    fillBVXIMAGE(&image, bitmap);
    // The bitmap's pixels are sharpened in place.
    return bvxSharpen(&image, true, autoSharp, sharpen, engine, 1.0f, 0);
}

void BitmapUtils::applyBVXResizeAndSharp(QImage &bitmap, const SaveSettings &save,
                                         const BVXEngineEntries *engine)
{
    // Only resize modes 6 and 7 use the engine resize, and mode 6 sets its fill flag.
    if (save.bResize && (save.iResizeMode == 6 || save.iResizeMode == 7)) {
        const QImage resized = createBVXResizedBitmap(bitmap, QSize(save.iCustomW, save.iCustomH),
                                                      save.iResizeMode == 6, engine);
        // A failed resize returns early, so the sharpen is skipped and the bitmap is left
        // unchanged.
        if (resized.isNull())
            return;
        bitmap = resized;
    }
    if (save.bSharpen && !applyBVXSharpen(bitmap, save.iSharpen, save.bAutoShapren, engine))
        qCWarning(lcBitmap, "Failed BVX_Sharpen");
}

// ---- file kinds and metadata ------------------------------------------------------------------------

bool BitmapUtils::isRaw(const QString &path)
{
    // Any suffix outside this list counts as raw, including a missing suffix; the comparison
    // ignores case.
    static const QStringList plain = {QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("tif"),
                                      QStringLiteral("tiff"), QStringLiteral("bmp"),  QStringLiteral("png"),
                                      QStringLiteral("gif"),  QStringLiteral("heic")};
    return !plain.contains(QFileInfo(path).suffix().toLower());
}

bool BitmapUtils::patchJPEG_8BIM_IPTC(const QString &path)
{
    QString error;
    // On failure, the error text from the patcher is logged and false is returned.
    if (MetadataPatch::patchJpegIptc(path, &error))
        return true;
    qCWarning(lcBitmap, "patchJPEG_8BIM_IPTC: %s", qPrintable(error));
    return false;
}

bool BitmapUtils::patchTIFF_ExifDateTimes(const QString &path, const QString &dateTimeOriginal,
                                          const QString &dateTimeDigitized)
{
    QString error;
    // On failure, the error text from the patcher is logged and false is returned.
    if (MetadataPatch::patchTiffExifDates(path, dateTimeOriginal, dateTimeDigitized, &error))
        return true;
    qCWarning(lcBitmap, "patchTIFF_ExifDateTimes: %s", qPrintable(error));
    return false;
}
