#pragma once

// The image holder of one platform: keeps one image in four forms (original and corrected, each
// at preview and full size) as bitmaps over pixel buffers it owns, loads it from a file, from two
// bitmaps or from a plug-in host, runs the precalculation and the corrections on two serial
// queues, reports progress, keeps the detection results and image properties, and owns the raw
// engine of a raw file. The LUT operations forward to the platform's LUT library.
//
// Locking: a load cancels and drains both queues before it takes the reload lock, so nothing
// waits for a queue while holding it. GetImage, getOriginalRep and applyCorrection take the
// reload lock; outside low-res mode they only wait for a running load.

#include "params/bvxrecords.h"
#include "params/parametersbv.h"
#include "platform/engines/bvxengineapi.h"
#include "platform/host/filterrecord.h"
#include "platform/ibvxplatform.h"
#include "platform/raw/bvxrawengine.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class BGMaskManager;
class BVXPlatformImpl;
class IBVXAIEngine;
class IBVXProcessingDelegate;
class PrecalcParams;
class SerialQueue;
struct AVFilterContext;
struct BGMask;

// Switches of one precalculation.
struct BVXPrecalcOptions
{
    bool bDoRedEye = true;
    bool bDoNoise = true;
    bool bDoBV = true;
    bool bDoSFB = true;
    bool hasFingerprint = false;
    std::string imageFingerprint; // at most 32 characters are used
    IBVXAIEngine *aiEngineDynamic = nullptr;
};

// Gamma tables: 256 bytes, and 65,536 16-bit entries when asked for.
struct GammaCurve
{
    uint8_t *pLut8 = nullptr;
    uint16_t *pLut16 = nullptr;
    int iEV = 0;
};

class BVXPlatformMac;

// One correction request: its own callback and user data, read only by its own operation.
struct BVXApplyRequest
{
    BVXPlatformMac *holder = nullptr;
    BVXProgressCallback callback = nullptr;
    void *userData = nullptr;
};

// Progress of a correction; request is a BVXApplyRequest. Reports only on the holder's apply
// queue: calls the request's callback (also with null user data) unless the operation was
// cancelled. True asks to cancel: the callback said so or a newer request cancelled this one.
bool applyProgressCallback(int current, int total, void *request);

class BVXPlatformMac
{
public:
    // Default preview size.
    static constexpr int kDefaultPreviewSize = 1200;

    BVXPlatformMac();
    ~BVXPlatformMac(); // Destroy(true)
    BVXPlatformMac(const BVXPlatformMac &) = delete;
    BVXPlatformMac &operator=(const BVXPlatformMac &) = delete;

    // modePrecalc bit 0: low-res precalculation; bit 1: no precalculation (implies both low-res
    // modes).
    BVXPlatformMac *initWithProductID(const std::string &productId, const std::string &binDir,
                                      const std::string &workDir, const std::string &lutDir,
                                      BVXPlatformImpl *platformImpl, bool modeResolution, int modePrecalc);

    // ---- destruction ----
    int Destroy(bool full);
    void DestroyImagesAndProcessing();
    void DestroyFullImages();
    void setDestroyed();
    bool isDestroyed() const { return _destroyed.load(); }
    void cancelAndWaitFullProcessingQueue();

