/*
 * Exercises LutLibrary against small trees built in temporary folders, so each case controls
 * exactly which files exist. User LUTs sit under Input or Output, then one category folder, then
 * the file. Built-in ones sit one or two folders below "<bin>/lut" or wherever its index file
 * points. Each identifier is the MD5 of the file's path relative to its root. The tests expect
 * getLut to cache one context per identifier and rescan the user tree for unknown ones. They also
 * expect it to refuse paths that leave the root and to keep returning the same context across map
 * rebuilds and threads. fillLutContextsInParams is checked slot by slot against a layer's
 * switches, with FakeSkintone answering skin-tone types.
 */
#include "vortest.h"

#include "environment/md5.h"
#include "lutfixtures.h"
#include "params/bvxdefaults.h"
#include "params/bvxfunctions.h"
#include "params/parametersbv.h"
#include "platform/lut3d/lut3d.h"
#include "platform/lutlibrary.h"
#include "presets/look.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <thread>

using namespace lutfix;

namespace {

// Table that returns its input; the default for cubeText.
Rgb identity(double r, double g, double b)
{
    return {r, g, b};
}

// A valid two-point ".cube" file of the table f.
QByteArray cubeText(const Func &f = identity)
{
    // The header asks for two grid points per axis; makeGrid samples f at each corner and cubeBody
    // writes the rows.
    return "LUT_3D_SIZE 2\n" + cubeBody(makeGrid(2, f));
}

// Creates missing parent folders first and returns false if either step fails, so callers wrap it
// in QVERIFY.
bool put(const QString &root, const QString &relative, const QByteArray &data = cubeText())
{
    const QString path = root + QLatin1Char('/') + relative;
    return QDir().mkpath(QFileInfo(path).absolutePath()) && writeFile(path, data);
}

// Digest of the UTF-8 relative path, the form guidIsDigestOfRelativePath shows the library's
// identifiers take.
std::string guidOf(const QString &relative)
{
    return md5(relative.toUtf8().toStdString());
}

bool contains(const std::vector<std::string> &list, const std::string &guid)
{
    return std::find(list.begin(), list.end(), guid) != list.end();
}

QString pathOf(const AVFilterContext *context)
{
    // A null context gives an empty path, whose base name is empty, which matches an absent entry
    // in a SlotFiles map.
    return context ? QString::fromUtf8(context->priv->path) : QString();
}

// A layer with every LUT switch and identifier cleared.
void clearLuts(ParametersBV &p)
{
    // After the defaults, every field that can select a LUT is cleared explicitly, so only a
    // test's own setter fills a slot.
    p.SetToDefault();
    p.inLUT = p.outLUT = p.guidBuiltinInlutSky = zeroGuid();
    p.guidBuiltinInlutFoliageGreen = p.guidBuiltinInlutFoliageBrown = zeroGuid();
    p.bBuiltinInLutSky = p.bBuiltinInLutFoliage = p.bBuiltinOutLutVibrancy = false;
    p.bNeutralDensity = p.bDarkSkin = p.bSplitColor = false;
    p.bFinishSaturation = p.bFinishTemp = p.bFinishTint = p.bFinishVibrancy = false;
    p.iSplitColorWarm = p.iSplitColorCold = 0;
    p.iSkintoneType = 0;
    // Strength 0 keeps the AI skin-tone slot empty whatever the type, as the "skin tone strength
    // 0" row relies on.
    p.iSkintoneStrengthLut = 0;
}

// Identifiers the fake returns for types 0, 1 and 2; slotTestFiles indexes them to built-in files.
const char *const kSkinTexts[] = {"11111111111111111111111111111111", "22222222222222222222222222222222",
                                  "33333333333333333333333333333333"};

// The engine's skin-tone entry as a fake: types 0 to 2 have a LUT, others none (null).
struct FakeSkintone
{
    // Shared, so the lambda handed to the library keeps counting into the same counter even if it
    // outlives this object, and the test can read calls afterwards.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    LutLibrary::SkintoneLookup lookup()
    {
        auto counter = calls;
        return [counter](int type, int *a, int *b) -> const char * {
            // Atomic, because the library may call the lookup from several threads.
            ++*counter;
            *a = *b = 0;
            // Types outside 0..2, negatives included, get null, like an engine type without a LUT.
            return type >= 0 && type < 3 ? kSkinTexts[type] : nullptr;
        };
    }
};

using Setter = std::function<void(ParametersBV &)>;

} // namespace

// Lets data rows carry a function that sets one layer's switches.
Q_DECLARE_METATYPE(Setter)

class TestLutLibrary : public QObject
{
    Q_OBJECT

private slots:
    void guidIsDigestOfRelativePath();
    void whichFilesAreLuts_data();
    void whichFilesAreLuts();
    void capitalExtensionIsReadAsCube();
    void rootsAreJoinedAsComponents_data();
    void rootsAreJoinedAsComponents();
    void fileAddedLaterIsFoundButNotListed();
    void badFileIsNotCachedAndIsRetried();
    void rootRecurringInsidePath();
    void pathsStayInsideRoot_data();
    void pathsStayInsideRoot();
    void userCategoryLinkedOutsideIsRefused();
    void zeroGuidScansNothing();
    void cachedContextsLiveWithLibrary();
    void slotTable_data();
    void slotTable();
    void skintoneEntryAskedForEveryLayer();
    void eightThreadsLookUpAtOnce();
    void lookGuidsAreLibraryGuids();
};

