#pragma once

// Image file decoding and encoding: JPEG through libjpeg-turbo (with an error manager that returns,
// so a damaged file never ends the process), PNG through libpng or Qt, TIFF through libtiff,
// HEIC through libheif, BMP and GIF through Qt. Embedded ICC profiles are carried along and
// converted to sRGB with lcms2.

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QString>

#include <cstddef>

namespace ImageCodecs {

// Pixel memory for a whole image, released with std::free. Large buffers are asked to be backed
// by huge pages: filling tens of megabytes page by page costs more than decoding them on machines
// where each page fault is expensive.
unsigned char *allocPixels(size_t size);

enum class FileKind { Unknown, Jpeg, Png, Tiff, Bmp, Gif, Heic };

// The kind of an image file found by its first bytes (never by its name).
FileKind kindOfFile(const QString &path);
FileKind kindOfData(const QByteArray &head);
// The type identifier of a kind ("public.jpeg", "public.png", "public.tiff", ...).
QString typeIdentifier(FileKind kind);

struct Decoded
{
    QImage image;       // RGB888, RGBA8888 or RGBA64; null when the file could not be decoded
    QByteArray icc;     // the embedded ICC profile, empty when none
    FileKind kind = FileKind::Unknown;
    bool hasAlpha = false;
    bool byJpegTurbo = false; // decoded by the three-component libjpeg-turbo path
    int components = 0;       // colour components stored in the file (1 grey, 3 RGB, 4 CMYK)
};

// Decodes a three-component JPEG with libjpeg-turbo into RGBA8888 (opaque); null for another number of
// components (the caller falls back to decodeFile) and for a damaged or truncated file.
QImage decodeJpegTurbo(const QString &path, QByteArray *icc, int *components);
QImage decodeJpegTurbo(const QByteArray &data, QByteArray *icc, int *components);

// Decodes any supported file: JPEG with three components through libjpeg-turbo, other JPEGs
// (greyscale, CMYK) through Qt, PNG, TIFF, HEIC, BMP and GIF.
Decoded decodeFile(const QString &path);

// The decoded image as 8-bit RGBA in sRGB: greyscale, CMYK and indexed sources are expanded, an
// embedded RGB profile other than sRGB is converted with lcms2. Null for a null image.
QImage toSRGBA8(const Decoded &decoded);

// The colour space of an ICC profile; sRGB when the profile is missing or not an RGB profile.
QColorSpace colorSpaceOfIcc(const QByteArray &icc);
// An ICC profile for a colour space (lcms2's sRGB for sRGB and for invalid spaces).
QByteArray iccOfColorSpace(const QColorSpace &space);
// Whether an ICC profile describes an RGB space (false for empty data, grey, CMYK or Lab).
bool iccIsRgb(const QByteArray &icc);

// Converts an RGBA8888, RGBX8888, RGB888 or RGBA64 image from sRGB into the given profile in
// place. False (image unchanged) when the profile cannot be used.
bool convertFromSRGB(QImage &image, const QByteArray &destinationIcc);

// Encoders. Each writes a complete file at path and returns false (with *error set) when the
// image or the file cannot be written; partial files are the caller's to remove.
bool writeJpeg(const QImage &image, const QString &path, int quality, const QByteArray &icc, QString *error);
QByteArray encodeJpeg(const QImage &image, int quality, const QByteArray &icc, QString *error);
bool writePng(const QImage &image, const QString &path, const QByteArray &icc, QString *error);
// 8-bit images are LZW-compressed; 16-bit samples are written as they are. The alpha channel is
// kept when keepAlpha is set. Resolution is written in pixels per inch when dpi > 0.
bool writeTiff(const QImage &image, const QString &path, bool keepAlpha, const QByteArray &icc, double dpiX,
               double dpiY, QString *error);
bool writeBmp(const QImage &image, const QString &path, QString *error);

} // namespace ImageCodecs
