// The document's face rectangles, face mesh, head-crop arithmetic and detection results.

#include "editor/document/bvximage.h"

#include <QCoreApplication>
#include <QImage>
#include <QMutexLocker>
#include <QtDebug>

#include <cmath>
#include <cstring>

#include "environment/environment.h"
#include "params/bvxdefaults.h"
#include "platform/facemesh/bvxfacemesh.h"
#include "presets/preset.h"

namespace {

// Function-local static, so the runner is built on first use and one runner serves every BvxImage;
// an empty runner sends detection to defaultFaceMesh.
BvxImage::FaceMeshRunner &faceMeshRunner()
{
    static BvxImage::FaceMeshRunner runner;
    return runner;
}

// The face mesh of the AI engines set in the environment: back and front face detectors and the
// mesh model, no face-shape model.
bool defaultFaceMesh(unsigned char *pixels, int width, int height, int stride, int alpha, int bgr,
                     std::vector<std::vector<float>> *faces)
{
    // Writes to faces only after detection succeeds, so on failure the caller's vector keeps what
    // it held. Each face becomes one flat vector of x, y, z triples in landmark order; for
    // example, 2 landmarks give 6 floats.
    BVXFaceMesh mesh;
    if (!mesh.detectFaceMesh(pixels, width, height, stride, 0, alpha, bgr, Environment::aiEngineFDback(),
                             Environment::aiEngineFDfront(), Environment::aiEngineFacemesh(), nullptr, false))
        return false;
    faces->clear();
    for (const BVXFaceMesh::Landmarks &list : mesh.landmarkLists()) {
        std::vector<float> face;
        face.reserve(list.size() * 3);
        for (const NormalizedLandmark &l : list) {
            face.push_back(l.x);
            face.push_back(l.y);
            face.push_back(l.z);
        }
        faces->push_back(std::move(face));
    }
    return true;
}

// Prefers the runner set through setFaceMeshRunner. The engine's success is returned, and faces
// holds one flat x, y, z vector per detected face only when it returns true.
bool runFaceMeshEngines(unsigned char *pixels, int width, int height, int stride, int alpha, int bgr,
                        std::vector<std::vector<float>> *faces)
{
    if (faceMeshRunner())
        return faceMeshRunner()(pixels, width, height, stride, alpha, bgr, faces);
    return defaultFaceMesh(pixels, width, height, stride, alpha, bgr, faces);
}

// False for zero, negative and NaN sizes, since every comparison with NaN fails; this is the test
// for a usable face rectangle.
bool positive(const QRectF &r)
{
    return r.width() > 0 && r.height() > 0;
}

// Relative comparison of two values by a factor, as Qt's fuzzy comparisons do.
bool differ(double a, double b, double factor)
{
    // Example with factor 100: 10 and 10.2 give 0.2 * 100 = 20 > 10, so they differ. Two zeros
    // never differ, while 0 and any non-zero value always do.
    return std::abs(a - b) * factor > std::min(std::abs(a), std::abs(b));
}

} // namespace

// Replaces the runner for all documents, since faceMeshRunner holds a single static; an empty
// runner restores the default engines.
void BvxImage::setFaceMeshRunner(FaceMeshRunner runner)
{
    faceMeshRunner() = std::move(runner);
}

// Accepts only the modes doFaceCalc handles. A changed mode clears both face rectangles, so a
// rectangle found in the old mode is not reused.
bool BvxImage::setFaceMode(int mode)
{
    if (mode < 0 || mode > 2) {
        qWarning() << "Face mode refused:" << mode;
        return false;
    }
    if (mode != m_faceMode) {
        m_faceMode = mode;
        m_faceRect = QRectF(0, 0, 0, 0);
        m_faceRectFD = QRectF(0, 0, 0, 0);
    }
    return true;
}

// Crop type 3 reads the rectangle kept in m_faceRectFD; every other type reads m_faceRect.
QRectF BvxImage::faceRectFor(int headCropType) const
{
    return headCropType == 3 ? m_faceRectFD : m_faceRect;
}

