/*
 * Tests the raw engine over a LibRaw library loaded at run time. It covers accepting and refusing
 * libraries, opening DNG fixtures, thumbnails, and full developments, including how they are kept
 * and corrected. initTestCase loads LibRaw once and writes a plain DNG and an orientation-6 DNG
 * that most tests open. cleanupTestCase releases the platform and m_standIns, then terminates the
 * library. Developments are compared byte for byte with LibRaw's dcraw_emu tool, and the engine's
 * develop and unpack counters show when work is redone. Small table tests cover parameter flag
 * copying, float-to-rational conversion and TIFF tag mapping.
 */
#include "vortest.h"

#include "dngwriter.h"
#include "fixtures.h"
#include "platform/io/tifftags.h"
#include "platform/raw/bvxrawengine.h"
#include "platform/raw/librawengine.h"
#include "platformfixture.h"

#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Reads a binary PPM (P6) of 8 or 16 bits per sample; 16-bit samples are big-endian in the file
// and returned in host order.
bool readPpm(const QString &path, int *w, int *h, int *maxval, QByteArray *pixels)
{
    // The header is read as the first four whitespace-separated fields: magic, width, height and
    // maxval. Header comments are not handled.
    const QByteArray bytes = fixtures::readAll(path);
    QList<QByteArray> fields;
    int pos = 0;
    while (fields.size() < 4 && pos < bytes.size()) {
        while (pos < bytes.size() && QChar(bytes[pos]).isSpace())
            ++pos;
        int start = pos;
        while (pos < bytes.size() && !QChar(bytes[pos]).isSpace())
            ++pos;
        fields << bytes.mid(start, pos - start);
    }
    // Fewer than four fields or another magic means the file is not read. The pixels start one
    // byte after maxval, past the single whitespace that ends the header.
    if (fields.size() < 4 || fields[0] != "P6")
        return false;
    *w = fields[1].toInt();
    *h = fields[2].toInt();
    *maxval = fields[3].toInt();
    *pixels = bytes.mid(pos + 1);
    // Above 255 each sample is two bytes, and every byte pair is swapped in place.
    if (*maxval > 255) {
        char *d = pixels->data();
        // The loop condition i + 1 < size leaves a trailing odd byte unswapped.
        for (int i = 0; i + 1 < pixels->size(); i += 2)
            std::swap(d[i], d[i + 1]);
    }
    return true;
}

// Frees the pixel buffer that a delivery puts in t.data[0]. Because t is zero-initialised, a guard
// whose delivery failed frees a null pointer, which std::free allows.
struct TransferGuard
{
    BVXImageTransfer t{};
    ~TransferGuard() { std::free(t.data[0]); }
};

} // namespace

