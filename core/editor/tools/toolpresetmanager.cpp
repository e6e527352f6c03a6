/*
 * Finds, reads, writes and watches the preset files of one tool panel. Built-in presets are
 * resource files under ":presets/" plus the tool's folder, and user presets are plain files in the
 * user folder; both are named by their complete base name, built-in ones after the first "_".
 * getPreset parses a file into a ToolPreset seeded from the panel through m_fill, readPreset
 * pushes that into the panel, and writePreset serialises the panel's state. A QFileSystemWatcher
 * on the user folder and on each of its files feeds scanUserFolder and onFileChanged, which keep
 * m_knownFiles in step and emit presetAdded, presetRemoved and presetUpdated. Failures go through
 * fail(), whose message lastError() returns.
 */
#include "editor/tools/toolpresetmanager.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMetaObject>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "environment/environment.h"
#include "environment/fileutils.h"
#include "presets/presetfile.h"

namespace {

// One case-insensitive name order for listings and lookups alike, so the name lists and
// findBuiltIn visit entries in the same order.
const QDir::SortFlags kNameOrder = QDir::Name | QDir::IgnoreCase;

// A built-in file's preset name: the part of the complete base name after its first "_".
QString builtInName(const QFileInfo &file)
{
    const QString base = file.completeBaseName();
    const int underscore = base.indexOf(QLatin1Char('_'));
    // For example "03_Soft_Light.ext" has complete base name "03_Soft_Light" and yields
    // "Soft_Light"; a base name without "_" is returned whole.
    return underscore < 0 ? base : base.mid(underscore + 1);
}

// A user preset's name is its complete base name with nothing cut, so "Warm.v2.ext" is announced
// as "Warm.v2".
QString userName(const QString &path)
{
    return QFileInfo(path).completeBaseName();
}

} // namespace

ToolPresetManager::ToolPresetManager(ToolWidgetType type, QString presetDirectory, QString fileExtension,
                                     BVXParamsFill &fill, QObject *parent)
    : QObject(parent), m_type(type), m_presetDirectory(presetDirectory), m_fileExtension(fileExtension),
      m_fill(fill), m_watcher(new QFileSystemWatcher(this))
{
    // The signal connections and a first, silent scan of the user folder happen here, so files
    // already present are known without being announced.
    initWatcher();
}

ToolPresetManager::~ToolPresetManager() = default;

// --- Lists ---

QString ToolPresetManager::builtInRoot() const
{
    // With a folder of "brush" this gives ":presets/brush".
    return QStringLiteral(":presets/") + m_presetDirectory;
}

QStringList ToolPresetManager::getBuiltInPresetFileNames() const
{
    const QDir root(builtInRoot());
    QStringList names;
    // Each subfolder's names come first, subfolders in name order, and the root's own files last;
    // only files directly inside each of these are listed.
    for (const QString &sub : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, kNameOrder))
        names += getPresetFileNames(root.path() + QLatin1Char('/') + sub);
    names += getPresetFileNames(root.path());
    return names;
}

QStringList ToolPresetManager::getPresetFileNames(QString folder) const
{
    QStringList names;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files, kNameOrder))
        names << builtInName(file);
    return names;
}

QStringList ToolPresetManager::getUserDefinedPresetFileNames() const
{
    QStringList names;
    for (const QFileInfo &file :
         QDir(userDefinedPresetDirectoryPath()).entryInfoList(QDir::Files, kNameOrder))
        names << file.completeBaseName();
    return names;
}

// --- Paths ---

QString ToolPresetManager::findBuiltIn(const QString &folder, const QString &name) const
{
    const QDir dir(folder);
    // Subfolders are searched depth first, before the folder's own files, and the first match
    // wins, so a name present in two groups resolves to the file in the group reached first.
    for (const QString &sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, kNameOrder)) {
        const QString found = findBuiltIn(dir.path() + QLatin1Char('/') + sub, name);
        if (!found.isEmpty())
            return found;
    }
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files, kNameOrder)) {
        // The suffix must equal the tool's extension exactly, compared case-sensitively, so other
        // resource files never match.
        if (file.suffix() == m_fileExtension && builtInName(file) == name)
            return file.filePath();
    }
    return QString();
}

