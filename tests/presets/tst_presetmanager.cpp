/*
 * Checks PresetManager: the flags set on groups it takes in, lookups across groups, the default
 * develop preset kept in QSettings, the category group and its side effects, the data saved to
 * recreate a preset, group ownership and signals, replacement of develop groups, uid generation,
 * and matching parameters with one read per file. group() builds a group of presets whose contrast
 * is uid/100, and fixture() builds a standard manager from such groups. init clears the
 * environment and QSettings before each test.
 */
#include "vortest.h"

#include <QSettings>
#include <QSignalSpy>

#include <climits>

#include "environment/environment.h"
#include "params/qbvxparams.h"
#include "presets/preset.h"
#include "presets/presetfile.h"
#include "presets/presetgroup.h"
#include "presets/presetmanager.h"
#include "presets/presetsource.h"

#include "presetfixtures.h"

using namespace presetfix;

// Lets QSignalSpy record signals that carry a PresetGroup pointer, such as presetsAdded.
Q_DECLARE_METATYPE(PresetGroup *)

namespace {

// The caller owns the returned group. Each preset's contrast is uid/100, so parameters alone
// identify a preset (the matching test relies on this).
PresetGroup *group(const QString &name, const QString &uuid, bool develop, QList<int> uids,
                   int defaultUid = -1)
{
    auto *g = new PresetGroup(name);
    g->setUuid(uuid);
    g->setDevelopGroup(develop);
    for (int uid : uids)
        g->appendPreset(makePreset(name + "-" + QString::number(uid), uid, uid / 100.0f));
    if (defaultUid != -1) {
        // The default uid has no setter: it comes from the group element.
        QString xml;
        QXmlStreamWriter w(&xml);
        g->toXml(w, false);
        // Inserts the default_uid element into the written text so that reading it back sets the
        // default uid.
        xml.replace("<names>", QString("<default_uid>%1</default_uid><names>").arg(defaultUid));
        QXmlStreamReader r(xml);
        r.readNextStartElement();
        PresetGroup *read = PresetGroup::fromXml(r, false, false, false);
        // The standard edition does not write the develop element (see the golden test), so the
        // flag is set again on the copy that was read.
        read->setDevelopGroup(develop);
        delete g;
        return read;
    }
    return g;
}

} // namespace

class TestPresetManager : public QObject
{
    Q_OBJECT

    // Two workflow groups (models 100 and 200), develop groups of model 100 and a user group.
    PresetManager *fixture()
    {
        auto *m = new PresetManager;
        // Workflow (model 100) has default uid 2; Dev B has default uid 0; Dev C is empty; User
        // has no uuid.
        m->setPresetGroups({group("Workflow", "100", false, {1, 2, 3}, 2),
                            group("Other model", "200", false, {1}), group("Dev A", "100", true, {2}),
                            group("Dev B", "100", true, {3}, 0), group("Dev C", "100", true, {}),
                            group("User", "", false, {7})});
        return m;
    }

private slots:
    void init()
    {
        vortest::resetEnvironment();
        Environment::setProductId("");
        QSettings().clear();
    }

    void flagsOnTakingIn()
    {
        QScopedPointer<PresetManager> m(fixture());
        PresetGroup *workflow = m->groupByUuid("100");
        // Taking the group in makes the non-develop group of model 100 a category group that
        // cannot be appended to, while the User group stays appendable.
        QVERIFY(workflow->isCategoryGroup());
        QVERIFY(!workflow->isAppendable());
        QVERIFY(m->group("User")->isAppendable());
        QVERIFY(!m->group("User")->isCategoryGroup());
        // Only Dev A and Dev B count: the empty Dev C is left out.
        QCOMPARE(m->developGroups("100").size(), 2);
    }

    void lookups()
    {
        QScopedPointer<PresetManager> m(fixture());
        QCOMPARE(m->presetInGroup("Dev A", "Dev A-2", 2)->m_uid, 2);
        QVERIFY(!m->presetInGroup("Dev A", "Dev A-2", 9)); // neither the scene nor the default uid
        // The first preset of the first group, Workflow's uid 1.
        QCOMPARE(m->theVeryFirstPreset()->m_uid, 1);
        QCOMPARE(m->categoryPreset(5)->m_uid, 1); // no category group: the product default
        // The default develop scene accepts every non-empty develop group of the model.
        QCOMPARE(names(m->developGroups("100", 2)), (QStringList{"Dev A", "Dev B"}));
        // Scene 3 leaves only Dev B, whose preset has uid 3.
        QCOMPARE(names(m->developGroups("100", 3)), (QStringList{"Dev B"}));
        QVERIFY(m->developGroups("300", 2).isEmpty());
    }

