/*
 * Exercises ToolPreset's XML round trip, its parameter comparison, its naming rules and how it
 * reads files, using Qt Test. A shared table of kind cases is the basis. Each case pairs a tool
 * type with its expected root element, an edit that moves values of that kind's block off the
 * defaults, a check for those values, and an edit to a parameter the kind does not write.
 * Data-driven slots carry only an index into that table. Most slots follow the same path: create a
 * preset, edit it, serialize it with written, rebuild it with readBack, then compare. init resets
 * the environment and clears QSettings before every slot, because slots change the edition, the
 * locale and the stored selective-colour index.
 */
#include "vortest.h"

#include "editor/tools/toolpreset.h"
#include "environment/environment.h"

#include <QSettings>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <functional>

namespace {

// Edit changes a parameter stack in place; Check returns true only when all of its expected values
// are present.
typedef std::function<void(QBVXParams *)> Edit;
typedef std::function<bool(const QBVXParams *)> Check;

// Serializes the preset into a string through a writer left at its defaults. kindRoundTrip asserts
// there is no declaration and no newline, so the result shows exactly what write emits.
QString written(const ToolPreset &preset)
{
    QString out;
    QXmlStreamWriter writer(&out);
    preset.write(writer);
    return out;
}

// Reads into a freshly created preset, so anything missing from the XML keeps create's defaults.
// The preset is returned even when read fails, and ok receives read's result when given. The type
// must be one that create supports; the create slot shows that it returns null for others.
QSharedPointer<ToolPreset> readBack(ToolWidgetType type, const QString &xml, bool *ok = nullptr)
{
    QSharedPointer<ToolPreset> preset = ToolPreset::create(type);
    QXmlStreamReader reader(xml);
    const bool read = preset->read(reader);
    if (ok)
        *ok = read;
    return preset;
}

// One kind with values of its block that differ from the defaults, and a parameter the kind does
// not write.
struct KindCase
{
    // Row name for the data-driven slots.
    const char *tag;
    ToolWidgetType type;
    // Element name the preset is expected to report and to open its output with.
    const char *root;
    Edit edit;
    Check check;
    // Touches a value outside this kind's block, so paramsEqual must still report equality after
    // it.
    Edit unwritten;
};

// A function-local static, built once on first use and shared by every slot; data rows store an
// index into it.
const QVector<KindCase> &kindCases()
{
    static const QVector<KindCase> cases = {
        {"make-up", ToolWidgetType::Makeup, "MakeupPreset",
         [](QBVXParams *p) {
             // Make-up edits layer 0 only. Its unwritten edit also targets layer 0 (iFinishTemp),
             // which shows the block is a set of fields rather than a whole layer.
             BVXParams &l = p->layers[0];
             l.bGroupMakeup = true;
             l.fbSkinToningOn = true;
             l.fbSkinToning = 37;
             l.fbSkinToningMode = 2;
             l.fbSkinToningType = 1;
             l.fbBlushOn = true;
             l.fbBlush = 21;
             l.colorSkinToning = 0xff102030u;
             l.colorBlush = 0x80405060u;
         },
         [](const QBVXParams *p) {
             const BVXParams &l = p->layers[0];
             return l.bGroupMakeup && l.fbSkinToningOn && l.fbSkinToning == 37 && l.fbSkinToningMode == 2 &&
                    l.fbSkinToningType == 1 && l.fbBlushOn && l.fbBlush == 21 &&
                    l.colorSkinToning == 0xff102030u && l.colorBlush == 0x80405060u;
         },
         [](QBVXParams *p) { p->layers[0].iFinishTemp = 44; }},
        {"selective colour", ToolWidgetType::SelectiveColor, "SelectiveColorPreset",
         [](QBVXParams *p) {
             // Selective colour's unwritten edit touches selectiveColor2, the array that black and
             // white writes; black and white in turn treats iSplitColorWarm as unwritten.
             BVXParams &l = p->layers[0];
             l.bSelectiveColor = true;
             l.bSplitColor = true;
             l.iSplitColorCold = -35;
             l.iSplitColorWarm = 62;
             // Aggregate order is r, a, m, p, H, S, L, as the check below reads them, so entry 3
             // becomes r=330, a=345, m=15, p=30, H=10, S=-20, L=5.
             l.selectiveColor[3] = {330, 345, 15, 30, 10, -20, 5};
         },
         [](const QBVXParams *p) {
             const BVXParams &l = p->layers[0];
             const BVXP_SELECTIVECOLOR &e = l.selectiveColor[3];
             return l.bSelectiveColor && l.bSplitColor && l.iSplitColorCold == -35 &&
                    l.iSplitColorWarm == 62 && e.r == 330 && e.a == 345 && e.m == 15 && e.p == 30 &&
                    e.H == 10 && e.S == -20 && e.L == 5;
         },
         [](QBVXParams *p) { p->layers[0].selectiveColor2[1].H = 9; }},
        {"black and white", ToolWidgetType::BlackWhite, "BlackWhiteToolPreset",
         [](QBVXParams *p) {
             // The check below compares the switch and fields a, p, H, S and L of entry 7, but not
             // r or m.
             p->layers[0].bSelectiveColor2 = true;
             p->layers[0].selectiveColor2[7] = {0, 20, 40, 60, -5, 50, -50};
         },
         [](const QBVXParams *p) {
             const BVXP_SELECTIVECOLOR &e = p->layers[0].selectiveColor2[7];
             return p->layers[0].bSelectiveColor2 && e.a == 20 && e.p == 60 && e.H == -5 && e.S == 50 &&
                    e.L == -50;
         },
         [](QBVXParams *p) { p->layers[0].iSplitColorWarm = 3; }},
        {"graduated filter", ToolWidgetType::GraduatedFilter, "GraduatedFilterPreset",
         [](QBVXParams *p) {
             // Graduated filter covers masks 1 and 2 and layers 1 and 2. Its unwritten edit goes
             // to layer 3, which the finishing-tools case edits.
             p->masks[1].type = 3;
             p->masks[1].centerX = 0.25f;
             p->masks[2].type = 2;
             p->masks[2].radius = 0.5f;
             p->layers[1].iFinishExposure = -12;
             p->layers[2].bFinishContrast = true;
             p->layers[2].iFinishContrast = 18;
             p->layers[2].bBuiltinInLutSky = true;
             p->layers[2].iBuiltinInLutSky = 66;
         },
         [](const QBVXParams *p) {
             return p->masks[1].type == 3 && p->masks[1].centerX == 0.25f && p->masks[2].type == 2 &&
                    p->masks[2].radius == 0.5f && p->layers[1].iFinishExposure == -12 &&
                    p->layers[2].bFinishContrast && p->layers[2].iFinishContrast == 18 &&
                    p->layers[2].bBuiltinInLutSky && p->layers[2].iBuiltinInLutSky == 66;
         },
         [](QBVXParams *p) { p->layers[3].iFinishTemp = 44; }},
        {"finishing tools", ToolWidgetType::FinishingTools, "FinishingToolsPreset",
         [](QBVXParams *p) {
             // Finishing tools works on layer 3. Its unwritten edit goes to layer 1, which belongs
             // to the graduated filter.
             p->layers[3].bFinishTemp = true;
             p->layers[3].iFinishTemp = -27;
             p->layers[3].iFinishVibrancy = 55;
         },
         [](const QBVXParams *p) {
             return p->layers[3].bFinishTemp && p->layers[3].iFinishTemp == -27 &&
                    p->layers[3].iFinishVibrancy == 55;
         },
         [](QBVXParams *p) { p->layers[1].iFinishTemp = 44; }},
    };
    return cases;
}

} // namespace

