#pragma once

// The presets of one tool panel: the built-in ones compiled into the resources under
// ":presets/<folder>" (files NN_name.<extension>, in the root or one subfolder down) and the user's
// files in Environment::presetsLocation() + <folder>. Loads a preset into the panel, saves the
// panel's state, deletes, exports and imports files, and announces files added, changed or removed
// in the user's folder. A preset name is the file's complete base name (after the first "_" for
// built-in files).

#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include "editor/tools/toolpreset.h"
#include "vorelle_export.h"

class QFileSystemWatcher;

class VORELLE_EXPORT ToolPresetManager : public QObject
{
    Q_OBJECT
public:
    ToolPresetManager(ToolWidgetType type, QString presetDirectory, QString fileExtension,
                      BVXParamsFill &fill, QObject *parent = nullptr);
    ~ToolPresetManager() override;

    ToolWidgetType getToolWidgetType() const { return m_type; }
    QString getPresetDirectory() const { return m_presetDirectory; }
    QString getPresetFileExtension() const { return m_fileExtension; }

    // --- Lists ---
    // The files of each subfolder of the built-in root, then those of the root, in name order.
    QStringList getBuiltInPresetFileNames() const;
    // The names of the files directly in `folder`, in name order, each after its first "_".
    QStringList getPresetFileNames(QString folder) const;
    // The names of the files directly in the user folder, in name order (hidden files left out).
    QStringList getUserDefinedPresetFileNames() const;

    // --- Paths ---
    // BuiltIn: the first built-in file of the tool's extension whose name is exactly `name`, at
    // any depth (subfolders before files); empty when there is none. UserDefined: the user path.
    QString getPresetPath(QString name, ToolPresetType type) const;
    // The built-in path when there is one, else the user path.
    QString getPresetPath(QString name) const;
    QString userDefinedPresetDirectoryPath() const;
    // The user folder + "/" + name + "." + extension; empty when the name is empty, starts with a
    // "." or is not one path component.
    QString userDefinedPresetPath(QString name) const;

    // --- Presets ---
    // The preset of a file, starting from the panel's current state; null when the file cannot
    // be read, is not well-formed XML or is not a preset of this tool.
    QSharedPointer<ToolPreset> getPreset(QString fileName) const;
    // The display name of the preset `name`; empty when there is none.
    QString getPresetName(QString name) const;
    bool paramsEqual(QString name, QBVXParams *params) const;

    // --- Actions; false on failure, lastError() tells why ---
    bool activatePreset(QString name, ToolPresetType type);
    // Loads the file into the panel: its panel indices into the settings, its parameters into the
    // panel, then the panel's changed(false) when it has one. A failed load changes nothing.
    bool readPreset(QString fileName) const;
    // Saves the panel's state as the user preset `name` (made a file name first).
    bool savePreset(QString name);
    // Writes the panel's state to `fileName` with the file's name as its "user" name; a failed
    // write leaves an existing file as it was.
    bool writePreset(QString fileName) const;
    // Removes the user preset `name`; a missing file is no error.
    bool deletePreset(QString name);
    bool exportPreset(QString fileName);
    bool importPreset(QString fileName);
    QString lastError() const { return m_lastError; }

    // The file name `name` is saved under: sanitised, without leading dots, fitting one path
    // component with the extension.
    QString presetFileName(const QString &name) const;
    // The resource folder of the built-in presets; each subfolder is one group.
    QString builtInRoot() const;

    // --- Watching the user folder ---
    void initWatcher();
    void onFileChanged(QString path);
    void onDirectoryChanged(QString path);

signals:
    void presetAdded(QString presetFileName);
    void presetRemoved(QString presetFileName);
    void presetUpdated(QString presetFileName);

private:
    QString findBuiltIn(const QString &folder, const QString &name) const;
    // Watches the user folder once it exists, then takes in its files.
    void watchUserFolder(bool announce);
    // Compares the user folder's files with those known: new ones are watched, and announced in
    // name order when `announce`; gone ones are dropped and announced.
    void scanUserFolder(bool announce);
    bool fail(const QString &message) const;

    ToolWidgetType m_type;
    QString m_presetDirectory;
    QString m_fileExtension;
    BVXParamsFill &m_fill;
    QFileSystemWatcher *m_watcher;
    // Paths of the user files taken in, so that each file is announced once.
    QSet<QString> m_knownFiles;
    mutable QString m_lastError;
};
