/*
 * Holds the scene-detection AI engines and the table of model files found on disk, and coordinates
 * replacing them with Environment's reload lock. Code that runs the engines takes the lock for
 * reading through SDEngineReadLocker, which counts a per-thread depth. init, loadSDEngine and
 * loadSecondaryEngines take the lock for writing through ChangeLock, and they refuse rather than
 * block when the same thread is already a reader. A change releases the old engines, resolves the
 * engine factory from the library, scans the search folders for model files and keeps the wanted
 * model's engine with its skin-tone and secondary engines. The model table and model folder are
 * also guarded by m_tableMutex for readers that do not take the reload lock.
 */
#include "environment/sdengineholder.h"

#include "environment/bvxaiengine.h"
#include "environment/environment.h"
#include "platform/support/engineloader.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <dlfcn.h>

namespace {

// For this uid, the skin-tone model file is looked up under DefaultModelUid rather than under its
// own uid.
constexpr int SkintoneFromDefaultModel = 3000540;

// A nonzero value means this thread currently holds the reload lock for reading, possibly nested.
thread_local int t_readDepth = 0;

// Takes the reload lock for writing unless this thread already holds it for reading (waiting
// would never end); locked() tells which.
class ChangeLock
{
public:
    ChangeLock()
    {
        // Waiting for the write lock while this thread holds a read lock would never end, so the
        // lock is skipped and callers check locked().
        if (!SDEngineReadLocker::heldByCurrentThread()) {
            Environment::m_sdEngineReloadLock.lockForWrite();
            m_locked = true;
        }
    }
    ~ChangeLock()
    {
        if (m_locked)
            Environment::m_sdEngineReloadLock.unlock();
    }
    bool locked() const { return m_locked; }

private:
    bool m_locked = false;
};

// An absolute folder, or empty text for an empty or relative one (never searched).
QString usableFolder(const QString &folder)
{
    // What a relative path names depends on the current working folder, so it is dropped. For
    // example, "models" yields empty text, and "/opt/m/../x" yields "/opt/x".
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return QString();
    return QDir::cleanPath(folder);
}

} // namespace

// ---- SDEngineReadLocker --------------------------------------------------------------------

SDEngineReadLocker::SDEngineReadLocker()
{
    Environment::m_sdEngineReloadLock.lockForRead();
    // The depth rises only after the lock is held and falls before it is released, so
    // heldByCurrentThread() reflects real ownership.
    ++t_readDepth;
}

SDEngineReadLocker::~SDEngineReadLocker()
{
    --t_readDepth;
    Environment::m_sdEngineReloadLock.unlock();
}

bool SDEngineReadLocker::heldByCurrentThread()
{
    return t_readDepth > 0;
}

// ---- SDEngineHolder ------------------------------------------------------------------------

SDEngineHolder::SDEngineHolder(bool enabled, const QString &modelDir)
{
    if (enabled) {
        QString binDir = Environment::binDirectory();
        // A missing or relative bin folder from Environment falls back to EngineLoader's folder.
        if (binDir.isEmpty() || !QDir::isAbsolutePath(binDir))
            binDir = EngineLoader::binFolder();
        DynamicLibrary library;
        if (library.open(EngineLoader::libraryPath(binDir, EngineLoader::aiEngineLibraryName()))) {
            // The handle is taken out of the DynamicLibrary and marked as owned, so the destructor
            // closes it with dlclose().
            m_library = library.release();
            m_ownsLibrary = true;
        } else {
            qCWarning(CoreLibrary).noquote() << library.errorString();
        }
        // init also runs when the open failed; with no library, searchModels() leaves the table
        // empty and sets no engine.
        init(modelDir);
    } else {
        init(modelDir);
        qCDebug(CoreLibrary) << "BVXAIEngine not enabled";
    }
}

// m_ownsLibrary stays false here, so the destructor never closes this handle.
SDEngineHolder::SDEngineHolder(void *libHandle, const QString &modelDir) : m_library(libHandle)
{
    init(modelDir);
}

SDEngineHolder::~SDEngineHolder()
{
    {
        ChangeLock lock;
        // When this thread holds a read lock, the engines are still released, without the write
        // lock; only the warning records it.
        if (!lock.locked())
            qCWarning(CoreLibrary) << "SDEngineHolder destroyed while this thread runs its engines";
        // A holder that the host forgot to withdraw must not stay reachable once freed.
        SDEngineHolder *self = this;
        // Clears Environment's pointer only when it still points to this holder; another holder
        // set there stays.
        Environment::m_SDEngineHolder.compare_exchange_strong(self, nullptr);
        releaseEngines();
    }
    // Closed only after releaseEngines(), because the engines were made by this library's factory.
    if (m_ownsLibrary && m_library)
        dlclose(m_library);
    m_library = nullptr;
}

void SDEngineHolder::releaseEngines()
{
    // Each engine that is present is released once.
    if (IBVXAIEngine *e = m_engine.exchange(nullptr))
        e->release();
    if (IBVXAIEngine *e = m_skintoneEngine.exchange(nullptr))
        e->release();
    if (IBVXAIEngine *e = m_secondaryEngine.exchange(nullptr))
        e->release();
}

