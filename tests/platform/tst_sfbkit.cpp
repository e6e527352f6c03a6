/*
 * Drives face beautification through PrecalcParams against the faces and faults scripted on
 * s->kit: analysis detects and analyses the scripted faces, then DoSFB or SFB_Process applies each
 * face, and the kit's call log and counters show what reached it. Each test scripts faces or
 * faults first, analyses an image, then queries, edits or processes the face list. cleanup runs
 * after every slot and requires that no engine, face list or concurrent entry is still live, so
 * whatever a test's PrecalcParams holds must be gone by then.
 */
#include "hostbuffers.h"
#include "platformfixture.h"
#include "vortest.h"

#include "params/parametersbv.h"
#include "platform/precalc/enginecalls.h"
#include "platform/precalc/precalcparams.h"
#include "platform/sfb/sfbglue.h"

#include <QRegularExpression>

#include <atomic>
#include <thread>

using namespace platformtest;

namespace {

// Parameters with smoothing as the only setting; a percent of 0 leaves nothing to apply, as
// processGuards relies on.
ParametersBV smoothing(int percent)
{
    ParametersBV p;
    p.fbSmoothOn = true;
    p.fbSmooth = percent;
    return p;
}

// Analyses an image with face beautification only.
int analyse(PrecalcParams &pp, Image &img, const BVX_FACE *faces = nullptr, int count = 0)
{
    // The same image is passed as both image arguments, and any preset faces go in with their
    // count.
    return pp.precalculateParams(&img.t, &img.t, nullptr, 0, "", false, nullptr, false, false, false, true,
                                 true, false, false, 0, faces, count, nullptr, nullptr);
}

// A checkerboard, so smoothing shows.
void fillChecker(Image &img)
{
    for (int y = 0; y < img.t.height; ++y)
        for (int x = 0; x < img.t.width; ++x) {
            // Two-pixel squares alternating 60 and 200, so smoothing inside a face visibly changes
            // a pixel.
            const int v = ((x / 2 + y / 2) % 2) ? 200 : 60;
            img.setRgb(x, y, v, v, v);
        }
}

QStringList applyLines(const platformtest::KitTestApi &kit)
{
    // Keeps only the log lines of Apply calls, one per call, which carry the face count, levels,
    // face rectangle and first landmark the kit was given.
    return standins::logText(kit.callLog)
        .split('\n', Qt::SkipEmptyParts)
        .filter(QRegularExpression("^Apply"));
}

} // namespace

