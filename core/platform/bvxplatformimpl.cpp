/*
 * Serves the platform object of the C functions: it keeps folder texts, source path and custom
 * masks under m_stateLock, opens the correction engine and red-eye libraries, and builds a LUT
 * library and a BVXPlatformMac holder that receives loads, corrections and face edits. init or
 * initWithPlatform must run first; until then holder-based calls return -1, null or an empty
 * result. Loads, batch runs and teardown serialize on m_processingLock. Buffers handed out by
 * CreateThumbnail and CreateMask are listed and freed with std::free by ReleaseThumbnail or
 * teardown.
 */
#include "platform/bvxplatformimpl.h"

#include "platform/bvxplatformmac.h"
#include "platform/histogram.h"
#include "platform/io/cropsettings.h"
#include "platform/maskmaths.h"
#include "platform/precalc/precalcparams.h"
#include "platform/raw/bvxrawengine.h"
#include "platform/sfb/sfbglue.h"

#include <QFileInfo>
#include <QRect>
#include <QString>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

// A custom mask with its own copy of the pixels.
struct BVXPlatformImpl::CustomMask
{
    // The host's record with its data pointers moved into pixels, so getCustomMask can hand it out
    // as is.
    BVXImageTransfer record;
    // height × stride bytes copied from the host's first data pointer; the record's pointers stay
    // valid as long as this vector is not resized.
    std::vector<uint8_t> pixels;
};

// Detection data exists from construction, so setDetectionFacemesh works on a fresh object; init
// and initWithPlatform replace it. The holder stays null until one of them runs.
BVXPlatformImpl::BVXPlatformImpl() : m_detectionData(std::make_unique<DetectionData>(this)) {}

// Also runs for an object that Release kept alive for a plug-in host; Release does not reset
// m_holder, so that holder is freed here.
BVXPlatformImpl::~BVXPlatformImpl()
{
    // The holder's analysis releases engine objects: it goes before the libraries.
    if (m_holder) {
        // setDestroyed comes before the reset so that the holder's running steps stop before it is
        // freed.
        m_holder->setDestroyed();
        m_holder.reset();
    }
    teardown();
}

// Null texts become empty strings; the previous source path and both custom masks are dropped. The
// texts are set first because LoadDynamicLibs and makeLutLibraryAndHolder read them through the
// locked getters.
void BVXPlatformImpl::init(const char *productId, const char *binDir, const char *workDir, const char *lutDir,
                           bool lowRes, int precalcMode)
{
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_productId = productId ? productId : "";
        m_binDir = binDir ? binDir : "";
        m_workDir = workDir ? workDir : "";
        m_lutDir = lutDir ? lutDir : "";
        m_sourceFilePath.clear();
        m_customMasks[0].reset();
        m_customMasks[1].reset();
    }
    // Example for the flag below: lowRes true with precalcMode 2 gives true; precalcMode 0, or
    // lowRes false with any mode, gives false.
    m_lowRes = lowRes;
    // Any precalculation mode asks for the low-res precalculation: the holder takes "no
    // precalculation" (bit 1) as low-res precalculation too.
    m_lowResPrecalc = lowRes && precalcMode >= 1;
    m_filterRecord = nullptr;
    m_usePSMM = true;
    // True when either library failed to load; the engine object may still exist when only the
    // red-eye library failed.
    m_librariesMissing = !LoadDynamicLibs();
    // Replaces the detection data, so a facemesh set before init is dropped.
    m_detectionData = std::make_unique<DetectionData>(this);
    // Runs after LoadDynamicLibs so that the skin-tone lookup can be taken from the engine's
    // entries.
    makeLutLibraryAndHolder(lowRes, precalcMode);
}

// Replaces any previous LUT library and holder; the holder gets a pointer to this platform and the
// folder texts read through the locked getters.
void BVXPlatformImpl::makeLutLibraryAndHolder(bool lowRes, int precalcMode)
{
    // The LUT library over the built-in tree of the bin folder and the user's LUT folder; slot 8's
    // skin-tone LUTs come from the engine.
    m_lutLibrary =
        std::make_unique<LutLibrary>(QString::fromStdString(binDir()), QString::fromStdString(lutDir()));
    m_lutLibrary->fillMapLutPaths(true);
    m_lutLibrary->fillMapLutPaths(false);
    // Without this engine entry the library gets no skin-tone lookup.
    if (m_engineEntries.BVX_GetAutoSkintoneParameters)
        m_lutLibrary->setSkintoneLookup(m_engineEntries.BVX_GetAutoSkintoneParameters);
    m_holder = std::make_unique<BVXPlatformMac>();
    m_holder->initWithProductID(productID(), binDir(), workDir(), lutDir(), this, lowRes, precalcMode);
}

// An engine from an earlier load is destroyed with the entries that made it before both libraries
// are loaded again. Red-eye is loaded first and its result kept. The result is false when the
// engine library fails, and no engine is created then; when only red-eye fails, the engine is
// created yet false comes back, so the platform counts as missing libraries.
bool BVXPlatformImpl::LoadDynamicLibs()
{
    if (m_engine && m_engineEntries.BVX_DestroyEngine)
        m_engineEntries.BVX_DestroyEngine(m_engine);
    m_engine = nullptr;
    const QString bin = QString::fromStdString(binDir());
    QString error;
    const bool redEye = EngineLoader::loadRedEye(bin, m_redEyeLibrary, m_redEyeEntries, &error);
    const bool engine = EngineLoader::loadEngine(bin, m_engineLibrary, m_engineEntries, &error);
    if (!engine)
        return false;
    // The create entry is optional: without it m_engine stays null even when true is returned.
    if (m_engineEntries.BVX_CreateEngine)
        m_engine = m_engineEntries.BVX_CreateEngine();
    return redEye;
}

