// Detection results kept by the image document: detector, exposure strength, clipart specimen,
// scene class and AI colour values.

#include "standinlibs.h"
#include "vortest.h"

#include <QCoreApplication>
#include <QUndoStack>

#include <memory>

#include "documentfixture.h"
#include "editor/document/bvximage.h"
#include "environment/environment.h"
#include "params/bvxdefaults.h"
#include "presets/preset.h"
#include "presets/presetgroup.h"

// Each test builds a BvxImage and checks how it keeps detector results. initTestCase loads the AI
// engine library once and resolves its test API. init resets the environment and the API's
// counters. cleanup releases every engine made by engine() and requires that none stay live, so
// engines should only be created through that helper.
class TestDocumentDetection : public QObject
{
    Q_OBJECT

    QString m_appName;
    DynamicLibrary m_aiLib;
    standins::AITestApi ai;
    // Every engine made by engine(); cleanup releases them all and empties the list.
    std::vector<IBVXAIEngine *> m_engines;

    // A stand-in AI engine running the given model text; released in cleanup().
    IBVXAIEngine *engine(const QString &model)
    {
        // Files are numbered by how many engines exist, so a second engine in one test does not
        // reuse the first one's model file.
        const QString path = vortest::homeDir() + QStringLiteral("/model%1.pnn").arg(m_engines.size());
        QFile f(path);
        // A short write counts as failure: the byte count is checked against the UTF-8 length.
        if (!f.open(QIODevice::WriteOnly) || f.write(model.toUtf8()) != model.toUtf8().size())
            qFatal("cannot write %s", qPrintable(path));
        f.close();
        // The path is converted with the file-system encoding before it goes to the engine's
        // C-style create call.
        IBVXAIEngine *e = ai.create(QFile::encodeName(path).constData());
        if (!e)
            qFatal("no engine for %s", qPrintable(path));
        m_engines.push_back(e);
        return e;
    }

    // Copies the first layer of a default preset and changes only the strength and the
    // automatic-strength switch; every other field keeps the preset default.
    static BVXParams layerWith(int strength, bool assOn)
    {
        BVXParams p = *Preset().params(0);
        p.strength = strength;
        p.ASSOn = assOn;
        return p;
    }

private slots:
    void initTestCase()
    {
        // The application name is saved because some exposure rows change it, and cleanup restores
        // it.
        m_appName = QCoreApplication::applicationName();
        standins::open(m_aiLib, EngineLoader::aiEngineLibraryName());
        ai.resolve(m_aiLib);
    }
    void init()
    {
        vortest::resetEnvironment();
        ai.reset();
    }
    void cleanup()
    {
        QCoreApplication::setApplicationName(m_appName);
        Environment::resetToDefaults();
        for (IBVXAIEngine *e : m_engines)
            e->release();
        m_engines.clear();
        // Fails the test if any engine made through the AI library is still alive after the
        // releases.
        QCOMPARE(ai.liveEngines(), 0);
    }

