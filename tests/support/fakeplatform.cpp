#include "fakeplatform.h"

#include <algorithm>
#include <cstring>

namespace vortest {

FakePlatform::FakePlatform()
{
    // Zeroing leaves data[0] null and width 0 in every record, which GetImage and CreateThumbnail
    // read as "no image set".
    for (auto &byOriginal : m_images)
        for (auto &slot : byOriginal)
            std::memset(&slot.transfer, 0, sizeof slot.transfer);
    std::memset(&m_thumbnail.transfer, 0, sizeof m_thumbnail.transfer);
    for (auto &slot : m_masks)
        std::memset(&slot.transfer, 0, sizeof slot.transfer);
}

FakePlatform::~FakePlatform() = default;

void FakePlatform::fill(Slot &slot, const QImage &image, bool alpha, bool bgr, int extraStride)
{
    // The record is cleared first, so fields fill() never sets, and the whole record for a null
    // image, stay zero.
    std::memset(&slot.transfer, 0, sizeof slot.transfer);
    slot.pixels.clear();
    if (image.isNull())
        return;
    QImage rgb = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (bgr)
        rgb = rgb.rgbSwapped();
    const int bpp = alpha ? 4 : 3;
    // Example: a 10-pixel-wide RGB image with extraStride 2 gives a stride of 32, and the two
    // padding bytes of each row stay zero.
    const int stride = rgb.width() * bpp + extraStride;
    slot.pixels.assign(std::size_t(stride) * std::size_t(rgb.height()), 0);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(slot.pixels.data() + std::size_t(y) * std::size_t(stride), rgb.constScanLine(y),
                    std::size_t(rgb.width() * bpp));
    slot.transfer.width = rgb.width();
    slot.transfer.height = rgb.height();
    slot.transfer.stride = stride;
    slot.transfer.bytesPerPixel = bpp;
    slot.transfer.hasAlpha = alpha;
    slot.transfer.isBGR = bgr;
    // This points into slot.pixels, so every copy of the record handed out reads this vector until
    // the slot is refilled.
    slot.transfer.data[0] = slot.pixels.data();
}

void FakePlatform::setImage(bool original, bool fullSize, const QImage &image, bool alpha, bool bgr,
                            int extraStride)
{
    fill(m_images[original][fullSize], image, alpha, bgr, extraStride);
}

void FakePlatform::setAllImages(const QImage &image, bool alpha, bool bgr)
{
    for (int o = 0; o < 2; ++o)
        for (int f = 0; f < 2; ++f)
            setImage(o != 0, f != 0, image, alpha, bgr);
}

BVXImageTransfer &FakePlatform::transfer(bool original, bool fullSize)
{
    return m_images[original][fullSize].transfer;
}

void FakePlatform::setThumbnail(const QImage &image, int orientation, bool alpha, bool bgr)
{
    fill(m_thumbnail, image, alpha, bgr, 0);
    m_thumbnailOrientation = orientation;
}

void FakePlatform::setMasks(const QImage &first, const QImage &second)
{
    fill(m_masks[0], first, true, false, 0);
    fill(m_masks[1], second, true, false, 0);
}

QImage FakePlatform::toImage(const BVXImageTransfer &t)
{
    if (!t.data[0] || t.width <= 0 || t.height <= 0)
        return QImage();
    QImage image(t.data[0], t.width, t.height, t.stride,
                 t.hasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // The QImage only wraps t.data[0], so both branches return an image that owns its own pixels:
    // rgbSwapped() builds a new image and copy() detaches.
    return t.isBGR ? image.rgbSwapped() : image.copy();
}

int FakePlatform::log(const char *operation)
{
    const QString name = QString::fromLatin1(operation);
    // The call is logged before the status is chosen, so failing calls are counted too.
    calls << name;
    // Example: after queueResults("GetImage", {-2, -3}) and setResult("GetImage", 5), calls return
    // -2, -3, 5, 5 and so on.
    auto queue = queued.find(name);
    if (queue != queued.end() && !queue->isEmpty())
        return queue->takeFirst();
    return results.value(name, 0);
}

void FakePlatform::keepStack(const BVXParamsStack *stack)
{
    // Clearing first keeps an earlier call's layers out of the result when the new stack is null
    // or has null arrays.
    lastLayers.clear();
    lastMasks.clear();
    lastStackFaces.clear();
    if (!stack)
        return;
    // Negative counts clamp to zero, giving empty copies.
    if (stack->params)
        lastLayers.assign(stack->params, stack->params + std::max(0, stack->count));
    if (stack->masks)
        lastMasks.assign(stack->masks, stack->masks + std::max(0, stack->count));
    if (stack->faces)
        lastStackFaces.assign(stack->faces, stack->faces + std::max(0, stack->faceCount));
}

void FakePlatform::changeCorrected()
{
    if (!correctionChangesPixels)
        return;
    // Only the slots with original == false change, both sizes. Each byte is inverted, for example
    // 0x20 to 0xDF, so a second correction restores it.
    for (auto &slot : m_images[0])
        for (auto &byte : slot.pixels)
            byte = static_cast<unsigned char>(~byte);
}

int FakePlatform::LoadImageFromPath(const char *path, BVXParamsStack *precalcParams, int previewSize,
                                    float *originalScaling, void *, BVXRAWParams *,
                                    IBVXAIEngine *aiEngineDynamic)
{
    lastPath = path ? path : "";
    lastPreviewSize = previewSize;
    lastDynamicEngine = aiEngineDynamic;
    keepStack(precalcParams);
    if (originalScaling)
        *originalScaling = 1.0f;
    return log("LoadImageFromPath");
}

int FakePlatform::LoadImageFromPhotoshop(FilterRecord *, BVXParamsStack *, int, float *, bool, const char *,
                                         IBVXAIEngine *)
{
    return log("LoadImageFromPhotoshop");
}

int FakePlatform::GetImage(BVXImageTransfer *out, bool original, bool fullSize)
{
    const int status = log("GetImage");
    if (status != 0)
        return status;
    const Slot &slot = m_images[original][fullSize];
    // The call fails only when the pointer is null and the width is 0. A test that nulls data
    // through transfer() but keeps the width gets that record back with status 0.
    if (!slot.transfer.data[0] && slot.transfer.width == 0)
        return -1;
    *out = slot.transfer;
    return 0;
}

int FakePlatform::ApplyCorrection(BVXParamsStack *stack, BVXDetector *detector, bool needFull)
{
    keepStack(stack);
    lastDetector = detector;
    lastNeedFull = needFull;
    const int status = log("ApplyCorrection");
    if (status == 0)
        changeCorrected();
    return status;
}

int FakePlatform::ApplyCorrectionFullAsync(BVXParamsStack *stack, BVXProgressCallback callback,
                                           void *userData, BVXDetector *detector)
{
    keepStack(stack);
    lastDetector = detector;
    const int status = log("ApplyCorrectionFullAsync");
    if (status != 0)
        return status;
    // Steps run from 1 to asyncProgressSteps, for example (1,3), (2,3), (3,3). A nonzero callback
    // result stops the reports early, but the pixels are still inverted and 0 is returned.
    for (int i = 1; i <= asyncProgressSteps && callback; ++i)
        if (callback(i, asyncProgressSteps, userData))
            break;
    changeCorrected();
    return 0;
}

int FakePlatform::ApplyPhotoshopColorCorrection(bool)
{
    return log("ApplyPhotoshopColorCorrection");
}

int FakePlatform::CopyImageResizedForAI(BVXImageTransfer *out, bool original, int size, bool keepAspect)
{
    const int status = log("CopyImageResizedForAI");
    if (status != 0)
        return status;
    // The source is always the non-full-size slot of the chosen original flag.
    const QImage source = toImage(m_images[original][false].transfer);
    if (source.isNull() || size <= 0)
        return -1;
    // Example: a 200x100 source with size 64 becomes 64x32 with keepAspect and 64x64 without it,
    // so the stride is 192.
    const QImage scaled = source
                              .scaled(size, size, keepAspect ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio,
                                      Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB888);
    const int stride = scaled.width() * 3;
    // A null data pointer asks only for the size. The caller then allocates and calls again with
    // those dimensions.
    if (!out->data[0]) {
        // Size query.
        out->is16Bit = 0;
        out->width = scaled.width();
        out->height = scaled.height();
        out->stride = stride;
        out->bytesPerPixel = 3;
        out->hasAlpha = false;
        out->isBGR = false;
        return 0;
    }
    // The second call must repeat the queried width and height and give a stride of at least 3
    // bytes per pixel. Rows are written at the caller's stride, and its padding bytes are left
    // untouched.
    if (out->width != scaled.width() || out->height != scaled.height() || out->stride < stride)
        return -1;
    for (int y = 0; y < scaled.height(); ++y)
        std::memcpy(out->data[0] + std::size_t(y) * std::size_t(out->stride), scaled.constScanLine(y),
                    std::size_t(stride));
    return 0;
}

int FakePlatform::ProcessImageFromPath(const char *path, const char *toPath, BVXParamsStack *stack, bool,
                                       BVXSaveSettings *, BVXCropSettings *, bool, const char *exifComment,
                                       BVXImageTransfer *, BVXProgressCallback, void *, int, int, void *,
                                       BVXRAWParams *, IBVXAIEngine *aiEngineDynamic, BVXDetector *detector)
{
    lastPath = path ? path : "";
    lastToPath = toPath ? toPath : "";
    lastExifComment = exifComment ? exifComment : "";
    lastDynamicEngine = aiEngineDynamic;
    lastDetector = detector;
    keepStack(stack);
    return log("ProcessImageFromPath");
}

int FakePlatform::ProcessImageForPhotoshop(FilterRecord *, BVXParamsStack *, bool, int, const char *,
                                           IBVXAIEngine *)
{
    return log("ProcessImageForPhotoshop");
}

std::vector<std::string> FakePlatform::GetListOfLuts()
{
    // The logged status is ignored here, so the configured list is returned even when a failure is
    // set.
    log("GetListOfLuts");
    return luts;
}

int FakePlatform::GetFaceList(BVX_FACE **out, int *count)
{
    const int status = log("GetFaceList");
    if (status != 0)
        return status;
    *out = faces.empty() ? nullptr : faces.data();
    *count = int(faces.size());
    return 0;
}

int FakePlatform::GetFaceListFD(BVX_FACE_FD **out, int *count)
{
    const int status = log("GetFaceListFD");
    if (status != 0)
        return status;
    *out = facesFD.empty() ? nullptr : facesFD.data();
    *count = int(facesFD.size());
    return 0;
}

int FakePlatform::ReplaceFace(const BVX_FACE *face)
{
    const int status = log("ReplaceFace");
    // Every entry with a matching id is replaced. When no entry matches, nothing changes, but the
    // logged status is still returned.
    if (status == 0 && face)
        for (auto &f : faces)
            if (f.id == face->id)
                f = *face;
    return status;
}

int FakePlatform::AddFaces(const BVX_FACE *added, int count)
{
    const int status = log("AddFaces");
    // Faces are appended without an id check, and a negative count adds nothing.
    if (status == 0 && added)
        faces.insert(faces.end(), added, added + std::max(0, count));
    return status;
}

int FakePlatform::ResetFaces()
{
    return log("ResetFaces");
}

int FakePlatform::GetHistogram(BVX_HISTOGRAM *histogram, BVXCropSettings *, bool, int)
{
    const int status = log("GetHistogram");
    // On success the histogram is only zeroed.
    if (status == 0 && histogram)
        std::memset(histogram, 0, sizeof *histogram);
    return status;
}

int FakePlatform::GetImageProperties(bool *isRaw, std::string *cameraModel, std::string *lensModel,
                                     int *width, int *height, int *iso, float *, float *, float *, float *)
{
    if (isRaw)
        *isRaw = false;
    if (cameraModel)
        *cameraModel = "Fake Camera";
    if (lensModel)
        *lensModel = "Fake Lens";
    // The size comes from the original full-size slot. The outputs are written before log(), so
    // they are set even when the status is nonzero.
    if (width)
        *width = m_images[1][1].transfer.width;
    if (height)
        *height = m_images[1][1].transfer.height;
    if (iso)
        *iso = 100;
    return log("GetImageProperties");
}

int FakePlatform::CreateThumbnail(const char *path, int, BVXImageTransfer *out, int *orientation, void *)
{
    lastPath = path ? path : "";
    const int status = log("CreateThumbnail");
    if (status != 0)
        return status;
    // Without a thumbnail image the call fails with -1 after being logged, and the live count
    // stays unchanged.
    if (!m_thumbnail.transfer.data[0])
        return -1;
    *out = m_thumbnail.transfer;
    if (orientation)
        *orientation = m_thumbnailOrientation;
    ++liveThumbnails;
    return 0;
}

int FakePlatform::CreateMask(BVXImageTransfer *first, BVXImageTransfer *second, BVXParamsStack *stack, int,
                             int, float, int, int)
{
    keepStack(stack);
    const int status = log("CreateMask");
    if (status != 0)
        return status;
    *first = m_masks[0].transfer;
    *second = m_masks[1].transfer;
    // Both mask records count as live even when a mask image was never set.
    liveThumbnails += 2;
    return 0;
}

int FakePlatform::ReleaseThumbnail(BVXImageTransfer *)
{
    // The count drops whatever status log() returns and before it is chosen, so a failing release
    // still balances an earlier create.
    --liveThumbnails;
    return log("ReleaseThumbnail");
}

int FakePlatform::GetFinishingLut(BVX_HISTOGRAM *, BVXParams *, int, int, int, int)
{
    return log("GetFinishingLut");
}

int FakePlatform::GetImageFingerprint(std::string *fingerprint)
{
    if (fingerprint)
        *fingerprint = "fake";
    return log("GetImageFingerprint");
}

int FakePlatform::toLowRes()
{
    return log("toLowRes");
}

void FakePlatform::setSingleThreaded(bool on)
{
    log("setSingleThreaded");
    // The flag is set whatever status is configured.
    singleThreaded = on;
}

void FakePlatform::setProcessingDelegate(IBVXProcessingDelegate *d)
{
    log("setProcessingDelegate");
    delegate = d;
}

IBVXProcessingDelegate *FakePlatform::processingDelegate()
{
    log("processingDelegate");
    return delegate;
}

const char *FakePlatform::GetAutoSkintoneParameters(int, int *a, int *b)
{
    log("GetAutoSkintoneParameters");
    if (a)
        *a = autoSkintoneA;
    if (b)
        *b = autoSkintoneB;
    // The same literal is returned whatever status is configured.
    return "fake";
}

void FakePlatform::setCustomMask(BVXImageTransfer, BVXImageTransfer)
{
    log("setCustomMask");
}

void FakePlatform::setDetectionFacemesh(int faceCount, float *landmarks)
{
    log("setDetectionFacemesh");
    // The face count is stored even when landmarks is null, and the landmark copy is then left
    // empty.
    facemeshFaces = faceCount;
    facemesh.clear();
    if (landmarks && faceCount > 0)
        facemesh.assign(landmarks, landmarks + std::size_t(faceCount) * 478 * 3);
}

void FakePlatform::setAIEngines(IBVXAIEngine *aiColour, IBVXAIEngine *faceDetectorFront,
                                IBVXAIEngine *faceDetectorBack, IBVXAIEngine *faceMesh,
                                IBVXAIEngine *faceShape)
{
    log("setAIEngines");
    // The order of engines matches the parameter order, so a test indexes engines[3] for faceMesh.
    engines[0] = aiColour;
    engines[1] = faceDetectorFront;
    engines[2] = faceDetectorBack;
    engines[3] = faceMesh;
    engines[4] = faceShape;
}

void FakePlatform::Release()
{
    log("Release");
    // The object is only counted, never deleted.
    ++releaseCount;
}

} // namespace vortest
