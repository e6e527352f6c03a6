/*
 * Checks the editor's crop pipeline through CropSettings, TransformModel and ImageModel. Crop
 * values are written to XML and read back, compared, turned into the engine's BVXCropSettings, and
 * applied to an image model that places the crop in pixels. The helpers in the anonymous namespace
 * wrap a QXmlStreamWriter or QXmlStreamReader around a string, so each test works on plain text.
 * TransformModel tests cover how a flip swaps axes under quarter turns and how rotation angles
 * wrap. ImageModel tests set both the low- and the full-resolution size before a crop is placed,
 * and count the change signals that each setter emits.
 */
#include "vortest.h"

#include <QLocale>
#include <QSignalSpy>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "editor/document/cropsettings.h"
#include "editor/document/imagemodel.h"
#include "editor/document/transformmodel.h"

// Registering both types lets QTest data columns and QFETCH carry them by value.
Q_DECLARE_METATYPE(CropSettings)
Q_DECLARE_METATYPE(BVXCropSettings)

namespace {

// Serialises one crop into a string with no document header, so the result can be compared as text
// and fed straight back to fromXml.
QString toXml(const CropSettings &c)
{
    QString out;
    QXmlStreamWriter w(&out);
    c.toXml(w);
    return out;
}

CropSettings fromXml(const QString &xml)
{
    // readNextStartElement moves the reader from the document start onto the outer crop element
    // before CropSettings::fromXml runs. A reader left elsewhere only logs a warning, and the
    // parsed value is still returned.
    QXmlStreamReader r(xml);
    r.readNextStartElement();
    CropSettings c = CropSettings::fromXml(r);
    // The reader is left on the element's end tag.
    if (!(r.isEndElement() && r.name() == QLatin1String("crop")))
        qWarning("reader not on the crop end tag");
    return c;
}

// Builds a crop with automatic head crop turned on, because the equality rows show that head-crop
// fields only count when useAHC is set.
CropSettings headCrop(double headSize, int w, int h)
{
    CropSettings c;
    c.useAHC = true;
    c.headCropProperties.headSize = headSize;
    c.headCropProperties.widthRatio = w;
    c.headCropProperties.heightRatio = h;
    return c;
}

} // namespace

class TestCropSettings : public QObject
{
    Q_OBJECT

private slots:
    // The second row sets every field to a non-default value. Its height is far above one, so the
    // text form shows six significant digits: 1234567 is written as 1.23457e+06.
    void xmlRoundTrip_data()
    {
        QTest::addColumn<CropSettings>("crop");
        QTest::addColumn<QString>("cropRectText");
        QTest::newRow("default") << CropSettings() << "0|0|1|1";
        CropSettings c;
        c.flipX = true;
        c.rotation = 270;
        c.angle45 = -12.125;
        c.cropRect = QRectF(0.1, 0.375, 0.5, 1234567);
        c.useAHC = true;
        // The brace list assigns the head-crop members in their declaration order.
        c.headCropProperties = {2.5, -10, 7.5, 16, 9, 0.2, 3, true, 4, 1.5, 2.0};
        QTest::newRow("every field") << c << "0.1|0.375|0.5|1.23457e+06";
    }
    void xmlRoundTrip()
    {
        QFETCH(CropSettings, crop);
        QFETCH(QString, cropRectText);
        // Numbers are written and read the same whatever the user's locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString xml = toXml(crop);
        QLocale::setDefault(QLocale::c());
        QVERIFY2(xml.contains("<cropRect>" + cropRectText + "</cropRect>"), qPrintable(xml));
        const CropSettings back = fromXml(xml);
        // Only the every-field row has a height above one. Its text 1.23457e+06 reads back as
        // 1234570, so the expected value is rounded the same way before the full comparison.
        if (crop.cropRect.height() > 1) {
            // Six significant digits: the large height comes back rounded.
            QCOMPARE(back.cropRect.height(), 1234570.0);
            crop.cropRect.setHeight(1234570.0);
        }
        QVERIFY(back == crop);
        // uiAR, cropIsSet and uiCustomArH are compared one by one because operator== ignores at
        // least the first two (see the equality rows), yet the XML must still carry them.
        QCOMPARE(back.headCropProperties.uiAR, crop.headCropProperties.uiAR);
        QCOMPARE(back.headCropProperties.cropIsSet, crop.headCropProperties.cropIsSet);
        QCOMPARE(back.headCropProperties.uiCustomArH, crop.headCropProperties.uiCustomArH);
        // Writing the read-back value must give identical XML, so a second round trip loses
        // nothing and reorders nothing.
        QCOMPARE(toXml(back), xml);
    }

