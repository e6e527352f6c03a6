/*
 * Keeps a process-wide table, keyed by preset address and guarded by one recursive mutex, of where
 * each lazily read preset sits in its file. Reading code calls recordPosition for each preset as
 * it meets its element, then attach once the file path is known; until then an entry has no file
 * and load ignores it. load takes the entries it handles out of the table, so each recorded preset
 * is filled at most once, and a failure is remembered in g_failed. A preset's entries are dropped
 * when it is destroyed.
 */
#include "presets/presetsource.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <atomic>

#include "environment/fileutils.h"
#include "presets/preset.h"
#include "presets/presetfile.h"

namespace {

// One object is shared by every preset of one attach call, so load picks out a file's presets by
// comparing this pointer.
struct SourceFile
{
    QString path;
};

struct Entry
{
    qint64 offset = -1;
    int uid = 0;
    QString names; // the names as written, to compare what the position holds later
    QSharedPointer<SourceFile> file;
    // The same address as the key, kept so that a copy of the entry taken out of the table still
    // reaches its preset.
    Preset *preset = nullptr;
};

// Recursive because loadEveryPresetOf holds it while calling load, which locks it again.
QRecursiveMutex g_mutex;
QHash<const Preset *, Entry> g_entries;
// Presets whose file could not give their parameters; they stay here after their entry is erased,
// until the preset is destroyed.
QSet<const Preset *> g_failed;
// Atomic so that fileReads can read it without the mutex.
std::atomic<int> g_reads{0};

// Serializes the names in the XML form writeNames gives, so two presets compare equal only when
// they write the same names.
QString namesText(const Preset &p)
{
    QString text;
    QXmlStreamWriter w(&text);
    p.writeNames(w);
    return text;
}

void forget(const Preset *preset)
{
    QMutexLocker lock(&g_mutex);
    g_entries.remove(preset);
    g_failed.remove(preset);
}

} // namespace

void PresetSource::recordPosition(const QSharedPointer<Preset> &preset, qint64 offset)
{
    if (!preset)
        return;
    QMutexLocker lock(&g_mutex);
    // A preset already in either set has its destruction hook; connecting again would add a second
    // one.
    const bool known = g_entries.contains(preset.data()) || g_failed.contains(preset.data());
    Entry &e = g_entries[preset.data()];
    e.offset = offset;
    e.uid = preset->m_uid;
    e.names = namesText(*preset);
    // A new position belongs to a document not yet tied to a file, so the old file is dropped
    // until attach sets the new one.
    e.file.reset();
    e.preset = preset.data();
    if (!known)
        QObject::connect(preset.data(), &QObject::destroyed, [p = preset.data()] { forget(p); });
}

void PresetSource::attach(const QList<QSharedPointer<Preset>> &presets, const QString &path)
{
    auto file = QSharedPointer<SourceFile>::create();
    file->path = path;
    QMutexLocker lock(&g_mutex);
    for (const QSharedPointer<Preset> &p : presets) {
        auto it = g_entries.find(p.data());
        // Presets that already have a file keep it, so a later attach does not move them to
        // another source.
        if (it != g_entries.end() && !it->file)
            it->file = file;
    }
}

void PresetSource::load(const Preset *preset)
{
    QMutexLocker lock(&g_mutex);
    auto it = g_entries.constFind(preset);
    if (it == g_entries.constEnd() || !it->file)
        return;
    const QSharedPointer<SourceFile> file = it->file;

    // Every unloaded preset of this file, by the position of its element.
    QHash<qint64, Entry> wanted;
    for (auto e = g_entries.begin(); e != g_entries.end();) {
        // The requested preset is taken even when already initialized, so asking for it always
        // rereads; erasing here means no later load handles these entries again, whether found or
        // not.
        if (e->file == file && (e.key() == preset || !e->preset->areParamsInitialized())) {
            wanted.insert(e->offset, *e);
            e = g_entries.erase(e);
        } else {
            ++e;
        }
    }

    QSet<qint64> found;
    QFile f;
    // When the file cannot be opened within the size limit nothing is found, and every wanted
    // preset falls through to the failure step below.
    if (FileUtils::openRegularFile(f, file->path, PresetFile::kMaxFileBytes, true)) {
        ++g_reads;
        QXmlStreamReader reader(&f);
        // Stops as soon as every wanted position has matched, so the rest of the file is not
        // parsed.
        while (!reader.atEnd() && found.size() < wanted.size()) {
            if (reader.readNext() != QXmlStreamReader::StartElement ||
                reader.name() != QLatin1String("profile"))
                continue;
            const qint64 offset = reader.characterOffset();
            auto w = wanted.constFind(offset);
            if (w == wanted.constEnd()) {
                reader.skipCurrentElement();
                continue;
            }
            const QSharedPointer<Preset> read = Preset::fromXml(reader, false, false, 0.0f);
            // A different uid or names at the recorded position means the file changed since
            // recording; the entry then counts as not found.
            if (reader.hasError() || read->m_uid != w->uid || namesText(*read) != w->names)
                continue;
            Preset *target = w->preset;
            // The requested preset is reinitialized before the copy even when it already had
            // parameters.
            if (!target->areParamsInitialized() || target == preset)
                target->initializeParams();
            target->copyParams(read);
            found.insert(offset);
        }
    }
    for (auto w = wanted.constBegin(); w != wanted.constEnd(); ++w) {
        if (!found.contains(w.key())) {
            // The default stack stays; saving such a preset would write defaults over its values.
            g_failed.insert(w->preset);
            if (!w->preset->areParamsInitialized())
                w->preset->initializeParams();
        }
    }
}

void PresetSource::loadEveryPresetOf(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // A path that does not resolve, such as a missing file, matches no source, so nothing is
    // loaded.
    if (canonical.isEmpty())
        return;
    QMutexLocker lock(&g_mutex);
    QHash<const SourceFile *, bool> sameFile;
    // Repeats because several sources from separate attach calls can name the same file, and each
    // load empties only one source.
    for (;;) {
        const Preset *pending = nullptr;
        for (auto e = g_entries.cbegin(); e != g_entries.cend() && !pending; ++e) {
            if (!e->file || e->preset->areParamsInitialized())
                continue;
            // Caches per source whether its path resolves to the same canonical file, so each
            // source path is resolved once per call.
            auto known = sameFile.constFind(e->file.data());
            if (known == sameFile.constEnd())
                known = sameFile.insert(e->file.data(),
                                        QFileInfo(e->file->path).canonicalFilePath() == canonical);
            if (known.value())
                pending = e.key();
        }
        if (!pending)
            return;
        // Takes every unloaded preset of that source out of the entries, so the loop ends.
        load(pending);
    }
}

bool PresetSource::loadFailed(const Preset *preset)
{
    QMutexLocker lock(&g_mutex);
    return g_failed.contains(preset);
}

int PresetSource::fileReads()
{
    return g_reads.load();
}
