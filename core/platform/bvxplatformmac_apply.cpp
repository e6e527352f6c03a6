// The image holder: corrections (preview, full size, asynchronous), progress and the batch call.

#include "platform/bvxplatformmac.h"

#include "environment/fileutils.h"
#include "platform/batchoutput.h"
#include "platform/io/cropsettings.h"
#include "platform/io/savesettings.h"
#include "platform/pipeline/correctionpipeline.h"
#include "platform/precalc/bgmaskmanager.h"
#include "platform/precalc/precalcparams.h"
#include "platform/support/serialqueue.h"

#include <QLoggingCategory>

#include <cstring>

// Runs colour corrections on a loaded picture and hands whole files to the batch pipeline. A stack
// of parameters is applied to the preview or the full-size original, either at once on the
// caller's thread or as an operation on the holder's serial apply queue. Both routes go through
// applyCorrectionFor. It copies the original into the corrected buffer, runs the engine, and
// records the stack and detector results under _detectorLock, so an equal later request can be
// skipped. applyProgressCallback is the progress hook of every run; only on the apply queue does
// it report, and there a newer asynchronous request cancels the older one.
Q_DECLARE_LOGGING_CATEGORY(lcHolder)

// ---- progress ----------------------------------------------------------------------------------

bool applyProgressCallback(int current, int total, void *request)
{
    // Returns true when the correction should stop and false to go on. The opaque request pointer
    // is the BVXApplyRequest handed through the engine as its progress argument.
    const auto *r = static_cast<const BVXApplyRequest *>(request);
    if (!r || !r->holder)
        return false;
    SerialQueue *queue = SerialQueue::current();
    // Only an operation running on this holder's apply queue reports progress or can be stopped. A
    // synchronous call from another thread gets false before the caller's callback is reached.
    if (!queue || queue != r->holder->applyQueue() || queue->operationCount() < 1)
        return false;
    SerialQueue::Operation *op = SerialQueue::currentOperation();
    if (!op || op->isCancelled())
        return true; // a newer request took over: nothing more is reported
    // A true answer from the caller's callback cancels the operation itself, so every later call
    // of this hook stops at the check above.
    if (r->callback && r->callback(current, total, r->userData)) {
        op->cancel();
        return true;
    }
    // Catches a cancel that arrived from another thread while the callback ran.
    return op->isCancelled();
}

// ---- corrections -------------------------------------------------------------------------------

bool BVXPlatformMac::applyCorrection(ParametersBVStack *stack, BVXDetector *detector, bool needFull)
{
    // Synchronous form: the request carries no callback, so progress is never reported and the run
    // cannot be stopped.
    BVXApplyRequest request;
    request.holder = this;
    return applyCorrectionFor(stack, detector, needFull, request);
}