    // Pins the exact element order and the default values: head size 3, ratio 4:5, uiAR 12 and
    // custom ratio 1:1. Reordering the writes in toXml breaks this test even if reading still
    // works.
    void xmlOrder()
    {
        const QString xml = toXml(CropSettings());
        QCOMPARE(
            xml,
            QString("<crop><flipX>false</flipX><flipY>false</flipY><rotation>0</rotation><angle45>0</angle45>"
                    "<cropRect>0|0|1|1</cropRect><useAHC>false</useAHC><head_crop_properties>"
                    "<headSize>3</headSize><offX>0</offX><offY>0</offY><widthRatio>4</widthRatio>"
                    "<heightRatio>5</heightRatio><targetHeadTopGap>0</targetHeadTopGap>"
                    "<cropIsSet>false</cropIsSet><uiAR>12</uiAR><uiCustomArW>1</uiCustomArW>"
                    "<uiCustomArH>1</uiCustomArH><type>0</type></head_crop_properties></crop>"));
    }

    void xmlReader_data()
    {
        // Each row wraps its children in a crop element and lists the fields expected after
        // reading. The defaults are no flip, rotation 0, full unit rectangle, ratio 4:5 and head
        // size 3.
        QTest::addColumn<QString>("children");
        QTest::addColumn<bool>("flipX");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<QRectF>("cropRect");
        QTest::addColumn<int>("widthRatio");
        QTest::addColumn<int>("heightRatio");
        QTest::addColumn<double>("headSize");
        const QRectF full(0, 0, 1, 1);
        // Only the lower-case word true sets a flag; True and 1 both read as false.
        QTest::newRow("True is false") << "<flipX>True</flipX>" << false << 0.0 << full << 4 << 5 << 3.0;
        QTest::newRow("1 is false") << "<flipX>1</flipX>" << false << 0.0 << full << 4 << 5 << 3.0;
        QTest::newRow("true") << "<flipX>true</flipX>" << true << 0.0 << full << 4 << 5 << 3.0;
        // A cropRect with three parts gives an empty rectangle, not the default full one.
        QTest::newRow("three parts") << "<cropRect>0.1|0.2|0.3</cropRect>" << false << 0.0
                                     << QRectF(0, 0, 0, 0) << 4 << 5 << 3.0;
        QTest::newRow("missing cropRect")
            << "<rotation>90</rotation>" << false << 90.0 << full << 4 << 5 << 3.0;
        // The rotation inside the unknown element x is skipped along with that element, so only
        // the later rotation 7 counts.
        QTest::newRow("unknown skipped")
            << "<x><rotation>5</rotation></x><rotation>7</rotation>" << false << 7.0 << full << 4 << 5 << 3.0;
        // Text that is not a number reads as 0. NaN and infinity instead leave the field at its
        // default.
        QTest::newRow("junk number reads 0")
            << "<rotation>abc</rotation>" << false << 0.0 << full << 4 << 5 << 3.0;
        QTest::newRow("nan keeps default") << "<rotation>nan</rotation><cropRect>0|nan|1|1</cropRect>"
                                           << false << 0.0 << full << 4 << 5 << 3.0;
        QTest::newRow("inf keeps default")
            << "<rotation>inf</rotation>" << false << 0.0 << full << 4 << 5 << 3.0;
        // Ratios that are zero or negative, and a NaN head size, keep the defaults 4, 5 and 3.
        QTest::newRow("ratio 0 keeps default")
            << "<head_crop_properties><widthRatio>0</widthRatio><heightRatio>-2</heightRatio>"
               "<headSize>nan</headSize></head_crop_properties>"
            << false << 0.0 << full << 4 << 5 << 3.0;
        QTest::newRow("ratio and size read")
            << "<head_crop_properties><widthRatio>16</widthRatio><heightRatio>9"
               "</heightRatio><headSize>2</headSize></head_crop_properties>"
            << false << 0.0 << full << 16 << 9 << 2.0;
    }
    void xmlReader()
    {
        QFETCH(QString, children);
        const CropSettings c = fromXml("<crop>" + children + "</crop>");
        QTEST(c.flipX, "flipX");
        QTEST(c.rotation, "rotation");
        QTEST(c.cropRect, "cropRect");
        QTEST(c.headCropProperties.widthRatio, "widthRatio");
        QTEST(c.headCropProperties.heightRatio, "heightRatio");
        QTEST(c.headCropProperties.headSize, "headSize");
    }

