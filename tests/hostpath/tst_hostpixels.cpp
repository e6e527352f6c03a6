/*
 * Checks the host pixel helpers: the conversion between the host's 16-bit range 0..32768 and the
 * platform's 0..65535, copying padded host rows into RGBA and back, drawing a tile through the
 * host's display procedure, and converting 8-bit rows through the colour-space suite. Each test
 * builds a FakeHost for its record, callbacks and counters, fills a bitmap with patterned(), keeps
 * a copy, runs one helper, and then compares every sample either with the value that
 * FakeHost::displayValue or expand16 gives or with the copy. hostColourLayout supplies the bits
 * and samples per pixel, so one loop reads both 8- and 16-bit formats through sampleOf.
 */
#include "fakehost.h"
#include "vortest.h"

#include "platform/host/hostcolours.h"
#include "platform/host/hostpixels.h"

#include <cstring>
#include <vector>

namespace {

// A bitmap of the format whose every sample differs from its neighbours.
QImage patterned(int width, int height, QImage::Format format)
{
    // hostColourLayout reports the bits per sample and the samples per pixel, and the loop writes
    // the samples packed with no gap between pixels; its return value is not checked here.
    QImage image(width, height, format);
    int bits = 0, samples = 0;
    bool alpha = false;
    hostColourLayout(format, &bits, &samples, &alpha);
    for (int y = 0; y < height; ++y) {
        uint8_t *row = image.scanLine(y);
        for (int x = 0; x < width; ++x)
            for (int s = 0; s < samples; ++s) {
                // Steps of 7, 13 and 61 make neighbouring samples differ; at 16 bits v * 257
                // spreads the value over the full range and x % 5 varies the low byte, so v = 10
                // at x = 3 gives 2573, whose high byte is 10.
                const int v = (x * 7 + y * 13 + s * 61) % 256;
                if (bits == 16) {
                    const uint16_t w = uint16_t(v * 257 + (x % 5));
                    std::memcpy(row + (x * samples + s) * 2, &w, 2);
                } else {
                    row[x * samples + s] = uint8_t(v);
                }
            }
    }
    return image;
}

// Reads one sample from the layout that patterned writes, with 16-bit samples in native byte
// order.
int sampleOf(const QImage &image, int x, int y, int s, int bits, int samples)
{
    const uint8_t *p = image.constScanLine(y);
    if (bits == 16) {
        uint16_t v;
        std::memcpy(&v, p + (x * samples + s) * 2, 2);
        return v;
    }
    return p[x * samples + s];
}

} // namespace

class TestHostPixels : public QObject
{
    Q_OBJECT

private slots:
    // Every host value comes back from the platform scale as it was, the ends meet the ends, and
    // the expansion keeps the order.
    void sixteenBitScaleRoundTrip()
    {
        // previous starts at -1 so the first value, 0, passes the strict check; values rising
        // strictly over 0..kHost16Max mean no two host values share a platform value, and
        // compress16 must give each one back exactly.
        int previous = -1;
        for (int v = 0; v <= hostpixels::kHost16Max; ++v) {
            const uint16_t e = hostpixels::expand16(uint16_t(v));
            QVERIFY2(e > previous, qPrintable(QString::number(v)));
            previous = e;
            QCOMPARE(int(hostpixels::compress16(e)), v);
        }
        QCOMPARE(int(hostpixels::expand16(0)), 0);
        QCOMPARE(int(hostpixels::expand16(32768)), 65535);
        // The middle maps to the middle: 16384 of 32768 becomes 32768 of 65535.
        QCOMPARE(int(hostpixels::expand16(16384)), 32768);
        QCOMPARE(int(hostpixels::compress16(65535)), 32768);
        QCOMPARE(int(hostpixels::compress16(0)), 0);
        QCOMPARE(int(hostpixels::expand16(40000)), 65535); // beyond the host's range: full scale
    }

