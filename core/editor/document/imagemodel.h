#pragma once

// An image's preview and full-resolution sizes, its crop rectangle and the transforms a view
// needs to draw the cropped, rotated image.

#include "vorelle_export.h"

#include <QObject>
#include <QRectF>
#include <QSize>
#include <QTransform>

class CropSettings;

class VORELLE_EXPORT ImageModel : public QObject
{
    Q_OBJECT

public:
    explicit ImageModel(QObject *parent = nullptr);

    QRectF cropRectFullRes() const { return m_cropRectFullRes; }
    QRectF cropRectLowRes() const { return m_cropRectLowRes; }
    QTransform viewTransform() const { return m_viewTransform; }
    QTransform transform() const { return m_transform; }
    QRectF cropRect() const { return m_cropRect; }
    QSize lowRes() const { return m_lowRes; }
    QSize fullRes() const { return m_fullRes; }
    float angle45() const { return m_angle45; }
    bool hasCrop() const { return m_cropRect.width() > 0 && m_cropRect.height() > 0; }

    void applyCrop(const CropSettings &settings);
    void calcViewTransform();
    // Places the crop rectangle in preview and full-resolution pixels of the transformed image;
    // nothing happens until both sizes are known.
    void calcCroppedSizes();

public slots:
    void setCrop(QRectF cropRect);
    void setTransform(QTransform transform);
    void setSize(QSize lowRes, QSize fullRes);

signals:
    void requestCropChange();
    void requestTransformChange();

private:
    QRectF placeCrop(QSize size) const;

    float m_angle45 = 0;
    QTransform m_baseTransform;
    QTransform m_transform;
    QTransform m_viewTransform;
    QRectF m_cropRect{0, 0, 0, 0};
    QRectF m_cropRectLowRes{0, 0, 0, 0};
    QRectF m_cropRectFullRes{0, 0, 0, 0};
    QSize m_lowRes;
    QSize m_fullRes;
};
