/*
 * Wraps an engine platform object for the Qt side: it creates or adopts the platform, turns its
 * image transfer records into QImages, prepares parameter stacks for correction and batch
 * processing, runs AI models on the preview and forwards face, histogram and default-record calls.
 * Platforms are made through factories kept in a file-level record, with the library's own
 * creators used when none is installed. Images whose pixels stay in platform memory are also held
 * in m_sharedImages, so that a write through any handed-out copy detaches first; that list is
 * pruned before each new image and before a synchronous correction. Most methods return -1 without
 * a platform, and the histogram and face-list queries return -3 without a loaded image.
 */
#include "platform/qbvxplatform.h"

#include "environment/environment.h"
#include "environment/fileutils.h"
#include "environment/sdengineholder.h"
#include "params/bvxdefaults.h"
#include "params/qbvxparams.h"
#include "platform/bvxplatformapi.h"
#include "platform/facemesh/imagescale.h"
#include "platform/io/cropsettings.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

// Used only by getImage's failure messages.
Q_LOGGING_CATEGORY(lcQtPlatform, "vorelle.platform.qt")

namespace {

// Installed by setFactories and shared by every wrapper made afterwards; a null member means the
// library's default creator is used.
QBVXPlatform::Factories g_factories;

// Uses the installed create factory if there is one, otherwise BvxPlatformCreate; the result may
// be null, which the wrapper's methods check before use.
IBVXPlatform *createPlatform(const char *productId, const char *binDir, const char *workDir,
                             const char *lutDir, bool lowRes, int precalcMode)
{
    auto create = g_factories.create ? g_factories.create : &BvxPlatformCreate;
    return create(productId, binDir, workDir, lutDir, lowRes, precalcMode);
}

// Same choice as createPlatform, for copies of an existing platform.
IBVXPlatform *createPlatformCopy(IBVXPlatform *platform, int previewSize, bool lowRes, bool lowResPrecalc)
{
    auto createCopy = g_factories.createCopy ? g_factories.createCopy : &BvxPlatformCreateCopy;
    return createCopy(platform, previewSize, lowRes, lowResPrecalc);
}

// Transfer records are plain structs that the platform fills in; zeroing them leaves a null data
// pointer and zero sizes, so a call that fills nothing is rejected by the checks that follow.
BVXImageTransfer zeroTransfer()
{
    BVXImageTransfer t;
    std::memset(&t, 0, sizeof t);
    return t;
}

// An 8-bit interleaved image whose rows hold their pixels.
bool usable8Bit(const BVXImageTransfer &t)
{
    // Each row must hold width pixels of 3 or 4 bytes: a width of 100 with alpha needs a stride of
    // at least 400. The product is taken in 64 bits so that a large width cannot overflow int.
    const int bpp = t.hasAlpha ? 4 : 3;
    return t.data[0] && t.is16Bit == 0 && t.width > 0 && t.height > 0 &&
           qint64(t.stride) >= qint64(t.width) * bpp;
}

// Floors and saturates to the int range: 2.7 gives 2, -2.3 gives -3, 1e12 gives INT_MAX, and NaN
// fails the first comparison and gives INT_MIN.
int toIntFloor(double v)
{
    v = std::floor(v);
    if (!(v >= double(std::numeric_limits<int>::min())))
        return std::numeric_limits<int>::min();
    if (v > double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(v);
}

// Pixels for one AI model run: the preview itself, or a copy the platform resized to the model's
// input size. The copy lives as long as this object, whichever way the run ends.
struct AIInput
{
    const unsigned char *pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    // Nonzero when each pixel is stored blue first; handed to the model unchanged.
    int blueFirst = 0;
    int alpha = 0;
    // Owns the resized pixels; pixels points into it after a resize, so it must outlive the model
    // run that reads them.
    std::vector<unsigned char> copy;
};

enum class AIInputStatus
{
    Ready,
    NoSize,    // the platform could not say how large the copy is
    CopyFailed // the copy could not be made
};

// Without resize the input points straight into the preview, with no copy. With resize it calls
// CopyImageResizedForAI twice: the first call, with no buffer, must report the copy's width,
// height and stride; the second writes into a buffer of exactly that size.
AIInputStatus prepareAIInput(IBVXPlatform *platform, const BVXAIModelInfo &info,
                             const BVXImageTransfer &preview, bool resize, AIInput &in)
{
    if (!resize) {
        in.pixels = preview.data[0];
        in.width = preview.width;
        in.height = preview.height;
        in.stride = preview.stride;
        in.blueFirst = preview.isBGR;
        in.alpha = preview.hasAlpha;
        return AIInputStatus::Ready;
    }
    // Zeroed so that data[0] is null on the first call.
    BVXImageTransfer copy = zeroTransfer();
    // Models that want a square input are resized without keeping the preview's aspect ratio.
    const bool keepAspect = info.squareInput == 0;
    // A stride shorter than three bytes per pixel cannot hold a row, so such a report counts as no
    // size.
    if (platform->CopyImageResizedForAI(&copy, true, info.inputSize, keepAspect) != 0 || copy.width <= 0 ||
        copy.height <= 0 || copy.stride < copy.width * 3)
        return AIInputStatus::NoSize;
    // Sized in size_t: 1024 rows of stride 3072 give 3,145,728 bytes with no int overflow.
    in.copy.assign(std::size_t(copy.height) * std::size_t(copy.stride), 0);
    copy.data[0] = in.copy.data();
    const int width = copy.width, height = copy.height, stride = copy.stride;
    // If the second call reports another geometry the buffer would not match what was written, so
    // the input is refused.
    if (platform->CopyImageResizedForAI(&copy, true, info.inputSize, keepAspect) != 0 ||
        copy.width != width || copy.height != height || copy.stride != stride)
        return AIInputStatus::CopyFailed;
    in.pixels = in.copy.data();
    in.width = width;
    in.height = height;
    in.stride = stride;
    in.blueFirst = copy.isBGR;
    in.alpha = copy.hasAlpha;
    return AIInputStatus::Ready;
}

// Passes the input's geometry and channel order; the fifth argument is 0 and the last three are
// null for each call through this helper.
BVXAIResult runModel(IBVXAIEngine *engine, const AIInput &in)
{
    return engine->run(in.pixels, in.width, in.height, in.stride, 0, in.blueFirst, in.alpha, nullptr, nullptr,
                       nullptr);
}

// Rescales v by target/source in 64 bits, truncating toward zero: v 600 with target 4000 and
// source 1200 gives 2000. A zero source gives 0 rather than dividing.
int scaleCoordinate(int v, int target, int source)
{
    if (source == 0)
        return 0;
    return int(qint64(v) * target / source);
}

// setDetectionFacemesh refuses any other per-face count.
constexpr int kLandmarksPerFace = 478;

} // namespace

// ---- Life -------------------------------------------------------------------------------------------

QBVXPlatform::QBVXPlatform(Modes modes, QObject *parent)
    : QBVXPlatform(Environment::productId(), Environment::binDirectory(), Environment::workDirectory(),
                   Environment::looksLocation(), modes, parent)
{
}

QBVXPlatform::QBVXPlatform(const char *productId, const QString &binDir, const QString &workDir,
                           const QString &lutDir, Modes modes, QObject *parent)
    : QObject(parent)
{
    // LOWRES_PRECALC sets bit 1 and NO_PRECALC bit 2 of the platform's precalc mask, so both
    // together give 3.
    int precalcMode = 0;
    if (modes.testFlag(LOWRES_PRECALC))
        precalcMode |= 1;
    if (modes.testFlag(NO_PRECALC))
        precalcMode |= 2;
    // The UTF-8 temporaries live until the end of this statement, so the path pointers are valid
    // only while the platform is being created.
    m_platform = createPlatform(productId, binDir.toUtf8().constData(), workDir.toUtf8().constData(),
                                lutDir.toUtf8().constData(), modes.testFlag(LOWRES_ONLY), precalcMode);
    // Does nothing when creation returned null.
    setUpNewPlatform(modes);
}

// Adopts an existing platform with no setup; when borrowed is true the wrapper never releases it.
QBVXPlatform::QBVXPlatform(IBVXPlatform *platform, bool borrowed, QObject *parent)
    : QObject(parent), m_platform(platform), m_borrowed(borrowed)
{
}

// The wrapper's own references to shared images go before the platform is released; a borrowed
// platform is left alone.
QBVXPlatform::~QBVXPlatform()
{
    m_sharedImages.clear();
    if (m_platform && !m_borrowed)
        m_platform->Release();
}

// Affects only platforms created afterwards; existing wrappers keep theirs.
void QBVXPlatform::setFactories(const Factories &factories)
{
    g_factories = factories;
}

// Gives a newly created platform the AI engines and processing delegate from Environment, plus
// single-threaded mode when that flag is set; only the creating constructor calls it.
void QBVXPlatform::setUpNewPlatform(Modes modes)
{
    if (!m_platform)
        return;
    m_platform->setAIEngines(Environment::aiEngineAicolor(), Environment::aiEngineFDfront(),
                             Environment::aiEngineFDback(), Environment::aiEngineFacemesh(),
                             Environment::aiEngineFaceshape());
    if (modes.testFlag(SINGLETHREADED_BVX))
        m_platform->setSingleThreaded(true);
    m_platform->setProcessingDelegate(Environment::processingDelegate());
}

// Always returns a new owning wrapper, even when there is no platform or the copy failed, so the
// caller must check it; it has no Qt parent and the caller deletes it.
QBVXPlatform *QBVXPlatform::createCopy(Modes modes)
{
    IBVXPlatform *copy = m_platform ? createPlatformCopy(m_platform, 1200, modes.testFlag(LOWRES_ONLY),
                                                         modes.testFlag(LOWRES_PRECALC))
                                    : nullptr;
    // The copy's engine is left as made: no AI engines, no processing delegate, and the
    // single-thread mode is not applied.
    return new QBVXPlatform(copy, false, nullptr);
}

// ---- Images -----------------------------------------------------------------------------------------

void QBVXPlatform::dropUnusedSharedImages()
{
    // An image is detached when no QImage outside this list shares its data, so only the list
    // still holds it and it can go.
    m_sharedImages.erase(std::remove_if(m_sharedImages.begin(), m_sharedImages.end(),
                                        [](const QImage &image) { return image.isDetached(); }),
                         m_sharedImages.end());
}

// Fetches the preview or the original, low-res or full size, and returns the platform's status, or
// -1 when the call succeeded but the pixels are unusable or could not be wrapped.
int QBVXPlatform::getImage(QImage &image, bool original, bool fullSize)
{
    dropUnusedSharedImages();
    // On the heap because QImages built over the platform's pixels delete it through imageCleanup
    // when the last sharing copy goes; on early failure it is deleted here.
    auto *transfer = new BVXImageTransfer(zeroTransfer());
    int status = m_platform ? m_platform->GetImage(transfer, original, fullSize) : -1;
    if (status != 0 || !usable8Bit(*transfer)) {
        qCInfo(lcQtPlatform) << "GetImage failed status:" << status
                             << "transfer->data[0]:" << static_cast<const void *>(transfer->data[0]);
        delete transfer;
        image = QImage();
        return status != 0 ? status : -1;
    }
    // These formats store bytes as R,G,B(,A); blue-first data is swapped into that order below.
    const QImage::Format format = transfer->hasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    const bool blueFirst = transfer->isBGR;
    // Images are sRGB; they are converted only for a display of another colour space.
    const QColorSpace display = Environment::displayColorSpace();
    const QColorSpace srgb(QColorSpace::SRgb);
    // A display without a valid colour space, or with sRGB, gets the pixels unconverted.
    const bool convert = display.isValid() && display != srgb;
    QImage result;
    // The view is destroyed at the end of this branch, which frees its transfer record; only the
    // swapped copy survives.
    if (blueFirst) {
        // Read-only over the platform's pixels; the swapped copy is the application's.
        const QImage platformPixels(static_cast<const uchar *>(transfer->data[0]), transfer->width,
                                    transfer->height, transfer->stride, format, &QBVXPlatform::imageCleanup,
                                    transfer);
        if (platformPixels.isNull()) {
            delete transfer;
            qCInfo(lcQtPlatform) << "imageBGR.isNull";
            image = QImage();
            return -1;
        }
        result = platformPixels.rgbSwapped();
        // The "owned" text tells users of the image whether its pixels are an application copy
        // ("app") or still the platform's memory ("platform").
        result.setText(QStringLiteral("owned"), QStringLiteral("app"));
        if (display.isValid())
            result.setColorSpace(srgb);
        // Converts the application's own copy in place.
        if (convert)
            result.convertToColorSpace(display);
    } else {
        // The text is set while this is the only reference, so no copy is made; the reference kept
        // in m_sharedImages then makes every write through a handed-out image copy first, so that
        // nothing ever writes into the platform's memory.
        QImage shared(transfer->data[0], transfer->width, transfer->height, transfer->stride, format,
                      &QBVXPlatform::imageCleanup, transfer);
        if (shared.isNull()) {
            delete transfer;
            qCInfo(lcQtPlatform) << "imageBGR.isNull";
            image = QImage();
            return -1;
        }
        if (display.isValid())
            shared.setColorSpace(srgb);
        // Conversion makes a new image, so the shared view and its record are dropped at the end
        // of the scope; only unconverted images join m_sharedImages.
        if (convert) {
            result = shared.convertedToColorSpace(display);
            result.setText(QStringLiteral("owned"), QStringLiteral("app"));
        } else {
            shared.setText(QStringLiteral("owned"), QStringLiteral("platform"));
            m_sharedImages.push_back(shared);
            result = shared;
        }
    }
    image = result;
    return 0;
}

// Returns the pointer from the platform's transfer record without copying. All outputs are
// optional; on failure only width is cleared and the others keep what they held.
unsigned char *QBVXPlatform::getOriginalFullBuffer8(int *width, int *height, int *stride, int *alpha,
                                                    int *bgr, bool fullSize)
{
    if (width)
        *width = 0;
    BVXImageTransfer t = zeroTransfer();
    if (!m_platform || m_platform->GetImage(&t, true, fullSize) != 0 || !usable8Bit(t))
        return nullptr;
    if (width)
        *width = t.width;
    if (height)
        *height = t.height;
    if (stride)
        *stride = t.stride;
    if (alpha)
        *alpha = t.hasAlpha ? 1 : 0;
    if (bgr)
        *bgr = t.isBGR ? 1 : 0;
    return t.data[0];
}

// Asks for a thumbnail whose longer side is the larger side of size, rotated upright from the
// reported EXIF orientation, which defaults to 1.
int QBVXPlatform::getThumbnail(QImage &image, const QString &path, QSize size)
{
    if (!m_platform)
        return -1;
    int orientation = 1;
    BVXImageTransfer t = zeroTransfer();
    const int status =
        m_platform->CreateThumbnail(path.toUtf8().constData(), std::max(size.width(), size.height()), &t,
                                    &orientation, Environment::rawLibHandle());
    if (status != 0)
        return status;
    QImage result;
    // With unusable pixels result stays null: the thumbnail is still released and -1 is returned.
    if (usable8Bit(t)) {
        const QImage pixels(static_cast<const uchar *>(t.data[0]), t.width, t.height, t.stride,
                            t.hasAlpha ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGB888);
        const QImage upright =
            (t.isBGR ? pixels.rgbSwapped() : pixels)
                .transformed(exifOrientationTransform(orientation), Qt::FastTransformation);
        // When Environment::isVorelle() holds, the image covers size and is cropped around its
        // centre: 400x300 into 200x200 scales to about 267x200, then a 200x200 crop starts at x
        // 33. Otherwise it fits inside size.
        const bool cover = Environment::isVorelle();
        result = upright.scaled(size, cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio,
                                Qt::SmoothTransformation);
        if (cover && (result.width() > size.width() || result.height() > size.height()))
            result = result.copy((result.width() - size.width()) / 2, (result.height() - size.height()) / 2,
                                 size.width(), size.height());
        // Never shares the thumbnail's memory, which is released below.
        if (result.constBits() == t.data[0])
            result = result.copy();
        result.setText(QStringLiteral("owned"), QStringLiteral("app"));
    }
    // Every image kept from the thumbnail is a copy by now, so its memory can be released.
    m_platform->ReleaseThumbnail(&t);
    if (result.isNull())
        return -1;
    image = result;
    return 0;
}

// Fetches two masks for the given layers at the aspect ratio of size, with 128 and 1 passed as
// fixed arguments. Returns 0 even when a record is unusable, leaving that output a null image.
int QBVXPlatform::getMask(QImage &first, QImage &second, int layerA, int layerB, QSize size,
                          QBVXParams *params)
{
    if (!m_platform || !params || size.height() <= 0 || size.width() <= 0)
        return -1;
    BVXParamsStack stack;
    std::memset(&stack, 0, sizeof stack);
    params->ToBVXParamsStack(&stack);
    BVXImageTransfer records[2] = {zeroTransfer(), zeroTransfer()};
    // A 1600x1200 size gives 1.333.
    const float aspect = float(size.width()) / float(size.height());
    const int status =
        m_platform->CreateMask(&records[0], &records[1], &stack, layerA, layerB, aspect, 128, 1);
    if (status != 0)
        return status;
    QImage masks[2];
    for (int i = 0; i < 2; ++i) {
        const BVXImageTransfer &r = records[i];
        // ARGB32 needs four bytes per pixel; copy() detaches from platform memory before the
        // record is released.
        if (r.data[0] && r.width > 0 && r.height > 0 && qint64(r.stride) >= qint64(r.width) * 4)
            masks[i] = QImage(static_cast<const uchar *>(r.data[0]), r.width, r.height, r.stride,
                              QImage::Format_ARGB32_Premultiplied)
                           .copy();
        masks[i].setText(QStringLiteral("owned"), QStringLiteral("app"));
        // Both records are released, usable or not.
        m_platform->ReleaseThumbnail(&records[i]);
    }
    first = masks[0];
    second = masks[1];
    return 0;
}

// Reads only the original's geometry from GetImage; the pixels are not used. size must not be null
// and is left as it was on failure.
bool QBVXPlatform::originalSize(bool fullSize, QSize *size)
{
    BVXImageTransfer t = zeroTransfer();
    if (!m_platform || m_platform->GetImage(&t, true, fullSize) != 0)
        return false;
    *size = QSize(t.width, t.height);
    return true;
}

QSize QBVXPlatform::lowResImageSize()
{
    QSize size(0, 0);
    return originalSize(false, &size) ? size : QSize(0, 0);
}

QSize QBVXPlatform::fullResImageSize()
{
    QSize size(0, 0);
    return originalSize(true, &size) ? size : QSize(0, 0);
}

// A full-size original with both sides positive counts as an image.
bool QBVXPlatform::hasImage()
{
    QSize size(0, 0);
    return originalSize(true, &size) && size.width() > 0 && size.height() > 0;
}

// toFull maps low-res coordinates to full size, otherwise the reverse: with low 1200x800 and full
// 6000x4000, (100,50) becomes (500,250). If either size is unavailable the result is (0,0).
QPoint QBVXPlatform::transformPoint(QPoint point, bool toFull)
{
    QSize source(0, 0), target(0, 0);
    if (!originalSize(!toFull, &source) || !originalSize(toFull, &target))
        return QPoint(0, 0);
    return QPoint(scaleCoordinate(point.x(), target.width(), source.width()),
                  scaleCoordinate(point.y(), target.height(), source.height()));
}

QRect QBVXPlatform::transformRect(QRect rect, bool toFull)
{
    QSize source(0, 0), target(0, 0);
    if (!originalSize(!toFull, &source) || !originalSize(toFull, &target))
        return QRect(0, 0, 0, 0);
    const int left = scaleCoordinate(rect.left(), target.width(), source.width());
    const int top = scaleCoordinate(rect.top(), target.height(), source.height());
    // Scales the inclusive extent rather than the right edge: (10,10)-(19,19) at factor 5 gives
    // left 50, width 50 and right 99.
    const int width = scaleCoordinate(rect.right() - rect.left() + 1, target.width(), source.width());
    const int height = scaleCoordinate(rect.bottom() - rect.top() + 1, target.height(), source.height());
    return QRect(QPoint(left, top), QPoint(left + width - 1, top + height - 1));
}

// Returns -3 without an image; the last argument is always 0 here.
int QBVXPlatform::getHistogram(BVX_HISTOGRAM *histogram, BVXCropSettings *crop, bool original)
{
    if (!hasImage())
        return -3;
    return m_platform->GetHistogram(histogram, crop, original, 0);
}

// Without a platform the outputs are left as they were.
int QBVXPlatform::getImageProperties(bool *isRaw, std::string *cameraModel, std::string *lensModel,
                                     int *width, int *height, int *iso, float *aperture, float *focalLength,
                                     float *exposureCompensation, float *shutterSpeed)
{
    if (!m_platform)
        return -1;
    return m_platform->GetImageProperties(isRaw, cameraModel, lensModel, width, height, iso, aperture,
                                          focalLength, exposureCompensation, shutterSpeed);
}

int QBVXPlatform::toLowRes()
{
    return m_platform ? m_platform->toLowRes() : -1;
}

int QBVXPlatform::applyPhotoshopColorCorrection(bool fullSize)
{
    return m_platform ? m_platform->ApplyPhotoshopColorCorrection(fullSize) : -1;
}

// ---- Loading and correcting -----------------------------------------------------------------------

// The engine stack of an editor stack for one platform call. Layers are copied, so that what the
// call prepares or the platform changes never reaches the editor's own layers; masks and crop are
// the editor's.
struct QBVXPlatform::PreparedStack
{
    // Its params and faces pointers refer to the members below, which own that memory for the
    // platform call.
    BVXParamsStack stack;
    std::vector<BVXParams> layers;
    // Allocated by fromBVXQList with new[], so unique_ptr of an array frees it with delete[].
    std::unique_ptr<BVX_FACE[]> faces;
};

// Fails with no params or an empty stack, leaving the stack zeroed. An empty face list gives a
// null face array and a count of 0.
bool QBVXPlatform::prepareStack(PreparedStack &prepared, QBVXParams *params, const QList<BVX_FACE> &faces)
{
    std::memset(&prepared.stack, 0, sizeof prepared.stack);
    if (!params || params->count() < 1)
        return false;
    params->ToBVXParamsStack(&prepared.stack);
    // Layers are copied, then the stack is pointed at the copies.
    prepared.layers.assign(prepared.stack.params, prepared.stack.params + prepared.stack.count);
    prepared.stack.params = prepared.layers.data();
    prepared.faces.reset(fromBVXQList(faces));
    prepared.stack.faces = prepared.faces.get();
    prepared.stack.faceCount = prepared.faces ? faces.size() : 0;
    return true;
}

int QBVXPlatform::loadImageFromFile(const QString &path, BVXParams *params, int previewSize,
                                    float *originalScaling, void *rawLibHandle, BVXRAWParams *rawParams,
                                    const QList<BVX_FACE> &faces)
{
    if (!m_platform)
        return -1;
    // A four-layer stack whose first layer is the caller's record; the other layers stay as
    // QBVXParams makes them.
    QBVXParams stackParams(4);
    if (params)
        stackParams.layers[0] = *params;
    PreparedStack prepared;
    prepareStack(prepared, &stackParams, faces);
    // Takes the scaling result when the caller passes no pointer for it.
    float scaling = 1.0f;
    return m_platform->LoadImageFromPath(path.toUtf8().constData(), &prepared.stack, previewSize,
                                         originalScaling ? originalScaling : &scaling, rawLibHandle,
                                         rawParams, Environment::aiEngineDynamic());
}

int QBVXPlatform::applyCorrection(QBVXParams *params, BVXDetector *detector, QBVXAIDetection detection,
                                  bool needFull)
{
    PreparedStack prepared;
    // Layer 0 of the copy gets its skin tone and colour resolved from detection, so the editor's
    // params never change.
    if (!m_platform || !prepareStack(prepared, params, {}))
        return -1;
    updateBvxParamsForApply(&prepared.layers[0], detection);
    // Pruned before the platform rewrites its image buffers.
    dropUnusedSharedImages();
    return m_platform->ApplyCorrection(&prepared.stack, detector, needFull);
}

int QBVXPlatform::applyCorrectionFullAsync(QBVXParams *params, BVXDetector *detector,
                                           QBVXAIDetection detection)
{
    PreparedStack prepared;
    if (!m_platform || !prepareStack(prepared, params, {}))
        return -1;
    updateBvxParamsForApply(&prepared.layers[0], detection);
    // The platform copies the stack before it returns.
    return m_platform->ApplyCorrectionFullAsync(&prepared.stack, &QBVXPlatform::correctionCallBack, this,
                                                detector);
}

// Keeps a name whose suffix is a supported image type, in any case, and otherwise replaces or adds
// ".jpg": where the separator is /, "out/a.PNG" is kept, "out/a.bmp" becomes "out/a.jpg" and
// "out.d/a" becomes "out.d/a.jpg". The result uses native separators.
QString QBVXPlatform::outputDestination(const QString &destination)
{
    static const QStringList kOutputSuffixes = {QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                                QStringLiteral("tif"), QStringLiteral("tiff"),
                                                QStringLiteral("png")};
    const QString native = QDir::toNativeSeparators(destination);
    // The suffix is that of the file name: a dot in a folder name is no suffix.
    const int nameStart = native.lastIndexOf(QDir::separator()) + 1;
    const int dot = native.lastIndexOf(QLatin1Char('.'));
    if (dot >= nameStart && kOutputSuffixes.contains(native.mid(dot + 1).toLower()))
        return native;
    return (dot >= nameStart ? native.left(dot) : native) + QStringLiteral(".jpg");
}

int QBVXPlatform::processImageFromPath(const QString &source, const QString &destination, QBVXParams *params,
                                       bool doPrecalc, BVXSaveSettings *saveSettings,
                                       BVXCropSettings *cropSettings, bool fixExifOrientation,
                                       const QString &exifComment, BVXImageTransfer *watermark, int fileNum,
                                       int filesTotal, void *rawLibHandle, BVXRAWParams *rawParams,
                                       const QList<BVX_FACE> &faces, BVXDetector *detector)
{
    PreparedStack prepared;
    if (!m_platform || !prepareStack(prepared, params, faces))
        return -1;
    // The two null arguments are always null here; the destination passes through
    // outputDestination first.
    return m_platform->ProcessImageFromPath(
        source.toUtf8().constData(), outputDestination(destination).toUtf8().constData(), &prepared.stack,
        doPrecalc, saveSettings, cropSettings, fixExifOrientation, exifComment.toUtf8().constData(),
        watermark, nullptr, nullptr, fileNum, filesTotal, rawLibHandle, rawParams,
        Environment::aiEngineDynamic(), detector);
}

const char *QBVXPlatform::GetAutoSkintoneParameters(int type, int *a, int *b)
{
    // Cleared first so they read 0 when there is no platform.
    if (a)
        *a = 0;
    if (b)
        *b = 0;
    return m_platform ? m_platform->GetAutoSkintoneParameters(type, a, b) : nullptr;
}

QStringList QBVXPlatform::getListOfLutGuids()
{
    QStringList guids;
    // Each name is read as UTF-8; without a platform the list is empty.
    if (m_platform)
        for (const std::string &guid : m_platform->GetListOfLuts())
            guids << QString::fromUtf8(guid.data(), int(guid.size()));
    return guids;
}

int QBVXPlatform::is3dLutIsSupported(const char *path)
{
    // Static: needs no platform.
    return BvxPlatform3dLutIsSupported(path, nullptr);
}

bool QBVXPlatform::isRaw(const QString &path, std::string *camera, std::string *properties)
{
    // The probe appends up to 1,000 bytes to each text.
    constexpr std::size_t kTextSize = 1000;
    // One extra zero byte per buffer, and strnlen stops at 1,000 anyway, so a text without a
    // terminator is still read within bounds.
    std::vector<char> cameraText(kTextSize + 1, '\0'), propertiesText(kTextSize + 1, '\0');
    // The texts are requested only when both outputs are given; they are appended to what the
    // strings already hold.
    const bool both = camera && properties;
    const bool raw =
        BvxPlatformRawIsSupported(path.toUtf8().constData(), both ? cameraText.data() : nullptr,
                                  both ? propertiesText.data() : nullptr, Environment::rawLibHandle());
    if (both) {
        camera->append(cameraText.data(), strnlen(cameraText.data(), kTextSize));
        properties->append(propertiesText.data(), strnlen(propertiesText.data(), kTextSize));
    }
    return raw;
}

// ---- AI -------------------------------------------------------------------------------------------

BVXAIDetection QBVXPlatform::detectClass()
{
    // Holds the engine read lock for the whole run and classifies the low-res original. The
    // default-constructed result means no class was found.
    BVXAIDetection result;
    SDEngineReadLocker lock;
    IBVXAIEngine *engine = Environment::aiEngine();
    BVXImageTransfer preview = zeroTransfer();
    if (!engine || !m_platform || m_platform->GetImage(&preview, true, false) != 0 || !usable8Bit(preview))
        return result;
    const BVXAIModelInfo info = engine->info(0);
    // Dynamic-kind models are not run here.
    if (!info.valid || info.kind == BVXAI_KIND_DYNAMIC)
        return result;

    BVXAIResult answer;
    {
        // Scoped so that the resized copy is freed before the skin-tone run makes its own.
        AIInput input;
        const bool resize = info.resize != 0;
        const AIInputStatus status = prepareAIInput(m_platform, info, preview, resize, input);
        // No size gives the default result; a failed copy gives a record whose sceneClass is 0.
        if (status == AIInputStatus::NoSize)
            return result;
        if (status == AIInputStatus::CopyFailed) {
            BVXAIDetection zero;
            zero.sceneClass = 0;
            return zero;
        }
        answer = runModel(engine, input);
        // The secondary model runs only on a resized input after a valid first answer;
        // Environment::classFromTwoModels then decides values[0].
        if (resize && answer.valid) {
            if (IBVXAIEngine *secondary = Environment::aiEngineSecondary()) {
                const BVXAIResult second = runModel(secondary, input);
                if (second.valid)
                    answer.values[0] =
                        Environment::classFromTwoModels(info.uid, answer.values[0], second.values[0]);
            }
        }
    }
    if (!answer.valid)
        return result;

    if (!Environment::needSkintoneDetection()) {
        // Dark skin adds 1000 to the class unless it is 100: class 7 becomes 1007.
        if (answer.darkSkin && answer.values[0] != 100)
            answer.values[0] += 1000;
    } else if (IBVXAIEngine *skintone = Environment::aiEngineSkintone()) {
        // The skin-tone model always gets a resized copy, with the first answer as prior, and its
        // value lands in values[2].
        if (skintone->accepts(answer)) {
            AIInput input;
            if (prepareAIInput(m_platform, skintone->info(0), preview, true, input) == AIInputStatus::Ready) {
                const BVXAIResult tone =
                    skintone->runWithPrior(input.pixels, input.width, input.height, input.stride, 0,
                                           input.blueFirst, input.alpha, answer);
                if (tone.valid)
                    answer.values[2] = tone.values[0];
            }
        }
    }
    return BVXAIDetection::fromResult(answer);
}

BVXParams QBVXPlatform::detectAicolorParams()
{
    BVXParams params;
    // On any failure the whole record stays zero, dp2_bEnable included.
    std::memset(&params, 0, sizeof params);
    IBVXAIEngine *engine = Environment::aiEngineAicolor();
    BVXImageTransfer preview = zeroTransfer();
    if (!engine || !m_platform || m_platform->GetImage(&preview, true, false) != 0 || !usable8Bit(preview))
        return params;
    const BVXAIModelInfo info = engine->info(0);
    if (!info.valid || info.kind != BVXAI_KIND_AICOLOR)
        return params;
    AIInput input;
    if (prepareAIInput(m_platform, info, preview, info.resize != 0, input) != AIInputStatus::Ready)
        return params;
    const BVXAIResult answer = runModel(engine, input);
    if (!answer.valid)
        return params;
    // Model values outside 0..65025 would give a power of a negative number (NaN) or an
    // unbounded delta; they are clamped to the model's range first.
    auto delta = [](int value) {
        const float ratio = float(std::clamp(value, 0, 65025)) / 65025.0f;
        // Computes (ratio^0.45 - 1) * 100, truncated toward zero: 65025 gives 0, 0 gives -100,
        // 16256 (ratio about 0.25) gives -46.
        return int((double(std::pow(ratio, 0.45f)) - 1.0) * 100.0);
    };
    // Only red and blue come from the model, from values 0 and 2; green stays 0 and gamma 1.
    params.dp2_iDeltaR = delta(answer.values[0]);
    params.dp2_iDeltaB = delta(answer.values[2]);
    params.dp2_iDeltaG = 0;
    params.dp2_fGamma = 1.0f;
    params.dp2_bEnable = true;
    return params;
}

// ---- Faces ----------------------------------------------------------------------------------------

int QBVXPlatform::getFaceList(BVX_FACE **faces, int *count)
{
    // Returns -3 without an image.
    if (!hasImage())
        return -3;
    return m_platform->GetFaceList(faces, count);
}

int QBVXPlatform::getFaceListFD(BVX_FACE_FD **faces, int *count)
{
    if (!hasImage())
        return -3;
    return m_platform->GetFaceListFD(faces, count);
}

int QBVXPlatform::replaceFace(const BVX_FACE *face)
{
    return m_platform ? m_platform->ReplaceFace(face) : -1;
}

int QBVXPlatform::ResetFaces()
{
    return m_platform ? m_platform->ResetFaces() : -1;
}

int QBVXPlatform::addFaces(BVX_FACE *face, int count)
{
    // Accepts exactly one face.
    if (count != 1 || !face || !m_platform)
        return -1;
    BVX_FACE *faces = nullptr;
    int faceCount = 0;
    int id = 1;
    // The new id is one above the largest existing id and at least 2: ids 3 and 5 give 6, capped
    // at INT_MAX. If the list cannot be read, the id is 1.
    if (m_platform->GetFaceList(&faces, &faceCount) == 0) {
        // Ids are positive: a stray negative id must not make the new one negative.
        qint64 largest = 1;
        for (int i = 0; faces && i < faceCount; ++i)
            largest = std::max<qint64>(largest, faces[i].id);
        id = int(std::min<qint64>(largest + 1, std::numeric_limits<int>::max()));
    }
    face->id = id;
    // Rect and angle are derived from the eyes before the face is added.
    updateFaceRectAndAngle(face);
    return m_platform->AddFaces(face, 1);
}

void QBVXPlatform::updateFaceRectAndAngle(BVX_FACE *face)
{
    BvxPlatformUpdateFaceRectAndAngle(face);
}

// Copies only id, angle and eye positions; every other field starts at zero before the rect and
// angle are derived. Returns null for an empty list, otherwise an array the caller frees with
// delete[].
BVX_FACE *QBVXPlatform::fromBVXQList(const QList<BVX_FACE> &faces)
{
    if (faces.isEmpty())
        return nullptr;
    auto *copy = new BVX_FACE[std::size_t(faces.size())];
    std::memset(copy, 0, sizeof(BVX_FACE) * std::size_t(faces.size()));
    for (int i = 0; i < faces.size(); ++i) {
        const BVX_FACE &f = faces.at(i);
        copy[i].id = f.id;
        copy[i].angle = f.angle;
        copy[i].eye1X = f.eye1X;
        copy[i].eye1Y = f.eye1Y;
        copy[i].eye2X = f.eye2X;
        copy[i].eye2Y = f.eye2Y;
        updateFaceRectAndAngle(&copy[i]);
    }
    return copy;
}

void QBVXPlatform::setDetectionFacemesh(int faceCount, float *landmarks, int landmarksPerFace)
{
    // The platform reads 478 landmarks of three floats for every face.
    if (!m_platform || faceCount < 0 ||
        (faceCount > 0 && (!landmarks || landmarksPerFace != kLandmarksPerFace)))
        return;
    // A count of 0 is passed on even with null landmarks.
    m_platform->setDetectionFacemesh(faceCount, landmarks);
}

// ---- Static buffer routines -----------------------------------------------------------------------

bool QBVXPlatform::QBVX_Resize(unsigned char *source, unsigned char *target, int sourceWidth,
                               int sourceHeight, int sourceStride, int targetWidth, int targetHeight,
                               int targetStride, bool skip, bool alpha)
{
    // With skip set, returns false and leaves target untouched.
    return !skip && scaleImage8(source, sourceWidth, sourceHeight, sourceStride, target, targetWidth,
                                targetHeight, targetStride, alpha);
}

bool QBVXPlatform::QBVX_Resize(QBVXIMAGE *source, QBVXIMAGE *target)
{
    // Both images must share alpha and format and both be 8-bit.
    if (!source || !target || source->alpha != target->alpha || source->format != target->format ||
        source->is16Bit != 0 || target->is16Bit != 0)
        return false;
    return QBVX_Resize(source->data, target->data, source->width, source->height, source->stride,
                       target->width, target->height, target->stride, false, source->alpha != 0);
}

void QBVXPlatform::dumpJpeg(unsigned char *data, int width, int height, int stride, const char *name)
{
    // The data is read as four bytes per pixel of premultiplied RGBA and saved to name plus
    // ".jpg"; a relative name is relative to the current directory.
    if (!data || !name || width <= 0 || height <= 0 || qint64(stride) < qint64(width) * 4)
        return;
    const QImage image(static_cast<const uchar *>(data), width, height, stride,
                       QImage::Format_RGBA8888_Premultiplied);
    image.save(QString::fromUtf8(name) + QStringLiteral(".jpg"));
}

int QBVXPlatform::dumpRaw(bool fullSize, bool alsoTiff)
{
    BVXImageTransfer t = zeroTransfer();
    // Dumps the processed image, not the original, into a fixed folder under the generic data
    // location, and returns 0 in every case.
    if (!m_platform || m_platform->GetImage(&t, false, fullSize) != 0 || !usable8Bit(t))
        return 0;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/Calderwyn/Brivex Quenta Shared/");
    QDir().mkpath(folder);
    // The name encodes the layout, e.g. "low_1200x800_stride=3600_noalpha_RGB.raw".
    const QString name = QStringLiteral("%1%2x%3_stride=%4%5%6.raw")
                             .arg(fullSize ? QStringLiteral("full_") : QStringLiteral("low_"))
                             .arg(t.width)
                             .arg(t.height)
                             .arg(t.stride)
                             .arg(t.hasAlpha ? QStringLiteral("_alpha") : QStringLiteral("_noalpha"))
                             .arg(t.isBGR ? QStringLiteral("_BGR") : QStringLiteral("_RGB"));
    // The dumps replace files of fixed names in a shared folder: a link found there is replaced,
    // never written through.
    ReplacingFile raw(folder + name);
    // height*stride bytes, row padding included, so the stride in the name is needed to read the
    // file back.
    if (raw.write(reinterpret_cast<const char *>(t.data[0]), qint64(t.height) * t.stride))
        raw.commit();
    if (alsoTiff) {
        const QImage pixels(static_cast<const uchar *>(t.data[0]), t.width, t.height, t.stride,
                            t.hasAlpha ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGB888);
        QByteArray tiff;
        QBuffer buffer(&tiff);
        buffer.open(QIODevice::WriteOnly);
        // Swapped first so the TIFF holds RGB order.
        if ((t.isBGR ? pixels.rgbSwapped() : pixels).save(&buffer, "TIFF"))
            FileUtils::replaceFile(folder + QStringLiteral("qimage.tif"), tiff);
    }
    return 0;
}

bool QBVXPlatform::correctionCallBack(int current, int total, void *wrapper)
{
    // Returns false after each report; that value goes back to the platform.
    if (wrapper)
        emit static_cast<QBVXPlatform *>(wrapper)->progress(current, total);
    return false;
}

bool QBVXPlatform::callBack(int, int, void *)
{
    return false;
}

void QBVXPlatform::imageCleanup(void *transfer)
{
    // Deletes the heap record from getImage once the last QImage sharing its pixels is gone.
    delete static_cast<BVXImageTransfer *>(transfer);
}

void QBVXPlatform::updateBvxParamsForApply(BVXParams *params, const QBVXAIDetection &detection)
{
    if (!params)
        return;
    // With auto on and a detected tone, the tone's strengths replace the layer's; either way both
    // are then scaled by iSkintoneAutoStrength percent: a 40 at strength 50 becomes 20. Callers
    // pass prepared copies, so the scaling never builds up in the editor's layers.
    int a = params->iSkintoneStrengthLut;
    int b = params->iSkintoneStrengthExposure;
    if (params->bSkintoneAuto == 1 && detection.skinTone != 0) {
        params->iSkintoneType = detection.skinTone;
        GetAutoSkintoneParameters(detection.skinTone, &a, &b);
    }
    const double strength = params->iSkintoneAutoStrength;
    params->iSkintoneStrengthLut = toIntFloor(double(a) * strength / 100.0);
    params->iSkintoneStrengthExposure = toIntFloor(double(b) * strength / 100.0);
    // Cleared so the platform gets the resolved values as fixed settings.
    params->bSkintoneAuto = false;

    // Detected colour deltas replace the manual colour values only when colour is enabled, on auto
    // and the detection is valid; the other colour values are reset to neutral.
    if (params->dp2_bEnable == 1 && params->dp2_bAuto == 1 && detection.aiColorValid == 1) {
        params->dp2_iDeltaR = detection.redDelta;
        params->dp2_iDeltaB = detection.blueDelta;
        params->dp2_iDensity = 0;
        params->dp2_iDeltaG = 0;
        params->dp2_fGamma = 1.0f;
        params->dp2_iContrast = 0;
        params->dp2_iSaturation = 0;
        params->dp2_bAuto = false;
    }
    // Runs after the auto handling, so it disables colour even after deltas were filled in.
    if (Environment::isVorelle() && !params->bGroupSkintone)
        params->dp2_bEnable = false;
}

// ---- Default records -------------------------------------------------------------------------------

void QBVXPlatform::initializeDefaultParams(BVXParams *p)
{
    // These default-record methods forward to BVX unchanged.
    BVX::initializeDefaultParams(p);
}

void QBVXPlatform::initializeDefaultVorelleParams(BVXParams *p)
{
    BVX::initializeDefaultVorelleParams(p);
}

void QBVXPlatform::initializeEmptyParams(BVXParams *p)
{
    BVX::initializeEmptyParams(p);
}

BVXParams *QBVXPlatform::defaultParams()
{
    return BVX::defaultParams();
}

void QBVXPlatform::initializeDefaultRawParams(QSharedPointer<BVXRAWParams> raw)
{
    BVX::initializeDefaultRawParams(raw);
}

QSharedPointer<BVXRAWParams> QBVXPlatform::defaultRawParams()
{
    return BVX::defaultRawParams();
}

BVXDetector *QBVXPlatform::defaultDetector()
{
    return BVX::defaultDetector();
}

void QBVXPlatform::resetDetector(BVXDetector *d, bool doBackgroundDetection)
{
    BVX::resetDetector(d, doBackgroundDetection);
}