    void exposureStrength_data()
    {
        // With ASSOn set, a detector whose auto exposure is done supplies its value; otherwise the
        // layer strength stands. A zero result becomes iFinishExposure (33) only when both
        // finishing flags are on and the application name carries the name used in those rows in
        // the same case. An automatic value of 0 is handled the same way and also gives 33.
        QTest::addColumn<bool>("assOn");
        QTest::addColumn<bool>("hasDetector");
        QTest::addColumn<bool>("autoDone");
        QTest::addColumn<int>("autoExposure");
        QTest::addColumn<int>("strength");
        QTest::addColumn<QString>("appName");
        QTest::addColumn<bool>("finishExposure");
        QTest::addColumn<bool>("groupFinishing");
        QTest::addColumn<int>("expected");

        QTest::newRow("automatic strength taken")
            << true << true << true << 42 << 10 << "Editor" << false << false << 42;
        QTest::newRow("detector not done")
            << true << true << false << 42 << 10 << "Editor" << false << false << 10;
        QTest::newRow("automatic strength off")
            << false << true << true << 42 << 10 << "Editor" << false << false << 10;
        QTest::newRow("no detector") << true << false << false << 0 << 10 << "Editor" << false << false << 10;
        QTest::newRow("zero elsewhere stays")
            << false << false << false << 0 << 0 << "Editor" << true << true << 0;
        QTest::newRow("zero in Tessarine: finishing exposure")
            << false << false << false << 0 << 0 << "Tessarine Studio" << true << true << 33;
        QTest::newRow("zero automatic value in Tessarine")
            << true << true << true << 0 << 10 << "Tessarine" << true << true << 33;
        QTest::newRow("Tessarine, finishing group off")
            << false << false << false << 0 << 0 << "Tessarine" << true << false << 0;
        QTest::newRow("Tessarine, finishing exposure off")
            << false << false << false << 0 << 0 << "Tessarine" << false << true << 0;
        QTest::newRow("name compared case-sensitively")
            << false << false << false << 0 << 0 << "tessarine" << true << true << 0;
    }

    void exposureStrength()
    {
        QFETCH(bool, assOn);
        QFETCH(bool, hasDetector);
        QFETCH(bool, autoDone);
        QFETCH(int, autoExposure);
        QFETCH(int, strength);
        QFETCH(QString, appName);
        QFETCH(bool, finishExposure);
        QFETCH(bool, groupFinishing);
        QFETCH(int, expected);

        QCoreApplication::setApplicationName(appName);
        BvxImage doc("/images/a.jpg");
        BVXParams p = layerWith(strength, assOn);
        p.bFinishExposure = finishExposure;
        p.bGroupFinishing = groupFinishing;
        // The finishing value 33 only shows in rows where the result would otherwise be zero.
        p.iFinishExposure = 33;
        doc.setCorrectionParams(p, "params");
        if (hasDetector) {
            BVXDetector *d = BVX::defaultDetector();
            d->bAutoExposureDone = autoDone;
            d->iAutoexposure = autoExposure;
            // The document takes the detector over, as detectorOwnership shows, so the test never
            // frees it.
            doc.setDetector(d);
        }
        QCOMPARE(doc.exposureStrength(), expected);
    }

    // The detector's exposure goes into the state's own copy of a preset taken from a group; the
    // group's preset keeps its value. The strength record's base takes it once per installed state.
    void updateParamsFromDetector()
    {
        // The preset belongs to a group and has a base preset; both links must survive when the
        // document makes its own copy.
        PresetGroup group;
        SharedPreset shared(new Preset);
        shared->m_group = &group;
        *shared->params(0) = layerWith(10, true);
        SharedPreset base(new Preset);
        shared->setBasePreset(base);

        BvxImage doc("/images/a.jpg");
        doc.setPreset(shared, "preset");
        QCOMPARE(doc.preset(), shared);
        BVXDetector *d = BVX::defaultDetector();
        d->bAutoExposureDone = true;
        d->iAutoexposure = 42;
        doc.setDetector(d);

        const int undoCount = doc.undoStack()->count();
        // The update pushes no undo entry. The shared preset keeps 10, while the document switches
        // to a copy with 42 that keeps the same group and base. The strength record's base also
        // takes 42.
        doc.updateParamsFromDetector();
        QCOMPARE(doc.undoStack()->count(), undoCount);
        QCOMPARE(shared->params(0)->strength, 10);
        QVERIFY(doc.preset() != shared);
        QCOMPARE(doc.preset()->params(0)->strength, 42);
        QCOMPARE(doc.preset()->m_group.data(), &group);
        QCOMPARE(doc.preset()->basePreset(), base);
        QCOMPARE(doc.uber()->base.strength, 42);

        // Taken once: a second update leaves the base alone.
        d->iAutoexposure = 50;
        // The copy is already the document's own, so it is updated in place rather than copied
        // again.
        SharedPreset own = doc.preset();
        doc.updateParamsFromDetector();
        QCOMPARE(doc.preset(), own);
        QCOMPARE(own->params(0)->strength, 50);
        QCOMPARE(doc.uber()->base.strength, 42);

        // A strength change keeps the flag; any other installed state clears it.
        doc.setUberValue(80, Push);
        d->iAutoexposure = 60;
        doc.updateParamsFromDetector();
        QCOMPARE(doc.uber()->base.strength, 42);
        // Installing other params clears the taken flag, so the next update moves the base to 60.
        // The group's preset still holds 10.
        doc.setCorrectionParams(layerWith(5, true), "params");
        doc.updateParamsFromDetector();
        QCOMPARE(doc.uber()->base.strength, 60);
        QCOMPARE(shared->params(0)->strength, 10);

        // A new detector may be taken again.
        doc.setDetector(d);
        // Handing over the same detector pointer again resets the flag, so 70 reaches the base.
        d->iAutoexposure = 70;
        doc.updateParamsFromDetector();
        QCOMPARE(doc.uber()->base.strength, 70);
    }

