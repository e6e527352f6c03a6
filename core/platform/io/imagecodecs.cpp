#include "platform/io/imagecodecs.h"

#include "environment/fileutils.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>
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

} // namespace

bool withinPixelLimit(int64_t width, int64_t height, QString *error)
{
    if (width < 1 || height < 1) {
        if (error)
            *error = QStringLiteral("the image declares no size");
        return false;
    }
    // Each side alone must fit the limit, so the product cannot overflow.
    if (width > kMaxImagePixels || height > kMaxImagePixels || width * height > kMaxImagePixels) {
        if (error)
            *error = QStringLiteral("the image declares %1 x %2 pixels, more than the %3 megapixels allowed")
                         .arg(width)
                         .arg(height)
                         .arg(kMaxImagePixels / 1000000);
        return false;
    }
    return true;
}

namespace {

// Sets *error (when given) to the reason of a failure.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

namespace {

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
    jpeg_progress_mgr progress;
    unsigned char *pixels = nullptr;
    JOCTET *icc = nullptr;
    unsigned int iccLength = 0;
    int components = 0;
    size_t rowBytes = 0;
};

// libjpeg calls the progress monitor between the steps of reading the input, where the number of
// the scan being read is known: more than kMaxJpegScans ends the decode as an error.
void jpegScanLimit(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor)
        return;
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans) {
        auto *err = reinterpret_cast<JpegError *>(cinfo->err);
        std::snprintf(err->message, sizeof err->message, "the JPEG has more than %d scans", kMaxJpegScans);
        longjmp(err->jump, 1);
    }
}

// Every JPEG decode sets up its decompressor here, after setjmp on s.err.jump: the scan limit and
// the APPn markers kept. s.cinfo.err must already be the returning error manager.
void createSafeDecompressor(JpegDecodeState &s, const unsigned char *data, unsigned long size)
{
    jpeg_create_decompress(&s.cinfo);
    std::memset(&s.progress, 0, sizeof s.progress);
    s.progress.progress_monitor = jpegScanLimit;
    s.cinfo.progress = &s.progress;
    jpeg_mem_src(&s.cinfo, data, size);
    for (int m = 0; m < 16; ++m)
        jpeg_save_markers(&s.cinfo, JPEG_APP0 + m, 0xFFFF);
}

// Reads the header; false (the message set) when the declared picture exceeds the pixel limit,
// before the decompressor takes any memory for it.
bool readSafeHeader(JpegDecodeState &s)
{
    jpeg_read_header(&s.cinfo, TRUE);
    s.components = s.cinfo.num_components;
    QString error;
    if (withinPixelLimit(s.cinfo.image_width, s.cinfo.image_height, &error))
        return true;
    qstrncpy(s.err.message, error.toUtf8().constData(), sizeof s.err.message);
    return false;
}

// The DCT reduction (2, 4 or 8) for a thumbnail of longer side maxDim: the coarsest whose sides
// stay at least twice those of the thumbnail, whose sides never exceed maxDim nor its shorter one
// maxDim / 2 (a panorama's shorter side is kept at half the size). 1 when none fits.
int jpegReductionFor(int width, int height, int maxDim)
{
    const int longer = std::max(width, height), shorter = std::min(width, height);
    if (shorter < 1 || maxDim < 1)
        return 1;
    const double scale = std::min(1.0, std::max(double(maxDim) / longer, (maxDim / 2.0) / shorter));
    const int needLonger = int(std::ceil(2 * longer * scale)),
              needShorter = int(std::ceil(2 * shorter * scale));
    int denom = 1;
    for (int d : {2, 4, 8})
        if ((longer + d - 1) / d >= needLonger && (shorter + d - 1) / d >= needShorter)
            denom = d;
    return denom;
}

