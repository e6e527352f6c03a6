#pragma once

// The image holder's crop settings (flips, rotation in quarter turns plus a fine angle, crop
// centre and size in units of the image), their conversions to and from the engine record, the
// rectangle arithmetic of cropped output, and the small 2 x 2 transform used for bounding boxes.
// What a crop means to batch output is described with BVXCropSettings (params/bvxrecords.h).

#include "params/bvxrecords.h"
#include "vorelle_export.h"

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <memory>

// The linear transform that shows a stored image of EXIF orientation 2..8 upright (identity for
// any other value): 2 mirrors left-right, 3 turns half round, 4 mirrors top-bottom, 5 transposes,
// 6 turns a quarter clockwise, 7 transverses, 8 turns a quarter anticlockwise.
VORELLE_EXPORT QTransform exifOrientationTransform(int orientation);

class VORELLE_EXPORT PlatformCropSettings
{
public:
    PlatformCropSettings(); // the defaults
    static PlatformCropSettings initWithBVXCropSettings(const BVXCropSettings *record);
    static PlatformCropSettings initWithCropSettings(const PlatformCropSettings *other);

    void toDefault();
    void fillBVXCropSettings(BVXCropSettings *record) const;

    bool bFlipX() const { return m_bFlipX & 1; }
    void setBFlipX(bool v) { m_bFlipX = v; }
    bool bFlipY() const { return m_bFlipY & 1; }
    void setBFlipY(bool v) { m_bFlipY = v; }
    float crop_alpha() const { return m_crop_alpha; }
    void setCrop_alpha(float v) { m_crop_alpha = v; }
    float angle45() const { return m_angle45; }
    void setAngle45(float v) { m_angle45 = v; }
    float crop_center_x() const { return m_crop_center_x; }
    void setCrop_center_x(float v) { m_crop_center_x = v; }
    float crop_center_y() const { return m_crop_center_y; }
    void setCrop_center_y(float v) { m_crop_center_y = v; }
    float crop_w() const { return m_crop_w; }
    void setCrop_w(float v) { m_crop_w = v; }
    float crop_h() const { return m_crop_h; }
    void setCrop_h(float v) { m_crop_h = v; }

    // Quarter turns of crop_alpha (0..4, 360 giving 4); the angle is stored back normalised.
    // An angle that is not finite counts as 0.
    int getNumber90Rotations();
    bool isFullCrop() const;
    bool needCropRotate();

    QRectF getRectInImageSize(double width, double height) const;     // origin bottom left
    QRectF getCropRectInImageSize(double width, double height) const; // origin top left
    QPointF flipRotateAroundUnitCenter(QPointF point) const;
    QRectF getRectInRotatedImageRect(double width, double height);
    QSizeF getCropRotateSizeForImageSize(double width, double height);
    QRectF getRectRotatedAround(QRectF rect, QPointF point);
    QRectF getRectRotatedBackAround(QRectF rect, QPointF point);

    // The crop on the stored image of an image shown with an EXIF orientation (1..8); null
    // without crop settings.
    static std::unique_ptr<PlatformCropSettings>
    getCropSettingsForEXIFOrientation(int orientation, const PlatformCropSettings *crop, double width,
                                      double height);

private:
    bool m_bFlipX = false;
    bool m_bFlipY = false;
    float m_crop_alpha = 0;
    float m_angle45 = 0;
    float m_crop_center_x = 0.5f;
    float m_crop_center_y = 0.5f;
    float m_crop_w = 1;
    float m_crop_h = 1;
};

class VORELLE_EXPORT Matrix2d
{
public:
    Matrix2d(int width, int height);

    void flip(bool horizontal);
    void rotate(double degrees);
    void translate(double x, double y);
    // point turned about center, clamped to 0..width and 0..height
    QPointF flipRotatePoint(QPointF center, QPointF point) const;
    QPointF transformPoint(QPointF point) const;

    float m00 = 1, m01 = 0, m10 = 0, m11 = 1;
    float tx = 0, ty = 0;
    int width = 0, height = 0;
};

VORELLE_EXPORT void CropSettings_Init(BVXCropSettings *record);
VORELLE_EXPORT QRect CropSettings_GetBoundingRect(const BVXCropSettings *record, int width, int height);
VORELLE_EXPORT int CropSettings_GetNumberOf90Rotations(const BVXCropSettings *record);
