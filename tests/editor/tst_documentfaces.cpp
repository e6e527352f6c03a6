// The image document's face rectangle (three face modes, the face mesh) and its head-crop
// arithmetic.

#include "vortest.h"

#include <QSignalSpy>

#include <cmath>

#include "documentfixture.h"
#include "editor/document/sfbfacesmodel.h"

using namespace documenttest;

// QTest::addColumn and QFETCH can only carry types known to the meta-type system, so both
// structures used as data columns are declared here.
Q_DECLARE_METATYPE(QHeadCropProperties)
Q_DECLARE_METATYPE(BVX_FACE_FD)

namespace {

// The full image and its preview, a quarter of the size on each side; fitting, clipping and the
// default region are all measured against kFull.
const QSize kFull(1000, 800);
const QSize kPreview(250, 200);

// Face-detector faces whose eyes do not sit plausibly in the face: the rectangle is kept.
BVX_FACE_FD plainFD(int x, int y, int w, int h)
{
    // Both eye points lie 10 pixels below the top, the first 20 pixels in from the right edge and
    // the second 10 in from the left, so the tests read back the detector rectangle itself, e.g. x
    // 200 and width 120 in largestFDFace.
    return faceFD(x, y, w, h, x + w - 20, y + 10, x + 10, y + 10);
}

// Only the six given fields are set; the rest, such as targetHeadTopGap, keep the structure's
// defaults, which the fit and crop tests compare against.
QHeadCropProperties props(int wr, int hr, double headSize, double offX = 0, double offY = 0, int type = 0)
{
    QHeadCropProperties p;
    p.widthRatio = wr;
    p.heightRatio = hr;
    p.headSize = headSize;
    p.offX = offX;
    p.offY = offY;
    p.type = type;
    return p;
}

bool near(double a, double b)
{
    // An absolute tolerance, because QCOMPARE on doubles is a relative fuzzy compare that fails
    // against an expected 0.0, and expected values such as 10.0 / 3 come out of divisions.
    return std::abs(a - b) < 1e-9;
}

QString describe(const QHeadCropProperties &p)
{
    // Seventeen significant digits print each double exactly enough to see how far a failing fit
    // missed.
    return QString("headSize %1 offX %2 offY %3")
        .arg(p.headSize, 0, 'g', 17)
        .arg(p.offX, 0, 'g', 17)
        .arg(p.offY, 0, 'g', 17);
}

// A document of 1000 x 800 pixels in face mode 0 whose face detector finds `faces`.
struct FaceFixture : Fixture
{
    // Face mode 0 reads faces from the fake platform's face-detector list, so whatever is assigned
    // to facesFD is all the document can find, in pixels of the 1000 x 800 image.
    explicit FaceFixture(const QList<BVX_FACE_FD> &faces)
    {
        doc->setImageSizes(kFull, kPreview);
        doc->setFaceMode(0);
        fake.facesFD.assign(faces.begin(), faces.end());
    }
};

// The face mesh step as a script: counts its runs and answers with the given landmark lists.
struct MeshScript
{
    // runs counts every call; result is what the runner returns, and faces is copied into the
    // caller's output on each call, so a test can change either between runs.
    int runs = 0;
    bool result = true;
    std::vector<std::vector<float>> faces;
    // The arguments of the last call; alpha and bgr start at -1 so a runner that never ran can be
    // told from one that was passed 0.
    int width = 0, height = 0, stride = 0, alpha = -1, bgr = -1;
    // The first three bytes of the buffer read as red, green, blue in memory order, so a
    // blue-first buffer shows up reversed: a fill of (10, 20, 30) reads back as (30, 20, 10).
    QRgb firstPixel = 0;

