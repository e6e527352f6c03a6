#pragma once

// The usage line of a preset: how strongly each main correction is applied (in coarse buckets),
// which LUTs are in use and a few switches, as "file|" followed by 49 fields each ended by "|".

#include <string>

#include <QSharedPointer>

#include "params/bvxparams.h"
#include "vorelle_export.h"

class Preset;

// The line for one layer-0 record. `presetField` is the first field (the preset's uid, "1" or
// "0"); the three switches are the caller's own, the stack's finishing tools and its graduated
// filters. Written the same under any global locale.
VORELLE_EXPORT std::string eventStringForRecord(const BVXParams &p, const std::string &presetField,
                                                bool callerOn, bool finishingTools, bool gradFilters);

// The line of a preset (its layer 0 and stack, loaded if need be). `callerOn` is the caller's own
// switch. A null preset gives an empty line.
VORELLE_EXPORT std::string getEventStringForParams(QSharedPointer<Preset> preset, bool callerOn);
