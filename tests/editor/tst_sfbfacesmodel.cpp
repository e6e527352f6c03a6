// The face list model over the scripted fake platform: loading, editing, creating and removing
// faces, with the signals a host follows.

#include "vortest.h"

#include <QSignalSpy>

#include "documentfixture.h"
#include "editor/document/cropsettings.h"
#include "editor/document/imagemodel.h"
#include "editor/document/sfbfacesmodel.h"

using namespace documenttest;

namespace {

// Every signal of the model, in the order it came, with its argument.
struct Recorder
{
    // Each entry is one signal written as text, such as "add -11" or "updated [1,4,5]", so a test
    // can compare the whole sequence, order included, against one QStringList.
    QStringList events;
    // Holds the full face lists carried by facesUpdated, one per emission, kept beside their text
    // summary in events.
    QList<QList<BVX_FACE>> updates;

    // Connects on construction, so only signals emitted after the Recorder exists are captured;
    // several tests build it after their setup calls so that those signals are left out.
    explicit Recorder(SFBFacesModel &m)
    {
        QObject::connect(&m, &SFBFacesModel::requestFacelistChange, [this] { events << "list"; });
        QObject::connect(&m, &SFBFacesModel::requestFaceChange,
                         [this](SFBFace f) { events << QString("change %1").arg(f.id); });
        QObject::connect(&m, &SFBFacesModel::requestFaceAdd,
                         [this](SFBFace f) { events << QString("add %1").arg(f.id); });
        QObject::connect(&m, &SFBFacesModel::requestFaceDelete,
                         [this](int id) { events << QString("delete %1").arg(id); });
        QObject::connect(&m, &SFBFacesModel::requestFaceCreationChange,
                         [this](bool on) { events << QString("creating %1").arg(on); });
        // Only the ids go into events; the faces themselves are appended to updates.
        QObject::connect(&m, &SFBFacesModel::facesUpdated, [this](QList<BVX_FACE> faces) {
            QStringList ids;
            for (const BVX_FACE &f : faces)
                ids << QString::number(f.id);
            events << "updated [" + ids.join(',') + "]";
            updates << faces;
        });
    }
};

// Reduces a face list to its ids in model order, which the tests expect ascending, with temporary
// negative ids first.
QList<int> ids(const QList<SFBFace> &faces)
{
    QList<int> list;
    for (const SFBFace &f : faces)
        list << f.id;
    return list;
}

BVX_POINT pt(int x, int y)
{
    return BVX_POINT{x, y};
}

} // namespace

class TestSFBFacesModel : public QObject
{
    Q_OBJECT

private slots:
    // Qt runs init before every test function, so each test starts from a freshly reset
    // environment.
    void init() { vortest::resetEnvironment(); }

    // With every value zero except one coordinate, the face is no longer empty but is still not
    // valid; setting eye2X as well makes it valid.
    void faceValue()
    {
        SFBFace empty;
        QVERIFY(empty.isEmpty());
        QVERIFY(!empty.isValid());
        SFBFace f;
        f.id = 0;
        f.face = face(0, 0, 0, 0, 0, 0, 5, 0, 0);
        QVERIFY(!f.isEmpty());
        QVERIFY(!f.isValid());
        f.face.eye2X = 7;
        QVERIFY(f.isValid());
    }

    void emptyPlatform()
    {
        Fixture fx;
        SFBFacesModel model(fx.doc.get());
        QVERIFY(model.faces().isEmpty());
        // The model gets its platform from the document it was given, which here is the fixture's
        // wrapper.
        QCOMPARE(model.platform(), &fx.wrapper);
        QVERIFY(model.face(12345).isEmpty());
        // -1 means no face has been started yet.
        QCOMPARE(model.currentlyAddedFaceId(), -1);
        QVERIFY(!model.isAddingFaces());

        Recorder rec(model);
        model.loadFromPlatform();
        // Loading an empty list still emits both the list request and an update with no ids.
        QCOMPARE(rec.events, QStringList({"list", "updated []"}));
        fx.fake.setResult("GetFaceList", -3);
        model.loadFromPlatform();
        // GetFaceList failing with -3 does not stop the load: the same two signals come again,
        // bringing the count to 4.
        QCOMPARE(rec.events.size(), 4);
    }

