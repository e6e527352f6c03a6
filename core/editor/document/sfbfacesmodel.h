#pragma once

// The face list that the face-beautification step of one image document works on: faces loaded
// from the document's platform, eye corrections, faces added by clicking two eyes, removals.

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QPointer>

#include "params/bvxrecords.h"
#include "vorelle_export.h"

class BvxImage;
class ImageModel;
class QBVXPlatform;

Q_DECLARE_METATYPE(BVX_FACE)
Q_DECLARE_METATYPE(BVX_POINT)

// One face of the list. `face` is the working copy, `savedFace` the last accepted state.
struct VORELLE_EXPORT SFBFace
{
    BVX_FACE face{};
    BVX_FACE savedFace{};
    bool isEditing = false;
    bool isInPlatform = false;
    int id = -1; // -1: the empty face

    bool isEmpty() const { return id == -1; }
    // Both eyes of the working copy are placed ((0, 0) means not placed).
    bool isValid() const;
};

Q_DECLARE_METATYPE(SFBFace)

class VORELLE_EXPORT SFBFacesModel : public QObject
{
    Q_OBJECT

public:
    explicit SFBFacesModel(BvxImage *image, QObject *parent = nullptr);

    // Loads the platform's faces (replacing stored faces of the same id) and announces the list.
    void loadFromPlatform();
    // Forgets every face, has the platform detect its faces again and loads them.
    void reset();
    void setImageModel(ImageModel *model);

    // Stored faces in ascending id order; with a cropped image model only those with an eye
    // inside the crop.
    QList<SFBFace> getShownFaces() const;
    QList<SFBFace> faces() const { return getShownFaces(); }
    // The shown faces as accepted last (`savedFace`), reduced to id, rectangle, roll and eyes.
    QList<BVX_FACE> visibleBVXFaces() const;
    // The stored face, or the empty face.
    SFBFace face(int id) const;
    bool isAddingFaces() const { return m_addingFaces; }
    int currentlyAddedFaceId() const { return m_currentlyAddedFaceId; }
    QBVXPlatform *platform() const;

signals:
    void requestFacelistChange();
    void requestFaceChange(SFBFace face);
    void requestFaceAdd(SFBFace face);
    void requestFaceDelete(int faceId);
    void requestFaceCreationChange(bool isCreating);
    void facesUpdated(QList<BVX_FACE> faces);

public slots:
    void startFaceEdit(int faceId);
    void moveEye(int faceId, bool isLeft, BVX_POINT newPos);
    // Accepts the edit (the platform takes the face) or restores the saved face: an edit whose
    // rectangle overlaps another face, with an eye not placed, or refused by the platform (a face
    // under creation, with a negative id, needs no platform).
    void endFaceEdit(int faceId);
    void startFaceCreation();
    // 0: first eye placed, 1: second eye placed, 2: refused.
    ushort addEye(BVX_POINT pos);
    // Ends a creation; an accepted face with both eyes goes to the platform, anything else is dropped.
    void endFaceCreation(int faceId, bool accept);
    // Takes the face out of the model only; the platform keeps it, so a later load lists it again.
    void removeFace(int faceId);

private:
    QPointer<BvxImage> m_image;
    QPointer<ImageModel> m_imageModel;
    QMap<int, SFBFace> m_faces;
    bool m_addingFaces = false;
    int m_currentlyAddedFaceId = -1;
    int m_nextNewFaceId = -10;
    QMetaObject::Connection m_cropConnection;
    QMetaObject::Connection m_destroyedConnection;
};
