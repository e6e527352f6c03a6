#include "platform/qbvxplatform.h"

#include "params/bvxdefaults.h"
#include "platform/bvxplatformapi.h"

#include <cstring>

namespace {
QBVXPlatform::Factories g_factories;
}

QBVXPlatform::QBVXPlatform(Modes, QObject *parent)
    : QObject(parent)
{
}

QBVXPlatform::QBVXPlatform(const char *, const QString &, const QString &, const QString &, Modes, QObject *parent)
    : QObject(parent)
{
}

QBVXPlatform::QBVXPlatform(IBVXPlatform *platform, bool borrowed, QObject *parent)
    : QObject(parent)
    , m_platform(platform)
    , m_borrowed(borrowed)
{
}

QBVXPlatform::~QBVXPlatform()
{
    if (m_platform && !m_borrowed)
        m_platform->Release();
}

void QBVXPlatform::setFactories(const Factories &factories)
{
    g_factories = factories;
}

QBVXPlatform *QBVXPlatform::createCopy(Modes) { return nullptr; }
int QBVXPlatform::getImage(QImage &image, bool, bool) { image = QImage(); return -1; }
unsigned char *QBVXPlatform::getOriginalFullBuffer8(int *width, int *, int *, int *, int *, bool)
{
    if (width)
        *width = 0;
    return nullptr;
}
int QBVXPlatform::getThumbnail(QImage &, const QString &, QSize) { return -1; }
int QBVXPlatform::getMask(QImage &, QImage &, int, int, QSize, QBVXParams *) { return -1; }
QSize QBVXPlatform::lowResImageSize() { return QSize(0, 0); }
QSize QBVXPlatform::fullResImageSize() { return QSize(0, 0); }
bool QBVXPlatform::hasImage() { return false; }
QPoint QBVXPlatform::transformPoint(QPoint, bool) { return QPoint(); }
QRect QBVXPlatform::transformRect(QRect, bool) { return QRect(); }
int QBVXPlatform::getHistogram(BVX_HISTOGRAM *, BVXCropSettings *, bool) { return -3; }
int QBVXPlatform::getImageProperties(bool *, std::string *, std::string *, int *, int *, int *, float *, float *,
                                     float *, float *)
{
    return -1;
}
int QBVXPlatform::toLowRes() { return -1; }
int QBVXPlatform::applyPhotoshopColorCorrection(bool) { return -1; }
int QBVXPlatform::loadImageFromFile(const QString &, BVXParams *, int, float *, void *, BVXRAWParams *,
                                    const QList<BVX_FACE> &)
{
    return -1;
}
int QBVXPlatform::applyCorrection(QBVXParams *, BVXDetector *, QBVXAIDetection, bool) { return -1; }
int QBVXPlatform::applyCorrectionFullAsync(QBVXParams *, BVXDetector *, QBVXAIDetection) { return -1; }
int QBVXPlatform::processImageFromPath(const QString &, const QString &, QBVXParams *, bool, BVXSaveSettings *,
                                       BVXCropSettings *, bool, const QString &, BVXImageTransfer *, int, int,
                                       void *, BVXRAWParams *, const QList<BVX_FACE> &, BVXDetector *)
{
    return -1;
}
QString QBVXPlatform::outputDestination(const QString &destination) { return destination; }
const char *QBVXPlatform::GetAutoSkintoneParameters(int, int *a, int *b)
{
    if (a)
        *a = 0;
    if (b)
        *b = 0;
    return nullptr;
}
QStringList QBVXPlatform::getListOfLutGuids() { return {}; }
int QBVXPlatform::is3dLutIsSupported(const char *) { return 0; }
bool QBVXPlatform::isRaw(const QString &, std::string *, std::string *) { return false; }
BVXAIDetection QBVXPlatform::detectClass() { return BVXAIDetection(); }
BVXParams QBVXPlatform::detectAicolorParams()
{
    BVXParams p;
    std::memset(&p, 0, sizeof p);
    return p;
}
int QBVXPlatform::getFaceList(BVX_FACE **, int *) { return -3; }
int QBVXPlatform::getFaceListFD(BVX_FACE_FD **, int *) { return -3; }
int QBVXPlatform::replaceFace(const BVX_FACE *) { return -1; }
int QBVXPlatform::ResetFaces() { return -1; }
int QBVXPlatform::addFaces(BVX_FACE *, int) { return -1; }
void QBVXPlatform::updateFaceRectAndAngle(BVX_FACE *) {}
BVX_FACE *QBVXPlatform::fromBVXQList(const QList<BVX_FACE> &) { return nullptr; }
void QBVXPlatform::setDetectionFacemesh(int, float *, int) {}
bool QBVXPlatform::QBVX_Resize(unsigned char *, unsigned char *, int, int, int, int, int, int, bool, bool)
{
    return false;
}
bool QBVXPlatform::QBVX_Resize(QBVXIMAGE *, QBVXIMAGE *) { return false; }
void QBVXPlatform::dumpJpeg(unsigned char *, int, int, int, const char *) {}
int QBVXPlatform::dumpRaw(bool, bool) { return 0; }
bool QBVXPlatform::correctionCallBack(int current, int total, void *wrapper)
{
    if (wrapper)
        emit static_cast<QBVXPlatform *>(wrapper)->progress(current, total);
    return false;
}
bool QBVXPlatform::callBack(int, int, void *) { return false; }
void QBVXPlatform::imageCleanup(void *transfer) { delete static_cast<BVXImageTransfer *>(transfer); }
void QBVXPlatform::updateBvxParamsForApply(BVXParams *, const QBVXAIDetection &) {}

void QBVXPlatform::initializeDefaultParams(BVXParams *p) { BVX::initializeDefaultParams(p); }
void QBVXPlatform::initializeDefaultVorelleParams(BVXParams *p) { BVX::initializeDefaultVorelleParams(p); }
void QBVXPlatform::initializeEmptyParams(BVXParams *p) { BVX::initializeEmptyParams(p); }
BVXParams *QBVXPlatform::defaultParams() { return BVX::defaultParams(); }
void QBVXPlatform::initializeDefaultRawParams(QSharedPointer<BVXRAWParams> raw)
{
    BVX::initializeDefaultRawParams(raw);
}
QSharedPointer<BVXRAWParams> QBVXPlatform::defaultRawParams() { return BVX::defaultRawParams(); }
BVXDetector *QBVXPlatform::defaultDetector() { return BVX::defaultDetector(); }
void QBVXPlatform::resetDetector(BVXDetector *d, bool doBackgroundDetection)
{
    BVX::resetDetector(d, doBackgroundDetection);
}
