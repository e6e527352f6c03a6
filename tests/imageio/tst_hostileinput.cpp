// Image and raw input against hostile files: special files named like images, pictures that
// declare a huge size in a small file, JPEGs of very many scans, truncated files and out-of-range
// EXIF orientations. Each is refused promptly with a clear error, never decoded into memory out
// of proportion, never blocking.

#include "vortest.h"

#include "dngwriter.h"
#include "fixtures.h"
#include "pipelinefixture.h"
#include "platform/batchoutput.h"
#include "platform/bvxplatformmac.h"
#include "platform/io/imagecodecs.h"
#include "platform/io/savesettings.h"
#include "platform/raw/bvxrawengine.h"
#include "platform/raw/librawengine.h"
#include "platform/support/engineloader.h"
#include "thumbnailcheck.h"

#include <QImageWriter>
#include <QTemporaryDir>

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

namespace {

QByteArray be32(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

QByteArray le16(quint16 v)
{
    const char b[2] = {char(v), char(v >> 8)};
    return QByteArray(b, 2);
}

QByteArray le32(quint32 v)
{
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return QByteArray(b, 4);
}

QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray body = QByteArray(type, 4) + data;
    const quint32 crc =
        quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size())));
    return be32(quint32(data.size())) + body + be32(crc);
}

// A complete, valid 1-bit greyscale PNG of width x height black pixels: a few kilobytes that
// declare (and really hold) a picture of any size.
QByteArray bilevelPng(int width, int height)
{
    const size_t row = 1 + size_t(width + 7) / 8;
    std::vector<unsigned char> raw(row * size_t(height), 0);
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray z(int(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef *>(z.data()), &size, raw.data(), uLong(raw.size()), 9);
    z.truncate(int(size));
    const QByteArray ihdr =
        be32(quint32(width)) + be32(quint32(height)) + QByteArray("\x01\x00\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", z) +
           pngChunk("IEND", QByteArray());
}

// A GIF whose logical screen is width x height, holding one 1 x 1 image.
QByteArray screenGif(int width, int height)
{
    QByteArray g("GIF89a");
    g += le16(quint16(width)) + le16(quint16(height));
    g += QByteArray("\x80\x00\x00", 3);                              // global table of 2 colours
    g += QByteArray("\x00\x00\x00\xff\xff\xff", 6);                  // black, white
    g += QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10); // image 1 x 1 at 0,0
    g += QByteArray("\x02\x02\x44\x01\x00", 5);                      // LZW: clear, 0, end
    g += ';';
    return g;
}

// A 24-bit BMP header declaring width x height, with rows of pixels up to dataBytes.
QByteArray bmp(int width, int height, int dataBytes)
{
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    QByteArray h("BM");
    h += le32(quint32(54 + qint64(rowBytes) * height)) + le32(0) + le32(54);
    h += le32(40) + le32(quint32(width)) + le32(quint32(height)) + le16(1) + le16(24) + le32(0) +
         le32(quint32(qint64(rowBytes) * height)) + le32(2835) + le32(2835) + le32(0) + le32(0);
    return h + QByteArray(dataBytes, '\x80');
}