// Holds m_processingLock so that no load or batch run is in progress while the libraries close.
// m_librariesMissing is set first, so loads and batch calls made afterwards return -1 until the
// libraries are loaded again.
void BVXPlatformImpl::teardown()
{
    std::lock_guard<std::mutex> processing(m_processingLock);
    m_librariesMissing = true;
    // The library asks the engine for skin-tone LUTs: it goes before the engine's library.
    m_lutLibrary.reset();
    if (m_engine && m_engineEntries.BVX_DestroyEngine)
        m_engineEntries.BVX_DestroyEngine(m_engine);
    m_engine = nullptr;
    // Entries die with their libraries.
    m_redEyeEntries = RedEyeEntries();
    m_redEyeLibrary.close();
    m_engineEntries = BVXEngineEntries();
    m_engineLibrary.close();
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_customMasks[0].reset();
        m_customMasks[1].reset();
    }
    // The detection data is left with zero faces and no landmarks.
    if (m_detectionData)
        m_detectionData->setDetectionFacemesh(0, nullptr);
    // Every pointer handed out by CreateThumbnail or CreateMask is invalid after this.
    removeAllThumbnails();
}

// setDestroyed is called before m_processingLock is taken, so a load holding the lock can stop and
// let Destroy in. The guard ends with its block because teardown takes the same non-recursive
// mutex.
void BVXPlatformImpl::Release()
{
    // Running load and precalculation steps stop; the holder lets go of its images and analysis
    // while the engine is still there.
    if (m_holder) {
        m_holder->setDestroyed();
        std::lock_guard<std::mutex> processing(m_processingLock);
        m_holder->Destroy(true);
    }
    teardown();
    // A plug-in host may still hold its platform: it stays allocated in the released state.
    if (!m_filterRecord)
        delete this;
}

// Each text getter returns a copy made under m_stateLock, so a text being replaced on another
// thread is never read half-written.
std::string BVXPlatformImpl::binDir() const
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    return m_binDir;
}

std::string BVXPlatformImpl::workDir() const
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    return m_workDir;
}

std::string BVXPlatformImpl::lutDir() const
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    return m_lutDir;
}

std::string BVXPlatformImpl::productID() const
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    return m_productId;
}

std::string BVXPlatformImpl::sourceFilePath() const
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    return m_sourceFilePath;
}

void BVXPlatformImpl::setSourceFilePath(const std::string &path)
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_sourceFilePath = path;
}

// The host record, the PSMM flag and the low-res flags are plain members, read and written without
// a lock.
FilterRecord *BVXPlatformImpl::filterRecord() const
{
    return m_filterRecord;
}

void BVXPlatformImpl::setFilterRecord(FilterRecord *record)
{
    m_filterRecord = record;
}

bool BVXPlatformImpl::getUsePSMM() const
{
    return m_usePSMM;
}

void BVXPlatformImpl::setUsePSMM(bool use)
{
    m_usePSMM = use;
}

bool BVXPlatformImpl::isLowRes() const
{
    return m_lowRes;
}

bool BVXPlatformImpl::isLowResPrecalc() const
{
    return m_lowResPrecalc;
}

void BVXPlatformImpl::setLowRes(bool lowRes)
{
    m_lowRes = lowRes;
}

// Set from LoadDynamicLibs by init and initWithPlatform, and set again by teardown.
bool BVXPlatformImpl::librariesMissing() const
{
    return m_librariesMissing;
}

// Each red-eye wrapper returns RE_ERROR_MISSING when the library is closed or its entry is absent,
// as after teardown; otherwise the library's own result is passed back.
int BVXPlatformImpl::fnReDetectAutoEx(_RE_IMAGE *image, _RE_EXTRA_INFO *extra, void *reserved1,
                                      void *reserved2, void *reserved3, unsigned flags,
                                      tagRE_LIST *list) const
{
    if (!m_redEyeLibrary.isOpen() || !m_redEyeEntries.ReDetectAutoEx)
        return RE_ERROR_MISSING;
    return m_redEyeEntries.ReDetectAutoEx(image, extra, reserved1, reserved2, reserved3, flags, list);
}

int BVXPlatformImpl::fnReCorrectAuto(_RE_IMAGE *image, _RE_EXTRA_INFO *extra, void *reserved1,
                                     void *reserved2, unsigned flags) const
{
    if (!m_redEyeLibrary.isOpen() || !m_redEyeEntries.ReCorrectAuto)
        return RE_ERROR_MISSING;
    return m_redEyeEntries.ReCorrectAuto(image, extra, reserved1, reserved2, flags);
}

int BVXPlatformImpl::fnReCorrectRegions(_RE_IMAGE *image, tagRE_LIST *list, void *reserved1, void *reserved2,
                                        int flags) const
{
    if (!m_redEyeLibrary.isOpen() || !m_redEyeEntries.ReCorrectRegions)
        return RE_ERROR_MISSING;
    return m_redEyeEntries.ReCorrectRegions(image, list, reserved1, reserved2, flags);
}

// The entry's result is not used: 0 comes back whenever the entry exists.
int BVXPlatformImpl::fnReListEmpty(tagRE_LIST *list) const
{
    if (!m_redEyeLibrary.isOpen() || !m_redEyeEntries.ReListEmpty)
        return RE_ERROR_MISSING;
    m_redEyeEntries.ReListEmpty(list);
    return 0;
}

