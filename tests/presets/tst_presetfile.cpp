/*
 * Tests preset file reading, saving, file-name sanitizing and group deletion with Qt Test. Before
 * each test, init resets the environment, clears the product id, installs the fake engine and
 * empties a files folder under the test home. Most slots write a file, read it back with
 * PresetFile::fromFile and check the groups, ungrouped presets, lazily loaded parameters, refusals
 * and warnings. writeFixture builds the shared two-group file, and deleteGroups frees the groups
 * of each file a test reads. The slots share only m_engine and m_dir, and cleanup removes the
 * engine again.
 */
#include "vortest.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <random>

#include <unistd.h>

#include "environment/environment.h"
#include "presets/preset.h"
#include "presets/presetfile.h"
#include "presets/presetgroup.h"
#include "presets/presetsource.h"

#include "presetfixtures.h"

using namespace presetfix;

namespace {

// A file of two groups (the second of AI model 42) and one ungrouped preset, all named "Same"
// once, with distinct parameters.
QString writeFixture(const QString &path)
{
    // The file is built in memory, so nothing is read from disk here; the preset parameters come
    // from makePreset's uid and contrast arguments.
    PresetFile file;
    auto *a = new PresetGroup("A");
    a->appendPreset(makePreset("Same", 1, 0.11f));
    a->appendPreset(makePreset("Other", 2, 0.22f));
    auto *b = new PresetGroup("B");
    b->setUuid("42");
    b->appendPreset(makePreset("Same", 3, 0.33f));
    file.setGroups({a, b});
    file.appendUngroupedPreset(makePreset("Same", 4, 0.44f));
    // A failed save stops the whole test run, since every caller depends on the fixture being on
    // disk.
    if (!file.save(path, false))
        qFatal("fixture not saved");
    // The test frees the groups itself once the file is saved, as deleteGroups does for files read
    // back.
    delete a;
    delete b;
    return path;
}

// Called at the end of each test that reads a file, because the test frees the group pointers the
// file lists.
void deleteGroups(const PresetFile &file)
{
    qDeleteAll(file.groups());
}

} // namespace

class TestPresetFile : public QObject
{
    Q_OBJECT

    FakeEngine m_engine;
    // Emptied and recreated by init, so each test starts with no files from an earlier one.
    QString m_dir;

private slots:
    void init()
    {
        // The environment is reset first so the product id and engine set below are not
        // overwritten.
        vortest::resetEnvironment();
        Environment::setProductId("");
        // With the fake engine installed, the group of model 42 in the fixture is listed (see
        // modelGroups).
        Environment::setAiEngine(&m_engine);
        m_dir = vortest::homeDir() + "/files";
        QDir(m_dir).removeRecursively();
        QDir().mkpath(m_dir);
    }

    // Clears the engine pointer so no later test sees a pointer into this object.
    void cleanup() { Environment::setAiEngine(nullptr); }

