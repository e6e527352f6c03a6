/*
 * Checks preset icon generation: taking initials from a name, drawing an initials icon,
 * recolouring SVG icons for the selected state, reading icon files only from inside the resources
 * folder, and Preset::generateIcon choosing among the stored icon records. initTestCase builds the
 * files once under the test home: a valid SVG, an oversized one, a file outside the resources
 * folder, a link from inside to that file, and a FIFO. Helpers render an icon state to a pixmap
 * and sample its pixels. Off is the normal state and On the selected one.
 */
#include "vortest.h"

#include <QDir>
#include <QPixmap>

#include <sys/stat.h>
#include <unistd.h>

#include "environment/environment.h"
#include "presets/preset.h"
#include "presets/preseticongenerator.h"

namespace {

// An 8x8 square filled white, written with upper-case hex. kSvgLower is the same square in lower
// case; svgStates shows that only the upper-case spelling is recoloured.
const QByteArray kSvgUpper = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                             "<rect width=\"8\" height=\"8\" fill=\"#FFFFFF\"/></svg>";
const QByteArray kSvgLower = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                             "<rect width=\"8\" height=\"8\" fill=\"#ffffff\"/></svg>";

QColor centre(const QIcon &icon, QIcon::State state, QSize size)
{
    // The fixture squares cover the whole canvas, so the centre pixel is the fill colour whatever
    // size the icon is drawn at.
    const QImage image = icon.pixmap(size, QIcon::Normal, state).toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// True when some pixel is drawn (not transparent) in about `color`.
bool drawsIn(const QIcon &icon, QIcon::State state, QColor color)
{
    // Scans a 32x32 rendering for a fully opaque pixel whose channels all lie within 2 of the
    // target, which allows for antialiasing and rounding.
    const QImage image = icon.pixmap(QSize(32, 32), QIcon::Normal, state).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 255 && qAbs(c.red() - color.red()) < 3 && qAbs(c.green() - color.green()) < 3 &&
                qAbs(c.blue() - color.blue()) < 3)
                return true;
        }
    return false;
}