// Decodes into s.pixels: the whole picture straight into the working layout, RGBA with opaque
// alpha (no RGB -> RGBA pass afterwards), or with reduceFor > 0 reduced by libjpeg's DCT scaling
// for a thumbnail of longer side reduceFor, as RGB (grey files too). True with s.pixels null when
// the file is not decoded here (the whole picture: not three components; reduced: CMYK, or no
// reduction fits); false for a damaged or refused file (s.err.message set).
bool runJpegDecode(JpegDecodeState &s, const unsigned char *data, unsigned long size, int reduceFor = 0)
{
    s.cinfo.err = &s.err.pub;
    installJpegError(s.err);
    if (setjmp(s.err.jump)) {
        jpeg_destroy_decompress(&s.cinfo);
        std::free(s.pixels);
        s.pixels = nullptr;
        std::free(s.icc);
        s.icc = nullptr;
        return false;
    }
    createSafeDecompressor(s, data, size);
    if (!readSafeHeader(s)) {
        jpeg_destroy_decompress(&s.cinfo);
        return false;
    }
    const bool reduced = reduceFor > 0;
    const J_COLOR_SPACE space = s.cinfo.jpeg_color_space;
    const bool grey = s.cinfo.num_components == 1 && space == JCS_GRAYSCALE;
    const bool rgb =
        s.cinfo.num_components == 3 && space != JCS_GRAYSCALE && space != JCS_CMYK && space != JCS_YCCK;
    const int denom =
        reduced ? jpegReductionFor(int(s.cinfo.image_width), int(s.cinfo.image_height), reduceFor) : 1;
    if (!(rgb || (reduced && grey)) || (reduced && denom == 1)) {
        jpeg_destroy_decompress(&s.cinfo);
        return true;
    }
    if (!jpeg_read_icc_profile(&s.cinfo, &s.icc, &s.iccLength)) {
        s.icc = nullptr;
        s.iccLength = 0;
    }
    const int components = reduced ? 3 : 4;
    s.cinfo.out_color_space = reduced ? JCS_RGB : JCS_EXT_RGBA;
    s.cinfo.scale_num = 1;
    s.cinfo.scale_denom = unsigned(denom);
    jpeg_start_decompress(&s.cinfo);
    const size_t w = s.cinfo.output_width, h = s.cinfo.output_height;
    s.rowBytes = w * size_t(components);
    if (w == 0 || h == 0 || s.cinfo.output_components != components || w > size_t(INT_MAX) / 4 ||
        h > size_t(INT_MAX) / s.rowBytes || !(s.pixels = allocPixels(s.rowBytes * h))) {
        jpeg_destroy_decompress(&s.cinfo);
        std::free(s.icc);
        s.icc = nullptr;
        return false;
    }
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        JSAMPROW row = s.pixels + size_t(s.cinfo.output_scanline) * s.rowBytes;
        jpeg_read_scanlines(&s.cinfo, &row, 1);
    }
    jpeg_finish_decompress(&s.cinfo);
    jpeg_destroy_decompress(&s.cinfo);
    return true;
}

// The number of scans (SOS markers) of a JPEG stream, counted up to stopAfter + 1 by walking its
// segments and skipping entropy-coded data; for decoders that offer no scan limit of their own.
int countJpegScans(const QByteArray &data, int stopAfter)
{
    const auto *b = reinterpret_cast<const unsigned char *>(data.constData());
    const size_t n = size_t(data.size());
    size_t i = 2;
    int scans = 0;
    while (i + 1 < n && scans <= stopAfter) {
        if (b[i] != 0xFF)
            break; // not a marker: damaged, the decoder judges
        const unsigned char m = b[i + 1];
        if (m == 0xFF) { // fill byte
            ++i;
            continue;
        }
        if (m == 0xD9)
            break;
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
            i += 2;
            continue;
        }
        if (i + 3 >= n)
            break;
        i += 2 + ((size_t(b[i + 2]) << 8) | b[i + 3]);
        if (m != 0xDA)
            continue;
        ++scans;
        // Entropy-coded data ends at a marker other than a stuffed zero or a restart marker.
        while (i + 1 < n &&
               !(b[i] == 0xFF && b[i + 1] != 0 && b[i + 1] != 0xFF && (b[i + 1] < 0xD0 || b[i + 1] > 0xD7)))
            ++i;
    }
    return scans;
}

