#include "vortest.h"

#include "lutfixtures.h"
#include "platform/lut3d/lut3d.h"
#include "platform/support/engineloader.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace lutfix;

namespace {

Rgb identity(double r, double g, double b)
{
    return {r, g, b};
}

// Contrast three times around the middle: values from -1 to 2, still within the integer table.
Rgb steep(double r, double g, double b)
{
    return {(r - 0.5) * 3 + 0.5, (g - 0.5) * 3 + 0.5 + 0.2 * b, (b - 0.5) * 3 + 0.5 - 0.1 * r};
}

// Values far outside 0..1: 8-bit pixels take the float kernels.
Rgb wild(double r, double g, double b)
{
    return {12 * r - 6, 0.5 + 7 * (g - b), 1 - 9 * r * b};
}

// Every 8-bit triple once, as 4096 rows of 4096 RGB pixels.
std::vector<uint8_t> everyTriple()
{
    std::vector<uint8_t> px(size_t(3) << 24);
    for (uint32_t i = 0; i < (1u << 24); ++i) {
        px[i * 3] = uint8_t(i >> 16);
        px[i * 3 + 1] = uint8_t(i >> 8);
        px[i * 3 + 2] = uint8_t(i);
    }
    return px;
}

// 16-bit values around every cell edge of a 16-point table and the ends of the range.
std::vector<uint16_t> grid16Values()
{
    std::vector<uint16_t> v;
    for (int k = 0; k <= 15; ++k)
        for (int d : {-2, -1, 0, 1, 2, 1500})
            if (k * 4369 + d >= 0 && k * 4369 + d <= 65535)
                v.push_back(uint16_t(k * 4369 + d));
    return v;
}

// Instruction sets to compare with the portable path: those this processor has.
std::vector<std::pair<const char *, int>> simdFlags()
{
    const int real = EngineLoader::cpuFlags();
    std::vector<std::pair<const char *, int>> sets;
    if (real & EngineLoader::CpuHasSSE41)
        sets.push_back({"SSE4.1", EngineLoader::CpuHasSSE41});
    if (real & EngineLoader::CpuHasAVX2)
        sets.push_back({"AVX2", EngineLoader::CpuHasSSE41 | EngineLoader::CpuHasAVX2});
    const int avx512 = EngineLoader::CpuHasAVX2 | EngineLoader::CpuHasAVX512BW | EngineLoader::CpuHasAVX512VL;
    if ((real & avx512) == avx512)
        sets.push_back({"AVX-512", EngineLoader::CpuHasSSE41 | avx512});
    return sets;
}

struct Layout
{
    bool is16, bgr, alpha;
    int width, height;
};

template <typename T> int firstDifference(const std::vector<T> &a, const std::vector<T> &b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return int(i);
    return -1;
}

} // namespace

Q_DECLARE_METATYPE(lutfix::Func)