// An uncompressed 8-bit RGB TIFF, little-endian, with its directory before the pixel data (so a
// cut leaves the directory whole): one strip per row, rows of a grey ramp.
QByteArray stripTiff(quint32 width, quint32 height, bool declareOnly = false)
{
    const quint32 entries = 10;
    const quint32 ifd = 8, afterIfd = ifd + 2 + entries * 12 + 4;
    const quint32 bpsAt = afterIfd, offsetsAt = bpsAt + 8, countsAt = offsetsAt + 4 * height;
    const quint32 dataAt = countsAt + 4 * height, rowBytes = width * 3;
    QByteArray t("II*\0", 4);
    t += le32(ifd);
    t += le16(quint16(entries));
    auto entry = [&t](quint16 tag, quint16 type, quint32 count, quint32 value) {
        t += le16(tag) + le16(type) + le32(count) + le32(value);
    };
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    entry(258, 3, 3, bpsAt);
    entry(259, 3, 1, 1); // no compression
    entry(262, 3, 1, 2); // RGB
    if (declareOnly) {   // one strip of all rows, whose data is missing: only the size is read
        entry(273, 4, 1, afterIfd + 8);
        entry(277, 3, 1, 3);
        entry(278, 4, 1, height);
        entry(279, 4, 1, 64);
    } else {
        entry(273, 4, height, height == 1 ? dataAt : offsetsAt);
        entry(277, 3, 1, 3);
        entry(278, 4, 1, 1); // one row per strip
        entry(279, 4, height, height == 1 ? rowBytes : countsAt);
    }
    entry(284, 3, 1, 1);
    t += le32(0);
    t += le16(8) + le16(8) + le16(8) + le16(0);
    if (declareOnly)
        return t + QByteArray(64, '\0');
    for (quint32 y = 0; y < height; ++y)
        t += le32(dataAt + y * rowBytes);
    for (quint32 y = 0; y < height; ++y)
        t += le32(rowBytes);
    for (quint32 y = 0; y < height; ++y)
        t += QByteArray(int(rowBytes), char(y * 255 / qMax(1u, height - 1)));
    return t;
}

// A progressive JPEG whose last scan is repeated until the file holds `scans` scans (libjpeg takes
// a repeated refinement for a bogus progression: a warning, not an error).
QByteArray manyScanJpeg(const QString &path, int components, int side, int scans)
{
    FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return QByteArray();
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(side);
    c.image_height = JDIMENSION(side);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    const QImage src = fixtures::pattern(side, side);
    std::vector<JSAMPLE> row(size_t(side) * size_t(components));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            for (int i = 0; i < components; ++i)
                row[size_t(x * components + i)] =
                    JSAMPLE(components == 1 ? qGray(src.pixel(x, y))
                                            : (i == 0   ? src.pixelColor(x, y).red()
                                               : i == 1 ? src.pixelColor(x, y).green()
                                                        : src.pixelColor(x, y).blue()));
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
    const QByteArray base = fixtures::readAll(path);
    // The SOS markers of the encoder's output (its entropy data never holds 0xFF 0xDA).
    QList<int> sos;
    for (int i = base.indexOf("\xff\xda"); i >= 0; i = base.indexOf("\xff\xda", i + 2))
        sos << i;
    const int eoi = base.lastIndexOf("\xff\xd9");
    if (sos.isEmpty() || eoi < sos.last() || scans < sos.size())
        return QByteArray();
    const QByteArray last = base.mid(sos.last(), eoi - sos.last());
    QByteArray out = base.left(eoi);
    for (int n = sos.size(); n < scans; ++n)
        out += last;
    out += base.mid(eoi);
    return fixtures::writeAll(path, out) ? out : QByteArray();
}

// A small baseline JPEG whose frame header is rewritten to declare width x height.
QByteArray jpegDeclaring(const QString &path, int width, int height)
{
    if (!fixtures::writeJpegComponents(path, 16, 16, 3))
        return QByteArray();
    QByteArray j = fixtures::readAll(path);
    const int sof = j.indexOf("\xff\xc0");
    if (sof < 0)
        return QByteArray();
    j[sof + 5] = char(height >> 8);
    j[sof + 6] = char(height);
    j[sof + 7] = char(width >> 8);
    j[sof + 8] = char(width);
    return fixtures::writeAll(path, j) ? j : QByteArray();
}

// A PNG of the pattern written with libpng, Adam7-interlaced.
bool writeInterlacedPng(const QString &path, int w, int h)
{
    FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const QImage src = fixtures::pattern(w, h);
    std::vector<png_bytep> rows;
    for (int y = 0; y < h; ++y)
        rows.push_back(const_cast<png_bytep>(src.constScanLine(y)));
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

} // namespace

