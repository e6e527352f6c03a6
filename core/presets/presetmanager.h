#pragma once

// The registry of preset groups the editor works with: owns them, keeps them in display order,
// forwards their preset signals, and carries the rules that tie presets to the AI scene models
// (workflow and develop groups, default develop presets, merged and derived presets, side-car data).

#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>

#include <functional>

#include "presets/preset.h"
#include "presets/presetgroup.h"
#include "vorelle_export.h"

class QBVXParams;

class VORELLE_EXPORT PresetManager : public QObject
{
    Q_OBJECT

public:
    typedef std::function<QList<PresetGroup *>(QList<PresetGroup *>)> GroupTransformation;

    explicit PresetManager(QObject *parent = nullptr);
    ~PresetManager() override;

    const QList<PresetGroup *> &groups() const { return m_groups; }
    PresetGroup *group(QString name) const;
    PresetGroup *findGroup(QString name) const;
    PresetGroup *findGroup(QString name, int sceneUid) const;
    PresetGroup *groupByUuid(const QString &uuid) const;
    SharedPreset preset(QString name) const;
    SharedPreset presetInGroup(QString groupName, QString presetName) const;
    SharedPreset presetInGroup(QString groupName, QString presetName, int sceneUid) const;
    QList<PresetGroup *> developGroups(const QString &uuid) const;
    QList<PresetGroup *> developGroups(const QString &uuid, int sceneUid) const;
    SharedPreset defaultDevelopPreset(const QString &uuid, int sceneUid) const;
    // Stores nothing for a null preset or one without a group.
    void setDefaultDevelopPreset(const QString &uuid, int sceneUid, SharedPreset preset) const;
    void resetDefaultDevelopPreset(const QString &uuid, int sceneUid);
    // A new preset with the values of `develop`, linked to both; null when either is null.
    SharedPreset mergePresets(SharedPreset workflow, SharedPreset develop);
    // The manager's merge rule, for callers without a manager.
    static SharedPreset merge(SharedPreset workflow, SharedPreset develop);
    // A copy of `base` with the parameters `params`, linked to it, in no group; null when either is null.
    SharedPreset createDerivedPreset(SharedPreset base, const QBVXParams *params);
    SharedPreset theVeryFirstPreset() const;
    SharedPreset defaultPresetForProduct(const char *productId) const;
    // One read of each preset file at most, whatever the number of presets.
    SharedPreset findMatchingToParams(QBVXParams *params) const;
    void setCategoryPresetGroup(PresetGroup *group);
    PresetGroup *categoryPresetGroup() const { return m_categoryPresetGroup; }
    SharedPreset categoryPreset(int uid);
    SharedPreset presetForCategory(int uid);
    void setPresetGroups(QList<PresetGroup *> groups);
    void setDevelopPresetGroups(QList<PresetGroup *> groups);
    void setPresetGroupTransformation(GroupTransformation transformation);
    void connectGroup(PresetGroup *group) const;
    QString editableDevelopPresetGroupName(QString name, QString) const;
    QString modelUuid() const { return m_modelUuid; }
    void setModelUuid(QString uuid) { m_modelUuid = uuid; }
    void getDataToSavePreset(QString &workflowGroupUuid, int &categoryUid, QString &groupName,
                             QString &presetName, SharedPreset preset);
    // Never null: a null `params` stands for a default stack.
    SharedPreset recreatePresetFromSavedData(const QString &workflowGroupUuid, int categoryUid,
                                             const QString &groupName, const QString &presetName,
                                             const QBVXParams *params, bool userModified);
    bool hasUserCategoryGroup();
    // One more than the largest uid in use, or the smallest unused positive uid when that would
    // overflow.
    int generatePresetUid() const;

signals:
    void activePresetChanged(Preset *preset);
    void presetGroupsChanged(QList<PresetGroup *> presetGroups);
    void presetsAdded(PresetGroup *group, QList<QSharedPointer<Preset>> presets);
    void presetAdded(QSharedPointer<Preset> preset);
    void presetChanged(QSharedPointer<Preset> preset);
    void presetAboutToBeRemoved(QSharedPointer<Preset> preset);
    void presetRemoved(QSharedPointer<Preset> preset);
    void presetGroupAdded(PresetGroup *group, int position);
    void presetGroupsAdded(QList<PresetGroup *> groups, int position);
    void presetGroupAboutToBeRemoved(PresetGroup *presetGroup);
    void presetGroupsAboutToBeRemoved(int position, int count);
    void setSideCarGroupName(QString groupName);
    void categoryPresetGroupChanged(PresetGroup *currentGroup);
    void loadDevelopPresets(QString workflowGroupUuid);

public slots:
    void sortedAddGroup(PresetGroup *group);
    void insertGroup(PresetGroup *group, int position);
    void insertGroups(const QList<PresetGroup *> &groups, int position);
    void removeGroup(PresetGroup *group);

private:
    void setFlags(PresetGroup *group) const;
    // Groups of `groups` the manager does not hold yet, each once.
    QList<PresetGroup *> newcomers(const QList<PresetGroup *> &groups) const;
    int sortedPosition(PresetGroup *group) const;
    // Ends what connectGroup made (not the category group's destruction watch).
    void disconnectGroup(PresetGroup *group);

    QList<PresetGroup *> m_groups;
    PresetGroup *m_categoryPresetGroup = nullptr;
    QString m_modelUuid;
    GroupTransformation m_groupTransformation;
    // Groups whose destruction already clears the category preset group.
    QSet<PresetGroup *> m_watched;
};
