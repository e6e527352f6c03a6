/*
 * Unit tests for Preset: name and description lookup by language, the lazily built parameter
 * stack, copying, reverting, reading and writing the "profile" element, and the two equality
 * checks. The helpers at the top build the inputs. named() makes a preset from name and
 * description maps, readProfile() feeds profile markup to Preset::fromXml, written() serializes
 * through toXml, and texts() pulls element texts back out for comparison. init() resets the
 * environment before every slot, so no test sees state left behind by another. Each data-driven
 * slot pairs a _data table with a body that fetches one row at a time.
 */
#include "vortest.h"

#include "environment/environment.h"
#include "presets/preset.h"
#include "presets/presetgroup.h"

#include <QSignalSpy>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <memory>

namespace {

// Maps a language key to its text; QMap keeps keys sorted, so the lowest-key fallback rows do not
// depend on the order in which they are listed.
typedef QMap<QString, QString> TextMap;

// Reads the "profile" element that `xml` consists of.
SharedPreset readProfile(const QString &xml, QXmlStreamReader::Error *error = nullptr, bool lazy = false)
{
    QXmlStreamReader reader(xml);
    // fromXml expects the reader to be positioned on the profile element itself; input with no
    // start element gives a null preset instead of reaching fromXml.
    if (!reader.readNextStartElement())
        return SharedPreset();
    // The third argument is false so icons are read; readListsAndErrors shows that passing true
    // leaves the icon list empty.
    SharedPreset preset = Preset::fromXml(reader, lazy, false, 1.0f);
    // The reader's error is copied out after fromXml returns, so a caller can tell a clean read
    // from one that stopped part way, as the broken-profile case does.
    if (error)
        *error = reader.error();
    return preset;
}

QString profile(const QString &children)
{
    // Children are inserted without escaping, so callers pass ready-made markup.
    return QStringLiteral("<profile>%1</profile>").arg(children);
}

QString written(const Preset &preset, bool clearReadOnly)
{
    QString out;
    QXmlStreamWriter writer(&out);
    // clearReadOnly is forwarded unchanged; readOnlyRows and version2Profile show it turning
    // written read-only flags to false for older versions.
    preset.toXml(writer, clearReadOnly);
    return out;
}

// The text of every element `name` in `xml`, in document order.
QStringList texts(const QString &xml, const QString &name)
{
    QStringList found;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        // readElementText with IncludeChildElements gathers nested text and leaves the reader on
        // the matching end element, so the loop carries on after it; a same-named element nested
        // inside a match is folded into the outer text rather than reported on its own.
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == name)
            found << reader.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    return found;
}

// Builds a preset in memory: each name goes through setName(text, language), while descriptions
// are run through readDescriptions on a generated fragment.
SharedPreset named(const TextMap &names, const TextMap &descriptions = TextMap())
{
    SharedPreset p(new Preset);
    for (auto it = names.begin(); it != names.end(); ++it)
        p->setName(it.value(), it.key());
    QString xml;
    // Each text is HTML-escaped and every CR is written as a character reference, because an XML
    // reader normalizes a raw CR in element text to LF; the CR LF row in descriptionHTML needs the
    // CR to survive.
    for (auto it = descriptions.begin(); it != descriptions.end(); ++it)
        xml +=
            QStringLiteral("<description lang=\"%1\">%2</description>")
                .arg(it.key(), it.value().toHtmlEscaped().replace(QLatin1Char('\r'), QLatin1String("&#13;")));
    if (!descriptions.isEmpty()) {
        // Descriptions enter through the file form only.
        QXmlStreamReader reader(QStringLiteral("<descriptions>%1</descriptions>").arg(xml));
        // readDescriptions is handed the reader while it sits on the wrapper element, the same
        // position it would have inside a file.
        reader.readNextStartElement();
        p->readDescriptions(reader);
    }
    return p;
}

} // namespace

// Lets TextMap be used as a QTest data column and fetched with QFETCH.
Q_DECLARE_METATYPE(TextMap)

// The preset object: lookups, parameters, copies, links and the "profile" element.
class TestPreset : public QObject
{
    Q_OBJECT
private slots:
    void init() { vortest::resetEnvironment(); }

