/*
 * Tests Look and LookGroup against real files. initTestCase writes a set of LUT and other files
 * once under the test home's luts folder, and init resets the environment before every test. The
 * tests cover listing a group folder, GUIDs as md5 of the relative path, reading groups from XML
 * and writing them back, picking a name by language, finding a look by name, removing looks
 * through model indexes, and expand and collapse signals. Groups are held in QScopedPointer or
 * deleted explicitly and free the looks appended to them.
 */
#include "vortest.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "environment/environment.h"
#include "environment/md5.h"
#include "presets/look.h"

namespace {

void touch(const QString &path)
{
    // Creates missing parent folders first, so sub/d.cube gets its sub folder; the content is only
    // a tiny LUT header.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failure here fails the test but returns only from touch.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("LUT_3D_SIZE 2\n");
}

LookGroup *groupFromXml(const QString &xml, const QString &root, const QString &subFolder = "Output/Warm")
{
    QXmlStreamReader r(xml);
    // Moves to the group element so that fromXml starts on it. The sub folder defaults to
    // Output/Warm, where initTestCase put the files.
    r.readNextStartElement();
    return LookGroup::fromXml(r, root, subFolder, QString());
}

} // namespace

class TestLooks : public QObject
{
    Q_OBJECT

    QString m_root;

private slots:
    void initTestCase()
    {
        m_root = vortest::homeDir() + "/luts";
        // Besides the four loadable LUT files, old.lut, notes.txt and a file in a subfolder are
        // there for the listing to skip.
        for (const char *name :
             {"Film.CUBE", "a.davlut", "m.cube", "z.3dl", "old.lut", "notes.txt", "sub/d.cube"})
            touch(m_root + "/Output/Warm/" + name);
    }

    // Runs before each test, so the bin directory set in guidPrefixAndNoRoot does not carry over.
    void init() { vortest::resetEnvironment(); }

    void listFolder()
    {
        QScopedPointer<LookGroup> group(LookGroup::fromPath(m_root, "Output/Warm", QString()));
        // The group's name is the last segment of its sub folder.
        QCOMPARE(group->name("user"), QString("Warm"));
        QStringList files, names;
        for (Look *look : group->looks()) {
            files << look->fileName();
            names << look->name("user");
            QCOMPARE(look->group(), group.data());
            // Looks from a folder listing carry order -1.
            QCOMPARE(look->order(), -1);
        }
        // Sorted by file name; only the kinds the LUT library loads; no subfolders.
        QCOMPARE(files, (QStringList{"Film.CUBE", "a.davlut", "m.cube", "z.3dl"}));
        // Display names drop the extension. "Film.CUBE" sorts before "a.davlut" because upper case
        // comes first.
        QCOMPARE(names, (QStringList{"Film", "a", "m", "z"}));
        Look *film = group->looks().first();
        // The GUID hashes the path relative to the root, not the full path.
        QCOMPARE(film->guid(), QString::fromStdString(md5("Output/Warm/Film.CUBE")));
        QCOMPARE(film->filePath(), m_root + "/Output/Warm/Film.CUBE");
        // For a listed look both path getters give the same full path, and the folder getter drops
        // the file name.
        QCOMPARE(film->filePathinGroup(), film->filePath());
        QCOMPARE(film->filePathWitoutName(), m_root + "/Output/Warm");
        QVERIFY(QFileInfo::exists(film->filePath()));
    }

    void guidPrefixAndNoRoot()
    {
        QScopedPointer<Look> look(Look::fromPath(QString(), "Output/Warm", "x.cube", "pre"));
        // The prefix is joined to the relative path before hashing, with no separator between
        // them.
        QCOMPARE(look->guid(), QString::fromStdString(md5("preOutput/Warm/x.cube")));
        // Without a root the looks folder holds the file.
        Environment::setBinDirectory(m_root);
        // With an empty root the path goes through the bin directory set just above and a Looks
        // folder.
        QVERIFY(look->filePath().endsWith("/Looks/Output/Warm/x.cube"));
        QVERIFY(!look->filePath().contains("//"));
    }