    static QStringList names(const QList<PresetGroup *> &groups)
    {
        QStringList out;
        // An empty language is passed on to name() for every group.
        for (PresetGroup *g : groups)
            out << g->name(QString());
        return out;
    }

    void defaultDevelopPreset_data()
    {
        // The stored value has the form GROUPNAME_<group>_PRESETNAME_<preset>. Values that name a
        // missing group or fail to parse give the same result as nothing stored. Scene 1 has no
        // develop preset, so a copy of the workflow preset 1 comes back. Scene -5 is paired with
        // uuid 300, which has no workflow group, so the result is null.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("scene");
        QTest::addColumn<QString>("expected");
        QTest::newRow("stored value") << "GROUPNAME_Dev A_PRESETNAME_Dev A-2" << 2 << "Dev A-2";
        QTest::newRow("unresolved falls back") << "GROUPNAME_Gone_PRESETNAME_x" << 2 << "Dev A-2";
        QTest::newRow("no match falls back") << "junk" << 2 << "Dev A-2";
        QTest::newRow("default uid 0 preferred") << "" << 3 << "Dev B-3";
        QTest::newRow("copy of the category preset") << "" << 1 << "Workflow-1 copy";
        QTest::newRow("no workflow group") << "" << -5 << "";
    }
    void defaultDevelopPreset()
    {
        QFETCH(QString, stored);
        QFETCH(int, scene);
        QFETCH(QString, expected);
        QScopedPointer<PresetManager> m(fixture());
        // The settings key is DefaultDevelopPreset_<uuid>_<scene>.
        if (!stored.isEmpty())
            QSettings().setValue(QString("DefaultDevelopPreset_100_%1").arg(scene), stored);
        const QString uuid = scene == -5 ? "300" : "100";
        SharedPreset p = m->defaultDevelopPreset(uuid, scene);
        if (expected.isEmpty()) {
            QVERIFY(!p);
            return;
        }
        QVERIFY(p);
        if (expected.endsWith(" copy")) {
            QCOMPARE(p->name(QString()), expected.chopped(5));
            // The copy keeps the workflow preset's name but is a different object.
            QVERIFY(p != m->groupByUuid("100")->presetByGuid(scene));
        } else {
            QCOMPARE(p->name(QString()), expected);
        }
    }

    void twoMarkersAndPercentNames()
    {
        QScopedPointer<PresetManager> m(fixture());
        // The group name itself contains the marker and a %2.
        auto *odd = group("G_PRESETNAME_%2", "100", true, {2});
        odd->presets().first()->setName("P%1", "user");
        m->insertGroup(odd, 3);
        m->setDefaultDevelopPreset("%2", 2, odd->presets().first());
        // The uuid "%2" is used literally in the key, and the stored value keeps %1 and %2
        // untouched.
        QCOMPARE(QSettings().value("DefaultDevelopPreset_%2_2").toString(),
                 QString("GROUPNAME_G_PRESETNAME_%2_PRESETNAME_P%1"));
        QSettings().setValue("DefaultDevelopPreset_100_2",
                             QString("GROUPNAME_G_PRESETNAME_%2_PRESETNAME_P%1"));
        // The value holds the marker twice. It resolves to group "G_PRESETNAME_%2" and preset
        // "P%1", so the split is at the last marker.
        QCOMPARE(m->defaultDevelopPreset("100", 2), odd->presets().first());
        // Nothing stored for a preset without a group.
        m->setDefaultDevelopPreset("100", 9, makePreset("loose", 1, 0));
        m->setDefaultDevelopPreset("100", 9, SharedPreset());
        QVERIFY(!QSettings().contains("DefaultDevelopPreset_100_9"));
        m->resetDefaultDevelopPreset("%2", 2);
        QVERIFY(!QSettings().contains("DefaultDevelopPreset_%2_2"));
    }

