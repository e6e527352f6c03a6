#pragma once

// The platform object a host drives: pure virtual operations, no data, no virtual destructor
// (Release deletes). The order of the operations is the host's binary interface: never reorder,
// insert or remove one.
//
// Images. A platform holds one image at a time in four forms: the original and the corrected
// image, each at preview size (its longer side the preview size of the load) and at full size.
// Loaded images are 8 bits per sample, RGBA (4 bytes per pixel, red first), upright after the
// file's EXIF orientation; a raw file is developed upright. A plug-in host's document keeps its
// depth unless its load asks for 8 bits.
//
// Threads. Every operation may be called from any thread. LoadImageFromPath,
// LoadImageFromPhotoshop, ProcessImageFromPath, ProcessImageForPhotoshop, toLowRes and Release
// run one at a time per platform (a later call waits); GetImage and ApplyCorrection wait for a
// running load. The image analysis that a load starts runs on a worker thread of the platform when
// the load is called on the main thread (the QCoreApplication's thread, or the process's first
// thread without one) and before the load returns on any other thread; every operation that needs
// the analysis waits for it. Release is the last call on a platform and must not overlap any other.

#include "params/bvxrecords.h"
#include "vorelle_export.h"

#include <string>
#include <vector>

class IBVXAIEngine;
class IBVXProcessingDelegate;
struct BVX_FACE_FD;
struct FilterRecord;

// Four tables of 256 entries: red, green, blue, luminance; each entry 0..255, the pixel counts
// scaled so that the peak is about 254 (taller bins are cut at 255).
struct VORELLE_EXPORT BVX_HISTOGRAM
{
    unsigned char red[256];
    unsigned char green[256];
    unsigned char blue[256];
    unsigned char luminance[256];
};
static_assert(sizeof(BVX_HISTOGRAM) == 1024, "BVX_HISTOGRAM is 1024 bytes");

// Progress of an asynchronous correction, called on the platform's correction thread with the
// step done and the step count; returning true cancels the correction.
typedef bool (*BVXProgressCallback)(int current, int total, void *userData);