    // The document owns its detector: a replaced one is freed (the leak check sees it otherwise),
    // the same one again stays.
    void detectorOwnership()
    {
        BvxImage doc("/images/a.jpg");
        BVXDetector *first = BVX::defaultDetector();
        doc.setDetector(first);
        doc.setDetector(first);
        QCOMPARE(doc.detector(), first);
        BVXDetector *second = BVX::defaultDetector();
        doc.setDetector(second, true);
        QCOMPARE(doc.detector(), second);
        doc.setDetector(nullptr);
        QCOMPARE(doc.detector(), nullptr);
        // This last detector is left to the document, whose destruction must free it for the leak
        // check to pass.
        doc.setDetector(BVX::defaultDetector());
    }

    void detectorBackground()
    {
        BvxImage doc("/images/a.jpg");
        unsigned rgb = 7;
        // getDetectorBG only reports a background once the detector's background detection is
        // done. Until then it returns false and leaves the output alone, as rgb keeping 7 shows.
        QVERIFY(!doc.getDetectorBG(&rgb));
        BVXDetector *d = BVX::defaultDetector();
        d->rgbBG = 0x102030;
        doc.setDetector(d);
        QVERIFY(!doc.getDetectorBG(&rgb));
        QCOMPARE(rgb, 7u);
        d->bDoneBGDetection = true;
        QVERIFY(doc.getDetectorBG(&rgb));
        QCOMPARE(rgb, 0x102030u);
    }

    void clipartSpecimen()
    {
        // The specimen is the cartoon version followed by 90 comma-separated detector values, so
        // it has 91 parts. Without a detector it is empty.
        BvxImage doc("/images/a.jpg");
        QCOMPARE(doc.clipartDetectorSpecimen(), QString());
        BVXDetector *d = BVX::defaultDetector();
        d->CartoonVersion = 3;
        for (float &v : d->CartoonDetectors)
            v = 0.5f;
        doc.setDetector(d);
        QCOMPARE(doc.clipartDetectorSpecimen(), QString("3") + QString(",0.5").repeated(90));
        // The detector is changed after being handed over, so each call builds the specimen from
        // the live detector. Values print with six significant digits: 0.1234567 as 0.123457 and
        // -2.0 as -2.
        d->CartoonVersion = 12;
        d->CartoonDetectors[0] = 0.1234567f;
        d->CartoonDetectors[89] = -2.0f;
        const QStringList parts = doc.clipartDetectorSpecimen().split(',');
        QCOMPARE(parts.size(), 91);
        QCOMPARE(parts.first(), QString("12"));
        QCOMPARE(parts.at(1), QString("0.123457"));
        QCOMPARE(parts.last(), QString("-2"));
    }

