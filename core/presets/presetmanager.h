#pragma once

// The registry of preset groups. Only merging exists so far: the image document merges a
// workflow preset with an edited develop preset through it.

#include <QObject>

#include "presets/preset.h"

class PresetManager : public QObject
{
    Q_OBJECT
public:
    explicit PresetManager(QObject *parent = nullptr);

    // A new preset with the values of `develop` (names, uid, parameters, group), linked to both.
    // Null when either is null.
    SharedPreset mergePresets(SharedPreset workflow, SharedPreset develop);
    static SharedPreset merge(SharedPreset workflow, SharedPreset develop);
};
