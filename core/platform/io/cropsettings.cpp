/*
 * Holds an image's crop as flips, a rotation angle, a fine angle, and a centre and size in units
 * of the image, and converts it to and from the engine record BVXCropSettings. Reading a record
 * mirrors the centre on each flipped axis and may add a half turn; writing copies the fields as
 * they stand. getNumber90Rotations writes the normalised angle back, so every method that calls it
 * changes the object. The rectangle methods turn unit values into pixel rectangles, swapping width
 * and height on odd quarter turns.
 */
#include "cropsettings.h"

#include "params/bvxdefaults.h"
#include "platform/support/angles.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

// The matrices carry no translation, so a mapped size can come out negative, which is why
// getCropSettingsForEXIFOrientation takes absolute values.
QTransform exifOrientationTransform(int orientation)
{
    switch (orientation) {
    case 2:
        return QTransform(-1, 0, 0, 1, 0, 0);
    case 3:
        return QTransform(-1, 0, 0, -1, 0, 0);
    case 4:
        return QTransform(1, 0, 0, -1, 0, 0);
    case 5:
        return QTransform(0, 1, 1, 0, 0, 0);
    case 6:
        return QTransform(0, 1, -1, 0, 0, 0);
    case 7:
        return QTransform(0, -1, -1, 0, 0, 0);
    case 8:
        return QTransform(0, -1, 1, 0, 0, 0);
    default:
        return QTransform();
    }
}

namespace {

int quarterTurns(double a)
{
    return int(normalisedAngle(a) / 90.0);
}

} // namespace

PlatformCropSettings::PlatformCropSettings() = default;

void PlatformCropSettings::toDefault()
{
    *this = PlatformCropSettings();
}

PlatformCropSettings PlatformCropSettings::initWithBVXCropSettings(const BVXCropSettings *r)
{
    PlatformCropSettings s;
    if (!r)
        return s;
    s.m_bFlipX = r->bFlipX;
    s.m_bFlipY = r->bFlipY;
    s.m_crop_alpha = r->crop_alpha;
    s.m_angle45 = r->angle45;
    s.m_crop_center_x = r->crop_center_x;
    s.m_crop_center_y = r->crop_center_y;
    s.m_crop_w = r->crop_w;
    s.m_crop_h = r->crop_h;
    // getNumber90Rotations normalises the angle first. With an odd turn and exactly one flip the
    // angle moves half a turn: 90 becomes 270, and 270 becomes 450, wrapped to 90.
    if (s.getNumber90Rotations() % 2 == 1 && s.bFlipX() != s.bFlipY()) {
        s.m_crop_alpha += 180;
        if (s.m_crop_alpha > 360)
            s.m_crop_alpha -= 360;
    }
    // A flipped axis mirrors the centre, so a crop_center_x of 0.3 becomes 0.7.
    if (s.bFlipX())
        s.m_crop_center_x = 1 - s.m_crop_center_x;
    if (s.bFlipY())
        s.m_crop_center_y = 1 - s.m_crop_center_y;
    return s;
}

PlatformCropSettings PlatformCropSettings::initWithCropSettings(const PlatformCropSettings *other)
{
    return other ? *other : PlatformCropSettings();
}

void PlatformCropSettings::fillBVXCropSettings(BVXCropSettings *r) const
{
    if (!r)
        return;
    r->bFlipX = bFlipX();
    r->bFlipY = bFlipY();
    r->crop_alpha = m_crop_alpha;
    r->angle45 = m_angle45;
    r->crop_center_x = m_crop_center_x;
    r->crop_center_y = m_crop_center_y;
    r->crop_w = m_crop_w;
    r->crop_h = m_crop_h;
}

// This is not const because it stores the normalised angle. Whole quarter turns are counted by
// truncation.
int PlatformCropSettings::getNumber90Rotations()
{
    m_crop_alpha = float(normalisedAngle(m_crop_alpha));
    return int(m_crop_alpha / 90.0f);
}

bool PlatformCropSettings::isFullCrop() const
{
    return m_crop_center_x == 0.5f && m_crop_center_y == 0.5f && m_crop_w == 1.0f && m_crop_h == 1.0f;
}

bool PlatformCropSettings::needCropRotate()
{
    // The expression short-circuits: when the crop is not full, the angle is left unnormalised.
    return !isFullCrop() || getNumber90Rotations() > 0 || bFlipX() || bFlipY() || m_angle45 != 0;
}