// Does nothing without the entry; the current engine pointer is passed as it is.
void BVXPlatformImpl::setSingleThreaded(bool singleThreaded)
{
    if (m_engineEntries.BVX_SetSingleThreadedEngine)
        m_engineEntries.BVX_SetSingleThreadedEngine(m_engine, singleThreaded);
}

// Does nothing until an engine exists, so engines given before init or after teardown are not
// passed on.
void BVXPlatformImpl::setAIEngines(IBVXAIEngine *aiColour, IBVXAIEngine *faceDetectorFront,
                                   IBVXAIEngine *faceDetectorBack, IBVXAIEngine *faceMesh,
                                   IBVXAIEngine *faceShape)
{
    if (m_engine && m_engineEntries.BVX_SetAIEngines)
        m_engineEntries.BVX_SetAIEngines(m_engine, aiColour, faceDetectorFront, faceDetectorBack, faceMesh,
                                         faceShape);
}

// Both outputs are zeroed first, so a caller sees 0 and 0 with a null result when the engine lacks
// the entry.
const char *BVXPlatformImpl::GetAutoSkintoneParameters(int type, int *a, int *b)
{
    if (a)
        *a = 0;
    if (b)
        *b = 0;
    if (!m_engineEntries.BVX_GetAutoSkintoneParameters)
        return nullptr;
    return m_engineEntries.BVX_GetAutoSkintoneParameters(type, a, b);
}

// Each of the two records is copied on its own; one with a null first data pointer, or with height
// or stride below 1, leaves its slot empty, so two empty records clear both masks. The copies are
// made outside the lock and both slots are replaced together under it; a reader holding a
// shared_ptr from getCustomMask keeps the old copy alive.
void BVXPlatformImpl::setCustomMask(BVXImageTransfer first, BVXImageTransfer second)
{
    std::shared_ptr<const CustomMask> copies[2];
    const BVXImageTransfer records[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        const BVXImageTransfer &r = records[i];
        if (!r.data[0])
            continue;
        if (r.height <= 0 || r.stride <= 0) {
            qWarning() << "Custom mask ignored: size" << r.width << "x" << r.height << "stride" << r.stride;
            continue;
        }
        auto mask = std::make_shared<CustomMask>();
        // Example: 480 rows of stride 640 copy 307,200 bytes; the width is checked later, by
        // getCustomMask.
        const std::size_t bytes = std::size_t(r.height) * std::size_t(r.stride);
        mask->pixels.assign(r.data[0], r.data[0] + bytes);
        // Example of the rebase below: data[1] = data[0] + 1 in the host's record becomes
        // pixels.data() + 1 in the copy; a null plane pointer stays null.
        mask->record = r;
        // The sample pointers of the copy keep their distance from the first byte.
        for (int p = 0; p < 3; ++p)
            mask->record.data[p] = r.data[p] ? mask->pixels.data() + (r.data[p] - r.data[0]) : nullptr;
        copies[i] = std::move(mask);
    }
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_customMasks[0] = std::move(copies[0]);
    m_customMasks[1] = std::move(copies[1]);
}

// Returns the first slot whose mask has the requested size, 8 bits and one byte per pixel.
// Example: a 640×480 request with slot 0 at 320×240 and slot 1 at 640×480, stride 640, gets slot
// 1. keepAlive holds the copy so the returned pointers stay valid after a later setCustomMask; on
// false neither output is written.
bool BVXPlatformImpl::getCustomMask(BVXImageTransfer *transfer, int width, int height,
                                    std::shared_ptr<const void> *keepAlive) const
{
    if (!transfer || !keepAlive)
        return false;
    // The slots are copied under the lock and checked after it is released.
    std::shared_ptr<const CustomMask> masks[2];
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        masks[0] = m_customMasks[0];
        masks[1] = m_customMasks[1];
    }
    for (const auto &m : masks) {
        // The blend reads one 8-bit sample per pixel, rows of at least width bytes.
        if (m && m->record.width == width && m->record.height == height && m->record.is16Bit == 0 &&
            m->record.bytesPerPixel == 1 && m->record.stride >= width && width > 0 && height > 0) {
            *transfer = m->record;
            *keepAlive = m;
            return true;
        }
    }
    return false;
}

void BVXPlatformImpl::setDetectionFacemesh(int faceCount, float *landmarks)
{
    m_detectionData->setDetectionFacemesh(faceCount, landmarks);
}

// The delegate is stored for processingDelegate and given to the holder only when one already
// exists.
void BVXPlatformImpl::setProcessingDelegate(IBVXProcessingDelegate *delegate)
{
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_delegate = delegate;
    }
    if (m_holder)
        m_holder->setProcessingDelegate(delegate);
}

IBVXProcessingDelegate *BVXPlatformImpl::processingDelegate()
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    return m_delegate;
}

// A low-res platform always answers with the preview, even when fullSize is asked for. out is left
// untouched on failure.
int BVXPlatformImpl::GetImage(BVXImageTransfer *out, bool original, bool fullSize)
{
    if (!out || !m_holder)
        return -1;
    // Bytes per pixel and alpha come from the holder's bitmap.
    BVXImageTransfer image{};
    if (!m_holder->GetImage(&image, original, fullSize && !m_lowRes))
        return -1;
    *out = image;
    return 0;
}

std::shared_ptr<const BGMask> BVXPlatformImpl::getBGMask(const ParametersBV *params, bool fullSize)
{
    return m_holder ? m_holder->getBGMaskforParams(params, fullSize) : nullptr;
}

QImage BVXPlatformImpl::getOriginalRep(bool full)
{
    return m_holder ? m_holder->getOriginalRep(full) : QImage();
}