    void missingGroupFolder()
    {
        // A missing folder still yields a group, just one without looks.
        QScopedPointer<LookGroup> group(LookGroup::fromPath(m_root, "Output/None", QString()));
        QVERIFY(group->looks().isEmpty());
        // A sub folder with no slash gives an empty "user" name, yet the "user" entry exists.
        QScopedPointer<LookGroup> noSlash(LookGroup::fromPath(m_root, "Output", QString()));
        QCOMPARE(noSlash->name("user"), QString());
        QVERIFY(noSlash->names().contains("user"));
    }

    void lookXml_data()
    {
        QTest::addColumn<QString>("look");
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("hasGuid");
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("debug");
        // A present file keeps its GUID and order 3. A missing file keeps the look without a GUID,
        // and order "x" falls back to -1. An empty root keeps the look without a GUID. A name
        // leading out of the folder or into a sub folder drops the look with a debug message.
        QTest::newRow("file present") << "<filename>Film.CUBE</filename><order>3</order>"
                                      << "root" << true << true << 3 << "";
        QTest::newRow("file missing") << "<filename>gone.cube</filename><order>x</order>"
                                      << "root" << true << false << -1 << "Cube file not found";
        QTest::newRow("empty root") << "<filename>Film.CUBE</filename>"
                                    << "" << true << false << -1 << "";
        QTest::newRow("leads out of the folder") << "<filename>../x.cube</filename>"
                                                 << "root" << false << false << -1 << "Look dropped";
        QTest::newRow("sub path") << "<filename>sub/d.cube</filename>"
                                  << "root" << false << false << -1 << "Look dropped";
    }
    void lookXml()
    {
        QFETCH(QString, look);
        QFETCH(QString, root);
        QFETCH(bool, kept);
        QFETCH(bool, hasGuid);
        QFETCH(QString, debug);
        if (!debug.isEmpty())
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^" + debug));
        QScopedPointer<LookGroup> group(
            groupFromXml("<group><uuid>u1</uuid><junk><look/></junk><look><names><name "
                         "lang=\"en\">Film</name><name>x</name></names>" +
                             look + "</look></group>",
                         root == "root" ? m_root : QString()));
        QCOMPARE(group->uuid(), QString("u1"));
        QCOMPARE(group->looks().size(), kept ? 1 : 0);
        if (!kept)
            return;
        Look *l = group->looks().first();
        QCOMPARE(!l->guid().isEmpty(), hasGuid);
        // QTEST reads the expected order from the row's "order" column.
        QTEST(l->order(), "order");
        QCOMPARE(l->names().size(), 1);
    }

    void xmlWriting()
    {
        QScopedPointer<LookGroup> group(new LookGroup("Mine"));
        Look *look = Look::fromPath(m_root, "Output/Warm", "Film.CUBE", QString());
        look->setName("Filmisch", "de");
        group->appendLook(look);
        QString out;
        QXmlStreamWriter w(&out);
        group->toXml(w);
        // The "de" name is written before "user", and the name passed to the constructor is stored
        // under "user".
        QCOMPARE(out, QString("<group><names><name lang=\"user\">Mine</name></names><look><names>"
                              "<name lang=\"de\">Filmisch</name><name lang=\"user\">Film</name></names>"
                              "<filename>Film.CUBE</filename><order>-1</order></look></group>"));
        // Read back under the same root: same names and file, GUID of the same file.
        QScopedPointer<LookGroup> back(groupFromXml(out, m_root));
        QCOMPARE(back->name("user"), QString("Mine"));
        QCOMPARE(back->looks().first()->guid(), look->guid());
        QCOMPARE(back->looks().first()->names(), look->names());
    }

