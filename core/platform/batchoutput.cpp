/*
 * Turns one source file into one corrected output file. processImageFromPath checks the output
 * name, its type and that it is not the source. It then develops a raw file through developRaw,
 * falling back to ordinary decoding, or decodes other files, reads their metadata and converts the
 * pixels to 8-bit sRGB RGBA. processFullScaleImage corrects the pixels in place, building its own
 * analysis when the context supplies none or the bitmap is 16-bit. The result is then cropped,
 * rotated, watermarked, resized, encoded to a temporary file, given its metadata and committed
 * under the output name. Progress for the current file goes through BatchContext at 0.5, 0.75 and
 * 0.99.
 */
#include "platform/batchoutput.h"

#include "environment/fileutils.h"
#include "params/parametersbv.h"
#include "platform/bvxplatformimpl.h"
#include "platform/io/cropsettings.h"
#include "platform/io/imagemetadata.h"
#include "platform/io/metadatapatch.h"
#include "platform/io/savesettings.h"
#include "platform/pipeline/bitmaputils.h"
#include "platform/pipeline/correctionpipeline.h"
#include "platform/precalc/precalcparams.h"
#include "platform/raw/bvxrawengine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

Q_LOGGING_CATEGORY(lcBitmap, "vorelle.imaging.bitmap")

bool is16(const QImage &image)
{
    // A depth of 64 bits per pixel is four 16-bit channels; 8-bit RGBA has a depth of 32.
    return image.depth() == 64;
}

// Any value other than 16, including 8, selects the 8-bit layout.
QImage::Format rgbaFormat(int bps)
{
    return bps == 16 ? QImage::Format_RGBA64 : QImage::Format_RGBA8888;
}

// Device and inode identify the file itself, so a hard link or another spelling of the same path
// still counts as the same file. If either stat fails, for example because the output does not
// exist yet, the answer is false.
bool sameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

enum class OutKind
{
    None,
    Tiff,
    Jpeg,
    Png,
    Bmp
};

// The suffix is compared in lower case, so "photo.TIFF" gives Tiff. A missing or unknown suffix
// such as "webp" gives None, which processImageFromPath refuses.
OutKind outputKind(const QString &path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("tif") || ext == QLatin1String("tiff"))
        return OutKind::Tiff;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return OutKind::Jpeg;
    if (ext == QLatin1String("png"))
        return OutKind::Png;
    if (ext == QLatin1String("bmp"))
        return OutKind::Bmp;
    return OutKind::None;
}

// The engine-side description of an RGBA bitmap's pixels.
BrivexQuentaImageTransfer quentaOf(QImage &image)
{
    BrivexQuentaImageTransfer t{};
    t.is16Bit = is16(image) ? 1 : 0;
    t.width = image.width();
    t.height = image.height();
    // The stride is taken from Qt's bytesPerLine because rows may be padded beyond width times
    // bytesPerPixel.
    t.stride = int(image.bytesPerLine());
    // This gives 8 bytes for RGBA64 and 4 for RGBA8888.
    t.bytesPerPixel = image.depth() / 8;
    // The non-const bits() detaches the image, so the engine writes into this image's own buffer.
    // The transfer stays valid only while the image is alive and unchanged.
    t.data = image.bits();
    return t;
}

// The percentage is (fileNum + part) * 100 / fromTotal; for example, file 2 of 4 at part 0.5 gives
// 62.5. Nothing is reported without a callback or when fromTotal is zero or negative, which avoids
// dividing by zero.
void report(const BatchContext &ctx, double part)
{
    if (ctx.progress && ctx.fromTotal > 0)
        ctx.progress((ctx.fileNum + part) * 100.0 / ctx.fromTotal);
}

} // namespace

// An empty folder gives an empty path instead of a path relative to the working directory.
QString BitmapUtils::proPhotoProfilePath(const QString &binFolder)
{
    if (binFolder.isEmpty())
        return QString();
    return QDir(binFolder).filePath(QStringLiteral("supportfiles/Profiles/ProPhotoRGB.icm"));
}

