/*
 * Checks the contract of the engine, red-eye and AI libraries loaded from standins::binDir(),
 * through their entry points and the test interfaces they export. TestImage builds interleaved
 * pictures whose row padding and alpha samples start as marker bytes, so paddingAndAlphaIntact
 * shows afterwards whether a call wrote outside the colour samples. initTestCase loads the three
 * libraries, resolves their test interfaces and creates one engine handle that every test shares.
 * init resets the engine and red-eye test interfaces before each test, and cleanupTestCase
 * destroys the handle and requires every live-object counter to be zero, so a leaked profile, list
 * or AI engine fails the run. The AI test interface is not reset by init, so a test that sets an
 * AI fault clears it itself.
 */
#include "standinlibs.h"
#include "vortest.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstring>
#include <functional>
#include <vector>

using AiCheck = std::function<bool(const int32_t *, const int32_t *, const int32_t *)>;
// Registers the check type so a QTest data column can hold one lambda per row.
Q_DECLARE_METATYPE(AiCheck)

namespace {

// Expected sample layout of each engine pixel format: sample bytes, samples, red, green, blue and
// alpha positions (-1: none).
struct Format
{
    int sampleBytes, samples, r, g, b, a;
};
// Indexed by the engine's format code. Entry 0 is 8-bit with three samples, red at 2 and blue at
// 0, which everyPixelFormat_data names BGR8.
const Format kFormats[8] = {
    {1, 3, 2, 1, 0, -1}, {1, 3, 0, 1, 2, -1}, {1, 4, 0, 1, 2, 3},  {2, 3, 2, 1, 0, -1},
    {2, 4, 2, 1, 0, 3},  {1, 4, 2, 1, 0, 3},  {2, 3, 0, 1, 2, -1}, {2, 4, 0, 1, 2, 3},
};

// Every byte of a new image starts as this value, so a padding byte that differs later was written
// by the code under test.
constexpr uint8_t kPadding = 0xA5;
// Alpha marker on the 8-bit scale; 16-bit images store it as 0x5A * 257 = 0x5A5A.
constexpr int kAlpha8 = 0x5A;

// An interleaved test image with padded rows; padding bytes and alpha samples carry markers.
struct TestImage
{
    Format f;
    int width, height, stride;
    std::vector<uint8_t> bytes;

    // Each row is followed by pad bytes: a 24-pixel BGR8 image with the default pad has 24 * 1 * 3
    // + 6 = 78 bytes per row. Colour samples also hold the padding marker until a caller sets
    // them.
    TestImage(const Format &format, int w, int h, int pad = 6)
        : f(format), width(w), height(h), stride(w * format.sampleBytes * format.samples + pad),
          bytes(size_t(stride) * h, kPadding)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (f.a >= 0)
                    set(x, y, f.a, kAlpha8);
            }
    }
    int pixelBytes() const { return f.sampleBytes * f.samples; }
    // No bounds check: x and y must lie inside the image.
    uint8_t *pixel(int x, int y) { return bytes.data() + size_t(y) * stride + size_t(x) * pixelBytes(); }
    // Sample on the 8-bit scale (16-bit samples hold value * 257).
    void set(int x, int y, int index, int value8)
    {
        uint8_t *p = pixel(x, y);
        if (f.sampleBytes == 2) {
            // Multiplying by 257 maps 0..255 onto 0..65535, so 255 becomes 65535; memcpy stores
            // the sample in host byte order without an unaligned access.
            const uint16_t v = uint16_t(value8 * 257);
            std::memcpy(p + 2 * index, &v, 2);
        } else {
            p[index] = uint8_t(value8);
        }
    }
    int get(int x, int y, int index)
    {
        uint8_t *p = pixel(x, y);
        if (f.sampleBytes == 2) {
            uint16_t v;
            std::memcpy(&v, p + 2 * index, 2);
            // Keeps only the high byte, which equals value8 for any sample written by set.
            return v >> 8;
        }
        return p[index];
    }
    void setRgb(int x, int y, int r, int g, int b)
    {
        set(x, y, f.r, r);
        set(x, y, f.g, g);
        set(x, y, f.b, b);
    }
    // Red rises 3 per column and green 4 per row while blue stays 60; on a 24 by 16 image red
    // spans 40..109 and green 50..110.
    void fillGradient()
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                setRgb(x, y, 40 + 3 * x, 50 + 4 * y, 60);
    }
    // Padding bytes all carry the marker and alpha samples are unchanged.
    bool paddingAndAlphaIntact()
    {
        for (int y = 0; y < height; ++y) {
            // Bytes from the end of the last pixel up to the stride are padding.
            for (int i = width * pixelBytes(); i < stride; ++i)
                if (bytes[size_t(y) * stride + i] != kPadding)
                    return false;
            if (f.a >= 0)
                for (int x = 0; x < width; ++x)
                    if (get(x, y, f.a) != kAlpha8)
                        return false;
        }
        return true;
    }
    // The record points into this object's buffer, so it is valid only while this TestImage lives
    // and its vector keeps its size. A copy of the TestImage gets its own buffer.
    BVXIMAGE engineImage(int format) { return BVXIMAGE{width, height, stride, format, bytes.data()}; }
    // Red-eye record of this image; width2/height2 name the size its regions refer to.
    _RE_IMAGE redEyeImage(int format, int width2 = 0, int height2 = 0)
    {
        _RE_IMAGE r;
        // Zeroing first leaves every field not set below at 0.
        std::memset(&r, 0, sizeof r);
        r.size = sizeof r;
        r.width = width;
        r.height = height;
        r.format = format;
        r.stride = stride;
        r.data = bytes.data();
        // redEyeFormats leaves these at 0 and gets regions in the image's own coordinates;
        // redEyePreviewToFull passes the full image's size instead.
        r.width2 = width2;
        r.height2 = height2;
        return r;
    }
};

} // namespace

