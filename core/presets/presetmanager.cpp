/*
 * Owns the list of preset groups and answers group and preset lookups over it in list order.
 * setPresetGroups and setDevelopPresetGroups replace groups in bulk, optionally through a
 * caller-given transformation, while insertGroup, insertGroups, sortedAddGroup and removeGroup
 * change the list one group at a time. Each installed group is connected so that the manager
 * re-emits its preset signals. The category group, the develop groups sharing its uuid and a
 * default develop preset kept in QSettings combine, through merge, into the preset a category uid
 * resolves to.
 */
#include "presets/presetmanager.h"

#include <QRegularExpression>
#include <QSettings>
#include <QtDebug>

#include <algorithm>
#include <climits>
#include <cstring>

#include "environment/environment.h"
#include "params/qbvxparams.h"
#include "presets/presetfile.h"
#include "presets/presetgroupsortorder.h"

namespace {

// Both parts filled by one arg call: a "%1" or "%2" inside the first never takes the second.
QString developPresetKey(const QString &uuid, int sceneUid)
{
    // E.g. uuid "7" and scene uid 12 give DefaultDevelopPreset_7_12.
    return QStringLiteral("DefaultDevelopPreset_%1_%2").arg(uuid, QString::number(sceneUid));
}

QString displayName(const PresetGroup *g)
{
    return g->name(QString());
}

} // namespace

PresetManager::PresetManager(QObject *parent) : QObject(parent) {}

PresetManager::~PresetManager()
{
    // The list is emptied before the first delete, so nothing that runs while a group is destroyed
    // walks groups already deleted.
    const QList<PresetGroup *> groups = m_groups;
    m_groups.clear();
    for (PresetGroup *g : groups)
        delete g;
}

PresetGroup *PresetManager::group(QString name) const
{
    for (PresetGroup *g : m_groups) {
        if (g && displayName(g) == name)
            return g;
    }
    return nullptr;
}

PresetGroup *PresetManager::findGroup(QString name) const
{
    // An exact display name anywhere in the list wins over an earlier group that only matchesName
    // accepts.
    if (PresetGroup *g = group(name))
        return g;
    for (PresetGroup *g : m_groups) {
        if (g && g->matchesName(name))
            return g;
    }
    return nullptr;
}

PresetGroup *PresetManager::findGroup(QString name, int sceneUid) const
{
    for (PresetGroup *g : m_groups) {
        if (g && displayName(g) == name && (sceneUid == -1 || g->getSceneUID() == sceneUid))
            return g;
    }
    return nullptr;
}

PresetGroup *PresetManager::groupByUuid(const QString &uuid) const
{
    for (PresetGroup *g : m_groups) {
        if (g && g->uuid() == uuid && !g->isDevelopGroup())
            return g;
    }
    return nullptr;
}

SharedPreset PresetManager::preset(QString name) const
{
    for (PresetGroup *g : m_groups) {
        if (SharedPreset p = g->preset(name, QString()))
            return p;
    }
    return SharedPreset();
}

SharedPreset PresetManager::presetInGroup(QString groupName, QString presetName) const
{
    PresetGroup *g = findGroup(groupName);
    return g ? g->preset(presetName, QString()) : SharedPreset();
}

SharedPreset PresetManager::presetInGroup(QString groupName, QString presetName, int sceneUid) const
{
    // Pass 0 wants the exact display name and pass 1 any name matchesName accepts, so an exact
    // match anywhere beats a looser earlier one. The first named, non-empty group that fits the
    // scene answers, even when it lacks the preset.
    for (int pass = 0; pass < 2; ++pass) {
        for (PresetGroup *g : m_groups) {
            const bool named = pass == 0 ? displayName(g) == groupName : g->matchesName(groupName);
            if (!named || g->presets().isEmpty())
                continue;
            // A group fits when its first preset has the scene uid. When the category group's
            // default uid equals sceneUid, every named non-empty group fits.
            const bool scene = g->presets().first()->m_uid == sceneUid ||
                               (m_categoryPresetGroup && m_categoryPresetGroup->defaultUid() == sceneUid);
            if (scene)
                return g->preset(presetName, QString());
        }
    }
    return SharedPreset();
}

