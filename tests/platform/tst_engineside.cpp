/*
 * Exercises BVXPlatformImpl against the engine, AVX engine and red-eye libraries. It covers
 * loading and teardown, the low-resolution switches, choosing a library by CPU flags, behaviour
 * when one or both libraries are absent, and the pass-through of engine switches and skin-tone
 * parameters. It also covers the LUT library, custom masks, the processing delegate and face mesh,
 * and the image calls made without an image. maskRecord builds the transfer records for the mask
 * rows, and Delegate is a minimal processing delegate that always declines. Most tests get their
 * platform from the fixture's newPlatform; init is called directly where its flags matter.
 */
#include "platformfixture.h"
#include "vortest.h"

#include "environment/bvxprocessingdelegate.h"
#include "params/parametersbv.h"

using namespace platformtest;

// Lets BVXImageTransfer travel in QTest data columns.
Q_DECLARE_METATYPE(BVXImageTransfer)

namespace {

// Zero-fills the record and then sets one plane with stride width * bpp + pad; zero sizes with
// null data give the empty record the rows use for no mask.
BVXImageTransfer maskRecord(int is16, int width, int height, int bpp, uint8_t *data, int pad = 0)
{
    BVXImageTransfer t;
    std::memset(&t, 0, sizeof t);
    t.is16Bit = is16;
    t.width = width;
    t.height = height;
    t.bytesPerPixel = bpp;
    t.stride = width * bpp + pad;
    t.data[0] = data;
    return t;
}

struct Delegate final : IBVXProcessingDelegate
{
    // Declines every dynamic correction; the tests only check that the delegate pointer is kept.
    bool applyDynamic(void *, bool, bool, bool, int, int, int, const int *, const int *, const int *, int,
                      int) override
    {
        return false;
    }
};

} // namespace

class TestEngineSide : public PlatformTest
{
    Q_OBJECT
private slots:

    void opensBothLibrariesAndTearsDown()
    {
        // Counts are taken before and after, so engines left alive by earlier tests do not matter.
        const int engines = s->engine.liveObjects(BVXTEST_ENGINES);
        BVXPlatformImpl *p = newPlatform();
        QVERIFY(!p->librariesMissing());
        QVERIFY(p->getBVX_Engine());
        QCOMPARE(s->engine.liveObjects(BVXTEST_ENGINES), engines + 1);
        QVERIFY(p->engineEntries().BVX_Calc && p->engineEntries().BVX_GetAutoSkintoneParameters);
        QVERIFY(p->redEyeEntries().ReDetectAutoEx && p->redEyeEntries().ReListEmpty);
        QCOMPARE(p->binDir(), binDir());
        QCOMPARE(p->productID(), std::string("product"));
        QCOMPARE(p->workDir(), std::string("/tmp"));
        QVERIFY(p->getUsePSMM());
        QVERIFY(!p->filterRecord());
        QVERIFY(p->sourceFilePath().empty());
        // Release destroys the platform's engine, bringing the live count back and calling
        // BVX_DestroyEngine once.
        p->Release();
        QCOMPARE(s->engine.liveObjects(BVXTEST_ENGINES), engines);
        QCOMPARE(s->engine.callCount("BVX_DestroyEngine"), 1);
    }

    // isLowResPrecalc is true only when lowRes is set and precalcMode is non-zero; modes 1, 2 and
    // 3 all qualify.
    void lowResModes_data()
    {
        QTest::addColumn<bool>("lowRes");
        QTest::addColumn<int>("precalcMode");
        QTest::addColumn<bool>("lowResPrecalc");
        QTest::newRow("full") << false << 1 << false;
        QTest::newRow("low res") << true << 0 << false;
        QTest::newRow("low res, preview precalc") << true << 1 << true;
        QTest::newRow("low res, no precalc bit only") << true << 2 << true;
        QTest::newRow("low res, both bits") << true << 3 << true;
        QTest::newRow("full, no precalc") << false << 2 << false;
    }
    void lowResModes()
    {
        QFETCH(bool, lowRes);
        QFETCH(int, precalcMode);
        PlatformPtr p(new BVXPlatformImpl);
        // init without a product ID leaves productID empty.
        p->init(nullptr, binDir().c_str(), nullptr, nullptr, lowRes, precalcMode);
        QCOMPARE(p->isLowRes(), lowRes);
        QFETCH(bool, lowResPrecalc);
        QCOMPARE(p->isLowResPrecalc(), lowResPrecalc);
        QVERIFY(p->productID().empty());
    }