// Without a holder a plain BVXRawEngine is made with new; the caller owns the result, as
// CreateThumbnail shows by holding it in a unique_ptr.
BVXRawEngine *BVXPlatformImpl::createRawEngine(int type, void *libraryHandle)
{
    return m_holder ? m_holder->createRawEngine(type, libraryHandle) : new BVXRawEngine(type, libraryHandle);
}

void BVXPlatformImpl::fillLutContextsInParams(ParametersBVStack *stack)
{
    if (m_holder)
        m_holder->fillLutContextsInParams(stack);
}

// Works in two calls: with a null out->data[0] only the size fields are filled and 0 is returned;
// the caller then allocates height × stride bytes, puts them in data[0] and calls again for the
// pixels. The source is always the preview and must be 8-bit with 3 or 4 bytes per pixel; anything
// else, or a missing BVX_Resize entry, gives -1.
int BVXPlatformImpl::CopyImageResizedForAI(BVXImageTransfer *out, bool original, int size, bool keepAspect)
{
    if (!out || size < 1)
        return -1;
    BVXImageTransfer source{};
    if (GetImage(&source, original, false) != 0 || !source.data[0] || source.width < 1 || source.height < 1 ||
        source.is16Bit != 0 || (source.bytesPerPixel != 3 && source.bytesPerPixel != 4))
        return -1;
    if (!m_engineEntries.BVX_Resize)
        return -1;
    int64_t width = size, height = size;
    // With keepAspect the shorter side gets size and the longer one is scaled and floored.
    // Example: a 4000×3000 preview with size 512 gives r 1.333 and 682×512; 3000×4000 gives r 0.75
    // and 512×682. Without keepAspect the result is size × size.
    if (keepAspect) {
        const double r = double(source.width) / double(source.height);
        if (r > 1)
            width = int64_t(std::floor(r * size));
        else
            height = int64_t(std::floor(size / r));
    }
    // The engine writes pixels of the source's layout: 4 bytes with RGBA, else 3.
    const int bpp = source.bytesPerPixel;
    const int64_t stride = width * bpp;
    // stride and height × stride must each fit in int32: width 700,000,000 at 4 bytes per pixel
    // gives stride 2,800,000,000 and is refused.
    if (width < 1 || height < 1 || stride > std::numeric_limits<int32_t>::max() ||
        height > std::numeric_limits<int32_t>::max() / stride)
        return -1;
    BVXImageTransfer result{};
    result.is16Bit = 0;
    result.width = int32_t(width);
    result.height = int32_t(height);
    result.stride = int32_t(stride);
    result.bytesPerPixel = bpp;
    result.hasAlpha = source.hasAlpha;
    result.isBGR = source.isBGR;
    // The caller's buffer is read before *out is overwritten, because result's data pointers are
    // all null.
    unsigned char *data = out->data[0];
    *out = result;
    if (!data)
        return 0; // a size query: the caller provides height x stride bytes and asks again
    out->data[0] = data;
    // The channel pointers follow the interleaved layout: the second and third samples of the
    // first pixel.
    out->data[1] = data + 1;
    out->data[2] = data + 2;
    const int format = bpp == 4 ? 2 : 1;
    const BVXIMAGE from{source.width, source.height, source.stride, format, source.data[0]};
    BVXIMAGE to{result.width, result.height, result.stride, format, data};
    return m_engineEntries.BVX_Resize(&from, &to) == 0 ? 0 : -1;
}

// Counts the holder's preview image chosen by original; it must be 8-bit with at least 3 bytes per
// pixel and rows of at least width × bytes per pixel. With crop settings the counted region is the
// crop's bounding rectangle clipped to the image; smoothing goes to histogram::fromImage
// unchanged.
int BVXPlatformImpl::GetHistogram(BVX_HISTOGRAM *histogram, BVXCropSettings *crop, bool original,
                                  int smoothing)
{
    if (!histogram)
        return -1;
    BVXImageTransfer image{};
    if (GetImage(&image, original, false) != 0 || !image.data[0] || image.width < 1 || image.height < 1 ||
        image.is16Bit != 0 || image.bytesPerPixel < 3 || image.stride < image.width * image.bytesPerPixel)
        return -1;
    QRect region(0, 0, image.width, image.height);
    if (crop)
        region = CropSettings_GetBoundingRect(crop, image.width, image.height).intersected(region);
    histogram::fromImage(image, region, smoothing, histogram);
    return 0;
}