    void loadKeepsOtherFaces()
    {
        Fixture fx;
        fx.fake.faces = {face(3, 300, 300, 100, 100, 320, 330, 370, 330),
                         face(1, 10, 10, 50, 50, 20, 25, 40, 25)};
        SFBFacesModel model(fx.doc.get());
        // The fake lists face 3 before face 1, but the model orders its faces by id.
        QCOMPARE(ids(model.faces()), QList<int>({1, 3}));
        const SFBFace one = model.face(1);
        QVERIFY(same(one.face, fx.fake.faces[1]));
        QVERIFY(same(one.savedFace, fx.fake.faces[1]));
        QVERIFY(one.isInPlatform);
        QVERIFY(!one.isEditing);

        // The face under creation gets id -11 and survives the reload. Face 3 is also kept
        // although the fake no longer lists it, and face 1 takes its new x of 11.
        model.startFaceCreation();
        fx.fake.faces = {face(1, 11, 11, 50, 50, 21, 25, 41, 25)};
        model.loadFromPlatform();
        QCOMPARE(ids(model.faces()), QList<int>({-11, 1, 3}));
        QCOMPARE(model.face(1).face.x, 11);

        // Saved values reach the host, reduced to id, rectangle, roll and eyes.
        BVX_FACE extra = face(7, 1, 2, 3, 4, 5, 6, 7, 8);
        extra.angle = 9;
        extra.reserved0 = 77;
        extra.landmarkCount = 5;
        fx.fake.faces = {extra};
        model.loadFromPlatform();
        // visibleBVXFaces reports saved values, and face 7 has the highest id, so it comes last.
        // Its angle of 9 passes through, while reserved0 and landmarkCount come back as zero.
        const BVX_FACE visible = model.visibleBVXFaces().last();
        BVX_FACE expected = extra;
        expected.reserved0 = 0;
        expected.landmarkCount = 0;
        QVERIFY(same(visible, expected));
    }

    void creationIds()
    {
        Fixture fx;
        SFBFacesModel model(fx.doc.get());
        Recorder rec(model);
        model.startFaceCreation();
        model.startFaceCreation();
        // Each start emits the creating flag and adds a new face, with ids counting down from -11
        // to -12; the newest one becomes the current one.
        QCOMPARE(rec.events, QStringList({"creating 1", "add -11", "creating 1", "add -12"}));
        QCOMPARE(model.currentlyAddedFaceId(), -12);
        QVERIFY(model.isAddingFaces());
        QVERIFY(model.face(-11).isEditing);
        QVERIFY(!model.face(-11).isInPlatform);
    }

    void addEyes()
    {
        Fixture fx;
        SFBFacesModel model(fx.doc.get());
        // 2 means refused: no face is being created, so the eye is ignored.
        QCOMPARE(model.addEye(pt(100, 100)), ushort(2)); // not creating
        model.startFaceCreation();
        Recorder rec(model);
        // The return value tells which eye was placed: 0 for the first, 1 for the second.
        QCOMPARE(model.addEye(pt(100, 100)), ushort(0));
        QCOMPARE(model.addEye(pt(160, 100)), ushort(1));
        const BVX_FACE f = model.face(-11).face;
        // Eyes 60 apart on y=100 give a 132 by 132 box. Its left edge at 64 puts its centre at
        // x=130, the midpoint of the eyes, and level eyes give angle 0.
        QCOMPARE(f.w, 132);
        QCOMPARE(f.h, 132);
        QCOMPARE(f.x, 64);
        QCOMPARE(f.y, 64);
        QCOMPARE(f.angle, 0);
        // With both eyes placed, a third is refused with 2 and emits nothing, so the recorder
        // shows one change per accepted eye.
        QCOMPARE(model.addEye(pt(300, 300)), ushort(2));
        QCOMPARE(rec.events, QStringList({"change -11", "change -11"}));
    }

