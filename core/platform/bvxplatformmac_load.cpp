// The image holder: loading a picture, its original and corrected images, thumbnails.

#include "platform/bvxplatformmac.h"

#include "platform/bvxplatformimpl.h"
#include "platform/io/imagecodecs.h"
#include "platform/pipeline/bitmaputils.h"
#include "platform/precalc/bgmaskmanager.h"
#include "platform/precalc/precalcparams.h"
#include "platform/support/serialqueue.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Loads a picture and keeps it as an original and a corrected bitmap at preview and full size,
// then starts the analysis that corrections need. The picture is developed by a raw engine,
// decoded from a file, or handed over by a host. Each Bitmap pairs a Pixels buffer with a QImage
// laid over it. A corrected bitmap first shares the original's image and gets a buffer of its own
// only when a correction or GetImage needs one. Loads take _reloadMutex after draining the queues;
// metadata lives under _propertiesLock and corrected bitmaps under _correctedLock. Readers get
// BVXImageTransfer records that point straight into the held buffers.
Q_DECLARE_LOGGING_CATEGORY(lcHolder)

// ---- loading -----------------------------------------------------------------------------------

bool BVXPlatformMac::loadFullImage(const QString &path, void *, BVXRAWParams *rawParams, QImage *full)
{
    // Fills full with the whole picture, upright and at 8 bits, records its metadata, and returns
    // false when nothing could be read. With a raw engine the path is not used and the metadata
    // comes from the engine's file.
    int iso = -1, orientation = 1;
    if (_rawEngine) {
        char camera[1000] = {0};
        _rawEngine->getCameraModelString(camera, sizeof camera);
        int width = _rawEngine->imageFinalW(), height = _rawEngine->imageFinalH();
        if (width < 1 || height < 1)
            return false;
        BitmapUtils::getExifOrientation(&orientation, &iso, QString::fromUtf8(_rawEngine->filePath()));
        // EXIF orientations 5 to 8 turn the picture by a quarter, so width and height swap: a 6000
        // x 4000 frame with orientation 6 is recorded as 4000 x 6000.
        if (orientation > 4)
            std::swap(width, height);
        {
            // Recorded before the development; the size is replaced below by the developed image's
            // own.
            std::lock_guard<std::mutex> lock(_propertiesLock);
            _cameraModel = camera;
            _ISO = iso;
            _iFullWidth = width;
            _iFullHeight = height;
        }
        // Uses the caller's raw parameters, or the engine defaults when none are given.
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

// With a path, a new picture replaces the current one. With a null or empty path, the current raw
// file is developed again with new raw parameters, which needs a raw engine. Returns false on any
// failure or once the holder is destroyed; otherwise returns the result of starting the analysis.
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
            // A raw file the engine cannot open is decoded like any other picture instead.
            if (!_rawEngine->initWithFile(path))
                _rawEngine.reset();
        }
    } else {
        if (!_rawEngine)
            return false;
        DestroyImagesAndProcessing();
    }
    // _destroyed is checked after each long step, so a holder marked destroyed meanwhile ends the
    // load with false.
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
    // The preview is scaled to previewSize. originalScaling is its width over the full width: 1024
    // / 4096 gives 0.25.
    const QImage preview = BitmapUtils::scaledImageRep(full, 1, previewSize, 8);
    if (preview.isNull())
        return false;
    if (originalScaling)
        *originalScaling = float(preview.width()) / float(full.width());
    // Both are the holder's own decodings: their pixels are kept, not copied.
    initImage(preview, true);
    // With low-res analysis no full-size images are kept, and the preview serves both roles.
    if (_bLowResPrecalc)
        DestroyFullImages();
    else
        initImageFull(full, true);
    // Drops this function's reference only; the full-size bitmap still holds the pixels through
    // the image it shares.
    full = QImage();
    if (_destroyed)
        return false;
    // With analysis switched off, the images are ready and the load succeeds without one.
    if (_bNoPrecalc)
        return true;
    BVXPrecalcOptions options;
    options.bDoSFB = isSFBEnabled();
    options.aiEngineDynamic = aiEngineDynamic;
    return startPrecalc(options);
}

// Takes a host's preview and an optional full-size image. Metadata is cleared, and the full size
// is the full image's, or the preview's when none is given. Returns false only for a null preview
// or a destroyed holder; the analysis start is not checked.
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
    // The full image is skipped only when both low-res flags are set.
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

// Resets per-image state. It makes a new precalc queue and drops the recorded stacks, so the first
// correction always runs. It also creates a fresh four-layer detection stack, copied from
// precalcOnlyFor when one is given.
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