// Renders two layers' masks as preview bitmaps; the layers must differ and lie in [0, count), and
// the records, the stack and its masks must be non-null. Example: layerA 3 and layerB 1 give low 1
// and high 3, so layer 1 goes into second and layer 3 into first. The bitmaps are registered as
// thumbnails: the caller frees them with ReleaseThumbnail, and teardown frees any that are left.
int BVXPlatformImpl::CreateMask(BVXImageTransfer *first, BVXImageTransfer *second, BVXParamsStack *stack,
                                int layerA, int layerB, float aspect, int size, int unitMaskMode)
{
    if (!first || !second || !stack || !stack->masks || layerA < 0 || layerB < 0 || layerA >= stack->count ||
        layerB >= stack->count || layerA == layerB)
        return -1;
    const BVXCropSettings *crop = stack->crop;
    // A non-finite or non-positive aspect returns -1 before anything is rendered.
    const float maskAspect = maskmaths::previewAspect(aspect, crop);
    if (!std::isfinite(maskAspect) || maskAspect <= 0)
        return -1;

    // The lower layer's mask goes to the record of the lower layer number, the higher one's to
    // the other.
    const int low = std::min(layerA, layerB), high = std::max(layerA, layerB);
    BVXImageTransfer *const lowRecord = layerA < layerB ? first : second;
    BVXImageTransfer *const highRecord = layerA < layerB ? second : first;
    struct Made
    {
        BVXImageTransfer record{};
        unsigned char *pixels = nullptr;
    } made[2];
    const int layers[2] = {low, high};
    BVXImageTransfer *const targets[2] = {lowRecord, highRecord};
    for (int i = 0; i < 2; ++i) {
        // The last argument tells renderPreview whether this target is the record passed as first.
        unsigned char *pixels = maskmaths::renderPreview(stack->masks[layers[i]], maskAspect, crop, size,
                                                         unitMaskMode, targets[i] == first, &made[i].record);
        // When the first render failed its pointer is null and std::free does nothing; when the
        // second failed, the first bitmap is freed. Neither record is written then.
        if (!pixels) {
            std::free(made[0].pixels);
            return -1;
        }
        made[i].pixels = pixels;
    }
    // Registered only after both renders succeed, so a failure leaves nothing in the list.
    addRemoveThumbnail(made[0].pixels, true);
    addRemoveThumbnail(made[1].pixels, true);
    *lowRecord = made[0].record;
    *highRecord = made[1].record;
    return 0;
}

// Always returns 0; the record's pointers are cleared even when data[0] was not handed out by this
// platform, and such memory is not freed.
int BVXPlatformImpl::ReleaseThumbnail(BVXImageTransfer *thumbnail)
{
    if (!thumbnail)
        return 0;
    if (thumbnail->data[0])
        addRemoveThumbnail(thumbnail->data[0], false);
    thumbnail->data[0] = thumbnail->data[1] = thumbnail->data[2] = nullptr;
    return 0;
}

// A pointer is listed once however often it is added; removal frees only listed pointers, with
// std::free, so every listed buffer must come from std::malloc or its relatives.
void BVXPlatformImpl::addRemoveThumbnail(void *data, bool add)
{
    if (!data)
        return;
    std::lock_guard<std::mutex> lock(m_thumbnailLock);
    const auto it = std::find(m_thumbnails.begin(), m_thumbnails.end(), data);
    if (add) {
        if (it == m_thumbnails.end())
            m_thumbnails.push_back(data);
        return;
    }
    // Only memory the platform handed out is freed; other pointers are left alone.
    if (it != m_thumbnails.end()) {
        std::free(*it);
        m_thumbnails.erase(it);
    }
}

void BVXPlatformImpl::removeAllThumbnails()
{
    std::lock_guard<std::mutex> lock(m_thumbnailLock);
    for (void *data : m_thumbnails)
        std::free(data);
    m_thumbnails.clear();
}

int BVXPlatformImpl::thumbnailCount() const
{
    std::lock_guard<std::mutex> lock(m_thumbnailLock);
    return int(m_thumbnails.size());
}

// Always -1; no finishing LUT is made.
int BVXPlatformImpl::GetFinishingLut(BVX_HISTOGRAM *, BVXParams *, int, int, int, int)
{
    return -1;
}

// ---- operations served by the image holder ----

void BVXPlatformImpl::initWithPlatform(BVXPlatformImpl *other, int previewSize, bool lowRes,
                                       bool lowResPrecalc)
{
    // Makes this platform a copy of other: folder texts, source path, host record, PSMM flag and
    // custom masks are taken over, the libraries are loaded anew, and a new holder loads other's
    // unedited images. Nothing happens for a null other.
    if (!other)
        return;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_binDir = other->binDir();
        m_workDir = other->workDir();
        m_lutDir = other->lutDir();
        m_productId = other->productID();
        m_sourceFilePath = other->sourceFilePath();
        m_customMasks[0].reset();
        m_customMasks[1].reset();
    }
    m_filterRecord = other->filterRecord();
    m_usePSMM = other->getUsePSMM();
    // Example: lowRes false on a low-res other still gives a low-res copy; m_lowResPrecalc is true
    // only when it was asked for and the copy is low-res.
    m_lowRes = lowRes || other->isLowRes();
    m_lowResPrecalc = lowResPrecalc && m_lowRes;
    {
        // The other's masks are taken under its own lock; setCustomMask then copies their pixels,
        // so the two platforms share no mask memory.
        std::shared_ptr<const CustomMask> masks[2];
        {
            std::lock_guard<std::mutex> lock(other->m_stateLock);
            masks[0] = other->m_customMasks[0];
            masks[1] = other->m_customMasks[1];
        }
        setCustomMask(masks[0] ? masks[0]->record : BVXImageTransfer{},
                      masks[1] ? masks[1]->record : BVXImageTransfer{});
    }
    // The detection data is rebuilt for this platform and filled from the other's.
    m_detectionData = std::make_unique<DetectionData>(this);
    m_detectionData->copyFrom(other->detectionData());
    m_librariesMissing = !LoadDynamicLibs();
    // The holder gets precalculation mode 1 or 0 from m_lowResPrecalc.
    makeLutLibraryAndHolder(m_lowRes, m_lowResPrecalc ? 1 : 0);
    // The holder loads the other's unedited images (the preview again for a low-res copy).
    m_holder->setSourceFilePath(sourceFilePath());
    // Without a holder in other nothing is loaded. A low-res copy uses the preview as both of its
    // images; a null image on either side skips the load, while the properties are still set.
    if (BVXPlatformMac *source = other->holder()) {
        int iso = 0;
        std::string camera, lens;
        float aperture = 0, focalLength = 0, exposure = 0, shutter = 0;
        source->getImagePropertiesIso(&iso, &camera, &lens, &aperture, &focalLength, &exposure, &shutter);
        const QImage preview = source->getOriginalRep(false);
        const QImage full = m_lowRes ? preview : source->getOriginalRep(true);
        if (!preview.isNull() && !full.isNull())
            m_holder->LoadImageFromImageData(preview, full, m_filterRecord, previewSize);
        // After the load, which starts from "unknown" properties.
        m_holder->setImagePropertiesIso(&iso, &camera, &lens, &aperture, &focalLength, &exposure, &shutter);
    }
}

