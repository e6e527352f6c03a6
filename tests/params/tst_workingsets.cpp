/*
 * Checks how an engine record (BVXParams) is turned into a working set (ParametersBV) and back,
 * and how working sets and stacks of them (ParametersBVStack) copy, compare and decide what work
 * to run. The helpers build what the tests share. workingFields derives the list of carried fields
 * from the shared field table. gateOf says which group byte must be on for a field to survive
 * conversion. everythingOn builds a record in which every switch and value is non-zero and every
 * group byte is off. Each test slot then sets up records or sets, converts or copies them, and
 * compares field by field; init resets the environment before every slot.
 */
#include "vortest.h"

#include "environment/environment.h"
#include "params/bvxdefaults.h"
#include "params/bvxfunctions.h"
#include "params/parametersbv.h"

#include "paramstestutil.h"

using namespace paramstest;

namespace {

// One overload per field type found in the working set, so the macro-built isSet lambda can call
// nonzero(w.name) and overload resolution picks by the field's declared type.
bool nonzero(bool v)
{
    return v;
}
bool nonzero(int32_t v)
{
    return v != 0;
}
bool nonzero(uint32_t v)
{
    return v != 0;
}
bool nonzero(float v)
{
    return v != 0.0f;
}
// A GUID counts as set only when it differs from zeroGuid() from the test utilities.
bool nonzero(const BVX_GUID &g)
{
    return g != zeroGuid();
}
// The table counts as set when any entry has any of its seven components non-zero; an empty table
// yields false.
bool nonzero(const BVXSelColorTable &t)
{
    for (const BVXP_SELECTIVECOLOR &c : t) {
        if (c.r || c.a || c.m || c.p || c.H || c.S || c.L)
            return true;
    }
    return false;
}

// One carried field, looked up by name: isSet reports whether the working set holds a non-zero
// value in it, and change alters that value in place through paramstest::change.
struct WorkingField
{
    QString name;
    std::function<bool(const ParametersBV &)> isSet;
    std::function<void(ParametersBV &)> change;
};

// Expands the shared field table with VOR_TEST_WF, which pastes the table's working column onto
// VOR_TEST_WF_, so each row picks one of the macros below. The list therefore holds exactly the
// rows marked Same or Int, in table order.
QVector<WorkingField> workingFields()
{
    QVector<WorkingField> list;
// Rows marked No are record-only and add no entry.
#define VOR_TEST_WF_No(name)
#define VOR_TEST_WF_Same(name)                                                                               \
    list.append(WorkingField{QStringLiteral(#name), [](const ParametersBV &w) { return nonzero(w.name); },   \
                             [](ParametersBV &w) { paramstest::change(w.name); }});
// Int rows are handled like Same, because nonzero and change are chosen by the field's type
// anyway.
#define VOR_TEST_WF_Int VOR_TEST_WF_Same
// Only the name and working columns are used; offset, size, cmp and grp are ignored here.
#define VOR_TEST_WF(type, name, offset, size, cmp, grp, working, ...) VOR_TEST_WF_##working(name)
    VOR_BVXPARAMS_FIELDS(VOR_TEST_WF)
#undef VOR_TEST_WF
    return list;
}

// Record fields that have no place in the working set.
const char *const kNotCarried = "binLUT boutLUT bSkip iVersion bSkintone bSkintoneAuto iSkintoneAutoStrength";

// The group whose byte lets each gated working field through, by record version.
QString gateOf(const QString &name, int version)
{
    // Below version 6 the two skin switches sit in older groups. For example,
    // gateOf("skinDepthOn", 0) gives "Tone" and gateOf("skinDepthOn", 6) gives "Skintone".
    const bool old = version < 6;
    if (name == QLatin1String("skinToneCorrectionOn"))
        return old ? "Skin" : "Skintone";
    if (name == QLatin1String("skinDepthOn"))
        return old ? "Tone" : "Skintone";
    // Each row pairs a group name with a space-separated list of field names, which names() splits
    // before the lookup.
    const struct
    {
        const char *group;
        const char *fields;
    } table[] = {
        {"Color", "tintOn DCFOn TCCOn bBuiltinOutLutVibrancy bBuiltinInLutSky bBuiltinInLutFoliage"},
        {"Tone", "exposureOn contrastOn lightDiffusionOn bLocalContrast bToneWhitePoint bToneBlackPoint "
                 "iFinishPositiveContrast bFinishPositiveContrast"},
        {"Details", "sharpenOn noiseRemovalOn"},
        {"Skintone", "iSkintoneStrengthLut iSkintoneStrengthExposure"},
        {"Skin", "fbSmoothOn fbBlemishOn fbDeflashOn"},
        {"Eyes", "redEyeOn fbEyeEnhanceOn fbEyeEnlargeOn fbEyeCirclesOn fbCatchlightOn"},
        {"Face", "fbTeethOn fbFaceSlimOn fbLipSharpOn bPortraitLight"},
        {"Makeup", "fbSkinToningOn fbBlushOn"},
        {"Preprocess", "inLUT bPreprocessEV bNeutralDensity"},
        {"Looks", "outLUT"},
        {"QuickCorrect", "iDeltaR iDeltaG iDeltaB"},
        {"Finishing",
         "iFinishTemp iFinishTint iFinishExposure iFinishBlacks iFinishShadows iFinishHighlights "
         "iFinishWhites iFinishSaturation iFinishVibrancy iFinishContrast bFinishTemp bFinishTint "
         "bFinishExposure bFinishBlacks bFinishShadows bFinishHighlights bFinishWhites "
         "bFinishSaturation bFinishVibrancy bFinishContrast"},
        {"SelectiveColor", "bSplitColor bSelectiveColor"},
        {"BlackWhite", "bSelectiveColor2"},
    };
    // The first row whose list contains the name decides the group, so a name listed twice takes
    // the earlier row.
    for (const auto &row : table) {
        if (names(row.fields).contains(name))
            return QString::fromLatin1(row.group);
    }
    // An empty result means the field has no gate; gating then expects it to be set whatever group
    // byte is on.
    return QString();
}

// Every switch on, every value non-zero, every group byte off.
BVXParams everythingOn(int version)
{
    // Starts from the engine defaults, so fields not overridden below keep their default values.
    BVXParams p;
    BVX::initializeDefaultParams(&p);
    // Writes 1 into every one-byte field through its raw offset. This turns on every switch, but
    // also every group byte, which setAllGroups clears at the end.
    for (const Field &f : fields()) {
        if (f.size == 1)
            reinterpret_cast<unsigned char *>(&p)[f.offset] = 1;
    }
    // Explicit non-zero values for fields whose meaning a single 1 byte would not cover; the three
    // GUIDs are fixed strings parsed by guidFromString.
    p.TCC = 10;
    p.tintScale = 0.5f;
    p.inLUT = guidFromString("7215dd55be396c262099798f7d37f084");
    p.outLUT = guidFromString("a5dc5b180d3e730407cdf780dd7e3a8c");
    p.guidBuiltinInlutSky = guidFromString("0d767528652b0cc648f7a37a8cd24238");
    p.iSkintoneStrengthLut = 5;
    p.iSkintoneStrengthExposure = 6;
    p.iSkintoneType = 2;
    p.iDeltaR = 1;
    p.iDeltaG = 2;
    p.iDeltaB = 3;
    // All eleven finishing integers, iFinishPositiveContrast included, get the same value 11.
    int32_t *finishing[] = {
        &p.iFinishTemp,     &p.iFinishTint,       &p.iFinishExposure,        &p.iFinishBlacks,
        &p.iFinishShadows,  &p.iFinishHighlights, &p.iFinishWhites,          &p.iFinishSaturation,
        &p.iFinishVibrancy, &p.iFinishContrast,   &p.iFinishPositiveContrast};
    for (int32_t *v : finishing)
        *v = 11;
    // Every other value that is still zero gets a non-zero one.
    for (const Field &f : fields()) {
        // The zero buffer matches the field's size, so the memcmp compares raw bytes. This loop
        // runs after the explicit assignments, so only fields still untouched are changed.
        const QByteArray zero(int(f.size), '\0');
        if (std::memcmp(reinterpret_cast<const char *>(&p) + f.offset, zero.constData(), f.size) == 0)
            f.change(p);
    }
    // Clearing the groups last ensures that neither the byte loop nor the change loop leaves a
    // group byte on.
    setAllGroups(p, false);
    // The version is written last, so no earlier step can overwrite it; it also selects which
    // gating rules gateOf applies.
    p.iVersion = version;
    return p;
}

// Returns a default working set with isFresh cleared. A fresh set compares unequal even to itself
// (see freshSetsEqualNothing), so the equality tests start from this.
ParametersBV settled()
{
    ParametersBV w;
    w.isFresh = false; // as after a copy into it
    return w;
}

} // namespace

// Qt test class; each private slot is one test, a slot ending in _data feeds rows to the slot of
// the same name, and init runs before every slot.
class TestWorkingSets : public QObject
{
    Q_OBJECT
private slots:
    // Resets the shared environment so settings from one slot cannot affect the next.
    void init() { vortest::resetEnvironment(); }

