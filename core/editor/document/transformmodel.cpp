/*
 * Turns crop settings into flip flags, a coarse rotation and a fine angle, and composes them into
 * a QTransform, flips first. Flips are recorded relative to the current rotation.
 */
#include "editor/document/transformmodel.h"

#include "editor/document/cropsettings.h"
#include "params/bvxdefaults.h"

TransformModel::TransformModel()
    : m_flipHMatrix(QTransform::fromScale(-1, 1)), m_flipVMatrix(QTransform::fromScale(1, -1))
{
}

TransformModel::TransformModel(const CropSettings &settings) : TransformModel()
{
    // The rotation is still 0 here, so each flip sets its own flag.
    if (settings.flipX)
        flipH();
    if (settings.flipY)
        flipV();
    rotate(float(settings.rotation));
    m_angle45 = float(settings.angle45);
}

void TransformModel::flipH()
{
    // Example: at rotation 90 a horizontal flip toggles m_flipV. At 0, 180, 270 or any negative
    // rotation it toggles m_flipH.
    if (m_rotation > 0 && m_rotation < 180)
        m_flipV = !m_flipV;
    else
        m_flipH = !m_flipH;
}

void TransformModel::flipV()
{
    if (m_rotation > 0 && m_rotation < 180)
        m_flipH = !m_flipH;
    else
        m_flipV = !m_flipV;
}

void TransformModel::rotate(float degrees)
{
    // One wrap each way: 300 + 90 = 390 becomes 30, and -300 - 90 = -390 becomes -30.
    float r = m_rotation + degrees;
    if (r >= 360)
        r -= 360;
    if (r <= -360)
        r += 360;
    m_rotation = r;
}

QTransform TransformModel::getTransformation(bool withAngle45) const
{
    QTransform t;
    // QTransform multiplies so that the left factor applies first, so the flips act before the
    // rotation.
    if (m_flipH)
        t = t * m_flipHMatrix;
    if (m_flipV)
        t = t * m_flipVMatrix;
    return t * getRotationMatrix(withAngle45);
}

QTransform TransformModel::getRotationMatrix(bool withAngle45) const
{
    const float a = m_rotation + (withAngle45 ? m_angle45 : 0.0f);
    return QTransform().rotate(double(a));
}

BVXCropSettings TransformModel::getBVXCropSettings() const
{
    BVXCropSettings s = BVX::defaultCrop();
    s.bFlipX = m_flipH;
    s.bFlipY = m_flipV;
    // Only the coarse rotation goes to the engine; the fine angle is left out.
    s.crop_alpha = m_rotation;
    return s;
}
