/*
 * Produces test images in several encodings from one known pattern, and reads or edits their
 * metadata. pattern() defines the expected pixels, and the writers encode it through libjpeg,
 * libtiff or libheif so a test can decode the file and compare pixels with near(). editMetadata,
 * exifOf, xmpOf and exifText work through exiv2 on files that already exist. exifBlock turns EXIF
 * data into the byte block that writeHeic embeds.
 */
#pragma once

// Image files made for the tests: JPEG, PNG, TIFF, BMP and HEIC encodings of a known pattern, with
// EXIF and XMP data written through exiv2.

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>

#include <exiv2/exiv2.hpp>
#include <jpeglib.h>
#include <libheif/heif.h>
#include <tiffio.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace fixtures {

// A smooth pattern whose pixels survive lossy coding within a few levels.
inline QImage pattern(int w, int h, bool alpha = false)
{
    // Red runs 40 to 200 across and blue 200 to 50 down, with green fixed at 90 and, when
    // requested, alpha 128 to 255 across. max(1, w - 1) avoids dividing by zero for one-pixel
    // images and lets the last column reach the end value; w = 5, x = 4 gives red 40 + 640 / 4 =
    // 200.
    QImage img(w, h, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelColor(x, y,
                              QColor(40 + 160 * x / std::max(1, w - 1), 90,
                                     200 - 150 * y / std::max(1, h - 1),
                                     alpha ? 128 + 127 * x / std::max(1, w - 1) : 255));
    return img;
}

inline bool near(QColor a, QColor b, int tolerance)
{
    // Alpha is not compared.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    // An unreadable file yields an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only when the open succeeds and every byte is written.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A JPEG written with libjpeg directly: 1 (grey), 3 (RGB) or 4 (CMYK, Adobe-inverted) components.
inline bool writeJpegComponents(const QString &path, int w, int h, int components, const QByteArray &icc = {})
{
    FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // libjpeg's standard error handler exits the process on a fatal error, so such failures never
    // come back as false.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = components;
    // Any count other than 1 or 4 is declared as RGB input.
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    // Stores CMYK data as YCCK rather than the plain CMYK that jpeg_set_defaults picks for CMYK
    // input.
    if (components == 4)
        jpeg_set_colorspace(&c, JCS_YCCK);
    jpeg_start_compress(&c, TRUE);
    // libjpeg accepts extra markers only after jpeg_start_compress and before the first scanline,
    // which is why the profile is written here.
    if (!icc.isEmpty())
        jpeg_write_icc_profile(&c, reinterpret_cast<const JOCTET *>(icc.constData()), unsigned(icc.size()));
    const QImage src = pattern(w, h);
    std::vector<JSAMPLE> row(size_t(w) * size_t(components));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QColor px = src.pixelColor(x, y);
            if (components == 1) {
                // Grey samples are Qt's weighted qGray of the pattern colour.
                row[size_t(x)] = JSAMPLE(qGray(px.rgb()));
            } else if (components == 3) {
                row[size_t(x) * 3] = JSAMPLE(px.red());
                row[size_t(x) * 3 + 1] = JSAMPLE(px.green());
                row[size_t(x) * 3 + 2] = JSAMPLE(px.blue());
            } else {
                // Inverted CMYK as Adobe applications store it: C = R, M = G, Y = B, K = 255 (no ink).
                row[size_t(x) * 4] = JSAMPLE(px.red());
                row[size_t(x) * 4 + 1] = JSAMPLE(px.green());
                row[size_t(x) * 4 + 2] = JSAMPLE(px.blue());
                row[size_t(x) * 4 + 3] = 255;
            }
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
    return true;
}

// A 16-bit RGB TIFF, LZW-compressed, of the pattern scaled to 16 bits (v * 257).
inline bool writeTiff16(const QString &path, int w, int h)
{
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(16));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
    const QImage src = pattern(w, h);
    std::vector<uint16_t> row(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QColor px = src.pixelColor(x, y);
            // Multiplying by 257 maps 0 to 0 and 255 to 65535 exactly; 200 becomes 51400.
            row[size_t(x) * 3] = uint16_t(px.red() * 257);
            row[size_t(x) * 3 + 1] = uint16_t(px.green() * 257);
            row[size_t(x) * 3 + 2] = uint16_t(px.blue() * 257);
        }
        TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    }
    TIFFClose(tif);
    return true;
}

// An HEIC of the pattern (libheif's HEVC encoder), with an EXIF block when one is given.
inline QString writeHeic(const QString &path, int w, int h, const QByteArray &exifTiff = {})
{
    // Returns an empty string on success, otherwise a message, so callers can tell a missing HEVC
    // encoder from other failures by its fixed text.
    heif_context *ctx = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    heif_error e = heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder);
    if (e.code != heif_error_Ok) {
        heif_context_free(ctx);
        return QStringLiteral("no HEVC encoder");
    }
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_image *image = nullptr;
    heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    // A single interleaved RGB plane with 8 bits per channel.
    heif_image_add_plane(image, heif_channel_interleaved, w, h, 8);
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const QImage src = pattern(w, h);
    for (int y = 0; y < h; ++y)
        std::memcpy(plane + size_t(y) * size_t(stride), src.constScanLine(y), size_t(w) * 3);
    heif_image_handle *handle = nullptr;
    e = heif_context_encode_image(ctx, image, encoder, nullptr, &handle);
    QString error;
    if (e.code != heif_error_Ok)
        error = QString::fromLatin1(e.message);
    // EXIF is attached only after a successful encode, since it needs the image handle.
    if (error.isEmpty() && !exifTiff.isEmpty())
        heif_context_add_exif_metadata(ctx, handle, exifTiff.constData(), exifTiff.size());
    if (error.isEmpty()) {
        e = heif_context_write_to_file(ctx, QFile::encodeName(path).constData());
        if (e.code != heif_error_Ok)
            error = QString::fromLatin1(e.message);
    }
    // The handle, image, encoder and context are released on every path after the encoder was
    // obtained.
    if (handle)
        heif_image_handle_release(handle);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(ctx);
    return error;
}

// Adds metadata to an existing file with exiv2.
inline void editMetadata(const QString &path,
                         const std::function<void(Exiv2::ExifData &, Exiv2::XmpData &)> &edit)
{
    // Reads the existing EXIF and XMP, lets edit change copies of them, and writes both back, so a
    // callback that touches only one still rewrites the other unchanged.
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    Exiv2::XmpData xmp = image->xmpData();
    edit(exif, xmp);
    image->setExifData(exif);
    image->setXmpData(xmp);
    image->writeMetadata();
}

inline Exiv2::ExifData exifOf(const QString &path)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    return image->exifData();
}

inline Exiv2::XmpData xmpOf(const QString &path)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    return image->xmpData();
}

// The EXIF data as a TIFF block (for HEIC).
inline QByteArray exifBlock(const Exiv2::ExifData &exif)
{
    Exiv2::Blob blob;
    // Little-endian TIFF-structured EXIF, the form writeHeic passes to libheif.
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    return QByteArray(reinterpret_cast<const char *>(blob.data()), int(blob.size()));
}

inline std::string exifText(const Exiv2::ExifData &exif, const char *key)
{
    // key uses exiv2's dotted form such as "Exif.Image.Orientation"; an absent key gives an empty
    // string.
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() ? std::string() : it->toString();
}

} // namespace fixtures
