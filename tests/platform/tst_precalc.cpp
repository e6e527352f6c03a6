/*
 * Tests the image analysis in PrecalcParams: the engine calculation, face and red-eye detection,
 * cartoon and tint queries, fingerprints and dynamic tables. The fixture supplies test engines
 * whose call logs, fault switches and live-object counts the tests read back. Each slot builds a
 * PrecalcParams on the fixture platform, runs precalculateParams (mostly through analyse), and
 * then checks both the getters and what the engines were asked to do. Data-driven slots pair a
 * _data slot that declares columns and rows with a slot that QFETCHes them. cleanup runs after
 * every test function and checks that nothing the engines handed out is still alive.
 */
#include "platformfixture.h"
#include "vortest.h"

#include "params/parametersbv.h"
#include "platform/precalc/enginecalls.h"
#include "platform/precalc/precalcparams.h"

#include <QDir>
#include <QFile>

#include <random>

using namespace platformtest;

namespace {

// A noisy image: every pixel random, so the stand-in's noise measure is high.
void fillNoise(Image &img, unsigned seed = 1)
{
    // The generator is seeded, so each seed gives the same image on every run, while different
    // seeds (1, 2, 9 below) give different images and therefore different fingerprints.
    std::mt19937 rng(seed);
    for (int y = 0; y < img.t.height; ++y)
        for (int x = 0; x < img.t.width; ++x)
            img.setRgb(x, y, int(rng() % 256), int(rng() % 256), int(rng() % 256));
}

// Runs an analysis with the usual switches.
int analyse(PrecalcParams &pp, Image &full, bool noise, bool redEye = false, bool sfb = false,
            FilterRecord *host = nullptr, const char *fingerprint = nullptr)
{
    // The same image is passed in both image slots. ISO 100 and camera "cam" are the values
    // optionsOnlyAccumulate reads back through iso() and cameraModel(). Only the noise, red-eye,
    // SFB, host and fingerprint arguments vary between callers.
    return pp.precalculateParams(&full.t, &full.t, nullptr, 100, "cam", false, host, true, noise, redEye, sfb,
                                 false, false, false, 0, nullptr, 0, fingerprint, nullptr);
}

QString lastCalcLine(const standins::EngineTestApi &engine)
{
    // Splits the engine call log into non-empty lines and keeps those naming BVX_Calc, so the last
    // one describes the most recent calculation.
    const QStringList lines =
        standins::logText(engine.callLog).split('\n', Qt::SkipEmptyParts).filter("BVX_Calc");
    // Gives an empty string when no calculation was logged, so a contains() check on it fails
    // instead of crashing.
    return lines.isEmpty() ? QString() : lines.last();
}

// One bit of the fingerprint word flipped in its text.
std::string flipBits(std::string text, int bits)
{
    // The first 16 characters are the hex width and height and stay untouched. The rest is parsed
    // as one hex word, and bits 1, 4, 7, … are flipped, one per requested bit. For example, bits =
    // 2 XORs the word with 0x12, and bits = 0 leaves it as it is.
    unsigned long long word = std::strtoull(text.substr(16).c_str(), nullptr, 16);
    for (int i = 0; i < bits; ++i)
        word ^= 1ull << (3 * i + 1);
    // Holds 16 characters plus the terminator. %16llx pads with spaces, which matches the
    // space-padded tail of a small image's fingerprint, "               0".
    char tail[17];
    std::snprintf(tail, sizeof tail, "%16llx", word);
    return text.substr(0, 16) + tail;
}

} // namespace

class TestPrecalc : public PlatformTest
{
    Q_OBJECT
private slots:
    // Runs after every test function. A nonzero count means an engine profile, red-eye list or
    // face list outlived its PrecalcParams.
    void cleanup()
    {
        QCOMPARE(s->engine.liveObjects(BVXTEST_PROFILES), 0);
        QCOMPARE(s->redEye.liveLists(), 0);
        QCOMPARE(s->kit.liveFaceLists(), 0);
    }