IBVXAIEngine *SDEngineHolder::create(const QString &path) const
{
    // With no factory, or with an empty or relative path, no engine is made; the path reaches the
    // factory as UTF-8.
    if (!m_create || path.isEmpty() || !QDir::isAbsolutePath(path))
        return nullptr;
    return m_create(path.toUtf8().constData());
}

QString SDEngineHolder::defaultSdModelName()
{
    return QStringLiteral("pro_and_universal_20211221.pnn");
}

QString SDEngineHolder::defaultSdModelPath() const
{
    const QString resources = usableFolder(Environment::resourcesDirectory());
    QString modelDir;
    {
        QMutexLocker lock(&m_tableMutex);
        modelDir = usableFolder(m_modelDir);
    }
    QString path;
    if (!resources.isEmpty())
        path = resources + QLatin1Char('/') + defaultSdModelName();
    // The model folder is tried when resources gives no existing file, and its candidate is
    // returned even if missing. For example, with no file in resources and a model folder /m, the
    // result is /m/ plus the default name.
    if ((path.isEmpty() || !QFileInfo::exists(path)) && !modelDir.isEmpty())
        path = modelDir + QLatin1Char('/') + defaultSdModelName();
    return path;
}

QString SDEngineHolder::modelFileFor(const QString &role, int uid) const
{
    // For example, the role "skintone" with uid 42 gives "skintone_42.pnn".
    const QString name = QStringLiteral("%1_%2.pnn").arg(role).arg(uid);
    QString path;
    // Folders are tried in searchFolders() order (presets, resources, model folder), and the first
    // existing file wins. With no usable folder, the path stays empty.
    for (const QString &dir : searchFolders()) {
        path = dir + QLatin1Char('/') + name;
        if (QFileInfo::exists(path))
            break;
    }
    return path; // the last path tried, whether or not it exists
}

QStringList SDEngineHolder::searchFolders() const
{
    QString modelDir;
    {
        QMutexLocker lock(&m_tableMutex);
        // Copied under the mutex so that Environment's folders are read without holding it.
        modelDir = m_modelDir;
    }
    QStringList folders;
    for (const QString &folder :
         {Environment::presetsLocation(), Environment::resourcesDirectory(), modelDir}) {
        const QString dir = usableFolder(folder);
        if (!dir.isEmpty())
            folders << dir;
    }
    return folders;
}

void SDEngineHolder::init(const QString &modelDir)
{
    ChangeLock lock;
    if (!lock.locked()) {
        qCWarning(CoreLibrary) << "SDEngineHolder::init refused while this thread runs the scene engines";
        return;
    }
    initUnlocked(modelDir);
}

void SDEngineHolder::initUnlocked(const QString &modelDir)
{
    // The old engines and factory are dropped first, and m_currentUid becomes -1, so nothing from
    // the previous state survives a failed search.
    releaseEngines();
    m_currentUid = -1;
    m_create = nullptr;
    {
        QMutexLocker lock(&m_tableMutex);
        m_modelDir = modelDir;
    }
    // Readers see the previous table until the search is complete.
    const QMap<int, QString> found = searchModels();
    QMutexLocker lock(&m_tableMutex);
    m_models = found;
}

QMap<int, QString> SDEngineHolder::searchModels()
{
    QMap<int, QString> models;
    if (!m_library) {
        qCDebug(CoreLibrary) << "SDEngineHolder FAIL to load BVXAIEngine Dll";
        return models;
    }
    m_create = reinterpret_cast<CreateFunction>(dlsym(m_library, "createBVXAIEngine"));
    // Without the exported factory, the table stays empty and no engine is loaded, not even the
    // default one.
    if (!m_create)
        return models;

    bool ok = false;
    // The last used uid comes from the application settings; a missing or non-numeric value means
    // DefaultModelUid.
    int wanted = QSettings().value(QStringLiteral("lastSdModelUid")).toInt(&ok);
    if (!ok)
        wanted = DefaultModelUid;

    const QStringList folders = searchFolders();
    qCInfo(CoreLibrary) << "Searching these directories for models" << folders;
    for (const QString &folder : folders) {
        // Folders are scanned in search order and files in name order. When a uid appears more
        // than once, the table keeps the last path found.
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo &file : files) {
            if (file.suffix().toLower() != QLatin1String("pnn"))
                continue;
            const QString path = file.absoluteFilePath();
            IBVXAIEngine *engine = create(path);
            if (!engine)
                continue;
            int uid = -1;
            // Each file is opened as an engine only to read its info; only valid scene models
            // enter the table.
            const BVXAIModelInfo info = engine->info(0);
            if (info.valid && info.kind == BVXAI_KIND_SCENE) {
                uid = info.uid;
                models.insert(uid, path);
            }
            // The wanted model keeps its probe engine as m_engine, replacing any earlier hit;
            // every other probe is released at once.
            if (uid == wanted && models.contains(uid)) {
                if (IBVXAIEngine *previous = m_engine.exchange(engine))
                    previous->release();
                // Called before m_currentUid is set, so its early return for an unchanged uid does
                // not apply on the first hit.
                loadSecondaryEnginesUnlocked(uid);
                m_currentUid = uid;
                Environment::setLoadedSDPath(models.value(uid));
            } else {
                engine->release();
            }
        }
    }
    if (!m_engine) {
        // m_currentUid becomes DefaultModelUid even if this create fails and m_engine stays null.
        m_engine = create(defaultSdModelPath());
        loadSecondaryEnginesUnlocked(DefaultModelUid);
        m_currentUid = DefaultModelUid;
        if (!m_engine)
            qCDebug(CoreLibrary) << "SDEngineHolder FAIL to load models:";
    }
    return models;
}