void TestLutLibrary::guidIsDigestOfRelativePath()
{
    QTemporaryDir dir;
    QVERIFY(put(dir.path() + "/luts", "Input/Warm/amber.cube"));
    LutLibrary library(QString(), dir.path() + "/luts");
    QVERIFY(library.fillMapLutPaths(false));
    const std::vector<std::string> list = library.GetListOfLuts();
    // Exactly one identifier is expected, the digest of "Input/Warm/amber.cube", and
    // guidForRelativePath must produce the same value.
    QCOMPARE(list, std::vector<std::string>{"37bfa5f5bca53be56c4b5b3cb1e20a89"});
    QCOMPARE(LutLibrary::guidForRelativePath("Input/Warm/amber.cube"), list.front());
    QVERIFY(library.getLut(list.front(), false));

    // The same tree elsewhere keeps its identifiers; a renamed category changes them.
    QVERIFY(put(dir.path() + "/moved/deeper", "Input/Warm/amber.cube"));
    QVERIFY(put(dir.path() + "/moved/deeper", "Input/Cool/amber.cube"));
    // The root here has a trailing slash and no fillMapLutPaths call; listing alone is expected to
    // find both files.
    LutLibrary moved(QString(), dir.path() + "/moved/deeper/");
    const std::vector<std::string> movedList = moved.GetListOfLuts();
    // The same relative path under a different root keeps its identifier.
    QVERIFY(contains(movedList, list.front()));
    QVERIFY(contains(movedList, guidOf("Input/Cool/amber.cube")));
    QCOMPARE(movedList.size(), size_t(2));
}

void TestLutLibrary::whichFilesAreLuts_data()
{
    // builtIn decides which root gets the file: "<tmp>/bin/lut" or "<tmp>/luts".
    QTest::addColumn<bool>("builtIn");
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("isLut");
    QTest::newRow("user category file") << false << "Input/Warm/amber.cube" << true;
    QTest::newRow("output category file") << false << "Output/Film/look.3dl" << true;
    QTest::newRow("every kind: itx") << false << "Output/Film/a.itx" << true;
    QTest::newRow("every kind: davlut") << false << "Output/Film/b.davlut" << true;
    QTest::newRow("mga in capitals") << false << "Output/Film/c.MGA" << true;
    // User files must sit in a category folder: a file directly under Input or Output, or one
    // level below a category, is skipped.
    QTest::newRow("directly in Input") << false << "Input/loose.cube" << false;
    QTest::newRow("directly in Output") << false << "Output/loose.cube" << false;
    QTest::newRow("capital extension") << false << "Input/Warm/CAPS.CUBE" << true;
    QTest::newRow("txt ignored") << false << "Input/Warm/notes.txt" << false;
    QTest::newRow("no extension") << false << "Input/Warm/cube" << false;
    QTest::newRow("two levels down") << false << "Input/Warm/deeper/x.cube" << false;
    QTest::newRow("not a walked folder") << false << "Other/Warm/x.cube" << false;
    // Built-in files count one or two folders down, but not in the root itself.
    QTest::newRow("built-in category of the root") << true << "foliage/x.cube" << true;
    QTest::newRow("built-in category of foliage") << true << "foliage/green/x.cube" << true;
    QTest::newRow("built-in file in the root") << true << "x.cube" << false;
    QTest::newRow("built-in Input is no walked folder") << true << "Input/Warm/x.cube" << false;
}

void TestLutLibrary::whichFilesAreLuts()
{
    QFETCH(bool, builtIn);
    QFETCH(QString, relative);
    QFETCH(bool, isLut);
    QTemporaryDir dir;
    const QString root = builtIn ? dir.path() + "/bin/lut" : dir.path() + "/luts";
    QVERIFY(put(root, relative));
    LutLibrary library(dir.path() + "/bin", dir.path() + "/luts");
    // fillMapLutPaths must report true only when it found a LUT, so the single file decides the
    // result.
    QCOMPARE(library.fillMapLutPaths(builtIn), isLut);
    // Built-in identifiers are checked by loading, while user files are checked through the
    // listing.
    if (builtIn) {
        // The file holds cube text, so a found file also loads.
        QCOMPARE(library.getLut(guidOf(relative), true) != nullptr, isLut);
    } else {
        QCOMPARE(contains(library.GetListOfLuts(), guidOf(relative)), isLut);
    }
}

