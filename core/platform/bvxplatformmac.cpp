// The image holder: life cycle, queues, source properties and accessors. Loading and images are in
// bvxplatformmac_load.cpp, corrections and the batch call in bvxplatformmac_apply.cpp, the LUT
// library forwarding in bvxplatformmac_luts.cpp.

#include "platform/bvxplatformmac.h"

#include "platform/bvxplatformimpl.h"
#include "platform/precalc/bgmaskmanager.h"
#include "platform/precalc/precalcparams.h"
#include "platform/support/serialqueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>

#include <chrono>
#include <cstdlib>

Q_LOGGING_CATEGORY(lcHolder, "vorelle.platform.holder")

namespace {

const char kNoFingerprint[] = "00000000000000000000000000000000";
// The product whose face beautification is switched off.
const char kProductWithoutSFB[] = "Brivex Quenta SE for Zelto ZQP";

// Expands a leading tilde to the home folder: "~" alone gives QDir::homePath(), and "~/luts" gives
// the home path plus "/luts" because mid(1) keeps the slash. "~user/luts" and any other path come
// back unchanged.
QString expandHome(const std::string &path)
{
    QString p = QString::fromStdString(path);
    if (p == QLatin1String("~"))
        return QDir::homePath();
    if (p.startsWith(QLatin1String("~/")))
        return QDir::homePath() + p.mid(1);
    return p;
}

} // namespace

// ---- life cycle --------------------------------------------------------------------------------

BVXPlatformMac::BVXPlatformMac() = default;

BVXPlatformMac::~BVXPlatformMac()
{
    // Destroy(true) cancels and drains both queues before the members go away, so no queued
    // operation outlives the holder.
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
    // Example: modePrecalc 1 sets only low-res precalculation. Any value with bit 1 set (2 or 3)
    // sets _bNoPrecalc, and the block below then forces both low-res switches on, whatever
    // modeResolution says.
    _bLowResPrecalc = (modePrecalc & 1) != 0;
    _bNoPrecalc = (modePrecalc & 2) != 0;
    if (_bNoPrecalc) {
        _bLowRes = true;
        _bLowResPrecalc = true;
    }
    _sourceFilePath.clear();
    // The preview dimension starts at the default; a load replaces it.
    _iPrecalcDim = kDefaultPreviewSize;
    // The raw editor SDK is never opened; its path is kept for the host.
    _zeltoLibPath =
        binDir.empty()
            ? std::string()
            : QDir(QString::fromStdString(binDir)).filePath(QStringLiteral("libtembrasdk.so")).toStdString();
    _zeltoSupportPath.clear();
    _rawEngine.reset();
    // Frees the gamma tables of an earlier init, so initialising the same holder again does not
    // leak them.
    DestroyGamma();
    _isColorCorrected = true;
    _isFullColorCorrected = true;
    _iFullWidth = _iFullHeight = 0;
    _lensModel.clear();
    _ISO = 0;
    _fAperture = _fFocalLength = _fExposureCompensation = _fShutterSpeed = 0;
    _platformImpl = platformImpl;
    // Clears the flag setDestroyed raised, so a re-initialised holder accepts precalculation
    // again.
    _destroyed = false;
    _processingDelegate = nullptr;
    // The LUT maps belong to the platform's LUT library, which the platform fills when it is made.
    return this;
}

// With full false, the folders, product ID, LUTs and gamma tables stay, so the holder can take a
// new image. With full true they are cleared as well. The result is always 0.
int BVXPlatformMac::Destroy(bool full)
{
    // Queues are drained before the raw engine is reset, so no queued operation is still running
    // when the engine goes.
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
        // The source path is cleared under _propertiesLock because sourceFilePath reads it under
        // that lock from other threads.
        std::lock_guard<std::mutex> lock(_propertiesLock);
        _sourceFilePath.clear();
    }
    return 0;
}

void BVXPlatformMac::DestroyImagesAndProcessing()
{
    // Cancels and waits first, so the swap below only removes queues that are already idle.
    cancelAndDrainQueues();
    std::shared_ptr<SerialQueue> apply, precalc;
    {
        // After the swap, applyQueueRef and precalcQueueRef return null, so later callers find no
        // queue to cancel or wait for.
        std::lock_guard<std::mutex> lock(_queueLock);
        apply.swap(_applyQueue);
        precalc.swap(_precalcQueue);
    }
    // The queues end outside the lock: their operations read the queue pointers.
    apply.reset();
    precalc.reset();
    // Must run before _bgMaskManager is reset: it may hand the manager a copy of the full
    // original, and that copy would be skipped with the order reversed.
    DestroyFullImages();
    originalImage.reset();
    correctedImage.reset();
    _bgMaskManager.reset();
    _precalc.reset();
    // _detectorLock guards the last applied stacks and _lastDetector, which corrections read.
    std::lock_guard<std::mutex> lock(_detectorLock);
    _lastAppliedParams.reset();
    _lastAppliedParamsFull.reset();
    _detectionParams.reset();
    _lastDetector = BVXDetector();
}

