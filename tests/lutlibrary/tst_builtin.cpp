/*
 * Checks the built-in LUT tree in the test binary's folder, loaded the way the platform loads it.
 * initTestCase opens the engine library once, takes its skin-tone entry, and gives it to one
 * shared LutLibrary whose built-in map it fills there. Data rows name a table either by a fixed
 * identifier from ParametersBV or the default parameters, or by a "skin:N" code that resolve turns
 * into the engine's answer for type N. The tests then check three things: that each identifier
 * loads a full-size table from under the built-in root, that one colour pushed through a table
 * with apply shifts as the row expects, and that per-layer skin-tone slots are filled.
 */
#include "vortest.h"

#include "params/bvxdefaults.h"
#include "params/bvxfunctions.h"
#include "params/parametersbv.h"
#include "platform/lut3d/lut3d.h"
#include "platform/lutlibrary.h"
#include "platform/support/engineloader.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>
#include <memory>

// The built-in tree that the build writes into the bin folder, looked up as a platform does: every
// identifier the system uses resolves, and each table does what its name says.

namespace {

// One 8-bit RGB pixel held in ints, so channel differences and apply's -1 "no table" marker fit.
struct Px
{
    int r, g, b;
};

// Spread between the largest and smallest channel, used as the saturation measure: grey gives 0,
// and muted (150, 125, 105) gives 150 - 105 = 45.
int chroma(const Px &p)
{
    return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b});
}

// Integer luma with weights scaled by 10000 that sum to 10000, so grey (200, 200, 200) gives
// exactly 200, and darkSkin (110, 72, 52) gives 786348 / 10000 = 78 after truncation.
int luma(const Px &p)
{
    return (2126 * p.r + 7152 * p.g + 722 * p.b) / 10000;
}

// Expected effect of a table on one input colour; each value maps to one threshold test in
// tablesDoWhatTheirNamesSay.
enum Effect
{
    MoreSaturated,
    LessSaturated,
    Warmer,
    Cooler,
    Greener,
    Magenta,
    DarkerAndNeutral,
    Brighter,
    Unchanged,
};

} // namespace

// Registers the types so QTest data columns can carry them through QFETCH.
Q_DECLARE_METATYPE(Effect)
Q_DECLARE_METATYPE(Px)
Q_DECLARE_METATYPE(std::string)

class TestBuiltInLuts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyIdentifierResolves_data();
    void everyIdentifierResolves();
    void tablesDoWhatTheirNamesSay_data();
    void tablesDoWhatTheirNamesSay();
    void skintoneSlotFromEngine();

private:
    // "skin:N" stands for the engine's identifier of skin-tone type N.
    std::string resolve(const std::string &id) const;
    // Returns (-1, -1, -1) when the identifier has no table; otherwise returns the pixel after the
    // table.
    Px apply(const std::string &guid, Px in);

    // Kept open for the whole test case, since m_skintone points into it.
    DynamicLibrary m_engine;
    // Engine entry that maps a skin-tone type to an identifier string or to null; the library gets
    // it too.
    BVX_GetAutoSkintoneParameters_t m_skintone = nullptr;
    std::unique_ptr<LutLibrary> m_library;
};

void TestBuiltInLuts::initTestCase()
{
    const QString bin = QCoreApplication::applicationDirPath();
    // A failed open stops the whole case and reports the loader's error text.
    QVERIFY2(m_engine.open(bin + "/libBrivexQuentaPro_x64.so"), qPrintable(m_engine.errorString()));
    m_skintone =
        reinterpret_cast<BVX_GetAutoSkintoneParameters_t>(m_engine.resolve("BVX_GetAutoSkintoneParameters"));
    QVERIFY(m_skintone);
    // The built-in root comes from the bin folder and the user root is empty, so only built-in
    // tables can be found.
    m_library.reset(new LutLibrary(bin, QString()));
    m_library->setSkintoneLookup(m_skintone);
    // fillMapLutPaths(true) builds the built-in map; it must report success before any row runs.
    QVERIFY(m_library->fillMapLutPaths(true));
}