    // Head-crop fields only matter when useAHC is on. Ratios are compared as proportions, so 4:5
    // equals 8:10 but not 5:4. A zero side only equals the same zero side.
    void equality_data()
    {
        QTest::addColumn<CropSettings>("a");
        QTest::addColumn<CropSettings>("b");
        QTest::addColumn<bool>("equal");
        CropSettings base;
        CropSettings other = base;
        other.headCropProperties.headSize = 2;
        QTest::newRow("head size ignored without AHC") << base << other << true;
        QTest::newRow("head size counts with AHC") << headCrop(3, 4, 5) << headCrop(2, 4, 5) << false;
        QTest::newRow("4:5 equals 8:10") << headCrop(3, 4, 5) << headCrop(3, 8, 10) << true;
        QTest::newRow("4:5 differs from 5:4") << headCrop(3, 4, 5) << headCrop(3, 5, 4) << false;
        QTest::newRow("zero height equals itself") << headCrop(3, 4, 0) << headCrop(3, 4, 0) << true;
        QTest::newRow("zero height vs zero width") << headCrop(3, 0, 5) << headCrop(3, 4, 0) << false;
        QTest::newRow("zero height vs 4:5") << headCrop(3, 4, 0) << headCrop(3, 4, 5) << false;
        other = base;
        other.headCropProperties.uiAR = 3;
        other.headCropProperties.cropIsSet = true;
        QTest::newRow("uiAR and cropIsSet never count") << base << other << true;
        QTest::newRow("AHC on vs off") << headCrop(3, 4, 5) << [] {
            CropSettings c = headCrop(3, 4, 5);
            c.useAHC = false;
            return c;
        }() << false;
        other = base;
        // The tolerance is relative to the values: 90 and 90 + 1e-11 are equal, but 0 and 1e-13
        // are not.
        other.rotation = 1e-13;
        QTest::newRow("0 vs 1e-13") << base << other << false;
        other = base;
        other.rotation = 90;
        CropSettings near = base;
        near.rotation = 90 + 1e-11;
        QTest::newRow("fuzzy 90") << other << near << true;
        CropSettings nan;
        // NaN counts as equal to itself here, unlike the built-in double comparison.
        nan.rotation = qQNaN();
        QTest::newRow("NaN equals itself") << nan << nan << true;
        QTest::newRow("NaN vs 0") << nan << base << false;
    }
    void equality()
    {
        QFETCH(CropSettings, a);
        QFETCH(CropSettings, b);
        QFETCH(bool, equal);
        // Each row is checked both ways round, with != as the exact negation, and each value must
        // equal itself, including the NaN one.
        QCOMPARE(a == b, equal);
        QCOMPARE(b == a, equal);
        QCOMPARE(a != b, !equal);
        QVERIFY(a == a);
        QVERIFY(b == b);
    }

    // cropRect is in normalised image coordinates, and the engine gets a centre and size clipped
    // to the unit square. At rotation 90, the rectangle 0,0,0.5,1 comes out centred at 0.5,0.75
    // with width and height swapped. 0.5,0.5,1,1 clips to 0.5 by 0.5 centred at 0.75. A rectangle
    // wholly outside gives zero size and a zero centre.
    void engineCrop_data()
    {
        QTest::addColumn<CropSettings>("crop");
        QTest::addColumn<QPointF>("centre");
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("default") << CropSettings() << QPointF(0.5, 0.5) << QSizeF(1, 1);
        CropSettings c;
        c.rotation = 90;
        c.cropRect = QRectF(0, 0, 0.5, 1);
        QTest::newRow("rotation 90") << c << QPointF(0.5, 0.75) << QSizeF(1, 0.5);
        c = CropSettings();
        c.cropRect = QRectF(0.5, 0.5, 1, 1);
        QTest::newRow("partly outside") << c << QPointF(0.75, 0.75) << QSizeF(0.5, 0.5);
        c.cropRect = QRectF(2, 2, 0.5, 0.5);
        QTest::newRow("wholly outside") << c << QPointF(0, 0) << QSizeF(0, 0);
    }
    void engineCrop()
    {
        QFETCH(CropSettings, crop);
        QFETCH(QPointF, centre);
        QFETCH(QSizeF, size);
        const BVXCropSettings s = crop.toBVXSettings();
        QCOMPARE(s.bFlipX, crop.flipX);
        QCOMPARE(s.crop_alpha, float(crop.rotation));
        QVERIFY(qAbs(s.crop_center_x - centre.x()) < 1e-6);
        QVERIFY(qAbs(s.crop_center_y - centre.y()) < 1e-6);
        QVERIFY(qAbs(s.crop_w - size.width()) < 1e-6);
        QVERIFY(qAbs(s.crop_h - size.height()) < 1e-6);
        // None of these rows sets angle45, so the engine's fine angle stays 0.
        QCOMPARE(s.angle45, 0.0f);
    }