    // Every record field must be carried except the group bytes (names starting with bGroup) and
    // those in kNotCarried. The sets must match exactly, so adding a record field fails here until
    // its working column is chosen.
    void carriesEveryRecordFieldButTheListedOnes()
    {
        QSet<QString> expected;
        for (const Field &f : fields()) {
            if (!f.name.startsWith(QLatin1String("bGroup")) && !names(kNotCarried).contains(f.name))
                expected.insert(f.name);
        }
        QSet<QString> carried;
        for (const WorkingField &f : workingFields())
            carried.insert(f.name);
        QCOMPARE(carried, expected);
    }

    // Fifteen rows per version. The empty group name means no group byte is set, so only ungated
    // fields may come through.
    void gating_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("group");
        const char *groups[] = {"",         "Tone",           "Color",        "Details",
                                "Face",     "Eyes",           "Skin",         "Makeup",
                                "Looks",    "Preprocess",     "QuickCorrect", "Finishing",
                                "Skintone", "SelectiveColor", "BlackWhite"};
        // Version 0 takes the pre-6 gating for the two skin switches and version 6 takes the newer
        // one, so both branches of gateOf are covered.
        for (int version : {0, 6}) {
            for (const char *g : groups)
                QTest::addRow("version %d, %s", version, *g ? g : "no group")
                    << version << QString::fromLatin1(g);
        }
    }
    void gating()
    {
        QFETCH(int, version);
        QFETCH(QString, group);
        BVXParams record = everythingOn(version);
        // Walks the group ids from Tone to BlackWhite and turns on only the byte whose name equals
        // the row's group. Where groupName returns null, the name is supplied here, and any such
        // id other than Finishing or SelectiveColor is taken as BlackWhite.
        for (int g = int(BVXGroup::Tone); g <= int(BVXGroup::BlackWhite); ++g) {
            const BVXGroup id = static_cast<BVXGroup>(g);
            const char *name = groupName(id);
            const QString text = name ? QString::fromLatin1(name)
                                      : (id == BVXGroup::Finishing        ? QStringLiteral("Finishing")
                                         : id == BVXGroup::SelectiveColor ? QStringLiteral("SelectiveColor")
                                                                          : QStringLiteral("BlackWhite"));
            // For the "no group" row no name matches, so every group byte stays off.
            if (text == group)
                setGroupByte(record, id, true);
        }
        ParametersBV w;
        w.FromBVXParams(&record);
        // A field must be set exactly when it is ungated or its gate is the row's group. For
        // example, at version 0 with "Skin" on, skinToneCorrectionOn is set but skinDepthOn, gated
        // by "Tone", is not.
        for (const WorkingField &f : workingFields()) {
            const QString gate = gateOf(f.name, version);
            const bool expected = gate.isEmpty() || gate == group;
            QVERIFY2(f.isSet(w) == expected, qPrintable(f.name));
        }
        // These two switches are checked for exactly 1 or 0 because isSet only tests for non-zero.
        QCOMPARE(w.TCCOn, group == QLatin1String("Color") ? 1 : 0);
        QCOMPARE(w.redEyeOn, group == QLatin1String("Eyes") ? 1 : 0);
    }

