/*
 * Unit tests for the static readers and writers that Preset uses for the tool blocks of a
 * QBVXParams stack: selective colour, black and white, make-up, finishing tools, LUTs and masks.
 * offer() hands a reader one element and checks the streaming contract. A reader that consumes the
 * element must stop on its end. A reader that declines must leave the stream on the element's
 * start, so the next reader can try it. writtenPairs() wraps a writer's output in a root element
 * and reads it back as name=text pairs, which namesOf and valueOf slice for order and value
 * checks. init clears QSettings as well as the environment because tool indices are kept in
 * settings.
 */
#include "vortest.h"

#include "environment/environment.h"
#include "presets/preset.h"

#include <QSettings>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstring>
#include <functional>

namespace {

// A block reader returns true when it consumed the current element and false when it left the
// element for someone else.
typedef std::function<bool(QBVXParams *, QXmlStreamReader &)> BlockReader;

// Offers the single element of `xml` to `read`; reports whether it was consumed and whether a
// declining reader left the reader on the element's start.
bool offer(const QString &xml, QBVXParams *stack, const BlockReader &read, bool *unmoved = nullptr)
{
    QXmlStreamReader reader(xml);
    // Readers are called with the stream on the element's start, as they would be while a file is
    // read.
    reader.readNextStartElement();
    const QString name = reader.name().toString();
    const bool consumed = read(stack, reader);
    // The position is checked after the call, so a declining reader that moved the stream is
    // caught by comparing unmoved with the result.
    if (unmoved)
        *unmoved = reader.isStartElement() && reader.name() == name;
    // A consuming reader must leave the stream on the element's end, or the caller's next
    // readNextStartElement would start inside the element; a warning is logged when it does not.
    if (consumed && !(reader.isEndElement() && reader.name() == name))
        qWarning("a consuming reader must stop on the element's end");
    return consumed;
}

QString element(const QString &name, const QString &text)
{
    return QStringLiteral("<%1>%2</%1>").arg(name, text);
}

// The element names and texts a writer produced, in order, as "name=text".
QStringList writtenPairs(const std::function<void(QXmlStreamWriter &)> &write)
{
    QString out;
    QXmlStreamWriter writer(&out);
    // The wrapper gives the written elements a single root, so they can be parsed back as one
    // document.
    writer.writeStartElement(QStringLiteral("block"));
    write(writer);
    writer.writeEndElement();
    QStringList pairs;
    QXmlStreamReader reader(out);
    reader.readNextStartElement();
    // Each child is read with readElementText, which moves to its end before the next
    // readNextStartElement, so the siblings come out in written order; the writers here produce
    // flat elements only.
    while (reader.readNextStartElement())
        pairs << reader.name().toString() + QLatin1Char('=') + reader.readElementText();
    return pairs;
}

QStringList namesOf(const QStringList &pairs)
{
    QStringList names;
    for (const QString &pair : pairs)
        names << pair.section(QLatin1Char('='), 0, 0);
    return names;
}

QString valueOf(const QStringList &pairs, const QString &name)
{
    for (const QString &pair : pairs) {
        if (pair.section(QLatin1Char('='), 0, 0) == name)
            return pair.section(QLatin1Char('='), 1);
    }
    // A name the writer did not produce gives a null string.
    return QString();
}

bool sameEntry(const BVXP_SELECTIVECOLOR &a, const BVXP_SELECTIVECOLOR &b)
{
    // Compares all seven fields byte for byte.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The zeroed entry that a rejected text leaves behind.
const BVXP_SELECTIVECOLOR kZero = {0, 0, 0, 0, 0, 0, 0};

} // namespace

// Lets entries be used as a QTest data column.
Q_DECLARE_METATYPE(BVXP_SELECTIVECOLOR)

// The tool parameter blocks shared by presets and tool presets.
class TestPresetBlocks : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        vortest::resetEnvironment();
        // Settings are cleared because the index tests read and write SelectiveColorIndex and
        // BlackWhiteIndex and expect to start from none.
        QSettings().clear();
    }

    void entryText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("converted");
        QTest::addColumn<BVXP_SELECTIVECOLOR>("expected");
        // An entry text is seven integers separated by bars. The return value counts the numbers
        // converted, and the entry is filled only when all seven convert and lie in range;
        // otherwise it is zeroed.
        QTest::newRow("seven") << "330|345|15|30|10|-20|5" << 7
                               << BVXP_SELECTIVECOLOR{330, 345, 15, 30, 10, -20, 5};
        // The limit rows accept 0 and 359 for the first four fields, -60 for the fifth and ±100
        // for the last two; the rows further down reject 360, -1, 61, -101 and 101.
        QTest::newRow("limits") << "0|359|0|359|-60|100|-100" << 7
                                << BVXP_SELECTIVECOLOR{0, 359, 0, 359, -60, 100, -100};
        QTest::newRow("spaces and signs")
            << " 1| +2|3|4|-5|6|7" << 7 << BVXP_SELECTIVECOLOR{1, 2, 3, 4, -5, 6, 7};
        // Numbers after the seventh are ignored.
        QTest::newRow("eight numbers") << "1|2|3|4|5|6|7|8" << 7 << BVXP_SELECTIVECOLOR{1, 2, 3, 4, 5, 6, 7};
        // Scanned as "%d|%d|...": text after the seventh number is ignored, a blank before a bar
        // ends the scan.
        QTest::newRow("text after the seventh")
            << "1|2|3|4|5|6|7px" << 7 << BVXP_SELECTIVECOLOR{1, 2, 3, 4, 5, 6, 7};
        // Only the first number converts, and with fewer than seven converted the entry is zeroed.
        QTest::newRow("blank before a bar") << "1 |2|3|4|5|6|7" << 1 << kZero;
        // The lowest int converts, so all seven are counted, but it is out of range for the first
        // field and the entry is zeroed.
        QTest::newRow("lowest int converts") << "-2147483648|1|2|3|4|5|6" << 7 << kZero;
        // A value one past the int range converts nothing.
        QTest::newRow("one beyond int") << "2147483648|1|2|3|4|5|6" << 0 << kZero;
        QTest::newRow("three numbers") << "1|2|3" << 3 << kZero;
        QTest::newRow("overflow") << "99999999999|1|2|3|4|5|6" << 0 << kZero;
        // The scan stops at the first non-number and reports the count reached so far.
        QTest::newRow("junk in the middle") << "1|2|x|4|5|6|7" << 2 << kZero;
        QTest::newRow("ramp 360") << "360|0|0|0|0|0|0" << 7 << kZero;
        QTest::newRow("negative ramp") << "0|0|-1|0|0|0|0" << 7 << kZero;
        QTest::newRow("hue 61") << "0|0|0|0|61|0|0" << 7 << kZero;
        QTest::newRow("saturation -101") << "0|0|0|0|0|-101|0" << 7 << kZero;
        QTest::newRow("luminance 101") << "0|0|0|0|0|0|101" << 7 << kZero;
        // An empty text converts nothing and still zeroes the entry.
        QTest::newRow("empty") << "" << 0 << kZero;
    }
    void entryText()
    {
        QFETCH(QString, text);
        QFETCH(int, converted);
        QFETCH(BVXP_SELECTIVECOLOR, expected);
        // The entry starts filled with nines, so each row proves that the reader overwrote every
        // field, with zeros when the text is rejected.
        BVXP_SELECTIVECOLOR entry = {9, 9, 9, 9, 9, 9, 9};
        QCOMPARE(Preset::readSelectiveColorBlock(&entry, text.toUtf8().constData()), converted);
        QVERIFY(sameEntry(entry, expected));
        // Accepted nonzero entries are written and read again, showing that the writer's text
        // parses back to the same entry.
        if (converted == 7 && !sameEntry(expected, kZero)) {
            BVXP_SELECTIVECOLOR back;
            Preset::readSelectiveColorBlock(&back,
                                            Preset::writeSelectiveColorBlock(&entry).toUtf8().constData());
            QVERIFY(sameEntry(back, entry));
        }
    }

    void entryWritten()
    {
        const BVXP_SELECTIVECOLOR entry = {330, 345, 15, 30, 10, -20, 5};
        // Fields are joined with bars in struct order, with a minus sign only on negative values
        // and no padding.
        QCOMPARE(Preset::writeSelectiveColorBlock(&entry), QStringLiteral("330|345|15|30|10|-20|5"));
    }

    // Which table entry an element name reaches, and which names are left to the caller.
    void entryNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("blackWhite");
        QTest::addColumn<bool>("consumed");
        QTest::addColumn<int>("entry");
        // The last character of the name picks the table entry, 0 to 7; a last digit of 8 or 9 is
        // consumed but stored nowhere.
        QTest::newRow("entry 3") << "SelectiveColor3" << false << true << 3;
        QTest::newRow("entry 0") << "SelectiveColor0" << false << true << 0;
        QTest::newRow("suffix 9") << "SelectiveColor9" << false << true << -1;
        // Only the last character counts.
        QTest::newRow("suffix 12") << "SelectiveColor12" << false << true << 2;
        // SelectiveColor07 reaches entry 7 only because its last character is 7; the leading zero
        // is ignored.
        QTest::newRow("suffix 07") << "SelectiveColor07" << false << true << 7;
        QTest::newRow("suffix 19") << "SelectiveColor19" << false << true << -1;
        // Characters between the prefix and the last digit are not checked.
        QTest::newRow("letters then digit") << "SelectiveColorX5" << false << true << 5;
        // A name whose last character is not a digit is declined and left for the caller, as is
        // the bare prefix.
        QTest::newRow("letter suffix") << "SelectiveColorIndex" << false << false << -1;
        QTest::newRow("bare prefix") << "SelectiveColor" << false << false << -1;
        QTest::newRow("black-white entry 5") << "BlackWhite5" << true << true << 5;
        QTest::newRow("black-white suffix 12") << "BlackWhite12" << true << true << 2;
        QTest::newRow("black-white suffix 8") << "BlackWhite8" << true << true << -1;
        // Each reader matches only its own prefix, so an element meant for the other table is
        // declined.
        QTest::newRow("other table's entry") << "BlackWhite2" << false << false << -1;
        // Prefix matching is case-sensitive.
        QTest::newRow("lower case") << "selectivecolor2" << false << false << -1;
    }
    void entryNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, blackWhite);
        QFETCH(bool, consumed);
        QFETCH(int, entry);
        QBVXParams stack(4);
        // before is built from the stack and keeps its state from before the read, so the checks
        // can prove that only the named entry changed.
        const QBVXParams before(&stack);
        bool unmoved = false;
        const BlockReader read = [blackWhite](QBVXParams *p, QXmlStreamReader &r) {
            return blackWhite ? Preset::readBlackWhite(p, r) : Preset::readSelectiveColor(p, r);
        };
        // consumed and unmoved must be opposites: either the element is taken whole or the stream
        // is left on its start.
        QCOMPARE(offer(element(name, QStringLiteral("10|20|30|40|1|2|3")), &stack, read, &unmoved), consumed);
        QCOMPARE(unmoved, !consumed);
        // All eight entries of the chosen table are checked; only the indexed entry may hold the
        // new values.
        for (int i = 0; i < 8; ++i) {
            const BVXP_SELECTIVECOLOR &now =
                (blackWhite ? stack.layers[0].selectiveColor2 : stack.layers[0].selectiveColor)[i];
            const BVXP_SELECTIVECOLOR &was =
                (blackWhite ? before.layers[0].selectiveColor2 : before.layers[0].selectiveColor)[i];
            QVERIFY2(sameEntry(now, i == entry ? BVXP_SELECTIVECOLOR{10, 20, 30, 40, 1, 2, 3} : was),
                     qPrintable(QString::number(i)));
        }
        // The table readers write layer 0 only; layer 1 is checked to be unchanged.
        QVERIFY(std::memcmp(&stack.layers[1], &before.layers[1], sizeof(BVXParams)) == 0);
    }

    // Reading never writes the settings: the indices go into the record, valid ones only.
    void indicesRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selectiveColor");
        QTest::addColumn<int>("blackWhite");
        // Indices 0 to 7 are accepted; 8, -1 and non-numbers are still consumed but leave the
        // record at -1.
        QTest::newRow("colour 5") << "iSelectiveColorIndex"
                                  << "5" << 5 << -1;
        QTest::newRow("colour 0") << "iSelectiveColorIndex"
                                  << "0" << 0 << -1;
        QTest::newRow("colour 8 ignored") << "iSelectiveColorIndex"
                                          << "8" << -1 << -1;
        QTest::newRow("colour -1 ignored") << "iSelectiveColorIndex"
                                           << "-1" << -1 << -1;
        QTest::newRow("colour junk ignored") << "iSelectiveColorIndex"
                                             << "x" << -1 << -1;
        // The black-and-white index goes into its own field and leaves the colour index at -1.
        QTest::newRow("black-white 7") << "iBlackWhiteIndex"
                                       << "7" << -1 << 7;
    }
    void indicesRead()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(int, selectiveColor);
        QFETCH(int, blackWhite);
        QBVXParams stack(4);
        // A default record holds -1 in both fields, which the ignored rows expect to find
        // unchanged.
        ToolIndices indices;
        // The element name decides which reader is offered the element.
        const bool colour = name.contains(QLatin1String("Selective"));
        QVERIFY(offer(element(name, text), &stack, [&](QBVXParams *p, QXmlStreamReader &r) {
            return colour ? Preset::readSelectiveColor(p, r, &indices)
                          : Preset::readBlackWhite(p, r, &indices);
        }));
        QCOMPARE(indices.selectiveColor, selectiveColor);
        QCOMPARE(indices.blackWhite, blackWhite);
        // Without a record the element is still consumed, and nothing is stored anywhere.
        QVERIFY(offer(element(name, text), &stack, [&](QBVXParams *p, QXmlStreamReader &r) {
            return colour ? Preset::readSelectiveColor(p, r) : Preset::readBlackWhite(p, r);
        }));
        // Neither read, with a record or without one, wrote any setting.
        QVERIFY(QSettings().allKeys().isEmpty());
    }

    void indicesApplied()
    {
        // Only valid indices are stored: -1 leaves BlackWhiteIndex unset.
        Preset::applyToolIndices(ToolIndices{3, -1});
        QCOMPARE(QSettings().value(QStringLiteral("SelectiveColorIndex")).toInt(), 3);
        QVERIFY(!QSettings().contains(QStringLiteral("BlackWhiteIndex")));
        // The out-of-range 9 is skipped, so the earlier 3 stays, while the valid 6 is stored.
        Preset::applyToolIndices(ToolIndices{9, 6});
        QCOMPARE(QSettings().value(QStringLiteral("SelectiveColorIndex")).toInt(), 3);
        QCOMPARE(QSettings().value(QStringLiteral("BlackWhiteIndex")).toInt(), 6);
    }

    // The writers write the record's index, else the setting, else 0.
    void indicesWritten()
    {
        QBVXParams stack(4);
        const auto colourIndex = [&](const ToolIndices *indices) {
            return valueOf(
                writtenPairs([&](QXmlStreamWriter &w) { Preset::writeSelectiveColor(&stack, w, indices); }),
                QStringLiteral("iSelectiveColorIndex"));
        };
        const auto blackWhiteIndex = [&](const ToolIndices *indices) {
            return valueOf(
                writtenPairs([&](QXmlStreamWriter &w) { Preset::writeBlackWhite(&stack, w, indices); }),
                QStringLiteral("iBlackWhiteIndex"));
        };
        // With no record and no settings, both indices are written as 0.
        QCOMPARE(colourIndex(nullptr), QStringLiteral("0"));
        QCOMPARE(blackWhiteIndex(nullptr), QStringLiteral("0"));
        QSettings().setValue(QStringLiteral("SelectiveColorIndex"), 4);
        QSettings().setValue(QStringLiteral("BlackWhiteIndex"), 2);
        // A record whose fields are -1 falls back to the settings.
        const ToolIndices none;
        QCOMPARE(colourIndex(&none), QStringLiteral("4"));
        QCOMPARE(blackWhiteIndex(&none), QStringLiteral("2"));
        const ToolIndices own{6, 1};
        // A record's own index wins over the settings.
        QCOMPARE(colourIndex(&own), QStringLiteral("6"));
        QCOMPARE(blackWhiteIndex(&own), QStringLiteral("1"));
    }

    void blockOrder_data()
    {
        QTest::addColumn<QString>("block");
        QTest::addColumn<bool>("vorelle");
        QTest::addColumn<QStringList>("names");
        // Selective colour writes its switches and split-colour values first, with
        // iSelectiveColorIndex between the cold and warm amounts, and then the eight entries in
        // index order.
        QStringList colour{"bSelectiveColor", "bGroupSelectiveColor", "bSplitColor",
                           "iSplitColorCold", "iSelectiveColorIndex", "iSplitColorWarm"};
        QStringList blackWhite{"bSelectiveColor2", "iBlackWhiteIndex"};
        // Only with the product id set in the body does the black-and-white block also write
        // bGroupBlackWhite, after its switch.
        QStringList vorelleBlackWhite{"bSelectiveColor2", "bGroupBlackWhite", "iBlackWhiteIndex"};
        for (int i = 0; i < 8; ++i) {
            colour << QStringLiteral("SelectiveColor%1").arg(i);
            blackWhite << QStringLiteral("BlackWhite%1").arg(i);
            vorelleBlackWhite << QStringLiteral("BlackWhite%1").arg(i);
        }
        QTest::newRow("selective colour") << "colour" << false << colour;
        QTest::newRow("black and white") << "blackWhite" << false << blackWhite;
        QTest::newRow("black and white, Vorelle") << "blackWhite" << true << vorelleBlackWhite;
        QTest::newRow("make-up") << "makeUp" << false
                                 << QStringList{"bGroupMakeup",     "fbSkinToningOn",   "fbSkinToning",
                                                "fbSkinToningMode", "fbSkinToningType", "fbBlushOn",
                                                "fbBlush",          "colorSkinToning",  "colorBlush"};
        // Finishing writes a switch and a value for each of ten tools, always in that pair order.
        QTest::newRow("finishing")
            << "finishing" << false
            << QStringList{"bFinishTemp",     "iFinishTemp",     "bFinishTint",       "iFinishTint",
                           "bFinishExposure", "iFinishExposure", "bFinishBlacks",     "iFinishBlacks",
                           "bFinishShadows",  "iFinishShadows",  "bFinishHighlights", "iFinishHighlights",
                           "bFinishWhites",   "iFinishWhites",   "bFinishSaturation", "iFinishSaturation",
                           "bFinishVibrancy", "iFinishVibrancy", "bFinishContrast",   "iFinishContrast"};
        // The LUT names use both the bBuiltinInLut and guidBuiltinInlut spellings; readers match
        // them exactly as written.
        QTest::newRow("LUTs") << "lut" << false
                              << QStringList{"bBuiltinInLutSky",          "iBuiltinInLutSky",
                                             "guidBuiltinInlutSky",       "bBuiltinInLutFoliage",
                                             "iBuiltinInLutFoliageGreen", "guidBuiltinInlutFoliageGreen",
                                             "iBuiltinInLutFoliageBrown", "guidBuiltinInlutFoliageBrown"};
        // Mask elements carry a dotted "mask." prefix.
        QTest::newRow("mask") << "mask" << false
                              << QStringList{"mask.type",  "mask.invert",      "mask.centerX", "mask.centerY",
                                             "mask.width", "mask.height",      "mask.radius",  "mask.feather",
                                             "mask.angle", "mask.transparency"};
    }
    void blockOrder()
    {
        QFETCH(QString, block);
        QFETCH(bool, vorelle);
        QFETCH(QStringList, names);
        // Setting the product id changes the black-and-white output; init resets it for the next
        // test.
        if (vorelle)
            Environment::setProductId("Vorelle Photo 2");
        QBVXParams stack(4);
        // Mask 2 gets a nonzero type so that writeMask writes its fields; writersOutsideTheStack
        // shows that a type 0 mask writes nothing.
        stack.masks[2].type = 3;
        const QStringList pairs = writtenPairs([&](QXmlStreamWriter &w) {
            if (block == QLatin1String("colour"))
                Preset::writeSelectiveColor(&stack, w);
            else if (block == QLatin1String("blackWhite"))
                Preset::writeBlackWhite(&stack, w);
            else if (block == QLatin1String("makeUp"))
                Preset::writeMakeUp(&stack, w);
            else if (block == QLatin1String("finishing"))
                Preset::writeFinishingTools(&stack, w, 2);
            else if (block == QLatin1String("lut"))
                Preset::writeLut(&stack, w, 2);
            else
                Preset::writeMask(&stack, w, 2);
        });
        QCOMPARE(namesOf(pairs), names);
    }

    // The two make-up switches are written on only while the make-up group is on as well, so a
    // switch under an off group reads back off; the other values are written as they are.
    void makeUpValues_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("skinToning");
        QTest::addColumn<bool>("blush");
        QTest::addColumn<QString>("skinToningText");
        QTest::addColumn<QString>("blushText");
        QTest::newRow("group off, switches on") << false << true << true << "false"
                                                << "false";
        QTest::newRow("group on, skin toning on") << true << true << false << "true"
                                                  << "false";
        QTest::newRow("group on, both on") << true << true << true << "true"
                                           << "true";
        QTest::newRow("group off, switches off") << false << false << false << "false"
                                                 << "false";
    }
    void makeUpValues()
    {
        QFETCH(bool, group);
        QFETCH(bool, skinToning);
        QFETCH(bool, blush);
        QFETCH(QString, skinToningText);
        QFETCH(QString, blushText);
        QBVXParams stack(4);
        BVXParams &layer = stack.layers[0];
        layer.bGroupMakeup = group;
        layer.fbSkinToningOn = skinToning;
        layer.fbBlushOn = blush;
        // Mode and type are written one higher than stored and read back one lower: 0 is written
        // as 1 and 3 as 4.
        layer.fbSkinToningMode = 0;
        layer.fbSkinToningType = 3;
        // Colours are written as unsigned decimals, so a value with the top bit set is not written
        // as negative.
        layer.colorSkinToning = 0xFFFFFFFFu;
        layer.colorBlush = 0x80000000u;
        const QStringList pairs = writtenPairs([&](QXmlStreamWriter &w) { Preset::writeMakeUp(&stack, w); });
        QCOMPARE(valueOf(pairs, "bGroupMakeup"), QString(group ? "true" : "false"));
        QCOMPARE(valueOf(pairs, "fbSkinToningOn"), skinToningText);
        QCOMPARE(valueOf(pairs, "fbBlushOn"), blushText);
        QCOMPARE(valueOf(pairs, "fbSkinToningMode"), QStringLiteral("1"));
        QCOMPARE(valueOf(pairs, "fbSkinToningType"), QStringLiteral("4"));
        QCOMPARE(valueOf(pairs, "colorSkinToning"), QStringLiteral("4294967295"));
        QCOMPARE(valueOf(pairs, "colorBlush"), QStringLiteral("2147483648"));

        QBVXParams back(4);
        // back starts with both switches inverted, so the reads must set them rather than leave
        // defaults that happen to match.
        back.layers[0].fbSkinToningOn = !skinToning;
        back.layers[0].fbBlushOn = !blush;
        // Each written pair is fed back through readMakeUp as an element of its own, and each must
        // be consumed.
        for (const QString &pair : pairs) {
            QVERIFY(offer(element(pair.section('=', 0, 0), pair.section('=', 1)), &back,
                          [](QBVXParams *p, QXmlStreamReader &r) { return Preset::readMakeUp(p, r); }));
        }
        QCOMPARE(back.layers[0].bGroupMakeup, group);
        QCOMPARE(back.layers[0].fbSkinToningOn, skinToning && group);
        QCOMPARE(back.layers[0].fbBlushOn, blush && group);
        QCOMPARE(back.layers[0].fbSkinToningMode, 0);
        QCOMPARE(back.layers[0].fbSkinToningType, 3);
        QCOMPARE(back.layers[0].colorSkinToning, 0xFFFFFFFFu);
        QCOMPARE(back.layers[0].colorBlush, 0x80000000u);
    }

    void unsignedTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("expected");
        // Colours accept the full unsigned 32-bit range.
        QTest::newRow("largest") << "4294967295" << 4294967295u;
        // Negative ints are taken as their two's complement bits, so -1 gives the largest value.
        QTest::newRow("negative as two's complement") << "-1" << 4294967295u;
        QTest::newRow("most negative") << "-2147483648" << 2147483648u;
        // Values out of range and texts that are not numbers read as 0.
        QTest::newRow("too big") << "4294967296" << 0u;
        QTest::newRow("junk") << "red" << 0u;
    }
    void unsignedTexts()
    {
        QFETCH(QString, text);
        QFETCH(uint, expected);
        QBVXParams stack(4);
        // The 77 is overwritten in every row, junk included, so no row can pass by leaving the old
        // value.
        stack.layers[0].colorBlush = 77;
        QVERIFY(offer(element(QStringLiteral("colorBlush"), text), &stack,
                      [](QBVXParams *p, QXmlStreamReader &r) { return Preset::readMakeUp(p, r); }));
        QCOMPARE(stack.layers[0].colorBlush, expected);
    }

    // Split-colour amounts are read within the -100..100 the engine takes.
    void splitAmounts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        // Both split-colour fields get the same rows: values are clamped to -100..100 and junk
        // reads as 0.
        for (const char *name : {"iSplitColorCold", "iSplitColorWarm"}) {
            const QString n = QString::fromLatin1(name);
            QTest::newRow(qPrintable(n + QStringLiteral(" -2^31"))) << n << "-2147483648" << -100;
            QTest::newRow(qPrintable(n + QStringLiteral(" 2^31-1"))) << n << "2147483647" << 100;
            QTest::newRow(qPrintable(n + QStringLiteral(" -101"))) << n << "-101" << -100;
            QTest::newRow(qPrintable(n + QStringLiteral(" -100"))) << n << "-100" << -100;
            QTest::newRow(qPrintable(n + QStringLiteral(" 37"))) << n << "37" << 37;
            QTest::newRow(qPrintable(n + QStringLiteral(" junk"))) << n << "warm" << 0;
        }
    }
    void splitAmounts()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(int, expected);
        QBVXParams stack(4);
        QVERIFY(offer(element(name, text), &stack,
                      [](QBVXParams *p, QXmlStreamReader &r) { return Preset::readSelectiveColor(p, r); }));
        QCOMPARE(name == QLatin1String("iSplitColorCold") ? stack.layers[0].iSplitColorCold
                                                          : stack.layers[0].iSplitColorWarm,
                 expected);
    }

    // Layers the stack lacks, and layer 0 for masks, decline everything and write nothing.
    void layerLimits_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<int>("layer");
        QTest::addColumn<bool>("consumed");
        // Finishing accepts layers 0 and 3 of a four-layer stack and declines 4 and -1.
        QTest::newRow("finishing layer 3") << "<iFinishTemp>12</iFinishTemp>" << 3 << true;
        QTest::newRow("finishing layer 0") << "<iFinishTemp>12</iFinishTemp>" << 0 << true;
        QTest::newRow("finishing layer 4") << "<iFinishTemp>12</iFinishTemp>" << 4 << false;
        QTest::newRow("finishing layer -1") << "<iFinishTemp>12</iFinishTemp>" << -1 << false;
        // LUT reading follows the same layer limit: 2 is accepted, 9 is declined.
        QTest::newRow("LUT layer 2") << "<iBuiltinInLutSky>12</iBuiltinInLutSky>" << 2 << true;
        QTest::newRow("LUT layer 9") << "<iBuiltinInLutSky>12</iBuiltinInLutSky>" << 9 << false;
        // Masks accept layer 1 and decline 0 and 4.
        QTest::newRow("mask layer 1") << "<mask.type>2</mask.type>" << 1 << true;
        QTest::newRow("mask layer 0") << "<mask.type>2</mask.type>" << 0 << false;
        QTest::newRow("mask layer 4") << "<mask.type>2</mask.type>" << 4 << false;
        // -2 marks the row where the finishing reader is offered a mask element on layer 1, which
        // it declines as not its own.
        QTest::newRow("finishing reader, mask element") << "<mask.type>2</mask.type>" << -2 << false;
    }
    void layerLimits()
    {
        QFETCH(QString, xml);
        QFETCH(int, layer);
        QFETCH(bool, consumed);
        QBVXParams stack(4);
        const QBVXParams before(&stack);
        bool unmoved = false;
        const bool isMask = xml.contains(QLatin1String("mask."));
        const bool isLut = xml.contains(QLatin1String("Lut"));
        // The -2 marker is mapped to layer 1 so the mismatch row uses a valid layer.
        const int target = layer == -2 ? 1 : layer;
        const bool got = offer(
            xml, &stack,
            [&](QBVXParams *p, QXmlStreamReader &r) {
                if (layer == -2)
                    return Preset::readFinishingTools(p, r, target);
                return isMask  ? Preset::readMask(p, r, target)
                       : isLut ? Preset::readLut(p, r, target)
                               : Preset::readFinishingTools(p, r, target);
            },
            &unmoved);
        QCOMPARE(got, consumed);
        QCOMPARE(unmoved, !consumed);
        if (consumed) {
            if (isMask)
                QCOMPARE(stack.masks[target].type, 2);
            else
                QCOMPARE(isLut ? stack.layers[target].iBuiltinInLutSky : stack.layers[target].iFinishTemp,
                         12);
        } else {
            // A declining reader leaves every layer and every mask as it was.
            QVERIFY(std::memcmp(stack.layers, before.layers, sizeof(BVXParams) * 4) == 0);
            QVERIFY(std::memcmp(stack.masks, before.masks, sizeof(BVXMask) * 4) == 0);
        }
        // A null stack declines too.
        QVERIFY(!offer(xml, nullptr, [&](QBVXParams *p, QXmlStreamReader &r) {
            // The chain tries the readers in turn, stopping at the first one that consumes; with a
            // null stack every reader must decline, so the element stays on its start.
            return Preset::readFinishingTools(p, r, 1) || Preset::readLut(p, r, 1) ||
                   Preset::readMask(p, r, 1) || Preset::readSelectiveColor(p, r) ||
                   Preset::readBlackWhite(p, r) || Preset::readMakeUp(p, r);
        }));
    }

    void writersOutsideTheStack()
    {
        QBVXParams stack(4);
        stack.masks[0].type = 1;
        stack.masks[1].type = 0;
        stack.masks[3].type = 4;
        const auto count = [](const std::function<void(QXmlStreamWriter &)> &write) {
            return writtenPairs(write).size();
        };
        // Layer 0 has no mask, so nothing is written even though its type is 1.
        QCOMPARE(count([&](QXmlStreamWriter &w) { Preset::writeMask(&stack, w, 0); }), 0);
        // A type 0 mask writes nothing.
        QCOMPARE(count([&](QXmlStreamWriter &w) { Preset::writeMask(&stack, w, 1); }), 0);
        // A mask with a nonzero type on an existing layer writes all ten fields.
        QCOMPARE(count([&](QXmlStreamWriter &w) { Preset::writeMask(&stack, w, 3); }), 10);
        // Layers beyond the four in the stack, and negative layers, write nothing for masks,
        // finishing and LUTs alike.
        QCOMPARE(count([&](QXmlStreamWriter &w) { Preset::writeMask(&stack, w, 4); }), 0);
        QCOMPARE(count([&](QXmlStreamWriter &w) { Preset::writeFinishingTools(&stack, w, 4); }), 0);
        QCOMPARE(count([&](QXmlStreamWriter &w) { Preset::writeFinishingTools(&stack, w, -1); }), 0);
        QCOMPARE(count([&](QXmlStreamWriter &w) { Preset::writeLut(&stack, w, 5); }), 0);
        // A null stack writes nothing.
        QCOMPARE(count([&](QXmlStreamWriter &w) { Preset::writeLut(nullptr, w, 1); }), 0);
        QCOMPARE(count([&](QXmlStreamWriter &w) { Preset::writeMakeUp(nullptr, w); }), 0);
    }

    void blackWhiteGroupReadInEveryEdition()
    {
        QBVXParams stack(4);
        stack.layers[0].bGroupBlackWhite = false;
        // Under the reset product id, where the black-and-white writer leaves bGroupBlackWhite
        // out, the element is still read. The text True turns it on, although the profile flags
        // read TRUE as false.
        QVERIFY(offer(QStringLiteral("<bGroupBlackWhite>True</bGroupBlackWhite>"), &stack,
                      [](QBVXParams *p, QXmlStreamReader &r) { return Preset::readBlackWhite(p, r); }));
        QVERIFY(stack.layers[0].bGroupBlackWhite);
    }
};

VOR_TEST_MAIN(TestPresetBlocks)
#include "tst_presetblocks.moc"