// Contract of the stand-in libraries: every pixel format and row stride is honoured, alpha and
// row padding are never written, results are deterministic, and the test surface works.
class TestStandins : public QObject
{
    Q_OBJECT
    DynamicLibrary m_engineLib, m_redEyeLib;
    // Entry points of the engine and red-eye libraries, filled by EngineLoader in initTestCase.
    BVXEngineEntries e;
    RedEyeEntries re;
    // Test interfaces the libraries export: call counts, scripted faults and live-object counters.
    standins::EngineTestApi t;
    standins::RedEyeTestApi rt;
    DynamicLibrary m_aiLib;
    standins::AITestApi at;
    QTemporaryDir m_tmp;
    // Created once in initTestCase and shared by every test, so settings changed on it must be put
    // back.
    BVXENGINE m_engine = nullptr;

    // Zeroed so every correction switch except exposure is off. With automatic set, Apply chooses
    // the strength and writes it back to iStrength.
    BVXPARAM exposureParam(int strength, bool automatic)
    {
        BVXPARAM p;
        std::memset(&p, 0, sizeof p);
        p.iDoBV = 1;
        p.iStrength = strength;
        p.iAutoStrength = automatic ? 1 : 0;
        return p;
    }

private slots:
    void initTestCase()
    {
        QString error;
        // Loading must succeed and also leave no message in error.
        QVERIFY2(EngineLoader::loadEngine(standins::binDir(), m_engineLib, e, &error), qPrintable(error));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(EngineLoader::loadRedEye(standins::binDir(), m_redEyeLib, re, &error), qPrintable(error));
        t.resolve(m_engineLib);
        rt.resolve(m_redEyeLib);
        // The AI library is opened by name and used only through its test interface, which also
        // creates the AI engines that aiModels runs.
        standins::open(m_aiLib, EngineLoader::aiEngineLibraryName());
        at.resolve(m_aiLib);
        m_engine = e.BVX_CreateEngine();
        QVERIFY(m_engine);
    }

    void init()
    {
        t.reset();
        rt.reset();
    }

    void cleanupTestCase()
    {
        // Destroying the handle first lets the counters below prove that every engine, profile,
        // background profile, red-eye list and AI engine was released.
        e.BVX_DestroyEngine(m_engine);
        QCOMPARE(t.liveObjects(BVXTEST_ENGINES), 0);
        QCOMPARE(t.liveObjects(BVXTEST_PROFILES), 0);
        QCOMPARE(t.liveObjects(BVXTEST_BGPROFILES), 0);
        QCOMPARE(rt.liveLists(), 0);
        QCOMPARE(at.liveEngines(), 0);
    }