QString ToolPresetManager::getPresetPath(QString name, ToolPresetType type) const
{
    // An empty name is never searched for, since a file such as "01_.ext" would give an empty name
    // and match it.
    if (type == ToolPresetType::BuiltIn)
        return name.isEmpty() ? QString() : findBuiltIn(builtInRoot(), name);
    return userDefinedPresetPath(name);
}

QString ToolPresetManager::getPresetPath(QString name) const
{
    const QString builtIn = getPresetPath(name, ToolPresetType::BuiltIn);
    // Built-in files win: a user file with a built-in's name is only reached through the overload
    // given ToolPresetType::UserDefined.
    return builtIn.isEmpty() ? getPresetPath(name, ToolPresetType::UserDefined) : builtIn;
}

QString ToolPresetManager::userDefinedPresetDirectoryPath() const
{
    return Environment::presetsLocation() + m_presetDirectory;
}

QString ToolPresetManager::userDefinedPresetPath(QString name) const
{
    // A hidden file would never be listed; a name with a separator would leave the folder.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return QString();
    return FileUtils::childPath(userDefinedPresetDirectoryPath(), name + QLatin1Char('.') + m_fileExtension);
}

QString ToolPresetManager::presetFileName(const QString &name) const
{
    QString file = PresetFileNameSanitizer::sanitizeFileName(name);
    while (file.startsWith(QLatin1Char('.')))
        file.remove(0, 1);
    // The limit keeps name, dot and extension within 255 bytes of UTF-8; with a four-byte
    // extension the name may take 250 bytes.
    const int limit = 255 - 1 - m_fileExtension.toUtf8().size();
    // When the last unit is a low surrogate both halves of the pair are chopped, so a character
    // outside the Basic Multilingual Plane is never cut in two.
    while (!file.isEmpty() && file.toUtf8().size() > limit)
        file.chop(file.size() >= 2 && file.at(file.size() - 1).isLowSurrogate() ? 2 : 1);
    // A name stripped to nothing falls back to what the sanitiser makes of an empty name.
    return file.isEmpty() ? PresetFileNameSanitizer::sanitizeFileName(QString()) : file;
}

// --- Presets ---

bool ToolPresetManager::fail(const QString &message) const
{
    // m_lastError is mutable so that const readers and writers can record why they failed.
    m_lastError = message;
    qWarning().noquote() << message;
    return false;
}

QSharedPointer<ToolPreset> ToolPresetManager::getPreset(QString fileName) const
{
    // A user's file is read only when it is a regular file of sane size: a FIFO or a device put
    // in its place is refused instead of read for ever. Built-in presets are resources.
    QFile file(fileName);
    QString error;
    // Resource paths start with ':' and are opened directly; user paths go through openRegularFile
    // with the PresetFile size cap, which fills `error` when it refuses.
    const bool opened =
        fileName.startsWith(QLatin1Char(':'))
            ? file.open(QIODevice::ReadOnly | QIODevice::Text)
            : FileUtils::openRegularFile(file, fileName, PresetFile::kMaxFileBytes, true, &error);
    // The empty-name test follows the open attempt so both cases share one message, preferring
    // openRegularFile's reason over QFile's.
    if (fileName.isEmpty() || !opened) {
        fail(tr("The preset file \"%1\" cannot be opened: %2")
                 .arg(fileName, error.isEmpty() ? file.errorString() : error));
        return QSharedPointer<ToolPreset>();
    }
    // When ToolPreset::create gives null, that null is returned without calling fail().
    QSharedPointer<ToolPreset> preset = ToolPreset::create(m_type);
    if (!preset)
        return preset;
    // Parameters the file does not hold keep the panel's values.
    m_fill.fillParams(preset->paramsStack());
    QXmlStreamReader reader(&file);
    const bool rootMatches = preset->read(reader);
    // After a matching root the rest of the document is read, so damage after the preset element
    // still shows up in hasError().
    while (rootMatches && !reader.atEnd())
        reader.readNext();
    // The damage check comes first, so a broken file is reported as damaged even when its root
    // also failed to match.
    if (reader.hasError()) {
        fail(tr("The preset file \"%1\" is damaged (line %2): %3")
                 .arg(fileName, QString::number(reader.lineNumber()), reader.errorString()));
        return QSharedPointer<ToolPreset>();
    }
    if (!rootMatches) {
        fail(tr("The file \"%1\" is not a preset of this tool.").arg(fileName));
        return QSharedPointer<ToolPreset>();
    }
    // A file holding no names gets one from its file name, built-in files after their first "_",
    // with the same "user" argument writePreset passes.
    if (preset->getNames().isEmpty()) {
        const QFileInfo info(fileName);
        const bool builtIn = fileName.startsWith(QLatin1Char(':'));
        preset->setName(builtIn ? builtInName(info) : info.completeBaseName(), QStringLiteral("user"));
    }
    return preset;
}

