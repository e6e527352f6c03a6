#pragma once

#include "vorelle_export.h"

#include <QColorSpace>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QLoggingCategory>
#include <QMap>
#include <QPair>
#include <QReadWriteLock>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <memory>

class QSettings;
class QTranslator;
class IBVXAIEngine;
class IBVXProcessingDelegate;
class SDEngineHolder;
class ClipartDetectionObserver;

// The core library's logging category "core.lib", every level enabled.
Q_DECLARE_LOGGING_CATEGORY(CoreLibrary)

// Top-of-head detection parameters kept for the host. The host writes and reads the record
// whole; nothing in this library interprets the fields.
struct VORELLE_EXPORT BVXTOPHEADParams
{
    qint64 reserved = 0;
    double d0 = 0.25;
    int i0 = 31;
    int i1 = 10;
    int i2 = 5;
    int i3 = 3;
    int i4 = 15;
    int i5 = 0;
    double d1 = 0.9;
    double d2 = 0.7;
    double d3 = 0.9;
    double d4 = 0.1;
    double d5 = 0.03;
    double d6 = 0.1;
    double d7 = 0.01;
    double d8 = 0.001;
    double d9 = 0.2;
    int i6 = 22;
    int i7 = 0;
    double d10 = 1.1;
    double d11 = 0.1;
    double d12 = 0.2;
    double d13 = 0.5;
};
static_assert(sizeof(BVXTOPHEADParams) == 152, "BVXTOPHEADParams is a 152-byte record");

// A server host with its port.
using ServerAddress = QPair<QString, int>;

// Process-wide configuration of the whole system: identity, editions, configuration table,
// file types, host switches, folders, server addresses, logging, locale and translations.
// Static only; filled once at start-up, read from anywhere afterwards.
class VORELLE_EXPORT Environment
{
public:
    Environment() = delete;

    // --- Identity and editions ---
    static void initApp(const QString &organization, const QString &application, const QString &version);
    static void setProductId(const char *id);
    static const char *productId();
    static QString getBVXProductID();
    static bool isVorelle();
    static bool isVorelleAMC();
    static bool isTessarine();
    static bool isBrandelo();
    static bool useAMC();
    static QString windowTitle();
    static QSize thumbnailSize();
    static QString presetExtension();
    static QString cropPresetExtension();
    static int bvversion();
    static QString FavoritesName();
    static QString preclonedVorelleGroupName();
    static QString importedPresetsGroupName();

    // --- Configuration table ---
    static void setConfigFile(QString path);
    static QString configString(QString key);

    // --- Supported file types ---
    static void setSupportedFileTypes(QStringList types);
    static QStringList supportedFileTypes();
    static QStringList supportedExtensions();
    static bool isSupportedExtension(const QString &ext);
    static QStringList supportedRawExtensions();
    static bool isSupportedRawExtension(const QString &ext);

    // --- Switches and host values ---
    static void setMFCanListen(bool on);
    static bool MFCanListen();
    static void setMFCanAutoCrop(bool on);
    static bool MFCanAutoCrop();
    static void setMFCanRemoveGlassesGlare(bool on);
    static bool MFCanRemoveGlassesGlare();
    static void setMFCanRemoveBackground(bool on);
    static bool MFCanRemoveBackground();
    static void setMFAIEnabled(bool on);
    static bool MFHasAIEnabled();
    static void setMFMaxWorkerCount(int count);
    static int MFMaxWorkerCount();
    static void setMFCloudRegion(QString region);
    static QString MFCloudRegion();
    static void setIsPhotoshopPlugin(bool on);
    static bool isPhotoshopPlugin();
    static void setImagesNeedCategoryPresetOnLoad(bool on);
    static bool imagesNeedCategoryPresetOnLoad();
    static void setRawLibHandle(void *handle);
    static void *rawLibHandle();
    static void setBVXTOPHEADParams(BVXTOPHEADParams params);
    static BVXTOPHEADParams getBVXTOPHEADParams();
    static void setDisplayColorSpace(const char *icc, int length);
    static QColorSpace displayColorSpace();
    static bool isOpenGLAvailable();

