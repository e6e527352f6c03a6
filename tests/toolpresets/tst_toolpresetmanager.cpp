/*
 * Drives ToolPresetManager for the selective-colour tool against a fake panel and a real presets
 * folder on disk. FakePanel stands in for the tool's panel: fillParams copies its state out,
 * readParams copies a stack in, and it counts both and records the stored index at the moment it
 * reads. Each slot starts with a reset environment, cleared settings, an empty presets location
 * and a fresh panel; makeManager binds a manager to that panel. The slots cover built-in and user
 * listing, path resolution, saving with name cleaning and whole-file replacement, refusal of
 * broken or special files, and the signals of the folder watcher.
 */
#include "vortest.h"

#include "editor/tools/toolpresetmanager.h"
#include "environment/environment.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QSignalSpy>
#include <QXmlStreamReader>

#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Extension handed to the manager; every expected user file ends in ".selectivecolor".
const QString kExt = QStringLiteral("selectivecolor");

// A selective-colour panel: its state is a stack; it counts what the manager asks of it.
class FakePanel : public QObject, public BVXParamsFill
{
    Q_OBJECT
public:
    // Four layers, matching the stacks that presets carry.
    FakePanel() : state(4) {}

    void fillParams(QBVXParams *params) override
    {
        ++fills;
        params->CopyParams(&state);
    }

    void readParams(const QBVXParams *params) override
    {
        ++reads;
        // Records the setting at read time; -1 means unset and -2 means never read.
        // settingsOnlyOnLoad uses this to show the index is applied before the panel reads.
        indexWhenRead = QSettings().value(QStringLiteral("SelectiveColorIndex"), -1).toInt();
        state.CopyParams(params);
    }

    QBVXParams state;
    int fills = 0;
    int reads = 0;
    int indexWhenRead = -2;

signals:
    // Spied on to count the notifications that reach the panel and whether they count as user
    // changes.
    void changed(bool userChange);
};

QString userFolder()
{
    // The presets location is joined without a separator, so it must end with one.
    return Environment::presetsLocation() + QStringLiteral("SelectiveColor");
}

QString userFile(const QString &fileName)
{
    return userFolder() + QLatin1Char('/') + fileName;
}

void writeFile(const QString &path, const QByteArray &data)
{
    // Creates missing parent folders first. qFatal aborts the whole run if the file cannot be
    // opened, rather than failing a single slot.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(data);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // Returns an empty array for a missing or unreadable file, so comparisons against it fail
    // instead of crashing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray selectiveColorFile(int warm, const QByteArray &extra = QByteArray())
{
    // A minimal preset holding only iSplitColorWarm, plus any extra elements placed inside params.
    return "<SelectiveColorPreset><params><iSplitColorWarm>" + QByteArray::number(warm) +
           "</iSplitColorWarm>" + extra + "</params></SelectiveColorPreset>";
}

// Collects the first argument of each emission, in order; for the manager's signals this is the
// preset name.
QStringList firstArguments(const QSignalSpy &spy)
{
    QStringList names;
    for (const QList<QVariant> &args : spy)
        names << args.at(0).toString();
    return names;
}

} // namespace

class TestToolPresetManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakePanel> panel;

    // The folder name is used for both the built-in resource path and the user folder. panel must
    // already exist, which init ensures.
    std::unique_ptr<ToolPresetManager> makeManager()
    {
        return std::make_unique<ToolPresetManager>(ToolWidgetType::SelectiveColor,
                                                   QStringLiteral("SelectiveColor"), kExt, *panel);
    }

