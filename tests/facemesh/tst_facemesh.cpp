#include "fakeaiengine.h"
#include "standinlibs.h"
#include "vortest.h"

#include "platform/facemesh/bvxfacemesh.h"

#include <QDir>
#include <QFile>

#include <cmath>

using namespace facemeshtest;

namespace {

// An 8-bit picture in memory, RGB or RGBA, optionally blue first, with padded rows.
struct Picture
{
    int width = 0;
    int height = 0;
    int bpp = 3;
    bool blueFirst = false;
    // Bytes per row, padding included; set() and the models index rows by this, never by width *
    // bpp.
    int stride = 0;
    std::vector<unsigned char> data;

    // Zero-filled, so a new Picture is black with alpha 0; e.g. 300 wide RGB with padding 5 gives
    // 905-byte rows.
    Picture(int w, int h, int bytesPerPixel = 3, bool bgr = false, int padding = 0)
        : width(w), height(h), bpp(bytesPerPixel), blueFirst(bgr), stride(w * bytesPerPixel + padding),
          data(std::size_t(stride) * h, 0)
    {
    }
    // Writes one pixel in memory order: blueFirst swaps red and blue into bytes 0 and 2, and
    // four-byte pixels get opaque alpha; padding bytes are never touched.
    void set(int x, int y, int r, int g, int b)
    {
        unsigned char *p = &data[std::size_t(y) * stride + std::size_t(x) * bpp];
        p[0] = static_cast<unsigned char>(blueFirst ? b : r);
        p[1] = static_cast<unsigned char>(g);
        p[2] = static_cast<unsigned char>(blueFirst ? r : b);
        if (bpp == 4)
            p[3] = 255;
    }
    void fill(int r, int g, int b)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                set(x, y, r, g, b);
    }
};

// Passes reserved 0, the alpha flag from bpp, and the blue-first flag; the final false puts
// results in landmarkLists(), whereas the padded-input test passes true and reads
// trackedLandmarks().
bool detect(BVXFaceMesh &mesh, Picture &p, FakeAIEngine &first, FakeAIEngine &second,
            FakeAIEngine &meshEngine, FakeAIEngine *blend = nullptr)
{
    return mesh.detectFaceMesh(p.data.data(), p.width, p.height, p.stride, 0, p.bpp == 4, p.blueFirst, &first,
                               &second, &meshEngine, blend, false);
}

// A grey 400 x 400 picture with a white 8 x 8 mark centred at (230, 180), all sizes times scale.
Picture markedPicture(int scale = 1)
{
    Picture p(400 * scale, 400 * scale);
    p.fill(100, 100, 100);
    // Rows 176..183 and columns 226..233, whose pixel centres average to (230, 180) at scale 1.
    for (int y = 176 * scale; y < 184 * scale; ++y)
        for (int x = 226 * scale; x < 234 * scale; ++x)
            p.set(x, y, 255, 255, 255);
    return p;
}

// Mesh model answer: every landmark at the centre of the bright pixels (channel 0 above the grey
// of the fixtures), in model pixels.
void brightCentre(const FakeAIEngine::Call &call, float *out)
{
    double sx = 0.0, sy = 0.0, sw = 0.0;
    for (int y = 0; y < call.height; ++y)
        for (int x = 0; x < call.width; ++x) {
            // Grey 100 and black corners weigh 0, white 255 weighs 135, so only the mark pulls the
            // centre; pixel centres are x + 0.5.
            const double w = std::max(0, call.pixel(x, y, 0) - 120);
            sx += w * (x + 0.5);
            sy += w * (y + 0.5);
            sw += w;
        }
    for (int i = 0; i < facemesh::kLandmarkCount; ++i) {
        // With no bright pixel every landmark falls at (0, 0) rather than dividing by zero.
        out[3 * i] = float(sw > 0 ? sx / sw : 0.0);
        out[3 * i + 1] = float(sw > 0 ? sy / sw : 0.0);
        out[3 * i + 2] = 0.0f;
    }
}

} // namespace