    // ---- loading ----
    // A file (path) or, without a path, the current raw file developed again. previewSize < 1
    // means 1200. False for an unreadable file (no precalculation is queued).
    bool LoadImageFromPath(const char *path, ParametersBVStack *precalcOnlyFor, int previewSize,
                           float *originalScaling, void *rawLibHandle, BVXRAWParams *rawParams,
                           IBVXAIEngine *aiEngineDynamic);
    // Two bitmaps (the full one may be null in low-res mode); false without a preview.
    bool LoadImageFromImageData(const QImage &preview, const QImage &full, FilterRecord *filterRecord,
                                int previewSize);
    // The plug-in host's document (defined with the host code).
    bool LoadImageFromPhotoshop(FilterRecord *filterRecord, ParametersBVStack *precalcOnlyFor,
                                int previewSize, float *originalScaling, bool convertTo8bps,
                                const char *detectionImageFingerprint, IBVXAIEngine *aiEngineDynamic);
    // The precalculation step; null options: every switch on, no fingerprint, no engine.
    void doPrecalcPreview(const BVXPrecalcOptions *options);
    // Queues doPrecalcPreview on the main thread, runs it at once elsewhere. False when
    // destroyed.
    bool startPrecalc(const BVXPrecalcOptions &options);
    // The state of a new image, under the reload lock after Destroy(false): a fresh analysis
    // queue, no last applied stacks, the detection stack (a copy of precalcOnlyFor, whose
    // face-beautification switch is set to isSFBEnabled, when given).
    void startNewImage(ParametersBVStack *precalcOnlyFor);
    // Cancels both queues and waits until they are idle; never called under the reload lock.
    void cancelAndDrainQueues();

    // owned: the bitmap owns its pixels (not over a caller's memory), so the holder keeps them
    // instead of a copy.
    void initImage(const QImage &bitmap, bool owned = false);
    void initImageFull(const QImage &bitmap, bool owned = false);
    void saveOriginalImage(const QImage &bitmap, bool owned = false);
    void saveOriginalImageFull(const QImage &bitmap, bool owned = false);
    void setCorrectedImage();
    void setCorrectedImageFull();

    // ---- images ----
    // A transfer over the original or corrected pixels; false without an image of that size.
    // The corrected pixels stay at that address through later corrections.
    bool GetImage(BVXImageTransfer *transfer, bool original, bool fullSize);
    // A copy of the unedited image of that size (preview when the full one is gone); null
    // without one. Copied under the reload lock.
    QImage getOriginalRep(bool full);
    // The unedited image the analysis ran on: the full one, or the preview in low-res
    // precalculation mode (or when the full one is gone). False without one.
    bool getAnalysisImage(BVXImageTransfer *transfer);
    // A thumbnail of a file into the transfer. Its memory is std::malloc memory, allocated when
    // the transfer has none or too little; a buffer the transfer already points to is never freed.
    bool CreateThumbnailOS(const char *path, int previewSize, BVXImageTransfer *transfer);

    // ---- corrections ----
    bool applyCorrection(ParametersBVStack *stack, BVXDetector *detector, bool needFull);
    void applyCorrectionFullAsync(const ParametersBVStack *stack, BVXProgressCallback callback,
                                  void *userData);
    void _applyAsyncInternal(ParametersBVStack *stack, const BVXApplyRequest &request);
    void updateDetector(BVXDetector *detector, bool done);
    int processImageFromPath(const char *path, const char *toPath, ParametersBVStack *withParams,
                             bool doPrecalc, const BVXSaveSettings *withSaveSettings,
                             const BVXCropSettings *withCropSettings, bool fixExifOrientation,
                             const char *exifComment, const BVXImageTransfer *watermark,
                             BVXProgressCallback callback, void *userData, int fileNum, int filesTotal,
                             void *rawLibHandle, BVXRAWParams *rawParams, IBVXAIEngine *aiEngineDynamic);
    bool toLowRes();

    // ---- plug-in host (defined with the host code) ----
    bool ProcessImageForPhotoshop(FilterRecord *filterRecord, ParametersBVStack *withParams, bool doPrecalc,
                                  int precalcDim, const char *imageFingerprint,
                                  IBVXAIEngine *aiEngineDynamic);
    bool isPhotoshopPlugin() const { return _filterRecord != nullptr; }
    void applyPhotoshopColorCorrection(bool full);
    void applyCS4ColorCorrectionTo(QImage &bitmap);
    // False when the application is the host vendor's own (its bundle identifier: the reversed
    // organisation domain, ".", the application name).
    static bool hostSupportsPSMM();