// On the main thread the analysis is queued and this returns at once; on any other thread it runs
// before returning. True means started or finished, not succeeded.
bool BVXPlatformMac::startPrecalc(const BVXPrecalcOptions &options)
{
    if (_destroyed)
        return false;
    if (isMainThread()) {
        const std::shared_ptr<SerialQueue> q = precalcQueueRef();
        if (!q)
            return false;
        // options is captured by value, and the pointer passed is to the lambda's own copy, which
        // lives as long as the operation.
        q->addOperation([this, options] { doPrecalcPreview(&options); });
    } else {
        doPrecalcPreview(&options);
    }
    return true;
}

// Describes a bitmap's buffer for the engine. A depth of 64 means 16-bit samples, and bytes per
// pixel follow the depth: 32 bits gives 4, 24 gives 3, 64 gives 8. An empty bitmap gives a record
// with null data.
BrivexQuentaImageTransfer BVXPlatformMac::engineTransfer(const Bitmap &original) const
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

// Runs the analysis of the current picture on the preview and the full image, replacing the
// holder's analysis and background mask manager with new ones.
void BVXPlatformMac::doPrecalcPreview(const BVXPrecalcOptions *options)
{
    const BVXPrecalcOptions o = options ? *options : BVXPrecalcOptions();
    if (_destroyed)
        return;
    BrivexQuentaImageTransfer preview = engineTransfer(originalImage);
    if (!preview.data)
        return;
    // The full-size input falls back to the preview in low-res analysis mode or when no full image
    // is held.
    BrivexQuentaImageTransfer full = _bLowResPrecalc ? preview : engineTransfer(originalImageFull);
    if (!full.data)
        full = preview;
    // The mask manager is dropped before the analysis it points to is replaced, so it never holds
    // a pointer to a freed one.
    _bgMaskManager.reset();
    _precalc = std::make_unique<PrecalcParams>(_platformImpl);
    _bgMaskManager = std::make_unique<BGMaskManager>(_platformImpl, _precalc.get());
    std::string fingerprint;
    // Only the first 32 characters of the fingerprint are passed.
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
    // A failure is only logged; the new analysis object stays in place.
    if (rc != 0)
        qCWarning(lcHolder, "Precalculation failed (%d)", rc);
    // In low-res mode the full images are dropped once the analysis has used them.
    if (_bLowRes)
        DestroyFullImages();
}

// ---- images ------------------------------------------------------------------------------------

void BVXPlatformMac::Pixels::clear()
{
    // Empties the buffer, whichever way it held its pixels: a shared image or an allocation of its
    // own.
    m_image = QImage();
    m_own.reset();
    m_data = nullptr;
    m_size = 0;
}

// Shares the image's pixels instead of copying them. The size is the row stride times the height:
// 100 x 50 RGBA8888, with rows of 400 bytes, gives 20000.
void BVXPlatformMac::Pixels::keep(const QImage &image)
{
    clear();
    m_image = image;
    m_data = const_cast<uint8_t *>(m_image.constBits());
    m_size = std::size_t(m_image.bytesPerLine()) * std::size_t(m_image.height());
}

// Replaces the contents with a new allocation of size bytes; on failure the buffer stays empty and
// false is returned.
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

// Makes target hold source as RGBA8888 or RGB888. A 64-bit source is held as RGBA64 instead when
// keep16Bit is set. An owned or converted image is shared; otherwise its pixels are copied into a
// new buffer. A null source or a failed allocation leaves target empty.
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
        // Images with alpha or with 32 or 64 bits per pixel become RGBA8888, the rest RGB888; a
        // 64-bit image without keep16Bit also ends up here.
        image = image.convertToFormat(image.hasAlphaChannel() || image.depth() == 32 || image.depth() == 64
                                          ? QImage::Format_RGBA8888
                                          : QImage::Format_RGB888);
        // The converted image is a new one that no caller holds, so it can be shared.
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
    // target.image lies over the held buffer rather than over source, so writes into the buffer
    // show in the image.
    target.image = imageOver(target.buffer.data(), image);
}

// Builds an image that only borrows data, with like's size, stride, format and colour space; data
// must outlive it.
QImage BVXPlatformMac::imageOver(uint8_t *data, const QImage &like)
{
    QImage image(data, like.width(), like.height(), like.bytesPerLine(), like.format());
    // A new image over the data is not shared, so tagging it does not copy the pixels.
    image.setColorSpace(like.colorSpace());
    return image;
}

// Describes image for a caller, with channel pointers into its pixels; returns false for a null
// image or transfer. The record is zeroed first, so fields not set here read as zero.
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
    // Channel starts are offsets 0, 1, 2 for 8-bit pixels and 0, 2, 4 for 16-bit ones.
    transfer->data[0] = data;
    transfer->data[1] = data + sampleBytes;
    transfer->data[2] = data + 2 * sampleBytes;
    return true;
}