    // --- Settings-store conveniences ---
    // The store lives until process exit. Called from a thread other than the application's
    // thread it gives that thread's own store object (same file), so one QSettings object is
    // never shared between threads.
    static QSettings *sharedSettings();
    static QString getRegValue(QString key, QString name, bool machine);
    static bool doOnceaNumerOfMinutes(QString key, int minutes);
    static void saveLastSaveFolder(QString folder);
    static QString getLastSaveFolder();

    // --- Host-set folders ---
    static void setBinDirectory(QString dir);
    static QString binDirectory();
    static void setResourcesDirectory(QString dir);
    static QString resourcesDirectory();
    static void setWorkDirectory(QString dir);
    static QString workDirectory();

    // --- Locations ---
    static QString dataLocation();
    static QString cacheLocation();
    static QString genericCacheLocation();
    static QString brivexQuentaSharedlocation(bool allUsers);
    static QString presetsLocation();
    static QString legacyPresetsLocation();
    static QString looksLocation();
    static QString legacyLooksLocation();
    static QString rawCacheLocation();
    static QString pendingUploadsLocation();
    static QString SplashScreenLocation();
    static QString channelsLocation();
    static QString channelsKOV9Location();
    static QString presetsKOV9Location();
    static QString appTrackLocation();
    // Empty text when product is not a single path component.
    static QString productHelpLocation(QString product);
    static QString productResourceLocation(const QString &product);
    static QString getLastPresetFilePath();
    static QString getAMCPath();
    static QString getProductBinDir(QString installPath);
    // Root folder that products are installed below: $CALDERWYN_APPLICATIONS_ROOT, else ~/Applications.
    static QString applicationsRoot();
    // Per-user runtime folder for lock files, local sockets and shared-memory keys.
    static QString runtimeLocation();

    // --- Set-up and lookups ---
    static void ensurePathsExist();
    static QString readFile(const QString &path);
    static QPair<int, QFileInfo> findHelpFile(QString product);
    static QString getProductInstallPath(QString productId);
    static QString getPhotoshopPath();

    // --- Server addresses ---
    static QString platform();
    static QString scheme();
    static ServerAddress vorelleServer();
    static ServerAddress tavoServer();
    static ServerAddress server();
    static QUrl productCatalogUrl();
    static QUrl messageCatalogUrl();
    static QUrl appTrackUrl();
    static QUrl appCastUrl();
    static QUrl learnMoreUrl();
    static QUrl supportUrl();
    static QUrl userManualUrl();
    static QUrl communityUrl();
    static QUrl termsUrl();
    // Host names of the brand's web site and of the product web site.
    static QString brandWebHost();
    static QString productWebHost();
    // True for "localhost" and every loopback address.
    static bool isLoopbackHost(const QString &host);

    // --- Logging ---
    static void setLogFileName(QString name);
    static QString logFileName();
    static QString logFilePath();
    static void redirectMessageOutput(QtMsgType type, const QMessageLogContext &context,
                                      const QString &message);
    static void initLogging();

    // --- Locale and translations ---
    static QLocale locale();
    static void setLocale(QLocale locale);
    static void setLocale(QString code);
    static QString languageIsoCode();
    static QTranslator *loadTranslation(QLocale locale);
    static QTranslator *loadTranslation(QLocale locale, QString fileName, QString folder);
    static QTranslator *loadQtTranslation(QLocale locale);