    void nameLookup_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("expected");
        // The rows pin down the lookup order: the asked language, then "user", then "en", then the
        // smallest key ("es" before "zh"), and otherwise an empty string. " S " shows that the
        // name is not trimmed.
        QTest::newRow("language before user") << QStringList{"user", "U", "de", "D"} << "de"
                                              << "D";
        QTest::newRow("user before en") << QStringList{"user", "U", "en", "E"} << "fr"
                                        << "U";
        QTest::newRow("en") << QStringList{"en", "E", "zh", "Z"} << "fr"
                            << "E";
        QTest::newRow("smallest key") << QStringList{"zh", "Z", "es", " S "} << "fr"
                                      << " S ";
        QTest::newRow("none") << QStringList{} << "fr" << QString();
    }
    void nameLookup()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, lang);
        Look look;
        LookGroup group;
        QString xml = "<names>";
        // Entries alternate language and name. The look gets them through setName and the group
        // through readNames of the same XML, and both must answer alike.
        for (int i = 0; i + 1 < entries.size(); i += 2) {
            look.setName(entries[i + 1], entries[i]);
            xml += QString("<name lang=\"%1\">%2</name>").arg(entries[i], entries[i + 1]);
        }
        QXmlStreamReader r(xml + "</names>");
        r.readNextStartElement();
        group.readNames(r);
        QTEST(look.name(lang), "expected");
        QTEST(group.name(lang), "expected");
    }

    void findByName()
    {
        QScopedPointer<LookGroup> group(new LookGroup);
        Look *classic = new Look;
        classic->setName("Velmo Classic", "user");
        group->appendLook(classic);
        // Both "Sagevo" and the look's own name find it under "en"; an unknown name gives nullptr.
        QCOMPARE(group->look("Sagevo", "en"), classic);
        QCOMPARE(group->look("Velmo Classic", "en"), classic);
        QCOMPARE(group->look("Other", "en"), nullptr);
    }

    void removeLook()
    {
        auto *group = new LookGroup;
        // appendLook emits lookAdded once per look.
        QSignalSpy added(group, &LookGroup::lookAdded);
        Look *a = new Look;
        a->setName("A", "user");
        Look *b = new Look;
        group->appendLook(a);
        group->appendLook(b);
        QCOMPARE(added.count(), 2);
        QStandardItemModel model;
        auto *item = new QStandardItem;
        // Only this item carries a Look pointer under Qt::UserRole + 1. The other item carries a
        // QString, so removing through it, or through an invalid index, removes nothing.
        item->setData(QVariant::fromValue(a), Qt::UserRole + 1);
        model.appendRow(item);
        auto *other = new QStandardItem;
        other->setData(QVariant::fromValue(QString("A")), Qt::UserRole + 1);
        model.appendRow(other);
        QString seen;
        // Inside the slot the list already holds only one look, so the look leaves the list before
        // lookRemoved is emitted.
        connect(group, &LookGroup::lookRemoved, this, [&](QModelIndex index) {
            // The look is still alive while the signal runs.
            seen = index.data(Qt::UserRole + 1).value<Look *>()->name("user");
            QCOMPARE(group->looks().size(), 1);
        });
        group->removeLook(model.index(1, 0));
        group->removeLook(QModelIndex());
        QCOMPARE(group->looks().size(), 2);
        group->removeLook(model.index(0, 0));
        QCOMPARE(seen, QString("A"));
        // Only b remains.
        QCOMPARE(group->looks(), QList<Look *>{b});
        // A second removal of the same index finds nothing.
        group->removeLook(model.index(0, 0));
        // The group frees the looks it still holds (checked by the leak sanitizer), and a look
        // that outlives nothing keeps no dangling group.
        delete group;
    }

    void expandable()
    {
        LookGroup group;
        QSignalSpy spy(&group, &ExpandableGroup::statusChanged);
        group.collapse();
        group.expand();
        group.expand();
        group.setExpanded(false);
        // Four calls give two signals with the first one true, so collapsing a new group does not
        // signal; the group ends collapsed.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        QVERIFY(!group.isExpanded());
    }
};

VOR_TEST_MAIN(TestLooks)
#include "tst_looks.moc"