QList<PresetGroup *> PresetManager::developGroups(const QString &uuid) const
{
    QList<PresetGroup *> result;
    for (PresetGroup *g : m_groups) {
        if (g->isDevelopGroup() && g->uuid() == uuid && !g->presets().isEmpty())
            result.append(g);
    }
    return result;
}

QList<PresetGroup *> PresetManager::developGroups(const QString &uuid, int sceneUid) const
{
    QList<PresetGroup *> result;
    const PresetGroup *workflow = groupByUuid(uuid);
    if (!workflow)
        return result;
    const int d = workflow->defaultUid();
    // A develop group with presets fits when its first preset has the scene uid, and fits every
    // scene when sceneUid is the workflow's default uid; an empty group fits by its stored scene
    // uid.
    for (PresetGroup *g : m_groups) {
        if (!g->isDevelopGroup() || g->uuid() != uuid)
            continue;
        if (!g->presets().isEmpty() ? (sceneUid == d || g->presets().first()->m_uid == sceneUid)
                                    : g->getSceneUID() == sceneUid)
            result.append(g);
    }
    return result;
}

SharedPreset PresetManager::defaultDevelopPreset(const QString &uuid, int sceneUid) const
{
    // Three sources are tried in turn: the group and preset named in QSettings, looked up for this
    // scene; the first preset of a fitting develop group; a new copy of the workflow group's
    // preset for the scene uid. E.g. stored text GROUPNAME_a_b_PRESETNAME_c gives group "a_b" and
    // preset "c", because the first capture is greedy.
    const QString stored = QSettings().value(developPresetKey(uuid, sceneUid)).toString();
    if (!stored.isEmpty()) {
        static const QRegularExpression pattern(QStringLiteral("^GROUPNAME_(.+)_PRESETNAME_(.+)$"));
        const QRegularExpressionMatch m = pattern.match(stored);
        if (m.hasMatch() && !m.captured(1).isEmpty() && !m.captured(2).isEmpty()) {
            if (SharedPreset p = presetInGroup(m.captured(1), m.captured(2), sceneUid))
                return p;
        }
    }
    const QList<PresetGroup *> develop = developGroups(uuid, sceneUid);
    if (!develop.isEmpty()) {
        PresetGroup *chosen = develop.first();
        const PresetGroup *workflow = groupByUuid(uuid);
        // Away from the workflow's default scene, the first develop group whose default uid is 0
        // is preferred over the first fit.
        if (workflow && sceneUid != workflow->defaultUid()) {
            for (PresetGroup *g : develop) {
                if (g->defaultUid() == 0) {
                    chosen = g;
                    break;
                }
            }
        }
        if (!chosen->presets().isEmpty())
            return chosen->presets().first();
    }
    const PresetGroup *workflow = groupByUuid(uuid);
    if (!workflow)
        return SharedPreset();
    const SharedPreset category = workflow->presetByGuid(sceneUid);
    if (!category)
        return SharedPreset();
    // A new Preset filled by copyValues is returned, so the result is never the workflow group's
    // own listed object.
    SharedPreset copy(new Preset);
    copy->copyValues(category);
    return copy;
}

void PresetManager::setDefaultDevelopPreset(const QString &uuid, int sceneUid, SharedPreset preset) const
{
    // A preset outside any group is not stored, because the stored text records its group's
    // display name.
    if (!preset || !preset->m_group)
        return;
    QSettings().setValue(developPresetKey(uuid, sceneUid),
                         QStringLiteral("GROUPNAME_%1_PRESETNAME_%2")
                             .arg(displayName(preset->m_group), preset->name(QString())));
}

void PresetManager::resetDefaultDevelopPreset(const QString &uuid, int sceneUid)
{
    QSettings().remove(developPresetKey(uuid, sceneUid));
}