void writeFile(const QString &path, const QByteArray &data)
{
    // Parent folders are created first. A failed open records a test failure, but QVERIFY returns
    // only from this helper.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

class TestPresetIcons : public QObject
{
    Q_OBJECT

    QString m_resources;
    // A sibling of the resources folder that holds the link target; files here must be refused.
    QString m_outside;

private slots:
    void initTestCase()
    {
        m_resources = vortest::homeDir() + "/resources";
        m_outside = vortest::homeDir() + "/outside";
        writeFile(m_resources + "/icons/ok.svg", kSvgUpper);
        // 2 MiB of spaces before a valid SVG, so the file is rejected for its size alone, not its
        // content.
        writeFile(m_resources + "/icons/big.svg", QByteArray(2 * 1024 * 1024, ' ') + kSvgUpper);
        writeFile(m_outside + "/elsewhere.svg", kSvgUpper);
        QVERIFY(QFile::link(m_outside + "/elsewhere.svg", m_resources + "/icons/link.svg"));
        // Reading a FIFO waits for a writer, so the reader must refuse it without opening it for a
        // blocking read.
        QVERIFY(::mkfifo(QFile::encodeName(m_resources + "/icons/fifo.svg").constData(), 0600) == 0);
    }

    void init()
    {
        // The resources folder is set again after each reset; noResourcesFolder clears it within
        // its own test.
        vortest::resetEnvironment();
        Environment::setResourcesDirectory(m_resources);
    }

    void initials_data()
    {
        // Rows show the rules: at most three initials, upper-cased; runs of spaces are skipped; a
        // tab does not separate words, so "warm\tsunny" counts as one word. A leading character
        // made of several UTF-16 units is kept whole, and non-ASCII letters are upper-cased too.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("four words") << "warm sunny day light"
                                    << "WSD";
        QTest::newRow("one word") << "portrait"
                                  << "P";
        QTest::newRow("spaces only") << "   "
                                     << "";
        QTest::newRow("double spaces") << "  soft   glow "
                                       << "SG";
        QTest::newRow("tab joins") << "warm\tsunny day"
                                   << "WD";
        QTest::newRow("leading emoji kept whole")
            << QString::fromUtf8("\xF0\x9F\x98\x80 smile") << QString::fromUtf8("\xF0\x9F\x98\x80S");
        QTest::newRow("non-ASCII upper case") << QString::fromUtf8("été doux") << QString::fromUtf8("ÉD");
    }
    void initials()
    {
        QFETCH(QString, name);
        QTEST(PresetIconGenerator::initials(name), "initials");
    }

    void initialsIcon()
    {
        // A height of -1 is not a valid size, so the generator uses its default of 32x32.
        PresetIconGenerator gen("Warm Sunny", QSize(-1, 10));
        QCOMPARE(gen.size(), QSize(32, 32));
        gen.setHighlightColor("#FF0000");
        const QIcon icon = gen.icon();
        // Letters are white in the normal state and drawn in the highlight colour in the selected
        // state, with no white left.
        QVERIFY(drawsIn(icon, QIcon::Off, Qt::white));
        QVERIFY(drawsIn(icon, QIcon::On, QColor(255, 0, 0)));
        QVERIFY(!drawsIn(icon, QIcon::On, Qt::white));
        // The drawn icon stays: later settings change nothing.
        gen.setHighlightColor("#00FF00");
        gen.setName("Other");
        QVERIFY(drawsIn(gen.icon(), QIcon::On, QColor(255, 0, 0)));
        // Background is transparent.
        QCOMPARE(icon.pixmap(QSize(32, 32)).toImage().pixelColor(0, 0).alpha(), 0);
    }

    void invalidHighlight()
    {
        PresetIconGenerator gen("Warm", QSize(32, 32));
        // A string that is not a colour, even one holding markup, falls back to the default
        // highlight.
        gen.setHighlightColor("not a colour\"/><script/>");
        QVERIFY(drawsIn(gen.icon(), QIcon::On, QColor(kDefaultPresetHighlightColor)));
        // An invalid size gives the SVG generator its default of 64x64.
        PresetSvgIconGenerator svg(kSvgUpper, QSize(-1, -1));
        QCOMPARE(svg.size(), QSize(64, 64));
        // The markup in the colour string must not reach the SVG document: the centre stays the
        // default colour, not black.
        svg.setHighlightColor("\"/><rect fill=\"#000000");
        QCOMPARE(centre(svg.icon(), QIcon::On, QSize(64, 64)), QColor(kDefaultPresetHighlightColor));
    }

    void svgStates_data()
    {
        QTest::addColumn<QByteArray>("svg");
        QTest::addColumn<QColor>("normal");
        QTest::addColumn<QColor>("selected");
        QTest::newRow("#FFFFFF recoloured") << kSvgUpper << QColor(Qt::white) << QColor(255, 0, 0);
        QTest::newRow("#ffffff kept") << kSvgLower << QColor(Qt::white) << QColor(Qt::white);
    }
    void svgStates()
    {
        QFETCH(QByteArray, svg);
        PresetSvgIconGenerator gen(svg, QSize(16, 16));
        gen.setHighlightColor("red");
        const QIcon icon = gen.icon();
        QTEST(centre(icon, QIcon::Off, QSize(16, 16)), "normal");
        QTEST(centre(icon, QIcon::On, QSize(16, 16)), "selected");
    }

    void emptySvg()
    {
        // Both empty data and data over 1 MiB (1024*1024+1 bytes) give a null icon.
        QVERIFY(PresetSvgIconGenerator(QByteArray(), QSize(8, 8)).icon().isNull());
        QVERIFY(PresetSvgIconGenerator(QByteArray(1024 * 1024 + 1, ' '), QSize(8, 8)).icon().isNull());
    }

    void iconFiles_data()
    {
        // Accepted are a Qt resource path, a file in the resources folder, and a path whose ".."
        // steps stay inside that folder. Refused are a file outside, a link that leads out, a file
        // that is too large, a FIFO, a device, a missing file, a folder and an empty path.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("read");
        const QString qtResource = ":/qt-project.org/qmessagebox/images/qtlogo-64.png";
        QTest::newRow("Qt resource") << qtResource << true;
        QTest::newRow("file in resources") << "RES/icons/ok.svg" << true;
        QTest::newRow("relative steps inside") << "RES/icons/../icons/ok.svg" << true;
        QTest::newRow("file elsewhere") << "OUT/elsewhere.svg" << false;
        QTest::newRow("link leading out") << "RES/icons/link.svg" << false;
        QTest::newRow("2 MiB") << "RES/icons/big.svg" << false;
        QTest::newRow("FIFO") << "RES/icons/fifo.svg" << false;
        QTest::newRow("/dev/zero") << "/dev/zero" << false;
        QTest::newRow("missing") << "RES/icons/none.svg" << false;
        QTest::newRow("folder") << "RES/icons" << false;
        QTest::newRow("empty") << "" << false;
    }
    void iconFiles()
    {
        QFETCH(QString, path);
        QFETCH(bool, read);
        // The folders are known only at run time, so the rows carry RES and OUT placeholders.
        path.replace("RES", m_resources).replace("OUT", m_outside);
        // Skips rather than fails when this Qt build lacks the resource.
        if (path.startsWith(":/") && !QFile::exists(path))
            QSKIP("Qt ships no such resource in this build");
        QCOMPARE(!readPresetIconFile(path).isEmpty(), read);
        // The SVG generator built from a path must agree with readPresetIconFile on every row.
        QCOMPARE(!PresetSvgIconGenerator(path, QSize(8, 8)).icon().isNull(), read);
    }

    // Which stored representation a preset's icon is drawn from. "kind" is what the selected
    // state shows: "red" for SVG painting "#FFFFFF", "white" for SVG painting "#ffffff",
    // "initials" for the name's letters, "null" for no icon.
    void presetIcon_data()
    {
        QTest::addColumn<QStringList>("formats");
        QTest::addColumn<QList<QByteArray>>("data");
        QTest::addColumn<QString>("kind");
        const QByteArray okPath = "RES/icons/ok.svg";
        const QByteArray lowerPath = "RES/icons/lower.svg";
        // The first usable svg record wins, even after a builtIn record. An empty svg record gives
        // no icon at all rather than falling back to initials. A builtIn path is cut at a zero
        // byte, and a builtIn path outside the resources folder gives none. Format names are
        // case-sensitive, so "SVG" and "BuiltIn" are ignored and the preset falls back to
        // initials.
        QTest::newRow("none: initials") << QStringList() << QList<QByteArray>() << "initials";
        QTest::newRow("svg") << QStringList{"svg"} << QList<QByteArray>{kSvgUpper} << "red";
        QTest::newRow("svg wins over earlier builtIn")
            << QStringList{"builtIn", "svg"} << QList<QByteArray>{lowerPath, kSvgUpper} << "red";
        QTest::newRow("first svg of two")
            << QStringList{"svg", "svg"} << QList<QByteArray>{kSvgLower, kSvgUpper} << "white";
        QTest::newRow("empty svg: null, no initials")
            << QStringList{"svg", "builtIn"} << QList<QByteArray>{QByteArray(), okPath} << "null";
        QTest::newRow("builtIn file") << QStringList{"builtIn"} << QList<QByteArray>{okPath} << "red";
        QTest::newRow("first builtIn of two")
            << QStringList{"builtIn", "builtIn"} << QList<QByteArray>{lowerPath, okPath} << "white";
        QTest::newRow("builtIn path ends at zero byte")
            << QStringList{"builtIn"} << QList<QByteArray>{okPath + QByteArray(1, '\0') + "junk"} << "red";
        QTest::newRow("builtIn outside resources: null")
            << QStringList{"builtIn"} << QList<QByteArray>{"OUT/elsewhere.svg"} << "null";
        QTest::newRow("builtIn empty: null")
            << QStringList{"builtIn"} << QList<QByteArray>{QByteArray()} << "null";
        QTest::newRow("format is case-sensitive")
            << QStringList{"SVG", "BuiltIn"} << QList<QByteArray>{kSvgUpper, okPath} << "initials";
    }
    void presetIcon()
    {
        QFETCH(QStringList, formats);
        QFETCH(QList<QByteArray>, data);
        QFETCH(QString, kind);
        // lower.svg is written by this test itself, so the rows can point at a file whose fill is
        // not recoloured.
        writeFile(m_resources + "/icons/lower.svg", kSvgLower);
        Preset preset;
        preset.setName("Warm Sunny", "en");
        for (int i = 0; i < formats.size(); ++i) {
            QByteArray bytes = data.at(i);
            // The same placeholders as in iconFiles, replaced inside the raw record bytes.
            bytes.replace("RES", m_resources.toUtf8()).replace("OUT", m_outside.toUtf8());
            preset.m_icons.append({formats.at(i), bytes});
        }
        const QIcon icon = preset.generateIcon("#FF0000");
        if (kind == "null") {
            QVERIFY(icon.isNull());
            return;
        }
        QVERIFY(!icon.isNull());
        if (kind == "initials") {
            // Initials icons are drawn only at 32x32, and SVG icons only at 64x64.
            QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(32, 32)});
            QVERIFY(drawsIn(icon, QIcon::Off, Qt::white));
            QVERIFY(drawsIn(icon, QIcon::On, QColor(255, 0, 0)));
            return;
        }
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(64, 64)});
        QCOMPARE(centre(icon, QIcon::Off, QSize(64, 64)), QColor(Qt::white));
        QCOMPARE(centre(icon, QIcon::On, QSize(64, 64)),
                 kind == "red" ? QColor(255, 0, 0) : QColor(Qt::white));
    }

    void presetIconDefaults()
    {
        // An empty colour selects the default highlight; icon() keeps what it drew.
        Preset preset;
        preset.m_icons.append({"svg", kSvgUpper});
        QCOMPARE(centre(preset.generateIcon(QString()), QIcon::On, QSize(64, 64)),
                 QColor(kDefaultPresetHighlightColor));
        const QIcon first = preset.icon();
        QCOMPARE(centre(first, QIcon::On, QSize(64, 64)), QColor(kDefaultPresetHighlightColor));
        // Clearing the records does not touch the icon already drawn; icon() keeps returning it,
        // with the same cache key.
        preset.m_icons.clear();
        QCOMPARE(preset.icon().cacheKey(), first.cacheKey());
        // With the cached icon dropped and no records left, the next icon() is an initials icon,
        // 32x32.
        preset.clearIcon();
        QCOMPARE(preset.icon().availableSizes(), QList<QSize>{QSize(32, 32)});
    }

    void noResourcesFolder()
    {
        Environment::setResourcesDirectory(QString());
        Environment::setBinDirectory(QString());
        // With neither a resources nor a bin folder set, even the file inside the former resources
        // folder is refused.
        QVERIFY(readPresetIconFile(m_resources + "/icons/ok.svg").isEmpty());
    }
};

VOR_TEST_MAIN(TestPresetIcons)
#include "tst_preseticons.moc"