    void flipsUnderRotation_data()
    {
        // Of the rotations tried, only 90 and 179 make a horizontal flip be recorded as a vertical
        // one, and the other way round. 0, 180, 270 and -90 keep each flip as asked.
        QTest::addColumn<float>("rotation");
        QTest::addColumn<bool>("hSetsV");
        QTest::newRow("0") << 0.0f << false;
        QTest::newRow("90") << 90.0f << true;
        QTest::newRow("179") << 179.0f << true;
        QTest::newRow("180") << 180.0f << false;
        QTest::newRow("-90") << -90.0f << false;
        QTest::newRow("270") << 270.0f << false;
    }
    void flipsUnderRotation()
    {
        QFETCH(float, rotation);
        QFETCH(bool, hSetsV);
        TransformModel m;
        m.rotate(rotation);
        m.flipH();
        QCOMPARE(m.isFlipV(), hSetsV);
        QCOMPARE(m.isFlipH(), !hSetsV);
        TransformModel n;
        n.rotate(rotation);
        n.flipV();
        QCOMPARE(n.isFlipH(), hSetsV);
        QCOMPARE(n.isFlipV(), !hSetsV);
    }

    // Rotation accumulates and wraps. Four quarter turns give 90, 180, 270 and back to 0. A
    // negative angle is kept as is, and -90 plus -300 gives -390, which is reported as -30.
    void rotationWrap()
    {
        TransformModel m;
        QList<float> seen;
        for (int i = 0; i < 4; ++i) {
            m.rotate(90);
            seen << m.rotationAngle();
        }
        QCOMPARE(seen, (QList<float>{90, 180, 270, 0}));
        TransformModel n;
        n.rotate(-90);
        QCOMPARE(n.rotationAngle(), -90.0f);
        n.rotate(-300);
        QCOMPARE(n.rotationAngle(), -30.0f);
    }

    void transformOrder()
    {
        // Flipped first, then rotated: (1, 0) mirrors to (-1, 0), which a quarter turn takes to (0, -1).
        CropSettings c;
        c.flipX = true;
        c.rotation = 90;
        c.angle45 = 10;
        // Built from the crop, the model takes flip, quarter turn and fine angle.
        // getRotationMatrix(true) combines 90 and 10 into a single 100 degree rotation.
        const TransformModel m(c);
        QVERIFY(m.isFlipH());
        QCOMPARE(m.rotationAngle45(), 10.0f);
        const QPointF p = m.getTransformation(false).map(QPointF(1, 0));
        QVERIFY(qAbs(p.x()) < 1e-9 && qAbs(p.y() + 1) < 1e-9);
        QCOMPARE(m.getRotationMatrix(true), QTransform().rotate(100));
        // The engine settings keep the flip on X only, the quarter turn as crop_alpha, and the
        // default full crop centred at 0.5.
        const BVXCropSettings s = m.getBVXCropSettings();
        QVERIFY(s.bFlipX && !s.bFlipY);
        QCOMPARE(s.crop_alpha, 90.0f);
        QCOMPARE(s.crop_w, 1.0f);
        QCOMPARE(s.crop_center_x, 0.5f);
    }