SharedPreset PresetManager::mergePresets(SharedPreset workflow, SharedPreset develop)
{
    return merge(workflow, develop);
}

SharedPreset PresetManager::merge(SharedPreset workflow, SharedPreset develop)
{
    if (!workflow || !develop)
        return SharedPreset();
    // The merged preset takes the develop preset's values and is given both sources; a null source
    // gives null.
    SharedPreset merged(new Preset);
    merged->copyValues(develop);
    merged->setWorkflowPreset(workflow);
    merged->setDevelopPreset(develop);
    return merged;
}

SharedPreset PresetManager::createDerivedPreset(SharedPreset base, const QBVXParams *params)
{
    if (!base || !params)
        return SharedPreset();
    SharedPreset derived(new Preset);
    derived->copyValues(base);
    // The derived preset keeps base as its base preset but sits in no group; its parameters are
    // then replaced by params.
    derived->setBasePreset(base);
    derived->m_group = nullptr;
    derived->paramsStack()->CopyParams(params);
    return derived;
}

SharedPreset PresetManager::theVeryFirstPreset() const
{
    if (m_groups.isEmpty() || m_groups.first()->presets().isEmpty())
        return SharedPreset();
    return m_groups.first()->presets().first();
}

SharedPreset PresetManager::defaultPresetForProduct(const char *productId) const
{
    if (productId) {
        // For the three listed product ids, the named preset of the named group is preferred. Any
        // other id, a null id, or a missing group or preset falls back to the very first preset.
        for (const char *flagship :
             {"Brivex Quenta Halvorn v3", "Brivex Quenta Brandelo v3", "Brivex Quenta Tessarine v3"}) {
            if (std::strcmp(productId, flagship) != 0)
                continue;
            if (PresetGroup *g = findGroup(QStringLiteral("Brivex Quenta Dunmaris"))) {
                if (SharedPreset p = g->preset(QStringLiteral("Velmo '21"), QStringLiteral("en")))
                    return p;
            }
            break;
        }
    }
    return theVeryFirstPreset();
}

SharedPreset PresetManager::findMatchingToParams(QBVXParams *params) const
{
    if (!params)
        return SharedPreset();
    for (PresetGroup *g : m_groups) {
        // Each group's parameters are loaded before its presets are compared; the first equal
        // preset in list order is returned, else null.
        g->ensureParamsAreInitialized();
        for (const SharedPreset &p : g->presets()) {
            if (params->IsEqual(p->paramsStack()))
                return p;
        }
    }
    return SharedPreset();
}

void PresetManager::setCategoryPresetGroup(PresetGroup *group)
{
    // loadDevelopPresets is emitted only under Environment::isVorelle() and only when the new
    // group's uuid differs from the current one's, so setting the same model again requests
    // nothing.
    if (Environment::isVorelle() && group &&
        !(m_categoryPresetGroup && m_categoryPresetGroup->uuid() == group->uuid()))
        emit loadDevelopPresets(group->uuid());
    m_categoryPresetGroup = group;
    // Each group gets one destroyed connection, tracked in m_watched; when the current category
    // group is destroyed the pointer is cleared, so it never dangles.
    if (group && !m_watched.contains(group)) {
        m_watched.insert(group);
        connect(group, &QObject::destroyed, this, [this, group] {
            m_watched.remove(group);
            if (m_categoryPresetGroup == group)
                m_categoryPresetGroup = nullptr;
        });
    }
    bool skintone = false;
    if (group) {
        QSettings settings;
        settings.setValue(QStringLiteral("lastSdGroupName"), displayName(group));
        settings.setValue(QStringLiteral("lastSdModelUid"), group->uuid());
        // Skintone detection is on when the first preset's m_bvVersion is above 5; a null or empty
        // group turns it off.
        skintone = !group->presets().isEmpty() && group->presets().first()->m_bvVersion > 5;
    }
    Environment::setNeedSkintoneDetection(skintone);
    emit categoryPresetGroupChanged(m_categoryPresetGroup);
}

