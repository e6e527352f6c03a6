/*
 * Holds the process-wide Environment state in static members: the product id that the edition
 * checks compare against, a key-to-text table read from a config file, supported file types, host
 * switches, the display colour space and the settings stores. resetToDefaults puts these statics
 * back to their start-up values, deletes the shared stores and bumps a generation counter.
 * sharedSettings gives the application thread one store per edition kind, made under a mutex, and
 * gives every other thread stores of its own, which that counter makes stale after a reset.
 */
#include "environment/environment.h"
#include "environment/environment_p.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QMutex>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSettings>
#include <QSurfaceFormat>
#include <QTextStream>
#include <QThread>

#include <atomic>
#include <cstring>

// Messages of debug level and above in this category are enabled by default.
Q_LOGGING_CATEGORY(CoreLibrary, "core.lib", QtDebugMsg)

namespace {

const char kVorelleProduct[] = "Vorelle Photo 2";
const char kSEApplication[] = "Brivex Quenta SE for Zelto ZQP";

// Shared by the static definitions and resetToDefaults, so a reset table matches the start-up one.
QMap<QString, QString> initialConfigMap()
{
    QMap<QString, QString> map;
    map.insert(QString(""), QString(""));
    return map;
}

QHash<QString, double> initialAspects()
{
    QHash<QString, double> hash;
    hash.insert(QString(""), 1.5);
    return hash;
}

// A function-local static is built on first use, not during static initialisation.
// setDisplayColorSpace and resetToDefaults assign through the returned reference.
QColorSpace &displaySpace()
{
    static QColorSpace space(QColorSpace::SRgb);
    return space;
}

// The two process-wide settings stores of sharedSettings(), made on first use on the
// application's thread. Other threads get stores of their own (see threadStores()).
QMutex g_settingsMutex;
// Both stores are owned here, read and written only under g_settingsMutex, and deleted only by
// resetToDefaults.
QSettings *g_vorelleStore = nullptr;
QSettings *g_defaultStore = nullptr;
// Raised by each reset. threadStores compares it with the generation a thread last saw, to drop
// that thread's stores.
std::atomic<int> g_settingsGeneration{0};

struct ThreadStores
{
    int generation = -1;
    std::unique_ptr<QSettings> vorelle;
    std::unique_ptr<QSettings> fallback;
};

ThreadStores &threadStores()
{
    // Each thread owns its stores, and they are destroyed when the thread ends. Example: a reset
    // moves the counter from 0 to 1, so a thread holding generation-0 stores deletes them on its
    // next call, and sharedSettings then makes fresh ones.
    thread_local ThreadStores stores;
    const int generation = g_settingsGeneration.load();
    if (stores.generation != generation) {
        stores.vorelle.reset();
        stores.fallback.reset();
        stores.generation = generation;
    }
    return stores;
}

// The edition store uses the organisation name with a fixed product name, independent of the
// application name. The other store takes both names from QCoreApplication.
QSettings *makeStore(bool vorelle)
{
    if (vorelle)
        return new QSettings(QCoreApplication::organizationName(), QString::fromLatin1(kVorelleProduct));
    return new QSettings();
}

// Without an application instance every thread counts as the application thread, so all of them
// share the global stores under the mutex.
bool onApplicationThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace

// --- Static members and their start-up values ---

QHash<QString, double> Environment::aspectsCache = initialAspects();
bool Environment::m_hideSubcategoryPresets = true;

// Owns its own copy of the id; null means no id has been set.
std::unique_ptr<char[]> Environment::m_productId;
QMap<QString, QString> Environment::m_configMap = initialConfigMap();
QStringList Environment::m_supportedFileTypes;
bool Environment::m_MFCanListen = false;
bool Environment::m_MFCanAutoCrop = false;
bool Environment::m_MFCanRemoveGlassesGlare = true;
bool Environment::m_MFCanRemoveBackground = true;
bool Environment::m_MFAiEnabled = false;
int Environment::m_MFMaxWorkerCount = 16;
QString Environment::m_MFCloudRegion = QStringLiteral("US");
bool Environment::m_isPhotoshopPlugin = false;
bool Environment::m_imagesNeedCategoryPresetOnLoad = true;
void *Environment::m_rawLibHandle = nullptr;
BVXTOPHEADParams Environment::m_bvxtopheadParams;

QString Environment::m_binDir;
QString Environment::m_resourcesDir;
QString Environment::m_workDir;

QString Environment::m_logFileName = QStringLiteral("BrivexQuentaHalvornV3");

std::atomic<bool> environment_private::staticsDestroyed{false};

namespace {
// Defined after the statics above, so destroyed before them at exit.
struct StaticsLifetime
{
    // Runs once exit-time destruction of this file's globals has begun, while the statics above
    // are still intact.
    ~StaticsLifetime() { environment_private::staticsDestroyed = true; }
} g_staticsLifetime;
} // namespace

// Each assignment mirrors a start-up value above, so a static added there needs a line here too.
// Stores that sharedSettings returned on the application thread are deleted here and must not be
// used afterwards. Other threads drop theirs on their next call.
void Environment::resetToDefaults()
{
    aspectsCache = initialAspects();
    m_hideSubcategoryPresets = true;
    m_productId.reset();
    m_configMap = initialConfigMap();
    m_supportedFileTypes.clear();
    m_MFCanListen = false;
    m_MFCanAutoCrop = false;
    m_MFCanRemoveGlassesGlare = true;
    m_MFCanRemoveBackground = true;
    m_MFAiEnabled = false;
    m_MFMaxWorkerCount = 16;
    m_MFCloudRegion = QStringLiteral("US");
    m_isPhotoshopPlugin = false;
    m_imagesNeedCategoryPresetOnLoad = true;
    m_rawLibHandle = nullptr;
    m_bvxtopheadParams = BVXTOPHEADParams();
    resetAiDefaults();
    displaySpace() = QColorSpace(QColorSpace::SRgb);
    m_binDir = QString();
    m_resourcesDir = QString();
    setWorkDirectory(QString());
    m_logFileName = QStringLiteral("BrivexQuentaHalvornV3");
    {
        QMutexLocker lock(&g_settingsMutex);
        delete g_vorelleStore;
        g_vorelleStore = nullptr;
        delete g_defaultStore;
        g_defaultStore = nullptr;
        ++g_settingsGeneration;
    }
}

// --- Identity and editions ---

void Environment::initApp(const QString &organization, const QString &application, const QString &version)
{
    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(application);
    QCoreApplication::setApplicationVersion(version);
}

// Copies length + 1 bytes, including the terminating NUL, so the caller's buffer need not outlive
// the call.
void Environment::setProductId(const char *id)
{
    if (!id) {
        m_productId.reset();
        return;
    }
    const size_t length = std::strlen(id);
    std::unique_ptr<char[]> copy(new char[length + 1]);
    std::memcpy(copy.get(), id, length + 1);
    m_productId = std::move(copy);
}

const char *Environment::productId()
{
    return m_productId.get();
}

// When no id is set, the edition checks below all return false.
QString Environment::productIdText()
{
    return m_productId ? QString::fromUtf8(m_productId.get()) : QStringLiteral("unsupported");
}

QString Environment::getBVXProductID()
{
    return productIdText();
}

// Two ids count as this edition. windowTitle, thumbnailSize, presetExtension and sharedSettings
// all branch on this result.
bool Environment::isVorelle()
{
    const QString id = productIdText();
    return id == QLatin1String("Vorelle Photo 2") || id == QLatin1String("Vorelle Photo");
}

bool Environment::isVorelleAMC()
{
    return productIdText() == QLatin1String("Vorelle Manager");
}

bool Environment::isTessarine()
{
    return productIdText() == QLatin1String("Brivex Quenta Tessarine v3");
}

bool Environment::isBrandelo()
{
    const QString id = productIdText();
    return id == QLatin1String("Brivex Quenta Brandelo v3") ||
           id == QLatin1String("BrivexQuentaHarlixPlugin");
}

// Depends on the application name, not on the product id. It is true for every name except
// kSEApplication.
bool Environment::useAMC()
{
    return QCoreApplication::applicationName() != QLatin1String(kSEApplication);
}

QString Environment::windowTitle()
{
    return isVorelle() ? QString::fromLatin1(kVorelleProduct) : QCoreApplication::applicationName();
}

QSize Environment::thumbnailSize()
{
    return isVorelle() ? QSize(112, 112) : QSize(172, 112);
}

QString Environment::presetExtension()
{
    return isVorelle() ? QStringLiteral(".vorelle") : QStringLiteral(".preset");
}

QString Environment::cropPresetExtension()
{
    return QStringLiteral(".crop");
}

int Environment::bvversion()
{
    return 6;
}

QString Environment::FavoritesName()
{
    return QCoreApplication::translate("QObject", "Favorites");
}

QString Environment::preclonedVorelleGroupName()
{
    return QCoreApplication::translate("QObject", "My Smart Presets");
}

QString Environment::importedPresetsGroupName()
{
    return QCoreApplication::translate("QObject", "Imported Presets");
}

// --- Configuration table ---

// Lines of the form "key" = "value"; (only lines that start with a double quote and end with
// ";" count). The line is split at the first "=" after the key's closing quote, so keys and
// values may themselves contain "=" (addresses with a query part).
void Environment::setConfigFile(QString path)
{
    // An unreadable file leaves the table unchanged. Entries are merged into the existing table,
    // and a repeated key keeps its last value. Example: the line "url" = "a=b"; is kept as "url" =
    // "a=b". keyEnd is 4, so the key is "url". The "=" is found at 6, the value's quotes at 8 and
    // 12, and the value is "a=b".
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    QStringList kept;
    QString line;
    while (in.readLineInto(&line)) {
        // The line ends with ';', so lastIndexOf finds that final character and only the trailing
        // semicolon is cut.
        if (line.startsWith(QLatin1Char('"')) && line.endsWith(QLatin1Char(';')))
            kept.append(line.left(line.lastIndexOf(QLatin1Char(';'))));
    }
    for (const QString &entry : qAsConst(kept)) {
        // Searching from 1 skips the opening quote.
        const int keyEnd = entry.indexOf(QLatin1Char('"'), 1);
        if (keyEnd < 0)
            continue;
        const int equals = entry.indexOf(QLatin1Char('='), keyEnd + 1);
        if (equals < 0)
            continue;
        const int valueStart = entry.indexOf(QLatin1Char('"'), equals + 1);
        if (valueStart < 0)
            continue;
        const int valueEnd = entry.indexOf(QLatin1Char('"'), valueStart + 1);
        const QString key = entry.mid(1, keyEnd - 1);
        // Without a closing quote, the value runs to the end of the entry.
        const QString value =
            valueEnd < 0 ? entry.mid(valueStart + 1) : entry.mid(valueStart + 1, valueEnd - valueStart - 1);
        m_configMap.insert(key, value);
    }
}

// An unknown key comes back as itself, so callers still get usable text without a config file.
QString Environment::configString(QString key)
{
    const auto it = m_configMap.constFind(key);
    return it == m_configMap.constEnd() ? key : it.value();
}

// --- Supported file types ---

void Environment::setSupportedFileTypes(QStringList types)
{
    m_supportedFileTypes = types;
}

QStringList Environment::supportedFileTypes()
{
    return m_supportedFileTypes;
}

// Expands aliases in either case and passes other types through as given. Example: {"JPEG",
// "webp"} gives jpg, jpeg, webp.
QStringList Environment::supportedExtensions()
{
    QStringList extensions;
    for (const QString &type : qAsConst(m_supportedFileTypes)) {
        const QString lower = type.toLower();
        if (lower == QLatin1String("jpeg") || lower == QLatin1String("jpg"))
            extensions << QStringLiteral("jpg") << QStringLiteral("jpeg");
        else if (lower == QLatin1String("tiff") || lower == QLatin1String("tif"))
            extensions << QStringLiteral("tif") << QStringLiteral("tiff");
        else if (lower == QLatin1String("bmp"))
            extensions << QStringLiteral("bmp");
        else if (lower == QLatin1String("png"))
            extensions << QStringLiteral("png");
        else
            extensions << type;
    }
    return extensions;
}

bool Environment::isSupportedExtension(const QString &ext)
{
    const QStringList extensions = supportedExtensions();
    // An empty list means no restriction, so every extension is accepted. Entries carry no dot, so
    // ext must be given without one to match.
    return extensions.isEmpty() || extensions.contains(ext, Qt::CaseInsensitive);
}

// A fixed list, independent of setSupportedFileTypes.
QStringList Environment::supportedRawExtensions()
{
    return {QStringLiteral("nef"),  QStringLiteral("orf"),  QStringLiteral("cr2"), QStringLiteral("raw"),
            QStringLiteral("pef"),  QStringLiteral("arw"),  QStringLiteral("nrw"), QStringLiteral("srw"),
            QStringLiteral("rw2"),  QStringLiteral("dng"),  QStringLiteral("rwl"), QStringLiteral("raf"),
            QStringLiteral("crw"),  QStringLiteral("mrw"),  QStringLiteral("dcr"), QStringLiteral("cr3"),
            QStringLiteral("heif"), QStringLiteral("heic"), QStringLiteral("hif"), QStringLiteral("psd")};
}

bool Environment::isSupportedRawExtension(const QString &ext)
{
    return supportedRawExtensions().contains(ext, Qt::CaseInsensitive);
}

// --- Switches and host values ---

void Environment::setMFCanListen(bool on)
{
    m_MFCanListen = on;
}
bool Environment::MFCanListen()
{
    return m_MFCanListen;
}
void Environment::setMFCanAutoCrop(bool on)
{
    m_MFCanAutoCrop = on;
}
bool Environment::MFCanAutoCrop()
{
    return m_MFCanAutoCrop;
}
void Environment::setMFCanRemoveGlassesGlare(bool on)
{
    m_MFCanRemoveGlassesGlare = on;
}
bool Environment::MFCanRemoveGlassesGlare()
{
    return m_MFCanRemoveGlassesGlare;
}
void Environment::setMFCanRemoveBackground(bool on)
{
    m_MFCanRemoveBackground = on;
}
bool Environment::MFCanRemoveBackground()
{
    return m_MFCanRemoveBackground;
}
void Environment::setMFAIEnabled(bool on)
{
    m_MFAiEnabled = on;
}
bool Environment::MFHasAIEnabled()
{
    return m_MFAiEnabled;
}
void Environment::setMFMaxWorkerCount(int count)
{
    m_MFMaxWorkerCount = count;
}
int Environment::MFMaxWorkerCount()
{
    return m_MFMaxWorkerCount;
}
void Environment::setMFCloudRegion(QString region)
{
    m_MFCloudRegion = region;
}
QString Environment::MFCloudRegion()
{
    return m_MFCloudRegion;
}
void Environment::setIsPhotoshopPlugin(bool on)
{
    m_isPhotoshopPlugin = on;
}
bool Environment::isPhotoshopPlugin()
{
    return m_isPhotoshopPlugin;
}
void Environment::setImagesNeedCategoryPresetOnLoad(bool on)
{
    m_imagesNeedCategoryPresetOnLoad = on;
}
bool Environment::imagesNeedCategoryPresetOnLoad()
{
    return m_imagesNeedCategoryPresetOnLoad;
}
void Environment::setRawLibHandle(void *handle)
{
    // The handle is only stored here. resetToDefaults forgets it without closing it.
    m_rawLibHandle = handle;
}
void *Environment::rawLibHandle()
{
    return m_rawLibHandle;
}
void Environment::setBVXTOPHEADParams(BVXTOPHEADParams params)
{
    m_bvxtopheadParams = params;
}
BVXTOPHEADParams Environment::getBVXTOPHEADParams()
{
    return m_bvxtopheadParams;
}

// Unlike a missing profile, an unparsable one replaces the current space with sRGB.
void Environment::setDisplayColorSpace(const char *icc, int length)
{
    // A missing profile or a non-positive length leaves the current colour space in place.
    if (!icc || length <= 0)
        return;
    QColorSpace space = QColorSpace::fromIccProfile(QByteArray(icc, length));
    qInfo().nospace() << "setDisplayColorSpace len: " << length;
    if (!space.isValid()) {
        qInfo() << "displayColorSpace invalid, setting to sRgb";
        space = QColorSpace(QColorSpace::SRgb);
    }
    displaySpace() = space;
}

QColorSpace Environment::displayColorSpace()
{
    return displaySpace();
}

bool Environment::isOpenGLAvailable()
{
    // Contexts and surfaces need a GUI application and its thread.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return false;
    // Asks for OpenGL 4.3. Both the context and an offscreen surface must be created for the probe
    // to succeed. The surface is destroyed at once, and the context at the end of scope.
    QSurfaceFormat format;
    format.setVersion(4, 3);
    QOpenGLContext context;
    context.setFormat(format);
    const bool contextValid = context.create() && context.isValid();
    QOffscreenSurface surface;
    surface.setFormat(format);
    surface.create();
    const bool surfaceValid = surface.isValid();
    surface.destroy();
    return contextValid && surfaceValid;
}

// --- Settings-store conveniences ---

QSettings *Environment::sharedSettings()
{
    // Evaluated on each call, so changing the product id later switches which store is handed out.
    const bool vorelle = isVorelle();
    if (!onApplicationThread()) {
        // Thread-local stores need no lock.
        ThreadStores &stores = threadStores();
        std::unique_ptr<QSettings> &store = vorelle ? stores.vorelle : stores.fallback;
        if (!store)
            store.reset(makeStore(vorelle));
        return store.get();
    }
    // The lock also covers creation, so two callers never make the same store twice.
    QMutexLocker lock(&g_settingsMutex);
    QSettings *&store = vorelle ? g_vorelleStore : g_defaultStore;
    if (!store)
        store = makeStore(vorelle);
    return store;
}

// Without a system registry the value is read from the application's native settings store
// (user or system scope), with the key's "\" separators read as groups.
QString Environment::getRegValue(QString key, QString name, bool machine)
{
    QSettings settings(QSettings::NativeFormat, machine ? QSettings::SystemScope : QSettings::UserScope,
                       QCoreApplication::organizationName(), QCoreApplication::applicationName());
    QString group = key;
    group.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString path = group.isEmpty() ? name : group + QLatin1Char('/') + name;
    return settings.value(path).toString();
}

bool Environment::doOnceaNumerOfMinutes(QString key, int minutes)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Uses the default application store, not sharedSettings, and saves the timestamp as text.
    QSettings settings;
    bool ok = false;
    const qint64 last = settings.value(key).toLongLong(&ok);
    // 64-bit arithmetic: any int number of minutes fits. A key never stored counts as due, also
    // for intervals longer than the time since the epoch.
    const qint64 interval = qint64(minutes) * 60000;
    // Example: minutes 5 gives 300000 ms. A run 200000 ms after the stored time returns false. One
    // 300001 ms after returns true and stores the new time. Exactly 300000 ms is still not due.
    if (!ok || interval < now - last) {
        settings.setValue(key, QString::number(now));
        return true;
    }
    return false;
}

void Environment::saveLastSaveFolder(QString folder)
{
    QSettings settings;
    // Shares its key with getLastSaveFolder, which returns an empty string until a folder is
    // saved.
    settings.setValue(QStringLiteral("sLastSaveFolder"), folder);
}

QString Environment::getLastSaveFolder()
{
    QSettings settings;
    return settings.value(QStringLiteral("sLastSaveFolder")).toString();
}