QString ToolPresetManager::getPresetName(QString name) const
{
    // Each call parses the whole file; a preset that cannot be read gives an empty name and also
    // sets lastError and logs a warning.
    const QSharedPointer<ToolPreset> preset = getPreset(getPresetPath(name));
    return preset ? preset->name(QString()) : QString();
}

bool ToolPresetManager::paramsEqual(QString name, QBVXParams *params) const
{
    const QSharedPointer<ToolPreset> preset = getPreset(getPresetPath(name));
    return preset && preset->paramsEqual(params);
}

// --- Actions ---

bool ToolPresetManager::activatePreset(QString name, ToolPresetType type)
{
    return readPreset(getPresetPath(name, type));
}

bool ToolPresetManager::readPreset(QString fileName) const
{
    const QSharedPointer<ToolPreset> preset = getPreset(fileName);
    if (!preset)
        return false;
    // The panel shows the entries the file chose; only a load into the panel changes the settings.
    Preset::applyToolIndices(preset->toolIndices());
    m_fill.readParams(preset->paramsStack());
    // m_fill is only a BVXParamsFill, so the panel is reached as a QObject by dynamic_cast; a
    // panel without a changed(bool) method is not told, and Qt::DirectConnection runs the call
    // before this returns.
    QObject *panel = dynamic_cast<QObject *>(&m_fill);
    if (panel && panel->metaObject()->indexOfMethod("changed(bool)") >= 0)
        QMetaObject::invokeMethod(panel, "changed", Qt::DirectConnection, Q_ARG(bool, false));
    return true;
}

bool ToolPresetManager::savePreset(QString name)
{
    // The name goes through presetFileName first, so leading dots are stripped and the length
    // capped before userDefinedPresetPath checks it.
    const QString path = userDefinedPresetPath(presetFileName(name));
    if (path.isEmpty())
        return fail(tr("\"%1\" cannot be used as a preset name.").arg(name));
    if (!FileUtils::mkdirForFile(path))
        return fail(tr("The folder \"%1\" cannot be made.").arg(userDefinedPresetDirectoryPath()));
    // Once the folder exists, the resolved parent of the path is checked again to lie inside the
    // user folder before anything is written.
    if (!FileUtils::directoryContains(userDefinedPresetDirectoryPath(), QFileInfo(path).absolutePath()))
        return fail(tr("\"%1\" cannot be used as a preset name.").arg(name));
    // A folder made just now is watched before the file lands in it, so the file is announced.
    watchUserFolder(true);
    return writePreset(path);
}

bool ToolPresetManager::writePreset(QString fileName) const
{
    const QSharedPointer<ToolPreset> preset = ToolPreset::create(m_type);
    if (!preset)
        return false;
    m_fill.fillParams(preset->paramsStack());
    // The preset's name is the target's base name, so an exported file is named after the path
    // chosen for it.
    preset->setName(QFileInfo(fileName).completeBaseName(), QStringLiteral("user"));
    QByteArray bytes;
    {
        QXmlStreamWriter writer(&bytes);
        preset->write(writer);
    }
    // The new file is written beside the old one and renamed over its name: the old file stays
    // whole until the new one is complete on the disk, and a link at that name is replaced
    // instead of the file it points to being written.
    ReplacingFile file(fileName);
    if (fileName.isEmpty() || !file.isOpen())
        return fail(tr("The preset file \"%1\" cannot be written: %2").arg(fileName, file.errorString()));
    if (!file.write(bytes) || !file.commit())
        return fail(tr("The preset file \"%1\" cannot be written: %2").arg(fileName, file.errorString()));
    return true;
}

