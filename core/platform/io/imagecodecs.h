#pragma once

// Image file decoding and encoding: JPEG through libjpeg-turbo (with an error manager that returns,
// so a damaged file never ends the process), PNG through libpng or Qt, TIFF through libtiff,
// HEIC through libheif, BMP and GIF through Qt. Embedded ICC profiles are carried along and
// converted to sRGB with lcms2.
//
// Failures: a function that makes something returns it null (a null image, a null Decoded::image)
// and one that only succeeds or fails returns false; either sets *error to the reason when error
// is not null. The callers log failures.

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace ImageCodecs {

// The largest picture a decoder accepts, in pixels, as its header declares it (width x height):
// 200 megapixels. Larger pictures are refused before any pixel memory is taken, so a small file
// that declares a huge size cannot make a load or a thumbnail take gigabytes.
constexpr int64_t kMaxImagePixels = 200'000'000;
// The most scans a JPEG may have. Every scan of a progressive JPEG walks all blocks of the
// picture, so a file of many tiny scans would take minutes; more than this is refused.
constexpr int kMaxJpegScans = 1000;

// Whether a declared size is within kMaxImagePixels (false for sides below 1). With an error
// text set when not.
bool withinPixelLimit(int64_t width, int64_t height, QString *error = nullptr);

// Pixel memory for a whole image, released with std::free. Large buffers are asked to be backed
// by huge pages: filling tens of megabytes page by page costs more than decoding them on machines
// where each page fault is expensive.
unsigned char *allocPixels(size_t size);

enum class FileKind
{
    Unknown,
    Jpeg,
    Png,
    Tiff,
    Bmp,
    Gif,
    Heic
};

// The kind of an image file found by its first bytes (never by its name).
FileKind kindOfFile(const QString &path);
FileKind kindOfData(const QByteArray &head);
// The type identifier of a kind ("public.jpeg", "public.png", "public.tiff", ...).
QString typeIdentifier(FileKind kind);

struct Decoded
{
    QImage image;   // RGB888, RGBA8888 or RGBA64; null when the file could not be decoded
    QByteArray icc; // the embedded ICC profile, empty when none
    FileKind kind = FileKind::Unknown;
    bool hasAlpha = false;
    bool byJpegTurbo = false; // decoded by the three-component libjpeg-turbo path
    int components = 0;       // colour components stored in the file (1 grey, 3 RGB, 4 CMYK)
};

// Decodes a three-component JPEG with libjpeg-turbo into RGBA8888 (opaque); null for another number of
// components (the caller falls back to decodeFile; *error not set) and for a damaged or truncated
// file (*error set).
QImage decodeJpegTurbo(const QString &path, QByteArray *icc, int *components, QString *error = nullptr);
QImage decodeJpegTurbo(const QByteArray &data, QByteArray *icc, int *components, QString *error = nullptr);

// A JPEG (three components or grey) decoded in libjpeg's DCT at 1/2, 1/4 or 1/8 of its size: the
// coarsest whose sides stay at least twice those of a thumbnail of longer side maxDim (whose
// shorter side is at least maxDim / 2). RGB888, not re-oriented; null for other files, for CMYK,
// when no reduction fits, and for damaged or refused files (*error set).
QImage decodeJpegReduced(const QByteArray &data, int maxDim, QByteArray *icc, QString *error = nullptr);

// The picture of a file decoded for a thumbnail of longer side maxDim at a reduced size, without
// holding the whole picture: JPEGs through decodeJpegReduced; non-interlaced PNGs and stripped,
// top-left TIFFs row by row, averaged in boxes of the largest whole factor that keeps the sides
// at least twice those of the thumbnail. A null image with an empty error when the file is not
// decoded reduced here (other kinds or layouts, or no reduction fits: the caller decodes it
// whole); a null image with *error set when the file is refused (not a regular file, above the
// pixel limit, too many scans, damaged).
Decoded decodeReduced(const QString &path, int maxDim, QString *error = nullptr);
// The picture of decodeReduced as 8-bit RGBA in sRGB (toSRGBA8), not yet re-oriented. Null with
// *error left empty when the file is not decoded reduced here; null with *error set when it is
// refused.
QImage decodeReducedSRGBA8(const QString &path, int maxDim, QString *error);

// Decodes any supported file: JPEG with three components through libjpeg-turbo, other JPEGs
// (greyscale, CMYK) through Qt, PNG, TIFF, HEIC, BMP and GIF. A null image when the file cannot
// be decoded, with *error set when the reason is known.
Decoded decodeFile(const QString &path, QString *error = nullptr);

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
