#pragma once

// The platform object behind IBVXPlatform: opens the correction engine and red-eye libraries of
// the bin folder, keeps the platform's folders and switches, the custom masks and the face-mesh
// landmarks, hands the engine entries to the precalculation and the correction calls, forwards
// image work to the image holder and answers histogram, thumbnail, mask and face requests itself.
// It is the correction pipeline's context too.

#include "params/bvxrecords.h"
#include "platform/facemesh/detectiondata.h"
#include "platform/host/filterrecord.h"
#include "platform/ibvxplatform.h"
#include "platform/lutlibrary.h"
#include "platform/pipeline/pipelinecontext.h"
#include "platform/support/engineloader.h"

#include <QImage>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class IBVXAIEngine;
class IBVXProcessingDelegate;
class ParametersBV;
class PrecalcParams;
struct BGMask;
class BVXPlatformMac;
class BVXRawEngine;
class ParametersBVStack;

class BVXPlatformImpl : public IBVXPlatform, public PipelineContext
{
public:
    BVXPlatformImpl();
    virtual ~BVXPlatformImpl();
    BVXPlatformImpl(const BVXPlatformImpl &) = delete;
    BVXPlatformImpl &operator=(const BVXPlatformImpl &) = delete;

    // Sets the folders and modes and opens the libraries. Texts are UTF-8; null leaves a text
    // empty. precalcMode bit 0 asks for precalculation on the preview only (in low-res mode).
    void init(const char *productId, const char *binDir, const char *workDir, const char *lutDir, bool lowRes,
              int precalcMode);
    // Opens both libraries of the bin folder; true only when both opened. The engine handle is
    // created when the engine library has BVX_CreateEngine.
    bool LoadDynamicLibs();
    // A platform on the image of another (nothing for a null other): its folders, switches, custom
    // masks and landmarks, libraries of its own, and a holder loaded with the other's unedited
    // preview and full image.
    void initWithPlatform(BVXPlatformImpl *other, int previewSize, bool lowRes, bool lowResPrecalc);
    // Marks the holder destroyed, tears down the holder, the engine and the libraries, frees the
    // thumbnails, custom masks and landmarks, and deletes the object (a host's platform stays
    // allocated in the released state).
    void Release() override;

    // The host's operations (see IBVXPlatform).
    int LoadImageFromPath(const char *path, BVXParamsStack *precalcParams, int previewSize,
                          float *originalScaling, void *rawLibHandle, BVXRAWParams *rawParams,
                          IBVXAIEngine *aiEngineDynamic) override;
    int LoadImageFromPhotoshop(FilterRecord *hostRecord, BVXParamsStack *precalcParams, int previewSize,
                               float *originalScaling, bool convertTo8Bit, const char *fingerprint,
                               IBVXAIEngine *aiEngineDynamic) override;
    int ApplyCorrection(BVXParamsStack *stack, BVXDetector *detector, bool needFull) override;
    int ApplyCorrectionFullAsync(BVXParamsStack *stack, BVXProgressCallback callback, void *userData,
                                 BVXDetector *detector) override;
    int ApplyPhotoshopColorCorrection(bool fullSize) override;
    // The image scaled for an AI engine (size x size, or its shorter side size with keepAspect).
    // Without out->data only the record is filled (a size query). -1 for no image, a size below
    // 1, a buffer beyond 2 GiB or without BVX_Resize.
    int CopyImageResizedForAI(BVXImageTransfer *out, bool original, int size, bool keepAspect) override;
    int ProcessImageFromPath(const char *path, const char *toPath, BVXParamsStack *stack, bool doPrecalc,
                             BVXSaveSettings *saveSettings, BVXCropSettings *cropSettings,
                             bool fixExifOrientation, const char *exifComment, BVXImageTransfer *watermark,
                             BVXProgressCallback callback, void *userData, int fileNum, int filesTotal,
                             void *rawLibHandle, BVXRAWParams *rawParams, IBVXAIEngine *aiEngineDynamic,
                             BVXDetector *detector) override;
    int ProcessImageForPhotoshop(FilterRecord *hostRecord, BVXParamsStack *stack, bool doPrecalc,
                                 int precalcSize, const char *fingerprint,
                                 IBVXAIEngine *aiEngineDynamic) override;
    std::vector<std::string> GetListOfLuts() override;
    // Face operations on the holder's analysis; -1 without one.
    int GetFaceList(BVX_FACE **faces, int *count) override;
    int GetFaceListFD(BVX_FACE_FD **faces, int *count) override;
    int ReplaceFace(const BVX_FACE *face) override;
    int AddFaces(const BVX_FACE *faces, int count) override;
    int ResetFaces() override;
    // Red, green, blue and luminance tables of the preview (or of the crop's bounding rectangle
    // within it), scaled to 0..255. An empty region gives four zero tables.
    int GetHistogram(BVX_HISTOGRAM *histogram, BVXCropSettings *crop, bool original, int smoothing) override;
    // A thumbnail of a file in memory of the platform's own (the caller's buffer is neither used
    // nor freed); *orientation is its EXIF orientation (1 when upright). Released by
    // ReleaseThumbnail or Release.
    int CreateThumbnail(const char *path, int size, BVXImageTransfer *out, int *orientation,
                        void *rawLibHandle) override;
    // The masks of layers min(a, b) and max(a, b) as colour images: layer a's into first when
    // a < b, else into second. Memory as for thumbnails.
    int CreateMask(BVXImageTransfer *first, BVXImageTransfer *second, BVXParamsStack *stack, int layerA,
                   int layerB, float aspect, int size, int unitMaskMode) override;
    // Frees the platform's memory the record's data points to and clears its data pointers.
    int ReleaseThumbnail(BVXImageTransfer *thumbnail) override;
    int GetFinishingLut(BVX_HISTOGRAM *histogram, BVXParams *params, int a, int b, int c, int d) override;
    int GetImageFingerprint(std::string *fingerprint) override;
    int toLowRes() override;