    // ---- LUT library (the platform's) ----
    std::vector<std::string> GetListOfLuts();
    static QString getLutRootFolder(bool input);
    QString getLutFolder(bool input) const;
    bool fillMapLutPaths(bool builtIn);
    static std::string stringFromGuid(BVX_GUID guid);
    AVFilterContext *getLutWithGuid(BVX_GUID guid, bool builtIn);
    AVFilterContext *getLut(const std::string &guid, bool builtIn);
    void cacheLut(AVFilterContext *context, const std::string &guid);
    void DestroyLuts();
    void fillLutContextsInParams(ParametersBVStack *stack);

    // ---- accessors ----
    // Wait until the precalculation queue is idle.
    PrecalcParams *getPrecalcParams();
    std::string imageFingerprint();
    BVXRawEngine *getRawEngine() const { return _rawEngine.get(); }
    BVXRawEngine *createRawEngine(int type, void *zeltoLibHandle);
    SerialQueue *applyQueue() const;
    SerialQueue *precalcQueue() const;
    BVXProgressCallback callBack() const;
    void *callbackUserData() const;
    void getFullWidth(int *width, int *height) const;
    void getImagePropertiesIso(int *iso, std::string *cameraModel, std::string *lensModel, float *aperture,
                               float *focalLength, float *exposureCompensation, float *shutterSpeed) const;
    void setImagePropertiesIso(const int *iso, const std::string *cameraModel, const std::string *lensModel,
                               const float *aperture, const float *focalLength,
                               const float *exposureCompensation, const float *shutterSpeed);
    void setSourceFilePath(const std::string &path);
    std::string sourceFilePath() const;
    std::shared_ptr<const BGMask> getBGMaskforParams(const ParametersBV *params, bool fullRes);
    void setProcessingDelegate(IBVXProcessingDelegate *delegate);
    IBVXProcessingDelegate *processingDelegate() const;
    bool isSFBEnabled() const;
    bool isLowRes() const { return _bLowRes; }
    bool isLowResPrecalc() const { return _bLowResPrecalc; }
    bool isNoPrecalc() const { return _bNoPrecalc; }
    BVXPlatformImpl *platformImpl() const { return _platformImpl; }
    FilterRecord *filterRecord() const { return _filterRecord; }
    std::string zeltoLibPath() const { return _zeltoLibPath; }
    std::string zeltoSupportPath() const { return _zeltoSupportPath; }
    void AllocGamma(bool with16Bit);
    void DestroyGamma();
    const GammaCurve &gammaCurve() const { return _gammaCurve; }

private:
    // Pixel memory of a bitmap: a decoded image's own pixels kept (an original's, never written
    // through it), or memory of its own.
    class Pixels
    {
    public:
        uint8_t *data() const { return m_data; }
        std::size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        void clear();
        // Keeps the pixels of an image that owns them.
        void keep(const QImage &image);
        // Uninitialised memory of that size; false without memory.
        bool allocate(std::size_t size);

    private:
        QImage m_image;
        std::unique_ptr<uint8_t, void (*)(void *)> m_own{nullptr, std::free};
        uint8_t *m_data = nullptr;
        std::size_t m_size = 0;
    };

    // A bitmap over its pixel buffer. A corrected bitmap has no buffer until its first correction
    // (or until GetImage hands it out): its image is then the original's.
    struct Bitmap
    {
        Pixels buffer;
        QImage image;                 // over buffer (in a host: over display); null when there is none
        std::vector<uint8_t> display; // a host's colour-corrected copy of an original
        void reset()
        {
            image = QImage();
            buffer.clear();
            display.clear();
            display.shrink_to_fit();
        }
    };

