#pragma once

// A scripted image platform for tests: images, faces and results are set by the test, every call
// is logged by its operation name, and the arguments that matter are kept for inspection.

#include "params/bvxrecords.h"
#include "platform/bvxdetection.h"
#include "platform/ibvxplatform.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace vortest {

class FakePlatform : public IBVXPlatform
{
public:
    FakePlatform();
    virtual ~FakePlatform();
    FakePlatform(const FakePlatform &) = delete;
    FakePlatform &operator=(const FakePlatform &) = delete;

    // ---- Script ---------------------------------------------------------------------------------

    // The image GetImage gives for (original, fullSize): the pixels of `image` as 8-bit RGB, RGBA
    // with alpha, in blue-first order with bgr; stride padded by `extraStride` bytes per row. A
    // null image removes it (GetImage then fails with -1).
    void setImage(bool original, bool fullSize, const QImage &image, bool alpha = false, bool bgr = false,
                  int extraStride = 0);
    // The same image for all four slots.
    void setAllImages(const QImage &image, bool alpha = false, bool bgr = false);
    // The transfer record of a slot, to be changed by a test (e.g. a null data pointer).
    BVXImageTransfer &transfer(bool original, bool fullSize);
    // The thumbnail CreateThumbnail gives, and its EXIF orientation.
    void setThumbnail(const QImage &image, int orientation, bool alpha = false, bool bgr = false);
    // The two masks CreateMask gives (8-bit RGBA).
    void setMasks(const QImage &first, const QImage &second);

    // Status an operation returns, by its name in the interface ("GetImage", "ApplyCorrection",
    // ...); 0 when not set.
    void setResult(const QString &operation, int status) { results[operation] = status; }
    // Statuses for the next calls of an operation, one per call, before the set one applies again.
    void queueResults(const QString &operation, const QList<int> &statuses) { queued[operation] << statuses; }
    int callCount(const QString &operation) const { return calls.count(operation); }

    std::vector<BVX_FACE> faces;
    std::vector<BVX_FACE_FD> facesFD;
    std::vector<std::string> luts;
    int autoSkintoneA = 0;
    int autoSkintoneB = 0;
    // With true, ApplyCorrection and ApplyCorrectionFullAsync invert the corrected pixels, so that
    // a test sees which images still share them.
    bool correctionChangesPixels = true;
    // Progress steps ApplyCorrectionFullAsync reports through the callback before it returns.
    int asyncProgressSteps = 3;

    // ---- Log ------------------------------------------------------------------------------------

    QStringList calls;
    QHash<QString, int> results;
    QHash<QString, QList<int>> queued;
    // What the last correction or batch call was given: a copy of the stack's layers and masks,
    // the faces it carried, the detector and the flags.
    std::vector<BVXParams> lastLayers;
    std::vector<BVXMask> lastMasks;
    std::vector<BVX_FACE> lastStackFaces;
    BVXDetector *lastDetector = nullptr;
    bool lastNeedFull = false;
    std::string lastPath;
    std::string lastToPath;
    std::string lastExifComment;
    int lastPreviewSize = 0;
    IBVXAIEngine *lastDynamicEngine = nullptr;
    // setAIEngines, setSingleThreaded, setProcessingDelegate and setDetectionFacemesh.
    IBVXAIEngine *engines[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    bool singleThreaded = false;
    IBVXProcessingDelegate *delegate = nullptr;
    std::vector<float> facemesh;
    int facemeshFaces = -1;
    int releaseCount = 0;
    int liveThumbnails = 0; // CreateThumbnail/CreateMask records not yet released

    // ---- IBVXPlatform ---------------------------------------------------------------------------

    int LoadImageFromPath(const char *path, BVXParamsStack *precalcParams, int previewSize,
                          float *originalScaling, void *rawLibHandle, BVXRAWParams *rawParams,
                          IBVXAIEngine *aiEngineDynamic) override;
    int LoadImageFromPhotoshop(FilterRecord *hostRecord, BVXParamsStack *precalcParams, int previewSize,
                               float *originalScaling, bool convertTo8Bit, const char *fingerprint,
                               IBVXAIEngine *aiEngineDynamic) override;
    int GetImage(BVXImageTransfer *out, bool original, bool fullSize) override;
    int ApplyCorrection(BVXParamsStack *stack, BVXDetector *detector, bool needFull) override;
    int ApplyCorrectionFullAsync(BVXParamsStack *stack, BVXProgressCallback callback, void *userData,
                                 BVXDetector *detector) override;
    int ApplyPhotoshopColorCorrection(bool fullSize) override;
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
    int GetFaceList(BVX_FACE **faces, int *count) override;
    int GetFaceListFD(BVX_FACE_FD **faces, int *count) override;
    int ReplaceFace(const BVX_FACE *face) override;
    int AddFaces(const BVX_FACE *faces, int count) override;
    int ResetFaces() override;
    int GetHistogram(BVX_HISTOGRAM *histogram, BVXCropSettings *crop, bool original, int smoothing) override;
    int GetImageProperties(bool *isRaw, std::string *cameraModel, std::string *lensModel, int *width,
                           int *height, int *iso, float *aperture, float *focalLength,
                           float *exposureCompensation, float *shutterSpeed) override;
    int CreateThumbnail(const char *path, int size, BVXImageTransfer *out, int *orientation,
                        void *rawLibHandle) override;
    int CreateMask(BVXImageTransfer *first, BVXImageTransfer *second, BVXParamsStack *stack, int layerA,
                   int layerB, float aspect, int size, int unitMaskMode) override;
    int ReleaseThumbnail(BVXImageTransfer *thumbnail) override;
    int GetFinishingLut(BVX_HISTOGRAM *histogram, BVXParams *params, int a, int b, int c, int d) override;
    int GetImageFingerprint(std::string *fingerprint) override;
    int toLowRes() override;
    void setSingleThreaded(bool singleThreaded) override;
    void setProcessingDelegate(IBVXProcessingDelegate *delegate) override;
    IBVXProcessingDelegate *processingDelegate() override;
    const char *GetAutoSkintoneParameters(int type, int *a, int *b) override;
    void setCustomMask(BVXImageTransfer first, BVXImageTransfer second) override;
    void setDetectionFacemesh(int faceCount, float *landmarks) override;
    void setAIEngines(IBVXAIEngine *aiColour, IBVXAIEngine *faceDetectorFront, IBVXAIEngine *faceDetectorBack,
                      IBVXAIEngine *faceMesh, IBVXAIEngine *faceShape) override;
    // Counts; the test owns the object and deletes it.
    void Release() override;

    // The image of a transfer record as a deep-copied QImage in RGB order (RGBA8888 with alpha).
    static QImage toImage(const BVXImageTransfer &t);

private:
    struct Slot
    {
        std::vector<unsigned char> pixels;
        BVXImageTransfer transfer;
    };
    static void fill(Slot &slot, const QImage &image, bool alpha, bool bgr, int extraStride);
    void keepStack(const BVXParamsStack *stack);
    void changeCorrected();
    int log(const char *operation);

    Slot m_images[2][2]; // [original][fullSize]
    Slot m_thumbnail;
    int m_thumbnailOrientation = 1;
    Slot m_masks[2];
    std::vector<unsigned char> m_aiCopy;
};

} // namespace vortest