std::string TestBuiltInLuts::resolve(const std::string &id) const
{
    // rfind with start position 0 can only match at the front, so this is a prefix test; any other
    // id is taken as a GUID already.
    if (id.rfind("skin:", 0) != 0)
        return id;
    int a = 0, b = 0;
    // Offset 5 skips "skin:", so "skin:4" asks the engine for type 4; the two out-parameters are
    // not used here.
    const char *text = m_skintone(std::atoi(id.c_str() + 5), &a, &b);
    // A null answer becomes an empty string, which fails the 32-character check or finds no table.
    return text ? text : std::string();
}

Px TestBuiltInLuts::apply(const std::string &guid, Px in)
{
    const AVFilterContext *context = m_library->getLut(guid, true);
    if (!context)
        return {-1, -1, -1};
    // All data colours lie in 0..255, so the narrowing keeps their values.
    uint8_t px[3] = {uint8_t(in.r), uint8_t(in.g), uint8_t(in.b)};
    // Runs the table in place over this single three-byte pixel with tetrahedral interpolation.
    apply_lut_bvx(context, px, 3, 1, 1, false, false, false, Lut3dTetrahedral, 100);
    return {px[0], px[1], px[2]};
}

void TestBuiltInLuts::everyIdentifierResolves_data()
{
    QTest::addColumn<std::string>("id");
    using P = ParametersBV;
    const std::pair<const char *, std::string> fixed[] = {
        {"vibrancy", P::GetVibrancyLutGuid()},
        {"skin tone", P::GetSkinToneLutGuid()},
        {"neutral density", P::GetNeutralDensityLutGuid()},
        {"saturation minus", P::GetFinishingSaturationMinusLutGuid()},
        {"saturation plus", P::GetFinishingSaturationPlusLutGuid()},
        {"temperature minus", P::GetFinishingTempMinusLutGuid()},
        {"temperature plus", P::GetFinishingTempPlusLutGuid()},
        {"tint minus", P::GetFinishingTintMinusLutGuid()},
        {"tint plus", P::GetFinishingTintPlusLutGuid()},
        {"vibrance minus", P::GetFinishingVibranceMinusLutGuid()},
        {"vibrance plus", P::GetFinishingVibrancePlusLutGuid()},
        {"split cold minus", P::GetSplitColorColdMinusGuid()},
        {"split cold plus", P::GetSplitColorColdPlusGuid()},
        {"split warm minus", P::GetSplitColorWarmMinusGuid()},
        {"split warm plus", P::GetSplitColorWarmPlusGuid()},
    };
    for (const auto &f : fixed)
        QTest::newRow(f.first) << f.second;
    // The foliage identifiers are not ParametersBV getters; they come from the engine's default
    // parameter block.
    BVXParams defaults;
    BVX::initializeDefaultParams(&defaults);
    QTest::newRow("default green foliage") << stringFromGuid(defaults.guidBuiltinInlutFoliageGreen);
    QTest::newRow("default brown foliage") << stringFromGuid(defaults.guidBuiltinInlutFoliageBrown);
    // Types 0 to 4 are the skin-tone types expected to have a table.
    for (int type = 0; type < 5; ++type)
        QTest::newRow(qPrintable(QString("engine skin tone %1").arg(type))) << "skin:" + std::to_string(type);
}

void TestBuiltInLuts::everyIdentifierResolves()
{
    QFETCH(std::string, id);
    const std::string guid = resolve(id);
    // Identifiers are 32-character strings, so an empty resolve result fails here.
    QCOMPARE(guid.size(), size_t(32));
    const AVFilterContext *context = m_library->getLut(guid, true);
    QVERIFY(context);
    // Every built-in table must load at the library's fixed grid size.
    QCOMPARE(context->priv->lutsize, kLut3dSize);
    // The trailing "/" stops a sibling folder whose name merely starts with the root from passing.
    QVERIFY(QString::fromUtf8(context->priv->path).startsWith(m_library->builtInRoot() + "/"));
}