class TestSfbKit : public PlatformTest
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        // Runs after every slot: any engine, face list or concurrent entry still counted live
        // means a test leaked or overlapped kit calls.
        QCOMPARE(s->kit.liveEngines(), 0);
        QCOMPARE(s->kit.liveFaceLists(), 0);
        QCOMPARE(s->kit.concurrentEntries(), 0);
    }

    void detectsAnalysesAndBeautifies()
    {
        // face(id, x, y, size) places a square face; the data here is read back through the face
        // list after analysis.
        const BVX_FACE scripted[2] = {face(3, 40, 40, 100), face(4, 220, 60, 80)};
        s->kit.setFaces(scripted, 2);
        Image img(400, 300, false, 3);
        fillChecker(img);
        PrecalcParams pp(platform.get());
        QCOMPARE(analyse(pp, img), 0);
        BVX_FACE *faces = nullptr;
        int count = 0;
        QVERIFY(SFB_GetFaceList(&pp, &faces, &count));
        QCOMPARE(count, 2);
        QCOMPARE(faces[1].id, 4);
        // Each detected face comes back with 24 landmarks, the count fillEmptyEyeCenters needs for
        // both eyes.
        QCOMPARE(faces[0].landmarkCount, 24);
        QCOMPARE(int(pp.faceSettings.size()), 2);
        // The analysed image's longer side, 400, is recorded for scaling later processing.
        QCOMPARE(pp.largestSide, 400);
        const std::vector<uint8_t> before = img.bytes;
        const ParametersBV p = smoothing(100);
        QVERIFY(DoSFB(&p, &img.t, false, true, true, &pp));
        // One Apply call per face, both faces being processed.
        QCOMPARE(s->kit.callCount("Apply"), 2);
        QVERIFY(img.get(90, 90, 0) != int(before[std::size_t(90) * img.t.stride + 90 * 3])); // inside a face
        QCOMPARE(img.get(390, 290, 0), int(before[std::size_t(290) * img.t.stride + 390 * 3])); // outside
        // Pixel (90, 3) lies inside the first face's columns but in rows 0 to 5, which are never
        // written back.
        QCOMPARE(img.get(90, 3, 0), int(before[std::size_t(3) * img.t.stride + 90 * 3]));       // rows 0..5
    }

    void noFacesFound()
    {
        Image img(120, 90, false, 3);
        fillChecker(img);
        PrecalcParams pp(platform.get());
        QCOMPARE(analyse(pp, img), 0);
        BVX_FACE *faces = nullptr;
        // Starts at -1 so the check below proves the count is written as 0, not left alone.
        int count = -1;
        QVERIFY(SFB_GetFaceList(&pp, &faces, &count));
        QCOMPARE(count, 0);
        const ParametersBV p = smoothing(80);
        QVERIFY(DoSFB(&p, &img.t, false, true, true, &pp));
        // Apply still runs once with zero faces, and with no face records the levels come out as 0
        // rather than the requested 80%.
        QCOMPARE(applyLines(s->kit), QStringList{"Apply 0 smooth=0 blemish=0"});
    }

    void processScalesADeepCopyOfTheFaces()
    {
        const BVX_FACE scripted[1] = {face(1, 100, 60, 120)};
        s->kit.setFaces(scripted, 1);
        Image big(400, 300, false, 3);
        fillChecker(big);
        PrecalcParams pp(platform.get());
        QCOMPARE(analyse(pp, big), 0);
        BVX_FACE *faces = nullptr;
        int count = 0;
        QVERIFY(SFB_GetFaceList(&pp, &faces, &count));
        const BVX_POINT lm0 = faces[0].landmarks[0];
        // A smaller copy of the image (preview): faces at 1/2 of the analysed size.
        Image small(200, 150, false, 3);
        fillChecker(small);
        const ParametersBV p = smoothing(60);
        // Processes a 200 x 150 image after analysing at 400 x 300, so the faces and landmarks
        // handed to the kit must be scaled by half.
        QVERIFY(DoSFB(&p, &small.t, false, false, false, &pp));
        const QStringList lines = applyLines(s->kit);
        QCOMPARE(lines.size(), 1);
        // Face 1 at (100, 60) with size 120 becomes 50, 30, 60, 60, and landmark 0 is halved the
        // same way.
        QVERIFY2(lines[0].contains(QString(" face=1:50,30,60,60 lm0=%1,%2").arg(lm0.x / 2).arg(lm0.y / 2)),
                 qPrintable(lines[0]));
        // The kit's own records are unchanged.
        QVERIFY(SFB_GetFaceList(&pp, &faces, &count));
        // The kit's list keeps the full-size values, so scaling worked on a copy of the faces and
        // their landmarks.
        QCOMPARE(faces[0].x, 100);
        QCOMPARE(faces[0].landmarks[0].x, lm0.x);
        QCOMPARE(faces[0].landmarks[0].y, lm0.y);
    }

    void addedFacesUseTheDefaultRecord()
    {
        const BVX_FACE scripted[1] = {face(2, 40, 40, 100)};
        s->kit.setFaces(scripted, 1);
        Image img(300, 200, false, 3);
        fillChecker(img);
        PrecalcParams pp(platform.get());
        QCOMPARE(analyse(pp, img), 0);
        const BVX_FACE added = face(7, 180, 60, 90);
        // A face added after analysis gets no record of its own.
        QVERIFY(SFB_AddFaces(&pp, &added, 1));
        BVX_FACE *faces = nullptr;
        int count = 0;
        QVERIFY(SFB_GetFaceList(&pp, &faces, &count));
        QCOMPARE(count, 2);
        // Only the analysed face has a settings record.
        QCOMPARE(int(pp.faceSettings.size()), 1);
        const ParametersBV p = smoothing(75); // 191: relative to 120 gives 186, to 0 gives 125
        QVERIFY(DoSFB(&p, &img.t, false, true, true, &pp));
        const QStringList lines = applyLines(s->kit);
        QCOMPARE(lines.size(), 2);
        // The analysed face's record holds automatic smoothing 120, so 191 gives 186; the added
        // face falls back to the default record with 0, giving 125.
        QVERIFY2(lines[0].startsWith("Apply 1 smooth=186 ") && lines[0].contains("face=2:"),
                 qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith("Apply 1 smooth=125 ") && lines[1].contains("face=7:"),
                 qPrintable(lines[1]));
    }

    void replaceFace_data()
    {
        QTest::addColumn<int>("id");
        QTest::newRow("known id") << 5;
        QTest::newRow("unknown id") << 99;
    }
    void replaceFace()
    {
        QFETCH(int, id);
        const BVX_FACE scripted[2] = {face(5, 40, 40, 100), face(6, 200, 40, 100)};
        s->kit.setFaces(scripted, 2);
        Image img(400, 300, false, 3);
        fillChecker(img);
        PrecalcParams pp(platform.get());
        QCOMPARE(analyse(pp, img), 0);
        BVX_FACE replacement;
        std::memset(&replacement, 0, sizeof replacement);
        replacement.id = id;
        replacement.eye1X = 100;
        replacement.eye1Y = 100;
        replacement.eye2X = 140;
        replacement.eye2Y = 100;
        // Replacing a face recreates the engine: two creations in all, but only one engine live
        // afterwards.
        QVERIFY(SFB_ReplaceFace(&pp, &replacement));
        QCOMPARE(s->kit.callCount("SfbEngineCreate"), 2);
        QCOMPARE(s->kit.liveEngines(), 1);
        BVX_FACE *faces = nullptr;
        int count = 0;
        QVERIFY(SFB_GetFaceList(&pp, &faces, &count));
        QCOMPARE(count, 2);
        // Every face rebuilt from its eyes.
        BVX_FACE expected0 = face(5, 40, 40, 100);
        if (id == 5) {
            expected0.eye1X = 100;
            expected0.eye1Y = 100;
            expected0.eye2X = 140;
            expected0.eye2Y = 100;
        }
        SFB_updateFaceRectAndAngle(&expected0);
        QCOMPARE(faces[0].x, expected0.x);
        QCOMPARE(faces[0].w, expected0.w);
        QCOMPARE(faces[0].eye1X, expected0.eye1X);
        BVX_FACE expected1 = face(6, 200, 40, 100);
        SFB_updateFaceRectAndAngle(&expected1);
        QCOMPARE(faces[1].x, expected1.x);
        // All settings records are dropped, so the faces need analysing again before their own
        // levels apply.
        QVERIFY(pp.faceSettings.empty());
        BVX_FACE none;
        std::memset(&none, 0, sizeof none);
        PrecalcParams empty(platform.get());
        // Without an engine from analysis the replacement is refused.
        QVERIFY(!SFB_ReplaceFace(&empty, &none)); // no engine
    }

    void concurrentProcessAndReplace()
    {
        const BVX_FACE scripted[2] = {face(1, 20, 20, 60), face(2, 100, 30, 60)};
        s->kit.setFaces(scripted, 2);
        Image img(200, 120, false, 3);
        fillChecker(img);
        PrecalcParams pp(platform.get());
        QCOMPARE(analyse(pp, img), 0);
        std::atomic<bool> stop{false};
        std::atomic<int> failures{0};
        // One thread replaces faces 1 and 2 in turn while reading the list back, and two workers
        // process copies until the replacer is done, so replacement and processing run over the
        // same PrecalcParams at once.
        std::thread replacer([&] {
            for (int i = 0; i < 30; ++i) {
                BVX_FACE f = face(1 + i % 2, 20 + i, 20, 60);
                if (!SFB_ReplaceFace(&pp, &f))
                    ++failures;
                BVX_FACE *faces = nullptr;
                int count = 0;
                SFB_GetFaceList(&pp, &faces, &count);
            }
            stop = true;
        });
        std::vector<std::thread> workers;
        for (int t = 0; t < 2; ++t)
            workers.emplace_back([&] {
                Image copy(200, 120, false, 3);
                fillChecker(copy);
                const ParametersBV p = smoothing(90);
                while (!stop)
                    if (!DoSFB(&p, &copy.t, false, true, true, &pp))
                        ++failures;
            });
        replacer.join();
        for (auto &w : workers)
            w.join();
        QCOMPARE(failures.load(), 0);
        // No call may still be inside the kit once all threads have joined.
        QCOMPARE(s->kit.concurrentEntries(), 0);
    }

    void kitFaults_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("faces");
        QTest::addColumn<int>("settings");
        QTest::newRow("detection fails") << int(SFBTEST_FAULT_DETECT) << 0 << 0;
        QTest::newRow("analysis fails") << int(SFBTEST_FAULT_ANALYZE) << 0 << 0;
        QTest::newRow("settings fail") << int(SFBTEST_FAULT_SETTINGS) << 1 << 0;
        QTest::newRow("engine not made") << int(SFBTEST_FAULT_CREATE) << 0 << 0;
    }
    void kitFaults()
    {
        QFETCH(int, fault);
        const BVX_FACE scripted[1] = {face(1, 20, 20, 60)};
        s->kit.setFaces(scripted, 1);
        // The second argument of setFault is passed through as given.
        s->kit.setFault(fault, 3);
        Image img(200, 120, false, 3);
        fillChecker(img);
        PrecalcParams pp(platform.get());
        // Each fault only shrinks the result: a settings failure still leaves the detected face
        // counted but gives no records.
        QCOMPARE(analyse(pp, img), 0); // face beautification failing does not fail the analysis
        QTEST(pp.kitFaceCount, "faces");
        QTEST(int(pp.faceSettings.size()), "settings");
    }

    void hostBuffersServeTheWorkingCopies()
    {
        const BVX_FACE scripted[1] = {face(1, 20, 20, 60)};
        s->kit.setFaces(scripted, 1);
        // Host buffer callbacks; when they are set and enabled, the working YUV copies are taken
        // from them instead of the heap.
        FilterBufferProcs procs{&HostBuffers::allocate, &HostBuffers::lock, &HostBuffers::unlock,
                                &HostBuffers::release};
        FilterRecord record;
        std::memset(&record, 0, sizeof record);
        record.bufferProcs = &procs;
        Image img(200, 120, false, 3);
        fillChecker(img);
        PrecalcParams pp(platform.get());
        QCOMPARE(pp.precalculateParams(&img.t, &img.t, nullptr, 0, "", false, &record, false, false, false,
                                       true, true, false, false, 0, nullptr, 0, nullptr, nullptr),
                 0);
        const std::vector<uint8_t> before = img.bytes;
        const ParametersBV p = smoothing(100);
        QVERIFY(DoSFB(&p, &img.t, false, true, true, &pp));
        QVERIFY(img.bytes != before);
        // Each host buffer must be locked, unlocked and released exactly once per processing call.
        QCOMPARE(HostBuffers::allocated.load(), 2); // the YUV copy and its unedited twin
        QCOMPARE(HostBuffers::locked.load(), 2);
        QCOMPARE(HostBuffers::unlocked.load(), 2);
        QCOMPARE(HostBuffers::freed.load(), 2);
        // Without host memory the heap serves.
        platform->setUsePSMM(false);
        QVERIFY(DoSFB(&p, &img.t, false, true, true, &pp));
        // Switched back on so later tests see the platform as they expect.
        platform->setUsePSMM(true);
        QCOMPARE(HostBuffers::allocated.load(), 2);
    }

    void processGuards()
    {
        PrecalcParams pp(platform.get());
        Image img(64, 64, false, 3);
        fillChecker(img);
        const ParametersBV on = smoothing(50);
        // Before any analysis there is nothing to apply, and the call still reports success.
        QVERIFY(SFB_Process(&on, &img.t, false, true, true, &pp)); // face beautification never analysed
        QCOMPARE(analyse(pp, img), 0);
        const ParametersBV off = smoothing(0);
        // At 0% smoothing no face is applied at all.
        QVERIFY(SFB_Process(&off, &img.t, false, true, true, &pp));
        QCOMPARE(s->kit.callCount("Apply"), 0);
        // Only 0 and 1 are accepted for the 16-bit flag.
        img.t.is16Bit = 2;
        QVERIFY(!SFB_Process(&on, &img.t, false, true, true, &pp));
        img.t.is16Bit = 0;
        // A stride of 10 is shorter than 64 * 3 pixel bytes and is rejected.
        img.t.stride = 10; // rows shorter than the pixels
        QVERIFY(!SFB_Process(&on, &img.t, false, true, true, &pp));
    }

    void noKitMeansNoFaceBeautification()
    {
        // A platform built from a directory with no kit, so analysis cannot create an engine.
        PlatformPtr bare(newPlatform(binDir() + "/no-redeye"));
        PrecalcParams pp(bare.get());
        Image img(64, 64, false, 3);
        fillChecker(img);
        QCOMPARE(analyse(pp, img), 0);
        QVERIFY(!pp.kitEngine);
        const std::vector<uint8_t> before = img.bytes;
        const ParametersBV p = smoothing(100);
        // With no engine, processing succeeds but leaves every pixel untouched and never creates
        // one.
        QVERIFY(SFB_Process(&p, &img.t, false, true, true, &pp));
        QVERIFY(img.bytes == before);
        QCOMPARE(s->kit.callCount("SfbEngineCreate"), 0);
    }

    void destroyFaceSetAndFree()
    {
        const BVX_FACE scripted[1] = {face(1, 20, 20, 60)};
        s->kit.setFaces(scripted, 1);
        Image img(200, 120, false, 3);
        fillChecker(img);
        PrecalcParams pp(platform.get());
        QCOMPARE(analyse(pp, img), 0);
        // Analysis keeps a full-size YUV copy of the image in pp.
        QVERIFY(!pp.fullYUVBuffer.empty());
        // Destroying the face set releases the kit's face list and zeroes the count but keeps the
        // engine, so detection and analysis can run again below.
        SFB_DestroyFaceSet(&pp);
        QCOMPARE(s->kit.liveFaceLists(), 0);
        QCOMPARE(pp.kitFaceCount, 0);
        // Detection again, then analysis of the new set.
        QVERIFY(SFB_DetectFaces(&pp, &img.t, false));
        QVERIFY(SFB_AnalyzeFaces(&pp, true, &img.t, false));
        QCOMPARE(int(pp.faceSettings.size()), 1);
        // The full YUV copy is released separately from the face set.
        pp.destroyFullYUV();
        QVERIFY(pp.fullYUVBuffer.empty());
        // Frees the engine; pp's engine pointer is cleared as well.
        SFB_Free(&pp);
        QCOMPARE(s->kit.liveEngines(), 0);
        QVERIFY(!pp.kitEngine);
    }
};

VOR_TEST_GUILESS_MAIN(TestSfbKit)
#include "tst_sfbkit.moc"