SharedPreset PresetManager::categoryPreset(int uid)
{
    // Falls back to the product default when there is no category group or it has no preset with
    // this uid.
    if (m_categoryPresetGroup) {
        if (SharedPreset p = m_categoryPresetGroup->presetByGuid(uid))
            return p;
    }
    return defaultPresetForProduct(Environment::productId());
}

SharedPreset PresetManager::presetForCategory(int uid)
{
    const SharedPreset c = categoryPreset(uid);
    if (!c || !Environment::isVorelle())
        return c;
    // Outside isVorelle the category preset is returned as it is. Otherwise the default develop
    // preset is looked up by its group's uuid and its own uid, and merged in when found.
    const QString uuid = c->m_group ? c->m_group->uuid() : QString();
    if (SharedPreset dev = defaultDevelopPreset(uuid, c->m_uid))
        return mergePresets(c, dev);
    return c;
}

void PresetManager::setFlags(PresetGroup *group) const
{
    const QString uuid = group->uuid();
    // Only groups without a uuid take new presets. A category group needs a model installed for
    // the uuid read as an integer; a uuid that is not a number reads as 0.
    group->setAppendable(uuid.isEmpty());
    group->setCategoryGroup(!uuid.isEmpty() && Environment::hasModelForSDuid(uuid.toInt()));
}

QList<PresetGroup *> PresetManager::newcomers(const QList<PresetGroup *> &groups) const
{
    // Keeps the given order, dropping nulls, groups already held and repeats.
    QList<PresetGroup *> result;
    for (PresetGroup *g : groups) {
        if (g && !m_groups.contains(g) && !result.contains(g))
            result.append(g);
    }
    return result;
}

void PresetManager::setPresetGroups(QList<PresetGroup *> groups)
{
    const QList<PresetGroup *> previous = m_groups;
    // Each group once; groups held already stay as they are (they are not deleted below).
    QList<PresetGroup *> incoming;
    for (PresetGroup *g : groups) {
        if (g && !incoming.contains(g))
            incoming.append(g);
    }
    for (PresetGroup *g : incoming)
        setFlags(g);
    // Sorted only under isVorelle, by keys taken from the incoming list itself; otherwise the
    // caller's order stands.
    if (Environment::isVorelle())
        std::stable_sort(incoming.begin(), incoming.end(), PresetGroupSortOrder(incoming));
    QList<PresetGroup *> installed = incoming;
    // The transformation may reorder, add or drop groups; nulls and repeats are removed from its
    // result.
    if (m_groupTransformation) {
        installed.clear();
        for (PresetGroup *g : m_groupTransformation(incoming)) {
            if (g && !installed.contains(g))
                installed.append(g);
        }
    }
    m_groups = installed;
    // Only groups new to the list are connected; a group held already keeps its earlier
    // connections, so its signals are not forwarded twice.
    for (PresetGroup *g : qAsConst(m_groups)) {
        if (!previous.contains(g))
            connectGroup(g);
    }
    emit presetGroupsChanged(m_groups);
    // The old list and whatever the transformation dropped, but never a group now held.
    QList<PresetGroup *> gone;
    // E.g. previous {A, B}, incoming {B, C}, transformation keeps {C}: A and B are deleted and C
    // stays.
    for (PresetGroup *g : previous + incoming) {
        if (!m_groups.contains(g) && !gone.contains(g))
            gone.append(g);
    }
    qDeleteAll(gone);
}