// Marks the mesh as computed before detecting, so doFaceCalc does not repeat a failed run until
// resetFacemeshDetection clears the flag.
void BvxImage::runFacemesh()
{
    m_faceRect = QRectF(0, 0, 0, 0);
    m_faceRectFD = QRectF(0, 0, 0, 0);
    m_topHeadGap = 0;
    m_facemeshComputed = true;

    int width = 0, height = 0, stride = 0, alpha = 0, bgr = 0;
    // Without the platform's full buffer, the low-resolution original is converted to 8-bit RGB.
    // converted must outlive the engine call, because pixels then points into its bits.
    unsigned char *pixels = m_platform->getOriginalFullBuffer8(&width, &height, &stride, &alpha, &bgr, false);
    QImage converted;
    if (!pixels) {
        const QImage original = image(OriginalLowRes);
        if (!original.isNull()) {
            converted = original.convertToFormat(QImage::Format_RGB888);
            pixels = converted.bits();
            width = converted.width();
            height = converted.height();
            stride = converted.bytesPerLine();
            alpha = 0;
            bgr = 0;
        }
    }

    if (pixels) {
        std::vector<std::vector<float>> faces;
        // If the engine fails, the landmark list, face count and valid flag keep their previous
        // values, and those are handed to the platform again below.
        if (runFaceMeshEngines(pixels, width, height, stride, alpha, bgr, &faces)) {
            // Faces with any other landmark count are skipped, so the flat list always holds whole
            // faces: count times kFacemeshLandmarks times 3 floats.
            const size_t perFace = size_t(kFacemeshLandmarks) * 3;
            std::vector<float> landmarks;
            int count = 0;
            for (const std::vector<float> &f : faces) {
                if (f.size() != perFace)
                    continue;
                landmarks.insert(landmarks.end(), f.begin(), f.end());
                ++count;
            }
            m_facemeshLandmarks = std::move(landmarks);
            m_facemeshFaceCount = count;
            m_facemeshValid = true;
        }
    }
    // Runs whether or not detection succeeded, so the platform receives the current landmarks and
    // the reset gap either way.
    handFacemeshToPlatform();
    m_platform->setTopHeadGap(m_topHeadGap);
}

void BvxImage::handFacemeshToPlatform()
{
    // An empty list goes as nullptr. The count passed is landmarks per face, not floats.
    m_platform->setDetectionFacemesh(m_facemeshFaceCount,
                                     m_facemeshLandmarks.empty() ? nullptr : m_facemeshLandmarks.data(),
                                     kFacemeshLandmarks);
}

// Refreshes m_faceRect for the current mode and returns whether it has positive width and height;
// an unknown mode returns false without touching it.
bool BvxImage::doFaceCalc()
{
    switch (m_faceMode) {
    case 2:
        // Mode 2 runs the mesh only once until resetFacemeshDetection, and it needs a platform to
        // read pixels from.
        if (m_platform && !m_facemeshComputed)
            runFacemesh();
        break;
    case 1: {
        // Mode 1 takes the first face of the faces model as given. With no model or no faces, the
        // rectangle stays empty.
        m_faceRect = QRectF(0, 0, 0, 0);
        if (m_sfbFacesModel) {
            const QList<SFBFace> faces = m_sfbFacesModel->faces();
            if (!faces.isEmpty()) {
                const BVX_FACE &f = faces.first().face;
                m_faceRect = QRectF(f.x, f.y, f.w, f.h);
            }
        }
        break;
    }
    case 0:
        m_faceRect = getLargestFDFaceRect();
        break;
    default:
        return false;
    }
    return positive(m_faceRect);
}

