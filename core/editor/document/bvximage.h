#pragma once

// One open image of the editor: its platform, sizes, statuses, the current edit state with its
// undo history, and the values the host keeps per image.

#include <QImage>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QRectF>
#include <QSharedPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

#include <QPointF>

#include "editor/document/bvximagestate.h"
#include "editor/document/cropsettings.h"
#include "editor/document/imagemodel.h"
#include "editor/document/sfbfacesmodel.h"
#include "editor/document/undo.h"
#include "params/bvxrecords.h"
#include "params/qbvxparams.h"
#include "platform/qbvxplatform.h"
#include "presets/presetmanager.h"
#include "vorelle_export.h"

class Preset;

class VORELLE_EXPORT BvxImage : public Undoable, public UndoState<BvxImageState>
{
    Q_OBJECT

public:
    enum ImageType
    {
        OriginalLowRes = 1,
        OriginalFullRes = 2,
        CorrectedLowRes = 4,
        CorrectedFullRes = 8
    };
    Q_DECLARE_FLAGS(ImageTypes, ImageType)
    Q_FLAG(ImageTypes)

    enum StateProperty
    {
        RAW = 1,         // raw record differs
        UBER = 2,        // strength record differs
        CORRECTIONS = 4, // preset differs
        CROP = 8,        // crop differs
        ORIGINAL = 16    // declared for hosts; never set here
    };
    Q_DECLARE_FLAGS(StateProperties, StateProperty)
    Q_FLAG(StateProperties)

    enum LoadStatus : int
    {
        LoadStatusInitial = 0
    };
    enum VisibilityStatus : int
    {
        VisibilityStatusInitial = 1
    };
    Q_ENUM(LoadStatus)
    Q_ENUM(VisibilityStatus)

    // The edit applied to the preset of a new state.
    typedef std::function<void(QSharedPointer<Preset>)> PresetEdit;

    explicit BvxImage(QString filePath, QObject *parent = nullptr);
    ~BvxImage() override;

    // --- Accessors ---
    QString filePath() const { return m_filePath; }
    int index() const { return m_index; }
    QBVXPlatform *platform() const { return m_platform.data(); }
    QSize sizeFullRes() const { return m_sizeFullRes; }
    QSize sizeLowRes() const { return m_sizeLowRes; }
    LoadStatus loadStatus() const { return m_loadStatus; }
    BVXDetector *detector() const { return m_detector; }
    ImageModel *imageModel() const { return m_imageModel.data(); }
    SFBFacesModel *sfbFacesModel() const { return m_sfbFacesModel.data(); }
    bool shouldComputeFullRes() const { return m_shouldComputeFullRes; }
    ImageTypes availableImages() const { return m_availableImages; }
    VisibilityStatus visibilityStatus() const { return m_visibilityStatus; }
    int loadPriority() const { return m_loadPriority; }
    QSharedPointer<Preset> latestPersistentPreset() const { return m_latestPersistentPreset; }
    QList<BVX_FACE> sfbFaces() const { return m_sfbFaces; }
    int getMinimumExposure() const { return m_minimumExposure; }
    bool getDetailedScaned() const { return m_detailedScanned; }
    int getNoiseIndex() const { return m_noiseIndex; }
    QList<int> getEnabledNoises() const { return m_noises; }
    bool cropCustom() const { return m_cropCustom; }
    double customX() const { return m_customX; }
    double customY() const { return m_customY; }
    std::vector<float> getZooms() const { return m_zooms; }

    // --- The current state ---
    QSharedPointer<Preset> preset() const { return m_state->preset; }
    QSharedPointer<UberSettings> uber() const { return m_state->uber; }
    QSharedPointer<BVXRAWParams> rawParams() const { return m_state->rawParams; }
    CropSettings cropSettings() const { return m_state->cropSettings; }
    SharedBvxImageState state() const { return m_state; }
    QUndoStack *undoStack() const { return m_stackManager->undoStack(); }
    SharedBvxImageState cloneState() const;

