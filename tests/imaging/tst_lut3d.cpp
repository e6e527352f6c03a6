/*
 * Tests the 3D LUT module through its C entry points. Loader tests write a file into the object's
 * temporary directory and load it with createLutContext, lut3d_set_path and lut3d_init. They
 * require a result code and a 16-point table that matches refResample16 of what the file holds.
 * Kernel, strength, combine and modify tests build contexts directly with contextFor and compare
 * apply_lut_bvx output against the double-precision references of lutfix, within one code. Probe
 * tests cover BvxPlatform3dLutIsSupported, its cube text output, its buffer limits and its refusal
 * of special or oversized files.
 */
#include "vortest.h"

#include "lutfixtures.h"
#include "platform/lut3d/lut3d.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <thread>

using namespace lutfix;

namespace {

// The context is returned even when loading fails, so the caller owns and frees it either way; the
// result code goes to *result.
Context loadFile(const QString &path, const char *format, int *result)
{
    Context c(createLutContext(nullptr));
    lut3d_set_path(c.get(), path.toUtf8().constData());
    *result = lut3d_init(c.get(), format);
    return c;
}

// Largest absolute difference over all 4096 entries and three channels. Only the first 16 points
// per axis are read, so expected must be a 16-point grid.
double maxTableError(const AVFilterContext *c, const Grid &expected)
{
    double worst = 0;
    for (int r = 0; r < 16; ++r)
        for (int g = 0; g < 16; ++g)
            for (int b = 0; b < 16; ++b) {
                const float *t = c->priv->table[r][g][b];
                const Rgb &e = expected.at(r, g, b);
                worst =
                    std::max({worst, std::fabs(t[0] - e.r), std::fabs(t[1] - e.g), std::fabs(t[2] - e.b)});
            }
    return worst;
}

// 8-bit RGB pixels covering the cube in steps of 5 plus the extremes.
std::vector<uint8_t> cubeSweep8()
{
    // 255 is a multiple of 5, so each axis takes 52 values from 0 to 255, and the sweep has 52³ =
    // 140608 pixels.
    std::vector<uint8_t> px;
    for (int r = 0; r <= 255; r += 5)
        for (int g = 0; g <= 255; g += 5)
            for (int b = 0; b <= 255; b += 5) {
                px.push_back(uint8_t(r));
                px.push_back(uint8_t(g));
                px.push_back(uint8_t(b));
            }
    return px;
}

long roundTo(double v, double maxValue)
{
    // Clamps to 0..1 before rounding, because output codes cannot leave their range: 1.004 with
    // maxValue 255 gives 255.
    return std::lround(std::min(std::max(v, 0.0), 1.0) * maxValue);
}

} // namespace

// Lets a Grid be used as a QTest data column.
Q_DECLARE_METATYPE(lutfix::Grid)