    // With the AVX flag forced, the AVX library's engine count rises by one while the plain
    // library's stays the same.
    void avxLibraryChosenByCpuFlags()
    {
        DynamicLibrary avxLib;
        // The AVX library is opened separately so its own live-object counter can be read.
        standins::open(avxLib, QStringLiteral("libBrivexQuentaPro_x64_AVX.so"));
        standins::EngineTestApi avx;
        avx.resolve(avxLib);
        const int plain = s->engine.liveObjects(BVXTEST_ENGINES), fast = avx.liveObjects(BVXTEST_ENGINES);
        EngineLoader::setCpuFlagsForTesting(EngineLoader::CpuHasAVX);
        PlatformPtr p(newPlatform());
        QCOMPARE(avx.liveObjects(BVXTEST_ENGINES), fast + 1);
        QCOMPARE(s->engine.liveObjects(BVXTEST_ENGINES), plain);
    }

    void missingRedEyeLibrary()
    {
        // A bin folder without the red-eye library: the engine still opens, but librariesMissing
        // is set.
        PlatformPtr p(newPlatform(binDir() + "/no-redeye"));
        QVERIFY(p->librariesMissing());
        QVERIFY(p->getBVX_Engine()); // the engine library itself opened
        tagRE_LIST list{};
        _RE_IMAGE image{};
        // Each red-eye entry answers RE_ERROR_MISSING without reaching a library, as the zero call
        // count confirms.
        QCOMPARE(p->fnReDetectAutoEx(&image, nullptr, nullptr, nullptr, nullptr, RE_DETECT_FLAGS, &list),
                 RE_ERROR_MISSING);
        QCOMPARE(p->fnReCorrectAuto(&image, nullptr, nullptr, nullptr, 0), RE_ERROR_MISSING);
        QCOMPARE(p->fnReCorrectRegions(&image, &list, nullptr, nullptr, 0), RE_ERROR_MISSING);
        QCOMPARE(p->fnReListEmpty(&list), RE_ERROR_MISSING);
        QCOMPARE(s->redEye.callCount("ReDetectAutoEx"), 0);
    }

