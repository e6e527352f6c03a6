/*
 * Checks the equality operators of BVXParams and BVXRAWParams, plus getAPIParams, groupIsOn and
 * disableAllProcessingGroups. The field sweeps take each field from paramstest::fields(), change
 * it in a copy of a scenario record and compare == and != with expectedEqual. expectedEqual is
 * built only from the hand-written name groups below, so a rule change in the comparison shows up
 * as failing rows. The plugin flag is global and fieldSweep and namedCases set it, so init resets
 * the environment before every row.
 */
#include "vortest.h"

#include "environment/environment.h"
#include "params/bvxdefaults.h"
#include "params/bvxfunctions.h"

#include "paramstestutil.h"

using namespace paramstest;

namespace {

// Switches that count only while their group byte is on.
const char *const kGatedSwitches =
    "tintOn TCCOn DCFOn bBuiltinOutLutVibrancy bBuiltinInLutSky bBuiltinInLutFoliage exposureOn contrastOn "
    "lightDiffusionOn bHighlightPreservation bLocalContrast sharpenOn noiseRemovalOn skinToneCorrectionOn "
    "skinDepthOn redEyeOn fbSmoothOn fbBlemishOn fbDeflashOn fbTeethOn fbFaceSlimOn fbLipSharpOn "
    "fbEyeEnhanceOn "
    "fbEyeEnlargeOn fbEyeCirclesOn fbCatchlightOn fbSkinToningOn fbBlushOn boutLUT binLUT bPreprocessEV "
    "bNeutralDensity";
// A change to any of these leaves the records equal in every scenario.
const char *const kNeverCompared = "iNoiseSensitivity bvOpacity bgm_iMaskParam1 bgm_iMaskParam2 iVersion";
// These count only while ASSOn keeps its default on; ConditionsOn turns it off, so there they are
// ignored.
const char *const kWhenYUsesAutoStrength = "aggressive governor MinStrength";
// These count only once boutLUT is on as well as the Looks group, which only ConditionsOn gives;
// in GroupsOn boutLUT keeps its default off.
const char *const kWhenYLooksOut = "outLUT iOutLUTstrength";
// These count only while bBuiltinInLutFoliage is on, which ConditionsOn sets.
const char *const kWhenXFoliage = "guidBuiltinInlutFoliageGreen guidBuiltinInlutFoliageBrown";
// These count unless the environment reports a Photoshop plugin, and fieldSweep sets that flag
// only for ConditionsOn.
const char *const kOutsidePlugin =
    "bPostprocessBG iPostprocessBG bgm_iBG bgm_iFG bgm_iTolerance bgm_iExposure";
// Ignored once bSkintoneAuto is on, as in ConditionsOn.
const char *const kWhenXNoAutoSkintone = "iSkintoneType iSkintoneStrengthLut iSkintoneStrengthExposure";
// Ignored once dp2_bAuto is on, as in ConditionsOn.
const char *const kWhenXNoDp2Auto =
    "dp2_iDensity dp2_iDeltaR dp2_iDeltaG dp2_iDeltaB dp2_fGamma dp2_iContrast dp2_iSaturation dp2_mode";

// The group byte that governs each gated switch.
QString governingGroup(const QString &name)
{
    // Each row pairs a group byte with the switches it gates. Together the rows must cover exactly
    // the names in kGatedSwitches, which fieldSweepOneGroupOff checks for every field.
    const struct
    {
        const char *group;
        const char *switches;
    } table[] = {
        {"bGroupColor", "tintOn TCCOn DCFOn bBuiltinOutLutVibrancy bBuiltinInLutSky bBuiltinInLutFoliage"},
        {"bGroupTone", "exposureOn contrastOn lightDiffusionOn bHighlightPreservation bLocalContrast"},
        {"bGroupDetails", "sharpenOn noiseRemovalOn"},
        {"bGroupSkintone", "skinToneCorrectionOn skinDepthOn"},
        {"bGroupEyes", "redEyeOn fbEyeEnhanceOn fbEyeEnlargeOn fbEyeCirclesOn fbCatchlightOn"},
        {"bGroupSkin", "fbSmoothOn fbBlemishOn fbDeflashOn"},
        {"bGroupFace", "fbTeethOn fbFaceSlimOn fbLipSharpOn"},
        {"bGroupMakeup", "fbSkinToningOn fbBlushOn"},
        {"bGroupLooks", "boutLUT"},
        {"bGroupPreprocess", "binLUT bPreprocessEV bNeutralDensity"},
    };
    // names() rebuilds a set for each row; the first row that holds the name wins.
    for (const auto &row : table) {
        if (names(row.switches).contains(name))
            return QString::fromLatin1(row.group);
    }
    // An empty result marks a field that no group byte gates.
    return QString();
}

// The values double as indexes into the labels array in fieldSweep_data, so their order must match
// it.
enum Scenario
{
    GroupsOn,     // standard defaults with every group byte on
    GroupsOff,    // standard defaults with every group byte off
    ConditionsOn, // groups on, and every one-sided condition of the comparison turned the other way
};

// Builds record x for a scenario; y is always a copy of it with one field changed.
BVXParams scenarioRecord(Scenario s)
{
    BVXParams p;
    BVX::initializeDefaultParams(&p);
    // The defaults leave every group byte off, so this call alone decides the groups.
    setAllGroups(p, s != GroupsOff);
    if (s == ConditionsOn) {
        // Each assignment flips one condition: ASSOn off makes strength count and drops the
        // auto-strength fields, boutLUT on makes outLUT count, foliage on makes its GUIDs count,
        // and the two auto flags drop their dependent fields.
        p.ASSOn = false;
        p.boutLUT = true;
        p.bBuiltinInLutFoliage = true;
        p.bSkintoneAuto = true;
        p.dp2_bAuto = true;
    }
    return p;
}

// Whether x == y still holds after one field of y changed, written from the comparison rules.
bool expectedEqual(const QString &name, Scenario s)
{
    // The checks run in order, so a name in an earlier group never reaches a later test.
    if (names(kNeverCompared).contains(name))
        return true;
    // Group bytes are on in GroupsOn and ConditionsOn, so a gated switch counts there and is
    // ignored only in GroupsOff.
    if (names(kGatedSwitches).contains(name))
        return s == GroupsOff;
    if (names(kWhenYUsesAutoStrength).contains(name))
        return s == ConditionsOn;
    // strength is the reverse of the auto-strength fields: it counts only with ASSOn off.
    if (name == QLatin1String("strength"))
        return s != ConditionsOn;
    if (names(kWhenYLooksOut).contains(name) || names(kWhenXFoliage).contains(name))
        return s != ConditionsOn;
    if (names(kOutsidePlugin).contains(name) || names(kWhenXNoAutoSkintone).contains(name) ||
        names(kWhenXNoDp2Auto).contains(name))
        return s == ConditionsOn;
    if (name == QLatin1String("bGroupQuickCorrect"))
        return true; // no quick colour shift in either record
    // Every other field breaks equality in all three scenarios, including each group byte other
    // than bGroupQuickCorrect.
    return false;
}

} // namespace

