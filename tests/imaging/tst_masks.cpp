/*
 * Exercises the mask and blend routines against hand-worked numbers: how a blend splits rows into
 * stripes, how fixed-point weights mix source and destination in 8 and 16 bits, and how primitive,
 * unit and full masks are built, placed, turned and cropped. It also checks the rotation and crop
 * helpers, the greydraw stretch shortcut, and the face-mesh geometry and dot drawing. Three
 * helpers feed every test: zeroed mask records, a holder that frees the returned buffers, and
 * transfer records that describe packed pixel buffers. Each slot calls the library once or twice
 * and checks single pixels or return codes, so a failure points at one rule.
 */
#include "vortest.h"

#include "platform/pipeline/greydraw.h"
#include "platform/pipeline/masks.h"

#include <QPointF>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Builds a mask record from the fields the tests vary; every field not set here, such as radius
// and transparency, starts at zero, and tests that need them set them afterwards.
BVXMask makeMask(int type, float cx, float cy, float w, float h, float feather, float angle = 0,
                 bool invert = false)
{
    BVXMask m;
    // Zeroing the whole record first leaves no field, or padding, with leftover stack bytes that
    // would make results differ between runs.
    std::memset(&m, 0, sizeof m);
    m.type = type;
    m.centerX = cx;
    m.centerY = cy;
    m.width = w;
    m.height = h;
    m.feather = feather;
    m.angle = angle;
    m.invert = invert;
    return m;
}

// Holds a buffer returned by the mask allocators and releases it with std::free at scope end, so
// it may only wrap buffers from the malloc family. Indexing does no bounds check.
struct Owned
{
    uint8_t *p;
    explicit Owned(void *q) : p(static_cast<uint8_t *>(q)) {}
    ~Owned() { std::free(p); }
    uint8_t operator[](size_t i) const { return p[i]; }
};

// Describes a packed buffer whose row stride is exactly width times bytes per pixel; the first
// field is 1 for 16-bit samples and 0 for 8-bit ones. For example, 8-bit RGBA passes bpp 4 and
// 16-bit RGBA passes bpp 8.
BrivexQuentaImageTransfer transfer(bool is16, int w, int h, int bpp, void *data)
{
    return BrivexQuentaImageTransfer{is16 ? 1 : 0, w, h, w * bpp, bpp, static_cast<unsigned char *>(data)};
}

} // namespace

