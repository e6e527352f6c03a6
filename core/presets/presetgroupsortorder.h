#pragma once

// The display order of preset groups: workflow groups of the installed AI models by uuid, then
// their develop groups, then built-in groups in the maker's sequence, the imported-presets group
// and every other group by name.

#include "vorelle_export.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class PresetGroup;

class VORELLE_EXPORT PresetGroupSortOrder
{
public:
    explicit PresetGroupSortOrder(const QList<PresetGroup *> &groups);

    // True when `a` comes before `b`. A strict weak order: each level compares one key tuple.
    bool operator()(const PresetGroup *a, const PresetGroup *b) const;

    // 0 workflow group, 1 develop group of an installed model, 2 any other group.
    static int level(const PresetGroup *g);
    // 0 built-in, 1 the imported-presets group, 2 any other.
    static int kindRank(const PresetGroup *g);
    int builtInIndex(const PresetGroup *g) const;
    // Index of the group's first preset uid among its model's workflow preset uids; -1 for an
    // empty group or an unlisted uid.
    int position(const PresetGroup *g) const;

    QHash<QString, QList<int>> uidsByCategory;
    QStringList builtInGroupOrder;
};
