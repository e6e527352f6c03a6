#include "platform/bvxplatformmac.h"

#include "platform/bvxplatformimpl.h"
#include "platform/precalc/bgmaskmanager.h"
#include "platform/precalc/precalcparams.h"
#include "platform/raw/bvxrawengine.h"
#include "platform/serialqueue.h"

// Operations are being filled in; these definitions keep the library linking meanwhile.

bool applyProgressCallback(int, int, void *) { return false; }

BVXPlatformMac::BVXPlatformMac() = default;
BVXPlatformMac::~BVXPlatformMac() { Destroy(true); }

BVXPlatformMac *BVXPlatformMac::initWithProductID(const std::string &productId, const std::string &binDir,
                                                  const std::string &workDir, const std::string &lutDir,
                                                  BVXPlatformImpl *platformImpl, bool modeResolution, int modePrecalc)
{
    _productID = productId;
    _binDir = binDir;
    _workDir = workDir;
    _lutDir = lutDir;
    _platformImpl = platformImpl;
    _bLowRes = modeResolution;
    _bLowResPrecalc = modePrecalc & 1;
    _bNoPrecalc = modePrecalc & 2;
    return this;
}

int BVXPlatformMac::Destroy(bool) { return 0; }
void BVXPlatformMac::DestroyImagesAndProcessing() {}
void BVXPlatformMac::DestroyFullImages() {}
void BVXPlatformMac::setDestroyed() { _destroyed = true; }
void BVXPlatformMac::cancelAndWaitFullProcessingQueue() {}
bool BVXPlatformMac::LoadImageFromPath(const char *, ParametersBVStack *, int, float *, void *, BVXRAWParams *,
                                       IBVXAIEngine *) { return false; }
bool BVXPlatformMac::LoadImageFromImageData(const QImage &, const QImage &, FilterRecord *, int) { return false; }
void BVXPlatformMac::doPrecalcPreview(const BVXPrecalcOptions *) {}
bool BVXPlatformMac::startPrecalc(const BVXPrecalcOptions &) { return false; }
void BVXPlatformMac::cancelAndDrainQueues() {}
void BVXPlatformMac::initImage(const QImage &) {}
void BVXPlatformMac::initImageFull(const QImage &) {}
void BVXPlatformMac::saveOriginalImage(const QImage &) {}
void BVXPlatformMac::saveOriginalImageFull(const QImage &) {}
void BVXPlatformMac::setCorrectedImage() {}
void BVXPlatformMac::setCorrectedImageFull() {}
bool BVXPlatformMac::GetImage(BVXImageTransfer *, bool, bool) { return false; }
QImage BVXPlatformMac::getOriginalRep(bool) { return QImage(); }
bool BVXPlatformMac::CreateThumbnailOS(const char *, int, BVXImageTransfer *) { return false; }
bool BVXPlatformMac::applyCorrection(ParametersBVStack *, BVXDetector *, bool) { return false; }
void BVXPlatformMac::applyCorrectionFullAsync(const ParametersBVStack *, BVXProgressCallback, void *) {}
void BVXPlatformMac::_applyAsyncInternal(ParametersBVStack *, const BVXApplyRequest &) {}
void BVXPlatformMac::updateDetector(BVXDetector *, bool) {}
int BVXPlatformMac::processImageFromPath(const char *, const char *, ParametersBVStack *, bool,
                                         const BVXSaveSettings *, const BVXCropSettings *, bool, const char *,
                                         const BVXImageTransfer *, BVXProgressCallback, void *, int, int, void *,
                                         BVXRAWParams *, IBVXAIEngine *) { return -1; }
bool BVXPlatformMac::toLowRes() { return false; }
bool BVXPlatformMac::hostSupportsPSMM() { return true; }
std::vector<std::string> BVXPlatformMac::GetListOfLuts() { return {}; }
QString BVXPlatformMac::getLutRootFolder(bool) { return QString(); }
QString BVXPlatformMac::getLutFolder(bool) const { return QString(); }
bool BVXPlatformMac::fillMapLutPaths(bool) { return false; }
std::string BVXPlatformMac::stringFromGuid(BVX_GUID) { return std::string(); }
AVFilterContext *BVXPlatformMac::getLutWithGuid(BVX_GUID, bool) { return nullptr; }
AVFilterContext *BVXPlatformMac::getLut(const std::string &, bool) { return nullptr; }
void BVXPlatformMac::cacheLut(AVFilterContext *, const std::string &) {}
void BVXPlatformMac::DestroyLut(const std::string &) {}
void BVXPlatformMac::DestroyLuts() {}
void BVXPlatformMac::fillLutContextsInParams(ParametersBVStack *) {}
PrecalcParams *BVXPlatformMac::getPrecalcParams() { return nullptr; }
std::string BVXPlatformMac::imageFingerprint() { return "00000000000000000000000000000000"; }
BVXRawEngine *BVXPlatformMac::createRawEngine(int type, void *handle) { return new BVXRawEngine(type, handle); }
SerialQueue *BVXPlatformMac::applyQueue() const { return nullptr; }
SerialQueue *BVXPlatformMac::precalcQueue() const { return nullptr; }
BVXProgressCallback BVXPlatformMac::callBack() const { return nullptr; }
void *BVXPlatformMac::callbackUserData() const { return nullptr; }
void BVXPlatformMac::getFullWidth(int *width, int *height) const { if (width) *width = 0; if (height) *height = 0; }
void BVXPlatformMac::getImagePropertiesIso(int *, std::string *, std::string *, float *, float *, float *,
                                           float *) const {}
void BVXPlatformMac::setImagePropertiesIso(const int *, const std::string *, const std::string *, const float *,
                                           const float *, const float *, const float *) {}
void BVXPlatformMac::setSourceFilePath(const std::string &) {}
std::string BVXPlatformMac::sourceFilePath() const { return std::string(); }
std::shared_ptr<const BGMask> BVXPlatformMac::getBGMaskforParams(const ParametersBV *, bool) { return nullptr; }
void BVXPlatformMac::setProcessingDelegate(IBVXProcessingDelegate *) {}
IBVXProcessingDelegate *BVXPlatformMac::processingDelegate() const { return nullptr; }
bool BVXPlatformMac::isSFBEnabled() const { return true; }
void BVXPlatformMac::AllocGamma(bool) {}
void BVXPlatformMac::DestroyGamma() {}