QRectF BvxImage::getLargestFDFaceRect()
{
    if (!m_platform)
        return QRectF(0, 0, 0, 0);
    BVX_FACE_FD *faces = nullptr;
    int count = 0;
    // A non-zero return, an empty list or a null array each give the empty rectangle.
    if (m_platform->getFaceListFD(&faces, &count) != 0 || count <= 0 || !faces)
        return QRectF(0, 0, 0, 0);
    const BVX_FACE_FD *largest = nullptr;
    // Keeps the first face with the greatest positive width. Faces whose width is not positive are
    // never chosen, so a list of only such faces gives the empty rectangle.
    for (int i = 0; i < count; ++i) {
        if (faces[i].face().width > 0 && (!largest || faces[i].face().width > largest->face().width))
            largest = &faces[i];
    }
    if (!largest)
        return QRectF(0, 0, 0, 0);
    const BVXFaceRect f = largest->face();
    const BVXFaceRect l = largest->leftEye();
    const BVXFaceRect r = largest->rightEye();
    QRectF rect(f.x, f.y, f.width, f.height);
    // Eye positions are the centres of the eye rectangles; for example, a 20 by 20 eye rect at
    // (100, 90) gives (110, 100).
    const QPointF left(l.x + l.width / 2.0, l.y + l.height / 2.0);
    const QPointF right(r.x + r.width / 2.0, r.y + r.height / 2.0);
    // The full-resolution size bounds the clamp, so the rectangle is in full-resolution pixels.
    recalcFaceRectFromEyePos(&rect, left, right, m_sizeFullRes.width(), m_sizeFullRes.height());
    return rect;
}

void BvxImage::recalcFaceRectFromEyePos(QRectF *rect, QPointF leftEye, QPointF rightEye, int width,
                                        int height)
{
    if (!rect)
        return;
    const double f = m_faceMode == 2 ? 2.9456 : 2.63;
    const double centreY = rect->y() + rect->height() / 2;
    // Rebuilds the rectangle only when both eyes lie inside it and above its vertical centre, with
    // the left eye left of the right one. Otherwise the detector's rectangle is only clamped.
    if (rect->contains(leftEye) && rect->contains(rightEye) && leftEye.y() < centreY &&
        rightEye.y() < centreY && leftEye.x() < rightEye.x()) {
        // Builds a square whose side is f times the eye distance e, centred on the eye midpoint
        // horizontally and e/2 below it vertically. Eyes at (100, 100) and (140, 100) give e = 40
        // and a square centred at (120, 120).
        const QPointF m = (leftEye + rightEye) / 2;
        const double e = std::hypot(rightEye.x() - leftEye.x(), rightEye.y() - leftEye.y());
        const double side = f * e;
        *rect = QRectF(m.x() - side / 2, m.y() + e / 2 - side / 2, side, side);
    }
    // Clamping trims the part that sticks out rather than moving the rectangle, so the rectangle
    // shrinks: x = -10 with width 100 becomes x = 0 with width 90. The later checks cut the right
    // and bottom edges at width and height.
    if (rect->x() < 0) {
        rect->setWidth(rect->width() + rect->x());
        rect->moveLeft(0);
    }
    if (rect->x() + rect->width() > width)
        rect->setWidth(width - rect->x());
    if (rect->y() < 0) {
        rect->setHeight(rect->height() + rect->y());
        rect->moveTop(0);
    }
    if (rect->y() + rect->height() > height)
        rect->setHeight(height - rect->y());
}

// Recomputes the face for the current mode first, then picks the rectangle for the crop type; an
// empty result means no usable face.
QRectF BvxImage::getPrimaryFaceRect(QHeadCropProperties p)
{
    doFaceCalc();
    return faceRectFor(p.type);
}

// shrink_to_fit frees the landmark storage, so any pointer returned earlier by getFacemesh is
// invalid after this call. The next mode-2 doFaceCalc reruns detection.
void BvxImage::resetFacemeshDetection()
{
    m_facemeshComputed = false;
    m_facemeshValid = false;
    m_facemeshLandmarks.clear();
    m_facemeshLandmarks.shrink_to_fit();
    m_facemeshFaceCount = 0;
}

// Either out pointer may be null. The array holds faces times landmarks times 3 floats and lives
// in m_facemeshLandmarks, so it stays valid only until the next detection or reset.
float *BvxImage::getFacemesh(int *facemeshFacesCount, int *landmarksPerFace)
{
    if (facemeshFacesCount)
        *facemeshFacesCount = m_facemeshFaceCount;
    if (landmarksPerFace)
        *landmarksPerFace = kFacemeshLandmarks;
    return m_facemeshLandmarks.empty() ? nullptr : m_facemeshLandmarks.data();
}

