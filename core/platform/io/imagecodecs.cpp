#include "platform/io/imagecodecs.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csetjmp>
#include <climits>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>

namespace ImageCodecs {

unsigned char *allocPixels(size_t size)
{
    constexpr size_t kHuge = size_t(2) << 20;
    if (size < 4 * kHuge)
        return static_cast<unsigned char *>(std::malloc(size));
    void *p = nullptr;
    if (posix_memalign(&p, kHuge, size) != 0)
        return nullptr;
    madvise(p, size, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    // The pages are made (zeroed) in one call rather than fault by fault under the writer;
    // kernels without it refuse the call and the pages come on first touch as before.
    madvise(p, size, MADV_POPULATE_WRITE);
#endif
    return static_cast<unsigned char *>(p);
}

namespace {

Q_LOGGING_CATEGORY(lcCodecs, "vorelle.imaging.codecs")

// ---- libjpeg-turbo with an error manager that returns through longjmp -------------------------

struct JpegError
{
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpegErrorExit(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<JpegError *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

// Warnings are ignored except the premature end of the data: a truncated file is an error, not a
// grey lower half.
void jpegEmitMessage(j_common_ptr cinfo, int level)
{
    if (level == -1 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        jpegErrorExit(cinfo);
}

void jpegSilent(j_common_ptr) {}

void installJpegError(JpegError &err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegErrorExit;
    err.pub.emit_message = jpegEmitMessage;
    err.pub.output_message = jpegSilent;
    err.message[0] = 0;
}

// Plain state of one decompression; nothing in it needs a destructor, so a longjmp out of the
// library leaves nothing behind but what is freed explicitly.
struct JpegDecodeState
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    unsigned char *pixels = nullptr;
    JOCTET *icc = nullptr;
    unsigned int iccLength = 0;
    int components = 0;
    size_t rowBytes = 0;
};

// 0: decoded into state.pixels; 1: not three components; -1: error.
int runJpegDecode(JpegDecodeState &s, const unsigned char *data, unsigned long size)
{
    s.cinfo.err = &s.err.pub;
    installJpegError(s.err);
    if (setjmp(s.err.jump)) {
        jpeg_destroy_decompress(&s.cinfo);
        std::free(s.pixels);
        s.pixels = nullptr;
        std::free(s.icc);
        s.icc = nullptr;
        return -1;
    }
    jpeg_create_decompress(&s.cinfo);
    jpeg_mem_src(&s.cinfo, data, size);
    for (int m = 0; m < 16; ++m)
        jpeg_save_markers(&s.cinfo, JPEG_APP0 + m, 0xFFFF);
    jpeg_read_header(&s.cinfo, TRUE);
    s.components = s.cinfo.num_components;
    if (s.cinfo.num_components != 3 || s.cinfo.jpeg_color_space == JCS_GRAYSCALE ||
        s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&s.cinfo);
        return 1;
    }
    if (!jpeg_read_icc_profile(&s.cinfo, &s.icc, &s.iccLength)) {
        s.icc = nullptr;
        s.iccLength = 0;
    }
    // Straight into the working layout, RGBA with opaque alpha: no RGB -> RGBA pass afterwards.
    s.cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&s.cinfo);
    const size_t w = s.cinfo.output_width, h = s.cinfo.output_height;
    s.rowBytes = w * 4;
    if (w == 0 || h == 0 || s.cinfo.output_components != 4 || w > size_t(INT_MAX) / 4 ||
        h > size_t(INT_MAX) / s.rowBytes) {
        jpeg_destroy_decompress(&s.cinfo);
        std::free(s.icc);
        s.icc = nullptr;
        return -1;
    }
    s.pixels = allocPixels(s.rowBytes * h);
    if (!s.pixels) {
        jpeg_destroy_decompress(&s.cinfo);
        std::free(s.icc);
        s.icc = nullptr;
        return -1;
    }
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        JSAMPROW row = s.pixels + size_t(s.cinfo.output_scanline) * s.rowBytes;
        jpeg_read_scanlines(&s.cinfo, &row, 1);
    }
    jpeg_finish_decompress(&s.cinfo);
    jpeg_destroy_decompress(&s.cinfo);
    return 0;
}

// ---- libtiff messages go to the log, never to standard error --------------------------------------

int tiffMessage(TIFF *, void *, const char *module, const char *fmt, va_list ap)
{
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, fmt, ap);
    qCDebug(lcCodecs, "libtiff %s: %s", module ? module : "", buffer);
    return 1;
}

TIFF *openTiff(const QString &path, const char *mode)
{
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffMessage, nullptr);
    TIFF *tif = TIFFOpenExt(QFile::encodeName(path).constData(), mode, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

Decoded decodeTiff(const QString &path)
{
    Decoded d;
    d.kind = FileKind::Tiff;
    TIFF *tif = openTiff(path, "r");
    if (!tif)
        return d;
    uint32_t w = 0, h = 0;
    uint16_t spp = 0, extraCount = 0;
    uint16_t *extra = nullptr;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0)
        d.hasAlpha = true;
    d.components = spp - extraCount;
    uint32_t iccCount = 0;
    void *iccData = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccCount, &iccData) && iccData && iccCount > 0)
        d.icc = QByteArray(static_cast<const char *>(iccData), int(iccCount));
    if (w == 0 || h == 0 || w > uint32_t(INT_MAX / 4) || size_t(w) * 4 * h > size_t(INT_MAX)) {
        TIFFClose(tif);
        return d;
    }
    QImage image(int(w), int(h), QImage::Format_RGBA8888);
    if (image.isNull() ||
        !TIFFReadRGBAImageOriented(tif, w, h, reinterpret_cast<uint32_t *>(image.bits()), ORIENTATION_TOPLEFT, 0)) {
        TIFFClose(tif);
        return d;
    }
    TIFFClose(tif);
    // The raster holds R, G, B, A bytes in memory order on little-endian machines.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "TIFF raster byte order");
    d.image = d.hasAlpha ? image : image.convertToFormat(QImage::Format_RGB888);
    return d;
}

