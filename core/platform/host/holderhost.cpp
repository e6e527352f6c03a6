#include "platform/bvxplatformmac.h"

#include "platform/bvxplatformimpl.h"
#include "platform/host/hostcolours.h"
#include "platform/host/hostpixels.h"
#include "platform/pipeline/bitmaputils.h"
#include "platform/pipeline/correctionpipeline.h"
#include "platform/precalc/bgmaskmanager.h"
#include "platform/precalc/precalcparams.h"
#include "platform/support/serialqueue.h"

#include <QByteArray>
#include <QColorSpace>

#include <algorithm>
#include <cstdint>

// The image holder's plug-in host operations: the host's document is read through its filter
// record, corrected and written back, and the holder's images are put into the host's display
// colours.

namespace {

// The host is asked for planes 0 to 2: red, green and blue, whatever else the document has.
constexpr int kHostSamples = 3;
// Progress of a host correction runs from 1 to this total.
constexpr int kHostProgressTotal = 10;
// Tiles of the display-colour walk.
constexpr int kDisplayTile = 512;

struct HostDocument
{
    FilterRect16 rect{};
    int width = 0;
    int height = 0;
    int depth = 8;
    int bytesPerSample = 1;
    int rowLength() const { return width * kHostSamples * bytesPerSample; }
};

// The host's document when the platform can process it: an RGB mode at 8 or 16 bits per sample
// (a depth below 1 counts as 8) over a non-empty filter rectangle. Anything else (CMYK, 32-bit,
// no advance-state procedure) is refused before the document is touched.
bool hostDocument(const FilterRecord *record, HostDocument *doc)
{
    if (!record || !record->advanceState)
        return false;
    if (record->imageMode != kFilterModeRGB && record->imageMode != kFilterModeRGB48)
        return false;
    const int depth = record->depth < 1 ? 8 : record->depth;
    if (depth != 8 && depth != 16)
        return false;
    const FilterRect16 rect = GetFilterRect(record);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return false;
    doc->rect = rect;
    doc->width = width;
    doc->height = height;
    doc->depth = depth;
    doc->bytesPerSample = depth / 8;
    return true;
}

// Sets the in, out and mask rectangles to the filter rectangle, asks for planes 0 to 2 of the
// input and/or output, sets both sampling rates to 1 and advances the host's state. False when
// the host fails or hands data that cannot hold the rows asked for.
bool advanceHost(FilterRecord *record, const HostDocument &doc, bool input, bool output)
{
    SetInRect(record, doc.rect);
    SetOutRect(record, doc.rect);
    SetMaskRect(record, doc.rect);
    if (input) {
        record->inLoPlane = 0;
        record->inHiPlane = kHostSamples - 1;
    }
    if (output) {
        record->outLoPlane = 0;
        record->outHiPlane = kHostSamples - 1;
    }
    record->inputRate = 1;
    record->maskRate = 1;
    if (record->advanceState() != 0)
        return false;
    const auto usable = [&doc](const void *data, int32_t rowBytes) {
        if (!data || rowBytes < doc.rowLength())
            return false;
        // 16-bit rows are read as 16-bit values.
        return doc.bytesPerSample == 1 || (reinterpret_cast<uintptr_t>(data) % 2 == 0 && rowBytes % 2 == 0);
    };
    return (!input || usable(record->inData, record->inRowBytes)) &&
           (!output || usable(record->outData, record->outRowBytes));
}

QImage::Format rgbaFormat(int depth)
{
    return depth == 16 ? QImage::Format_RGBA64 : QImage::Format_RGBA8888;
}

// The host's input rows as an RGBA bitmap at the host's depth (16-bit samples expanded).
QImage imageFromHost(const FilterRecord *record, const HostDocument &doc)
{
    QImage image(doc.width, doc.height, rgbaFormat(doc.depth));
    if (image.isNull())
        return image;
    hostpixels::hostRowsToRgba(static_cast<const uint8_t *>(record->inData), record->inRowBytes, kHostSamples,
                               doc.depth, image.bits(), int(image.bytesPerLine()), doc.width, doc.height);
    return image;
}

// Tags the image with the host's ICC profile and converts it to sRGB when the profile gives a
// colour space; an unusable profile leaves the image untagged.
void applyHostProfile(FilterRecord *record, QImage &image)
{
    if (!record->iCCprofileData || record->iCCprofileSize <= 0 || !record->handleProcs ||
        !record->handleProcs->lockProc)
        return;
    const void *bytes = record->handleProcs->lockProc(record->iCCprofileData, true);
    if (bytes) {
        const QColorSpace space =
            QColorSpace::fromIccProfile(QByteArray(static_cast<const char *>(bytes), record->iCCprofileSize));
        if (space.isValid()) {
            image.setColorSpace(space);
            const QImage converted = image.convertedToColorSpace(QColorSpace(QColorSpace::SRgb));
            if (!converted.isNull())
                image = converted;
        }
    }
    if (record->handleProcs->unlockProc)
        record->handleProcs->unlockProc(record->iCCprofileData);
}

BrivexQuentaImageTransfer transferOver(uint8_t *data, const QImage &image)
{
    const bool sixteen = image.depth() == 64;
    const int bytesPerPixel = 4 * (sixteen ? 2 : 1);
    return {sixteen ? 1 : 0, image.width(), image.height(), int32_t(image.bytesPerLine()),
            bytesPerPixel,   data};
}

// The pipeline reports through the host's progress procedure; this forwarder keeps the reported
// step within 1..total and never lets it go back, however many layers the stack has.
struct HostProgress
{
    FilterProgressProc proc = nullptr;
    int32_t last = 0;
};
thread_local HostProgress tHostProgress;

void boundedHostProgress(int32_t done, int32_t total)
{
    HostProgress &p = tHostProgress;
    if (!p.proc)
        return;
    p.last = std::max(p.last, std::min(done, total));
    p.proc(p.last, total);
}

class HostProgressScope
{
public:
    HostProgressScope(FilterRecord *record, FilterRecord *forwarding)
    {
        tHostProgress = {record->progressProc, 0};
        *forwarding = *record;
        forwarding->progressProc = record->progressProc ? &boundedHostProgress : nullptr;
    }
    ~HostProgressScope() { tHostProgress = {}; }
    HostProgressScope(const HostProgressScope &) = delete;
    HostProgressScope &operator=(const HostProgressScope &) = delete;
    void report(int32_t done) { boundedHostProgress(done, kHostProgressTotal); }
};

} // namespace

