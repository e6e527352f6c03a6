/*
 * Keeps one preset group in memory: its ordered list of shared presets, a language-to-name map, a
 * map from label to preset uid, and flags for type, read-only state and category use. fromXml
 * builds a group from a reader that stands on a group element, and toXml writes it back with label
 * stubs and read-only marks. Presets added through insertPreset, appendPresets or setPresets get a
 * connection that re-emits their changed signal as presetChanged. removePresetAt, takePreset and
 * setPresets drop that connection only when no list entry still holds the same object. In a
 * category group a uid below 1000 is a root, and root + n*1000 is its subcategory n.
 */
#include "presets/presetgroup.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtDebug>

#include <algorithm>

#include "environment/environment.h"
#include "presets/preset.h"
#include "presets/presetsource.h"
#include "presets/presettext.h"

namespace {

// Registered when the library loads, so a shared preset and a list of them can pass through queued
// signals and QVariant; the constructor's Q_UNUSED only silences unused-variable warnings.
const int s_presetType = qRegisterMetaType<QSharedPointer<Preset>>();
const int s_presetListType = qRegisterMetaType<QList<QSharedPointer<Preset>>>();

// The text at index i is the text of PresetGroupType(i): presetGroupTypeText and
// presetGroupTypeFromText both depend on this order, so the four entries must not be reordered.
const char *const kTypeTexts[] = {"builtIn", "userDefined", "signatureEdition", "AddOn"};

QString flagText(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString presetGroupTypeText(int type)
{
    // A type outside 0..3 gives an empty text, which presetGroupTypeFromText reads back as
    // UserDefined.
    return type >= 0 && type <= 3 ? QString::fromLatin1(kTypeTexts[type]) : QString();
}

PresetGroupType presetGroupTypeFromText(const QString &text)
{
    // The match is exact and case-sensitive: "builtin" or an empty text falls through to
    // UserDefined.
    for (int i = 0; i < 4; ++i) {
        if (text == QLatin1String(kTypeTexts[i]))
            return PresetGroupType(i);
    }
    return UserDefined;
}

PresetGroup::PresetGroup(QString name) : ExpandableGroup(nullptr)
{
    Q_UNUSED(s_presetType);
    Q_UNUSED(s_presetListType);
    // An empty name leaves the map empty, so name() then returns an empty text.
    if (!name.isEmpty())
        m_names.insert(QStringLiteral("user"), name);
}

PresetGroup::~PresetGroup()
{
    for (const QMetaObject::Connection &c : qAsConst(m_forwarding))
        QObject::disconnect(c);
}

void PresetGroup::setName(const QString &name, const QString &lang)
{
    m_names.insert(lang, name);
}

QString PresetGroup::name(QString lang) const
{
    // A null lang means the current language; an empty but non-null lang is looked up as it is.
    if (lang.isNull())
        lang = Environment::languageIsoCode();
    const QString name = presettext::firstOf(m_names, {QStringLiteral("user"), lang, QStringLiteral("en")});
    // No names at all: an empty (not a null) text.
    return name.isNull() ? QString(QLatin1String("")) : name;
}

QString PresetGroup::displayName() const
{
    // A develop group prefers its name in the current language over a "user" name.
    if (m_developGroup) {
        auto it = m_names.constFind(Environment::languageIsoCode());
        if (it != m_names.constEnd())
            return it.value();
    }
    return name(QString());
}

bool PresetGroup::matchesName(const QString &text) const
{
    for (const QString &n : m_names) {
        if (n == text)
            return true;
    }
    return false;
}

QList<QSharedPointer<Preset>> PresetGroup::visiblePresets() const
{
    // A category group lists only its roots: uid 2005 (subcategory 2 of root 5) is hidden, uid 5
    // is shown.
    if (!m_categoryGroup)
        return m_presets;
    QList<QSharedPointer<Preset>> roots;
    for (const QSharedPointer<Preset> &p : m_presets) {
        if (p->m_uid < 1000)
            roots.append(p);
    }
    return roots;
}

// `visible` is storage owned by the caller, so the returned reference stays valid after the call.
// With hiding off, m_presets is returned without a copy, so the meaning of an index follows the
// global flag.
const QList<QSharedPointer<Preset>> &PresetGroup::indexedList(QList<QSharedPointer<Preset>> &visible) const
{
    if (!Environment::m_hideSubcategoryPresets)
        return m_presets;
    visible = visiblePresets();
    return visible;
}

QSharedPointer<Preset> PresetGroup::preset(int index) const
{
    QList<QSharedPointer<Preset>> visible;
    const QList<QSharedPointer<Preset>> &list = indexedList(visible);
    return index >= 0 && index < list.size() ? list.at(index) : QSharedPointer<Preset>();
}

// Three passes: the name in `lang`, then "Velmo Classic" when "Sagevo" is asked for, then any
// language name of each preset through matchesName.
QSharedPointer<Preset> PresetGroup::preset(QString name, QString lang) const
{
    for (const QSharedPointer<Preset> &p : m_presets) {
        if (p->name(lang) == name)
            return p;
    }
    if (name == QLatin1String("Sagevo")) {
        const QString legacy = QStringLiteral("Velmo Classic");
        for (const QSharedPointer<Preset> &p : m_presets) {
            if (p->name(lang) == legacy)
                return p;
        }
        name = legacy;
    }
    for (const QSharedPointer<Preset> &p : m_presets) {
        if (p->matchesName(name))
            return p;
    }
    return QSharedPointer<Preset>();
}

QSharedPointer<Preset> PresetGroup::presetWithUid(int uid) const
{
    for (const QSharedPointer<Preset> &p : m_presets) {
        if (p->m_uid == uid)
            return p;
    }
    return QSharedPointer<Preset>();
}

QSharedPointer<Preset> PresetGroup::presetByGuid(int label) const
{
    // A label missing from the map falls back to m_defaultUid: label 7 with default 3 gives the
    // preset of uid 3.
    return presetWithUid(m_labelsToUid.value(label, m_defaultUid));
}

int PresetGroup::indexOf(QSharedPointer<Preset> preset) const
{
    if (!preset)
        return -1;
    QList<QSharedPointer<Preset>> visible;
    const QList<QSharedPointer<Preset>> &list = indexedList(visible);
    // The very object first: no parameters are loaded to find a listed preset.
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i) == preset)
            return i;
    }
    for (int i = 0; i < list.size(); ++i) {
        if (*list.at(i) == *preset)
            return i;
    }
    return -1;
}

