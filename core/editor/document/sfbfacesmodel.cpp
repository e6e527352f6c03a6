/*
 * Keeps the faces of one image in a map keyed by id. Each face is edited in its working copy;
 * endFaceEdit either keeps it as the saved state (handing platform faces to replaceFace) or
 * restores it. A new face starts as a negative-id placeholder, gets its eyes from addEye, and
 * endFaceCreation hands it to the platform and stores it under the id the platform writes back.
 * The placeholder is dropped in every case. Listeners get facesUpdated with the saved faces an
 * attached ImageModel's crop shows, after loads, finished edits and finished creations.
 */
#include "editor/document/sfbfacesmodel.h"

#include <QRectF>

#include "editor/document/bvximage.h"
#include "editor/document/imagemodel.h"
#include "platform/qbvxplatform.h"

namespace {

void registerTypes()
{
    // A function-local static is initialised once, so registration runs once however many models
    // are built.
    static const bool done = [] {
        qRegisterMetaType<BVX_FACE>("BVX_FACE");
        qRegisterMetaType<QList<BVX_FACE>>();
        qRegisterMetaType<BVX_POINT>("BVX_POINT");
        qRegisterMetaType<SFBFace>("SFBFace");
        return true;
    }();
    Q_UNUSED(done);
}

bool eyeSet(int x, int y)
{
    // (0, 0) stands for an eye not placed, so an eye placed exactly at the origin also counts as
    // unset.
    return x != 0 || y != 0;
}

QRectF rectOf(const BVX_FACE &f)
{
    return QRectF(f.x, f.y, f.w, f.h);
}

} // namespace

bool SFBFace::isValid() const
{
    return eyeSet(face.eye1X, face.eye1Y) && eyeSet(face.eye2X, face.eye2Y);
}

SFBFacesModel::SFBFacesModel(BvxImage *image, QObject *parent) : QObject(parent), m_image(image)
{
    registerTypes();
    loadFromPlatform();
}

QBVXPlatform *SFBFacesModel::platform() const
{
    // m_image is a QPointer, so once the image is destroyed this yields null and platform work is
    // skipped.
    return m_image ? m_image->platform() : nullptr;
}

void SFBFacesModel::loadFromPlatform()
{
    if (QBVXPlatform *p = platform()) {
        BVX_FACE *list = nullptr;
        int count = 0;
        // A zero result with a non-empty list means faces. They are keyed by the platform's id, so
        // a stored face with the same id is overwritten and others stay. The signals go out even
        // when nothing loaded.
        if (p->getFaceList(&list, &count) == 0 && count > 0 && list) {
            for (int i = 0; i < count; ++i) {
                const BVX_FACE &f = list[i];
                SFBFace face;
                face.face = f;
                face.savedFace = f;
                face.isInPlatform = true;
                face.id = f.id;
                m_faces.insert(f.id, face);
            }
        }
    }
    emit requestFacelistChange();
    emit facesUpdated(visibleBVXFaces());
}

void SFBFacesModel::reset()
{
    // Clearing first drops faces that detection may no longer find, placeholders included.
    m_faces.clear();
    if (QBVXPlatform *p = platform())
        p->ResetFaces();
    loadFromPlatform();
}

void SFBFacesModel::setImageModel(ImageModel *model)
{
    if (model == m_imageModel)
        return;
    // Both connections to the previous model are cut before a new one is taken, so an old model's
    // signals no longer reach this object.
    disconnect(m_cropConnection);
    disconnect(m_destroyedConnection);
    m_imageModel = model;
    if (!model)
        return;
    // Crop changes are forwarded as requestFacelistChange, so listeners re-read getShownFaces;
    // facesUpdated is not emitted for them.
    m_destroyedConnection = connect(model, &QObject::destroyed, this, [this] { m_imageModel = nullptr; });
    m_cropConnection =
        connect(model, &ImageModel::requestCropChange, this, &SFBFacesModel::requestFacelistChange);
}

QList<SFBFace> SFBFacesModel::getShownFaces() const
{
    // Without a model or a crop every face is shown. Otherwise each working-copy eye is mapped by
    // the view transform into full-resolution crop pixels, and one eye inside the crop is enough.
    if (!m_imageModel || !m_imageModel->hasCrop())
        return m_faces.values();
    const QTransform view = m_imageModel->viewTransform();
    const QRectF crop = m_imageModel->cropRectFullRes();
    QList<SFBFace> shown;
    for (const SFBFace &f : m_faces) {
        if (crop.contains(view.map(QPointF(f.face.eye1X, f.face.eye1Y))) ||
            crop.contains(view.map(QPointF(f.face.eye2X, f.face.eye2Y))))
            shown.append(f);
    }
    return shown;
}

QList<BVX_FACE> SFBFacesModel::visibleBVXFaces() const
{
    QList<BVX_FACE> list;
    for (const SFBFace &f : getShownFaces()) {
        const BVX_FACE &s = f.savedFace;
        // Zero-initialised so that fields not copied below are zero, not left over.
        BVX_FACE v{};
        v.id = s.id;
        v.x = s.x;
        v.y = s.y;
        v.w = s.w;
        v.h = s.h;
        v.angle = s.angle;
        v.eye1X = s.eye1X;
        v.eye1Y = s.eye1Y;
        v.eye2X = s.eye2X;
        v.eye2Y = s.eye2Y;
        list.append(v);
    }
    return list;
}