class TestToolPreset : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Runs before every slot, so edition, locale and stored indices never leak from one slot
        // into the next.
        vortest::resetEnvironment();
        QSettings().clear();
    }

    void kindRoundTrip_data()
    {
        QTest::addColumn<int>("index");
        // One row per kind case; the row carries only the index.
        for (int i = 0; i < kindCases().size(); ++i)
            QTest::newRow(kindCases().at(i).tag) << i;
    }

    // Distinct values survive write and read; the root names the kind; no declaration, no
    // indentation.
    void kindRoundTrip()
    {
        QFETCH(int, index);
        const KindCase &c = kindCases().at(index);
        QSharedPointer<ToolPreset> preset = ToolPreset::create(c.type);
        QVERIFY(preset);
        // The root element name is fixed by the kind, e.g. SelectiveColor gives
        // SelectiveColorPreset.
        QCOMPARE(preset->elementName(), QString::fromLatin1(c.root));
        c.edit(preset->paramsStack());
        preset->setName(QStringLiteral("Mine"), QStringLiteral("user"));
        const QString xml = written(*preset);
        // The root is followed directly by names, so names are written before params.
        QVERIFY(xml.startsWith(QStringLiteral("<%1><names>").arg(QLatin1String(c.root))));
        QVERIFY(!xml.contains(QLatin1String("<?xml")));
        QVERIFY(!xml.contains(QLatin1Char('\n')));

        bool ok = false;
        QSharedPointer<ToolPreset> copy = readBack(c.type, xml, &ok);
        QVERIFY(ok);
        // Values that differ from the defaults can only pass the check if they really came through
        // the file.
        QVERIFY(c.check(copy->paramsStack()));
        QCOMPARE(copy->name(), QStringLiteral("Mine"));
        // Writing the copy gives byte-identical output, so nothing written is lost or reordered by
        // reading.
        QCOMPARE(written(*copy), xml);
        // Shows that the edit touched compared values; otherwise the round trip could pass on
        // defaults alone.
        QVERIFY(!ToolPreset::create(c.type)->paramsEqual(preset->paramsStack()));
    }

    void paramsEqual_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("changeWritten");
        QTest::addColumn<bool>("equal");
        for (int i = 0; i < kindCases().size(); ++i) {
            const QByteArray tag = kindCases().at(i).tag;
            // Two rows per kind. The concatenated temporary lives until the end of the full
            // expression, so constData stays valid while newRow copies it.
            QTest::newRow((tag + ": written value changed").constData()) << i << true << false;
            QTest::newRow((tag + ": another tool's value changed").constData()) << i << false << true;
        }
    }

    // The comparison sees exactly what the kind writes.
    void paramsEqual()
    {
        QFETCH(int, index);
        QFETCH(bool, changeWritten);
        QFETCH(bool, equal);
        const KindCase &c = kindCases().at(index);
        QSharedPointer<ToolPreset> preset = ToolPreset::create(c.type);
        // A fresh preset must equal its own stack before anything else is tested.
        QVERIFY(preset->paramsEqual(preset->paramsStack()));
        // The panel starts as a copy, so the only difference is the edit chosen below.
        QBVXParams panel(preset->paramsStack());
        (changeWritten ? c.edit : c.unwritten)(&panel);
        QCOMPARE(preset->paramsEqual(&panel), equal);
        // A null panel never compares equal.
        QVERIFY(!preset->paramsEqual(nullptr));
    }

    void blackWhiteGroupSwitchByEdition_data()
    {
        QTest::addColumn<bool>("vorelle");
        QTest::newRow("Vorelle") << true;
        QTest::newRow("other edition") << false;
    }

    // The group switch is written, and so compared, in the Vorelle edition only; it is read in both.
    void blackWhiteGroupSwitchByEdition()
    {
        QFETCH(bool, vorelle);
        // An empty product id selects the other edition.
        Environment::setProductId(vorelle ? "Vorelle Photo 2" : "");
        QSharedPointer<ToolPreset> preset = ToolPreset::create(ToolWidgetType::BlackWhite);
        // Preset and panel differ only in the group switch: false in the preset, true in the
        // panel.
        preset->params(0)->bGroupBlackWhite = false;
        QBVXParams panel(preset->paramsStack());
        panel.layers[0].bGroupBlackWhite = true;
        // In the named edition the switch is compared, so the two differ; elsewhere it is ignored,
        // so they match.
        QCOMPARE(preset->paramsEqual(&panel), !vorelle);
        QCOMPARE(written(*preset).contains(QLatin1String("<bGroupBlackWhite>")), vorelle);
        // The same XML is read in both editions, so reading does not depend on the edition.
        QSharedPointer<ToolPreset> read = readBack(
            ToolWidgetType::BlackWhite,
            QStringLiteral("<BlackWhiteToolPreset><params><bGroupBlackWhite>true</bGroupBlackWhite></params>"
                           "</BlackWhiteToolPreset>"));
        QVERIFY(read->params(0)->bGroupBlackWhite);
    }

    // Pins the exact bytes of a selective-colour file. Names come out sorted by key, so en
    // precedes user although user was set first. Each entry is written as r|a|m|p|H|S|L: i=1 gives
    // {1,2,3,4,-1,-3,0}, so SelectiveColor1 holds 1|2|3|4|-1|-3|0.
    void goldenSelectiveColorFile()
    {
        QSharedPointer<ToolPreset> preset = ToolPreset::create(ToolWidgetType::SelectiveColor);
        BVXParams &l = *preset->params(0);
        l.bSelectiveColor = true;
        l.bGroupSelectiveColor = false;
        l.bSplitColor = true;
        l.iSplitColorCold = -10;
        l.iSplitColorWarm = 20;
        for (int i = 0; i < 8; ++i)
            l.selectiveColor[i] = {i, 2 * i, 3 * i, 4 * i, -i, i - 4, 0};
        preset->setName(QStringLiteral("Mine"), QStringLiteral("user"));
        preset->setName(QStringLiteral("Warm"), QStringLiteral("en"));
        // Nothing was read into this preset, and the expected output holds 3 between cold and
        // warm; the written index therefore follows this setting.
        QSettings().setValue(QStringLiteral("SelectiveColorIndex"), 3);
        const QString expected = QStringLiteral(
            "<SelectiveColorPreset><names><name lang=\"en\">Warm</name><name "
            "lang=\"user\">Mine</name></names>"
            "<params><bSelectiveColor>true</bSelectiveColor><bGroupSelectiveColor>false</"
            "bGroupSelectiveColor>"
            "<bSplitColor>true</bSplitColor><iSplitColorCold>-10</iSplitColorCold>"
            "<iSelectiveColorIndex>3</iSelectiveColorIndex><iSplitColorWarm>20</iSplitColorWarm>"
            "<SelectiveColor0>0|0|0|0|0|-4|0</SelectiveColor0><SelectiveColor1>1|2|3|4|-1|-3|0</"
            "SelectiveColor1>"
            "<SelectiveColor2>2|4|6|8|-2|-2|0</SelectiveColor2><SelectiveColor3>3|6|9|12|-3|-1|0</"
            "SelectiveColor3>"
            "<SelectiveColor4>4|8|12|16|-4|0|0</SelectiveColor4><SelectiveColor5>5|10|15|20|-5|1|0</"
            "SelectiveColor5>"
            "<SelectiveColor6>6|12|18|24|-6|2|0</SelectiveColor6><SelectiveColor7>7|14|21|28|-7|3|0</"
            "SelectiveColor7>"
            "</params></SelectiveColorPreset>");
        QCOMPARE(written(*preset), expected);
    }

    void create_data()
    {
        // Types are given as ints and cast. A null root means create must return null, as for 0, 9
        // and 14; 8 and 10 to 13 map to the five kinds.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("root");
        QTest::newRow("0") << 0 << QString();
        QTest::newRow("9") << 9 << QString();
        QTest::newRow("14") << 14 << QString();
        QTest::newRow("8") << 8 << QStringLiteral("MakeupPreset");
        QTest::newRow("10") << 10 << QStringLiteral("SelectiveColorPreset");
        QTest::newRow("11") << 11 << QStringLiteral("BlackWhiteToolPreset");
        QTest::newRow("12") << 12 << QStringLiteral("GraduatedFilterPreset");
        QTest::newRow("13") << 13 << QStringLiteral("FinishingToolsPreset");
    }

    void create()
    {
        QFETCH(int, type);
        QFETCH(QString, root);
        QSharedPointer<ToolPreset> preset = ToolPreset::create(static_cast<ToolWidgetType>(type));
        // isNull separates these rows from an expected empty string.
        if (root.isNull()) {
            QVERIFY(!preset);
            return;
        }
        QVERIFY(preset);
        QCOMPARE(int(preset->type()), type);
        QCOMPARE(preset->elementName(), root);
        QVERIFY(!preset->parent());
        // Fresh presets keep the filter layers off until values are filled or read.
        QVERIFY(!preset->paramsStack()->gradFiltersEnabled());
        QVERIFY(!preset->params(1)->bGroupFinishing);
        QVERIFY(!preset->params(2)->bGroupFinishing);
        // Every kind carries the same four-layer stack.
        QCOMPARE(preset->paramsStack()->count(), 4);
    }

    void names_data()
    {
        // Each entry is "key=value". Spaces are kept in the values to show trimming: "de=Warm "
        // yields "Warm".
        QTest::addColumn<QStringList>("entries"); // key=value
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("expected");
        const QStringList warm = {QStringLiteral("de=Warm "), QStringLiteral("en=Warm")};
        // The order of choice is user, then the requested language, then en, then the lowest key.
        // For "it" and "fr" with "es" requested, "fr" sorts first and gives "Chaud".
        QTest::newRow("fr falls to en") << warm << QStringLiteral("fr") << QStringLiteral("Warm");
        QTest::newRow("de trimmed") << warm << QStringLiteral("de") << QStringLiteral("Warm");
        QTest::newRow("user wins") << (warm + QStringList{QStringLiteral("user= Mine")})
                                   << QStringLiteral("de") << QStringLiteral("Mine");
        QTest::newRow("lowest key without en")
            << QStringList{QStringLiteral("it=Caldo"), QStringLiteral("fr=Chaud")} << QStringLiteral("es")
            << QStringLiteral("Chaud");
        // An empty language resolves through en here rather than through another stored key.
        QTest::newRow("empty lang not the interface's")
            << QStringList{QStringLiteral("en=Warm"), QStringLiteral("de=Warmer")} << QStringLiteral("")
            << QStringLiteral("Warm");
        // With no names stored, the result is an empty string.
        QTest::newRow("none") << QStringList() << QStringLiteral("en") << QStringLiteral("");
    }

    void names()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, lang);
        QFETCH(QString, expected);
        QSharedPointer<ToolPreset> preset = ToolPreset::create(ToolWidgetType::BlackWhite);
        for (const QString &entry : entries)
            preset->setName(entry.section(QLatin1Char('='), 1), entry.section(QLatin1Char('='), 0, 0));
        QCOMPARE(preset->name(lang), expected);
    }

    void setNameDefaultsToInterfaceLanguage()
    {
        // Without a language argument, setName stores under the current interface locale, here de.
        Environment::setLocale(QStringLiteral("de"));
        QSharedPointer<ToolPreset> preset = ToolPreset::create(ToolWidgetType::Makeup);
        preset->setName(QStringLiteral("Warm"));
        QCOMPARE(preset->getNames().keys(), QStringList{QStringLiteral("de")});
        QCOMPARE(preset->name(), QStringLiteral("Warm"));
    }

    // A name without "lang" is not stored; a later name replaces an earlier one of the same key.
    void readNamesRows()
    {
        // Nameless has no lang and is dropped. The other element is skipped. B overwrites A under
        // en, which leaves two keys.
        QSharedPointer<ToolPreset> preset = readBack(
            ToolWidgetType::Makeup,
            QStringLiteral("<MakeupPreset><names><name>Nameless</name><name lang=\"en\">A</name><other/>"
                           "<name lang=\"en\">B</name><name lang=\"de\">C</name></names></MakeupPreset>"));
        QCOMPARE(preset->getNames().size(), 2);
        QCOMPARE(preset->getNames().value(QStringLiteral("en")), QStringLiteral("B"));
        QCOMPARE(preset->getNames().value(QStringLiteral("de")), QStringLiteral("C"));
    }

    // The root element's name plays no part in reading: a file under another tool's root, or
    // under any root, gives its names and the elements of this kind's block.
    void otherRootRead_data()
    {
        // Both rows hold a user name X and an iSplitColorWarm of 50; the first row also holds an
        // element of the black-and-white block.
        QTest::addColumn<QString>("xml");
        QTest::newRow("black-and-white root") << QStringLiteral(
            "<BlackWhiteToolPreset><names><name lang=\"user\">X</name></names>"
            "<params><iSplitColorWarm>50</iSplitColorWarm><bSelectiveColor2>true</bSelectiveColor2></params>"
            "</BlackWhiteToolPreset>");
        QTest::newRow("any root") << QStringLiteral(
            "<profile><names><name "
            "lang=\"user\">X</name></names><params><iSplitColorWarm>50</iSplitColorWarm>"
            "</params></profile>");
    }
    void otherRootRead()
    {
        QFETCH(QString, xml);
        bool ok = false;
        QSharedPointer<ToolPreset> preset = readBack(ToolWidgetType::SelectiveColor, xml, &ok);
        QVERIFY(ok);
        // An empty language still finds the user name.
        QCOMPARE(preset->name(QString()), QStringLiteral("X"));
        QCOMPARE(preset->params(0)->iSplitColorWarm, 50);
        // Another kind's elements are not this kind's to read.
        QCOMPARE(preset->params(0)->bSelectiveColor2,
                 ToolPreset::create(ToolWidgetType::SelectiveColor)->params(0)->bSelectiveColor2);
    }

    // No element, or broken XML, is refused.
    void unreadableRefused_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::newRow("empty") << QString();
        QTest::newRow("unclosed") << QStringLiteral(
            "<SelectiveColorPreset><names><name lang=\"user\">X</name>");
    }
    void unreadableRefused()
    {
        QFETCH(QString, xml);
        // Starts true so the slot can see read set it to false.
        bool ok = true;
        readBack(ToolWidgetType::SelectiveColor, xml, &ok);
        QVERIFY(!ok);
    }

    // Reading fills the preset's own indices; the user's settings are left alone.
    void readKeepsSettings()
    {
        // A stored index of 1 must survive reading a file whose index is 5.
        QSettings().setValue(QStringLiteral("SelectiveColorIndex"), 1);
        QSharedPointer<ToolPreset> preset = readBack(
            ToolWidgetType::SelectiveColor,
            QStringLiteral("<SelectiveColorPreset><params><iSelectiveColorIndex>5</iSelectiveColorIndex>"
                           "</params></SelectiveColorPreset>"));
        // The index is kept on the preset, in toolIndices, and not in settings.
        QCOMPARE(preset->toolIndices().selectiveColor, 5);
        QCOMPARE(QSettings().value(QStringLiteral("SelectiveColorIndex")).toInt(), 1);
        // The file's index is what the preset writes back.
        QVERIFY(written(*preset).contains(QLatin1String("<iSelectiveColorIndex>5<")));

        QSharedPointer<ToolPreset> bw =
            readBack(ToolWidgetType::BlackWhite,
                     QStringLiteral("<BlackWhiteToolPreset><params><iBlackWhiteIndex>3</iBlackWhiteIndex>"
                                    "</params></BlackWhiteToolPreset>"));
        // Black and white behaves the same way; its setting is never created. The index is also
        // left out of paramsEqual, so the preset still matches its own stack.
        QCOMPARE(bw->toolIndices().blackWhite, 3);
        QVERIFY(!QSettings().contains(QStringLiteral("BlackWhiteIndex")));
        // The index is no parameter: a panel showing another entry still matches.
        QVERIFY(bw->paramsEqual(bw->paramsStack()));
    }

    void valuesInRange_data()
    {
        // Split colour values are clamped to ±100: 250 becomes 100 and -300 becomes -100, while
        // the untouched side stays 0. An entry with hue 61 leaves H at 0; -60 is accepted as is.
        QTest::addColumn<QString>("element");
        QTest::addColumn<int>("cold");
        QTest::addColumn<int>("warm");
        QTest::addColumn<int>("entryH");
        QTest::newRow("cold above") << QStringLiteral("<iSplitColorCold>250</iSplitColorCold>") << 100 << 0
                                    << 0;
        QTest::newRow("warm below") << QStringLiteral("<iSplitColorWarm>-300</iSplitColorWarm>") << 0 << -100
                                    << 0;
        QTest::newRow("in range") << QStringLiteral("<iSplitColorWarm>-100</iSplitColorWarm>") << 0 << -100
                                  << 0;
        QTest::newRow("entry hue out of range")
            << QStringLiteral("<SelectiveColor1>1|2|3|4|61|0|0</SelectiveColor1>") << 0 << 0 << 0;
        QTest::newRow("entry in range")
            << QStringLiteral("<SelectiveColor1>1|2|3|4|-60|0|0</SelectiveColor1>") << 0 << 0 << -60;
    }

    void valuesInRange()
    {
        QFETCH(QString, element);
        QFETCH(int, cold);
        QFETCH(int, warm);
        QFETCH(int, entryH);
        QSharedPointer<ToolPreset> preset = ToolPreset::create(ToolWidgetType::SelectiveColor);
        // A nonzero start shows whether an entry read from the file replaced H or left it alone.
        preset->params(0)->selectiveColor[1].H = 7;
        QXmlStreamReader reader(
            QStringLiteral("<SelectiveColorPreset><params>%1</params></SelectiveColorPreset>").arg(element));
        QVERIFY(preset->read(reader));
        QCOMPARE(preset->params(0)->iSplitColorCold, cold);
        QCOMPARE(preset->params(0)->iSplitColorWarm, warm);
        // Only entry rows check H; the other rows never change it.
        if (element.contains(QLatin1String("SelectiveColor1")))
            QCOMPARE(preset->params(0)->selectiveColor[1].H, entryH);
    }

    // Each layer element feeds its own layer; other children of "params" and unknown elements are
    // skipped; a mask of type 0 is not written.
    void graduatedFilterLayers()
    {
        // correctionLayerN feeds params(N); unknown elements inside a layer are skipped, and a
        // layer's mask.type sets masks[N]. Two things are ignored by this kind: the bare
        // iFinishTemp under params, and correctionLayer3, whose layer belongs to finishing tools.
        // Layers 1 and 3 therefore keep iFinishTemp 0.
        QSharedPointer<ToolPreset> preset =
            readBack(ToolWidgetType::GraduatedFilter,
                     QStringLiteral(
                         "<GraduatedFilterPreset><params>"
                         "<correctionLayer2><iFinishTemp>9</iFinishTemp><unknown>1</unknown>"
                         "<mask.type>4</mask.type><iBuiltinInLutSky>12</iBuiltinInLutSky></correctionLayer2>"
                         "<correctionLayer3><iFinishTemp>5</iFinishTemp></correctionLayer3>"
                         "<iFinishTemp>6</iFinishTemp>"
                         "<correctionLayer1><iFinishTint>-3</iFinishTint></correctionLayer1>"
                         "</params></GraduatedFilterPreset>"));
        QCOMPARE(preset->params(2)->iFinishTemp, 9);
        QCOMPARE(preset->paramsStack()->masks[2].type, 4);
        QCOMPARE(preset->params(2)->iBuiltinInLutSky, 12);
        QCOMPARE(preset->params(1)->iFinishTint, -3);
        QCOMPARE(preset->params(1)->iFinishTemp, 0);
        QCOMPARE(preset->params(3)->iFinishTemp, 0);
        const QString xml = written(*preset);
        // Mask 1 still has type 0 and is omitted, so only mask 2's type appears.
        QCOMPARE(xml.count(QLatin1String("<mask.type>")), 1);
        // Layers are written in index order, whatever order they were read in.
        QVERIFY(xml.indexOf(QLatin1String("<correctionLayer1>")) <
                xml.indexOf(QLatin1String("<correctionLayer2>")));
    }

    void copyValuesAndParams()
    {
        QSharedPointer<ToolPreset> source = ToolPreset::create(ToolWidgetType::FinishingTools);
        source->setName(QStringLiteral("Src"), QStringLiteral("user"));
        source->params(3)->iFinishTemp = 31;
        QSharedPointer<ToolPreset> paramsOnly = ToolPreset::create(ToolWidgetType::FinishingTools);
        // copyParams takes values only; names stay empty.
        paramsOnly->copyParams(source);
        QCOMPARE(paramsOnly->params(3)->iFinishTemp, 31);
        QVERIFY(paramsOnly->getNames().isEmpty());
        QSharedPointer<ToolPreset> all = ToolPreset::create(ToolWidgetType::FinishingTools);
        // copyValues takes names as well, so both presets then write identical XML.
        all->copyValues(source);
        QCOMPARE(all->name(), QStringLiteral("Src"));
        QCOMPARE(written(*all), written(*source));
        // A null source is ignored and the name remains Src.
        all->copyValues(QSharedPointer<ToolPreset>());
        QCOMPARE(all->name(), QStringLiteral("Src"));
    }
};

VOR_TEST_MAIN(TestToolPreset)
#include "tst_toolpreset.moc"
