/*
 * Tests the image document's edits, undo and redo through its public setters, with each test
 * building its own BvxImage over a path. Most tests install the persistent preset first, make one
 * edit, then check the undo stack's count, the requestStateChange signal and a by-value Snapshot
 * of the state. A Snapshot taken before an edit must match again after undo, and one taken after
 * it must match after redo. The edit helper turns a data-row label into one setter call, so
 * edits_data can list, per kind, the properties the signal should carry and the final number of
 * steps. init resets the environment before every test.
 */
#include "vortest.h"

#include <QSettings>
#include <QSignalSpy>
#include <QUndoStack>
#include <QXmlStreamReader>

#include <cmath>
#include <cstring>

#include "editor/document/bvximage.h"
#include "environment/environment.h"
#include "params/bvxdefaults.h"
#include "params/bvxfunctions.h"
#include "presets/preset.h"
#include "presets/presetgroup.h"

// Registered so the StateProperties argument that QSignalSpy stores can be read back with
// value<>() in edits.
Q_DECLARE_METATYPE(BvxImage::StateProperties)

namespace {

// Everything a state holds, by value, to compare states field by field.
struct Snapshot
{
    // The only constructor replaces this default initializer with a copy of the document's stack.
    QBVXParams stack{4};
    QString name;
    // A QPointer, so a deleted group compares as null instead of as a stale address.
    QPointer<PresetGroup> group;
    UberSettings uber;
    BVXRAWParams raw;
    CropSettings crop;

    explicit Snapshot(const BvxImage &doc)
        : stack(*doc.preset()->paramsStack()), name(doc.preset()->name()), group(doc.preset()->m_group),
          uber(*doc.uber()), raw(*doc.rawParams()), crop(doc.cropSettings())
    {
    }

    // Equal only when the stack compares equal and its first layer matches byte for byte, and the
    // name, group, strength record, raw record and crop are all the same.
    bool operator==(const Snapshot &o) const
    {
        // sizeof(BVXParams) covers just layers[0]; the other layers are left to IsEqual.
        return stack.IsEqual(&o.stack) && std::memcmp(stack.layers, o.stack.layers, sizeof(BVXParams)) == 0 &&
               name == o.name && group == o.group && std::memcmp(&uber, &o.uber, sizeof uber) == 0 &&
               std::memcmp(&raw, &o.raw, sizeof raw) == 0 && crop == o.crop;
    }
};

BVXParams changed(BVXParams p)
{
    p.strength += 7;
    p.contrast += 0.25f;
    return p;
}

} // namespace

class TestBvxImage : public QObject
{
    Q_OBJECT

    PresetGroup m_group;
    // Joined to m_group in initTestCase; m_plain stays outside any group, and the edits table
    // gives the two presets different results.
    SharedPreset m_persistent;
    // Shared by every test, so no test may change them; edits checks that the persistent strength
    // is still 80.
    SharedPreset m_plain;

    // A fresh preset with a user name, the given strength on layer 0 and contrast 0.5 on the same
    // layer.
    SharedPreset makePreset(const QString &name, int strength)
    {
        SharedPreset p(new Preset);
        p->setName(name, "user");
        p->params(0)->strength = strength;
        p->params(0)->contrast = 0.5f;
        return p;
    }