void TestLutLibrary::capitalExtensionIsReadAsCube()
{
    QTemporaryDir dir;
    // affineSwap gives a table whose corners differ, so a file read as something other than cube
    // text would fail the checks below.
    QVERIFY(put(dir.path(), "Input/Warm/CAPS.CUBE", cubeText(affineSwap)));
    LutLibrary library(QString(), dir.path());
    library.fillMapLutPaths(false);
    const AVFilterContext *context = library.getLut(guidOf("Input/Warm/CAPS.CUBE"), false);
    QVERIFY(context);
    // affineSwap maps (1, 0, 0) to (0, 0, 0) and (0, 0, 0) to (0, 1, 0).
    const float *black = context->priv->table[0][0][0];
    // Index 15 is the top of the first axis in the loaded table, so this entry holds the red
    // corner.
    const float *red = context->priv->table[15][0][0];
    // Channel 1 is green: black must map to green 1 and red to green 0.
    QVERIFY(std::fabs(black[1] - 1.0f) < 1e-6f);
    QVERIFY(std::fabs(red[1]) < 1e-6f);
    // Map keys are lower case: the same identifier in capitals names nothing.
    QString upper = QString::fromStdString(guidOf("Input/Warm/CAPS.CUBE")).toUpper();
    QVERIFY(!library.getLut(upper.toStdString(), false));
}

void TestLutLibrary::rootsAreJoinedAsComponents_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("without trailing slash") << QString();
    QTest::newRow("with trailing slash") << QStringLiteral("/");
    QTest::newRow("with doubled slash") << QStringLiteral("//");
}

void TestLutLibrary::rootsAreJoinedAsComponents()
{
    QFETCH(QString, suffix);
    QTemporaryDir dir;
    QVERIFY(put(dir.path() + "/bin/lut", "color/x.cube"));
    QVERIFY(put(dir.path() + "/user", "Output/Film/y.cube"));
    LutLibrary library(dir.path() + "/bin" + suffix, dir.path() + "/user" + suffix);
    // Slashes at the end of either root collapse, so "<tmp>/bin//" still gives "<tmp>/bin/lut",
    // and the user folders end in "/Input" and "/Output".
    QCOMPARE(library.builtInRoot(), dir.path() + "/bin/lut");
    QCOMPARE(library.getLutFolder(true), dir.path() + "/user/Input");
    QCOMPARE(library.getLutFolder(false), dir.path() + "/user/Output");
    QVERIFY(library.fillMapLutPaths(true));
    QVERIFY(library.fillMapLutPaths(false));
    // Lookups on both roots must still work after the join.
    QVERIFY(library.getLut(guidOf("color/x.cube"), true));
    QVERIFY(library.getLut(guidOf("Output/Film/y.cube"), false));
}

void TestLutLibrary::fileAddedLaterIsFoundButNotListed()
{
    QTemporaryDir dir;
    QVERIFY(put(dir.path(), "Input/Warm/amber.cube"));
    LutLibrary library(QString(), dir.path());
    QVERIFY(library.fillMapLutPaths(false));
    QCOMPARE(library.GetListOfLuts().size(), size_t(1));

    // Written after the map was built, so only a lookup miss can find it.
    QVERIFY(put(dir.path(), "Input/Warm/later.cube"));
    const std::string later = guidOf("Input/Warm/later.cube");
    // The unknown user identifier triggers a rescan that finds the new file, but the listing from
    // the last fill stays as it was.
    QVERIFY(library.getLut(later, false));
    QVERIFY(!contains(library.GetListOfLuts(), later));
    // Until the user map is rebuilt.
    QVERIFY(library.fillMapLutPaths(false));
    QVERIFY(contains(library.GetListOfLuts(), later));
}

void TestLutLibrary::badFileIsNotCachedAndIsRetried()
{
    QTemporaryDir dir;
    // The second data row is not three numbers, so parsing fails.
    QVERIFY(put(dir.path(), "Input/Warm/bad.cube", "LUT_3D_SIZE 2\n0 0 0\nnot a number\n"));
    LutLibrary library(QString(), dir.path());
    library.fillMapLutPaths(false);
    const std::string guid = guidOf("Input/Warm/bad.cube");
    // Each lookup reads the file again.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("LUT file could not be read: .*bad.cube"));
    QVERIFY(!library.getLut(guid, false));
    // The warning appears again, which shows the failure was not cached.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("LUT file could not be read: .*bad.cube"));
    QVERIFY(!library.getLut(guid, false));

    // Overwrites the file with valid cube text under the same identifier.
    QVERIFY(put(dir.path(), "Input/Warm/bad.cube"));
    AVFilterContext *repaired = library.getLut(guid, false);
    QVERIFY(repaired);
    QCOMPARE(repaired->priv->lutsize, kLut3dSize);
    // A successful load is cached: the next lookup returns the same pointer.
    QCOMPARE(library.getLut(guid, false), repaired);
}

void TestLutLibrary::rootRecurringInsidePath()
{
    // A root given relative to the working folder ("L") recurs inside the file's path
    // ("L/Input/L/x.cube"): only the leading root is the root.
    QTemporaryDir dir;
    // Saved so the working folder can be restored afterwards.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    QVERIFY(put("L", "Input/L/x.cube"));
    QVERIFY(put("L", "Input/L/L/y.cube")); // two levels down: no LUT
    LutLibrary library(QString(), "L");
    library.fillMapLutPaths(false);
    const std::vector<std::string> list = library.GetListOfLuts();
    // Exactly one entry: y.cube sits two folders below its category and is skipped.
    const bool listed = list == std::vector<std::string>{guidOf("Input/L/x.cube")};
    const bool loads = library.getLut(guidOf("Input/L/x.cube"), false) != nullptr;
    // Restored before any QVERIFY, since a failing QVERIFY returns at once and would leave the
    // working folder changed for later tests.
    QVERIFY(QDir::setCurrent(before));
    QVERIFY(listed);
    QVERIFY(loads);
}