class TestFaceMesh : public QObject
{
    Q_OBJECT
private slots:
    // A 2:1 picture is searched as two 2000-pixel squares, each shrunk to 128, so one model pixel
    // spans about 15.6 columns; the one-column marks only need to leave a value above 4.
    void wideImageSearchesTwoSquares()
    {
        // Column marks tell the squares apart: red at column 0, blue at 1998, green at 1999.
        Picture p(4000, 2000);
        for (int y = 0; y < p.height; ++y) {
            p.set(0, y, 255, 0, 0);
            p.set(1998, y, 0, 0, 255);
            p.set(1999, y, 0, 255, 0);
        }
        FakeAIEngine first(128), second(128), mesh(192, true);
        BVXFaceMesh m;
        QVERIFY(!detect(m, p, first, second, mesh));
        // Square model inputs, unpadded three-byte rows and flag 0 for a buffer without alpha.
        QCOMPARE(second.runs(), 2);
        for (const FakeAIEngine::Call &c : second.calls) {
            QCOMPARE(c.width, 128);
            QCOMPARE(c.height, 128);
            QCOMPARE(c.stride, 128 * 3);
            QCOMPARE(c.flagC, 0);
        }
        const FakeAIEngine::Call &left = second.calls[0];
        const FakeAIEngine::Call &right = second.calls[1];
        QVERIFY(left.pixel(0, 64, 0) > 4);                                 // column 0
        QVERIFY(left.pixel(127, 64, 1) > 4 && left.pixel(127, 64, 2) > 4); // 1998, 1999
        QVERIFY(right.pixel(0, 64, 1) > 4);                                // starts at 1999
        // Blue absent at column 0 shows the right square does not reach back to column 1998.
        QCOMPARE(right.pixel(0, 64, 2), 0);                                // not at 1998
        QCOMPARE(right.pixel(0, 64, 0), 0);
        // Nothing found anywhere: the first detector looked again at the (whole) expanded guess.
        QCOMPARE(first.runs(), 2);
        QCOMPARE(mesh.runs(), 0);
        QVERIFY(m.landmarkLists().empty());
    }

    // Each square is 500 wide, so 26 model pixels are about 101.6 picture columns; the left hit
    // covers 300.8..402.3 and the right one 249 + 50.8 = 299.8..401.3, which overlap enough to
    // merge.
    void overlappingDetectionsGiveOneMesh()
    {
        // 750 x 500: squares at columns 0 and 249 both see the face at columns 300..400.
        Picture p(750, 500);
        FakeAIEngine first(128), second(128), mesh(192, true);
        second.answers = {{face(90, 77, 51, 26, 26)}, {face(80, 13, 51, 26, 26)}};
        mesh.meshAnswer = brightCentre;
        BVXFaceMesh m;
        QVERIFY(detect(m, p, first, second, mesh));
        QCOMPARE(second.runs(), 2);
        QCOMPARE(mesh.runs(), 1);
        QCOMPARE(int(m.landmarkLists().size()), 1);
        QCOMPARE(int(m.landmarkLists()[0].size()), facemesh::kLandmarkCount);
        // The face box is the higher-scored detection, from the left square.
        const float x = 77.0f / 128.0f * 500.0f / 750.0f;
        const float w = 26.0f / 128.0f * 500.0f / 750.0f;
        QVERIFY(std::fabs(m.faceBox()[0] - (x + w / 2)) < 1e-5f);
        QVERIFY(std::fabs(m.faceBox()[3] - w) < 1e-5f);
        QCOMPARE(m.faceBox()[4], 0.0f);
    }