    // The classifier's values are kept by name beside the AI colour values, and the detector
    // takes the scene and dark skin (one is made when there is none).
    void detectedClassByName_data()
    {
        QTest::addColumn<bool>("hasDetector");
        QTest::addColumn<int>("darkSkin");
        QTest::newRow("detector made, dark skin") << false << 1;
        QTest::newRow("own detector, dark skin 2") << true << 2;
        QTest::newRow("own detector, no dark skin") << true << 0;
    }

    void detectedClassByName()
    {
        QFETCH(bool, hasDetector);
        QFETCH(int, darkSkin);
        documenttest::Fixture fx;
        BVXDetector *own = nullptr;
        if (hasDetector) {
            own = BVX::defaultDetector();
            // The detector starts with the opposite dark-skin flag, so the check below proves that
            // setDetectedClass overwrote it.
            own->isDarkSkin = darkSkin == 0;
            fx.doc->setDetector(own);
        }
        BVXParams colour = *Preset().params(0);
        colour.dp2_iDeltaR = 3;
        colour.dp2_iDeltaB = 4;
        // AI colour values set before the class must still come back from detectedClass as red and
        // blue deltas, with aiColorValid 1.
        fx.doc->setDetectedAicolorParams(colour);

        BVXAIDetection d;
        d.sceneClass = 7;
        d.second = 99;
        d.skinTone = 2;
        d.fourth = 98;
        d.valid = 1;
        d.darkSkin = darkSkin;
        fx.doc->setDetectedClass(d);
        const QBVXAIDetection c = fx.doc->detectedClass();
        QCOMPARE(c.sceneClass, 7);
        QCOMPARE(c.skinTone, 2);
        QCOMPARE(c.valid, 1);
        QCOMPARE(c.darkSkin, darkSkin);
        QCOMPARE(c.aiColorValid, 1);
        QCOMPARE(c.redDelta, 3);
        QCOMPARE(c.blueDelta, 4);
        QVERIFY(fx.doc->detector());
        if (hasDetector)
            QCOMPARE(fx.doc->detector(), own);
        QCOMPARE(fx.doc->detector()->isDarkSkin, darkSkin != 0);
        QCOMPARE(fx.doc->detector()->sceneLabel, 7);
        // Valid: the platform is not asked.
        QVERIFY2(fx.fake.calls.isEmpty(), qPrintable(fx.fake.calls.join(',')));
    }

    // Without a valid stored class the document runs the platform's scene classifier and stores
    // its answer by field; while the stored class is valid the classifier is not run again.
    void detectedClassFromPlatform()
    {
        documenttest::Fixture fx;
        // Gives the platform an image for the classifier to read.
        fx.fake.setAllImages(QImage(64, 48, QImage::Format_RGB888));
        Environment::setNeedSkintoneDetection(false);
        const QString scene = QStringLiteral("PNN 1\nkind 4\nuid 3000100\ninput 32\n");
        Environment::setAiEngine(engine(scene + "result 7 2 3 4\ndarkskin 1\n"));

        // An invalid answer is stored as such and asked for again.
        ai.setFault(BVXAITEST_FAULT_RUN_INVALID, 1);
        QCOMPARE(fx.doc->detectedClass().valid, 0);
        QCOMPARE(ai.callCount("run"), 1);
        ai.setFault(BVXAITEST_FAULT_RUN_INVALID, 0);

        // Dark skin without skin-tone detection: class + 1000; the third value is the skin tone.
        for (int asked = 0; asked < 2; ++asked) {
            const QBVXAIDetection c = fx.doc->detectedClass();
            QCOMPARE(QList<int>({c.sceneClass, c.skinTone, c.valid, c.darkSkin}),
                     QList<int>({1007, 3, 1, 1}));
            QCOMPARE(ai.callCount("run"), 2);
        }
        QVERIFY(fx.doc->detector());
        QCOMPARE(fx.doc->detector()->sceneLabel, 1007);
        QVERIFY(fx.doc->detector()->isDarkSkin);

        // Invalidated: the classifier runs again and its new answer replaces the stored one.
        Environment::setAiEngine(engine(scene + "result 9 0 5 0\n"));
        BVXAIDetection stale;
        stale.sceneClass = 1007;
        stale.valid = 0;
        fx.doc->setDetectedClass(stale);
        const QBVXAIDetection c = fx.doc->detectedClass();
        // The new answer also replaces the detector's scene label and clears its dark-skin flag.
        QCOMPARE(QList<int>({c.sceneClass, c.skinTone, c.valid, c.darkSkin}), QList<int>({9, 5, 1, 0}));
        QCOMPARE(ai.callCount("run"), 3);
        QCOMPARE(fx.doc->detector()->sceneLabel, 9);
        QVERIFY(!fx.doc->detector()->isDarkSkin);
    }

