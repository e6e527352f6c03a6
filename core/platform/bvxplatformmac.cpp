#include "platform/bvxplatformmac.h"

#include "environment/fileutils.h"
#include "platform/bvxplatformimpl.h"
#include "platform/io/bitmaputils.h"
#include "platform/io/cropsettings.h"
#include "platform/io/imagecodecs.h"
#include "platform/io/savesettings.h"
#include "platform/lutlibrary.h"
#include "platform/pipeline/correctionpipeline.h"
#include "platform/precalc/bgmaskmanager.h"
#include "platform/precalc/precalcparams.h"
#include "platform/serialqueue.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

Q_LOGGING_CATEGORY(lcHolder, "vorelle.platform.holder")

namespace {

const char kNoFingerprint[] = "00000000000000000000000000000000";
// The product whose face beautification is switched off.
const char kProductWithoutSFB[] = "Brivex Quenta SE for Zelto ZQP";

QString expandHome(const std::string &path)
{
    QString p = QString::fromStdString(path);
    if (p == QLatin1String("~"))
        return QDir::homePath();
    if (p.startsWith(QLatin1String("~/")))
        return QDir::homePath() + p.mid(1);
    return p;
}

// The picture decoded at a reduced size for a thumbnail of longer side maxDim (JPEG in the DCT,
// PNG and TIFF row by row: never the whole picture in memory), in sRGB, not yet re-oriented; null
// when the file is not decoded reduced. *refused is set when the file cannot be used at all (not
// a regular file, damaged, above the pixel limit, too many scans).
QImage reducedPicture(const QString &path, int maxDim, bool *refused)
{
    const ImageCodecs::Decoded decoded = ImageCodecs::decodeReduced(path, maxDim);
    *refused = decoded.image.isNull() && !decoded.error.isEmpty();
    return decoded.image.isNull() ? QImage() : ImageCodecs::toSRGBA8(decoded);
}

} // namespace

// ---- progress ----------------------------------------------------------------------------------

bool applyProgressCallback(int current, int total, void *request)
{
    const auto *r = static_cast<const BVXApplyRequest *>(request);
    if (!r || !r->holder)
        return false;
    SerialQueue *queue = SerialQueue::current();
    if (!queue || queue != r->holder->applyQueue() || queue->operationCount() < 1)
        return false;
    SerialQueue::Operation *op = SerialQueue::currentOperation();
    if (!op || op->isCancelled())
        return true; // a newer request took over: nothing more is reported
    if (r->callback && r->callback(current, total, r->userData)) {
        op->cancel();
        return true;
    }
    return op->isCancelled();
}

// ---- life cycle --------------------------------------------------------------------------------

BVXPlatformMac::BVXPlatformMac() = default;

BVXPlatformMac::~BVXPlatformMac()
{
    Destroy(true);
}

BVXPlatformMac *BVXPlatformMac::initWithProductID(const std::string &productId, const std::string &binDir,
                                                  const std::string &workDir, const std::string &lutDir,
                                                  BVXPlatformImpl *platformImpl, bool modeResolution,
                                                  int modePrecalc)
{
    _productID = productId;
    _binDir = binDir;
    _workDir = workDir;
    _lutDir = expandHome(lutDir).toStdString();
    _cameraModel.clear();
    _filterRecord = nullptr;
    _bLowRes = modeResolution;
    _bLowResPrecalc = (modePrecalc & 1) != 0;
    _bNoPrecalc = (modePrecalc & 2) != 0;
    if (_bNoPrecalc) {
        _bLowRes = true;
        _bLowResPrecalc = true;
    }
    _sourceFilePath.clear();
    _iPrecalcDim = kDefaultPreviewSize;
    // The raw editor SDK is never opened; its path is kept for the host.
    _zeltoLibPath =
        binDir.empty()
            ? std::string()
            : QDir(QString::fromStdString(binDir)).filePath(QStringLiteral("libtembrasdk.so")).toStdString();
    _zeltoSupportPath.clear();
    _rawEngine.reset();
    DestroyGamma();
    _isColorCorrected = true;
    _isFullColorCorrected = true;
    _iFullWidth = _iFullHeight = 0;
    _lensModel.clear();
    _ISO = 0;
    _fAperture = _fFocalLength = _fExposureCompensation = _fShutterSpeed = 0;
    _platformImpl = platformImpl;
    _destroyed = false;
    _processingDelegate = nullptr;
    // The LUT maps belong to the platform's LUT library, which the platform fills when it is made.
    return this;
}

int BVXPlatformMac::Destroy(bool full)
{
    DestroyImagesAndProcessing();
    _rawEngine.reset();
    if (full) {
        DestroyLuts();
        DestroyGamma();
        _workDir.clear();
        _productID.clear();
        _binDir.clear();
        _lutDir.clear();
        _zeltoLibPath.clear();
        _zeltoSupportPath.clear();
        std::lock_guard<std::mutex> lock(_propertiesLock);
        _sourceFilePath.clear();
    }
    return 0;
}

void BVXPlatformMac::DestroyImagesAndProcessing()
{
    cancelAndDrainQueues();
    std::shared_ptr<SerialQueue> apply, precalc;
    {
        std::lock_guard<std::mutex> lock(_queueLock);
        apply.swap(_applyQueue);
        precalc.swap(_precalcQueue);
    }
    // The queues end outside the lock: their operations read the queue pointers.
    apply.reset();
    precalc.reset();
    DestroyFullImages();
    originalImage.reset();
    correctedImage.reset();
    _bgMaskManager.reset();
    _precalc.reset();
    std::lock_guard<std::mutex> lock(_detectorLock);
    _lastAppliedParams.reset();
    _lastAppliedParamsFull.reset();
    _detectionParams.reset();
    _lastDetector = BVXDetector();
}

