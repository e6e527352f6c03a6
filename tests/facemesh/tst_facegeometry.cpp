/*
 * Tests face geometry helpers: expanding a normalised face box, turning a box into a pixel square
 * or crop inside the image, Rotate45 and its refusals, scaleImage8 refusals and a large reduction,
 * face records built from landmarks, and the blend-shape call. Expected values are either tables
 * that can be traced by hand or Qt's own image transforms, compared within tolerances. Landmarks
 * come from placing named landmark sets on a simple synthetic face. FakeAIEngine records the input
 * of every run, so the checks can inspect what detectBlendShape passed to it.
 */
#include "fakeaiengine.h"
#include "vortest.h"

#include "platform/facemesh/bvxfacemesh.h"
#include "platform/facemesh/imagescale.h"

#include <QImage>
#include <QTransform>

#include <cmath>
#include <cstdlib>

using namespace facemeshtest;

// Registering the two types lets them serve as QTest data columns.
Q_DECLARE_METATYPE(BVXFaceBox)
Q_DECLARE_METATYPE(FaceMeshPixelRect)

namespace {

// Sets only the position and size. The other fields keep their defaults.
BVXFaceBox box(float x, float y, float w, float h)
{
    BVXFaceBox b;
    b.x = x;
    b.y = y;
    b.width = w;
    b.height = h;
    return b;
}

// Centre of the bright pixels of an image (index + 0.5), relative to the image centre.
QPointF brightCentre(const QImage &image)
{
    // Each pixel is weighted by its red channel, so the centroid follows a white mark on black.
    // The +0.5 places each pixel at its centre, and subtracting half the size makes images of
    // different sizes comparable.
    double sx = 0.0, sy = 0.0, sw = 0.0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double w = qRed(image.pixel(x, y));
            sx += w * (x + 0.5);
            sy += w * (y + 0.5);
            sw += w;
        }
    return QPointF(sx / sw - image.width() / 2.0, sy / sw - image.height() / 2.0);
}

using Landmarks = BVXFaceMesh::Landmarks;

// Places the points of a landmark set: the first at (x0, y0), the second at (x1, y1), the others
// between them.
template <std::size_t N>
void place(Landmarks &l, const std::array<int, N> &set, float x0, float y0, float x1, float y1)
{
    // Index 0 gets the first point, index 1 the second, and every other index the midpoint. The
    // set's bounding box is therefore exactly the two points: (0.2, 0.1) and (0.8, 0.9) put all
    // other points at (0.5, 0.5).
    for (std::size_t i = 0; i < N; ++i) {
        NormalizedLandmark &p = l[std::size_t(set[i])];
        p.x = i == 0 ? x0 : i == 1 ? x1 : (x0 + x1) / 2;
        p.y = i == 0 ? y0 : i == 1 ? y1 : (y0 + y1) / 2;
    }
}

template <std::size_t N> void placeAll(Landmarks &l, const std::array<int, N> &set, float x, float y)
{
    // Puts every point of the set on one spot, as used for the irises.
    place(l, set, x, y, x, y);
}

// A face: oval 0.2..0.8 x 0.1..0.9, lips 0.4..0.6 x 0.7..0.75, eye boxes of 0.1 x 0.05 at the given
// origins, irises at the given points.
Landmarks faceLandmarks(float eyeAx, float eyeAy, float eyeBx, float eyeBy, QPointF irisA, QPointF irisB)
{
    // Every landmark starts at (0.5, 0.5), and only the named sets are moved from there.
    Landmarks l(std::size_t(facemesh::kLandmarkCount), NormalizedLandmark{0.5f, 0.5f, 0.0f});
    place(l, facemesh::kOval, 0.2f, 0.1f, 0.8f, 0.9f);
    place(l, facemesh::kLips, 0.4f, 0.7f, 0.6f, 0.75f);
    // Each eye spans 0.1 by 0.05 from its origin, which is 100 x 40 pixels in a 1000 x 800 image.
    place(l, facemesh::kEyeA, eyeAx, eyeAy, eyeAx + 0.1f, eyeAy + 0.05f);
    place(l, facemesh::kEyeB, eyeBx, eyeBy, eyeBx + 0.1f, eyeBy + 0.05f);
    placeAll(l, facemesh::kIrisA, float(irisA.x()), float(irisA.y()));
    placeAll(l, facemesh::kIrisB, float(irisB.x()), float(irisB.y()));
    return l;
}