    // --- Plain setters ---
    void setMinimumExposure(int value) { m_minimumExposure = value; }
    void setDetailedScaned(bool value) { m_detailedScanned = value; }
    void setNoiseIndex(int value) { m_noiseIndex = value; }
    void appendNoise(int value) { m_noises.append(value); }
    void setCropCustom(bool value) { m_cropCustom = value; }
    void setCustomX(double value) { m_customX = value; }
    void setCustomY(double value) { m_customY = value; }
    void setZooms(std::vector<float> zooms) { m_zooms = std::move(zooms); }
    // Replaces every zoom whose floor(z x 100) equals floor(zoom x 100 x factor) by zoom x factor.
    void updateMinZoom(float zoom, double factor);

    // Landmarks of one face of the face mesh (three floats each).
    static constexpr int kFacemeshLandmarks = 478;

    // --- Images ---
    // The cached copy of `type` when there is one, else the member image; null for other values.
    QImage image(ImageType type) const;

    // --- Faces and head crop ---
    // 0: the face detector's largest face, 1: the face list model's first face, 2: the face mesh.
    int faceMode() const { return m_faceMode; }
    // Selects the face mode; other values are refused (false). A change forgets the face rectangles.
    bool setFaceMode(int mode);
    // Runs the face calculation and returns the rectangle that head-crop type `p.type` follows.
    QRectF getPrimaryFaceRect(QHeadCropProperties p);
    // Turns `rect` into the square around the eyes when they sit plausibly in it (upper half, left
    // eye left), then clamps it to width x height.
    void recalcFaceRectFromEyePos(QRectF *rect, QPointF leftEye, QPointF rightEye, int width, int height);
    // Forgets the face mesh so that the next face calculation in mode 2 runs it again.
    void resetFacemeshDetection();
    float topHeadGap() const { return m_topHeadGap; }
    // Makes the head crop of `p` fit inside the image; nothing changes without a face or with
    // sizes or ratios that are not positive.
    void fitHeadCropProperties(QHeadCropProperties *p);
    QRectF getHeadCropRect(QHeadCropProperties p, bool);
    // The largest centred rectangle of p's aspect ratio, normalised; empty for a ratio or image
    // size that is not positive.
    QRectF getDefaultRegion(QHeadCropProperties p);

    // Runs the face mesh on an 8-bit buffer (pixels, width, height, stride, alpha flag, BGR flag)
    // and fills one landmark list of (x, y, z) floats per face; false when it fails.
    typedef std::function<bool(unsigned char *, int, int, int, int, int, std::vector<std::vector<float>> *)>
        FaceMeshRunner;
    // Test seam: replaces the face-mesh step; null restores the face-mesh engines.
    static void setFaceMeshRunner(FaceMeshRunner runner);

    // --- Detection ---
    bool getDetectorBG(unsigned *rgb);
    // The detector's automatic exposure when the preset asks for it, else the preset's strength;
    // in the Tessarine application a 0 becomes the finishing exposure when that is on.
    int exposureStrength();
    // Writes exposureStrength() into the current preset (a preset the state shares is first
    // replaced by the state's own copy) and, once per state, into the strength record's base.
    void updateParamsFromDetector();
    // The stored detection; asks the platform's scene classifier while it is not valid.
    QBVXAIDetection detectedClass();