    void tiltedFaceIsStraightened_data()
    {
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::addColumn<bool>("rotated");
        QTest::addColumn<int>("scale"); // 3: the face square is over twice the model input
        // dx and dy are the cosine and sine of the named angle times 1000, e.g. 940 and 342 for 20
        // degrees; only the 5-degree rows expect an unturned square.
        QTest::newRow("5 degrees") << 996 << 87 << false << 1;
        QTest::newRow("20 degrees") << 940 << 342 << true << 1;
        QTest::newRow("-20 degrees") << 940 << -342 << true << 1;
        QTest::newRow("60 degrees") << 500 << 866 << true << 1;
        QTest::newRow("20 degrees, large square") << 940 << 342 << true << 3;
        QTest::newRow("5 degrees, large square") << 996 << 87 << false << 3;
    }
    void tiltedFaceIsStraightened()
    {
        QFETCH(int, dx);
        QFETCH(int, dy);
        QFETCH(bool, rotated);
        QFETCH(int, scale);
        // The face box covers 150..250 (times scale).
        Picture p = markedPicture(scale);
        FakeAIEngine first(128), second(128), mesh(192, true);
        first.answers = {{face(90, 48, 48, 32, 32, dx, dy)}};
        mesh.meshAnswer = brightCentre;
        BVXFaceMesh m;
        QVERIFY(detect(m, p, first, second, mesh));
        QCOMPARE(mesh.runs(), 1);
        // A turned square shows the black background in its corners.
        QCOMPARE(mesh.calls[0].pixel(0, 0, 0) == 0, rotated);
        // Wherever the model saw the mark, the landmark lands on it in the picture.
        const NormalizedLandmark &l = m.landmarkLists().at(0).at(0);
        // Landmarks are normalised to the picture, so multiplying by 400 checks the mark position
        // at every scale.
        QVERIFY2(std::fabs(l.x * 400 - 230) < 2.5 && std::fabs(l.y * 400 - 180) < 2.5,
                 qPrintable(QStringLiteral("%1, %2").arg(l.x * 400).arg(l.y * 400)));
        QCOMPARE(mesh.calls[0].width, 192);
    }

    void pixelOrdersGiveTheRgbResult_data()
    {
        QTest::addColumn<int>("bpp");
        QTest::addColumn<bool>("blueFirst");
        QTest::newRow("RGBA") << 4 << false;
        QTest::newRow("BGR") << 3 << true;
        QTest::newRow("BGRA") << 4 << true;
    }
    void pixelOrdersGiveTheRgbResult()
    {
        QFETCH(int, bpp);
        QFETCH(bool, blueFirst);
        // Red and green ramps plus a mixed blue make any channel swap or row offset change the
        // model input.
        auto paint = [](Picture &p) {
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x)
                    p.set(x, y, x * 255 / 299, y * 255 / 199, (x * 7 + y * 3) % 256);
        };
        auto run = [](Picture &p, FakeAIEngine &first, FakeAIEngine &mesh) {
            FakeAIEngine second(128);
            first.answers = {{face(95, 30, 40, 50, 50)}};
            mesh.meshAnswer = brightCentre;
            BVXFaceMesh m;
            const bool ok = detect(m, p, first, second, mesh);
            return ok ? m.landmarkLists() : std::vector<BVXFaceMesh::Landmarks>();
        };
        // The RGB reference uses padding 5 and the others padding 7, so wrong stride handling
        // would show as a mismatch.
        Picture rgb(300, 200, 3, false, 5);
        paint(rgb);
        FakeAIEngine rgbFirst(128), rgbMesh(192, true);
        const std::vector<BVXFaceMesh::Landmarks> expected = run(rgb, rgbFirst, rgbMesh);
        QCOMPARE(int(expected.size()), 1);