void BVXPlatformMac::DestroyFullImages()
{
    if (_bgMaskManager && _detectionParams && _detectionParams->count > 0 &&
        _detectionParams->layers[0].bPostprocessBG && !originalImageFull.buffer.empty() &&
        !correctedImageFull.image.isNull()) {
        const QImage &c = correctedImageFull.image;
        _bgMaskManager->createCopyOfOriginal(originalImageFull.buffer.data(), int(c.bytesPerLine()),
                                             c.width(), c.height(), c.depth() / 8);
    }
    originalImageFull.reset();
    correctedImageFull.reset();
}

void BVXPlatformMac::setDestroyed()
{
    _destroyed = true;
}

void BVXPlatformMac::cancelAndWaitFullProcessingQueue()
{
    if (std::shared_ptr<SerialQueue> q = applyQueueRef()) {
        q->cancelAllOperations();
        q->waitUntilAllOperationsAreFinished();
    }
}

void BVXPlatformMac::cancelAndDrainQueues()
{
    const std::shared_ptr<SerialQueue> apply = applyQueueRef();
    const std::shared_ptr<SerialQueue> precalc = precalcQueueRef();
    if (apply)
        apply->cancelAllOperations();
    if (precalc)
        precalc->cancelAllOperations();
    if (apply)
        apply->waitUntilAllOperationsAreFinished();
    if (precalc)
        precalc->waitUntilAllOperationsAreFinished();
}

bool BVXPlatformMac::lockReload(std::unique_lock<std::recursive_timed_mutex> &lock) const
{
    lock = std::unique_lock<std::recursive_timed_mutex>(_reloadMutex, std::defer_lock);
    const SerialQueue::Operation *op = SerialQueue::currentOperation();
    if (!op) {
        lock.lock();
        return true;
    }
    while (!lock.try_lock_for(std::chrono::milliseconds(20))) {
        if (op->isCancelled())
            return false;
    }
    return true;
}

// ---- loading -----------------------------------------------------------------------------------

bool BVXPlatformMac::loadFullImage(const QString &path, void *, BVXRAWParams *rawParams, QImage *full)
{
    int iso = -1, orientation = 1;
    if (_rawEngine) {
        char camera[1000] = {0};
        _rawEngine->getCameraModelString(camera, sizeof camera);
        int width = _rawEngine->imageFinalW(), height = _rawEngine->imageFinalH();
        if (width < 1 || height < 1)
            return false;
        BitmapUtils::getExifOrientation(&orientation, &iso, QString::fromUtf8(_rawEngine->filePath()));
        if (orientation > 4)
            std::swap(width, height);
        {
            std::lock_guard<std::mutex> lock(_propertiesLock);
            _cameraModel = camera;
            _ISO = iso;
            _iFullWidth = width;
            _iFullHeight = height;
        }
        BVXRAWParams parameters{};
        if (rawParams)
            parameters = *rawParams;
        else
            BVXRawEngine::setToDefault(&parameters);
        BVXImageTransfer t{};
        // 8-bit developments come in the working layout, and the bitmap takes the buffer over.
        if (!_rawEngine->deliverImage(_bLowResPrecalc ? 1 : 2, 0, &t, &parameters, _platformImpl, true))
            return false;
        const QImage bitmap = imageTakingTransfer(t);
        if (bitmap.isNull())
            return false;
        // Developments come upright: the engine applies the camera's orientation itself.
        *full = BitmapUtils::scaledImageRep(bitmap, 1, std::max(bitmap.width(), bitmap.height()), 8);
        if (full->isNull())
            return false;
        std::lock_guard<std::mutex> lock(_propertiesLock);
        _iFullWidth = full->width();
        _iFullHeight = full->height();
        return true;
    }
    bool flashNotFired = false;
    QString camera, lens;
    float aperture = 0, focalLength = 0, exposureCompensation = 0, shutterSpeed = 0;
    const QImage image =
        BitmapUtils::sRGBA8imageFromFileName(path, &iso, &orientation, &flashNotFired, &camera, &lens,
                                             &aperture, &focalLength, &exposureCompensation, &shutterSpeed);
    if (image.isNull()) {
        qCWarning(lcHolder, "Cannot read the image %s", qPrintable(path));
        return false;
    }
    *full = BitmapUtils::scaledImageRep(image, orientation, std::max(image.width(), image.height()), 8);
    if (full->isNull())
        return false;
    std::lock_guard<std::mutex> lock(_propertiesLock);
    _ISO = iso;
    _bFlashNotFired = flashNotFired;
    _cameraModel = camera.toStdString();
    _lensModel = lens.toStdString();
    _fAperture = aperture;
    _fFocalLength = focalLength;
    _fExposureCompensation = exposureCompensation;
    _fShutterSpeed = shutterSpeed;
    _iFullWidth = full->width();
    _iFullHeight = full->height();
    return true;
}

