/*
 * Checks a preset group's behaviour: names with locale fallback, lookup by name, index and label,
 * category and sub-category handling, the signals of each mutator, forwarding of preset changes,
 * XML reading and writing with read-only flags, and cloning. The helpers write a group to a
 * string, read one back from a string, and reduce a preset list to its uids in order so that
 * results compare compactly. init runs before every test and sets the standard edition (empty
 * product id) with sub-category presets hidden. Any test that needs another edition sets it
 * itself.
 */
#include "vortest.h"

#include <QSignalSpy>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "environment/environment.h"
#include "presets/preset.h"
#include "presets/presetgroup.h"

#include "presetfixtures.h"

using namespace presetfix;

// Lets QSignalSpy record presetChanged, whose argument has this pointer type; the spy on the
// second group in forwarding needs it.
Q_DECLARE_METATYPE(QSharedPointer<Preset>)

namespace {

// clearReadOnly goes straight to toXml; readOnlyMarks shows that it forces readonly5 to false even
// for a group saved as read-only.
QString groupXml(const PresetGroup &g, bool clearReadOnly = false)
{
    QString out;
    QXmlStreamWriter w(&out);
    g.toXml(w, clearReadOnly);
    return out;
}

// The reader is moved onto the group element first, because fromXml starts at the group's own
// element. The caller owns the returned group, so the tests hold it in a QScopedPointer.
PresetGroup *readGroup(const QString &xml, bool builtIn = false)
{
    QXmlStreamReader r(xml);
    r.readNextStartElement();
    return PresetGroup::fromXml(r, false, builtIn, true);
}

// Keeps list order, so comparisons of this result also check the order of the presets.
QList<int> uids(const QList<QSharedPointer<Preset>> &list)
{
    QList<int> out;
    for (const auto &p : list)
        out << p->m_uid;
    return out;
}

} // namespace