    // The root element must match the edition; with the other edition's root, the file reads as
    // holding nothing.
    void rootByEdition_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("vorelle");
        QTest::addColumn<int>("groups");
        QTest::addColumn<int>("ungrouped");
        const QString body = "<group><names><name lang=\"user\">G</name></names></group><profile><uid>5</uid>"
                             "<BVVersion>6</BVVersion></profile>";
        QTest::newRow("profiles, standard") << "<profiles>" + body + "</profiles>" << false << 1 << 1;
        QTest::newRow("profiles, Vorelle") << "<profiles>" + body + "</profiles>" << true << 0 << 0;
        QTest::newRow("vorelleProfiles, standard")
            << "<vorelleProfiles>" + body + "</vorelleProfiles>" << false << 0 << 0;
        QTest::newRow("vorelleProfiles, Vorelle")
            << "<vorelleProfiles>" + body + "</vorelleProfiles>" << true << 1 << 1;
        // Cutting body just before "<profile>" leaves only the group element with no root, which
        // still yields one group and no ungrouped preset.
        QTest::newRow("group at top level") << body.left(body.indexOf("<profile>")) << false << 1 << 0;
    }
    void rootByEdition()
    {
        QFETCH(QString, text);
        QFETCH(bool, vorelle);
        Environment::setProductId(vorelle ? "Vorelle Photo 2" : "");
        const QString path = m_dir + "/f.preset";
        writeAll(path, text.toUtf8());
        PresetFile file = PresetFile::fromFile(path, true, false, true, false);
        QTEST(file.groups().size(), "groups");
        QTEST(file.ungroupedPresets().size(), "ungrouped");
        // Both the file and each of its groups record the path they were read from.
        QCOMPARE(file.loadedPath(), path);
        for (PresetGroup *g : file.groups())
            QCOMPARE(g->fileName(), path);
        deleteGroups(file);
        // A path with no file reads with an empty loaded path.
        QCOMPARE(PresetFile::fromFile(m_dir + "/none", true, false, true, false).loadedPath(), QString());
    }

    // The fixture's group B carries uuid 42; without an engine only group A is listed.
    void modelGroups_data()
    {
        QTest::addColumn<bool>("engine");
        QTest::addColumn<bool>("keepAbsent");
        QTest::addColumn<int>("groups");
        QTest::newRow("no engine") << false << true << 1;
        QTest::newRow("engine, model known") << true << false << 2;
        QTest::newRow("engine, keep absent") << true << true << 2;
    }
    void modelGroups()
    {
        QFETCH(bool, engine);
        QFETCH(bool, keepAbsent);
        Environment::setAiEngine(engine ? &m_engine : nullptr);
        const QString path = writeFixture(m_dir + "/f.preset");
        PresetFile file = PresetFile::fromFile(path, true, false, true, keepAbsent);
        QTEST(file.groups().size(), "groups");
        // The file counts as complete only when both groups came through.
        QCOMPARE(file.isComplete(), file.groups().size() == 2);
        deleteGroups(file);
    }

    void saveOrderAndLookup()
    {
        const QString path = writeFixture(m_dir + "/f.preset");
        const QByteArray text = readAll(path);
        // Groups are written before the ungrouped preset, and the file opens with an XML
        // declaration.
        QVERIFY(text.indexOf("<group") < text.lastIndexOf("<profile>"));
        QVERIFY(text.startsWith("<?xml"));
        PresetFile file = PresetFile::fromFile(path, true, false, true, true);
        // Lookup by name searches the ungrouped presets before the groups, so uid 4 wins over uid
        // 1 and uid 3.
        QCOMPARE(file.preset("Same")->m_uid, 4); // ungrouped first
        QCOMPARE(file.preset("Other")->m_uid, 2);
        file.removePreset("Same");
        // With the ungrouped "Same" removed, the first group's "Same" (uid 1) is found before
        // group B's (uid 3).
        QCOMPARE(file.preset("Same")->m_uid, 1);
        // ungroupedAsGroup returns a new group that the scoped pointer frees; its names carry the
        // "user" language key.
        QScopedPointer<PresetGroup> loose(file.ungroupedAsGroup(QString()));
        QVERIFY(loose->names().contains("user"));
        deleteGroups(file);
    }

    void lazyLoadingIsPositional()
    {
        // Three presets named alike each get their own values, and the whole file is read once.
        const QString path = writeFixture(m_dir + "/f.preset");
        // Listing creates the presets without reading their parameters.
        PresetFile file = PresetFile::fromFile(path, true, false, true, true);
        const QList<QSharedPointer<Preset>> presets = {file.groups().at(0)->presets().at(0),
                                                       file.groups().at(1)->presets().at(0),
                                                       file.ungroupedPresets().at(0)};
        for (const auto &p : presets)
            QVERIFY(!p->areParamsInitialized());
        // Renamed before its first load: it still gets its own parameters.
        presets.at(1)->setName("Renamed", "user");
        // The first parameter access reads the whole file once and fills every preset by its
        // position in the file, so the renamed preset still gets 0.33.
        const int reads = PresetSource::fileReads();
        QCOMPARE(presets.at(1)->params(0)->contrast, 0.33f);
        QCOMPARE(PresetSource::fileReads(), reads + 1);
        QCOMPARE(presets.at(0)->params(0)->contrast, 0.11f);
        QCOMPARE(presets.at(2)->params(0)->contrast, 0.44f);
        QCOMPARE(file.groups().at(0)->presets().at(1)->params(0)->contrast, 0.22f);
        // The three further accesses cause no more reads.
        QCOMPARE(PresetSource::fileReads(), reads + 1);
        QVERIFY(!PresetSource::loadFailed(presets.at(1).data()));
        deleteGroups(file);
    }

    // Parameters of a model group listed while the engine was present still load after the engine
    // is removed.
    void engineUnloadedAfterListing()
    {
        const QString path = writeFixture(m_dir + "/f.preset");
        PresetFile file = PresetFile::fromFile(path, true, false, true, false);
        QCOMPARE(file.groups().size(), 2);
        Environment::setAiEngine(nullptr);
        QCOMPARE(file.groups().at(1)->presets().at(0)->params(0)->contrast, 0.33f);
        deleteGroups(file);
    }

    void fileChangedOnDisk()
    {
        const QString path = writeFixture(m_dir + "/f.preset");
        PresetFile file = PresetFile::fromFile(path, true, false, true, true);
        // Another file now stands at that path: the positions hold other presets.
        QByteArray text = readAll(path);
        // Only the uid at group B's position changes, so that position no longer matches the
        // listed preset.
        text.replace("<uid>3</uid>", "<uid>7</uid>");
        writeAll(path, text);
        auto moved = file.groups().at(1)->presets().at(0);
        // The mismatched preset gets the parameters of a default Preset and is flagged as a failed
        // load, while group A's first preset still loads.
        QCOMPARE(moved->params(0)->contrast, Preset().params(0)->contrast);
        QVERIFY(PresetSource::loadFailed(moved.data()));
        QVERIFY(!PresetSource::loadFailed(file.groups().at(0)->presets().at(0).data()));
        // Saving would write defaults over the preset's real values.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be read from its file"));
        // Saving is refused with a warning, and no file is created at the new path.
        QVERIFY(!file.save(m_dir + "/other.preset", false));
        QVERIFY(!QFile::exists(m_dir + "/other.preset"));
        deleteGroups(file);
    }

    // A preset taken out of the groups of its still unread file keeps its parameters when that
    // file is written over or deleted.
    void sourceReplacedAfterTake_data()
    {
        QTest::addColumn<bool>("deleteFile");
        QTest::newRow("file saved over") << false;
        QTest::newRow("file deleted with its group") << true;
    }
    void sourceReplacedAfterTake()
    {
        QFETCH(bool, deleteFile);
        // The file sits in the presets location so that PresetGroupDeleter can delete it.
        const QString presets = Environment::presetsLocation();
        QVERIFY(QDir().mkpath(presets));
        const QString path = presets + "/A.preset";
        {
            PresetFile f;
            auto *g = new PresetGroup("A");
            g->appendPreset(makePreset("first", 1, 0.11f));
            g->appendPreset(makePreset("second", 2, 0.22f));
            f.setGroups({g});
            QVERIFY(f.save(path, false));
            delete g;
        }
        PresetFile file = PresetFile::fromFile(path, true, false, true, false);
        PresetGroup *group = file.groups().first();
        // Both presets move elsewhere: nothing left in the file's group reads the file first.
        const QSharedPointer<Preset> kept = group->presets().at(0);
        const QSharedPointer<Preset> moved = group->presets().at(1);
        // After both takes, the file's group holds no preset that would read the file before it
        // changes.
        group->takePreset(kept);
        group->takePreset(moved);
        QVERIFY(!moved->areParamsInitialized());
        const int reads = PresetSource::fileReads();
        // Either action reads the old file once first, so the taken presets keep their values
        // (reads + 1).
        if (deleteFile) {
            QVERIFY(PresetGroupDeleter(group).deleteGroup(QString()));
            QVERIFY(!QFile::exists(path));
        } else {
            QVERIFY(file.save(path, false));
            // The saved file no longer holds the taken preset.
            QVERIFY(!readAll(path).contains("second"));
        }
        QCOMPARE(PresetSource::fileReads(), reads + 1);
        QCOMPARE(moved->params(0)->contrast, 0.22f);
        QCOMPARE(kept->params(0)->contrast, 0.11f);
        QVERIFY(!PresetSource::loadFailed(moved.data()));
        // Later parameter access makes no further read.
        QCOMPARE(PresetSource::fileReads(), reads + 1);
        deleteGroups(file);
    }

    void partialFiles_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<int>>("uids");
        const QByteArray p1 =
            "<profile><names><name lang=\"user\">a</name></names><uid>1</uid><BVVersion>6</BVVersion>"
            "</profile>";
        const QByteArray p3 =
            "<profile><names><name lang=\"user\">c</name></names><uid>3</uid><BVVersion>6</BVVersion>"
            "</profile>";
        // Cut inside the second group: only the first group's preset is kept.
        QTest::newRow("malformed tail")
            << "<profiles><group>" + p1 + "</group><group><profile><uid>2</uid" << QList<int>{1};
        // The profile with BVVersion 7 is skipped, while uids 1 and 3 on either side are kept.
        QTest::newRow("too new in the middle")
            << "<profiles><group>" + p1 + "<profile><uid>2</uid><BVVersion>7</BVVersion></profile>" + p3 +
                   "</group></profiles>"
            << QList<int>{1, 3};
        // No engine is set in partialFiles, so the group of model 42 is dropped.
        QTest::newRow("group of an absent model")
            << "<profiles><group>" + p1 + "</group><group uuid=\"42\">" + p3 + "</group></profiles>"
            << QList<int>{1};
        // The default product id reads this root as the other edition's, so nothing is listed.
        QTest::newRow("root of the other edition")
            << "<vorelleProfiles><group>" + p1 + "</group></vorelleProfiles>" << QList<int>{};
        // An unknown element is skipped along with the preset inside it.
        QTest::newRow("unknown element beside a group")
            << "<profiles><group>" + p1 + "</group><future>" + p3 + "</future></profiles>" << QList<int>{1};
    }
    void partialFiles()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<int>, uids);
        Environment::setAiEngine(nullptr);
        const QString path = m_dir + "/partial.preset";
        writeAll(path, text);
        PresetFile file = PresetFile::fromFile(path, false, false, true, false);
        QVERIFY(!file.isComplete());
        QList<int> seen;
        for (PresetGroup *g : file.groups()) {
            // Each group read from a partial file is marked as coming from an incomplete source.
            QVERIFY(g->sourceIncomplete());
            for (const auto &p : g->presets())
                seen << p->m_uid;
        }
        QCOMPARE(seen, uids);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("only partly read"));
        // Saving over the partly read file is refused with a warning and leaves its bytes
        // unchanged.
        QVERIFY(!file.save(path, false));
        QCOMPARE(readAll(path), text);
        // Saved elsewhere, what was read is written.
        QVERIFY(file.save(m_dir + "/copy.preset", false));
        deleteGroups(file);
    }

    // A partly read file is not saved over under another name of the same file either: a hard
    // link (in the same or another folder) or a symbolic link.
    void partialFileUnderOtherNames_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("hard link beside it") << "hard";
        QTest::newRow("hard link in another folder") << "hard-elsewhere";
        QTest::newRow("symbolic link") << "symbolic";
    }
    void partialFileUnderOtherNames()
    {
        QFETCH(QString, kind);
        Environment::setAiEngine(nullptr);
        const QByteArray text =
            "<profiles><group><profile><names><name lang=\"user\">a</name></names><uid>1</uid>"
            "<BVVersion>6</BVVersion></profile></group><future/></profiles>";
        const QString path = m_dir + "/partial.preset";
        writeAll(path, text);
        QDir().mkpath(m_dir + "/elsewhere");
        const QString alias =
            m_dir + (kind == QLatin1String("hard-elsewhere") ? "/elsewhere/alias.preset" : "/alias.preset");
        // The POSIX link call makes the hard link and returns 0 on success.
        if (kind == QLatin1String("symbolic"))
            QVERIFY(QFile::link(path, alias));
        else
            QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(alias).constData()), 0);
        PresetFile file = PresetFile::fromFile(path, false, false, true, false);
        QVERIFY(!file.isComplete());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("only partly read"));
        // Saving under the other name is refused, and the text under both names is unchanged.
        QVERIFY(!file.save(alias, false));
        QCOMPARE(readAll(alias), text);
        QCOMPARE(readAll(path), text);
        deleteGroups(file);
    }

    // Saving onto a link in the folder replaces the link; the file it points to is not written.
    void saveReplacesLink_data()
    {
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("link to a file outside") << true;
        QTest::newRow("link to a missing file outside") << false;
    }
    void saveReplacesLink()
    {
        QFETCH(bool, targetExists);
        QTemporaryDir outsideDir;
        QVERIFY(outsideDir.isValid());
        // The link target lies in a separate temporary folder, outside m_dir.
        const QString outside = outsideDir.filePath("victim.txt");
        const QByteArray victim("not a preset file");
        if (targetExists)
            writeAll(outside, victim);
        const QString path = m_dir + "/linked.preset";
        // linked.preset is a symbolic link before the save.
        QVERIFY(QFile::link(outside, path));
        PresetFile file;
        file.appendUngroupedPreset(makePreset("Mine", 5, 0.5f));
        QVERIFY(file.save(path, false));
        // The outside file is left as it was: still present with its bytes when it existed, still
        // absent when it did not.
        QCOMPARE(QFileInfo::exists(outside), targetExists);
        if (targetExists)
            QCOMPARE(readAll(outside), victim);
        // After the save, the path is a regular file and not a link, and it reads back with one
        // preset.
        QVERIFY(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
        PresetFile back = PresetFile::fromFile(path, false, false, true, true);
        QCOMPARE(back.ungroupedPresets().size(), 1);
        // The save leaves no other entry, hidden ones included, beside linked.preset.
        QCOMPARE(QDir(m_dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"linked.preset"});
    }

    // Only a regular file is read: a FIFO, a device or a folder reads at once as a file that
    // cannot be opened, never waited on or read without end.
    void specialFilesAreRefused_data() { vortest::addSpecialFileRows(); }
    void specialFilesAreRefused()
    {
        QFETCH(QString, kind);
        const QString path = m_dir + "/special.preset";
        QVERIFY(vortest::makeSpecialFile(path, kind));
        // The check runs through vortest::resultInChild and gives 1 only when the file read as a
        // file that cannot be opened: no loaded path, no groups and no presets.
        const int result = vortest::resultInChild([&] {
            const PresetFile file = PresetFile::fromFile(path, true, false, true, true);
            return file.loadedPath().isEmpty() && file.groups().isEmpty() && file.ungroupedPresets().isEmpty()
                       ? 1
                       : 0;
        });
        QCOMPARE(result, 1);
    }

    // A preset file is read up to PresetFile::kMaxFileBytes bytes and PresetFile::kMaxPresets
    // presets; a larger one is refused with a warning and reads as a file that cannot be opened.
    void limits_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("presets");
        QTest::addColumn<QString>("refusal"); // empty: read
        // The size rows use one preset; the count rows pass size 0, which adds no padding.
        const qint64 max = PresetFile::kMaxFileBytes;
        QTest::newRow("at the size limit") << max << 1 << "";
        QTest::newRow("one byte over the size limit") << max + 1 << 1 << "larger than";
        QTest::newRow("at the count limit") << qint64(0) << PresetFile::kMaxPresets << "";
        QTest::newRow("one preset over the count limit")
            << qint64(0) << PresetFile::kMaxPresets + 1 << "more than";
    }
    void limits()
    {
        QFETCH(qint64, size);
        QFETCH(int, presets);
        QFETCH(QString, refusal);
        QByteArray text = "<profiles>";
        for (int i = 0; i < presets; ++i)
            text += "<profile><names><name lang=\"user\">p" + QByteArray::number(i) + "</name></names><uid>" +
                    QByteArray::number(i) + "</uid><BVVersion>6</BVVersion></profile>";
        // Padding goes inside an XML comment so that only the byte count changes.
        text += "<!--";
        const QByteArray tail = "--></profiles>";
        // Pads to the exact size: for a size limit S, S minus the current length minus the 14-byte
        // tail gives the number of 'x' bytes.
        if (size > 0)
            text += QByteArray(int(size - text.size() - tail.size()), 'x');
        text += tail;
        const QString path = m_dir + "/large.preset";
        writeAll(path, text);
        if (size > 0)
            QCOMPARE(QFileInfo(path).size(), size);
        if (!refusal.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Preset file not read.*" + refusal));
        const PresetFile file = PresetFile::fromFile(path, true, false, true, true);
        // A refused file has an empty loaded path and no presets; an accepted one lists every
        // profile as ungrouped.
        QCOMPARE(file.loadedPath().isEmpty(), !refusal.isEmpty());
        QCOMPARE(file.ungroupedPresets().size(), refusal.isEmpty() ? presets : 0);
    }

    void sanitizer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("vorelle");
        QTest::addColumn<QString>("expected");
        // Blanks are trimmed and a leading dot is dropped.
        QTest::newRow("hidden") << "  .hidden  " << false << "hidden";
        // Only one leading dot is removed.
        QTest::newRow("double dot") << "..x" << false << ".x";
        // A name left empty falls back to a name that depends on the edition.
        QTest::newRow("questions") << "???" << false << "preset";
        QTest::newRow("questions Vorelle") << "???" << true << "vorelle";
        QTest::newRow("letters kept")
            << QString::fromUtf8("Über naïve") << false << QString::fromUtf8("Über naïve");
        // The slash is removed, but the blanks around it are kept.
        QTest::newRow("slash keeps blanks") << "a / b" << false << "a  b";
        QTest::newRow("listed characters") << QString::fromUtf8("My: Set?'!*,|¡¿<>\\;^") << false << "My Set";
        // NUL and control characters are removed.
        QTest::newRow("NUL and controls") << QString("a") + QChar(0) + "b\x01" << false << "ab";
        // Dots alone, with or without blanks, fall back to the default name.
        QTest::newRow("dot dot") << ".. " << false << "preset";
        QTest::newRow("dot") << "." << false << "preset";
    }
    void sanitizer()
    {
        QFETCH(QString, name);
        QFETCH(bool, vorelle);
        Environment::setProductId(vorelle ? "Vorelle Photo 2" : "");
        QTEST(PresetFileNameSanitizer::sanitizeFileName(name), "expected");
    }

    void sanitizerLength()
    {
        // 300 characters of two UTF-8 bytes each come to 600 bytes.
        const QString longName = QString(300, QChar(0x00E9)); // two UTF-8 bytes each
        const QString s = PresetFileNameSanitizer::sanitizeFileName(longName);
        // The cut name plus the extension fits in 255 UTF-8 bytes, yet more than 240 bytes are
        // kept.
        QVERIFY(s.toUtf8().size() + Environment::presetExtension().toUtf8().size() <= 255);
        QVERIFY(s.toUtf8().size() > 240);
        // 80 four-byte characters make 320 bytes, each held in QString as a surrogate pair.
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(80);
        const QString e = PresetFileNameSanitizer::sanitizeFileName(emoji);
        // The cut never ends on a high surrogate without its low half.
        QVERIFY(!e.at(e.size() - 1).isHighSurrogate());
    }

    void deleteGroup_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("own file") << "own" << true;
        QTest::newRow("renamed group") << "renamed" << true;
        // A group that was never read, deleted by its name, finds Vivid.preset.
        QTest::newRow("never read, by its name") << "named" << true;
        // "Vivid?" sanitizes toward the same file name but does not delete Vivid.preset.
        QTest::newRow("names sanitizing alike") << "alike" << false;
        // A group uuid of "../x" in the other edition deletes nothing.
        QTest::newRow("uuid ../x") << "uuid" << false;
        QTest::newRow("built-in group") << "builtin" << false;
        // A file that holds two groups is not deleted for one of them.
        QTest::newRow("file of two groups") << "two" << false;
        // A copy outside the presets folder is not deleted.
        QTest::newRow("file outside the presets folder") << "outside" << false;
    }
    void deleteGroup()
    {
        QFETCH(QString, kind);
        const QString presets = Environment::presetsLocation();
        QDir(presets).removeRecursively();
        QVERIFY(QDir().mkpath(presets));
        const QString own = presets + "/Vivid.preset";
        {
            PresetFile f;
            auto *g = new PresetGroup("Vivid");
            g->appendPreset(makePreset("a", 1, 0.1f));
            f.setGroups({g});
            if (kind == "two")
                f.setGroups({g, new PresetGroup("Other")});
            QVERIFY(f.save(own, false));
            qDeleteAll(f.groups());
        }
        // The copy in m_dir must survive every row.
        const QString outside = m_dir + "/Vivid.preset";
        QFile::copy(own, outside);
        PresetFile file =
            PresetFile::fromFile(kind == "outside" ? outside : own, true, kind == "builtin", true, true);
        PresetGroup *g = file.groups().first();
        bool result = false;
        const QString renamedFile = presets + "/Renamed.preset";
        if (kind == "renamed") {
            // The renamed group deletes its own file, not the file its new name leads to.
            QFile::copy(outside, renamedFile);
            // The group is renamed to the name of the copied file, yet deleting it removes
            // Vivid.preset and keeps Renamed.preset.
            g->setName("Renamed", "user");
            result = PresetGroupDeleter(g).deleteGroup(QString());
            QVERIFY(QFile::exists(renamedFile));
        } else if (kind == "named" || kind == "alike" || kind == "uuid") {
            PresetGroup fresh(kind == "alike" ? "Vivid?" : "Vivid");
            if (kind == "uuid") {
                Environment::setProductId("Vorelle Photo 2");
                fresh.setDevelopGroup(true);
                fresh.setUuid("../x");
                // A file of the other edition's extension is placed beside Vivid.preset for this
                // row.
                QFile::copy(own, presets + "/Vivid.vorelle");
            }
            result = PresetGroupDeleter(&fresh).deleteGroup(QString());
        } else {
            result = PresetGroupDeleter(g).deleteGroup(QString());
        }
        QFETCH(bool, deleted);
        QCOMPARE(result, deleted);
        // In the other rows, Vivid.preset exists afterwards exactly when deletion was refused.
        if (kind != "uuid")
            QCOMPARE(QFile::exists(own), !deleted);
        QVERIFY(QFile::exists(outside));
        deleteGroups(file);
    }

    void fuzz()
    {
        // Seeded mutations of a valid file: reading never crashes, and every listed preset loads.
        const QString path = writeFixture(m_dir + "/seed.preset");
        const QByteArray seed = readAll(path);
        // A fixed seed gives the same 300 mutated files on every run.
        std::mt19937 rng(1234);
        static const char *const tokens[] = {"<profile>",
                                             "</profile>",
                                             "<group uuid=\"42\">",
                                             "</group>",
                                             "<uid>",
                                             "99999999999",
                                             "<BVVersion>7</BVVersion>",
                                             "<mapto>-3</mapto>",
                                             "&amp;",
                                             "<",
                                             "\xff\xfe"};
        const QString target = m_dir + "/fuzz.preset";
        // The reader's five error lines per broken group would fill the log.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        for (int round = 0; round < 300; ++round) {
            QByteArray data = seed;
            // Each round applies 1 to 5 edits to a fresh copy of the seed.
            for (int e = 0, n = 1 + int(rng() % 5); e < n; ++e) {
                // The range includes data.size(), so an insert or truncate can happen at the very
                // end.
                const int pos = int(rng() % uint32_t(data.size() + 1));
                switch (rng() % 4) {
                case 0:
                    data.insert(pos, tokens[rng() % (sizeof tokens / sizeof *tokens)]);
                    break;
                case 1:
                    // Removes 0 to 79 bytes starting at pos.
                    data.remove(pos, int(rng() % 80));
                    break;
                case 2:
                    data.truncate(pos);
                    break;
                default:
                    // An overwrite at the end position is skipped, since there is no byte there.
                    if (pos < data.size())
                        data[pos] = char(rng() % 256);
                }
            }
            writeAll(target, data);
            // The first fromFile flag alternates between rounds, so both settings are fuzzed.
            PresetFile file = PresetFile::fromFile(target, round % 2 == 0, false, true, true);
            // Forcing every group and ungrouped preset to load drives the positional reader over
            // the mutated bytes.
            for (PresetGroup *g : file.groups())
                g->ensureParamsAreInitialized();
            for (const auto &p : file.ungroupedPresets())
                p->ensureParamsAreInitialized();
            deleteGroups(file);
        }
        // The empty rule string drops the filter set above.
        QLoggingCategory::setFilterRules(QString());
    }
};

VOR_TEST_MAIN(TestPresetFile)
#include "tst_presetfile.moc"