bool BVXPlatformMac::LoadImageFromPath(const char *path, ParametersBVStack *precalcOnlyFor, int previewSize,
                                       float *originalScaling, void *rawLibHandle, BVXRAWParams *rawParams,
                                       IBVXAIEngine *aiEngineDynamic)
{
    if (previewSize < 1)
        previewSize = kDefaultPreviewSize;
    // Running corrections and analyses end before the reload lock is taken: an operation may be
    // waiting for that lock, and the load would wait for the operation.
    cancelAndDrainQueues();
    std::unique_lock<std::recursive_timed_mutex> lock(_reloadMutex);
    const bool withPath = path && *path;
    if (withPath) {
        Destroy(false);
        {
            std::lock_guard<std::mutex> props(_propertiesLock);
            _iFullWidth = _iFullHeight = 0;
            _sourceFilePath = path;
        }
        _iPrecalcDim = previewSize;
        if (BitmapUtils::isRaw(QString::fromUtf8(path))) {
            _rawEngine.reset(createRawEngine(BVXRAWENGINE_LIBRAW, rawLibHandle));
            if (!_rawEngine->initWithFile(path))
                _rawEngine.reset();
        }
    } else {
        if (!_rawEngine)
            return false;
        DestroyImagesAndProcessing();
    }
    if (_destroyed)
        return false;
    startNewImage(precalcOnlyFor);
    if (_destroyed)
        return false;
    QImage full;
    if (!loadFullImage(withPath ? QString::fromUtf8(path) : QString(), rawLibHandle, rawParams, &full))
        return false;
    if (_destroyed)
        return false;
    const QImage preview = BitmapUtils::scaledImageRep(full, 1, previewSize, 8);
    if (preview.isNull())
        return false;
    if (originalScaling)
        *originalScaling = float(preview.width()) / float(full.width());
    // Both are the holder's own decodings: their pixels are kept, not copied.
    initImage(preview, true);
    if (_bLowResPrecalc)
        DestroyFullImages();
    else
        initImageFull(full, true);
    full = QImage();
    if (_destroyed)
        return false;
    if (_bNoPrecalc)
        return true;
    BVXPrecalcOptions options;
    options.bDoSFB = isSFBEnabled();
    options.aiEngineDynamic = aiEngineDynamic;
    return startPrecalc(options);
}

bool BVXPlatformMac::LoadImageFromImageData(const QImage &preview, const QImage &full,
                                            FilterRecord *filterRecord, int)
{
    if (preview.isNull())
        return false;
    cancelAndDrainQueues();
    std::unique_lock<std::recursive_timed_mutex> lock(_reloadMutex);
    Destroy(false);
    _filterRecord = filterRecord;
    startNewImage(nullptr);
    {
        std::lock_guard<std::mutex> props(_propertiesLock);
        resetSourcePropertiesLocked();
        const QImage &largest = full.isNull() ? preview : full;
        _iFullWidth = largest.width();
        _iFullHeight = largest.height();
    }
    if (_destroyed)
        return false;
    initImage(preview);
    if (!(_bLowRes && _bLowResPrecalc) && !full.isNull())
        initImageFull(full);
    if (_destroyed)
        return false;
    if (!_bNoPrecalc) {
        BVXPrecalcOptions options;
        options.bDoSFB = isSFBEnabled();
        startPrecalc(options);
    }
    return !_destroyed;
}

void BVXPlatformMac::startNewImage(ParametersBVStack *precalcOnlyFor)
{
    {
        std::lock_guard<std::mutex> queues(_queueLock);
        _precalcQueue = std::make_shared<SerialQueue>();
    }
    std::lock_guard<std::mutex> detector(_detectorLock);
    _lastAppliedParams.reset();
    _lastAppliedParamsFull.reset();
    _detectionParams = std::make_unique<ParametersBVStack>(4);
    if (precalcOnlyFor) {
        precalcOnlyFor->setDoFB(isSFBEnabled());
        _detectionParams->CopyParams(precalcOnlyFor);
    }
}

bool BVXPlatformMac::startPrecalc(const BVXPrecalcOptions &options)
{
    if (_destroyed)
        return false;
    if (isMainThread()) {
        const std::shared_ptr<SerialQueue> q = precalcQueueRef();
        if (!q)
            return false;
        q->addOperation([this, options] { doPrecalcPreview(&options); });
    } else {
        doPrecalcPreview(&options);
    }
    return true;
}

BrivexQuentaImageTransfer BVXPlatformMac::precalcTransfer(const Bitmap &original) const
{
    BrivexQuentaImageTransfer t{};
    if (original.buffer.empty() || original.image.isNull())
        return t;
    // The layout of the bitmap, never a guess from the row stride.
    t.is16Bit = original.image.depth() == 64 ? 1 : 0;
    t.width = original.image.width();
    t.height = original.image.height();
    t.stride = int(original.image.bytesPerLine());
    t.bytesPerPixel = original.image.depth() / 8;
    t.data = const_cast<uint8_t *>(original.buffer.data());
    return t;
}

void BVXPlatformMac::doPrecalcPreview(const BVXPrecalcOptions *options)
{
    const BVXPrecalcOptions o = options ? *options : BVXPrecalcOptions();
    if (_destroyed)
        return;
    BrivexQuentaImageTransfer preview = precalcTransfer(originalImage);
    if (!preview.data)
        return;
    BrivexQuentaImageTransfer full = _bLowResPrecalc ? preview : precalcTransfer(originalImageFull);
    if (!full.data)
        full = preview;
    _bgMaskManager.reset();
    _precalc = std::make_unique<PrecalcParams>(_platformImpl);
    _bgMaskManager = std::make_unique<BGMaskManager>(_platformImpl, _precalc.get());
    std::string fingerprint;
    if (o.hasFingerprint)
        fingerprint = o.imageFingerprint.substr(0, 32);
    const BVX_FACE *faces = _detectionParams ? _detectionParams->faces : nullptr;
    const int faceCount = _detectionParams ? _detectionParams->faceCount : 0;
    std::string camera;
    int iso;
    bool flashNotFired;
    {
        std::lock_guard<std::mutex> lock(_propertiesLock);
        camera = _cameraModel;
        iso = _ISO;
        flashNotFired = _bFlashNotFired;
    }
    const int rc = _precalc->precalculateParams(
        &full, &preview, nullptr, iso, camera.c_str(), flashNotFired, _filterRecord, o.bDoBV, o.bDoNoise,
        o.bDoRedEye, o.bDoSFB, false, false, false, 0, faces, faceCount,
        o.hasFingerprint ? fingerprint.c_str() : nullptr, o.aiEngineDynamic);
    if (rc != 0)
        qCWarning(lcHolder, "Precalculation failed (%d)", rc);
    if (_bLowRes)
        DestroyFullImages();
}