std::vector<float> blendValues(int count = facemesh::kBlendValueCount)
{
    std::vector<float> v;
    // Values 0, 1/52, 2/52 and so on, so each blend value differs. count lets callers build too
    // short a list.
    for (int i = 0; i < count; ++i)
        v.push_back(float(i) / 52.0f);
    return v;
}

} // namespace

class TestFaceGeometry : public QObject
{
    Q_OBJECT
private slots:
    void expandRectStaysInside_data()
    {
        QTest::addColumn<BVXFaceBox>("in");
        QTest::addColumn<BVXFaceBox>("expected");
        // Doubling keeps the centre: 0.4..0.6 becomes 0.3..0.7.
        QTest::newRow("centre") << box(0.4f, 0.4f, 0.2f, 0.2f) << box(0.3f, 0.3f, 0.4f, 0.4f);
        // The expected rows match this rule: first clamp the doubled box's origin into 0..1, then
        // limit the size to what remains. Here x goes from -0.05 to 0 and keeps width 0.2. The
        // right-edge row instead keeps x at 0.85 and cuts its width to 0.15. Beyond the edge, x
        // clamps to 1 with width 0.
        QTest::newRow("left and top edge") << box(0.0f, 0.05f, 0.1f, 0.1f) << box(0.0f, 0.0f, 0.2f, 0.2f);
        QTest::newRow("right and bottom edge")
            << box(0.9f, 0.85f, 0.1f, 0.1f) << box(0.85f, 0.8f, 0.15f, 0.2f);
        QTest::newRow("larger than the image") << box(0.1f, 0.2f, 0.8f, 0.7f) << box(0.0f, 0.0f, 1.0f, 1.0f);
        QTest::newRow("beyond the edge") << box(1.2f, 0.5f, 0.1f, 0.1f) << box(1.0f, 0.45f, 0.0f, 0.2f);
    }
    void expandRectStaysInside()
    {
        QFETCH(BVXFaceBox, in);
        QFETCH(BVXFaceBox, expected);
        // Score and angle are set on the input, and a different angle on the output. The checks
        // show that the score is copied while the output's angle is left as it was.
        in.score = 77;
        in.angle = 12.0f;
        BVXFaceBox out;
        out.angle = 7.0f;
        expandRect(&out, in, 2.0f);
        QVERIFY(std::fabs(out.x - expected.x) < 1e-6f && std::fabs(out.y - expected.y) < 1e-6f);
        QVERIFY(std::fabs(out.width - expected.width) < 1e-6f &&
                std::fabs(out.height - expected.height) < 1e-6f);
        QVERIFY(out.x >= 0.0f && out.y >= 0.0f && out.x + out.width <= 1.0f && out.y + out.height <= 1.0f);
        QCOMPARE(out.score, 77);
        QCOMPARE(out.angle, 7.0f);
        // The same box as input and output must give the same result.
        expandRect(&in, in, 2.0f); // in place
        QVERIFY(std::fabs(in.x - expected.x) < 1e-6f && std::fabs(in.width - expected.width) < 1e-6f);
    }