Decoded decodeHeic(const QString &path)
{
    Decoded d;
    d.kind = FileKind::Heic;
    heif_context *ctx = heif_context_alloc();
    heif_image_handle *handle = nullptr;
    heif_image *img = nullptr;
    if (heif_context_read_from_file(ctx, QFile::encodeName(path).constData(), nullptr).code == heif_error_Ok &&
        heif_context_get_primary_image_handle(ctx, &handle).code == heif_error_Ok) {
        d.hasAlpha = heif_image_handle_has_alpha_channel(handle);
        d.components = 3;
        const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
        if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
            const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
            if (size > 0 && size < size_t(INT_MAX)) {
                QByteArray icc(int(size), Qt::Uninitialized);
                if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok)
                    d.icc = icc;
            }
        }
        if (heif_decode_image(handle, &img, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code ==
            heif_error_Ok) {
            int stride = 0;
            const uint8_t *plane = heif_image_get_plane_readonly(img, heif_channel_interleaved, &stride);
            const int w = heif_image_get_width(img, heif_channel_interleaved);
            const int h = heif_image_get_height(img, heif_channel_interleaved);
            if (plane && w > 0 && h > 0) {
                QImage image(w, h, QImage::Format_RGBA8888);
                if (!image.isNull()) {
                    for (int y = 0; y < h; ++y)
                        std::memcpy(image.scanLine(y), plane + size_t(y) * size_t(stride), size_t(w) * 4);
                    d.image = d.hasAlpha ? image : image.convertToFormat(QImage::Format_RGB888);
                }
            }
            heif_image_release(img);
        }
    }
    if (handle)
        heif_image_handle_release(handle);
    heif_context_free(ctx);
    return d;
}

Decoded decodeWithQt(const QByteArray &data, FileKind kind)
{
    Decoded d;
    d.kind = kind;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull())
        return d;
    d.hasAlpha = image.hasAlphaChannel();
    d.components = image.isGrayscale() ? 1 : 3;
    if (image.colorSpace().isValid())
        d.icc = image.colorSpace().iccProfile();
    // Qt attaches an unusable profile (CMYK, grey) as an invalid colour space; keep the bytes of
    // an embedded profile only when they describe RGB.
    image.setColorSpace(QColorSpace());
    d.image = image;
    return d;
}

} // namespace