// ---- images ------------------------------------------------------------------------------------

void BVXPlatformMac::Pixels::clear()
{
    m_image = QImage();
    m_own.reset();
    m_data = nullptr;
    m_size = 0;
}

void BVXPlatformMac::Pixels::keep(const QImage &image)
{
    clear();
    m_image = image;
    m_data = const_cast<uint8_t *>(m_image.constBits());
    m_size = std::size_t(m_image.bytesPerLine()) * std::size_t(m_image.height());
}

bool BVXPlatformMac::Pixels::allocate(std::size_t size)
{
    clear();
    m_own.reset(ImageCodecs::allocPixels(size));
    if (!m_own)
        return false;
    m_data = m_own.get();
    m_size = size;
    return true;
}

void BVXPlatformMac::adoptPixels(Bitmap &target, const QImage &source, bool keep16Bit, bool owned)
{
    target.reset();
    if (source.isNull())
        return;
    QImage image = source;
    if (keep16Bit && image.depth() == 64) {
        if (image.format() != QImage::Format_RGBA64) {
            image = image.convertToFormat(QImage::Format_RGBA64);
            owned = true;
        }
    } else if (image.format() != QImage::Format_RGBA8888 && image.format() != QImage::Format_RGB888) {
        image = image.convertToFormat(image.hasAlphaChannel() || image.depth() == 32 || image.depth() == 64
                                          ? QImage::Format_RGBA8888
                                          : QImage::Format_RGB888);
        owned = true;
    }
    if (image.isNull())
        return;
    if (owned) {
        // The image's own pixels, shared and only read from now on: no copy.
        target.buffer.keep(image);
    } else {
        const std::size_t bytes = std::size_t(image.bytesPerLine()) * std::size_t(image.height());
        if (!target.buffer.allocate(bytes)) {
            qCWarning(lcHolder, "No memory for an image of %d x %d", image.width(), image.height());
            target.reset();
            return;
        }
        std::memcpy(target.buffer.data(), image.constBits(), bytes);
    }
    target.image = imageOver(target.buffer.data(), image);
}

QImage BVXPlatformMac::imageOver(uint8_t *data, const QImage &like)
{
    QImage image(data, like.width(), like.height(), like.bytesPerLine(), like.format());
    // A new image over the data is not shared, so tagging it does not copy the pixels.
    image.setColorSpace(like.colorSpace());
    return image;
}

bool BVXPlatformMac::transferOf(const QImage &image, BVXImageTransfer *transfer)
{
    if (image.isNull() || !transfer)
        return false;
    std::memset(transfer, 0, sizeof *transfer);
    // A host's 16-bit document is format 1 with 8 bytes per pixel, its samples 2 bytes apart.
    const int sampleBytes = image.depth() == 64 ? 2 : 1;
    transfer->is16Bit = sampleBytes == 2 ? 1 : 0;
    transfer->width = image.width();
    transfer->height = image.height();
    transfer->stride = int(image.bytesPerLine());
    transfer->bytesPerPixel = image.depth() / 8;
    transfer->hasAlpha = bvxHasAlpha(*transfer);
    transfer->isBGR = false;
    // The image lies over a buffer the holder owns: its bits are not detached.
    auto *data = const_cast<uchar *>(image.constBits());
    transfer->data[0] = data;
    transfer->data[1] = data + sampleBytes;
    transfer->data[2] = data + 2 * sampleBytes;
    return true;
}

void BVXPlatformMac::saveOriginal(Bitmap &original, const QImage &bitmap, bool owned)
{
    // A host's document keeps its depth; everything else is held at 8 bits.
    adoptPixels(original, bitmap, _filterRecord != nullptr, owned);
    if (_filterRecord && !original.image.isNull()) {
        // The host sees its own display colours: a corrected copy over a buffer of its own.
        original.display.assign(original.buffer.data(), original.buffer.data() + original.buffer.size());
        original.image = imageOver(original.display.data(), original.image);
        applyCS4ColorCorrectionTo(original.image);
    }
}

void BVXPlatformMac::setCorrected(Bitmap &corrected, const Bitmap &original)
{
    std::lock_guard<std::mutex> lock(_correctedLock);
    corrected.reset();
    // No buffer of its own yet: every correction overwrites it first, so until one runs (or
    // GetImage hands it out) the corrected bitmap shows the original's pixels, which are the
    // same (a host's display colours are the corrected copy's).
    corrected.image = original.image;
}

bool BVXPlatformMac::ownCorrectedBuffer(Bitmap &corrected, const Bitmap &original, bool withPixels)
{
    std::lock_guard<std::mutex> lock(_correctedLock);
    if (!corrected.buffer.empty())
        return true;
    // A corrected bitmap that was dropped (or never made) stays without one.
    if (corrected.image.isNull() || original.image.isNull() || original.buffer.empty())
        return false;
    Pixels pixels;
    if (!pixels.allocate(original.buffer.size())) {
        qCWarning(lcHolder, "No memory for an image of %d x %d", original.image.width(), original.image.height());
        return false;
    }
    QImage image = imageOver(pixels.data(), original.image);
    if (withPixels) {
        std::memcpy(pixels.data(), original.buffer.data(), original.buffer.size());
        if (_filterRecord)
            applyCS4ColorCorrectionTo(image);
    }
    corrected.buffer = std::move(pixels);
    corrected.image = image;
    return true;
}

void BVXPlatformMac::saveOriginalImage(const QImage &bitmap, bool owned)
{
    saveOriginal(originalImage, bitmap, owned);
}