QSharedPointer<Preset> PresetGroup::rootCategoryPreset(QSharedPointer<Preset> preset) const
{
    if (!m_categoryGroup || !preset)
        return preset;
    // uid 3012 gives root 12; when no preset has uid 12, the preset given is returned unchanged.
    QSharedPointer<Preset> root = presetWithUid(preset->m_uid % 1000);
    return root ? root : preset;
}

QSharedPointer<Preset> PresetGroup::subCategoryPreset(QSharedPointer<Preset> preset, int n) const
{
    if (!m_categoryGroup || !preset)
        return preset;
    const int root = preset->m_uid < 1000 ? preset->m_uid : preset->m_uid % 1000;
    // The product is computed in 64 bits before narrowing: uid 3012 with n = 5 gives root 12 and
    // target 5012. A missing target returns the preset given.
    QSharedPointer<Preset> sub = presetWithUid(int(qint64(root) + qint64(n) * 1000));
    return sub ? sub : preset;
}

bool PresetGroup::isRootCategoryPreset(QSharedPointer<Preset> preset) const
{
    if (!m_categoryGroup)
        return true;
    return preset && preset->m_uid < 1000;
}

QList<int> PresetGroup::presetSubcategories(QSharedPointer<Preset> preset) const
{
    QList<int> result;
    // Only a root of a category group has subcategories; any other preset gives an empty list.
    if (!m_categoryGroup || !preset || preset->m_uid >= 1000)
        return result;
    for (const QSharedPointer<Preset> &q : m_presets) {
        // Root 12 with presets 1012 and 4012 gives [1, 4].
        if (q->m_uid > 1000 && q->m_uid % 1000 == preset->m_uid)
            result.append(q->m_uid / 1000);
    }
    return result;
}