// Both ratio parts and the full-resolution size must be positive, since the head-crop arithmetic
// and getDefaultRegion divide by them.
bool BvxImage::headCropPossible(const QHeadCropProperties &p) const
{
    return p.widthRatio > 0 && p.heightRatio > 0 && m_sizeFullRes.width() > 0 && m_sizeFullRes.height() > 0;
}

// Adjusts headSize and the offsets in place so the crop lies inside the image. Returns unchanged
// when there is no face, no possible crop, or a head size that is not positive (NaN included).
void BvxImage::fitHeadCropProperties(QHeadCropProperties *p)
{
    if (!p)
        return;
    doFaceCalc();
    const QRectF f = faceRectFor(p->type);
    const double imageW = m_sizeFullRes.width();
    const double imageH = m_sizeFullRes.height();
    if (!positive(f) || !headCropPossible(*p) || !(p->headSize > 0))
        return;

    // a is the crop's width over its height. The crop centre is the face centre moved by offX
    // percent of the crop width and offY percent of the crop height.
    const double a = double(p->widthRatio) / p->heightRatio;
    double s = p->headSize;
    double cx = f.x() + f.width() / 2 + a * f.width() * s * p->offX / 100;
    double cy = f.y() + f.height() / 2 + f.height() * s * p->offY / 100;

    // fh and fw compare the scaled face width (fw also times a) with the image height and width.
    // Above 1, the head size shrinks to fit, and the centre on the tighter axis moves to the image
    // centre. Example: face 200 by 200 at (100, 100), image 1000 by 800, ratio 4:5 and headSize 5
    // give fh = 1.25 and fw = 0.8, so headSize becomes 4 and cy = 400.
    const double fh = s * f.width() / imageH;
    const double fw = s * f.width() * a / imageW;
    if (fh > 1 || fw > 1) {
        s /= std::max(fh, fw);
        p->headSize = s;
        if (fh > fw)
            cy = imageH / 2;
        else
            cx = imageW / 2;
    }

    // Each axis is then pushed back inside the image. Continuing the example: hw = 320 and hh =
    // 400; cx = 200 would start the crop at -120, so cx becomes 320, while cy stays 400.
    const double hw = a * f.width() * s / 2;
    const double hh = f.height() * s / 2;
    if (cy - hh < 0)
        cy = hh;
    else if (cy + hh > imageH)
        cy = imageH - hh;
    if (cx - hw < 0)
        cx = hw;
    else if (cx + hw > imageW)
        cx = imageW - hw;

    // Offsets are written back in the same percent units: offX = 120 * 100 / 640 = 18.75 and offY
    // = 200 * 100 / 800 = 25.
    p->offX = (cx - (f.x() + f.width() / 2)) * 100 / (a * f.width() * s);
    p->offY = (cy - (f.y() + f.height() / 2)) * 100 / (f.height() * s);
}

// Builds new crop settings with head crop on and every other field at its default. The properties
// are fitted only when the type's face rectangle is positive, then pushed through setCropSettings.
void BvxImage::setHeadCropSettings(QHeadCropProperties cp)
{
    CropSettings crop;
    crop.useAHC = true;
    doFaceCalc();
    if (positive(faceRectFor(cp.type))) {
        fitHeadCropProperties(&cp);
        doFaceCalc();
    }
    crop.headCropProperties = cp;
    setCropSettings(crop, Push);
}

