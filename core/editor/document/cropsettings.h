#pragma once

// The editor's crop of an image: flips, rotation, normalised crop rectangle and the automatic
// head-crop settings, with its "crop" XML element and its engine form.

#include <QRectF>

#include "params/bvxrecords.h"
#include "vorelle_export.h"

class QXmlStreamReader;
class QXmlStreamWriter;

struct VORELLE_EXPORT QHeadCropProperties
{
    double headSize = 3.0; // head crop size as a multiple of the face size
    double offX = 0;       // horizontal offset, per cent of the crop size
    double offY = 0;       // vertical offset, per cent of the crop size
    int widthRatio = 4;    // aspect ratio, width part
    int heightRatio = 5;   // aspect ratio, height part
    double targetHeadTopGap = 0;
    int type = 0; // which face rectangle the head crop follows
    bool cropIsSet = false;
    int uiAR = 12; // aspect-ratio choice of the crop tool
    double uiCustomArW = 1.0;
    double uiCustomArH = 1.0;

    // Writes one "head_crop_properties" element.
    void toXml(QXmlStreamWriter &writer) const;
    // Reads the children of a "head_crop_properties" element, starting from the defaults; the
    // reader stands on its start tag and is left on its end tag.
    static QHeadCropProperties fromXml(QXmlStreamReader &reader);
};

class VORELLE_EXPORT CropSettings
{
public:
    bool flipX = false;
    bool flipY = false;
    double rotation = 0;         // degrees
    double angle45 = 0;          // fine rotation in degrees
    QRectF cropRect{0, 0, 1, 1}; // normalised to the rotated image
    bool useAHC = false;         // automatic head crop
    QHeadCropProperties headCropProperties;

    CropSettings() = default;

    // The engine's crop record: the crop rectangle rotated back onto the unrotated image,
    // clipped to it. A rectangle wholly outside gives size 0 x 0 at centre (0, 0).
    BVXCropSettings toBVXSettings() const;

    // Writes one complete "crop" element.
    void toXml(QXmlStreamWriter &writer) const;
    // Reads the children of a "crop" element; the reader stands on its start tag and is left on
    // its end tag. Missing, non-finite or (for the aspect ratio) non-positive values keep their
    // defaults.
    static CropSettings fromXml(QXmlStreamReader &reader);

    // True when every number is finite.
    bool isFinite() const;

    bool operator==(const CropSettings &other) const;
    bool operator!=(const CropSettings &other) const { return !(*this == other); }
};
