/*
 * Checks how a Preset writes its "correction" and "correctionLayerN" XML elements and reads them
 * back. Helpers in the anonymous namespace fill BVXParams with per-field random values through the
 * paramstest field table. writeProfile and readProfile take a preset to and from an XML string,
 * and childTexts pulls the written texts apart so tests can inspect them. init runs before every
 * test row and resets the environment and QSettings, because the product id and the tool-index
 * settings change what is written. The tests compare against golden files, run randomized round
 * trips, and pin down how particular texts are written and tolerated on reading.
 */
#include "vortest.h"

#include "../params/paramstestutil.h"
#include "environment/environment.h"
#include "params/bvxdefaults.h"
#include "params/bvxfunctions.h"
#include "presets/preset.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// Text forms of the fields, written out from the element tables.
const QSet<QString> kFloatFields = paramstest::names("shrp_scal_1 skinToneScale fSharpenRadius dp2_fGamma");
// Floats that are written as whole percentages: percentDrift shows 0.29 written as "29", so
// randomize only draws hundredths for these.
const QSet<QString> kPercentFields = paramstest::names("tintScale contrast");
const QSet<QString> kOneBasedFields =
    paramstest::names("fbSmoothMode fbSmoothType fbSkinToningMode fbSkinToningType fbLipSharpType");
// Written as unsigned 32-bit values, so randomize draws all 32 bits; readerTolerance shows "-1"
// reads back as 4294967295.
const QSet<QString> kUnsignedFields = paramstest::names(
    "colorSkinToning colorBlush colorEyeshadow1 colorEyeshadow2 colorEyeshadow3 colorLipstick colorLipliner "
    "iPostprocessBG");

// Fields of layer 0 that no element carries.
const QSet<QString> kNotStored = paramstest::names(
    "bMascara iMascara bEyeshadow iEyeshadow bEyeliner iEyeliner bLipstick iLipstick bLipliner iLipliner "
    "iMascaraOption1 iMascaraOption2 iEyeshadowOption iEyelinerOption colorEyeshadow1 colorEyeshadow2 "
    "colorEyeshadow3 colorLipstick colorLipliner iNoiseSensitivity bgm_iMaskParam1 bgm_iMaskParam2 iVersion");
// The finishing tools, kept in layers 1 to 3 only.
const QSet<QString> kFinishing = paramstest::names(
    "bFinishTemp iFinishTemp bFinishTint iFinishTint bFinishExposure iFinishExposure bFinishBlacks "
    "iFinishBlacks "
    "bFinishShadows iFinishShadows bFinishHighlights iFinishHighlights bFinishWhites iFinishWhites "
    "bFinishSaturation iFinishSaturation bFinishVibrancy iFinishVibrancy bFinishContrast iFinishContrast "
    "bGroupFinishing");
// In the round trip these survive only in layer 1; the layers test shows the reader still accepts
// them in any correctionLayer element.
const QSet<QString> kLayerLuts =
    paramstest::names("bBuiltinInLutSky iBuiltinInLutSky guidBuiltinInlutSky bBuiltinInLutFoliage "
                      "iBuiltinInLutFoliageGreen guidBuiltinInlutFoliageGreen iBuiltinInLutFoliageBrown "
                      "guidBuiltinInlutFoliageBrown");
// Written only when the product id selects the Vorelle edition; roundTrip expects defaults for
// them otherwise.
const QSet<QString> kBlackWhite = paramstest::names("bSelectiveColor2 bGroupBlackWhite selectiveColor2");

// Reads a field by its table offset with memcpy, which avoids alignment and aliasing trouble; T
// must have the field's size, e.g. BVX_GUID for the 16-byte fields.
template <typename T> T fieldValue(const BVXParams &p, const QString &name)
{
    const paramstest::Field f = paramstest::field(name);
    T value;
    std::memcpy(&value, reinterpret_cast<const char *>(&p) + f.offset, sizeof value);
    return value;
}

// A random finite float of any magnitude, denormals included.
float randomFloat(QRandomGenerator &rng)
{
    // Any 32-bit pattern is a float; only an all-ones exponent gives NaN or infinity (1 pattern in
    // 256 on average), so the loop almost always ends on its first pass.
    for (;;) {
        const quint32 bits = rng.generate();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value))
            return value;
    }
}

