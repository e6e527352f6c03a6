/*
 * Tests how a correction record becomes one pipe-separated usage event line. eventStringForRecord
 * turns a BVXParams into "file|<id>|" followed by one field per setting. fields() strips the
 * leading "file" and the empty text after the final separator, so index 0 is the id and each later
 * index is one setting. Each test starts from allOff(), changes one setting and checks one field.
 * getEventStringForParams, which takes a shared preset, is checked for its id and its field count.
 */
#include "vortest.h"

#include <climits>
#include <cstring>
#include <locale>

#include "params/bvxfunctions.h"
#include "presets/preset.h"
#include "presets/presetgroup.h"
#include "presets/usageevent.h"

namespace {

// Expected line for allOff() with id "0" and all three flags false. The numbers 2 to 7 are the six
// mode fields allOff() sets, printed as they are.
const char *const kAllOff =
    "file|0|off|off|off|off|off|off|off|off|off|off|off|off|off|2|off|3|off|0|off|off|off|off|"
    "4|5|off|off|off|6|7|off|off|off|off|off|off|off|off|off|off|off|off|off|off|off|off|off|"
    "off|off|";

BVXParams allOff()
{
    BVXParams p;
    // Zeroing first leaves every switch off and every other field 0 before the six mode fields are
    // set.
    std::memset(&p, 0, sizeof p);
    p.contrastMode = 2;
    p.skinDepthBias = 3;
    p.fbCatchlightMode = 4;
    p.iDynamicRangeMode = 5;
    p.fbSkinToningMode = 6;
    p.fbSkinToningType = 7;
    return p;
}

QStringList fields(const BVXParams &p, bool callerOn = false)
{
    // Id "0"; callerOn is the first of the three flags, and the other two stay false.
    const QString line = QString::fromStdString(eventStringForRecord(p, "0", callerOn, false, false));
    QStringList f = line.split('|');
    f.removeFirst(); // "file"
    f.removeLast();  // after the last "|"
    return f;
}

// Digits grouped by threes with "'" as a global C++ locale would print them.
struct Grouping : std::numpunct<char>
{
    // Used as the global locale's numpunct, it would print 1234567 as 1'234'567 in any stream that
    // uses the global locale.
    char do_thousands_sep() const override { return '\''; }
    std::string do_grouping() const override { return "\3"; }
};

} // namespace

class TestUsageEvent : public QObject
{
    Q_OBJECT

private slots:
    void allOffGolden()
    {
        QCOMPARE(eventStringForRecord(allOff(), "0", false, false, false), std::string(kAllOff));
    }

