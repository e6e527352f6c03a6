#pragma once

// The Qt face of one image platform: creates the platform with the application's folders and AI
// engines, turns the editor's parameter stacks into engine stacks, wraps the platform's pixel
// buffers in QImages, runs the AI scene classifier and colour model on the image and re-emits
// correction progress as a signal.

#include "params/bvxrecords.h"
#include "platform/bvxdetection.h"
#include "platform/ibvxplatform.h"
#include "vorelle_export.h"

#include <QFlags>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class QBVXParams;

// A plain 8-bit pixel buffer for the resize routine.
struct VORELLE_EXPORT QBVXIMAGE
{
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes per row
    int format = 0;  // must be equal for source and target
    int is16Bit = 0; // must be 0
    int alpha = 0;   // 4 samples per pixel when set, else 3
    unsigned char *data = nullptr;
};

class VORELLE_EXPORT QBVXPlatform : public QObject
{
    Q_OBJECT
public:
    enum Mode
    {
        LOWRES_ONLY = 2,        // the platform keeps preview-size images only
        LOWRES_PRECALC = 4,     // the analysis runs on the preview only
        SINGLETHREADED_BVX = 8, // the engine runs single-threaded
        NO_PRECALC = 16         // no analysis at load
    };
    Q_DECLARE_FLAGS(Modes, Mode)

    // A platform with the application's product id, program, work and looks folders.
    explicit QBVXPlatform(Modes modes = Modes(), QObject *parent = nullptr);
    QBVXPlatform(const char *productId, const QString &binDir, const QString &workDir, const QString &lutDir,
                 Modes modes, QObject *parent = nullptr);
    // Wraps an existing platform; a borrowed one is never released by this object.
    QBVXPlatform(IBVXPlatform *platform, bool borrowed, QObject *parent = nullptr);
    ~QBVXPlatform() override;

    IBVXPlatform *platform() const { return m_platform; }

    // A new wrapper without parent owning a preview-size copy of this platform's image (its
    // platform is null when no copy could be made). The copy has the application's AI engines and
    // processing delegate and, with SINGLETHREADED_BVX, runs single-threaded.
    QBVXPlatform *createCopy(Modes modes);

    // ---- Images -------------------------------------------------------------------------------

    // The original or corrected image at preview or full size. 0 on success; otherwise the
    // platform's status (-1 when it gave no pixels) and a null image. The image either shares the
    // platform's pixels ("owned" = "platform"; it changes when the platform corrects again, and a
    // write to it copies first) or is a copy ("owned" = "app").
    int getImage(QImage &image, bool original, bool fullSize);
    // The platform's 8-bit pixels of the original image, with its size and layout; null without
    // an image. The buffer stays the platform's, valid until the next load or release.
    unsigned char *getOriginalFullBuffer8(int *width, int *height, int *stride, int *alpha, int *bgr,
                                          bool fullSize);
    int getThumbnail(QImage &image, const QString &path, QSize size);
    int getMask(QImage &first, QImage &second, int layerA, int layerB, QSize size, QBVXParams *params);
    QSize lowResImageSize();
    QSize fullResImageSize();
    bool hasImage();
    QPoint transformPoint(QPoint point, bool toFull);
    QRect transformRect(QRect rect, bool toFull);
    int getHistogram(BVX_HISTOGRAM *histogram, BVXCropSettings *crop, bool original);
    int getImageProperties(bool *isRaw, std::string *cameraModel, std::string *lensModel, int *width,
                           int *height, int *iso, float *aperture, float *focalLength,
                           float *exposureCompensation, float *shutterSpeed);
    int toLowRes();
    int applyPhotoshopColorCorrection(bool fullSize);

    // ---- Loading and correcting -----------------------------------------------------------------

    int loadImageFromFile(const QString &path, BVXParams *params, int previewSize, float *originalScaling,
                          void *rawLibHandle, BVXRAWParams *rawParams, const QList<BVX_FACE> &faces);
    int applyCorrection(QBVXParams *params, BVXDetector *detector, QBVXAIDetection detection, bool needFull);
    int applyCorrectionFullAsync(QBVXParams *params, BVXDetector *detector, QBVXAIDetection detection);
    int processImageFromPath(const QString &source, const QString &destination, QBVXParams *params,
                             bool doPrecalc, BVXSaveSettings *saveSettings, BVXCropSettings *cropSettings,
                             bool fixExifOrientation, const QString &exifComment, BVXImageTransfer *watermark,
                             int fileNum, int filesTotal, void *rawLibHandle, BVXRAWParams *rawParams,
                             const QList<BVX_FACE> &faces, BVXDetector *detector);
    // The file a batch output goes to: the destination when its suffix is an output format,
    // otherwise its name with the suffix replaced (or added) by ".jpg".
    static QString outputDestination(const QString &destination);
    const char *GetAutoSkintoneParameters(int type, int *a, int *b);
    QStringList getListOfLutGuids();
    static int is3dLutIsSupported(const char *path);
    static bool isRaw(const QString &path, std::string *camera, std::string *properties);