    void analysisOutcomes_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("faultValue");
        QTest::addColumn<bool>("noise");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("profile");
        // mask is the mask that the second analysis writes to the engine call log; an empty mask
        // means that analysis must stop before any engine call.
        QTest::addColumn<QString>("mask"); // of the second analysis; empty: no engine call
        QTest::addColumn<bool>("noiseFlag");
        // The fault count itself is used as the fault index in rows that inject no fault.
        const int none = BVXTEST_FAULT_COUNT;
        QTest::newRow("ok") << 64 << 64 << none << 0 << true << 0 << true << "0x1083" << true;
        // The mask differs from the "ok" row only in 0x2, which follows the noise switch, yet the
        // noise flag from the earlier analysis stays set.
        QTest::newRow("ok without noise, flags kept")
            << 64 << 64 << none << 0 << false << 0 << true << "0x1081" << true;
        // An image with a 31-pixel side is refused with -1 before any engine call, and the first
        // analysis survives whole.
        QTest::newRow("31 x 1000") << 31 << 1000 << none << 0 << true << -1 << true << "" << true;
        QTest::newRow("1000 x 31") << 1000 << 31 << none << 0 << true << -1 << true << "" << true;
        // 2000 / 90 is 22 in integer division, above 20, so this image counts as extreme. Its
        // masks gain 0x20 (0x10a1, 0x10a3), and red-eye and SFB are skipped.
        QTest::newRow("2000 x 90") << 2000 << 90 << none << 0 << false << 0 << true << "0x10a1" << true;
        QTest::newRow("2000 x 90 noise") << 2000 << 90 << none << 0 << true << 0 << true << "0x10a3" << true;
        // Engine error 5 maps to -9 and error 7 maps to -10; any other error, and a null profile,
        // map to -1. In each of these cases the profile and the noise flag are lost.
        QTest::newRow("error 5") << 64 << 64 << int(BVXTEST_FAULT_CALC_ERROR) << 5 << true << -9 << false
                                 << "0x1083" << false;
        QTest::newRow("error 7") << 64 << 64 << int(BVXTEST_FAULT_CALC_ERROR) << 7 << true << -10 << false
                                 << "0x1083" << false;
        QTest::newRow("other error") << 64 << 64 << int(BVXTEST_FAULT_CALC_ERROR) << 3 << true << -1 << false
                                     << "0x1083" << false;
        QTest::newRow("null profile")
            << 64 << 64 << int(BVXTEST_FAULT_CALC_NULL) << 1 << true << -1 << false << "0x1083" << false;
        // The calculation succeeds but reports no noise analysis, so the noise flag is cleared
        // although noise was requested.
        QTest::newRow("noise not analysed")
            << 64 << 64 << int(BVXTEST_FAULT_NO_NOISE) << 1 << true << 0 << true << "0x1083" << false;
    }
    void analysisOutcomes()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, fault);
        QFETCH(int, faultValue);
        QFETCH(bool, noise);
        QFETCH(int, result);
        QFETCH(bool, profile);
        QFETCH(QString, mask);
        QFETCH(bool, noiseFlag);
        PrecalcParams pp(platform.get());
        // A first, good analysis of another image.
        Image first(80, 60, false, 3);
        fillNoise(first);
        // The first analysis runs before the fault is armed, so there is a good profile whose
        // survival or replacement the rest of the test checks.
        QCOMPARE(analyse(pp, first, true), 0);
        const BVXPROFILE old = pp.getBVXProfile();
        const std::string oldFingerprint = pp.imageFingerprint();
        QVERIFY(old && pp.noiseDetected(0));
        // The fault is set only now, so it hits the second analysis alone.
        s->engine.setFault(fault, faultValue);
        Image img(width, height, false, 3);
        fillNoise(img, 2);
        QCOMPARE(analyse(pp, img, noise, true, true), result);
        if (mask.isEmpty()) {
            // Nothing of the old analysis changed.
            QCOMPARE(pp.getBVXProfile(), old);
            QCOMPARE(pp.imageFingerprint(), oldFingerprint);
            // The noise width still comes from the first, 80-pixel-wide image.
            QCOMPARE(pp.getPrecalcNoiseWidth(), 80);
            QCOMPARE(s->engine.callCount("BVX_Calc"), 1);
            return;
        }
        QVERIFY(lastCalcLine(s->engine).contains("mask=" + mask));
        QCOMPARE(s->engine.callCount("BVX_Calc"), 2);
        QCOMPARE(pp.getBVXProfile() != nullptr, profile);
        // Exactly one or zero live profiles shows that the first profile was released when the
        // second analysis replaced or dropped it.
        QCOMPARE(s->engine.liveObjects(BVXTEST_PROFILES), profile ? 1 : 0);
        QCOMPARE(pp.noiseDetected(0), noiseFlag);
        QCOMPARE(pp.getPrecalcNoiseWidth(), width);
        const bool extreme = width / height > 20;
        // The later steps run only after a successful, non-extreme calculation. Red-eye detection
        // is then called twice and the SFB engine is created once.
        const bool laterSteps = result == 0 && !extreme;
        QCOMPARE(s->redEye.callCount("ReDetectAutoEx"), laterSteps ? 2 : 0);
        QCOMPARE(s->kit.callCount("SfbEngineCreate"), laterSteps ? 1 : 0);
        // SFB stays enabled even after an engine failure; only an extreme aspect ratio turns it
        // off.
        QCOMPARE(pp.IsSFBEnabled(), !extreme);
        // A failed analysis is never used for a correction.
        ParametersBV params;
        // Exposure on at full opacity asks for a correction, so the return value shows whether a
        // profile was used.
        params.exposureOn = 1;
        params.bvOpacity = 100;
        QCOMPARE(DoBrivexQuenta(&params, &img.t, &pp, nullptr, false, nullptr, false, false), profile);
    }

    // Options set by one precalculateParams call stay on after a later call that leaves them off.
    // The first call enables noise, red-eye and face detection; the second, through analyse,
    // enables none of them, and all three stay true.
    void optionsOnlyAccumulate()
    {
        PrecalcParams pp(platform.get());
        Image img(64, 64, false, 3);
        img.fillPattern();
        QVERIFY(!pp.IsNoiseEnabled() && !pp.IsRedEyeEnabled() && !pp.IsSFBEnabled() && !pp.IsFDEnabled());
        QCOMPARE(pp.precalculateParams(&img.t, &img.t, nullptr, 0, nullptr, false, nullptr, true, true, true,
                                       false, true, false, false, 0, nullptr, 0, nullptr, nullptr),
                 0);
        QCOMPARE(analyse(pp, img, false), 0);
        QVERIFY(pp.IsNoiseEnabled() && pp.IsRedEyeEnabled() && !pp.IsSFBEnabled() && pp.IsFDEnabled());
        QCOMPARE(pp.iso(), 100);
        QCOMPARE(pp.cameraModel(), std::string("cam"));
    }

    void engineFacesScaledAndBounded_data()
    {
        QTest::addColumn<int>("countShort");
        QTest::addColumn<int>("expected");
        QTest::newRow("count as enumerated") << 0 << 2;
        QTest::newRow("enumeration yields more than the count") << 2 << 1;
    }
    // The test engine reports three faces. A face with detection width 0 is dropped, and the
    // others are scaled by image width / detection width: 400 / 100 = 4 and 400 / 160 = 2.5. A
    // score counts as above 50 only when it is strictly greater: 51 passes and 50 does not.
    void engineFacesScaledAndBounded()
    {
        QFETCH(int, countShort);
        QFETCH(int, expected);
        BVX_FAE_FACE faces[3];
        std::memset(faces, 0, sizeof faces);
        for (int c = 0; c < 12; ++c) {
            faces[0].coords[c] = 10 + c;
            faces[1].coords[c] = -(3 + c);
            faces[2].coords[c] = 5;
        }
        faces[0].detectionWidth = 100; // scale 4 for a 400-pixel image
        faces[0].score1 = 51;
        faces[0].score2 = 50;
        faces[1].detectionWidth = 0;   // dropped
        faces[2].detectionWidth = 160; // scale 2.5
        faces[2].score2 = 90;
        s->engine.setFaces(faces, 3);
        // With countShort 2 the engine's count is two below what its enumeration yields, and only
        // as many faces as the count allows are kept. Here the one kept is the first, which leaves
        // one.
        s->engine.setFault(BVXTEST_FAULT_FACE_COUNT_SHORT, countShort);
        PrecalcParams pp(platform.get());
        Image img(400, 300, false, 3);
        img.fillPattern();
        QCOMPARE(analyse(pp, img, false), 0);
        QCOMPARE(pp.engineFaceCount(), expected);
        const BVX_FACE_FD *fd = pp.engineFaces();
        for (int c = 0; c < 12; ++c)
            QCOMPARE(fd[0].coords[c], 4 * (10 + c));
        QVERIFY(fd[0].score1Above50 && !fd[0].score2Above50);
        if (expected == 2) {
            // 5 × 2.5 = 12.5, stored as 12.
            QCOMPARE(fd[1].coords[0], 12); // 5 x 2.5 truncated
            QVERIFY(!fd[1].score1Above50 && fd[1].score2Above50);
        }
    }

    void cartoonDetection_data()
    {
        QTest::addColumn<bool>("descriptors");
        QTest::newRow("90 descriptors") << true;
        QTest::newRow("no descriptors") << false;
    }
    // A flat image is analysed with cartoon descriptors present or absent. With descriptors the
    // version is 2 and every red sample falls into the first bin. Without them the output array is
    // zeroed and the version is 0. Both cases report detected and monolith.
    void cartoonDetection()
    {
        QFETCH(bool, descriptors);
        s->engine.setFault(BVXTEST_FAULT_NO_CARTOON, descriptors ? 0 : 1);
        PrecalcParams pp(platform.get());
        Image img(64, 64, false, 3); // flat: every pixel equals its neighbour
        QCOMPARE(analyse(pp, img, false), 0);
        float out[90];
        // Filled with -1 so that any value written by getCartoonDetection can be told apart from
        // an untouched slot.
        std::fill(out, out + 90, -1.0f);
        float threshold = -1, value = -1;
        int version = -1;
        bool detected = false, monolith = false;
        pp.getCartoonDetection(out, &threshold, &value, &version, &detected, &monolith);
        if (descriptors) {
            QCOMPARE(version, 2);
            QVERIFY(value > threshold);
            QVERIFY(detected && monolith);
            QCOMPARE(out[0], 1.0f); // all red samples in the lowest bin
        } else {
            QCOMPARE(out[89], 0.0f);
            QCOMPARE(version, 0);
            QVERIFY(detected && monolith);
        }
        // Null output pointers are accepted, and only the threshold is written.
        pp.getCartoonDetection(nullptr, &threshold, nullptr, nullptr, nullptr, nullptr); // nothing to write
    }

    void tintAndNoiseQueries()
    {
        PrecalcParams pp(platform.get());
        // Before any analysis there is no profile, and tint queries return false.
        QVERIFY(!pp.tintDetected(0)); // no profile
        Image img(64, 64, false, 3);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                img.setRgb(x, y, 200, 90, 60);
        QCOMPARE(analyse(pp, img, true), 0);
        QVERIFY(pp.tintDetected(0));
        QVERIFY(!pp.noiseDetected(0) && !pp.noiseDetected(5));
        QVERIFY(!pp.noiseDetectedForPreset(3));
    }

    void fingerprints_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("flippedBits");
        QTest::addColumn<int>("cut");
        QTest::addColumn<bool>("match");
        QTest::newRow("same image") << 90 << 72 << 0 << 0 << true;
        QTest::newRow("2 bits") << 90 << 72 << 2 << 0 << true;
        QTest::newRow("3 bits") << 90 << 72 << 3 << 0 << false;
        QTest::newRow("31 characters") << 90 << 72 << 0 << 1 << false;
        QTest::newRow("8 rows") << 90 << 8 << 0 << 0 << true;
        QTest::newRow("8 columns") << 8 << 72 << 0 << 0 << true;
    }
    // A fingerprint is 32 characters: the width and height as 8 hex digits each, then a
    // 16-character word. Before any calculation it is all '0'. Comparison accepts up to two
    // flipped bits, rejects three, and rejects a text of any other length.
    void fingerprints()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, flippedBits);
        QFETCH(int, cut);
        QFETCH(bool, match);
        PrecalcParams pp(platform.get());
        QCOMPARE(pp.imageFingerprint(), std::string(32, '0'));
        Image img(width, height, false, 3);
        img.fillPattern(5);
        pp.calcImageFingerprint(&img.t);
        const std::string text = pp.imageFingerprint();
        QCOMPARE(text.size(), std::size_t(32));
        char head[17];
        // For example, 90 × 72 gives "0000005a00000048".
        std::snprintf(head, sizeof head, "%08x%08x", width, height);
        QCOMPARE(text.substr(0, 16), std::string(head));
        // An image with a side under 9 pixels gets a zero word, printed as 15 spaces and "0". In
        // that case flipBits with 0 bits reproduces the text exactly.
        if (width < 9 || height < 9)
            QCOMPARE(text.substr(16), std::string(15, ' ') + "0");
        else
            QVERIFY(text.substr(16) != std::string(15, ' ') + "0");
        std::string other = flipBits(text, flippedBits);
        other = other.substr(0, other.size() - std::size_t(cut));
        QCOMPARE(pp.compareToImageFingerprint(other.c_str()), match);
        // The same image in 16 bits gives the same fingerprint.
        Image img16(width, height, true, 3);
        img16.fillPattern(5);
        QCOMPARE(PrecalcParams::fingerprintOf(&img16.t), text);
    }

    void hostFacesUsedOnlyForTheSameImage_data()
    {
        QTest::addColumn<bool>("host");
        QTest::addColumn<bool>("sameImage");
        QTest::addColumn<int>("added");
        QTest::newRow("no host") << false << false << 1;
        QTest::newRow("host, same image") << true << true << 1;
        QTest::newRow("host, other image") << true << false << 0;
    }
    // Faces supplied by the host are added to the face kit without a host record, or when the
    // given fingerprint matches the analysed image. Otherwise they are ignored and detection runs
    // on the image. So AddFaces and DetectFaces together are always called once.
    void hostFacesUsedOnlyForTheSameImage()
    {
        QFETCH(bool, host);
        QFETCH(bool, sameImage);
        QFETCH(int, added);
        Image img(200, 160, false, 3);
        img.fillPattern(1);
        Image other(200, 160, false, 3);
        fillNoise(other, 9);
        // The fingerprint comes from the analysed image or from a noise image of the same size, so
        // only the pixel content differs.
        const std::string fingerprint = PrecalcParams::fingerprintOf(sameImage ? &img.t : &other.t);
        FilterRecord record;
        std::memset(&record, 0, sizeof record);
        BVX_FACE face;
        std::memset(&face, 0, sizeof face);
        face.id = 4;
        face.eye1X = 80;
        face.eye1Y = 60;
        face.eye2X = 110;
        face.eye2Y = 60;
        PrecalcParams pp(platform.get());
        QCOMPARE(pp.precalculateParams(&img.t, &img.t, nullptr, 0, "", false, host ? &record : nullptr, true,
                                       false, false, true, false, false, false, 0, &face, 1,
                                       fingerprint.c_str(), nullptr),
                 0);
        QCOMPARE(s->kit.callCount("AddFaces"), added);
        QCOMPARE(s->kit.callCount("DetectFaces"), 1 - added);
    }

    void redEyeListsFilledAndEmptied()
    {
        // A grey image with a 6 × 6 saturated red patch gives the red-eye detector one target.
        Image img(120, 90, false, 3);
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x)
                img.setRgb(x, y, 120, 110, 100);
        for (int y = 40; y < 46; ++y)
            for (int x = 50; x < 56; ++x)
                img.setRgb(x, y, 230, 20, 20);
        {
            PrecalcParams pp(platform.get());
            QCOMPARE(analyse(pp, img, false, true), 0);
            QVERIFY(pp.redeyeDetected());
            QVERIFY(pp.getReList(120)->count > 0);
            // A width of 0 gives back the same list as the full width of 120.
            QCOMPARE(pp.getReList(0), pp.getReList(120));
            // A second analysis replaces the lists without losing the first ones.
            QCOMPARE(analyse(pp, img, false, true), 0);
            QCOMPARE(s->redEye.liveLists(), 2);
            // The correction uses the lists and lowers the red channel of a patch pixel from 230
            // to 20.
            QVERIFY(DoRedEye(&pp, &img.t, false));
            QCOMPARE(img.get(52, 42, 0), 20);
        }
        // Leaving the scope destroys pp, which frees both generations of lists.
        QCOMPARE(s->redEye.liveLists(), 0);
        // Flash not fired: no detection.
        PrecalcParams pp(platform.get());
        // The flash argument is true here, and with it set detection is skipped although red-eye
        // is requested, so DoRedEye has nothing to correct.
        QCOMPARE(pp.precalculateParams(&img.t, &img.t, nullptr, 0, "", true, nullptr, true, false, true,
                                       false, false, false, false, 0, nullptr, 0, nullptr, nullptr),
                 0);
        QVERIFY(!pp.redeyeDetected());
        QVERIFY(!DoRedEye(&pp, &img.t, false));
    }

    void dynamicTables_data()
    {
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("resize");
        QTest::addColumn<bool>("tables");
        QTest::newRow("valid run") << true << true << true;
        QTest::newRow("invalid run") << false << true << false;
        QTest::newRow("engine without BVX_Resize") << true << false << false;
    }
    // Dynamic tables are built only when the AI run is valid and the platform's engine exports
    // BVX_Resize. Without BVX_Resize neither the resize nor the run is called. An invalid run is
    // still called once but produces no tables.
    void dynamicTables()
    {
        QFETCH(bool, valid);
        QFETCH(bool, resize);
        QFETCH(bool, tables);
        // The second platform is loaded only for the row without BVX_Resize, and owner picks which
        // platform the analysis uses.
        PlatformPtr noResize(resize ? nullptr : newPlatform(binDir() + "/no-resize"));
        BVXPlatformImpl *owner = resize ? platform.get() : noResize.get();
        QCOMPARE(owner->engineEntries().BVX_Resize == nullptr, !resize);
        DynamicLibrary aiLib;
        standins::open(aiLib, QStringLiteral("libBVXAIEngine.so"));
        standins::AITestApi ai;
        ai.resolve(aiLib);
        ai.reset();
        const QString model = QDir(vortest::homeDir()).filePath("dynamic.pnn");
        QFile f(model);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A minimal model description with a 64 input and resizing on, written to the test's home
        // directory for the AI engine to load.
        f.write("PNN 1\nkind 1\ninput 64\nresize 1\nsquare 0\ngain 1.1\n");
        f.close();
        IBVXAIEngine *engine = ai.create(model.toUtf8().constData());
        QVERIFY(engine);
        ai.setFault(BVXAITEST_FAULT_RUN_INVALID, valid ? 0 : 1);
        {
            PrecalcParams pp(owner);
            Image img(300, 200, false, 4);
            img.fillPattern();
            QCOMPARE(pp.precalculateParams(&img.t, &img.t, nullptr, 0, "", false, nullptr, true, false, false,
                                           false, false, false, false, 0, nullptr, 0, nullptr, engine),
                     0);
            QCOMPARE(pp.dynamicEngine(), engine);
            QCOMPARE(pp.dynamicGlobal() != nullptr, tables);
            QCOMPARE(pp.dynamicGrid() != nullptr, tables);
            QCOMPARE(pp.dynamicWeights() != nullptr, tables);
            QCOMPARE(s->engine.callCount("BVX_Resize"), resize ? 1 : 0);
            QCOMPARE(ai.callCount("run"), tables || !valid ? 1 : 0);
        }
        // The engine is released only after the PrecalcParams that used it has been destroyed at
        // the end of the block.
        engine->release();
    }

    void deshufflePermutes()
    {
        int32_t in[54], out[54];
        for (int i = 0; i < 54; ++i)
            in[i] = 1000 + i;
        deshuffle(in, out);
        // Sorting the output and finding 1000 to 1053 again shows that deshuffle is a permutation
        // of all 54 entries: none is lost or duplicated.
        std::vector<int32_t> sorted(out, out + 54);
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < 54; ++i)
            QCOMPARE(sorted[std::size_t(i)], 1000 + i);
        // Two fixed positions pin down the order: slot 1 takes input 18, and slot 53 keeps input
        // 53.
        QCOMPARE(out[1], 1018);
        QCOMPARE(out[53], 1053);
    }

    void filterRecordOnlyWithHostMemory()
    {
        PrecalcParams pp(platform.get());
        FilterRecord record;
        std::memset(&record, 0, sizeof record);
        Image img(64, 64, false, 3);
        img.fillPattern();
        QCOMPARE(analyse(pp, img, false, false, false, &record), 0);
        QCOMPARE(pp.getFilterRecord(), &record);
        // The filter record is returned only while the platform uses host memory. The setting is
        // restored to true right after the check.
        platform->setUsePSMM(false);
        QVERIFY(!pp.getFilterRecord());
        platform->setUsePSMM(true);
    }
};

VOR_TEST_GUILESS_MAIN(TestPrecalc)
#include "tst_precalc.moc"