    // With every group on, TCC = -1 turns TCCOn off while TCC itself is still carried as -1.
    void gatingSpecialCases()
    {
        BVXParams record = everythingOn(6);
        setAllGroups(record, true);
        record.TCC = -1;
        ParametersBV w;
        w.FromBVXParams(&record);
        QCOMPARE(w.TCCOn, 0);
        QCOMPARE(w.TCC, -1);

        // TCC = 0 turns TCCOn back on, so TCCOn depends on the sign of TCC as well as on the Color
        // byte.
        record.TCC = 0;
        record.redEyeOn = 2; // only 1 counts as on
        record.bSkintone = false;
        record.binLUT = true;
        record.inLUT = zeroGuid();
        record.boutLUT = false;
        // With bSkintone off, the two skin tone strengths come through as 0 while iSkintoneType
        // keeps 2. A LUT GUID that is zero, or whose flag is off, arrives as zero.
        w.FromBVXParams(&record);
        QCOMPARE(w.TCCOn, 1);
        QCOMPARE(w.redEyeOn, 0);
        QCOMPARE(w.iSkintoneStrengthLut, 0);
        QCOMPARE(w.iSkintoneStrengthExposure, 0);
        QCOMPARE(w.iSkintoneType, 2);
        QVERIFY(w.inLUT == zeroGuid());
        QVERIFY(w.outLUT == zeroGuid());
        BVXParams back;
        // Starting from empty params, the LUT flags come back off when the working GUIDs are zero,
        // even though the record had binLUT on.
        BVX::initializeEmptyParams(&back);
        w.ToBVXParams(&back);
        QVERIFY(!back.binLUT);
        QVERIFY(!back.boutLUT);
    }

    // FromBVXParams leaves the working set's own state alone: the LUT context pointer, the
    // face-beautification skip and the fresh flag.
    void conversionLeavesItsOwnFieldsAlone()
    {
        ParametersBV w;
        // The set's own address serves only as a recognisable non-null pointer; it is compared and
        // never used as a filter context.
        AVFilterContext *context = reinterpret_cast<AVFilterContext *>(&w);
        w.lutContexts[ParametersBV::LUT_SKY] = context;
        w.setDoFB(false);
        BVXParams record = everythingOn(6);
        w.FromBVXParams(&record);
        QCOMPARE(w.lutContexts[ParametersBV::LUT_SKY], context);
        QVERIFY(w.skipFaceBeautification);
        // Unlike CopyParams, conversion from a record does not end the fresh state.
        QVERIFY(w.isFresh);
    }