FileKind kindOfData(const QByteArray &head)
{
    const auto *b = reinterpret_cast<const unsigned char *>(head.constData());
    const int n = head.size();
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return FileKind::Jpeg;
    if (n >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0)
        return FileKind::Png;
    if (n >= 4 && (std::memcmp(b, "II*\0", 4) == 0 || std::memcmp(b, "MM\0*", 4) == 0 ||
                   std::memcmp(b, "II+\0", 4) == 0 || std::memcmp(b, "MM\0+", 4) == 0))
        return FileKind::Tiff;
    if (n >= 2 && b[0] == 'B' && b[1] == 'M')
        return FileKind::Bmp;
    if (n >= 6 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0))
        return FileKind::Gif;
    if (n >= 12 && std::memcmp(b + 4, "ftyp", 4) == 0) {
        const QByteArray brand = head.mid(8, 4);
        if (brand == "heic" || brand == "heix" || brand == "mif1" || brand == "msf1" || brand == "heim" ||
            brand == "heis" || brand == "hevc" || brand == "hevx")
            return FileKind::Heic;
    }
    return FileKind::Unknown;
}

FileKind kindOfFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return FileKind::Unknown;
    return kindOfData(f.read(16));
}

QString typeIdentifier(FileKind kind)
{
    switch (kind) {
    case FileKind::Jpeg:
        return QStringLiteral("public.jpeg");
    case FileKind::Png:
        return QStringLiteral("public.png");
    case FileKind::Tiff:
        return QStringLiteral("public.tiff");
    case FileKind::Bmp:
        return QStringLiteral("com.microsoft.bmp");
    case FileKind::Gif:
        return QStringLiteral("com.compuserve.gif");
    case FileKind::Heic:
        return QStringLiteral("public.heic");
    case FileKind::Unknown:
        break;
    }
    return QString();
}

QImage decodeJpegTurbo(const QByteArray &data, QByteArray *icc, int *components)
{
    if (data.isEmpty())
        return QImage();
    auto state = std::make_unique<JpegDecodeState>();
    const int rc = runJpegDecode(*state, reinterpret_cast<const unsigned char *>(data.constData()),
                                 static_cast<unsigned long>(data.size()));
    if (components)
        *components = state->components;
    if (rc != 0)
        return QImage();
    if (icc) {
        *icc = state->icc ? QByteArray(reinterpret_cast<const char *>(state->icc), int(state->iccLength))
                          : QByteArray();
    }
    std::free(state->icc);
    const int w = int(state->cinfo.output_width), h = int(state->cinfo.output_height);
    unsigned char *pixels = state->pixels;
    return QImage(pixels, w, h, int(state->rowBytes), QImage::Format_RGBA8888, std::free, pixels);
}

QImage decodeJpegTurbo(const QString &path, QByteArray *icc, int *components)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QImage();
    return decodeJpegTurbo(f.readAll(), icc, components);
}

Decoded decodeFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Decoded();
    const FileKind kind = kindOfData(f.peek(16));
    switch (kind) {
    case FileKind::Tiff:
        f.close();
        return decodeTiff(path);
    case FileKind::Heic:
        f.close();
        return decodeHeic(path);
    case FileKind::Jpeg: {
        const QByteArray data = f.readAll();
        Decoded d;
        d.kind = kind;
        d.image = decodeJpegTurbo(data, &d.icc, &d.components);
        if (!d.image.isNull()) {
            d.byJpegTurbo = true;
            return d;
        }
        if (d.components == 3 || d.components == 0)
            return d; // damaged: a three-component file that libjpeg-turbo refuses is not retried
        const int components = d.components;
        d = decodeWithQt(data, kind);
        d.components = components;
        return d;
    }
    case FileKind::Png:
    case FileKind::Bmp:
    case FileKind::Gif:
        return decodeWithQt(f.readAll(), kind);
    case FileKind::Unknown:
        break;
    }
    return Decoded();
}