class TestMasks : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives an image height, the stripe count and rows per stripe expected from
    // blendStripes, and the rows left for the last stripe.
    void stripes_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("lastRows");
        QTest::newRow("1") << 1 << 1 << 1 << 1;
        QTest::newRow("200") << 200 << 1 << 200 << 200;
        // 1000 rows give 3 stripes of 333; the last takes 1000 - 2 x 333 = 334.
        QTest::newRow("1000") << 1000 << 3 << 333 << 334;
        // 2047 rows give 7 stripes of 292; the last takes 2047 - 6 x 292 = 295.
        QTest::newRow("2047") << 2047 << 7 << 292 << 295;
        QTest::newRow("4000") << 4000 << 8 << 500 << 500;
    }

    void stripes()
    {
        QFETCH(int, height);
        QFETCH(int, count);
        QFETCH(int, rows);
        QFETCH(int, lastRows);
        int n = 0, r = 0;
        blendStripes(height, &n, &r);
        QCOMPARE(n, count);
        QCOMPARE(r, rows);
        // The last stripe takes whatever the full stripes leave, so the count and size together
        // must cover the height exactly.
        QCOMPARE(height - (n - 1) * r, lastRows);
    }

    // The strength rows show how strength mixes the two values: 200 and 100 at strength 30 give
    // 200 + (100 - 200) x 0.3 = 170. So strength 0 yields the source and strength 100 keeps the
    // destination.
    void blendTable_data()
    {
        QTest::addColumn<bool>("is16");
        QTest::addColumn<int>("maskValue"); // -1: no mask
        QTest::addColumn<bool>("mask16");
        QTest::addColumn<bool>("invert");
        QTest::addColumn<int>("strength");
        QTest::addColumn<int>("src");
        QTest::addColumn<int>("dst");
        QTest::addColumn<int>("expected");
        QTest::newRow("8 full weight") << false << 255 << false << false << 100 << 201 << 7 << 201;
        QTest::newRow("8 zero weight") << false << 0 << false << false << 100 << 201 << 7 << 7;
        QTest::newRow("8 inverted full") << false << 255 << false << true << 100 << 201 << 7 << 7;
        // A mask of 128 out of 255 weighs the two values about equally: 200 and 100 give 150.
        QTest::newRow("8 half") << false << 128 << false << false << 100 << 200 << 100 << 150;
        QTest::newRow("8 16-bit mask full") << false << 65535 << true << false << 100 << 255 << 0 << 255;
        QTest::newRow("8 strength 0") << false << -1 << false << false << 0 << 201 << 7 << 201;
        QTest::newRow("8 strength 30") << false << -1 << false << false << 30 << 200 << 100 << 170;
        QTest::newRow("8 strength 100") << false << -1 << false << false << 100 << 200 << 100 << 100;
        QTest::newRow("16 full weight") << true << 65535 << true << false << 100 << 65535 << 1 << 65535;
        QTest::newRow("16 full weight low") << true << 65535 << true << false << 100 << 1 << 65535 << 1;
        QTest::newRow("16 zero weight") << true << 0 << true << false << 100 << 65535 << 12345 << 12345;
        QTest::newRow("16 8-bit mask full") << true << 255 << false << false << 100 << 40000 << 3 << 40000;
        // With invert, a mask of 0 acts as full weight, so the source wins.
        QTest::newRow("16 8-bit mask inverted") << true << 0 << false << true << 100 << 40000 << 3 << 40000;
        // 65535 x 32768 / 65536 is 32767.5, and the expected value 32768 shows the result is
        // rounded up rather than truncated.
        QTest::newRow("16 half") << true << 32768 << true << false << 100 << 65535 << 0 << 32768;
        QTest::newRow("16 strength 0") << true << -1 << false << false << 0 << 65535 << 0 << 65535;
        QTest::newRow("16 strength 50") << true << -1 << false << false << 50 << 60000 << 20000 << 40000;
    }

    // Weights are 16-bit fixed point; full weight takes the source and zero weight keeps the
    // destination exactly, in both sample sizes.
    void blendTable()
    {
        QFETCH(bool, is16);
        QFETCH(int, maskValue);
        QFETCH(bool, mask16);
        QFETCH(bool, invert);
        QFETCH(int, strength);
        QFETCH(int, src);
        QFETCH(int, dst);
        QFETCH(int, expected);
        // Four channels per pixel; the fourth is filled with 111 in the source and 222 in the
        // destination, so the check at the end also proves the blend leaves the destination alpha
        // alone.
        const int w = 5, h = 3, ch = 4;
        std::vector<uint16_t> s16(w * h * ch), d16(w * h * ch);
        std::vector<uint8_t> s8(w * h * ch), d8(w * h * ch);
        for (int i = 0; i < w * h * ch; ++i) {
            const bool alpha = i % ch == 3;
            s16[i] = uint16_t(alpha ? 111 : src), d16[i] = uint16_t(alpha ? 222 : dst);
            s8[i] = uint8_t(alpha ? 111 : src), d8[i] = uint8_t(alpha ? 222 : dst);
        }
        // -1 only means no mask is passed; it is clamped to 0 so the unused vectors still get a
        // valid fill value.
        std::vector<uint16_t> m16(w * h, uint16_t(std::max(maskValue, 0)));
        std::vector<uint8_t> m8(w * h, uint8_t(std::max(maskValue, 0)));
        // A 16-bit mask has 2 bytes per pixel and an 8-bit one has 1; the rows mix mask and image
        // sizes to test the widening in both directions.
        const BrivexQuentaImageTransfer mt =
            mask16 ? transfer(true, w, h, 2, m16.data()) : transfer(false, w, h, 1, m8.data());
        const BrivexQuentaImageTransfer st =
            is16 ? transfer(true, w, h, 8, s16.data()) : transfer(false, w, h, 4, s8.data());
        BrivexQuentaImageTransfer dt =
            is16 ? transfer(true, w, h, 8, d16.data()) : transfer(false, w, h, 4, d8.data());
        // DoBlend returns 0 on success, and a null mask means the same weight everywhere, set by
        // strength alone.
        QCOMPARE(DoBlend(&st, &dt, strength, maskValue < 0 ? nullptr : &mt, invert), 0);
        for (int i = 0; i < w * h * ch; ++i) {
            const int got = is16 ? d16[i] : d8[i];
            QCOMPARE(got, i % ch == 3 ? 222 : expected);
        }
    }

    // Every stripe is blended: a tall image at strength 0 becomes the source everywhere.
    void blendCoversAllRows()
    {
        // 4000 rows split into 8 stripes of 500 (see stripes_data), so a stripe that is skipped
        // would leave rows at 9.
        const int w = 37, h = 4000;
        std::vector<uint8_t> src(size_t(w) * h * 3), dst(src.size(), 9);
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = uint8_t(i * 7);
        const BrivexQuentaImageTransfer st = transfer(false, w, h, 3, src.data());
        BrivexQuentaImageTransfer dt = transfer(false, w, h, 3, dst.data());
        // Strength 0 takes the source completely, so the whole destination must equal the source
        // afterwards.
        QCOMPARE(DoBlend(&st, &dt, 0, nullptr, false), 0);
        QVERIFY(dst == src);
        // Buffers that do not match are refused.
        BrivexQuentaImageTransfer small = transfer(false, w, h / 2, 3, src.data());
        QVERIFY(DoBlend(&small, &dt, 0, nullptr, false) != 0);
    }

    // A top gradient at 0.25 with feather 0.2 on a square: scale 1.5, so the edge lies at row 341
    // and the ramp ends at row 477.
    void topGradientPrimitive()
    {
        const BVXMask m = makeMask(MASK_TOP, 0.5f, 0.5f, 1, 0.25f, 0.2f);
        float scale = 1;
        // The primitive is a 1024 x 1024 square at aspect 1.0; the allocator also reports the
        // scale it applied through the out parameter.
        Owned sq(allocPrimitiveMask(&m, 1.0f, &scale, 1024));
        QVERIFY(sq.p);
        QCOMPARE(scale, 1.5f);
        for (int row = 0; row < 1024; ++row) {
            const int v = sq[size_t(row) * 1024 + 17];
            // Column 17 is sampled in each row but compared with column 0 of the previous row,
            // which holds only if the gradient is the same across a row.
            if (row <= 341)
                QCOMPARE(v, 255);
            else if (row < 477)
                QVERIFY2(v < 255 && v > 0 && v < sq[size_t(row - 1) * 1024],
                         qPrintable(QString::number(row)));
            else
                QCOMPARE(v, 0);
        }
    }

    void radialPrimitive()
    {
        // The ellipse is twice as wide as it is high, with a wide feather, drawn at aspect 1.5
        // into a 256-pixel square.
        BVXMask m = makeMask(MASK_RADIAL, 0.5f, 0.5f, 0.4f, 0.2f, 0.5f);
        float scale = 1;
        Owned sq(allocPrimitiveMask(&m, 1.5f, &scale, 256));
        QVERIFY(sq.p);
        // Unlike the top gradient, this radial primitive comes back with scale 1.
        QCOMPARE(scale, 1.0f);
        // A radial primitive holds 0 at its centre and 255 far outside, at the corner.
        QCOMPARE(int(sq[128 * 256 + 128]), 0);
        QCOMPARE(int(sq[0]), 255);
        // Wider than high: still 0 a little right of the centre, 255 further away above it.
        QCOMPARE(int(sq[128 * 256 + 128 + 20]), 0);
        QCOMPARE(int(sq[(128 - 30) * 256 + 128]), 255);
        // Transparency 0.5 lifts the centre from 0 to 127 but leaves the outside at 255.
        m.transparency = 0.5f;
        Owned half(allocPrimitiveMask(&m, 1.5f, &scale, 256));
        QCOMPARE(int(half[128 * 256 + 128]), 127);
        QCOMPARE(int(half[0]), 255);
    }

    // Where the shapes land in an image buffer (row 0 at the top, centerY measured upwards).
    void orientation_data()
    {
        // The type column holds plain numbers, named by the row labels: 1 all, 2 radial, 3 top
        // gradient, 4 bottom gradient, 5 rounded rectangle. Points are fractions of a 300 x 200
        // buffer.
        QTest::addColumn<int>("type");
        QTest::addColumn<float>("cx");
        QTest::addColumn<float>("cy");
        QTest::addColumn<float>("angle");
        QTest::addColumn<QPointF>("point"); // fractions of width and height from the top left
        QTest::addColumn<int>("expected");
        // cy 0.75 is measured upwards, so the radial centre lands a quarter of the way down the
        // buffer.
        QTest::newRow("radial centre") << 2 << 0.25f << 0.75f << 0.f << QPointF(0.25, 0.25) << 0;
        QTest::newRow("radial far side") << 2 << 0.25f << 0.75f << 0.f << QPointF(0.75, 0.75) << 255;
        QTest::newRow("top gradient top") << 3 << 0.5f << 0.5f << 0.f << QPointF(0.5, 0.02) << 255;
        QTest::newRow("top gradient bottom") << 3 << 0.5f << 0.5f << 0.f << QPointF(0.5, 0.98) << 0;
        QTest::newRow("bottom gradient bottom") << 4 << 0.5f << 0.5f << 0.f << QPointF(0.5, 0.98) << 255;
        QTest::newRow("bottom gradient top") << 4 << 0.5f << 0.5f << 0.f << QPointF(0.5, 0.02) << 0;
        // Turned by 90 degrees, the weighted side of the top gradient moves to the right edge.
        QTest::newRow("top gradient turned 90, right")
            << 3 << 0.5f << 0.5f << 90.f << QPointF(0.98, 0.5) << 255;
        QTest::newRow("top gradient turned 90, left") << 3 << 0.5f << 0.5f << 90.f << QPointF(0.02, 0.5) << 0;
        QTest::newRow("rounded rectangle inside") << 5 << 0.5f << 0.5f << 0.f << QPointF(0.5, 0.5) << 0;
        QTest::newRow("rounded rectangle outside") << 5 << 0.5f << 0.5f << 0.f << QPointF(0.9, 0.1) << 255;
        QTest::newRow("rounded rectangle moved") << 5 << 0.2f << 0.2f << 0.f << QPointF(0.2, 0.8) << 0;
        QTest::newRow("all") << 1 << 0.5f << 0.5f << 0.f << QPointF(0.1, 0.9) << 255;
    }

    void orientation()
    {
        QFETCH(int, type);
        QFETCH(float, cx);
        QFETCH(float, cy);
        QFETCH(float, angle);
        QFETCH(QPointF, point);
        QFETCH(int, expected);
        const int w = 300, h = 200;
        BVXUTILSMask um;
        // Only the radial and rounded-rectangle shapes get a height; the gradients get 0. The
        // rounded rectangle gets a narrower feather of 0.02 so points near its edge keep their
        // full value.
        um.mask = makeMask(type, cx, cy, 0.3f, type == 2 || type == 5 ? 0.3f : 0.0f, type == 5 ? 0.02f : 0.1f,
                           angle);
        um.mask.radius = 0.05f;
        int stride = 0;
        // allocMask returns an 8-bit mask whose stride equals the width, checked on the next line.
        Owned m(allocMask(w, h, &um, &stride));
        QVERIFY(m.p);
        QCOMPARE(stride, w);
        // Fractions are truncated, so 0.98 of 200 rows reads row 196.
        const int x = int(point.x() * w), y = int(point.y() * h);
        QCOMPARE(int(m[size_t(y) * stride + x]), expected);
    }

    // A radial record without invert corrects the inside when blended.
    void radialBlendCorrectsInside()
    {
        // The radial primitive holds 0 at its centre, yet in this blend the source of 200 appears
        // at the centre and the corner keeps the destination's 10.
        const int w = 64, h = 64;
        std::vector<uint8_t> src(w * h * 3, 200), dst(w * h * 3, 10);
        BVXUTILSMask um;
        um.mask = makeMask(MASK_RADIAL, 0.5f, 0.5f, 0.4f, 0.4f, 0.1f);
        // blendWithMask reports success as 1, unlike DoBlend, which uses 0.
        QCOMPARE(blendWithMask(src.data(), dst.data(), w * 3, w, h, 0, 0, 0, &um), 1);
        QCOMPARE(int(dst[(32 * w + 32) * 3]), 200);
        QCOMPARE(int(dst[0]), 10);
    }

    // Buffers that the blend refuses (a row stride shorter than a row, 16-bit rows at odd
    // offsets) are reported as a failure and left as they are.
    void blendWithMaskRefusedBuffers_data()
    {
        // strideDelta is added to the packed row length to make the stride invalid.
        QTest::addColumn<int>("is16");
        QTest::addColumn<int>("strideDelta");
        QTest::newRow("8-bit stride short of a row") << 0 << -1;
        QTest::newRow("16-bit odd stride") << 1 << 1;
    }

    void blendWithMaskRefusedBuffers()
    {
        QFETCH(int, is16);
        QFETCH(int, strideDelta);
        const int w = 40, h = 30;
        // -1 gives an 8-bit stride one byte short of a 120-byte row; +1 gives an odd 16-bit stride
        // of 241.
        const int stride = w * 3 * (is16 ? 2 : 1) + strideDelta;
        // Eight spare bytes make sure the buffers are large enough, so only the stride can be the
        // reason for a refusal.
        std::vector<uint8_t> src(size_t(stride) * h + 8, 200), dst(src.size(), 10);
        const std::vector<uint8_t> before = dst;
        BVXUTILSMask um;
        um.mask = makeMask(MASK_ALL, 0.5f, 0.5f, 1, 1, 0);
        // A refused buffer gives 0, and the destination must match its copy byte for byte.
        QCOMPARE(blendWithMask(src.data(), dst.data(), stride, w, h, is16, 0, 0, &um), 0);
        QVERIFY(dst == before);
    }

    void rejectedRecords_data()
    {
        // Each row carries one bad value: a zero width or height on a radial shape, a NaN centre,
        // or an infinite size.
        QTest::addColumn<int>("type");
        QTest::addColumn<float>("width");
        QTest::addColumn<float>("height");
        QTest::addColumn<float>("centerX");
        QTest::newRow("radial zero width") << 2 << 0.f << 0.3f << 0.5f;
        QTest::newRow("radial zero height") << 2 << 0.3f << 0.f << 0.5f;
        QTest::newRow("nan centre") << 5 << 0.3f << 0.3f << std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("infinite size") << 3 << std::numeric_limits<float>::infinity() << 0.3f << 0.5f;
    }

    // A bad record must make allocMask return null and blendWithMask return 0 without touching the
    // destination. A valid record must still be refused by allocPrimitiveMask when the aspect is 0
    // or infinite.
    void rejectedRecords()
    {
        QFETCH(int, type);
        QFETCH(float, width);
        QFETCH(float, height);
        QFETCH(float, centerX);
        BVXUTILSMask um;
        um.mask = makeMask(type, centerX, 0.5f, width, height, 0.1f);
        int stride = 0;
        QVERIFY(!allocMask(40, 30, &um, &stride));
        std::vector<uint8_t> src(40 * 30 * 3, 1), dst(40 * 30 * 3, 2);
        QCOMPARE(blendWithMask(src.data(), dst.data(), 40 * 3, 40, 30, 0, 0, 0, &um), 0);
        QVERIFY(dst == std::vector<uint8_t>(40 * 30 * 3, 2));
        float scale = 1;
        const BVXMask good = makeMask(MASK_TOP, 0.5f, 0.5f, 1, 0.25f, 0.2f);
        QVERIFY(!allocPrimitiveMask(&good, 0.0f, &scale, 64));
        QVERIFY(!allocPrimitiveMask(&good, std::numeric_limits<float>::infinity(), &scale, 64));
    }

    // The unit mask placed in the crop rectangle of a 16-bit full mask; 8-bit weights widen by 257.
    void fullMaskInCrop()
    {
        std::vector<uint8_t> unit(16 * 16, 255);
        // The fields run: x flip, a second flag, crop angle, crop centre x and y, crop width and
        // height, and a last angle value. This crop is the half-by-half quarter centred at (0.25,
        // 0.75).
        BVXCropSettings crop{false, false, 0, 0.25f, 0.75f, 0.5f, 0.5f, 0};
        const BVXMask m = makeMask(MASK_ALL, 0.5f, 0.5f, 1, 1, 0);
        int stride = 0;
        // The final true asks for 16-bit output, so the stride is reported in bytes: 100 pixels x
        // 2 = 200.
        Owned full16(allocFullMask(100, 80, &crop, &m, unit.data(), 16, 16, &stride, nullptr, true));
        QVERIFY(full16.p);
        QCOMPARE(stride, 200);
        const auto *p = reinterpret_cast<const uint16_t *>(full16.p);
        // Crop centres are measured from the top: (0.25, 0.75) is the bottom-left quarter.
        QCOMPARE(int(p[70 * 100 + 10]), 65535);
        QCOMPARE(int(p[10 * 100 + 10]), 0);
        QCOMPARE(int(p[70 * 100 + 70]), 0);
        // Flipping x moves the quarter from the left half to the right, so (70, 70) is now
        // weighted and (10, 70) is clear.
        crop.bFlipX = true; // centre x taken from the other side
        Owned full8(allocFullMask(100, 80, &crop, &m, unit.data(), 16, 16, &stride, nullptr, false));
        QCOMPARE(int(full8[70 * 100 + 70]), 255);
        QCOMPARE(int(full8[70 * 100 + 10]), 0);
    }

    // The crop's flips and quarter turns move the shape with the picture: turning counter-clockwise
    // by 90 degrees takes the top to the left, a horizontal flip takes the left to the right.
    void unitMaskCrop_data()
    {
        // alpha is the crop's turn in degrees. The expected size is the unit mask's width and
        // height after the turn.
        QTest::addColumn<int>("type");
        QTest::addColumn<float>("centerX");
        QTest::addColumn<float>("alpha");
        QTest::addColumn<bool>("flipX");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("weighted"); // column, row holding 255 (outside a radial shape)
        QTest::addColumn<QPoint>("clear");    // column, row holding 0 (a radial shape's centre)
        // At aspect 2 with size 64 the unturned unit mask is 128 x 64; turns of 90 and 270 degrees
        // swap it to 64 x 128.
        QTest::newRow("top gradient, turned 90")
            << 3 << 0.5f << 90.f << false << QSize(64, 128) << QPoint(2, 64) << QPoint(61, 64);
        QTest::newRow("top gradient, turned 270")
            << 3 << 0.5f << 270.f << false << QSize(64, 128) << QPoint(61, 64) << QPoint(2, 64);
        QTest::newRow("top gradient, turned 180")
            << 3 << 0.5f << 180.f << false << QSize(128, 64) << QPoint(64, 61) << QPoint(64, 2);
        QTest::newRow("radial left, flipped")
            << 2 << 0.25f << 0.f << true << QSize(128, 64) << QPoint(32, 32) << QPoint(96, 32);
    }

    void unitMaskCrop()
    {
        QFETCH(int, type);
        QFETCH(float, centerX);
        QFETCH(float, alpha);
        QFETCH(bool, flipX);
        QFETCH(QSize, size);
        QFETCH(QPoint, weighted);
        QFETCH(QPoint, clear);
        // Only the radial shape gets a height; the gradients get 0, as in the orientation test.
        const BVXMask m = makeMask(type, centerX, 0.5f, 0.2f, type == 2 ? 0.2f : 0.0f, 0.05f);
        float scale = 1;
        Owned prim(allocPrimitiveMask(&m, 2.0f, &scale, 64));
        // The crop covers the whole frame from its centre, so only the flip and the turn can move
        // the shape.
        const BVXCropSettings crop{flipX, false, alpha, 0.5f, 0.5f, 1, 1, 0};
        int w = 0, h = 0;
        Owned unit(allocUnitMask(&m, prim.p, 2.0f, scale, &crop, &w, &h, 64, 2));
        QVERIFY(unit.p);
        QCOMPARE(QSize(w, h), size);
        QCOMPARE(int(unit[size_t(weighted.y()) * w + weighted.x()]), 255);
        QCOMPARE(int(unit[size_t(clear.y()) * w + clear.x()]), 0);
    }

    // Stretched drawing without rotation takes a shortcut; it must give what the general path gives.
    void stretchMatchesGeneralDraw_data()
    {
        // Each row picks an 8- or 16-bit destination and nearest or bilinear sampling.
        QTest::addColumn<bool>("to16");
        QTest::addColumn<bool>("bilinear");
        QTest::newRow("8 nearest") << false << false;
        QTest::newRow("8 bilinear") << false << true;
        QTest::newRow("16 bilinear") << true << true;
    }

    void stretchMatchesGeneralDraw()
    {
        QFETCH(bool, to16);
        QFETCH(bool, bilinear);
        std::vector<uint8_t> src(37 * 23);
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = uint8_t(i * 97 + (i / 37) * 13);
        greydraw::Canvas s;
        s.width = 37, s.height = 23, s.stride = 37, s.data = src.data();
        const int bps = to16 ? 2 : 1;
        // Both destinations start at 7, so the last check proves the draw wrote something, not
        // just that two untouched buffers match.
        std::vector<uint8_t> a(100 * 80 * 2, 7), b(a);
        greydraw::Canvas da;
        da.width = 100, da.height = 80, da.bytesPerSample = bps, da.stride = size_t(100 * bps),
        da.data = a.data();
        greydraw::Canvas db = da;
        db.data = b.data();
        greydraw::Affine plain;
        plain.translate(3, -2);
        plain.scale(1.25, 0.9);
        greydraw::Affine sheared = plain;
        // A shear this small changes no coordinate, but a non-zero c stops the matrix counting as
        // axis-aligned and forces the general path.
        sheared.c = 1e-300; // not axis-aligned any more, to the same effect
        const auto q = bilinear ? greydraw::Quality::Bilinear : greydraw::Quality::Nearest;
        greydraw::drawImage(da, s, plain, 5, 4, 70, 60, q);
        greydraw::drawImage(db, s, sheared, 5, 4, 70, 60, q);
        QVERIFY(a == b);
        QVERIFY(a != std::vector<uint8_t>(a.size(), 7));
    }

    // The counts are not all reduced to 0..3: 360 and 720 give 4 while -360 gives 0. NaN and -inf
    // give 0.
    void rotations_data()
    {
        QTest::addColumn<float>("angle");
        QTest::addColumn<int>("turns");
        QTest::newRow("0") << 0.f << 0;
        QTest::newRow("-90") << -90.f << 3;
        QTest::newRow("360") << 360.f << 4;
        QTest::newRow("450") << 450.f << 1;
        QTest::newRow("720") << 720.f << 4;
        QTest::newRow("-360") << -360.f << 0;
        QTest::newRow("huge") << 1e30f << int(std::floor(std::fmod(double(1e30f), 360.0) / 90));
        QTest::newRow("nan") << std::numeric_limits<float>::quiet_NaN() << 0;
        QTest::newRow("-inf") << -std::numeric_limits<float>::infinity() << 0;
    }

    void rotations()
    {
        QFETCH(float, angle);
        QFETCH(int, turns);
        QCOMPARE(getNum90Rotations(angle), turns);
        // Width and height swap exactly when the count is odd, so 360 and 720, which give 4, do
        // not swap.
        QCOMPARE(needSwapWH(angle), turns % 2 == 1);
    }

    void cropHelpers()
    {
        // Crop turned by 90 degrees with centre (0.25, 0.5), size 0.5 x 1 and last value 3, at
        // aspect 1.5.
        const BVXCropSettings c{false, false, 90, 0.25f, 0.5f, 0.5f, 1, 3};
        // The result drops the quarter turn to 0, swaps the centre to (0.5, 0.25) and the size to
        // 1 x 0.5, and keeps the last value at 3.
        const BVXCropSettings r = getFlipRotated90(&c, 1.5f);
        QCOMPARE(r.crop_alpha, 0.f);
        QCOMPARE(r.angle45, 3.f);
        QVERIFY(qFuzzyCompare(r.crop_center_x, 0.5f));
        QVERIFY(qFuzzyCompare(r.crop_center_y, 0.25f));
        QCOMPARE(r.crop_w, 1.f);
        QCOMPARE(r.crop_h, 0.5f);

        const BVXCropSettings full{false, false, 0, 0.5f, 0.5f, 1, 1, 45};
        float wf = 0, hf = 0;
        // A full-frame crop at aspect 1 with last value 45 must come back with scale 1/sqrt(2),
        // about 0.7071, and a 1 x 1 bounding rectangle.
        const float s = getFitScaleAndBoundRect(&full, 1.0f, &wf, &hf);
        QVERIFY(std::fabs(s - 1 / std::sqrt(2.f)) < 1e-5);
        QVERIFY(std::fabs(wf - 1) < 1e-5 && std::fabs(hf - 1) < 1e-5);
    }

    void faceMask()
    {
        // 478 landmarks of x, y, z; all start at 0.5, depths are then set to 0, and five landmarks
        // get hand-picked positions.
        std::vector<float> lm(478 * 3, 0.5f);
        auto set = [&](int k, float x, float y, float z) {
            lm[3 * k] = x, lm[3 * k + 1] = y, lm[3 * k + 2] = z;
        };
        for (int k = 0; k < 478; ++k)
            lm[3 * k + 2] = 0;
        set(127, 0.3f, 0.5f, 0);
        set(356, 0.7f, 0.5f, 0);
        set(33, 0.4f, 0.4f, 0);
        set(263, 0.6f, 0.4f, 0);
        set(5, 0.5f, 0.55f, 0);
        // The record must be radial, with no angle, centre (0.5, 0.45), width 0.5 and feather 0.6
        // for these landmarks and the value 50.
        const BVXMask m = bvxmaskFromFaceFeacemesh(lm.data(), 50);
        QCOMPARE(m.type, int(MASK_RADIAL));
        QVERIFY(std::fabs(m.width - 0.5f) < 1e-6);
        QVERIFY(std::fabs(m.centerX - 0.5f) < 1e-6);
        QVERIFY(std::fabs(m.centerY - 0.45f) < 1e-6);
        QCOMPARE(m.angle, 0.f);
        QVERIFY(std::fabs(m.feather - 0.6f) < 1e-6);

        Owned dots(facemesh::allocFullMaskFacemesh(lm.data(), 1, 400, 300));
        // Landmark 127 at (0.3, 0.5) maps to pixel (120, 150) of a 400 x 300 mask; with dot size 1
        // the filled pixel is (119, 149), one left and one up. The corner stays 0.
        QCOMPARE(int(dots[size_t(int(0.5 * 300) - 1) * 400 + int(0.3 * 400) - 1]), 255); // landmark 127
        QCOMPARE(int(dots[0]), 0);
    }

    // ---- face-mesh geometry on hand-worked landmarks ----

    void landmarkPairs_data()
    {
        // Landmark 33 gets the first triple and 263 the second. dist is their xy distance; pitch
        // is z of the first minus z of the second, divided by dist; angle is the arcsine of the y
        // rise from the first to the second over dist, in degrees.
        QTest::addColumn<QVector<float>>("pair"); // x, y, z of landmark i, then of landmark j
        QTest::addColumn<float>("dist");
        QTest::addColumn<float>("pitch");
        QTest::addColumn<float>("angle"); // degrees
        // A 3-4-5 triangle: xy distance 0.5, z falls by 0.3 from j to i, sine of the slope 0.8.
        QTest::newRow("down and right")
            << QVector<float>{0.1f, 0.2f, 0.0f, 0.4f, 0.6f, 0.3f} << 0.5f << -0.6f << 53.130103f;
        QTest::newRow("the same pair reversed")
            << QVector<float>{0.4f, 0.6f, 0.3f, 0.1f, 0.2f, 0.0f} << 0.5f << 0.6f << -53.130103f;
        QTest::newRow("level") << QVector<float>{0.2f, 0.5f, 0.1f, 0.6f, 0.5f, 0.1f} << 0.4f << 0.0f << 0.0f;
        // y rises by 0.3 with no x change, so the sine is 1 and the angle is 90; z drops by 0.3
        // over a distance of 0.3, so pitch is -1.
        QTest::newRow("straight down")
            << QVector<float>{0.5f, 0.1f, 0.2f, 0.5f, 0.4f, 0.5f} << 0.3f << -1.0f << 90.0f;
    }

    void landmarkPairs()
    {
        QFETCH(QVector<float>, pair);
        QFETCH(float, dist);
        QFETCH(float, pitch);
        QFETCH(float, angle);
        std::vector<float> lm(478 * 3, 0.0f);
        // Every other landmark stays at 0, so only this pair can feed the three functions.
        const int i = 33, j = 263;
        std::copy(pair.begin(), pair.begin() + 3, lm.begin() + 3 * i);
        std::copy(pair.begin() + 3, pair.end(), lm.begin() + 3 * j);
        const float got[3] = {facemesh::dist(lm.data(), i, j), facemesh::pitch(lm.data(), i, j),
                              facemesh::angle(lm.data(), i, j)};
        const float want[3] = {dist, pitch, angle};
        for (int k = 0; k < 3; ++k)
            QVERIFY2(std::fabs(got[k] - want[k]) < 1e-4f,
                     qPrintable(QStringLiteral("%1: %2, expected %3").arg(k).arg(got[k]).arg(want[k])));
    }

    void faceLeftRight()
    {
        std::vector<float> lm(478 * 3, 0.5f);
        // Only outline landmarks count: 0 and 477 lie beyond the span but must be ignored, and 463
        // lies inside it, so the result is the outline's smallest and largest x, 0.3 and 0.7.
        lm[3 * 127] = 0.3f;  // face outline
        lm[3 * 356] = 0.7f;  // face outline
        lm[3 * 463] = 0.45f; // face outline, inside the span
        lm[3 * 0] = 0.05f;   // not on the outline
        lm[3 * 477] = 0.95f; // not on the outline
        float lo = -1, hi = -1;
        facemesh::facemeshLeftRight(lm.data(), &lo, &hi);
        QCOMPARE(lo, 0.3f);
        QCOMPARE(hi, 0.7f);
    }

    // Two eye contours of 16 landmarks each, every landmark of a contour at one point.
    void yawShift_data()
    {
        // b is the xy distance between the two contour centres, with y differences divided by the
        // aspect; f is their distance including z.
        QTest::addColumn<QVector<float>>("eyes"); // x, y, z of the first contour, then of the second
        QTest::addColumn<float>("aspect");
        QTest::addColumn<float>("shift");
        // Equal depths give no shift.
        QTest::newRow("facing the camera") << QVector<float>{0.4f, 0.4f, 0, 0.6f, 0.4f, 0} << 1.f << 0.f;
        // b = 0.2, f = 0.25: 0.2 x 0.25^0.7 + 0.025.
        QTest::newRow("second eye further away")
            << QVector<float>{0.4f, 0.4f, 0, 0.6f, 0.4f, 0.15f} << 1.f << -0.1007858f;
        // Swapping which eye is further away only flips the sign of the shift.
        QTest::newRow("first eye further away")
            << QVector<float>{0.4f, 0.4f, 0.15f, 0.6f, 0.4f, 0} << 1.f << 0.1007858f;
        // f = 0.447 is more than 1.9 b = 0.38: no shift.
        QTest::newRow("turned too far") << QVector<float>{0.4f, 0.4f, 0, 0.6f, 0.4f, 0.4f} << 1.f << 0.f;
        // The y difference of 0.2 counts as 0.1: b = 0.2236, f = 0.2693.
        QTest::newRow("wide image") << QVector<float>{0.4f, 0.3f, 0, 0.6f, 0.5f, 0.15f} << 2.f << -0.0963556f;
    }

    void yawShift()
    {
        QFETCH(QVector<float>, eyes);
        QFETCH(float, aspect);
        QFETCH(float, shift);
        // All 16 landmarks of each contour are moved to one point, so each contour's centre is
        // that point; every other landmark sits at 0.9.
        const int first[16] = {33, 7, 163, 144, 145, 153, 154, 155, 133, 173, 157, 158, 159, 160, 161, 246};
        const int second[16] = {362, 382, 381, 380, 374, 373, 390, 249,
                                263, 466, 388, 387, 386, 385, 384, 398};
        std::vector<float> lm(478 * 3, 0.9f);
        for (int k = 0; k < 16; ++k) {
            std::copy(eyes.begin(), eyes.begin() + 3, lm.begin() + 3 * first[k]);
            std::copy(eyes.begin() + 3, eyes.end(), lm.begin() + 3 * second[k]);
        }
        const float got = facemesh::facemeshCenterXShiftDueToYaw(lm.data(), aspect);
        // The tolerance of 1e-6 holds the function to the worked values in the data rows.
        QVERIFY2(std::fabs(got - shift) < 1e-6f, qPrintable(QString::number(double(got), 'g', 9)));
    }

    // The expected square of n x n pixels starts at the scaled point minus n/2. Centred in 10 x 8
    // with n 2, (5, 4) gives (4, 3); (0.3, 0.25) with n 4 gives (3, 2) - 2 = (1, 0).
    void dot_data()
    {
        QTest::addColumn<bool>("is16");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<int>("n");
        QTest::addColumn<QRect>("filled"); // the pixels of the square in a 10 x 8 buffer
        QTest::newRow("centred, 8-bit") << false << QPointF(0.5, 0.5) << 2 << QRect(4, 3, 2, 2);
        QTest::newRow("centred, 16-bit") << true << QPointF(0.5, 0.5) << 2 << QRect(4, 3, 2, 2);
        QTest::newRow("off centre") << false << QPointF(0.3, 0.25) << 4 << QRect(1, 0, 4, 4);
        // A square that would start at (-2, -2) is moved inside the buffer, not cut: it keeps all
        // 4 x 4 pixels at (0, 0).
        QTest::newRow("clamped at the top left") << false << QPointF(0, 0) << 4 << QRect(0, 0, 4, 4);
        // At (1, 1) the square would start at (8, 6) and run past the edge, so it is moved back to
        // end at the last column and row: (6, 4).
        QTest::newRow("clamped at the bottom right, 16-bit")
            << true << QPointF(1, 1) << 4 << QRect(6, 4, 4, 4);
    }

    void dot()
    {
        QFETCH(bool, is16);
        QFETCH(QPointF, at);
        QFETCH(int, n);
        QFETCH(QRect, filled);
        const int width = 10, height = 8;
        std::vector<uint16_t> wide(width * height, 7);
        std::vector<uint8_t> narrow(width * height, 7);
        void *buffer = is16 ? static_cast<void *>(wide.data()) : static_cast<void *>(narrow.data());
        // Draws value 200; both buffers start at 7, so every pixel outside the expected square
        // must still read 7.
        facemesh::drawDot(buffer, width, height, is16, float(at.x()), float(at.y()), n, 200);
        // 16-bit buffers take the value times 256.
        const int inside = is16 ? 200 * 256 : 200;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int v = is16 ? wide[size_t(y * width + x)] : narrow[size_t(y * width + x)];
                QVERIFY2(v == (filled.contains(x, y) ? inside : 7),
                         qPrintable(QStringLiteral("%1,%2: %3").arg(x).arg(y).arg(v)));
            }
        }
    }
};

VOR_TEST_GUILESS_MAIN(TestMasks)
#include "tst_masks.moc"
