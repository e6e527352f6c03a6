#pragma once

// Flips and rotations of an image turned into Qt transforms.

#include <QTransform>

#include "params/bvxrecords.h"
#include "vorelle_export.h"

class CropSettings;

class VORELLE_EXPORT TransformModel
{
public:
    TransformModel();
    explicit TransformModel(const CropSettings &settings);

    // Mirror as the user sees the rotated image: under a rotation strictly between 0 and 180
    // degrees a horizontal flip is a vertical flip of the unrotated image and vice versa.
    void flipH();
    void flipV();
    // Adds `degrees`, wrapped once each way into (-360, 360).
    void rotate(float degrees);
    void setAngle45(float degrees) { m_angle45 = degrees; }

    // Flips first, then the rotation (with the fine rotation when asked).
    QTransform getTransformation(bool withAngle45) const;
    QTransform getRotationMatrix(bool withAngle45) const;
    // Flips and rotation in the engine's record; the other fields are the default crop's.
    BVXCropSettings getBVXCropSettings() const;

    bool isFlipH() const { return m_flipH; }
    bool isFlipV() const { return m_flipV; }
    float rotationAngle() const { return m_rotation; }
    float rotationAngle45() const { return m_angle45; }

private:
    bool m_flipH = false;
    bool m_flipV = false;
    float m_rotation = 0;
    float m_angle45 = 0;
    QTransform m_flipHMatrix;
    QTransform m_flipVMatrix;
};