private slots:
    void init()
    {
        vortest::resetEnvironment();
        QSettings().clear();
        QDir(Environment::presetsLocation()).removeRecursively();
        panel = std::make_unique<FakePanel>();
    }

    // Managers are locals of each slot and are destroyed when the slot returns, before the panel
    // they refer to is released here.
    void cleanup() { panel.reset(); }

    void builtInList()
    {
        auto manager = makeManager();
        // Built-in names drop any numeric prefix and the extension, e.g. "01_Warm.selectivecolor"
        // lists as Warm. The order is not alphabetical.
        QCOMPARE(manager->getBuiltInPresetFileNames(),
                 (QStringList{"SuperWarm", "Warm", "Cool", "Skin_Soft", "Neutral", "Plain"}));
        QCOMPARE(manager->getPresetFileNames(QStringLiteral(":presets/SelectiveColor/Sub")),
                 (QStringList{"Warm", "Cool"}));
    }

    void presetPath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("expected"); // built-in path, or "user:" + file name
        // Built-in lookup matches the whole name after the prefix: Skin_Soft finds 01_Skin_Soft,
        // but Soft and arm find nothing. Wildcards are taken literally, and the search reaches two
        // folders down. User names are rejected, with an empty path, if they contain a separator
        // or start with a dot.
        const int builtIn = int(ToolPresetType::BuiltIn);
        const int user = int(ToolPresetType::UserDefined);
        const QString root = QStringLiteral(":presets/SelectiveColor/");
        QTest::newRow("in a subfolder") << "Warm" << builtIn << root + "Sub/01_Warm.selectivecolor";
        QTest::newRow("no suffix match") << "arm" << builtIn << QString();
        QTest::newRow("underscore in the name")
            << "Skin_Soft" << builtIn << root + "01_Skin_Soft.selectivecolor";
        QTest::newRow("part after the second underscore") << "Soft" << builtIn << QString();
        QTest::newRow("without underscore") << "Plain" << builtIn << root + "Plain.selectivecolor";
        QTest::newRow("two folders down") << "Deep" << builtIn << root + "Sub/Deep/05_Deep.selectivecolor";
        QTest::newRow("star is plain") << "*" << builtIn << QString();
        QTest::newRow("question mark is plain") << "W?rm" << builtIn << QString();
        QTest::newRow("bracket is plain") << "[W]arm" << builtIn << QString();
        QTest::newRow("empty") << "" << builtIn << QString();
        QTest::newRow("user") << "Portrait" << user << "user:Portrait.selectivecolor";
        QTest::newRow("user dotted") << "Warm.v2" << user << "user:Warm.v2.selectivecolor";
        QTest::newRow("user traversal") << "../x" << user << QString();
        QTest::newRow("user separator") << "a/b" << user << QString();
        QTest::newRow("user hidden") << ".hidden" << user << QString();
        QTest::newRow("user dot dot") << ".." << user << QString();
    }

    void presetPath()
    {
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(QString, expected);
        auto manager = makeManager();
        // The user folder depends on the environment at run time, so the placeholder is expanded
        // here.
        if (expected.startsWith(QLatin1String("user:")))
            expected = userFile(expected.mid(5));
        QCOMPARE(manager->getPresetPath(name, static_cast<ToolPresetType>(type)), expected);
    }

    void builtInWinsOverUser()
    {
        writeFile(userFile("Warm.selectivecolor"), selectiveColorFile(1));
        writeFile(userFile("Own.selectivecolor"), selectiveColorFile(2));
        auto manager = makeManager();
        // A user file named like a built-in one does not hide it; the built-in path wins.
        QCOMPARE(manager->getPresetPath("Warm"),
                 QStringLiteral(":presets/SelectiveColor/Sub/01_Warm.selectivecolor"));
        QCOMPARE(manager->getPresetPath("Own"), userFile("Own.selectivecolor"));
        QCOMPARE(manager->getPresetName("Warm"), QStringLiteral("Warm"));
        // The returned name can differ from the listed file name, as SuperWarm giving "Super Warm"
        // shows.
        QCOMPARE(manager->getPresetName("SuperWarm"), QStringLiteral("Super Warm"));
    }

    // Names of any extension are listed; one that is no preset of the tool fails to load and
    // changes nothing.
    void userList()
    {
        writeFile(userFile("Portrait.selectivecolor"), selectiveColorFile(11));
        writeFile(userFile("notes.txt"), "not a preset");
        writeFile(userFile("Warm.v2.selectivecolor"), selectiveColorFile(22));
        writeFile(userFile(".hidden.selectivecolor"), selectiveColorFile(33));
        QDir().mkpath(userFile("folder.selectivecolor"));
        auto manager = makeManager();
        // Hidden files and folders are left out, other extensions are listed, and only the last
        // extension is cut. Sorting ignores case: notes comes before Portrait, although 'P' sorts
        // before 'n' by code.
        QCOMPARE(manager->getUserDefinedPresetFileNames(), (QStringList{"notes", "Portrait", "Warm.v2"}));

        panel->state.layers[0].iSplitColorWarm = 5;
        // Loading notes looks for notes.selectivecolor, which does not exist. The load fails with
        // that file named in the error, and the panel is left untouched.
        QVERIFY(!manager->activatePreset("notes", ToolPresetType::UserDefined));
        QVERIFY(manager->lastError().contains(QLatin1String("notes.selectivecolor")));
        QCOMPARE(panel->state.layers[0].iSplitColorWarm, 5);
        QCOMPARE(panel->reads, 0);

        QVERIFY(manager->activatePreset("Warm.v2", ToolPresetType::UserDefined));
        QCOMPARE(panel->state.layers[0].iSplitColorWarm, 22);
        QCOMPARE(manager->getPresetName("Warm.v2"), QStringLiteral("Warm.v2"));
    }

    void save_data()
    {
        QTest::addColumn<bool>("vorelle");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        // File names are cleaned: separators vanish ("a/b:c" becomes "abc"), "../x" becomes "x",
        // and leading dots are stripped. When nothing is left, the name falls back to "preset", or
        // to the edition's own fallback name in the named edition.
        QTest::newRow("plain") << false << "Portrait"
                               << "Portrait";
        QTest::newRow("dotted round-trips") << false << "Warm.v2"
                                            << "Warm.v2";
        QTest::newRow("separator") << false << "a/b:c"
                                   << "abc";
        QTest::newRow("traversal") << false << "../x"
                                   << "x";
        QTest::newRow("leading dots") << false << "...hidden"
                                      << "hidden";
        QTest::newRow("only dots") << false << "...."
                                   << "preset";
        QTest::newRow("empty") << false << ""
                               << "preset";
        QTest::newRow("Vorelle plain") << true << "Portrait"
                                       << "Portrait";
        QTest::newRow("Vorelle empty") << true << ""
                                       << "vorelle";
    }

    // The file holds one "user" name, its base name, and lists under that name.
    void save()
    {
        QFETCH(bool, vorelle);
        QFETCH(QString, name);
        QFETCH(QString, file);
        Environment::setProductId(vorelle ? "Vorelle Photo 2" : "");
        // Cleared again after the edition is set, so the listing below sees only this save.
        QDir(Environment::presetsLocation()).removeRecursively();
        auto manager = makeManager();
        panel->state.layers[0].iSplitColorCold = -17;
        QVERIFY(manager->savePreset(name));
        const QString path = userFile(file + ".selectivecolor");
        QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
        // Hidden entries are included, so a leftover temporary file would show up here.
        QCOMPARE(QDir(userFolder()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{file + ".selectivecolor"});
        // The traversal row must not write beside the user folder.
        QVERIFY(!QFileInfo::exists(Environment::presetsLocation() + "x.selectivecolor"));
        const QByteArray xml = readFile(path);
        // The file carries exactly one name, under user, equal to the cleaned file name.
        QCOMPARE(xml.count("<name "), 1);
        QVERIFY(xml.contains("<names><name lang=\"user\">" + file.toUtf8() + "</name></names>"));
        QVERIFY(!xml.startsWith("<?xml"));
        QCOMPARE(manager->getUserDefinedPresetFileNames(), QStringList{file});
        QCOMPARE(manager->getPresetName(file), file);
        QVERIFY(manager->paramsEqual(file, &panel->state));
    }

    // A write that fails part-way leaves the old file whole.
    void failedWriteKeepsOldFile()
    {
        auto manager = makeManager();
        panel->state.layers[0].iSplitColorWarm = 40;
        QVERIFY(manager->savePreset("Keep"));
        const QString path = userFile("Keep.selectivecolor");
        const QByteArray before = readFile(path);
        // The first save needs more than 400 bytes, so a 200-byte limit below must cut the second
        // save short.
        QVERIFY(before.size() > 400);

        panel->state.layers[0].iSplitColorWarm = -40;
        struct rlimit old;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        // With SIGXFSZ ignored, writes past the limit fail with an error instead of killing the
        // process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = 200;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool saved = manager->savePreset("Keep");
        // Limit and handler are restored before any assertion, so a failing check cannot leave
        // them in force for later slots.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(!saved);
        QVERIFY(!manager->lastError().isEmpty());
        // The old content is byte-identical, so the file is replaced only after a complete write.
        QCOMPARE(readFile(path), before);
        // A folder that does not exist makes writePreset fail.
        QVERIFY(!manager->writePreset(QStringLiteral("/nonexistent-folder/x.selectivecolor")));
    }

    // A link named like a preset in the user folder is replaced by the saved file; what it points
    // to (outside the folder) is never written.
    void saveReplacesLinkNotTarget_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to a file outside") << "symlink";
        QTest::newRow("link to a missing file outside") << "dangling";
        QTest::newRow("link to a folder outside") << "folder";
        QTest::newRow("hard link to a file outside") << "hardlink";
    }
    void saveReplacesLinkNotTarget()
    {
        QFETCH(QString, kind);
        QTemporaryDir outsideDir;
        QVERIFY(outsideDir.isValid());
        const QString outside = outsideDir.filePath("victim.txt");
        const QByteArray victim("not a preset: must stay as it is");
        writeFile(outside, victim);
        QDir().mkpath(userFolder());
        const QString path = userFile("Linked.selectivecolor");
        if (kind == QLatin1String("symlink"))
            QVERIFY(QFile::link(outside, path));
        else if (kind == QLatin1String("dangling"))
            QVERIFY(QFile::link(outsideDir.filePath("missing.txt"), path));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QFile::link(outsideDir.path(), path));
        else
            QCOMPARE(::link(QFile::encodeName(outside).constData(), QFile::encodeName(path).constData()), 0);

        auto manager = makeManager();
        panel->state.layers[0].iSplitColorWarm = 21;
        QVERIFY2(manager->savePreset("Linked"), qPrintable(manager->lastError()));
        // The outside file keeps its content whatever kind of link stood in its place.
        QCOMPARE(readFile(outside), victim);
        // A dangling link must not create its target.
        QVERIFY(!QFileInfo::exists(outsideDir.filePath("missing.txt")));
        QCOMPARE(QDir(outsideDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"victim.txt"});
        const QFileInfo saved(path);
        // The link itself is replaced by a regular file holding the new value.
        QVERIFY(saved.isFile() && !saved.isSymLink());
        QVERIFY(readFile(path).contains("<iSplitColorWarm>21</iSplitColorWarm>"));
        QCOMPARE(QDir(userFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"Linked.selectivecolor"});
    }

    // Only regular files are read: a FIFO, a device or a folder in place of a preset is refused at
    // once, never waited on or read without end.
    void specialFilesAreRefused_data() { vortest::addSpecialFileRows(); }
    void specialFilesAreRefused()
    {
        QFETCH(QString, kind);
        QDir().mkpath(userFolder());
        const QString path = userFile("Special.selectivecolor");
        QVERIFY(vortest::makeSpecialFile(path, kind));
        auto manager = makeManager();
        // The lambda returns 1 only if getPreset, activatePreset and getPresetName all refuse the
        // special file.
        const int refused = vortest::resultInChild([&] {
            return !manager->getPreset(path) &&
                           !manager->activatePreset("Special", ToolPresetType::UserDefined) &&
                           manager->getPresetName("Special").isEmpty()
                       ? 1
                       : 0;
        });
        QCOMPARE(refused, 1);
    }

    void deletePreset_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("remaining"); // in the user folder
        // A missing name still returns true. Traversal, absolute and hidden names return false and
        // delete nothing.
        QTest::newRow("listed") << "Portrait" << true << QStringList{"x.selectivecolor"};
        QTest::newRow("missing") << "Gone" << true
                                 << QStringList{"Portrait.selectivecolor", "x.selectivecolor"};
        QTest::newRow("traversal") << "../x" << false
                                   << QStringList{"Portrait.selectivecolor", "x.selectivecolor"};
        QTest::newRow("absolute") << "/tmp/x" << false
                                  << QStringList{"Portrait.selectivecolor", "x.selectivecolor"};
        QTest::newRow("hidden") << ".x" << false
                                << QStringList{"Portrait.selectivecolor", "x.selectivecolor"};
    }

    void deletePreset()
    {
        QFETCH(QString, name);
        QFETCH(bool, result);
        QFETCH(QStringList, remaining);
        writeFile(userFile("Portrait.selectivecolor"), selectiveColorFile(1));
        writeFile(userFile("x.selectivecolor"), selectiveColorFile(1));
        writeFile(userFile(".x.selectivecolor"), selectiveColorFile(1));
        const QString outside = Environment::presetsLocation() + "x.selectivecolor";
        writeFile(outside, selectiveColorFile(1));
        auto manager = makeManager();
        QCOMPARE(manager->deletePreset(name), result);
        // Only plain files are listed, so the expected list is exact.
        QCOMPARE(QDir(userFolder()).entryList(QDir::Files), remaining);
        // Neither the file beside the folder nor the hidden one may be removed by any row.
        QVERIFY(QFileInfo::exists(outside));
        QVERIFY(QFileInfo::exists(userFile(".x.selectivecolor")));
    }

    void brokenFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        // Every row must be reported as damaged. The cut-off file holds an index before the break,
        // so a failed read must not apply it.
        QTest::newRow("cut off") << QByteArray(
                                        "<SelectiveColorPreset><params><iSplitColorWarm>77</iSplitColorWarm>"
                                        "<iSelectiveColorIndex>4</iSelectiveColorIndex><bSelect")
                                 << "damaged";
        QTest::newRow("bad tag after values")
            << QByteArray(
                   "<SelectiveColorPreset><params><iSplitColorWarm>77</iSplitColorWarm></oops></params>"
                   "</SelectiveColorPreset>")
            << "damaged";
        QTest::newRow("junk after the root") << selectiveColorFile(77) + "<more/>"
                                             << "damaged";
        QTest::newRow("empty") << QByteArray() << "damaged";
    }

    // A broken file changes nothing in the panel or the settings.
    void brokenFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        writeFile(userFile("Broken.selectivecolor"), content);
        auto manager = makeManager();
        QSignalSpy changed(panel.get(), &FakePanel::changed);
        panel->state.layers[0].iSplitColorWarm = 3;
        // getPreset, activatePreset and importPreset all refuse the same file. The panel, its
        // counters, its signal, the settings, the name and the comparison must all show that
        // nothing was applied.
        QVERIFY(!manager->getPreset(userFile("Broken.selectivecolor")));
        QVERIFY(!manager->activatePreset("Broken", ToolPresetType::UserDefined));
        QVERIFY2(manager->lastError().contains(message), qPrintable(manager->lastError()));
        QVERIFY(!manager->importPreset(userFile("Broken.selectivecolor")));
        QCOMPARE(panel->state.layers[0].iSplitColorWarm, 3);
        QCOMPARE(panel->reads, 0);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!QSettings().contains(QStringLiteral("SelectiveColorIndex")));
        QCOMPARE(manager->getPresetName("Broken"), QString());
        QVERIFY(!manager->paramsEqual("Broken", &panel->state));
    }

    // A file under another tool's root is read all the same: the root's name plays no part, and
    // what the file holds of this tool's block reaches the panel.
    void otherToolRootRead()
    {
        // The root belongs to black and white, but iSplitColorWarm is part of this tool's block,
        // so 77 reaches the panel.
        writeFile(userFile("Other.selectivecolor"),
                  "<BlackWhiteToolPreset><params><iSplitColorWarm>77</iSplitColorWarm>"
                  "</params></BlackWhiteToolPreset>");
        auto manager = makeManager();
        panel->state.layers[0].iSplitColorWarm = 3;
        QVERIFY(manager->activatePreset("Other", ToolPresetType::UserDefined));
        QCOMPARE(panel->state.layers[0].iSplitColorWarm, 77);
        QCOMPARE(manager->getPresetName("Other"), QStringLiteral("Other"));
    }

    // Listing and comparing read the indices into the preset only; loading applies them before the
    // panel reads, then tells the panel at once.
    void settingsOnlyOnLoad()
    {
        writeFile(userFile("Indexed.selectivecolor"),
                  selectiveColorFile(15, "<iSelectiveColorIndex>6</iSelectiveColorIndex>"));
        auto manager = makeManager();
        QSignalSpy changed(panel.get(), &FakePanel::changed);
        // Listing, naming, comparing and getPreset each read the file, yet none of them may write
        // the index into settings.
        manager->getUserDefinedPresetFileNames();
        QCOMPARE(manager->getPresetName("Indexed"), QStringLiteral("Indexed"));
        QVERIFY(!manager->paramsEqual("Indexed", &panel->state));
        QVERIFY(manager->getPreset(manager->getPresetPath("Indexed")));
        QVERIFY(!QSettings().contains(QStringLiteral("SelectiveColorIndex")));

        QVERIFY(manager->activatePreset("Indexed", ToolPresetType::UserDefined));
        // Loading stores index 6 before the panel reads, then notifies the panel once with
        // userChange false.
        QCOMPARE(panel->indexWhenRead, 6);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toBool(), false);
        // After loading, the panel state matches the file.
        QVERIFY(manager->paramsEqual("Indexed", &panel->state));
    }

    // Values the file does not hold keep the panel's; a file without names is named after itself.
    void loadStartsFromPanel()
    {
        writeFile(userFile("Bare.selectivecolor"), selectiveColorFile(-8));
        auto manager = makeManager();
        // The file holds only warm; cold 44 and contrast 0.7 must survive, because loading starts
        // from a copy of the panel.
        panel->state.layers[0].iSplitColorCold = 44;
        panel->state.layers[0].contrast = 0.7f;
        QVERIFY(manager->importPreset(userFile("Bare.selectivecolor")));
        QCOMPARE(panel->state.layers[0].iSplitColorWarm, -8);
        QCOMPARE(panel->state.layers[0].iSplitColorCold, 44);
        QCOMPARE(panel->state.layers[0].contrast, 0.7f);
        QCOMPARE(manager->getPresetName("Bare"), QStringLiteral("Bare"));
        // Plain is a built-in name and Missing does not exist, so the latter gives an empty
        // string.
        QCOMPARE(manager->getPresetName("Plain"), QStringLiteral("Plain"));
        QCOMPARE(manager->getPresetName("Missing"), QString());
    }

    void exportAndImport()
    {
        auto manager = makeManager();
        panel->state.layers[0].iSplitColorWarm = 71;
        // Only the last extension is cut, so the stored name is Exported.v1.
        const QString path = vortest::homeDir() + "/Exported.v1.selectivecolor";
        QVERIFY(manager->exportPreset(path));
        QVERIFY(readFile(path).contains("<name lang=\"user\">Exported.v1</name>"));
        panel->state.layers[0].iSplitColorWarm = 0;
        QVERIFY(manager->importPreset(path));
        QCOMPARE(panel->state.layers[0].iSplitColorWarm, 71);
        // Exporting and importing outside the user folder must not create that folder.
        QVERIFY(!QFileInfo::exists(userFolder()));
    }

    // --- Watching ---

    void watcherAddUpdateRemove()
    {
        writeFile(userFile("Old.selectivecolor"), selectiveColorFile(1));
        auto manager = makeManager();
        QSignalSpy added(manager.get(), &ToolPresetManager::presetAdded);
        QSignalSpy updated(manager.get(), &ToolPresetManager::presetUpdated);
        QSignalSpy removed(manager.get(), &ToolPresetManager::presetRemoved);

        writeFile(userFile("New.v2.selectivecolor"), selectiveColorFile(2));
        // Watcher signals arrive asynchronously, so each expectation is polled for up to ten
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(firstArguments(added), QStringList{"New.v2"}, 10000);

        writeFile(userFile("Old.selectivecolor"), selectiveColorFile(3));
        QTRY_VERIFY_WITH_TIMEOUT(firstArguments(updated).contains("Old"), 10000);

        // Saving replaces the file. A second save, after the first's signals are cleared, must
        // still be seen, and so must the external write below: the watch follows the replaced
        // file.
        QVERIFY(manager->savePreset("Old"));
        updated.clear();
        QVERIFY(manager->savePreset("Old"));
        QTRY_VERIFY_WITH_TIMEOUT(firstArguments(updated).contains("Old"), 10000);
        // The replaced file is still watched.
        updated.clear();
        writeFile(userFile("Old.selectivecolor"), selectiveColorFile(4));
        QTRY_VERIFY_WITH_TIMEOUT(firstArguments(updated).contains("Old"), 10000);

        QVERIFY(manager->deletePreset("New.v2"));
        QTRY_COMPARE_WITH_TIMEOUT(firstArguments(removed), QStringList{"New.v2"}, 10000);
        // Deleting causes no further added signals.
        QCOMPARE(firstArguments(added), QStringList{"New.v2"});
    }

    // One notification announces every new file, in name order.
    void watcherTwoFilesAtOnce()
    {
        // The folder exists before the manager is built, so it is watched from the start.
        QDir().mkpath(userFolder());
        auto manager = makeManager();
        QSignalSpy added(manager.get(), &ToolPresetManager::presetAdded);
        writeFile(userFile("Beta.selectivecolor"), selectiveColorFile(1));
        writeFile(userFile("Alpha.selectivecolor"), selectiveColorFile(2));
        // Beta is written first, but the names arrive in name order.
        QTRY_COMPARE_WITH_TIMEOUT(firstArguments(added), (QStringList{"Alpha", "Beta"}), 10000);
    }

    // A folder made after the manager by saving is watched from then on.
    void watcherFolderMadeLater()
    {
        // No folder exists when the manager is built. The save creates it, and files written later
        // are still reported.
        QVERIFY(!QFileInfo::exists(userFolder()));
        auto manager = makeManager();
        QSignalSpy added(manager.get(), &ToolPresetManager::presetAdded);
        QVERIFY(manager->savePreset("First"));
        QTRY_COMPARE_WITH_TIMEOUT(firstArguments(added), QStringList{"First"}, 10000);
        writeFile(userFile("Second.selectivecolor"), selectiveColorFile(2));
        QTRY_COMPARE_WITH_TIMEOUT(firstArguments(added), (QStringList{"First", "Second"}), 10000);
    }
};

VOR_TEST_MAIN(TestToolPresetManager)
#include "tst_toolpresetmanager.moc"