    void nameLookup_data()
    {
        QTest::addColumn<TextMap>("names");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("expected");
        // A user entry beats every language, even when another language is asked for, and comes
        // back with surrounding blanks and tabs trimmed.
        const TextMap withUser{{"user", "  Mine \t"}, {"de", "Meins"}, {"fr", "Le mien"}};
        QTest::newRow("user wins, trimmed") << withUser << "fr"
                                            << "Mine";
        QTest::newRow("user wins for null") << withUser << QString() << "Mine";
        // Without a user entry the requested language wins; when neither it nor en exists, the
        // lowest key is used, so de is chosen over fr and its blanks are trimmed.
        const TextMap noEn{{"de", " Meins "}, {"fr", "Le mien"}};
        QTest::newRow("language") << noEn << "fr"
                                  << "Le mien";
        QTest::newRow("no en: lowest key") << noEn << "en"
                                           << "Meins";
        // The empty string is a real key and is looked up like any other language, distinct from
        // the null language.
        QTest::newRow("empty lang is a key") << TextMap{{"", "Blank"}, {"en", "English"}} << ""
                                             << "Blank";
        QTest::newRow("en fallback") << TextMap{{"en", "English"}, {"de", "Deutsch"}} << "ja"
                                     << "English";
        // A null language stands for the interface language, which in the reset environment picks
        // the en entry here.
        QTest::newRow("null lang is the interface language")
            << TextMap{{"en", "English"}, {"de", "Deutsch"}} << QString() << "English";
        // With no names at all the result is a null string rather than an empty one, which the
        // isNull check in the body pins down.
        QTest::newRow("none") << TextMap() << "en" << QString();
    }
    void nameLookup()
    {
        QFETCH(TextMap, names);
        QFETCH(QString, lang);
        QFETCH(QString, expected);
        QCOMPARE(named(names)->name(lang), expected);
        // Nullness is checked separately because QCOMPARE treats a null QString and an empty
        // QString as equal.
        QCOMPARE(named(names)->name(lang).isNull(), expected.isNull());
    }

    void descriptionLookup_data()
    {
        QTest::addColumn<TextMap>("descriptions");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("expected");
        // Descriptions use a different order from names: the requested language comes before user,
        // and user comes before en.
        QTest::newRow("language before user") << TextMap{{"user", "mine"}, {"de", "meins"}} << "de"
                                              << "meins";
        QTest::newRow("user before en") << TextMap{{"user", "mine"}, {"en", "english"}} << "fr"
                                        << "mine";
        // Unlike names, description texts are returned untrimmed.
        QTest::newRow("untrimmed") << TextMap{{"en", " spaced "}} << "fr"
                                   << " spaced ";
        // With neither the language, user nor en present, the lowest key is taken: de before fr.
        QTest::newRow("lowest key") << TextMap{{"fr", "le"}, {"de", "der"}} << "ja"
                                    << "der";
    }
    void descriptionLookup()
    {
        QFETCH(TextMap, descriptions);
        QFETCH(QString, lang);
        QFETCH(QString, expected);
        // The fixed name map contains user and de, which shows that description lookup does not
        // consult the names.
        QCOMPARE(named(TextMap{{"user", "x"}, {"de", "y"}}, descriptions)->description(lang), expected);
    }

