/*
 * Exercises the 8-bit tone-curve functions: each test builds pixels or curves, runs one function
 * and checks the result against an arithmetic rule computed here. Curves from Alloc1DLut8 and
 * allocFinishing1DLut8 come back as 256-entry buffers owned by a Curve, which frees them with
 * std::free. The tests cover EV power curves, curve shapes and strengths, and the finishing chain
 * built from a zeroed BVXParams record. They also cover the 16-bit widening in Apply1DLuts and the
 * row-split applyChannelLuts, whose padding bytes must stay untouched.
 */
#include "vortest.h"

#include "params/bvxparams.h"
#include "platform/pipeline/curves.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

struct FreeDeleter
{
    void operator()(uint8_t *p) const { std::free(p); }
};
using Curve = std::unique_ptr<uint8_t, FreeDeleter>;

std::vector<uint8_t> identity8()
{
    std::vector<uint8_t> c(256);
    for (int i = 0; i < 256; ++i)
        c[i] = uint8_t(i);
    return c;
}

// Every 8-bit value in each sample, with an alpha sample that must stay.
std::vector<uint8_t> ramp8(int step)
{
    std::vector<uint8_t> px(size_t(256) * step);
    // The odd multipliers 3 and 5 and the reversed sample 1 make samples 0 to 2 run through all
    // 256 values. Pixel 1 is 3, 254, 5 and, with step 4, 6.
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < step; ++k)
            px[size_t(i) * step + k] = uint8_t(k == 1 ? 255 - i : (i * (k + 3)) & 255);
    return px;
}

// The darkening form is (i/255)^p × 255, and the brightening form mirrors it about the top; both
// are truncated by int. With p = 1.5, i = 128 gives 90 when darkened and 165 when brightened.
int powerEntry(int i, bool brighten, float p)
{
    if (brighten)
        return int(255.0 - 255.0 * double(std::pow(float((255 - i) / 255.0), p)));
    return int(double(std::pow(float(i / 255.0), p)) * 255.0);
}

} // namespace

class TestCurves : public QObject
{
    Q_OBJECT
private slots:
    // Each row fixes, for one ev value, either that applyEV must leave samples as they are or that
    // it must match powerEntry exactly with the given form and exponent.
    void ev_data()
    {
        QTest::addColumn<int>("ev");
        QTest::addColumn<int>("form"); // 0 unchanged, 1 brighten, -1 darken
        QTest::addColumn<float>("exponent");
        QTest::newRow("20") << 20 << 0 << 1.f;
        QTest::newRow("-20") << -20 << 0 << 1.f;
        QTest::newRow("10") << 10 << 1 << 1.5f;
        QTest::newRow("30") << 30 << -1 << 1.5f;
        QTest::newRow("-10") << -10 << -1 << 1.5f;
        QTest::newRow("-30") << -30 << 1 << 1.5f;
        QTest::newRow("0") << 0 << -1 << 2.f;
    }

    void ev()
    {
        QFETCH(int, ev);
        QFETCH(int, form);
        QFETCH(float, exponent);
        std::vector<uint8_t> px = ramp8(4);
        const std::vector<uint8_t> in = px;
        // applyEV must return 1. The three colour samples of each pixel must then match the
        // expected entry, and the fourth must come back unchanged.
        QCOMPARE(applyEV(px.data(), 256 * 4, 256, 1, 0, 0, 1, ev), 1);
        for (int i = 0; i < 256; ++i) {
            for (int k = 0; k < 3; ++k) {
                const int v = in[size_t(i) * 4 + k];
                const int expect = form == 0 ? v : powerEntry(v, form > 0, exponent);
                QCOMPARE(int(px[size_t(i) * 4 + k]), expect);
            }
            QCOMPARE(px[size_t(i) * 4 + 3], in[size_t(i) * 4 + 3]);
        }
    }

    // The diagonal drawn as a Bezier path lights exactly the pixels of the identity.
    void bezierDiagonalIsIdentity()
    {
        std::vector<uint8_t> c(256, 0);
        // The control points lie on the diagonal at one third and two thirds, so the path is the
        // straight line from (0,0) to (1,1).
        drawBezierCurve(c.data(), 0, 0, 1, 1, 1 / 3.f, 1 / 3.f, 2 / 3.f, 2 / 3.f);
        QVERIFY(c == identity8());
    }