class TestPresetGroup : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Environment state is shared across tests, so each test starts from a reset.
        vortest::resetEnvironment();
        Environment::setProductId("");
        // With this switch on, index lookups count only root presets; the categories test relies
        // on it.
        Environment::m_hideSubcategoryPresets = true;
    }

    void names()
    {
        // A group built with a null name has no names at all, and name() then returns an empty
        // string rather than a null one.
        PresetGroup empty{QString()};
        QVERIFY(empty.names().isEmpty());
        QCOMPARE(empty.name(), QString(""));
        PresetGroup g;
        g.setName("A", "de");
        g.setName("B", "fr");
        // There is no "es" or "user" entry yet, so name() falls back and returns "A", the "de"
        // entry.
        Environment::setLocale(QStringLiteral("es"));
        QCOMPARE(g.name(), QString("A"));
        // An empty string is stored as the "es" name rather than skipped, so it now wins over the
        // fallback.
        g.setName("", "es");
        QCOMPARE(g.name(), QString(""));
        g.setName("U", "user");
        // The "user" entry takes precedence over the "es" entry even when "es" is asked for
        // explicitly.
        QCOMPARE(g.name("es"), QString("U"));
        g.setDevelopGroup(true);
        QCOMPARE(g.displayName(), QString(""));
        // matchesName checks names in every language ("B" is only the "fr" name) and is
        // case-sensitive.
        QVERIFY(g.matchesName("B"));
        QVERIFY(!g.matchesName("b"));
    }

    void lookups()
    {
        PresetGroup g("G");
        g.appendPreset(makePreset("Velmo Classic", 1, 0.1f));
        auto de = makePreset("Warm", 2, 0.2f);
        de->setName("Warm DE", "de");
        g.appendPreset(de);
        QCOMPARE(g.preset("Sagevo", "en")->m_uid, 1);
        // Names are matched whole: the prefix "Velmo" finds nothing.
        QVERIFY(!g.preset("Velmo", "en"));
        QCOMPARE(g.preset("Warm DE", "en")->m_uid, 2); // any language as the last step
        // An index equal to size() is past the end and yields null rather than an assert.
        QVERIFY(!g.preset(g.presets().size()));
        // m_labelsToUid maps a label to a preset uid; presetByGuid resolves through it, and an
        // unmapped label such as 9 gives null.
        g.m_labelsToUid[3] = 2;
        QCOMPARE(g.presetByGuid(3)->m_uid, 2);
        QVERIFY(!g.presetByGuid(9));
    }

    void categories()
    {
        PresetGroup g("Cat");
        // With 1000 as the step, 1005 and 2005 are sub-categories 1 and 2 of root 5. For example,
        // 2005 gives subCategory() 2, and its root preset is 5.
        for (int uid : {5, 1005, 2005, 6, 1000})
            g.appendPreset(makePreset(QString::number(uid), uid, 0));
        g.setCategoryGroup(true);
        // Only root presets are visible: 1005 and 2005 are sub-categories, and 1000 is not shown
        // either.
        QCOMPARE(uids(g.visiblePresets()), (QList<int>{5, 6}));
        QCOMPARE(g.presets().at(2)->subCategory(), 2);
        auto five = g.presets().at(0);
        QCOMPARE(g.presetSubcategories(five), (QList<int>{1, 2}));
        QCOMPARE(g.subCategoryPreset(five, 2)->m_uid, 2005);
        QCOMPARE(g.rootCategoryPreset(g.presets().at(2))->m_uid, 5);
        auto zero = makePreset("0", 0, 0);
        g.appendPreset(zero);
        QVERIFY(!g.presetSubcategories(zero).contains(1)); // uid 1000 is not a sub-category
        // With the hide switch on, indices run over the root presets only.
        QCOMPARE(g.preset(1)->m_uid, 6);
        // Index 3 is past the end of the root presets, even after preset 0 was appended.
        QVERIFY(!g.preset(3));
        // presets().at(3) is uid 6; its index among the roots is 1 (5 comes first).
        QCOMPARE(g.indexOf(g.presets().at(3)), 1);
    }

    void indexOfPrefersTheObject()
    {
        // indexOf looks for the same object first and falls back to value equality only when there
        // is none.
        PresetGroup g("G");
        auto a = makePreset("Same", 1, 0.5f);
        auto b = makePreset("Same", 1, 0.5f);
        g.appendPreset(a);
        g.appendPreset(b);
        QCOMPARE(g.indexOf(b), 1);
        // A new preset that equals both a and b is matched by value to the first one, index 0; a
        // different name gives -1.
        QCOMPARE(g.indexOf(makePreset("Same", 1, 0.5f)), 0);
        QCOMPARE(g.indexOf(makePreset("Other", 1, 0.5f)), -1);
    }

    void mutatorSignals_data()
    {
        // Each row gives the operation, the signals it must emit in order, and the uid order
        // afterwards. Insert positions past the end append, and a negative position below -1
        // inserts at the front. An empty append still emits presetsAdded. removePresetAt out of
        // range, removing a preset the group does not hold, take and set emit none of these
        // signals.
        QTest::addColumn<QString>("op");
        QTest::addColumn<QStringList>("signalNames");
        QTest::addColumn<QList<int>>("after");
        QTest::newRow("insert 99") << "insert 99" << QStringList{"presetAdded"} << QList<int>{1, 2, 3, 9};
        QTest::newRow("insert -5") << "insert -5" << QStringList{"presetAdded"} << QList<int>{9, 1, 2, 3};
        QTest::newRow("insert -1") << "insert -1" << QStringList{"presetAdded"} << QList<int>{1, 2, 3, 9};
        QTest::newRow("append list") << "appendPresets" << QStringList{"presetsAdded"}
                                     << QList<int>{1, 2, 3, 9};
        QTest::newRow("append none") << "appendNone" << QStringList{"presetsAdded"} << QList<int>{1, 2, 3};
        QTest::newRow("remove at 1") << "removeAt 1" << QStringList{"presetAboutToBeRemoved", "presetRemoved"}
                                     << QList<int>{1, 3};
        QTest::newRow("remove at 7") << "removeAt 7" << QStringList{} << QList<int>{1, 2, 3};
        QTest::newRow("remove at -1") << "removeAt -1" << QStringList{} << QList<int>{1, 2, 3};
        QTest::newRow("remove foreign") << "removeForeign" << QStringList{} << QList<int>{1, 2, 3};
        QTest::newRow("take") << "take" << QStringList{} << QList<int>{1, 3};
        QTest::newRow("set presets") << "set" << QStringList{} << QList<int>{9};
    }
    void mutatorSignals()
    {
        QFETCH(QString, op);
        QFETCH(QStringList, signalNames);
        // The three presets are appended before the connections are made, so only the operation
        // under test is recorded.
        PresetGroup g("G");
        g.appendPreset(makePreset("a", 1, 0));
        g.appendPreset(makePreset("b", 2, 0));
        g.appendPreset(makePreset("c", 3, 0));
        QStringList seen;
        connect(&g, &PresetGroup::presetsAdded, this, [&] { seen << "presetsAdded"; });
        connect(&g, &PresetGroup::presetAdded, this, [&] { seen << "presetAdded"; });
        connect(&g, &PresetGroup::presetAboutToBeRemoved, this, [&] { seen << "presetAboutToBeRemoved"; });
        connect(&g, &PresetGroup::presetRemoved, this, [&] { seen << "presetRemoved"; });
        auto nine = makePreset("n", 9, 0);
        if (op.startsWith("insert"))
            g.insertPreset(nine, op.section(' ', 1).toInt());
        else if (op == "appendPresets")
            g.appendPresets({nine});
        else if (op == "appendNone")
            g.appendPresets({});
        else if (op.startsWith("removeAt"))
            g.removePresetAt(op.section(' ', 1).toInt());
        else if (op == "removeForeign")
            g.removePreset(nine);
        else if (op == "take")
            g.takePreset(g.presets().at(1));
        else if (op == "set")
            g.setPresets({nine});
        // Comparing the whole list also checks the order: presetAboutToBeRemoved comes before
        // presetRemoved.
        QCOMPARE(seen, signalNames);
        QTEST(uids(g.presets()), "after");
        // Any preset that ends up listed must point back to this group through m_group.
        QVERIFY(g.presets().contains(nine) ? nine->m_group == &g : true);
    }

    // A group reports a change of a preset once while it lists the preset (once also when it lists
    // it twice) and never after the preset left it, by any of the ways out. A listener is thus
    // never told twice of one change, nor of a change to a preset the group does not hold (a
    // preset moved to another group is reported by that group alone).
    void forwarding()
    {
        // Allocated on the heap so that the final step can delete it while presets that were in it
        // still exist.
        auto *g = new PresetGroup("G");
        PresetGroup other("H");
        QList<bool> listedWhenTold; // per presetChanged of g: whether g listed the preset then
        connect(g, &PresetGroup::presetChanged, g,
                [&](QSharedPointer<Preset> p) { listedWhenTold << g->presets().contains(p); });
        QSignalSpy otherChanged(&other, &PresetGroup::presetChanged);
        auto a = makePreset("a", 1, 0);
        auto b = makePreset("b", 2, 0);
        auto d = makePreset("d", 4, 0);
        g->appendPreset(a);
        // a is listed twice, yet one change of a must give a single presetChanged.
        g->appendPreset(a);
        g->appendPreset(b);
        g->appendPresets({d});
        emit a->changed();
        QCOMPARE(listedWhenTold, QList<bool>{true});
        // Removing index 0 drops one of the two copies of a; the other copy keeps forwarding,
        // still only once.
        g->removePresetAt(0);
        emit a->changed();
        QCOMPARE(listedWhenTold, (QList<bool>{true, true})); // still listed once
        // This removes the remaining copy. After the move to other, only other reports a, which
        // other's spy count of 1 confirms.
        g->removePreset(a);
        other.appendPreset(a);
        emit a->changed();
        QCOMPARE(listedWhenTold.size(), 2);
        QCOMPARE(otherChanged.count(), 1);
        // setPresets drops a and d; the change of d that follows must reach no listener of g.
        g->setPresets({b});
        emit d->changed();
        // takePreset clears the preset's group pointer as well as removing it from the list.
        g->takePreset(b);
        QVERIFY(!b->m_group);
        emit b->changed();
        QCOMPARE(listedWhenTold.size(), 2);
        QPointer<Preset> watch(a.data());
        auto c = makePreset("c", 3, 0);
        g->appendPreset(c);
        QPointer<Preset> watchC(c.data());
        // After this reset, only the group's list keeps c alive; the QPointer shows whether c was
        // destroyed.
        c.reset();
        QVERIFY(watchC); // the group holds it through its list
        g->setPresets({});
        QVERIFY(!watchC); // the forwarding keeps nothing alive
        delete g;
        QVERIFY(!a->m_group);
    }

    void removeLastSetsSceneUid()
    {
        PresetGroup g("G");
        auto p = makePreset("a", 42, 0);
        g.appendPreset(p);
        g.removePreset(p);
        // Removing a group's only preset leaves the group's scene uid at that preset's uid, 42.
        QCOMPARE(g.getSceneUID(), 42);
    }

    void readOnlyByEdition_data()
    {
        // Columns are the edition, the TYPE text, the readonly5 text, the builtIn flag passed to
        // fromXml, and the expected result. In every row here the result follows the type or the
        // builtIn flag, never readonly5. A userDefined group with readonly5 true stays writable,
        // and a standard file with TRUE is read-only only when builtIn.
        QTest::addColumn<bool>("vorelle");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("readonly5");
        QTest::addColumn<bool>("builtIn");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("Vorelle add-on") << true << "AddOn"
                                        << "false" << false << true;
        QTest::newRow("Vorelle user") << true << "userDefined"
                                      << "true" << false << false;
        QTest::newRow("Vorelle built-in") << true << "builtIn"
                                          << "false" << true << true;
        QTest::newRow("standard user file") << false << "AddOn"
                                            << "TRUE" << false << false;
        QTest::newRow("standard built-in file") << false << "x"
                                                << "TRUE" << true << true;
    }
    void readOnlyByEdition()
    {
        QFETCH(bool, vorelle);
        QFETCH(QString, type);
        QFETCH(QString, readonly5);
        QFETCH(bool, builtIn);
        // The non-empty product id selects the other edition; an empty id is the standard one.
        Environment::setProductId(vorelle ? "Vorelle Photo 2" : "");
        QScopedPointer<PresetGroup> g(readGroup(
            "<group><readonly5>" + readonly5 + "</readonly5><TYPE>" + type + "</TYPE></group>", builtIn));
        QTEST(g->isReadOnly(), "readOnly");
    }

    void xmlRoundTrip_data()
    {
        QTest::addColumn<bool>("vorelle");
        QTest::newRow("standard") << false;
        QTest::newRow("Vorelle") << true;
    }
    void xmlRoundTrip()
    {
        QFETCH(bool, vorelle);
        Environment::setProductId(vorelle ? "Vorelle Photo 2" : "");
        PresetGroup g;
        g.setName("Mine", "user");
        g.setName("Meine", "de");
        g.setUuid("20211221");
        g.setSceneUID(7);
        g.setDevelopGroup(true);
        // This type is written and read back only in the non-standard edition; the standard
        // edition reads the group back as UserDefined.
        g.setType(SignatureEdition);
        g.appendPreset(makePreset("a", 1, 0.25f));
        g.appendPreset(makePreset("b", 2, 0.75f));
        // A preset with a negative uid must survive the round trip, but it gets no label stub (see
        // the count further down).
        g.appendPreset(makePreset("negative", -2, 0.5f));
        g.m_labelsToUid[30] = 2;
        g.m_labelsToUid[31] = -4; // a negative target is no label to write
        const QString xml = groupXml(g);
        // The default uid is -1 and is not written, which is why back->defaultUid() is also -1.
        QVERIFY(!xml.contains("default_uid"));
        // The develop element is written only in the non-standard edition, so isDevelopGroup comes
        // back true only there.
        QCOMPARE(xml.contains("<develop>"), vorelle);
        QScopedPointer<PresetGroup> back(readGroup(xml));
        QCOMPARE(back->names(), g.names());
        QCOMPARE(back->isReadOnly(), g.isReadOnly());
        // Written again it is the same text (values in percent come back as written), with one
        // label stub more for each preset read: reading labels every preset with its own uid.
        QString withStubs = xml;
        // Stubs for uids 1 and 2 appear just before the profile of label 30, in uid order, while
        // -2 gets none.
        withStubs.replace("<profile><uid>30</uid>", "<profile><uid>1</uid><mapto>1</mapto></profile>"
                                                    "<profile><uid>2</uid><mapto>2</mapto></profile>"
                                                    "<profile><uid>30</uid>");
        QCOMPARE(groupXml(*back), withStubs);
        QCOMPARE(back->uuid(), QString("20211221"));
        QCOMPARE(back->defaultUid(), -1);
        QCOMPARE(back->getSceneUID(), 7);
        QCOMPARE(back->isDevelopGroup(), vorelle);
        QCOMPARE(back->type(), vorelle ? SignatureEdition : UserDefined);
        // Contrast is written as a percentage and read back, and 0.75 must come back exactly.
        QCOMPARE(back->presets().at(1)->params(0)->contrast, 0.75f);
        QCOMPARE(back->presetByGuid(30)->m_uid, 2);
        // Label stubs stay the same over further save and read cycles.
        QString again = groupXml(*back);
        // Two more write and read cycles must give identical text, so the stubs reach a fixed
        // point after the first read.
        for (int i = 0; i < 2; ++i) {
            QScopedPointer<PresetGroup> next(readGroup(again));
            QCOMPARE(next->presets().size(), 3);
            QCOMPARE(groupXml(*next), again);
            again = groupXml(*next);
        }
        // One stub per label: the label 30 and the presets' own uids 1 and 2 (not -2, whose
        // negative target would read back as a nameless preset).
        QCOMPARE(again.count("<mapto>"), 3);
        QVERIFY(again.contains("<profile><uid>1</uid><mapto>1</mapto></profile>"));
        QVERIFY(!again.contains("<mapto>-"));
    }

    void golden_data()
    {
        QTest::addColumn<bool>("vorelle");
        QTest::addColumn<QString>("xml");
        QTest::newRow("standard")
            << false
            << "<group uuid=\"77\"><default_uid>5</default_uid><scene_uid>9</scene_uid><names>"
               "<name lang=\"de\">Gruppe</name><name lang=\"user\">Group</name></names>"
               "<profile><uid>3</uid><mapto>5</mapto></profile><readonly>false</readonly>"
               "<readonly4>false</readonly4><readonly5>false</readonly5></group>";
        QTest::newRow("Vorelle")
            << true
            << "<group uuid=\"77\"><default_uid>5</default_uid><scene_uid>9</scene_uid>"
               "<develop>true</develop><type>AddOn</type><names><name lang=\"de\">Gruppe</name>"
               "<name lang=\"user\">Group</name></names><profile><uid>3</uid><mapto>5</mapto>"
               "</profile><readonly>true</readonly><readonly4>true</readonly4>"
               "<readonly5>true</readonly5></group>";
    }
    void golden()
    {
        // The golden text fixes the element order: default_uid, scene_uid, develop and type
        // (non-standard edition only), names, profile labels, then the three readonly flags.
        // Reading and writing back must reproduce it exactly.
        QFETCH(bool, vorelle);
        QFETCH(QString, xml);
        Environment::setProductId(vorelle ? "Vorelle Photo 2" : "");
        QScopedPointer<PresetGroup> g(readGroup(xml));
        QCOMPARE(g->defaultUid(), 5);
        QCOMPARE(g->getSceneUID(), 9);
        // The non-standard document says readonly true and the standard one says false, so the
        // flag read back follows the text in both editions.
        QCOMPARE(g->isReadOnly(), vorelle);
        QCOMPARE(groupXml(*g), xml);
    }

    void readOnlyMarks()
    {
        PresetGroup g("G");
        auto p = makePreset("a", 1, 0);
        // A read-only preset makes the group write readonly and readonly4 as true, even when
        // clearReadOnly is set.
        p->m_readonly = true;
        g.appendPreset(p);
        const QString xml = groupXml(g, true);
        QVERIFY(
            xml.contains("<readonly>true</readonly><readonly4>true</readonly4><readonly5>false</readonly5>"));
        // readonly5 follows the saved-as-read-only flag, unless clearReadOnly forces it to false.
        g.setSavedAsReadOnly(true);
        QVERIFY(groupXml(g, false).contains("<readonly5>true</readonly5>"));
        QVERIFY(groupXml(g, true).contains("<readonly5>false</readonly5>"));
    }

    void labels()
    {
        // A profile with only uid and mapto is read as label 3 pointing at 7, not as a preset;
        // only the profile with names becomes a preset. A default_uid that is not a number reads
        // as 0, not -1.
        QScopedPointer<PresetGroup> g(readGroup(
            "<group><profile><uid>3</uid><mapto>7</mapto></profile><profile><names><name lang=\"user\">s"
            "</name></names><uid>7</uid><BVVersion>6</BVVersion></profile><default_uid>x</default_uid></"
            "group>"));
        QCOMPARE(g->presets().size(), 1);
        QCOMPARE(g->presetByGuid(3)->m_uid, 7);
        QCOMPARE(g->defaultUid(), 0);
    }

    void tooNewPresetDropped()
    {
        // The profile with BVVersion 99 is dropped. The presets on either side are kept, and the
        // group is marked as read from an incomplete source.
        QScopedPointer<PresetGroup> g(
            readGroup("<group><profile><uid>1</uid><BVVersion>6</BVVersion></profile>"
                      "<profile><uid>2</uid><BVVersion>99</BVVersion></profile>"
                      "<profile><uid>3</uid><BVVersion>6</BVVersion></profile></group>"));
        QCOMPARE(uids(g->presets()), (QList<int>{1, 3}));
        QVERIFY(g->sourceIncomplete());
    }

    void cloneAndCompare()
    {
        PresetGroup g("G");
        g.appendPreset(makePreset("a", 1, 0.3f));
        g.m_labelsToUid[1] = 1;
        QScopedPointer<PresetGroup> c(g.clone());
        // The clone compares equal by value, but its presets are new objects whose group pointer
        // is the clone.
        QVERIFY(*c == g);
        QVERIFY(c->presets().first() != g.presets().first());
        QCOMPARE(c->presets().first()->m_group.data(), c.data());
        QVERIFY(c->matchesUUIDs(g));
        // Changing one parameter of a cloned preset breaks equality, so operator== compares preset
        // parameters too.
        c->presets().first()->params(0)->contrast = 0.9f;
        QVERIFY(!(*c == g));
    }
};

VOR_TEST_MAIN(TestPresetGroup)
#include "tst_presetgroup.moc"
