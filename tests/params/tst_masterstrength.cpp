/*
 * Checks the master-strength rules with table-driven Qt tests. paramMax supplies the per-parameter
 * slider maxima, uber blends a value toward the ends of its range, and uberWithOffset remaps the
 * slider around an offset. uberParams applies the whole rule to a record, followed by the
 * face-list dependence and the usage buckets. Every slot starts from a reset environment, and some
 * rows switch the product id to Vorelle, which changes which face fields the strength may touch.
 * Checks on untouched fields rely on the field table and byte comparison from paramstestutil.
 */
#include "vortest.h"

#include "environment/environment.h"
#include "params/bvxdefaults.h"
#include "params/bvxfunctions.h"
#include "params/masterstrength.h"

#include "paramstestutil.h"

using namespace paramstest;

// The master strength, slider maxima, face dependence and usage ranges.
class TestMasterStrength : public QObject
{
    Q_OBJECT
private slots:
    // Resetting before every slot keeps a product id set by a Vorelle row from leaking into later
    // rows and slots.
    void init() { vortest::resetEnvironment(); }

    void maxima_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<float>("max");
        QTest::newRow("iStrength") << "iStrength" << 150.0f;
        QTest::newRow("iTCC") << "iTCC" << 200.0f;
        QTest::newRow("fTintScale") << "fTintScale" << 1.5f;
        QTest::newRow("iNoiseSensitivity") << "iNoiseSensitivity" << 6.0f;
        QTest::newRow("fSkinToneScale") << "fSkinToneScale" << 1.0f;
        QTest::newRow("fContrast") << "fContrast" << 1.0f;
        QTest::newRow("shrp_scal_1") << "shrp_scal_1" << 2.0f;
        QTest::newRow("iBlackEnhance") << "iBlackEnhance" << 25.0f;
        QTest::newRow("iFinishPositiveContrast") << "iFinishPositiveContrast" << 200.0f;
        QTest::newRow("iLocalContrast") << "iLocalContrast" << 50.0f;
        QTest::newRow("iSkinDepth") << "iSkinDepth" << 200.0f;
        QTest::newRow("iFidelity") << "iFidelity" << 100.0f;
        // Lookup is by exact name, so the lower-case spelling does not find iStrength and gets 100
        // instead of 150.
        QTest::newRow("case matters") << "istrength" << 100.0f;
    }
    void maxima()
    {
        QFETCH(QString, name);
        QFETCH(float, max);
        // paramMax takes a C string, so the QString is converted to Latin-1 bytes that live until
        // the end of the full expression.
        QCOMPARE(paramMax(name.toLatin1().constData()), max);
    }

    void blend_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("strength");
        QTest::addColumn<float>("result");
        // Positive strength moves the value toward the maximum by that percentage of the remaining
        // distance, 50 + (100 - 50) * 50 / 100 = 75. Negative strength moves it toward the minimum
        // the same way, 50 - 50 * 50 / 100 = 25.
        QTest::newRow("50") << 50.0f << 50 << 75.0f;
        QTest::newRow("-50") << 50.0f << -50 << 25.0f;
        // Strengths beyond plus or minus 100 are clamped, so 300 lands exactly on the maximum and
        // -300 on the minimum.
        QTest::newRow("300 clamped") << 50.0f << 300 << 100.0f;
        QTest::newRow("-300 clamped") << 50.0f << -300 << 0.0f;
        // Zero leaves the value as given, and 100 reaches the maximum whatever the starting value.
        QTest::newRow("0") << 37.0f << 0 << 37.0f;
        QTest::newRow("100") << 37.0f << 100 << 100.0f;
    }
    void blend()
    {
        QFETCH(float, value);
        QFETCH(int, strength);
        QFETCH(float, result);
        QCOMPARE(uber(value, 0, 100, strength), result);
    }

    void offsets_data()
    {
        QTest::addColumn<int>("uber");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("result");
        // The rows describe a map that sends slider 0 to 0, slider 200 to 200 and the neutral
        // point 100 + offset to 100. With offset -50, slider 100 lies a third of the way from 50
        // to 200, giving 133.
        QTest::newRow("neutral") << 100 << 0 << 100;
        QTest::newRow("150") << 150 << 0 << 150;
        QTest::newRow("100, -50") << 100 << -50 << 133;
        QTest::newRow("50, -50") << 50 << -50 << 100;
        QTest::newRow("0, 30") << 0 << 30 << 0;
        QTest::newRow("0, -99") << 0 << -99 << 0;
        QTest::newRow("200, 30") << 200 << 30 << 200;
        QTest::newRow("130, 30") << 130 << 30 << 100;
        // An offset of 100 behaves as 99, so neutral sits at 199 and slider 100 maps to 100 * 100
        // / 199, truncated to 50.
        QTest::newRow("100, 100 uses 99") << 100 << 100 << 50;
        QTest::newRow("199, 99") << 199 << 99 << 100;
        QTest::newRow("200, 99") << 200 << 99 << 200;
        QTest::newRow("1, -99") << 1 << -99 << 100;
        QTest::newRow("0, -100 uses -99") << 0 << -100 << 0;
        QTest::newRow("200, -100 uses -99") << 200 << -100 << 200;
        // An offset of 250 is likewise limited to 99 and gives the same 50 as the row with 100.
        QTest::newRow("offset beyond the slider") << 100 << 250 << 50;
    }
    void offsets()
    {
        QFETCH(int, uber);
        QFETCH(int, offset);
        QFETCH(int, result);
        QCOMPARE(uberWithOffset(uber, offset), result);
    }

    // With strength equal to 100 + offset the slider sits at its neutral point, and uberParams
    // must hand back the record unchanged.
    void neutralKeepsTheRecord_data()
    {
        QTest::addColumn<bool>("vorelle");
        QTest::addColumn<int>("offset");
        QTest::newRow("standard") << false << 0;
        QTest::newRow("Vorelle") << true << 0;
        QTest::newRow("offset 99 at its neutral point") << false << 99; // 199 maps to 100
    }
    void neutralKeepsTheRecord()
    {
        QFETCH(bool, vorelle);
        QFETCH(int, offset);
        if (vorelle)
            Environment::setProductId("Vorelle Photo 2");
        UberSettings settings;
        BVX::initializeDefaultParams(&settings.base);
        settings.base.bGroupTone = true;
        settings.base.tintScale = 0.37f; // a value that does not survive * 100 / 100 in floats
        // This is the neutral slider position for the offset, which uberWithOffset maps to 100.
        settings.strength = 100 + offset;
        settings.offset = offset;
        BVXParams out;
        uberParams(&out, settings);
        // Both the raw bytes and operator== must agree with the base record.
        QVERIFY(std::memcmp(&out, &settings.base, sizeof out) == 0);
        QVERIFY(out == settings.base);
    }

    // Strength 0 and 200 drive every field the rule names to the bottom or top of its range, for
    // the standard product and for Vorelle.
    void extremes_data()
    {
        QTest::addColumn<bool>("vorelle");
        QTest::addColumn<int>("strength");
        QTest::newRow("standard 0") << false << 0;
        QTest::newRow("standard 200") << false << 200;
        QTest::newRow("Vorelle 0") << true << 0;
        QTest::newRow("Vorelle 200") << true << 200;
    }
    void extremes()
    {
        QFETCH(bool, vorelle);
        QFETCH(int, strength);
        if (vorelle)
            Environment::setProductId("Vorelle Photo 2");
        UberSettings settings;
        BVX::initializeDefaultParams(&settings.base);
        // With the Tone group on, ASSOn comes out false below; offsetsAndAutomaticStrength shows
        // it true with the group off.
        settings.base.bGroupTone = true;
        settings.base.TCC = 20;
        settings.base.noiseStrength = 4;
        settings.base.noiseDetail = 1;
        settings.base.iFinishPositiveContrast = 60;
        // Sky starts at a product-dependent value, yet at both extremes it must still reach 0 or
        // 100.
        settings.base.iBuiltinInLutSky = vorelle ? 30 : 50;
        settings.strength = strength;
        const BVXParams base = settings.base;
        BVXParams out;
        uberParams(&out, settings);
        const bool high = strength == 200;
        QVERIFY(!out.ASSOn);
        // The top values match the maxima table: 150 for strength, 200 for TCC, 1.5 for tint
        // scale, 25 for black enhance and so on.
        QCOMPARE(out.strength, high ? 150 : 0);
        QCOMPARE(out.TCC, high ? 200 : 0);
        QCOMPARE(out.tintScale, high ? 1.5f : 0.0f);
        QCOMPARE(out.contrast, high ? 1.0f : 0.0f);
        QCOMPARE(out.shrp_scal_1, high ? 2.0f : 0.0f);
        QCOMPARE(out.skinToneScale, high ? 1.0f : 0.0f);
        // Noise strength spans -30 to 30, while noise detail runs the other way, reaching -5 at
        // full strength and 5 at zero.
        QCOMPARE(out.noiseStrength, high ? 30 : -30);
        QCOMPARE(out.noiseDetail, high ? -5 : 5);
        QCOMPARE(out.iBlackEnhance, high ? 25 : 0);
        QCOMPARE(out.iLocalContrast, high ? 50 : 0);
        QCOMPARE(out.iHighlightPreservation, high ? 100 : 0);
        QCOMPARE(out.iFidelity, high ? 100 : 0);
        QCOMPARE(out.iBuiltinInLutSky, high ? 100 : 0);
        QCOMPARE(out.iBuiltinInLutFoliageBrown, high ? 100 : 0);
        QCOMPARE(out.iFinishPositiveContrast, high ? 200 : 0);
        // For Vorelle the skin depth, smoothing and lip sharpening fields are exempt and keep
        // their base values at both ends.
        if (vorelle) {
            QCOMPARE(out.skinDepth, base.skinDepth);
            QCOMPARE(out.fbSmooth, base.fbSmooth);
            QCOMPARE(out.fbLipSharp, base.fbLipSharp);
        } else {
            QCOMPARE(out.skinDepth, high ? 200 : 0);
            QCOMPARE(out.fbSmooth, high ? 100 : 0);
            QCOMPARE(out.fbLipSharp, high ? 100 : 0);
        }
        // Everything the rule does not name keeps its base value.
        const QSet<QString> scaled = names(
            "ASSOn tintScale TCC strength contrast shrp_scal_1 skinToneScale noiseStrength noiseDetail "
            "skinDepth fbSmooth fbTeeth fbFaceSlim fbEyeEnhance fbEyeEnlarge fbEyeCircles fbCatchlight "
            "fbBlemish fbDeflash fbSkinToning fbBlush fbLipSharp iBlackEnhance iHighlightPreservation "
            "iFidelity iLightDiffusion iBuiltinInLutSky iBuiltinInLutFoliageGreen iBuiltinInLutFoliageBrown "
            "iFinishPositiveContrast iLocalContrast");
        // Each field outside the named set is compared byte for byte with the copy taken before
        // the call, and the failure message names the field.
        for (const Field &f : fields()) {
            if (!scaled.contains(f.name))
                QVERIFY2(sameBytes(base, out, f), qPrintable(f.name));
        }
    }

    // Walks one record through several offsets, reusing the output record, to check how the
    // remapped slider scales strength and noise and when automatic strength selection is on.
    void offsetsAndAutomaticStrength()
    {
        UberSettings settings;
        BVX::initializeDefaultParams(&settings.base);
        settings.base.strength = 100;
        settings.base.noiseStrength = 0;
        // Offset -50: the slider's 50 is neutral, 100 lies a third of the way up.
        settings.offset = -50;
        settings.strength = 100;
        BVXParams out;
        // Slider 100 with offset -50 remaps to 133, a step of 33 above neutral.
        uberParams(&out, settings);
        QCOMPARE(out.strength, 116); // 100 + 50 * 33 / 100
        // Noise strength moves from 0 toward 30 by the same 33 percent, 30 * 33 / 100 = 9.9, which
        // comes out as 9.
        QCOMPARE(out.noiseStrength, 9);
        QVERIFY(out.ASSOn); // the Tone group is off
        settings.base.bGroupTone = true;
        uberParams(&out, settings);
        QVERIFY(!out.ASSOn);
        // Offset 99: the slider's 199 is neutral, 100 lies half-way down.
        settings.offset = 99;
        uberParams(&out, settings);
        // Slider 100 with offset 99 remaps to 50, half-way down, so strength falls from 100 to 50
        // and noise strength from 0 to -15.
        QCOMPARE(out.strength, 50);
        QCOMPARE(out.noiseStrength, -15);
        QCOMPARE(out.noiseDetail, 2); // 0 + 5 * 50 / 100
        settings.offset = -99;
        settings.strength = 1;
        uberParams(&out, settings);
        // Offset -99 puts the neutral point at slider 1, so strength 1 leaves the base strength of
        // 100 as it is.
        QCOMPARE(out.strength, 100);
    }

    // Toggles one switch at a time on a default record to show which tools make the result depend
    // on detected faces.
    void faces()
    {
        BVXParams p;
        BVX::initializeDefaultParams(&p);
        QVERIFY(!dependsOnFacelist(&p));
        p.bGroupSkin = true;
        QVERIFY(dependsOnFacelist(&p)); // smoothing is on at 50
        p.fbSmooth = 0;
        QVERIFY(!dependsOnFacelist(&p)); // blemish removal and shine removal are off by default
        p.fbBlemishOn = true;
        QVERIFY(dependsOnFacelist(&p));
        p.fbBlemishOn = false;
        p.bGroupSkin = false;
        p.bGroupEyes = true;
        QVERIFY(!dependsOnFacelist(&p)); // red-eye does not count
        p.fbCatchlightOn = true;
        QVERIFY(dependsOnFacelist(&p));
        p.bGroupEyes = false;
        p.bGroupFace = true;
        p.bPortraitLight = true;
        QVERIFY(!dependsOnFacelist(&p)); // portrait light does not count
        p.fbFaceSlimOn = true;
        QVERIFY(dependsOnFacelist(&p));
        p.bGroupFace = false;
        p.bLipliner = true;
        QVERIFY(dependsOnFacelist(&p)); // make-up extras need no group
        // With the lip-liner amount at 0 the lip-liner switch no longer counts.
        p.iLipliner = 0;
        QVERIFY(!dependsOnFacelist(&p));
        p.bGroupMakeup = true;
        p.fbBlushOn = true;
        QVERIFY(dependsOnFacelist(&p));
        // A null record counts as needing no faces.
        QVERIFY(!dependsOnFacelist(nullptr));
    }

    // The rows group value as a share of max: 1 to 32 percent, 33 to 66, 67 to 99 and 100, with
    // off for a disabled tool or a zero value.
    void buckets_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<float>("max");
        QTest::addColumn<QString>("bucket");
        QTest::newRow("33") << 33.0f << true << 100.0f << "33-66";
        QTest::newRow("32") << 32.0f << true << 100.0f << "1-32";
        QTest::newRow("1") << 1.0f << true << 100.0f << "1-32";
        QTest::newRow("66") << 66.0f << true << 100.0f << "33-66";
        QTest::newRow("67") << 67.0f << true << 100.0f << "67-99";
        QTest::newRow("99") << 99.0f << true << 100.0f << "67-99";
        QTest::newRow("100") << 100.0f << true << 100.0f << "100";
        // Shares above 100 percent fall in the top bucket.
        QTest::newRow("above the maximum") << 180.0f << true << 150.0f << "100";
        QTest::newRow("disabled") << 50.0f << false << 100.0f << "off";
        QTest::newRow("zero") << 0.0f << true << 100.0f << "off";
        // Any non-zero value counts as in use, so a negative one lands in the lowest bucket rather
        // than off.
        QTest::newRow("negative") << -10.0f << true << 30.0f << "1-32";
        // 0.5 of 1.5 is 33.3 percent, which falls in the middle bucket.
        QTest::newRow("small maximum") << 0.5f << true << 1.5f << "33-66";
        // With a zero maximum any non-zero value is reported as 100, while zero still reports off.
        QTest::newRow("maximum 0") << 5.0f << true << 0.0f << "100";
        QTest::newRow("maximum 0, value 0") << 0.0f << true << 0.0f << "off";
    }
    void buckets()
    {
        QFETCH(float, value);
        QFETCH(bool, enabled);
        QFETCH(float, max);
        QFETCH(QString, bucket);
        // getBucketFromValue returns a std::string, converted here for comparison with the
        // expected label.
        QCOMPARE(QString::fromStdString(getBucketFromValue(value, enabled, max)), bucket);
    }
};

VOR_TEST_GUILESS_MAIN(TestMasterStrength)
#include "tst_masterstrength.moc"