void TestLutLibrary::pathsStayInsideRoot_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("warning"); // pattern of the warning that a refusal logs
    // Index refusals log a message matching this pattern, with free text between "index" and
    // "refused".
    const QString index = QStringLiteral("LUT index .* refused");
    const QString outside = QStringLiteral("LUT file outside its folder refused");
    QTest::newRow("inside") << "inside/ok.cube" << true << QString();
    QTest::newRow("link that stays inside") << "inside/alias.cube" << true << QString();
    QTest::newRow("parent") << "../outside.cube" << false << index;
    QTest::newRow("parent after a folder") << "inside/../../outside.cube" << false << index;
    QTest::newRow("dot component") << "./inside/ok.cube" << false << index;
    QTest::newRow("absolute") << "/OUTSIDE/outside.cube" << false << index;
    QTest::newRow("empty component") << "inside//ok.cube" << false << index;
    QTest::newRow("backslash") << "inside\\..\\..\\outside.cube" << false << index;
    QTest::newRow("folder link out of the root") << "escape/outside.cube" << false << outside;
    QTest::newRow("file link out of the root") << "inside/link.cube" << false << outside;
    QTest::newRow("not a LUT kind") << "inside/ok.txt" << false << QString();
    QTest::newRow("missing file") << "inside/none.cube" << false << QString();
}

void TestLutLibrary::pathsStayInsideRoot()
{
    QFETCH(QString, entry);
    QFETCH(bool, found);
    QFETCH(QString, warning);
    QTemporaryDir dir;
    const QString root = dir.path() + "/bin/lut";
    QVERIFY(put(root, "inside/ok.cube"));
    QVERIFY(put(root, "inside/ok.txt"));
    QVERIFY(put(dir.path() + "/bin", "outside.cube"));
    // alias points to a file inside the root, so it must load; link.cube and the escape folder
    // point into "<tmp>/bin", which is outside "<tmp>/bin/lut".
    QVERIFY(QFile::link(root + "/inside/ok.cube", root + "/inside/alias.cube"));
    QVERIFY(QFile::link(dir.path() + "/bin/outside.cube", root + "/inside/link.cube"));
    QVERIFY(QFile::link(dir.path() + "/bin", root + "/escape"));
    // The absolute row names "/OUTSIDE", which is swapped here for the real folder above the root,
    // since the temporary path is only known at run time.
    entry.replace("/OUTSIDE", dir.path() + "/bin");

    // A fixed 32-character identifier; only the index ties it to the row's entry.
    const std::string guid = "0123456789abcdef0123456789abcdef";
    QFile index(root + "/" + LutLibrary::kIndexFileName);
    QVERIFY(index.open(QIODevice::WriteOnly));
    // Index lines read "<identifier> <relative path>"; the comment and blank line before it check
    // that such lines are skipped.
    index.write("# comment\n\n" + QByteArray(guid.c_str()) + " " + entry.toUtf8() + "\n");
    index.close();

    // Rows with an empty pattern expect no refusal warning.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    LutLibrary library(dir.path() + "/bin", QString());
    library.fillMapLutPaths(true);
    const AVFilterContext *context = library.getLut(guid, true);
    QCOMPARE(context != nullptr, found);
    if (context)
        QVERIFY(pathOf(context).startsWith(QFileInfo(root).canonicalFilePath() + "/"));
}

void TestLutLibrary::userCategoryLinkedOutsideIsRefused()
{
    QTemporaryDir dir;
    QVERIFY(put(dir.path() + "/elsewhere", "x.cube"));
    QVERIFY(put(dir.path() + "/user", "Input/Real/y.cube"));
    // The Linked category is a link to a folder outside the user root, so files reached through it
    // are refused even though the path text lies inside.
    QVERIFY(QFile::link(dir.path() + "/elsewhere", dir.path() + "/user/Input/Linked"));
    LutLibrary library(QString(), dir.path() + "/user");
    QVERIFY(library.fillMapLutPaths(false));
    QVERIFY(library.getLut(guidOf("Input/Real/y.cube"), false));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("outside its folder refused: .*Linked/x.cube"));
    QVERIFY(!library.getLut(guidOf("Input/Linked/x.cube"), false));

    // A root that is itself a link is fine: containment is judged on resolved paths.
    QVERIFY(QFile::link(dir.path() + "/user", dir.path() + "/userlink"));
    // No fillMapLutPaths here: the lookup's own rescan must find the file through the linked root.
    LutLibrary linked(QString(), dir.path() + "/userlink");
    QVERIFY(linked.getLut(guidOf("Input/Real/y.cube"), false));
}