    // --- Edits ---
    // Installs `state` (undo and redo call it with NoPush). The first install re-bases the
    // strength record unless `cmdId` is "uber". Refused while a stored state is being re-installed
    // (other than that re-install itself) and for a state lacking its preset, strength or raw record.
    void setState(QSharedPointer<BvxImageState> state, QString cmdId, PushOption opt) override;
    // The common body of parameter edits: a clone whose preset `edit` changes, merged again with
    // the workflow preset when the current preset is a merged one.
    void setCorrectionParams(const PresetEdit &edit, QString cmdId, PushOption opt,
                             QSharedPointer<UberSettings> uber);
    bool isSkipped() const;
    void setSkipped(bool skipped);
    void togleSkipped();

signals:
    void requestIndexChange(int newIndex);
    void requestStateChange(SharedBvxImageState state, BvxImage::StateProperties props);
    void requestLatestPersistentPresetChange(QSharedPointer<Preset> preset);
    void requestImageChange(BvxImage::ImageTypes changes);
    void requestLoadStatusChange(BvxImage::LoadStatus status);
    void requestImageModelChange(ImageModel *model);
    void requestSFBFacesModelChange(SFBFacesModel *model);
    void requestShouldComputeFullResChange(bool shouldCompute);
    void requestAvailableImagesChange(BvxImage::ImageTypes availableImages);
    void requestVisibilityStatusChange(BvxImage::VisibilityStatus status);
    void requestSfbFacesChange(QList<BVX_FACE> faces);
    void requestImageSizeChange();
    void showMask();
    void hideMask();
    void requestThumbChanged(QString filepath, bool bAspectChanged);
    void requestImageReadyForPrint();

public slots:
    void setIndex(int index);
    void setPlatform(QBVXPlatform *platform);
    void setCropSettings(CropSettings settings, PushOption opt = Push);
    void setPreset(QSharedPointer<Preset> preset, QString cmdId, PushOption opt = Push);
    void setCorrectionParams(BVXParams params, QString cmdId, PushOption opt = Push);
    void setCorrectionParamsGF(QBVXParams paramsStack, QString cmdId, PushOption opt = Push);
    void setCorrectionParamsRaw(QSharedPointer<BVXRAWParams> params);
    void setUberValue(int value, PushOption opt, bool reset = false);
    // Takes the images of the set flags from the platform (deep copies, never the platform's
    // buffer), makes the thumbnail after the corrected preview and drops their cached copies.
    void setImages(BvxImage::ImageTypes changedImages);
    void setImageSizes(QSize fullRes, QSize lowRes);
    void setLoadStatus(BvxImage::LoadStatus status);
    // Takes ownership of `detector`; the one it replaces is deleted.
    void setDetector(BVXDetector *detector, bool needsPostprocessBGinDetector = false);
    void setImageModel(ImageModel *model);
    void setSFBFacesModel(SFBFacesModel *model);
    void setShouldComputeFullRes(bool shouldCompute);
    void setAvailableImages(BvxImage::ImageTypes availableImages);
    void setVisibilityStatus(BvxImage::VisibilityStatus status);
    void cacheImages();
    void deleteCachedImages(BvxImage::ImageTypes imageTypes);
    void setSFBFaces(QList<BVX_FACE> sfbFaces);
    // Draws the corrected preview, cropped, into the thumbnail pixmap cache under the native file
    // path; false without a preview, image model, path or a crop of positive size.
    bool createAndCacheThumbnail();
    void setLoadPriority(int iLoadPriority) { m_loadPriority = iLoadPriority; }
    QString clipartDetectorSpecimen();
    void setDetectedClass(BVXAIDetection detectedClass);
    void setNeedsCategoryPreset(bool needsCategoryPreset) { m_needsCategoryPreset = needsCategoryPreset; }
    bool needsCategoryPreset() const { return m_needsCategoryPreset; }
    void setDetectedAicolorParams(BVXParams bvxParams);
    bool fillWithDetectedAicolorParams(BVXParams *bvxParams);
    void setPresetManager(PresetManager *pm) { m_presetManager = pm; }
    PresetManager *presetManager() const { return m_presetManager.data(); }
    void setHeadCropSettings(QHeadCropProperties cp);
    void updateHeadCropPropertiesForCropRect(QHeadCropProperties *hcp, QRectF cropRect);
    void setIsInCropWidget(bool b) { m_inCropWidget = b; }
    bool isInCropWidget() const { return m_inCropWidget; }
    QRectF getLargestFDFaceRect();
    // True when the face rectangle of head-crop types other than 3 has a positive size.
    bool doFaceCalc();
    float *getFacemesh(int *facemeshFacesCount, int *landmarksPerFace);
    QMap<QString, QString> getToolPresetNames() const { return m_toolPresetNames; }
    void setToolPresetNames(QMap<QString, QString> toolPresetNames) { m_toolPresetNames = toolPresetNames; }
    QString getToolPresetName(QString toolWidget) const { return m_toolPresetNames.value(toolWidget); }
    void setToolPresetName(QString toolWidget, QString toolPresetName)
    {
        m_toolPresetNames.insert(toolWidget, toolPresetName);
    }
    void deleteToolPresetName(QString toolWidget) { m_toolPresetNames.remove(toolWidget); }

private:
    // True (with a warning) while a stored state is being re-installed: edits then change nothing.
    bool editRefused(const char *what) const;
    StateProperties changes(const BvxImageState &now, const BvxImageState &before) const;
    static int slot(ImageType type);
    void runFacemesh();
    // Gives the computed landmarks (or none) to the platform.
    void handFacemeshToPlatform();
    QRectF faceRectFor(int headCropType) const;
    // Both ratio parts and the full-resolution size are positive.
    bool headCropPossible(const QHeadCropProperties &p) const;
    // Stores the classifier's values; makes a detector when there is none. Caller holds the mutex.
    void storeDetectedClass(const BVXAIDetection &detection);