    // AI models answer from their model file and fill the output areas exactly to their sizes.
    void aiModels_data()
    {
        // Each row gives the model text placed after the header line, the width, height and stride
        // passed to run, the kind info(0) must report, and a check reading the three output areas
        // as 32-bit words.
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("stride");
        QTest::addColumn<int>("kind");
        QTest::addColumn<std::function<bool(const int32_t *, const int32_t *, const int32_t *)>>("check");
        using C = std::function<bool(const int32_t *, const int32_t *, const int32_t *)>;
        // This row's check accepts anything; aiModels checks the scene result fields from the
        // result and darkskin lines.
        QTest::newRow("scene classifier")
            << "kind 4\nuid 3000100\ninput 224\nresult 7 1 2 3\ndarkskin 1\n"
            << 8 << 8 << 24 << 4 << C([](const int32_t *, const int32_t *, const int32_t *) { return true; });
        QTest::newRow("dynamic correction")
            << "kind 1\nuid 0\ninput 128\ngain 1.5\noffset 0.1\nweight 0.25\n"
            << 8 << 8 << 24 << 1 << C([](const int32_t *a, const int32_t *b, const int32_t *c) {
                   return a[0] == 97538 && a[1] == 6503 && a[52] == 97538 && b[255 * 54 + 53] == 6503 &&
                          c[255] == 16256;
               });
        // Area two starts with the face count, then 17 values per face in file order: index 1 is
        // the first face's 90, index 17 its last value 12, index 18 the second face's 70, and
        // index 35, just past the second face, must be 0.
        QTest::newRow("face detector")
            << "kind 5\nuid -2\ninput 128\nface 90 10 20 30 30 1 2 3 4 5 6 7 8 9 10 11 12\n"
               "face 70 50 50 20 20 0 0 0 0 0 0 0 0 0 0 0 0\n"
            << 8 << 8 << 24 << 5 << C([](const int32_t *, const int32_t *b, const int32_t *) {
                   return b[0] == 2 && b[1] == 90 && b[2] == 10 && b[17] == 12 && b[18] == 70 && b[35] == 0;
               });
        // Area two is read as 478 points of three floats; every x and y must lie within the 192
        // input size, and the float after the last point must be 0.
        QTest::newRow("face mesh") << "kind 5\nuid 1\ninput 192\n"
                                   << 8 << 8 << 24 << 5
                                   << C([](const int32_t *, const int32_t *b, const int32_t *) {
                                          const float *f = reinterpret_cast<const float *>(b);
                                          for (int i = 0; i < 478; ++i)
                                              if (f[3 * i] < 0 || f[3 * i] > 192 || f[3 * i + 1] < 0 ||
                                                  f[3 * i + 1] > 192)
                                                  return false;
                                          return f[3 * 478] == 0;
                                      });
        // The face mesh passes the landmark pairs with width 146 and height, stride and flags 0.
        QTest::newRow("blend shapes")
            << "kind 5\nuid 2\ninput 146\n"
            << 146 << 0 << 0 << 5 << C([](const int32_t *, const int32_t *b, const int32_t *) {
                   // Area two is read as floats: index 1 must be positive, index 51 below 1 and
                   // index 52 zero.
                   const float *f = reinterpret_cast<const float *>(b);
                   return f[1] > 0 && f[51] < 1 && f[52] == 0;
               });
    }