bool ToolPresetManager::deletePreset(QString name)
{
    const QString path = userDefinedPresetPath(name);
    if (path.isEmpty())
        return fail(tr("\"%1\" cannot be used as a preset name.").arg(name));
    const QFileInfo info(path);
    // A dangling link does not exist but is still a link, so it is removed; a path that is neither
    // is already gone and counts as success.
    if (!info.exists() && !info.isSymLink())
        return true;
    // A folder under the preset's name is refused instead of removed.
    if (!FileUtils::directoryContains(userDefinedPresetDirectoryPath(), info.absolutePath()) || info.isDir())
        return fail(tr("The preset \"%1\" cannot be deleted.").arg(name));
    QFile file(path);
    if (!file.remove())
        return fail(tr("The preset \"%1\" cannot be deleted: %2").arg(name, file.errorString()));
    return true;
}

bool ToolPresetManager::exportPreset(QString fileName)
{
    // Any path is accepted here, while savePreset keeps to the user folder.
    return writePreset(fileName);
}

bool ToolPresetManager::importPreset(QString fileName)
{
    // An import only loads the file into the panel; keeping it as a user preset is left to the
    // caller.
    return readPreset(fileName);
}

// --- Watching ---

void ToolPresetManager::initWatcher()
{
    // Qt::UniqueConnection lets initWatcher run again without connecting the slots twice.
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &ToolPresetManager::onFileChanged,
            Qt::UniqueConnection);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &ToolPresetManager::onDirectoryChanged,
            Qt::UniqueConnection);
    watchUserFolder(false);
}

void ToolPresetManager::watchUserFolder(bool announce)
{
    const QString folder = userDefinedPresetDirectoryPath();
    // Before the folder exists nothing is watched; savePreset calls this again once it has made
    // the folder.
    if (!QFileInfo(folder).isDir())
        return;
    if (!m_watcher->directories().contains(folder))
        m_watcher->addPath(folder);
    scanUserFolder(announce);
}

void ToolPresetManager::scanUserFolder(bool announce)
{
    // Only QDir::Files is asked for, so hidden files and subfolders are neither known nor watched.
    const QFileInfoList entries =
        QDir(userDefinedPresetDirectoryPath()).entryInfoList(QDir::Files, kNameOrder);
    QSet<QString> present;
    for (const QFileInfo &file : entries)
        present.insert(file.absoluteFilePath());

    QStringList gone;
    for (const QString &path : qAsConst(m_knownFiles)) {
        if (!present.contains(path))
            gone << path;
    }
    // Removals are announced in case-insensitive name order and additions in the order of
    // `entries`. For example, with {a, b} known and the folder now holding {b, c}, "a" is dropped
    // and announced, then "c" is watched and announced.
    gone.sort(Qt::CaseInsensitive);
    for (const QString &path : qAsConst(gone)) {
        m_knownFiles.remove(path);
        m_watcher->removePath(path);
        if (announce)
            emit presetRemoved(userName(path));
    }

    QStringList added;
    for (const QFileInfo &file : entries) {
        const QString path = file.absoluteFilePath();
        if (!m_knownFiles.contains(path)) {
            m_knownFiles.insert(path);
            added << path;
        }
    }
    // Each new file is watched on its own so that edits to its contents, which the folder watch
    // does not report, reach onFileChanged.
    if (!added.isEmpty())
        m_watcher->addPaths(added);
    if (announce) {
        for (const QString &path : qAsConst(added))
            emit presetAdded(userName(path));
    }
}

void ToolPresetManager::onFileChanged(QString path)
{
    // Only files taken in by a scan raise signals.
    if (!m_knownFiles.contains(path))
        return;
    if (QFileInfo(path).isFile()) {
        // A file replaced by a rename is a new file to the watcher, which dropped the old one.
        if (!m_watcher->files().contains(path))
            m_watcher->addPath(path);
        emit presetUpdated(userName(path));
    } else {
        // Forgetting the file here keeps a later folder rescan from announcing its removal a
        // second time.
        m_knownFiles.remove(path);
        emit presetRemoved(userName(path));
    }
}

void ToolPresetManager::onDirectoryChanged(QString path)
{
    // Only the one user folder is watched as a directory, so any change to it rescans it whole.
    Q_UNUSED(path)
    scanUserFolder(true);
}