    std::string binDir() const override;
    std::string workDir() const;
    std::string lutDir() const;
    std::string productID() const;
    std::string sourceFilePath() const;
    void setSourceFilePath(const std::string &path);

    FilterRecord *filterRecord() const;
    void setFilterRecord(FilterRecord *record);
    bool getUsePSMM() const override;
    void setUsePSMM(bool use);
    bool isLowRes() const;
    bool isLowResPrecalc() const;
    void setLowRes(bool lowRes);
    // True when either library failed to open (or the platform was released).
    bool librariesMissing() const;
    // The LUT library of this platform: made by init over the bin folder's built-in tree and the
    // LUT folder, with the engine's skin-tone entry; gone with Release.
    LutLibrary *lutLibrary() const { return m_lutLibrary.get(); }

    // The engine handle and entries, for the engine calls. Entries are null until found.
    BVXENGINE getBVX_Engine() const override { return m_engine; }
    const BVXEngineEntries &engineEntries() const override { return m_engineEntries; }
    const RedEyeEntries &redEyeEntries() const { return m_redEyeEntries; }

    // Red-eye calls; RE_ERROR_MISSING when the library or the entry is missing.
    int fnReDetectAutoEx(_RE_IMAGE *image, _RE_EXTRA_INFO *extra, void *reserved1, void *reserved2,
                         void *reserved3, unsigned flags, tagRE_LIST *list) const override;
    int fnReCorrectAuto(_RE_IMAGE *image, _RE_EXTRA_INFO *extra, void *reserved1, void *reserved2,
                        unsigned flags) const;
    int fnReCorrectRegions(_RE_IMAGE *image, tagRE_LIST *list, void *reserved1, void *reserved2,
                           int flags) const override;
    int fnReListEmpty(tagRE_LIST *list) const override;

    void setSingleThreaded(bool singleThreaded) override;
    void setAIEngines(IBVXAIEngine *aiColour, IBVXAIEngine *faceDetectorFront, IBVXAIEngine *faceDetectorBack,
                      IBVXAIEngine *faceMesh, IBVXAIEngine *faceShape) override;
    // GUID text of a built-in skin-tone LUT and its two values (0 first); null without the entry.
    const char *GetAutoSkintoneParameters(int type, int *a, int *b) override;