    void cropsStayInsideTheImage_data()
    {
        QTest::addColumn<bool>("square");
        QTest::addColumn<BVXFaceBox>("in");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<FaceMeshPixelRect>("expected");
        // A square takes the smaller pixel side of the box and keeps its centre: 0.25..0.75 of 400
        // gives 100..300.
        QTest::newRow("square") << true << box(0.25f, 0.25f, 0.5f, 0.5f) << 400 << 400
                                << FaceMeshPixelRect{100, 100, 200, 200};
        // The full box in 800 x 400 is 800 x 400 pixels. The square side is 400, centred at x 400,
        // so it starts at 200.
        QTest::newRow("square of a wide box")
            << true << box(0.0f, 0.0f, 1.0f, 1.0f) << 800 << 400 << FaceMeshPixelRect{200, 0, 400, 400};
        // The 40-pixel square would span 80..120, so it is shifted back inside to 60..100 rather
        // than cut.
        QTest::newRow("square past the far edge")
            << true << box(0.8f, 0.8f, 0.4f, 0.4f) << 100 << 100 << FaceMeshPixelRect{60, 60, 40, 40};
        // Spanning -20..10 and -10..20, the 30-pixel square is shifted to start at 0.
        QTest::newRow("square before the near edge")
            << true << box(-0.2f, -0.1f, 0.3f, 0.3f) << 100 << 100 << FaceMeshPixelRect{0, 0, 30, 30};
        // The smaller side is 0.1 pixel, which gives an empty rectangle.
        QTest::newRow("square below a pixel")
            << true << box(0.5f, 0.5f, 0.001f, 0.5f) << 100 << 100 << FaceMeshPixelRect{};
        // A crop converts each side on its own: 0.1 of 1000 is 100, and 0.5 of 500 is 250.
        QTest::newRow("crop") << false << box(0.1f, 0.2f, 0.5f, 0.5f) << 1000 << 500
                              << FaceMeshPixelRect{100, 100, 500, 250};
        // A crop is cut at the edge instead of shifted. x 75 with width 50 is cut to 25. y 87.5
        // becomes 87, leaving 13 rows.
        QTest::newRow("crop past the far edge")
            << false << box(0.75f, 0.875f, 0.5f, 0.5f) << 100 << 100 << FaceMeshPixelRect{75, 87, 25, 13};
        // -50..10 is cut to 0..10.
        QTest::newRow("crop before the near edge")
            << false << box(-0.5f, 0.0f, 0.6f, 1.0f) << 100 << 100 << FaceMeshPixelRect{0, 0, 10, 100};
        QTest::newRow("crop below a pixel")
            << false << box(0.5f, 0.5f, 0.0f, 0.5f) << 100 << 100 << FaceMeshPixelRect{};
    }
    void cropsStayInsideTheImage()
    {
        QFETCH(bool, square);
        QFETCH(BVXFaceBox, in);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(FaceMeshPixelRect, expected);
        const FaceMeshPixelRect r =
            square ? facemesh::meshSquare(in, width, height) : facemesh::cropRect(in, width, height);
        QCOMPARE(r.x, expected.x);
        QCOMPARE(r.y, expected.y);
        QCOMPARE(r.width, expected.width);
        QCOMPARE(r.height, expected.height);
    }