void BVXPlatformMac::saveOriginalImageFull(const QImage &bitmap, bool owned)
{
    saveOriginal(originalImageFull, bitmap, owned);
}

void BVXPlatformMac::setCorrectedImage()
{
    setCorrected(correctedImage, originalImage);
}

void BVXPlatformMac::setCorrectedImageFull()
{
    setCorrected(correctedImageFull, originalImageFull);
}

void BVXPlatformMac::initImage(const QImage &bitmap, bool owned)
{
    saveOriginalImage(bitmap, owned);
    setCorrectedImage();
}

void BVXPlatformMac::initImageFull(const QImage &bitmap, bool owned)
{
    saveOriginalImageFull(bitmap, owned);
    setCorrectedImageFull();
}

bool BVXPlatformMac::GetImage(BVXImageTransfer *transfer, bool original, bool fullSize)
{
    if (!transfer)
        return false;
    // Waits for a running load; in low-res mode the images are read under the lock.
    std::unique_lock<std::recursive_timed_mutex> lock;
    if (!lockReload(lock))
        return false;
    const bool full = fullSize && !_bLowRes;
    if (original)
        return transferOf(full ? originalImageFull.image : originalImage.image, transfer);
    // The corrected pixels stay where the transfer points: later corrections write there.
    Bitmap &corrected = full ? correctedImageFull : correctedImage;
    if (!ownCorrectedBuffer(corrected, full ? originalImageFull : originalImage, true))
        return false;
    std::lock_guard<std::mutex> correctedLock(_correctedLock);
    return transferOf(corrected.image, transfer);
}

bool BVXPlatformMac::getAnalysisImage(BVXImageTransfer *transfer)
{
    if (!transfer)
        return false;
    std::unique_lock<std::recursive_timed_mutex> lock;
    if (!lockReload(lock))
        return false;
    const Bitmap &b =
        !_bLowResPrecalc && !originalImageFull.image.isNull() ? originalImageFull : originalImage;
    if (b.buffer.empty())
        return false;
    // The unedited pixels, as the analysis saw them (not a host's display copy).
    return transferOf(imageOver(const_cast<uint8_t *>(b.buffer.data()), b.image), transfer);
}

QImage BVXPlatformMac::getOriginalRep(bool full)
{
    std::unique_lock<std::recursive_timed_mutex> lock;
    if (!lockReload(lock))
        return QImage();
    const Bitmap &b = full ? originalImageFull : originalImage;
    if (b.buffer.empty() || b.image.isNull())
        return QImage();
    return imageOver(const_cast<uint8_t *>(b.buffer.data()), b.image).copy();
}

bool BVXPlatformMac::CreateThumbnailOS(const char *path, int previewSize, BVXImageTransfer *transfer)
{
    if (!path || !transfer || previewSize < 1)
        return false;
    int orientation = 1;
    const QString file = QString::fromUtf8(path);
    // JPEG, PNG and TIFF are decoded reduced, a fraction of the work and memory of the whole
    // picture; the smooth scale below makes the same thumbnail from it.
    bool refused = false;
    QImage image = reducedPicture(file, previewSize, &refused);
    if (refused)
        return false;
    if (!image.isNull())
        BitmapUtils::getExifOrientation(&orientation, nullptr, file);
    else
        image = BitmapUtils::sRGBA8imageFromFileName(file, nullptr, &orientation, nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr, nullptr);
    if (image.isNull())
        return false;
    const QImage full =
        BitmapUtils::scaledImageRep(image, orientation, std::max(image.width(), image.height()), 8);
    if (full.isNull())
        return false;
    QImage thumb = BitmapUtils::scaledImageRep(full, 1, previewSize, 8);
    if (thumb.isNull())
        return false;
    if (thumb.format() != QImage::Format_RGBA8888)
        thumb = thumb.convertToFormat(QImage::Format_RGBA8888);
    const std::size_t size = std::size_t(thumb.height()) * std::size_t(thumb.bytesPerLine());
    const std::size_t have = transfer->data[0] && transfer->height > 0 && transfer->stride > 0
                                 ? std::size_t(transfer->height) * std::size_t(transfer->stride)
                                 : 0;
    uint8_t *data = transfer->data[0];
    if (!data || have < size) {
        data = static_cast<uint8_t *>(std::malloc(size));
        if (!data)
            return false;
    }
    std::memcpy(data, thumb.constBits(), size);
    transfer->is16Bit = 0;
    transfer->width = thumb.width();
    transfer->height = thumb.height();
    transfer->bytesPerPixel = thumb.hasAlphaChannel() ? 4 : 3;
    transfer->hasAlpha = thumb.hasAlphaChannel();
    transfer->isBGR = false;
    transfer->stride = int(thumb.bytesPerLine());
    transfer->data[0] = data;
    transfer->data[1] = data + 1;
    transfer->data[2] = data + 2;
    return true;
}

// ---- corrections -------------------------------------------------------------------------------

bool BVXPlatformMac::applyCorrection(ParametersBVStack *stack, BVXDetector *detector, bool needFull)
{
    BVXApplyRequest request;
    request.holder = this;
    return applyCorrectionFor(stack, detector, needFull, request);
}