void TestLutLibrary::zeroGuidScansNothing()
{
    QTemporaryDir dir;
    QVERIFY(put(dir.path() + "/user", "Input/Warm/amber.cube"));
    QVERIFY(put(dir.path() + "/bin/lut", "color/x.cube"));
    LutLibrary library(dir.path() + "/bin", dir.path() + "/user");
    library.fillMapLutPaths(true);
    library.fillMapLutPaths(false);
    // Baseline count of full scans; none of the lookups below may raise it.
    const int scans = library.scanCount();

    // zeroGuid, a malformed string and an empty string must all return null without a rescan, on
    // either root.
    QVERIFY(!library.getLutWithGuid(zeroGuid(), false));
    QVERIFY(!library.getLutWithGuid(zeroGuid(), true));
    QVERIFY(!library.getLut("not an identifier", false));
    QVERIFY(!library.getLut(std::string(), false));
    ParametersBVStack stack(4); // no layer uses an input or output LUT
    library.fillLutContextsInParams(&stack);
    // A stack with no LUT switches fills its slots without scanning.
    QCOMPARE(library.scanCount(), scans);

    // An unknown user identifier costs one scan per lookup; a known one none.
    QVERIFY(!library.getLut("0123456789abcdef0123456789abcdef", false));
    // A well-formed but unknown identifier costs exactly one rescan, which finds nothing.
    QCOMPARE(library.scanCount(), scans + 1);
    QVERIFY(library.getLut(guidOf("Input/Warm/amber.cube"), false));
    // A known identifier is served from the map, so the count does not move.
    QCOMPARE(library.scanCount(), scans + 1);
}

void TestLutLibrary::cachedContextsLiveWithLibrary()
{
    QTemporaryDir dir;
    QVERIFY(put(dir.path(), "Output/Film/look.cube", cubeText(affineSwap)));
    LutLibrary library(QString(), dir.path());
    library.fillMapLutPaths(false);
    const std::string guid = guidOf("Output/Film/look.cube");
    AVFilterContext *context = library.getLut(guid, false);
    QVERIFY(context);
    // Snapshot of the first 16×16×16×3 floats, to compare after the steps below.
    const std::vector<float> table(&context->priv->table[0][0][0][0],
                                   &context->priv->table[0][0][0][0] + 16 * 16 * 16 * 3);

    // Rebuilding the maps, deleting the file and other lookups keep the context as it was.
    QVERIFY(QFile::remove(dir.path() + "/Output/Film/look.cube"));
    QVERIFY(put(dir.path(), "Output/Film/other.cube"));
    library.fillMapLutPaths(false);
    library.fillMapLutPaths(true);
    QVERIFY(library.getLut(guidOf("Output/Film/other.cube"), false));
    // The same pointer comes back even though the file is gone and both maps were rebuilt: the
    // cache outlives the map.
    QCOMPARE(library.getLut(guid, false), context);
    ParametersBVStack stack(2);
    clearLuts(stack.layers[1]);
    stack.layers[1].outLUT = guidFromString(guid);
    library.fillLutContextsInParams(&stack);
    // The output slot of layer 1 is filled from the cache too, not by reading the deleted file.
    QCOMPARE(stack.layers[1].lutContexts[ParametersBV::LUT_OUTPUT], context);
    // The contents are unchanged, so nothing reloaded or overwrote the table.
    QVERIFY(std::equal(table.begin(), table.end(), &context->priv->table[0][0][0][0]));

    // An extra context handed to the cache does not replace the first one.
    AVFilterContext *extra = createLutContext(context);
    // cacheLut keeps the first context for an identifier that is already cached.
    library.cacheLut(extra, guid);
    QCOMPARE(library.getLut(guid, false), context);
}

namespace {

// Built-in files of the slot test, each named after what it stands for.
struct BuiltIn
{
    // Identifier written into the index for this file.
    std::string guid;
    // Base name under "t/", which slotTable compares with the name it expects in each slot.
    const char *file;
};

// Every identifier the slot table can request from the built-in tree, including the three the fake
// skin-tone lookup returns.
std::vector<BuiltIn> slotTestFiles()
{
    BVXParams defaults;
    BVX::initializeDefaultParams(&defaults);
    return {
        {ParametersBV::GetVibrancyLutGuid(), "vibrancy"},
        {ParametersBV::GetNeutralDensityLutGuid(), "density"},
        {ParametersBV::GetSkinToneLutGuid(), "darkskin"},
        {stringFromGuid(defaults.guidBuiltinInlutFoliageGreen), "green"},
        {stringFromGuid(defaults.guidBuiltinInlutFoliageBrown), "brown"},
        {ParametersBV::GetSplitColorWarmPlusGuid(), "warm+"},
        {ParametersBV::GetSplitColorWarmMinusGuid(), "warm-"},
        {ParametersBV::GetSplitColorColdPlusGuid(), "cold+"},
        {ParametersBV::GetSplitColorColdMinusGuid(), "cold-"},
        {ParametersBV::GetFinishingSaturationMinusLutGuid(), "sat-"},
        {ParametersBV::GetFinishingSaturationPlusLutGuid(), "sat+"},
        {ParametersBV::GetFinishingTempMinusLutGuid(), "temp-"},
        {ParametersBV::GetFinishingTempPlusLutGuid(), "temp+"},
        {ParametersBV::GetFinishingTintMinusLutGuid(), "tint-"},
        {ParametersBV::GetFinishingTintPlusLutGuid(), "tint+"},
        {ParametersBV::GetFinishingVibranceMinusLutGuid(), "vib-"},
        {ParametersBV::GetFinishingVibrancePlusLutGuid(), "vib+"},
        {kSkinTexts[0], "skin0"},
        {kSkinTexts[1], "skin1"},
        {kSkinTexts[2], "skin2"},
    };
}

using SlotFiles = QMap<int, QString>;

} // namespace