namespace {

// A 4-layer parameter stack (or one of the stack's own layer count) from the host's record.
std::unique_ptr<ParametersBVStack> stackOf(const BVXParamsStack *stack, int layers,
                                           const BVXSaveSettings *saveSettings = nullptr)
{
    // Returns null for a null record, and the callers pass that on as a null stack. A positive
    // layers fixes the layer count; otherwise the record's count is used, at least 1, so count 0
    // with layers 0 gives a 1-layer stack. Only ProcessImageFromPath passes save settings.
    if (!stack)
        return nullptr;
    auto result = std::make_unique<ParametersBVStack>(layers > 0 ? layers : std::max(stack->count, 1));
    result->FromBVXParamsStack(stack, saveSettings);
    return result;
}

// The fixed text that GetImageFingerprint appends when there is no holder.
const char kNoFingerprint[] = "00000000000000000000000000000000";

} // namespace

// Serialized with the other loads and batch runs. The source path is recorded before the load, so
// it holds the new path even when the load fails; a null path keeps the previous one. Given
// precalculation parameters become a 4-layer stack, and the holder's bool becomes 0 or -1.
int BVXPlatformImpl::LoadImageFromPath(const char *path, BVXParamsStack *precalcParams, int previewSize,
                                       float *originalScaling, void *rawLibHandle, BVXRAWParams *rawParams,
                                       IBVXAIEngine *aiEngineDynamic)
{
    std::lock_guard<std::mutex> processing(m_processingLock);
    if (m_librariesMissing || !m_holder)
        return -1;
    if (path)
        setSourceFilePath(path);
    const std::unique_ptr<ParametersBVStack> stack = stackOf(precalcParams, 4);
    return m_holder->LoadImageFromPath(path, stack.get(), previewSize, originalScaling, rawLibHandle,
                                       rawParams, aiEngineDynamic)
               ? 0
               : -1;
}

// Serialized and refused without libraries, like LoadImageFromPath; the holder's bool becomes 0 or
// -1.
int BVXPlatformImpl::LoadImageFromPhotoshop(FilterRecord *hostRecord, BVXParamsStack *precalcParams,
                                            int previewSize, float *originalScaling, bool convertTo8Bit,
                                            const char *fingerprint, IBVXAIEngine *aiEngineDynamic)
{
    std::lock_guard<std::mutex> processing(m_processingLock);
    if (m_librariesMissing || !m_holder)
        return -1;
    // The analysis the holder queues reads the host's record through the platform, so it is set
    // before the load; a refused load puts the previous state back (a platform that never held a
    // host's document is deleted by Release).
    FilterRecord *const previousRecord = m_filterRecord;
    const bool previousUsePSMM = m_usePSMM;
    m_filterRecord = hostRecord;
    m_usePSMM = BVXPlatformMac::hostSupportsPSMM();
    const std::unique_ptr<ParametersBVStack> stack = stackOf(precalcParams, 4);
    if (m_holder->LoadImageFromPhotoshop(hostRecord, stack.get(), previewSize, originalScaling, convertTo8Bit,
                                         fingerprint, aiEngineDynamic))
        return 0;
    m_filterRecord = previousRecord;
    m_usePSMM = previousUsePSMM;
    return -1;
}

// The stack is converted with its own layer count; a null stack, detector or holder gives -1.
int BVXPlatformImpl::ApplyCorrection(BVXParamsStack *stack, BVXDetector *detector, bool needFull)
{
    if (!stack || !detector || !m_holder)
        return -1;
    const std::unique_ptr<ParametersBVStack> params = stackOf(stack, stack->count);
    return m_holder->applyCorrection(params.get(), detector, needFull) ? 0 : -1;
}

// The detector is ignored; 0 comes back once the request is handed to the holder, and this call
// does not report its outcome.
int BVXPlatformImpl::ApplyCorrectionFullAsync(BVXParamsStack *stack, BVXProgressCallback callback,
                                              void *userData, BVXDetector *)
{
    if (!stack || !m_holder)
        return -1;
    // The holder copies the stack for its queued operation.
    const std::unique_ptr<ParametersBVStack> params = stackOf(stack, stack->count);
    m_holder->applyCorrectionFullAsync(params.get(), callback, userData);
    return 0;
}

// Always 0, also without a holder.
int BVXPlatformImpl::ApplyPhotoshopColorCorrection(bool fullSize)
{
    if (m_holder)
        m_holder->applyPhotoshopColorCorrection(fullSize);
    return 0;
}