// ---- libtiff messages go to the log, never to standard error --------------------------------------

int tiffMessage(TIFF *, void *, const char *module, const char *fmt, va_list ap)
{
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, fmt, ap);
    qCDebug(lcCodecs, "libtiff %s: %s", module ? module : "", buffer);
    return 1;
}

// Open options whose warnings and errors go to tiffMessage.
TIFFOpenOptions *tiffOpenOptions()
{
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffMessage, nullptr);
    return options;
}

TIFF *openTiff(const QString &path, const char *mode)
{
    TIFFOpenOptions *options = tiffOpenOptions();
    TIFF *tif = TIFFOpenExt(QFile::encodeName(path).constData(), mode, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

// The TIFF open on fd for reading; null (fd closed, *error set) when it is not a readable TIFF.
TIFF *openTiffForReading(int fd, const QString &path, QString *error)
{
    TIFFOpenOptions *options = tiffOpenOptions();
    TIFF *tif = TIFFFdOpenExt(fd, QFile::encodeName(path).constData(), "r", options);
    TIFFOpenOptionsFree(options);
    if (!tif) {
        ::close(fd);
        setError(error, QStringLiteral("not a readable TIFF"));
    }
    return tif;
}

// Decodes the TIFF open on fd (which it closes).
Decoded decodeTiff(int fd, const QString &path, QString *error)
{
    Decoded d;
    d.kind = FileKind::Tiff;
    TIFF *tif = openTiffForReading(fd, path, error);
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
    if (!withinPixelLimit(w, h, error) || w > uint32_t(INT_MAX / 4) || size_t(w) * 4 * h > size_t(INT_MAX)) {
        TIFFClose(tif);
        return d;
    }
    QImage image(int(w), int(h), QImage::Format_RGBA8888);
    // Stop at the first strip or tile that cannot be read: a truncated file is an error, not rows
    // of garbage.
    if (image.isNull() || !TIFFReadRGBAImageOriented(tif, w, h, reinterpret_cast<uint32_t *>(image.bits()),
                                                     ORIENTATION_TOPLEFT, 1)) {
        TIFFClose(tif);
        setError(error, QStringLiteral("the TIFF image data is damaged or truncated"));
        return d;
    }
    TIFFClose(tif);
    // The raster holds R, G, B, A bytes in memory order on little-endian machines.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "TIFF raster byte order");
    d.image = d.hasAlpha ? image : image.convertToFormat(QImage::Format_RGB888);
    return d;
}

// Averages rows of RGBA8 pixels in boxes of factor x factor (smaller at the right and bottom
// edges), colours weighted by alpha. Rows are given in order, top to bottom.
class BoxReducer
{
public:
    BoxReducer(int width, int height, int factor)
        : m_width(width), m_height(height), m_factor(factor),
          m_out((width + factor - 1) / factor, (height + factor - 1) / factor, QImage::Format_RGBA8888),
          m_sums(size_t(std::max(0, m_out.width())) * 5, 0)
    {
    }
    bool isNull() const { return m_out.isNull(); }
    const QImage &image() const { return m_out; }

    void addRow(const unsigned char *rgba, int y)
    {
        for (int x = 0; x < m_width; ++x) {
            const unsigned char *p = rgba + 4 * size_t(x);
            uint64_t *s = &m_sums[size_t(x / m_factor) * 5];
            const unsigned a = p[3];
            s[0] += p[0] * a;
            s[1] += p[1] * a;
            s[2] += p[2] * a;
            s[3] += a;
            s[4] += 1;
        }
        if ((y + 1) % m_factor == 0 || y + 1 == m_height)
            finishRow(y / m_factor);
    }

private:
    void finishRow(int outY)
    {
        unsigned char *o = m_out.scanLine(outY);
        for (int x = 0; x < m_out.width(); ++x, o += 4) {
            uint64_t *s = &m_sums[size_t(x) * 5];
            for (int c = 0; c < 3; ++c)
                o[c] = s[3] ? (unsigned char)((s[c] + s[3] / 2) / s[3]) : 0;
            o[3] = (unsigned char)((s[3] + s[4] / 2) / std::max<uint64_t>(1, s[4]));
            std::fill(s, s + 5, 0);
        }
    }

    int m_width, m_height, m_factor;
    QImage m_out;
    std::vector<uint64_t> m_sums;
};

// The box factor for a thumbnail of longer side maxDim: the largest whose reduced sides stay at
// least twice the thumbnail's (as jpegReductionFor, with any whole factor). Below 2: none fits.
int boxReductionFor(int64_t width, int64_t height, int maxDim)
{
    const int64_t longer = std::max(width, height), shorter = std::min(width, height);
    if (shorter < 1 || maxDim < 1)
        return 1;
    const double scale = std::min(1.0, std::max(double(maxDim) / longer, (maxDim / 2.0) / shorter));
    const int64_t needLonger = std::max<int64_t>(1, int64_t(std::ceil(2 * longer * scale)));
    const int64_t needShorter = std::max<int64_t>(1, int64_t(std::ceil(2 * shorter * scale)));
    return int(std::max<int64_t>(1, std::min(longer / needLonger, shorter / needShorter)));
}

struct PngReadState
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    const unsigned char *data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    char message[256] = {};
    std::unique_ptr<BoxReducer> reducer;
    std::vector<unsigned char> row;
    QByteArray icc;
};

void pngReadError(png_structp png, png_const_charp message)
{
    auto *s = static_cast<PngReadState *>(png_get_error_ptr(png));
    qstrncpy(s->message, message, sizeof s->message);
    png_longjmp(png, 1);
}

void pngReadWarning(png_structp, png_const_charp) {}

void pngReadFromMemory(png_structp png, png_bytep out, size_t count)
{
    auto *s = static_cast<PngReadState *>(png_get_io_ptr(png));
    if (count > s->size - s->pos)
        png_error(png, "the PNG is truncated");
    std::memcpy(out, s->data + s->pos, count);
    s->pos += count;
}

// Reduces into s.reducer. True with s.reducer null when the file is not decoded reduced here;
// false when it is refused or damaged (s.message set).
bool runPngReduced(PngReadState &s, int maxDim)
{
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, pngReadError, pngReadWarning);
    if (!s.png)
        return false;
    s.info = png_create_info_struct(s.png);
    if (!s.info || setjmp(png_jmpbuf(s.png))) {
        png_destroy_read_struct(&s.png, &s.info, nullptr);
        return false;
    }
    png_set_read_fn(s.png, &s, pngReadFromMemory);
    png_read_info(s.png, s.info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, type = 0, interlace = 0;
    png_get_IHDR(s.png, s.info, &w, &h, &depth, &type, &interlace, nullptr, nullptr);
    QString error;
    if (!withinPixelLimit(w, h, &error)) {
        qstrncpy(s.message, error.toUtf8().constData(), sizeof s.message);
        png_destroy_read_struct(&s.png, &s.info, nullptr);
        return false;
    }
    const int factor = boxReductionFor(w, h, maxDim);
    // Gamma or chromaticities without a profile are left to the whole decode, which honours them.
    const bool profiled = png_get_valid(s.png, s.info, PNG_INFO_iCCP | PNG_INFO_sRGB) != 0;
    const bool untagged = !profiled && png_get_valid(s.png, s.info, PNG_INFO_gAMA | PNG_INFO_cHRM) != 0;
    if (interlace != PNG_INTERLACE_NONE || factor < 2 || untagged) {
        png_destroy_read_struct(&s.png, &s.info, nullptr);
        return true;
    }
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(s.png, s.info, &name, &compression, &profile, &length) && profile && length > 0 &&
        length < png_uint_32(INT_MAX))
        s.icc = QByteArray(reinterpret_cast<const char *>(profile), int(length));
    png_set_expand(s.png);
    png_set_scale_16(s.png);
    png_set_gray_to_rgb(s.png);
    png_set_add_alpha(s.png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(s.png, s.info);
    if (png_get_rowbytes(s.png, s.info) != size_t(w) * 4) {
        png_destroy_read_struct(&s.png, &s.info, nullptr);
        return true;
    }
    s.reducer = std::make_unique<BoxReducer>(int(w), int(h), factor);
    s.row.resize(size_t(w) * 4);
    if (s.reducer->isNull()) {
        png_destroy_read_struct(&s.png, &s.info, nullptr);
        return false;
    }
    for (png_uint_32 y = 0; y < h; ++y) {
        png_read_row(s.png, s.row.data(), nullptr);
        s.reducer->addRow(s.row.data(), int(y));
    }
    png_destroy_read_struct(&s.png, &s.info, nullptr);
    return true;
}

// The TIFF open on fd (which it closes), reduced strip by strip; a null image without *error set
// when it is not decoded reduced here.
Decoded decodeTiffReduced(int fd, const QString &path, int maxDim, QString *error)
{
    Decoded d;
    d.kind = FileKind::Tiff;
    TIFF *tif = openTiffForReading(fd, path, error);
    if (!tif)
        return d;
    uint32_t w = 0, h = 0, rowsPerStrip = 0;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (!withinPixelLimit(w, h, error)) {
        TIFFClose(tif);
        return d;
    }
    rowsPerStrip = std::min(std::max<uint32_t>(rowsPerStrip, 1), h);
    const int factor = boxReductionFor(w, h, maxDim);
    char message[1024] = {};
    // Strips of at most 64 MB; tiles, other orientations and layouts the RGBA reader refuses are
    // left to the whole decode.
    if (factor < 2 || TIFFIsTiled(tif) || orientation != ORIENTATION_TOPLEFT ||
        !TIFFRGBAImageOK(tif, message) || uint64_t(w) * rowsPerStrip * 4 > (uint64_t(64) << 20)) {
        TIFFClose(tif);
        return d;
    }
    uint16_t extraCount = 0;
    uint16_t *extra = nullptr;
    d.hasAlpha = TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0;
    uint32_t iccCount = 0;
    void *iccData = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccCount, &iccData) && iccData && iccCount > 0)
        d.icc = QByteArray(static_cast<const char *>(iccData), int(iccCount));
    BoxReducer reducer(int(w), int(h), factor);
    std::vector<uint32_t> strip(size_t(w) * rowsPerStrip);
    bool ok = !reducer.isNull();
    for (uint32_t row = 0; ok && row < h; row += rowsPerStrip) {
        // The strip comes bottom row first; a strip that cannot be read fails the decode.
        ok = TIFFReadRGBAStripExt(tif, row, strip.data(), 1) != 0;
        const uint32_t rows = std::min(rowsPerStrip, h - row);
        for (uint32_t i = 0; ok && i < rows; ++i)
            reducer.addRow(reinterpret_cast<const unsigned char *>(strip.data() + size_t(rows - 1 - i) * w),
                           int(row + i));
    }
    TIFFClose(tif);
    if (!ok) {
        setError(error, QStringLiteral("the TIFF image data is damaged or truncated"));
        return d;
    }
    d.components = 3;
    d.image = reducer.image();
    return d;
}