void TestLutLibrary::slotTable_data()
{
    QTest::addColumn<Setter>("set");
    // Maps a slot index to the base name of the file expected in it; any slot absent from the map
    // must be null.
    QTest::addColumn<SlotFiles>("expected");
    using P = ParametersBV;
    // in.cube and out.cube exist only in the user tree, while sky/blue.cube exists only in the
    // built-in tree, found by walking it rather than through the index.
    const BVX_GUID in = guidFromString(guidOf("Input/Fix/in.cube"));
    const BVX_GUID out = guidFromString(guidOf("Output/Film/out.cube"));
    const BVX_GUID sky = guidFromString(guidOf("sky/blue.cube"));
    BVXParams defaults;
    BVX::initializeDefaultParams(&defaults);

    QTest::newRow("nothing") << Setter([](P &) {}) << SlotFiles{};
    QTest::newRow("input") << Setter([in](P &p) { p.inLUT = in; }) << SlotFiles{{P::LUT_INPUT, "in"}};
    QTest::newRow("output") << Setter([out](P &p) { p.outLUT = out; }) << SlotFiles{{P::LUT_OUTPUT, "out"}};
    QTest::newRow("sky") << Setter([sky](P &p) { p.bBuiltinInLutSky = true, p.guidBuiltinInlutSky = sky; })
                         << SlotFiles{{P::LUT_SKY, "blue"}};
    // A sky identifier without its switch leaves the slot empty; "foliage off" and "split off"
    // check the same rule.
    QTest::newRow("sky off") << Setter([sky](P &p) { p.guidBuiltinInlutSky = sky; }) << SlotFiles{};
    QTest::newRow("foliage") << Setter([defaults](P &p) {
        p.bBuiltinInLutFoliage = true;
        p.guidBuiltinInlutFoliageGreen = defaults.guidBuiltinInlutFoliageGreen;
        p.guidBuiltinInlutFoliageBrown = defaults.guidBuiltinInlutFoliageBrown;
    }) << SlotFiles{{P::LUT_FOLIAGE_GREEN, "green"}, {P::LUT_FOLIAGE_BROWN, "brown"}};
    QTest::newRow("foliage off") << Setter([defaults](P &p) {
        p.guidBuiltinInlutFoliageGreen = defaults.guidBuiltinInlutFoliageGreen;
    }) << SlotFiles{};
    QTest::newRow("vibrancy") << Setter([](P &p) { p.bBuiltinOutLutVibrancy = true; })
                              << SlotFiles{{P::LUT_VIBRANCY, "vibrancy"}};
    QTest::newRow("neutral density") << Setter([](P &p) { p.bNeutralDensity = true; })
                                     << SlotFiles{{P::LUT_NEUTRAL_DENSITY, "density"}};
    QTest::newRow("dark skin") << Setter([](P &p) { p.bDarkSkin = true; })
                               << SlotFiles{{P::LUT_SKIN_TONE, "darkskin"}};
    // Type 2 with any positive strength asks the fake, which answers kSkinTexts[2], indexed to
    // skin2.
    QTest::newRow("skin tone type 2") << Setter([](P &p) { p.iSkintoneType = 2, p.iSkintoneStrengthLut = 1; })
                                      << SlotFiles{{P::LUT_AI_SKIN_TONE, "skin2"}};
    QTest::newRow("skin tone strength 0") << Setter([](P &p) { p.iSkintoneType = 1; }) << SlotFiles{};
    QTest::newRow("skin tone without a LUT")
        << Setter([](P &p) { p.iSkintoneType = 7, p.iSkintoneStrengthLut = 50; }) << SlotFiles{};
    QTest::newRow("split warm plus") << Setter([](P &p) { p.bSplitColor = true, p.iSplitColorWarm = 20; })
                                     << SlotFiles{{P::LUT_SPLIT_WARM, "warm+"}};
    // The sign picks the table: warm -1 gives warm- and cold 5 gives cold+, while a zero amount
    // ("split zero") gives none.
    QTest::newRow("split warm minus, cold plus")
        << Setter([](P &p) { p.bSplitColor = true, p.iSplitColorWarm = -1, p.iSplitColorCold = 5; })
        << SlotFiles{{P::LUT_SPLIT_WARM, "warm-"}, {P::LUT_SPLIT_COLD, "cold+"}};
    QTest::newRow("split cold minus") << Setter([](P &p) { p.bSplitColor = true, p.iSplitColorCold = -30; })
                                      << SlotFiles{{P::LUT_SPLIT_COLD, "cold-"}};
    QTest::newRow("split zero") << Setter([](P &p) { p.bSplitColor = true; }) << SlotFiles{};
    QTest::newRow("split off") << Setter([](P &p) { p.iSplitColorWarm = 40, p.iSplitColorCold = -40; })
                               << SlotFiles{};
    // A finishing switch fills both its minus and its plus slot.
    QTest::newRow("finishing saturation")
        << Setter([](P &p) { p.bFinishSaturation = true; })
        << SlotFiles{{P::LUT_FINISH_SATURATION_MINUS, "sat-"}, {P::LUT_FINISH_SATURATION_PLUS, "sat+"}};
    QTest::newRow("finishing temperature")
        << Setter([](P &p) { p.bFinishTemp = true; })
        << SlotFiles{{P::LUT_FINISH_TEMP_MINUS, "temp-"}, {P::LUT_FINISH_TEMP_PLUS, "temp+"}};
    QTest::newRow("finishing tint") << Setter([](P &p) {
        p.bFinishTint = true;
    }) << SlotFiles{{P::LUT_FINISH_TINT_MINUS, "tint-"}, {P::LUT_FINISH_TINT_PLUS, "tint+"}};
    QTest::newRow("finishing vibrance")
        << Setter([](P &p) { p.bFinishVibrancy = true; })
        << SlotFiles{{P::LUT_FINISH_VIBRANCE_MINUS, "vib-"}, {P::LUT_FINISH_VIBRANCE_PLUS, "vib+"}};
    // Input identifiers are looked up in the user tree only, so a built-in identifier there finds
    // nothing.
    QTest::newRow("input in the built-in tree only") << Setter([sky](P &p) { p.inLUT = sky; }) << SlotFiles{};
}

