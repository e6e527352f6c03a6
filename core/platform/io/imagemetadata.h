#pragma once

// Shooting data and metadata of image files, read and written through exiv2 (for HEIC files the
// EXIF block that libheif hands out is decoded by exiv2).

#include <QString>
#include <QStringList>

struct ImageMetadata
{
    bool hasOrientation = false;
    int orientation = 1;
    bool hasIso = false;
    int iso = 0; // the first ISO speed rating
    bool hasFlash = false;
    int flash = 0;
    QString lensModel;
    bool hasFNumber = false, hasApertureValue = false, hasExposureTime = false, hasShutterSpeedValue = false;
    double fNumber = 0, apertureValue = 0, exposureTime = 0, shutterSpeedValue = 0;
    double focalLength = 0;
    double exposureBias = 0;
    QString make, model, software;
    bool hasResolution = false;
    double xResolution = 0, yResolution = 0;
    int resolutionUnit = 0;
    QString dateTime, dateTimeOriginal, dateTimeDigitized;
    QStringList xmpPaths; // every XMP tag as "prefix:Name", nested items included

    // FNumber, else 2^(ApertureValue / 2), else 0.
    double aperture() const;
    // ExposureTime, else 2^(-ShutterSpeedValue), else 0.
    double shutterTime() const;
    // "Make Model" when either exists, else empty.
    QString cameraModel() const;
    // The ISO for processing: at most 3200, or -1 when the file has none.
    int batchIso() const;
    // A Flash value is present and its bit 0 (fired) is clear.
    bool flashNotFired() const { return hasFlash && !(flash & 1); }
    // The XMP data holds a tag outside the namespaces that the written EXIF and TIFF data
    // already carry ("exif:", "tiff:", "photoshop:" and "xmp:CreatorTool").
    bool needsXmpMerge() const;
};

// What the written file's metadata says beside the source's.
struct OutputMetadata
{
    QString software;            // written as the TIFF Software entry
    bool fixOrientation = false; // orientation 1 (else the source's orientation is kept)
    double dpiX = 72, dpiY = 72;
    int width = 0, height = 0;
    bool sRGB = true;   // EXIF colour space 1, else 65535 (uncalibrated)
    bool merge = false; // XMP merged (nine paths dropped), EXIF dictionary cut to the six kept keys
};

namespace ImageMetadataIO {

// The shooting data of a file; all fields unset, with *error set, when its metadata cannot be read.
ImageMetadata read(const QString &path, QString *error = nullptr);

// Writes the source's EXIF, IPTC and (in merge mode) XMP data with the given changes into an
// encoded JPEG, TIFF or PNG file, keeping that file's image structure and ICC profile. False with
// *error set when the target cannot be rewritten. A source without readable metadata gives the
// target only the changes.
bool write(const QString &target, const QString &source, const OutputMetadata &out, QString *error);

// The XMP paths dropped before a merge and the EXIF keys kept in merge mode.
const QStringList &xmpPathsRemovedBeforeMerge();
const QStringList &exifKeysKeptOnMerge();

} // namespace ImageMetadataIO