    // One row per carried field, named after it.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("name");
        for (const WorkingField &f : workingFields())
            QTest::newRow(qPrintable(f.name)) << f.name;
    }
    void roundTrip()
    {
        // With every group on, a changed record field survives the way into the working set and back.
        QFETCH(QString, name);
        BVXParams record = everythingOn(6);
        setAllGroups(record, true);
        if (name == QLatin1String("redEyeOn"))
            record.redEyeOn = 0; // changed to 7 below: not 1, so off
        field(name).change(record);
        ParametersBV w;
        w.FromBVXParams(&record);
        BVXParams back;
        // The target is zeroed, then fields that conversion must not write get recognisable
        // values, which the checks after the conversion expect to find unchanged.
        std::memset(static_cast<void *>(&back), 0, sizeof back);
        back.iVersion = 3;
        back.bSkip = true;
        back.bSkintone = true;
        // The memset leaves bGroupSelectiveColor off, so all three of these groups can be told
        // apart from ones the conversion writes.
        back.bGroupSkintone = back.bGroupBlackWhite = true;
        back.bSkintoneAuto = true;
        back.iSkintoneAutoStrength = 9;
        w.ToBVXParams(&back);
        // redEyeOn was changed to 7, which the working set treats as off, so it comes back as 0.
        // Every other field must come back byte for byte as the record held it, checked by
        // sameBytes over that field's bytes.
        if (name == QLatin1String("redEyeOn"))
            QCOMPARE(back.redEyeOn, 0);
        else
            QVERIFY(sameBytes(record, back, field(name)));
        // Not written: version, skip, AI skin tone, and the three groups that conversion does not set.
        QCOMPARE(back.iVersion, 3);
        QVERIFY(back.bSkip && back.bSkintone && back.bGroupSkintone && back.bGroupBlackWhite);
        QVERIFY(!back.bGroupSelectiveColor);
        // Written: every processing group on, the automatic skin tone off.
        QVERIFY(back.bGroupTone && back.bGroupColor && back.bGroupDetails && back.bGroupFace &&
                back.bGroupEyes);
        QVERIFY(back.bGroupSkin && back.bGroupMakeup && back.bGroupLooks && back.bGroupPreprocess);
        QVERIFY(back.bGroupQuickCorrect && back.bGroupFinishing);
        QVERIFY(!back.bSkintoneAuto);
        QCOMPARE(back.iSkintoneAutoStrength, 0);
        // Both LUT flags come back on because everythingOn gave inLUT and outLUT non-zero GUIDs
        // and every group is on.
        QVERIFY(back.binLUT && back.boutLUT);
    }

    // IsEqual is false whenever the caller is fresh, even against itself. A set copy-constructed
    // from another is not fresh, and only the caller's flag is read.
    void freshSetsEqualNothing()
    {
        ParametersBV fresh;
        ParametersBV copy(&fresh);
        QVERIFY(!fresh.IsEqual(&copy));
        QVERIFY(!fresh.IsEqual(&fresh));
        QVERIFY(copy.IsEqual(&fresh)); // the copy is not fresh; the other's flag is not read
        // CopyParams ends the fresh state, after which the two sets compare equal.
        fresh.CopyParams(&copy);
        QVERIFY(fresh.IsEqual(&copy));
        // A set built from a null source stays fresh, like a default one.
        ParametersBV fromNull(nullptr);
        QVERIFY(fromNull.isFresh);
        // Copying a set onto itself changes no value but still ends its fresh state.
        fromNull.CopyParams(&fromNull);
        QVERIFY(!fromNull.isFresh);
        QVERIFY(fromNull.IsEqual(&copy));
    }

    // Two rows per field: plain (ASSOn 0, dp2_bAuto false) and automatic (both on), because some
    // fields count for equality in only one of the two modes.
    void equalitySweep_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("autoStrength");
        QTest::addColumn<bool>("dp2Auto");
        for (const WorkingField &f : workingFields()) {
            QTest::addRow("%s, plain", qPrintable(f.name)) << f.name << false << false;
            QTest::addRow("%s, automatic", qPrintable(f.name)) << f.name << true << true;
        }
    }
    void equalitySweep()
    {
        QFETCH(QString, name);
        QFETCH(bool, autoStrength);
        QFETCH(bool, dp2Auto);
        // a starts settled, so IsEqual can return true at all.
        ParametersBV a = settled();
        a.ASSOn = autoStrength ? 1 : 0;
        a.dp2_bAuto = dp2Auto;
        ParametersBV b(&a);
        QVERIFY(a.IsEqual(&b));
        // Only the named field of b is changed.
        for (const WorkingField &f : workingFields()) {
            if (f.name == name)
                f.change(b);
        }
        // By default the change must make the sets unequal. The exceptions are ignored by IsEqual:
        // governor and strength in automatic mode, aggressive in plain mode, and every dp2_ field
        // except dp2_bAuto and dp2_bEnable while dp2_bAuto is on. For example, the row "strength,
        // automatic" expects equal sets.
        bool expected = false;
        if (name == QLatin1String("governor") || name == QLatin1String("strength"))
            expected = autoStrength;
        else if (name == QLatin1String("aggressive"))
            expected = !autoStrength;
        else if (name.startsWith(QLatin1String("dp2_")) && name != QLatin1String("dp2_bAuto") &&
                 name != QLatin1String("dp2_bEnable"))
            expected = dp2Auto;
        QCOMPARE(a.IsEqual(&b), expected);
    }

    // The LUT contexts and the face-beautification skip are not part of equality.
    void equalityIgnoresContextsAndSkip()
    {
        ParametersBV a = settled();
        ParametersBV b(&a);
        b.lutContexts[0] = reinterpret_cast<AVFilterContext *>(&b);
        b.setDoFB(false);
        QVERIFY(a.IsEqual(&b));
    }

    // SetToDummy keeps the dynamic, portrait-light feather and skin tone strength values. It
    // clears the face-beautification skip, resets TCC to 5 (the default seen in
    // defaultsAndDecisions), turns off the seven main switches, and leaves doBV false.
    void dummy()
    {
        ParametersBV w;
        w.bDynamic = true;
        w.iDynamic = 33;
        w.iPortraitLightFeather = 7;
        w.iSkintoneStrengthLut = 4;
        w.setDoFB(false);
        w.TCC = 99;
        w.SetToDummy();
        QVERIFY(w.bDynamic);
        QCOMPARE(w.iDynamic, 33);
        QCOMPARE(w.iPortraitLightFeather, 7);
        QCOMPARE(w.iSkintoneStrengthLut, 4);
        QVERIFY(!w.skipFaceBeautification);
        QCOMPARE(w.TCC, 5);
        QCOMPARE(w.exposureOn + w.TCCOn + w.contrastOn + w.sharpenOn + w.skinToneCorrectionOn +
                     w.noiseRemovalOn + w.redEyeOn,
                 0);
        QVERIFY(!w.doBV());
    }

    void defaultsAndDecisions()
    {
        // Checks a sample of constructor defaults, then the decisions built on them.
        ParametersBV w;
        QCOMPARE(w.tintScale, 1.0f);
        QCOMPARE(w.TCC, 5);
        QCOMPARE(w.governor, 100);
        QCOMPARE(w.fbSkinToning, 20);
        QCOMPARE(w.colorEyeshadow3, 0xFF401F1Au);
        QCOMPARE(w.bgm_iMaskParam1, 32);
        QVERIFY(w.doBV());
        // doFB follows the face switches: it turns on as soon as fbSmoothOn is set, and
        // setDoFB(false) overrides it.
        QVERIFY(!w.doFB()); // switches off by default
        QVERIFY(!w.doBVXPlatform());
        w.fbSmoothOn = true;
        QVERIFY(w.doFB());
        w.setDoFB(false);
        QVERIFY(!w.doFB());
        // A negative quick-correct delta counts as work for doBVXPlatform; only non-zero matters.
        w.iDeltaG = -1;
        QVERIFY(w.doBVXPlatform());
        ParametersBV off;
        off.SetToDummy();
        // bPortraitLight alone is enough to make doBV true on a dummied set.
        off.bPortraitLight = true;
        QVERIFY(off.doBV());
    }

    // Uber, as checked in uberFunction, moves a value s percent of the way toward the maximum for
    // positive s and toward the minimum for negative s. For example, Uber(50, 0, 100, 50) = 50 +
    // 0.5 × (100 − 50) = 75, and with s = −50 it gives 50 − 0.5 × (50 − 0) = 25.
    void uberStrength_data()
    {
        QTest::addColumn<int>("s");
        QTest::addColumn<QVector<float>>("expected");
        // tintScale, TCC, strength, contrast, noiseStrength, noiseDetail, presetNumber, bvOpacity, ASSOn,
        // skinDepth, fbSmooth, iMascara
        QTest::newRow("100") << 100 << QVector<float>{1.5f, 200, 150, 1.0f, 30, -5, 4, 100, 0, 100, 100, 100};
        // In every row bvOpacity comes out 100 and ASSOn 0 whatever the source held, so these two
        // are set rather than scaled. The three face values all start at 30 and scale alike.
        QTest::newRow("50") << 50 << QVector<float>{1.0f, 105, 100, 0.75f, 19, -1, 1, 100, 0, 65, 65, 65};
        QTest::newRow("-50") << -50 << QVector<float>{0.25f, 5, 25, 0.25f, -11, 4, 0, 100, 0, 15, 15, 15};
        QTest::newRow("-20") << -20 << QVector<float>{0.4f, 8, 40, 0.4f, 0, 3, 1, 100, 0, 24, 24, 24};
    }
    void uberStrength()
    {
        QFETCH(int, s);
        QFETCH(QVector<float>, expected);
        ParametersBV source = settled();
        source.tintScale = 0.5f;
        source.TCC = 10;
        source.strength = 50;
        source.contrast = 0.5f;
        source.noiseStrength = 8;
        source.noiseDetail = 3;
        source.presetNumber = 1;
        source.bvOpacity = 60;
        source.ASSOn = 1;
        source.exposureOn = 1;
        source.skinDepth = source.fbSmooth = source.iMascara = 30;
        ParametersBV w;
        // The copy also ends the fresh state, checked at the end of the slot.
        w.CopyWithUberStrength(&source, s);
        QCOMPARE(w.tintScale, expected[0]);
        QCOMPARE(float(w.TCC), expected[1]);
        QCOMPARE(float(w.strength), expected[2]);
        QCOMPARE(w.contrast, expected[3]);
        QCOMPARE(float(w.noiseStrength), expected[4]);
        QCOMPARE(float(w.noiseDetail), expected[5]);
        QCOMPARE(float(w.presetNumber), expected[6]);
        QCOMPARE(float(w.bvOpacity), expected[7]);
        QCOMPARE(float(w.ASSOn), expected[8]);
        QCOMPARE(float(w.skinDepth), expected[9]);
        QCOMPARE(float(w.fbSmooth), expected[10]);
        QCOMPARE(float(w.iMascara), expected[11]);
        QVERIFY(!w.isFresh);
    }

    void uberStrengthZeroKeepsTheCopy()
    {
        ParametersBV source = settled();
        source.tintScale = 0.37f;
        source.contrast = 0.2f;
        source.shrp_scal_1 = 0.41f;
        source.noiseStrength = -3;
        source.noiseDetail = 2;
        source.ASSOn = 1;
        ParametersBV w;
        // At strength 0 the result equals the source, ASSOn and the noise values included, unlike
        // the non-zero rows where ASSOn becomes 0.
        w.CopyWithUberStrength(&source, 0);
        QVERIFY(w.IsEqual(&source));
        QCOMPARE(w.ASSOn, 1);
        QCOMPARE(w.noiseStrength, -3);
        QCOMPARE(w.noiseDetail, 2);
        ParametersBV untouched;
        // A null source leaves the target untouched, still fresh.
        untouched.CopyWithUberStrength(nullptr, 50);
        QVERIFY(untouched.isFresh);
    }

    void uberFunction()
    {
        QCOMPARE(Uber(50, 0, 100, 50), 75.0f);
        QCOMPARE(Uber(50, 0, 100, -50), 25.0f);
        QCOMPARE(Uber(50, 0, 100, 0), 50.0f);
        // At 200 percent the result goes past the maximum: 50 + 2 × (100 − 50) = 150.
        QCOMPARE(Uber(50, 0, 100, 200), 150.0f); // not clamped
        // GetMax looks a maximum up by name string.
        QCOMPARE(ParametersBV::GetMax("iSkinDepth"), 100.0f);
        QCOMPARE(ParametersBV::GetMax("shrp_scal_1"), 2.0f);
        QCOMPARE(ParametersBV::GetMax("iLocalContrast"), 100.0f);
    }

    void builtinLutIdentifiers()
    {
        const std::string ids[] = {ParametersBV::GetVibrancyLutGuid(),
                                   ParametersBV::GetSkinToneLutGuid(),
                                   ParametersBV::GetNeutralDensityLutGuid(),
                                   ParametersBV::GetFinishingSaturationMinusLutGuid(),
                                   ParametersBV::GetFinishingSaturationPlusLutGuid(),
                                   ParametersBV::GetFinishingTempMinusLutGuid(),
                                   ParametersBV::GetFinishingTempPlusLutGuid(),
                                   ParametersBV::GetFinishingTintMinusLutGuid(),
                                   ParametersBV::GetFinishingTintPlusLutGuid(),
                                   ParametersBV::GetFinishingVibranceMinusLutGuid(),
                                   ParametersBV::GetFinishingVibrancePlusLutGuid(),
                                   ParametersBV::GetSplitColorColdMinusGuid(),
                                   ParametersBV::GetSplitColorColdPlusGuid(),
                                   ParametersBV::GetSplitColorWarmMinusGuid(),
                                   ParametersBV::GetSplitColorWarmPlusGuid()};
        // Each of the 15 built-in identifiers must round-trip unchanged through guidFromString and
        // stringFromGuid, and no two may be equal.
        QSet<QByteArray> distinct;
        for (const std::string &id : ids) {
            QCOMPARE(ParametersBV::stringFromGuid(ParametersBV::guidFromString(id)), id);
            distinct.insert(QByteArray::fromStdString(id));
        }
        QCOMPARE(distinct.size(), 15);
        QCOMPARE(ParametersBV::GetVibrancyLutGuid(), std::string("a6a3452137ae3e0e5bb2bbf6baacce92"));
        // This pinned string is the same one everythingOn writes into guidBuiltinInlutSky.
        QCOMPARE(ParametersBV::GetSplitColorWarmPlusGuid(), std::string("0d767528652b0cc648f7a37a8cd24238"));
    }

    // ---- stacks ----

    void newStack()
    {
        // A new stack has mask 0 covering everything and every other mask empty, centred at 0.5
        // with no feather. The crop is full width and centred, and there are no faces.
        ParametersBVStack stack(4);
        QCOMPARE(stack.count, 4);
        QCOMPARE(stack.masks[0].type, int(MASK_ALL));
        for (int i = 1; i < 4; ++i) {
            QCOMPARE(stack.masks[i].type, int(MASK_NONE));
            QCOMPARE(stack.masks[i].centerX, 0.5f);
            QCOMPARE(stack.masks[i].feather, 0.0f);
        }
        QCOMPARE(stack.crop->crop_w, 1.0f);
        QCOMPARE(stack.crop->crop_center_y, 0.5f);
        QCOMPARE(stack.faceCount, 0);
        QVERIFY(!stack.faces);
        // Mask 0 always gives one run; each further mask that is not MASK_NONE adds one, and skip
        // collapses the stack back to a single run.
        QCOMPARE(stack.numStackRuns(), 1);
        stack.masks[1].type = MASK_TOP;
        QCOMPARE(stack.numStackRuns(), 2);
        stack.skip = true;
        QCOMPARE(stack.numStackRuns(), 1);

        // A stack with no layers still reports one run and no work of any kind.
        ParametersBVStack empty(0);
        QCOMPARE(empty.numStackRuns(), 1);
        QVERIFY(!empty.doBV() && !empty.doFB() && !empty.doRedEye() && !empty.doNoise());
    }

    void fromEngineStack()
    {
        BVXParams layers[2];
        BVX::initializeDefaultParams(&layers[0]);
        BVX::initializeDefaultParams(&layers[1]);
        layers[0].bSkip = true;
        layers[0].bGroupDetails = true;
        BVXMask masks[2] = {BVX::defaultMask(0.5f), BVX::defaultMask(0.5f)};
        masks[1].type = MASK_RADIAL;
        BVXCropSettings crop = BVX::defaultCrop();
        crop.crop_w = 0.25f;
        BVX_POINT points[3] = {{1, 2}, {3, 4}, {5, 6}};
        BVX_FACE faces[2] = {};
        faces[0].id = 7;
        faces[0].landmarks = points;
        faces[0].landmarkCount = 3;
        faces[1].id = 8;
        // The aggregate order is layer count, layers, masks, crop, faces and face count.
        BVXParamsStack engine = {2, layers, masks, &crop, faces, 2};
        BVXSaveSettings save = {};
        save.iStackValue = 42;

        // Three working layers, two in the engine stack: the third keeps its defaults.
        ParametersBVStack stack(3);
        // Mask 2 lies beyond the engine's two layers, so its preset type must survive the
        // conversion.
        stack.masks[2].type = MASK_BOTTOM;
        stack.FromBVXParamsStack(&engine, &save);
        // The stack's skip comes from layer 0's bSkip.
        QVERIFY(stack.skip);
        QCOMPARE(stack.saveValue, 42);
        QCOMPARE(stack.masks[1].type, int(MASK_RADIAL));
        // The feather is 0.5 because both engine masks come from defaultMask(0.5f).
        QCOMPARE(stack.masks[1].feather, 0.5f);
        QCOMPARE(stack.masks[2].type, int(MASK_BOTTOM));
        QCOMPARE(stack.crop->crop_w, 0.25f);
        // Layer 0's Details byte lets its sharpen switch through; layer 1, with its default group
        // bytes, yields 0.
        QCOMPARE(stack.layers[0].sharpenOn, 1);
        QCOMPARE(stack.layers[1].sharpenOn, 0);
        QVERIFY(stack.layers[2].isFresh);
        QCOMPARE(stack.faceCount, 2);
        QCOMPARE(stack.faces[1].id, 8);
        // The landmarks are the stack's own copy.
        QVERIFY(stack.faces[0].landmarks != points);
        // Changing the source points after conversion must not reach the stack's copy.
        points[2].x = 99;
        QCOMPARE(stack.faces[0].landmarks[2].x, 5);
        // A face with no landmarks comes through with a null landmark pointer.
        QVERIFY(!stack.faces[1].landmarks);

        // A one-layer working stack takes only layer 0 of the engine stack.
        ParametersBVStack small(1);
        // A null save-settings pointer gives saveValue 0.
        small.FromBVXParamsStack(&engine, nullptr);
        QCOMPARE(small.saveValue, 0);
        QCOMPARE(small.layers[0].sharpenOn, 1);
    }

    void copyFaces_data()
    {
        // A negative count and a null array both end with no faces.
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("null");
        QTest::addColumn<int>("expected");
        QTest::newRow("two") << 2 << false << 2;
        QTest::newRow("zero") << 0 << false << 0;
        QTest::newRow("negative") << -3 << false << 0;
        QTest::newRow("null array") << 2 << true << 0;
    }
    void copyFaces()
    {
        QFETCH(int, count);
        QFETCH(bool, null);
        QFETCH(int, expected);
        // The stack first holds one face, so each row also checks that the old faces are replaced.
        ParametersBVStack stack(1);
        BVX_FACE old = {};
        old.id = 1;
        stack.CopyFaces(&old, 1);
        QCOMPARE(stack.faceCount, 1);

        // The points are on the heap and are deleted right after the copy. Face 1 shares them but
        // claims only one landmark.
        BVX_POINT *points = new BVX_POINT[2]{{10, 20}, {30, 40}};
        BVX_FACE faces[2] = {};
        faces[0].landmarks = points;
        faces[0].landmarkCount = 2;
        faces[1].landmarks = points;
        faces[1].landmarkCount = 1;
        stack.CopyFaces(null ? nullptr : faces, count);
        delete[] points; // the source's landmarks go away; the copy must not point at them
        QCOMPARE(stack.faceCount, expected);
        // Zero faces means a null face pointer, not an empty allocation.
        QCOMPARE(stack.faces == nullptr, expected == 0);
        if (expected == 2) {
            QCOMPARE(stack.faces[0].landmarks[1].y, 40);
            QCOMPARE(stack.faces[1].landmarks[0].x, 10);
            QCOMPARE(stack.faces[1].landmarkCount, 1);
        }
        // Copying the stack's own faces onto itself keeps them.
        stack.CopyFaces(stack.faces, stack.faceCount);
        QCOMPARE(stack.faceCount, expected);
        if (expected == 2)
            QCOMPARE(stack.faces[0].landmarks[0].x, 10);
    }

    void copyAndCompareStacks()
    {
        // Every layer is un-freshed; otherwise IsEqual would always be false.
        ParametersBVStack a(4);
        for (int i = 0; i < 4; ++i)
            a.layers[i].isFresh = false;
        a.masks[1].type = MASK_TOP;
        a.saveValue = 5;
        BVX_FACE face = {};
        face.id = 3;
        a.CopyFaces(&face, 1);

        ParametersBVStack b(4);
        // CopyParams carries the save value and the faces as well as layers and masks.
        b.CopyParams(&a);
        QVERIFY(a.IsEqual(&b));
        QCOMPARE(b.saveValue, 5);
        QCOMPARE(b.faceCount, 1);
        QCOMPARE(a.numStackRuns(), 2);

        // The crop counts while a second run exists; angle45 never counts.
        b.crop->angle45 = 3;
        QVERIFY(a.IsEqual(&b));
        // crop_h counts while mask 1 gives a second run; once both stacks drop mask 1 to
        // MASK_NONE, the crop difference no longer matters.
        b.crop->crop_h = 0.5f;
        QVERIFY(!a.IsEqual(&b));
        b.masks[1].type = MASK_NONE;
        a.masks[1].type = MASK_NONE;
        QVERIFY(a.IsEqual(&b));

        // The geometry of a type-0 mask in both stacks does not count.
        b.masks[2].centerX = 0.1f;
        QVERIFY(a.IsEqual(&b));
        // Mask 0 is MASK_ALL, so its geometry does count.
        b.masks[0].centerX = 0.1f;
        QVERIFY(!a.IsEqual(&b));
        b.masks[0].centerX = 0.5f;

        b.layers[3].TCC = 77;
        QVERIFY(!a.IsEqual(&b));

        // Stacks with different layer counts never compare equal.
        ParametersBVStack c(3);
        QVERIFY(!a.IsEqual(&c));

        // A smaller stack copies only the layers it has.
        c.CopyParams(&a);
        QCOMPARE(c.count, 3);
        QVERIFY(!c.layers[2].isFresh);
    }

    void stackDecisions()
    {
        // Dummied layers do no work, so the stack starts with doBV false.
        ParametersBVStack stack(2);
        stack.layers[0].SetToDummy();
        stack.layers[1].SetToDummy();
        QVERIFY(!stack.doBV());
        stack.layers[1].exposureOn = 1;
        // Layer 1's work counts only once its mask is not MASK_NONE, while layer 0 always has mask
        // 0 covering everything.
        QVERIFY(!stack.doBV()); // layer 1 has no mask
        stack.masks[1].type = MASK_RADIAL;
        QVERIFY(stack.doBV());
        stack.skip = true;
        QVERIFY(!stack.doBV());
        stack.skip = false;
        stack.layers[1].exposureOn = 0;
        // dp2_bEnable on layer 0 is enough work for doBV.
        stack.layers[0].dp2_bEnable = true;
        QVERIFY(stack.doBV());

        stack.layers[0].redEyeOn = 1;
        stack.layers[0].noiseRemovalOn = 1;
        stack.layers[0].fbTeethOn = true;
        QVERIFY(stack.doRedEye() && stack.doNoise() && stack.doFB());
        // setDoFB on the stack reaches every layer, as layer 1's skip flag shows.
        stack.setDoFB(false);
        QVERIFY(!stack.doFB());
        QVERIFY(stack.layers[1].skipFaceBeautification);
        stack.skip = true;
        // skip turns off red-eye and noise work and makes Skip() report true.
        QVERIFY(!stack.doRedEye() && !stack.doNoise() && stack.Skip());
    }

    // A detector is accepted and changes nothing, a null one neither.
    void setForDetectorChangesNothing()
    {
        // A stack with a second run, a save value and a face, so any change made by setForDetector
        // would show in the checks below.
        ParametersBVStack stack(2);
        stack.layers[0].isFresh = stack.layers[1].isFresh = false;
        stack.layers[1].exposureOn = 1;
        stack.masks[1].type = MASK_RADIAL;
        stack.saveValue = 9;
        BVX_FACE face = {};
        face.id = 4;
        stack.CopyFaces(&face, 1);
        ParametersBVStack before(2);
        before.CopyParams(&stack);
        QVERIFY(stack.IsEqual(&before));

        BVXDetector detector;
        // Every byte of the detector gets one fixed value, so a write to it would change the bytes
        // compared at the end.
        std::memset(static_cast<void *>(&detector), 0x5a, sizeof detector);
        const QByteArray detectorBytes(reinterpret_cast<const char *>(&detector), int(sizeof detector));
        // The same checks run for a null detector and a non-null one.
        for (BVXDetector *d : {static_cast<BVXDetector *>(nullptr), &detector}) {
            stack.setForDetector(d);
            QVERIFY(stack.IsEqual(&before));
            QCOMPARE(stack.count, 2);
            QCOMPARE(stack.saveValue, 9);
            QCOMPARE(stack.faceCount, 1);
            QCOMPARE(stack.faces[0].id, 4);
            QCOMPARE(stack.numStackRuns(), 2);
            QVERIFY(stack.doBV());
        }
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&detector), int(sizeof detector)), detectorBytes);
    }
};

// Entry point from vortest that runs the slots without a GUI.
VOR_TEST_GUILESS_MAIN(TestWorkingSets)
#include "tst_workingsets.moc"