void TestBuiltInLuts::tablesDoWhatTheirNamesSay_data()
{
    QTest::addColumn<std::string>("id");
    QTest::addColumn<Px>("colour");
    QTest::addColumn<Effect>("effect");
    using P = ParametersBV;
    // grey and light have chroma 0, so the "Unchanged" grey rows check that saturation tables
    // leave neutrals alone.
    const Px grey{128, 128, 128}, light{200, 200, 200}, muted{150, 125, 105}, vivid{200, 110, 60};
    const Px orange{200, 120, 60}, blue{60, 90, 200}, leaf{70, 130, 50}, bark{110, 70, 35};
    const Px fairSkin{225, 170, 150}, darkSkin{110, 72, 52};
    BVXParams defaults;
    BVX::initializeDefaultParams(&defaults);

    QTest::newRow("vibrancy: muted colour") << P::GetVibrancyLutGuid() << muted << MoreSaturated;
    QTest::newRow("vibrancy: grey") << P::GetVibrancyLutGuid() << grey << Unchanged;
    QTest::newRow("neutral density") << P::GetNeutralDensityLutGuid() << light << DarkerAndNeutral;
    QTest::newRow("dark skin") << P::GetSkinToneLutGuid() << darkSkin << Brighter;
    QTest::newRow("saturation minus") << P::GetFinishingSaturationMinusLutGuid() << vivid << LessSaturated;
    QTest::newRow("saturation plus") << P::GetFinishingSaturationPlusLutGuid() << muted << MoreSaturated;
    QTest::newRow("saturation plus: grey") << P::GetFinishingSaturationPlusLutGuid() << grey << Unchanged;
    QTest::newRow("temperature minus") << P::GetFinishingTempMinusLutGuid() << grey << Cooler;
    QTest::newRow("temperature plus") << P::GetFinishingTempPlusLutGuid() << grey << Warmer;
    QTest::newRow("tint minus") << P::GetFinishingTintMinusLutGuid() << grey << Greener;
    QTest::newRow("tint plus") << P::GetFinishingTintPlusLutGuid() << grey << Magenta;
    QTest::newRow("vibrance minus") << P::GetFinishingVibranceMinusLutGuid() << muted << LessSaturated;
    QTest::newRow("vibrance plus") << P::GetFinishingVibrancePlusLutGuid() << muted << MoreSaturated;
    QTest::newRow("split warm minus") << P::GetSplitColorWarmMinusGuid() << orange << LessSaturated;
    QTest::newRow("split warm plus") << P::GetSplitColorWarmPlusGuid() << orange << MoreSaturated;
    // The off-range rows (blue, leaf) check that a table aimed at other colours keeps this one
    // within 2 per channel.
    QTest::newRow("split warm plus: blue") << P::GetSplitColorWarmPlusGuid() << blue << Unchanged;
    QTest::newRow("split cold minus") << P::GetSplitColorColdMinusGuid() << blue << LessSaturated;
    QTest::newRow("split cold plus") << P::GetSplitColorColdPlusGuid() << blue << MoreSaturated;
    QTest::newRow("split cold plus: orange") << P::GetSplitColorColdPlusGuid() << orange << Unchanged;
    QTest::newRow("green foliage") << stringFromGuid(defaults.guidBuiltinInlutFoliageGreen) << leaf
                                   << MoreSaturated;
    QTest::newRow("green foliage: blue")
        << stringFromGuid(defaults.guidBuiltinInlutFoliageGreen) << blue << Unchanged;
    QTest::newRow("brown foliage") << stringFromGuid(defaults.guidBuiltinInlutFoliageBrown) << bark
                                   << MoreSaturated;
    QTest::newRow("brown foliage: leaf")
        << stringFromGuid(defaults.guidBuiltinInlutFoliageBrown) << leaf << Unchanged;
    QTest::newRow("skin type 0, fair") << std::string("skin:0") << fairSkin << LessSaturated;
    QTest::newRow("skin type 4, deep") << std::string("skin:4") << darkSkin << Brighter;
    QTest::newRow("skin type 4: blue") << std::string("skin:4") << blue << Unchanged;
}

