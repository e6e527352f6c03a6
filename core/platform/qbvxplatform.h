#pragma once

// The Qt object that wraps one image platform. Only the object exists so far, so that documents
// can hold it by a guarded pointer.

#include <QObject>

class QBVXPlatform : public QObject
{
    Q_OBJECT
public:
    explicit QBVXPlatform(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
};