bool iccIsRgb(const QByteArray &icc)
{
    if (icc.size() < 128)
        return false;
    cmsHPROFILE p = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    if (!p)
        return false;
    const bool rgb = cmsGetColorSpace(p) == cmsSigRgbData;
    cmsCloseProfile(p);
    return rgb;
}

QColorSpace colorSpaceOfIcc(const QByteArray &icc)
{
    if (iccIsRgb(icc)) {
        const QColorSpace space = QColorSpace::fromIccProfile(icc);
        if (space.isValid())
            return space;
    }
    return QColorSpace(QColorSpace::SRgb);
}

namespace {

QByteArray savedProfile(cmsHPROFILE p)
{
    cmsUInt32Number size = 0;
    if (!p || !cmsSaveProfileToMem(p, nullptr, &size) || size == 0)
        return QByteArray();
    QByteArray bytes(int(size), Qt::Uninitialized);
    if (!cmsSaveProfileToMem(p, bytes.data(), &size))
        return QByteArray();
    return bytes;
}

// Transforms every row of an image between two profiles in place.
bool transformImage(QImage &image, cmsHPROFILE from, cmsHPROFILE to)
{
    cmsUInt32Number type = 0;
    switch (image.format()) {
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBX8888:
        type = TYPE_RGBA_8;
        break;
    case QImage::Format_RGB888:
        type = TYPE_RGB_8;
        break;
    case QImage::Format_RGBA64:
    case QImage::Format_RGBX64:
        type = TYPE_RGBA_16;
        break;
    default:
        return false;
    }
    cmsHTRANSFORM t = cmsCreateTransform(from, type, to, type, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
    if (!t)
        return false;
    for (int y = 0; y < image.height(); ++y)
        cmsDoTransform(t, image.scanLine(y), image.scanLine(y), cmsUInt32Number(image.width()));
    cmsDeleteTransform(t);
    return true;
}

bool isSRGB(const QByteArray &icc)
{
    return QColorSpace::fromIccProfile(icc) == QColorSpace(QColorSpace::SRgb);
}

} // namespace

QByteArray iccOfColorSpace(const QColorSpace &space)
{
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb)) {
        const QByteArray icc = space.iccProfile();
        if (iccIsRgb(icc))
            return icc;
    }
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    const QByteArray bytes = savedProfile(srgb);
    cmsCloseProfile(srgb);
    return bytes;
}

QImage toSRGBA8(const Decoded &decoded)
{
    if (decoded.image.isNull())
        return QImage();
    QImage out = decoded.image.convertToFormat(QImage::Format_RGBA8888);
    if (out.isNull())
        return QImage();
    if (!decoded.icc.isEmpty() && iccIsRgb(decoded.icc) && !isSRGB(decoded.icc)) {
        cmsHPROFILE from = cmsOpenProfileFromMem(decoded.icc.constData(), cmsUInt32Number(decoded.icc.size()));
        cmsHPROFILE to = cmsCreate_sRGBProfile();
        if (from && to)
            transformImage(out, from, to);
        if (from)
            cmsCloseProfile(from);
        if (to)
            cmsCloseProfile(to);
    }
    return out;
}

bool convertFromSRGB(QImage &image, const QByteArray &destinationIcc)
{
    if (image.isNull() || !iccIsRgb(destinationIcc))
        return false;
    if (isSRGB(destinationIcc))
        return true;
    cmsHPROFILE from = cmsCreate_sRGBProfile();
    cmsHPROFILE to = cmsOpenProfileFromMem(destinationIcc.constData(), cmsUInt32Number(destinationIcc.size()));
    const bool ok = from && to && transformImage(image, from, to);
    if (from)
        cmsCloseProfile(from);
    if (to)
        cmsCloseProfile(to);
    return ok;
}

// ---- encoders ------------------------------------------------------------------------------------