void PresetGroup::startForwarding(const QSharedPointer<Preset> &preset)
{
    Preset *raw = preset.data();
    // Keyed by the raw pointer, so a preset listed twice is connected once.
    if (m_forwarding.contains(raw))
        return;
    // The lambda holds only a weak pointer, so the connection does not keep the preset alive, and
    // a preset already gone emits nothing; the direct connection emits in the thread that changed
    // the preset.
    const QWeakPointer<Preset> weak = preset;
    m_forwarding.insert(raw, connect(
                                 raw, &Preset::changed, this,
                                 [this, weak] {
                                     if (QSharedPointer<Preset> p = weak.toStrongRef())
                                         emit presetChanged(p);
                                 },
                                 Qt::DirectConnection));
}

void PresetGroup::stopForwardingIfGone(Preset *preset)
{
    // A duplicate entry still in the list keeps the connection.
    for (const QSharedPointer<Preset> &p : qAsConst(m_presets)) {
        if (p.data() == preset)
            return;
    }
    auto it = m_forwarding.find(preset);
    if (it != m_forwarding.end()) {
        QObject::disconnect(it.value());
        m_forwarding.erase(it);
    }
}

void PresetGroup::insertPreset(QSharedPointer<Preset> preset, int index)
{
    if (!preset)
        return;
    // -1 appends; any other index is clamped, so 99 in a list of 3 inserts at 3 and -5 inserts at
    // 0.
    const int pos = index == -1 ? m_presets.size() : qBound(0, index, m_presets.size());
    // A preset that already belongs to another group keeps that group pointer.
    if (!preset->m_group)
        preset->m_group = this;
    m_presets.insert(pos, preset);
    startForwarding(preset);
    emit presetAdded(preset);
}

void PresetGroup::appendPreset(QSharedPointer<Preset> preset)
{
    insertPreset(preset, m_presets.size());
}

void PresetGroup::appendPresets(const QList<QSharedPointer<Preset>> &presets)
{
    for (const QSharedPointer<Preset> &p : presets) {
        if (!p)
            continue;
        if (!p->m_group)
            p->m_group = this;
        m_presets.append(p);
        startForwarding(p);
    }
    // One presetsAdded for the whole call, carrying the list as given, null entries included.
    emit presetsAdded(presets);
}

// Emits no added or removed signals. Every preset given is claimed by this group. Old presets are
// disconnected only after the new ones are connected, so a preset in both lists keeps its
// connection.
void PresetGroup::setPresets(const QList<QSharedPointer<Preset>> &presets)
{
    const QList<QSharedPointer<Preset>> old = m_presets;
    m_presets.clear();
    for (const QSharedPointer<Preset> &p : presets) {
        if (!p)
            continue;
        m_presets.append(p);
        p->m_group = this;
        startForwarding(p);
    }
    for (const QSharedPointer<Preset> &p : old)
        stopForwardingIfGone(p.data());
}

void PresetGroup::removePresetAt(int index)
{
    if (index < 0 || index >= m_presets.size())
        return;
    const QSharedPointer<Preset> p = m_presets.at(index);
    // Emitted before removal, so listeners still find the preset in the list.
    emit presetAboutToBeRemoved(p);
    m_presets.removeAt(index);
    stopForwardingIfGone(p.data());
    emit presetRemoved(p);
}

void PresetGroup::removePreset(QSharedPointer<Preset> preset)
{
    const int index = m_presets.indexOf(preset);
    if (!preset || index < 0)
        return;
    // Removing the last preset records its uid as the scene uid when none is set; a develop group
    // with no presets then still has a key for its file name.
    if (m_presets.size() == 1 && m_sceneUid == -1)
        m_sceneUid = preset->m_uid;
    removePresetAt(index);
}

// No signals are emitted, and the group pointer is cleared only when it points here.
void PresetGroup::takePreset(QSharedPointer<Preset> preset)
{
    const int index = m_presets.indexOf(preset);
    if (!preset || index < 0)
        return;
    m_presets.removeAt(index);
    if (preset->m_group == this)
        preset->m_group = nullptr;
    stopForwardingIfGone(preset.data());
}

void PresetGroup::setReadOnly(bool readOnly)
{
    // In the Vorelle edition the argument is ignored and the type decides.
    m_readOnly = Environment::isVorelle() ? (m_type == BuiltIn || m_type == AddOn) : readOnly;
}