void TestLutLibrary::slotTable()
{
    QFETCH(Setter, set);
    QFETCH(SlotFiles, expected);
    QTemporaryDir dir;
    const QString root = dir.path() + "/bin/lut";
    QByteArray index;
    // Each built-in file goes under "t/", and an index line ties its identifier to it.
    for (const BuiltIn &b : slotTestFiles()) {
        const QString relative = QStringLiteral("t/%1.cube").arg(b.file);
        QVERIFY(put(root, relative));
        index += QByteArray(b.guid.c_str()) + ' ' + relative.toUtf8() + '\n';
    }
    QVERIFY(writeFile(root + "/" + LutLibrary::kIndexFileName, index));
    QVERIFY(put(root, "sky/blue.cube"));
    QVERIFY(put(dir.path() + "/user", "Input/Fix/in.cube"));
    QVERIFY(put(dir.path() + "/user", "Output/Film/out.cube"));

    LutLibrary library(dir.path() + "/bin", dir.path() + "/user");
    FakeSkintone skintone;
    library.setSkintoneLookup(skintone.lookup());
    QVERIFY(library.fillMapLutPaths(true));
    QVERIFY(library.fillMapLutPaths(false));

    // Layer 1 carries the row's switches; layer 0 has none, so all its slots stay null.
    ParametersBVStack stack(2);
    clearLuts(stack.layers[0]);
    clearLuts(stack.layers[1]);
    set(stack.layers[1]);
    for (int layer = 0; layer < 2; ++layer)
        std::fill(std::begin(stack.layers[layer].lutContexts), std::end(stack.layers[layer].lutContexts),
                  reinterpret_cast<AVFilterContext *>(&stack)); // stale values must be overwritten
    library.fillLutContextsInParams(&stack);

    // Every slot is checked, including those the row does not name, and layer 0's must all be
    // null.
    for (int slot = 0; slot < ParametersBV::LUT_SLOT_COUNT; ++slot) {
        QVERIFY2(!stack.layers[0].lutContexts[slot], qPrintable(QString("layer 0 slot %1").arg(slot)));
        const QString file = QFileInfo(pathOf(stack.layers[1].lutContexts[slot])).completeBaseName();
        // expected.value gives an empty string for absent slots, which matches pathOf's empty
        // result for null.
        QVERIFY2(file == expected.value(slot), qPrintable(QString("slot %1: '%2'").arg(slot).arg(file)));
    }
}

void TestLutLibrary::skintoneEntryAskedForEveryLayer()
{
    QTemporaryDir dir;
    QVERIFY(put(dir.path() + "/bin/lut", "skin/a.cube"));
    QVERIFY(writeFile(dir.path() + "/bin/lut/" + LutLibrary::kIndexFileName,
                      QByteArray(kSkinTexts[0]) + " skin/a.cube\n"));
    LutLibrary library(dir.path() + "/bin", QString());
    library.fillMapLutPaths(true);
    ParametersBVStack stack(3);
    for (int i = 0; i < 3; ++i) {
        clearLuts(stack.layers[i]);
        stack.layers[i].iSkintoneStrengthLut = i; // layer 0 without the skin-tone LUT
    }
    // Without the entry the slot stays null.
    library.fillLutContextsInParams(&stack);
    // Layer 2 has strength 2, but no lookup is set yet, so even a non-zero strength yields no
    // context.
    QVERIFY(!stack.layers[2].lutContexts[ParametersBV::LUT_AI_SKIN_TONE]);

    FakeSkintone skintone;
    library.setSkintoneLookup(skintone.lookup());
    library.fillLutContextsInParams(&stack);
    // Three calls for three layers: layer 0 is asked too, although its strength 0 leaves the slot
    // empty.
    QCOMPARE(skintone.calls->load(), 3);
    QVERIFY(!stack.layers[0].lutContexts[ParametersBV::LUT_AI_SKIN_TONE]);
    QVERIFY(stack.layers[1].lutContexts[ParametersBV::LUT_AI_SKIN_TONE]);
    // Layers 1 and 2 both have type 0, resolve to the same identifier and share one cached
    // context.
    QCOMPARE(stack.layers[2].lutContexts[ParametersBV::LUT_AI_SKIN_TONE],
             stack.layers[1].lutContexts[ParametersBV::LUT_AI_SKIN_TONE]);
}