    void imageModelPlacement_data()
    {
        // With low resolution 400 by 300 and full resolution 4000 by 3000, an empty crop at 90
        // degrees selects the whole rotated image, 3000 by 4000. Half the width at 90 gives 1500
        // by 4000. A fine angle of 0.000005 is treated as no rotation, so the centred half crop
        // maps straight to 1000,750,2000,1500.
        QTest::addColumn<double>("rotation");
        QTest::addColumn<double>("angle45");
        QTest::addColumn<QRectF>("cropRect");
        QTest::addColumn<QRectF>("full");
        QTest::addColumn<QRectF>("low");
        QTest::newRow("no crop at 90")
            << 90.0 << 0.0 << QRectF(0, 0, 0, 0) << QRectF(0, 0, 3000, 4000) << QRectF(0, 0, 300, 400);
        QTest::newRow("half at 90") << 90.0 << 0.0 << QRectF(0, 0, 0.5, 1) << QRectF(0, 0, 1500, 4000)
                                    << QRectF(0, 0, 150, 400);
        QTest::newRow("tiny fine rotation ignored")
            << 0.0 << 0.000005 << QRectF(0.25, 0.25, 0.5, 0.5) << QRectF(1000, 750, 2000, 1500)
            << QRectF(100, 75, 200, 150);
    }
    void imageModelPlacement()
    {
        QFETCH(double, rotation);
        QFETCH(double, angle45);
        QFETCH(QRectF, cropRect);
        ImageModel model;
        // The first size is the low-resolution one and the second the full one; the expected
        // rectangles differ by a factor of ten.
        model.setSize(QSize(400, 300), QSize(4000, 3000));
        CropSettings c;
        c.rotation = rotation;
        c.angle45 = angle45;
        c.cropRect = cropRect;
        model.applyCrop(c);
        QTEST(model.cropRectFullRes(), "full");
        QTEST(model.cropRectLowRes(), "low");
    }

    void imageModelFineRotation()
    {
        // A 10 degree fine rotation moves the crop centre by the rotated image's bounding box.
        ImageModel model;
        model.setSize(QSize(400, 300), QSize(4000, 3000));
        CropSettings c;
        c.angle45 = 10;
        c.cropRect = QRectF(0.25, 0.25, 0.5, 0.5);
        model.applyCrop(c);
        // The crop is centred in the image, so its expected centre is -bounds.x(), -bounds.y():
        // half the rotated bounding box, measured from the box's top-left. Its size stays a half
        // of the unrotated 4000 by 3000.
        const QRectF bounds = QTransform().rotate(10).mapRect(QRectF(-2000, -1500, 4000, 3000));
        const QRectF r = model.cropRectFullRes();
        QVERIFY(qAbs(r.center().x() - (2000 - bounds.x() - 2000)) < 1e-6);
        QVERIFY(qAbs(r.center().y() - (1500 - bounds.y() - 1500)) < 1e-6);
        QCOMPARE(r.size(), QSizeF(2000, 1500));
        // The view transform puts the rotated full image at the origin.
        const QRectF view = model.viewTransform().mapRect(QRectF(0, 0, 4000, 3000));
        QVERIFY(qAbs(view.x()) < 1e-6 && qAbs(view.y()) < 1e-6);
    }

    void imageModelSignals()
    {
        // Counts requestCropChange and requestTransformChange after each call. A new size emits
        // one of each. The same size again and an unchanged identity transform emit nothing.
        // setCrop emits again for the same rectangle. A new transform emits both. applyCrop emits
        // one transform change and two crop changes.
        ImageModel model;
        QSignalSpy crop(&model, &ImageModel::requestCropChange);
        QSignalSpy transform(&model, &ImageModel::requestTransformChange);
        // The full-resolution size -1,-1 is invalid, so only the low-resolution size is known.
        model.setSize(QSize(400, 300), QSize(-1, -1));
        QCOMPARE(transform.count(), 1);
        QCOMPARE(crop.count(), 1);
        model.setCrop(QRectF(0, 0, 0.5, 0.5));
        QCOMPARE(crop.count(), 2);
        // Only one valid size: nothing is placed.
        QCOMPARE(model.cropRectLowRes(), QRectF(0, 0, 0, 0));
        model.setSize(QSize(400, 300), QSize(-1, -1));
        model.setTransform(QTransform());
        QCOMPARE(transform.count(), 1);
        QCOMPARE(crop.count(), 2);
        model.setCrop(QRectF(0, 0, 0.5, 0.5));
        QCOMPARE(crop.count(), 3);
        model.setTransform(QTransform().rotate(90));
        QCOMPARE(transform.count(), 2);
        QCOMPARE(crop.count(), 4);
        CropSettings c;
        model.applyCrop(c);
        QCOMPARE(transform.count(), 3);
        QCOMPARE(crop.count(), 6);
    }
};

// The class is declared in this .cpp with Q_OBJECT, so its moc output is included here.
VOR_TEST_MAIN(TestCropSettings)
#include "tst_cropsettings.moc"