void PresetManager::setDevelopPresetGroups(QList<PresetGroup *> groups)
{
    // The run of develop groups the new ones replace: the first develop group and those right
    // after it.
    int first = -1;
    for (int i = 0; i < m_groups.size(); ++i) {
        if (m_groups.at(i)->isDevelopGroup()) {
            first = i;
            break;
        }
    }
    QList<PresetGroup *> run;
    // E.g. for the list [W1, W2, D1, D2, U, D3], first is 2 and the run is D1, D2; D3 is not
    // replaced.
    for (int i = first; first >= 0 && i < m_groups.size() && m_groups.at(i)->isDevelopGroup(); ++i)
        run.append(m_groups.at(i));
    // Each group once. A group of the run given again stays (in its new place) instead of being
    // deleted under the caller; any other group already held is not taken in again.
    const auto takeable = [&](PresetGroup *g, const QList<PresetGroup *> &taken) {
        return g && !taken.contains(g) && (!m_groups.contains(g) || run.contains(g));
    };
    QList<PresetGroup *> incoming;
    for (PresetGroup *g : groups) {
        if (takeable(g, incoming))
            incoming.append(g);
    }
    const QList<PresetGroup *> offered = incoming;
    for (PresetGroup *g : incoming)
        setFlags(g);
    const QString lang = Environment::languageIsoCode();
    // A user develop group whose stored "user" name ends with a name of its category preset,
    // without being just that name, is renamed to the editable form of the preset's current name
    // in the UI language.
    for (PresetGroup *g : incoming) {
        if (g->type() != UserDefined || !g->isDevelopGroup() || g->uuid().isEmpty())
            continue;
        const PresetGroup *w = groupByUuid(g->uuid());
        if (!w)
            continue;
        const int s = g->presets().isEmpty() ? g->getSceneUID() : g->presets().first()->m_uid;
        const SharedPreset c = w->presetByGuid(s);
        if (!c)
            continue;
        const QString u = g->names().value(QStringLiteral("user"));
        for (const QString &n : c->names()) {
            if (!n.isEmpty() && u.endsWith(n) && u != n) {
                g->setName(editableDevelopPresetGroupName(c->name(QString()), QString()), lang);
                break;
            }
        }
    }
    // The keys come from the current list, so workflow positions are those of groups already
    // installed.
    std::stable_sort(incoming.begin(), incoming.end(), PresetGroupSortOrder(m_groups));
    if (m_groupTransformation) {
        QList<PresetGroup *> transformed;
        for (PresetGroup *g : m_groupTransformation(incoming)) {
            if (takeable(g, transformed))
                transformed.append(g);
        }
        incoming = transformed;
    }
    if (!run.isEmpty()) {
        // Listeners hear of the run before it goes. Removing at first each time works because each
        // removal shifts the next member into that place.
        emit presetGroupsAboutToBeRemoved(first, run.size());
        for (int i = 0; i < run.size(); ++i)
            m_groups.removeAt(first);
    }
    // The replaced groups and those the transformation dropped, each deleted once.
    QList<PresetGroup *> gone;
    // offered is used rather than incoming so that groups the transformation dropped are deleted
    // too; a run member given back in incoming is kept.
    for (PresetGroup *g : run + offered) {
        if (!incoming.contains(g) && !gone.contains(g))
            gone.append(g);
    }
    qDeleteAll(gone);
    // A group of the run that stays is connected again below: one forwarding per signal.
    for (PresetGroup *g : qAsConst(incoming)) {
        if (run.contains(g))
            disconnectGroup(g);
    }
    // New develop groups go right after the leading workflow groups: before the first group that
    // is not a category group or is a develop group, else at the end.
    int position = m_groups.size();
    for (int i = 0; i < m_groups.size(); ++i) {
        if (!m_groups.at(i)->isCategoryGroup() || m_groups.at(i)->isDevelopGroup()) {
            position = i;
            break;
        }
    }
    insertGroups(incoming, position);
}

void PresetManager::setPresetGroupTransformation(GroupTransformation transformation)
{
    m_groupTransformation = std::move(transformation);
}