void TestLutLibrary::eightThreadsLookUpAtOnce()
{
    QTemporaryDir dir;
    std::vector<std::pair<std::string, bool>> guids;
    // Enough files that the cache grows (and moves) while the threads read it.
    for (int i = 0; i < 48; ++i) {
        // Files are spread over two user categories and three built-in ones; the pair's bool says
        // which root to search.
        const QString user = QStringLiteral("Input/C%1/u%2.cube").arg(i % 2).arg(i);
        const QString builtIn = QStringLiteral("c%1/b%2.cube").arg(i % 3).arg(i);
        QVERIFY(put(dir.path() + "/user", user));
        QVERIFY(put(dir.path() + "/bin/lut", builtIn));
        guids.push_back({guidOf(user), false});
        guids.push_back({guidOf(builtIn), true});
    }
    // Two identifiers that must never load: all zeros, and a well-formed unknown one.
    guids.push_back({std::string(32, '0'), false});
    guids.push_back({"0123456789abcdef0123456789abcdef", false}); // unknown: a rescan every time
    LutLibrary library(dir.path() + "/bin", dir.path() + "/user");
    library.fillMapLutPaths(true);
    library.fillMapLutPaths(false);

    constexpr int kThreads = 8;
    std::vector<std::map<std::string, AVFilterContext *>> seen(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Spin barrier: each thread waits until all eight have started, so their lookups
            // overlap.
            ++ready;
            while (ready.load() < kThreads) {
            }
            ParametersBVStack stack(2);
            clearLuts(stack.layers[1]);
            // Gives fillLutContextsInParams an input LUT to resolve while other threads look up.
            stack.layers[1].inLUT = guidFromString(guids[0].first);
            for (int round = 0; round < 10; ++round) {
                for (size_t i = 0; i < guids.size(); ++i) {
                    // A start offset of 3 per thread makes threads hit different identifiers at
                    // the same moment.
                    const auto &g = guids[(i + size_t(t) * 3) % guids.size()];
                    AVFilterContext *c = library.getLut(g.first, g.second);
                    // Records the first context seen per identifier; a later different pointer or
                    // a wrong grid size sets it to null, which the final checks catch.
                    auto it = seen[size_t(t)].emplace(g.first, c).first;
                    if (it->second != c)
                        it->second = nullptr; // a different context for the same identifier
                    if (c && c->priv->lutsize != kLut3dSize)
                        it->second = nullptr;
                }
                library.fillLutContextsInParams(&stack);
                // Thread 0 rebuilds the user map and thread 1 lists it while the others read.
                if (t == 0)
                    library.fillMapLutPaths(false);
                if (t == 1)
                    library.GetListOfLuts();
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    for (const auto &g : guids) {
        // Known identifiers must have a context in thread 0, and every other thread must have seen
        // that very pointer.
        const bool known = g.first != std::string(32, '0') && g.first != "0123456789abcdef0123456789abcdef";
        AVFilterContext *first = seen[0][g.first];
        QCOMPARE(first != nullptr, known);
        for (int t = 1; t < kThreads; ++t)
            QCOMPARE(seen[size_t(t)][g.first], first);
    }
}

VOR_TEST_GUILESS_MAIN(TestLutLibrary)
// A look listed from the user's "Output" tree names its LUT by the identifier under which the
// library finds the same file.
void TestLutLibrary::lookGuidsAreLibraryGuids()
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/luts";
    // One file has a capital extension, to check that looks and the library treat it alike.
    for (const char *name : {"Output/Warm/amber.cube", "Output/Warm/Film.CUBE", "Output/Warm/z.cube"})
        QVERIFY(put(root, name));
    LutLibrary library(QString(), root);
    QVERIFY(library.fillMapLutPaths(false));
    // Looks are listed straight from the Output/Warm folder, independently of the library.
    QScopedPointer<LookGroup> group(LookGroup::fromPath(root, "Output/Warm", QString()));
    QCOMPARE(group->looks().size(), 3);
    for (const Look *look : group->looks()) {
        // A look's identifier must equal the digest of its path relative to the user root, and
        // that identifier must load.
        QCOMPARE(look->guid().toStdString(),
                 LutLibrary::guidForRelativePath("Output/Warm/" + look->fileName()));
        QVERIFY2(library.getLut(look->guid().toStdString(), false), qPrintable(look->fileName()));
    }
}

#include "tst_library.moc"