    MeshScript()
    {
        // The runner is process-wide and this lambda captures this, so it must not outlive the
        // script.
        BvxImage::setFaceMeshRunner([this](unsigned char *pixels, int w, int h, int s, int a, int b,
                                           std::vector<std::vector<float>> *out) {
            ++runs;
            width = w;
            height = h;
            stride = s;
            alpha = a;
            bgr = b;
            firstPixel = qRgb(pixels[0], pixels[1], pixels[2]);
            *out = faces;
            return result;
        });
    }
    // Removing the runner keeps later tests from calling into a destroyed script.
    ~MeshScript() { BvxImage::setFaceMeshRunner(nullptr); }
};

std::vector<float> meshFace(float value)
{
    // A well-formed face: three floats per landmark for kFacemeshLandmarks landmarks;
    // faceMeshRunsOnce expects such a face to be 1434 floats, 478 landmarks.
    return std::vector<float>(size_t(BvxImage::kFacemeshLandmarks) * 3, value);
}

} // namespace

class TestDocumentFaces : public QObject
{
    Q_OBJECT

private slots:
    void init() { vortest::resetEnvironment(); }

    // A new document starts in mode 2; modes 3 and -1 are refused and leave the mode as it was, so
    // only 0, 1 and 2 are accepted.
    void faceModes()
    {
        BvxImage doc("/images/a.jpg");
        QCOMPARE(doc.faceMode(), 2);
        QVERIFY(!doc.setFaceMode(3));
        QVERIFY(!doc.setFaceMode(-1));
        QCOMPARE(doc.faceMode(), 2);
        QVERIFY(doc.setFaceMode(0));
        QCOMPARE(doc.faceMode(), 0);
        // Without a platform there is no face in any mode.
        for (int mode : {0, 1, 2}) {
            doc.setFaceMode(mode);
            QVERIFY(!doc.doFaceCalc());
            QCOMPARE(doc.getLargestFDFaceRect(), QRectF(0, 0, 0, 0));
        }
    }

    void recalcFaceRect_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QPointF>("left");
        QTest::addColumn<QPointF>("right");
        QTest::addColumn<QRectF>("expected");