void PresetManager::connectGroup(PresetGroup *group) const
{
    auto *self = const_cast<PresetManager *>(this);
    connect(group, &PresetGroup::presetAboutToBeRemoved, self, &PresetManager::presetAboutToBeRemoved);
    connect(group, &PresetGroup::presetRemoved, self, &PresetManager::presetRemoved);
    connect(group, &PresetGroup::presetAdded, self, &PresetManager::presetAdded);
    connect(group, &PresetGroup::presetChanged, self, &PresetManager::presetChanged);
    // presetsAdded is re-emitted with the sending group added, which the group's own signal does
    // not carry.
    connect(group, &PresetGroup::presetsAdded, self, [self, group](QList<QSharedPointer<Preset>> presets) {
        emit self->presetsAdded(group, presets);
    });
}

void PresetManager::disconnectGroup(PresetGroup *group)
{
    // Each call drops every connection from that signal to this manager, the presetsAdded lambda
    // included.
    disconnect(group, &PresetGroup::presetAboutToBeRemoved, this, nullptr);
    disconnect(group, &PresetGroup::presetRemoved, this, nullptr);
    disconnect(group, &PresetGroup::presetAdded, this, nullptr);
    disconnect(group, &PresetGroup::presetChanged, this, nullptr);
    disconnect(group, &PresetGroup::presetsAdded, this, nullptr);
}

QString PresetManager::editableDevelopPresetGroupName(QString name, QString) const
{
    return tr("My %1").arg(name);
}

void PresetManager::getDataToSavePreset(QString &workflowGroupUuid, int &categoryUid, QString &groupName,
                                        QString &presetName, SharedPreset preset)
{
    // All outputs are cleared first, so a null preset leaves them empty and categoryUid 0.
    workflowGroupUuid.clear();
    categoryUid = 0;
    groupName.clear();
    presetName.clear();
    if (!preset)
        return;
    // When there are a workflow source in a group and a develop source, the preset is described by
    // the workflow's uuid, its own uid as category, the develop preset's name, and the group of
    // the develop preset, or of its base when the develop preset sits in no group.
    const SharedPreset w = preset->workflowPreset();
    const SharedPreset d = preset->developPreset();
    SharedPreset dev;
    if (d)
        dev = d->m_group ? d : d->basePreset();
    if (w && dev && w->m_group) {
        workflowGroupUuid = w->m_group->uuid();
        categoryUid = preset->m_uid;
        groupName = dev->m_group ? displayName(dev->m_group) : QString();
        presetName = d->name(QString());
        return;
    }
    // Otherwise the group is the preset's own, or its base preset's when it sits in none, and the
    // uuid stays empty.
    const SharedPreset b = preset->m_group ? preset : preset->basePreset();
    groupName = b && b->m_group ? displayName(b->m_group) : QString();
    presetName = preset->name(QString());
}

SharedPreset PresetManager::recreatePresetFromSavedData(const QString &workflowGroupUuid, int categoryUid,
                                                        const QString &groupName, const QString &presetName,
                                                        const QBVXParams *params, bool userModified)
{
    emit setSideCarGroupName(groupName);
    SharedPreset saved(new Preset);
    if (params)
        saved->paramsStack()->CopyParams(params);
    else
        saved->initializeParams();
    saved->m_readonly = false;
    saved->m_pristine = false;
    // A merge is rebuilt only when the saved uuid is the current category group's. A develop
    // preset whose parameters differ from the saved ones is replaced by a derived preset that
    // carries them; when only one part is found, it is merged with the bare saved preset.
    if (m_categoryPresetGroup && m_categoryPresetGroup->uuid() == workflowGroupUuid) {
        const SharedPreset w = m_categoryPresetGroup->presetByGuid(categoryUid);
        SharedPreset d;
        if (w)
            d = presetInGroup(groupName, presetName, w->m_uid);
        if (!d)
            d = presetInGroup(groupName, presetName);
        if (d && !d->paramsStack()->IsEqual(saved->paramsStack()))
            d = createDerivedPreset(d, saved->paramsStack());
        SharedPreset result;
        if (w && d)
            result = mergePresets(w, d);
        else if (w)
            result = mergePresets(w, saved);
        else if (d)
            result = mergePresets(saved, d);
        if (result) {
            result->m_userModified = userModified;
            return result;
        }
    }
    // Without a uuid, a named preset is reused when its parameters equal the saved ones, else a
    // derived preset carries them; failing both, the unlisted saved preset is returned.
    if (workflowGroupUuid.isEmpty()) {
        if (SharedPreset p = presetInGroup(groupName, presetName))
            return p->paramsStack()->IsEqual(saved->paramsStack())
                       ? p
                       : createDerivedPreset(p, saved->paramsStack());
    }
    return saved;
}

