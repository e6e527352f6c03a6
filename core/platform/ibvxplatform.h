#pragma once

// The platform object a host drives: pure virtual operations, no data, no virtual destructor
// (Release deletes). The order of the operations is the host's binary interface: never reorder,
// insert or remove one.

#include "params/bvxrecords.h"

#include <string>
#include <vector>

class IBVXAIEngine;
class IBVXProcessingDelegate;
struct BVX_FACE_FD;
struct FilterRecord;

// Four tables of 256 entries: red, green, blue, luminance; each entry 0..255.
struct BVX_HISTOGRAM
{
    unsigned char red[256];
    unsigned char green[256];
    unsigned char blue[256];
    unsigned char luminance[256];
};
static_assert(sizeof(BVX_HISTOGRAM) == 1024, "BVX_HISTOGRAM is 1024 bytes");

// Progress of an asynchronous correction; returning true cancels it.
typedef bool (*BVXProgressCallback)(int current, int total, void *userData);

// Results: 0 success, -1 failure unless stated.
class IBVXPlatform
{
public:
    // 1
    virtual int LoadImageFromPath(const char *path, BVXParamsStack *precalcParams, int previewSize,
                                  float *originalScaling, void *rawLibHandle, BVXRAWParams *rawParams,
                                  IBVXAIEngine *aiEngineDynamic) = 0;
    // 2
    virtual int LoadImageFromPhotoshop(FilterRecord *hostRecord, BVXParamsStack *precalcParams, int previewSize,
                                       float *originalScaling, bool convertTo8Bit, const char *fingerprint,
                                       IBVXAIEngine *aiEngineDynamic) = 0;
    // 3
    virtual int GetImage(BVXImageTransfer *out, bool original, bool fullSize) = 0;
    // 4
    virtual int ApplyCorrection(BVXParamsStack *stack, BVXDetector *detector, bool needFull) = 0;
    // 5
    virtual int ApplyCorrectionFullAsync(BVXParamsStack *stack, BVXProgressCallback callback, void *userData,
                                         BVXDetector *detector) = 0;
    // 6
    virtual int ApplyPhotoshopColorCorrection(bool fullSize) = 0;
    // 7
    virtual int CopyImageResizedForAI(BVXImageTransfer *out, bool original, int size, bool keepAspect) = 0;
    // 8
    virtual int ProcessImageFromPath(const char *path, const char *toPath, BVXParamsStack *stack, bool doPrecalc,
                                     BVXSaveSettings *saveSettings, BVXCropSettings *cropSettings,
                                     bool fixExifOrientation, const char *exifComment, BVXImageTransfer *watermark,
                                     BVXProgressCallback callback, void *userData, int fileNum, int filesTotal,
                                     void *rawLibHandle, BVXRAWParams *rawParams, IBVXAIEngine *aiEngineDynamic,
                                     BVXDetector *detector) = 0;
    // 9
    virtual int ProcessImageForPhotoshop(FilterRecord *hostRecord, BVXParamsStack *stack, bool doPrecalc,
                                         int precalcSize, const char *fingerprint,
                                         IBVXAIEngine *aiEngineDynamic) = 0;
    // 10
    virtual std::vector<std::string> GetListOfLuts() = 0;
    // 11
    virtual int GetFaceList(BVX_FACE **faces, int *count) = 0;
    // 12
    virtual int GetFaceListFD(BVX_FACE_FD **faces, int *count) = 0;
    // 13
    virtual int ReplaceFace(const BVX_FACE *face) = 0;
    // 14
    virtual int AddFaces(const BVX_FACE *faces, int count) = 0;
    // 15
    virtual int ResetFaces() = 0;
    // 16
    virtual int GetHistogram(BVX_HISTOGRAM *histogram, BVXCropSettings *crop, bool original, int smoothing) = 0;
    // 17
    virtual int GetImageProperties(bool *isRaw, std::string *cameraModel, std::string *lensModel, int *width,
                                   int *height, int *iso, float *aperture, float *focalLength,
                                   float *exposureCompensation, float *shutterSpeed) = 0;
    // 18
    virtual int CreateThumbnail(const char *path, int size, BVXImageTransfer *out, int *orientation,
                                void *rawLibHandle) = 0;
    // 19
    virtual int CreateMask(BVXImageTransfer *first, BVXImageTransfer *second, BVXParamsStack *stack, int layerA,
                           int layerB, float aspect, int size, int unitMaskMode) = 0;
    // 20
    virtual int ReleaseThumbnail(BVXImageTransfer *thumbnail) = 0;
    // 21
    virtual int GetFinishingLut(BVX_HISTOGRAM *histogram, BVXParams *params, int a, int b, int c, int d) = 0;
    // 22
    virtual int GetImageFingerprint(std::string *fingerprint) = 0;
    // 23
    virtual int toLowRes() = 0;
    // 24
    virtual void setSingleThreaded(bool singleThreaded) = 0;
    // 25
    virtual void setProcessingDelegate(IBVXProcessingDelegate *delegate) = 0;
    // 26
    virtual IBVXProcessingDelegate *processingDelegate() = 0;
    // 27
    virtual const char *GetAutoSkintoneParameters(int type, int *a, int *b) = 0;
    // 28
    virtual void setCustomMask(BVXImageTransfer first, BVXImageTransfer second) = 0;
    // 29
    virtual void setDetectionFacemesh(int faceCount, float *landmarks) = 0;
    // 30
    virtual void setAIEngines(IBVXAIEngine *aiColour, IBVXAIEngine *faceDetectorFront,
                              IBVXAIEngine *faceDetectorBack, IBVXAIEngine *faceMesh, IBVXAIEngine *faceShape) = 0;
    // 31
    virtual void Release() = 0;
};
