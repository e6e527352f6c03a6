/*
 * Orders preset groups for display. The constructor records, for each workflow group's uuid, the
 * uids of that group's presets in list order, and fixes the built-in name sequence. operator()
 * ranks two groups by level first, then by that level's key tuple, using position and
 * builtInIndex, which read those two tables.
 */
#include "presets/presetgroupsortorder.h"

#include <tuple>

#include "environment/environment.h"
#include "presets/preset.h"
#include "presets/presetgroup.h"

PresetGroupSortOrder::PresetGroupSortOrder(const QList<PresetGroup *> &groups)
{
    // Null, non-category and develop groups add nothing. A later workflow group with the same uuid
    // replaces an earlier one's list, because the list is cleared first.
    for (const PresetGroup *g : groups) {
        if (!g || !g->isCategoryGroup() || g->isDevelopGroup())
            continue;
        QList<int> &uids = uidsByCategory[g->uuid()];
        uids.clear();
        for (const QSharedPointer<Preset> &p : g->presets())
            uids.append(p->m_uid);
    }
    builtInGroupOrder = QStringList{QStringLiteral("Vorelle Essentials"),
                                    QStringLiteral("Vorelle Landscape"),
                                    QStringLiteral("Vorelle Lifestyle"),
                                    QStringLiteral("Vorelle Portrait"),
                                    QStringLiteral("Vorelle Cats"),
                                    QStringLiteral("Brivex Quenta (Legacy)"),
                                    QStringLiteral("Brivex Quenta Portraiture (Legacy)")};
}

int PresetGroupSortOrder::level(const PresetGroup *g)
{
    if (!g->isCategoryGroup())
        return 2;
    return g->isDevelopGroup() ? 1 : 0;
}

int PresetGroupSortOrder::kindRank(const PresetGroup *g)
{
    if (g->isBuiltIn())
        return 0;
    return g->name(QString()) == Environment::importedPresetsGroupName() ? 1 : 2;
}

int PresetGroupSortOrder::builtInIndex(const PresetGroup *g) const
{
    const int i = builtInGroupOrder.indexOf(g->name(QStringLiteral("en")));
    // An unlisted English name ranks after every listed one; the list's third name gives 2.
    return i < 0 ? 1000000 : i;
}

int PresetGroupSortOrder::position(const PresetGroup *g) const
{
    if (g->presets().isEmpty())
        return -1;
    // value() gives an empty list for an unknown uuid, so indexOf returns -1, the same as for an
    // unlisted uid.
    return uidsByCategory.value(g->uuid()).indexOf(g->presets().first()->m_uid);
}

bool PresetGroupSortOrder::operator()(const PresetGroup *a, const PresetGroup *b) const
{
    const int la = level(a);
    const int lb = level(b);
    if (la != lb)
        return la < lb;
    const QString na = a->name(QString());
    const QString nb = b->name(QString());
    // Workflow groups compare by uuid alone, so two with one uuid keep their incoming order under
    // a stable sort.
    if (la == 0)
        return a->uuid() < b->uuid();
    if (la == 1) {
        // An empty group counts at position -1, like an unlisted uid, so every pair compares by
        // the same keys and the order has no cycles.
        return std::make_tuple(a->uuid(), position(a), int(a->type()), na) <
               std::make_tuple(b->uuid(), position(b), int(b->type()), nb);
    }
    const int ka = kindRank(a);
    const int kb = kindRank(b);
    // Only built-in groups get an index; others get 0 and fall back to their name. E.g. a built-in
    // at index 1 precedes an unlisted built-in (1000000), which precedes the imported group.
    const int ia = ka == 0 ? builtInIndex(a) : 0;
    const int ib = kb == 0 ? builtInIndex(b) : 0;
    return std::make_tuple(ka, ia, na) < std::make_tuple(kb, ib, nb);
}
