#pragma once

// A group of presets kept in one preset file. Only the object itself exists so far: presets hold a
// guarded back pointer to their group (cleared when the group goes away).

#include <QObject>

class PresetGroup : public QObject
{
    Q_OBJECT
public:
    explicit PresetGroup(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
};
