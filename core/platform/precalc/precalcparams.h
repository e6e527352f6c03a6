#pragma once

// What the platform learns about one image before correcting it: the engine's analysis profile,
// a fingerprint of the image, noise, tint, red-eye, face and cartoon detection, the
// face-beautification face set and the AI dynamic-correction tables.

#include "params/bvxrecords.h"
#include "platform/bvxdetection.h"
#include "platform/engines/bvxengineapi.h"
#include "platform/engines/redeyeapi.h"
#include "platform/engines/sfbengine.h"
#include "platform/host/filterrecord.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class PipelineContext;
class IBVXAIEngine;

class PrecalcParams
{
public:
    // Values of the global record and of each grid record of the dynamic tables.
    static constexpr int kDynamicValues = 54;
    static constexpr int kCartoonDescriptors = 90;

    explicit PrecalcParams(PipelineContext *platform);
    ~PrecalcParams();
    PrecalcParams(const PrecalcParams &) = delete;
    PrecalcParams &operator=(const PrecalcParams &) = delete;

    // Analyses an image. 0 on success; -1 for a full image under 32 x 32 pixels (nothing changed)
    // or a failed analysis; -9 and -10 for the engine's error codes 5 and 7. preview and sfbImage
    // may be null; faces are records the caller already knows.
    int precalculateParams(const BrivexQuentaImageTransfer *full, const BrivexQuentaImageTransfer *preview,
                           const BrivexQuentaImageTransfer *sfbImage, int iso, const char *cameraModel,
                           bool flashNotFired, FilterRecord *hostRecord, bool engineAnalysis,
                           bool noiseDetection, bool redEyeDetection, bool faceBeautification,
                           bool faceDetection, bool unused, bool blueFirst, int engineOption,
                           const BVX_FACE *faces, int faceCount, const char *fingerprint,
                           IBVXAIEngine *dynamicEngine);

    void calcImageFingerprint(const BrivexQuentaImageTransfer *image);
    bool compareToImageFingerprint(const char *text) const;
    std::string imageFingerprint() const { return m_fingerprint; }
    // The fingerprint text of an image: width, height and 64 brightness-step bits.
    static std::string fingerprintOf(const BrivexQuentaImageTransfer *image);

    void precalcDynamic(const BrivexQuentaImageTransfer *image, bool blueFirst);
    void freeDynamic();
    // The dynamic tables (54 values, 256 x 54 values, 1024 bytes), or null without them.
    const int32_t *dynamicGlobal() const { return m_dynamicGlobal.get(); }
    const int32_t *dynamicGrid() const { return m_dynamicGrid.get(); }
    const uint8_t *dynamicWeights() const { return m_dynamicWeights.get(); }
    IBVXAIEngine *dynamicEngine() const { return m_dynamicEngine; }

    bool noiseDetected(int level) const;
    bool noiseDetectedForPreset(int preset) const;
    bool tintDetected(int mode) const;
    BVXPROFILE getBVXProfile() const { return m_profile; }
    int getPrecalcNoiseWidth() const { return m_noiseWidth; }
    bool redeyeDetected() const { return m_redEyeFound; }
    tagRE_LIST *getReList(int width);
    bool IsRedEyeEnabled() const { return m_redEyeEnabled; }
    bool IsNoiseEnabled() const { return m_noiseEnabled; }
    bool IsSFBEnabled() const { return m_sfbEnabled; }
    bool IsFDEnabled() const { return m_fdEnabled; }
    // The host record when host memory is in use, else null.
    FilterRecord *getFilterRecord() const;
    void getCartoonDetection(float *descriptors, float *threshold, float *value, int *version, bool *detected,
                             bool *monolith) const;
    void destroyFullYUV();

    // Faces of the engine analysis; null and 0 without any.
    const BVX_FACE_FD *engineFaces() const { return m_engineFaces.data(); }
    int engineFaceCount() const { return int(m_engineFaces.size()); }
    PipelineContext *platform() const { return m_platform; }
    int iso() const { return m_iso; }
    std::string cameraModel() const { return m_cameraModel; }
    int imageWidth() const { return m_imageWidth; }
    int imageHeight() const { return m_imageHeight; }

    // Face-beautification state, used by the SFB_ functions under kitLock.
    std::recursive_mutex kitLock;
    SfbEngine *kitEngine = nullptr;
    SFB_FACE *kitFaces = nullptr; // owned by the kit
    int kitFaceCount = 0;
    std::vector<_SFB_ENGINE_CFG> faceSettings; // one per face of the last settings read
    int largestSide = 0;
    GT_IMAGE fullYUV{};
    std::vector<uint8_t> fullYUVBuffer;

private:
    void releaseProfile();
    void emptyRedEyeLists();

    PipelineContext *m_platform;
    std::vector<BVX_FACE_FD> m_engineFaces;
    int m_iso = -1;
    std::string m_cameraModel;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    std::unique_ptr<int32_t[]> m_dynamicGlobal;
    std::unique_ptr<int32_t[]> m_dynamicGrid;
    std::unique_ptr<uint8_t[]> m_dynamicWeights;
    bool m_flashNotFired = false;
    FilterRecord *m_hostRecord = nullptr;
    BVXPROFILE m_profile = nullptr;
    int m_noiseWidth = 0;
    bool m_noise0 = false;
    bool m_noise4 = false;
    tagRE_LIST m_reLists[2] = {};
    bool m_listsValid = false;
    bool m_redEyeFound = false;
    int m_previewWidth = 0;
    bool m_redEyeEnabled = false;
    bool m_noiseEnabled = false;
    bool m_sfbEnabled = false;
    bool m_fdEnabled = false;
    std::string m_fingerprint = "00000000000000000000000000000000";
    std::unique_ptr<float[]> m_cartoon;
    float m_cartoonThreshold = 0;
    float m_cartoonValue = 0;
    int m_cartoonVersion = 0;
    int m_cartoonMonolith = 0;
    IBVXAIEngine *m_dynamicEngine = nullptr;
};
