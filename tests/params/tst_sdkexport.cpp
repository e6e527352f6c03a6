/*
 * Tests getAPIStringV10, which turns a QBVXParams stack into SDK source text for C or C# that sets
 * each parameter on a param object. The tests split the text into lines and check the header, the
 * fixed section order and the exact sequence of member names. They also check how each dialect
 * writes enums, GUIDs and floats, the headings of extra layers and their masks, and the trailer.
 * Group switches that are off force the related values to their off forms, and several tests flip
 * one switch to show this. The two helpers locate lines and recognize a layer heading.
 */
#include "vortest.h"

#include <QLocale>

#include "environment/environment.h"
#include "params/bvxdefaults.h"
#include "params/bvxfunctions.h"
#include "params/qbvxparams.h"
#include "params/sdkexport.h"

namespace {

const char *const kSections[] = {"// BVXCOREPARAM", "// BVXNRPARAM - Noise Removal",
                                 "// BVXREPARAM - Red Eye Correction", "// BVXFBPARAM - Face Beautification",
                                 "//BVQ V3 ADDITIONS"};

// Takes a start index, 0 by default, so searches can begin at the previous match, and returns -1
// when the line is absent.
int indexOf(const QStringList &lines, const QString &line, int from = 0)
{
    return lines.indexOf(line, from);
}

// The layer heading of the export: an empty line, the heading, an empty line.
bool headingAt(const QStringList &lines, int i, bool enabled)
{
    // The disabled text carries an extra sentence after its full stop, and both texts are matched
    // exactly.
    const QString text =
        enabled ? QStringLiteral("//This layer is ENABLED")
                : QStringLiteral("//This layer is DISABLED.  Ignore this set of params if you wish");
    // Bounds are checked first, so an index of -1 or -3 from a failed search yields false rather
    // than reading outside the list.
    return i > 0 && i + 1 < lines.size() && lines[i - 1].isEmpty() && lines[i] == text &&
           lines[i + 1].isEmpty();
}

} // namespace