        // Worked rows: eyes 100 pixels apart at y 150 give a 263 square in mode 0 and a 294.56
        // square in mode 2, 1.12 times larger; both are centred at (200, 200), between the eyes in
        // x and 50 below them, since 68.5 + 263 / 2 = 200.
        const QRectF r(100, 100, 200, 200);
        QTest::newRow("square around the eyes")
            << 0 << r << QPointF(150, 150) << QPointF(250, 150) << QRectF(68.5, 68.5, 263, 263);
        QTest::newRow("mesh factor") << 2 << r << QPointF(150, 150) << QPointF(250, 150)
                                     << QRectF(52.72, 52.72, 294.56, 294.56);
        // Each of these rows leaves the rectangle as it is: an eye outside it, eyes below or on
        // its horizontal centre line, or the left eye right of the right one.
        QTest::newRow("eye outside") << 0 << r << QPointF(50, 150) << QPointF(250, 150) << r;
        QTest::newRow("eyes low") << 0 << r << QPointF(150, 250) << QPointF(250, 250) << r;
        QTest::newRow("eyes on the centre line") << 0 << r << QPointF(150, 200) << QPointF(250, 150) << r;
        QTest::newRow("eyes swapped") << 0 << r << QPointF(250, 150) << QPointF(150, 150) << r;
        // With default (0, 0) eyes, outside each rectangle here, only clipping to the 1000 x 800
        // image remains: 900 + 200 is cut at 1000 to width 100, x -10 moves to 0 with width 190,
        // and 700 + 200 is cut at 800 to height 100.
        QTest::newRow("past the right edge")
            << 0 << QRectF(900, 100, 200, 200) << QPointF() << QPointF() << QRectF(900, 100, 100, 200);
        QTest::newRow("x = -10") << 0 << QRectF(-10, 100, 200, 200) << QPointF() << QPointF()
                                 << QRectF(0, 100, 190, 200);
        QTest::newRow("past the bottom")
            << 0 << QRectF(100, 700, 200, 200) << QPointF() << QPointF() << QRectF(100, 700, 200, 100);
        // The 263 square centred at (100, 70) would span x -31.5 to 231.5 and y -61.5 to 201.5;
        // clipping at the top-left corner leaves 231.5 x 201.5.
        QTest::newRow("square clamped at the top") << 0 << QRectF(0, 0, 200, 200) << QPointF(50, 20)
                                                   << QPointF(150, 20) << QRectF(0, 0, 231.5, 201.5);
    }

    void recalcFaceRect()
    {
        QFETCH(int, mode);
        QFETCH(QRectF, rect);
        QFETCH(QPointF, left);
        QFETCH(QPointF, right);
        QFETCH(QRectF, expected);
        BvxImage doc("/images/a.jpg");
        doc.setFaceMode(mode);
        // The rectangle is changed in place, with the full image size as the clipping bounds.
        doc.recalcFaceRectFromEyePos(&rect, left, right, kFull.width(), kFull.height());
        QVERIFY2(
            near(rect.x(), expected.x()) && near(rect.y(), expected.y()) &&
                near(rect.width(), expected.width()) && near(rect.height(), expected.height()),
            qPrintable(
                QString("%1 %2 %3 %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())));
    }

    void largestFDFace_data()
    {
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<int>("expectedX");
        // Faces sit at x = 100, 200, 300 in list order, so expectedX names the chosen face: 200 is
        // the 120-wide second one, and with equal widths the first, at 100, wins.
        QTest::newRow("largest") << QList<int>({50, 120, 80}) << 200;
        QTest::newRow("equal widths: the first") << QList<int>({120, 120}) << 100;
        // Faces of zero or negative width never count, which leaves no face at all.
        QTest::newRow("no positive width") << QList<int>({0, -5}) << -1;
    }

    void largestFDFace()
    {
        QFETCH(QList<int>, widths);
        QFETCH(int, expectedX);
        QList<BVX_FACE_FD> faces;
        for (int i = 0; i < widths.size(); ++i)
            faces << plainFD(100 * (i + 1), 100, widths[i], 100);
        FaceFixture fx(faces);
        const QRectF r = fx.doc->getLargestFDFaceRect();
        if (expectedX < 0) {
            QCOMPARE(r, QRectF(0, 0, 0, 0));
            QVERIFY(!fx.doc->doFaceCalc());
        } else {
            QCOMPARE(r.x(), double(expectedX));
            QCOMPARE(r.width(), 120.0);
            QVERIFY(fx.doc->doFaceCalc());
            // In mode 0 the primary face for an ordinary head crop is the largest detector face.
            QCOMPARE(fx.doc->getPrimaryFaceRect(props(4, 5, 3)), r);
            // Head-crop type 3 never has a face.
            QCOMPARE(fx.doc->getPrimaryFaceRect(props(4, 5, 3, 0, 0, 3)), QRectF(0, 0, 0, 0));
        }
        // Once the detector call fails the earlier rectangle is not reused: the answer falls back
        // to the empty rectangle.
        fx.fake.setResult("GetFaceListFD", -3);
        QCOMPARE(fx.doc->getLargestFDFaceRect(), QRectF(0, 0, 0, 0));
    }

    // The first face of the face list model.
    void faceListMode()
    {
        Fixture fx;
        fx.fake.faces = {face(4, 300, 200, 90, 90), face(2, 10, 20, 30, 30)};
        SFBFacesModel model(fx.doc.get());
        // Mode 1 needs the face list model: before setSFBFacesModel no face is found even though
        // the fake has two.
        fx.doc->setFaceMode(1);
        QVERIFY(!fx.doc->doFaceCalc());
        fx.doc->setSFBFacesModel(&model);
        QVERIFY(fx.doc->doFaceCalc());
        // The expected rectangle is the fake's second entry, the one whose first argument is 2.
        QCOMPARE(fx.doc->getPrimaryFaceRect(props(4, 5, 3)), QRectF(10, 20, 30, 30));
    }

    void fitHeadCrop_data()
    {
        QTest::addColumn<QHeadCropProperties>("in");
        QTest::addColumn<bool>("face");
        QTest::addColumn<double>("headSize");
        QTest::addColumn<double>("offX");
        QTest::addColumn<double>("offY");

        // The face is 100 x 100 at (400, 300) in a 1000 x 800 image.
        QTest::newRow("fits") << props(4, 5, 3) << true << 3.0 << 0.0 << 0.0;
        // In these rows the crop is headSize face heights tall and widthRatio:heightRatio as wide,
        // centred on the face centre (450, 350) and moved by offX and offY percent of its own
        // width and height; here 10 x 100 exceeds 800, so headSize drops to 8 and the 640 x 800
        // crop is centred in the image, (400 - 350) / 800 = 6.25 percent.
        QTest::newRow("taller than the image: exactly its height, centred")
            << props(4, 5, 10) << true << 8.0 << 0.0 << 6.25;
        // A 3:1 crop 500 high is 1500 wide; cut to 1000 wide it is 333.33 high, headSize 10 / 3,
        // and centring moves it (500 - 450) / 1000 = 5 percent right.
        QTest::newRow("wider than the image: exactly its width, centred")
            << props(3, 1, 5) << true << 10.0 / 3 << 5.0 << 0.0;
        // The 240 x 300 crop would move 300 pixels up; it stops with its top at 0, 200 pixels up,
        // which is -200 / 3 percent of 300.
        QTest::newRow("above the top") << props(4, 5, 3, 0, -100) << true << 3.0 << 0.0 << -200.0 / 3;
        // Moved 480 pixels right its right edge would pass 1000; it stops at 1000 - 570 = 430
        // pixels, 430 / 2.4 percent of 240.
        QTest::newRow("past the right edge") << props(4, 5, 3, 200, 0) << true << 3.0 << 430.0 / 2.4 << 0.0;
        // A zero ratio or head size, a type 3 crop or no face leaves all three values untouched.
        QTest::newRow("width ratio 0") << props(0, 5, 3, 7, 8) << true << 3.0 << 7.0 << 8.0;
        QTest::newRow("height ratio 0") << props(4, 0, 3, 7, 8) << true << 3.0 << 7.0 << 8.0;
        QTest::newRow("head size 0") << props(4, 5, 0, 7, 8) << true << 0.0 << 7.0 << 8.0;
        QTest::newRow("type 3 has no face") << props(4, 5, 10, 7, 8, 3) << true << 10.0 << 7.0 << 8.0;
        QTest::newRow("no face") << props(4, 5, 10, 7, 8) << false << 10.0 << 7.0 << 8.0;
    }

    void fitHeadCrop()
    {
        QFETCH(QHeadCropProperties, in);
        QFETCH(bool, face);
        QFETCH(double, headSize);
        QFETCH(double, offX);
        QFETCH(double, offY);
        // Each row gets its own fixture, with the 100 x 100 face at (400, 300) or with no face.
        FaceFixture fx(face ? QList<BVX_FACE_FD>({plainFD(400, 300, 100, 100)}) : QList<BVX_FACE_FD>());
        QHeadCropProperties p = in;
        fx.doc->fitHeadCropProperties(&p);
        QVERIFY2(near(p.headSize, headSize) && near(p.offX, offX) && near(p.offY, offY),
                 qPrintable(describe(p)));
        // Fitting writes only headSize and the offsets; the ratio and the head-top gap pass
        // through.
        QCOMPARE(p.widthRatio, in.widthRatio);
        QCOMPARE(p.targetHeadTopGap, in.targetHeadTopGap);
    }

    // Before the sizes are known (-1 x -1) nothing is fitted.
    void fitWithoutImageSize()
    {
        Fixture fx;
        fx.doc->setFaceMode(0);
        fx.fake.facesFD.push_back(plainFD(400, 300, 100, 100));
        QHeadCropProperties p = props(4, 5, 10, 7, 8);
        fx.doc->fitHeadCropProperties(&p);
        QCOMPARE(p.headSize, 10.0);
        QCOMPARE(p.offX, 7.0);
        QHeadCropProperties q = props(4, 5, 10, 7, 8);
        // Turning a crop rectangle into head-crop values needs the sizes as well, and so does the
        // default region, which comes back as a null rectangle.
        fx.doc->updateHeadCropPropertiesForCropRect(&q, QRectF(0.3, 0.25, 0.24, 0.375));
        QCOMPARE(q.headSize, 10.0);
        QCOMPARE(fx.doc->getDefaultRegion(q), QRectF());
    }

    void cropRectToHeadCrop_data()
    {
        QTest::addColumn<QHeadCropProperties>("in");
        QTest::addColumn<BVX_FACE_FD>("fd");
        QTest::addColumn<QRectF>("cropRect");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<double>("headSize");
        QTest::addColumn<double>("offX");
        QTest::addColumn<double>("offY");

        const BVX_FACE_FD f = plainFD(400, 300, 100, 100);
        const QRectF crop(0.3, 0.25, 0.24, 0.375);
        // The crop (0.3, 0.25, 0.24, 0.375) is 240 x 300 pixels at (300, 200): 300 / 100 face
        // height gives headSize 3, its centre x 420 lies 30 pixels left of the face, -12.5 percent
        // of 240, and its centre y 350 matches the face.
        QTest::newRow("crop around the face") << props(4, 5, 1) << f << crop << true << 3.0 << -12.5 << 0.0;
        // A 1000-pixel-high crop is fitted to headSize 8 and centred in y as in fitHeadCrop; the
        // 30-pixel offset in x is kept, now -30 / 640 percent of the wider crop.
        QTest::newRow("crop too tall is fitted")
            << props(4, 5, 1) << f << QRectF(0.3, 0, 0.24, 1.25) << true << 8.0 << -4.6875 << 6.25;
        // Zero ratios and a crop of no height leave the input as it is, with targetHeadTopGap
        // still at its default 0.
        QTest::newRow("width ratio 0") << props(0, 5, 1, 7, 8) << f << crop << false << 1.0 << 7.0 << 8.0;
        QTest::newRow("height ratio 0") << props(4, 0, 1, 7, 8) << f << crop << false << 1.0 << 7.0 << 8.0;
        QTest::newRow("crop of no height")
            << props(4, 5, 1, 7, 8) << f << QRectF(0.3, 0.25, 0.24, 0) << false << 1.0 << 7.0 << 8.0;
        // Eyes 1 pixel apart half a pixel below the image: a face square 0.315 pixels high remains.
        const BVX_FACE_FD sliver = faceFD(400, 700, 100, 250, 440, 795, 441, 795, 10, 11);
        QTest::newRow("face height below 1")
            << props(4, 5, 1, 7, 8) << sliver << crop << false << 1.0 << 7.0 << 8.0;
    }

    void cropRectToHeadCrop()
    {
        QFETCH(QHeadCropProperties, in);
        QFETCH(BVX_FACE_FD, fd);
        QFETCH(QRectF, cropRect);
        QFETCH(bool, changed);
        QFETCH(double, headSize);
        QFETCH(double, offX);
        QFETCH(double, offY);
        FaceFixture fx({fd});
        QHeadCropProperties p = in;
        fx.doc->updateHeadCropPropertiesForCropRect(&p, cropRect);
        QVERIFY2(near(p.headSize, headSize) && near(p.offX, offX) && near(p.offY, offY),
                 qPrintable(describe(p)));
        // No row may leave an infinite or NaN value behind, including the face only a fraction of
        // a pixel high.
        QVERIFY(std::isfinite(p.headSize) && std::isfinite(p.offX) && std::isfinite(p.offY));
        // The face modes without the mesh keep the top head gap at -1, which the target takes.
        QCOMPARE(p.targetHeadTopGap, changed ? -1.0 : 0.0);
    }

    void defaultRegion_data()
    {
        QTest::addColumn<int>("wr");
        QTest::addColumn<int>("hr");
        QTest::addColumn<QRectF>("expected");
        // In the 1000 x 800 image a 4:5 region is the full 800 high and 640 wide, 0.64, centred at
        // 0.18; 5:1 is the full width and 200 high, 0.25, centred at 0.375; 5:4 fills the image.
        QTest::newRow("portrait in landscape") << 4 << 5 << QRectF(0.18, 0, 0.64, 1);
        QTest::newRow("wide") << 5 << 1 << QRectF(0, 0.375, 1, 0.25);
        QTest::newRow("same aspect") << 5 << 4 << QRectF(0, 0, 1, 1);
        // Zero or negative ratios give a null rectangle.
        QTest::newRow("width ratio 0") << 0 << 4 << QRectF();
        QTest::newRow("negative height ratio") << 4 << -5 << QRectF();
    }

    void defaultRegion()
    {
        QFETCH(int, wr);
        QFETCH(int, hr);
        QFETCH(QRectF, expected);
        BvxImage doc("/images/a.jpg");
        doc.setImageSizes(kFull, kPreview);
        const QRectF r = doc.getDefaultRegion(props(wr, hr, 3));
        QVERIFY2(near(r.x(), expected.x()) && near(r.y(), expected.y()) &&
                     near(r.width(), expected.width()) && near(r.height(), expected.height()),
                 qPrintable(QString("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        // This document has no platform and so no face; its head-crop rectangle is then the whole
        // unit square in every row.
        QCOMPARE(doc.getHeadCropRect(props(wr, hr, 3), true), QRectF(0, 0, 1, 1));
    }

    void setHeadCropSettings_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("headSize");
        // In mode 0 the 100-high face makes a headSize of 10 too tall for the 800-pixel image, so
        // it is fitted to 8; mode 2 never gives a face rectangle and leaves 10.
        QTest::newRow("face found: fitted") << 0 << 8.0;
        QTest::newRow("face mesh: taken as given") << 2 << 10.0;
    }

    void setHeadCropSettings()
    {
        QFETCH(int, mode);
        QFETCH(double, headSize);
        FaceFixture fx({plainFD(400, 300, 100, 100)});
        fx.doc->setFaceMode(mode);
        CropSettings before;
        before.cropRect = QRectF(0.1, 0.1, 0.5, 0.5);
        before.flipX = true;
        before.rotation = 90;
        fx.doc->setCropSettings(before);
        // Counted after setCropSettings so that only the head-crop change is measured, which must
        // be a single undo step.
        const int steps = fx.doc->undoStack()->count();
        fx.doc->setHeadCropSettings(props(4, 5, 10));
        const CropSettings crop = fx.doc->cropSettings();
        // Head-crop mode takes the whole image as its crop rectangle and drops the flip and
        // rotation set before.
        QVERIFY(crop.useAHC);
        QCOMPARE(crop.cropRect, QRectF(0, 0, 1, 1));
        QVERIFY(!crop.flipX);
        QCOMPARE(crop.rotation, 0.0);
        QCOMPARE(crop.headCropProperties.headSize, headSize);
        QCOMPARE(fx.doc->undoStack()->count(), steps + 1);
    }

    // The face mesh runs once, on the platform's preview pixels, and goes to the platform; it
    // never gives the document a face rectangle.
    void faceMeshRunsOnce()
    {
        MeshScript mesh;
        // Two well-formed faces around a 30-float one: the malformed face is dropped, so the
        // platform gets 2 faces and its second is the 2.5 face.
        mesh.faces = {meshFace(1.5f), std::vector<float>(30, 2.0f), meshFace(2.5f)};
        Fixture fx;
        QImage preview(40, 30, QImage::Format_RGB888);
        preview.fill(QColor(10, 20, 30));
        fx.fake.setImage(true, false, preview, true, true, 8);
        fx.doc->setImageSizes(kFull, kPreview);

        // The mesh gives no face rectangle, so the calculation still reports no face.
        QVERIFY(!fx.doc->doFaceCalc());
        QCOMPARE(mesh.runs, 1);
        QCOMPARE(mesh.width, 40);
        QCOMPARE(mesh.height, 30);
        // The runner gets the platform buffer as it is, four bytes per pixel plus 8 per row, with
        // alpha and blue-first order flagged, as firstPixel's reversed (30, 20, 10) confirms.
        QCOMPARE(mesh.stride, 40 * 4 + 8);
        QCOMPARE(mesh.alpha, 1);
        QCOMPARE(mesh.bgr, 1);
        QCOMPARE(mesh.firstPixel, qRgb(30, 20, 10));
        QCOMPARE(fx.fake.facemeshFaces, 2);
        QCOMPARE(int(fx.fake.facemesh.size()), 2 * 1434);
        QCOMPARE(fx.fake.facemesh[1434], 2.5f);
        QCOMPARE(fx.wrapper.topHeadGap(), 0.0f);
        QCOMPARE(fx.doc->topHeadGap(), 0.0f);
        int count = 0, perFace = 0;
        // getFacemesh hands out the stored landmarks: 2 faces of 478 landmarks, starting with the
        // first face's values.
        const float *landmarks = fx.doc->getFacemesh(&count, &perFace);
        QCOMPARE(count, 2);
        QCOMPARE(perFace, 478);
        QVERIFY(landmarks);
        QCOMPARE(landmarks[0], 1.5f);

        // Kept: later calculations and head crops do not run it again, and find no face.
        QHeadCropProperties p = props(4, 5, 10, 7, 8);
        // With the mesh in place fitting still has no face to work with, so headSize stays 10; the
        // default region needs only the image sizes and comes out as in defaultRegion.
        fx.doc->fitHeadCropProperties(&p);
        QCOMPARE(p.headSize, 10.0);
        QCOMPARE(fx.doc->getPrimaryFaceRect(p), QRectF(0, 0, 0, 0));
        QVERIFY(!fx.doc->doFaceCalc());
        QCOMPARE(mesh.runs, 1);
        QVERIFY(near(fx.doc->getDefaultRegion(p).width(), 0.64));

        // A new platform receives the computed mesh.
        vortest::FakePlatform other;
        other.setImage(true, false, preview);
        QBVXPlatform otherWrapper(&other, true);
        // Switching platforms hands the stored mesh to the new one without another run.
        fx.doc->setPlatform(&otherWrapper);
        QCOMPARE(other.facemeshFaces, 2);
        QCOMPARE(mesh.runs, 1);

        // After a reset the next calculation runs the mesh again; a failing runner leaves no mesh
        // and tells the platform of zero faces.
        fx.doc->resetFacemeshDetection();
        QCOMPARE(fx.doc->getFacemesh(&count, &perFace), nullptr);
        QCOMPARE(count, 0);
        mesh.result = false;
        QVERIFY(!fx.doc->doFaceCalc());
        QCOMPARE(mesh.runs, 2);
        QCOMPARE(other.facemeshFaces, 0);
        QCOMPARE(fx.doc->getFacemesh(&count, &perFace), nullptr);
    }

    // Without the platform's buffer the mesh runs on the document's original preview as RGB.
    void faceMeshOnDocumentPreview()
    {
        MeshScript mesh;
        Fixture fx;
        QImage preview(20, 10, QImage::Format_ARGB32);
        preview.fill(QColor(200, 100, 50));
        fx.fake.setImage(true, false, preview);
        fx.doc->setImages(BvxImage::OriginalLowRes);
        // setImages has already copied the preview into the document; nulling the platform buffer
        // afterwards makes the runner fall back to that copy as 3-byte RGB: stride 20 x 3 = 60,
        // alpha 0, bgr 0.
        fx.fake.transfer(true, false).data[0] = nullptr;
        QVERIFY(!fx.doc->doFaceCalc());
        QCOMPARE(mesh.runs, 1);
        QCOMPARE(mesh.width, 20);
        QCOMPARE(mesh.stride, 60);
        QCOMPARE(mesh.alpha, 0);
        QCOMPARE(mesh.bgr, 0);
        QCOMPARE(mesh.firstPixel, qRgb(200, 100, 50));

        // No pixels at all: the mesh does not run, the platform still hears of it.
        Fixture empty;
        // With neither a platform buffer nor a document image the runner is skipped, yet the
        // platform's face count is reset from 5 to 0.
        empty.fake.transfer(true, false).data[0] = nullptr;
        empty.fake.facemeshFaces = 5;
        QVERIFY(!empty.doc->doFaceCalc());
        QCOMPARE(mesh.runs, 1);
        QCOMPARE(empty.fake.facemeshFaces, 0);
        QCOMPARE(empty.wrapper.topHeadGap(), 0.0f);
    }
};

VOR_TEST_MAIN(TestDocumentFaces)
#include "tst_documentfaces.moc"