    void noLibrariesAtAll()
    {
        // The home folder holds neither library.
        PlatformPtr p(newPlatform(vortest::homeDir().toStdString()));
        QVERIFY(p->librariesMissing());
        QVERIFY(!p->getBVX_Engine());
        int a = 7, b = 7;
        // Both outputs are zeroed, although they started at 7.
        QVERIFY(!p->GetAutoSkintoneParameters(1, &a, &b));
        QCOMPARE(a, 0);
        QCOMPARE(b, 0);
        p->setSingleThreaded(true); // no entry: nothing happens
        p->setAIEngines(nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    void engineSwitchesReachTheEngine()
    {
        PlatformPtr p(newPlatform());
        // A made-up address that serves only as a recognisable pointer value to compare.
        auto *fake = reinterpret_cast<IBVXAIEngine *>(0x1000);
        p->setSingleThreaded(true);
        // Slots 0, 2 and 4 get the pointer and 1 and 3 get null; engineState must echo them back
        // in the same order.
        p->setAIEngines(fake, nullptr, fake, nullptr, fake);
        int single = 0;
        IBVXAIEngine *ai[5] = {};
        QCOMPARE(s->engine.engineState(p->getBVX_Engine(), &single, ai), 1);
        QCOMPARE(single, 1);
        QVERIFY(ai[0] == fake && !ai[1] && ai[2] == fake && !ai[3] && ai[4] == fake);
    }

    // Skin-tone entry 1 gives a 32-character GUID and the values 50 and 5; an unknown entry gives
    // null and zeroes the outputs.
    void autoSkintoneParameters()
    {
        PlatformPtr p(newPlatform());
        int a = -1, b = -1;
        const char *guid = p->GetAutoSkintoneParameters(1, &a, &b);
        QVERIFY(guid);
        QCOMPARE(std::strlen(guid), std::size_t(32));
        QCOMPARE(a, 50);
        QCOMPARE(b, 5);
        QVERIFY(!p->GetAutoSkintoneParameters(99, &a, &b));
        QCOMPARE(a, 0);
    }

    void lutLibraryOfThePlatform()
    {
        // Made by init over the bin folder's built-in tree, with the engine's skin-tone entry.
        PlatformPtr p(newPlatform());
        LutLibrary *library = p->lutLibrary();
        QVERIFY(library);
        // Both the vibrancy LUT and the skin-tone LUT named by the engine are found in the
        // platform's library.
        QVERIFY(library->getLut(ParametersBV::GetVibrancyLutGuid(), true));
        int a = 0, b = 0;
        const char *skin = p->GetAutoSkintoneParameters(1, &a, &b);
        QVERIFY(skin);
        QVERIFY(library->getLut(skin, true));
    }

    // Each row pairs a first and a second mask; the platform answers the first usable one, meaning
    // 8-bit, one byte per pixel and 64 x 48, with row padding allowed.
    void customMaskAnswersGreyMasksOfTheSize_data()
    {
        QTest::addColumn<BVXImageTransfer>("first");
        QTest::addColumn<BVXImageTransfer>("second");
        QTest::addColumn<int>("expected"); // 0 none, 1 first, 2 second
        // Static so the pointers stay valid when the test function reads the rows, and large
        // enough for every row's stride times height. Fills of 1 and 2 identify the chosen mask by
        // its first byte.
        static uint8_t a[64 * 48 * 8], b[64 * 48 * 8];
        std::memset(a, 1, sizeof a);
        std::memset(b, 2, sizeof b);
        const BVXImageTransfer none = maskRecord(0, 0, 0, 0, nullptr);
        QTest::newRow("grey first") << maskRecord(0, 64, 48, 1, a) << maskRecord(0, 64, 48, 1, b) << 1;
        QTest::newRow("grey padded rows") << maskRecord(0, 64, 48, 1, a, 8) << none << 1;
        QTest::newRow("first wrong size") << maskRecord(0, 32, 48, 1, a) << maskRecord(0, 64, 48, 1, b) << 2;
        QTest::newRow("first RGBA") << maskRecord(0, 64, 48, 4, a) << maskRecord(0, 64, 48, 1, b) << 2;
        QTest::newRow("16-bit only") << maskRecord(1, 64, 48, 2, a) << none << 0;
        QTest::newRow("RGB only") << maskRecord(0, 64, 48, 3, a) << none << 0;
        QTest::newRow("none") << none << none << 0;
    }
    void customMaskAnswersGreyMasksOfTheSize()
    {
        QFETCH(BVXImageTransfer, first);
        QFETCH(BVXImageTransfer, second);
        QFETCH(int, expected);
        PlatformPtr p(newPlatform());
        p->setCustomMask(first, second);
        BVXImageTransfer out;
        std::memset(&out, 0, sizeof out);
        std::shared_ptr<const void> hold;
        // hold keeps the returned pixels alive for as long as the caller needs them.
        QCOMPARE(p->getCustomMask(&out, 64, 48, &hold), expected != 0);
        if (!expected)
            return;
        QCOMPARE(out.width, 64);
        QCOMPARE(int(out.data[0][0]), expected); // the platform's own copy of the pixels
        QVERIFY(out.data[0] != first.data[0] && out.data[0] != second.data[0]);
    }

    // A reader holding its shared_ptr keeps reading its own copy while the masks are replaced and
    // then released.
    void customMaskReaderKeepsItsMaskAcrossReplacement()
    {
        PlatformPtr p(newPlatform());
        std::vector<uint8_t> a(64 * 48, 9), b(64 * 48, 3);
        p->setCustomMask(maskRecord(0, 64, 48, 1, a.data()), maskRecord(0, 0, 0, 0, nullptr));
        BVXImageTransfer out;
        std::shared_ptr<const void> hold;
        QVERIFY(p->getCustomMask(&out, 64, 48, &hold));
        // A new mask (and a release of all masks) while the reader still uses its copy.
        p->setCustomMask(maskRecord(0, 64, 48, 1, b.data()), maskRecord(0, 0, 0, 0, nullptr));
        p->setCustomMask(maskRecord(0, 0, 0, 0, nullptr), maskRecord(0, 0, 0, 0, nullptr));
        // The last byte is still 9 from the first mask, not 3 from its replacement.
        QCOMPARE(int(out.data[0][64 * 48 - 1]), 9);
        // After the release, no 64 x 48 mask is left to answer.
        QVERIFY(!p->getCustomMask(&out, 64, 48, &hold));
    }

    // The delegate pointer is stored as given, and a two-face mesh is counted as two faces.
    void delegateAndFacemeshAreKept()
    {
        PlatformPtr p(newPlatform());
        Delegate d;
        QVERIFY(!p->processingDelegate());
        p->setProcessingDelegate(&d);
        QCOMPARE(p->processingDelegate(), static_cast<IBVXProcessingDelegate *>(&d));
        // kFloatsPerFace floats for each of two faces.
        std::vector<float> landmarks(2 * DetectionData::kFloatsPerFace, 0.5f);
        p->setDetectionFacemesh(2, landmarks.data());
        QCOMPARE(p->detectionData().faceMeshFaceCount(), 2);
    }

    // With no image loaded, every image getter fails and clears its outputs.
    void imageOperationsAnswerNoImage()
    {
        PlatformPtr p(newPlatform());
        BVXImageTransfer t;
        QCOMPARE(p->GetImage(&t, true, true), -1);
        int w = 5, h = 5;
        bool raw = true;
        // Returns -1 with the width zeroed and raw cleared from their starting values of 5 and
        // true.
        QCOMPARE(p->GetImageProperties(&raw, nullptr, nullptr, &w, &h, nullptr, nullptr, nullptr, nullptr,
                                       nullptr),
                 -1);
        QCOMPARE(w, 0);
        QVERIFY(!raw);
        QVERIFY(!p->getBGMask(nullptr, true));
        QVERIFY(p->getOriginalRep(true).isNull());
    }
};

VOR_TEST_GUILESS_MAIN(TestEngineSide)
#include "tst_engineside.moc"