    void detectedClassStartsEmpty()
    {
        BvxImage doc("/images/a.jpg");
        // Asking a new document for its class creates no detector.
        const QBVXAIDetection c = doc.detectedClass();
        QCOMPARE(c.sceneClass, 0);
        QCOMPARE(c.valid, 0);
        QCOMPARE(doc.detector(), nullptr);
    }

    // The AI colour values reach the record from the first fill on; later values no longer do.
    void aiColour()
    {
        BvxImage doc("/images/a.jpg");
        BVXParams record = *Preset().params(0);
        record.dp2_iDeltaR = 99;
        const BVXParams before = record;
        // Before any AI colour values are stored, filling fails and leaves every byte of the
        // record as it was.
        QVERIFY(!doc.fillWithDetectedAicolorParams(&record));
        QVERIFY(std::memcmp(&record, &before, sizeof record) == 0);

        BVXParams detected = record;
        detected.dp2_iDeltaR = 5;
        detected.dp2_iDeltaG = 40;
        detected.dp2_iDeltaB = -7;
        doc.setDetectedAicolorParams(detected);
        const QBVXAIDetection stored = doc.detectedClass();
        QCOMPARE(int(stored.aiColorValid), 1);
        QCOMPARE(int(stored.redDelta), 5);
        QCOMPARE(int(stored.blueDelta), -7);

        // Non-neutral values are set so the fill can be seen resetting them. Density, green delta,
        // contrast and saturation go to 0, gamma to 1, and the enable flag turns on. Red and blue
        // take the stored deltas.
        record.dp2_iDensity = 30;
        record.dp2_fGamma = 2.0f;
        record.dp2_iContrast = 4;
        record.dp2_iSaturation = 6;
        QVERIFY(doc.fillWithDetectedAicolorParams(&record));
        QVERIFY(record.dp2_bEnable);
        QCOMPARE(record.dp2_iDensity, 0);
        QCOMPARE(record.dp2_iDeltaR, 5);
        QCOMPARE(record.dp2_iDeltaG, 0);
        QCOMPARE(record.dp2_iDeltaB, -7);
        QCOMPARE(record.dp2_fGamma, 1.0f);
        QCOMPARE(record.dp2_iContrast, 0);
        QCOMPARE(record.dp2_iSaturation, 0);

        // Values stored after the first successful fill change detectedClass but not later fills:
        // the next fill still writes red 5.
        detected.dp2_iDeltaR = 9;
        doc.setDetectedAicolorParams(detected);
        QCOMPARE(int(doc.detectedClass().redDelta), 9);
        BVXParams later = *Preset().params(0);
        QVERIFY(doc.fillWithDetectedAicolorParams(&later));
        QCOMPARE(later.dp2_iDeltaR, 5);
    }
};

// The class is declared in this .cpp with Q_OBJECT, so its moc output is included here.
VOR_TEST_MAIN(TestDocumentDetection)
#include "tst_documentdetection.moc"
