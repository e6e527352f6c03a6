#pragma once

// The face list of an image. Only the object exists so far, so that documents can hold it by a
// guarded pointer.

#include <QObject>

class SFBFacesModel : public QObject
{
    Q_OBJECT
public:
    explicit SFBFacesModel(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
};