    // One label gives exactly one setter call; an unknown label fails the running test.
    void edit(BvxImage &doc, const QString &kind)
    {
        if (kind == "same preset") {
            doc.setPreset(m_persistent, "preset");
        } else if (kind == "plain preset") {
            doc.setPreset(m_plain, "preset");
        } else if (kind == "params equal") {
            // Passes the current layer 0 unchanged, which the table expects to push nothing.
            doc.setCorrectionParams(*doc.preset()->params(0), "params");
        } else if (kind == "params different") {
            doc.setCorrectionParams(changed(*doc.preset()->params(0)), "params");
        } else if (kind == "GF stack") {
            QBVXParams stack(*doc.preset()->paramsStack());
            stack.layers[0].contrast += 0.25f;
            doc.setCorrectionParamsGF(stack, "gf");
        } else if (kind == "raw null") {
            // An empty pointer, which the document refuses with a warning.
            doc.setCorrectionParamsRaw({});
        } else if (kind == "raw equal") {
            // A new record with the same content as the current one, so nothing should change.
            doc.setCorrectionParamsRaw(QSharedPointer<BVXRAWParams>::create(*doc.rawParams()));
        } else if (kind == "raw different") {
            auto raw = QSharedPointer<BVXRAWParams>::create(*doc.rawParams());
            raw->dRawValue += 1;
            doc.setCorrectionParamsRaw(raw);
        } else if (kind == "uber 150") {
            doc.setUberValue(150, Push);
        } else if (kind == "crop equal") {
            doc.setCropSettings(doc.cropSettings());
        } else if (kind == "crop different") {
            CropSettings c = doc.cropSettings();
            c.rotation = 90;
            doc.setCropSettings(c);
        } else if (kind == "skip") {
            // The method name is used as the document spells it.
            doc.togleSkipped();
        } else {
            QFAIL("unknown edit");
        }
    }

private slots:
    // Runs once, before all tests, so both presets outlive every document that holds them.
    void initTestCase()
    {
        m_persistent = makePreset("Persistent", 80);
        m_persistent->m_group = &m_group;
        m_plain = makePreset("Plain", 120);
    }

    void init() { vortest::resetEnvironment(); }

    void construction()
    {
        // A fresh document: no index, size (-1, -1), strength 100 and an empty undo stack.
        BvxImage doc("/x/a.jpg");
        QCOMPARE(doc.index(), -1);
        QCOMPARE(doc.sizeFullRes(), QSize(-1, -1));
        QVERIFY(doc.needsCategoryPreset());
        QCOMPARE(doc.uber()->strength, 100);
        // The first state's raw record has the raw defaults.
        QSharedPointer<BVXRAWParams> raw = BVX::defaultRawParams();
        // Only the bytes before the params member are compared.
        QCOMPARE(std::memcmp(raw.data(), doc.rawParams().data(), offsetof(BVXRAWParams, params)), 0);
        QCOMPARE(doc.undoStack()->count(), 0);
        // Checks by class name that the document is an UndoState<BvxImageState>.
        QVERIFY(qobject_cast<QObject *>(&doc)->qt_metacast("UndoState<BvxImageState>"));
        QCOMPARE(doc.getToolPresetName("SelectiveColor"), QString());
        // An unknown tool gives a null QString, not merely an empty one.
        QVERIFY(doc.getToolPresetName("SelectiveColor").isNull());
    }