    // Heights grow upwards: shaped curves bend the way their names say and stay monotone.
    void curveShapes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("strength");
        QTest::addColumn<int>("parameter");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("sign"); // curve[at] - at
        QTest::newRow("contrast + darkens shadows") << 2 << 100 << 0 << 50 << -1;
        QTest::newRow("contrast + brightens highlights") << 2 << 100 << 0 << 205 << 1;
        QTest::newRow("contrast - lifts shadows") << 2 << -100 << 0 << 50 << 1;
        QTest::newRow("shadows + lifts shadows") << 4 << 100 << 1 << 60 << 1;
        QTest::newRow("shadows - deepens shadows") << 4 << -100 << 1 << 60 << -1;
        QTest::newRow("highlights - darkens highlights") << 5 << -100 << 70 << 200 << -1;
        QTest::newRow("highlights + brightens highlights") << 5 << 100 << 70 << 200 << 1;
        QTest::newRow("positive contrast") << 8 << 100 << 0 << 40 << -1;
    }

    void curveShapes()
    {
        QFETCH(int, type);
        QFETCH(int, strength);
        QFETCH(int, parameter);
        QFETCH(int, at);
        QFETCH(int, sign);
        Curve c(Alloc1DLut8(type, strength, parameter));
        QVERIFY(c);
        const uint8_t *v = c.get();
        // The shaped entry must lie strictly on the named side of the identity at that point, and
        // the loop after it requires the whole curve to be non-decreasing.
        QCOMPARE(sign > 0 ? v[at] > at : v[at] < at, true);
        for (int i = 1; i < 256; ++i)
            QVERIFY2(v[i] >= v[i - 1], qPrintable(QString::number(i)));
    }

    void strengthWeakens()
    {
        Curve full(Alloc1DLut8(2, 100, 0)), half(Alloc1DLut8(2, 50, 0)), over(Alloc1DLut8(2, 150, 0));
        for (int i = 0; i < 256; ++i) {
            // Strength 50 moves each entry half way from the identity towards the full curve,
            // rounded down. Strength 150 gives the same curve as 100, and 0 gives the identity.
            QCOMPARE(int(half.get()[i]), int(std::floor(50.0 * (full.get()[i] - i) / 100.0 + i)));
            QCOMPARE(over.get()[i], full.get()[i]);
        }
        Curve zero(Alloc1DLut8(2, 0, 0));
        QVERIFY(std::vector<uint8_t>(zero.get(), zero.get() + 256) == identity8());
        Curve pc300(Alloc1DLut8(8, 300, 0)), pc200(Alloc1DLut8(8, 200, 0)), pcNeg(Alloc1DLut8(8, -10, 0));
        // For type 8 the strength stops at 200, and a negative strength gives the identity. At 200
        // the offset from the identity is doubled, so entry 100 becomes 100 + 2 × (table[100] −
        // 100).
        QVERIFY(std::equal(pc300.get(), pc300.get() + 256, pc200.get()));
        QVERIFY(std::vector<uint8_t>(pcNeg.get(), pcNeg.get() + 256) == identity8());
        QCOMPARE(int(pc200.get()[100]), 2 * gPositiveContrast[100] - 100);
    }

    // Strengths anywhere in the int range (records read from files) give the curve of the
    // strongest setting instead of overflowing the exponent and weakening arithmetic.
    void extremeStrengths()
    {
        const int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
        Curve darkest(Alloc1DLut8(1, lo, 0)), brightest(Alloc1DLut8(1, hi, 0));
        for (int i = 0; i < 256; ++i) {
            // Type 1 at the lowest int may only darken and at the highest int only brighten,
            // across all 256 entries.
            QVERIFY(darkest.get()[i] <= i);
            QVERIFY(brightest.get()[i] >= i);
        }
        for (int type : {2, 4, 5}) {
            // For types 2, 4 and 5, the lowest int must give exactly the curve of −100.
            Curve extreme(Alloc1DLut8(type, lo, 70)), full(Alloc1DLut8(type, -100, 70));
            QVERIFY2(std::equal(full.get(), full.get() + 256, extreme.get()),
                     qPrintable(QString::number(type)));
        }
        for (int ev : {lo, hi}) {
            std::vector<uint8_t> px = ramp8(3);
            const std::vector<uint8_t> in = px;
            // With the lowest ev every sample of the three-sample ramp may only rise, and with the
            // highest it may only fall.
            QCOMPARE(applyEV(px.data(), 256 * 3, 256, 1, 0, 0, 0, ev), 1);
            for (size_t i = 0; i < px.size(); ++i)
                QVERIFY(ev == lo ? px[i] >= in[i] : px[i] <= in[i]);
        }
    }

    void finishingValues()
    {
        // All zero, or only a negative positive contrast: nothing changes.
        std::vector<uint8_t> px = ramp8(3);
        const std::vector<uint8_t> in = px;
        applyFinishingCurves(px.data(), 256 * 3, 256, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -20);
        QVERIFY(px == in);
        // Positive contrast alone is the table step.
        applyFinishingCurves(px.data(), 256 * 3, 256, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100);
        for (size_t i = 0; i < px.size(); ++i)
            QCOMPARE(px[i], gPositiveContrast[in[i]]);
    }

    // The record's finishing curve: the identity while the Finishing group is off, else the steps
    // in order, each composed after the ones before.
    void finishingRecord()
    {
        BVXParams p;
        // Zeroing the record leaves every step and group off, so only the flags set below take
        // part.
        std::memset(&p, 0, sizeof p);
        p.bFinishContrast = true;
        p.iFinishContrast = 60;
        p.bFinishPositiveContrast = true;
        p.iFinishPositiveContrast = 80;
        Curve off(allocFinishing1DLut8(&p, 0, 0, 70));
        // With the Finishing group off, the enabled contrast and positive-contrast steps must
        // still give the identity.
        QVERIFY(std::vector<uint8_t>(off.get(), off.get() + 256) == identity8());
        p.bGroupFinishing = true;
        Curve on(allocFinishing1DLut8(&p, 0, 0, 70));
        Curve contrast(Alloc1DLut8(2, 60, 0)), positive(Alloc1DLut8(8, 80, 0));
        // Order of composition: the contrast curve is applied first, and its result is looked up
        // in the positive-contrast curve.
        for (int i = 0; i < 256; ++i)
            QCOMPARE(on.get()[i], positive.get()[contrast.get()[i]]);
        // The seven-value form builds the same record.
        std::vector<uint8_t> px = ramp8(3);
        const std::vector<uint8_t> in = px;
        applyFinishingCurves(px.data(), 256 * 3, 256, 1, 0, 0, 0, 0, 60, 0, 0, 0, 0, 80);
        for (size_t i = 0; i < px.size(); ++i)
            QCOMPARE(px[i], on.get()[in[i]]);
    }

    // At 16 bits a curve is the 8-bit curve widened by 257 and interpolated between entries:
    // an identity curve changes nothing and c x 257 maps to curve[c] x 257.
    void sixteenBit()
    {
        const std::vector<uint8_t> id = identity8();
        std::vector<uint16_t> px(65536 * 3);
        for (int v = 0; v < 65536; ++v)
            px[size_t(v) * 3] = px[size_t(v) * 3 + 1] = px[size_t(v) * 3 + 2] = uint16_t(v);
        std::vector<uint16_t> out = px;
        // One row of 65536 grey pixels, six bytes each, so the identity case sees every 16-bit
        // value.
        Apply1DLuts(out.data(), 65536 * 6, 65536, 1, 1, 0, 0, id.data(), id.data(), id.data());
        QVERIFY(out == px);

        Curve c(Alloc1DLut8(2, 100, 0));
        const uint8_t *k = c.get();
        std::vector<uint8_t> inv(256);
        for (int i = 0; i < 256; ++i)
            inv[i] = uint8_t(255 - i);
        out = px;
        // The same 65536 pixels are now read as 256 rows of 256. Red uses the contrast curve,
        // green the identity and blue the inverted curve.
        Apply1DLuts(out.data(), 256 * 6, 256, 256, 1, 0, 0, k, id.data(), inv.data());
        for (int v = 0; v < 65536; ++v) {
            const int i = v / 257, f = v % 257;
            const int next = std::min(i + 1, 255);
            // Worked example: v = 0x8040 = 32832 gives i = 127 and f = 193, the case checked
            // below. At v = 65535, i = 255, next clamps to 255 and f = 0. For blue the formula
            // gives 257 × (255 − i) − f, which equals 65535 − v.
            QCOMPARE(int(out[size_t(v) * 3]), k[i] * 257 + (k[next] - k[i]) * f);
            QCOMPARE(int(out[size_t(v) * 3 + 1]), v);
            QCOMPARE(int(out[size_t(v) * 3 + 2]), 65535 - v);
        }
        QCOMPARE(int(out[size_t(0x8040) * 3]), k[127] * 257 + (k[128] - k[127]) * 193);
    }

    // Rows are split over worker threads; every row and only the colour samples change.
    void threadedRows()
    {
        // Three padding bytes end every row, and the 2111 rows give the worker threads many rows
        // to split.
        const int width = 333, height = 2111, stride = width * 4 + 3;
        std::vector<uint8_t> img(size_t(stride) * height);
        for (size_t i = 0; i < img.size(); ++i)
            img[i] = uint8_t(i * 31 + (i >> 9));
        const std::vector<uint8_t> in = img;
        std::vector<uint8_t> r(256), g(256), b(256);
        // The three tables all differ, so a channel looked up in the wrong table is caught.
        for (int i = 0; i < 256; ++i)
            r[i] = uint8_t(255 - i), g[i] = uint8_t(i / 2), b[i] = uint8_t(i ^ 0x55);
        applyChannelLuts(ChannelLutJob{0, width, height, stride, 4, img.data()}, r.data(), g.data(),
                         b.data());
        for (int y = 0; y < height; ++y) {
            const size_t row = size_t(y) * stride;
            for (int x = 0; x < width; ++x) {
                const size_t o = row + size_t(x) * 4;
                if (img[o] != r[in[o]] || img[o + 1] != g[in[o + 1]] || img[o + 2] != b[in[o + 2]] ||
                    img[o + 3] != in[o + 3])
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            }
            for (int pad = width * 4; pad < stride; ++pad)
                QCOMPARE(img[row + pad], in[row + pad]);
        }
    }
};

VOR_TEST_GUILESS_MAIN(TestCurves)
#include "tst_curves.moc"