Decoded decodeHeic(const QByteArray &data, QString *error)
{
    Decoded d;
    d.kind = FileKind::Heic;
    heif_context *ctx = heif_context_alloc();
    heif_image_handle *handle = nullptr;
    heif_image *img = nullptr;
    if (heif_context_read_from_memory_without_copy(ctx, data.constData(), size_t(data.size()), nullptr)
                .code == heif_error_Ok &&
        heif_context_get_primary_image_handle(ctx, &handle).code == heif_error_Ok &&
        withinPixelLimit(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle), error)) {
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
        if (heif_decode_image(handle, &img, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr)
                .code == heif_error_Ok) {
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

// Whether an uncompressed BMP holds all the rows its header declares (Qt's reader takes a short
// file for a picture with rows of garbage). Compressed BMPs are left to the reader.
bool bmpHoldsItsRows(const QByteArray &data)
{
    const auto *b = reinterpret_cast<const unsigned char *>(data.constData());
    const int64_t n = data.size();
    auto u16 = [b](int at) { return int64_t(b[at] | b[at + 1] << 8); };
    auto u32 = [b](int at) {
        return int64_t(uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24));
    };
    if (n < 26)
        return false;
    const int64_t offset = u32(10), infoSize = u32(14);
    int64_t width, height, bpp, compression = 0;
    if (infoSize == 12) {
        width = u16(18);
        height = u16(20);
        bpp = u16(24);
    } else {
        if (n < 34)
            return false;
        width = int32_t(u32(18));
        height = int32_t(u32(22));
        bpp = u16(28);
        compression = u32(30);
    }
    if (compression != 0 && compression != 3 && compression != 6)
        return true;
    if (width < 1 || bpp < 1 || bpp > 64)
        return true; // the reader refuses these itself
    const int64_t rowBytes = (width * bpp + 31) / 32 * 4;
    return offset + rowBytes * std::abs(height) <= n;
}

Decoded decodeWithQt(const QByteArray &data, FileKind kind, QString *error)
{
    Decoded d;
    d.kind = kind;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    // The size the header declares, checked before the reader allocates the picture; Qt's own
    // decoders have no scan limit, so a JPEG's scans are counted first.
    if (!withinPixelLimit(reader.size().width(), reader.size().height(), error))
        return d;
    // Qt reports a GIF's first frame but decodes onto the whole logical screen.
    if (kind == FileKind::Gif && data.size() >= 10) {
        const auto *b = reinterpret_cast<const unsigned char *>(data.constData());
        if (!withinPixelLimit(b[6] | b[7] << 8, b[8] | b[9] << 8, error))
            return d;
    }
    if (kind == FileKind::Bmp && !bmpHoldsItsRows(data)) {
        setError(error, QStringLiteral("the BMP is truncated"));
        return d;
    }
    if (kind == FileKind::Jpeg && countJpegScans(data, kMaxJpegScans) > kMaxJpegScans) {
        setError(error, QStringLiteral("the JPEG has more than %1 scans").arg(kMaxJpegScans));
        return d;
    }
    QImage image = reader.read();
    if (image.isNull()) {
        setError(error, reader.errorString());
        return d;
    }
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
    const int fd = FileUtils::openRegularFd(path);
    if (fd < 0)
        return FileKind::Unknown;
    char head[16];
    ssize_t n;
    do
        n = ::pread(fd, head, sizeof head, 0);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    return n > 0 ? kindOfData(QByteArray(head, int(n))) : FileKind::Unknown;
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

namespace {

// runJpegDecode() over data, its pixels handed to the image (RGBA whole, RGB reduced).
QImage jpegImage(const QByteArray &data, int reduceFor, QByteArray *icc, int *components, QString *error)
{
    auto state = std::make_unique<JpegDecodeState>();
    const bool ok = runJpegDecode(*state, reinterpret_cast<const unsigned char *>(data.constData()),
                                  static_cast<unsigned long>(data.size()), reduceFor);
    if (components)
        *components = state->components;
    if (!ok)
        setError(error, QString::fromUtf8(state->err.message));
    if (!ok || !state->pixels)
        return QImage();
    if (icc) {
        *icc = state->icc ? QByteArray(reinterpret_cast<const char *>(state->icc), int(state->iccLength))
                          : QByteArray();
    }
    std::free(state->icc);
    const int w = int(state->cinfo.output_width), h = int(state->cinfo.output_height);
    unsigned char *pixels = state->pixels;
    return QImage(pixels, w, h, int(state->rowBytes),
                  reduceFor > 0 ? QImage::Format_RGB888 : QImage::Format_RGBA8888, std::free, pixels);
}

} // namespace

QImage decodeJpegTurbo(const QByteArray &data, QByteArray *icc, int *components, QString *error)
{
    if (data.isEmpty())
        return QImage();
    return jpegImage(data, 0, icc, components, error);
}

QImage decodeJpegTurbo(const QString &path, QByteArray *icc, int *components, QString *error)
{
    QByteArray data;
    if (!FileUtils::readRegularFile(path, &data, -1, error))
        return QImage();
    return decodeJpegTurbo(data, icc, components, error);
}

QImage decodeJpegReduced(const QByteArray &data, int maxDim, QByteArray *icc, QString *error)
{
    if (maxDim < 1 || kindOfData(data.left(16)) != FileKind::Jpeg)
        return QImage();
    return jpegImage(data, maxDim, icc, nullptr, error);
}

Decoded decodeReduced(const QString &path, int maxDim, QString *error)
{
    Decoded d;
    const int fd = FileUtils::openRegularFd(path, -1, error);
    if (fd < 0)
        return d;
    char head[16];
    ssize_t n;
    do
        n = ::pread(fd, head, sizeof head, 0);
    while (n < 0 && errno == EINTR);
    d.kind = n > 0 ? kindOfData(QByteArray(head, int(n))) : FileKind::Unknown;
    if (d.kind == FileKind::Tiff) {
        d = decodeTiffReduced(fd, path, maxDim, error);
    } else if (d.kind == FileKind::Jpeg || d.kind == FileKind::Png) {
        QByteArray data;
        const bool read = FileUtils::readAllFromFd(fd, &data, error);
        ::close(fd);
        if (read && d.kind == FileKind::Jpeg) {
            d.image = decodeJpegReduced(data, maxDim, &d.icc, error);
            d.components = 3;
        } else if (read) {
            auto state = std::make_unique<PngReadState>();
            state->data = reinterpret_cast<const unsigned char *>(data.constData());
            state->size = size_t(data.size());
            if (!runPngReduced(*state, maxDim)) {
                // Without a message (no memory) the whole decode is left to try.
                if (state->message[0])
                    setError(error, QString::fromUtf8(state->message));
            } else if (state->reducer) {
                d.image = state->reducer->image();
                d.icc = state->icc;
                d.components = 3;
            }
        }
    } else {
        ::close(fd);
    }
    return d;
}

Decoded decodeFile(const QString &path, QString *error)
{
    Decoded none;
    const int fd = FileUtils::openRegularFd(path, -1, error);
    if (fd < 0)
        return none;
    char head[16];
    ssize_t n;
    do
        n = ::pread(fd, head, sizeof head, 0);
    while (n < 0 && errno == EINTR);
    const FileKind kind = n > 0 ? kindOfData(QByteArray(head, int(n))) : FileKind::Unknown;
    if (kind == FileKind::Tiff)
        return decodeTiff(fd, path, error);
    QByteArray data;
    const bool read = kind != FileKind::Unknown && FileUtils::readAllFromFd(fd, &data, error);
    ::close(fd);
    if (!read)
        return none;
    switch (kind) {
    case FileKind::Tiff:
    case FileKind::Unknown:
        break;
    case FileKind::Heic:
        return decodeHeic(data, error);
    case FileKind::Jpeg: {
        Decoded d;
        d.kind = kind;
        QString turboError;
        d.image = decodeJpegTurbo(data, &d.icc, &d.components, &turboError);
        if (!d.image.isNull()) {
            d.byJpegTurbo = true;
            return d;
        }
        if (d.components == 3 || d.components == 0) {
            // damaged: a three-component file that libjpeg-turbo refuses is not retried
            setError(error, turboError);
            return d;
        }
        const int components = d.components;
        d = decodeWithQt(data, kind, error);
        d.components = components;
        return d;
    }
    case FileKind::Png:
    case FileKind::Bmp:
    case FileKind::Gif:
        return decodeWithQt(data, kind, error);
    }
    return none;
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
        cmsHPROFILE from =
            cmsOpenProfileFromMem(decoded.icc.constData(), cmsUInt32Number(decoded.icc.size()));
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

QImage decodeReducedSRGBA8(const QString &path, int maxDim, QString *error)
{
    const Decoded decoded = decodeReduced(path, maxDim, error);
    return decoded.image.isNull() ? QImage() : toSRGBA8(decoded);
}

bool convertFromSRGB(QImage &image, const QByteArray &destinationIcc)
{
    if (image.isNull() || !iccIsRgb(destinationIcc))
        return false;
    if (isSRGB(destinationIcc))
        return true;
    cmsHPROFILE from = cmsCreate_sRGBProfile();
    cmsHPROFILE to =
        cmsOpenProfileFromMem(destinationIcc.constData(), cmsUInt32Number(destinationIcc.size()));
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
        jpeg_write_icc_profile(&s.cinfo, reinterpret_cast<const JOCTET *>(icc.constData()),
                               unsigned(icc.size()));
    while (s.cinfo.next_scanline < s.cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(s.cinfo.next_scanline)));
        jpeg_write_scanlines(&s.cinfo, &row, 1);
    }
    jpeg_finish_compress(&s.cinfo);
    jpeg_destroy_compress(&s.cinfo);
    return true;
}

// The encoded file replaces path only once it is whole on the disk (see ReplacingFile).
bool writeWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    return FileUtils::replaceFile(path, bytes, error);
}

} // namespace