    // Host rows with four samples and padded rows become RGBA and go back into the first three
    // samples only; the fourth host sample and the padding stay as they were.
    void rowsThroughRgba_data()
    {
        QTest::addColumn<int>("depth");
        QTest::newRow("8-bit") << 8;
        QTest::newRow("16-bit") << 16;
    }
    void rowsThroughRgba()
    {
        QFETCH(int, depth);
        const int w = 5, h = 3, samples = 4, bps = depth / 8;
        // Both strides carry padding and differ from each other, so the helpers must honour them:
        // at 8 bits the host row is 5 * 4 + 6 = 26 bytes and the RGBA row is 24, and at 16 bits
        // they are 46 and 44.
        const int hostRow = w * samples * bps + 6, rgbaRow = w * 4 * bps + 4;
        // The host buffer starts as 0xAB so that its padding has a known value for the final
        // comparison.
        std::vector<uint8_t> host(std::size_t(hostRow) * h, 0xAB), rgba(std::size_t(rgbaRow) * h, 0);
        const auto hostAt = [&](int x, int y, int s) -> uint8_t * {
            return host.data() + y * hostRow + (x * samples + s) * bps;
        };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int s = 0; s < samples; ++s) {
                    // 16-bit values are taken modulo 32769 to stay within the host range 0..32768;
                    // for x = 3, y = 2, s = 1 this is 33700 % 32769 = 931.
                    const int v =
                        depth == 16 ? (x * 9000 + y * 3000 + s * 700) % 32769 : (x * 40 + y * 7 + s) % 256;
                    if (depth == 16) {
                        const uint16_t u = uint16_t(v);
                        std::memcpy(hostAt(x, y, s), &u, 2);
                    } else {
                        *hostAt(x, y, s) = uint8_t(v);
                    }
                }
        const std::vector<uint8_t> before = host;
        hostpixels::hostRowsToRgba(host.data(), hostRow, samples, depth, rgba.data(), rgbaRow, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t *p = rgba.data() + y * rgbaRow + x * 4 * bps;
                for (int s = 0; s < 3; ++s) {
                    if (depth == 16) {
                        uint16_t a, b;
                        std::memcpy(&a, p + s * 2, 2);
                        std::memcpy(&b, hostAt(x, y, s), 2);
                        // At 16 bits each colour sample must arrive expanded to the platform
                        // scale; at 8 bits it is copied unchanged.
                        QCOMPARE(int(a), int(hostpixels::expand16(b)));
                    } else {
                        QCOMPARE(int(p[s]), int(*hostAt(x, y, s)));
                    }
                }
                QCOMPARE(int(p[3 * bps]), 0xFF); // opaque alpha
            }
        // Overwrite the host rows' colour samples, then write the RGBA rows back.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::memset(hostAt(x, y, 0), 0, std::size_t(3 * bps));
        // The colour samples were zeroed, so matching the untouched copy shows that the write-back
        // restored them through the inverse scale and left the fourth sample and the 0xAB padding
        // alone.
        hostpixels::rgbaToHostRows(rgba.data(), rgbaRow, depth, host.data(), hostRow, samples, w, h);
        QVERIFY(host == before);
    }

    // The display procedure draws each tile's colours where they were: rows top-down, columns in
    // order, 16-bit samples from their high bytes; alpha and the pixels outside the tile are kept.
    void displayTile_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("RGBA 8-bit") << int(QImage::Format_RGBA8888);
        QTest::newRow("RGB 8-bit") << int(QImage::Format_RGB888);
        QTest::newRow("RGBA 16-bit") << int(QImage::Format_RGBA64);
    }
    void displayTile()
    {
        QFETCH(int, format);
        // The 1 x 1 host only supplies a record with a display procedure and its call counter; the
        // pixels under test come from patterned.
        FakeHost host(1, 1, 3, 8);
        QImage image = patterned(9, 7, QImage::Format(format));
        const QImage before = image.copy();
        int bits = 0, samples = 0;
        bool alpha = false;
        QVERIFY(hostColourLayout(image.format(), &bits, &samples, &alpha));
        // Its 4 x 3 size and the origin (2, 1) passed below give the tile that inTile describes:
        // columns 2..5 and rows 1..3.
        QImage interleaved(4, 3, image.format());
        HostPlanarBitmap planar;
        QVERIFY(DisplayPixelsProcFn(&host.record, image, interleaved, planar, 2, 1));
        QCOMPARE(host.displayCalls, 1);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                for (int s = 0; s < samples; ++s) {
                    const int was = sampleOf(before, x, y, s, bits, samples);
                    const bool inTile = x >= 2 && x < 6 && y >= 1 && y < 4 && s < 3;
                    int expected = was;
                    if (inTile) {
                        // Only colour samples inside the tile change: their high byte goes through
                        // the host's display mapping and, at 16 bits, is spread back by 257, so
                        // 2573 becomes displayValue(10) * 257.
                        const uint8_t high = uint8_t(bits == 16 ? was >> 8 : was);
                        expected = FakeHost::displayValue(high) * (bits == 16 ? 257 : 1);
                    }
                    QCOMPARE(sampleOf(image, x, y, s, bits, samples), expected);
                }
    }

    // Without the display procedure, or when the host reports an error, the image keeps its
    // colours.
    void displayRefused()
    {
        FakeHost host(1, 1, 3, 8);
        QImage image = patterned(6, 4, QImage::Format_RGBA8888);
        const QImage before = image.copy();
        QImage interleaved(6, 4, image.format());
        HostPlanarBitmap planar;
        // With no display procedure the call returns false and the image keeps its colours.
        host.record.displayPixels = nullptr;
        QVERIFY(!DisplayPixelsProcFn(&host.record, image, interleaved, planar, 0, 0));
        host.record.displayPixels = [](const FilterPixelMap *, const FilterRect16 *, int32_t, int32_t,
                                       void *) -> int16_t { return -1; };
        QVERIFY(!DisplayPixelsProcFn(&host.record, image, interleaved, planar, 0, 0));
        // A BGRA copy also gets false with the failing procedure still set; only the original
        // image is compared afterwards.
        QImage bgra = image.convertToFormat(QImage::Format_ARGB32);
        QImage bgraTile(6, 4, QImage::Format_ARGB32);
        QVERIFY(!DisplayPixelsProcFn(&host.record, bgra, bgraTile, planar, 0, 0));
        QCOMPARE(image, before);
    }

    // The colour-space suite converts 8-bit rows through its 4-byte groups; a failing row ends
    // the walk there, and the suite is released either way.
    void colourSpaceSuite_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("failAt");
        QTest::newRow("RGBA") << int(QImage::Format_RGBA8888) << 0;
        QTest::newRow("RGB") << int(QImage::Format_RGB888) << 0;
        QTest::newRow("third row fails") << int(QImage::Format_RGBA8888) << 3;
    }
    void colourSpaceSuite()
    {
        QFETCH(int, format);
        QFETCH(int, failAt);
        FakeHost host(1, 1, 3, 8);
        // failConvertAt counts conversion calls, so 3 makes the call for row 2 fail: rows 0 and 1
        // are converted, while row 2 and the rows after it keep their samples; 0 means no failure.
        host.failConvertAt = failAt;
        QImage image = patterned(5, 4, QImage::Format(format));
        const QImage before = image.copy();
        int bits = 0, samples = 0;
        bool alpha = false;
        hostColourLayout(image.format(), &bits, &samples, &alpha);
        QCOMPARE(ConvertToDeviceColorSpace32bitHost8(&host.record, image), failAt == 0);
        // The suite is acquired and released once whether or not a row failed.
        QCOMPARE(host.suitesAcquired, 1);
        QCOMPARE(host.suitesReleased, 1);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                for (int s = 0; s < samples; ++s) {
                    const int was = sampleOf(before, x, y, s, bits, samples);
                    const bool converted = s < 3 && (failAt == 0 || y < failAt - 1);
                    QCOMPARE(sampleOf(image, x, y, s, bits, samples),
                             converted ? int(FakeHost::displayValue(uint8_t(was))) : was);
                }
    }

    void colourSpaceSuiteRefused()
    {
        FakeHost host(1, 1, 3, 8);
        // A 16-bit image is refused and left unchanged; suitesAcquired stays 0 across both calls,
        // so neither this image nor the record without sSPBasic reaches the suite.
        QImage wide = patterned(3, 2, QImage::Format_RGBA64);
        const QImage before = wide.copy();
        QVERIFY(!ConvertToDeviceColorSpace32bitHost8(&host.record, wide));
        QCOMPARE(wide, before);
        host.record.sSPBasic = nullptr;
        QImage narrow = patterned(3, 2, QImage::Format_RGBA8888);
        QVERIFY(!ConvertToDeviceColorSpace32bitHost8(&host.record, narrow));
        QCOMPARE(host.suitesAcquired, 0);
    }
};

VOR_TEST_GUILESS_MAIN(TestHostPixels)
#include "tst_hostpixels.moc"