void BVXPlatformMac::DestroyFullImages()
{
    // The copy is made only when a mask manager exists, the detection stack's first layer asks for
    // background postprocessing, and both full bitmaps exist. It passes the original's pixels with
    // the corrected image's stride and size; a 32-bit image gives 4 bytes per pixel.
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
    // Only raises the flag; queues and images stay until Destroy.
    _destroyed = true;
}

void BVXPlatformMac::cancelAndWaitFullProcessingQueue()
{
    // The shared copy keeps the queue alive while waiting, even if DestroyImagesAndProcessing
    // swaps it out meanwhile.
    if (std::shared_ptr<SerialQueue> q = applyQueueRef()) {
        q->cancelAllOperations();
        q->waitUntilAllOperationsAreFinished();
    }
}

// Both queues are cancelled before waiting on either, so the precalculation queue stops early
// instead of running on while the apply queue drains.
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
    // Deferred, so the caller's lock object owns nothing when this returns false.
    lock = std::unique_lock<std::recursive_timed_mutex>(_reloadMutex, std::defer_lock);
    const SerialQueue::Operation *op = SerialQueue::currentOperation();
    // Outside a queue operation the call simply blocks.
    if (!op) {
        lock.lock();
        return true;
    }
    // Inside a queue operation it polls every 20 ms instead of blocking. A cancelled operation
    // then gives up within about 20 ms rather than waiting for a load that holds the lock.
    while (!lock.try_lock_for(std::chrono::milliseconds(20))) {
        if (op->isCancelled())
            return false;
    }
    return true;
}

// ---- plug-in host ------------------------------------------------------------------------------

bool BVXPlatformMac::hostSupportsPSMM()
{
    // The application's identifier in reverse-domain form.
    const QStringList parts =
        QCoreApplication::organizationDomain().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // Example: the domain "example.com" and the application "Editor" give "com.example.Editor".
    QStringList reversed;
    for (auto it = parts.crbegin(); it != parts.crend(); ++it)
        reversed << *it;
    const QString identifier =
        reversed.join(QLatin1Char('.')) + QLatin1Char('.') + QCoreApplication::applicationName();
    // A case-sensitive substring test on the whole identifier.
    return !identifier.contains(QLatin1String("com.tolvern"));
}

// ---- accessors ---------------------------------------------------------------------------------

std::shared_ptr<SerialQueue> BVXPlatformMac::precalcQueueRef() const
{
    // Returns a shared copy, so the caller keeps the queue after the lock is released.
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
    // Without a queue it returns at once.
    if (const std::shared_ptr<SerialQueue> q = precalcQueueRef())
        q->waitUntilAllOperationsAreFinished();
}

PrecalcParams *BVXPlatformMac::getPrecalcParams()
{
    // Waits for queued analysis first, so the pointer reflects the last finished precalculation;
    // it is null when none ran.
    waitForPrecalc();
    return _precalc.get();
}

std::string BVXPlatformMac::imageFingerprint()
{
    waitForPrecalc();
    // Without an analysis the fixed text is returned, never an empty string.
    return _precalc ? _precalc->imageFingerprint() : std::string(kNoFingerprint);
}

void BVXPlatformMac::resetSourcePropertiesLocked()
{
    // ISO -1 marks "unknown" here, whereas init leaves it at 0.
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
    // The caller owns the engine; the holder's _rawEngine is not changed.
    return new BVXRawEngine(type, zeltoLibHandle);
}

SerialQueue *BVXPlatformMac::applyQueue() const
{
    // Unlike applyQueueRef, the returned pointer does not keep the queue alive after the lock is
    // released.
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
    // Null pointers are skipped, so a caller may ask for the width alone.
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
    // Only fields with a non-null pointer change. Passing only iso updates the ISO and keeps the
    // camera model and lens.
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
    // Null for a missing mask manager or missing parameters.
    if (!_bgMaskManager || !params)
        return nullptr;
    return _bgMaskManager->getBGMask(params, fullRes);
}

void BVXPlatformMac::setProcessingDelegate(IBVXProcessingDelegate *delegate)
{
    // Stored without a lock.
    _processingDelegate = delegate;
}

IBVXProcessingDelegate *BVXPlatformMac::processingDelegate() const
{
    return _processingDelegate;
}

bool BVXPlatformMac::isSFBEnabled() const
{
    // An exact comparison with the one product ID above; every other ID keeps face beautification.
    return _productID != kProductWithoutSFB;
}

void BVXPlatformMac::AllocGamma(bool with16Bit)
{
    // Old tables are freed first. calloc gives zeroed tables of 256 bytes and 65,536 × 2 = 131,072
    // bytes.
    DestroyGamma();
    _gammaCurve.pLut8 = static_cast<uint8_t *>(std::calloc(256, 1));
    if (with16Bit)
        _gammaCurve.pLut16 = static_cast<uint16_t *>(std::calloc(65536, sizeof(uint16_t)));
}

void BVXPlatformMac::DestroyGamma()
{
    // std::free ignores null, so this can run repeatedly, as init and Destroy(true) do.
    std::free(_gammaCurve.pLut8);
    std::free(_gammaCurve.pLut16);
    _gammaCurve.pLut8 = nullptr;
    _gammaCurve.pLut16 = nullptr;
    _gammaCurve.iEV = 0;
}