// Returns true only when the engine ran to the end and the result was recorded. It returns false
// for bad input, a stop request, a missing analysis, or a stack equal to the one already shown.
bool BVXPlatformMac::applyCorrectionFor(ParametersBVStack *stack, BVXDetector *detector, bool needFull,
                                        const BVXApplyRequest &request)
{
    if (!stack || !detector || stack->count < 1)
        return false;
    // The analysis must have finished, because its results feed both the background mask and the
    // engine below.
    waitForPrecalc();
    if (_bgMaskManager && stack->layers[0].bPostprocessBG)
        _bgMaskManager->getBGMask(&stack->layers[0], true);

    std::unique_lock<std::recursive_timed_mutex> lock;
    if (!lockReload(lock))
        return false;
    // The reload lock is held through the whole correction only in low-res mode; otherwise it is
    // taken just to wait for a running load.
    if (!_bLowRes)
        lock.unlock();

    stack->setDoFB(isSFBEnabled());
    // Eleven progress steps per stack run: with 2 runs, total is 22. Steps 0 and 1 are reported
    // here, and the engine starts counting at 2.
    const int total = stack->numStackRuns() * 11;
    void *progress = const_cast<BVXApplyRequest *>(&request);
    if (applyProgressCallback(0, total, progress))
        return false;
    // Read before updateDetector(detector, false) replaces the caller's detector with a default
    // one, which would lose this flag.
    const bool doBGDetection = detector->bDoBGDetection;
    updateDetector(detector, false);

    // In low-res mode the full-size images are dropped, so a full-size request falls back to the
    // preview bitmaps.
    const bool full = needFull && !_bLowRes;
    Bitmap &corrected = full ? correctedImageFull : correctedImage;
    Bitmap &original = full ? originalImageFull : originalImage;
    if (corrected.image.isNull() || original.buffer.size() < corrected.buffer.size() || !_precalc)
        return false;
    // Without pixels: the memcpy below overwrites the whole buffer anyway.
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
    // A background detection or a doFB stack always runs again, even when the stack is equal to
    // the recorded one.
    if (!doBGDetection && same && !stack->doFB()) {
        updateDetector(detector, true);
        // Reports total + 1, one past the end, for a run that was skipped.
        applyProgressCallback(total + 1, total, progress);
        return false; // the corrected image already shows this stack
    }
    {
        // From here on the corrected image no longer shows the last stack.
        std::lock_guard<std::mutex> lockDetector(_detectorLock);
        last.reset();
    }
    // Each run starts from the unedited original, so corrections never build on an earlier result.
    std::memcpy(corrected.buffer.data(), original.buffer.data(), corrected.buffer.size());
    if (full)
        _isFullColorCorrected = false;
    else
        _isColorCorrected = false;
    if (applyProgressCallback(1, total, progress))
        return false;

    // The engine reads from the original buffer and writes into the corrected one. Both use the
    // corrected bitmap's layout, and the size check above keeps that within the original's buffer.
    BrivexQuentaImageTransfer image = engineTransfer(corrected);
    BrivexQuentaImageTransfer source = image;
    source.data = original.buffer.data();
    fillLutContextsInParams(stack);
    // The engine works on copies of the last detector and the camera properties, taken under their
    // locks, so no lock is held during the long correction.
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
        // The recorded stack is a copy, so later edits to the caller's stack cannot make the next
        // comparison match.
        last = std::make_unique<ParametersBVStack>(stack->count);
        last->CopyParams(stack);
        // Detection results are read from the analysis after the run: noise for presets 0 and 4,
        // and tint for layer 0's tint method.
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

// Once a correction is done, copies the recorded detector into the caller's, with cartoon
// detection fetched from the analysis; otherwise resets the caller's detector to a default one.
// Either way the caller's isDarkSkin and sceneLabel are kept.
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

// Queues a full-size correction and returns at once. The stack is copied into a shared four-layer
// stack that the operation keeps alive, so the caller may change or free its own.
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
    // Earlier operations are cancelled, so only the newest stack is corrected. A running one stops
    // at its next progress call, where applyProgressCallback then returns true.
    queue->cancelAllOperations();
    BVXApplyRequest request;
    request.holder = this;
    request.callback = callback;
    request.userData = userData;
    // The operation waits for a running analysis itself, so the caller returns at once.
    queue->addOperation([this, copy, request] { _applyAsyncInternal(copy.get(), request); });
}

// Runs on the apply queue with a throwaway detector, at full size unless the holder is in low-res
// mode. The result shows only in the corrected image and through the progress callback.
void BVXPlatformMac::_applyAsyncInternal(ParametersBVStack *stack, const BVXApplyRequest &request)
{
    waitForPrecalc();
    if (!_precalc)
        return;
    BVXDetector detector{};
    applyCorrectionFor(stack, &detector, !_bLowRes, request);
}

// Corrects one file into another through the batch pipeline and returns its result, or -1 for a
// missing argument or a path that is not UTF-8. The progress callback and its user data are not
// used.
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
    // With doPrecalc false, the holder's own finished analysis is reused; with true, the context
    // carries no analysis.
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

// Drops the full-size images and always returns true. A host's document, where a filter record is
// set, is left as it is.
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
    // Drained first so that no correction is using the full images when they are destroyed; the
    // drop itself runs as a queue operation under the reload lock.
    queue->waitUntilAllOperationsAreFinished();
    queue->addOperation([this] {
        std::unique_lock<std::recursive_timed_mutex> lock;
        if (!lockReload(lock))
            return;
        DestroyFullImages();
        _bLowRes = true;
    });
    queue->waitUntilAllOperationsAreFinished();
    // Set again here because the operation returns early, leaving the flag unset, when the reload
    // lock cannot be taken.
    _bLowRes = true;
    return true;
}