// The export of a layered correction as SDK source code, in both dialects.
class TestSdkExport : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        vortest::resetEnvironment();
        // Setting the C locale in every slot keeps the German locale set in defaultStack from
        // reaching later slots.
        QLocale::setDefault(QLocale::c());
    }

    void defaultStack_data()
    {
        QTest::addColumn<bool>("csharp");
        QTest::newRow("C") << false;
        QTest::newRow("C#") << true;
    }
    void defaultStack()
    {
        QFETCH(bool, csharp);
        // Numbers never follow the user's locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QBVXParams stack(4);
        const QStringList lines = getAPIStringV10(&stack, csharp).split(QLatin1Char('\n'));
        // Every member line starts with this prefix: the C form uses a param variable, the C# form
        // a member of Bvx.
        const QString P = csharp ? QStringLiteral("Bvx.m_Param.") : QStringLiteral("param.");

        QCOMPARE(lines[0], csharp ? QStringLiteral("//BEGIN C# and .NET code for Image Correction Parameters")
                                  : QStringLiteral("//BEGIN C and C++ code for Image Correction Parameters"));
        // The rule under the BEGIN line is two characters longer in C#, 54 'v's against 52.
        QCOMPARE(lines[1], QStringLiteral("//") + QString(csharp ? 54 : 52, QLatin1Char('v')));
        QCOMPARE(lines[2], QStringLiteral("// BVXCOREPARAM"));
        QCOMPARE(lines[3], P + QStringLiteral("core.bEnabled=false;"));
        QCOMPARE(lines[4], P + QStringLiteral("core.bAbnormalTintRemoval=false;"));
        QCOMPARE(lines[5], P + QStringLiteral("core.eTintMode=") +
                               (csharp ? QStringLiteral("TINTCORRECTION.TINTCORRECT_DEFAULT;")
                                       : QStringLiteral("TINTCORRECT_DEFAULT;")));
        // Floats use a point as decimal separator despite the German default locale, and tint
        // scale is written with two decimals.
        QCOMPARE(lines[6], P + QStringLiteral("core.fTintScale=0.00f;"));
        QVERIFY(lines.contains(P + QStringLiteral("core.eAggressiveness=") +
                               (csharp ? QStringLiteral("AGGRESSIVENESS.CONSERVATIVE;")
                                       : QStringLiteral("AGGRESSIVENESS_CONSERVATIVE;"))));
        // The NOTE line appears only for stacks like the one in richStack, so a default stack must
        // not have it.
        QVERIFY(!lines.join(QLatin1Char('\n')).contains(QStringLiteral("NOTE")));

        // Sections in their order, each after an empty line.
        int at = 0;
        for (const char *section : kSections) {
            const int i = indexOf(lines, QLatin1String(section), at);
            // The first section must sit at index 2 and each later one strictly after the
            // previous; a missing section gives -1 and fails.
            QVERIFY2(i > at || (at == 0 && i == 2), section);
            // Every section but the first is preceded by an empty line.
            if (i > 2)
                QVERIFY(lines[i - 1].isEmpty());
            at = i;
        }

        // Switches of groups that are off are off in the text; values follow from them.
        QVERIFY(lines.contains(P + QStringLiteral("core.iStrength=0;")));
        QVERIFY(lines.contains(P + QStringLiteral("core.iContrast=50;")));
        // The expected forms are exact strings, including the number of decimals, which differs
        // between members.
        QVERIFY(lines.contains(P + QStringLiteral("core.fSharpenScale=0.0f;")));
        QVERIFY(lines.contains(P + QStringLiteral("core.fDCF=0.50f;")));
        QVERIFY(lines.contains(P + QStringLiteral("core.fBiasScale=0.0f;")));
        QVERIFY(
            lines.contains(P + QStringLiteral("core.eBiasMode=") +
                           (csharp ? QStringLiteral("BIASMODE.BIAS_NONE;") : QStringLiteral("BIAS_NONE;"))));
        QVERIFY(lines.contains(P + QStringLiteral("core.selectiveColor[0].r=337;")));
        QVERIFY(lines.contains(P + QStringLiteral("core.selectiveColor2[7].S=-100;")));
        QVERIFY(lines.contains(P + QStringLiteral("re.bEnabled=false;")));
        QVERIFY(lines.contains(P + QStringLiteral("fb.iSmoothLevel=0;")));
        QVERIFY(lines.contains(P + QStringLiteral("v3.iDynamic=0;")));
        // An unset LUT GUID is written as 32 zeros; C copies it with strcpy, while C# assigns a
        // string.
        const QString zeros(32, QLatin1Char('0'));
        QVERIFY(lines.contains(
            csharp ? P + QStringLiteral("v3.lutOutput.guid = \"") + zeros + QStringLiteral("\";")
                   : QStringLiteral("strcpy(param.v3.lutOutput.guid,\"") + zeros + QStringLiteral("\");")));
        // Two tables of eight entries with seven members each give 2 * 8 * 7 = 112 lines.
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("selectiveColor2?\\[\\d\\]\\."))).size(),
                 112);

        // Three extra layers, all disabled, with their masks; only the first two carry sky and foliage.
        for (int k = 0; k < 3; ++k) {
            const QString layer =
                csharp ? P + QStringLiteral("layer%1").arg(k) : P + QStringLiteral("layer[%1]").arg(k);
            const QString mask =
                csharp ? P + QStringLiteral("mask%1").arg(k) : P + QStringLiteral("mask[%1]").arg(k);
            const int temp = indexOf(lines, layer + QStringLiteral(".iFinishTemp=0;"));
            QVERIFY(temp > 0);
            // The heading sits two lines above iFinishTemp, with an empty line on each side.
            QVERIFY(headingAt(lines, temp - 2, false));
            // The ten finishing members are consecutive, so iFinishContrast, the last, is nine
            // lines after iFinishTemp.
            QCOMPARE(lines[temp + 9], layer + QStringLiteral(".iFinishContrast=0;"));
            // Sky and foliage LUT lines exist only for the first two extra layers.
            QCOMPARE(lines.contains(layer + QStringLiteral(".lutInputSky.strength=0;")), k < 2);
            QVERIFY(lines.contains(mask + QStringLiteral(".type=") +
                                   (csharp ? QStringLiteral("BVXCORE_MASK_TYPE.BVXCORE_MASK_NONE;")
                                           : QStringLiteral("MASK_NONE;"))));
            // Mask floats are written with eight decimals.
            QVERIFY(lines.contains(mask + QStringLiteral(".centerX=0.50000000f;")));
            QVERIFY(lines.contains(mask + QStringLiteral(".feather=0.50000000f;")));
            QVERIFY(lines.contains(mask + QStringLiteral(".invert=false;")));
        }

        // The trailer.
        QCOMPARE(lines.size() >= 3, true);
        QVERIFY(lines[lines.size() - 3].isEmpty());
        QCOMPARE(lines[lines.size() - 2], QStringLiteral("//") + QString(13, QChar(0x2227)));
        QCOMPARE(lines.last(), QStringLiteral("//END OF PARAMS"));
    }

    // The members of layer 0 and of each extra layer, in the order of the SDK's sections.
    void memberOrder_data()
    {
        QTest::addColumn<bool>("csharp");
        QTest::newRow("C") << false;
        QTest::newRow("C#") << true;
    }
    void memberOrder()
    {
        QFETCH(bool, csharp);
        const QStringList core =
            QStringLiteral(
                "core.bEnabled core.bAbnormalTintRemoval core.eTintMode core.fTintScale core.bVibrancy "
                "core.iVibrancy core.bUseAutomaticStrengthSelection core.eAggressiveness "
                "core.iMaxStrength core.iMinStrength core.iStrength core.bContrast core.iContrast "
                "core.eContrastMode core.iBlackEnhancement core.bHighlightPreservation "
                "core.iHighlightPreservation core.bSharpen core.fSharpenScale core.bDCF core.eDCFMode "
                "core.fDCF core.bLightDiffusion core.fLightDiffusion core.bUseFAE core.bDynamicRange "
                "core.bLocalContrast core.iLocalContrast core.iSkintoneType core.iSkintoneStrengthLut "
                "core.iSkintoneStrengthExposure core.bSkintoneAuto core.iSkintoneAutoStrength "
                "core.eBiasMode core.fBiasScale core.bInfrared core.fInfrared core.iSplitColorWarm "
                "core.iSplitColorCold core.bSelectiveColor")
                .split(QLatin1Char(' '));
        const QStringList rest =
            QStringLiteral(
                "nr.bEnabled nr.iPreset nr.iStrengthOffset nr.iDetailOffset re.bEnabled fb.bEnabled "
                "fb.bSmooth fb.iSmoothLevel fb.eSmoothMode fb.eSmoothType fb.bEnlarge fb.iEnlargeLevel "
                "fb.bEnhance fb.iEnhanceLevel fb.bEyeCirc fb.iEyeCirc fb.bTeeth fb.iTeethLevel "
                "fb.bBlemish fb.iBlemish fb.bSlim fb.iSlim fb.bDeFlash fb.iDeFlash fb.bCatchLight "
                "fb.iCatchLight fb.iCatchLightMode fb.bSkinToning fb.iSkinToning fb.eSkinToningMode "
                "fb.eSkinToningType fb.bLipSharpen fb.iLipSharpen fb.eLipSharpenType fb.bBlush fb.iBlush "
                "v3.bDynamic v3.iDynamic v3.iDynamicWB v3.bPreprocessEV v3.iPreprocessEV "
                "v3.iNeutralDensity v3.iColorVibrancy v3.lutInputCorrective.guid "
                "v3.lutInputCorrective.strength v3.lutInputSky.guid v3.lutInputSky.strength "
                "v3.lutInputFoliageGreen.guid v3.lutInputFoliageGreen.strength "
                "v3.lutInputFoliageBrown.guid v3.lutInputFoliageBrown.strength v3.lutOutput.guid "
                "v3.lutOutput.strength v3.iFinishPositiveContrast v3.iDeltaR v3.iDeltaG v3.iDeltaB "
                "v3.iOutLUTcontrast v3.iOutLUTsaturation")
                .split(QLatin1Char(' '));
        const QStringList finishing =
            QStringLiteral(
                ".iFinishTemp .iFinishTint .iFinishExposure .iFinishBlacks .iFinishShadows "
                ".iFinishHighlights .iFinishWhites .iFinishSaturation .iFinishVibrancy .iFinishContrast")
                .split(QLatin1Char(' '));
        const QStringList luts =
            QStringLiteral(
                ".lutInputSky.guid .lutInputSky.strength .lutInputFoliageGreen.guid "
                ".lutInputFoliageGreen.strength .lutInputFoliageBrown.guid .lutInputFoliageBrown.strength")
                .split(QLatin1Char(' '));
        const QStringList mask =
            QStringLiteral(
                ".type .centerX .centerY .width .height .radius .feather .angle .transparency .invert")
                .split(QLatin1Char(' '));

        // Each selective-colour table follows its switch: eight entries of seven members.
        const auto entries = [](const char *table) {
            QStringList list;
            for (int i = 0; i < 8; ++i) {
                for (const char *m : {"r", "a", "m", "p", "H", "S", "L"})
                    list.append(QStringLiteral("core.%1[%2].%3")
                                    .arg(QLatin1String(table))
                                    .arg(i)
                                    .arg(QLatin1String(m)));
            }
            return list;
        };
        // The second table's switch follows the first table's entries, so the list is assembled
        // around it.
        QStringList expected = core + entries("selectiveColor");
        expected.append(QStringLiteral("core.bSelectiveColor2"));
        expected += entries("selectiveColor2") + rest;
        for (int k = 0; k < 3; ++k) {
            const QString layer =
                csharp ? QStringLiteral("layer%1").arg(k) : QStringLiteral("layer[%1]").arg(k);
            const QString maskName =
                csharp ? QStringLiteral("mask%1").arg(k) : QStringLiteral("mask[%1]").arg(k);
            for (const QString &m : finishing)
                expected.append(layer + m);
            // Only the first two extra layers carry LUT members, matching defaultStack.
            if (k < 2) {
                for (const QString &m : luts)
                    expected.append(layer + m);
            }
            for (const QString &m : mask)
                expected.append(maskName + m);
        }

        QBVXParams stack(4);
        const QString P = csharp ? QStringLiteral("Bvx.m_Param.") : QStringLiteral("param.");
        QStringList members;
        for (const QString &line : getAPIStringV10(&stack, csharp).split(QLatin1Char('\n'))) {
            QString text = line;
            // C GUID lines start with strcpy(, which is stripped so the member name follows the
            // prefix.
            if (text.startsWith(QLatin1String("strcpy(")))
                text = text.mid(7);
            // Lines without the prefix, such as comments, headings and empty lines, are skipped.
            if (!text.startsWith(P))
                continue;
            text = text.mid(P.size());
            // A member name ends at ' = ' in C# GUID assignments, at ',' in strcpy calls and at
            // '=' everywhere else; indexOf takes the earliest match.
            const int end = text.indexOf(QRegularExpression(QStringLiteral("( = |=|,)")));
            // A line whose name cannot be cut off fails with the whole line as message.
            QVERIFY2(end > 0, qPrintable(line));
            members.append(text.left(end));
        }
        // Comparing the full list also proves that no member is repeated or left out.
        QCOMPARE(members, expected);
    }

    // Turns on most groups in layer 0 and sets up three extra layers in different states, then
    // checks the resulting lines in both dialects.
    void richStack()
    {
        QBVXParams stack(4);
        BVXParams &p = stack.layers[0];
        p.bGroupTone = p.bGroupColor = p.bGroupDetails = p.bGroupSkintone = p.bGroupLooks = true;
        p.bGroupQuickCorrect = p.bGroupSkin = true;
        p.strength = 120;
        p.iFidelity = 15;
        p.DCFOn = true;
        p.DCF = 1;
        p.tintOn = true;
        p.tintMethod = 3;
        p.tintScale = 0.375f;
        p.iDeltaR = -4;
        p.skinDepthOn = true;
        p.skinDepth = 150;
        p.skinDepthBias = 4; // no enumerator of its own
        p.bSkintone = true;
        p.iSkintoneType = 2;
        p.bDynamic = true;
        p.iDynamic = 70;
        p.outLUT = guidFromString("a5dc5b180d3e730407cdf780dd7e3a8c");
        p.boutLUT = true;
        p.iOutLUTstrength = 80;
        p.bBuiltinInLutFoliage = true;
        p.fbBlemishOn = true;
        p.fbBlemish = 30;
        p.bSplitColor = true;
        p.iSplitColorWarm = 12;
        p.iDynamicRangeMode = 2;
        // Layer 1: enabled, a radial mask, sky on but its group off (the SDK form clears it).
        BVXParams &l1 = stack.layers[1];
        l1.bGroupFinishing = true;
        l1.bBuiltinInLutSky = true;
        l1.bFinishTemp = true;
        l1.iFinishTemp = 25;
        l1.iFinishTint = 9; // its switch is off
        stack.masks[1].type = MASK_RADIAL;
        stack.masks[1].centerX = 0.25f;
        stack.masks[1].angle = -12.5f;
        stack.masks[1].invert = true;
        // Layer 2: disabled, with a mask type that the heading overrides.
        stack.masks[2].type = MASK_TOP;
        // Layer 3: enabled with the custom mask type, which has no type line.
        stack.layers[3].bGroupFinishing = true;
        stack.masks[3].type = MASK_CUSTOM;

        const QStringList c = getAPIStringV10(&stack, false).split(QLatin1Char('\n'));
        QCOMPARE(
            c[0],
            QStringLiteral(
                "//NOTE: exported parameters contains parameters not available in BVX SDK prior to v10"));
        QVERIFY(c[1].isEmpty());
        QCOMPARE(c[2], QStringLiteral("//BEGIN C and C++ code for Image Correction Parameters"));
        // Among the expectations, tint scale 0.375 is printed as 0.38 and skin-depth bias 4 is
        // written as a cast to BIASMODE. Layer 1's tint, whose switch is off, is written as 0, and
        // disabled layer 2's top mask is written as none.
        const QStringList expected = {
            "param.core.bEnabled=true;",
            "param.core.bAbnormalTintRemoval=true;",
            "param.core.eTintMode=TINTCORRECT_STRONGEST;",
            "param.core.fTintScale=0.38f;",
            "param.core.iStrength=120;",
            "param.core.eDCFMode=DCF_VIVID;",
            "param.core.fDCF=0.15f;",
            "param.core.bDynamicRange=false;",
            "param.core.iSkintoneType=2;",
            "param.core.eBiasMode=(BIASMODE)4;",
            "param.core.fBiasScale=1.50f;",
            "param.core.iSplitColorWarm=12;",
            "param.fb.bEnabled=true;",
            "param.fb.bBlemish=true;",
            "param.fb.iBlemish=30;",
            "param.v3.bDynamic=true;",
            "param.v3.iDynamic=70;",
            "strcpy(param.v3.lutOutput.guid,\"a5dc5b180d3e730407cdf780dd7e3a8c\");",
            "param.v3.lutOutput.strength=80;",
            "strcpy(param.v3.lutInputFoliageGreen.guid,\"7215dd55be396c262099798f7d37f084\");",
            "param.v3.lutInputFoliageGreen.strength=10;",
            "param.v3.iDeltaR=-4;",
            "param.layer[0].iFinishTemp=25;",
            "param.layer[0].iFinishTint=0;",
            "param.layer[0].lutInputSky.strength=0;",
            "param.mask[0].type=MASK_RADIAL;",
            "param.mask[0].centerX=0.25000000f;",
            "param.mask[0].angle=-12.50000000f;",
            "param.mask[0].invert=true;",
            "param.mask[1].type=MASK_NONE;",
        };
        for (const QString &line : expected)
            QVERIFY2(c.contains(line), qPrintable(line));
        // The export's layers 0 and 2 come from enabled stack layers 1 and 3, and its layer 1 from
        // disabled stack layer 2.
        QVERIFY(headingAt(c, c.indexOf(QStringLiteral("param.layer[0].iFinishTemp=25;")) - 2, true));
        QVERIFY(headingAt(c, c.indexOf(QStringLiteral("param.layer[1].iFinishTemp=0;")) - 2, false));
        QVERIFY(headingAt(c, c.indexOf(QStringLiteral("param.layer[2].iFinishTemp=0;")) - 2, true));
        // The custom mask type of stack layer 3 produces no type line, though its geometry lines
        // remain.
        QVERIFY(c.filter(QStringLiteral("param.mask[2].type")).isEmpty());
        QVERIFY(c.contains(QStringLiteral("param.mask[2].centerX=0.50000000f;")));

        const QStringList cs = getAPIStringV10(&stack, true).split(QLatin1Char('\n'));
        // C# qualifies enums by their type, names the vivid DCF mode FIDELITY_VIVID, and numbers
        // layers and masks without brackets.
        const QStringList expectedCs = {
            "Bvx.m_Param.core.eTintMode=TINTCORRECTION.TINTCORRECT_STRONGEST;",
            "Bvx.m_Param.core.eDCFMode=DCFMODE.FIDELITY_VIVID;",
            "Bvx.m_Param.v3.lutOutput.guid = \"a5dc5b180d3e730407cdf780dd7e3a8c\";",
            "Bvx.m_Param.layer0.iFinishTemp=25;",
            "Bvx.m_Param.mask0.type=BVXCORE_MASK_TYPE.BVXCORE_MASK_RADIAL;",
            "Bvx.m_Param.layer1.lutInputSky.guid = \"00000000000000000000000000000000\";",
        };
        for (const QString &line : expectedCs)
            QVERIFY2(cs.contains(line), qPrintable(line));
        // Both dialects produce the same number of lines.
        QCOMPARE(cs.size(), c.size());
    }

    // The output LUT strength is written as 0 unless both its switch and the Looks group are on,
    // and with the group off the GUID is zeros too.
    void switchedOffOutputLut()
    {
        QBVXParams stack(4);
        BVXParams &p = stack.layers[0];
        p.outLUT = guidFromString("a5dc5b180d3e730407cdf780dd7e3a8c");
        p.boutLUT = true; // the Looks group is off
        const QString zeros(32, QLatin1Char('0'));
        QString text = getAPIStringV10(&stack, false);
        QVERIFY(text.contains(QStringLiteral("strcpy(param.v3.lutOutput.guid,\"") + zeros +
                              QStringLiteral("\");")));
        QVERIFY(text.contains(QStringLiteral("param.v3.lutOutput.strength=0;")));
        p.bGroupLooks = true;
        p.boutLUT = false;
        text = getAPIStringV10(&stack, false);
        QVERIFY(text.contains(QStringLiteral("param.v3.lutOutput.strength=0;")));
        p.boutLUT = true;
        text = getAPIStringV10(&stack, false);
        // Once both are on, the strength is written as 100.
        QVERIFY(text.contains(QStringLiteral("param.v3.lutOutput.strength=100;")));
    }

    // Strength is printed as 0 while the Tone group is off, whatever the layer holds.
    void toneGroupGatesStrength()
    {
        QBVXParams stack(4);
        stack.layers[0].strength = 120;
        QVERIFY(getAPIStringV10(&stack, false).contains(QStringLiteral("param.core.iStrength=0;")));
        stack.layers[0].bGroupTone = true;
        QVERIFY(getAPIStringV10(&stack, false).contains(QStringLiteral("param.core.iStrength=120;")));
    }

    // Five layers give three headings and one or zero layers give none, while an empty stack omits
    // the core section.
    void fewerLayers_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("extraLayers");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("one") << 1 << 0;
        QTest::newRow("two") << 2 << 1;
        QTest::newRow("five") << 5 << 3;
    }
    void fewerLayers()
    {
        QFETCH(int, count);
        QFETCH(int, extraLayers);
        QBVXParams stack(count);
        const QStringList lines = getAPIStringV10(&stack, false).split(QLatin1Char('\n'));
        QCOMPARE(lines.filter(QStringLiteral("//This layer is")).size(), extraLayers);
        QCOMPARE(lines.contains(QStringLiteral("// BVXCOREPARAM")), count > 0);
        QCOMPARE(lines.last(), QStringLiteral("//END OF PARAMS"));
        // A null stack still yields text that ends with the END line.
        QVERIFY(getAPIStringV10(nullptr, true).endsWith(QStringLiteral("//END OF PARAMS")));
    }
};

VOR_TEST_GUILESS_MAIN(TestSdkExport)
#include "tst_sdkexport.moc"
