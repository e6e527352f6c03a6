/*
 * Checks the default records of the standard and Vorelle editions, the empty and global default
 * records, and the raw defaults. It also checks the hue ramps built by rangefeather2ramp, GUID
 * text conversion, detector reset, pixel format codes and face rectangles computed from eye
 * positions. The hue centre tables are mutable globals that later defaults read, and one test
 * overwrites an entry. init therefore resets the environment and rewrites both tables before every
 * test.
 */
#include "vortest.h"

#include "environment/environment.h"
#include "params/bvxdefaults.h"
#include "params/bvxfunctions.h"

#include "paramstestutil.h"

using namespace paramstest;

// Defaults of both editions, the hue ramps, identifiers in text, detectors, pixel formats and
// face rectangles.
class TestDefaults : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        vortest::resetEnvironment();
        // Eight centres for the standard edition and six for Vorelle; std::copy writes exactly
        // that many entries into each global table.
        const int standard[] = {0, 20, 60, 120, 180, 240, 280, 320};
        const int vorelle[] = {0, 60, 120, 180, 240, 300};
        std::copy(std::begin(standard), std::end(standard), BVX::kHueRangeCenters);
        std::copy(std::begin(vorelle), std::end(vorelle), BVX::kVorelleHueRangeCenters);
    }

    void editionDefaults_data()
    {
        QTest::addColumn<bool>("vorelle");
        QTest::newRow("standard") << false;
        QTest::newRow("Vorelle") << true;
    }
    void editionDefaults()
    {
        QFETCH(bool, vorelle);
        // Setting this product id puts the environment into the Vorelle edition; otherwise the
        // reset leaves the standard one.
        if (vorelle)
            Environment::setProductId("Vorelle Photo 2");
        BVXParams p;
        // Filling with 0xcd first means any zero byte read below can only come from
        // initialisation.
        std::memset(static_cast<void *>(&p), 0xcd, sizeof p);
        BVX::initializeDefaultParams(&p);
        // Started from zero: padding included.
        QCOMPARE(reinterpret_cast<const unsigned char *>(&p)[2], 0);
        QCOMPARE(reinterpret_cast<const unsigned char *>(&p)[1185], 0);
        QVERIFY(p.ASSOn && p.exposureOn && p.contrastOn && p.sharpenOn && p.noiseRemovalOn && p.fbSmoothOn &&
                p.bFAE);
        QVERIFY(!p.tintOn && !p.TCCOn && !p.binLUT && !p.boutLUT && !p.bSelectiveColor && !p.bSkintoneAuto);
        QCOMPARE(p.iVersion, 6);
        QCOMPARE(p.redEyeOn, 1);
        QCOMPARE(p.iNoiseSensitivity, -1);
        QCOMPARE(p.iPortraitLightFeather, 25);
        QCOMPARE(stringFromGuid(p.guidBuiltinInlutFoliageBrown),
                 std::string("a5dc5b180d3e730407cdf780dd7e3a8c"));
        // Every group byte starts off in both editions.
        for (int g = int(BVXGroup::Tone); g <= int(BVXGroup::BlackWhite); ++g)
            QVERIFY(!groupByte(p, static_cast<BVXGroup>(g)));
        QCOMPARE(p.tintScale, vorelle ? 0.375f : 0.0f);
        QCOMPARE(p.contrast, vorelle ? 0.2f : 0.5f);
        QCOMPARE(p.contrastMode, vorelle ? 1 : 0);
        QCOMPARE(p.skinDepthBias, vorelle ? 5 : 2);
        QCOMPARE(p.fbEyeEnlarge, vorelle ? 5 : 50);
        QCOMPARE(p.iInLUTstrength, vorelle ? 50 : 100);
        QCOMPARE(p.colorBlush, vorelle ? 0xFF7D4040u : 0xFFFD7171u);
        QCOMPARE(p.iDynamicWB, vorelle ? 50 : 100);
        QCOMPARE(p.iSkintoneAutoStrength, vorelle ? 20 : 0);
        // Ramps: eight entries in the standard edition, six in the Vorelle edition.
        const BVXP_SELECTIVECOLOR first = p.selectiveColor[0];
        // With range and feather 15, the standard points sit at the centre minus 23 and 8 and plus
        // 7 and 22, wrapped into 0 to 359, so centre 0 gives 337, 352, 7, 22. Vorelle uses 30 and
        // 30, giving 315, 345, 15, 45.
        QCOMPARE(first.r, vorelle ? 315 : 337);
        QCOMPARE(first.a, vorelle ? 345 : 352);
        QCOMPARE(first.m, vorelle ? 15 : 7);
        QCOMPARE(first.p, vorelle ? 45 : 22);
        // selectiveColor2 uses the same ramp points as selectiveColor but holds S at -100.
        QCOMPARE(p.selectiveColor2[0].S, -100);
        QCOMPARE(p.selectiveColor2[0].p, first.p);
        QCOMPARE(p.selectiveColor[0].S, 0);
        // In Vorelle only six ramp entries are filled, so index 7 of the first table and index 6
        // of the second stay zero.
        QCOMPARE(p.selectiveColor[7].p == 0, vorelle);
        QCOMPARE(p.selectiveColor2[6].S == 0, vorelle);
    }

    // The Vorelle defaults use the Vorelle hue centres whatever edition is set.
    void vorelleDefaultsInEitherEdition()
    {
        Environment::setProductId("Vorelle Photo 2");
        BVXParams inVorelle;
        BVX::initializeDefaultParams(&inVorelle);
        vortest::resetEnvironment();
        QVERIFY(!Environment::isVorelle());
        BVXParams inStandard;
        BVX::initializeDefaultVorelleParams(&inStandard);
        // Byte-identical records show that the Vorelle initialiser does not depend on the current
        // edition.
        QVERIFY(std::memcmp(&inStandard, &inVorelle, sizeof inVorelle) == 0);
        const BVXP_SELECTIVECOLOR second = inStandard.selectiveColor[1];
        // Centre 60 with range and feather 30 gives 15, 45, 75, 105; the sixth centre, 300, gives
        // a last point of 345.
        QCOMPARE((QVector<int>{second.r, second.a, second.m, second.p}), (QVector<int>{15, 45, 75, 105}));
        QCOMPARE(inStandard.selectiveColor2[5].p, 345);
    }

    void emptyAndGlobalRecords()
    {
        BVXParams p;
        BVX::initializeEmptyParams(&p);
        BVXParams zero;
        std::memset(static_cast<void *>(&zero), 0, sizeof zero);
        zero.bvOpacity = 100;
        // An empty record is all zeros except bvOpacity, which is 100.
        QVERIFY(std::memcmp(&p, &zero, sizeof p) == 0);

        // The global records hold the standard defaults whatever edition is set at the time.
        Environment::setProductId("Vorelle Photo 2");
        // Runs while the Vorelle edition is set, yet DEFAULT_PARAMS is expected to match standard
        // defaults built after switching to a non-Vorelle product id.
        BVX::initDefaultRecords();
        Environment::setProductId("Brivex Quenta Tessarine v3");
        BVXParams standard;
        BVX::initializeDefaultParams(&standard);
        QVERIFY(std::memcmp(&BVX::DEFAULT_PARAMS, &standard, sizeof standard) == 0);
        QVERIFY(BVX::DEFAULT_RAW_PARAMS);
        QCOMPARE(BVX::DEFAULT_RAW_PARAMS->iWhiteBalanceTemperature, 6500);

        // defaultParams returns a new heap record that the caller deletes.
        BVXParams *fresh = BVX::defaultParams();
        QVERIFY(*fresh == standard);
        delete fresh;
    }

    void rawDefaults()
    {
        QSharedPointer<BVXRAWParams> raw(new BVXRAWParams());
        raw->params.strength = 42;
        // Overwrites the raw fields but must keep the embedded params, which is why strength is
        // preset to 42.
        BVX::initializeDefaultRawParams(raw);
        QVERIFY(!raw->bUseRawParams && raw->bRawOption && raw->bExposure && raw->bRawSwitchA &&
                raw->bRawSwitchC);
        QVERIFY(raw->bWhiteBalance && !raw->bRawOption2);
        QCOMPARE(raw->iRawValueB, 25);
        QCOMPARE(raw->dRawValueD, 0.25);
        QCOMPARE(raw->iRawValueF, 3);
        QCOMPARE(raw->iGammaMode, 1);
        QCOMPARE(raw->iWhiteBalanceTemperature, 6500);
        QCOMPARE(raw->params.strength, 42); // the embedded record is left alone
    }

    void ramps_data()
    {
        QTest::addColumn<bool>("vorelle");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("feather");
        QTest::addColumn<QVector<int>>("points");
        QTest::newRow("standard 0") << false << 0 << 15 << 15 << QVector<int>{337, 352, 7, 22};
        QTest::newRow("standard 3") << false << 3 << 15 << 15 << QVector<int>{97, 112, 127, 142};
        // Indexes past the end of the table clamp to the last entry, centre 320 here, and negative
        // ones clamp to entry 0.
        QTest::newRow("standard 9 uses 7") << false << 9 << 15 << 15 << QVector<int>{297, 312, 327, 342};
        QTest::newRow("Vorelle 0") << true << 0 << 30 << 30 << QVector<int>{315, 345, 15, 45};
        QTest::newRow("Vorelle 7 uses 5") << true << 7 << 30 << 30 << QVector<int>{255, 285, 315, 345};
        QTest::newRow("negative uses 0") << false << -3 << 15 << 15 << QVector<int>{337, 352, 7, 22};
    }
    void ramps()
    {
        QFETCH(bool, vorelle);
        QFETCH(int, index);
        QFETCH(int, range);
        QFETCH(int, feather);
        QFETCH(QVector<int>, points);
        if (vorelle)
            Environment::setProductId("Vorelle Photo");
        int r = -1, a = -1, m = -1, p = -1;
        BVX::rangefeather2ramp(&r, &a, &m, &p, index, range, feather);
        QCOMPARE((QVector<int>{r, a, m, p}), points);
    }

    void changedHueCentreFeedsLaterDefaults()
    {
        // init restores this entry before the next test. Here centre 90 moves the first ramp point
        // to 67.
        BVX::kHueRangeCenters[2] = 90;
        BVXParams p;
        BVX::initializeDefaultParams(&p);
        QCOMPARE(p.selectiveColor[2].r, 90 - 23);
    }

    // A valid input has exactly 32 hex digits at the start; the output is always lower case and
    // anything after the 32 digits is ignored. Every other input gives the all-zero GUID. The sign
    // and 0x rows keep a total length of 32, so only the prefix causes the rejection.
    void guidText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray zeros(32, '0');
        QTest::newRow("lower case") << QByteArray("7215dd55be396c262099798f7d37f084")
                                    << QByteArray("7215dd55be396c262099798f7d37f084");
        QTest::newRow("upper case") << QByteArray("A5DC5B180D3E730407CDF780DD7E3A8C")
                                    << QByteArray("a5dc5b180d3e730407cdf780dd7e3a8c");
        QTest::newRow("trailing text ignored") << QByteArray("a5dc5b180d3e730407cdf780dd7e3a8c.cube")
                                               << QByteArray("a5dc5b180d3e730407cdf780dd7e3a8c");
        QTest::newRow("empty") << QByteArray() << zeros;
        QTest::newRow("30 digits") << QByteArray("7215dd55be396c262099798f7d37f0") << zeros;
        QTest::newRow("31 digits") << QByteArray("7215dd55be396c262099798f7d37f08") << zeros;
        QTest::newRow("non-digit inside") << QByteArray("7215dd55be396c26209979xf7d37f084") << zeros;
        QTest::newRow("leading blank") << QByteArray(" 7215dd55be396c262099798f7d37f084") << zeros;
        QTest::newRow("sign") << QByteArray("+7215dd55be396c262099798f7d37f08") << zeros;
        QTest::newRow("0x prefix") << QByteArray("0x7215dd55be396c262099798f7d37f0") << zeros;
        QTest::newRow("separators") << QByteArray("7215dd55-be39-6c26-2099-798f7d37f084") << zeros;
    }
    void guidText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        const BVX_GUID g = guidFromString(text.toStdString());
        QCOMPARE(QByteArray::fromStdString(stringFromGuid(g)), expected);
        // Parsing the printed text gives back the same GUID, including the zero result of a
        // rejected input.
        QCOMPARE(guidFromString(stringFromGuid(g)), g);
    }

    void guidBytes()
    {
        const BVX_GUID g = guidFromString("7215dd55be396c262099798f7d37f084");
        // Bytes follow the text order: the first hex pair becomes byte 0 and the last becomes byte
        // 15.
        QCOMPARE(int(g.bytes[0]), 0x72);
        QCOMPARE(int(g.bytes[15]), 0x84);
        QCOMPARE(stringFromGuid(zeroGuid()), std::string(32, '0'));
        QVERIFY(zeroGuid() == BVX_GUID{});
        QVERIFY(g != zeroGuid());
    }

    void detectorReset()
    {
        // A fresh detector is all zero bytes and is owned by the caller, who deletes it.
        BVXDetector *d = BVX::defaultDetector();
        const QByteArray zero(int(sizeof(BVXDetector)), '\0');
        QVERIFY(std::memcmp(d, zero.constData(), sizeof(BVXDetector)) == 0);
        d->bDone = true;
        d->bAutoExposureDone = true;
        d->iAutoexposure = 40;
        d->rgbBG = 0x123456;
        d->CartoonDetectors[89] = 1.5f;
        d->CartoonVersion = 2;
        d->MonolithDetected = true;
        d->isDarkSkin = true;
        d->sceneLabel = 3;
        // The reset clears the detection results but keeps isDarkSkin and sceneLabel, and it turns
        // bDoBGDetection on.
        BVX::resetDetector(d, true);
        QVERIFY(d->isDarkSkin);
        QCOMPARE(d->sceneLabel, 3);
        QVERIFY(d->bDoBGDetection);
        QVERIFY(!d->bDone && !d->bAutoExposureDone && !d->MonolithDetected);
        QCOMPARE(d->iAutoexposure, 0);
        QCOMPARE(d->rgbBG, 0u);
        QCOMPARE(d->CartoonDetectors[89], 0.0f);
        QCOMPARE(d->CartoonVersion, 0);
        delete d;
    }

    // Alpha comes from bytesPerPixel, not stride: rows padded to 48 bytes at 3 bytes a pixel still
    // have no alpha. Each format code must also map back to the same three flags.
    void pixelFormats_data()
    {
        QTest::addColumn<int>("is16");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("stride");
        QTest::addColumn<int>("bytesPerPixel");
        QTest::addColumn<bool>("blueFirst");
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("alpha");
        QTest::newRow("8-bit RGB") << 0 << 10 << 30 << 3 << false << 1 << false;
        QTest::newRow("8-bit BGR") << 0 << 10 << 30 << 3 << true << 0 << false;
        QTest::newRow("8-bit RGB, rows padded past 4 bytes a pixel")
            << 0 << 10 << 48 << 3 << false << 1 << false;
        QTest::newRow("8-bit RGBA") << 0 << 10 << 40 << 4 << false << 2 << true;
        QTest::newRow("8-bit BGRA") << 0 << 10 << 40 << 4 << true << 5 << true;
        QTest::newRow("16-bit RGB") << 1 << 10 << 60 << 6 << false << 6 << false;
        QTest::newRow("16-bit BGR, padded rows") << 1 << 10 << 96 << 6 << true << 3 << false;
        QTest::newRow("16-bit RGBA") << 1 << 10 << 80 << 8 << false << 7 << true;
        QTest::newRow("16-bit BGRA") << 1 << 10 << 80 << 8 << true << 4 << true;
    }
    void pixelFormats()
    {
        QFETCH(int, is16);
        QFETCH(int, width);
        QFETCH(int, stride);
        QFETCH(int, bytesPerPixel);
        QFETCH(bool, blueFirst);
        QFETCH(int, format);
        QFETCH(bool, alpha);
        BrivexQuentaImageTransfer image = {is16, width, 4, stride, bytesPerPixel, nullptr};
        QCOMPARE(bvxHasAlpha(image), alpha);
        QCOMPARE(int(bvxPixelFormat(image, blueFirst)), format);
        BVXImageTransfer platformImage = {is16, width, 4, stride, bytesPerPixel, false, false, {}};
        QCOMPARE(bvxHasAlpha(platformImage), alpha);
        // Each output starts as the opposite of its expected value, so the checks prove that the
        // call writes every one of them.
        bool b16 = !is16, bgr = !blueFirst, hasAlpha = !alpha;
        QVERIFY(bvxPixelFormatProperties(format, &b16, &bgr, &hasAlpha));
        QCOMPARE(b16, is16 != 0);
        QCOMPARE(bgr, blueFirst);
        QCOMPARE(hasAlpha, alpha);
        QCOMPARE(int(bvxPixelFormat(b16, bgr, hasAlpha)), format);
    }

    void unknownPixelFormat()
    {
        bool a = true, b = true, c = true;
        QVERIFY(!bvxPixelFormatProperties(8, &a, &b, &c));
        QVERIFY(!bvxPixelFormatProperties(-1, &a, &b, &c));
        // Unknown codes return false and leave all three outputs untouched.
        QVERIFY(a && b && c);
    }

    void faceFromEyes_data()
    {
        QTest::addColumn<QVector<int>>("eyes");
        QTest::addColumn<QVector<int>>("rect"); // x, y, w, angle
        // The rows fit a square whose side is 2.2 times the eye distance, truncated, centred on
        // the eyes' midpoint. For example, 40 gives 88 at 76, and 50 gives 110. The angle is the
        // eye line's direction in whole degrees with y pointing down.
        QTest::newRow("level eyes") << QVector<int>{100, 100, 140, 100} << QVector<int>{76, 76, 88, 0};
        // Half-pixel offsets truncate toward zero after the double arithmetic, not before.
        QTest::newRow("odd distance") << QVector<int>{0, 0, 3, 0} << QVector<int>{-1, -1, 6, 0};
        QTest::newRow("3-4-5 down") << QVector<int>{0, 0, 30, 40} << QVector<int>{-60, -20, 110, 53};
        QTest::newRow("rising 45") << QVector<int>{0, 0, 10, -10} << QVector<int>{-5, -15, 31, -45};
        QTest::newRow("mirrored eyes") << QVector<int>{140, 100, 100, 100} << QVector<int>{76, 36, 88, -180};
        // Coincident eyes give a zero-size rectangle at that point with angle 0.
        QTest::newRow("same point") << QVector<int>{50, 60, 50, 60} << QVector<int>{50, 60, 0, 0};
    }
    void faceFromEyes()
    {
        QFETCH(QVector<int>, eyes);
        QFETCH(QVector<int>, rect);
        BVX_FACE face = {};
        face.eye1X = eyes[0];
        face.eye1Y = eyes[1];
        face.eye2X = eyes[2];
        face.eye2Y = eyes[3];
        setFaceRectFromEyes(&face);
        QCOMPARE((QVector<int>{face.x, face.y, face.w, face.angle}), rect);
        // The rectangle is always square.
        QCOMPARE(face.h, face.w);
    }
};

VOR_TEST_GUILESS_MAIN(TestDefaults)
#include "tst_defaults.moc"