bool BVXPlatformMac::LoadImageFromPhotoshop(FilterRecord *filterRecord, ParametersBVStack *precalcOnlyFor,
                                            int previewSize, float *originalScaling, bool convertTo8bps,
                                            const char *detectionImageFingerprint,
                                            IBVXAIEngine *aiEngineDynamic)
{
    HostDocument doc;
    if (!hostDocument(filterRecord, &doc))
        return false;
    cancelAndDrainQueues();
    {
        std::lock_guard<std::recursive_timed_mutex> lock(_reloadMutex);
        Destroy(false);
        if (_destroyed)
            return false;
        _filterRecord = filterRecord;
        startNewImage(precalcOnlyFor);
        {
            std::lock_guard<std::mutex> props(_propertiesLock);
            resetSourcePropertiesLocked();
            _iFullWidth = doc.width;
            _iFullHeight = doc.height;
        }
        if (!advanceHost(filterRecord, doc, true, false))
            return false;
        QImage full =
            BitmapUtils::scaledImageRep(imageFromHost(filterRecord, doc), 1, std::max(doc.width, doc.height),
                                        convertTo8bps ? 8 : doc.depth);
        if (full.isNull())
            return false;
        applyHostProfile(filterRecord, full);
        const QImage preview =
            BitmapUtils::scaledImageRep(full, 1, previewSize < 1 ? kDefaultPreviewSize : previewSize, 8);
        if (preview.isNull())
            return false;
        if (originalScaling)
            *originalScaling = float(preview.width()) / float(full.width());
        initImage(preview);
        initImageFull(full);
        if (_destroyed)
            return false;
    }

    BVXPrecalcOptions options;
    options.bDoSFB = isSFBEnabled();
    options.hasFingerprint = detectionImageFingerprint != nullptr;
    options.imageFingerprint = detectionImageFingerprint ? detectionImageFingerprint : "";
    options.aiEngineDynamic = aiEngineDynamic;
    // Always queued: the host's thread returns to the host while the analysis runs.
    if (const std::shared_ptr<SerialQueue> queue = precalcQueueRef())
        queue->addOperation([this, options] { doPrecalcPreview(&options); });
    return true;
}

