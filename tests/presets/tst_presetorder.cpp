/*
 * Tests PresetGroupSortOrder, the comparison that orders preset groups, and where
 * PresetManager::sortedAddGroup places a new group. Groups come from makeGroup, which sets uuid,
 * category, develop and type and appends presets by uid. The order object is built from the same
 * list of groups it then compares. The checks cover the strict weak ordering rules over random
 * groups, the absence of cycles among develop groups, one full sort under a product id, and the
 * insertion index in a manager.
 */
#include "vortest.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <memory>
#include <random>

#include "environment/environment.h"
#include "presets/preset.h"
#include "presets/presetgroup.h"
#include "presets/presetgroupsortorder.h"
#include "presets/presetmanager.h"

#include "presetfixtures.h"

using namespace presetfix;

namespace {

// A group as the manager holds it: flags given directly, built-in only through the reader.
std::unique_ptr<PresetGroup> makeGroup(const QString &name, const QString &uuid = QString(),
                                       bool category = false, bool develop = false, QList<int> uids = {},
                                       bool builtIn = false, PresetGroupType type = UserDefined)
{
    std::unique_ptr<PresetGroup> g;
    if (builtIn) {
        // The XML carries only the name. Uuid, flags and type are set afterwards on both paths, so
        // they override whatever fromXml produced.
        QXmlStreamReader r("<group><names><name lang=\"en\">" + name + "</name></names></group>");
        // fromXml is handed a reader already positioned on the group start element.
        r.readNextStartElement();
        g.reset(PresetGroup::fromXml(r, true, true, false));
    } else {
        g.reset(new PresetGroup(name));
    }
    g->setUuid(uuid);
    g->setCategoryGroup(category);
    g->setDevelopGroup(develop);
    g->setType(type);
    // Each uid becomes one preset whose name is the uid's decimal text.
    for (int uid : uids)
        g->appendPreset(makePreset(QString::number(uid), uid, 0));
    return g;
}

// Group names in list order, so a whole sorted order can be checked with one QCOMPARE.
QStringList names(const QList<PresetGroup *> &groups)
{
    QStringList out;
    for (const PresetGroup *g : groups)
        out << g->name(QString());
    return out;
}

} // namespace

class TestPresetOrder : public QObject
{
    Q_OBJECT

private slots:
    // Each test starts from a reset environment with a product id set; standardEditionInsertion
    // clears it again before building its manager.
    void init()
    {
        vortest::resetEnvironment();
        Environment::setProductId("Vorelle Photo 2");
    }

    void strictWeakOrder()
    {
        // Random groups of every kind: the comparison is irreflexive, asymmetric and transitive,
        // and so is equivalence (incomparability).
        std::mt19937 rng(7);
        std::vector<std::unique_ptr<PresetGroup>> owned;
        QList<PresetGroup *> groups;
        const QStringList uuids{"", "100", "200"};
        const QStringList labels{"A",    "M", "Z", "Vorelle Cats", "Vorelle Essentials", "Imported Presets",
                                 "Other"};
        for (int i = 0; i < 60; ++i) {
            const QString uuid = uuids[rng() % 3];
            // Category groups occur only with a non-empty uuid, and then in about three cases of
            // four.
            const bool category = !uuid.isEmpty() && rng() % 4 != 0;
            QList<int> uids;
            // Zero to two presets, with uids drawn from 0 to 7, so groups often share presets.
            for (int n = int(rng() % 3); n > 0; --n)
                uids << int(rng() % 8);
            owned.push_back(makeGroup(labels[rng() % labels.size()], uuid, category, rng() % 2 == 0, uids,
                                      rng() % 3 == 0, PresetGroupType(rng() % 4)));
            groups << owned.back().get();
        }
        const PresetGroupSortOrder order(groups);
        // The relation once, then the properties over the table.
        const int n = groups.size();
        // Filling the 60 × 60 table first costs 3600 comparisons, instead of several per step of
        // the triple loop below, which visits 216,000 triples.
        QVector<QVector<bool>> less(n, QVector<bool>(n));
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                less[a][b] = order(groups[a], groups[b]);
        // Equivalence must be transitive too, as std::sort and std::stable_sort require of a
        // comparison.
        auto equiv = [&](int a, int b) { return !less[a][b] && !less[b][a]; };
        for (int a = 0; a < n; ++a) {
            QVERIFY(!less[a][a]);
            for (int b = 0; b < n; ++b) {
                if (less[a][b])
                    QVERIFY(!less[b][a]);
                for (int c = 0; c < n; ++c) {
                    if (less[a][b] && less[b][c])
                        QVERIFY(less[a][c]);
                    if (equiv(a, b) && equiv(b, c))
                        QVERIFY(equiv(a, c));
                }
            }
        }
    }