// Results: 0 success, -1 failure unless stated. Records and texts the host passes in stay the
// host's: the platform copies what it keeps.
class VORELLE_EXPORT IBVXPlatform
{
public:
    // 1. Loads an image file, replacing the current image (synchronous; the analysis as described
    // above). previewSize: the preview's longer side (1200 below 1; a very long image keeps its
    // shorter side at half of it). originalScaling, when given, receives preview width / full
    // width. rawLibHandle (BvxPlatformRawInit) develops raw files (any extension but jpg, jpeg,
    // tif, tiff, bmp, png, gif, heic), with rawParams or the raw defaults when null; without a
    // handle such a file is decoded like any image. precalcParams: the stack the analysis prepares
    // for (its faces included), or null. A null or empty path develops the current raw file again
    // with rawParams (-1 without one). -1 when the engine or red-eye library is missing or the file
    // cannot be read.
    virtual int LoadImageFromPath(const char *path, BVXParamsStack *precalcParams, int previewSize,
                                  float *originalScaling, void *rawLibHandle, BVXRAWParams *rawParams,
                                  IBVXAIEngine *aiEngineDynamic) = 0;
    // 2. Loads the document of a plug-in host (synchronous). The record stays the host's and must
    // live as long as the platform, which reads and writes the host's pixels through it. -1 when a
    // library is missing or the host refuses; the previous host record is kept then.
    virtual int LoadImageFromPhotoshop(FilterRecord *hostRecord, BVXParamsStack *precalcParams,
                                       int previewSize, float *originalScaling, bool convertTo8Bit,
                                       const char *fingerprint, IBVXAIEngine *aiEngineDynamic) = 0;
    // 3. Describes the original or corrected image at preview or full size (the preview in a
    // low-res platform): *out points into the platform's own pixels, which the host reads but never
    // frees. They stay valid until the next load, toLowRes (full size) or Release; a correction
    // rewrites the corrected pixels in place (an asynchronous one from its thread: read them after
    // its final callback). -1 without an image of that size.
    virtual int GetImage(BVXImageTransfer *out, bool original, bool fullSize) = 0;
    // 4. Corrects the preview (needFull: the full-size image; the preview in a low-res platform)
    // with the stack, synchronously on the caller's thread, without progress reports. Waits for the
    // analysis. The detector is required: it receives the detection results (isDarkSkin and
    // sceneLabel keep the host's values). -1 also when the stack equals the last one applied at
    // that size: nothing is done and the corrected image already shows that stack (face
    // beautification on, or bDoBGDetection set in the detector, always corrects again). Other -1:
    // no stack or detector, no image or analysis.
    virtual int ApplyCorrection(BVXParamsStack *stack, BVXDetector *detector, bool needFull) = 0;
    // 5. Corrects the full-size image (the preview in a low-res platform) on the platform's
    // correction thread and returns 0 at once (-1 for a null stack). The first four layers of the
    // stack are copied. A newer request cancels a queued or running one, whose callback gets no
    // further calls. The callback, on the correction thread, sees (0, total), (1, total), the
    // pipeline's steps and, at the end, (total, total); (total + 1, total) when the stack equals the
    // last one applied (nothing done). A request without an image or analysis, or one cancelled,
    // ends without a final call. The detector is not used.
    virtual int ApplyCorrectionFullAsync(BVXParamsStack *stack, BVXProgressCallback callback, void *userData,
                                         BVXDetector *detector) = 0;
    // 6. With a plug-in host's document: converts the corrected preview or full image to the
    // host's display colours; nothing otherwise. Always 0.
    virtual int ApplyPhotoshopColorCorrection(bool fullSize) = 0;
    // 7. The original or corrected preview scaled by the engine for an AI model: size x size, or
    // with keepAspect the shorter side size and the other in proportion; 8 bits, the preview's
    // bytes per pixel. Called with out->data[0] null it only fills in the layout (a size query);
    // called again with a buffer of height x stride bytes of the host's own it writes the pixels
    // there. -1 without an image or without the engine's resize entry.
    virtual int CopyImageResizedForAI(BVXImageTransfer *out, bool original, int size, bool keepAspect) = 0;
    // 8. Batch output: corrects the file at path with the stack at full size and writes it to
    // toPath, synchronously on the caller's thread; the loaded image is not touched. The output
    // kind follows toPath's extension: jpg, jpeg, tif, tiff, png or bmp (any letter case; a BMP is
    // neither cropped nor watermarked nor converted). See BVXSaveSettings and BVXCropSettings for
    // the settings (null: the defaults). doPrecalc: analyse the file (true), or use the loaded
    // image's analysis (false: the file must be the loaded image). fixExifOrientation: write the
    // image upright with orientation 1, else in the file's stored orientation with its orientation
    // kept. exifComment becomes the Software tag. The source's EXIF and IPTC data are kept, and its
    // XMP data when that holds more than EXIF and TIFF tags. watermark: an 8-bit RGBA image stamped
    // in the bottom-right corner, scaled to a third of the output's width or height, or null.
    // rawLibHandle and rawParams as for LoadImageFromPath. The file is written beside toPath under a
    // temporary name and renamed, so a failure leaves no file. 0 when written; -1 for a missing
    // library or stack, an unsupported output kind, toPath naming the source, an unreadable source
    // or a failed write; another non-zero value when the analysis of the file fails (nothing
    // written). callback, userData, fileNum, filesTotal and detector are not used.
    virtual int ProcessImageFromPath(const char *path, const char *toPath, BVXParamsStack *stack,
                                     bool doPrecalc, BVXSaveSettings *saveSettings,
                                     BVXCropSettings *cropSettings, bool fixExifOrientation,
                                     const char *exifComment, BVXImageTransfer *watermark,
                                     BVXProgressCallback callback, void *userData, int fileNum,
                                     int filesTotal, void *rawLibHandle, BVXRAWParams *rawParams,
                                     IBVXAIEngine *aiEngineDynamic, BVXDetector *detector) = 0;
    // 9. A plug-in host: corrects the host's document with the stack in place (synchronous). -1
    // when a library is missing or the host refuses.
    virtual int ProcessImageForPhotoshop(FilterRecord *hostRecord, BVXParamsStack *stack, bool doPrecalc,
                                         int precalcSize, const char *fingerprint,
                                         IBVXAIEngine *aiEngineDynamic) = 0;
    // 10. The identifier texts (32 lower-case hexadecimal digits, see stringFromGuid in
    // params/bvxfunctions.h) of the LUT files of the LUT folder, in text order. The list is made
    // when the platform is created and made again only when it is empty; a file added later is
    // still found by its identifier in a correction.
    virtual std::vector<std::string> GetListOfLuts() = 0;
    // 11. The face-beautification faces of the analysis: *faces points into the platform's list,
    // valid until the faces change (ReplaceFace, AddFaces, ResetFaces), the next load or Release.
    // -1 without an analysis or face kit.
    virtual int GetFaceList(BVX_FACE **faces, int *count) = 0;
    // 12. The engine's faces of the analysis, scaled to the analysed image; *faces points into the
    // analysis (valid until the next load or Release). -1 without an analysis.
    virtual int GetFaceListFD(BVX_FACE_FD **faces, int *count) = 0;
    // 13. Replaces the face of the same id and analyses the faces again; stops and waits for a
    // running asynchronous correction first. The record is copied. -1 without an analysis or when
    // the kit refuses.
    virtual int ReplaceFace(const BVX_FACE *face) = 0;
    // 14. Adds count faces (copied) and analyses the faces again, as ReplaceFace.
    virtual int AddFaces(const BVX_FACE *faces, int count) = 0;
    // 15. Drops the face set, detects the faces anew and analyses them, as ReplaceFace; -1 also
    // when no face is found.
    virtual int ResetFaces() = 0;
    // 16. Histogram of the original or corrected preview, of the crop's bounding rectangle when a
    // crop is given (measured on the preview) or of the whole image; smoothing > 0 smooths the
    // tables. -1 without an image.
    virtual int GetHistogram(BVX_HISTOGRAM *histogram, BVXCropSettings *crop, bool original,
                             int smoothing) = 0;
    // 17. Properties of the loaded image; every pointer may be null. isRaw is true only for a raw
    // file and when cameraModel and lensModel are given too. width and height: the full size,
    // upright. iso: -1 when unknown. cameraModel: make and model joined by a blank. -1 without an
    // image.
    virtual int GetImageProperties(bool *isRaw, std::string *cameraModel, std::string *lensModel, int *width,
                                   int *height, int *iso, float *aperture, float *focalLength,
                                   float *exposureCompensation, float *shutterSpeed) = 0;
    // 18. A thumbnail of a file, independent of the loaded image (synchronous): 8 bits per sample,
    // RGBA or RGB as bytesPerPixel says, its longer side at most size (a very long image keeps its
    // shorter side at size / 2).
    // *out receives memory of the platform's own, which the host reads until it hands the record to
    // ReleaseThumbnail (or until Release); a buffer the host put in *out is neither written nor
    // taken over. orientation receives 1 for an upright thumbnail (JPEGs, images, raw files
    // developed for a size above 500) or the file's EXIF orientation for the embedded thumbnail of
    // a raw file (size 500 and below, rawLibHandle given). -1 when the file cannot be read.
    virtual int CreateThumbnail(const char *path, int size, BVXImageTransfer *out, int *orientation,
                                void *rawLibHandle) = 0;
    // 19. The masks of layers layerA and layerB of the stack as two 8-bit RGBA images, the mask
    // value in alpha: the lower layer's mask goes into first when layerA < layerB, else into
    // second. The pixels are memory of the platform's own that the host gives back with
    // ReleaseThumbnail. -1 for layer numbers that are equal or outside the stack.
    virtual int CreateMask(BVXImageTransfer *first, BVXImageTransfer *second, BVXParamsStack *stack,
                           int layerA, int layerB, float aspect, int size, int unitMaskMode) = 0;
    // 20. Frees the pixel memory of a record from CreateThumbnail or CreateMask and clears the
    // record's data pointers; memory the platform did not hand out is left alone. Always 0.
    virtual int ReleaseThumbnail(BVXImageTransfer *thumbnail) = 0;
    // 21. Not supported: always -1, nothing written.
    virtual int GetFinishingLut(BVX_HISTOGRAM *histogram, BVXParams *params, int a, int b, int c, int d) = 0;
    // 22. Appends the image's fingerprint (32 hexadecimal digits; 32 zeros without an analysis) to
    // the text, after waiting for the analysis. -1 for a null text.
    virtual int GetImageFingerprint(std::string *fingerprint) = 0;
    // 23. Drops the full-size images for good (after the analysis and running corrections end);
    // GetImage then gives the preview for full size. Always 0.
    virtual int toLowRes() = 0;
    // 24. Makes the engine run on one thread, or on several again.
    virtual void setSingleThreaded(bool singleThreaded) = 0;
    // 25. The host's processing delegate, kept (not owned) and handed to the correction; it must
    // outlive the platform or be replaced first.
    virtual void setProcessingDelegate(IBVXProcessingDelegate *delegate) = 0;
    // 26. The delegate set last, or null.
    virtual IBVXProcessingDelegate *processingDelegate() = 0;
    // 27. The engine's automatic skin-tone values of a skin-tone type into *a and *b (0 first) and
    // the identifier text of its LUT, a static text of the engine library valid while the
    // platform lives; null without the engine.
    virtual const char *GetAutoSkintoneParameters(int type, int *a, int *b) = 0;
    // 28. The two custom masks of mask type MASK_CUSTOM, copied (height x stride bytes each); a
    // record with a null data pointer clears its slot. A correction uses the first mask, else the
    // second, whose size equals the image's and which has one 8-bit sample per pixel.
    virtual void setCustomMask(BVXImageTransfer first, BVXImageTransfer second) = 0;
    // 29. Face-mesh landmarks of faceCount faces (478 points of three floats each), copied.
    virtual void setDetectionFacemesh(int faceCount, float *landmarks) = 0;
    // 30. The AI engines handed to the correction engine; kept, not owned: they must outlive the
    // platform.
    virtual void setAIEngines(IBVXAIEngine *aiColour, IBVXAIEngine *faceDetectorFront,
                              IBVXAIEngine *faceDetectorBack, IBVXAIEngine *faceMesh,
                              IBVXAIEngine *faceShape) = 0;
    // 31. Stops running work, frees the images, thumbnails and masks still out, closes the
    // libraries and deletes the platform. A platform that loaded a plug-in host's document stays
    // allocated in this released state for the host; it is never called again.
    virtual void Release() = 0;
};