bool BVXPlatformMac::applyCorrectionFor(ParametersBVStack *stack, BVXDetector *detector, bool needFull,
                                        const BVXApplyRequest &request)
{
    if (!stack || !detector || stack->count < 1)
        return false;
    waitForPrecalc();
    if (_bgMaskManager && stack->layers[0].bPostprocessBG)
        _bgMaskManager->getBGMask(&stack->layers[0], true);

    std::unique_lock<std::recursive_timed_mutex> lock;
    if (!lockReload(lock))
        return false;
    if (!_bLowRes)
        lock.unlock();

    stack->setDoFB(isSFBEnabled());
    const int total = stack->numStackRuns() * 11;
    void *progress = const_cast<BVXApplyRequest *>(&request);
    if (applyProgressCallback(0, total, progress))
        return false;
    const bool doBGDetection = detector->bDoBGDetection;
    updateDetector(detector, false);

    const bool full = needFull && !_bLowRes;
    Bitmap &corrected = full ? correctedImageFull : correctedImage;
    Bitmap &original = full ? originalImageFull : originalImage;
    if (corrected.image.isNull() || original.buffer.size() < corrected.buffer.size() || !_precalc)
        return false;
    if (!ownCorrectedBuffer(corrected, original, false))
        return false;
    std::unique_ptr<ParametersBVStack> &last = full ? _lastAppliedParamsFull : _lastAppliedParams;
    bool same;
    {
        std::lock_guard<std::mutex> lockDetector(_detectorLock);
        same = last && last->IsEqual(stack);
        if (doBGDetection) {
            detector->bDoBGDetection = true;
            _lastDetector.bDoBGDetection = true;
            _lastDetector.bDoneBGDetection = false;
        }
    }
    if (!doBGDetection && same && !stack->doFB()) {
        updateDetector(detector, true);
        applyProgressCallback(total + 1, total, progress);
        return false; // the corrected image already shows this stack
    }
    {
        // From here on the corrected image no longer shows the last stack.
        std::lock_guard<std::mutex> lockDetector(_detectorLock);
        last.reset();
    }
    std::memcpy(corrected.buffer.data(), original.buffer.data(), corrected.buffer.size());
    if (full)
        _isFullColorCorrected = false;
    else
        _isColorCorrected = false;
    if (applyProgressCallback(1, total, progress))
        return false;

    BrivexQuentaImageTransfer image;
    image.is16Bit = corrected.image.depth() == 64 ? 1 : 0;
    image.width = corrected.image.width();
    image.height = corrected.image.height();
    image.stride = int(corrected.image.bytesPerLine());
    image.bytesPerPixel = corrected.image.depth() / 8;
    image.data = corrected.buffer.data();
    BrivexQuentaImageTransfer source = image;
    source.data = original.buffer.data();
    fillLutContextsInParams(stack);
    BVXDetector working;
    std::string camera;
    int iso;
    {
        std::lock_guard<std::mutex> lockDetector(_detectorLock);
        working = _lastDetector;
    }
    {
        std::lock_guard<std::mutex> props(_propertiesLock);
        camera = _cameraModel;
        iso = _ISO;
    }
    if (!applyCorrectionToBufferStacked(image, &source, stack, _precalc.get(), &working, iso, camera.c_str(),
                                        nullptr, 2, total, applyProgressCallback, progress))
        return false; // cancelled: nothing is recorded, so the same request corrects again

    {
        std::lock_guard<std::mutex> lockDetector(_detectorLock);
        last = std::make_unique<ParametersBVStack>(stack->count);
        last->CopyParams(stack);
        working.bNoiseDetected = _precalc->noiseDetectedForPreset(0);
        working.bNoiseDetected5 = _precalc->noiseDetectedForPreset(4);
        working.bTintDetected = _precalc->tintDetected(stack->layers[0].tintMethod);
        working.bDone = true;
        _lastDetector = working;
    }
    updateDetector(detector, true);
    applyProgressCallback(total, total, progress);
    return true;
}

void BVXPlatformMac::updateDetector(BVXDetector *detector, bool done)
{
    if (!detector)
        return;
    const bool darkSkin = detector->isDarkSkin;
    const int32_t sceneLabel = detector->sceneLabel;
    std::lock_guard<std::mutex> lock(_detectorLock);
    if (done && _lastDetector.bDone) {
        if (_precalc)
            _precalc->getCartoonDetection(_lastDetector.CartoonDetectors, &_lastDetector.CartoonThreshold,
                                          &_lastDetector.CartoonValue, &_lastDetector.CartoonVersion,
                                          &_lastDetector.CartoonDetected, &_lastDetector.MonolithDetected);
        *detector = _lastDetector;
    } else {
        *detector = BVXDetector();
    }
    detector->isDarkSkin = darkSkin;
    detector->sceneLabel = sceneLabel;
}

void BVXPlatformMac::applyCorrectionFullAsync(const ParametersBVStack *stack, BVXProgressCallback callback,
                                              void *userData)
{
    if (!stack)
        return;
    auto copy = std::make_shared<ParametersBVStack>(4);
    copy->CopyParams(stack);
    copy->setDoFB(isSFBEnabled());
    std::shared_ptr<SerialQueue> queue;
    {
        std::lock_guard<std::mutex> lock(_queueLock);
        if (!_applyQueue)
            _applyQueue = std::make_shared<SerialQueue>();
        queue = _applyQueue;
        _callBack = callback;
        _callbackUserData = userData;
    }
    queue->cancelAllOperations();
    BVXApplyRequest request;
    request.holder = this;
    request.callback = callback;
    request.userData = userData;
    // The operation waits for a running analysis itself, so the caller returns at once.
    queue->addOperation([this, copy, request] { _applyAsyncInternal(copy.get(), request); });
}

void BVXPlatformMac::_applyAsyncInternal(ParametersBVStack *stack, const BVXApplyRequest &request)
{
    waitForPrecalc();
    if (!_precalc)
        return;
    BVXDetector detector{};
    applyCorrectionFor(stack, &detector, !_bLowRes, request);
}