    // Takes the reload lock; an operation of a queue gives up when it is cancelled meanwhile (a
    // load that holds the lock is waiting for it).
    bool lockReload(std::unique_lock<std::recursive_timed_mutex> &lock) const;
    bool applyCorrectionFor(ParametersBVStack *stack, BVXDetector *detector, bool needFull,
                            const BVXApplyRequest &request);
    // The bitmap's pixels into the target's own buffer: 8-bit RGB(A), or RGBA64 for a 64-bit
    // bitmap with keep16Bit. The colour space goes along.
    // owned: the source owns its pixels, which are kept when no conversion is needed.
    static void adoptPixels(Bitmap &target, const QImage &source, bool keep16Bit, bool owned = false);
    // An image over data with the geometry, format and colour space of another.
    static QImage imageOver(uint8_t *data, const QImage &like);
    void saveOriginal(Bitmap &original, const QImage &bitmap, bool owned);
    void setCorrected(Bitmap &corrected, const Bitmap &original);
    // Gives a corrected bitmap its own buffer, under _correctedLock: a copy of the original's
    // pixels (a host's display colours) with withPixels, else uninitialised. False without memory.
    bool ownCorrectedBuffer(Bitmap &corrected, const Bitmap &original, bool withPixels);
    static bool transferOf(const QImage &image, BVXImageTransfer *transfer);
    // The engine's record of a bitmap, from its layout (empty without pixels).
    BrivexQuentaImageTransfer engineTransfer(const Bitmap &bitmap) const;
    bool loadFullImage(const QString &path, void *rawLibHandle, BVXRAWParams *rawParams, QImage *full);
    std::shared_ptr<SerialQueue> precalcQueueRef() const;
    std::shared_ptr<SerialQueue> applyQueueRef() const;
    void waitForPrecalc();
    // ISO, camera model and flash of an image whose source gives none; the Locked form expects
    // _propertiesLock held.
    void resetSourceProperties();
    void resetSourcePropertiesLocked();

    // The holder's state; the host code's operations fill it too.
    void *_precalcParams = nullptr; // not used
    std::string _workDir, _productID, _binDir, _lutDir;
    int _ISO = 0;
    bool _bFlashNotFired = false;
    bool applyColorCorrectionFull = false, applyColorCorrection = false; // not used

    mutable std::mutex _queueLock; // the two queue pointers and the request fields below
    std::shared_ptr<SerialQueue> _precalcQueue, _applyQueue;
    void *_op = nullptr; // no separate operation object is kept

    // Pixels: originals at preview and full size; the corrected bitmaps over their own buffers.
    Bitmap originalImage, originalImageFull;
    Bitmap correctedImage, correctedImageFull;
    mutable std::mutex _correctedLock; // a corrected bitmap getting its own buffer

    std::unique_ptr<PrecalcParams> _precalc;
    std::unique_ptr<ParametersBVStack> _lastAppliedParams, _lastAppliedParamsFull;
    BVXDetector _lastDetector{};
    mutable std::mutex _detectorLock; // _lastDetector and the last applied stacks
    FilterRecord *_filterRecord = nullptr;
    BVXProgressCallback _callBack = nullptr; // of the last asynchronous request, for the accessors
    void *_callbackUserData = nullptr;
    struct
    {
        BVXProgressCallback callback = nullptr;
        void *userData = nullptr;
    } _rawCallBack;                                       // not used
    std::map<int, std::string> _inLutNames, _outLutNames; // not used
    GammaCurve _gammaCurve;
    BVXPlatformImpl *_platformImpl = nullptr;
    bool _isColorCorrected = true, _isFullColorCorrected = true;
    std::unique_ptr<BVXRawEngine> _rawEngine;
    std::string _zeltoLibPath, _zeltoSupportPath;
    std::atomic<bool> _destroyed{false};
    std::unique_ptr<ParametersBVStack> _detectionParams;
    std::atomic<bool> _bLowRes{false};
    bool _bLowResPrecalc = false, _bNoPrecalc = false;
    int _iFullWidth = 0, _iFullHeight = 0;
    std::string _sourceFilePath;
    int _iPrecalcDim = kDefaultPreviewSize;
    // Recursive: a correction holding it in low-res mode reaches GetImage through the background
    // mask.
    mutable std::recursive_timed_mutex _reloadMutex;
    std::unique_ptr<BGMaskManager> _bgMaskManager;
    IBVXProcessingDelegate *_processingDelegate = nullptr;
    std::string _cameraModel, _lensModel;
    float _fAperture = 0, _fFocalLength = 0, _fExposureCompensation = 0, _fShutterSpeed = 0;
    mutable std::mutex _propertiesLock; // image properties and the source path
};