    QString m_filePath;
    int m_index = -1;
    QSharedPointer<Preset> m_latestPersistentPreset;
    QPointer<QBVXPlatform> m_platform;
    QSize m_sizeFullRes{-1, -1};
    QSize m_sizeLowRes{-1, -1};
    LoadStatus m_loadStatus = LoadStatusInitial;
    QImage m_images[4];
    BVXDetector *m_detector = nullptr;
    QPointer<ImageModel> m_imageModel;
    QPointer<SFBFacesModel> m_sfbFacesModel;
    ImageTypes m_availableImages;
    VisibilityStatus m_visibilityStatus = VisibilityStatusInitial;
    int m_loadPriority = 0;
    StackManager *m_stackManager;
    SharedBvxImageState m_state;
    QList<BVX_FACE> m_sfbFaces;
    bool m_uberExposureTaken = false;
    mutable QMutex m_mutex;
    bool m_shouldComputeFullRes = false;
    QImage *m_cachedImages[4] = {nullptr, nullptr, nullptr, nullptr};
    bool m_needsPostprocessBGinDetector = false;
    // All zero until detection or the AI colour model fill it.
    QBVXAIDetection m_detectedClass{0, 0, 0, 0, 0, 0, 0};
    bool m_needsCategoryPreset = true;
    QPointer<PresetManager> m_presetManager;
    bool m_aiColorCacheSet = false;
    int m_aiColorCache[3] = {0, 0, 0};
    bool m_inCropWidget = false;
    int m_faceMode = 2;
    bool m_facemeshComputed = false;
    bool m_facemeshValid = false;
    std::vector<float> m_facemeshLandmarks;
    int m_facemeshFaceCount = 0;
    QRectF m_faceRect{0, 0, 0, 0};
    QRectF m_faceRectFD{0, 0, 0, 0};
    float m_topHeadGap = -1.0f;
    QMap<QString, QString> m_toolPresetNames;
    bool m_detailedScanned = false;
    QList<int> m_noises;
    int m_noiseIndex = 0;
    bool m_cropCustom = false;
    double m_customX = 1.0;
    double m_customY = 1.0;
    int m_minimumExposure = 150;
    std::vector<float> m_zooms;
    // The stored state being re-installed by undo or redo, while that runs.
    bool m_reinstalling = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(BvxImage::ImageTypes)
Q_DECLARE_OPERATORS_FOR_FLAGS(BvxImage::StateProperties)