void TestBuiltInLuts::tablesDoWhatTheirNamesSay()
{
    QFETCH(std::string, id);
    QFETCH(Px, colour);
    QFETCH(Effect, effect);
    const Px in = colour;
    const Px out = apply(resolve(id), in);
    // apply's -1 marker means the table was missing; without this check the failure would show a
    // misleading colour message.
    QVERIFY2(out.r >= 0, "no table");
    const QString seen = QString("(%1, %2, %3) -> (%4, %5, %6)")
                             .arg(in.r)
                             .arg(in.g)
                             .arg(in.b)
                             .arg(out.r)
                             .arg(out.g)
                             .arg(out.b);
    // A tolerance of 2 per channel absorbs interpolation rounding.
    const auto near = [](int x, int y) { return std::abs(x - y) <= 2; };
    bool ok = false;
    switch (effect) {
    case MoreSaturated:
        // A margin of 4 demands a real shift: muted has chroma 45, so the output chroma must reach
        // 49.
        ok = chroma(out) >= chroma(in) + 4;
        break;
    case LessSaturated:
        ok = chroma(out) + 4 <= chroma(in);
        break;
    case Warmer:
        // Temperature rows start from grey 128, so red ending 8 above blue shows a warm cast.
        ok = out.r >= out.b + 8;
        break;
    case Cooler:
        ok = out.b >= out.r + 8;
        break;
    case Greener:
        // Green must beat both other channels by 4; Magenta is the mirror, with green 4 below
        // both.
        ok = out.g >= out.r + 4 && out.g >= out.b + 4;
        break;
    case Magenta:
        ok = out.g + 4 <= out.r && out.g + 4 <= out.b;
        break;
    case DarkerAndNeutral:
        // light has luma 200, so the result must be at most 190 and stay grey within 1.
        ok = luma(out) + 10 <= luma(in) && chroma(out) <= 1;
        break;
    case Brighter:
        // darkSkin has luma 78, so Brighter needs at least 82.
        ok = luma(out) >= luma(in) + 4;
        break;
    case Unchanged:
        ok = near(out.r, in.r) && near(out.g, in.g) && near(out.b, in.b);
        break;
    }
    QVERIFY2(ok, qPrintable(seen));
}

void TestBuiltInLuts::skintoneSlotFromEngine()
{
    // Types 0 to 4 have a LUT; the stand-in answers other types with no text, which leaves the
    // slot null.
    ParametersBVStack stack(6);
    // Six layers with types 0 to 5, all at full LUT strength, so only the type decides the slot.
    for (int i = 0; i < 6; ++i) {
        stack.layers[i].iSkintoneType = i;
        stack.layers[i].iSkintoneStrengthLut = 100;
    }
    m_library->fillLutContextsInParams(&stack);
    std::vector<const AVFilterContext *> seen;
    for (int i = 0; i < 5; ++i) {
        const AVFilterContext *context = stack.layers[i].lutContexts[ParametersBV::LUT_AI_SKIN_TONE];
        QVERIFY(context);
        // Each type must get its own context; a repeat would mean two types share one table.
        QVERIFY(std::find(seen.begin(), seen.end(), context) == seen.end());
        seen.push_back(context);
    }
    // Type 5 has no table, so its slot must stay null.
    QVERIFY(!stack.layers[5].lutContexts[ParametersBV::LUT_AI_SKIN_TONE]);
}

VOR_TEST_GUILESS_MAIN(TestBuiltInLuts)
#include "tst_builtin.moc"