// Picks each field's kind by size first and by name second, so a 1-byte or 16-byte field is never
// looked up in the name sets; every remaining field is treated as a 4-byte value.
void randomize(BVXParams &p, QRandomGenerator &rng)
{
    char *base = reinterpret_cast<char *>(&p);
    for (const paramstest::Field &f : paramstest::fields()) {
        char *at = base + f.offset;
        if (f.size == 1) {
            *reinterpret_cast<bool *>(at) = rng.bounded(2) == 1;
        } else if (f.size == 16) {
            // Any 16 bytes are drawn, since the GUID text carries every byte as hex.
            for (size_t i = 0; i < 16; ++i)
                at[i] = char(rng.bounded(256));
        } else if (f.size == sizeof(BVXSelColorTable)) {
            BVXP_SELECTIVECOLOR *entries = reinterpret_cast<BVXP_SELECTIVECOLOR *>(at);
            for (int i = 0; i < BVX_SELECTIVECOLOR_COUNT; ++i) {
                // Hue-like members take 0..359, then -60..60 and twice -100..100;
                // QRandomGenerator::bounded excludes its upper end, hence 360, 61 and 101.
                entries[i] = BVXP_SELECTIVECOLOR{
                    rng.bounded(360),     rng.bounded(360),       rng.bounded(360),      rng.bounded(360),
                    rng.bounded(-60, 61), rng.bounded(-100, 101), rng.bounded(-100, 101)};
            }
        } else if (kPercentFields.contains(f.name)) {
            // Draws k/100 for k in -1000..1000, e.g. k = -853 gives -8.53, whose percent text is
            // "-853"; whole percentages are what the text can hold without drift.
            const float v = float(rng.bounded(-1000, 1001) / 100.0);
            std::memcpy(at, &v, 4);
        } else if (kFloatFields.contains(f.name)) {
            const float v = randomFloat(rng);
            std::memcpy(at, &v, 4);
        } else if (kUnsignedFields.contains(f.name)) {
            const quint32 v = rng.generate();
            std::memcpy(at, &v, 4);
        } else {
            // Split-colour amounts are read within their -100..100.
            const bool split =
                f.name == QLatin1String("iSplitColorWarm") || f.name == QLatin1String("iSplitColorCold");
            // Upper bounds are exclusive, so one-based fields get 0..1000000, split colours
            // -100..100 and other integers -1000000..1000000.
            const int32_t v = kOneBasedFields.contains(f.name) ? rng.bounded(0, 1000001)
                              : split                          ? rng.bounded(-100, 101)
                                                               : rng.bounded(-1000000, 1000001);
            std::memcpy(at, &v, 4);
        }
    }
}

// clearReadOnly goes straight to Preset::toXml; indent turns on auto-formatting, which the goldens
// need because the files are laid out that way.
QString writeProfile(const Preset &p, bool clearReadOnly = false, bool indent = false)
{
    QString out;
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(indent);
    p.toXml(writer, clearReadOnly);
    return out;
}

// Positions the reader on the root "profile" element before Preset::fromXml; the reader's error is
// fetched after the call, so a failure part-way still returns whatever preset was built.
SharedPreset readProfile(const QString &xml, QXmlStreamReader::Error *error = nullptr)
{
    QXmlStreamReader reader(xml);
    reader.readNextStartElement();
    SharedPreset p = Preset::fromXml(reader, false, false, 1.0f);
    if (error)
        *error = reader.error();
    return p;
}

// A version-6 profile whose "correction" holds `children`.
SharedPreset readCorrection(const QString &children, const QString &more = QString())
{
    // `more` goes after the correction element inside profile, e.g. a BVVersion or a
    // correctionLayer2 element.
    return readProfile(
        QStringLiteral("<profile><correction>%1</correction>%2</profile>").arg(children, more));
}

// The texts of the children of `parent`, name to the texts in order.
QMap<QString, QStringList> childTexts(const QString &xml, const QString &parent)
{
    // Maps each child name to all of its texts in document order, so an element written twice (as
    // in makeUpSwitchesGated) yields two entries; an absent parent yields an empty map.
    QMap<QString, QStringList> map;
    QXmlStreamReader reader(xml);
    while (reader.readNextStartElement()) {
        // Other top-level elements are skipped whole, except profile, which is entered so its
        // children are visited.
        if (reader.name() != parent) {
            if (reader.name() != QLatin1String("profile"))
                reader.skipCurrentElement();
            continue;
        }
        while (reader.readNextStartElement()) {
            const QString name = reader.name().toString();
            map[name] << reader.readElementText();
        }
        // Only the first matching parent is read.
        break;
    }
    return map;
}

QString correctionText(const Preset &p, const QString &name)
{
    // Gives the first text of `name`, or an empty string when the element was not written.
    return childTexts(writeProfile(p), QStringLiteral("correction")).value(name).value(0);
}