void PresetGroup::setCategoryGroup(bool on)
{
    m_categoryGroup = on;
    if (!on)
        return;
    // Each preset's subcategory comes from its uid: 3012 gives 3, and root 12 gives 0.
    for (const QSharedPointer<Preset> &p : qAsConst(m_presets))
        p->setSubCategory(p->m_uid / 1000);
}

void PresetGroup::toXml(QXmlStreamWriter &writer, bool clearReadOnly) const
{
    ensureParamsAreInitialized();
    writer.writeStartElement(QStringLiteral("group"));
    if (!m_uuid.isEmpty())
        writer.writeAttribute(QStringLiteral("uuid"), m_uuid);
    if (m_defaultUid != -1)
        writer.writeTextElement(QStringLiteral("default_uid"), QString::number(m_defaultUid));
    if (m_sceneUid != -1)
        writer.writeTextElement(QStringLiteral("scene_uid"), QString::number(m_sceneUid));
    if (Environment::isVorelle()) {
        writer.writeTextElement(QStringLiteral("develop"), flagText(m_developGroup));
        writer.writeTextElement(QStringLiteral("type"), presetGroupTypeText(m_type));
    }
    writeNames(writer);
    bool anyReadOnly = false;
    for (const QSharedPointer<Preset> &p : m_presets) {
        p->toXml(writer, clearReadOnly);
        // Any preset that is read-only, or whose m_bvVersion is 5, sets readonly and readonly4
        // even when clearReadOnly is set.
        anyReadOnly = anyReadOnly || p->m_readonly || p->m_bvVersion == 5;
    }
    // One label stub per label, a preset's own uid included. A negative target is not written:
    // a "profile" whose "mapto" is negative reads back as a nameless preset, not as a label.
    for (auto it = m_labelsToUid.constBegin(); it != m_labelsToUid.constEnd(); ++it) {
        if (it.value() < 0)
            continue;
        writer.writeStartElement(QStringLiteral("profile"));
        writer.writeTextElement(QStringLiteral("uid"), QString::number(it.key()));
        writer.writeTextElement(QStringLiteral("mapto"), QString::number(it.value()));
        writer.writeEndElement();
    }
    const bool groupMark = !clearReadOnly && (m_savedAsReadOnly || m_readOnly);
    writer.writeTextElement(QStringLiteral("readonly"), flagText(groupMark || anyReadOnly));
    writer.writeTextElement(QStringLiteral("readonly4"), flagText(groupMark || anyReadOnly));
    // Only readonly5 carries the group's own mark alone, and it is the only mark fromXml reads
    // back.
    writer.writeTextElement(QStringLiteral("readonly5"), flagText(groupMark));
    writer.writeEndElement();
}

void PresetGroup::writeNames(QXmlStreamWriter &writer) const
{
    presettext::writeLanguageMap(writer, "names", "name", m_names);
}

