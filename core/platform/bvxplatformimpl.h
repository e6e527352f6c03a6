#pragma once

// The platform object: opens the correction engine and red-eye libraries of the bin folder, keeps
// the platform's folders and switches, the custom masks and the face-mesh landmarks, and hands the
// engine entries to the precalculation and the correction calls. Operations that read the image
// answer "no image" (-1, null) until an image holder serves them.

#include "params/bvxrecords.h"
#include "platform/engineloader.h"
#include "platform/facemesh/detectiondata.h"
#include "platform/host/filterrecord.h"
#include "platform/lutlibrary.h"

#include <memory>
#include <mutex>
#include <string>

class IBVXAIEngine;
class IBVXProcessingDelegate;
class ParametersBV;
struct BGMask;

class BVXPlatformImpl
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
    // Tears down the engine and the libraries, frees the custom masks and landmarks, and deletes
    // the object.
    void Release();

    std::string binDir() const;
    std::string workDir() const;
    std::string lutDir() const;
    std::string productID() const;
    std::string sourceFilePath() const;
    void setSourceFilePath(const std::string &path);

    FilterRecord *filterRecord() const;
    void setFilterRecord(FilterRecord *record);
    bool getUsePSMM() const;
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
    BVXENGINE getBVX_Engine() const { return m_engine; }
    const BVXEngineEntries &engineEntries() const { return m_engineEntries; }
    const RedEyeEntries &redEyeEntries() const { return m_redEyeEntries; }

    // Red-eye calls; RE_ERROR_MISSING when the library or the entry is missing.
    int fnReDetectAutoEx(_RE_IMAGE *image, _RE_EXTRA_INFO *extra, void *reserved1, void *reserved2,
                         void *reserved3, unsigned flags, tagRE_LIST *list) const;
    int fnReCorrectAuto(_RE_IMAGE *image, _RE_EXTRA_INFO *extra, void *reserved1, void *reserved2,
                        unsigned flags) const;
    int fnReCorrectRegions(_RE_IMAGE *image, tagRE_LIST *list, void *reserved1, void *reserved2,
                           int flags) const;
    int fnReListEmpty(tagRE_LIST *list) const;

    void setSingleThreaded(bool singleThreaded);
    void setAIEngines(IBVXAIEngine *aiColour, IBVXAIEngine *faceDetectorFront, IBVXAIEngine *faceDetectorBack,
                      IBVXAIEngine *faceMesh, IBVXAIEngine *faceShape);
    // GUID text of a built-in skin-tone LUT and its two values (0 first); null without the entry.
    const char *GetAutoSkintoneParameters(int type, int *a, int *b);

    // Replaces both custom masks by copies of the records that have pixels (height x stride
    // bytes each). Readers keep the masks they were given.
    void setCustomMask(BVXImageTransfer first, BVXImageTransfer second);
    // The first, else the second, custom mask that is a one-sample 8-bit grey mask of exactly
    // width x height. *transfer points into memory that *keepAlive holds. False when none fits.
    bool getCustomMask(BVXImageTransfer *transfer, int width, int height,
                       std::shared_ptr<const void> *keepAlive) const;

    void setDetectionFacemesh(int faceCount, const float *landmarks);
    DetectionData &detectionData() { return *m_detectionData; }
    const DetectionData &detectionData() const { return *m_detectionData; }

    void setProcessingDelegate(IBVXProcessingDelegate *delegate);
    IBVXProcessingDelegate *processingDelegate() const;

    // Served by the image holder; without one: -1 ("no image").
    virtual int GetImage(BVXImageTransfer *out, bool original, bool fullSize);
    virtual int GetImageProperties(bool *isRaw, std::string *cameraModel, std::string *lensModel, int *width,
                                   int *height, int *iso, float *aperture, float *focalLength,
                                   float *exposureCompensation, float *shutterSpeed);
    // The holder's background mask; null without a holder.
    virtual std::shared_ptr<const BGMask> getBGMask(const ParametersBV *params, bool fullSize);
    // The holder's unedited image; null without a holder.
    virtual const void *getOriginalRep(bool full);

    // Serialises loading, batch processing and release of one platform.
    std::mutex &processingLock() { return m_processingLock; }

protected:
    // Steps of Release that free resources: engine, libraries, masks and landmarks.
    void teardown();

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
    IBVXProcessingDelegate *m_delegate = nullptr;
};
