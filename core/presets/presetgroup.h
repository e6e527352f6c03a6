#pragma once

// A named, ordered group of shared presets with the flags that decide what the editor may do with
// it, the AI model it belongs to, the labels that resolve replaced presets, and its "group"
// element of a preset file.

#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QSharedPointer>
#include <QString>

#include "presets/expandablegroup.h"
#include "vorelle_export.h"

class Preset;
class QXmlStreamReader;
class QXmlStreamWriter;

enum PresetGroupType
{
    BuiltIn = 0,
    UserDefined = 1,
    SignatureEdition = 2,
    AddOn = 3
};

// "builtIn", "userDefined", "signatureEdition", "AddOn"; empty for another value.
VORELLE_EXPORT QString presetGroupTypeText(int type);
// The type of a text of the table; any other text is UserDefined.
VORELLE_EXPORT PresetGroupType presetGroupTypeFromText(const QString &text);

class VORELLE_EXPORT PresetGroup : public ExpandableGroup
{
    Q_OBJECT

public:
    explicit PresetGroup(QString name = QString());
    ~PresetGroup() override;

    // --- Names ---
    void setName(const QString &name, const QString &lang);
    // "user", else `lang` (null: the UI language), else "en", else the smallest key.
    QString name(QString lang = QString()) const override;
    // A develop group shows its UI-language name first.
    QString displayName() const;
    bool matchesName(const QString &text) const;
    QMap<QString, QString> names() const { return m_names; }
    void setNames(QMap<QString, QString> names) { m_names = names; }

    // --- Presets ---
    const QList<QSharedPointer<Preset>> &presets() const { return m_presets; }
    // Root presets only in a category group; all presets otherwise.
    QList<QSharedPointer<Preset>> visiblePresets() const;
    QSharedPointer<Preset> preset(int index) const;
    QSharedPointer<Preset> preset(QString name, QString lang) const;
    QSharedPointer<Preset> presetByGuid(int label) const;
    // The listed object's own index when it is listed, else the first value-equal preset's.
    int indexOf(QSharedPointer<Preset> preset) const;
    QSharedPointer<Preset> rootCategoryPreset(QSharedPointer<Preset> preset) const;
    QSharedPointer<Preset> subCategoryPreset(QSharedPointer<Preset> preset, int n) const;
    bool isRootCategoryPreset(QSharedPointer<Preset> preset) const;
    QList<int> presetSubcategories(QSharedPointer<Preset> preset) const;
    // -1 appends; other positions are clamped into the list.
    void insertPreset(QSharedPointer<Preset> preset, int index);
    void appendPreset(QSharedPointer<Preset> preset);
    void appendPresets(const QList<QSharedPointer<Preset>> &presets);
    void setPresets(const QList<QSharedPointer<Preset>> &presets);
    // An index outside the list removes and signals nothing.
    void removePresetAt(int index);
    void removePreset(QSharedPointer<Preset> preset);
    void takePreset(QSharedPointer<Preset> preset);

    // --- Flags and identity ---
    bool isReadOnly() const { return m_readOnly; }
    // In the Vorelle edition the type decides (BuiltIn and AddOn are read-only).
    void setReadOnly(bool readOnly);
    bool isSavedAsReadOnly() const { return m_savedAsReadOnly; }
    void setSavedAsReadOnly(bool on) { m_savedAsReadOnly = on; }
    bool isErasable() const { return m_erasable; }
    void setErasable(bool on) { m_erasable = on; }
    bool isAppendable() const { return m_appendable; }
    void setAppendable(bool on) { m_appendable = on; }
    bool isCategoryGroup() const { return m_categoryGroup; }
    void setCategoryGroup(bool on);
    bool isDevelopGroup() const { return m_developGroup; }
    void setDevelopGroup(bool on) { m_developGroup = on; }
    bool isAddon() const { return m_type == AddOn; }
    PresetGroupType type() const { return m_type; }
    void setType(PresetGroupType type) { m_type = type; }
    bool isBuiltIn() const { return m_builtIn; }
    const QString &uuid() const { return m_uuid; }
    void setUuid(QString uuid) { m_uuid = uuid; }
    int defaultUid() const { return m_defaultUid; }
    int getSceneUID() const { return m_sceneUid; }
    void setSceneUID(int uid) { m_sceneUid = uid; }
    QString fileName() const { return m_fileName; }
    void setFileName(QString fileName) { m_fileName = fileName; }
    // The file the group was read from was only partly read (an error, a dropped preset or group):
    // saving over it would lose what was not read.
    bool sourceIncomplete() const { return m_sourceIncomplete; }
    void setSourceIncomplete(bool on) { m_sourceIncomplete = on; }

    // --- XML and utilities ---
    void toXml(QXmlStreamWriter &writer, bool clearReadOnly) const;
    void writeNames(QXmlStreamWriter &writer) const;
    // Reads the "group" element the reader stands on. Presets the preset reader rejects (too new,
    // or read into an error) are dropped and the group is marked incomplete.
    static PresetGroup *fromXml(QXmlStreamReader &reader, bool lazyParams, bool builtIn, bool loadIcons);
    QMap<QString, QString> readNames(QXmlStreamReader &reader);
    // Loads the parameters of every preset not loaded yet (one read of each source file).
    void ensureParamsAreInitialized() const;
    PresetGroup *clone();
    bool matchesUUIDs(const PresetGroup &other) const;
    void resetMap(int uid) { m_labelsToUid[uid] = uid; }
    void printMap() const;

    QMap<int, int> m_labelsToUid;

signals:
    void presetsAdded(QList<QSharedPointer<Preset>> presets);
    void presetAdded(QSharedPointer<Preset> preset);
    void presetAboutToBeRemoved(QSharedPointer<Preset> preset);
    void presetRemoved(QSharedPointer<Preset> preset);
    void presetChanged(QSharedPointer<Preset> preset);

private:
    const QList<QSharedPointer<Preset>> &indexedList(QList<QSharedPointer<Preset>> &visible) const;
    void startForwarding(const QSharedPointer<Preset> &preset);
    void stopForwardingIfGone(Preset *preset);
    QSharedPointer<Preset> presetWithUid(int uid) const;

    bool m_builtIn = false;
    QMap<QString, QString> m_names;
    QList<QSharedPointer<Preset>> m_presets;
    bool m_readOnly = false;
    bool m_savedAsReadOnly = false;
    QString m_uuid;
    bool m_erasable = true;
    bool m_appendable = true;
    bool m_categoryGroup = false;
    bool m_developGroup = false;
    PresetGroupType m_type = UserDefined;
    int m_defaultUid = -1;
    int m_sceneUid = -1;
    QString m_fileName;
    bool m_sourceIncomplete = false;
    // One forwarding connection per listed preset; it holds no reference to the preset.
    QHash<Preset *, QMetaObject::Connection> m_forwarding;
};

VORELLE_EXPORT bool operator==(const PresetGroup &a, const PresetGroup &b);