    void aiModels()
    {
        QFETCH(QString, model);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, stride);
        QFETCH(int, kind);
        using Check = std::function<bool(const int32_t *, const int32_t *, const int32_t *)>;
        QFETCH(Check, check);
        // Every row rewrites the same temporary path, with the header line in front of the row's
        // model text.
        const QString path = m_tmp.filePath(QStringLiteral("model.pnn"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("PNN 1\n" + model.toUtf8());
        f.close();
        IBVXAIEngine *engine = at.create(path.toUtf8().constData());
        QVERIFY(engine);
        const BVXAIModelInfo info = engine->info(0);
        QCOMPARE(info.kind, kind);
        QVERIFY(info.valid && info.resize);
        // info(2) must report invalid for every kind of model in the table.
        QVERIFY(!engine->info(2).valid);
        // Each area with guard bytes behind it.
        const size_t sizes[3] = {BVXAI_OUT1_SIZE, BVXAI_OUT2_SIZE, BVXAI_OUT3_SIZE};
        // Each area is its declared size plus 16 bytes of 0xCD; the loop after run requires every
        // one of those bytes to be unchanged.
        std::vector<std::vector<uint8_t>> areas;
        for (size_t size : sizes)
            areas.emplace_back(size + 16, uint8_t(0xCD));
        // 484 floats of 0.5, shared by every row whatever width and height it passes.
        const std::vector<float> input(8 * 8 * 3 + 292, 0.5f);
        const BVXAIResult r = engine->run(input.data(), width, height, stride, 0, 1, 0, areas[0].data(),
                                          areas[1].data(), areas[2].data());
        QVERIFY(r.valid);
        for (int i = 0; i < 3; ++i)
            for (size_t j = sizes[i]; j < areas[i].size(); ++j)
                QCOMPARE(int(areas[i][j]), 0xCD);
        QVERIFY(check(reinterpret_cast<const int32_t *>(areas[0].data()),
                      reinterpret_cast<const int32_t *>(areas[1].data()),
                      reinterpret_cast<const int32_t *>(areas[2].data())));
        // Scene rows: value 0 and the dark-skin flag come from the model's result and darkskin
        // lines, and a run seeded with that result still gives back its fourth value, 3.
        if (kind == BVXAI_KIND_SCENE) {
            QCOMPARE(r.values[0], 7);
            QCOMPARE(r.darkSkin, 1);
            QVERIFY(engine->accepts(r));
            QCOMPARE(engine->runWithPrior(input.data(), 8, 8, 24, 0, 0, 0, r).values[3], 3);
        }
        // With the fault set, run reports invalid even with null output areas. The fault is
        // cleared at once because init does not reset the AI test interface.
        at.setFault(BVXAITEST_FAULT_RUN_INVALID, 1);
        QVERIFY(!engine->run(input.data(), width, height, stride, 0, 1, 0, nullptr, nullptr, nullptr).valid);
        at.setFault(BVXAITEST_FAULT_RUN_INVALID, 0);
        // Releasing the only engine must bring the live count back to 0.
        engine->release();
        QCOMPARE(at.liveEngines(), 0);
    }

    // A uid that is not a number, a relative path, a missing file and a null path each make create
    // return null without leaving a live engine.
    void aiModelFilesRefused()
    {
        const QString path = m_tmp.filePath(QStringLiteral("broken.pnn"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("PNN 1\nkind 4\nuid twelve\n");
        f.close();
        QVERIFY(!at.create(path.toUtf8().constData()));
        QVERIFY(!at.create("relative/model.pnn"));
        QVERIFY(!at.create(m_tmp.filePath(QStringLiteral("missing.pnn")).toUtf8().constData()));
        QVERIFY(!at.create(nullptr));
        QCOMPARE(at.liveEngines(), 0);
    }

    void everyPixelFormat_data()
    {
        QTest::addColumn<int>("format");
        // Row names follow the sample layouts in kFormats, so the data tag shows which layout
        // failed.
        const char *names[8] = {"BGR8", "RGB8", "RGBA8", "BGR16", "BGRA16", "BGRA8", "RGB16", "RGBA16"};
        for (int f = 0; f < 8; ++f)
            QTest::newRow(names[f]) << f;
    }

    void everyPixelFormat()
    {
        QFETCH(int, format);
        const Format &f = kFormats[format];

        // Analysis and an automatic exposure correction: the chosen strength is written back and
        // is the same for every format of the same picture.
        TestImage img(f, 24, 16);
        img.fillGradient();
        // A copy with its own buffer, so the loops below compare each sample with its value before
        // Apply.
        TestImage before = img;
        BVXIMAGE bi = img.engineImage(format);
        BVXPROFILE profile = e.BVX_Calc(&bi, nullptr, m_engine, 0x1083, 100, "cam", 0, 0, 0, m_engine);
        QVERIFY(!bvxProfileFailed(profile));
        BVXPARAM param = exposureParam(0, true);
        QCOMPARE(e.BVX_Apply(&bi, m_engine, profile, &param, nullptr, 100, nullptr), 0);
        QCOMPARE(param.iStrength, 60); // (0.5 - mean luminance / 255) * 300 for this gradient
        QVERIFY(img.paddingAndAlphaIntact());
        bool brighter = false;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                // Red may never fall, and green must rise in at least one pixel.
                QVERIFY(img.get(x, y, f.r) >= before.get(x, y, f.r));
                brighter = brighter || img.get(x, y, f.g) > before.get(x, y, f.g);
            }
        QVERIFY(brighter);
        // Red stays red: the format's channel order is honoured.
        QVERIFY(img.get(23, 0, f.r) > img.get(23, 0, f.b));
        e.BVX_ReleaseProfile(profile);

        // Unsharp mask.
        TestImage sharp(f, 24, 16);
        sharp.fillGradient();
        // One bright pixel in the gradient. Its right neighbour's green was 50 + 4 * 8 = 82 before
        // sharpening.
        sharp.setRgb(12, 8, 250, 250, 250);
        BVXIMAGE si = sharp.engineImage(format);
        QCOMPARE(e.BVX_Sharpen(&si, 100, 0, 2.0f), 0);
        QVERIFY(sharp.paddingAndAlphaIntact());
        QVERIFY(sharp.get(13, 8, f.g) < 50 + 4 * 8); // the halo beside the bright dot darkens

        // Background from the border colour: mask, then synchronisation to a target colour.
        TestImage bg(f, 20, 12);
        // A 20 by 12 grey field of 200 with a 4 by 4 green square at x 8..11, y 4..7.
        for (int y = 0; y < bg.height; ++y)
            for (int x = 0; x < bg.width; ++x)
                bg.setRgb(x, y, 200, 200, 200);
        for (int y = 4; y < 8; ++y)
            for (int x = 8; x < 12; ++x)
                bg.setRgb(x, y, 20, 90, 20);
        BVXIMAGE gi = bg.engineImage(format);
        // One mask byte per pixel, plus 8 trailing bytes of 0xEE that FillBGMask must leave alone.
        std::vector<uint8_t> mask(size_t(bg.width) * bg.height + 8, 0xEE);
        BVX_BGMASK_REQUEST request;
        std::memset(&request, 0, sizeof request);
        request.iVersion = 7;
        request.iMaskParam1 = 20;
        QCOMPARE(e.BVX_FillBGMask(&gi, m_engine, nullptr, mask.data(), &request), 0);
        // Corner (0,0) is background and reads 255; index 5 * 20 + 9 is pixel (9,5) inside the
        // square and reads 0.
        QCOMPARE(int(mask[0]), 255);
        QCOMPARE(int(mask[5 * bg.width + 9]), 0);
        for (size_t i = size_t(bg.width) * bg.height; i < mask.size(); ++i)
            QCOMPARE(int(mask[i]), 0xEE);
        BVXBGPROFILE bgp = e.BVX_CreateBGProfile();
        QCOMPARE(e.BVX_BGSyncCalc(&gi, m_engine, bgp, 1), 0);
        double c1 = 0, c2 = 0, c3 = 0;
        QCOMPARE(e.BVX_RGBFromBGProfile(bgp, &c1, &c2, &c3), 0);
        // The profile's colour is the border grey, 200 in the first and third components.
        QVERIFY(qAbs(c1 - 200) < 1 && qAbs(c3 - 200) < 1);
        // Synchronising to white 255,255,255 lifts the background to 255, while the mask keeps the
        // square's green at 90.
        QCOMPARE(
            e.BVX_BGSyncApply(&gi, mask.data(), m_engine, nullptr, 0, 0, 100, 100, 255, 255, 255, c1, c2, c3),
            0);
        e.BVX_ReleaseBGProfile(bgp);
        QVERIFY(bg.paddingAndAlphaIntact());
        QCOMPARE(bg.get(0, 0, f.r), 255);
        QCOMPARE(bg.get(9, 5, f.g), 90); // the foreground stays

        // Bilinear resize into a padded destination of the same format.
        TestImage dst(f, 10, 7, 5);
        BVXIMAGE di = dst.engineImage(format);
        TestImage src(f, 24, 16);
        src.fillGradient();
        BVXIMAGE ri = src.engineImage(format);
        QCOMPARE(e.BVX_Resize(&ri, &di), 0);
        QVERIFY(dst.paddingAndAlphaIntact());
        // The expected values match sampling at pixel centres: destination x 0 maps to (0 + 0.5) *
        // 24 / 10 - 0.5 = 0.7, red 40 + 3 * 0.7 = 42.1; y 6 maps to 6.5 * 16 / 7 - 0.5 ≈ 14.36,
        // green 50 + 4 * 14.36 ≈ 107.4. Blue is 60 everywhere, so it must stay exact.
        QVERIFY(qAbs(dst.get(0, 0, f.r) - 42) <= 1 && qAbs(dst.get(9, 6, f.g) - 107) <= 1);
        QCOMPARE(dst.get(5, 3, f.b), 60);
    }

    // A format the engine does not know, a short row stride and a format mismatch are refused.
    void badImagesRefused()
    {
        TestImage img(kFormats[1], 8, 8);
        // Format code 8 is one past the eight codes in kFormats.
        BVXIMAGE bad = img.engineImage(8);
        BVXPARAM param = exposureParam(100, false);
        BVXPROFILE profile = e.BVX_Calc(&bad, nullptr, m_engine, 0, 0, "", 0, 0, 0, m_engine);
        int code = 0;
        QVERIFY(bvxProfileFailed(profile, &code));
        QCOMPARE(code, BVX_ERROR_IMAGE);
        e.BVX_ReleaseProfile(profile);
        BVXIMAGE shortRows = img.engineImage(1);
        // One byte short of the 8 * 3 = 24 bytes an RGB8 row of width 8 needs.
        shortRows.stride = 8 * 3 - 1;
        QVERIFY(e.BVX_Sharpen(&shortRows, 50, 0, 1) != 0);
        BVXIMAGE good = img.engineImage(1);
        BVXIMAGE other = img.engineImage(0);
        // Same buffer and size but format codes 1 and 0, so Resize must refuse the pair. Apply
        // without a profile must fail as well.
        QVERIFY(e.BVX_Resize(&good, &other) != 0);
        QVERIFY(e.BVX_Apply(&good, m_engine, nullptr, &param, nullptr, 100, nullptr) != 0);
    }

    void faultInjection_data()
    {
        // Each row scripts one fault and states what follows: whether Calc returns a profile, the
        // code it carries, Apply's return and the cartoon descriptor count. The none row passes
        // BVXTEST_FAULT_COUNT with value 0 and expects no failure; an analysis error or a missing
        // profile makes Apply return -2 and leaves no descriptors.
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("profile");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<int>("applyResult");
        QTest::addColumn<int>("cartoonCount");
        QTest::newRow("none") << int(BVXTEST_FAULT_COUNT) << 0 << true << 0 << 0 << 90;
        QTest::newRow("analysis error 5") << int(BVXTEST_FAULT_CALC_ERROR) << 5 << true << 5 << -2 << 0;
        QTest::newRow("analysis error 7") << int(BVXTEST_FAULT_CALC_ERROR) << 7 << true << 7 << -2 << 0;
        QTest::newRow("no profile") << int(BVXTEST_FAULT_CALC_NULL) << 1 << false << 0 << -2 << 0;
        QTest::newRow("no cartoon") << int(BVXTEST_FAULT_NO_CARTOON) << 1 << true << 0 << 0 << 0;
        QTest::newRow("apply fails") << int(BVXTEST_FAULT_APPLY_RESULT) << 3 << true << 0 << 3 << 90;
    }

    void faultInjection()
    {
        QFETCH(int, fault);
        QFETCH(int, value);
        QFETCH(bool, profile);
        QFETCH(int, errorCode);
        QFETCH(int, applyResult);
        QFETCH(int, cartoonCount);
        t.setFault(fault, value);
        TestImage img(kFormats[1], 16, 16);
        img.fillGradient();
        const TestImage before = img;
        BVXIMAGE bi = img.engineImage(1);
        BVXPROFILE p = e.BVX_Calc(&bi, nullptr, m_engine, 0x1083, 0, "", 0, 0, 0, m_engine);
        QCOMPARE(p != nullptr, profile);
        int code = -1;
        // code must be written even when no profile came back: the none and no-profile rows expect
        // 0, not the -1 it started with.
        QCOMPARE(bvxProfileFailed(p, &code), errorCode != 0 || !profile);
        QCOMPARE(code, errorCode);
        BVXPARAM param = exposureParam(100, false);
        QCOMPARE(e.BVX_Apply(&bi, m_engine, p, &param, nullptr, 100, nullptr), applyResult);
        // The picture is unchanged exactly when Apply fails.
        QCOMPARE(img.bytes == before.bytes, applyResult != 0);
        BVXPARAM last;
        // The test interface records the last parameter block passed to Apply, also when Apply
        // fails.
        QCOMPARE(t.lastParam(&last), 1);
        QCOMPARE(last.iStrength, 100);
        int count = -1;
        // Called with a profile that may be null; count must still be written, 0 when there are no
        // descriptors.
        e.BVX_GetCartoonDetectionDescriptors(p, nullptr, &count, nullptr, nullptr, nullptr, nullptr);
        QCOMPARE(count, cartoonCount);
        e.BVX_ReleaseProfile(p);
        // One call each, because init reset the counters before this row.
        QCOMPARE(t.callCount("BVX_Calc"), 1);
        QCOMPARE(t.callCount("BVX_Apply"), 1);
        QCOMPARE(t.liveObjects(BVXTEST_PROFILES), 0);
    }

    void analysisResults()
    {
        BVX_FAE_FACE faces[2];
        std::memset(faces, 0, sizeof faces);
        faces[0].score1 = 80;
        faces[1].score1 = 20;
        // Two scripted faces that analysis hands back in the order given.
        t.setFaces(faces, 2);
        TestImage img(kFormats[2], 16, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                img.setRgb(x, y, 200, 60, 60); // flat and strongly tinted
        BVXIMAGE bi = img.engineImage(2);
        BVXPROFILE p = e.BVX_Calc(&bi, nullptr, m_engine, 0x1081, 0, "", 0, 0, 0, m_engine);
        QVERIFY(!bvxProfileFailed(p));
        QVERIFY(p->status & BVX_STATUS_NO_NOISE); // noise not asked for
        QVERIFY(!e.BVX_IsNoiseDetected(p, 0));
        QVERIFY(e.BVX_AbnormalTintDetected(p, 0));
        QCOMPARE(e.BVX_FAEFaceCount(p), 2);
        // Enumeration starts from nullptr, passes the previous face to get the next one, and
        // returns null after the last.
        const BVX_FAE_FACE *first = e.BVX_EnumFAEFaceRect(p, nullptr);
        QVERIFY(first && first->score1 == 80);
        const BVX_FAE_FACE *second = e.BVX_EnumFAEFaceRect(p, first);
        QVERIFY(second && second->score1 == 20);
        QVERIFY(!e.BVX_EnumFAEFaceRect(p, second));
        float descriptors[90];
        // count starts at 90, the size of descriptors.
        int count = 90, monolith = 0, version = 0;
        float threshold = 0, value = 0;
        QCOMPARE(e.BVX_GetCartoonDetectionDescriptors(p, descriptors, &count, &threshold, &value, &monolith,
                                                      &version),
                 0);
        // For this flat, tinted image the descriptor value must exceed the threshold.
        QVERIFY(value > threshold);
        QCOMPARE(monolith, 1);
        e.BVX_ReleaseProfile(p);

        // A noisy picture is found noisy when noise detection is asked for.
        TestImage noisy(kFormats[1], 32, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // Pseudo-random greys in 100..160: the products modulo 61 scatter neighbouring
                // values with no smooth structure.
                const int v = ((x * 7919 + y * 104729) % 61) + 100;
                noisy.setRgb(x, y, v, v, v);
            }
        BVXIMAGE ni = noisy.engineImage(1);
        p = e.BVX_Calc(&ni, nullptr, m_engine, 0x1083, 0, "", 0, 0, 0, m_engine);
        // Levels 0 and 4 both report noise, and the neutral grey shows no tint.
        QVERIFY(e.BVX_IsNoiseDetected(p, 0) && e.BVX_IsNoiseDetected(p, 4));
        QVERIFY(!e.BVX_AbnormalTintDetected(p, 0));
        e.BVX_ReleaseProfile(p);
    }

    void skintoneParametersNeedNoEngine()
    {
        int a = -1, b = -1;
        // Index 2 needs no engine handle and returns a 32-character lowercase hex id, with 60 and
        // 10 as its two parameters.
        const char *guid = e.BVX_GetAutoSkintoneParameters(2, &a, &b);
        QVERIFY(guid);
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(QString::fromLatin1(guid)).hasMatch());
        QCOMPARE(a, 60);
        QCOMPARE(b, 10);
        // An unknown index returns null and resets a to 0.
        QVERIFY(!e.BVX_GetAutoSkintoneParameters(99, &a, &b));
        QCOMPARE(a, 0);
    }

    void engineSettings()
    {
        // Both settings live on the shared handle, so the test puts them back at its end for later
        // tests.
        e.BVX_SetSingleThreadedEngine(m_engine, true);
        // Any non-null pointer serves here; the test only compares it with what engineState
        // reports.
        IBVXAIEngine *fake = reinterpret_cast<IBVXAIEngine *>(this);
        e.BVX_SetAIEngines(m_engine, fake, nullptr, nullptr, fake, nullptr);
        int single = 0;
        // One slot per engine passed to BVX_SetAIEngines, in the same order: slots 0 and 3 get the
        // pointer, slot 1 stays null.
        IBVXAIEngine *ai[5] = {};
        QCOMPARE(t.engineState(m_engine, &single, ai), 1);
        QCOMPARE(single, 1);
        QVERIFY(ai[0] == fake && ai[3] == fake && !ai[1]);
        e.BVX_SetAIEngines(m_engine, nullptr, nullptr, nullptr, nullptr, nullptr);
        e.BVX_SetSingleThreadedEngine(m_engine, false);
    }

    void cropToFillKeepsTheBoxAspect()
    {
        // Format 5 is BGRA8, four bytes per pixel.
        TestImage img(kFormats[5], 40, 20);
        BVXIMAGE src = img.engineImage(5);
        BVXIMAGE region;
        int w = 10, h = 10;
        // A 10 by 10 box on a 40 by 20 source: the largest square that fits is 20 by 20, centred
        // at x (40 - 20) / 2 = 10, which is 10 * 4 = 40 bytes into the first row.
        QCOMPARE(e.BVX_CropToFill(&src, &region, &w, &h), 0);
        QCOMPARE(region.width, 20);
        QCOMPARE(region.height, 20);
        // The region shares the source's buffer and stride instead of copying pixels.
        QCOMPARE(region.stride, src.stride);
        QCOMPARE(static_cast<uint8_t *>(region.data) - img.bytes.data(), ptrdiff_t(10 * 4));
        float amount = 0;
        int a = 0, b = 0;
        // Runs on the unfilled image, whose colour samples all hold the padding marker.
        QCOMPARE(e.BVX_CalcAutoSharpness(&src, nullptr, &amount, &a, &b, nullptr), 0);
        QVERIFY(amount > 0);
    }

    // One engine handle corrects images on several threads at once, each with the same result.
    void oneEngineManyThreads()
    {
        // RGBA16, the widest layout in kFormats.
        TestImage reference(kFormats[7], 32, 24);
        reference.fillGradient();
        // Calc, Apply with automatic strength and contrast 50, then Sharpen, all on the shared
        // handle; returns Apply's result.
        auto correct = [this](TestImage &img) {
            BVXIMAGE bi = img.engineImage(7);
            BVXPROFILE p = e.BVX_Calc(&bi, nullptr, m_engine, 0x1083, 0, "", 0, 0, 0, m_engine);
            BVXPARAM param = exposureParam(0, true);
            param.iContrastOn = 1;
            param.iContrast = 50;
            const int r = e.BVX_Apply(&bi, m_engine, p, &param, nullptr, 100, nullptr);
            e.BVX_Sharpen(&bi, 40, 1, 1.5f);
            e.BVX_ReleaseProfile(p);
            return r;
        };
        // The reference result comes from one call on the test thread before any worker starts.
        TestImage expected = reference;
        QCOMPARE(correct(expected), 0);
        // Four threads each correct a fresh copy ten times and compare every byte, padding
        // included, with the reference.
        std::vector<TestImage> images(4, reference);
        std::vector<QThread *> threads;
        // Counted by all workers at once, so it must be atomic.
        std::atomic<int> failures{0};
        for (TestImage &img : images)
            threads.push_back(QThread::create([&] {
                for (int i = 0; i < 10; ++i) {
                    TestImage copy = img;
                    if (correct(copy) != 0 || copy.bytes != expected.bytes)
                        ++failures;
                }
            }));
        for (QThread *th : threads)
            th->start();
        for (QThread *th : threads) {
            // Each thread is deleted only after wait confirms it has finished.
            QVERIFY(th->wait(60000));
            delete th;
        }
        QCOMPARE(failures.load(), 0);
    }

    void redEyeFormats_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("engineFormat"); // the sample layout the code stands for
        QTest::newRow("RGB8") << int(RE_FMT_RGB8) << 1;
        QTest::newRow("BGR8") << int(RE_FMT_BGR8) << 0;
        QTest::newRow("RGBA8") << int(RE_FMT_RGBA8) << 2;
        QTest::newRow("BGRA8") << int(RE_FMT_BGRA8) << 5;
        QTest::newRow("RGB16") << int(RE_FMT_RGB16) << 6;
        QTest::newRow("BGR16") << int(RE_FMT_BGR16) << 3;
        QTest::newRow("RGBA16") << int(RE_FMT_RGBA16) << 7;
    }

    // Red discs are found and desaturated; nothing else changes.
    void redEyeFormats()
    {
        QFETCH(int, code);
        QFETCH(int, engineFormat);
        // The red-eye code is mapped to its engine layout, so set and get address the right
        // samples.
        const Format &f = kFormats[engineFormat];
        TestImage img(f, 30, 20);
        // A warm grey field of 120,110,100 with a red disc of radius 3 (squared distance up to 9)
        // centred at (10,8).
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                img.setRgb(x, y, 120, 110, 100);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                if ((x - 10) * (x - 10) + (y - 8) * (y - 8) <= 9)
                    img.setRgb(x, y, 220, 30, 40);
        img.setRgb(25, 15, 220, 30, 40); // a single red pixel is no eye
        _RE_IMAGE ri = img.redEyeImage(code);
        // The extra record points back at the same image record.
        _RE_EXTRA_INFO extra{int(sizeof(_RE_EXTRA_INFO)), 0, &ri};
        tagRE_LIST list{};
        QCOMPARE(re.ReDetectAutoEx(&ri, &extra, nullptr, nullptr, nullptr, RE_DETECT_FLAGS, &list), 0);
        // Only the disc is reported; the lone red pixel at (25,15) is not a region.
        QCOMPARE(list.count, 1);
        QVERIFY(qAbs(list.regions[0].x - 10) < 0.5 && qAbs(list.regions[0].y - 8) < 0.5);
        QCOMPARE(re.ReCorrectRegions(&ri, &list, nullptr, nullptr, 0), 0);
        QVERIFY(img.paddingAndAlphaIntact());
        // The disc centre is corrected to red 35 beside green 30, while the lone pixel and the
        // background keep their values.
        QCOMPARE(img.get(10, 8, f.r), 35);
        QCOMPARE(img.get(10, 8, f.g), 30);
        QCOMPARE(img.get(25, 15, f.r), 220);
        QCOMPARE(img.get(0, 0, f.r), 120);
        // Emptying the list resets its count and regions and leaves no list live.
        re.ReListEmpty(&list);
        QCOMPARE(list.count, 0);
        QVERIFY(!list.regions);
        QCOMPARE(rt.liveLists(), 0);
    }

    // Regions found on a preview refer to the full size when the preview record names it, and
    // correct the full image there.
    void redEyePreviewToFull()
    {
        const Format &f = kFormats[1];
        // The 40 by 40 full image holds a disc of radius 4 at (20,10); the 20 by 20 preview holds
        // the same disc at half scale, radius 2 at (10,5).
        TestImage full(f, 40, 40), preview(f, 20, 20);
        auto paint = [](TestImage &img, int cx, int cy, int r2) {
            for (int y = 0; y < img.height; ++y)
                for (int x = 0; x < img.width; ++x)
                    img.setRgb(x, y, 100, 100, 100);
            for (int y = 0; y < img.height; ++y)
                for (int x = 0; x < img.width; ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r2)
                        img.setRgb(x, y, 230, 20, 20);
        };
        paint(full, 20, 10, 16);
        paint(preview, 10, 5, 4);
        // The preview record names 40 by 40 as the size its regions refer to, and the extra record
        // points at the full image.
        _RE_IMAGE fullRecord = full.redEyeImage(RE_FMT_RGB8),
                  previewRecord = preview.redEyeImage(RE_FMT_RGB8, 40, 40);
        _RE_EXTRA_INFO extra{int(sizeof(_RE_EXTRA_INFO)), 0, &fullRecord};
        tagRE_LIST list{};
        QCOMPARE(re.ReDetectAutoEx(&previewRecord, &extra, nullptr, nullptr, nullptr, RE_DETECT_FLAGS, &list),
                 0);
        QCOMPARE(list.refWidth, 40);
        QCOMPARE(re.ReCorrectRegions(&fullRecord, &list, nullptr, nullptr, 0), 0);
        // Every full-image pixel ending at red 100 or less shows the whole radius 4 disc was
        // corrected, which needs the preview region scaled by two.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                QVERIFY2(full.get(x, y, f.r) <= 100, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        re.ReListEmpty(&list);

        // Scripted failures.
        rt.setFault(RETEST_FAULT_DETECT_RESULT, 5);
        QCOMPARE(re.ReDetectAutoEx(&previewRecord, &extra, nullptr, nullptr, nullptr, RE_DETECT_FLAGS, &list),
                 5);
        QCOMPARE(list.count, 0);
        // Two detect calls in this test, because init reset the counter.
        QCOMPARE(rt.callCount("ReDetectAutoEx"), 2);
    }
};

VOR_TEST_GUILESS_MAIN(TestStandins)
#include "tst_standins.moc"