class TestRawEngine : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The LibRaw handle shared by all tests, from initLibRaw and terminated in cleanupTestCase.
    void *m_lib = nullptr;
    // The plain DNG and the one written with orientation 6.
    QString m_dng, m_dng6;
    // Owned through a raw pointer and deleted in cleanupTestCase, after m_platform has been reset.
    platformtest::StandIns *m_standIns = nullptr;
    platformtest::PlatformPtr m_platform;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_lib = LibRawEngine::initLibRaw(VOR_LIBRAW_PATH);
        QVERIFY(m_lib);
        m_dng = m_dir.filePath(QStringLiteral("plain.dng"));
        m_dng6 = m_dir.filePath(QStringLiteral("turned.dng"));
        QVERIFY(dngfixture::write(m_dng.toStdString()));
        dngfixture::Options o;
        // With orientation 6 the turned file develops to 48 by 64 from its 64 by 48 raw data.
        o.orientation = 6;
        QVERIFY(dngfixture::write(m_dng6.toStdString(), o));
        m_standIns = new platformtest::StandIns;
        m_platform.reset(platformtest::newPlatform());
    }

    void cleanupTestCase()
    {
        // The platform is reset before m_standIns is deleted, the reverse of the order in which
        // they were created.
        m_platform.reset();
        delete m_standIns;
        // Terminating the shared handle must return 0.
        QCOMPARE(LibRawEngine::terminateLibRaw(m_lib), 0);
    }

    void initLibRawRefusesOthers_data()
    {
        // Paths are used as given, except "text" and "libz", which the test turns into a written
        // non-library file and the zlib soname.
        QTest::addColumn<QString>("path");
        QTest::newRow("not a library") << "text";
        QTest::newRow("missing") << "/nonexistent/libraw_r.so.20";
        QTest::newRow("a library without libraw_init") << "libz";
    }

    void initLibRawRefusesOthers()
    {
        QFETCH(QString, path);
        if (path == QLatin1String("text")) {
            path = m_dir.filePath(QStringLiteral("fake.so"));
            QVERIFY(fixtures::writeAll(path, "not an ELF file"));
        } else if (path == QLatin1String("libz")) {
            path = QStringLiteral("libz.so.1"); // loaded by every Qt process
        }
        // Every row must give a null handle.
        QVERIFY(!LibRawEngine::initLibRaw(QFile::encodeName(path).constData()));
        // terminateLibRaw accepts a null handle and returns 0.
        QCOMPARE(LibRawEngine::terminateLibRaw(nullptr), 0);
        LibRawEngine owner(QFile::encodeName(path).constData());
        // Constructing LibRawEngine from the same path must also leave it without a handle.
        QVERIFY(!owner.handle());
    }

    void failingInitGivesNoEngine()
    {
        void *fake = LibRawEngine::initLibRaw(VOR_FAKE_LIBRAW);
        QVERIFY(fake); // the trial run's null data handle is not closed
        BVXRawEngine engine(BVXRAWENGINE_LIBRAW, fake);
        // The fake library loads, but opening a file through it fails and the width stays zero.
        QVERIFY(!engine.initWithFile(QFile::encodeName(m_dng).constData()));
        QCOMPARE(engine.imageW(), 0);
        QCOMPARE(LibRawEngine::terminateLibRaw(fake), 0);
        // Another LibRaw version has another data layout: refused.
        QVERIFY(!LibRawEngine::initLibRaw(VOR_FAKE_LIBRAW_OTHER));
    }

    void openAndDescribe()
    {
        BVXRawEngine engine(BVXRAWENGINE_LIBRAW, m_lib);
        QVERIFY(engine.initWithFile(QFile::encodeName(m_dng).constData()));
        QCOMPARE(QString::fromUtf8(engine.filePath()), m_dng);
        // The plain fixture has orientation 1, so its raw size and final size are both 64 by 48.
        QCOMPARE(engine.imageW(), 64);
        QCOMPARE(engine.imageH(), 48);
        QCOMPARE(engine.imageFinalW(), 64);
        QCOMPARE(engine.imageFinalH(), 48);
        char camera[1000];
        QVERIFY(engine.getCameraModelString(camera, sizeof camera));
        QCOMPARE(QString::fromLatin1(camera), QStringLiteral("Vorelle Test Body"));
        char small[8];
        // An 8-byte buffer takes seven characters plus the terminator, and the call still reports
        // success.
        QVERIFY(engine.getCameraModelString(small, sizeof small));
        QCOMPARE(QByteArray(small), QByteArray("Vorelle")); // cut at the capacity
        char lens[100];
        QVERIFY(engine.getRawProperties(camera, sizeof camera, lens, sizeof lens));
        // The fixture has no lens, so the lens text comes back empty.
        QCOMPARE(QByteArray(lens), QByteArray());
        QCOMPARE(engine.getExif(), 0);
        engine.destroyLenseInfo();
        // After the lens information is destroyed, the camera model can no longer be read.
        QVERIFY(!engine.getCameraModelString(camera, sizeof camera));
        // Opening again (same engine) replaces everything.
        QVERIFY(engine.initWithFile(QFile::encodeName(m_dng6).constData()));
        // The turned file still has a raw width of 64.
        QCOMPARE(engine.imageW(), 64);
    }

    void openRefusals_data()
    {
        // type goes straight to the engine constructor. The paths "plain", "text" and "long" are
        // turned into files in the test body; other paths are used as given.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("path");
        // A valid DNG opened with engine type 1 must be refused.
        QTest::newRow("other engine type") << 1 << "plain";
        QTest::newRow("not raw") << 2 << "text";
        QTest::newRow("path longer than the limit") << 2 << "long";
        QTest::newRow("missing file") << 2 << "/nonexistent/x.dng";
    }

    void openRefusals()
    {
        QFETCH(int, type);
        QFETCH(QString, path);
        if (path == QLatin1String("plain")) {
            path = m_dng;
        } else if (path == QLatin1String("text")) {
            path = m_dir.filePath(QStringLiteral("t.dng"));
            QVERIFY(fixtures::writeAll(path, "hello"));
        } else if (path == QLatin1String("long")) {
            // A real file whose path is longer than the limit: opened, it would work if truncated
            // paths were not refused; a truncated path would name another file.
            QString dir = m_dir.path();
            // Adds 60-character directory levels until the encoded path is at least 520 bytes
            // long.
            while (QFile::encodeName(dir).size() < 520)
                dir += QStringLiteral("/") + QString(60, QLatin1Char('d'));
            QVERIFY(QDir().mkpath(dir));
            path = dir + QStringLiteral("/x.dng");
            QVERIFY(QFile::copy(m_dng, path));
        }
        BVXRawEngine engine(type, m_lib);
        QVERIFY(!engine.initWithFile(QFile::encodeName(path).constData()));
        // A refused open leaves the final width at 0 and gives no raw properties.
        QCOMPARE(engine.imageFinalW(), 0);
        char buffer[64];
        QVERIFY(!engine.getRawProperties(buffer, sizeof buffer, buffer, sizeof buffer));
        BVXRAWParams record;
        BVXRawEngine::setToDefault(&record);
        TransferGuard out;
        QVERIFY(!engine.deliverImage(1, 0, &out.t, &record));
        // A delivery from an engine that failed to open fails without allocating data[0].
        QVERIFY(!out.t.data[0]);
    }

    void thumbnail_data()
    {
        QTest::addColumn<bool>("turned");
        QTest::addColumn<bool>("jpeg");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("orientation");
        QTest::newRow("bitmap below the limit") << false << false << 100 << true << 1;
        // A limit of 12 is below the thumbnail's 16-pixel width, and the delivery fails.
        QTest::newRow("limit smaller than the thumbnail") << false << false << 12 << false << 1;
        QTest::newRow("turned file") << true << false << 100 << true << 6;
        // The DNG is rewritten with a JPEG preview 16 pixels high.
        QTest::newRow("jpeg thumbnail") << false << true << 100 << true << 1;
    }

    void thumbnail()
    {
        QFETCH(bool, turned);
        QFETCH(bool, jpeg);
        QFETCH(int, limit);
        QFETCH(bool, ok);
        QFETCH(int, orientation);
        QString file = turned ? m_dng6 : m_dng;
        if (jpeg) {
            file = m_dir.filePath(QStringLiteral("jpegthumb.dng"));
            dngfixture::Options o;
            o.jpegPreview = true;
            o.previewHeight = 16;
            QVERIFY(dngfixture::write(file.toStdString(), o));
        }
        BVXRawEngine engine(BVXRAWENGINE_LIBRAW, m_lib);
        QVERIFY(engine.initWithFile(QFile::encodeName(file).constData()));
        BVXRAWParams record;
        BVXRawEngine::setToDefault(&record);
        TransferGuard out;
        // A first argument of 0 delivers the thumbnail here, bounded by limit.
        QCOMPARE(engine.deliverImage(0, limit, &out.t, &record), ok);
        // The turned file reports orientation 6, while the pixel checks below expect the same
        // unrotated pattern.
        QCOMPARE(engine.thumbnailOrientation(), orientation);
        if (!ok) {
            QVERIFY(!out.t.data[0]);
            return;
        }
        // The preview of the fixture, unrotated: red grows to the right, blue downwards.
        const int h = jpeg ? 16 : 12, tolerance = jpeg ? 8 : 0;
        QCOMPARE(out.t.width, 16);
        QCOMPARE(out.t.height, h);
        QCOMPARE(out.t.bytesPerPixel, 3);
        // Rows are 16 pixels of 3 bytes, with no padding.
        QCOMPARE(out.t.stride, 48);
        QCOMPARE(out.t.is16Bit, 0);
        const unsigned char *px = out.t.data[0];
        auto near = [&](int got, int want) { return std::abs(got - want) <= tolerance; };
        // Pixel (0,0) has red 40 and green 120.
        QVERIFY(near(px[0], 40));
        QVERIFY(near(px[1], 120));
        // Red of pixel (15,0) is 40 + 200*15/16 = 40 + 187 = 227 in integer arithmetic.
        QVERIFY(near(px[15 * 3], 40 + 200 * 15 / 16));
        // Blue of the last row's first pixel: for h = 12 it is 40 + 2200/12 = 223, and for h = 16
        // it is 227.
        QVERIFY(near(px[(h - 1) * 48 + 2], 40 + 200 * (h - 1) / h));
    }

    void developMatchesDcrawEmu_data()
    {
        QTest::addColumn<bool>("turned");
        QTest::addColumn<int>("outputBits");
        // outputBits 0 asks for 8 bits per sample and 1 for 16.
        QTest::newRow("8 bit") << false << 0;
        QTest::newRow("16 bit") << false << 1;
        QTest::newRow("8 bit, turned file develops upright") << true << 0;
    }

    void developMatchesDcrawEmu()
    {
        QFETCH(bool, turned);
        QFETCH(int, outputBits);
        const QString file = turned ? m_dng6 : m_dng;
        BVXRawEngine engine(BVXRAWENGINE_LIBRAW, m_lib);
        QVERIFY(engine.initWithFile(QFile::encodeName(file).constData()));
        BVXRAWParams record;
        BVXRawEngine::setToDefault(&record);
        record.iOutputBits = outputBits;
        TransferGuard out;
        // The default record's embedded parameters leave the development as LibRaw made it.
        QVERIFY(engine.deliverImage(1, 0, &out.t, &record, m_platform.get()));
        QCOMPARE(out.t.is16Bit, outputBits);
        // is16Bit mirrors iOutputBits: 3 bytes per pixel at 8 bits, 6 at 16.
        QCOMPARE(out.t.bytesPerPixel, outputBits ? 6 : 3);
        // The engine's final width is the delivered width.
        QCOMPARE(engine.imageFinalW(), out.t.width);

        // The same development by LibRaw's own tool: camera white balance, sRGB, the sRGB curve.
        const QString copy = m_dir.filePath(QStringLiteral("anchor.dng"));
        // All rows use the same copy and the same .ppm name, so both are removed to keep a stale
        // result from being compared.
        QFile::remove(copy);
        QFile::remove(copy + QStringLiteral(".ppm"));
        QVERIFY(QFile::copy(file, copy));
        QStringList args = {"-w", "-o", "1", "-g", "2.4", "12.92"};
        if (outputBits)
            args << "-6";
        // dcraw_emu writes its result next to the input as copy + ".ppm", which is read below.
        args << copy;
        QProcess p;
        p.start(QStringLiteral(VOR_DCRAW_EMU), args);
        // Waits up to two minutes for the tool.
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 0);
        int w = 0, h = 0, maxval = 0;
        QByteArray pixels;
        QVERIFY(readPpm(copy + QStringLiteral(".ppm"), &w, &h, &maxval, &pixels));
        QCOMPARE(out.t.width, w);
        QCOMPARE(out.t.height, h);
        QCOMPARE(maxval, outputBits ? 65535 : 255);
        if (turned)
            QCOMPARE(QSize(w, h), QSize(48, 64));
        const QByteArray ours(reinterpret_cast<const char *>(out.t.data[0]), out.t.stride * out.t.height);
        // Equal sizes mean the delivered stride has no row padding beyond the PPM's width times
        // bytes per pixel.
        QCOMPARE(ours.size(), pixels.size());
        // 16-bit samples are compared in the order readPpm left them after its swap.
        QVERIFY(ours == pixels);
    }

    // Every development is corrected with the record's embedded parameters, once: a development
    // that is handed out again starts from LibRaw's image, not from the corrected copy.
    void developmentIsCorrectedWithEmbeddedParameters_data()
    {
        QTest::addColumn<int>("outputBits");
        QTest::newRow("8 bit") << 0;
        QTest::newRow("16 bit") << 1;
    }

    void developmentIsCorrectedWithEmbeddedParameters()
    {
        QFETCH(int, outputBits);
        BVXRAWParams record;
        BVXRawEngine::setToDefault(&record);
        record.iOutputBits = outputBits;
        // plain is developed with the default record and no platform, and serves as the reference
        // for the corrected result.
        TransferGuard plain;
        {
            BVXRawEngine engine(BVXRAWENGINE_LIBRAW, m_lib);
            QVERIFY(engine.initWithFile(QFile::encodeName(m_dng).constData()));
            QVERIFY(engine.deliverImage(1, 0, &plain.t, &record));
        }
        // Quick correction is set to add 40 to red and take 30 from blue, scaled by 256 for 16-bit
        // output.
        record.params.bGroupQuickCorrect = true;
        record.params.iDeltaR = 40;
        record.params.iDeltaB = -30;
        BVXRawEngine engine(BVXRAWENGINE_LIBRAW, m_lib);
        QVERIFY(engine.initWithFile(QFile::encodeName(m_dng).constData()));
        // The second round hands out the kept development and must match the first round, not
        // apply a second +40.
        for (int round = 0; round < 2; ++round) {
            TransferGuard out;
            QVERIFY(engine.deliverImage(1, 0, &out.t, &record, m_platform.get()));
            // Both rounds share one development.
            QCOMPARE(engine.developCount(), 1);
            QCOMPARE(out.t.stride, plain.t.stride);
            QCOMPARE(out.t.height, plain.t.height);
            // For example, 16-bit red 65000 becomes min(65535, 65000 + 10240) = 65535, and 8-bit
            // blue 20 becomes max(0, -10) = 0.
            const int scale = outputBits ? 256 : 1, top = outputBits ? 65535 : 255;
            int changed = 0;
            for (int y = 0; y < out.t.height; ++y)
                for (int x = 0; x < out.t.width; ++x) {
                    int a[3], b[3];
                    for (int c = 0; c < 3; ++c) {
                        // Byte offset of pixel x in row y; the same offset works in plain, since
                        // stride and height were checked equal.
                        const size_t at =
                            size_t(y) * size_t(out.t.stride) + size_t(x) * size_t(out.t.bytesPerPixel);
                        if (outputBits) {
                            uint16_t u, v;
                            // memcpy reads the 16-bit samples without assuming any alignment.
                            std::memcpy(&u, plain.t.data[0] + at + 2 * c, 2);
                            std::memcpy(&v, out.t.data[0] + at + 2 * c, 2);
                            a[c] = u, b[c] = v;
                        } else {
                            a[c] = plain.t.data[0][at + c], b[c] = out.t.data[0][at + c];
                        }
                    }
                    QCOMPARE(b[0], std::min(top, a[0] + 40 * scale));
                    QCOMPARE(b[1], a[1]);
                    QCOMPARE(b[2], std::max(0, a[2] - 30 * scale));
                    changed += b[0] != a[0] ? 1 : 0;
                }
            // At least one pixel's red must have changed, so a delivery clipped everywhere would
            // not pass.
            QVERIFY(changed > 0);
        }
    }

    // The working-layout delivery is the RGB one widened, opaque, corrected alike; 16-bit ones
    // are not widened.
    void rgbaDeliveryIsTheRgbOneWidened_data()
    {
        QTest::addColumn<bool>("withPlatform");
        QTest::addColumn<bool>("corrected");
        QTest::addColumn<int>("outputBits");
        QTest::newRow("as LibRaw made it") << false << false << 0;
        QTest::newRow("default embedded parameters") << true << false << 0;
        QTest::newRow("embedded correction") << true << true << 0;
        QTest::newRow("16 bit stays RGB") << true << true << 1;
    }

    void rgbaDeliveryIsTheRgbOneWidened()
    {
        QFETCH(bool, withPlatform);
        QFETCH(bool, corrected);
        QFETCH(int, outputBits);
        BVXRAWParams record;
        BVXRawEngine::setToDefault(&record);
        record.iOutputBits = outputBits;
        if (corrected) {
            record.params.bGroupQuickCorrect = true;
            record.params.iDeltaR = 25;
            record.params.iDeltaG = -15;
        }
        // The RGB reference and the working-layout deliveries use the same record and the same
        // platform.
        BVXPlatformImpl *platform = withPlatform ? m_platform.get() : nullptr;
        TransferGuard rgb, rgba;
        {
            BVXRawEngine engine(BVXRAWENGINE_LIBRAW, m_lib);
            QVERIFY(engine.initWithFile(QFile::encodeName(m_dng).constData()));
            QVERIFY(engine.deliverImage(1, 0, &rgb.t, &record, platform));
        }
        BVXRawEngine engine(BVXRAWENGINE_LIBRAW, m_lib);
        QVERIFY(engine.initWithFile(QFile::encodeName(m_dng).constData()));
        // A fresh development, the kept one, and one made again after another development.
        for (int round = 0; round < 3; ++round) {
            if (round == 2) {
                // A development at the other bit depth in between makes the next delivery develop
                // again.
                record.iOutputBits = 1 - outputBits;
                TransferGuard other;
                // The last argument, true, asks for the working layout.
                QVERIFY(engine.deliverImage(1, 0, &other.t, &record, platform, true));
                record.iOutputBits = outputBits;
            }
            QVERIFY(engine.deliverImage(1, 0, &rgba.t, &record, platform, true));
            // Rounds 0 and 1 share one development. Round 2 adds the other-depth development and
            // the new one, three in all.
            QCOMPARE(engine.developCount(), round < 2 ? 1 : 3);
            QCOMPARE(rgba.t.width, rgb.t.width);
            QCOMPARE(rgba.t.height, rgb.t.height);
            if (outputBits) {
                QCOMPARE(rgba.t.bytesPerPixel, 6);
                // A 16-bit delivery stays 6 bytes per pixel and equals the RGB one byte for byte.
                QVERIFY(std::memcmp(rgba.t.data[0], rgb.t.data[0], size_t(rgb.t.stride) * rgb.t.height) == 0);
                continue;
            }
            QCOMPARE(rgba.t.bytesPerPixel, 4);
            QCOMPARE(rgba.t.stride, rgba.t.width * 4);
            // data[1] points one byte after data[0], the second channel of the interleaved pixels.
            QCOMPARE(rgba.t.data[1], rgba.t.data[0] + 1);
            int mismatches = 0;
            for (int y = 0; y < rgb.t.height; ++y)
                for (int x = 0; x < rgb.t.width; ++x) {
                    const uint8_t *a = rgb.t.data[0] + size_t(y) * rgb.t.stride + size_t(x) * 3;
                    const uint8_t *b = rgba.t.data[0] + size_t(y) * rgba.t.stride + size_t(x) * 4;
                    // A pixel matches when its three colours agree and its alpha is 255.
                    mismatches += (a[0] != b[0] || a[1] != b[1] || a[2] != b[2] || b[3] != 255) ? 1 : 0;
                }
            QCOMPARE(mismatches, 0);
        }
    }

    void redevelopOnlyWhenSettingsChange()
    {
        BVXRawEngine engine(BVXRAWENGINE_LIBRAW, m_lib);
        QVERIFY(engine.initWithFile(QFile::encodeName(m_dng).constData()));
        BVXRAWParams record;
        BVXRawEngine::setToDefault(&record);
        // Before the first delivery the engine reports that a conversion is needed.
        QVERIFY(engine.needsRawConversion(&record));
        TransferGuard out;
        QVERIFY(engine.deliverImage(1, 0, &out.t, &record));
        QVERIFY(!engine.needsRawConversion(&record));
        // A delivery with first argument 2 and the same settings reuses the development, so the
        // count stays at 1.
        QVERIFY(engine.deliverImage(2, 0, &out.t, &record));
        QCOMPARE(engine.developCount(), 1);
        // The bytes are copied now because later deliveries write into the same guard.
        QByteArray first(reinterpret_cast<const char *>(out.t.data[0]), out.t.stride * out.t.height);

        // A brighter exposure develops again from the same unpacked data.
        record.bExposure = true;
        record.fExposure = 2.0f;
        QVERIFY(engine.needsRawConversion(&record));
        QVERIFY(engine.deliverImage(1, 0, &out.t, &record));
        QCOMPARE(engine.developCount(), 2);
        // The exposure change develops again but unpacks only once.
        QCOMPARE(engine.unpackCount(), 1);
        QByteArray brighter(reinterpret_cast<const char *>(out.t.data[0]), out.t.stride * out.t.height);
        long sumA = 0, sumB = 0;
        for (int i = 0; i < first.size(); ++i)
            sumA += uchar(first[i]), sumB += uchar(brighter[i]);
        // A brighter exposure must raise the sum of all bytes.
        QVERIFY2(sumB > sumA, qPrintable(QStringLiteral("%1 %2").arg(sumB).arg(sumA)));

        // 16 bits: again, and the transfer grows.
        record.iOutputBits = 1;
        QVERIFY(engine.deliverImage(1, 0, &out.t, &record));
        QCOMPARE(engine.developCount(), 3);
        QCOMPARE(out.t.is16Bit, 1);
        // The stride is 64 pixels of 6 bytes, 384 in all.
        QCOMPARE(out.t.stride, 64 * 6);

        // An exposure outside 0.25..8 is ignored and switched off in the record.
        BVXRAWParams wild;
        BVXRawEngine::setToDefault(&wild);
        wild.bExposure = true;
        wild.fExposure = 10;
        // This record otherwise has default settings, so the result must equal the first 8-bit
        // development.
        QVERIFY(engine.deliverImage(1, 0, &out.t, &wild));
        // The out-of-range exposure is switched off in the caller's record.
        QVERIFY(!wild.bExposure);
        QCOMPARE(out.t.is16Bit, 0);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(out.t.data[0]), out.t.stride * out.t.height),
                 first);
    }

    void applyFlags()
    {
        // No file is opened; applyFlagsToParams works on the two records alone.
        BVXRawEngine engine(BVXRAWENGINE_LIBRAW, m_lib);
        BVXRAWParams source, target;
        BVXRawEngine::setToDefault(&source);
        source.bExposure = false;
        source.fExposure = 3;
        source.bRawSwitchA = false;
        source.iRawValueA = 7;
        source.bRawSwitchC = true;
        source.dRawValueC = 0.5;
        source.bWhiteBalance = false;
        source.iWhiteBalanceMode = 128;
        // Groups switched off arrive as zero in target, and groups switched on keep their value.
        // Exposure, raw value A and white balance are off; raw value C is on.
        engine.applyFlagsToParams(&target, &source);
        QCOMPARE(target.fExposure, 0.0f);
        QCOMPARE(target.iRawValueA, 0);
        QCOMPARE(target.dRawValueC, 0.5);
        QCOMPARE(target.iWhiteBalanceMode, 0);
        source.bUseRawParams = false;
        source.iOutputBits = 1;
        // With bUseRawParams off, target still takes iOutputBits from source. It holds 25 and 6500
        // in the two other checked fields, and bUseRawParams ends up set.
        engine.applyFlagsToParams(&target, &source);
        QCOMPARE(target.iOutputBits, 1);
        QCOMPARE(target.iRawValueB, 25);
        QCOMPARE(target.iWhiteBalanceTemperature, 6500);
        QVERIFY(target.bUseRawParams);
    }

    void rationalFromFloat_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("numerator");
        QTest::addColumn<int>("denominator");
        QTest::newRow("half") << 0.5 << 1 << 2;
        QTest::newRow("third") << 1.0 / 3 << 1 << 3;
        // The expected result is 355/113.
        QTest::newRow("pi") << M_PI << 355 << 113;
        QTest::newRow("2.8") << 2.8 << 14 << 5;
        QTest::newRow("300") << 300.0 << 300 << 1;
        QTest::newRow("negative") << -0.25 << -1 << 4;
        QTest::newRow("zero") << 0.0 << 0 << 1;
        // NaN and minus infinity both give 0/1, while plus infinity and 2^31 are clamped to
        // INT32_MAX/1.
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 0 << 1;
        QTest::newRow("+inf") << std::numeric_limits<double>::infinity() << INT32_MAX << 1;
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << 0 << 1;
        QTest::newRow("2^31") << 2147483648.0 << INT32_MAX << 1;
        // The numerator must stay within int range; the expected result is 2000000000/1.
        QTest::newRow("large with fraction keeps numerator in range") << 2000000000.5 << 2000000000 << 1;
        // 106/859 ≈ 0.1233993 is expected, with denominators bounded by 1000.
        QTest::newRow("best within 1000") << 0.1234 << 106 << 859;
        // 83/730 ≈ 0.1136986 is expected: a semiconvergent that lies closer to 0.1137 than the
        // last convergent within the bound.
        QTest::newRow("semiconvergent closer than the last convergent") << 0.1137 << 83 << 730;
    }

    void rationalFromFloat()
    {
        QFETCH(double, value);
        QFETCH(int, numerator);
        QFETCH(int, denominator);
        // The leading :: calls the free function, not this test slot of the same name.
        const Rational r = ::rationalFromFloat(value);
        QCOMPARE(r.numerator, numerator);
        QCOMPARE(r.denominator, denominator);
    }

    void tagNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ignore");
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("type");
        // XResolution, tag 282, is a rational: floatValue 300 becomes 300/1.
        QTest::newRow("x resolution") << "TIFFTAG_XRESOLUTION" << false << 282 << 4;
        QTest::newRow("make") << "TIFFTAG_MAKE" << false << 271 << 1;
        // The flash mode name maps to the standard EXIF Flash tag, 37385.
        QTest::newRow("flash mode shares flash") << "TIFFTAG_FLASHMODE" << false << 37385 << 2;
        QTest::newRow("shutter signed") << "TIFFTAG_SHUTTER" << false << 37377 << 9;
        QTest::newRow("exposure bias signed") << "TIFFTAG_EXPOSUREBIAS" << false << 37380 << 9;
        QTest::newRow("scene type") << "TIFFTAG_SCENETYPE" << false << 41729 << 6;
        // The contrast twin maps to the standard EXIF Contrast tag, 41992.
        QTest::newRow("contrast twin") << "TIFFTAG_OCONTRAST" << false << 41992 << 2;
        QTest::newRow("digitized date") << "TIFFTAG_DIGITZEDDATETIME" << false << 36868 << 1;
        // Ignored names give tag 0 and type 0.
        QTest::newRow("lens ignored") << "TIFFTAG_LENS" << true << 0 << 0;
        QTest::newRow("rat twin ignored") << "TIFFTAG_FNUMBERRAT" << true << 0 << 0;
        QTest::newRow("file type ignored") << "EL_FILETYPE" << true << 0 << 0;
        QTest::newRow("unknown") << "SOMETHING_ELSE" << true << 0 << 0;
    }

    void tagNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, ignore);
        QFETCH(int, tag);
        QFETCH(int, type);
        const QByteArray n = name.toLatin1();
        // Every name gets the same text, intValue 3 and floatValue 300, so the checks below show
        // which field each type reads.
        TembraTagItem item;
        item.name = n.constData();
        item.text = "text";
        item.intValue = 3;
        item.floatValue = 300;
        const TiffTagItem t = tiffTagItemFromTembraTagItem(item);
        QCOMPARE(t.ignore, ignore);
        QCOMPARE(t.tag, tag);
        QCOMPARE(t.type, type);
        if (type == 4) {
            QCOMPARE(t.rational.numerator, 300);
            QCOMPARE(t.rational.denominator, 1);
        } else if (type == 1) {
            // Text items keep the caller's pointer rather than a copy, so n and item must outlive
            // t.
            QCOMPARE(static_cast<const void *>(t.text), static_cast<const void *>(item.text));
        } else if (type == 6) {
            // The scene type comes from intValue.
            QCOMPARE(int(t.sceneType), 3);
        } else if (type == 2) {
            QCOMPARE(t.intValue, 3);
        }
    }
};

VOR_TEST_MAIN(TestRawEngine)
#include "tst_rawengine.moc"