QByteArray encodeJpeg(const QImage &image, int quality, const QByteArray &icc, QString *error)
{
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("no image");
        return QByteArray();
    }
    const QImage rgb =
        jpegInputSpace(image.format()) != JCS_UNKNOWN ? image : image.convertToFormat(QImage::Format_RGB888);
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

// Ends a write into out: the file takes its name only when the encoder reported no error.
bool commitEncoded(ReplacingFile &out, bool encoded, const char *format, QString *error)
{
    if (!encoded) {
        setError(error, QStringLiteral("%1 encoding failed").arg(QLatin1String(format)));
        return false;
    }
    if (!out.commit()) {
        setError(error, out.errorString());
        return false;
    }
    return true;
}

} // namespace

bool writePng(const QImage &image, const QString &path, const QByteArray &icc, QString *error)
{
    if (image.isNull())
        return false;
    const bool alpha = image.hasAlphaChannel();
    const QImage img = encoderLayout(image, alpha);
    ReplacingFile out(path, true);
    PngWriteState s;
    s.file = out.isOpen() ? std::fopen(QFile::encodeName(out.tempPath()).constData(), "wb") : nullptr;
    if (!s.file) {
        if (error)
            *error = out.isOpen() ? QString::fromLocal8Bit(std::strerror(errno)) : out.errorString();
        return false;
    }
    std::vector<unsigned char> row;
    bool ok = runPngWrite(s, img, alpha, icc, row);
    // A buffered write that failed shows in the error flag, the flush or the close.
    ok = std::fflush(s.file) == 0 && !std::ferror(s.file) && ok;
    ok = (std::fclose(s.file) == 0) && ok;
    return commitEncoded(out, ok, "PNG", error);
}

bool writeTiff(const QImage &image, const QString &path, bool keepAlpha, const QByteArray &icc, double dpiX,
               double dpiY, QString *error)
{
    if (image.isNull())
        return false;
    const bool alpha = keepAlpha && image.hasAlphaChannel();
    const QImage img = encoderLayout(image, alpha);
    const bool sixteen = is16Bit(img);
    ReplacingFile out(path, true);
    TIFF *tif = out.isOpen() ? openTiff(out.tempPath(), "w") : nullptr;
    if (!tif) {
        if (error)
            *error = out.isOpen() ? QStringLiteral("cannot create the TIFF file") : out.errorString();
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
    return commitEncoded(out, ok, "TIFF", error);
}

bool writeBmp(const QImage &image, const QString &path, QString *error)
{
    // Encoded in memory first: the writer's file output does not report a short write.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "bmp");
        if (!writer.write(image.convertToFormat(QImage::Format_RGB888))) {
            if (error)
                *error = writer.errorString();
            return false;
        }
    }
    return writeWhole(path, bytes, error);
}

} // namespace ImageCodecs
