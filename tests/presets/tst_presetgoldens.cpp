/*
 * Checks preset serialization against golden files in both directions: myLooks builds one group of
 * two presets in memory, written() saves it and compares the bytes with the golden, and read()
 * loads the golden and compares the result with a fresh myLooks field by field. Both tests run on
 * two data rows, the standard edition and the Vorelle edition, chosen through
 * Environment::setProductId. init resets the environment and settings and installs the fake engine
 * before each row, and cleanup removes the engine. read() first changes two fields of its expected
 * objects, because reading does not return those values as they were written.
 */
#include "vortest.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cstddef>
#include <cstring>
#include <memory>

#include "../params/paramstestutil.h"
#include "environment/environment.h"
#include "params/bvxfunctions.h"
#include "presets/preset.h"
#include "presets/presetfile.h"
#include "presets/presetgroup.h"

#include "presetfixtures.h"

using namespace presetfix;

// Whole preset files written by hand from the file format: one group of two presets, the first
// with two filter layers, icons, names and descriptions in two languages, the selective-colour and
// make-up blocks (and the black-and-white block in the Vorelle edition), label stubs. The library
// must write the same objects to the same bytes and read the files back into the same objects.
//
// Values not set below keep the edition's defaults in memory and are written as such in the files.

namespace {

// Shortens the GUID literals below; the hex text goes unchanged to guidFromString.
BVX_GUID guid(const char *text)
{
    return guidFromString(text);
}

// Sets every mask value for a filter layer. read() compares a mask only from its start through the
// invert member, so which of these values that check covers depends on BVXMask's layout.
void setMask(BVXMask &m, int type, bool invert, float cx, float cy, float w, float h, float r, float feather,
             float angle, float transparency)
{
    m.type = type;
    m.invert = invert;
    m.centerX = cx;
    m.centerY = cy;
    m.width = w;
    m.height = h;
    m.radius = r;
    m.feather = feather;
    m.angle = angle;
    m.transparency = transparency;
}

// "Warm Portrait": every group of layer 0 changed, and two filter layers.
SharedPreset warmPortrait(bool vorelle)
{
    // Descriptions have no setter: they come from a "profile" element.
    QXmlStreamReader reader(
        QStringLiteral("<profile><descriptions><description lang=\"de\">Weich &amp; warm"
                       "</description><description lang=\"en\">Soft &amp; warm &lt;skin&gt;"
                       "</description></descriptions></profile>"));
    // Moves the reader onto the profile element so that fromXml starts there and picks up both
    // descriptions.
    reader.readNextStartElement();
    // The XML reader decodes the entities, so the stored descriptions hold the literal "&", "<"
    // and ">" that the writer must escape again.
    SharedPreset p = Preset::fromXml(reader, false, false, 1.0f);
    p->setName(QStringLiteral("Warmes Porträt"), QStringLiteral("de"));
    p->setName(QStringLiteral("Warm Portrait"), QStringLiteral("en"));
    // Uid 11 matches the group's default_uid and the label entry {11, 11} in myLooks.
    p->m_uid = 11;
    p->m_current = true;
    p->m_pristine = false;
    p->m_userModified = true;
    const QByteArray svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\"><circle cx=\"16\" "
        "cy=\"16\" r=\"12\" fill=\"white\"/></svg>";
    // read() compares the icons pairwise by index, so the order of these two representations must
    // survive the round trip.
    p->m_icons = {IconRepresentation{QStringLiteral("svg"), svg},
                  IconRepresentation{QStringLiteral("builtIn"), QByteArray(":/presets/icons/warm.svg")}};

    // Layer 0 carries the main settings, and layers 1 and 2 act as filter layers with masks 1 and
    // 2. read() checks four layers, so layer 3 keeps the defaults on both sides.
    QBVXParams *stack = p->paramsStack();
    BVXParams &l = stack->layers[0];
    l.redEyeOn = 0;
    l.tintOn = true;
    l.tintScale = 0.55f;
    l.TCCOn = true;
    l.TCC = 30;
    l.aggressive = 1;
    l.governor = 70;
    l.MinStrength = 10;
    l.strength = 85;
    l.contrast = 0.3f;
    l.contrastMode = 2;
    l.sharpenOn = false;
    l.shrp_scal_1 = 0.75f;
    l.skinToneCorrectionOn = true;
    l.skinToneScale = 0.8f;
    l.eSkinToneVersion = 2;
    l.DCFOn = true;
    l.DCF = 1;
    l.iFidelity = 85;
    l.presetNumber = 2;
    l.noiseStrength = -3;
    l.noiseDetail = 4;
    l.tintMethod = 2;
    l.skinDepthOn = true;
    l.skinDepth = 120;
    l.skinDepthBias = 3;
    l.fbSmooth = 40;
    l.fbSmoothMode = 2;
    l.fbSmoothType = 0;
    l.fbEyeEnlargeOn = true;
    l.fbEyeEnlarge = 15;
    l.fbEyeCirclesOn = true;
    l.fbEyeCircles = 45;
    l.fbCatchlightOn = true;
    l.fbCatchlight = 20;
    l.fbCatchlightMode = 2;
    l.fbTeethOn = true;
    l.fbTeeth = 30;
    l.fbLipSharpOn = true;
    l.fbLipSharp = 60;
    l.fbLipSharpType = 2;
    l.bPortraitLight = true;
    l.iPortraitLight = 40;
    l.iPortraitLightDepth = 55;
    l.fbSkinToningOn = true;
    l.fbSkinToning = 35;
    l.fbSkinToningMode = 0;
    l.fbSkinToningType = 3;
    l.fbBlushOn = true;
    l.fbBlush = 20;
    l.colorSkinToning = 0xFF102030u;
    l.colorBlush = 0x80FF0000u;
    l.boutLUT = true;
    l.outLUT = guid("00112233445566778899aabbccddeeff");
    l.iOutLUTstrength = 75;
    l.binLUT = true;
    l.inLUT = guid("0f0e0d0c0b0a09080706050403020100");
    l.iInLUTstrength = 60;
    l.bPreprocessEV = true;
    l.iPreprocessEV = -15;
    l.bNeutralDensity = true;
    l.iNeutralDensity = 40;
    l.iDeltaR = 5;
    l.iDeltaG = -6;
    l.iDeltaB = 7;
    l.bBuiltinInLutSky = true;
    l.guidBuiltinInlutSky = guid("8899aabbccddeeff0011223344556677");
    l.iBuiltinInLutSky = 65;
    l.bBuiltinOutLutVibrancy = true;
    l.iBuiltinOutLutVibrancy = 25;
    l.bSkintone = true;
    l.iSkintoneType = 1;
    l.iSkintoneStrengthLut = 30;
    l.iSkintoneStrengthExposure = 40;
    l.iSkintoneAutoStrength = 50;
    l.bSkintoneAuto = true;
    l.bComplexionAdjustment = true;
    l.bvOpacity = 90;
    l.iDynamicRangeMode = 2;
    l.bFAE = false;
    l.iBlackEnhance = 18;
    l.bDynamic = true;
    l.iDynamic = 60;
    l.iDynamicWB = 70;
    l.iDarkSkin = 0;
    l.bDarkSkin = true;
    l.iOutLUTcontrast = 12;
    l.iOutLUTsaturation = -8;
    l.fSharpenRadius = 1.5f;
    l.iSharpenThreshold = 3;
    l.bToneWhitePoint = true;
    l.iToneWhitePoint = 240;
    l.bToneBlackPoint = true;
    l.iToneBlackPoint = 12;
    l.dp2_bEnable = true;
    l.dp2_iDensity = 30;
    l.dp2_iDeltaR = 1;
    l.dp2_iDeltaG = 2;
    l.dp2_iDeltaB = 3;
    l.dp2_iContrast = 4;
    l.dp2_iSaturation = 5;
    l.dp2_mode = 1;
    l.dp2_fGamma = 1.25f;
    l.bPostprocessBG = true;
    l.iPostprocessBG = 123456u;
    l.bgm_iBG = 80;
    l.bgm_iFG = 25;
    l.bgm_iTolerance = 9;
    l.bgm_iExposure = -2;
    l.lightDiffusionOn = true;
    l.iLightDiffusion = 30;
    l.bHighlightPreservation = true;
    l.iHighlightPreservation = 45;
    l.bFinishPositiveContrast = true;
    l.iFinishPositiveContrast = 120;
    l.bLocalContrast = true;
    l.iLocalContrast = 25;
    // Turns every group on first and then turns three off; reversing the order would let
    // setAllGroups override these three.
    paramstest::setAllGroups(l, true);
    l.bGroupEyes = false;
    l.bGroupFinishing = false;
    // Off for the standard edition; the Vorelle branch below turns it back on.
    l.bGroupBlackWhite = false;
    stack->setGradFiltersEnabled(true);
    l.bSelectiveColor = true;
    l.bSplitColor = true;
    l.iSplitColorCold = -20;
    l.iSplitColorWarm = 35;
    // Eight entries with distinct values: k = 0 gives hues 10, 20, 30, 40 and values -30, 10, -10,
    // and k = 7 gives 290, 300, 310, 320 and 19, -25, 11.
    for (int k = 0; k < 8; ++k) {
        l.selectiveColor[k] = BVXP_SELECTIVECOLOR{
            (10 + 40 * k) % 360, (20 + 40 * k) % 360, (30 + 40 * k) % 360, (40 + 40 * k) % 360,
            -30 + 7 * k,         10 - 5 * k,          3 * k - 10};
    }
    // Only the Vorelle edition has a second selective-colour block and the black-and-white group,
    // and its golden is the only one that contains them.
    if (vorelle) {
        l.bSelectiveColor2 = true;
        l.bGroupBlackWhite = true;
        for (int k = 0; k < 8; ++k) {
            // Here the modulo wraps the hues: k = 7 gives 340, 350, 360 % 360 = 0 and 370 % 360 =
            // 10.
            l.selectiveColor2[k] = BVXP_SELECTIVECOLOR{(200 + 20 * k) % 360,
                                                       (210 + 20 * k) % 360,
                                                       (220 + 20 * k) % 360,
                                                       (230 + 20 * k) % 360,
                                                       5 - k,
                                                       -100 + 10 * k,
                                                       2 * k};
        }
    }

    // Some finishing switches are off while their values are non-zero, so the file must keep each
    // flag and its value separately.
    BVXParams &f1 = stack->layers[1];
    f1.bFinishTemp = true;
    f1.iFinishTemp = 15;
    f1.bFinishTint = false;
    f1.iFinishTint = -5;
    f1.bFinishExposure = true;
    f1.iFinishExposure = -20;
    f1.bFinishBlacks = true;
    f1.iFinishBlacks = 10;
    f1.bFinishShadows = true;
    f1.iFinishShadows = 30;
    f1.bFinishHighlights = true;
    f1.iFinishHighlights = -25;
    f1.bFinishWhites = false;
    f1.iFinishWhites = 5;
    f1.bFinishSaturation = true;
    f1.iFinishSaturation = 12;
    f1.bFinishVibrancy = true;
    f1.iFinishVibrancy = 18;
    f1.bFinishContrast = true;
    f1.iFinishContrast = -7;
    f1.bBuiltinInLutSky = true;
    f1.iBuiltinInLutSky = 70;
    f1.guidBuiltinInlutSky = guid("ffeeddccbbaa99887766554433221100");
    f1.bBuiltinInLutFoliage = true;
    f1.iBuiltinInLutFoliageGreen = 35;
    f1.iBuiltinInLutFoliageBrown = 45;
    f1.bGroupFinishing = true;
    // Every mask value is a distinct non-default number, so a field written or read into the wrong
    // slot changes the bytes.
    setMask(stack->masks[1], 2, false, 0.25f, 0.75f, 0.5f, 0.375f, 0.125f, 0.3f, 45.0f, 0.1f);

    BVXParams &f2 = stack->layers[2];
    f2.bFinishTemp = false;
    f2.iFinishTemp = -10;
    f2.bFinishTint = true;
    f2.iFinishTint = 8;
    f2.bFinishExposure = true;
    f2.iFinishExposure = 25;
    f2.bFinishHighlights = true;
    f2.iFinishHighlights = -40;
    f2.bFinishWhites = true;
    f2.iFinishWhites = -3;
    f2.bFinishContrast = true;
    f2.iFinishContrast = 14;
    f2.bGroupFinishing = true;
    // An inverted mask with a negative angle and zero radius and transparency exercises the other
    // side of these values.
    setMask(stack->masks[2], 3, true, 0.5f, 0.2f, 1.0f, 0.4f, 0.0f, 0.6f, -90.0f, 0.0f);
    return p;
}

// "Plain": edition defaults but for a few values, the make-up switches on under an off group.
SharedPreset plain()
{
    // Starts from a default-constructed preset, so only the values set below differ from the
    // edition's defaults.
    SharedPreset p(new Preset);
    p->setName(QStringLiteral("Plain"), QStringLiteral("en"));
    p->setName(QStringLiteral("Simple"), QStringLiteral("fr"));
    p->m_uid = 12;
    p->m_pristine = true;
    BVXParams &l = *p->params(0);
    l.tintScale = 0.15f;
    l.strength = 60;
    l.bGroupTone = true;
    l.bGroupSkin = true;
    // The make-up group is off while two of its switches are on; read() expects both switches to
    // come back off.
    l.bGroupMakeup = false;
    l.fbSkinToningOn = true;
    l.fbBlushOn = true;
    return p;
}

PresetGroup *myLooks(bool vorelle)
{
    // The default uid has no setter: it comes from a "group" element.
    QXmlStreamReader reader(QStringLiteral("<group><default_uid>11</default_uid></group>"));
    reader.readNextStartElement();
    // Reads the group from its element so that defaultUid becomes 11, the uid of "Warm Portrait".
    PresetGroup *g = PresetGroup::fromXml(reader, false, false, true);
    g->setName(QStringLiteral("Meine Looks"), QStringLiteral("de"));
    g->setName(QStringLiteral("My Looks"), QStringLiteral("en"));
    g->setUuid(QStringLiteral("20211221"));
    g->setSceneUID(7);
    // read() expects these three properties only in the Vorelle row and expects the type
    // UserDefined in the standard row.
    if (vorelle) {
        g->setDevelopGroup(true);
        g->setType(AddOn);
        g->setReadOnly(true);
    }
    g->appendPreset(warmPortrait(vorelle));
    g->appendPreset(plain());
    // As a read group has them: each preset's own uid, and one label answered by "Plain".
    g->m_labelsToUid = {{3, 12}, {11, 11}, {12, 12}};
    return g;
}

QByteArray readAllBytes(const QString &path)
{
    return readAll(path);
}

// The first line where two texts differ, with both lines; empty when they are equal.
QString firstDifference(const QByteArray &actual, const QByteArray &expected)
{
    // The lines are compared byte for byte, so a difference in line endings or trailing spaces is
    // reported too.
    const QList<QByteArray> a = actual.split('\n');
    const QList<QByteArray> e = expected.split('\n');
    for (int i = 0; i < qMax(a.size(), e.size()); ++i) {
        const QByteArray x = a.value(i, "<none>");
        const QByteArray y = e.value(i, "<none>");
        if (x != y)
            return QStringLiteral("line %1: written \"%2\", golden \"%3\"")
                .arg(i + 1)
                .arg(QString::fromUtf8(x), QString::fromUtf8(y));
    }
    return QString();
}

// written() and read() share these rows, so each golden is checked in both directions.
void addFileRows()
{
    QTest::addColumn<bool>("vorelle");
    QTest::addColumn<QString>("golden");
    QTest::newRow("standard") << false << "golden/group-two-presets.xml";
    QTest::newRow("Vorelle") << true << "golden/group-two-presets-vorelle.xml";
}

} // namespace