PresetGroup *PresetGroup::fromXml(QXmlStreamReader &reader, bool lazyParams, bool builtIn, bool loadIcons)
{
    auto *group = new PresetGroup;
    group->m_builtIn = builtIn;
    if (reader.attributes().hasAttribute(QStringLiteral("uuid")))
        group->m_uuid = reader.attributes().value(QStringLiteral("uuid")).toString();
    while (reader.readNextStartElement()) {
        // Child names are lower-cased, so "Default_UID" matches; unknown children are skipped
        // whole.
        const QString name = reader.name().toString().toLower();
        if (name == QLatin1String("names")) {
            group->m_names = group->readNames(reader);
        } else if (name == QLatin1String("profile")) {
            // The offset is taken before Preset::fromXml consumes the element, so the preset's
            // parameters can later be found again in the file.
            const qint64 offset = reader.characterOffset();
            QSharedPointer<Preset> p = Preset::fromXml(reader, lazyParams, builtIn, loadIcons ? 1.0f : 0.0f);
            if (!p || reader.hasError() || p->isTooNew()) {
                // What is dropped here is not in memory: saving over the file would lose it.
                group->m_sourceIncomplete = true;
                continue;
            }
            // A negative mapto marks a real preset, labelled by its own uid. A non-negative mapto
            // is only a label stub: uid 40 with mapto 12 makes label 40 resolve to preset 12, and
            // no preset is added.
            if (p->m_mapto < 0) {
                group->m_labelsToUid[p->m_uid] = p->m_uid;
                if (lazyParams)
                    PresetSource::recordPosition(p, offset);
                group->appendPreset(p);
            } else {
                group->m_labelsToUid[p->m_uid] = p->m_mapto;
            }
        } else if (name == QLatin1String("readonly5")) {
            group->setReadOnly(reader.readElementText().toLower() == QLatin1String("true"));
        } else if (name == QLatin1String("default_uid")) {
            // A text that is not a number reads as 0.
            group->m_defaultUid = reader.readElementText().toInt();
        } else if (name == QLatin1String("scene_uid")) {
            group->m_sceneUid = reader.readElementText().toInt();
        } else if (name == QLatin1String("develop")) {
            group->m_developGroup = reader.readElementText().toLower() == QLatin1String("true");
        } else if (name == QLatin1String("type")) {
            group->m_type = presetGroupTypeFromText(reader.readElementText());
        } else {
            reader.skipCurrentElement();
        }
    }
    // A reader error leaves the group with whatever was read so far, marked incomplete.
    if (reader.hasError())
        group->m_sourceIncomplete = true;
    // In the Vorelle edition the type decides, whichever order the children came in.
    if (!builtIn || Environment::isVorelle())
        group->setReadOnly(false);
    return group;
}

QMap<QString, QString> PresetGroup::readNames(QXmlStreamReader &reader)
{
    QMap<QString, QString> names;
    presettext::readLanguageMap(reader, "name", names);
    return names;
}

void PresetGroup::ensureParamsAreInitialized() const
{
    // Each unloaded preset reads its own source: the first one reads the file once for all the
    // presets that came from it.
    for (const QSharedPointer<Preset> &p : m_presets) {
        if (!p->areParamsInitialized())
            p->ensureParamsAreInitialized();
    }
}

PresetGroup *PresetGroup::clone()
{
    // The copy takes names, read-only state, uuid, default and scene uids and labels, but not the
    // type, develop, built-in or category flags or the file name.
    auto *copy = new PresetGroup;
    copy->m_names = m_names;
    copy->m_readOnly = m_readOnly;
    copy->m_uuid = m_uuid;
    copy->m_defaultUid = m_defaultUid;
    copy->m_sceneUid = m_sceneUid;
    copy->m_labelsToUid = m_labelsToUid;
    // Parameters are loaded first, so copyValues copies them instead of an unloaded preset.
    ensureParamsAreInitialized();
    for (const QSharedPointer<Preset> &p : qAsConst(m_presets)) {
        QSharedPointer<Preset> c(new Preset);
        c->copyValues(p);
        // Clearing the pointer lets appendPreset claim the copy for the new group.
        c->m_group = nullptr;
        copy->appendPreset(c);
    }
    return copy;
}

bool PresetGroup::matchesUUIDs(const PresetGroup &other) const
{
    if (m_uuid != other.m_uuid)
        return false;
    // When no default uid is set, the label keys (QMap keeps them sorted) must equal the sorted
    // uids of the other group's presets: labels {5, 7} match presets of uid 7 and 5.
    if (m_defaultUid >= 0)
        return true;
    if (m_labelsToUid.size() != other.m_presets.size())
        return false;
    QList<int> uids;
    for (const QSharedPointer<Preset> &p : other.m_presets)
        uids.append(p->m_uid);
    std::sort(uids.begin(), uids.end());
    return m_labelsToUid.keys() == uids;
}

void PresetGroup::printMap() const
{
    qDebug() << "m_labelsToUid" << m_labelsToUid;
}

bool operator==(const PresetGroup &a, const PresetGroup &b)
{
    // Names, preset count and read-only state, then presets pairwise in order; uuid, labels and
    // type are not compared.
    if (a.names() != b.names() || a.presets().size() != b.presets().size() ||
        a.isReadOnly() != b.isReadOnly())
        return false;
    for (int i = 0; i < a.presets().size(); ++i) {
        if (!(*a.presets().at(i) == *b.presets().at(i)))
            return false;
    }
    return true;
}
