#pragma once

// Lazy parameters of presets read from a preset file: each such preset remembers its file, the
// position of its "profile" element and the uid and names read there. The first parameter access
// of any of them reads the file once and fills every preset of that file still unloaded, each from
// its own position; a preset whose position no longer holds its uid and names keeps the default
// stack and is marked as failed.

#include "vorelle_export.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

class Preset;

class VORELLE_EXPORT PresetSource
{
public:
    // The character offset of the preset's "profile" start tag in the document being read.
    static void recordPosition(const QSharedPointer<Preset> &preset, qint64 offset);
    // Ties the presets with a recorded position to the file at `path`, one source for all of them.
    static void attach(const QList<QSharedPointer<Preset>> &presets, const QString &path);
    // Fills the parameters of `preset` and of every other unloaded preset of its file. Nothing
    // happens for a preset without a source.
    static void load(const Preset *preset);
    // Fills every unloaded preset whose source is the file at `path`, before that file is written
    // over or removed: a preset taken out of the file's groups would otherwise find its position
    // gone and lose its parameters.
    static void loadEveryPresetOf(const QString &path);
    // Whether the preset's source could not give its parameters.
    static bool loadFailed(const Preset *preset);
    // How many times a source file was read (for tests and benchmarks).
    static int fileReads();
};