bool PresetManager::hasUserCategoryGroup()
{
    for (PresetGroup *g : qAsConst(m_groups)) {
        if (g->isCategoryGroup() && !g->isReadOnly())
            return true;
    }
    return false;
}

int PresetManager::generatePresetUid() const
{
    int largest = 0;
    QSet<int> used;
    for (const PresetGroup *g : m_groups) {
        for (const SharedPreset &p : g->presets()) {
            largest = qMax(largest, p->m_uid);
            used.insert(p->m_uid);
        }
    }
    // Normally one above the largest uid: uids {3, 9} give 10, and no presets at all give 1.
    if (largest < INT_MAX)
        return largest + 1;
    // INT_MAX is in use: the smallest positive uid nobody has.
    int uid = 1;
    while (used.contains(uid))
        ++uid;
    return uid;
}

int PresetManager::sortedPosition(PresetGroup *group) const
{
    // upper_bound places the group after every group that does not sort after it, so equal-ranked
    // groups keep their insertion order.
    if (Environment::isVorelle()) {
        const PresetGroupSortOrder order(m_groups);
        return int(std::upper_bound(m_groups.begin(), m_groups.end(), group, order) - m_groups.begin());
    }
    // Otherwise a leading run of the favourites group, the category group and read-only groups
    // stays in front. A read-only newcomer goes right after that run, and any other group by
    // display name among the rest.
    int start = m_groups.size();
    for (int i = 0; i < m_groups.size(); ++i) {
        const PresetGroup *g = m_groups.at(i);
        if (!(displayName(g) == Environment::FavoritesName() || g == m_categoryPresetGroup ||
              g->isReadOnly())) {
            start = i;
            break;
        }
    }
    if (group->isReadOnly())
        return start;
    const QString name = displayName(group);
    auto it = std::upper_bound(m_groups.begin() + start, m_groups.end(), name,
                               [](const QString &n, const PresetGroup *g) { return n < displayName(g); });
    return int(it - m_groups.begin());
}

void PresetManager::sortedAddGroup(PresetGroup *group)
{
    if (!group || m_groups.contains(group))
        return;
    setFlags(group); // the order reads the flags the manager gives
    insertGroup(group, sortedPosition(group));
}

void PresetManager::insertGroup(PresetGroup *group, int position)
{
    if (!group || m_groups.contains(group))
        return;
    position = qBound(0, position, m_groups.size());
    m_groups.insert(position, group);
    connectGroup(group);
    setFlags(group);
    emit presetGroupAdded(group, position);
}

void PresetManager::insertGroups(const QList<PresetGroup *> &groups, int position)
{
    const QList<PresetGroup *> incoming = newcomers(groups);
    position = qBound(0, position, m_groups.size());
    for (int i = 0; i < incoming.size(); ++i) {
        m_groups.insert(position + i, incoming.at(i));
        connectGroup(incoming.at(i));
        setFlags(incoming.at(i));
    }
    // One signal for the whole batch, emitted even when no group was new.
    emit presetGroupsAdded(incoming, position);
}

void PresetManager::removeGroup(PresetGroup *group)
{
    if (!group || !m_groups.contains(group))
        return;
    // Listeners hear of the removal while the group still exists. A failed file delete is only
    // logged, and the group is still taken out and deleted.
    emit presetGroupAboutToBeRemoved(group);
    if (!PresetGroupDeleter(group).deleteGroup(QString()))
        qWarning() << "Preset group file not removed for" << displayName(group);
    m_groups.removeAll(group);
    delete group;
}