    // ---- AI -------------------------------------------------------------------------------------

    BVXAIDetection detectClass();
    BVXParams detectAicolorParams();

    // ---- Faces ----------------------------------------------------------------------------------

    int getFaceList(BVX_FACE **faces, int *count);
    int getFaceListFD(BVX_FACE_FD **faces, int *count);
    int replaceFace(const BVX_FACE *face);
    int ResetFaces();
    int addFaces(BVX_FACE *face, int count);
    static void updateFaceRectAndAngle(BVX_FACE *face);
    // A new array (null for an empty list; the caller deletes it with delete[]) of the faces with
    // their id, roll and eye centres, every other field zero, rectangle and roll recomputed.
    static BVX_FACE *fromBVXQList(const QList<BVX_FACE> &faces);
    // Face-mesh landmarks, three floats each; only whole 478-point meshes are passed on.
    void setDetectionFacemesh(int faceCount, float *landmarks, int landmarksPerFace);
    void setTopHeadGap(float gap) { m_topHeadGap = gap; }
    float topHeadGap() const { return m_topHeadGap; }

    // ---- Static buffer routines -----------------------------------------------------------------

    // Scales 8-bit RGB (RGBA with alpha) pixels to the target size, ignoring the aspect ratio, with
    // smooth filtering. False with skip, null buffers, sizes below 1 or strides shorter than a row.
    static bool QBVX_Resize(unsigned char *source, unsigned char *target, int sourceWidth, int sourceHeight,
                            int sourceStride, int targetWidth, int targetHeight, int targetStride, bool skip,
                            bool alpha);
    static bool QBVX_Resize(QBVXIMAGE *source, QBVXIMAGE *target);
    static void dumpJpeg(unsigned char *data, int width, int height, int stride, const char *name);
    int dumpRaw(bool fullSize, bool alsoTiff);
    static bool correctionCallBack(int current, int total, void *wrapper);
    static bool callBack(int current, int total, void *userData);
    static void imageCleanup(void *transfer);

    // Prepares layer 0 of an engine stack for a correction with the detection: automatic skin
    // tone, automatic second pass, and the edition's skin-tone group switch.
    void updateBvxParamsForApply(BVXParams *params, const QBVXAIDetection &detection);

    // ---- Default records ------------------------------------------------------------------------

    static void initializeDefaultParams(BVXParams *p);
    static void initializeDefaultVorelleParams(BVXParams *p);
    static void initializeEmptyParams(BVXParams *p);
    static BVXParams *defaultParams();
    static void initializeDefaultRawParams(QSharedPointer<BVXRAWParams> raw);
    static QSharedPointer<BVXRAWParams> defaultRawParams();
    static BVXDetector *defaultDetector();
    static void resetDetector(BVXDetector *d, bool doBackgroundDetection);

    // ---- Test seam ------------------------------------------------------------------------------

    // The factories that make platforms; the exported C functions unless a test replaces them.
    struct Factories
    {
        IBVXPlatform *(*create)(const char *productId, const char *binDir, const char *workDir,
                                const char *lutDir, bool lowRes, int precalcMode) = nullptr;
        IBVXPlatform *(*createCopy)(IBVXPlatform *platform, int previewSize, bool lowRes,
                                    bool lowResPrecalc) = nullptr;
    };
    // Null members restore the exported functions.
    static void setFactories(const Factories &factories);

signals:
    void progress(int current, int total);

private:
    // The engine stack of params with its own copy of layer 0 (the platform may change it) and
    // the faces; owns what it points at beyond params' arrays.
    struct PreparedStack;
    bool prepareStack(PreparedStack &prepared, QBVXParams *params, const QList<BVX_FACE> &faces);
    void setUpNewPlatform(Modes modes);
    bool originalSize(bool fullSize, QSize *size);
    void dropUnusedSharedImages();

    IBVXPlatform *m_platform = nullptr;
    bool m_borrowed = false;
    float m_topHeadGap = 0.0f;
    // One reference to every image handed out over the platform's pixels while others exist, so
    // that a write through any of them copies the pixels first.
    std::vector<QImage> m_sharedImages;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(QBVXPlatform::Modes)