class TestComparison : public QObject
{
    Q_OBJECT
private slots:
    // Resets global state, such as the plugin flag, so no row inherits another row's environment.
    void init() { vortest::resetEnvironment(); }

    void fieldSweep_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("scenario");
        const char *labels[] = {"groups on", "groups off", "conditions on"};
        for (const Field &f : fields()) {
            // The loop depends on GroupsOn through ConditionsOn being contiguous.
            for (int s = GroupsOn; s <= ConditionsOn; ++s)
                QTest::addRow("%s, %s", qPrintable(f.name), labels[s]) << f.name << s;
        }
    }
    void fieldSweep()
    {
        QFETCH(QString, name);
        QFETCH(int, scenario);
        const Scenario s = static_cast<Scenario>(scenario);
        // This flag is what makes the kOutsidePlugin fields drop out of the comparison in
        // ConditionsOn.
        Environment::setIsPhotoshopPlugin(s == ConditionsOn);
        const BVXParams x = scenarioRecord(s);
        BVXParams y = x;
        // Confirms that a plain copy compares equal before any field changes.
        QVERIFY(x == y);
        field(name).change(y);
        QCOMPARE(x == y, expectedEqual(name, s));
        // != is checked on its own so that it stays the negation of == for every field.
        QCOMPARE(x != y, !expectedEqual(name, s));
        // A byte copy carries the changed field.
        BVXParams copy;
        // Copies the whole record, padding included. sameBytes then compares only the changed
        // field's offset and size.
        std::memcpy(static_cast<void *>(&copy), &y, sizeof y);
        QVERIFY(sameBytes(copy, y, field(name)));
    }

    // One group byte off at a time: only the switches of that group stop counting.
    void fieldSweepOneGroupOff_data()
    {
        QTest::addColumn<QString>("name");
        for (const Field &f : fields())
            QTest::newRow(qPrintable(f.name)) << f.name;
    }
    void fieldSweepOneGroupOff()
    {
        QFETCH(QString, name);
        // Keeps governingGroup and kGatedSwitches in step: a name has a governing group exactly
        // when it is a gated switch.
        QVERIFY(governingGroup(name).isEmpty() == !names(kGatedSwitches).contains(name));
        for (const Field &group : fields()) {
            // Only group bytes are turned off, and never the field under test itself.
            if (!group.name.startsWith(QLatin1String("bGroup")) || group.name == name)
                continue;
            BVXParams x = scenarioRecord(GroupsOn);
            // change() flips a bool, so from GroupsOn this turns that one group off.
            group.change(x);
            BVXParams y = x;
            field(name).change(y);
            // For example, sharpenOn is expected equal with bGroupDetails off but unequal with
            // bGroupTone off, because only its own group gates it.
            const bool expected = governingGroup(name) == group.name || expectedEqual(name, GroupsOn);
            QVERIFY2((x == y) == expected, qPrintable(group.name));
        }
    }

    // Fills y with 0xab, then copies every listed field from x. Only the bytes outside the listed
    // fields keep 0xab.
    void paddingIsNotCompared()
    {
        BVXParams x;
        BVX::initializeDefaultParams(&x);
        BVXParams y;
        std::memset(static_cast<void *>(&y), 0xab, sizeof y);
        for (const Field &f : fields())
            std::memcpy(reinterpret_cast<char *>(&y) + f.offset,
                        reinterpret_cast<const char *>(&x) + f.offset, f.size);
        // Shows that some bytes lie outside the listed fields and differ, yet == still holds, so
        // the comparison goes field by field rather than over raw memory.
        QVERIFY(std::memcmp(&x, &y, sizeof x) != 0);
        QVERIFY(x == y);
    }

    void namedCases()
    {
        BVXParams a, b;
        BVX::initializeDefaultParams(&a);
        BVX::initializeDefaultParams(&b);
        QVERIFY(a == b);
        b.sharpenOn = false; // Details group off in both
        QVERIFY(a == b);

        BVX::initializeDefaultParams(&b);
        b.strength = 77;
        // Both records keep ASSOn on here, so strength is not compared until both turn it off.
        QVERIFY(a == b); // b.ASSOn is 1
        b.ASSOn = false;
        a.ASSOn = false;
        QVERIFY(a != b);

        BVX::initializeDefaultParams(&a);
        BVX::initializeDefaultParams(&b);
        b.outLUT = guidFromString("7215dd55be396c262099798f7d37f084");
        // outLUT is ignored while the Looks group and boutLUT are off; it counts once both are on
        // in both records.
        QVERIFY(a == b);
        b.bGroupLooks = true;
        b.boutLUT = true;
        a.bGroupLooks = true;
        a.boutLUT = true;
        QVERIFY(a != b);

        BVX::initializeDefaultParams(&a);
        BVX::initializeDefaultParams(&b);
        b.iDeltaR = 5;
        // iDeltaR counts even though the QuickCorrect group is off in both records.
        QVERIFY(a != b);
        b.iDeltaR = 0;
        // With iDeltaR back at 0 in both, differing in bGroupQuickCorrect alone does not break
        // equality.
        b.bGroupQuickCorrect = true;
        QVERIFY(a == b);

        b.bGroupQuickCorrect = false;
        b.bgm_iBG = 1;
        QVERIFY(a != b);
        // The same bgm_iBG difference drops out once the plugin flag is on; init clears the flag
        // again for later tests.
        Environment::setIsPhotoshopPlugin(true);
        QVERIFY(a == b);
    }

    void groupIsOnForDefaults()
    {
        BVXParams p;
        BVX::initializeDefaultParams(&p);
        QVERIFY(groupIsOn("Skintone", &p));
        QVERIFY(!groupIsOn("QuickCorrect", &p));
        QVERIFY(groupIsOn("Tone", &p));
        QVERIFY(groupIsOn("Eyes", &p)); // red-eye holds 1
        QVERIFY(!groupIsOn("Looks", &p));
        // A null group name reads as off.
        QVERIFY(!groupIsOn(nullptr, &p));
        // Auto skintone with zero auto strength makes the Skintone group read as off.
        p.bSkintoneAuto = true;
        p.iSkintoneAutoStrength = 0;
        QVERIFY(!groupIsOn("Skintone", &p));
        // A redEyeOn value of 2 does not count toward the Eyes group, so with the other eye
        // switches off the group reads as off.
        p.redEyeOn = 2;
        p.fbEyeEnhanceOn = p.fbEyeEnlargeOn = p.fbEyeCirclesOn = p.fbCatchlightOn = false;
        QVERIFY(!groupIsOn("Eyes", &p));
    }

    // Lists the fields getAPIParams must zero when one group byte is off. Tone also clears
    // bFinishPositiveContrast, and Preprocess clears bPreprocessEV and binLUT but not
    // bNeutralDensity, so these lists differ from kGatedSwitches.
    void apiParamsPerGroup_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("switches");
        QTest::newRow("Tone")
            << "bGroupTone"
            << "exposureOn contrastOn lightDiffusionOn bFinishPositiveContrast bLocalContrast "
               "bHighlightPreservation";
        QTest::newRow("Skintone") << "bGroupSkintone"
                                  << "skinDepthOn skinToneCorrectionOn";
        QTest::newRow("Color")
            << "bGroupColor"
            << "TCCOn DCFOn tintOn bBuiltinOutLutVibrancy bBuiltinInLutSky bBuiltinInLutFoliage";
        QTest::newRow("Details") << "bGroupDetails"
                                 << "sharpenOn noiseRemovalOn";
        QTest::newRow("Face") << "bGroupFace"
                              << "fbFaceSlimOn fbTeethOn fbLipSharpOn";
        QTest::newRow("Eyes") << "bGroupEyes"
                              << "redEyeOn fbEyeEnhanceOn fbEyeEnlargeOn fbEyeCirclesOn fbCatchlightOn";
        QTest::newRow("Skin") << "bGroupSkin"
                              << "fbSmoothOn fbBlemishOn fbDeflashOn";
        QTest::newRow("Makeup") << "bGroupMakeup"
                                << "fbSkinToningOn fbBlushOn";
        QTest::newRow("Looks") << "bGroupLooks"
                               << "boutLUT";
        QTest::newRow("Preprocess") << "bGroupPreprocess"
                                    << "bPreprocessEV binLUT";
        QTest::newRow("QuickCorrect") << "bGroupQuickCorrect"
                                      << "iDeltaR iDeltaG iDeltaB";
    }
    void apiParamsPerGroup()
    {
        QFETCH(QString, group);
        QFETCH(QString, switches);
        // Every switch on, every finishing switch on, dynamic on: with all groups on nothing changes.
        BVXParams in;
        BVX::initializeDefaultParams(&in);
        setAllGroups(in, true);
        for (const Field &f : fields()) {
            // Writes 1 into every one-byte field except the group bytes, which turns every switch
            // on.
            if (f.size == 1 && !f.name.startsWith(QLatin1String("bGroup")))
                reinterpret_cast<unsigned char *>(&in)[f.offset] = 1;
        }
        // Non-zero deltas, finish temperature and iDynamic make any clearing of them visible in
        // out.
        in.iDeltaR = 3;
        in.iDeltaG = -4;
        in.iDeltaB = 5;
        in.iFinishTemp = 9;
        in.iDynamic = 60;
        BVXParams out;
        QVERIFY(!getAPIParams(&out, &in)); // dynamic correction on
        // With every group on, out is a byte-for-byte copy of in, padding included.
        QVERIFY(std::memcmp(&in, &out, sizeof in) == 0);

        // change() flips the group byte, which was on, to off.
        field(group).change(in); // this group off
        getAPIParams(&out, &in);
        const QSet<QString> cleared = names(qPrintable(switches));
        for (const Field &f : fields()) {
            if (cleared.contains(f.name)) {
                // Cleared fields must be zero in every byte, whatever their size; the iDelta
                // fields are wider than one byte.
                const QByteArray zero(int(f.size), '\0');
                QVERIFY2(std::memcmp(reinterpret_cast<const char *>(&out) + f.offset, zero.constData(),
                                     f.size) == 0,
                         qPrintable(f.name));
            } else {
                // All other fields are left as they were, including the group byte that was turned
                // off.
                QVERIFY2(sameBytes(in, out, f), qPrintable(f.name));
            }
        }
    }

    void apiParamsFinishingAndDynamic()
    {
        BVXParams in;
        BVX::initializeDefaultParams(&in);
        in.iFinishTemp = 10;
        in.bFinishTemp = true;
        in.iFinishContrast = 20;
        in.bFinishContrast = false;
        in.iFinishPositiveContrast = 30;
        in.iDynamic = 40;
        in.iDynamicWB = 50;
        BVXParams out;
        // Starts from the defaults with bDynamic off, so the call returns true. It zeroes iDynamic
        // and iDynamicWB, and zeroes iFinishContrast because bFinishContrast is off; iFinishTemp
        // survives because bFinishTemp is on.
        QVERIFY(getAPIParams(&out, &in));
        QCOMPARE(out.iFinishTemp, 10);
        QCOMPARE(out.iFinishContrast, 0);
        QCOMPARE(out.iFinishPositiveContrast, 30);
        QCOMPARE(out.iDynamic, 0);
        QCOMPARE(out.iDynamicWB, 0);
        // A default record: every group byte is off, so every governed switch is cleared.
        QVERIFY(!out.exposureOn && !out.contrastOn && !out.sharpenOn && !out.noiseRemovalOn &&
                !out.fbSmoothOn);
        QCOMPARE(out.redEyeOn, 0);
        in.bDynamic = true;
        // With bDynamic on, the call returns false and both dynamic values are kept.
        QVERIFY(!getAPIParams(&out, &in));
        QCOMPARE(out.iDynamic, 40);
        QCOMPARE(out.iDynamicWB, 50);
    }

    void disableGroups()
    {
        BVXParams p;
        BVX::initializeDefaultParams(&p);
        setAllGroups(p, true);
        const BVXParams before = p;
        // Expected to turn off every group except Skintone, SelectiveColor and BlackWhite, and to
        // leave every non-group field unchanged.
        disableAllProcessingGroups(&p);
        // Walking the enum from Tone to BlackWhite assumes its values are contiguous.
        for (int g = int(BVXGroup::Tone); g <= int(BVXGroup::BlackWhite); ++g) {
            const BVXGroup group = static_cast<BVXGroup>(g);
            const bool kept = group == BVXGroup::Skintone || group == BVXGroup::SelectiveColor ||
                              group == BVXGroup::BlackWhite;
            QCOMPARE(groupByte(p, group), kept);
        }
        for (const Field &f : fields()) {
            if (!f.name.startsWith(QLatin1String("bGroup")))
                QVERIFY2(sameBytes(before, p, f), qPrintable(f.name));
        }
    }

    // In these rows A and B count in mode 128, C counts in 129 but not in 128, and the temperature
    // counts in 129 but not in 0. iOutputBits and the embedded params record are never compared.
    void rawComparison_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("equal");
        QTest::newRow("A, mode 0") << 0 << "iWhiteBalanceA" << true;
        QTest::newRow("A, mode 128") << 128 << "iWhiteBalanceA" << false;
        QTest::newRow("B, mode 128") << 128 << "iWhiteBalanceB" << false;
        QTest::newRow("C, mode 128") << 128 << "iWhiteBalanceC" << true;
        QTest::newRow("C, mode 129") << 129 << "iWhiteBalanceC" << false;
        QTest::newRow("temperature, mode 129") << 129 << "iWhiteBalanceTemperature" << false;
        QTest::newRow("temperature, mode 0") << 0 << "iWhiteBalanceTemperature" << true;
        QTest::newRow("output bits") << 0 << "iOutputBits" << true;
        QTest::newRow("embedded record") << 0 << "params" << true;
        QTest::newRow("exposure") << 0 << "fExposure" << false;
        QTest::newRow("raw value") << 0 << "dRawValueD" << false;
        QTest::newRow("option 2") << 0 << "bRawOption2" << false;
        QTest::newRow("gamma") << 0 << "iGammaMode" << false;
    }
    void rawComparison()
    {
        QFETCH(int, mode);
        QFETCH(QString, field);
        QFETCH(bool, equal);
        QSharedPointer<BVXRAWParams> a = BVX::defaultRawParams();
        a->iWhiteBalanceMode = mode;
        // b is copied after the mode is set, so both records carry the same mode and differ only
        // in the field the row names.
        BVXRAWParams b = *a;
        if (field == QLatin1String("iWhiteBalanceA"))
            b.iWhiteBalanceA = 3;
        else if (field == QLatin1String("iWhiteBalanceB"))
            b.iWhiteBalanceB = 3;
        else if (field == QLatin1String("iWhiteBalanceC"))
            b.iWhiteBalanceC = 3;
        else if (field == QLatin1String("iWhiteBalanceTemperature"))
            b.iWhiteBalanceTemperature = 5000;
        else if (field == QLatin1String("iOutputBits"))
            b.iOutputBits = 1;
        else if (field == QLatin1String("params"))
            b.params.strength = 3;
        else if (field == QLatin1String("fExposure"))
            b.fExposure = 2.0f;
        else if (field == QLatin1String("dRawValueD"))
            b.dRawValueD = 0.5;
        else if (field == QLatin1String("bRawOption2"))
            b.bRawOption2 = true;
        else if (field == QLatin1String("iGammaMode"))
            b.iGammaMode = 0;
        QCOMPARE(*a == b, equal);
        QCOMPARE(*a != b, !equal);
    }
};

VOR_TEST_GUILESS_MAIN(TestComparison)
#include "tst_comparison.moc"