    // Replaces both custom masks by copies of the records that have pixels (height x stride
    // bytes each). Readers keep the masks they were given.
    void setCustomMask(BVXImageTransfer first, BVXImageTransfer second) override;
    // The first, else the second, custom mask that is a one-sample 8-bit grey mask of exactly
    // width x height. *transfer points into memory that *keepAlive holds. False when none fits.
    bool getCustomMask(BVXImageTransfer *transfer, int width, int height,
                       std::shared_ptr<const void> *keepAlive) const override;

    void setDetectionFacemesh(int faceCount, float *landmarks) override;
    DetectionData &detectionData() override { return *m_detectionData; }
    const DetectionData &detectionData() const { return *m_detectionData; }

    void setProcessingDelegate(IBVXProcessingDelegate *delegate) override;
    IBVXProcessingDelegate *processingDelegate() override;

    // Served by the image holder; without one: -1 ("no image").
    int GetImage(BVXImageTransfer *out, bool original, bool fullSize) override;
    int GetImageProperties(bool *isRaw, std::string *cameraModel, std::string *lensModel, int *width,
                           int *height, int *iso, float *aperture, float *focalLength,
                           float *exposureCompensation, float *shutterSpeed) override;
    // The holder's background mask; null without a holder.
    std::shared_ptr<const BGMask> getBGMask(const ParametersBV *params, bool fullSize) override;
    // A copy of the holder's unedited image; null without one.
    QImage getOriginalRep(bool full);
    // The image holder; null before init.
    BVXPlatformMac *holder() const { return m_holder.get(); }
    // A new raw engine on the library handle; the caller deletes it.
    BVXRawEngine *createRawEngine(int type, void *libraryHandle);
    // Fills the LUT slots of the stack from the platform's LUT library.
    void fillLutContextsInParams(ParametersBVStack *stack);

    // Serialises loading, batch processing and release of one platform.
    std::mutex &processingLock() { return m_processingLock; }

    // Takes memory of std::malloc into the thumbnail list (add) or frees a listed block and drops
    // it (remove); blocks are matched by address.
    void addRemoveThumbnail(void *data, bool add);
    // Frees every listed block.
    void removeAllThumbnails();
    // Blocks in the thumbnail list (tests).
    int thumbnailCount() const;

protected:
    // Steps of Release that free resources: engine, libraries, masks and landmarks.
    void teardown();

private:
    // The LUT library of the folders and the engine, then the image holder of the modes.
    void makeLutLibraryAndHolder(bool lowRes, int precalcMode);
    // The holder's analysis once its precalculation is done; null without one.
    PrecalcParams *analysis();
    // The holder's analysis image (getAnalysisImage) as an engine transfer.
    bool analysisImage(BrivexQuentaImageTransfer *image);
    // Stops the running correction, changes the face set and analyses the faces again.
    int changeFaces(const std::function<bool(PrecalcParams *)> &change);

private:
    struct CustomMask;

    BVXEngineEntries m_engineEntries;
    DynamicLibrary m_redEyeLibrary;
    RedEyeEntries m_redEyeEntries;
    std::string m_binDir, m_workDir, m_lutDir, m_productId, m_sourceFilePath;
    FilterRecord *m_filterRecord = nullptr;
    std::mutex m_processingLock;
    bool m_librariesMissing = true;
    bool m_lowRes = false;
    bool m_lowResPrecalc = false;
    DynamicLibrary m_engineLibrary;
    BVXENGINE m_engine = nullptr;
    bool m_usePSMM = true;
    mutable std::mutex m_stateLock; // texts, custom masks and the delegate
    std::shared_ptr<const CustomMask> m_customMasks[2];
    std::unique_ptr<DetectionData> m_detectionData;
    std::unique_ptr<LutLibrary> m_lutLibrary;
    std::unique_ptr<BVXPlatformMac> m_holder; // made by init and initWithPlatform
    IBVXProcessingDelegate *m_delegate = nullptr;
    mutable std::mutex m_thumbnailLock;
    std::vector<void *> m_thumbnails; // std::malloc blocks the platform owns
};