int BVXPlatformMac::processImageFromPath(const char *path, const char *toPath, ParametersBVStack *withParams,
                                         bool doPrecalc, const BVXSaveSettings *withSaveSettings,
                                         const BVXCropSettings *withCropSettings, bool fixExifOrientation,
                                         const char *exifComment, const BVXImageTransfer *watermark,
                                         BVXProgressCallback, void *, int fileNum, int filesTotal,
                                         void *rawLibHandle, BVXRAWParams *rawParams,
                                         IBVXAIEngine *aiEngineDynamic)
{
    if (!path || !toPath || !withParams || !_platformImpl)
        return -1;
    // Paths that are not UTF-8 would be changed by their conversion to text: two different
    // output names could then write one file.
    if (!FileUtils::isValidUtf8(QByteArray(path)) || !FileUtils::isValidUtf8(QByteArray(toPath))) {
        qCWarning(lcHolder, "processImageFromPath: a path is not valid UTF-8");
        return -1;
    }
    const PlatformCropSettings crop = PlatformCropSettings::initWithBVXCropSettings(withCropSettings);
    withParams->setDoFB(isSFBEnabled());
    SaveSettings save;
    if (withSaveSettings) {
        // Field by field in the record's order; the stack value went into the stack.
        const BVXSaveSettings &s = *withSaveSettings;
        save.bResize = s.bResize;
        save.iResizeMode = s.iResizeMode;
        save.setJPEGQuality(s.fJpegQuality);
        save.iColorSpace = s.iColorSpace;
        save.iCustomW = s.iCustomW;
        save.iCustomH = s.iCustomH;
        save.bSharpen = s.bSharpen;
        save.bAutoShapren = s.bAutoSharpen;
        save.iSharpen = s.iSharpen;
        save.depth = s.depth;
        save.iDefaultDPI = s.iDefaultDPI;
    }
    fillLutContextsInParams(withParams);
    PrecalcParams *analysis = nullptr;
    if (!doPrecalc) {
        waitForPrecalc();
        analysis = _precalc.get();
    }
    BatchContext context;
    context.binFolder = QString::fromStdString(_binDir);
    context.platform = _platformImpl;
    context.precalc = analysis;
    context.dynamicEngine = aiEngineDynamic;
    context.rawLibHandle = rawLibHandle;
    context.rawParams = rawParams;
    context.fileNum = fileNum;
    context.fromTotal = filesTotal;
    return BitmapUtils::processImageFromPath(
        QString::fromUtf8(path), QString::fromUtf8(toPath), withParams, save, &crop, fixExifOrientation,
        exifComment ? QString::fromUtf8(exifComment) : QString(), watermark, context);
}

bool BVXPlatformMac::toLowRes()
{
    if (_filterRecord)
        return true;
    waitForPrecalc();
    std::shared_ptr<SerialQueue> queue;
    {
        std::lock_guard<std::mutex> lock(_queueLock);
        if (!_applyQueue)
            _applyQueue = std::make_shared<SerialQueue>();
        queue = _applyQueue;
    }
    queue->waitUntilAllOperationsAreFinished();
    queue->addOperation([this] {
        std::unique_lock<std::recursive_timed_mutex> lock;
        if (!lockReload(lock))
            return;
        DestroyFullImages();
        _bLowRes = true;
    });
    queue->waitUntilAllOperationsAreFinished();
    _bLowRes = true;
    return true;
}

// ---- plug-in host ------------------------------------------------------------------------------

bool BVXPlatformMac::hostSupportsPSMM()
{
    // The application's identifier in reverse-domain form.
    const QStringList parts =
        QCoreApplication::organizationDomain().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    QStringList reversed;
    for (auto it = parts.crbegin(); it != parts.crend(); ++it)
        reversed << *it;
    const QString identifier =
        reversed.join(QLatin1Char('.')) + QLatin1Char('.') + QCoreApplication::applicationName();
    return !identifier.contains(QLatin1String("com.tolvern"));
}

// ---- LUT library -------------------------------------------------------------------------------

std::vector<std::string> BVXPlatformMac::GetListOfLuts()
{
    LutLibrary *l = _platformImpl ? _platformImpl->lutLibrary() : nullptr;
    return l ? l->GetListOfLuts() : std::vector<std::string>();
}

QString BVXPlatformMac::getLutRootFolder(bool input)
{
    return LutLibrary::getLutRootFolder(input);
}

QString BVXPlatformMac::getLutFolder(bool input) const
{
    LutLibrary *l = _platformImpl ? _platformImpl->lutLibrary() : nullptr;
    return l ? l->getLutFolder(input) : QString();
}

bool BVXPlatformMac::fillMapLutPaths(bool builtIn)
{
    LutLibrary *l = _platformImpl ? _platformImpl->lutLibrary() : nullptr;
    return l && l->fillMapLutPaths(builtIn);
}

std::string BVXPlatformMac::stringFromGuid(BVX_GUID guid)
{
    return LutLibrary::stringFromGuid(guid);
}

AVFilterContext *BVXPlatformMac::getLutWithGuid(BVX_GUID guid, bool builtIn)
{
    LutLibrary *l = _platformImpl ? _platformImpl->lutLibrary() : nullptr;
    return l ? l->getLutWithGuid(guid, builtIn) : nullptr;
}

AVFilterContext *BVXPlatformMac::getLut(const std::string &guid, bool builtIn)
{
    LutLibrary *l = _platformImpl ? _platformImpl->lutLibrary() : nullptr;
    return l ? l->getLut(guid, builtIn) : nullptr;
}

void BVXPlatformMac::cacheLut(AVFilterContext *context, const std::string &guid)
{
    if (LutLibrary *l = _platformImpl ? _platformImpl->lutLibrary() : nullptr)
        l->cacheLut(context, guid);
}

void BVXPlatformMac::DestroyLuts()
{
    // The library's contexts live until the platform's teardown, which deletes them with it.
}