    void descriptionHTML_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // CR and LF each count as a line break of their own, so CR LF gives two breaks.
        QTest::newRow("CR LF gives two breaks") << "a\r\nb"
                                                << "a<br><br>b";
        // Breaks at the start and end are kept rather than trimmed away.
        QTest::newRow("empty parts kept") << "\na\n"
                                          << "<br>a<br>";
        // Markup characters and quotes are escaped before the breaks are inserted, so the only
        // tags in the result are the breaks.
        QTest::newRow("markup escaped") << "<b>1 & 2</b>\n\"x\""
                                        << "&lt;b&gt;1 &amp; 2&lt;/b&gt;<br>&quot;x&quot;";
        // An empty description produces a null string, not an empty one.
        QTest::newRow("empty") << "" << QString();
    }
    void descriptionHTML()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The CR in a row's text reaches the preset only because named() writes it as a character
        // reference.
        const SharedPreset p = named(TextMap{{"en", "n"}}, TextMap{{"en", text}});
        QCOMPARE(p->descriptionHTML(QStringLiteral("en")), expected);
        QCOMPARE(p->descriptionHTML(QStringLiteral("en")).isNull(), expected.isNull());
    }

    void matchesName()
    {
        // Matching is case-sensitive and compares trimmed names with a trimmed argument, so "warm"
        // fails while "  Warm " matches; a prefix such as "Warm und" is not a match.
        const SharedPreset p = named(TextMap{{"en", "Warm"}, {"de", " Warm und weich "}});
        QVERIFY(!p->matchesName(QStringLiteral("warm")));
        QVERIFY(p->matchesName(QStringLiteral("  Warm ")));
        QVERIFY(p->matchesName(QStringLiteral("Warm und weich")));
        QVERIFY(!p->matchesName(QStringLiteral("Warm und")));
    }

    void freshStack()
    {
        Preset p;
        // The stack is created on first access: a new preset reports uninitialized parameters
        // until paramsStack() runs.
        QVERIFY(!p.areParamsInitialized());
        // A new preset starts at version 6 with mapto at -1.
        QCOMPARE(p.m_bvVersion, 6);
        QCOMPARE(p.m_mapto, -1);
        QVERIFY(p.autoGenerateIcon());
        const QBVXParams *stack = p.paramsStack();
        QVERIFY(p.areParamsInitialized());
        // The built stack has four layers, with graduated filters off and group finishing off on
        // layers 1 and 2.
        QCOMPARE(stack->count(), 4);
        QVERIFY(!stack->gradFiltersEnabled());
        QVERIFY(!stack->layers[1].bGroupFinishing);
        QVERIFY(!stack->layers[2].bGroupFinishing);
        QCOMPARE(p.params(3), &stack->layers[3]);
        QVERIFY(!p.isPersistent());
        p.params(0)->strength = 77;
        // initializeParams rebuilds the defaults even when the stack already exists, discarding
        // the edit to layer 0.
        p.initializeParams();
        QVERIFY(p.params(0)->strength != 77);
    }

    // The back pointer does not outlive the group: a preset left behind is no longer persistent.
    void groupLifetime()
    {
        SharedPreset p(new Preset);
        SharedPreset copy(new Preset);
        {
            std::unique_ptr<PresetGroup> group(new PresetGroup);
            // Setting the group is what makes a preset persistent.
            p->m_group = group.get();
            QVERIFY(p->isPersistent());
            // copyValues carries the group link over to the copy, as the copy's persistence shows.
            copy->copyValues(p);
            QVERIFY(copy->isPersistent());
            QVERIFY(p->paramsStack());
        }
        // Both presets lose persistence once the group is destroyed at the end of the block, so
        // neither is left pointing at a deleted group.
        QVERIFY(!p->isPersistent());
        QVERIFY(!copy->isPersistent());
    }

    void copies()
    {
        // The source is read from XML to set flags that have no setters here; pristine is set so
        // the test can show it is not copied.
        SharedPreset source = readProfile(profile(QStringLiteral(
            "<names><name lang=\"en\">A</name></names><uid>12</uid><mapto>5</mapto><current>true</current>"
            "<readonly>true</readonly><readonly4>true</readonly4><readonly5>true</readonly5>"
            "<pristine>true</pristine><BVVersion>6</BVVersion>")));
        source->params(2)->strength = 42;
        source->paramsStack()->setGradFiltersEnabled(true);
        source->m_userModified = true;
        source->setSubCategory(3);
        source->m_icons.append(IconRepresentation{QStringLiteral("svg"), QByteArray("<svg/>")});

        SharedPreset link(new Preset);
        SharedPreset target(new Preset);
        // The target's own base and workflow links are set beforehand to show that copyValues
        // keeps them rather than taking the source's empty ones.
        target->setBasePreset(link);
        target->setWorkflowPreset(link);
        target->copyValues(source);
        QCOMPARE(target->name(), QStringLiteral("A"));
        QCOMPARE(target->m_uid, 12);
        QCOMPARE(target->m_mapto, 5);
        QVERIFY(target->m_current && target->m_readonly && target->m_readonly4 && target->m_readonly5);
        // pristine is the one flag read into the source that copyValues does not copy;
        // userModified, sub-category, icons and parameters all come across.
        QVERIFY(!target->m_pristine);
        QVERIFY(target->m_userModified);
        QCOMPARE(target->subCategory(), 3);
        QCOMPARE(target->m_icons, source->m_icons);
        QCOMPARE(target->params(2)->strength, 42);
        QVERIFY(target->paramsStack()->gradFiltersEnabled());
        QCOMPARE(target->basePreset(), link);
        QCOMPARE(target->workflowPreset(), link);
        // Equality holds even though pristine differs, in line with presetEquality, where pristine
        // is ignored.
        QVERIFY(*target == *source);

        // A null source changes nothing.
        target->copyValues(SharedPreset());
        target->copyParams(SharedPreset());
        QCOMPARE(target->m_uid, 12);
        Preset empty;
        // copyParams from null also leaves an unbuilt stack unbuilt, so the call does not create
        // the stack as a side effect.
        empty.copyParams(SharedPreset());
        QVERIFY(!empty.areParamsInitialized());
    }

    void revertKeepsGroup()
    {
        PresetGroup mine;
        PresetGroup theirs;
        SharedPreset state(new Preset);
        state->m_uid = 9;
        state->m_group = &theirs;
        state->params(0)->strength = 33;
        Preset p;
        p.m_group = &mine;
        QSignalSpy spy(&p, &Preset::changed);
        // With no revert state, revert does nothing and emits no change.
        p.revert();
        QCOMPARE(spy.count(), 0);
        QVERIFY(!p.isRevertable());
        // setRevertState stores the state that later reverts copy from.
        p.setRevertState(state);
        QVERIFY(p.isRevertable());
        p.m_uid = 1;
        // A revert copies the state's values and parameters and emits changed once, but keeps this
        // preset's own group rather than the state's.
        p.revert();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(p.m_uid, 9);
        QCOMPARE(p.params(0)->strength, 33);
        QCOMPARE(p.m_group.data(), &mine);
        // The revert state is kept after use, so a second revert copies and emits again.
        p.revert();
        QCOMPARE(spy.count(), 2);
    }

    void readProfileValues_data()
    {
        QTest::addColumn<QString>("children");
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("readonly");
        QTest::addColumn<bool>("current");
        QTest::addColumn<bool>("tooNew");
        // A profile without BVVersion reads as version 6.
        QTest::newRow("no version") << "<readonly>false</readonly>" << 6 << false << false << false;
        // Version 5 profiles come out read-only whatever their readonly element says.
        QTest::newRow("version 5 forced read-only")
            << "<BVVersion>5</BVVersion><readonly>false</readonly>" << 5 << true << false << false;
        // Flags must read exactly "true": both TRUE and 1 give false.
        QTest::newRow("flags exact") << "<readonly>TRUE</readonly><current>1</current>" << 6 << false << false
                                     << false;
        QTest::newRow("flag true") << "<readonly>true</readonly><current>true</current>" << 6 << true << true
                                   << false;
        // A version that is not a number reads as 0, and the preset comes out read-only although
        // no readonly element is given.
        QTest::newRow("junk version") << "<BVVersion>six</BVVersion>" << 0 << true << false << false;
        // A version above 6 marks the preset too new and logs a warning, but its values are still
        // read.
        QTest::newRow("too new") << "<BVVersion>7</BVVersion><current>true</current>" << 7 << false << true
                                 << true;
        // Element names are case-sensitive, so these elements are ignored and the defaults remain.
        QTest::newRow("case-sensitive names")
            << "<Current>true</Current><bvversion>3</bvversion>" << 6 << false << false << false;
    }
    void readProfileValues()
    {
        QFETCH(QString, children);
        QFETCH(int, version);
        QFETCH(bool, readonly);
        QFETCH(bool, current);
        QFETCH(bool, tooNew);
        // The error starts at a value other than NoError, so the check proves that readProfile
        // wrote the reader's error back.
        QXmlStreamReader::Error error = QXmlStreamReader::CustomError;
        // ignoreMessage both silences the warning and requires it; a missing warning fails the
        // row.
        if (tooNew)
            QTest::ignoreMessage(QtWarningMsg, "Skipping Too New Preset");
        const SharedPreset p = readProfile(profile(children), &error);
        QCOMPARE(error, QXmlStreamReader::NoError);
        QCOMPARE(p->m_bvVersion, version);
        QCOMPARE(p->m_readonly, readonly);
        QCOMPARE(p->m_current, current);
        QCOMPARE(p->isTooNew(), tooNew);
    }

    // A too-new preset is read whole and leaves the reader usable for the rest of the file.
    void tooNewReadsOn()
    {
        QXmlStreamReader reader(QStringLiteral("<file><profile><BVVersion>9</BVVersion><uid>1</uid></profile>"
                                               "<profile><uid>2</uid></profile></file>"));
        // Two steps move the reader into the file element and then onto the first profile, the
        // position fromXml expects.
        reader.readNextStartElement();
        reader.readNextStartElement();
        QTest::ignoreMessage(QtWarningMsg, "Skipping Too New Preset");
        const SharedPreset first = Preset::fromXml(reader, true, false, 0.0f);
        QVERIFY(first->isTooNew());
        QCOMPARE(first->m_uid, 1);
        // fromXml leaves the reader at the end of the first profile, so the next start element is
        // the second profile.
        QVERIFY(reader.readNextStartElement());
        const SharedPreset second = Preset::fromXml(reader, true, false, 0.0f);
        QCOMPARE(second->m_uid, 2);
        QVERIFY(!second->isTooNew());
        QVERIFY(!reader.hasError());
    }

    void readListsAndErrors()
    {
        QXmlStreamReader::Error error;
        // Names without a lang attribute and unknown children are skipped, and a later duplicate
        // language replaces the earlier one. The unknown top-level element is skipped with
        // everything inside it, so its nested uid does not override 4.
        const SharedPreset p =
            readProfile(profile(QStringLiteral(
                            "<names><name>nolang</name><name lang=\"de\">A</name><other/>"
                            "<name lang=\"de\">B</name></names><uid>4</uid><mapto>x</mapto>"
                            "<icons><icon format=\"svg\">PHN2Zy8+</icon><icon>eA==</icon>"
                            "<icon format=\"builtIn\">L3Av</icon></icons><unknown><uid>5</uid></unknown>")),
                        &error);
        QCOMPARE(error, QXmlStreamReader::NoError);
        QCOMPARE(p->name(QStringLiteral("de")), QStringLiteral("B"));
        QCOMPARE(p->m_uid, 4);
        // A non-numeric mapto reads as 0, not as the -1 default.
        QCOMPARE(p->m_mapto, 0);
        // Of three icons, the one without a format attribute is dropped; the other two are decoded
        // into their bytes.
        QCOMPARE(p->m_icons.size(), 2);
        QCOMPARE(p->representationFor(QStringLiteral("svg")).data, QByteArray("<svg/>"));
        QCOMPARE(p->representationFor(QStringLiteral("builtIn")).data, QByteArray("/p/"));
        // Format lookup is case-sensitive; a miss returns a representation with a null format.
        QVERIFY(p->representationFor(QStringLiteral("SVG")).format.isNull());

        // Icons are skipped when not wanted.
        QXmlStreamReader reader(
            profile(QStringLiteral("<icons><icon format=\"svg\">PHN2Zy8+</icon></icons>")));
        reader.readNextStartElement();
        // With the third argument set, icons are not read at all.
        QVERIFY(Preset::fromXml(reader, true, true, 0.0f)->m_icons.isEmpty());

        // A child inside a value element stops the reading with an error; what was read stays.
        const SharedPreset broken =
            readProfile(profile(QStringLiteral("<uid>3</uid><current><b/>true</current>"
                                               "<mapto>8</mapto>")),
                        &error);
        // The error stops the read: the uid read before it stays, while mapto, which comes after
        // it, keeps its -1 default.
        QCOMPARE(error, QXmlStreamReader::UnexpectedElementError);
        QCOMPARE(broken->m_uid, 3);
        QCOMPARE(broken->m_mapto, -1);
    }

    void readOnlyRows_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("clearReadOnly");
        QTest::addColumn<bool>("readonly5");
        QTest::addColumn<QStringList>("readonly");
        QTest::addColumn<QStringList>("readonly4");
        QTest::addColumn<QStringList>("readonly5Rows");
        QTest::addColumn<int>("writtenVersion");
        const QStringList none;
        const QStringList t{"true"}, f{"false"};
        // Version 6 writes no readonly elements at all.
        QTest::newRow("6") << 6 << false << true << none << none << none << 6;
        // Version 5 writes all three flags; clearReadOnly turns off only readonly5, while readonly
        // and readonly4 stay true.
        QTest::newRow("5 clear") << 5 << true << true << t << t << f << 5;
        QTest::newRow("5 kept") << 5 << false << true << t << t << t << 5;
        // Version 4 writes readonly and readonly4 but no readonly5.
        QTest::newRow("4") << 4 << false << true << t << t << none << 4;
        // Version 3 writes only readonly, and it is false both when readonly5 is off and when
        // clearReadOnly is set, even though readonly itself is on.
        QTest::newRow("3 from readonly5") << 3 << false << false << f << none << none << 3;
        QTest::newRow("3 clear") << 3 << true << true << f << none << none << 3;
        // Versions outside 2 to 6, here 1, 7 and 0, are written as version 6 with no readonly
        // elements.
        QTest::newRow("1 as current") << 1 << false << true << none << none << none << 6;
        QTest::newRow("7 as current") << 7 << false << true << none << none << none << 6;
        QTest::newRow("0 as current") << 0 << false << true << none << none << none << 6;
    }
    void readOnlyRows()
    {
        QFETCH(int, version);
        QFETCH(bool, clearReadOnly);
        QFETCH(bool, readonly5);
        QFETCH(QStringList, readonly);
        QFETCH(QStringList, readonly4);
        QFETCH(QStringList, readonly5Rows);
        QFETCH(int, writtenVersion);
        Preset p;
        p.m_bvVersion = version;
        p.m_readonly = true;
        p.m_readonly4 = true;
        p.m_readonly5 = readonly5;
        const QString xml = written(p, clearReadOnly);
        QCOMPARE(texts(xml, "readonly"), readonly);
        QCOMPARE(texts(xml, "readonly4"), readonly4);
        QCOMPARE(texts(xml, "readonly5"), readonly5Rows);
        QCOMPARE(texts(xml, "BVVersion"), QStringList{QString::number(writtenVersion)});
        // Every write includes exactly one icons element, even when the preset has no icons.
        QCOMPARE(texts(xml, "icons").size(), 1);
    }

    void version2Profile_data()
    {
        QTest::addColumn<int>("redEye");
        QTest::addColumn<bool>("eyes");
        QTest::addColumn<QString>("expected");
        // Version 2 writes a single redeye of 1 only when red-eye is nonzero and the eyes group is
        // on; otherwise it writes 0.
        QTest::newRow("off, eyes on") << 0 << true << "0";
        QTest::newRow("on, eyes on") << 2 << true << "1";
        QTest::newRow("on, eyes off") << 1 << false << "0";
    }
    void version2Profile()
    {
        QFETCH(int, redEye);
        QFETCH(bool, eyes);
        QFETCH(QString, expected);
        Preset p;
        p.m_bvVersion = 2;
        p.m_readonly = true;
        // Version 2 writes one trimmed name element in place of the names list, taken here from
        // the user entry.
        p.setName(QStringLiteral(" Old "), QStringLiteral("user"));
        p.params(0)->redEyeOn = redEye;
        p.params(0)->bGroupEyes = eyes;
        // clearReadOnly writes readonly as false; the write without it, checked last, keeps true.
        const QString xml = written(p, true);
        QCOMPARE(texts(xml, "redeye"), QStringList{expected});
        QCOMPARE(texts(xml, "name"), QStringList{"Old"});
        QCOMPARE(texts(xml, "readonly"), QStringList{"false"});
        QCOMPARE(texts(xml, "BVVersion"), QStringList{"2"});
        QVERIFY(texts(xml, "names").isEmpty());
        QCOMPARE(texts(written(p, false), "readonly"), QStringList{"true"});
    }

    // What a write and a read keep, and what they leave behind.
    void profileRoundTrip()
    {
        Preset p;
        p.setName(QStringLiteral("Warm"), QStringLiteral("en"));
        // Both names are written, with the markup in the user name escaped; after reading back,
        // the en lookup returns the user name because a user entry beats every language.
        p.setName(QStringLiteral("Warm <&>"), QStringLiteral("user"));
        p.m_uid = -7;
        // mapto does not survive the round trip and reads back as -1.
        p.m_mapto = 3;
        p.m_pristine = true;
        p.m_current = true;
        p.params(0)->redEyeOn = 5;
        // The icon bytes include a zero byte and 0xff, so the test shows that binary data is
        // encoded into the icon text and restored unchanged.
        p.m_icons.append(IconRepresentation{QStringLiteral("svg"), QByteArray("\x00\xff<svg/>", 8)});
        p.m_icons.append(IconRepresentation{QStringLiteral("builtIn"), QByteArray("/a/b.svg")});
        const QString xml = written(p, false);
        QVERIFY(xml.contains(QStringLiteral("<icon format=\"svg\">AP88c3ZnLz4=</icon>")));
        const SharedPreset back = readProfile(xml);
        QCOMPARE(back->name(QStringLiteral("en")), QStringLiteral("Warm <&>"));
        QCOMPARE(back->m_uid, -7);
        QCOMPARE(back->m_mapto, -1);
        QVERIFY(back->m_pristine && back->m_current);
        QCOMPARE(back->params(0)->redEyeOn, 5);
        QCOMPARE(back->m_icons, p.m_icons);
        // The presets compare equal even though mapto differs, because equality ignores mapto.
        QVERIFY(*back == p);
    }

    void lazyProfile()
    {
        // A lazy read skips parameter elements: the stack stays unbuilt and the redeye value is
        // lost, while uid is still read.
        const SharedPreset p =
            readProfile(profile(QStringLiteral("<redeye>4</redeye><uid>2</uid>")), nullptr, true);
        QVERIFY(!p->areParamsInitialized());
        QCOMPARE(p->m_uid, 2);
        // params() builds the defaults on access, so the value matches a fresh preset's.
        QCOMPARE(p->params(0)->redEyeOn, Preset().params(0)->redEyeOn);
    }

    void presetEquality()
    {
        Preset a;
        Preset b;
        b.m_mapto = 4;
        b.m_readonly5 = true;
        b.m_userModified = true;
        b.m_pristine = true;
        // Equality ignores mapto, readonly5, userModified and pristine, but compares readonly and
        // the parameters.
        QVERIFY(a == b);
        b.m_readonly = true;
        QVERIFY(a != b);
        b.m_readonly = false;
        b.params(0)->tintScale += 0.5f;
        QVERIFY(a != b);
    }

    void pointerEquality_data()
    {
        QTest::addColumn<int>("aWorkflow");
        QTest::addColumn<int>("aDevelop");
        QTest::addColumn<int>("bWorkflow");
        QTest::addColumn<int>("bDevelop");
        QTest::addColumn<bool>("userModified");
        QTest::addColumn<bool>("expected");
        // Link numbers: 0 none, 1 and 2 two distinct presets.
        QTest::newRow("no links, distinct objects") << 0 << 0 << 0 << 0 << false << false;
        // With the same workflow, different develop links still count as equal unless b is user
        // modified.
        QTest::newRow("same workflow, different develop") << 1 << 1 << 1 << 2 << false << true;
        QTest::newRow("different develop, user modified") << 1 << 1 << 1 << 2 << true << false;
        // Matching workflow and develop links stay equal even when b is modified.
        QTest::newRow("same workflow and develop, modified") << 1 << 1 << 1 << 1 << true << true;
        QTest::newRow("different workflow") << 1 << 1 << 2 << 1 << false << false;
        // A develop link that is missing on one side makes the pair unequal.
        QTest::newRow("one develop missing") << 1 << 1 << 1 << 0 << false << false;
        // Without workflow links, develop links are not compared.
        QTest::newRow("no workflows, develops differ") << 0 << 1 << 0 << 2 << false << true;
    }
    void pointerEquality()
    {
        QFETCH(int, aWorkflow);
        QFETCH(int, aDevelop);
        QFETCH(int, bWorkflow);
        QFETCH(int, bDevelop);
        QFETCH(bool, userModified);
        QFETCH(bool, expected);
        // Index 0 is a null pointer, so a row can leave a link unset.
        const SharedPreset links[3] = {SharedPreset(), SharedPreset(new Preset), SharedPreset(new Preset)};
        SharedPreset a(new Preset);
        SharedPreset b(new Preset);
        a->setWorkflowPreset(links[aWorkflow]);
        a->setDevelopPreset(links[aDevelop]);
        b->setWorkflowPreset(links[bWorkflow]);
        b->setDevelopPreset(links[bDevelop]);
        b->m_userModified = userModified;
        QCOMPARE(arePresetPointersEqual(a, b), expected);
        // Fixed checks for every row: a pointer equals itself, two nulls are equal, and a preset
        // is unequal to null.
        QVERIFY(arePresetPointersEqual(a, a));
        QVERIFY(arePresetPointersEqual(SharedPreset(), SharedPreset()));
        QVERIFY(!arePresetPointersEqual(a, SharedPreset()));
    }
};

VOR_TEST_MAIN(TestPreset)
#include "tst_preset.moc"