QRectF PlatformCropSettings::getRectInImageSize(double w, double h) const
{
    // The y origin is at the bottom. With cy 0.3, ch 0.2 and h 100, the top is 100 * (1 - 0.3 -
    // 0.1) = 60, where getCropRectInImageSize gives 20.
    return QRectF(w * (m_crop_center_x - m_crop_w / 2.0), h * (1 - m_crop_center_y - m_crop_h / 2.0),
                  w * m_crop_w, h * m_crop_h);
}

QRectF PlatformCropSettings::getCropRectInImageSize(double w, double h) const
{
    return QRectF(w * (m_crop_center_x - m_crop_w / 2.0), h * (m_crop_center_y - m_crop_h / 2.0),
                  w * m_crop_w, h * m_crop_h);
}

QPointF PlatformCropSettings::flipRotateAroundUnitCenter(QPointF p) const
{
    // The point turns about the unit centre, then each flipped axis mirrors about 0.5. With alpha
    // 90 and no flips, (1, 0.5) goes to (0.5, 1).
    const double r = double(m_crop_alpha) * std::acos(-1.0) / 180.0;
    const double dx = p.x() - 0.5, dy = p.y() - 0.5;
    double x = dx * std::cos(r) - dy * std::sin(r);
    double y = dx * std::sin(r) + dy * std::cos(r);
    if (bFlipX())
        x = -x;
    if (bFlipY())
        y = -y;
    return QPointF(x + 0.5, y + 0.5);
}

QRectF PlatformCropSettings::getRectInRotatedImageRect(double w, double h)
{
    const QPointF c = flipRotateAroundUnitCenter(QPointF(m_crop_center_x, m_crop_center_y));
    const bool odd = getNumber90Rotations() % 2 == 1;
    // On odd turns the crop's sides trade places: crop_w 0.5 and crop_h 0.25 give a box 0.25 * w
    // across and 0.5 * h high.
    const double hs = odd ? m_crop_h : m_crop_w, vs = odd ? m_crop_w : m_crop_h;
    return QRectF(w * (c.x() - hs / 2), h * (c.y() - vs / 2), w * hs, h * vs);
}

QSizeF PlatformCropSettings::getCropRotateSizeForImageSize(double w, double h)
{
    // With w 400, h 300, crop_w 0.5, crop_h 1 and angle 90, the result is 300 by 200.
    if (getNumber90Rotations() % 2 == 1)
        return QSizeF(h * m_crop_h, w * m_crop_w);
    return QSizeF(w * m_crop_w, h * m_crop_h);
}

QRectF PlatformCropSettings::getRectRotatedAround(QRectF rect, QPointF p)
{
    const int turns = getNumber90Rotations();
    // Each quarter turn maps (x, y) to (px + y - py, py + px - x), and the new top comes from the
    // old right edge. About (0, 0), the rect (0, 0, 10, 20) becomes (0, -10, 20, 10).
    for (int i = 0; i < turns; ++i) {
        rect = QRectF(p.x() - p.y() + rect.y(), p.x() + p.y() - rect.x() - rect.width(), rect.height(),
                      rect.width());
    }
    return rect;
}

QRectF PlatformCropSettings::getRectRotatedBackAround(QRectF rect, QPointF p)
{
    const int turns = getNumber90Rotations();
    for (int i = 0; i < turns; ++i) {
        // This is the inverse step, so (0, -10, 20, 10) about (0, 0) returns to (0, 0, 10, 20).
        rect = QRectF(p.x() + p.y() - rect.y() - rect.height(), p.y() - p.x() + rect.x(), rect.height(),
                      rect.width());
    }
    return rect;
}

std::unique_ptr<PlatformCropSettings>
PlatformCropSettings::getCropSettingsForEXIFOrientation(int orientation, const PlatformCropSettings *crop,
                                                        double width, double height)
{
    if (!crop)
        return nullptr;
    auto out = std::make_unique<PlatformCropSettings>(*crop);
    // An orientation outside 2..8, or a size that is not positive (NaN included), gives an
    // unchanged copy.
    if (orientation < 2 || orientation > 8 || !(width > 0) || !(height > 0))
        return out;
    // The transform from the stored image to the displayed one (linear part only).
    const QTransform t = exifOrientationTransform(orientation);
    const QPointF shown = t.map(QPointF(width, height));
    // For orientation 6, a 400 by 300 stored image maps to (-300, 400), so it is shown 300 wide
    // and 400 high.
    const double dw = std::fabs(shown.x()), dh = std::fabs(shown.y());
    const QRectF rect = crop->getCropRectInImageSize(dw, dh);
    // Centre and size in displayed pixels, relative to the displayed centre, back to the stored image.
    const QTransform back = t.inverted();
    // The centre is taken relative to the displayed centre so that the translation-free inverse
    // can carry it back. It is then shifted by the stored half size, so a full crop keeps centre
    // 0.5 and size 1.
    const QPointF centre = back.map(QPointF(rect.center().x() - dw / 2, rect.center().y() - dh / 2));
    const QPointF size = back.map(QPointF(rect.width(), rect.height()));
    out->m_crop_center_x = float((centre.x() + width / 2) / width);
    out->m_crop_center_y = float((centre.y() + height / 2) / height);
    out->m_crop_w = float(std::fabs(size.x()) / width);
    out->m_crop_h = float(std::fabs(size.y()) / height);
    // Mirroring orientations swap exactly 90 and 270; other angles are kept.
    if (orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7) {
        if (out->m_crop_alpha == 90)
            out->m_crop_alpha = 270;
        else if (out->m_crop_alpha == 270)
            out->m_crop_alpha = 90;
    }
    return out;
}