void BVXPlatformMac::fillLutContextsInParams(ParametersBVStack *stack)
{
    if (LutLibrary *l = _platformImpl ? _platformImpl->lutLibrary() : nullptr)
        l->fillLutContextsInParams(stack);
}

// ---- accessors ---------------------------------------------------------------------------------

std::shared_ptr<SerialQueue> BVXPlatformMac::precalcQueueRef() const
{
    std::lock_guard<std::mutex> lock(_queueLock);
    return _precalcQueue;
}

std::shared_ptr<SerialQueue> BVXPlatformMac::applyQueueRef() const
{
    std::lock_guard<std::mutex> lock(_queueLock);
    return _applyQueue;
}

void BVXPlatformMac::waitForPrecalc()
{
    if (const std::shared_ptr<SerialQueue> q = precalcQueueRef())
        q->waitUntilAllOperationsAreFinished();
}

PrecalcParams *BVXPlatformMac::getPrecalcParams()
{
    waitForPrecalc();
    return _precalc.get();
}

std::string BVXPlatformMac::imageFingerprint()
{
    waitForPrecalc();
    return _precalc ? _precalc->imageFingerprint() : std::string(kNoFingerprint);
}

void BVXPlatformMac::resetSourcePropertiesLocked()
{
    _ISO = -1;
    _cameraModel.clear();
    _bFlashNotFired = false;
}

void BVXPlatformMac::resetSourceProperties()
{
    std::lock_guard<std::mutex> props(_propertiesLock);
    resetSourcePropertiesLocked();
}

BVXRawEngine *BVXPlatformMac::createRawEngine(int type, void *zeltoLibHandle)
{
    return new BVXRawEngine(type, zeltoLibHandle);
}

SerialQueue *BVXPlatformMac::applyQueue() const
{
    std::lock_guard<std::mutex> lock(_queueLock);
    return _applyQueue.get();
}

SerialQueue *BVXPlatformMac::precalcQueue() const
{
    std::lock_guard<std::mutex> lock(_queueLock);
    return _precalcQueue.get();
}

BVXProgressCallback BVXPlatformMac::callBack() const
{
    std::lock_guard<std::mutex> lock(_queueLock);
    return _callBack;
}

void *BVXPlatformMac::callbackUserData() const
{
    std::lock_guard<std::mutex> lock(_queueLock);
    return _callbackUserData;
}

void BVXPlatformMac::getFullWidth(int *width, int *height) const
{
    std::lock_guard<std::mutex> lock(_propertiesLock);
    if (width)
        *width = _iFullWidth;
    if (height)
        *height = _iFullHeight;
}

void BVXPlatformMac::getImagePropertiesIso(int *iso, std::string *cameraModel, std::string *lensModel,
                                           float *aperture, float *focalLength, float *exposureCompensation,
                                           float *shutterSpeed) const
{
    std::lock_guard<std::mutex> lock(_propertiesLock);
    if (iso)
        *iso = _ISO;
    if (cameraModel)
        *cameraModel = _cameraModel;
    if (lensModel)
        *lensModel = _lensModel;
    if (aperture)
        *aperture = _fAperture;
    if (focalLength)
        *focalLength = _fFocalLength;
    if (exposureCompensation)
        *exposureCompensation = _fExposureCompensation;
    if (shutterSpeed)
        *shutterSpeed = _fShutterSpeed;
}

void BVXPlatformMac::setImagePropertiesIso(const int *iso, const std::string *cameraModel,
                                           const std::string *lensModel, const float *aperture,
                                           const float *focalLength, const float *exposureCompensation,
                                           const float *shutterSpeed)
{
    std::lock_guard<std::mutex> lock(_propertiesLock);
    if (iso)
        _ISO = *iso;
    if (cameraModel)
        _cameraModel = *cameraModel;
    if (lensModel)
        _lensModel = *lensModel;
    if (aperture)
        _fAperture = *aperture;
    if (focalLength)
        _fFocalLength = *focalLength;
    if (exposureCompensation)
        _fExposureCompensation = *exposureCompensation;
    if (shutterSpeed)
        _fShutterSpeed = *shutterSpeed;
}

void BVXPlatformMac::setSourceFilePath(const std::string &path)
{
    std::lock_guard<std::mutex> lock(_propertiesLock);
    _sourceFilePath = path;
}

std::string BVXPlatformMac::sourceFilePath() const
{
    std::lock_guard<std::mutex> lock(_propertiesLock);
    return _sourceFilePath;
}

std::shared_ptr<const BGMask> BVXPlatformMac::getBGMaskforParams(const ParametersBV *params, bool fullRes)
{
    if (!_bgMaskManager || !params)
        return nullptr;
    return _bgMaskManager->getBGMask(params, fullRes);
}

void BVXPlatformMac::setProcessingDelegate(IBVXProcessingDelegate *delegate)
{
    _processingDelegate = delegate;
}

IBVXProcessingDelegate *BVXPlatformMac::processingDelegate() const
{
    return _processingDelegate;
}

bool BVXPlatformMac::isSFBEnabled() const
{
    return _productID != kProductWithoutSFB;
}

void BVXPlatformMac::AllocGamma(bool with16Bit)
{
    DestroyGamma();
    _gammaCurve.pLut8 = static_cast<uint8_t *>(std::calloc(256, 1));
    if (with16Bit)
        _gammaCurve.pLut16 = static_cast<uint16_t *>(std::calloc(65536, sizeof(uint16_t)));
}

void BVXPlatformMac::DestroyGamma()
{
    std::free(_gammaCurve.pLut8);
    std::free(_gammaCurve.pLut16);
    _gammaCurve.pLut8 = nullptr;
    _gammaCurve.pLut16 = nullptr;
    _gammaCurve.iEV = 0;
}
