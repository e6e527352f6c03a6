#pragma once

// One preset file in memory: its groups, its ungrouped presets and the path it was read from;
// the deleter of a group's file and the rule that turns a name into a file name.

#include "vorelle_export.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

class Preset;
class PresetGroup;

class VORELLE_EXPORT PresetFile
{
public:
    PresetFile() = default;

    // What a preset file that is read may hold: at most kMaxFileBytes bytes and kMaxPresets preset
    // elements. A larger file reads as one that cannot be opened, with a warning. Together they
    // bound the memory a listing takes (see the preset benchmark).
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
    static constexpr int kMaxPresets = 10000;

    // Reads the file whole; only a regular file within the limits above is read. Groups of an AI model that
    // is not loaded are left out unless `keepAbsentModelGroups`; anything left out or unread (a reader error,
    // a dropped preset) makes the file incomplete.
    static PresetFile fromFile(QString path, bool lazyParams, bool builtIn, bool loadIcons,
                               bool keepAbsentModelGroups);
    // Writes the file atomically. Refused (false, with a warning) when a preset's parameters could
    // not be read from its file, or when `path` is the source of content that was only partly read.
    bool save(QString path, bool clearReadOnly) const;
    static QString profilesElementName();

    QList<PresetGroup *> groups() const { return m_groups; }
    void setGroups(const QList<PresetGroup *> &groups) { m_groups = groups; }
    QList<QSharedPointer<Preset>> ungroupedPresets() const { return m_ungrouped; }
    void setUngroupedPresets(const QList<QSharedPointer<Preset>> &presets) { m_ungrouped = presets; }
    void appendUngroupedPreset(QSharedPointer<Preset> preset) { m_ungrouped.append(preset); }
    void removeUngroupedPreset(QString name);
    void removePreset(const QString &name);
    QSharedPointer<Preset> preset(QString name) const;
    // A new group (the caller owns it) holding the ungrouped presets under the "user" name `name`.
    PresetGroup *ungroupedAsGroup(QString name) const;
    QString loadedPath() const { return m_loadedPath; }
    void setLoadedPath(QString path) { m_loadedPath = path; }
    // False when reading left something out.
    bool isComplete() const { return m_complete; }

private:
    QList<PresetGroup *> m_groups;
    QList<QSharedPointer<Preset>> m_ungrouped;
    QString m_loadedPath;
    bool m_complete = true;
};

class VORELLE_EXPORT PresetGroupDeleter
{
public:
    explicit PresetGroupDeleter(PresetGroup *group);

    // Removes the group's own file from `folder` (empty: the presets folder). Only a file in the
    // presets folder that holds this group alone is removed.
    bool deleteGroup(QString folder);

private:
    PresetGroup *m_group;
};

class VORELLE_EXPORT PresetFileNameSanitizer
{
public:
    // One path component made from a name: white space simplified, the characters
    // '!*,?|¡¿<>\/:;^ and control characters removed, one leading "." removed, cut to fit 255
    // bytes with the extension; "preset" ("vorelle") when nothing is left.
    static QString sanitizeFileName(QString name);
};