// --- Matrix2d

Matrix2d::Matrix2d(int w, int h) : width(w), height(h) {}

void Matrix2d::flip(bool horizontal)
{
    // A horizontal flip negates the column that multiplies x; a vertical flip negates the column
    // for y.
    if (horizontal) {
        m00 = -m00;
        m10 = -m10;
    } else {
        m01 = -m01;
        m11 = -m11;
    }
}

void Matrix2d::rotate(double degrees)
{
    // Left-multiplies by the rotation of the normalised angle, with sine and cosine rounded to
    // float.
    const double r = std::acos(-1.0) * normalisedAngle(degrees) / 180.0;
    const float s = float(std::sin(r)), c = float(std::cos(r));
    const float n00 = c * m00 - s * m10, n01 = c * m01 - s * m11;
    const float n10 = s * m00 + c * m10, n11 = s * m01 + c * m11;
    m00 = n00, m01 = n01, m10 = n10, m11 = n11;
}

void Matrix2d::translate(double x, double y)
{
    tx += float(x);
    ty += float(y);
}

QPointF Matrix2d::flipRotatePoint(QPointF center, QPointF point) const
{
    const double dx = point.x() - center.x(), dy = point.y() - center.y();
    const double x = center.x() + m00 * dx + m01 * dy;
    const double y = center.y() + m10 * dx + m11 * dy;
    return QPointF(std::clamp(x, 0.0, double(width)), std::clamp(y, 0.0, double(height)));
}

QPointF Matrix2d::transformPoint(QPointF p) const
{
    // Reads the columns as rows (x uses m00 and m10, unlike flipRotatePoint) and adds the
    // translation without clamping.
    return QPointF(m00 * p.x() + m10 * p.y() + tx, m01 * p.x() + m11 * p.y() + ty);
}

// --- Plain functions over the engine record.

void CropSettings_Init(BVXCropSettings *r)
{
    if (!r)
        return;
    *r = BVX::defaultCrop();
}

QRect CropSettings_GetBoundingRect(const BVXCropSettings *r, int width, int height)
{
    // The matrix stays the identity, so each corner is only clamped, giving the crop box clipped
    // to the image: a crop_w of 0.6 at centre 0.5 of width 100 gives x 20 and width 60. r must not
    // be null.
    const Matrix2d m(width, height);
    const double cx = double(r->crop_center_x) * width, cy = double(r->crop_center_y) * height;
    const double hw = double(r->crop_w) * width / 2, hh = double(r->crop_h) * height / 2;
    const QPointF centre(cx, cy);
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    const QPointF corners[4] = {
        {cx - hw, cy - hh}, {cx + hw, cy - hh}, {cx - hw, cy + hh}, {cx + hw, cy + hh}};
    for (int i = 0; i < 4; ++i) {
        const QPointF p = m.flipRotatePoint(centre, corners[i]);
        if (i == 0 || p.x() < minX)
            minX = p.x();
        if (i == 0 || p.y() < minY)
            minY = p.y();
        if (i == 0 || p.x() > maxX)
            maxX = p.x();
        if (i == 0 || p.y() > maxY)
            maxY = p.y();
    }
    // A NaN from the record passes through std::clamp, so it ends here as the whole image.
    if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY))
        return QRect(0, 0, width, height);
    return QRect(int(minX), int(minY), int(maxX - minX), int(maxY - minY));
}

int CropSettings_GetNumberOf90Rotations(const BVXCropSettings *r)
{
    // The 2e9 bound keeps the cast to int in range. Fractional degrees are cut off, so 179.9
    // counts as 179.
    if (!r || !std::isfinite(r->crop_alpha) || std::fabs(r->crop_alpha) > 2.0e9f)
        return 0;
    return quarterTurns(double(int(r->crop_alpha)));
}