        Picture other(300, 200, bpp, blueFirst, 7);
        paint(other);
        const std::vector<unsigned char> before = other.data;
        FakeAIEngine first(128), mesh(192, true);
        const std::vector<BVXFaceMesh::Landmarks> got = run(other, first, mesh);
        // The caller's buffer must come back unchanged even when its channels are blue first.
        QVERIFY(other.data == before);
        QCOMPARE(int(got.size()), 1);
        for (int i = 0; i < facemesh::kLandmarkCount; ++i) {
            QCOMPARE(got[0][i].x, expected[0][i].x);
            QCOMPARE(got[0][i].y, expected[0][i].y);
        }
        // The models see RGB(A) pixels with the alpha flag of the buffer.
        const std::pair<const FakeAIEngine::Call *, const FakeAIEngine::Call *> pairs[] = {
            {&first.calls.at(0), &rgbFirst.calls.at(0)}, {&mesh.calls.at(0), &rgbMesh.calls.at(0)}};
        for (const auto &pair : pairs) {
            const FakeAIEngine::Call &c = *pair.first;
            const FakeAIEngine::Call &r = *pair.second;
            // Model inputs are unpadded RGB or RGBA in the order of the reference; bytes 0..2 must
            // match it within 1.
            QCOMPARE(c.flagC, bpp == 4 ? 1 : 0);
            QCOMPARE(c.stride, c.width * bpp);
            int worst = 0;
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    for (int ch = 0; ch < 3; ++ch)
                        worst = std::max(worst, std::abs(c.pixel(x, y, ch) - r.pixel(x, y, ch)));
            QVERIFY2(worst <= 1, qPrintable(QString::number(worst)));
        }
    }

    void refusesUnsuitableArguments_data()
    {
        QTest::addColumn<int>("reserved");
        QTest::addColumn<int>("which"); // 0 first, 1 second, 2 mesh, 3 blend shape
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("uid");
        QTest::addColumn<int>("valid");
        QTest::addColumn<bool>("missing");
        // Each row either sets reserved, drops one engine pointer, or gives one engine a kind, uid
        // or valid flag that does not suit its place.
        QTest::newRow("reserved") << 1 << 0 << 5 << -2 << 1 << false;
        QTest::newRow("no first detector") << 0 << 0 << 5 << -2 << 1 << true;
        QTest::newRow("no second detector") << 0 << 1 << 5 << -2 << 1 << true;
        QTest::newRow("no mesh") << 0 << 2 << 5 << 7 << 1 << true;
        QTest::newRow("mesh model as first detector") << 0 << 0 << 5 << 7 << 1 << false;
        QTest::newRow("scene model as second detector") << 0 << 1 << 4 << -2 << 1 << false;
        QTest::newRow("detector as mesh") << 0 << 2 << 5 << -2 << 1 << false;
        QTest::newRow("invalid mesh") << 0 << 2 << 5 << 7 << 0 << false;
        QTest::newRow("detector as blend shape") << 0 << 3 << 5 << -2 << 1 << false;
    }
    void refusesUnsuitableArguments()
    {
        QFETCH(int, reserved);
        QFETCH(int, which);
        QFETCH(int, kind);
        QFETCH(int, uid);
        QFETCH(int, valid);
        QFETCH(bool, missing);
        Picture p(200, 200);
        FakeAIEngine first(128), second(128), mesh(192, true), blend(146, true);
        first.answers = {{face(95, 30, 30, 60, 60)}};
        FakeAIEngine *engines[] = {&first, &second, &mesh, &blend};
        engines[which]->info_.kind = kind;
        engines[which]->info_.uid = uid;
        engines[which]->info_.valid = valid;
        void *given[] = {&first, &second, &mesh, &blend};
        if (missing)
            given[which] = nullptr;
        BVXFaceMesh m;
        QVERIFY(!m.detectFaceMesh(p.data.data(), p.width, p.height, p.stride, reserved, 0, 0, given[0],
                                  given[1], given[2], given[3], false));
        // Arguments are refused before any model runs, so no engine records a call.
        QCOMPARE(first.runs() + second.runs() + mesh.runs() + blend.runs(), 0);
    }

    void detectorFaceCountIsBoundedByItsOutput()
    {
        // A count far beyond what the output area holds reads only the records that fit.
        Picture p(256, 256);
        FakeAIEngine detector(128);
        // The output area counted in 4-byte values, less one, divided by 17 values per record
        // gives the most records that fit.
        const int fit = int((BVXAI_OUT2_SIZE / 4 - 1) / 17);
        std::vector<DetectorRecord> records(std::size_t(fit), face(50, 10, 10, 20, 20));
        records.back() = face(99, 64, 64, 32, 32);
        detector.answers = {records};
        // With a count of 2^30, reading must stop at fit records; the highest score is placed last
        // so it is only found if the last fitting record is read.
        detector.countOverride = 1 << 30;
        const FaceMeshImage image{p.width, p.height, p.stride, 1, p.data.data()};
        BVXFaceBox best;
        std::vector<BVXFaceBox> faces;
        QVERIFY(detectBlazeFaceFD(&detector, image, &best, 128, 60, &faces));
        QCOMPARE(best.score, 99);
        QCOMPARE(int(faces.size()), fit);
        // The list is ordered with the best score first although that record came last.
        QCOMPARE(faces.front().score, 99);

        // A negative count yields failure and no faces.
        detector.countOverride = -5;
        faces.clear();
        QVERIFY(!detectBlazeFaceFD(&detector, image, &best, 128, 60, &faces));
        QVERIFY(faces.empty());
    }

    // 640 x 480 scales by 0.2 to 128 x 96, leaving 16 black rows above and below in the 128
    // square.
    void detectionPassMapsTheLetterbox()
    {
        // 640 x 480 in a 128 square: 128 x 96 at row 16; eyes at 45 degrees, ears level.
        Picture p(640, 480);
        FakeAIEngine detector(128);
        // Box rows 8..56 of the square; the extra 10, 10 set the eye direction to 45 degrees, and
        // r[13..16] put the ears on a level line.
        DetectorRecord r = face(80, 40, 8, 48, 48, 10, 10);
        r[13] = 0;
        r[14] = 0;
        r[15] = 10;
        r[16] = 0;
        detector.answers = {{face(70, 0, 0, 10, 10), r}};
        const FaceMeshImage image{p.width, p.height, p.stride, 1, p.data.data()};
        BVXFaceBox best;
        best.angle = 3.0f;
        std::vector<BVXFaceBox> faces;
        // The call reports false here, yet it still fills best, which the checks below read.
        QVERIFY(!detectBlazeFaceFD(&detector, image, &best, 128, 80, &faces));
        QCOMPARE(best.score, 80);
        QCOMPARE(best.x, 40.0f / 128.0f);
        QCOMPARE(best.width, 48.0f / 128.0f);
        QCOMPARE(best.y, 0.0f); // clipped to the picture at row 16
        // Rows 16..56 of the letterbox are 40 of the picture's 96 rows.
        QCOMPARE(best.height, 40.0f / 96.0f);
        // The mean of the 45-degree eye line and the level ear line, replacing the 3 set above.
        QVERIFY(std::fabs(best.angle - 22.5f) < 1e-4f);
        // The score-70 record, at rows 0..10 and wholly above row 16, sorts after the score-80 one
        // and has no height left.
        QCOMPARE(faces.at(1).height, 0.0f); // wholly in the black band
        QCOMPARE(faces.at(1).angle, 0.0f);
    }

    void sizesBelowOnePixelFailThePass()
    {
        // 1000 x 1 scales to 128 x 0 in the letterbox: no detector run.
        Picture thin(1000, 1);
        FakeAIEngine detector(128);
        detector.answers = {{face(99, 0, 0, 128, 128)}};
        BVXFaceBox best;
        const FaceMeshImage image{thin.width, thin.height, thin.stride, 1, thin.data.data()};
        QVERIFY(!detectBlazeFaceFD(&detector, image, &best, 128, 60, nullptr));
        QCOMPARE(detector.runs(), 0);
        // best is reset even though the detector never ran.
        QCOMPARE(best.score, 0);

        // A face box without width gives no meshing square: the mesh model is never run.
        Picture p(300, 300);
        FakeAIEngine first(128), second(128), mesh(192, true);
        // Zero-width boxes from both detectors leave nothing to mesh, so the whole call fails.
        first.answers = {{face(95, 60, 60, 0, 40)}};
        second.answers = {{face(95, 60, 60, 0, 40)}};
        mesh.meshAnswer = brightCentre;
        BVXFaceMesh m;
        QVERIFY(!detect(m, p, first, second, mesh));
        QCOMPARE(mesh.runs(), 0);
    }

    void paddedInputTracksTheInnerPicture_data()
    {
        QTest::addColumn<int>("score");
        QTest::addColumn<bool>("tracked");
        QTest::newRow("found") << 90 << true;
        // Score 70 is below 75, so the call fails and no landmarks are tracked.
        QTest::newRow("below 75") << 70 << false;
    }
    void paddedInputTracksTheInnerPicture()
    {
        QFETCH(int, score);
        QFETCH(bool, tracked);
        Picture p = markedPicture();
        FakeAIEngine first(128), second(128), mesh(192, true);
        second.answers = {{face(score, 48, 48, 32, 32)}};
        mesh.meshAnswer = brightCentre;
        BVXFaceMesh m;
        const bool ok = m.detectFaceMesh(p.data.data(), p.width, p.height, p.stride, 0, 0, 0, &first, &second,
                                         &mesh, nullptr, true);
        QCOMPARE(ok, tracked);
        QVERIFY(m.landmarkLists().empty());
        QCOMPARE(int(m.trackedLandmarks().size()), tracked ? facemesh::kLandmarkCount : 0);
        if (!tracked)
            return;
        // The mark at (230, 180) of the padded picture, in the inner picture.
        const NormalizedLandmark &l = m.trackedLandmarks()[0];
        // The inner picture is columns and rows 100..300 of the padded 400 picture, so the mark at
        // 230 gives (230 - 100) / 200 = 0.65 and 180 gives 0.4.
        QVERIFY(std::fabs(l.x - 0.65f) < 0.01f && std::fabs(l.y - 0.4f) < 0.01f);
        // Face 150..250 of the padded picture is 0.25..0.75 of the inner picture: centre 0.5 and
        // size 0.5.
        QVERIFY(std::fabs(m.faceBox()[0] - 0.5f) < 1e-6f && std::fabs(m.faceBox()[1] - 0.5f) < 1e-6f);
        QVERIFY(std::fabs(m.faceBox()[2] - 0.5f) < 1e-6f && std::fabs(m.faceBox()[3] - 0.5f) < 1e-6f);
    }

    void standInMeshesAndMeasures()
    {
        DynamicLibrary library;
        standins::open(library, EngineLoader::aiEngineLibraryName());
        standins::AITestApi ai;
        ai.resolve(library);
        ai.reset();
        // Each model file is the "PNN 1" header plus the given text, written to the test home
        // directory; the UTF-8 path is passed to create().
        auto model = [](const char *name, const QByteArray &text) {
            const QString path = QDir(vortest::homeDir()).filePath(QString::fromLatin1(name));
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write("PNN 1\n" + text) < 0)
                qFatal("cannot write %s", name);
            return path.toUtf8();
        };
        const QByteArray detector =
            "kind 5\nuid -2\ninput 128\nface 92 40 40 48 48 50 55 78 55 64 70 64 85 42 60 86 60\n";
        IBVXAIEngine *engines[] = {ai.create(model("back.pnn", detector).constData()),
                                   ai.create(model("front.pnn", detector).constData()),
                                   ai.create(model("mesh.pnn", "kind 5\nuid 3\ninput 192\n").constData()),
                                   ai.create(model("shape.pnn", "kind 5\nuid 4\ninput 146\n").constData())};
        for (IBVXAIEngine *e : engines)
            QVERIFY(e);

        Picture p(640, 480);
        p.fill(90, 120, 150);
        BVXFaceMesh m;
        const bool ok = m.detectFaceMesh(p.data.data(), p.width, p.height, p.stride, 0, 0, 0, engines[0],
                                         engines[1], engines[2], engines[3], false);
        QVERIFY(ok);
        QCOMPARE(int(m.landmarkLists().size()), 1);
        for (const NormalizedLandmark &l : m.landmarkLists()[0])
            QVERIFY(l.x > 0.0f && l.x < 1.0f && l.y > 0.0f && l.y < 1.0f);
        // Face 40..88 of the 128 square; the picture fills rows 16..112.
        QCOMPARE(m.faceBox()[0], 0.5f);
        QCOMPARE(m.faceBox()[1], 0.5f);
        QCOMPARE(m.faceBox()[2], 0.5f);
        QCOMPARE(m.faceBox()[3], 0.375f);
        QCOMPARE(int(m.faceRecords().size()), 1);
        const BVXFaceMesh::FaceRecord &r = m.faceRecords()[0];
        QCOMPARE(r[facemesh::RecordScore], 92);
        // 9 / 52 is 17.3%, stored as 17; blend 10 gives 19.2% and so 19; 44 and 45 give 84.6% and
        // 86.5%, whose mean is kept as 85.
        QCOMPARE(r[facemesh::RecordBlend9], 17); // 9 / 52 of the stand-in, in per cent
        QCOMPARE(r[facemesh::RecordBlend10], 19);
        QCOMPARE(r[facemesh::RecordEyeBlinkMean], 18);
        QCOMPARE(r[facemesh::RecordBlend44And45Mean], 85);
        QCOMPARE(r[facemesh::RecordImageWidth], 640);
        QCOMPARE(r[facemesh::RecordImageHeight], 480);
        QVERIFY(r[facemesh::RecordOval + 2] > 0 && r[facemesh::RecordOval + 3] > 0);
        // Both detectors share one whole-image run, since the fill has no second face to look for.
        QCOMPARE(ai.callCount("run"), 3); // whole image, mesh, blend shape

        for (IBVXAIEngine *e : engines)
            e->release();
        // Releasing each created engine must bring the library's live count back to zero.
        QCOMPARE(ai.liveEngines(), 0);
    }
};

VOR_TEST_MAIN(TestFaceMesh)
#include "tst_facemesh.moc"