namespace {

bool is16Bit(const QImage &image)
{
    return image.depth() == 64;
}

// The image in one of the layouts the encoders write: RGB888 or RGBA8888 for 8-bit sources,
// RGBA64 (alpha ignored when not kept) for 16-bit ones.
QImage encoderLayout(const QImage &image, bool keepAlpha)
{
    if (is16Bit(image))
        return image.format() == QImage::Format_RGBA64 || image.format() == QImage::Format_RGBX64
                   ? image
                   : image.convertToFormat(QImage::Format_RGBA64);
    return image.convertToFormat(keepAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
}

// One row of samples, alpha dropped from 16-bit data when not kept.
void packRow(const QImage &image, int y, bool alpha, std::vector<unsigned char> &row)
{
    if (!is16Bit(image) || alpha) {
        const size_t n = size_t(image.width()) * (is16Bit(image) ? 8 : (alpha ? 4 : 3));
        row.assign(image.constScanLine(y), image.constScanLine(y) + n);
        return;
    }
    row.resize(size_t(image.width()) * 6);
    const auto *src = reinterpret_cast<const uint16_t *>(image.constScanLine(y));
    auto *dst = reinterpret_cast<uint16_t *>(row.data());
    for (int x = 0; x < image.width(); ++x) {
        dst[x * 3] = src[x * 4];
        dst[x * 3 + 1] = src[x * 4 + 1];
        dst[x * 3 + 2] = src[x * 4 + 2];
    }
}

struct JpegEncodeState
{
    jpeg_compress_struct cinfo;
    JpegError err;
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
};

// The libjpeg-turbo input layout that reads the image's rows as they are (alpha or padding
// dropped as a conversion to RGB888 drops it); JCS_UNKNOWN when the rows need converting first.
J_COLOR_SPACE jpegInputSpace(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB888:
        return JCS_RGB;
    case QImage::Format_RGBA8888:
        return JCS_EXT_RGBA;
    case QImage::Format_RGBX8888:
        return JCS_EXT_RGBX;
    case QImage::Format_ARGB32: // B, G, R, A bytes on little-endian machines
        return JCS_EXT_BGRA;
    case QImage::Format_RGB32:
        return JCS_EXT_BGRX;
    default:
        return JCS_UNKNOWN;
    }
}

bool runJpegEncode(JpegEncodeState &s, const QImage &rgb, int quality, const QByteArray &icc)
{
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "32-bit pixel byte order");
    s.cinfo.err = &s.err.pub;
    installJpegError(s.err);
    if (setjmp(s.err.jump)) {
        jpeg_destroy_compress(&s.cinfo);
        return false;
    }
    jpeg_create_compress(&s.cinfo);
    jpeg_mem_dest(&s.cinfo, &s.out, &s.outSize);
    s.cinfo.image_width = JDIMENSION(rgb.width());
    s.cinfo.image_height = JDIMENSION(rgb.height());
    s.cinfo.in_color_space = jpegInputSpace(rgb.format());
    s.cinfo.input_components = s.cinfo.in_color_space == JCS_RGB ? 3 : 4;
    jpeg_set_defaults(&s.cinfo);
    jpeg_set_quality(&s.cinfo, quality, TRUE);
    jpeg_start_compress(&s.cinfo, TRUE);
    if (!icc.isEmpty())
        jpeg_write_icc_profile(&s.cinfo, reinterpret_cast<const JOCTET *>(icc.constData()), unsigned(icc.size()));
    while (s.cinfo.next_scanline < s.cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(s.cinfo.next_scanline)));
        jpeg_write_scanlines(&s.cinfo, &row, 1);
    }
    jpeg_finish_compress(&s.cinfo);
    jpeg_destroy_compress(&s.cinfo);
    return true;
}

bool writeWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace

QByteArray encodeJpeg(const QImage &image, int quality, const QByteArray &icc, QString *error)
{
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("no image");
        return QByteArray();
    }
    const QImage rgb = jpegInputSpace(image.format()) != JCS_UNKNOWN ? image
                                                                      : image.convertToFormat(QImage::Format_RGB888);
    auto state = std::make_unique<JpegEncodeState>();
    const bool ok = runJpegEncode(*state, rgb, qBound(1, quality, 100), icc);
    QByteArray bytes;
    if (ok && state->out && state->outSize <= size_t(INT_MAX))
        bytes = QByteArray(reinterpret_cast<const char *>(state->out), int(state->outSize));
    else if (error)
        *error = QString::fromLatin1(state->err.message);
    std::free(state->out);
    return bytes;
}