    // --- AI model holder and AI engine slots (environment_ai.cpp) ---
    static void setSDEngineHolder(SDEngineHolder *holder);
    static SDEngineHolder *sdEngineHolder();
    static IBVXAIEngine *aiEngine();
    static IBVXAIEngine *aiEngineSkintone();
    static IBVXAIEngine *aiEngineSecondary();
    static void setAiEngine(IBVXAIEngine *engine);
    static void setAiEngineSkintone(IBVXAIEngine *engine);
    static void setAiEngineDynamic(IBVXAIEngine *engine);
    static IBVXAIEngine *aiEngineDynamic();
    static void setAiEngineFDfront(IBVXAIEngine *engine);
    static IBVXAIEngine *aiEngineFDfront();
    static void setAiEngineFDback(IBVXAIEngine *engine);
    static IBVXAIEngine *aiEngineFDback();
    static void setAiEngineFacemesh(IBVXAIEngine *engine);
    static IBVXAIEngine *aiEngineFacemesh();
    static void setAiEngineAicolor(IBVXAIEngine *engine);
    static IBVXAIEngine *aiEngineAicolor();
    static void setAiEngineFaceshape(IBVXAIEngine *engine);
    static IBVXAIEngine *aiEngineFaceshape();
    static void setProcessingDelegate(IBVXProcessingDelegate *delegate);
    static IBVXProcessingDelegate *processingDelegate();
    static bool hasModelForSDuid(int uid);
    static bool loadSDEngine(int uid);
    static QString loadedSDPath();
    static void setLoadedSDPath(QString path);
    static bool needSkintoneDetection();
    static void setNeedSkintoneDetection(bool on);
    static int needsSecondarySEngineGuid(int uid);
    static int classFromTwoModels(int uid, int cls, int secondCls);
    static bool isClipartDetectionEnabled();
    static void setClipartDetectionEnabled(bool enabled);
    static void addClipartDetectionObserver(ClipartDetectionObserver *observer);
    static void removeClipartDetectionObserver(ClipartDetectionObserver *observer);
    // Guards the scene-detection engines while they run: readers hold it for reading (through
    // SDEngineReadLocker), every replacement or release of a model holds it for writing.
    static QReadWriteLock m_sdEngineReloadLock;

    // Test seam: puts every static of this class back to its start-up value and forgets the
    // settings stores made so far.
    static void resetToDefaults();

    // Thumbnail aspect cache of the image document (GUI thread only).
    static QHash<QString, double> aspectsCache;
    // While true, preset groups index their visible presets.
    static bool m_hideSubcategoryPresets;

private:
    static std::unique_ptr<char[]> m_productId;
    static QMap<QString, QString> m_configMap;
    static QStringList m_supportedFileTypes;
    static bool m_MFCanListen;
    static bool m_MFCanAutoCrop;
    static bool m_MFCanRemoveGlassesGlare;
    static bool m_MFCanRemoveBackground;
    static bool m_MFAiEnabled;
    static int m_MFMaxWorkerCount;
    static QString m_MFCloudRegion;
    static bool m_isPhotoshopPlugin;
    static bool m_imagesNeedCategoryPresetOnLoad;
    static void *m_rawLibHandle;
    static BVXTOPHEADParams m_bvxtopheadParams;

    static QString m_binDir;
    static QString m_resourcesDir;
    static QString m_workDir;

    static QString m_logFileName;

    static std::atomic<SDEngineHolder *> m_SDEngineHolder;
    static std::atomic<IBVXAIEngine *> m_aiEngine;
    static std::atomic<IBVXAIEngine *> m_aiEngineSkintone;
    static std::atomic<IBVXAIEngine *> m_aiEngineDynamic;
    static std::atomic<IBVXAIEngine *> m_aiEngineFDfront;
    static std::atomic<IBVXAIEngine *> m_aiEngineFDback;
    static std::atomic<IBVXAIEngine *> m_aiEngineFacemesh;
    static std::atomic<IBVXAIEngine *> m_aiEngineAicolor;
    static std::atomic<IBVXAIEngine *> m_aiEngineFaceshape;
    static std::atomic<IBVXProcessingDelegate *> m_processingDelegate;
    static QString m_sdModelPath;
    static std::atomic<bool> m_needSkintoneDetection;
    static std::atomic<bool> m_doClipartDetection;
    static QList<ClipartDetectionObserver *> m_clipartDetectionObservers;
    static void resetAiDefaults();
    friend class SDEngineHolder;

    static QString productIdText();
    static QString sharedFolderName();
    static std::unique_ptr<QSettings> localeSettings();
};