class TestPresetGoldens : public QObject
{
    Q_OBJECT

    FakeEngine m_engine;

private slots:
    void init()
    {
        // Each row starts from a reset environment and empty settings, so settings left by one row
        // cannot reach the next.
        vortest::resetEnvironment();
        QSettings().clear();
        // The panel indices the blocks carry come from the user's settings when a preset has none.
        QSettings().setValue(QStringLiteral("SelectiveColorIndex"), 3);
        QSettings().setValue(QStringLiteral("BlackWhiteIndex"), 2);
        // A group of an AI model is kept only while an engine is loaded.
        Environment::setAiEngine(&m_engine);
    }
    void cleanup() { Environment::setAiEngine(nullptr); }

    // The objects are written to the golden byte for byte.
    void written()
    {
        QFETCH(bool, vorelle);
        QFETCH(QString, golden);
        // An empty product id selects the standard edition.
        Environment::setProductId(vorelle ? "Vorelle Photo 2" : "");
        const QByteArray expected = readAllBytes(QFINDTESTDATA(golden));
        // Fails early with a clear message when the golden could not be found or read.
        QVERIFY(!expected.isEmpty());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("written.preset"));
        // The unique_ptr deletes the group when the test ends; the file is only handed its raw
        // pointer.
        std::unique_ptr<PresetGroup> group(myLooks(vorelle));
        PresetFile file;
        file.setGroups({group.get()});
        QVERIFY(file.save(path, false));
        const QByteArray actual = readAllBytes(path);
        // Names the first differing line before the full byte comparison, which on its own would
        // print only the two large arrays.
        const QString difference = firstDifference(actual, expected);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QCOMPARE(actual, expected);
    }
    void written_data() { addFileRows(); }

    // The golden is read back into the objects, field by field.
    void read()
    {
        QFETCH(bool, vorelle);
        QFETCH(QString, golden);
        Environment::setProductId(vorelle ? "Vorelle Photo 2" : "");
        // isComplete and the two checks after it require that the whole file was read into exactly
        // one group and no loose presets.
        const PresetFile file = PresetFile::fromFile(QFINDTESTDATA(golden), false, false, true, true);
        QVERIFY(file.isComplete());
        QVERIFY(file.ungroupedPresets().isEmpty());
        QCOMPARE(file.groups().size(), 1);
        // The group read from the file is deleted through this unique_ptr at the end of the test.
        std::unique_ptr<PresetGroup> got(file.groups().first());
        std::unique_ptr<PresetGroup> expected(myLooks(vorelle));

        QCOMPARE(got->names(), expected->names());
        QCOMPARE(got->uuid(), QStringLiteral("20211221"));
        QCOMPARE(got->defaultUid(), 11);
        QCOMPARE(got->getSceneUID(), 7);
        QCOMPARE(got->isDevelopGroup(), vorelle);
        QCOMPARE(got->type(), vorelle ? AddOn : UserDefined);
        QCOMPARE(got->isReadOnly(), vorelle);
        QCOMPARE(got->m_labelsToUid, expected->m_labelsToUid);
        QCOMPARE(got->presetByGuid(3)->m_uid, 12);
        QCOMPARE(got->presets().size(), 2);

        // What reading changes against the objects written: the make-up switches of "Plain" were
        // on under an off make-up group, and the block writes them off.
        expected->presets().at(1)->params(0)->fbSkinToningOn = false;
        expected->presets().at(1)->params(0)->fbBlushOn = false;

        // Presets are matched by position, so reading must keep the written order.
        for (int i = 0; i < 2; ++i) {
            const SharedPreset &g = got->presets().at(i);
            const SharedPreset &e = expected->presets().at(i);
            const QString which = e->name(QStringLiteral("en"));
            // Each read preset must point back to the group it was read into.
            QCOMPARE(g->m_group.data(), got.get());
            QCOMPARE(g->names(), e->names());
            QCOMPARE(g->description(QStringLiteral("de")), e->description(QStringLiteral("de")));
            QCOMPARE(g->description(QStringLiteral("en")), e->description(QStringLiteral("en")));
            QCOMPARE(g->m_uid, e->m_uid);
            // Every read preset reports bvVersion 6, whatever the in-memory objects held.
            QCOMPARE(g->m_bvVersion, 6);
            QCOMPARE(g->m_current, e->m_current);
            QCOMPARE(g->m_pristine, e->m_pristine);
            QCOMPARE(g->m_readonly, false);
            QCOMPARE(g->m_mapto, -1);
            QCOMPARE(g->m_userModified, e->m_userModified);
            QCOMPARE(g->m_icons.size(), e->m_icons.size());
            for (int k = 0; k < e->m_icons.size(); ++k)
                QVERIFY(g->m_icons.at(k) == e->m_icons.at(k));
            QCOMPARE(g->toolIndices().selectiveColor, 3);
            // The standard golden has no black-and-white block, so no index is read, and the value
            // -1 is expected.
            QCOMPARE(g->toolIndices().blackWhite, vorelle ? 2 : -1);

            const QBVXParams *gs = g->paramsStack();
            const QBVXParams *es = e->paramsStack();
            QCOMPARE(gs->gradFiltersEnabled(), es->gradFiltersEnabled());
            // Compares each field separately so that a failure names the preset, the field and the
            // layer.
            for (int layer = 0; layer < 4; ++layer) {
                for (const paramstest::Field &f : paramstest::fields()) {
                    QVERIFY2(paramstest::sameBytes(gs->layers[layer], es->layers[layer], f),
                             qPrintable(QStringLiteral("%1: %2 of layer %3").arg(which, f.name).arg(layer)));
                }
                // Compares the mask bytes from the start of BVXMask through the invert member.
                QVERIFY2(std::memcmp(&gs->masks[layer], &es->masks[layer], offsetof(BVXMask, invert) + 1) ==
                             0,
                         qPrintable(QStringLiteral("%1: mask %2").arg(which).arg(layer)));
            }
        }
        // The settings are left to the one who applies the preset.
        QCOMPARE(QSettings().value(QStringLiteral("SelectiveColorIndex")).toInt(), 3);
    }
    void read_data() { addFileRows(); }
};

VOR_TEST_MAIN(TestPresetGoldens)
#include "tst_presetgoldens.moc"