// For a host's document, buffer keeps the unedited pixels that corrections and getAnalysisImage
// read, while image lies over the colour-corrected display copy.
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

// Resets the corrected bitmap under _correctedLock so that it shares the original's image.
void BVXPlatformMac::setCorrected(Bitmap &corrected, const Bitmap &original)
{
    std::lock_guard<std::mutex> lock(_correctedLock);
    corrected.reset();
    // No buffer of its own yet: every correction overwrites it first, so until one runs (or
    // GetImage hands it out) the corrected bitmap shows the original's pixels, which are the
    // same (a host's display colours are the corrected copy's).
    corrected.image = original.image;
}

// Gives the corrected bitmap its own buffer, the size of the original's, and returns true once it
// has one. withPixels fills it from the original, with a host's display correction applied, so it
// matches what the shared image showed. applyCorrectionFor passes false because it overwrites the
// buffer itself.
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
        qCWarning(lcHolder, "No memory for an image of %d x %d", original.image.width(),
                  original.image.height());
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

// Stores the original and makes the corrected bitmap share it until a buffer of its own is needed.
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

// Fills transfer with the original or corrected pixels, at full size unless in low-res mode; a
// host's original is its display copy. Returns false for a null transfer, a failed lock or no
// corrected buffer.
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
    // With pixels: a bitmap that has never been corrected gets the original's pixels, so the
    // caller sees the picture.
    if (!ownCorrectedBuffer(corrected, full ? originalImageFull : originalImage, true))
        return false;
    // setCorrected and ownCorrectedBuffer change corrected.image under this same lock, so it is
    // read under it too.
    std::lock_guard<std::mutex> correctedLock(_correctedLock);
    return transferOf(corrected.image, transfer);
}

// Picks the image the analysis ran on: the full one, unless low-res analysis is on or no full
// image is held.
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

// Returns a detached copy of the unedited pixels, which stays valid after the holder's buffers are
// freed, or an empty image when none are held.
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

// Makes an upright RGBA thumbnail of a file, scaled to previewSize, without touching the holder's
// picture.
bool BVXPlatformMac::CreateThumbnailOS(const char *path, int previewSize, BVXImageTransfer *transfer)
{
    if (!path || !transfer || previewSize < 1)
        return false;
    int orientation = 1;
    const QString file = QString::fromUtf8(path);
    // JPEG, PNG and TIFF are decoded reduced, a fraction of the work and memory of the whole
    // picture; the smooth scale below makes the same thumbnail from it.
    QString refusal;
    QImage image = ImageCodecs::decodeReducedSRGBA8(file, previewSize, &refusal);
    // A reduced decode that gives a reason ends the call. A null image without a reason falls back
    // to the full decoder, which also supplies the orientation.
    if (image.isNull() && !refusal.isEmpty()) {
        qCWarning(lcHolder, "cannot decode %s: %s", qPrintable(file), qPrintable(refusal));
        return false;
    }
    if (!image.isNull())
        BitmapUtils::getExifOrientation(&orientation, nullptr, file);
    else
        image = BitmapUtils::sRGBA8imageFromFileName(file, nullptr, &orientation, nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr, nullptr);
    if (image.isNull())
        return false;
    // Orientation is applied at the decoded size first; the second scale then reduces to
    // previewSize.
    const QImage full =
        BitmapUtils::scaledImageRep(image, orientation, std::max(image.width(), image.height()), 8);
    if (full.isNull())
        return false;
    QImage thumb = BitmapUtils::scaledImageRep(full, 1, previewSize, 8);
    if (thumb.isNull())
        return false;
    // From here the thumbnail is RGBA8888, which has an alpha channel, so the record gets 4 bytes
    // per pixel and hasAlpha set.
    if (thumb.format() != QImage::Format_RGBA8888)
        thumb = thumb.convertToFormat(QImage::Format_RGBA8888);
    const std::size_t size = std::size_t(thumb.height()) * std::size_t(thumb.bytesPerLine());
    // The caller's buffer is reused if its height times stride holds the thumbnail. A 256 x 171
    // thumbnail needs 171 x 1024 = 175104 bytes, so a 100-row buffer with a 1024 stride (102400
    // bytes) is too small and a new one is allocated with malloc.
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
    // data[0] may now point at that new allocation in place of the caller's buffer.
    transfer->data[0] = data;
    transfer->data[1] = data + 1;
    transfer->data[2] = data + 2;
    return true;
}