bool BVXPlatformMac::ProcessImageForPhotoshop(FilterRecord *filterRecord, ParametersBVStack *withParams,
                                              bool doPrecalc, int precalcDim, const char *imageFingerprint,
                                              IBVXAIEngine *aiEngineDynamic)
{
    HostDocument doc;
    if (!withParams || !hostDocument(filterRecord, &doc))
        return false;
    std::unique_ptr<ParametersBVStack> copy(new ParametersBVStack(4));
    copy->CopyParams(withParams);
    copy->setDoFB(isSFBEnabled());

    // Neither a queued analysis nor a running correction may see the images change.
    waitForPrecalc();
    if (const std::shared_ptr<SerialQueue> queue = applyQueueRef())
        queue->waitUntilAllOperationsAreFinished();
    std::lock_guard<std::recursive_timed_mutex> lock(_reloadMutex);

    // The host's pixels at the host's depth, corrected in place and written back. The holder's
    // own images keep their format; the host's document never passes through them.
    QImage work;
    if (doPrecalc) {
        resetSourceProperties();
        if (!advanceHost(filterRecord, doc, true, false))
            return false;
        work = imageFromHost(filterRecord, doc);
        const QImage preview =
            BitmapUtils::scaledImageRep(work, 1, precalcDim < 1 ? kDefaultPreviewSize : precalcDim, 8);
        if (work.isNull() || preview.isNull())
            return false;

        const ParametersBV &layer0 = copy->layers[0];
        const bool visible = layer0.bvOpacity > 0;
        BrivexQuentaImageTransfer fullTransfer = transferOver(work.bits(), work);
        QImage previewPixels = preview;
        BrivexQuentaImageTransfer previewTransfer = transferOver(previewPixels.bits(), previewPixels);
        std::unique_ptr<PrecalcParams> precalc(new PrecalcParams(_platformImpl));
        precalc->precalculateParams(
            &fullTransfer, &previewTransfer, nullptr, -1, "", false, nullptr, layer0.doBV() && visible,
            layer0.noiseRemovalOn && visible, layer0.redEyeOn && visible, layer0.doFB(), false, false, false,
            0, withParams->faces, withParams->faceCount, imageFingerprint, aiEngineDynamic);
        // The background masks belong to the analysis they were made from.
        _bgMaskManager.reset();
        _precalc = std::move(precalc);
        _bgMaskManager.reset(new BGMaskManager(_platformImpl, _precalc.get()));

        // The originals are the analysed document now; the corrected preview follows them and
        // the corrected full image goes (the host gets the full correction, not the holder).
        initImage(preview);
        adoptPixels(originalImageFull, work, true);
        correctedImageFull.reset();
        _isFullColorCorrected = false;
        {
            std::lock_guard<std::mutex> detector(_detectorLock);
            _lastAppliedParams.reset();
            _lastAppliedParamsFull.reset();
        }
        std::lock_guard<std::mutex> props(_propertiesLock);
        _iFullWidth = doc.width;
        _iFullHeight = doc.height;
    }

    FilterRecord forwarding;
    HostProgressScope progress(filterRecord, &forwarding);
    progress.report(1);

    if (!advanceHost(filterRecord, doc, true, false))
        return false;
    if (work.isNull())
        work = QImage(doc.width, doc.height, rgbaFormat(doc.depth));
    if (work.isNull())
        return false;
    hostpixels::hostRowsToRgba(static_cast<const uint8_t *>(filterRecord->inData), filterRecord->inRowBytes,
                               kHostSamples, doc.depth, work.bits(), int(work.bytesPerLine()), doc.width,
                               doc.height);

    fillLutContextsInParams(copy.get());
    const BrivexQuentaImageTransfer transfer = transferOver(work.bits(), work);
    applyCorrectionToBufferStacked(transfer, nullptr, copy.get(), _precalc.get(), nullptr, -1, "",
                                   &forwarding, 1, kHostProgressTotal, nullptr, nullptr);
    copy.reset();

    if (!advanceHost(filterRecord, doc, false, true))
        return false;
    hostpixels::rgbaToHostRows(work.constBits(), transfer.stride, doc.depth,
                               static_cast<uint8_t *>(filterRecord->outData), filterRecord->outRowBytes,
                               kHostSamples, doc.width, doc.height);
    return true;
}

void BVXPlatformMac::applyPhotoshopColorCorrection(bool full)
{
    if (!_filterRecord)
        return;
    std::lock_guard<std::recursive_timed_mutex> lock(_reloadMutex);
    Bitmap &corrected = full ? correctedImageFull : correctedImage;
    bool &marked = full ? _isFullColorCorrected : _isColorCorrected;
    if (marked || corrected.image.isNull() || corrected.buffer.empty())
        return;
    // Drawn into the buffer itself, whoever else shares the bitmap.
    QImage over(corrected.buffer.data(), corrected.image.width(), corrected.image.height(),
                corrected.image.bytesPerLine(), corrected.image.format());
    applyCS4ColorCorrectionTo(over);
    marked = true;
}

void BVXPlatformMac::applyCS4ColorCorrectionTo(QImage &bitmap)
{
    if (!_filterRecord || !_filterRecord->displayPixels || bitmap.isNull())
        return;
    QImage interleaved;
    HostPlanarBitmap planar;
    for (int y = 0; y < bitmap.height(); y += kDisplayTile) {
        const int h = std::min(kDisplayTile, bitmap.height() - y);
        for (int x = 0; x < bitmap.width(); x += kDisplayTile) {
            const int w = std::min(kDisplayTile, bitmap.width() - x);
            if (interleaved.width() != w || interleaved.height() != h)
                interleaved = QImage(w, h, bitmap.format());
            DisplayPixelsProcFn(_filterRecord, bitmap, interleaved, planar, x, y);
        }
    }
}