    // A flags value of -1 marks an edit that must change nothing and emit nothing; any other value
    // is the property set the signal must carry. steps includes the setPreset step, so 1 means the
    // edit pushed nothing and 2 means it pushed one step.
    void edits_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("steps");
        const int C = BvxImage::CORRECTIONS, U = BvxImage::UBER, R = BvxImage::RAW, X = BvxImage::CROP;
        QTest::newRow("same preset") << "same preset" << -1 << 1;
        QTest::newRow("plain preset") << "plain preset" << C << 2;
        QTest::newRow("params equal") << "params equal" << -1 << 1;
        QTest::newRow("params different") << "params different" << (C | U) << 2;
        QTest::newRow("GF stack") << "GF stack" << (C | U) << 2;
        QTest::newRow("raw null") << "raw null" << -1 << 1;
        QTest::newRow("raw equal") << "raw equal" << -1 << 1;
        QTest::newRow("raw different") << "raw different" << (R | C) << 2;
        QTest::newRow("uber 150") << "uber 150" << (U | C) << 2;
        QTest::newRow("crop equal") << "crop equal" << -1 << 1;
        QTest::newRow("crop different") << "crop different" << X << 2;
        QTest::newRow("skip") << "skip" << (C | U) << 2;
    }
    void edits()
    {
        QFETCH(QString, kind);
        QFETCH(int, flags);
        QFETCH(int, steps);
        BvxImage doc("/x/a.jpg");
        QSignalSpy state(&doc, &BvxImage::requestStateChange);
        QSignalSpy latest(&doc, &BvxImage::requestLatestPersistentPresetChange);
        // The preset install is the first step, and it is the only call that fires
        // requestLatestPersistentPresetChange.
        doc.setPreset(m_persistent, "preset");
        QCOMPARE(latest.count(), 1);
        QVERIFY(!doc.needsCategoryPreset());
        QCOMPARE(doc.uber()->strength, 100);
        QCOMPARE(doc.uber()->offset, 0);
        QCOMPARE(doc.uber()->base, *m_persistent->params(0));
        const Snapshot before(doc);
        // Cleared so that only the edit's own signal is counted from here on.
        state.clear();
        // The warning has to be announced before the call that prints it.
        if (flags == -1 && kind.startsWith("raw null"))
            QTest::ignoreMessage(QtWarningMsg, "Null raw record refused");
        edit(doc, kind);
        QCOMPARE(doc.undoStack()->count(), steps);
        QCOMPARE(state.count(), flags == -1 ? 0 : 1);
        if (flags == -1) {
            QVERIFY(Snapshot(doc) == before);
            return;
        }
        // The second signal argument is the set of changed properties.
        QCOMPARE(int(state.last().at(1).value<BvxImage::StateProperties>()), flags);
        // The group's own preset never changes by an edit.
        QCOMPARE(m_persistent->params(0)->strength, 80);
        const Snapshot after(doc);

        // Undo moves the index but keeps the step count, and it emits the same property set again.
        doc.undoStack()->undo();
        QCOMPARE(doc.undoStack()->count(), steps);
        QCOMPARE(int(state.last().at(1).value<BvxImage::StateProperties>()), flags);
        QVERIFY(Snapshot(doc) == before);
        doc.undoStack()->redo();
        QCOMPARE(doc.undoStack()->count(), steps);
        QVERIFY(Snapshot(doc) == after);
        // One signal each from the edit, the undo and the redo.
        QCOMPARE(state.count(), 3);
        // Undo and redo do not report the persistent preset again.
        QCOMPARE(latest.count(), 1);
    }

    void uberKeepsItsBase()
    {
        // A change made with the text "uber" keeps the record's base and offset; any other re-bases.
        BvxImage doc("/x/a.jpg");
        doc.setPreset(m_persistent, "preset");
        const BVXParams original = *doc.preset()->params(0);
        // A strength change keeps the base and leaves the offset at 0.
        doc.setUberValue(150, Push);
        QCOMPARE(doc.uber()->strength, 150);
        QCOMPARE(doc.uber()->base, original);
        QCOMPARE(doc.uber()->offset, 0);
        // A crop edit re-bases the record: the expected offset 50 is 150 away from the starting
        // strength 100, and the base no longer matches the preset's original parameters.
        doc.setCropSettings([] {
            CropSettings c;
            c.flipX = true;
            return c;
        }());
        QCOMPARE(doc.uber()->offset, 50);
        QVERIFY(!(doc.uber()->base == original));
    }

    void undoDoesNotRebaseAgain()
    {
        // Strength 150, another edit, undo: moving the strength back to 100 gives the original
        // parameters, not a record re-based on the already scaled ones.
        BvxImage doc("/x/a.jpg");
        doc.setPreset(m_persistent, "preset");
        const BVXParams original = *doc.preset()->params(0);
        doc.setUberValue(150, Push);
        // The record as it stands after the strength step, before the parameter edit re-bases it.
        const UberSettings after150 = *doc.uber();
        doc.setCorrectionParams(changed(*doc.preset()->params(0)), "params");
        // Undo must restore exactly the 150 record, not one re-based on the scaled parameters.
        doc.undoStack()->undo();
        QCOMPARE(*doc.uber(), after150);
        // Moving back to 100 from the restored record must reproduce the original layer 0.
        doc.setUberValue(100, Push);
        QCOMPARE(*doc.preset()->params(0), original);
    }

    void uberReset()
    {
        BvxImage doc("/x/a.jpg");
        // Set before any preset is installed, so the later preset change finds strength 150
        // already in place.
        doc.setUberValue(150, Push);
        doc.setPreset(m_plain, "preset");
        // A non-persistent preset keeps the strength; the re-base turns it into an offset.
        QCOMPARE(doc.uber()->strength, 150);
        QCOMPARE(doc.uber()->offset, 50);
        const int steps = doc.undoStack()->count();
        // The same strength again pushes no step.
        doc.setUberValue(150, Push);
        QCOMPARE(doc.undoStack()->count(), steps);
        // The third argument forces a step even when the strength is unchanged, and it clears the
        // offset.
        doc.setUberValue(150, Push, true);
        QCOMPARE(doc.undoStack()->count(), steps + 1);
        QCOMPARE(doc.uber()->offset, 0);
        BVXParams expected;
        // uberParams builds the parameters the record describes, and layer 0 must equal them.
        uberParams(&expected, *doc.uber());
        QCOMPARE(*doc.preset()->params(0), expected);
    }

    void editsDuringReplayRefused()
    {
        // A slot that edits while undo or redo re-installs a state changes nothing and pushes nothing.
        BvxImage doc("/x/a.jpg");
        doc.setPreset(m_persistent, "preset");
        doc.setCorrectionParams(changed(*doc.preset()->params(0)), "a");
        doc.setCorrectionParams(changed(*doc.preset()->params(0)), "b");
        QUndoStack *stack = doc.undoStack();
        int tries = 0;
        // Fires on every state change but acts only while undo or redo is re-installing a state.
        connect(&doc, &BvxImage::requestStateChange, this, [&] {
            if (!UndoReplay::active())
                return;
            ++tries;
            // The refusal warning has to be expected on each try.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused while the undo history"));
            doc.setCropSettings([] {
                CropSettings c;
                c.rotation = 180;
                return c;
            }());
        });
        const Snapshot atB(doc);
        stack->undo();
        const Snapshot atA(doc);
        // The stack holds the preset step, a and b, so one undo leaves index 2.
        QCOMPARE(stack->index(), 2);
        stack->redo();
        QCOMPARE(stack->index(), 3);
        QCOMPARE(stack->count(), 3);
        QVERIFY(Snapshot(doc) == atB);
        stack->undo();
        QVERIFY(Snapshot(doc) == atA);
        // One try for each of the undo, redo and undo.
        QCOMPARE(tries, 3);
        QCOMPARE(doc.cropSettings().rotation, 0.0);
    }

    void nullInputRefused()
    {
        // Each refusal below warns, emits nothing and pushes nothing.
        BvxImage doc("/x/a.jpg");
        QSignalSpy state(&doc, &BvxImage::requestStateChange);
        QTest::ignoreMessage(QtWarningMsg, "Null preset refused");
        doc.setPreset(SharedPreset(), "preset");
        QTest::ignoreMessage(QtWarningMsg, "State refused: it lacks its preset, strength or raw record");
        SharedBvxImageState broken = doc.cloneState();
        // A state without its strength record.
        broken->uber.reset();
        doc.setState(broken, "x", Push);
        QTest::ignoreMessage(QtWarningMsg, "State refused: it lacks its preset, strength or raw record");
        doc.setState(SharedBvxImageState(), "x", Push);
        QCOMPARE(state.count(), 0);
        QCOMPARE(doc.undoStack()->count(), 0);
    }

    // With no PresetManager set, an edit on a merged preset keeps the workflow part and replaces
    // the develop part with a derived copy. That copy is marked user-modified, belongs to no group
    // and names the original as its base, while the original keeps strength 90 and the copy gets
    // 97 from changed().
    void mergedPresetWithoutManager()
    {
        BvxImage doc("/x/a.jpg");
        SharedPreset workflow = makePreset("Workflow", 60);
        SharedPreset develop = makePreset("Develop", 90);
        develop->m_group = &m_group;
        SharedPreset merged = PresetManager::merge(workflow, develop);
        doc.setPreset(merged, "preset");
        doc.setCorrectionParams(changed(*doc.preset()->params(0)), "params");
        SharedPreset now = doc.preset();
        QCOMPARE(now->workflowPreset(), workflow);
        QVERIFY(now->developPreset());
        QVERIFY(now->developPreset() != develop);
        QCOMPARE(now->developPreset()->basePreset(), develop);
        QVERIFY(now->m_userModified);
        QVERIFY(!now->m_group);
        QCOMPARE(now->params(0)->strength, 97);
        QCOMPARE(develop->params(0)->strength, 90);
    }

    void cropChecks()
    {
        BvxImage doc("/x/a.jpg");
        // The refused crop leaves the stack at zero steps.
        CropSettings nan;
        nan.angle45 = qQNaN();
        QTest::ignoreMessage(QtWarningMsg, "Crop with a value that is not a finite number refused");
        doc.setCropSettings(nan);
        QCOMPARE(doc.undoStack()->count(), 0);
        // A head crop with a zero ratio part equals itself: the same crop twice is one step.
        CropSettings zero;
        zero.useAHC = true;
        zero.headCropProperties.heightRatio = 0;
        doc.setCropSettings(zero);
        doc.setCropSettings(zero);
        QCOMPARE(doc.undoStack()->count(), 1);
    }

    // Setting the same model twice signals only once. Once the model, manager and platform are
    // deleted, each getter returns null, so the document does not keep a dangling pointer to them.
    void guardedPointers()
    {
        BvxImage doc("/x/a.jpg");
        auto *model = new ImageModel;
        auto *manager = new PresetManager;
        auto *platform = new QBVXPlatform(static_cast<IBVXPlatform *>(nullptr), true);
        QSignalSpy modelChange(&doc, &BvxImage::requestImageModelChange);
        doc.setImageModel(model);
        doc.setImageModel(model);
        QCOMPARE(modelChange.count(), 1);
        doc.setPresetManager(manager);
        doc.setPlatform(platform);
        delete model;
        delete manager;
        delete platform;
        QCOMPARE(doc.imageModel(), nullptr);
        QCOMPARE(doc.presetManager(), nullptr);
        QCOMPARE(doc.platform(), nullptr);
    }

    void properties()
    {
        BvxImage doc("/x/a.jpg");
        QSignalSpy full(&doc, &BvxImage::requestShouldComputeFullResChange);
        // While the crop widget is open, a request for full-resolution computation is ignored.
        doc.setIsInCropWidget(true);
        doc.setShouldComputeFullRes(true);
        QVERIFY(!doc.shouldComputeFullRes());
        doc.setIsInCropWidget(false);
        doc.setShouldComputeFullRes(true);
        // Setting the same value again emits nothing, so the count stays at 1.
        doc.setShouldComputeFullRes(true);
        QCOMPARE(full.count(), 1);
        QSignalSpy faces(&doc, &BvxImage::requestSfbFacesChange);
        QList<BVX_FACE> list{BVX_FACE()};
        doc.setSFBFaces(list);
        // Setting faces equal to the current ones still signals: two calls, two signals.
        doc.setSFBFaces(doc.sfbFaces());
        QCOMPARE(faces.count(), 2);
        QSignalSpy sizes(&doc, &BvxImage::requestImageSizeChange);
        doc.setImageSizes(QSize(4000, 3000), QSize(400, 300));
        doc.setImageSizes(QSize(4000, 3000), QSize(400, 300));
        QCOMPARE(sizes.count(), 1);
        // The test expects the 1.005 entry to come back as 1.0 once updateMinZoom runs, and the
        // other entries to stay as they were.
        doc.setZooms({1.0f, 1.005f, 0.5f});
        doc.updateMinZoom(0.5f, 2.0);
        QCOMPARE(doc.getZooms(), (std::vector<float>{1.0f, 1.0f, 0.5f}));
        doc.setToolPresetName("SelectiveColor", "Warm");
        QCOMPARE(doc.getToolPresetName("SelectiveColor"), QString("Warm"));
        doc.deleteToolPresetName("SelectiveColor");
        // Removing the only name leaves no names at all.
        QVERIFY(doc.getToolPresetNames().isEmpty());
    }

    // The status signals reach a receiver through a queued connection, with their values.
    void statusSignalsQueue()
    {
        BvxImage doc("/x/a.jpg");
        QList<int> received;
        connect(
            &doc, &BvxImage::requestLoadStatusChange, this,
            [&](BvxImage::LoadStatus s) { received << int(s); }, Qt::QueuedConnection);
        connect(
            &doc, &BvxImage::requestVisibilityStatusChange, this,
            [&](BvxImage::VisibilityStatus s) { received << 10 + int(s); }, Qt::QueuedConnection);
        doc.setLoadStatus(BvxImage::LoadStatus(3));
        doc.setVisibilityStatus(BvxImage::VisibilityStatus(0));
        // QTRY_COMPARE spins the event loop until both queued calls arrive: load status 3, then 10
        // plus visibility status 0.
        QTRY_COMPARE(received, QList<int>({3, 10}));
    }

    // The panel indices a preset file carries become the user's settings when an edit installs
    // the preset; undo and redo re-install states and leave the settings alone.
    void presetToolIndices()
    {
        // Sets the product id before any settings are written or read.
        Environment::setProductId("Vorelle Photo 2");
        QXmlStreamReader reader(QStringLiteral(
            "<profile><names><name lang=\"user\">Indexed</name></names><uid>7</uid><correction>"
            "<iSelectiveColorIndex>4</iSelectiveColorIndex><iBlackWhiteIndex>2</iBlackWhiteIndex>"
            "</correction></profile>"));
        QVERIFY(reader.readNextStartElement());
        // The preset carries selective colour index 4 and black-and-white index 2 from its
        // correction element.
        const SharedPreset indexed = Preset::fromXml(reader, false, false, 1.0f);
        QVERIFY(indexed);
        QCOMPARE(indexed->toolIndices().selectiveColor, 4);
        QCOMPARE(indexed->toolIndices().blackWhite, 2);

        // Writes the user's two panel indices, as the document would find them in QSettings.
        const auto userChoice = [](int colour, int blackWhite) {
            QSettings settings;
            settings.setValue("SelectiveColorIndex", colour);
            settings.setValue("BlackWhiteIndex", blackWhite);
        };
        const auto settingsAre = [](int colour, int blackWhite) {
            QSettings settings;
            return settings.value("SelectiveColorIndex").toInt() == colour &&
                   settings.value("BlackWhiteIndex").toInt() == blackWhite;
        };
        userChoice(1, 0);
        BvxImage doc("/x/a.jpg");
        // Reading the preset changed nothing; installing it applies its indices.
        QVERIFY(settingsAre(1, 0));
        doc.setPreset(indexed, "preset");
        QVERIFY(settingsAre(4, 2));

        // The user picks new indices after the install; undo and redo must leave them as they are.
        userChoice(3, 1);
        doc.undoStack()->undo();
        QVERIFY(doc.preset() != indexed);
        QVERIFY(settingsAre(3, 1));
        doc.undoStack()->redo();
        QCOMPARE(doc.preset(), indexed);
        QVERIFY(settingsAre(3, 1));

        // A preset without indices keeps the user's choice.
        doc.setPreset(m_plain, "preset");
        QCOMPARE(doc.preset(), m_plain);
        QVERIFY(settingsAre(3, 1));
    }

    // cloneState gives a new preset object with equal content and an equal strength record.
    // Changing the copy's strength leaves the document at 80, and the copy has no workflow preset.
    void stateCopyIsDeep()
    {
        BvxImage doc("/x/a.jpg");
        doc.setPreset(m_persistent, "preset");
        SharedBvxImageState copy = doc.cloneState();
        QVERIFY(copy->preset != doc.preset());
        QVERIFY(*copy->preset == *doc.preset());
        QCOMPARE(*copy->uber, *doc.uber());
        copy->preset->params(0)->strength = 1;
        QCOMPARE(doc.preset()->params(0)->strength, 80);
        QVERIFY(!copy->preset->workflowPreset());
    }
};

VOR_TEST_MAIN(TestBvxImage)
#include "tst_bvximage.moc"