QString readFile(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty string, which goldens rejects with its QVERIFY.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

// The "correction" and "correctionLayer" elements of a preset.
class TestPresetElements : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every row of every test, so a product id or setting from one row does not reach
    // the next.
    void init()
    {
        vortest::resetEnvironment();
        // indicesTravel writes settings, and a preset without its own indices writes the setting's
        // value, so leftover settings would change the output.
        QSettings().clear();
    }

    void goldens_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("vorelle");
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("clearReadOnly");
        // Each row pairs a golden file with the product edition, the written version and the
        // clearReadOnly flag that produced it.
        QTest::newRow("version 6") << "default-v6.xml" << false << 6 << false;
        QTest::newRow("version 6, Vorelle") << "default-v6-vorelle.xml" << true << 6 << false;
        QTest::newRow("version 5, read-only cleared") << "default-v5-clearreadonly.xml" << false << 5 << true;
        QTest::newRow("version 2") << "default-v2.xml" << false << 2 << false;
    }
    void goldens()
    {
        QFETCH(QString, file);
        QFETCH(bool, vorelle);
        QFETCH(int, version);
        QFETCH(bool, clearReadOnly);
        // Setting this product id switches to the Vorelle edition; init undoes it before the next
        // row.
        if (vorelle)
            Environment::setProductId("Vorelle Photo 2");
        const QString golden = readFile(QFINDTESTDATA(QStringLiteral("golden/") + file));
        QVERIFY(!golden.isEmpty());
        Preset p;
        p.setName(QStringLiteral("Golden"), QStringLiteral("en"));
        // Fixed uid, version and read-only flag keep the written text identical on each run.
        p.m_uid = 3;
        p.m_bvVersion = version;
        p.m_readonly5 = true;
        // Trimming both sides ignores a trailing newline in the file.
        QCOMPARE(writeProfile(p, clearReadOnly, true).trimmed(), golden.trimmed());
        if (version == 6) {
            // The golden reads back into the preset it came from.
            const SharedPreset back = readProfile(golden);
            // Set on the read preset as on the source, so both writes run with the same flag.
            back->m_readonly5 = true;
            QCOMPARE(writeProfile(*back, clearReadOnly, true).trimmed(), golden.trimmed());
        }
    }

    // Every field an element carries survives a write and a read unchanged, in both editions; the
    // make-up switches come back on only where the make-up group is on.
    void roundTrip_data()
    {
        QTest::addColumn<bool>("vorelle");
        QTest::addColumn<quint32>("seed");
        // Four seeds, each in both editions, give eight rows.
        for (quint32 seed : {1u, 2u, 3u, 4u}) {
            QTest::newRow(qPrintable(QStringLiteral("standard %1").arg(seed))) << false << seed;
            QTest::newRow(qPrintable(QStringLiteral("Vorelle %1").arg(seed))) << true << seed;
        }
    }
    void roundTrip()
    {
        QFETCH(bool, vorelle);
        QFETCH(quint32, seed);
        if (vorelle)
            Environment::setProductId("Vorelle Photo 2");
        QRandomGenerator rng(seed);
        Preset p;
        QBVXParams *stack = p.paramsStack();
        for (int layer = 0; layer < 4; ++layer)
            randomize(stack->layers[layer], rng);
        // Only layers 1 to 3 have masks; a type of 0 means the layer is not written, and the rest
        // get a type from 1 to 6.
        for (int layer = 1; layer < 4; ++layer) {
            BVXMask &m = stack->masks[layer];
            // Seed 1 leaves layer 2 without a mask, so one layer is not written at all.
            m.type = (seed == 1 && layer == 2) ? 0 : rng.bounded(1, 7);
            m.invert = rng.bounded(2) == 1;
            // Mask floats are drawn over all finite values, denormals included, so the byte
            // comparison below proves an exact round trip.
            m.centerX = randomFloat(rng);
            m.centerY = randomFloat(rng);
            m.width = randomFloat(rng);
            m.height = randomFloat(rng);
            m.radius = randomFloat(rng);
            m.feather = randomFloat(rng);
            m.angle = randomFloat(rng);
            m.transparency = randomFloat(rng);
        }
        stack->setGradFiltersEnabled(rng.bounded(2) == 1);
        p.m_userModified = rng.bounded(2) == 1;

        // Written before the make-up switches are gated below, so the text holds the ungated
        // values.
        const QString xml = writeProfile(p);
        QXmlStreamReader::Error error;
        const SharedPreset back = readProfile(xml, &error);
        BVXParams &source0 = stack->layers[0];
        // The reader takes the make-up block's value, which is on only while the make-up group is
        // on, so the source is gated to match what comes back.
        source0.fbSkinToningOn = source0.fbSkinToningOn && source0.bGroupMakeup;
        source0.fbBlushOn = source0.fbBlushOn && source0.bGroupMakeup;
        QCOMPARE(error, QXmlStreamReader::NoError);
        const QBVXParams *got = back->paramsStack();
        // A fresh preset supplies the expected bytes for every field that is not written.
        const Preset fresh;
        const QBVXParams *defaults = fresh.paramsStack();

        for (const paramstest::Field &f : paramstest::fields()) {
            // Layer 0 carries a field unless it is never stored, is a finishing tool, or is a
            // black-and-white field in the standard edition.
            const bool inLayer0 = !kNotStored.contains(f.name) && !kFinishing.contains(f.name) &&
                                  (vorelle || !kBlackWhite.contains(f.name));
            const BVXParams &expected0 = inLayer0 ? stack->layers[0] : defaults->layers[0];
            QVERIFY2(paramstest::sameBytes(got->layers[0], expected0, f), qPrintable(f.name));
            for (int layer = 1; layer < 4; ++layer) {
                // Layers 1 to 3 come back only if their mask was written, and then only the
                // finishing tools, plus the layer LUTs in layer 1.
                const bool carried =
                    stack->masks[layer].type != 0 &&
                    (kFinishing.contains(f.name) || (layer == 1 && kLayerLuts.contains(f.name)));
                const BVXParams &expected = carried ? stack->layers[layer] : defaults->layers[layer];
                QVERIFY2(paramstest::sameBytes(got->layers[layer], expected, f),
                         qPrintable(QStringLiteral("%1 of layer %2").arg(f.name).arg(layer)));
            }
        }
        for (int layer = 1; layer < 4; ++layer) {
            const BVXMask &expected =
                stack->masks[layer].type != 0 ? stack->masks[layer] : defaults->masks[layer];
            // Compares the mask bytes from the start of BVXMask through invert; a layer whose mask
            // type was 0 must come back with the default mask.
            QVERIFY(std::memcmp(&got->masks[layer], &expected, offsetof(BVXMask, invert) + 1) == 0);
        }
        QCOMPARE(got->gradFiltersEnabled(), stack->gradFiltersEnabled());
        QCOMPARE(back->m_userModified, p.m_userModified);
        // What was read writes the same text as the source with those switches gated.
        QCOMPARE(writeProfile(*back), writeProfile(p));
    }

    // Whole percentages do not drift on the way through the text.
    void percentDrift_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Whole percentages written from stored fractions: 0.29f times 100 falls just below 29 yet
        // writes "29", so the writer does not truncate; 0.855 writes "85" and 1/3 writes "33".
        QTest::newRow("0.01") << 0.01 << "1";
        QTest::newRow("0.29") << 0.29 << "29";
        QTest::newRow("0.53") << 0.53 << "53";
        QTest::newRow("0.855") << 0.855 << "85";
        QTest::newRow("-0.5") << -0.5 << "-50";
        QTest::newRow("-0.01") << -0.01 << "-1";
        QTest::newRow("1/3") << 1.0 / 3 << "33";
        QTest::newRow("1.5") << 1.5 << "150";
    }
    void percentDrift()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        Preset p;
        p.params(0)->contrast = float(value);
        QCOMPARE(correctionText(p, QStringLiteral("contrast")), text);
    }

    void percentRange()
    {
        // For every whole percent from -100 to 150, the text reads as k/100, writes back as the
        // same text, and a value built with float division also writes that text.
        for (int k = -100; k <= 150; ++k) {
            const QString text = QString::number(k);
            const SharedPreset read = readCorrection(QStringLiteral("<contrast>%1</contrast>").arg(k));
            // The reader's value matches double division narrowed to float, e.g. "29" gives
            // float(0.29).
            QCOMPARE(read->params(0)->contrast, float(k / 100.0));
            QCOMPARE(correctionText(*read, QStringLiteral("contrast")), text);
            Preset p;
            p.params(0)->contrast = float(k) / 100.0f;
            QCOMPARE(correctionText(p, QStringLiteral("contrast")), text);
        }
    }

    void floatText_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        // Floats are written with up to nine significant digits, switching to exponent form for
        // very small or very large values, e.g. FLT_MAX as "3.40282347e+38".
        QTest::newRow("half") << 0.5f << "0.5";
        QTest::newRow("one") << 1.0f << "1";
        QTest::newRow("small") << 1e-7f << "1e-07";
        QTest::newRow("large") << 1234567.0f << "1234567";
        QTest::newRow("tenth") << 0.1f << "0.1";
        QTest::newRow("nine digits") << 0.123456791f << "0.123456791";
        QTest::newRow("largest") << FLT_MAX << "3.40282347e+38";
        QTest::newRow("denormal") << 1e-45f << "1.4013e-45";
    }
    void floatText()
    {
        QFETCH(float, value);
        QFETCH(QString, text);
        Preset p;
        p.params(0)->shrp_scal_1 = value;
        QCOMPARE(correctionText(p, QStringLiteral("shrp_scal_1")), text);
        // Reading the written text must give back the exact float, so the text carries enough
        // digits.
        QCOMPARE(
            readCorrection(QStringLiteral("<shrp_scal_1>%1</shrp_scal_1>").arg(text))->params(0)->shrp_scal_1,
            value);
    }

    // What the reader makes of the texts it meets.
    void readerTolerance_data()
    {
        QTest::addColumn<QString>("children");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        // Booleans: "TRUE" reads as true, while "1" and " true" with a leading space both read as
        // false.
        QTest::newRow("TRUE") << "<tintOn>TRUE</tintOn>"
                              << "tintOn" << QVariant(true);
        QTest::newRow("bool 1") << "<tintOn>1</tintOn>"
                                << "tintOn" << QVariant(false);
        QTest::newRow("bool spaced") << "<ASSOn> true</ASSOn>"
                                     << "ASSOn" << QVariant(false);
        QTest::newRow("percent") << "<tintScale>85</tintScale>"
                                 << "tintScale" << QVariant(0.85f);
        // Unparsable integers read as 0, but fbSmooth reads as 1 for junk or empty text.
        QTest::newRow("int junk") << "<strength>x</strength>"
                                  << "strength" << QVariant(0);
        QTest::newRow("smooth junk") << "<fbSmooth>abc</fbSmooth>"
                                     << "fbSmooth" << QVariant(1);
        QTest::newRow("smooth empty") << "<fbSmooth></fbSmooth>"
                                      << "fbSmooth" << QVariant(1);
        QTest::newRow("one-based 1") << "<fbSmoothMode>1</fbSmoothMode>"
                                     << "fbSmoothMode" << QVariant(0);
        QTest::newRow("one-based 4") << "<fbSmoothMode>4</fbSmoothMode>"
                                     << "fbSmoothMode" << QVariant(3);
        QTest::newRow("one-based 0") << "<fbSmoothType>0</fbSmoothType>"
                                     << "fbSmoothType" << QVariant(0);
        QTest::newRow("one-based junk") << "<fbLipSharpType>x</fbLipSharpType>"
                                        << "fbLipSharpType" << QVariant(0);
        QTest::newRow("one-based negative") << "<fbLipSharpType>-3</fbLipSharpType>"
                                            << "fbLipSharpType" << QVariant(0);
        // NaN, infinity and values outside float's range read as 0, for plain floats and
        // percentages alike.
        QTest::newRow("nan") << "<shrp_scal_1>nan</shrp_scal_1>"
                             << "shrp_scal_1" << QVariant(0.0f);
        QTest::newRow("inf") << "<shrp_scal_1>inf</shrp_scal_1>"
                             << "shrp_scal_1" << QVariant(0.0f);
        QTest::newRow("beyond float") << "<dp2_fGamma>1e39</dp2_fGamma>"
                                      << "dp2_fGamma" << QVariant(0.0f);
        QTest::newRow("below float") << "<dp2_fGamma>-4e38</dp2_fGamma>"
                                     << "dp2_fGamma" << QVariant(0.0f);
        QTest::newRow("percent nan") << "<contrast>nan</contrast>"
                                     << "contrast" << QVariant(0.0f);
        QTest::newRow("exponent") << "<fSharpenRadius>2.5e-3</fSharpenRadius>"
                                  << "fSharpenRadius" << QVariant(0.0025f);
        // Unsigned fields wrap negative text: "-1" gives 4294967295 and "-2" gives 4294967294.
        QTest::newRow("big unsigned") << "<iPostprocessBG>4294967295</iPostprocessBG>"
                                      << "iPostprocessBG" << QVariant(4294967295u);
        QTest::newRow("negative unsigned") << "<iPostprocessBG>-1</iPostprocessBG>"
                                           << "iPostprocessBG" << QVariant(4294967295u);
        QTest::newRow("negative colour") << "<colorSkinToning>-2</colorSkinToning>"
                                         << "colorSkinToning" << QVariant(4294967294u);
        // A legacy name fills the current field only when the current name is absent; the current
        // name wins in either order.
        QTest::newRow("legacy alone") << "<noiseDetails>7</noiseDetails>"
                                      << "noiseDetail" << QVariant(7);
        QTest::newRow("legacy then current") << "<noiseDetails>7</noiseDetails><noiseDetail>8</noiseDetail>"
                                             << "noiseDetail" << QVariant(8);
        QTest::newRow("current then legacy") << "<noiseDetail>8</noiseDetail><noiseDetails>7</noiseDetails>"
                                             << "noiseDetail" << QVariant(8);
        QTest::newRow("white balance type") << "<whiteBalanceType>2</whiteBalanceType>"
                                            << "tintMethod" << QVariant(2);
        // tintMethod wins over whiteBalanceType even when it comes first.
        QTest::newRow("tint method wins")
            << "<tintMethod>3</tintMethod><whiteBalanceType>2</whiteBalanceType>"
            << "tintMethod" << QVariant(3);
        // DCFLevel and lightDiffusionLevel are fractions scaled to whole numbers and rounded, e.g.
        // 0.289999 gives 29, while iFidelity wins whatever its position.
        QTest::newRow("DCF level") << "<DCFLevel>0.85</DCFLevel>"
                                   << "iFidelity" << QVariant(85);
        QTest::newRow("DCF level rounded") << "<DCFLevel>0.289999</DCFLevel>"
                                           << "iFidelity" << QVariant(29);
        QTest::newRow("fidelity wins") << "<iFidelity>40</iFidelity><DCFLevel>0.85</DCFLevel>"
                                       << "iFidelity" << QVariant(40);
        QTest::newRow("light diffusion level") << "<lightDiffusionLevel>0.3</lightDiffusionLevel>"
                                               << "iLightDiffusion" << QVariant(30);
        QTest::newRow("black enhance") << "<blackEnhance>12</blackEnhance>"
                                       << "iBlackEnhance" << QVariant(12);
        QTest::newRow("FAE") << "<FAEOn>true</FAEOn>"
                             << "bFAE" << QVariant(true);
        // Here bFAE comes first and still wins over the later FAEOn.
        QTest::newRow("FAE after bFAE") << "<bFAE>false</bFAE><FAEOn>true</FAEOn>"
                                        << "bFAE" << QVariant(false);
        // A GUID text that is not 32 hex digits reads as all-zero bytes.
        QTest::newRow("junk GUID") << "<outLUT>0123</outLUT>"
                                   << "outLUT" << QVariant(QString(32, QLatin1Char('0')));
        QTest::newRow("GUID") << "<outLUT>00112233445566778899aabbccddeeff</outLUT>"
                              << "outLUT" << QVariant(QStringLiteral("00112233445566778899aabbccddeeff"));
        // An unknown element's children are skipped with it, so the inner strength 1 is not read
        // and the later 5 is.
        QTest::newRow("unknown element with children skipped")
            << "<unknown><strength>1</strength></unknown><strength>5</strength>"
            << "strength" << QVariant(5);
        QTest::newRow("entry 12 read")
            << "<SelectiveColor12>1|2|3|4|5|6|7</SelectiveColor12><strength>6</strength>"
            << "strength" << QVariant(6);
        // The -1 sentinel means the field must keep the fresh stack's bytes: finishing tools and
        // their group switch are ignored in "correction".
        QTest::newRow("finishing not in correction") << "<iFinishTemp>9</iFinishTemp>"
                                                     << "iFinishTemp" << QVariant(-1);
        QTest::newRow("layer switch not in correction") << "<bGroupFinishing>true</bGroupFinishing>"
                                                        << "bGroupFinishing" << QVariant(-1);
    }
    void readerTolerance()
    {
        QFETCH(QString, children);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        QXmlStreamReader::Error error;
        const SharedPreset p = readProfile(
            QStringLiteral("<profile><correction>%1</correction></profile>").arg(children), &error);
        QCOMPARE(error, QXmlStreamReader::NoError);
        const BVXParams &layer = *p->params(0);
        const Preset fresh;
        // Picks the comparison from the QVariant's type; int rows fall to the default branch,
        // where -1 is a sentinel rather than a value.
        switch (int(expected.type())) {
        case QMetaType::Bool:
            QCOMPARE(fieldValue<bool>(layer, field), expected.toBool());
            break;
        case QMetaType::Float:
            QCOMPARE(fieldValue<float>(layer, field), expected.toFloat());
            break;
        case QMetaType::UInt:
            QCOMPARE(fieldValue<uint32_t>(layer, field), expected.toUInt());
            break;
        case QMetaType::QString:
            QCOMPARE(QString::fromStdString(stringFromGuid(fieldValue<BVX_GUID>(layer, field))),
                     expected.toString());
            break;
        default:
            if (expected.toInt() == -1) // left as the fresh stack has it
                QVERIFY(paramstest::sameBytes(layer, *fresh.params(0), paramstest::field(field)));
            else
                QCOMPARE(fieldValue<int32_t>(layer, field), expected.toInt());
        }
    }

    // Without group switches in the file, they follow the values read; one switch stops that.
    void derivedSwitches()
    {
        // Only iDarkSkin is present, so no group switch is in the file and each one is derived.
        const SharedPreset empty = readCorrection(QStringLiteral("<iDarkSkin>3</iDarkSkin>"));
        const BVXParams &layer = *empty->params(0);
        BVXParams defaults;
        BVX::initializeDefaultParams(&defaults);
        const char *groups[] = {"Tone",   "Color", "Details",    "Face",         "Eyes",    "Skin",
                                "Makeup", "Looks", "Preprocess", "QuickCorrect", "Skintone"};
        const bool bytes[] = {layer.bGroupTone,         layer.bGroupColor,   layer.bGroupDetails,
                              layer.bGroupFace,         layer.bGroupEyes,    layer.bGroupSkin,
                              layer.bGroupMakeup,       layer.bGroupLooks,   layer.bGroupPreprocess,
                              layer.bGroupQuickCorrect, layer.bGroupSkintone};
        // Each derived switch must equal what groupIsOn gives for the default parameters.
        for (int i = 0; i < 11; ++i)
            QCOMPARE(bytes[i], groupIsOn(groups[i], &defaults));
        // bDarkSkin is derived on from a non-zero iDarkSkin, stays off for 0, and an explicit
        // bDarkSkin element overrides the derivation.
        QVERIFY(layer.bDarkSkin);
        QVERIFY(!readCorrection(QStringLiteral("<iDarkSkin>0</iDarkSkin>"))->params(0)->bDarkSkin);
        QVERIFY(!readCorrection(QStringLiteral("<iDarkSkin>3</iDarkSkin><bDarkSkin>false</bDarkSkin>"))
                     ->params(0)
                     ->bDarkSkin);

        // Looks is off by the values (no output LUT); one switch element keeps the default bytes.
        const SharedPreset one = readCorrection(
            QStringLiteral("<bGroupTone>%1</bGroupTone>").arg(defaults.bGroupTone ? "false" : "true"));
        // The single switch keeps its written value and the other groups keep their default bytes
        // instead of being derived.
        QCOMPARE(one->params(0)->bGroupTone, !defaults.bGroupTone);
        QCOMPARE(one->params(0)->bGroupLooks, defaults.bGroupLooks);
        QCOMPARE(one->params(0)->bGroupSkin, defaults.bGroupSkin);
        QCOMPARE(one->params(0)->bGroupColor, defaults.bGroupColor);
    }

    void migration_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("groupSkin");
        QTest::addColumn<bool>("groupTone");
        QTest::addColumn<bool>("skinTone");
        QTest::addColumn<bool>("skinDepth");
        QTest::addColumn<bool>("skintoneGroup");
        // Versions 5 and 2 migrate: skinToneCorrectionOn follows bGroupSkin, skinDepthOn follows
        // bGroupTone, and bGroupSkintone is on if either group is; version 6 keeps the written
        // values.
        QTest::newRow("5, both groups on") << 5 << true << true << true << true << true;
        QTest::newRow("5, skin off") << 5 << false << true << false << true << true;
        QTest::newRow("5, both off") << 5 << false << false << false << false << false;
        QTest::newRow("2, tone off") << 2 << true << false << true << false << true;
        QTest::newRow("6 untouched") << 6 << false << false << true << true << false;
    }
    void migration()
    {
        QFETCH(int, version);
        QFETCH(bool, groupSkin);
        QFETCH(bool, groupTone);
        QFETCH(bool, skinTone);
        QFETCH(bool, skinDepth);
        QFETCH(bool, skintoneGroup);
        // Turns a row flag into the boolean text the reader accepts.
        const auto flag = [](bool on) { return on ? "true" : "false"; };
        const SharedPreset p = readCorrection(
            QStringLiteral("<skinToneCorrectionOn>true</skinToneCorrectionOn><skinDepthOn>true</skinDepthOn>"
                           "<bGroupSkin>%1</bGroupSkin><bGroupTone>%2</bGroupTone><bGroupSkintone>false</"
                           "bGroupSkintone>")
                .arg(flag(groupSkin), flag(groupTone)),
            QStringLiteral("<BVVersion>%1</BVVersion>").arg(version));
        QCOMPARE(p->params(0)->skinToneCorrectionOn, skinTone);
        QCOMPARE(p->params(0)->skinDepthOn, skinDepth);
        QCOMPARE(p->params(0)->bGroupSkintone, skintoneGroup);
    }

    // The legacy form: couplings, the clamped tint scale, and its four renamed values read back.
    void version2()
    {
        // Version 2 writes a legacy form: tint scale 1.3 is clamped to "100", tintOn is written
        // off because the colour group is off, and the renamed values appear under their old
        // names.
        Preset p;
        BVXParams &layer = *p.params(0);
        p.m_bvVersion = 2;
        layer.tintScale = 1.3f;
        layer.tintOn = true;
        layer.bGroupColor = false;
        layer.sharpenOn = true;
        layer.bGroupDetails = true;
        layer.ASSOn = true;
        layer.iFidelity = 85;
        layer.iLightDiffusion = 40;
        layer.iBlackEnhance = 7;
        layer.bFAE = true;
        layer.MinStrength = 61;
        const QString xml = writeProfile(p);
        const QMap<QString, QStringList> texts = childTexts(xml, QStringLiteral("correction"));
        QCOMPARE(texts.value("tintScale"), QStringList{"100"});
        QCOMPARE(texts.value("tintOn"), QStringList{"false"});
        QCOMPARE(texts.value("sharpenOn"), QStringList{"true"});
        QCOMPARE(texts.value("ASSOn"), QStringList{"true"});
        // iFidelity 85 is written as the fraction DCFLevel 0.85, and iLightDiffusion 40 as
        // lightDiffusionLevel 0.4.
        QCOMPARE(texts.value("DCFLevel"), QStringList{"0.85"});
        QCOMPARE(texts.value("lightDiffusionLevel"), QStringList{"0.4"});
        QVERIFY(!texts.contains("MinStrength") && !texts.contains("iFidelity") &&
                !texts.contains("userModified"));

        const SharedPreset back = readProfile(xml);
        QCOMPARE(back->m_bvVersion, 2);
        // A version-2 preset comes back marked read-only.
        QVERIFY(back->m_readonly);
        QCOMPARE(back->params(0)->iFidelity, 85);
        QCOMPARE(back->params(0)->iLightDiffusion, 40);
        QCOMPARE(back->params(0)->iBlackEnhance, 7);
        QVERIFY(back->params(0)->bFAE);
        QCOMPARE(back->params(0)->tintScale, 1.0f);
        // MinStrength is not written in version 2, so it reads back as the default.
        QCOMPARE(back->params(0)->MinStrength, Preset().params(0)->MinStrength);
    }

    void layers()
    {
        Preset p;
        QBVXParams *stack = p.paramsStack();
        // Layer 2 gets mask type 0, so its correctionLayer2 element must not be written at all.
        stack->masks[1].type = 2;
        stack->masks[2].type = 0;
        stack->masks[3].type = 3;
        stack->layers[1].iBuiltinInLutSky = 31;
        stack->layers[3].bGroupFinishing = true;
        const QString xml = writeProfile(p);
        QVERIFY(xml.contains(QLatin1String("<correctionLayer1>")));
        QVERIFY(!xml.contains(QLatin1String("<correctionLayer2>")));
        const QMap<QString, QStringList> third = childTexts(xml, QStringLiteral("correctionLayer3"));
        // The sky LUT is written only for layer 1, so layer 3 omits it.
        QVERIFY(!third.contains("iBuiltinInLutSky"));
        QCOMPARE(third.value("bGroupFinishing"), QStringList{"true"});
        QCOMPARE(third.value("mask.type"), QStringList{"3"});
        QCOMPARE(childTexts(xml, QStringLiteral("correctionLayer1")).value("iBuiltinInLutSky"),
                 QStringList{"31"});

        // Unknown children are skipped; LUT elements are read in any layer; the layer switch too.
        const SharedPreset read = readCorrection(
            QString(),
            QStringLiteral("<correctionLayer2><iFinishTemp>4</iFinishTemp><odd><iFinishTint>9</iFinishTint>"
                           "</odd><iFinishTint>5</iFinishTint><iBuiltinInLutSky>12</iBuiltinInLutSky>"
                           "<mask.type>4</mask.type><bGroupFinishing>TRUE</bGroupFinishing><strength>3"
                           "</strength></correctionLayer2>"));
        const BVXParams &layer2 = *read->params(2);
        QCOMPARE(layer2.iFinishTemp, 4);
        QCOMPARE(layer2.iFinishTint, 5);
        QCOMPARE(layer2.iBuiltinInLutSky, 12);
        QVERIFY(layer2.bGroupFinishing);
        QCOMPARE(read->paramsStack()->masks[2].type, 4);
        // strength inside a layer element is ignored, and iFinishTint from inside the unknown
        // element is skipped with it, so the later 5 is read instead of 9.
        QCOMPARE(layer2.strength, Preset().params(2)->strength);
    }

    // Reading a preset leaves the settings alone; the indices travel with the preset.
    void indicesTravel()
    {
        // The tool indices are tested in the Vorelle edition, where the black-and-white index is
        // written.
        Environment::setProductId("Vorelle Photo 2");
        QSettings().setValue(QStringLiteral("SelectiveColorIndex"), 1);
        const SharedPreset p = readCorrection(QStringLiteral(
            "<iSelectiveColorIndex>5</iSelectiveColorIndex><iBlackWhiteIndex>2</iBlackWhiteIndex>"));
        // Reading must not add or change settings; only the key set above remains, still holding
        // 1.
        QCOMPARE(QSettings().allKeys(), QStringList{"SelectiveColorIndex"});
        QCOMPARE(QSettings().value(QStringLiteral("SelectiveColorIndex")).toInt(), 1);
        QCOMPARE(p->toolIndices().selectiveColor, 5);
        QCOMPARE(p->toolIndices().blackWhite, 2);
        QCOMPARE(correctionText(*p, QStringLiteral("iSelectiveColorIndex")), QStringLiteral("5"));
        QCOMPARE(correctionText(*p, QStringLiteral("iBlackWhiteIndex")), QStringLiteral("2"));
        Preset copy;
        // copyValues carries the indices along with the parameters.
        copy.copyValues(p);
        QCOMPARE(copy.toolIndices().blackWhite, 2);
        // A preset without indices writes the setting.
        QCOMPARE(correctionText(Preset(), QStringLiteral("iSelectiveColorIndex")), QStringLiteral("1"));
        // applyToolIndices is what copies a preset's indices into the settings.
        Preset::applyToolIndices(p->toolIndices());
        QCOMPARE(QSettings().value(QStringLiteral("SelectiveColorIndex")).toInt(), 5);
        QCOMPARE(QSettings().value(QStringLiteral("BlackWhiteIndex")).toInt(), 2);
    }

    // Entry names beyond the tables: the last character is the entry; 8 and 9 reach none.
    void entryBySuffixInCorrection()
    {
        // SelectiveColor12 fills entry 2 and BlackWhite13 entry 3, while SelectiveColor19 names
        // entry 9, beyond the 8 entries, and changes nothing.
        const SharedPreset p = readProfile(QStringLiteral(
            "<profile><correction><SelectiveColor12>1|2|3|4|5|6|7</SelectiveColor12>"
            "<SelectiveColor19>9|9|9|9|9|9|9</SelectiveColor19><BlackWhite13>11|12|13|14|15|16|17</"
            "BlackWhite13>"
            "<SelectiveColorIndex>4</SelectiveColorIndex><strength>6</strength></correction></profile>"));
        const Preset fresh;
        const BVXParams &layer = *p->params(0);
        const BVXParams &defaults = *fresh.params(0);
        // All eight entries of both tables are checked, so a stray write to any other entry fails.
        for (int i = 0; i < 8; ++i) {
            const BVXP_SELECTIVECOLOR colour =
                i == 2 ? BVXP_SELECTIVECOLOR{1, 2, 3, 4, 5, 6, 7} : defaults.selectiveColor[i];
            const BVXP_SELECTIVECOLOR blackWhite =
                i == 3 ? BVXP_SELECTIVECOLOR{11, 12, 13, 14, 15, 16, 17} : defaults.selectiveColor2[i];
            QVERIFY2(std::memcmp(&layer.selectiveColor[i], &colour, sizeof colour) == 0,
                     qPrintable(QString::number(i)));
            QVERIFY2(std::memcmp(&layer.selectiveColor2[i], &blackWhite, sizeof blackWhite) == 0,
                     qPrintable(QString::number(i)));
        }
        // SelectiveColorIndex without the leading "i" is not read as the index, while the strength
        // after it still is.
        QCOMPARE(p->toolIndices().selectiveColor, -1);
        QCOMPARE(layer.strength, 6);
    }

    // The make-up switches are written twice: as stored in the main list, then in the make-up
    // block on only while the make-up group is on; the block's value is the one read.
    void makeUpSwitchesGated_data()
    {
        QTest::addColumn<bool>("group");
        QTest::newRow("group off") << false;
        QTest::newRow("group on") << true;
    }
    void makeUpSwitchesGated()
    {
        QFETCH(bool, group);
        Preset p;
        p.params(0)->bGroupMakeup = group;
        p.params(0)->fbSkinToningOn = true;
        p.params(0)->fbBlushOn = true;
        const QString xml = writeProfile(p);
        const QMap<QString, QStringList> texts = childTexts(xml, QStringLiteral("correction"));
        const QString gated = group ? QStringLiteral("true") : QStringLiteral("false");
        // The first text is the stored switch and the second is the gated copy, which reads "true"
        // only with the group on.
        QCOMPARE(texts.value("fbSkinToningOn"), (QStringList{"true", gated}));
        QCOMPARE(texts.value("fbBlushOn"), (QStringList{"true", gated}));
        const SharedPreset back = readProfile(xml);
        // The read value comes from the gated copy, so it follows the group.
        QCOMPARE(back->params(0)->fbSkinToningOn, group);
        QCOMPARE(back->params(0)->fbBlushOn, group);
    }

    void blackWhiteOnlyInVorelle()
    {
        // init has reset the product id, so this is the standard edition and no black-and-white
        // element may be written, even though a table entry was changed.
        Preset p;
        p.params(0)->selectiveColor2[1] = BVXP_SELECTIVECOLOR{1, 2, 3, 4, 5, 6, 7};
        const QMap<QString, QStringList> texts = childTexts(writeProfile(p), QStringLiteral("correction"));
        QVERIFY(!texts.contains("bSelectiveColor2") && !texts.contains("iBlackWhiteIndex") &&
                !texts.contains("BlackWhite1") && !texts.contains("bGroupBlackWhite"));
        // These three appear twice in the standard edition's correction element, while
        // userModified appears once.
        QCOMPARE(texts.value("fbEyeCircles").size(), 2);
        QCOMPARE(texts.value("bGroupMakeup").size(), 2);
        QCOMPARE(texts.value("fbBlush").size(), 2);
        QCOMPARE(texts.value("userModified"), QStringList{"false"});
    }

    // A stream error part-way keeps what was read before it.
    void streamError()
    {
        QXmlStreamReader::Error error;
        const SharedPreset p = readProfile(
            QStringLiteral("<profile><correction><strength>9</strength><TCC><x/></TCC><governor>4</governor>"
                           "</correction></profile>"),
            &error);
        // TCC holds a child element, which stops the reader with UnexpectedElementError at that
        // point.
        QCOMPARE(error, QXmlStreamReader::UnexpectedElementError);
        // strength, read before the error, is kept, while governor after it keeps the default.
        QCOMPARE(p->params(0)->strength, 9);
        QCOMPARE(p->params(0)->governor, Preset().params(0)->governor);
    }
};

// The test class is declared in this .cpp with Q_OBJECT, so its generated meta-object code is
// included right after.
VOR_TEST_MAIN(TestPresetElements)
#include "tst_presetelements.moc"