class TestLut3dKernels : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { EngineLoader::setCpuFlagsForTesting(-1); }

    void simdMatchesPortable_data()
    {
        QTest::addColumn<Func>("look");
        QTest::addColumn<int>("step8"); // 8-bit RGB pixels: every step8-th triple
        QTest::newRow("identity") << Func(identity) << 1;
        QTest::newRow("warm") << Func(warm) << 1;
        QTest::newRow("steep") << Func(steep) << 1;
        QTest::newRow("wild") << Func(wild) << 61;
    }

    // The SSE4.1, AVX2 and AVX-512 kernels give the portable kernels' bytes: every 8-bit triple in
    // RGB (the wild look takes the float kernels in 8 bits, so a sample does), some of them as BGRA,
    // and 16-bit values around every cell edge as RGB and RGBA.
    void simdMatchesPortable()
    {
        QFETCH(Func, look);
        QFETCH(int, step8);
        const auto sets = simdFlags();
        if (sets.empty())
            QSKIP("this processor has neither SSE4.1 nor AVX2");
        Context c = contextFor(look);

        const std::vector<uint8_t> all = everyTriple();
        std::vector<uint8_t> triples, bgra;
        for (size_t i = 0; i < all.size(); i += 3 * size_t(step8))
            triples.insert(triples.end(), {all[i], all[i + 1], all[i + 2]});
        triples.resize(triples.size() / (4096 * 3) * (4096 * 3));
        for (size_t k = 0; bgra.size() < size_t(4099) * 256 * 4; ++k) {
            const size_t i = (k * 61 % (size_t(1) << 24)) * 3;
            bgra.insert(bgra.end(), {all[i], all[i + 1], all[i + 2], uint8_t(k * 7)});
        }
        const std::vector<uint16_t> values = grid16Values();
        std::vector<uint16_t> rgb16, rgba16;
        for (uint16_t r : values)
            for (uint16_t g : values)
                for (uint16_t b : values) {
                    rgb16.insert(rgb16.end(), {r, g, b});
                    rgba16.insert(rgba16.end(), {b, r, g, uint16_t(r ^ b)});
                }

        auto run8 = [&](const std::vector<uint8_t> &in, bool bgr, bool alpha, int flags) {
            EngineLoader::setCpuFlagsForTesting(flags);
            std::vector<uint8_t> out = in;
            const int step = alpha ? 4 : 3;
            // Every row ends with a tail that the SIMD kernels leave to the portable one.
            const int width = alpha ? 4099 : 4096, height = int(in.size() / step / width);
            apply_lut_bvx(c.get(), out.data(), width * step, width, height, false, bgr, alpha, 2, 100);
            return out;
        };
        auto run16 = [&](const std::vector<uint16_t> &in, bool alpha, int flags) {
            EngineLoader::setCpuFlagsForTesting(flags);
            std::vector<uint16_t> out = in;
            const int step = alpha ? 4 : 3, count = int(in.size() / step);
            apply_lut_bvx(c.get(), out.data(), count * step * 2, count, 1, true, false, alpha, 2, 100);
            return out;
        };
        const std::vector<uint8_t> ref8 = run8(triples, false, false, 0), refBgra = run8(bgra, true, true, 0);
        const std::vector<uint16_t> ref16 = run16(rgb16, false, 0), ref16a = run16(rgba16, true, 0);
        for (const auto &set : sets) {
            const QByteArray name = set.first;
            QVERIFY2(firstDifference(run8(triples, false, false, set.second), ref8) < 0, name + " 8-bit RGB");
            QVERIFY2(firstDifference(run8(bgra, true, true, set.second), refBgra) < 0, name + " 8-bit BGRA");
            QVERIFY2(firstDifference(run16(rgb16, false, set.second), ref16) < 0, name + " 16-bit RGB");
            QVERIFY2(firstDifference(run16(rgba16, true, set.second), ref16a) < 0, name + " 16-bit RGBA");
        }
    }

    void bandedMatchesOneBand_data()
    {
        QTest::addColumn<bool>("is16");
        QTest::addColumn<bool>("bgr");
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<int>("kernel");
        QTest::addColumn<int>("strength");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("padding"); // bytes after each row
        QTest::newRow("8-bit RGB tetrahedral, odd stride")
            << false << false << false << 2 << 100 << 333 << 1001 << 5;
        QTest::newRow("8-bit BGRA trilinear 60") << false << true << true << 1 << 60 << 77 << 257 << 3;
        QTest::newRow("8-bit RGB nearest 150, one row")
            << false << false << false << 0 << 150 << 501 << 1 << 1;
        QTest::newRow("16-bit RGB tetrahedral") << true << false << false << 2 << 100 << 129 << 517 << 6;
        QTest::newRow("16-bit RGBA tetrahedral 200") << true << false << true << 2 << 200 << 65 << 99 << 2;
        QTest::newRow("16-bit BGR nearest, 17 rows") << true << true << false << 0 << 100 << 31 << 17 << 0;
        // Rows of over 50 KB: the threads share many chunks of few rows.
        QTest::newRow("8-bit RGB tetrahedral, wide")
            << false << false << false << 2 << 100 << 20011 << 203 << 7;
        QTest::newRow("16-bit RGBA tetrahedral, wide")
            << true << false << true << 2 << 100 << 7001 << 157 << 4;
    }

    // Splitting the rows over threads gives the one-thread result byte for byte and leaves the
    // padding after each row alone.
    void bandedMatchesOneBand()
    {
        QFETCH(bool, is16);
        QFETCH(bool, bgr);
        QFETCH(bool, alpha);
        QFETCH(int, kernel);
        QFETCH(int, strength);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, padding);
        Context c = contextFor(warm);
        const int stride = width * (alpha ? 4 : 3) * (is16 ? 2 : 1) + padding;
        std::vector<uint8_t> image(size_t(stride) * height);
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = uint8_t((i * 2654435761u) >> 13);
        std::vector<uint8_t> one = image, banded = image;
        apply_lut_bvx(c.get(), one.data(), stride, width, height, is16, bgr, alpha, kernel, strength);
        apply_lut_bvx_banded(c.get(), banded.data(), stride, width, height, is16, bgr, alpha, kernel,
                             strength);
        QVERIFY(one != image);
        QCOMPARE(firstDifference(banded, one), -1);
        for (int y = 0; y < height; ++y)
            for (int k = stride - padding; k < stride; ++k)
                QCOMPARE(banded[size_t(y) * stride + k], image[size_t(y) * stride + k]);
    }
};

VOR_TEST_GUILESS_MAIN(TestLut3dKernels)
#include "tst_lut3dkernels.moc"