// Unlike the loads, this returns the holder's int result unchanged; the save settings are also
// used to convert the stack, and the detector is ignored.
int BVXPlatformImpl::ProcessImageFromPath(const char *path, const char *toPath, BVXParamsStack *stack,
                                          bool doPrecalc, BVXSaveSettings *saveSettings,
                                          BVXCropSettings *cropSettings, bool fixExifOrientation,
                                          const char *exifComment, BVXImageTransfer *watermark,
                                          BVXProgressCallback callback, void *userData, int fileNum,
                                          int filesTotal, void *rawLibHandle, BVXRAWParams *rawParams,
                                          IBVXAIEngine *aiEngineDynamic, BVXDetector *)
{
    std::lock_guard<std::mutex> processing(m_processingLock);
    if (m_librariesMissing || !m_holder || !stack)
        return -1;
    const std::unique_ptr<ParametersBVStack> params = stackOf(stack, stack->count, saveSettings);
    return m_holder->processImageFromPath(path, toPath, params.get(), doPrecalc, saveSettings, cropSettings,
                                          fixExifOrientation, exifComment, watermark, callback, userData,
                                          fileNum, filesTotal, rawLibHandle, rawParams, aiEngineDynamic);
}

// The PSMM flag is refreshed from the host before processing and kept whatever the result.
int BVXPlatformImpl::ProcessImageForPhotoshop(FilterRecord *hostRecord, BVXParamsStack *stack, bool doPrecalc,
                                              int precalcSize, const char *fingerprint,
                                              IBVXAIEngine *aiEngineDynamic)
{
    std::lock_guard<std::mutex> processing(m_processingLock);
    if (m_librariesMissing || !m_holder || !stack)
        return -1;
    m_usePSMM = BVXPlatformMac::hostSupportsPSMM();
    const std::unique_ptr<ParametersBVStack> params = stackOf(stack, stack->count);
    return m_holder->ProcessImageForPhotoshop(hostRecord, params.get(), doPrecalc, precalcSize, fingerprint,
                                              aiEngineDynamic)
               ? 0
               : -1;
}

// An empty list without a holder or LUT library, as after teardown.
std::vector<std::string> BVXPlatformImpl::GetListOfLuts()
{
    return m_holder && m_lutLibrary ? m_lutLibrary->GetListOfLuts() : std::vector<std::string>();
}

// Null until a holder exists, so a non-null analysis always implies that m_holder is set.
PrecalcParams *BVXPlatformImpl::analysis()
{
    return m_holder ? m_holder->getPrecalcParams() : nullptr;
}

// Only the pointer to the holder's first data plane is taken, so image is valid while the holder
// keeps that image.
bool BVXPlatformImpl::analysisImage(BrivexQuentaImageTransfer *image)
{
    // The holder's unedited image the analysis ran on (in a host GetImage gives its display copy).
    BVXImageTransfer t{};
    if (!m_holder || !m_holder->getAnalysisImage(&t) || !t.data[0])
        return false;
    *image = BrivexQuentaImageTransfer{t.is16Bit, t.width, t.height, t.stride, t.bytesPerPixel, t.data[0]};
    return true;
}

int BVXPlatformImpl::GetFaceList(BVX_FACE **faces, int *count)
{
    PrecalcParams *a = analysis();
    if (!a || !faces || !count)
        return -1;
    return SFB_GetFaceList(a, faces, count) ? 0 : -1;
}

// The array points into the analysis and is not copied; count comes from the same analysis.
int BVXPlatformImpl::GetFaceListFD(BVX_FACE_FD **faces, int *count)
{
    PrecalcParams *a = analysis();
    if (!a || !faces || !count)
        return -1;
    *faces = const_cast<BVX_FACE_FD *>(a->engineFaces());
    *count = a->engineFaceCount();
    return 0;
}

// The full-size queue is cancelled and awaited first; then change edits the face set and
// SFB_AnalyzeFaces recomputes it on the analysis image. -1 when there is no analysis or analysis
// image, or when change or the analysis fails. m_holder is used unchecked because a non-null
// analysis comes only from a holder.
int BVXPlatformImpl::changeFaces(const std::function<bool(PrecalcParams *)> &change)
{
    PrecalcParams *a = analysis();
    if (!a)
        return -1;
    // No correction may read the face set while it changes.
    m_holder->cancelAndWaitFullProcessingQueue();
    BrivexQuentaImageTransfer image{};
    if (!analysisImage(&image) || !change(a))
        return -1;
    return SFB_AnalyzeFaces(a, true, &image, false) ? 0 : -1;
}

int BVXPlatformImpl::ReplaceFace(const BVX_FACE *face)
{
    if (!face)
        return -1;
    return changeFaces([face](PrecalcParams *a) { return SFB_ReplaceFace(a, face); });
}

int BVXPlatformImpl::AddFaces(const BVX_FACE *faces, int count)
{
    if (!faces || count < 1)
        return -1;
    return changeFaces([faces, count](PrecalcParams *a) { return SFB_AddFaces(a, faces, count); });
}

// Drops face edits by restarting the kit engine and detecting faces afresh, then analyses them as
// changeFaces does. kitLock is held across restart, detection and analysis; as a recursive mutex
// it can be locked again by the same thread. No detected face gives -1.
int BVXPlatformImpl::ResetFaces()
{
    PrecalcParams *a = analysis();
    if (!a)
        return -1;
    m_holder->cancelAndWaitFullProcessingQueue();
    BrivexQuentaImageTransfer image{};
    if (!analysisImage(&image))
        return -1;
    std::lock_guard<std::recursive_mutex> lock(a->kitLock);
    if (!SFB_RestartKitEngine(a))
        return -1;
    if (!SFB_DetectFaces(a, &image, false) || a->kitFaceCount < 1)
        return -1;
    return SFB_AnalyzeFaces(a, true, &image, false) ? 0 : -1;
}

