#pragma once

// Everything that touches image files and whole bitmaps for the image holder: loading a file into
// an 8-bit sRGB RGBA bitmap with its shooting data, scaled and re-oriented copies, flips,
// rotations, crops and scaling for output, engine resizing and sharpening, the watermark. The
// processing of one source file into one output file of a batch is defined in batchoutput.cpp.
// Bitmaps are QImages (RGBA8888, RGBA64 or RGB888).

#include "params/bvxrecords.h"
#include "platform/engines/bvxengineapi.h"
#include "platform/io/imagecodecs.h"

#include <QColorSpace>
#include <QImage>
#include <QSize>
#include <QString>

struct BatchContext;
class BVXPlatformImpl;
class IBVXAIEngine;
class PlatformCropSettings;
class PrecalcParams;
class SaveSettings;
class ParametersBVStack;
struct BVXEngineEntries;
struct BVXRAWParams;

// A QImage view of a transfer's interleaved pixels (RGB or RGBA, 8 or 16 bits; 16-bit RGB is
// widened to RGBX64 since Qt has no packed 48-bit format). Null for other layouts.
QImage imageOfTransfer(const BVXImageTransfer &t);
// An image of a transfer whose buffer is std::malloc memory: 8-bit RGBA and 16-bit RGBA are
// taken over (no copy; the image frees the buffer), other layouts copied and the buffer freed.
// The transfer's buffer pointers are cleared either way.
QImage imageTakingTransfer(BVXImageTransfer &t);

class BitmapUtils
{
public:
    BitmapUtils() = delete;

    static QImage sRGBA8imageFromFileName(const QString &path, int *iso, int *orientation,
                                          bool *flashNotFired, QString *cameraModel, QString *lensModel,
                                          float *aperture, float *focalLength, float *exposureCompensation,
                                          float *shutterSpeed);
    static bool getExifOrientation(int *orientation, int *iso, const QString &path);
    static ImageCodecs::Decoded CreateCGImageFromPath(const QString &path);
    static QImage sRGBA8FromCGImageRef(const ImageCodecs::Decoded &image);

    // A re-oriented (EXIF 1..8, negative: the inverse) RGBA copy, scaled to fit maxDim with the
    // shorter side kept at maxDim / 2 or more; bps 8 or 16.
    static QImage scaledImageRep(const QImage &bitmap, int orientation, int maxDim, int bps,
                                 const QString &colorSpaceName = QString());
    static void bitmapExifCompensated(QImage &bitmap, int exifOrientation, bool invert);

    // A drawing surface on caller memory (RGBA, alpha last, premultiplied); null with a message on
    // standard error when there is no memory or the layout is unusable.
    static QImage CreateARGBBitmapContext(QSize size, const QColorSpace &space, uchar *bitmapData,
                                          int bitsPerChannel, int bytesPerRow);
    static QImage CreateRGBBitmapContext(const QImage &image, const QColorSpace &space, uchar *bitmapData,
                                         int bitsPerChannel);

    static BVXImageTransfer *allocScaledTransfer(const BVXImageTransfer *transfer, int toWidth);
    static void deleteTransfer(BVXImageTransfer *transfer);
    static void applyWatermark(const BVXImageTransfer *watermark, QImage &bitmap);

    static QImage createFlipRotated90(const QImage &bitmap, const PlatformCropSettings &crop,
                                      const SaveSettings &save, const QColorSpace &space);
    static QImage createScaledRotated45(const QImage &bitmap, const PlatformCropSettings &crop,
                                        const SaveSettings &save);
    static QImage createCropRotatedBitmapImageRep(const QImage &bitmap, const PlatformCropSettings &crop,
                                                  const SaveSettings &save, const QColorSpace &space);
    static QImage createCropRotatedBitmapImageRepBAK(const QImage &bitmap, const PlatformCropSettings &crop,
                                                     const SaveSettings &save, const QColorSpace &space);

    static QImage createBVXResizedBitmap(const QImage &bitmap, QSize size, bool fill,
                                         const BVXEngineEntries *engine);
    static bool applyBVXSharpen(QImage &bitmap, int sharpen, bool autoSharp, const BVXEngineEntries *engine);
    static void applyBVXResizeAndSharp(QImage &bitmap, const SaveSettings &save,
                                       const BVXEngineEntries *engine);
    static void fillBVXIMAGE(BVXIMAGE *image, QImage &bitmap);

    static bool isRaw(const QString &path);

    // Corrects the bitmap in place with the stack. A given analysis is used as it stands for 8-bit
    // bitmaps (it belongs to its holder and is never analysed again); otherwise the bitmap is
    // analysed on a preview (at most 1200 pixels, shorter side at least 600) by an analysis made
    // for the platform and released afterwards. 0 on success, -1 without parameters, bitmap or
    // platform, else the analysis' error (-1, -9, -10).
    static int processFullScaleImage(QImage &bitmap, ParametersBVStack *params, int iso,
                                     const QString &cameraModel, bool flashNotFired, PrecalcParams *precalc,
                                     BVXPlatformImpl *platform, IBVXAIEngine *dynamicEngine);
    static int processImageFromPath(const QString &sourcePath, const QString &outputPath,
                                    ParametersBVStack *params, const SaveSettings &saveSettings,
                                    const PlatformCropSettings *cropSettings, bool fixOrientation,
                                    const QString &exifComment, const BVXImageTransfer *watermark,
                                    const BatchContext &context);

    static bool patchJPEG_8BIM_IPTC(const QString &path);
    static bool patchTIFF_ExifDateTimes(const QString &path, const QString &dateTimeOriginal,
                                        const QString &dateTimeDigitized);

    // The path of the ProPhoto profile below a bin folder (given with or without a trailing "/").
    static QString proPhotoProfilePath(const QString &binFolder);
};
