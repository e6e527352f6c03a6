/*
 * Holds an image's preview and full-resolution sizes, its normalised crop rectangle and three
 * transforms, and keeps the pixel crop rectangles of both sizes in step with them. applyCrop
 * builds the transforms from crop settings through TransformModel. Any change of transform, sizes
 * or crop recomputes what depends on it and emits requestTransformChange or requestCropChange. The
 * base transform holds flips and coarse rotation only, while m_transform also holds the fine
 * rotation.
 */
#include "editor/document/imagemodel.h"

#include <QtMath>

#include "editor/document/cropsettings.h"
#include "editor/document/transformmodel.h"

ImageModel::ImageModel(QObject *parent) : QObject(parent) {}

void ImageModel::applyCrop(const CropSettings &settings)
{
    // The fine angle and base transform must be stored before setTransform, because setTransform
    // already places the crop with them.
    const TransformModel model(settings);
    m_angle45 = model.rotationAngle45();
    m_baseTransform = model.getTransformation(false);
    setTransform(model.getTransformation(true));
    m_cropRect = settings.cropRect;
    // Needed again because setTransform placed the old crop rectangle, or returned early on an
    // unchanged transform.
    calcCroppedSizes();
    emit requestCropChange();
}

void ImageModel::calcViewTransform()
{
    // Bounding box of the transformed image. QTransform applies the left factor first, so the
    // translation moves that box to the origin: rotate(90) maps 400 x 300 to x in [-300, 0], and a
    // shift of 300 brings it back.
    const QRectF m = m_transform.mapRect(QRectF(0, 0, m_fullRes.width(), m_fullRes.height()));
    m_viewTransform = m_transform * QTransform::fromTranslate(-m.x(), -m.y());
}

QRectF ImageModel::placeCrop(QSize size) const
{
    // Crop centre and size in pixels of the image's box under flips and coarse rotation: cropRect
    // (0.25, 0.25, 0.5, 0.5) on a 400 x 300 box gives centre (200, 150), size 200 x 150, rectangle
    // (100, 75, 200, 150).
    const QRectF b = m_baseTransform.mapRect(QRectF(0, 0, size.width(), size.height()));
    const double bw = b.width();
    const double bh = b.height();
    double cx = bw * (m_cropRect.x() + m_cropRect.width() * 0.5);
    double cy = bh * (m_cropRect.y() + m_cropRect.height() * 0.5);
    // With a fine angle, the box is turned about the crop centre, and the centre is moved by the
    // turned box's top-left, so it is measured from the fine-rotated image's origin; the rectangle
    // itself stays unrotated.
    if (qAbs(m_angle45) > 0.00001f) {
        QTransform r;
        r.translate(cx, cy);
        r.rotate(double(m_angle45));
        r.translate(-cx, -cy);
        const QRectF p = r.mapRect(QRectF(0, 0, bw, bh));
        cx -= p.x();
        cy -= p.y();
    }
    const double w = bw * m_cropRect.width();
    const double h = bh * m_cropRect.height();
    return QRectF(cx - w * 0.5, cy - h * 0.5, w, h);
}

void ImageModel::calcCroppedSizes()
{
    // QSize defaults to -1 x -1, so the pixel rectangles keep their old values until setSize gives
    // both sizes.
    if (m_fullRes.width() < 1 || m_fullRes.height() < 1 || m_lowRes.width() < 1 || m_lowRes.height() < 1)
        return;
    // A zero-width or zero-height rectangle (the initial 0 x 0) means no crop, and the whole image
    // under the base transform is used, without the fine angle.
    if (hasCrop()) {
        m_cropRectFullRes = placeCrop(m_fullRes);
        m_cropRectLowRes = placeCrop(m_lowRes);
        return;
    }
    const QRect full = m_baseTransform.mapRect(QRect(QPoint(0, 0), m_fullRes));
    const QRect low = m_baseTransform.mapRect(QRect(QPoint(0, 0), m_lowRes));
    m_cropRectFullRes = QRectF(0, 0, full.width(), full.height());
    m_cropRectLowRes = QRectF(0, 0, low.width(), low.height());
}

void ImageModel::setCrop(QRectF cropRect)
{
    // No equality check here, so every call recomputes and emits.
    m_cropRect = cropRect;
    calcCroppedSizes();
    emit requestCropChange();
}

void ImageModel::setTransform(QTransform transform)
{
    // An unchanged transform emits nothing and places no crop.
    if (transform == m_transform)
        return;
    m_transform = transform;
    calcViewTransform();
    emit requestTransformChange();
    calcCroppedSizes();
    emit requestCropChange();
}

void ImageModel::setSize(QSize lowRes, QSize fullRes)
{
    if (lowRes == m_lowRes && fullRes == m_fullRes)
        return;
    m_lowRes = lowRes;
    m_fullRes = fullRes;
    calcViewTransform();
    emit requestTransformChange();
    calcCroppedSizes();
    emit requestCropChange();
}