// isRaw becomes true only when a raw engine exists, isRaw, cameraModel and lensModel are all
// given, and getRawProperties succeeds. Width and height are the holder's full size; -1 when the
// width is below 1, as without a holder or image, and isRaw, width and height are written even
// then.
int BVXPlatformImpl::GetImageProperties(bool *isRaw, std::string *cameraModel, std::string *lensModel,
                                        int *width, int *height, int *iso, float *aperture,
                                        float *focalLength, float *exposureCompensation, float *shutterSpeed)
{
    if (isRaw)
        *isRaw = false;
    int w = 0, h = 0;
    if (m_holder) {
        BVXRawEngine *raw = m_holder->getRawEngine();
        if (raw && isRaw && cameraModel && lensModel) {
            char camera[1000] = {}, lens[1000] = {};
            *isRaw = raw->getRawProperties(camera, sizeof camera, lens, sizeof lens);
        }
        m_holder->getFullWidth(&w, &h);
        m_holder->getImagePropertiesIso(iso, cameraModel, lensModel, aperture, focalLength,
                                        exposureCompensation, shutterSpeed);
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
    return w < 1 ? -1 : 0;
}

namespace {

// A copy of an interleaved 8-bit transfer whose larger side is at most size, in fresh std::malloc
// memory; the source's memory is freed. False (source freed) when memory runs out.
bool fitThumbnail(BVXImageTransfer *t, int size)
{
    // Small, 16-bit or non-RGB(A) transfers pass unchanged with true. Example: 6000×4000 RGB at
    // size 500 becomes 500 wide and about 333 high. The QImage only wraps the source memory, so
    // the rows are copied before that memory is freed; copying row by row drops any padding QImage
    // adds, giving a stride of width × bytes per pixel.
    if (std::max(t->width, t->height) <= size || t->is16Bit ||
        (t->bytesPerPixel != 3 && t->bytesPerPixel != 4))
        return true;
    const QImage source(t->data[0], t->width, t->height, t->stride,
                        t->bytesPerPixel == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const QImage scaled = source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const std::size_t stride = std::size_t(scaled.width()) * t->bytesPerPixel;
    auto *data = static_cast<unsigned char *>(std::malloc(stride * std::size_t(scaled.height())));
    if (data)
        for (int y = 0; y < scaled.height(); ++y)
            std::memcpy(data + stride * y, scaled.constScanLine(y), stride);
    std::free(t->data[0]);
    t->data[0] = data;
    if (!data)
        return false;
    t->width = scaled.width();
    t->height = scaled.height();
    t->stride = int(stride);
    return true;
}

} // namespace

// Tries in order: the system decoder for a .jpg or .jpeg file; LibRaw when a raw handle is given,
// also for a JPEG the system decoder failed on; and the system decoder for any other file.
// Example: a raw file at size 800 is developed and upright, orientation 1; at size 256 the
// embedded thumbnail comes with its own orientation and is fitted to 256. The result is registered
// for ReleaseThumbnail; out and orientation are written only on success.
int BVXPlatformImpl::CreateThumbnail(const char *path, int size, BVXImageTransfer *out, int *orientation,
                                     void *rawLibHandle)
{
    if (!path || !out || size < 1)
        return -1;
    // The thumbnail always gets memory of the platform's own: a buffer the caller passed in is
    // neither written nor adopted.
    BVXImageTransfer made{};
    int madeOrientation = 1;
    const QString suffix = QFileInfo(QString::fromUtf8(path)).suffix().toLower();
    const bool jpeg = suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");
    bool ok = false;
    if (jpeg && m_holder)
        ok = m_holder->CreateThumbnailOS(path, size, &made);
    if (!ok && rawLibHandle) {
        // Each attempt starts from an empty record, so fields from a failed attempt do not carry
        // over.
        made = BVXImageTransfer{};
        std::unique_ptr<BVXRawEngine> engine(createRawEngine(BVXRAWENGINE_LIBRAW, rawLibHandle));
        if (engine && engine->initWithFile(path)) {
            BVXRAWParams params{};
            BVXRawEngine::setToDefault(&params);
            params.bRawOption = false;
            // A developed image is upright; the embedded thumbnail carries its own orientation.
            const bool develop = size > 500;
            ok = engine->deliverImage(develop ? 1 : 0, size, &made, &params) && made.data[0];
            if (ok) {
                madeOrientation = develop ? 1 : engine->thumbnailOrientation();
                ok = fitThumbnail(&made, size);
            }
        }
    }
    if (!ok && !jpeg && m_holder) {
        made = BVXImageTransfer{};
        madeOrientation = 1;
        ok = m_holder->CreateThumbnailOS(path, size, &made);
    }
    if (!ok || !made.data[0])
        return -1;
    // The channel pointers follow the interleaved layout of the first pixel.
    made.data[1] = made.data[0] + 1;
    made.data[2] = made.data[0] + 2;
    addRemoveThumbnail(made.data[0], true);
    *out = made;
    if (orientation)
        *orientation = madeOrientation;
    return 0;
}

// Appends to fingerprint rather than replacing it, so the caller passes an empty string to get the
// bare fingerprint.
int BVXPlatformImpl::GetImageFingerprint(std::string *fingerprint)
{
    if (!fingerprint)
        return -1;
    fingerprint->append(m_holder ? m_holder->imageFingerprint() : std::string(kNoFingerprint));
    return 0;
}

// Always returns 0; m_lowRes becomes true only when the holder converts, and a platform that is
// already low-res or missing libraries is left as it is.
int BVXPlatformImpl::toLowRes()
{
    std::lock_guard<std::mutex> processing(m_processingLock);
    if (!m_librariesMissing && !m_lowRes && m_holder && m_holder->toLowRes())
        m_lowRes = true;
    return 0;
}