SFBFace SFBFacesModel::face(int id) const
{
    // An unknown id yields the default face, id -1, for which isEmpty is true.
    return m_faces.value(id, SFBFace());
}

void SFBFacesModel::startFaceEdit(int faceId)
{
    auto it = m_faces.find(faceId);
    if (it == m_faces.end())
        return;
    it->isEditing = true;
}

void SFBFacesModel::moveEye(int faceId, bool isLeft, BVX_POINT newPos)
{
    auto it = m_faces.find(faceId);
    if (it == m_faces.end())
        return;
    // Only the working copy moves; savedFace stays until endFaceEdit decides. With both eyes set,
    // QBVXPlatform::updateFaceRectAndAngle is given the face; with one eye its rectangle is left
    // as is.
    BVX_FACE &f = it->face;
    if (isLeft) {
        f.eye1X = newPos.x;
        f.eye1Y = newPos.y;
    } else {
        f.eye2X = newPos.x;
        f.eye2Y = newPos.y;
    }
    if (it->isValid())
        QBVXPlatform::updateFaceRectAndAngle(&f);
    emit requestFaceChange(*it);
}

void SFBFacesModel::endFaceEdit(int faceId)
{
    auto it = m_faces.find(faceId);
    if (it == m_faces.end())
        return;
    const QRectF r = rectOf(it->face);
    // Refused when an eye is unset or the rectangle meets the working rectangle of any other
    // stored face, placeholders included.
    bool accepted = it->isValid();
    for (auto other = m_faces.cbegin(); accepted && other != m_faces.cend(); ++other) {
        if (other->id != faceId && r.intersects(rectOf(other->face)))
            accepted = false;
    }
    // A face under creation (negative id) is not in the platform yet: its edit is the model's own.
    // A platform face needs the platform's consent, so without a platform its edit is undone.
    if (accepted && faceId >= 0) {
        QBVXPlatform *p = platform();
        // A zero result from replaceFace is acceptance; no platform counts as refusal.
        accepted = p && p->replaceFace(&it->face) == 0;
    }
    if (accepted)
        it->savedFace = it->face;
    else
        it->face = it->savedFace;
    // Accepted or not, editing ends and both signals go out, so views redraw the kept or restored
    // face.
    it->isEditing = false;
    emit requestFaceChange(*it);
    emit facesUpdated(visibleBVXFaces());
}

void SFBFacesModel::startFaceCreation()
{
    // Placeholder ids count down from -11 (-11, -12, ...), so they stay negative and never equal
    // the empty face's -1.
    const int newId = --m_nextNewFaceId;
    SFBFace f;
    f.isEditing = true;
    f.id = newId;
    m_faces.insert(newId, f);
    m_currentlyAddedFaceId = newId;
    m_addingFaces = true;
    emit requestFaceCreationChange(true);
    emit requestFaceAdd(f);
}

ushort SFBFacesModel::addEye(BVX_POINT pos)
{
    // 2 means refused: outside creation mode, or a click inside another stored face's rectangle.
    if (!m_addingFaces)
        return 2;
    const QPointF point(pos.x, pos.y);
    for (const SFBFace &f : m_faces) {
        if (f.id != m_currentlyAddedFaceId && rectOf(f.face).contains(point))
            return 2;
    }
    // The placeholder may have been removed meanwhile (removeFace, reset), so it is recreated
    // under the same id.
    auto it = m_faces.find(m_currentlyAddedFaceId);
    if (it == m_faces.end()) {
        SFBFace f;
        f.id = m_currentlyAddedFaceId;
        it = m_faces.insert(m_currentlyAddedFaceId, f);
    }
    // First click sets eye 1, second sets eye 2 (moveEye then computes the rectangle), a third is
    // refused: clicks at (100, 120), (160, 118), (130, 200) return 0, 1, 2.
    if (!eyeSet(it->face.eye1X, it->face.eye1Y)) {
        moveEye(m_currentlyAddedFaceId, true, pos);
        return 0;
    }
    if (eyeSet(it->face.eye2X, it->face.eye2Y))
        return 2;
    moveEye(m_currentlyAddedFaceId, false, pos);
    return 1;
}

void SFBFacesModel::endFaceCreation(int faceId, bool accept)
{
    // An unknown id is ignored and leaves creation mode on; otherwise the mode ends whether or not
    // the face is accepted.
    auto it = m_faces.find(faceId);
    if (it == m_faces.end())
        return;
    m_addingFaces = false;
    emit requestFaceCreationChange(false);
    QBVXPlatform *p = platform();
    if (accept && p && it->isValid()) {
        // The platform gets a copy, and the id it writes into copy.face becomes the stored key. A
        // refused or failed add leaves nothing.
        SFBFace copy = *it;
        if (p->addFaces(&copy.face, 1) == 0) {
            copy.savedFace = copy.face;
            copy.isEditing = false;
            copy.isInPlatform = true;
            copy.id = copy.face.id;
            m_faces.insert(copy.id, copy);
            emit requestFaceAdd(copy);
        }
    }
    // The placeholder goes in every case, and requestFaceDelete names it even after requestFaceAdd
    // announced its replacement.
    m_faces.remove(faceId);
    emit requestFaceDelete(faceId);
    emit facesUpdated(visibleBVXFaces());
}

void SFBFacesModel::removeFace(int faceId)
{
    // Only the model forgets the face; the platform's list, and so the next load, keeps it.
    m_faces.remove(faceId);
    emit requestFaceDelete(faceId);
}