    void categoryGroup_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("skintone");
        // The BV version of the category group's first preset decides: 6 needs skin tone
        // detection, 5 does not.
        QTest::newRow("version 6") << 6 << true;
        QTest::newRow("version 5") << 5 << false;
    }
    void categoryGroup()
    {
        QFETCH(int, version);
        Environment::setProductId("Vorelle Photo 2");
        QScopedPointer<PresetManager> m(fixture());
        PresetGroup *workflow = m->groupByUuid("100");
        workflow->presets().first()->m_bvVersion = version;
        QSignalSpy load(m.data(), &PresetManager::loadDevelopPresets);
        QSignalSpy changed(m.data(), &PresetManager::categoryPresetGroupChanged);
        m->setCategoryPresetGroup(workflow);
        // Setting the same group twice reloads develop presets only once but reports
        // categoryPresetGroupChanged both times.
        m->setCategoryPresetGroup(workflow);
        QCOMPARE(load.count(), 1);
        QCOMPARE(changed.count(), 2);
        QTEST(Environment::needSkintoneDetection(), "skintone");
        // The chosen group's uuid and name are kept in QSettings.
        QCOMPARE(QSettings().value("lastSdModelUid").toString(), QString("100"));
        QCOMPARE(QSettings().value("lastSdGroupName").toString(), QString("Workflow"));
        // Clearing the group turns skin tone detection off and does not load develop presets
        // again.
        m->setCategoryPresetGroup(nullptr);
        QCOMPARE(load.count(), 1);
        QVERIFY(!Environment::needSkintoneDetection());
        m->setCategoryPresetGroup(workflow);
        // Removing the current category group also clears it from the manager.
        m->removeGroup(workflow);
        QVERIFY(!m->categoryPresetGroup());
        // An empty group is harmless.
        auto *empty = new PresetGroup("Empty");
        m->insertGroup(empty, 0);
        m->setCategoryPresetGroup(empty);
        QVERIFY(!Environment::needSkintoneDetection());
    }

    void sideCar_data()
    {
        // Rows: a category preset merged with a develop preset, the same with an edited develop
        // preset derived first, a plain user preset, a preset derived from the user preset, and a
        // preset in no group.
        QTest::addColumn<QString>("kind");
        QTest::newRow("merged") << "merged";
        QTest::newRow("merged, edited develop") << "derivedDevelop";
        QTest::newRow("plain") << "plain";
        QTest::newRow("derived") << "derived";
        QTest::newRow("loose") << "loose";
    }
    void sideCar()
    {
        QFETCH(QString, kind);
        QScopedPointer<PresetManager> m(fixture());
        m->setCategoryPresetGroup(m->groupByUuid("100"));
        const SharedPreset category = m->groupByUuid("100")->presetByGuid(2);
        const SharedPreset develop = m->group("Dev A")->presets().first();
        SharedPreset preset;
        // An edited copy of the develop parameters with a changed contrast, used by the derived
        // rows.
        QBVXParams edited(*develop->paramsStack());
        edited.layers[0].contrast = 0.77f;
        if (kind == "merged")
            preset = m->mergePresets(category, develop);
        else if (kind == "derivedDevelop")
            preset = m->mergePresets(category, m->createDerivedPreset(develop, &edited));
        else if (kind == "plain")
            preset = m->group("User")->presets().first();
        else if (kind == "derived")
            preset = m->createDerivedPreset(m->group("User")->presets().first(), &edited);
        else
            preset = makePreset("loose", 5, 0.5f);
        QString uuid, groupName, presetName;
        int categoryUid = -1;
        // Fills the four out-parameters; the recreation below gets only those values and the
        // parameter stack.
        m->getDataToSavePreset(uuid, categoryUid, groupName, presetName, preset);
        QSignalSpy sideCar(m.data(), &PresetManager::setSideCarGroupName);
        const SharedPreset back = m->recreatePresetFromSavedData(uuid, categoryUid, groupName, presetName,
                                                                 preset->paramsStack(), true);
        QVERIFY(back);
        // Recreation emits setSideCarGroupName exactly once in every row.
        QCOMPARE(sideCar.count(), 1);
        // Whatever the row, the recreated preset carries the same parameters.
        QVERIFY(back->paramsStack()->IsEqual(preset->paramsStack()));
        if (kind == "plain")
            QCOMPARE(back, preset); // the very preset of the group
        if (kind.startsWith("merged") || kind == "derivedDevelop") {
            QCOMPARE(back->workflowPreset(), category);
            QVERIFY(back->m_userModified);
        }
        if (kind == "derived")
            QCOMPARE(back->basePreset(), m->group("User")->presets().first());
        if (kind == "loose")
            QVERIFY(!back->m_group && !back->basePreset());
        // Null input is harmless.
        QVERIFY(m->recreatePresetFromSavedData("x", 0, "", "", nullptr, false));
        m->getDataToSavePreset(uuid, categoryUid, groupName, presetName, SharedPreset());
        // A null preset resets every out-parameter: empty strings and a category uid of 0.
        QVERIFY(uuid.isEmpty() && groupName.isEmpty() && presetName.isEmpty() && categoryUid == 0);
        QVERIFY(!m->mergePresets(category, SharedPreset()));
        QVERIFY(!m->createDerivedPreset(SharedPreset(), &edited));
    }

    void groupOwnership()
    {
        // Overlapping lists, a group twice, a group the transformation drops: nothing is freed
        // twice or leaked (checked by the address and leak sanitizers).
        PresetManager m;
        auto *a = new PresetGroup("A");
        auto *b = new PresetGroup("B");
        auto *c = new PresetGroup("C");
        // b is listed twice but taken in once.
        m.setPresetGroups({a, b, b});
        QCOMPARE(m.groups().size(), 2);
        m.setPresetGroups({b, c});
        QCOMPARE(names(m.groups()), (QStringList{"B", "C"}));
        // From here on the transformation drops the first group of every list given, so c is
        // dropped from {c, d}.
        m.setPresetGroupTransformation([](QList<PresetGroup *> groups) {
            groups.removeFirst();
            return groups;
        });
        auto *d = new PresetGroup("D");
        m.setPresetGroups({c, d});
        QCOMPARE(names(m.groups()), (QStringList{"D"}));
        // Inserting a group already held does not add it again.
        m.insertGroup(d, 5);
        QCOMPARE(m.groups().size(), 1);
        auto *e = new PresetGroup("E");
        // A position past the end appends.
        m.insertGroup(e, 99);
        QCOMPARE(m.groups().last(), e);
        // A negative position inserts at the front; e is held already, so only F is added.
        m.insertGroups({e, new PresetGroup("F")}, -3);
        QCOMPARE(names(m.groups()), (QStringList{"F", "D", "E"}));
    }

    void operationSignals()
    {
        QScopedPointer<PresetManager> m(fixture());
        QStringList seen;
        connect(m.data(), &PresetManager::presetGroupAdded, this, [&] { seen << "presetGroupAdded"; });
        connect(m.data(), &PresetManager::presetGroupsAdded, this, [&] { seen << "presetGroupsAdded"; });
        connect(m.data(), &PresetManager::presetGroupAboutToBeRemoved, this,
                [&] { seen << "aboutToBeRemoved"; });
        connect(m.data(), &PresetManager::presetGroupsAboutToBeRemoved, this, [&](int position, int count) {
            seen << QString("groupsAboutToBeRemoved %1 %2").arg(position).arg(count);
        });
        connect(m.data(), &PresetManager::presetAdded, this, [&] { seen << "presetAdded"; });
        connect(m.data(), &PresetManager::presetsAdded, this,
                [&](PresetGroup *g) { seen << "presetsAdded " + g->name(); });
        // A group's presetAdded and presetsAdded are forwarded by the manager, presetsAdded even
        // for an empty list.
        m->group("User")->appendPreset(makePreset("x", 8, 0));
        m->group("User")->appendPresets({});
        m->insertGroup(new PresetGroup("New"), 0);
        m->removeGroup(m->group("New"));
        // The three develop groups (Dev A, Dev B, Dev C at positions 2 to 4) are removed as one
        // block. presetGroupsAdded follows even though no group is added.
        m->setDevelopPresetGroups({});
        QCOMPARE(seen, (QStringList{"presetAdded", "presetsAdded User", "presetGroupAdded",
                                    "aboutToBeRemoved", "groupsAboutToBeRemoved 2 3", "presetGroupsAdded"}));
        QCOMPARE(names(m->groups()), (QStringList{"Workflow", "Other model", "User"}));
    }

    void developGroupsReplaced()
    {
        QScopedPointer<PresetManager> m(fixture());
        // With the locale set to de, the develop groups taken in below are checked for their de
        // names.
        Environment::setLocale(QStringLiteral("de"));
        // Workflow preset 2 now has the user name "Landscape", the same as the name of the group
        // same.
        m->groupByUuid("100")->presets().at(1)->setName("Landscape", "user");
        auto *mine = group("My Landscape", "100", true, {2});
        auto *same = group("Landscape", "100", true, {2});
        auto *earlier = group("Earlier", "100", true, {1});
        m->setDevelopPresetGroups({mine, same, earlier});
        QCOMPARE(names(m->groups()).mid(0, 5),
                 (QStringList{"Workflow", "Other model", "Earlier", "Landscape", "My Landscape"}));
        // "My Landscape" gets a de name equal to its name, while "Landscape", which matches the
        // preset's name, gets none.
        QCOMPARE(mine->names().value("de"), QString("My Landscape"));
        QVERIFY(!same->names().contains("de"));
    }

    // Develop groups held already and given again: those of the replaced run stay, connected once;
    // any other held group is not taken in a second time. Nothing is deleted under the caller.
    void developGroupsGivenAgain()
    {
        QScopedPointer<PresetManager> m(fixture());
        PresetGroup *devA = m->group("Dev A");
        PresetGroup *user = m->group("User");
        QPointer<PresetGroup> devB = m->group("Dev B");
        auto *fresh = group("Fresh", "100", true, {1});
        // devA is given twice, and user is a held non-develop group.
        m->setDevelopPresetGroups({devA, user, fresh, devA});
        // Dev B and Dev C, not given again, are removed; user stays once, in its place.
        QCOMPARE(names(m->groups()), (QStringList{"Workflow", "Other model", "Fresh", "Dev A", "User"}));
        QVERIFY(!devB);
        QSignalSpy added(m.data(), &PresetManager::presetAdded);
        QSignalSpy listAdded(m.data(), &PresetManager::presetsAdded);
        devA->appendPreset(makePreset("x", 9, 0));
        devA->appendPresets({});
        user->appendPreset(makePreset("y", 10, 0));
        // One presetAdded per append: devA and user are each connected once, not twice.
        QCOMPARE(added.count(), 2);
        QCOMPARE(listAdded.count(), 1);
    }

    void uids_data()
    {
        QTest::addColumn<QList<int>>("uids");
        QTest::addColumn<int>("expected");
        // An empty manager gives 1, and uids of 0 or below count as unused. Otherwise the result
        // is the largest uid plus one (3 and 9 give 10). When INT_MAX is in use, the result is the
        // smallest free positive uid instead (1, 2, 4 taken gives 3).
        QTest::newRow("no presets") << QList<int>{} << 1;
        QTest::newRow("zero and negative") << QList<int>{0, -4} << 1;
        QTest::newRow("largest plus one") << QList<int>{3, 9} << 10;
        QTest::newRow("INT_MAX in use") << QList<int>{1, 2, INT_MAX, 4} << 3;
    }
    void uids()
    {
        QFETCH(QList<int>, uids);
        PresetManager m;
        QVERIFY(m.generatePresetUid() == 1);
        m.setPresetGroups({group("G", "", false, uids)});
        QTEST(m.generatePresetUid(), "expected");
    }

    void matchingReadsEachFileOnce()
    {
        // Twenty files of five lazily listed presets: one read per file.
        QList<PresetGroup *> groups;
        const QString dir = vortest::homeDir() + "/match";
        QDir().mkpath(dir);
        for (int f = 0; f < 20; ++f) {
            PresetFile file;
            QList<int> uids;
            for (int i = 0; i < 5; ++i)
                uids << f * 10 + i;
            // File f holds uids f*10 to f*10+4, so the last file holds 190 to 194.
            file.setGroups({group(QString("F%1").arg(f), "", false, uids)});
            QVERIFY(file.save(QString("%1/f%2.preset").arg(dir).arg(f), false));
            qDeleteAll(file.groups());
            groups += PresetFile::fromFile(QString("%1/f%2.preset").arg(dir).arg(f), true, false, false, true)
                          .groups();
        }
        PresetManager m;
        m.setPresetGroups(groups);
        // PresetSource::fileReads is a running count, so only the difference made by the matching
        // below is checked.
        const int before = PresetSource::fileReads();
        // The last preset of the last file.
        QBVXParams wanted(*makePreset("x", 0, 194 / 100.0f)->paramsStack());
        const SharedPreset found = m.findMatchingToParams(&wanted);
        QVERIFY(found);
        QCOMPARE(found->m_uid, 194);
        // 100 presets are compared, but each of the 20 files is read once.
        QCOMPARE(PresetSource::fileReads() - before, 20);
    }
};

VOR_TEST_MAIN(TestPresetManager)
#include "tst_presetmanager.moc"