// Turns a crop rectangle given in image fractions into a head size and offsets, then fits them.
// Example: image 1000 by 800, face 200 by 200 at (100, 100), ratio 4:5, crop height 0.5 centred at
// x 0.5. This gives headSize = 0.5 * 800 / 200 = 2, ch = 400, cw = 320 by integer division, and
// offX = (500 - 200) * 100 / 320 = 93.75.
void BvxImage::updateHeadCropPropertiesForCropRect(QHeadCropProperties *hcp, QRectF cropRect)
{
    if (!hcp)
        return;
    doFaceCalc();
    const QRectF f = faceRectFor(hcp->type);
    const double imageW = m_sizeFullRes.width();
    const double imageH = m_sizeFullRes.height();
    if (!positive(f) || !headCropPossible(*hcp))
        return;
    // The face height is truncated to whole pixels, so a face under one pixel high leaves the
    // properties unchanged.
    const int faceH = int(f.height());
    if (faceH == 0)
        return;
    const double headSize = cropRect.height() * imageH / faceH;
    const int ch = int(std::floor(headSize * faceH));
    const int cw = hcp->widthRatio * ch / hcp->heightRatio;
    if (!(headSize > 0) || ch <= 0 || cw <= 0)
        return;

    hcp->headSize = headSize;
    hcp->offX = ((cropRect.x() + cropRect.width() / 2) * imageW - (f.x() + f.width() / 2)) * 100 / cw;
    hcp->offY = ((cropRect.y() + cropRect.height() / 2) * imageH - (f.y() + f.height() / 2)) * 100 / ch;
    fitHeadCropProperties(hcp);

    // targetHeadTopGap takes the gap read after the recalculation when either the earlier gap or
    // the stored target differs from it by more than 1 percent of the smaller magnitude.
    const double g1 = m_topHeadGap;
    doFaceCalc();
    const double g2 = m_topHeadGap;
    if (differ(g1, g2, 100) || differ(hcp->targetHeadTopGap, g2, 100))
        hcp->targetHeadTopGap = g2;
}

QRectF BvxImage::getDefaultRegion(QHeadCropProperties p)
{
    if (!headCropPossible(p))
        return QRectF();
    const double imageW = m_sizeFullRes.width();
    const double imageH = m_sizeFullRes.height();
    const QSizeF size = QSizeF(p.widthRatio, p.heightRatio).scaled(imageW, imageH, Qt::KeepAspectRatio);
    const double x = (imageW - size.width()) / 2;
    const double y = (imageH - size.height()) / 2;
    return QRectF(x / imageW, y / imageH, size.width() / imageW, size.height() / imageH);
}

QRectF BvxImage::getHeadCropRect(QHeadCropProperties p, bool)
{
    Q_UNUSED(p);
    doFaceCalc();
    return QRectF(0, 0, 1, 1);
}

// --- Detection ---

void BvxImage::setDetector(BVXDetector *detector, bool needsPostprocessBGinDetector)
{
    // Takes ownership of detector and deletes the previous one; passing the current pointer again
    // keeps it alive. Clearing m_uberExposureTaken lets the next updateParamsFromDetector rewrite
    // the strength record's base.
    QMutexLocker lock(&m_mutex);
    if (detector != m_detector) {
        delete m_detector;
        m_detector = detector;
    }
    m_uberExposureTaken = false;
    m_needsPostprocessBGinDetector = needsPostprocessBGinDetector;
}

bool BvxImage::getDetectorBG(unsigned *rgb)
{
    QMutexLocker lock(&m_mutex);
    // Returns false until the detector has finished background detection; rgb may be null to only
    // test for that.
    if (!m_detector || !m_detector->bDoneBGDetection)
        return false;
    if (rgb)
        *rgb = m_detector->rgbBG;
    return true;
}

int BvxImage::exposureStrength()
{
    // Layer 0 of the preset supplies the strength; without that layer the result is 0.
    const BVXParams *layer = m_state->preset->params(0);
    if (!layer)
        return 0;
    int result = layer->strength;
    // The detector's auto-exposure replaces the layer strength only when the layer enables it and
    // the detector has finished it.
    if (layer->ASSOn && m_detector && m_detector->bAutoExposureDone)
        result = m_detector->iAutoexposure;
    // A zero result falls back to the finishing exposure only when the application name contains
    // the given word and both finishing flags are on.
    if (result == 0 && QCoreApplication::applicationName().contains(QLatin1String("Tessarine")))
        result = layer->bFinishExposure && layer->bGroupFinishing ? layer->iFinishExposure : 0;
    return result;
}

void BvxImage::updateParamsFromDetector()
{
    const int value = exposureStrength();
    // A preset installed as it stands belongs to its group, the manager and older states as well:
    // the state writes into its own copy.
    if (m_state->presetShared) {
        const QSharedPointer<Preset> shared = m_state->preset;
        QSharedPointer<Preset> own(new Preset);
        own->copyValues(shared);
        own->setBasePreset(shared->basePreset());
        own->setWorkflowPreset(shared->workflowPreset());
        own->setDevelopPreset(shared->developPreset());
        m_state->preset = own;
        m_state->presetShared = false;
    }
    // Only layer 0 gets the new strength; a preset without that layer is left as it is.
    if (BVXParams *layer = m_state->preset->params(0))
        layer->strength = value;
    // The strength record's base takes the value once per detector, because setDetector clears the
    // flag; later calls change only the preset.
    if (!m_uberExposureTaken) {
        m_state->uber->base.strength = value;
        m_uberExposureTaken = true;
    }
}