    void noCycleWithEmptyGroups()
    {
        // One model, one type: an empty group, one at position 5 and one at position 2 of the
        // workflow presets. Compared by one key tuple they form a chain, not a cycle.
        auto workflow = makeGroup("W", "100", true, false, {0, 1, 2, 3, 4, 5});
        auto a = makeGroup("M", "100", true, true);
        auto b = makeGroup("A", "100", true, true, {5});
        auto c = makeGroup("Z", "100", true, true, {2});
        // Expected: a, with no presets, before c at position 2, before b at position 5; a before b
        // then holds by transitivity.
        const PresetGroupSortOrder less({workflow.get(), a.get(), b.get(), c.get()});
        QVERIFY(less(a.get(), c.get()));
        QVERIFY(less(c.get(), b.get()));
        QVERIFY(less(a.get(), b.get()));
        QVERIFY(!less(b.get(), a.get()));
    }

    void vorelleFullSort()
    {
        std::vector<std::unique_ptr<PresetGroup>> owned;
        owned.push_back(makeGroup("Mine"));
        owned.push_back(makeGroup("Vorelle Cats", "", false, false, {}, true));
        owned.push_back(makeGroup("Dev Late", "100", true, true, {3}));
        owned.push_back(makeGroup(Environment::importedPresetsGroupName()));
        owned.push_back(makeGroup("Brivex Quenta (Legacy)", "", false, false, {}, true));
        owned.push_back(makeGroup("Workflow 200", "200", true, false, {1}));
        owned.push_back(makeGroup("Dev Early", "100", true, true, {1}));
        owned.push_back(makeGroup("Zeta Built-in", "", false, false, {}, true));
        owned.push_back(makeGroup("Vorelle Portrait", "", false, false, {}, true));
        owned.push_back(makeGroup("Workflow 100", "100", true, false, {1, 2, 3}));
        owned.push_back(makeGroup("Vorelle Cats")); // not built-in: sorts by name with the rest
        owned.push_back(makeGroup("Absent model", "999", false, false, {1}));
        owned.push_back(makeGroup("Dev Unlisted", "100", true, true, {42}));
        QList<PresetGroup *> groups;
        for (auto &g : owned)
            groups << g.get();
        // The order is built from the same list it sorts. stable_sort keeps input order only among
        // groups the order finds equivalent.
        std::stable_sort(groups.begin(), groups.end(), PresetGroupSortOrder(groups));
        // Category workflows by uuid, 100 then 200; then model 100's develop groups: the unlisted
        // uid 42 first, then uid 1 (position 0 in Workflow 100), then uid 3 (position 2); then
        // built-ins, then the imported group, then the rest by name, including the non-category
        // group of uuid 999 and the second Vorelle Cats.
        QCOMPARE(
            names(groups),
            (QStringList{"Workflow 100", "Workflow 200", "Dev Unlisted", "Dev Early", "Dev Late",
                         "Vorelle Portrait", "Vorelle Cats", "Brivex Quenta (Legacy)", "Zeta Built-in",
                         Environment::importedPresetsGroupName(), "Absent model", "Mine", "Vorelle Cats"}));
    }

    void standardEditionInsertion_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("position");
        // The manager holds Favorites, Category and a read-only built-in, then Alpha, Beta and
        // Delta at 3 to 5. A read-only newcomer lands at 3, ahead of the writable groups even
        // though its name sorts last. Charlie and a second Beta go to 5, after the existing Beta;
        // Aaa goes to 3 and Zulu to the end at 6.
        QTest::newRow("read-only newcomer after the leading groups") << "Zed" << true << 3;
        QTest::newRow("writable by name") << "Charlie" << false << 5;
        QTest::newRow("after an equal name") << "Beta" << false << 5;
        QTest::newRow("before all") << "Aaa" << false << 3;
        QTest::newRow("after all") << "Zulu" << false << 6;
    }
    void standardEditionInsertion()
    {
        QFETCH(QString, name);
        QFETCH(bool, readOnly);
        // Clears the product id that init set, before the manager is built.
        Environment::setProductId("");
        PresetManager manager;
        auto *favorites = new PresetGroup(Environment::FavoritesName());
        auto *category = new PresetGroup("Category");
        auto *builtIn = makeGroup("Built", "", false, false, {}, true).release();
        // The built-in is also marked read-only, like the read-only newcomer.
        builtIn->setReadOnly(true);
        QList<PresetGroup *> groups{favorites, category, builtIn};
        for (const char *n : {"Alpha", "Beta", "Delta"})
            groups << new PresetGroup(n);
        manager.setPresetGroups(groups);
        manager.setCategoryPresetGroup(category);
        auto *group = makeGroup(name, "", false, false, {}, readOnly).release();
        group->setReadOnly(readOnly);
        manager.sortedAddGroup(group);
        // The expected index comes from the row's position column.
        QTEST(int(manager.groups().indexOf(group)), "position");
    }
};

VOR_TEST_MAIN(TestPresetOrder)
#include "tst_presetorder.moc"