class TestHostileInput : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    void *m_lib = nullptr;
    platformtest::StandIns *m_standIns = nullptr;
    platformtest::PlatformPtr m_platform;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    bool thumbnail(const QString &file, int size = 64)
    {
        BVXImageTransfer t{};
        const bool ok = m_platform->holder()->CreateThumbnailOS(file.toUtf8().constData(), size, &t);
        std::free(t.data[0]);
        return ok;
    }

    // Runs call on another thread and waits for it, generously. A call still blocked in the open
    // of a FIFO after that is released by opening the FIFO's other end (it then reads end of
    // file), so a failing test ends instead of hanging. True when the call returned in time.
    static bool returnsPromptly(const std::function<void()> &call, const QString &fifo)
    {
        std::packaged_task<void()> task(call);
        std::future<void> done = task.get_future();
        std::thread worker(std::move(task));
        const bool inTime = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready && !fifo.isEmpty()) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        worker.join();
        return inTime;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_lib = LibRawEngine::initLibRaw(VOR_LIBRAW_PATH);
        QVERIFY(m_lib);
        m_standIns = new platformtest::StandIns;
        m_platform.reset(platformtest::newPlatform());
    }

    void cleanupTestCase()
    {
        m_platform.reset();
        delete m_standIns;
        QCOMPARE(LibRawEngine::terminateLibRaw(m_lib), 0);
    }

    void specialFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("special");
        for (const char *name : {"a.jpg", "a.png", "a.tif", "a.gif", "a.bmp", "a.heic", "a.nef", "a.dng"})
            for (const char *special : {"fifo", "directory", "device"})
                QTest::newRow(
                    qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(special), QLatin1String(name))))
                    << QString::fromLatin1(name) << QString::fromLatin1(special);
    }

    // A FIFO (without writer), a directory and a character device named like an image or a raw
    // file: every reader refuses it at once.
    void specialFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, special);
        const QString file = path(special + QLatin1Char('-') + name);
        QString fifo;
        if (special == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
            fifo = file;
        } else if (special == QLatin1String("directory")) {
            QVERIFY(QDir().mkpath(file));
        } else {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));
        }
        const QByteArray utf8 = file.toUtf8();

        bool probed = false, loaded = false, thumb = false, raw = false;
        int batch = 0;
        const QString output = path(QStringLiteral("out-%1-%2.jpg").arg(special, name));
        BatchContext context;
        context.binFolder = EngineLoader::binFolder();
        context.platform = m_platform.get();
        context.rawLibHandle = m_lib;
        ImageCodecs::Decoded decoded;
        QString decodeError;
        const bool inTime = returnsPromptly(
            [&] {
                probed = ImageCodecs::kindOfFile(file) != ImageCodecs::FileKind::Unknown;
                decoded = ImageCodecs::decodeFile(file, &decodeError);
                loaded = !BitmapUtils::sRGBA8imageFromFileName(file, nullptr, nullptr, nullptr, nullptr,
                                                               nullptr, nullptr, nullptr, nullptr, nullptr)
                              .isNull();
                thumb = thumbnail(file);
                BVXRawEngine engine(BVXRAWENGINE_LIBRAW, m_lib);
                raw = engine.initWithFile(utf8.constData());
                batch = BitmapUtils::processImageFromPath(file, output, nullptr, SaveSettings(), nullptr,
                                                          true, QString(), nullptr, context);
            },
            fifo);
        QVERIFY2(inTime, "a reader blocked on the special file");
        QVERIFY(!probed);
        QVERIFY(decoded.image.isNull());
        QVERIFY(!decodeError.isEmpty());
        QVERIFY(!loaded);
        QVERIFY(!thumb);
        QVERIFY(!raw);
        QCOMPARE(batch, -1);
        QVERIFY(!QFileInfo::exists(output));
    }

    // The LibRaw library path of the host: a FIFO there is refused, not opened.
    void libraryPathFifo()
    {
        const QString fifo = path(QStringLiteral("libraw_r.so"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        void *handle = reinterpret_cast<void *>(1);
        QVERIFY2(returnsPromptly(
                     [&] { handle = LibRawEngine::initLibRaw(QFile::encodeName(fifo).constData()); }, fifo),
                 "the loader blocked on the FIFO");
        QVERIFY(!handle);
    }

    void hugeDeclaredSize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("png 20000 x 20000") << "huge.png" << bilevelPng(20000, 20000);
        QTest::newRow("png 20000 x 10001") << "over.png" << bilevelPng(20000, 10001);
        QTest::newRow("gif 16000 x 16000") << "huge.gif" << screenGif(16000, 16000);
        QTest::newRow("bmp 16000 x 16000") << "huge.bmp" << bmp(16000, 16000, 64);
        QTest::newRow("tiff 23000 x 23000") << "huge.tif" << stripTiff(23000, 23000, true);
        QTest::newRow("tiff 1 x 2^32-1") << "tall.tif" << stripTiff(1, 0xFFFFFFFFu, true);
        QTest::newRow("jpeg 20000 x 20000") << "huge.jpg" << QByteArray("jpeg");
    }

    // A small file that declares a picture above the pixel limit is refused from its header,
    // before any pixel memory is taken: decode, load and thumbnail.
    void hugeDeclaredSize()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString file = path(name);
        if (bytes == "jpeg")
            QVERIFY(!jpegDeclaring(file, 20000, 20000).isEmpty());
        else
            QVERIFY(fixtures::writeAll(file, bytes));
        QVERIFY(QFileInfo(file).size() < 2 * 1024 * 1024);
        QString error;
        const ImageCodecs::Decoded d = ImageCodecs::decodeFile(file, &error);
        QVERIFY(d.image.isNull());
        QVERIFY2(error.contains(QLatin1String("megapixels")), qPrintable(error));
        QVERIFY(BitmapUtils::sRGBA8imageFromFileName(file, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr, nullptr)
                    .isNull());
        QVERIFY(!thumbnail(file));
    }

    void pixelLimitEdge()
    {
        // Exactly the limit is still a picture; one pixel more is not.
        QVERIFY(ImageCodecs::withinPixelLimit(20000, 10000));
        QVERIFY(ImageCodecs::withinPixelLimit(ImageCodecs::kMaxImagePixels, 1));
        QVERIFY(!ImageCodecs::withinPixelLimit(ImageCodecs::kMaxImagePixels + 1, 1));
        QVERIFY(!ImageCodecs::withinPixelLimit(INT_MAX, INT_MAX));
        QVERIFY(!ImageCodecs::withinPixelLimit(0, 10));
        // A picture of ordinary size in the same forms decodes.
        const QString file = path(QStringLiteral("small.gif"));
        QVERIFY(fixtures::writeAll(file, screenGif(40, 30)));
        QCOMPARE(ImageCodecs::decodeFile(file).image.size(), QSize(40, 30));
        const QString png = path(QStringLiteral("small.png"));
        QVERIFY(fixtures::writeAll(png, bilevelPng(300, 200)));
        QCOMPARE(ImageCodecs::decodeFile(png).image.size(), QSize(300, 200));
        QVERIFY(thumbnail(png));
    }

    void rawAboveThePixelLimit()
    {
        // A DNG whose mosaic directory declares 15000 x 14000 (210 megapixels): its development is
        // refused before LibRaw unpacks anything.
        const QString file = path(QStringLiteral("huge.dng"));
        QVERIFY(dngfixture::write(file.toStdString()));
        QByteArray dng = fixtures::readAll(file);
        // Rewrite the mosaic's sizes (64 x 48, the only directory entries with those values as
        // LONG or SHORT width/length tags after the preview's).
        int patched = 0;
        for (int i = 8; i + 12 <= dng.size(); i += 2) {
            const quint16 tag = quint16(uchar(dng[i]) | uchar(dng[i + 1]) << 8);
            const quint16 type = quint16(uchar(dng[i + 2]) | uchar(dng[i + 3]) << 8);
            const quint32 count = quint32(uchar(dng[i + 4]) | uchar(dng[i + 5]) << 8 |
                                          uchar(dng[i + 6]) << 16 | uchar(dng[i + 7]) << 24);
            const quint32 value = type == 3 ? quint32(uchar(dng[i + 8]) | uchar(dng[i + 9]) << 8)
                                            : quint32(uchar(dng[i + 8]) | uchar(dng[i + 9]) << 8 |
                                                      uchar(dng[i + 10]) << 16 | uchar(dng[i + 11]) << 24);
            if ((type != 3 && type != 4) || count != 1)
                continue;
            quint32 replacement = 0;
            if (tag == 256 && value == 64)
                replacement = 15000;
            else if (tag == 257 && value == 48)
                replacement = 14000;
            if (!replacement)
                continue;
            dng.replace(i + 8, 4, type == 3 ? le16(quint16(replacement)) + le16(0) : le32(replacement));
            ++patched;
        }
        QCOMPARE(patched, 2);
        QVERIFY(fixtures::writeAll(file, dng));
        BVXRawEngine engine(BVXRAWENGINE_LIBRAW, m_lib);
        if (!engine.initWithFile(QFile::encodeName(file).constData()))
            QSKIP("LibRaw refuses the patched file on open already");
        QVERIFY(std::int64_t(engine.imageW()) * engine.imageH() > ImageCodecs::kMaxImagePixels);
        BVXRAWParams record;
        BVXRawEngine::setToDefault(&record);
        BVXImageTransfer out{};
        QVERIFY(!engine.deliverImage(2, 0, &out, &record));
        QVERIFY(!out.data[0]);
    }

    void manyScans_data()
    {
        QTest::addColumn<int>("components");
        QTest::addColumn<int>("scans");
        QTest::addColumn<bool>("refused");
        QTest::newRow("rgb, 1500 scans") << 3 << 1500 << true;
        QTest::newRow("grey, 1500 scans") << 1 << 1500 << true;
        QTest::newRow("rgb, 1001 scans") << 3 << 1001 << true;
        QTest::newRow("rgb, 1000 scans") << 3 << 1000 << false;
        QTest::newRow("grey, 1000 scans") << 1 << 1000 << false;
    }

    // A progressive JPEG of more scans than the limit is refused in the full decode, the load, the
    // reduced thumbnail decode and the thumbnail; at the limit it still decodes.
    void manyScans()
    {
        QFETCH(int, components);
        QFETCH(int, scans);
        QFETCH(bool, refused);
        const QString file = path(QStringLiteral("scans-%1-%2.jpg").arg(components).arg(scans));
        const QByteArray bytes = manyScanJpeg(file, components, 64, scans);
        QVERIFY(!bytes.isEmpty());
        QString decodeError;
        const ImageCodecs::Decoded d = ImageCodecs::decodeFile(file, &decodeError);
        QCOMPARE(d.image.isNull(), refused);
        if (refused)
            QVERIFY2(decodeError.contains(QLatin1String("scans")), qPrintable(decodeError));
        else
            QCOMPARE(d.image.size(), QSize(64, 64));
        QCOMPARE(BitmapUtils::sRGBA8imageFromFileName(file, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr)
                     .isNull(),
                 refused);
        // A thumbnail of 8 decodes the 64 x 64 picture at 1/4 in the DCT.
        QString error;
        const QImage reduced = ImageCodecs::decodeJpegReduced(bytes, 8, nullptr, &error);
        QCOMPARE(reduced.isNull(), refused);
        if (refused)
            QVERIFY2(error.contains(QLatin1String("scans")), qPrintable(error));
        else
            QCOMPARE(reduced.size(), QSize(16, 16));
        QCOMPARE(thumbnail(file, 8), !refused);
    }

    void reducedThumbnails_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("reduced");
        QTest::newRow("png rgb") << "png rgb" << true;
        QTest::newRow("png alpha") << "png alpha" << true;
        QTest::newRow("png 16-bit") << "png 16" << true;
        QTest::newRow("png grey") << "png grey" << true;
        QTest::newRow("png palette") << "png palette" << true;
        QTest::newRow("png interlaced: whole") << "png interlaced" << false;
        QTest::newRow("tiff row strips") << "tiff strips" << true;
        QTest::newRow("tiff 16-bit lzw") << "tiff 16" << true;
        QTest::newRow("tiff alpha lzw") << "tiff alpha" << true;
        QTest::newRow("jpeg") << "jpeg" << true;
    }

    // Thumbnails of PNGs and TIFFs come from a picture reduced while it is read (80 x 60 of
    // 400 x 300 for a thumbnail of 40), and look like those made from the whole picture.
    void reducedThumbnails()
    {
        QFETCH(QString, form);
        QFETCH(bool, reduced);
        const int w = 400, h = 300, size = 40;
        const QString file = path(QString(form).replace(QLatin1Char(' '), QLatin1Char('-')) +
                                  (form.startsWith(QLatin1String("png")) ? ".png"
                                   : form.startsWith("tiff")             ? ".tif"
                                                                         : ".jpg"));
        const QImage picture = fixtures::pattern(w, h, form.contains(QLatin1String("alpha")));
        QString error;
        if (form == QLatin1String("png rgb") || form == QLatin1String("png alpha"))
            QVERIFY(QImageWriter(file, "png").write(picture));
        else if (form == QLatin1String("png 16"))
            QVERIFY(QImageWriter(file, "png").write(picture.convertToFormat(QImage::Format_RGBA64)));
        else if (form == QLatin1String("png grey"))
            QVERIFY(QImageWriter(file, "png").write(picture.convertToFormat(QImage::Format_Grayscale8)));
        else if (form == QLatin1String("png palette"))
            QVERIFY(QImageWriter(file, "png").write(picture.convertToFormat(QImage::Format_Indexed8)));
        else if (form == QLatin1String("png interlaced"))
            QVERIFY(writeInterlacedPng(file, w, h));
        else if (form == QLatin1String("tiff strips"))
            QVERIFY(fixtures::writeAll(file, stripTiff(w, h)));
        else if (form == QLatin1String("tiff 16"))
            QVERIFY(fixtures::writeTiff16(file, w, h));
        else if (form == QLatin1String("tiff alpha"))
            QVERIFY2(ImageCodecs::writeTiff(picture, file, true, QByteArray(), 0, 0, &error),
                     qPrintable(error));
        else
            QVERIFY(fixtures::writeJpegComponents(file, w, h, 3));

        QString decodeError;
        const ImageCodecs::Decoded d = ImageCodecs::decodeReduced(file, size, &decodeError);
        QVERIFY2(decodeError.isEmpty(), qPrintable(decodeError));
        // libjpeg reduces by 4 (100 x 75), the row readers by 5.
        const bool jpeg = form == QLatin1String("jpeg");
        QCOMPARE(d.image.isNull(), !reduced);
        if (reduced)
            QCOMPARE(d.image.size(), jpeg ? QSize(100, 75) : QSize(80, 60));

        vortest::compareThumbnailWithWholePicture(m_platform->holder(), file, size);
    }

    void truncated_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("kept");
        QTest::newRow("tiff, strips cut at half") << "cut.tif" << 0.5;
        QTest::newRow("tiff, last strip missing") << "cut.tif" << 0.99;
        QTest::newRow("jpeg cut at half") << "cut.jpg" << 0.5;
        QTest::newRow("png cut at half") << "cut.png" << 0.5;
        QTest::newRow("gif cut in the image data") << "cut.gif" << 0.85;
        QTest::newRow("gif cut after the image descriptor") << "cut.gif" << 0.7;
        QTest::newRow("bmp cut at half") << "cut.bmp" << 0.5;
        QTest::newRow("bmp, last row short") << "cut.bmp" << 0.995;
    }

    // A file cut short is a failed decode, not a picture with rows of garbage.
    void truncated()
    {
        QFETCH(QString, name);
        QFETCH(double, kept);
        const QString file = path(name);
        QByteArray whole;
        if (name.endsWith(QLatin1String(".tif"))) {
            whole = stripTiff(40, 30);
        } else if (name.endsWith(QLatin1String(".jpg"))) {
            QVERIFY(fixtures::writeJpegComponents(file, 40, 30, 3));
            whole = fixtures::readAll(file);
        } else if (name.endsWith(QLatin1String(".gif"))) {
            whole = screenGif(40, 30);
        } else {
            const QByteArray format = file.right(3).toLatin1();
            QVERIFY(QImageWriter(file, format).write(fixtures::pattern(40, 30)));
            whole = fixtures::readAll(file);
        }
        // The whole file decodes.
        QVERIFY(fixtures::writeAll(file, whole));
        QCOMPARE(ImageCodecs::decodeFile(file).image.size(), QSize(40, 30));
        QVERIFY(fixtures::writeAll(file, whole.left(int(whole.size() * kept))));
        QVERIFY(ImageCodecs::decodeFile(file).image.isNull());
        QVERIFY(BitmapUtils::sRGBA8imageFromFileName(file, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr, nullptr)
                    .isNull());
        // The thumbnail refuses it too; JPEG, PNG and TIFF in their reduced decode (a half of 40 x 30
        // for a thumbnail of 8).
        if (!name.endsWith(QLatin1String(".gif")) && !name.endsWith(QLatin1String(".bmp"))) {
            QString error;
            QVERIFY(ImageCodecs::decodeReduced(file, 8, &error).image.isNull());
            QVERIFY(!error.isEmpty());
        }
        QVERIFY(!thumbnail(file, 8));
    }

    void exifOrientation_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("6") << int(Exiv2::unsignedShort) << "6" << 6;
        QTest::newRow("-6 as signed long") << int(Exiv2::signedLong) << "-6" << 1;
        QTest::newRow("-8 as signed long") << int(Exiv2::signedLong) << "-8" << 1;
        QTest::newRow("0x80000000 as long") << int(Exiv2::unsignedLong) << "2147483648" << 1;
        QTest::newRow("-2^31 as signed long") << int(Exiv2::signedLong) << "-2147483648" << 1;
        QTest::newRow("0") << int(Exiv2::unsignedShort) << "0" << 1;
        QTest::newRow("9") << int(Exiv2::unsignedShort) << "9" << 1;
    }

    // Orientations outside 1..8 leave the picture as stored; none reaches undefined behaviour.
    void exifOrientation()
    {
        QFETCH(int, type);
        QFETCH(QString, value);
        QFETCH(int, expected);
        const QString file =
            path(QStringLiteral("o%1.jpg").arg(QString(value).replace(QLatin1Char('-'), 'm')));
        QVERIFY(fixtures::writeJpegComponents(file, 40, 30, 3));
        fixtures::editMetadata(file, [&](Exiv2::ExifData &exif, Exiv2::XmpData &) {
            auto v = Exiv2::Value::create(Exiv2::TypeId(type));
            v->read(value.toStdString());
            exif.add(Exiv2::ExifKey("Exif.Image.Orientation"), v.get());
        });
        int orientation = 0;
        QVERIFY(BitmapUtils::getExifOrientation(&orientation, nullptr, file));
        QCOMPARE(orientation, expected);
        int loadedOrientation = 0;
        QVERIFY(!BitmapUtils::sRGBA8imageFromFileName(file, nullptr, &loadedOrientation, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr)
                     .isNull());
        QCOMPARE(loadedOrientation, expected);
        // The thumbnail is upright: turned for 6, as stored otherwise.
        BVXImageTransfer t{};
        QVERIFY(m_platform->holder()->CreateThumbnailOS(file.toUtf8().constData(), 40, &t));
        QCOMPARE(QSize(t.width, t.height), expected == 6 ? QSize(30, 40) : QSize(40, 30));
        std::free(t.data[0]);
    }

    void orientationOutOfRange_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::newRow("INT_MIN") << INT_MIN;
        QTest::newRow("INT_MAX") << INT_MAX;
        QTest::newRow("-9") << -9;
        QTest::newRow("9") << 9;
    }

    // The re-orienting helpers take any int: outside -8..8 nothing is turned.
    void orientationOutOfRange()
    {
        QFETCH(int, orientation);
        const QImage picture = fixtures::pattern(40, 30, true);
        const QImage scaled = BitmapUtils::scaledImageRep(picture, orientation, 40, 8);
        QCOMPARE(scaled, picture.convertToFormat(QImage::Format_RGBA8888));
        QImage compensated = picture;
        BitmapUtils::bitmapExifCompensated(compensated, orientation, true);
        QCOMPARE(compensated, picture);
        BitmapUtils::bitmapExifCompensated(compensated, orientation, false);
        QCOMPARE(compensated, picture);
    }
};

VOR_TEST_MAIN(TestHostileInput)
#include "tst_hostileinput.moc"