class TestLut3d : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Every file lives in one temporary directory that exists as long as the test object.
    QString file(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void loaders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("result");
        QTest::addColumn<Grid>("source"); // what the file holds, before resampling

        Grid g2 = makeGrid(2, warm), g16 = makeGrid(16, warm), g33 = makeGrid(33, warm);
        Grid g3 = makeGrid(3, warm), none;
        // Rows that expect an error pass an empty Grid, because loaders returns before it reads
        // the source.
        const int bad = kLut3dErrorInvalidData, fmt = kLut3dErrorFormat;

        // A TITLE line and a blank line may come before the size and data.
        QTest::newRow("cube 2") << "a.cube" << QByteArray("cube")
                                << "TITLE \"t\"\nLUT_3D_SIZE 2\n\n" + cubeBody(g2) << 0 << g2;
        QTest::newRow("cube 16 straight")
            << "b.cube" << QByteArray("CUBE") << "# c\nLUT_3D_SIZE 16\n" + cubeBody(g16) << 0 << g16;
        // The expected table ignores DOMAIN_MAX 2, so the loader must accept the line and still
        // give the entries as written.
        QTest::newRow("cube 33 with domain and blank line")
            << "c.cube" << QByteArray("cube")
            << "LUT_3D_SIZE 33\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n\n" + cubeBody(g33) << 0 << g33;
        QTest::newRow("cube keywords directly followed by data")
            << "d.cube" << QByteArray("cube")
            << "TITLE \"x\"\nLUT_3D_SIZE 3\nDOMAIN_MIN 0.0 0.0 0.0\nDOMAIN_MAX 1.0 1.0 1.0\n" + cubeBody(g3)
            << 0 << g3;
        // The itx format takes cube text, and the domain lines may come before LUT_3D_SIZE.
        QTest::newRow("cube domain first, data after size")
            << "e.itx" << QByteArray("itx")
            << "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\nLUT_3D_SIZE 3\n" + cubeBody(g3) << 0 << g3;
        // Every line end becomes CRLF followed by a comment line, so a comment follows each entry
        // of the table.
        QTest::newRow("cube CRLF and comments in table")
            << "f.cube" << QByteArray("cube")
            << QByteArray("LUT_3D_SIZE 2\r\n" + cubeBody(g2)).replace("\n", "\r\n# x\r\n") << 0 << g2;
        QTest::newRow("cube without size") << "g.cube" << QByteArray("cube") << cubeBody(g2) << bad << none;
        // A size out of range gives a format error, while a missing size or bad entries give
        // invalid data.
        QTest::newRow("cube size 1") << "h.cube" << QByteArray("cube") << QByteArray("LUT_3D_SIZE 1\n0 0 0\n")
                                     << fmt << none;
        QTest::newRow("cube size too large")
            << "i.cube" << QByteArray("cube") << QByteArray("LUT_3D_SIZE 100000\n0 0 0\n") << fmt << none;
        // A keyword outside the known ones, even one close to them such as DOMAIN_MID, gives
        // invalid data.
        QTest::newRow("cube unknown domain")
            << "j.cube" << QByteArray("cube") << "LUT_3D_SIZE 2\nDOMAIN_MID 0 0 0\n" + cubeBody(g2) << bad
            << none;
        QTest::newRow("cube unknown keyword")
            << "k.cube" << QByteArray("cube") << "LUT_3D_SIZE 2\nFOO 1\n" + cubeBody(g2) << bad << none;
        // 200 bytes hold only part of the 27 entries of a 3-point table.
        QTest::newRow("cube truncated")
            << "l.cube" << QByteArray("cube") << "LUT_3D_SIZE 3\n" + cubeBody(g3).left(200) << bad << none;
        // Appending " 1" to every line gives each entry four numbers.
        QTest::newRow("cube four numbers")
            << "m.cube" << QByteArray("cube") << "LUT_3D_SIZE 2\n" + cubeBody(g2).replace("\n", " 1\n") << bad
            << none;
        QTest::newRow("cube not finite") << "n.cube" << QByteArray("cube")
                                         << "LUT_3D_SIZE 2\nnan 0 0\n" + cubeBody(g2).mid(25) << bad << none;

        // With no 3DLUTSIZE line, the table must be read as 33 points per axis.
        QTest::newRow("dat without size is 33") << "a.dat" << QByteArray("dat") << datBody(g33) << 0 << g33;
        // The davlut format takes dat text.
        QTest::newRow("dat size 16") << "b.davlut" << QByteArray("davlut") << "3DLUTSIZE 16\n" + datBody(g16)
                                     << 0 << g16;
        // The size may be written in hexadecimal.
        QTest::newRow("dat hex size")
            << "c.dat" << QByteArray("dat") << "3DLUTSIZE 0x3\n" + datBody(g3) << 0 << g3;
        QTest::newRow("dat size 1") << "d.dat" << QByteArray("dat") << QByteArray("3DLUTSIZE 1\n0 0 0\n")
                                    << fmt << none;
        QTest::newRow("dat malformed")
            << "e.dat" << QByteArray("dat") << QByteArray("3DLUTSIZE 2\n0 0 x\n") << bad << none;

        {
            Grid g = makeGrid(17, warm);
            QByteArray shaper;
            // The shaper line runs 0, 63, 127, … 1023 in 17 steps. The table codes still go up to
            // 4095 and are expected divided by 4095.
            for (int i = 0; i < 17; ++i)
                shaper += QByteArray::number(i * 1023 / 16) + (i < 16 ? " " : "\n");
            // intBody rounds g in place to the written codes divided by 4095, so the row's source
            // is exactly what the loader must read.
            const QByteArray body = intBody(g, 4095, 4095, false);
            QTest::newRow("3dl shaper 1023, 12-bit codes")
                << "a.3dl" << QByteArray("3dl") << shaper + body << 0 << g;
        }
        {
            Grid g = makeGrid(17, warm);
            const QByteArray body = intBody(g, 4095, 4095, false);
            QTest::newRow("3dl mesh 4 12")
                << "b.3dl" << QByteArray("3dl") << "Mesh 4 12\n\n" + body << 0 << g;
        }
        {
            Grid g = makeGrid(16, warm);
            QByteArray shaper;
            for (int i = 0; i < 16; ++i)
                shaper += QByteArray::number(i * 65535 / 15) + (i < 15 ? " " : "\n");
            // Here the codes reach 65535 and are divided by 65535.
            const QByteArray body = intBody(g, 65535, 65535, false);
            QTest::newRow("3dl shaper 65535, 16 points")
                << "c.3dl" << QByteArray("3dl") << shaper + "\n" + body << 0 << g;
        }
        // A first line of 600 spaces before its only number must be refused as invalid data.
        QTest::newRow("3dl huge shaper")
            << "d.3dl" << QByteArray("3dl") << QByteArray(600, ' ') + "1\n\n0 0 0\n"
            << bad << none;
        {
            Grid g = makeGrid(17, warm);
            // Entries carry a leading index and list blue, green, red, as the values line
            // announces; in 4913 is 17³.
            const QByteArray body = intBody(g, 4095, 4095, true, true);
            QTest::newRow("mga blue green red")
                << "a.mga" << QByteArray("mga")
                << "#header\nin 4913\nout 4096\nformat lut\nvalues\tblue green red\n" + body << 0 << g;
        }
        {
            Grid g = makeGrid(2, warm);
            const QByteArray body = intBody(g, 255, 255, true);
            // in 8 means 2³ entries, whose 8-bit codes are divided by 255.
            QTest::newRow("m3d 8 entries")
                << "b.m3d" << QByteArray("m3d") << "in 8\nout 256\nvalues red green blue\n" + body << 0 << g;
        }
        QTest::newRow("m3d without values")
            << "c.m3d" << QByteArray("m3d") << QByteArray("in 8\nout 256\n0 0 0 0\n") << bad << none;
        QTest::newRow("m3d in too small")
            << "d.m3d" << QByteArray("m3d") << QByteArray("in 1\nout 256\nvalues r g b\n0 0 0 0\n") << bad
            << none;
        // An in count beyond the range of int must give invalid data.
        QTest::newRow("m3d in too large")
            << "e.m3d" << QByteArray("m3d") << QByteArray("in 999999999999\nout 256\nvalues r g b\n") << bad
            << none;
        QTest::newRow("unknown format") << "a.png" << QByteArray("png") << QByteArray("x") << fmt << none;
    }

    void loaders()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QFETCH(QByteArray, content);
        QFETCH(int, result);
        QFETCH(Grid, source);
        QVERIFY(writeFile(file(name), content));
        // Starting from 1 makes a loader that never sets the result fail every row, since no row
        // expects 1.
        int got = 1;
        Context c = loadFile(file(name), format.constData(), &got);
        QCOMPARE(got, result);
        if (result != 0)
            return;
        // Every table that loads must have 16 points per axis, whatever the size in the file.
        QCOMPARE(c->priv->lutsize, 16);
        // Values in the files have six decimals; the rest is float arithmetic.
        QVERIFY2(maxTableError(c.get(), refResample16(source)) < 2e-6 * 33,
                 QByteArray::number(maxTableError(c.get(), refResample16(source))).constData());
    }

    void missingFile()
    {
        int got = 1;
        Context c = loadFile(file("none.cube"), "cube", &got);
        // A path that does not exist gives invalid data, not a format error.
        QCOMPARE(got, kLut3dErrorInvalidData);
    }

    // A later table in the same cube file replaces the first.
    void cubeSecondTable()
    {
        const Grid a = makeGrid(2, warm), b = makeGrid(2, affineSwap);
        QVERIFY(
            writeFile(file("two.cube"), "LUT_3D_SIZE 2\n" + cubeBody(a) + "LUT_3D_SIZE 2\n" + cubeBody(b)));
        int got = 1;
        Context c = loadFile(file("two.cube"), "cube", &got);
        QCOMPARE(got, 0);
        QVERIFY(maxTableError(c.get(), refResample16(b)) < 1e-5);
    }

    void interpolation_data()
    {
        QTest::addColumn<int>("kernel");
        QTest::addColumn<bool>("is16");
        QTest::newRow("nearest 8") << 0 << false;
        QTest::newRow("trilinear 8") << 1 << false;
        QTest::newRow("tetrahedral 8") << 2 << false;
        QTest::newRow("nearest 16") << 0 << true;
        QTest::newRow("trilinear 16") << 1 << true;
        QTest::newRow("tetrahedral 16") << 2 << true;
    }

    // Every kernel against the double-precision reference on a non-linear table: within one step
    // of the sample range.
    void interpolation()
    {
        QFETCH(int, kernel);
        QFETCH(bool, is16);
        const Grid grid = makeGrid(16, warm);
        // The reference uses the same 16-point grid of warm that contextFor stores, so only the
        // kernel's arithmetic is measured.
        Context c = contextFor(warm);
        const std::vector<uint8_t> sweep = cubeSweep8();
        const int count = int(sweep.size() / 3);
        const double maxValue = is16 ? 65535 : 255;
        std::vector<uint16_t> px16(sweep.size());
        // Adding (i mod 7) × 13, at most 78, moves 16-bit samples off the multiples of 257, and
        // the min keeps 255 × 257 + 78 from wrapping.
        for (size_t i = 0; i < sweep.size(); ++i)
            px16[i] = uint16_t(std::min<size_t>(sweep[i] * 257 + (i % 7) * 13, 65535)); // off the 8-bit grid
        const std::vector<uint16_t> in16 = px16;
        std::vector<uint8_t> px8 = sweep;
        // apply_lut_bvx takes the context, pixels, stride in bytes, width, height, 16-bit flag,
        // BGR flag, alpha flag, kernel and strength. Here all pixels form one row.
        if (is16)
            apply_lut_bvx(c.get(), px16.data(), count * 6, count, 1, true, false, false, kernel, 100);
        else
            apply_lut_bvx(c.get(), px8.data(), count * 3, count, 1, false, false, false, kernel, 100);
        long worst = 0;
        for (int i = 0; i < count; ++i) {
            double in[3];
            // Converts each sample to grid units 0..15, the coordinates the references take.
            for (int k = 0; k < 3; ++k)
                in[k] = (is16 ? double(in16[i * 3 + k]) : double(sweep[i * 3 + k])) * 15.0 / maxValue;
            Rgb ref;
            // Nearest rounds each coordinate to the closest grid point, so 7.6 goes to 8.
            if (kernel == 0)
                ref = grid.at(int(in[0] + 0.5), int(in[1] + 0.5), int(in[2] + 0.5));
            else if (kernel == 1)
                ref = refTrilinear(grid, in[0], in[1], in[2]);
            else
                ref = refTetrahedral(grid, in[0], in[1], in[2]);
            const double refv[3] = {ref.r, ref.g, ref.b};
            for (int k = 0; k < 3; ++k) {
                const long got = is16 ? px16[i * 3 + k] : px8[i * 3 + k];
                // Both sides are compared as codes, with the reference rounded by roundTo.
                worst = std::max(worst, std::labs(got - roundTo(refv[k], maxValue)));
            }
        }
        QVERIFY2(worst <= 1, QByteArray::number(qlonglong(worst)).constData());
    }

    void affineExact_data()
    {
        QTest::addColumn<int>("kernel");
        QTest::addColumn<bool>("is16");
        QTest::addColumn<bool>("bgr");
        QTest::addColumn<bool>("alpha");
        QTest::newRow("trilinear 8 rgb") << 1 << false << false << false;
        QTest::newRow("tetrahedral 8 rgba") << 2 << false << false << true;
        QTest::newRow("tetrahedral 8 bgr") << 2 << false << true << false;
        QTest::newRow("trilinear 16 bgra") << 1 << true << true << true;
        QTest::newRow("tetrahedral 16 rgb") << 2 << true << false << false;
    }

    // An affine table is reproduced exactly by both interpolating kernels, in every layout.
    void affineExact()
    {
        QFETCH(int, kernel);
        QFETCH(bool, is16);
        QFETCH(bool, bgr);
        QFETCH(bool, alpha);
        Context c = contextFor(affineSwap);
        const int step = alpha ? 4 : 3;
        const int width = 4099, height = 3;
        const int maxValue = is16 ? 65535 : 255;
        std::vector<uint16_t> px(size_t(width) * height * step);
        // The index hash spreads the samples over every code from 0 to maxValue.
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = uint16_t((i * 2654435761u >> 7) % (maxValue + 1));
        std::vector<uint8_t> bytes(is16 ? px.size() * 2 : px.size());
        // 16-bit samples are copied in host byte order, which is how the check below reads them
        // back.
        if (is16)
            std::memcpy(bytes.data(), px.data(), bytes.size());
        else
            for (size_t i = 0; i < px.size(); ++i)
                bytes[i] = uint8_t(px[i]);
        // Rows are packed, so the stride is width × step, doubled for 16-bit samples.
        const int stride = width * step * (is16 ? 2 : 1);
        apply_lut_bvx(c.get(), bytes.data(), stride, width, height, is16, bgr, alpha, kernel, 100);
        // ri and bi are the positions of red and blue in memory, and they swap with bgr.
        const int ri = bgr ? 2 : 0, bi = bgr ? 0 : 2;
        for (size_t p = 0; p < size_t(width) * height; ++p) {
            const size_t o = p * step;
            auto v = [&](size_t i) {
                return is16 ? int(reinterpret_cast<uint16_t *>(bytes.data())[i]) : int(bytes[i]);
            };
            // affineSwap maps (r, g, b) to (b, max − r, g), so the 8-bit RGB pixel 10, 20, 30
            // becomes 30, 245, 20. Alpha must stay as it was.
            if (v(o + ri) != int(px[o + bi]) || v(o + 1) != maxValue - int(px[o + ri]) ||
                v(o + bi) != int(px[o + 1]) || (alpha && v(o + 3) != int(px[o + 3])))
                QFAIL(qPrintable(QStringLiteral("pixel %1").arg(p)));
        }
    }

    void identity_data()
    {
        QTest::addColumn<int>("kernel");
        QTest::addColumn<bool>("is16");
        QTest::addColumn<bool>("alpha");
        QTest::newRow("tetrahedral 8") << 2 << false << false;
        QTest::newRow("trilinear 8 alpha") << 1 << false << true;
        QTest::newRow("tetrahedral 16 alpha") << 2 << true << true;
        QTest::newRow("trilinear 16") << 1 << true << false;
    }

    // An identity table leaves every sample value unchanged.
    void identity()
    {
        QFETCH(int, kernel);
        QFETCH(bool, is16);
        QFETCH(bool, alpha);
        Context c = contextFor([](double r, double g, double b) { return Rgb{r, g, b}; });
        const int step = alpha ? 4 : 3;
        const int count = is16 ? 65536 : 256;
        std::vector<uint16_t> px(size_t(count) * step);
        // Sample 1 runs backwards, and samples 0 and 2 step by 37 and 111, both odd, so each
        // reaches every value of the range; the fourth sample is alpha.
        for (int i = 0; i < count; ++i)
            for (int k = 0; k < step; ++k)
                px[size_t(i) * step + k] = uint16_t(k == 1 ? count - 1 - i : (i * (k + 1) * 37) % count);
        if (is16) {
            std::vector<uint16_t> copy = px;
            // 16-bit pixels are tested as RGB and 8-bit pixels as BGR, with and without alpha
            // across the rows.
            apply_lut_bvx(c.get(), copy.data(), count * step * 2, count, 1, true, false, alpha, kernel, 100);
            QVERIFY(copy == px);
        } else {
            std::vector<uint8_t> p8(px.begin(), px.end()), copy;
            copy = p8;
            apply_lut_bvx(c.get(), copy.data(), count * step, count, 1, false, true, alpha, kernel, 100);
            QVERIFY(copy == p8);
        }
    }

    void strength_data()
    {
        QTest::addColumn<int>("strength");
        QTest::newRow("0") << 0;
        QTest::newRow("50") << 50;
        QTest::newRow("100") << 100;
        QTest::newRow("150") << 150;
        QTest::newRow("300") << 300;
    }

    // Strength mixes input and table value below 100 and applies the table a second time above;
    // beyond 200 it stays at 200. Padding bytes at the row ends are never touched.
    void strength()
    {
        QFETCH(int, strength);
        const Grid grid = makeGrid(16, warm);
        Context c = contextFor(warm);
        const std::vector<uint8_t> sweep = cubeSweep8();
        // The 140608 pixels in rows of 100 give 1406 full rows, and each row ends in five padding
        // bytes preset to 0xA5.
        const int width = 100, height = int(sweep.size() / 3 / width), stride = width * 3 + 5;
        std::vector<uint8_t> img(size_t(stride) * height, 0xA5);
        for (int y = 0; y < height; ++y)
            std::memcpy(&img[size_t(y) * stride], &sweep[size_t(y) * width * 3], size_t(width) * 3);
        std::vector<uint8_t> in = img;
        apply_lut_bvx(c.get(), img.data(), stride, width, height, false, false, false, 2, strength);
        // k is the strength as a factor capped at 2, so 300 is treated as 200.
        const double k = std::min(strength, 200) / 100.0;
        long worst = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint8_t *s = &in[size_t(y) * stride + x * 3];
                const uint8_t *d = &img[size_t(y) * stride + x * 3];
                const Rgb L = refTetrahedral(grid, s[0] * 15 / 255.0, s[1] * 15 / 255.0, s[2] * 15 / 255.0);
                // L2 is the table applied to L, which is what a second application gives.
                const Rgb L2 = refTetrahedral(grid, L.r * 15, L.g * 15, L.b * 15);
                const double lv[3] = {L.r, L.g, L.b}, l2[3] = {L2.r, L2.g, L2.b};
                for (int ch = 0; ch < 3; ++ch) {
                    double expect = s[ch] / 255.0;
                    // Worked example: at strength 50, an input of 0.4 with table value 0.6 expects
                    // 0.5. At 150, with L = 0.6 and L2 = 0.7, it expects 0.65. Strength 0 keeps
                    // the input.
                    if (strength >= 1 && k <= 1)
                        expect = expect + (lv[ch] - expect) * k;
                    else if (k > 1)
                        expect = lv[ch] + (l2[ch] - lv[ch]) * (k - 1);
                    worst = std::max(worst, std::labs(long(d[ch]) - roundTo(expect, 255)));
                }
            }
            for (int pad = width * 3; pad < stride; ++pad)
                QCOMPARE(img[size_t(y) * stride + pad], uint8_t(0xA5));
        }
        // Strength 0 must return the input bit for bit; other strengths may differ by one code.
        QVERIFY2(worst <= (strength == 0 ? 0 : 1), QByteArray::number(qlonglong(worst)).constData());
        if (strength == 300) {
            std::vector<uint8_t> at200 = in;
            apply_lut_bvx(c.get(), at200.data(), stride, width, height, false, false, false, 2, 200);
            QVERIFY(at200 == img);
        }
    }

    // Folding tables into an empty context and applying once matches separate passes.
    void combine()
    {
        Context a = contextFor(warm);
        Context b = contextFor(affineSwap);
        // acc starts as a freshly created context, and a then b are folded into it. Folding
        // nullptr must still return 1.
        Context acc(createLutContext(nullptr));
        QCOMPARE(combineWithLutContext(acc.get(), a.get(), 100), 1);
        QCOMPARE(combineWithLutContext(acc.get(), b.get(), 100), 1);
        QCOMPARE(combineWithLutContext(acc.get(), nullptr, 100), 1);
        std::vector<uint8_t> once = cubeSweep8(), twice = once;
        const int n = int(once.size() / 3);
        // One pass with acc must match a pass with a followed by a pass with b, within one code,
        // because the separate passes round to 8-bit codes in between.
        apply_lut_bvx(acc.get(), once.data(), n * 3, n, 1, false, false, false, 2, 100);
        apply_lut_bvx(a.get(), twice.data(), n * 3, n, 1, false, false, false, 2, 100);
        apply_lut_bvx(b.get(), twice.data(), n * 3, n, 1, false, false, false, 2, 100);
        int worst = 0;
        for (size_t i = 0; i < once.size(); ++i)
            worst = std::max(worst, std::abs(int(once[i]) - int(twice[i])));
        QVERIFY2(worst <= 1, QByteArray::number(worst).constData());

        // A single table folded at a strength equals applying it at that strength (above 100 the
        // second lookup is interpolated, so the table must be smooth for this to hold).
        Context mild = contextFor([](double r, double g, double b) {
            return Rgb{r * 0.9 + 0.05, std::pow(g, 1.1), b * 0.8 + 0.1 * r};
        });
        for (int s : {50, 150}) {
            Context single(createLutContext(nullptr));
            QCOMPARE(combineWithLutContext(single.get(), mild.get(), s), 1);
            std::vector<uint8_t> p1 = cubeSweep8(), p2 = p1;
            // The folded context is applied at 100 and the original at s.
            apply_lut_bvx(single.get(), p1.data(), n * 3, n, 1, false, false, false, 2, 100);
            apply_lut_bvx(mild.get(), p2.data(), n * 3, n, 1, false, false, false, 2, s);
            int w = 0;
            for (size_t i = 0; i < p1.size(); ++i)
                w = std::max(w, std::abs(int(p1[i]) - int(p2[i])));
            QVERIFY2(w <= 1, qPrintable(QStringLiteral("strength %1: %2").arg(s).arg(w)));
        }

        // Empty source or a size mismatch: refused, accumulator unchanged.
        Context empty(createLutContext(nullptr));
        Context odd = contextFor(warm);
        // A size of 8 no longer matches the 16-point accumulator.
        odd->priv->lutsize = 8;
        // The record is copied first, so any change that a refused fold makes shows up in the
        // memcmp.
        const Lut3dRecord before = *acc->priv;
        QCOMPARE(combineWithLutContext(acc.get(), empty.get(), 100), 0);
        QCOMPARE(combineWithLutContext(acc.get(), odd.get(), 100), 0);
        // Only the table bytes are compared; lutsize is not.
        QVERIFY(std::memcmp(&before.table, &acc->priv->table, sizeof before.table) == 0);
    }

    // Apply only reads the context, so threads can share one loaded table.
    void sharedContextIsReadOnly()
    {
        Context c = contextFor(warm);
        // The whole record is copied before the threads start and compared byte for byte after
        // they join.
        const Lut3dRecord before = *c->priv;
        std::vector<uint8_t> a = cubeSweep8(), expect = a;
        const int n = int(a.size() / 3);
        std::vector<uint8_t> b(size_t(n) * 4, 7);
        apply_lut_bvx(c.get(), expect.data(), n * 3, n, 1, false, false, false, 2, 100);
        std::thread t1([&] { apply_lut_bvx(c.get(), a.data(), n * 3, n, 1, false, false, false, 7, 100); });
        // The second thread runs nearest lookup on four-byte BGR pixels with alpha, a different
        // path on the same context at the same time.
        std::thread t2([&] { apply_lut_bvx(c.get(), b.data(), n * 4, n, 1, false, true, true, 0, 100); });
        t1.join();
        t2.join();
        QVERIFY(std::memcmp(&before, c->priv, sizeof before) == 0);
        QVERIFY(a == expect); // a value above 2 gives the tetrahedral kernel
    }

    void modify()
    {
        // An identity table, so each entry equals its own coordinates before the curve acts.
        Context c = contextFor([](double r, double g, double b) { return Rgb{r, g, b}; });
        uint8_t curve[256];
        for (int i = 0; i < 256; ++i)
            curve[i] = uint8_t(255 - i);
        modifyLutContext(c.get(), curve, 0);
        // Index = value x 255 truncated, so 1/15 x 255 = 17 gives 238.
        QCOMPARE(c->priv->table[1][0][15][0], 238.f / 255.f);
        // The blue of entry [1][0][15] is 1.0, which gives index 255, and the inverted curve maps
        // that to 0.
        QCOMPARE(c->priv->table[1][0][15][2], 0.f);
        Context grey = contextFor([](double r, double g, double b) { return Rgb{r, g, b}; });
        // A null curve with −100 must make each entry grey, with all three channels equal.
        modifyLutContext(grey.get(), nullptr, -100);
        const float *e = grey->priv->table[15][3][0];
        QVERIFY(std::fabs(e[0] - e[1]) < 1e-6 && std::fabs(e[1] - e[2]) < 1e-6);
        const double y = 0.257 * 1 + 0.504 * 0.2 - 0.0;
        // Entry [15][3][0] holds r = 1, g = 0.2, b = 0, so the expected grey is 1.164 × (0.257 × 1
        // + 0.504 × 0.2).
        QVERIFY(std::fabs(e[0] - 1.164 * y) < 1e-5);
        // A null context must be accepted; the call only has to return.
        modifyLutContext(nullptr, curve, 10);
    }

    void probe()
    {
        Grid g = makeGrid(17, warm);
        QVERIFY(writeFile(file("look.3dl"), "Mesh 4 12\n\n" + intBody(g, 4095, 4095, false)));
        QVERIFY(writeFile(file("noext"), "x"));
        const QByteArray path = file("look.3dl").toUtf8();
        // A file with no extension and a missing .png both give 0, and the 17-point 3dl gives 1.
        QCOMPARE(BvxPlatform3dLutIsSupported(file("noext").toUtf8().constData(), nullptr), 0);
        QCOMPARE(BvxPlatform3dLutIsSupported(file("a.png").toUtf8().constData(), nullptr), 0);
        QCOMPARE(BvxPlatform3dLutIsSupported(path.constData(), nullptr), 1);

        // The room is the fixed capacity plus the length of the file name, which the TITLE line
        // carries.
        const size_t need = kLut3dCubeTextCapacity + std::strlen("look.3dl");
        std::unique_ptr<char[]> text(new char[need]);
        QCOMPARE(BvxPlatform3dLutIsSupported(path.constData(), text.get()), 1);
        const QByteArray cube(text.get());
        // The converted text must fill this room exactly, including its terminating NUL.
        QCOMPARE(size_t(cube.size()) + 1, need);
        QVERIFY(cube.startsWith(
            "TITLE \"look.3dl\"\r\n\r\n# Converted to cube 16 format\r\n\r\nLUT_3D_SIZE 16\r\n"));
        QVERIFY(cube.endsWith("\r\n"));
        // There are 4096 data lines plus nine other CRLF line ends.
        QCOMPARE(cube.count("\r\n"), 4096 + 9);

        // One byte short: refused without writing past the buffer.
        std::unique_ptr<char[]> small(new char[need - 1]);
        QCOMPARE(BvxPlatform3dLutIsSupportedWithCapacity(path.constData(), small.get(), need - 1), 0);

        // The text reads back as the same table.
        QVERIFY(writeFile(file("back.cube"), cube));
        int r1 = 1, r2 = 1;
        Context orig = loadFile(file("look.3dl"), "3dl", &r1);
        Context back = loadFile(file("back.cube"), "cube", &r2);
        QCOMPARE(r1, 0);
        QCOMPARE(r2, 0);
        double worst = 0;
        // Both tables are compared as flat arrays of 4096 × 3 floats.
        for (int i = 0; i < 4096 * 3; ++i)
            worst = std::max(worst, double(std::fabs((&orig->priv->table[0][0][0][0])[i] -
                                                     (&back->priv->table[0][0][0][0])[i])));
        QVERIFY(worst < 1e-6);

        // Values that print wider than six decimals still fit the designed room.
        QVERIFY(writeFile(file("wide.cube"),
                          "LUT_3D_SIZE 2\n" + cubeBody(makeGrid(2, [](double r, double, double) {
                              return Rgb{10 * r + 10, 0, 0};
                          }))));
        const QByteArray wide = file("wide.cube").toUtf8();
        std::unique_ptr<char[]> room(new char[kLut3dCubeTextCapacity + std::strlen("wide.cube")]);
        QCOMPARE(BvxPlatform3dLutIsSupported(wide.constData(), room.get()), 1);
        // 20 printed with five decimals keeps the field at eight characters, the same width as
        // 0.000000.
        QVERIFY(QByteArray(room.get()).contains("\r\n20.00000 0.000000 0.000000\r\n"));
    }

    // The widest text any table gives (every value eight characters: large, negative and tiny
    // values) fits exactly the room the designed callers provide, and reads back as the table.
    void probeLongestText()
    {
        QByteArray body;
        const double values[] = {-3.0e38,   3.0e38,   -123456789.0, 99999999.0, -0.5,  -12.25,
                                 1234.5678, -1.0e-30, -0.000001,    1.5e-20,    7.0e9, -98765.4321};
        const int n = sizeof values / sizeof *values;
        std::vector<double> table;
        // The index (i × 7 + i / 5) mod 12 spreads all twelve values over the entries and
        // channels.
        for (int i = 0; i < 4096 * 3; ++i)
            table.push_back(values[(i * 7 + i / 5) % n]);
        // The file holds the values with 17 significant digits, so any loss comes from the probe's
        // eight-character text.
        for (int i = 0; i < 4096; ++i)
            body += QByteArray::number(table[i * 3], 'g', 17) + ' ' +
                    QByteArray::number(table[i * 3 + 1], 'g', 17) + ' ' +
                    QByteArray::number(table[i * 3 + 2], 'g', 17) + '\n';
        QVERIFY(writeFile(file("longest.cube"), "LUT_3D_SIZE 16\n" + body));
        const QByteArray path = file("longest.cube").toUtf8();
        const size_t room = kLut3dCubeTextCapacity + std::strlen("longest.cube");
        // 64 bytes past the room are preset to a marker that must survive, showing that nothing is
        // written beyond the room.
        std::vector<char> text(room + 64, char(0x5A));
        QCOMPARE(BvxPlatform3dLutIsSupported(path.constData(), text.data()), 1);
        QCOMPARE(std::strlen(text.data()) + 1, room); // the longest possible text
        for (size_t i = room; i < text.size(); ++i)
            QCOMPARE(text[i], char(0x5A));

        QVERIFY(writeFile(file("back.cube"), QByteArray(text.data())));
        int result = 1;
        Context back = loadFile(file("back.cube"), "cube", &result);
        QCOMPARE(result, 0);
        for (int i = 0; i < 4096; ++i) {
            // File order: red fastest.
            const int r = i % 16, g = i / 16 % 16, b = i / 256;
            for (int ch = 0; ch < 3; ++ch) {
                // The expected value is the float the loader stores. The tolerance is 6 % of the
                // value, or 1e-5 near zero, because eight characters keep few digits.
                const double want = double(float(table[i * 3 + ch]));
                const double got = back->priv->table[r][g][b][ch];
                QVERIFY2(std::fabs(got - want) <= std::max(1e-5, std::fabs(want) * 0.06),
                         qPrintable(QStringLiteral("%1: %2 for %3").arg(i).arg(got).arg(want)));
            }
        }
    }

    void identity3dl_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("maxCode");
        // Builds a shaper line of points values from 0 to top; 16 points with top 1023 give 0, 68,
        // 136, … 1023.
        auto shaper = [](int points, int top) {
            QByteArray s;
            for (int i = 0; i < points; ++i)
                s += QByteArray::number(i * top / (points - 1)) + (i + 1 < points ? " " : "\n");
            return s;
        };
        // The first row has no Mesh line: a 16-point shaper up to 1023, with codes up to 4095.
        // Mesh 5 10 gives 32 points and codes up to 1023, and Mesh 4 8 gives 16 points up to 255.
        QTest::newRow("12-bit codes, 10-bit shaper") << shaper(16, 1023) << 16 << 4095;
        QTest::newRow("10-bit codes from the mesh line") << "Mesh 5 10\n" + shaper(32, 1023) << 32 << 1023;
        QTest::newRow("16-bit codes from the shaper") << shaper(16, 65535) << 16 << 65535;
        QTest::newRow("8-bit codes from the mesh line") << "Mesh 4 8\n" + shaper(16, 1023) << 16 << 255;
    }

    // Integer tables are divided by the file's largest code, 2^bits - 1, so an identity table
    // leaves every 8-bit and 16-bit value as it is.
    void identity3dl()
    {
        QFETCH(QByteArray, header);
        QFETCH(int, points);
        QFETCH(int, maxCode);
        QByteArray body;
        // The step must divide maxCode exactly, so that the top entry is the largest code: 4095 /
        // 15 = 273, 1023 / 31 = 33, 65535 / 15 = 4369 and 255 / 15 = 17.
        const int step = maxCode / (points - 1);
        QCOMPARE(step * (points - 1), maxCode);
        for (int r = 0; r < points; ++r)
            for (int g = 0; g < points; ++g)
                for (int b = 0; b < points; ++b)
                    body += QByteArray::number(r * step) + ' ' + QByteArray::number(g * step) + ' ' +
                            QByteArray::number(b * step) + '\n';
        QVERIFY(writeFile(file("identity.3dl"), header + body));
        int result = 1;
        Context c = loadFile(file("identity.3dl"), "3dl", &result);
        QCOMPARE(result, 0);

        // Every value of each sample, unchanged.
        auto unchanged = [&](auto zero, int count) {
            using T = decltype(zero);
            std::vector<T> px(size_t(count) * 3);
            for (int i = 0; i < count; ++i) {
                px[i * 3] = T(i);
                px[i * 3 + 1] = T(count - 1 - i);
                // Sample 2 wraps with the sample type, so T(i × 7) stays within range.
                px[i * 3 + 2] = T(i * 7);
            }
            std::vector<T> out = px;
            // The stride is in bytes, hence the sizeof(T) factor; 16-bit samples are used when T
            // is two bytes.
            apply_lut_bvx(c.get(), out.data(), count * 3 * int(sizeof(T)), count, 1, sizeof(T) == 2, false,
                          false, 2, 100);
            return out == px;
        };
        // The 16-bit run covers every code 0..65535 in sample 0, and the 8-bit run every code
        // 0..255.
        QVERIFY(unchanged(uint16_t(0), 65536));
        QVERIFY(unchanged(uint8_t(0), 256));
    }

    void rounding_data()
    {
        QTest::addColumn<int>("kernel");
        QTest::addColumn<bool>("is16");
        for (int kernel : {0, 1, 2})
            for (bool is16 : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("kernel %1, %2-bit").arg(kernel).arg(is16 ? 16 : 8)))
                    << kernel << is16;
    }

    // Results are rounded to the nearest code, not truncated: a table value of 100.6 codes gives
    // 101, one of 100.4 codes gives 100.
    void rounding()
    {
        QFETCH(int, kernel);
        QFETCH(bool, is16);
        const double maxValue = is16 ? 65535 : 255;
        // A constant table makes every kernel give the same value at every input, so only the
        // final rounding and clamping are measured.
        Context c = contextFor([=](double, double, double) {
            return Rgb{100.6 / maxValue, 100.4 / maxValue, 1.0 + 1.0 / maxValue};
        });
        uint16_t px16[3 * 3] = {0, 0, 0, 30000, 40000, 50000, 65535, 65535, 65535};
        uint8_t px8[3 * 3] = {0, 0, 0, 100, 150, 200, 255, 255, 255};
        // Strides of 18 and 9 bytes hold three pixels of three samples, at 16 and 8 bits.
        if (is16)
            apply_lut_bvx(c.get(), px16, 18, 3, 1, true, false, false, kernel, 100);
        else
            apply_lut_bvx(c.get(), px8, 9, 3, 1, false, false, false, kernel, 100);
        for (int i = 0; i < 3; ++i) {
            const int got[3] = {is16 ? px16[i * 3] : px8[i * 3], is16 ? px16[i * 3 + 1] : px8[i * 3 + 1],
                                is16 ? px16[i * 3 + 2] : px8[i * 3 + 2]};
            QCOMPARE(got[0], 101);
            QCOMPARE(got[1], 100);
            QCOMPARE(got[2], int(maxValue)); // clamped
        }
    }

    void readerLog_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        const QByteArray g2 = cubeBody(makeGrid(2, warm));
        QTest::newRow("cube entry") << "a.cube"
                                    << "# look\nLUT_3D_SIZE 2\n0 0 0\n0 0 x\n" + g2.mid(30)
                                    << kLut3dErrorInvalidData << "line 4: expected three numbers";
        QTest::newRow("cube size") << "b.cube" << QByteArray("TITLE \"t\"\n\nLUT_3D_SIZE 1\n0 0 0\n")
                                   << kLut3dErrorFormat << "line 3: table size out of range";
        // The body has eight entry lines and no size, so the message names the last line, 8.
        QTest::newRow("cube without size")
            << "c.cube" << g2 << kLut3dErrorInvalidData << "line 8: no LUT_3D_SIZE line";
        QTest::newRow("dat entry") << "a.dat" << QByteArray("3DLUTSIZE 2\n0 0 0\n\n# c\n1 1\n")
                                   << kLut3dErrorInvalidData << "line 5: expected three numbers";
        QTest::newRow("3dl entry") << "a.3dl" << QByteArray("Mesh 1 12\n\n0 0 0\n0 0 4095\n0 4095\n")
                                   << kLut3dErrorInvalidData << "line 5: expected three integers";
        QTest::newRow("m3d end") << "a.m3d" << QByteArray("in 8\nout 256\nvalues r g b\n0 0 0 0\n1 0 0 255\n")
                                 << kLut3dErrorInvalidData << "line 5: unexpected end of file";
        // A NUL byte ends the reading: no LUT text holds one.
        QTest::newRow("cube with a NUL byte")
            << "n.cube"
            << "LUT_3D_SIZE 2\n" + g2.left(40) + QByteArray(1, '\0') + g2.mid(40) << kLut3dErrorInvalidData
            << "line 3: a NUL byte: not a text file";
        QTest::newRow("cube of NUL bytes after a complete table")
            << "z.cube"
            << "LUT_3D_SIZE 2\n" + g2 + QByteArray(5000, '\0') << kLut3dErrorInvalidData
            << "line 10: a NUL byte: not a text file";
    }

    // A refused file is logged with the line at fault and why; the result codes stay.
    void readerLog()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, result);
        QFETCH(QString, message);
        QVERIFY(writeFile(file(name), content));
        // The warning must end with "<name>: <message>". The escaped text is anchored only at the
        // end, so anything may come before it.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QRegularExpression::escape(name + ": " + message) + "$"));
        int got = 1;
        // The file suffix is passed as the format name.
        Context c = loadFile(file(name), QFileInfo(name).suffix().toUtf8().constData(), &got);
        QCOMPARE(got, result);
    }

    // Only regular files of bounded size are read: a FIFO, a device, a folder or a file larger
    // than kLut3dMaxTextBytes is refused at once by the probe, never waited on or read without end.
    void probeRefusesSpecialFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO as .cube") << "fifo.cube"
                                       << "fifo";
        QTest::newRow("FIFO as .3dl") << "fifo.3dl"
                                      << "fifo";
        QTest::newRow("link to /dev/zero as .cube") << "zero.cube"
                                                    << "zero";
        QTest::newRow("link to /dev/zero as .dat") << "zero.dat"
                                                   << "zero";
        QTest::newRow("link to /dev/zero as .3dl") << "zero.3dl"
                                                   << "zero";
        QTest::newRow("link to /dev/zero as .m3d") << "zero.m3d"
                                                   << "zero";
        QTest::newRow("folder as .cube") << "folder.cube"
                                         << "folder";
        QTest::newRow("sparse file over the size limit") << "huge.cube"
                                                         << "huge";
        QTest::newRow("sparse file of NUL bytes") << "nul.cube"
                                                  << "nul";
    }
    void probeRefusesSpecialFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        // encodeName gives the path in the local 8-bit encoding of the file system.
        const QByteArray path = QFile::encodeName(file(name));
        if (kind == QLatin1String("fifo") || kind == QLatin1String("zero") ||
            kind == QLatin1String("folder")) {
            QVERIFY(vortest::makeSpecialFile(file(name), kind));
        } else {
            QFile f(file(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // resize makes a file one byte over kLut3dMaxTextBytes, or 64 MiB of NUL bytes.
            QVERIFY(f.resize(kind == QLatin1String("huge") ? kLut3dMaxTextBytes + 1 : 64 * 1024 * 1024));
        }
        // The probe runs through vortest::resultInChild, and its result must be 0 for every kind.
        const int result =
            vortest::resultInChild([&] { return BvxPlatform3dLutIsSupported(path.constData(), nullptr); });
        QCOMPARE(result, 0);
    }

    // A path longer than the record's initial buffer is stored whole.
    void longPath()
    {
        QString dir = m_dir.path();
        // Appends 37-character segments until the directory path reaches at least 1200 characters.
        while (dir.size() < 1200)
            dir += QStringLiteral("/abcdefghijklmnopqrstuvwxyz0123456789");
        QVERIFY(QDir().mkpath(dir));
        const QString path = dir + QStringLiteral("/long.cube");
        QVERIFY(writeFile(path, "LUT_3D_SIZE 2\n" + cubeBody(makeGrid(2, warm))));
        // The probe must accept the 2-point cube at this path and return 1.
        QCOMPARE(BvxPlatform3dLutIsSupported(path.toUtf8().constData(), nullptr), 1);
    }
};

VOR_TEST_GUILESS_MAIN(TestLut3d)
#include "tst_lut3d.moc"