bool writeJpeg(const QImage &image, const QString &path, int quality, const QByteArray &icc, QString *error)
{
    const QByteArray bytes = encodeJpeg(image, quality, icc, error);
    return !bytes.isEmpty() && writeWhole(path, bytes, error);
}

namespace {

struct PngWriteState
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    FILE *file = nullptr;
};

void pngError(png_structp png, png_const_charp message)
{
    qCDebug(lcCodecs, "libpng: %s", message);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

bool runPngWrite(PngWriteState &s, const QImage &img, bool alpha, const QByteArray &icc,
                 std::vector<unsigned char> &row)
{
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!s.png)
        return false;
    s.info = png_create_info_struct(s.png);
    if (!s.info || setjmp(png_jmpbuf(s.png))) {
        png_destroy_write_struct(&s.png, &s.info);
        return false;
    }
    png_init_io(s.png, s.file);
    const bool sixteen = is16Bit(img);
    png_set_IHDR(s.png, s.info, png_uint_32(img.width()), png_uint_32(img.height()), sixteen ? 16 : 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!icc.isEmpty())
        png_set_iCCP(s.png, s.info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(icc.constData()), png_uint_32(icc.size()));
    png_write_info(s.png, s.info);
    if (sixteen)
        png_set_swap(s.png); // PNG stores 16-bit samples big-endian
    for (int y = 0; y < img.height(); ++y) {
        packRow(img, y, alpha, row);
        png_write_row(s.png, row.data());
    }
    png_write_end(s.png, s.info);
    png_destroy_write_struct(&s.png, &s.info);
    return true;
}

} // namespace

bool writePng(const QImage &image, const QString &path, const QByteArray &icc, QString *error)
{
    if (image.isNull())
        return false;
    const bool alpha = image.hasAlphaChannel();
    const QImage img = encoderLayout(image, alpha);
    PngWriteState s;
    s.file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!s.file) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    std::vector<unsigned char> row;
    bool ok = runPngWrite(s, img, alpha, icc, row);
    ok = (std::fclose(s.file) == 0) && ok;
    if (!ok && error)
        *error = QStringLiteral("PNG encoding failed");
    return ok;
}

bool writeTiff(const QImage &image, const QString &path, bool keepAlpha, const QByteArray &icc, double dpiX,
               double dpiY, QString *error)
{
    if (image.isNull())
        return false;
    const bool alpha = keepAlpha && image.hasAlphaChannel();
    const QImage img = encoderLayout(image, alpha);
    const bool sixteen = is16Bit(img);
    TIFF *tif = openTiff(path, "w");
    if (!tif) {
        if (error)
            *error = QStringLiteral("cannot create the TIFF file");
        return false;
    }
    const uint16_t spp = alpha ? 4 : 3;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(img.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(img.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(sixteen ? 16 : 8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(sixteen ? COMPRESSION_NONE : COMPRESSION_LZW));
    if (alpha) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
    if (dpiX > 0 && dpiY > 0) {
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(dpiX));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(dpiY));
    }
    if (!icc.isEmpty())
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    std::vector<unsigned char> row;
    bool ok = true;
    for (int y = 0; y < img.height() && ok; ++y) {
        packRow(img, y, alpha, row);
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) >= 0;
    }
    ok = TIFFFlush(tif) && ok;
    TIFFClose(tif);
    if (!ok && error)
        *error = QStringLiteral("TIFF encoding failed");
    return ok;
}

bool writeBmp(const QImage &image, const QString &path, QString *error)
{
    QImageWriter writer(path, "bmp");
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888))) {
        if (error)
            *error = writer.errorString();
        return false;
    }
    return true;
}

} // namespace ImageCodecs