QString BvxImage::clipartDetectorSpecimen()
{
    // Returns empty without a detector. Otherwise it gives the version followed by each detector
    // value with 6 significant digits, comma-separated; version 3 with values 0.5 and 1.25 gives
    // 3,0.5,1.25.
    if (!m_detector)
        return QString();
    QStringList parts;
    parts.reserve(91);
    parts << QString::number(m_detector->CartoonVersion);
    for (float v : m_detector->CartoonDetectors)
        parts << QString::number(double(v), 'g', 6);
    return parts.join(QLatin1Char(','));
}

void BvxImage::storeDetectedClass(const BVXAIDetection &detection)
{
    // Callers hold m_mutex. A missing detector is replaced by the platform's default, so the
    // dark-skin flag and scene label always have a detector to go to.
    m_detectedClass.sceneClass = detection.sceneClass;
    m_detectedClass.skinTone = detection.skinTone;
    m_detectedClass.valid = detection.valid;
    m_detectedClass.darkSkin = detection.darkSkin;
    if (!m_detector)
        m_detector = QBVXPlatform::defaultDetector();
    m_detector->isDarkSkin = detection.darkSkin != 0;
    m_detector->sceneLabel = detection.sceneClass;
}

QBVXAIDetection BvxImage::detectedClass()
{
    // The lock is released while the platform classifies, so other locked calls wait only for the
    // store and the final copy. Without a platform, an invalid class is returned as it is.
    bool valid;
    {
        QMutexLocker lock(&m_mutex);
        // Only a valid flag of exactly 1 counts as detected.
        valid = m_detectedClass.valid == 1;
    }
    if (!valid && m_platform) {
        const BVXAIDetection detection = m_platform->detectClass();
        QMutexLocker lock(&m_mutex);
        storeDetectedClass(detection);
    }
    QMutexLocker lock(&m_mutex);
    return m_detectedClass;
}

void BvxImage::setDetectedClass(BVXAIDetection detectedClass)
{
    QMutexLocker lock(&m_mutex);
    storeDetectedClass(detectedClass);
}

void BvxImage::setDetectedAicolorParams(BVXParams bvxParams)
{
    QMutexLocker lock(&m_mutex);
    // Marks the AI colour result valid; only the red and blue deltas are kept.
    m_detectedClass.aiColorValid = 1;
    m_detectedClass.redDelta = bvxParams.dp2_iDeltaR;
    m_detectedClass.blueDelta = bvxParams.dp2_iDeltaB;
}

bool BvxImage::fillWithDetectedAicolorParams(BVXParams *bvxParams)
{
    QMutexLocker lock(&m_mutex);
    if (!bvxParams || !m_detectedClass.aiColorValid)
        return false;
    // The cache is filled on the first successful call only, so deltas set later through
    // setDetectedAicolorParams do not reach the parameters while m_aiColorCacheSet stays true.
    if (!m_aiColorCacheSet) {
        m_aiColorCache[0] = m_detectedClass.redDelta;
        m_aiColorCache[1] = 0;
        m_aiColorCache[2] = m_detectedClass.blueDelta;
        m_aiColorCacheSet = true;
    }
    // Overwrites the colour block with neutral values apart from the cached red and blue deltas:
    // density, green, contrast and saturation are set to 0 and gamma to 1.
    bvxParams->dp2_bEnable = true;
    bvxParams->dp2_iDensity = 0;
    bvxParams->dp2_iDeltaR = m_aiColorCache[0];
    bvxParams->dp2_iDeltaG = 0;
    bvxParams->dp2_iDeltaB = m_aiColorCache[2];
    bvxParams->dp2_fGamma = 1.0f;
    bvxParams->dp2_iContrast = 0;
    bvxParams->dp2_iSaturation = 0;
    return true;
}