    void buckets_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("expected");
        // Strength runs to 150: 75 is half and falls in 33-66, 149 is just short of full and falls
        // in 67-99, and only 150 gives 100.
        QTest::newRow("strength 75/150") << "strength=75" << 1 << "33-66";
        QTest::newRow("strength 149") << "strength=149" << 1 << "67-99";
        QTest::newRow("strength 150") << "strength=150" << 1 << "100";
        // With its group switch off, a setting is reported as off whatever its value.
        QTest::newRow("strength without group") << "strength=150 nogroup" << 1 << "off";
        // Local contrast runs to 50, so 25 is half.
        QTest::newRow("local contrast 25/50") << "local=25" << 48 << "33-66";
        QTest::newRow("local contrast 50") << "local=50" << 48 << "100";
        QTest::newRow("noise -1 off") << "noise=-1" << 4 << "off";
        QTest::newRow("noise 5 full") << "noise=5" << 4 << "100";
        QTest::newRow("noise INT_MAX") << "noise=max" << 4 << "100";
        QTest::newRow("red eye 1") << "redeye=1" << 12 << "100";
        QTest::newRow("red eye 7") << "redeye=7" << 12 << "100";
        QTest::newRow("red eye without group") << "redeye=1 nogroup" << 12 << "off";
        // With DCF on, the mode is printed one higher, so modes 0 and 1 read 1 and 2, and 0 is
        // left for off.
        QTest::newRow("DCF on mode 0") << "dcf=0" << 18 << "1";
        QTest::newRow("DCF on mode 1") << "dcf=1" << 18 << "2";
        QTest::newRow("zero sky GUID printed") << "sky" << 33 << "00000000000000000000000000000000";
        // The switch byte is read by its lowest bit: 3 counts as on, while 2 in the last row
        // counts as off.
        QTest::newRow("skin toning lowest bit") << "toning=3" << 27 << "33-66";
        QTest::newRow("switch byte 2 is not on") << "strength=150 switch2" << 1 << "off";
    }
    void buckets()
    {
        QFETCH(QString, edit);
        QFETCH(int, field);
        BVXParams p = allOff();
        const bool noGroup = edit.contains("nogroup");
        // All five group switches follow the row together, so one row can test the no-group case
        // of any setting.
        p.bGroupTone = p.bGroupEyes = p.bGroupDetails = p.bGroupColor = p.bGroupMakeup = !noGroup;
        // The number after "=" up to the first space; rows without one, such as "sky", give 0.
        const int value = edit.section('=', 1).section(' ', 0, 0).toInt();
        if (edit.startsWith("strength")) {
            p.exposureOn = true;
            p.strength = value;
            if (edit.contains("switch2")) {
                const uint8_t two = 2;
                // Writes the raw byte 2 into the bool, so the record sees a switch byte that is
                // neither 0 nor 1.
                std::memcpy(&p.exposureOn, &two, 1);
            }
        } else if (edit.startsWith("local")) {
            p.bLocalContrast = true;
            p.iLocalContrast = value;
        } else if (edit.startsWith("noise")) {
            p.noiseRemovalOn = true;
            // INT_MAX still lands in the top bucket.
            p.iNoiseSensitivity = edit.endsWith("max") ? INT_MAX : value;
        } else if (edit.startsWith("redeye")) {
            p.redEyeOn = value;
        } else if (edit.startsWith("dcf")) {
            p.DCFOn = true;
            p.DCF = value;
        } else if (edit == "sky") {
            p.bBuiltinInLutSky = true;
        } else if (edit.startsWith("toning")) {
            const uint8_t three = 3;
            std::memcpy(&p.fbSkinToningOn, &three, 1);
            p.fbSkinToning = 50;
        }
        QTEST(fields(p).at(field), "expected");
    }

    void dcfOffIgnoresMode()
    {
        BVXParams p = allOff();
        // A DCF mode set while DCF is switched off must still print 0.
        p.DCF = 4;
        QCOMPARE(fields(p).at(18), QString("0"));
    }

    void switches()
    {
        // The two true flags turn fields 44 and 45 on, and the false third leaves 46 off. Here f
        // keeps "file" at index 0, so setting field k sits at 1 + k.
        const QString line = QString::fromStdString(eventStringForRecord(allOff(), "17", true, true, false));
        QVERIFY(line.startsWith("file|17|"));
        const QStringList f = line.split('|');
        QCOMPARE(f.at(1 + 44), QString("on"));
        QCOMPARE(f.at(1 + 45), QString("on"));
        QCOMPARE(f.at(1 + 46), QString("off"));
    }

    void presetField_data()
    {
        QTest::addColumn<bool>("inGroup");
        QTest::addColumn<int>("uid");
        QTest::addColumn<QString>("start");
        // A preset outside any group gets id 0. Inside a group its uid is the id, except that uid
        // 0 becomes 1.
        QTest::newRow("no group") << false << 17 << "file|0|";
        QTest::newRow("group, uid 0") << true << 0 << "file|1|";
        QTest::newRow("group, uid 17") << true << 17 << "file|17|";
    }
    void presetField()
    {
        QFETCH(bool, inGroup);
        QFETCH(int, uid);
        PresetGroup group;
        auto preset = SharedPreset::create();
        preset->m_uid = uid;
        if (inGroup)
            preset->m_group = &group;
        const QString line = QString::fromStdString(getEventStringForParams(preset, true));
        // The prefix up to the separator after the id; searching from index 5 skips the separator
        // after "file".
        QTEST(line.left(line.indexOf('|', 5) + 1), "start");
        // 50 separators, the same field count as the golden line.
        QCOMPARE(line.count('|'), 50);
        // A null preset gives an empty string.
        QVERIFY(getEventStringForParams(SharedPreset(), true).empty());
    }

    void classicLocaleWhateverTheGlobal()
    {
        BVXParams p = allOff();
        p.contrastMode = 1234567;
        p.DCFOn = true;
        p.DCF = -1000000;
        // std::locale::global returns the locale it replaces, which is put back right after the
        // one call so later tests are not affected.
        const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Grouping));
        const QStringList f = fields(p);
        std::locale::global(previous);
        // Neither number gets the ' separators: 1234567 stays whole, and DCF −1000000, printed one
        // higher, reads −999999.
        QCOMPARE(f.at(14), QString("1234567"));
        QCOMPARE(f.at(18), QString("-999999"));
    }
};

VOR_TEST_MAIN(TestUsageEvent)
#include "tst_usageevent.moc"
