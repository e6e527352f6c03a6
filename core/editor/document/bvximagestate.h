#pragma once

// One edit state of an image document: its preset, strength record, raw-development record and
// crop. Installed states never change; each edit installs a changed deep copy.

#include <QMetaType>
#include <QSharedPointer>

#include "editor/document/cropsettings.h"
#include "params/bvxrecords.h"
#include "params/masterstrength.h"
#include "vorelle_export.h"

class Preset;

class VORELLE_EXPORT BvxImageState
{
public:
    // A default preset, a strength record with an all-zero base (strength 100, offset 0), an
    // all-zero raw record for the owner to fill and the default crop.
    BvxImageState();
    // Deep: shares nothing with `other` (the preset copy carries no links).
    BvxImageState(const BvxImageState &other);
    BvxImageState &operator=(const BvxImageState &) = delete;

    QSharedPointer<Preset> preset;
    QSharedPointer<UberSettings> uber;
    QSharedPointer<BVXRAWParams> rawParams;
    CropSettings cropSettings;

    // Set by the document when it installs the state for the first time. Later installs (undo and
    // redo) must not re-base the strength record again. Copies start without it.
    bool installedOnce = false;

    // The preset is shared with its owner (a preset group, the manager, older states): it was
    // installed as it stands by the document. Copies own theirs.
    bool presetShared = false;
};

typedef QSharedPointer<BvxImageState> SharedBvxImageState;
Q_DECLARE_METATYPE(SharedBvxImageState)