    void addEyeInsideAnotherFace_data()
    {
        QTest::addColumn<BVX_FACE>("other");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("expected");
        // The other face starts at 50,50 and is 100 wide. A point at x=150 is still refused with
        // 2, while x=151 is accepted as the first eye.
        QTest::newRow("inside") << face(1, 50, 50, 100, 100) << 100 << 100 << 2;
        QTest::newRow("on the right edge") << face(1, 50, 50, 100, 100) << 150 << 100 << 2;
        QTest::newRow("outside") << face(1, 50, 50, 100, 100) << 151 << 100 << 0;
        // A face with zero width or zero height refuses no point, even one lying on its edge line.
        QTest::newRow("zero width refuses nothing") << face(1, 50, 50, 0, 100) << 50 << 100 << 0;
        QTest::newRow("zero height refuses nothing") << face(1, 50, 50, 100, 0) << 100 << 50 << 0;
    }

    void addEyeInsideAnotherFace()
    {
        QFETCH(BVX_FACE, other);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, expected);
        Fixture fx;
        fx.fake.faces = {other};
        SFBFacesModel model(fx.doc.get());
        model.startFaceCreation();
        QCOMPARE(int(model.addEye(pt(x, y))), expected);
        // eye1X is written only when the eye is accepted, and stays 0 after a refusal.
        QCOMPARE(model.face(-11).face.eye1X, expected == 0 ? x : 0);
    }

    void cancelledCreation()
    {
        Fixture fx;
        SFBFacesModel model(fx.doc.get());
        model.startFaceCreation();
        Recorder rec(model);
        model.endFaceCreation(-11, false);
        // Cancelling emits the flag turning off, deletes the temporary face and sends the host an
        // empty update; AddFaces is never called.
        QCOMPARE(rec.events, QStringList({"creating 0", "delete -11", "updated []"}));
        QVERIFY(model.face(-11).isEmpty());
        QVERIFY(!model.isAddingFaces());
        // The last created id is still reported after creation has ended.
        QCOMPARE(model.currentlyAddedFaceId(), -11);
        QVERIFY(!fx.fake.calls.contains("AddFaces"));

        // An id the model does not hold: nothing at all.
        model.endFaceCreation(-40, true);
        // Ending creation for an id the model does not hold emits nothing at all.
        QCOMPARE(rec.events.size(), 3);
    }

    void acceptedCreation()
    {
        Fixture fx;
        fx.fake.faces = {face(1, 600, 600, 50, 50), face(4, 800, 800, 50, 50)};
        SFBFacesModel model(fx.doc.get());
        model.startFaceCreation();
        model.addEye(pt(100, 100));
        model.addEye(pt(160, 100));
        Recorder rec(model);
        model.endFaceCreation(-11, true);
        // The accepted face comes back as id 5, after the existing 1 and 4. It is added under that
        // id before the temporary -11 is deleted, and the update lists all three faces.
        QCOMPARE(rec.events, QStringList({"creating 0", "add 5", "delete -11", "updated [1,4,5]"}));
        const SFBFace added = model.face(5);
        QVERIFY(added.isInPlatform);
        QVERIFY(!added.isEditing);
        QCOMPARE(added.face.id, 5);
        QCOMPARE(added.face.w, 132);
        // The handed-over face starts with its saved copy equal to its working copy.
        QVERIFY(same(added.face, added.savedFace));
        QVERIFY(model.face(-11).isEmpty());
        QCOMPARE(int(fx.fake.faces.size()), 3);
        // The fake now holds the new face, whose first eye is at x=100.
        QCOMPARE(fx.fake.faces.back().eye1X, 100);
    }

    // A face is only handed to the platform with both eyes placed; a refusal drops it.
    void creationDropped_data()
    {
        QTest::addColumn<int>("eyes");
        QTest::addColumn<int>("addResult");
        // With fewer than two eyes AddFaces is never called; with two eyes, the result -1 makes
        // the fake platform refuse the face.
        QTest::newRow("no eye") << 0 << 0;
        QTest::newRow("one eye") << 1 << 0;
        QTest::newRow("platform refuses") << 2 << -1;
    }

    void creationDropped()
    {
        QFETCH(int, eyes);
        QFETCH(int, addResult);
        Fixture fx;
        fx.fake.setResult("AddFaces", addResult);
        SFBFacesModel model(fx.doc.get());
        model.startFaceCreation();
        if (eyes > 0)
            model.addEye(pt(100, 100));
        if (eyes > 1)
            model.addEye(pt(160, 100));
        Recorder rec(model);
        model.endFaceCreation(-11, true);
        // Every case ends the same way for the host: no add signal, only the delete and an empty
        // update.
        QCOMPARE(rec.events, QStringList({"creating 0", "delete -11", "updated []"}));
        QCOMPARE(fx.fake.calls.contains("AddFaces"), eyes == 2);
        QVERIFY(model.faces().isEmpty());
        // When AddFaces is not set to fail, the fake's list stays empty, because only the cases
        // with fewer than two eyes run with that setting.
        QVERIFY(fx.fake.faces.empty() || addResult != 0);
    }

    void editing()
    {
        Fixture fx;
        BVX_FACE a = face(1, 0, 0, 0, 0, 100, 100, 160, 100);
        // updateFaceRectAndAngle fills in the rectangle and angle from the eye positions, so both
        // faces start out consistent with their eyes.
        QBVXPlatform::updateFaceRectAndAngle(&a);
        BVX_FACE b = face(2, 0, 0, 0, 0, 500, 100, 560, 100);
        QBVXPlatform::updateFaceRectAndAngle(&b);
        fx.fake.faces = {a, b};
        SFBFacesModel model(fx.doc.get());
        Recorder rec(model);

        // Moving an eye: the working copy follows, the host keeps seeing the saved face.
        model.startFaceEdit(1);
        QVERIFY(model.face(1).isEditing);
        // false selects the second eye: eye2X follows the move, and the angle is recomputed for
        // the now tilted eyes.
        model.moveEye(1, false, pt(170, 110));
        QCOMPARE(model.face(1).face.eye2X, 170);
        QVERIFY(model.face(1).face.angle != 0);
        // While the edit is open, the host still sees the saved eye2X of 160.
        QCOMPARE(model.visibleBVXFaces().first().eye2X, 160);
        model.endFaceEdit(1);
        // Starting, moving and ending the edit together produce two changes for face 1 and one
        // update.
        QCOMPARE(rec.events, QStringList({"change 1", "change 1", "updated [1,2]"}));
        QVERIFY(same(model.face(1).savedFace, model.face(1).face));
        QVERIFY(!model.face(1).isEditing);
        // The accepted edit goes once to ReplaceFace and becomes the saved face.
        QCOMPARE(fx.fake.calls.count("ReplaceFace"), 1);
        QCOMPARE(fx.fake.faces[0].eye2X, 170);

        // Onto the other face: restored without asking the platform.
        const SFBFace before = model.face(1);
        // true selects the first eye. Both new eyes fall on face 2, whose eyes sit at 500 and 560,
        // so endFaceEdit rolls back and ReplaceFace is not called.
        model.moveEye(1, true, pt(480, 100));
        model.moveEye(1, false, pt(540, 100));
        model.endFaceEdit(1);
        QVERIFY(same(model.face(1).face, before.savedFace));
        QCOMPARE(fx.fake.calls.count("ReplaceFace"), 1);

        // Refused by the platform: restored.
        fx.fake.setResult("ReplaceFace", -1);
        // This time ReplaceFace is asked, raising the count to 2, but its refusal rolls the face
        // back.
        model.moveEye(1, true, pt(110, 90));
        model.endFaceEdit(1);
        QVERIFY(same(model.face(1).face, before.savedFace));
        QCOMPARE(fx.fake.calls.count("ReplaceFace"), 2);

        // An eye at (0, 0) is not placed: the rectangle stays, and the edit is not accepted.
        fx.fake.setResult("ReplaceFace", 0);
        // A first eye at (0, 0) leaves the rectangle unchanged, and ending the edit neither
        // accepts it nor calls ReplaceFace.
        model.moveEye(1, true, pt(0, 0));
        QCOMPARE(model.face(1).face.x, before.face.x);
        QCOMPARE(model.face(1).face.w, before.face.w);
        model.endFaceEdit(1);
        QVERIFY(same(model.face(1).face, before.savedFace));
        QCOMPARE(fx.fake.calls.count("ReplaceFace"), 2);

        // Unknown ids: nothing.
        const int events = rec.events.size();
        // Starting, moving and ending on an unknown id emit nothing.
        model.startFaceEdit(99);
        model.moveEye(99, true, pt(1, 1));
        model.endFaceEdit(99);
        QCOMPARE(rec.events.size(), events);
    }

    void cropFilter()
    {
        Fixture fx;
        fx.fake.faces = {face(1, 0, 0, 100, 100, 20, 30, 70, 30),
                         face(2, 800, 100, 100, 100, 820, 130, 870, 130)};
        SFBFacesModel model(fx.doc.get());
        auto *imageModel = new ImageModel;
        // The crop below keeps the right half, so in an image 1000 wide it covers x from 500 to
        // 1000. Face 1 at x=0 is dropped, and face 2 at x=800 stays.
        imageModel->setSize(QSize(100, 50), QSize(1000, 500));
        model.setImageModel(imageModel);
        QSignalSpy list(&model, &SFBFacesModel::requestFacelistChange);
        QSignalSpy updated(&model, &SFBFacesModel::facesUpdated);
        imageModel->setCrop(QRectF(0.5, 0, 0.5, 1));
        // At least one list request is expected, since the exact count of emissions on a crop
        // change is not fixed here.
        QVERIFY(list.count() >= 1);
        QCOMPARE(ids(model.faces()), QList<int>({2}));
        model.loadFromPlatform();
        // A reload keeps the filter, so the update carries only one face.
        QCOMPARE(updated.last().first().value<QList<BVX_FACE>>().size(), 1);
        // face() still finds face 1 even though the crop filters it out of faces().
        QCOMPARE(model.face(1).id, 1);

        // Setting the same model again changes nothing; a destroyed model stops filtering.
        model.setImageModel(imageModel);
        delete imageModel;
        // Once the image model is deleted, the filter ends and both faces are listed again.
        QCOMPARE(ids(model.faces()), QList<int>({1, 2}));
    }

    void replacedImageModelIsDisconnected()
    {
        Fixture fx;
        SFBFacesModel model(fx.doc.get());
        ImageModel first;
        ImageModel second;
        model.setImageModel(&first);
        model.setImageModel(&second);
        QSignalSpy list(&model, &SFBFacesModel::requestFacelistChange);
        // After the model is replaced, crops on the first image model are ignored; only the second
        // one triggers a list request.
        first.setCrop(QRectF(0, 0, 0.5, 0.5));
        QCOMPARE(list.count(), 0);
        second.setCrop(QRectF(0, 0, 0.5, 0.5));
        QCOMPARE(list.count(), 1);
    }

    // A removed face only leaves the model: the host hears of it through requestFaceDelete alone,
    // and the platform, whose list is untouched, shows it again on the next load.
    void removeFace()
    {
        Fixture fx;
        fx.fake.faces = {face(1, 0, 0, 100, 100, 20, 30, 70, 30),
                         face(2, 800, 100, 100, 100, 820, 130, 870, 130)};
        SFBFacesModel model(fx.doc.get());
        Recorder rec(model);
        fx.fake.calls.clear();
        model.removeFace(1);
        // removeFace emits only the delete, calls nothing on the platform, and leaves the fake
        // with both of its faces.
        QCOMPARE(rec.events, QStringList({"delete 1"}));
        QCOMPARE(ids(model.faces()), QList<int>({2}));
        QVERIFY2(fx.fake.calls.isEmpty(), qPrintable(fx.fake.calls.join(',')));
        QCOMPARE(int(fx.fake.faces.size()), 2);
        model.removeFace(77);
        // An id the model never held still produces a delete signal.
        QCOMPARE(rec.events, QStringList({"delete 1", "delete 77"}));
        model.loadFromPlatform();
        // The next load brings face 1 back from the platform.
        QCOMPARE(ids(model.faces()), QList<int>({1, 2}));
        QCOMPARE(rec.events.mid(2), QStringList({"list", "updated [1,2]"}));
    }

    void resetForgetsTemporaryFaces()
    {
        Fixture fx;
        SFBFacesModel model(fx.doc.get());
        model.startFaceCreation();
        // reset drops even the face under creation, leaving no faces at all.
        model.reset();
        QVERIFY(model.faces().isEmpty());
    }

    // Without document or platform the model loads nothing and the platform's faces keep their
    // saved state, calling nothing; a face under creation is the model's own and is still edited,
    // but cannot be handed over.
    void withoutPlatform_data()
    {
        QTest::addColumn<bool>("deleteDocument");
        QTest::newRow("platform taken away") << false;
        QTest::newRow("document deleted") << true;
    }

    void withoutPlatform()
    {
        QFETCH(bool, deleteDocument);
        Fixture fx;
        fx.fake.faces = {face(1, 0, 0, 100, 100, 20, 30, 70, 30)};
        SFBFacesModel model(fx.doc.get());
        model.startFaceCreation();
        // The first eye is placed while the platform is still present.
        QCOMPARE(model.addEye(pt(200, 200)), ushort(0));
        if (deleteDocument)
            fx.doc.reset();
        else
            fx.doc->setPlatform(nullptr);
        // Both routes leave the model with no platform.
        QCOMPARE(model.platform(), nullptr);
        fx.fake.calls.clear();

        model.loadFromPlatform();
        // Without a platform, the load leaves both the temporary face and face 1 in place.
        QCOMPARE(ids(model.faces()), QList<int>({-11, 1}));
        // The second eye is still accepted, and the box comes out at 132, as in addEyes.
        QCOMPARE(model.addEye(pt(260, 200)), ushort(1));
        SFBFace created = model.face(-11);
        QVERIFY(created.isValid());
        QCOMPARE(created.face.w, 132);

        const SFBFace before = model.face(1);
        model.moveEye(1, true, pt(25, 30));
        model.endFaceEdit(1);
        // The edit of a platform face is rolled back, since there is no platform to accept it.
        QVERIFY(same(model.face(1).face, before.savedFace));

        // The face under creation takes its edit without a platform.
        model.startFaceEdit(-11);
        model.moveEye(-11, false, pt(270, 200));
        model.endFaceEdit(-11);
        created = model.face(-11);
        // The temporary face's edit is accepted, and its saved copy takes the new eye2X of 270.
        QCOMPARE(created.savedFace.eye2X, 270);
        QVERIFY(same(created.savedFace, created.face));

        QSignalSpy added(&model, &SFBFacesModel::requestFaceAdd);
        model.endFaceCreation(-11, true);
        // Accepting creation without a platform emits no add and removes the temporary face.
        QCOMPARE(added.count(), 0);
        QVERIFY(model.face(-11).isEmpty());
        model.reset();
        QVERIFY(model.faces().isEmpty());
        // The fake platform was called for none of these steps.
        QVERIFY2(fx.fake.calls.isEmpty(), qPrintable(fx.fake.calls.join(',')));
    }
};

VOR_TEST_MAIN(TestSFBFacesModel)
#include "tst_sfbfacesmodel.moc"