// Returns 0 when the correction was applied, -1 when it refuses, and otherwise the nonzero code of
// the analysis. The bitmap is converted in place to RGBA of its own depth before correction.
int BitmapUtils::processFullScaleImage(QImage &bitmap, ParametersBVStack *params, int iso,
                                       const QString &cameraModel, bool flashNotFired, PrecalcParams *precalc,
                                       BVXPlatformImpl *platform, IBVXAIEngine *dynamicEngine)
{
    if (!params || bitmap.isNull())
        return -1;
    // snprintf truncates camera names longer than 255 bytes and always leaves the buffer
    // NUL-terminated.
    char camera[256] = {0};
    std::snprintf(camera, sizeof camera, "%s", cameraModel.toLatin1().constData());
    const int bps = is16(bitmap) ? 16 : 8;
    if (bitmap.format() != rgbaFormat(bps))
        bitmap = bitmap.convertToFormat(rgbaFormat(bps));
    // A failed conversion leaves a null image.
    if (bitmap.isNull())
        return -1;
    BrivexQuentaImageTransfer full = quentaOf(bitmap);

    // The holder's analysis is its own: it is used, never analysed again. 16-bit bitmaps and
    // calls without one get an analysis of their own, released on return.
    PrecalcParams *analysis = bps == 8 ? precalc : nullptr;
    std::unique_ptr<PrecalcParams> own;
    if (!analysis) {
        if (!platform)
            return -1;
        QImage preview = scaledImageRep(bitmap, 1, 1200, bps);
        if (preview.isNull())
            return -1;
        BrivexQuentaImageTransfer small = quentaOf(preview);
        // The nothrow new returns null instead of throwing when allocation fails, and that case
        // returns -1.
        own.reset(new (std::nothrow) PrecalcParams(platform));
        if (!own)
            return -1;
        const int rc = own->precalculateParams(&full, &small, nullptr, iso, camera, flashNotFired, nullptr,
                                               params->doBV(), params->doNoise(), params->doRedEye(),
                                               params->doFB(), false, false, false, 0, params->faces,
                                               params->faceCount, "", dynamicEngine);
        // The analysis's own error code is passed to the caller unchanged.
        if (rc != 0)
            return rc;
        analysis = own.get();
    }
    // The correction writes straight into the bitmap through full. Its outcome is not inspected,
    // so reaching this point returns 0.
    applyCorrectionToBufferStacked(full, nullptr, params, analysis, nullptr, iso, camera, nullptr, 0, 10,
                                   nullptr, nullptr);
    return 0;
}

namespace {

// Develops a raw file into a bitmap (8- or 16-bit RGB); null when it cannot.
QImage developRaw(const QString &path, const BatchContext &ctx)
{
    // A null image here lets processImageFromPath fall back to decoding the file as an ordinary
    // image.
    if (!ctx.rawLibHandle)
        return QImage();
    const QByteArray utf8 = path.toUtf8();
    // Paths whose UTF-8 form is longer than the engine's limit are refused rather than cut.
    if (size_t(utf8.size()) > BVXRawEngine::kMaxPathBytes)
        return QImage();
    BVXRawEngine engine(BVXRAWENGINE_LIBRAW, ctx.rawLibHandle);
    if (!engine.initWithFile(utf8.constData()) || engine.imageFinalW() < 1 || engine.imageFinalH() < 1)
        return QImage();
    // The engine gets its own copy of the caller's raw settings, or defaults when there are none,
    // and never the caller's record itself.
    auto record = std::make_unique<BVXRAWParams>();
    if (ctx.rawParams)
        *record = *ctx.rawParams;
    else
        BVXRawEngine::setToDefault(record.get());
    BVXImageTransfer t{};
    // 8-bit developments come in the working layout, and the image takes the buffer over.
    if (!engine.deliverImage(1, 0, &t, record.get(), ctx.platform, true))
        return QImage();
    return imageTakingTransfer(t);
}

} // namespace