    void rotate45Sizes_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<float>("degrees");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("outWidth"); // 0: refused
        QTest::addColumn<int>("outHeight");
        // The checked sizes match w·|cos| + h·|sin| rounded, plus one. At 0° that is 100 + 1 =
        // 101, and at 45° 106.07 gives 107.
        QTest::newRow("0") << 100 << 50 << 0.0f << 1 << 101 << 51;
        QTest::newRow("45") << 100 << 50 << 45.0f << 1 << 107 << 107;
        // At -30°, 100 · 0.866 + 50 · 0.5 = 111.6 gives 113, and 50 · 0.5 + 100 · ... in short,
        // 93.3 gives 94 for the height.
        QTest::newRow("-30 RGBA") << 100 << 50 << -30.0f << 2 << 113 << 94;
        QTest::newRow("45 BGRA") << 100 << 50 << 45.0f << 5 << 107 << 107;
        // Turns of 90° and 120° swap the roles of width and height, as the sizes show.
        QTest::newRow("90") << 100 << 50 << 90.0f << 1 << 51 << 101;
        QTest::newRow("120") << 100 << 50 << 120.0f << 1 << 94 << 113;
        QTest::newRow("one pixel") << 1 << 1 << 30.0f << 1 << 2 << 2;
        QTest::newRow("no width") << 0 << 10 << 10.0f << 1 << 0 << 0;
        QTest::newRow("no height") << 10 << 0 << 10.0f << 1 << 0 << 0;
        // 180°, the 6-byte format, a zero size and NaN are all refused.
        QTest::newRow("180") << 100 << 50 << 180.0f << 1 << 0 << 0;
        QTest::newRow("16-bit") << 100 << 50 << 10.0f << 3 << 0 << 0;
        QTest::newRow("not a number") << 100 << 50 << std::nanf("") << 1 << 0 << 0;
    }
    void rotate45Sizes()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(float, degrees);
        QFETCH(int, format);
        QFETCH(int, outWidth);
        QFETCH(int, outHeight);
        // Bytes per pixel by format code, as the test assumes them: 4 for codes 2 and 5, 6 for
        // code 3, and otherwise 3.
        const int bpp = format == 2 || format == 5 ? 4 : format == 3 ? 6 : 3;
        // max(1, ...) keeps the buffer non-empty for the zero-sized rows.
        std::vector<unsigned char> pixels(std::size_t(std::max(1, width * bpp * height)), 200);
        const BVXIMAGE source{width, height, width * bpp, format, pixels.data()};
        BVXIMAGE out{0, 0, 0, 0, nullptr};
        const unsigned char background[4] = {10, 20, 30, 40};
        const bool ok = Rotate45(&source, &out, degrees, background);
        QCOMPARE(ok, outWidth > 0);
        if (!ok)
            return;
        QCOMPARE(out.width, outWidth);
        QCOMPARE(out.height, outHeight);
        QCOMPARE(out.stride, outWidth * bpp);
        QCOMPARE(out.format, format);
        const auto *corner = static_cast<const unsigned char *>(out.data);
        // For turns more than 1° away from a multiple of 90°, the top-left corner lies outside the
        // turned picture and must hold the background colour. The one-pixel image is excluded.
        if (width > 1 && std::fmod(std::fabs(degrees), 90.0f) > 1.0f)
            QVERIFY(std::equal(corner, corner + bpp, background));
        // Rotate45 hands over its output buffer, which the test releases with std::free.
        std::free(out.data);
    }

    void rotate45RefusesAShortStride()
    {
        std::vector<unsigned char> pixels(300, 0);
        // A stride of 29 is below 10 pixels x 3 bytes. The call is refused and leaves no buffer
        // behind.
        const BVXIMAGE source{10, 10, 29, 1, pixels.data()};
        BVXIMAGE out{0, 0, 0, 0, nullptr};
        QVERIFY(!Rotate45(&source, &out, 20.0f, nullptr));
        QVERIFY(!out.data);
    }

    void rotate45TurnsLikeQTransform_data()
    {
        QTest::addColumn<float>("degrees");
        for (float d : {10.0f, 30.0f, -45.0f, 90.0f, 120.0f, -8.5f})
            QTest::newRow(qPrintable(QString::number(double(d)))) << d;
    }
    void rotate45TurnsLikeQTransform()
    {
        QFETCH(float, degrees);
        // A white 3 x 3 mark in the upper right of a black 60 x 40 picture.
        QImage source(60, 40, QImage::Format_RGB888);
        source.fill(Qt::black);
        for (int y = 8; y < 11; ++y)
            for (int x = 44; x < 47; ++x)
                source.setPixel(x, y, qRgb(255, 255, 255));
        // The QImage bits are wrapped without copying. Format code 1 is used as 3-byte RGB,
        // matching Format_RGB888.
        const BVXIMAGE in{source.width(), source.height(), source.bytesPerLine(), 1,
                          const_cast<uchar *>(source.constBits())};
        BVXIMAGE out{0, 0, 0, 0, nullptr};
        QVERIFY(Rotate45(&in, &out, degrees, nullptr));
        // copy() detaches the image from out.data before that buffer is freed.
        const QImage turned = QImage(static_cast<const uchar *>(out.data), out.width, out.height, out.stride,
                                     QImage::Format_RGB888)
                                  .copy();
        std::free(out.data);
        const QImage expected =
            source.transformed(QTransform().rotate(qreal(degrees)), Qt::SmoothTransformation);
        const QPointF got = brightCentre(turned);
        const QPointF want = brightCentre(expected);
        QVERIFY2(std::fabs(got.x() - want.x()) < 1.5 && std::fabs(got.y() - want.y()) < 1.5,
                 qPrintable(QStringLiteral("(%1, %2) against (%3, %4)")
                                .arg(got.x())
                                .arg(got.y())
                                .arg(want.x())
                                .arg(want.y())));
        // The mark keeps its brightness (no loss through the shears).
        double sum = 0.0;
        for (int y = 0; y < turned.height(); ++y)
            for (int x = 0; x < turned.width(); ++x)
                sum += qRed(turned.pixel(x, y));
        // Nine white pixels sum to 2295 in red, and the turned image must keep that total within
        // 5%.
        QVERIFY2(std::fabs(sum - 9 * 255) < 9 * 255 * 0.05, qPrintable(QString::number(sum)));
    }

    void scaleRefusesUnusableBuffers_data()
    {
        QTest::addColumn<bool>("source");
        QTest::addColumn<bool>("target");
        QTest::addColumn<int>("sourceWidth");
        QTest::addColumn<int>("sourceStride");
        QTest::addColumn<int>("targetHeight");
        QTest::addColumn<int>("targetStride");
        // A source width of 8 at 3 bytes per pixel needs a 24-byte stride, and the 4-pixel target
        // needs 12 bytes. The rows with 23 and 11 are one byte short.
        QTest::newRow("no source") << false << true << 8 << 24 << 4 << 12;
        QTest::newRow("no target") << true << false << 8 << 24 << 4 << 12;
        QTest::newRow("no width") << true << true << 0 << 24 << 4 << 12;
        QTest::newRow("negative height") << true << true << 8 << 24 << -4 << 12;
        QTest::newRow("short source row") << true << true << 8 << 23 << 4 << 12;
        QTest::newRow("short target row") << true << true << 8 << 24 << 4 << 11;
    }
    void scaleRefusesUnusableBuffers()
    {
        QFETCH(bool, source);
        QFETCH(bool, target);
        QFETCH(int, sourceWidth);
        QFETCH(int, sourceStride);
        QFETCH(int, targetHeight);
        QFETCH(int, targetStride);
        std::vector<unsigned char> in(24 * 8, 50), out(64, 7);
        QVERIFY(!scaleImage8(source ? in.data() : nullptr, sourceWidth, 8, sourceStride,
                             target ? out.data() : nullptr, 4, targetHeight, targetStride, false));
        // A refusal must leave the target untouched, still filled with 7.
        QVERIFY(std::all_of(out.begin(), out.end(), [](unsigned char v) { return v == 7; }));
    }

    void largeReductionsMatchTheSmoothFilter()
    {
        // A reduction by about 23 (box means first) against Qt's smooth filter alone.
        QImage source(3001, 2003, QImage::Format_RGB888);
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x)
                source.setPixel(x, y, qRgb(x * 255 / 3000, y * 255 / 2002, ((x / 97 + y / 89) % 2) * 255));
        // 3001 / 128 is about 23.4, and 2003 / 85 about 23.6.
        const int tw = 128, th = 85;
        QImage got(tw, th, QImage::Format_RGB888);
        // Prefilling with white makes any pixel that is never written show up as a large
        // difference.
        got.fill(Qt::white);
        QVERIFY(scaleImage8(source.constBits(), source.width(), source.height(), source.bytesPerLine(),
                            got.bits(), tw, th, got.bytesPerLine(), false));
        const QImage want = source.scaled(tw, th, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_RGB888);
        double total = 0.0;
        int worst = 0;
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) {
                const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                worst = std::max(worst, d);
                total += d;
            }
        // The mean channel difference must stay below 4, and no channel may be off by 32 or more.
        QVERIFY2(total / (tw * th) < 4.0 && worst < 32,
                 qPrintable(QStringLiteral("%1 %2").arg(total / (tw * th)).arg(worst)));
    }

    void faceRecordGoldenValues_data()
    {
        QTest::addColumn<float>("eyeAx");
        QTest::addColumn<float>("eyeAy");
        QTest::addColumn<float>("eyeBx");
        QTest::addColumn<float>("eyeBy");
        QTest::addColumn<QPointF>("irisA");
        QTest::addColumn<QPointF>("irisB");
        QTest::addColumn<QVector<int>>("expected");
        // Oval, eye A, eye B, lips, eye points, roll, blend values, score, image size.
        const QVector<int> tail{18, 17, 19, 0, 0, 85, 0, 0, 0, 0, 1000, 800, 0, 0, 0};
        // Landmarks are converted to pixels of 1000 x 800. The oval gives (200, 80, 600, 640) and
        // the irises give eye points (650, 256) and (350, 264). The roll values in these rows
        // match the angle from point B to point A with the fraction dropped: (300, -8) is about
        // -1.5°, recorded as -1.
        QTest::newRow("iris centres")
            << 0.6f << 0.3f << 0.3f << 0.3f << QPointF(0.65, 0.32) << QPointF(0.35, 0.33)
            << (QVector<int>{200, 80,  600, 640, 600, 240, 100, 40,  300, 240, 100,
                             40,  400, 560, 200, 40,  650, 256, 350, 264, -1} +
                tail);
        // When iris A lies outside eye A, the expected eye points are both eye-box centres, (650,
        // 260) and (350, 260), and the roll becomes 0.
        QTest::newRow("iris outside its eye")
            << 0.6f << 0.3f << 0.3f << 0.3f << QPointF(0.9, 0.9) << QPointF(0.35, 0.33)
            << (QVector<int>{200, 80,  600, 640, 600, 240, 100, 40,  300, 240, 100,
                             40,  400, 560, 200, 40,  650, 260, 350, 260, 0} +
                tail);
        // Eye A now lies left of eye B, so B to A points left, (-300, -8), which gives about
        // -178.5°, recorded as -178.
        QTest::newRow("upside down") << 0.3f << 0.6f << 0.6f << 0.6f << QPointF(0.35, 0.62)
                                     << QPointF(0.65, 0.63)
                                     << (QVector<int>{200, 80,  600, 640, 300, 480, 100, 40,  600, 480, 100,
                                                      40,  400, 560, 200, 40,  350, 496, 650, 504, -178} +
                                         tail);
        // Both eyes share one place and one iris point, so there is no offset and the roll is 0.
        QTest::newRow("one eye point")
            << 0.45f << 0.3f << 0.45f << 0.3f << QPointF(0.5, 0.32) << QPointF(0.5, 0.32)
            << (QVector<int>{200, 80,  600, 640, 450, 240, 100, 40,  450, 240, 100,
                             40,  400, 560, 200, 40,  500, 256, 500, 256, 0} +
                tail);
    }
    void faceRecordGoldenValues()
    {
        QFETCH(float, eyeAx);
        QFETCH(float, eyeAy);
        QFETCH(float, eyeBx);
        QFETCH(float, eyeBy);
        QFETCH(QPointF, irisA);
        QFETCH(QPointF, irisB);
        QFETCH(QVector<int>, expected);
        // The table must hold exactly one record's worth of fields.
        QCOMPARE(expected.size(), facemesh::kRecordSize);
        BVXFaceMesh mesh;
        QVERIFY(mesh.fillFaceRectsFromLandmarks(
            1000, 800, faceLandmarks(eyeAx, eyeAy, eyeBx, eyeBy, irisA, irisB), blendValues()));
        QCOMPARE(int(mesh.faceRecords().size()), 1);
        const BVXFaceMesh::FaceRecord &r = mesh.faceRecords()[0];
        QCOMPARE(QVector<int>(r.begin(), r.end()), expected);
    }

    void faceRecordsOfOneFaceOnce()
    {
        BVXFaceMesh mesh;
        Landmarks l = faceLandmarks(0.6f, 0.3f, 0.3f, 0.3f, QPointF(0.65, 0.32), QPointF(0.35, 0.33));
        // Calls are refused and add no record when the blend values are missing, when only 51 are
        // given, or when only 100 landmarks are given.
        QVERIFY(!mesh.fillFaceRectsFromLandmarks(1000, 800, l, {}));
        QVERIFY(!mesh.fillFaceRectsFromLandmarks(1000, 800, l, blendValues(51)));
        QVERIFY(!mesh.fillFaceRectsFromLandmarks(1000, 800, Landmarks(100), blendValues()));
        QVERIFY(mesh.faceRecords().empty());
        QVERIFY(mesh.fillFaceRectsFromLandmarks(1000, 800, l, blendValues()));
        // The same face a second time is refused.
        QVERIFY(!mesh.fillFaceRectsFromLandmarks(1000, 800, l, blendValues()));
        // The same face half an oval to the right still overlaps by more than 0.3.
        for (NormalizedLandmark &p : l)
            p.x += 0.2f;
        QVERIFY(!mesh.fillFaceRectsFromLandmarks(1000, 800, l, blendValues()));
        for (NormalizedLandmark &p : l)
            p.x += 0.4f;
        // After a further shift of 0.4, the oval spans 0.8..1.4 and only touches the first face's
        // oval at 0.8, so a second record is added.
        QVERIFY(mesh.fillFaceRectsFromLandmarks(1000, 800, l, blendValues()));
        QCOMPARE(int(mesh.faceRecords().size()), 2);
    }

    void blendShapeTakesItsLandmarksInOrder()
    {
        Landmarks l(std::size_t(facemesh::kLandmarkCount));
        for (int i = 0; i < facemesh::kLandmarkCount; ++i)
            l[std::size_t(i)] = NormalizedLandmark{float(i), float(-i), 9.0f};
        // Input size 146 with mesh set makes a non-detector engine, whose run calls meshAnswer.
        FakeAIEngine engine(146, true);
        // Writes 0, 0.5, 1 and so on. The last value is 25.5, which is 51 · 0.5.
        engine.meshAnswer = [](const FakeAIEngine::Call &, float *out) {
            for (int i = 0; i < facemesh::kBlendValueCount; ++i)
                out[i] = float(i) * 0.5f;
        };
        // values already holds one entry, and the blend values must be appended after it.
        std::vector<float> values{-1.0f};
        QVERIFY(detectBlendShape(&engine, l, &values));
        QCOMPARE(int(values.size()), 1 + facemesh::kBlendValueCount);
        QCOMPARE(values.back(), 25.5f);
        const FakeAIEngine::Call &c = engine.calls.at(0);
        QCOMPARE(c.width, 146);
        // Height 0 makes the fake copy a fixed 292 floats instead of image rows, which is an x and
        // a y for each of 146 landmarks.
        QCOMPARE(c.height, 0);
        QCOMPARE(c.stride, 0);
        QCOMPARE(c.flagA + c.flagB + c.flagC, 0);
        std::vector<float> input(292);
        std::memcpy(input.data(), c.input.data(), input.size() * sizeof(float));
        for (std::size_t i = 0; i < facemesh::kBlendShapeInput.size(); ++i) {
            // Position i carries landmark kBlendShapeInput[i]: its x is that index and its y the
            // negated index.
            QCOMPARE(input[2 * i], float(facemesh::kBlendShapeInput[i]));
            QCOMPARE(input[2 * i + 1], -float(facemesh::kBlendShapeInput[i]));
        }
        // With an invalid engine the call fails, and values keeps its previous size.
        engine.valid = false;
        QVERIFY(!detectBlendShape(&engine, l, &values));
        QCOMPARE(int(values.size()), 1 + facemesh::kBlendValueCount);
    }
};

VOR_TEST_MAIN(TestFaceGeometry)
#include "tst_facegeometry.moc"
