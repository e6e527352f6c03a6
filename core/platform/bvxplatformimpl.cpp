#include "platform/bvxplatformimpl.h"

#include <QString>
#include <QtDebug>

#include <cstring>
#include <limits>
#include <vector>

// A custom mask with its own copy of the pixels.
struct BVXPlatformImpl::CustomMask
{
    BVXImageTransfer record;
    std::vector<uint8_t> pixels;
};

BVXPlatformImpl::BVXPlatformImpl() : m_detectionData(std::make_unique<DetectionData>(this)) {}

BVXPlatformImpl::~BVXPlatformImpl()
{
    teardown();
}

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
    m_lowRes = lowRes;
    m_lowResPrecalc = lowRes && (precalcMode & 1);
    m_filterRecord = nullptr;
    m_usePSMM = true;
    m_librariesMissing = !LoadDynamicLibs();
    m_detectionData = std::make_unique<DetectionData>(this);
    // The LUT library over the built-in tree of the bin folder and the user's LUT folder; slot 8's
    // skin-tone LUTs come from the engine.
    m_lutLibrary = std::make_unique<LutLibrary>(QString::fromStdString(this->binDir()),
                                                QString::fromStdString(this->lutDir()));
    m_lutLibrary->fillMapLutPaths(true);
    m_lutLibrary->fillMapLutPaths(false);
    if (m_engineEntries.BVX_GetAutoSkintoneParameters)
        m_lutLibrary->setSkintoneLookup(m_engineEntries.BVX_GetAutoSkintoneParameters);
}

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
    if (m_engineEntries.BVX_CreateEngine)
        m_engine = m_engineEntries.BVX_CreateEngine();
    return redEye;
}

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
    if (m_detectionData)
        m_detectionData->setDetectionFacemesh(0, nullptr);
}

void BVXPlatformImpl::Release()
{
    teardown();
    delete this;
}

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

bool BVXPlatformImpl::librariesMissing() const
{
    return m_librariesMissing;
}

int BVXPlatformImpl::fnReDetectAutoEx(_RE_IMAGE *image, _RE_EXTRA_INFO *extra, void *reserved1, void *reserved2,
                                      void *reserved3, unsigned flags, tagRE_LIST *list) const
{
    if (!m_redEyeLibrary.isOpen() || !m_redEyeEntries.ReDetectAutoEx)
        return RE_ERROR_MISSING;
    return m_redEyeEntries.ReDetectAutoEx(image, extra, reserved1, reserved2, reserved3, flags, list);
}

int BVXPlatformImpl::fnReCorrectAuto(_RE_IMAGE *image, _RE_EXTRA_INFO *extra, void *reserved1, void *reserved2,
                                     unsigned flags) const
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

int BVXPlatformImpl::fnReListEmpty(tagRE_LIST *list) const
{
    if (!m_redEyeLibrary.isOpen() || !m_redEyeEntries.ReListEmpty)
        return RE_ERROR_MISSING;
    m_redEyeEntries.ReListEmpty(list);
    return 0;
}

void BVXPlatformImpl::setSingleThreaded(bool singleThreaded)
{
    if (m_engineEntries.BVX_SetSingleThreadedEngine)
        m_engineEntries.BVX_SetSingleThreadedEngine(m_engine, singleThreaded);
}

void BVXPlatformImpl::setAIEngines(IBVXAIEngine *aiColour, IBVXAIEngine *faceDetectorFront,
                                   IBVXAIEngine *faceDetectorBack, IBVXAIEngine *faceMesh, IBVXAIEngine *faceShape)
{
    if (m_engine && m_engineEntries.BVX_SetAIEngines)
        m_engineEntries.BVX_SetAIEngines(m_engine, aiColour, faceDetectorFront, faceDetectorBack, faceMesh,
                                         faceShape);
}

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
        const std::size_t bytes = std::size_t(r.height) * std::size_t(r.stride);
        mask->pixels.assign(r.data[0], r.data[0] + bytes);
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

bool BVXPlatformImpl::getCustomMask(BVXImageTransfer *transfer, int width, int height,
                                    std::shared_ptr<const void> *keepAlive) const
{
    if (!transfer || !keepAlive)
        return false;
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

void BVXPlatformImpl::setDetectionFacemesh(int faceCount, const float *landmarks)
{
    m_detectionData->setDetectionFacemesh(faceCount, landmarks);
}

void BVXPlatformImpl::setProcessingDelegate(IBVXProcessingDelegate *delegate)
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_delegate = delegate;
}

IBVXProcessingDelegate *BVXPlatformImpl::processingDelegate() const
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    return m_delegate;
}

int BVXPlatformImpl::GetImage(BVXImageTransfer *, bool, bool)
{
    return -1;
}

int BVXPlatformImpl::GetImageProperties(bool *isRaw, std::string *, std::string *, int *width, int *height, int *,
                                        float *, float *, float *, float *)
{
    if (isRaw)
        *isRaw = false;
    if (width)
        *width = 0;
    if (height)
        *height = 0;
    return -1;
}

std::shared_ptr<const BGMask> BVXPlatformImpl::getBGMask(const ParametersBV *, bool)
{
    return nullptr;
}

const void *BVXPlatformImpl::getOriginalRep(bool)
{
    return nullptr;
}