int BitmapUtils::processImageFromPath(const QString &sourcePath, const QString &outputPath,
                                      ParametersBVStack *params, const SaveSettings &saveSettings,
                                      const PlatformCropSettings *cropSettings, bool fixOrientation,
                                      const QString &exifComment, const BVXImageTransfer *watermark,
                                      const BatchContext &ctx)
{
    // A name that does not survive the conversion to the file system's bytes would name another
    // file (and two such names one file).
    if (outputPath.isEmpty() || QFile::decodeName(QFile::encodeName(outputPath)) != outputPath)
        return -1;
    // The caller's settings are copied, so any changes made below affect only this call.
    SaveSettings settings;
    settings.makeEqualTo(saveSettings);
    if (settings.bResize && (settings.iResizeMode == 6 || settings.iResizeMode == 7))
        settings.bResize = false; // applied afterwards by the engine resize
    report(ctx, 0.5);

    const OutKind kind = outputKind(outputPath);
    if (kind == OutKind::None) {
        qCWarning(lcBitmap, "processImageFromPath: unsupported output type %s", qPrintable(outputPath));
        return -1;
    }
    // Comparing absolute paths also catches an output that does not exist yet, which sameFile
    // cannot stat.
    if (QFileInfo(outputPath).absoluteFilePath() == QFileInfo(sourcePath).absoluteFilePath() ||
        sameFile(outputPath, sourcePath)) {
        qCWarning(lcBitmap, "processImageFromPath: output is the source file %s", qPrintable(outputPath));
        return -1;
    }

    // Source pixels: raw files are developed (upright, orientation 1), others decoded.
    const ImageCodecs::FileKind sourceKind = ImageCodecs::kindOfFile(sourcePath);
    // If LibRaw fails on a raw file, the file is decoded as an ordinary image. kind is set to
    // Unknown only when the development succeeded.
    const bool raw = isRaw(sourcePath);
    ImageCodecs::Decoded decoded;
    if (raw) {
        decoded.image = developRaw(sourcePath, ctx);
        if (decoded.image.isNull())
            decoded = CreateCGImageFromPath(sourcePath);
        else
            decoded.kind = ImageCodecs::FileKind::Unknown;
        if (decoded.image.isNull()) {
            qCWarning(lcBitmap, "processImageFromPath: file open as raw failed from %s",
                      qPrintable(sourcePath));
            return -1;
        }
    } else {
        decoded = CreateCGImageFromPath(sourcePath);
        if (decoded.image.isNull()) {
            qCWarning(lcBitmap, "processImageFromPath: file open failed create CGImage from %s",
                      qPrintable(sourcePath));
            return -1;
        }
    }
    // A developed image is already upright, so its metadata orientation is ignored below.
    const bool developed = raw && decoded.kind == ImageCodecs::FileKind::Unknown;
    const ImageMetadata meta = ImageMetadataIO::read(sourcePath);
    // A count of 0 is treated like 3 and not reported.
    if (decoded.components != 3 && decoded.components != 0)
        qCInfo(lcBitmap, "non-RGB source image, unsupported"); // converted to sRGB and processed
    // An embedded profile that is not RGB cannot be reused for the output, so the output colour
    // space stops following the source.
    if (!decoded.icc.isEmpty() && !ImageCodecs::iccIsRgb(decoded.icc)) {
        qCWarning(lcBitmap, "source color space does not support output");
        settings.disableOriginalColorSpace();
    }
    const int orientation = developed ? 1 : (meta.hasOrientation ? meta.orientation : 1);
    const int iso = meta.batchIso();
    const QString camera = meta.cameraModel();
    const bool flashNotFired = meta.flashNotFired();

    QVariantMap imageProperties;
    QVariantMap tiff;
    if (meta.hasResolution) {
        tiff.insert(QStringLiteral("XResolution"), meta.xResolution);
        tiff.insert(QStringLiteral("YResolution"), meta.yResolution);
        if (meta.resolutionUnit)
            tiff.insert(QStringLiteral("ResolutionUnit"), meta.resolutionUnit);
    }
    settings.updateResolutionInDictionary(imageProperties, tiff);

    const int storedW = decoded.image.width(), storedH = decoded.image.height();
    PlatformCropSettings defaultCrop;
    // The crop is computed on the stored, unrotated dimensions. With fixOrientation, orientation 1
    // is used so that the crop matches pixels that are later left as corrected.
    const auto crop = PlatformCropSettings::getCropSettingsForEXIFOrientation(
        fixOrientation ? 1 : orientation, cropSettings ? cropSettings : &defaultCrop, storedW, storedH);

    QImage working = sRGBA8FromCGImageRef(decoded);
    // The decoded pixels are released early to save memory. decoded.icc and decoded.hasAlpha are
    // still read further down.
    decoded.image = QImage();
    if (working.isNull())
        return -1;
    bitmapExifCompensated(working, orientation, false);
    report(ctx, 0.75);

    // Only a TIFF or JPEG source contributes its ICC profile to the output colour space; other
    // sources pass an invalid space.
    const bool sourceHasSpace =
        sourceKind == ImageCodecs::FileKind::Tiff || sourceKind == ImageCodecs::FileKind::Jpeg;
    const QColorSpace outputSpace = settings.createOutputColorSpace(
        sourceHasSpace ? ImageCodecs::colorSpaceOfIcc(decoded.icc) : QColorSpace(),
        proPhotoProfilePath(ctx.binFolder.isEmpty() ? EngineLoader::binFolder() : ctx.binFolder));
    // BMP output never takes merged metadata.
    const bool merge = kind != OutKind::Bmp && meta.needsXmpMerge();

    if (params) {
        const int rc = processFullScaleImage(working, params, iso, camera, flashNotFired, ctx.precalc,
                                             ctx.platform, ctx.dynamicEngine);
        // With no params, the image is written without correction.
        if (rc != 0)
            return rc; // refused, or the analysis could not run: nothing is written
    }
    if (!fixOrientation)
        bitmapExifCompensated(working, orientation, true);

    const BVXEngineEntries *engine = ctx.platform ? &ctx.platform->engineEntries() : nullptr;
    // The output is written under a temporary name beside it (with its suffix, which the metadata
    // steps read) and takes its name only when whole on the disk; an earlier file stays as it was
    // on every failure.
    ReplacingFile temp(outputPath, true);
    if (!temp.isOpen()) {
        qCWarning(lcBitmap, "Write file %s failed, probably insufficient rights!", qPrintable(outputPath));
        return -1;
    }
    QString error;
    bool written = false;
    if (kind == OutKind::Bmp) {
        // BMP is written from the working bitmap after resize and sharpening alone: no crop,
        // watermark, colour conversion or metadata step is applied.
        applyBVXResizeAndSharp(working, saveSettings, engine);
        written = ImageCodecs::writeBmp(working, temp.tempPath(), &error);
    } else {
        if (kind == OutKind::Jpeg)
            settings.depth = 0;
        QImage out = createCropRotatedBitmapImageRep(working, *crop, settings, outputSpace);
        // The working bitmap is dropped before encoding so that only the output pixels stay in
        // memory.
        working = QImage();
        if (out.isNull())
            return -1;
        applyWatermark(watermark, out);
        applyBVXResizeAndSharp(out, saveSettings, engine);
        const QByteArray icc = ImageCodecs::iccOfColorSpace(outputSpace);
        ImageCodecs::convertFromSRGB(out, icc);
        const double dpiX = imageProperties.value(QStringLiteral("DPIWidth")).toDouble();
        const double dpiY = imageProperties.value(QStringLiteral("DPIHeight")).toDouble();
        switch (kind) {
        case OutKind::Jpeg:
            written = ImageCodecs::writeJpeg(out, temp.tempPath(),
                                             int(std::lround(settings.getJPEGQuality() * 100)), icc, &error);
            break;
        case OutKind::Png:
            // Without source alpha, the PNG is written without an alpha channel, as RGBX64 for
            // 16-bit or RGB888 for 8-bit.
            written = ImageCodecs::writePng(
                decoded.hasAlpha
                    ? out
                    : out.convertToFormat(is16(out) ? QImage::Format_RGBX64 : QImage::Format_RGB888),
                temp.tempPath(), icc, &error);
            break;
        default:
            written = ImageCodecs::writeTiff(out, temp.tempPath(), decoded.hasAlpha, icc, dpiX, dpiY, &error);
            break;
        }
        if (written) {
            OutputMetadata om;
            om.software = exifComment;
            om.fixOrientation = fixOrientation;
            om.dpiX = dpiX;
            om.dpiY = dpiY;
            om.width = out.width();
            om.height = out.height();
            // An invalid output space, meaning no profile was chosen, is reported as sRGB.
            om.sRGB = outputSpace == QColorSpace(QColorSpace::SRgb) || !outputSpace.isValid();
            om.merge = merge;
            // A file without its metadata is not the file asked for (and a failure here is often a
            // full disk): the call fails and the earlier output stays.
            if (!ImageMetadataIO::write(temp.tempPath(), sourcePath, om, &error)) {
                qCWarning(lcBitmap, "processImageFromPath: metadata not written: %s", qPrintable(error));
                written = false;
            }
        }
        // Only JPEG and TIFF outputs are patched; a merge for PNG writes nothing further. A failed
        // patch fails the call just as a failed write does.
        if (written && merge) {
            if (kind == OutKind::Jpeg)
                written = MetadataPatch::patchJpegIptc(temp.tempPath(), &error);
            else if (kind == OutKind::Tiff)
                written = MetadataPatch::patchTiffExifDates(temp.tempPath(), meta.dateTimeOriginal,
                                                            meta.dateTimeDigitized, &error);
        }
    }
    // commit runs only when everything was written. If the write succeeded, the logged error comes
    // from the failed commit; otherwise it comes from the write or metadata step.
    if (!written || !temp.commit()) {
        qCWarning(lcBitmap, "Write file %s failed, probably insufficient rights!", qPrintable(outputPath));
        qCWarning(lcBitmap, "processImageFromPath: %s", qPrintable(written ? temp.errorString() : error));
        return -1;
    }
    qCInfo(lcBitmap, "image processed to %s", qPrintable(outputPath));
    // This is reported only after the output is in place under its final name.
    report(ctx, 0.99);
    return 0;
}
