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

#include "editor/document/bvximagestate.h"
#include "editor/document/cropsettings.h"
#include "editor/document/imagemodel.h"
#include "editor/document/sfbfacesmodel.h"
#include "editor/document/undo.h"
#include "params/bvxrecords.h"
#include "params/qbvxparams.h"
#include "platform/qbvxplatform.h"
#include "presets/presetmanager.h"

class Preset;

Q_DECLARE_METATYPE(BVX_FACE)

class BvxImage : public Undoable, public UndoState<BvxImageState>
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
    void setImageSizes(QSize fullRes, QSize lowRes);
    void setLoadStatus(BvxImage::LoadStatus status);
    void setImageModel(ImageModel *model);
    void setSFBFacesModel(SFBFacesModel *model);
    void setShouldComputeFullRes(bool shouldCompute);
    void setAvailableImages(BvxImage::ImageTypes availableImages);
    void setVisibilityStatus(BvxImage::VisibilityStatus status);
    void setSFBFaces(QList<BVX_FACE> sfbFaces);
    void setLoadPriority(int iLoadPriority) { m_loadPriority = iLoadPriority; }
    void setNeedsCategoryPreset(bool needsCategoryPreset) { m_needsCategoryPreset = needsCategoryPreset; }
    bool needsCategoryPreset() const { return m_needsCategoryPreset; }
    void setPresetManager(PresetManager *pm) { m_presetManager = pm; }
    PresetManager *presetManager() const { return m_presetManager.data(); }
    void setIsInCropWidget(bool b) { m_inCropWidget = b; }
    bool isInCropWidget() const { return m_inCropWidget; }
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
    bool m_needsCategoryPreset = true;
    QPointer<PresetManager> m_presetManager;
    bool m_aiColorValid = false;
    int m_aiColorDelta[3] = {0, 0, 0};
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