int SDEngineHolder::loadSDEngine(int uid)
{
    ChangeLock lock;
    if (!lock.locked()) {
        qCWarning(CoreLibrary) << "Scene model change refused while this thread runs the scene engines";
        // A refused change reports the uid that is still loaded.
        return m_currentUid;
    }
    return loadSDEngineUnlocked(uid);
}

int SDEngineHolder::loadSDEngineUnlocked(int uid)
{
    if (uid == 0)
        uid = DefaultModelUid;
    // When the same model is already loaded, only a missing secondary or skin-tone engine is
    // loaded again; the scene engine is not recreated.
    if (m_engine && uid == m_currentUid) {
        const bool needsSecondary = Environment::needsSecondarySEngineGuid(uid) != 0 && !m_secondaryEngine;
        const bool needsSkintone = Environment::needSkintoneDetection() && !m_skintoneEngine;
        if (needsSecondary || needsSkintone)
            loadSecondaryEnginesUnlocked(uid);
        return m_currentUid;
    }
    QString path = m_models.value(uid);
    const bool fromTable = !path.isEmpty();
    if (path.isEmpty() && uid == DefaultModelUid)
        path = defaultSdModelPath();
    if (!path.isEmpty() && m_library && m_create) {
        if (IBVXAIEngine *engine = create(path)) {
            if (IBVXAIEngine *previous = m_engine.exchange(engine))
                previous->release();
            // The engines of the previous model go with it.
            loadSecondaryEnginesUnlocked(uid);
            m_currentUid = uid;
            Environment::setLoadedSDPath(fromTable ? path : QString());
        }
    }
    // A failed create keeps the previous engine and uid; -1 is returned only when no engine exists
    // at all.
    if (m_engine)
        return m_currentUid;
    m_currentUid = -1;
    return -1;
}

void SDEngineHolder::loadSecondaryEngines(int uid)
{
    ChangeLock lock;
    if (!lock.locked()) {
        qCWarning(CoreLibrary) << "Secondary model change refused while this thread runs the scene engines";
        return;
    }
    loadSecondaryEnginesUnlocked(uid);
}

void SDEngineHolder::loadSecondaryEnginesUnlocked(int uid)
{
    const int secondary = Environment::needsSecondarySEngineGuid(uid);
    // Skips the reload when this uid is current and the engine it is judged by is present: the
    // secondary engine when a secondary uid is given, otherwise the skin-tone engine.
    if (uid == m_currentUid && (secondary != 0 ? m_secondaryEngine != nullptr : m_skintoneEngine != nullptr))
        return;
    // Otherwise both engines are released before loading, so engines of another model never
    // remain.
    if (IBVXAIEngine *e = m_skintoneEngine.exchange(nullptr))
        e->release();
    if (IBVXAIEngine *e = m_secondaryEngine.exchange(nullptr))
        e->release();
    if (!m_library || !m_create)
        return;
    const QString skintone =
        modelFileFor(QStringLiteral("skintone"), uid == SkintoneFromDefaultModel ? DefaultModelUid : uid);
    if (!skintone.isEmpty() && QFileInfo::exists(skintone))
        m_skintoneEngine = create(skintone);
    // When secondary is 0, this looks for "sd_0.pnn".
    const QString second = modelFileFor(QStringLiteral("sd"), secondary);
    if (!second.isEmpty() && QFileInfo::exists(second))
        m_secondaryEngine = create(second);
}

bool SDEngineHolder::hasModelForSDuid(int uid) const
{
    QMutexLocker lock(&m_tableMutex);
    // The default uid counts as available even without a table entry.
    return uid == DefaultModelUid || m_models.contains(uid);
}

QMap<int, QString> SDEngineHolder::models() const
{
    QMutexLocker lock(&m_tableMutex);
    return m_models;
}

// ---- ClipartDetectionObserver --------------------------------------------------------------

ClipartDetectionObserver::ClipartDetectionObserver(std::function<void(bool)> callback)
    : m_callback(std::move(callback))
{
    Environment::addClipartDetectionObserver(this);
}

ClipartDetectionObserver::~ClipartDetectionObserver()
{
    // The destructor body runs before members are destroyed, so unregistering happens while
    // m_callback still exists.
    Environment::removeClipartDetectionObserver(this);
}

void ClipartDetectionObserver::observe(bool enabled)
{
    m_callback(enabled);
}
