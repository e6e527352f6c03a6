#pragma once

// The scene-detection model holder: opens the AI engine library, finds the model files on disk,
// records them by model uid and loads the model the user chose last, with the secondary and
// skin-tone models it needs. Made and destroyed by the host application, which hands it to
// Environment::setSDEngineHolder.

#include <QMap>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>

class IBVXAIEngine;

class SDEngineHolder
{
public:
    static constexpr int DefaultModelUid = 20211221;

    // When enabled, opens the AI engine library from the bin folder and owns it; then init.
    SDEngineHolder(bool enabled, const QString &modelDir);
    // Uses a library the host opened (not owned); then init.
    SDEngineHolder(void *libHandle, const QString &modelDir);
    // Releases the engines (under the reload lock for writing), withdraws itself from Environment
    // when it is still set there, and closes the library when it owns it.
    ~SDEngineHolder();
    SDEngineHolder(const SDEngineHolder &) = delete;
    SDEngineHolder &operator=(const SDEngineHolder &) = delete;

    // Searches the model folders and loads the wanted model (or the default one).
    void init(const QString &modelDir);
    // Switches to the model of a uid (0: the default model); returns the current uid afterwards,
    // -1 when no model is loaded.
    int loadSDEngine(int uid);
    // Loads the skin-tone and secondary models that belong to a uid.
    void loadSecondaryEngines(int uid);
    bool hasModelForSDuid(int uid) const;

    static QString defaultSdModelName();
    QString defaultSdModelPath() const;

    IBVXAIEngine *engine() const { return m_engine; }
    IBVXAIEngine *skintoneEngine() const { return m_skintoneEngine; }
    IBVXAIEngine *secondaryEngine() const { return m_secondaryEngine; }
    int currentUid() const { return m_currentUid; }
    QMap<int, QString> models() const;

private:
    void initUnlocked(const QString &modelDir);
    QMap<int, QString> searchModels();
    int loadSDEngineUnlocked(int uid);
    void loadSecondaryEnginesUnlocked(int uid);
    void releaseEngines();
    IBVXAIEngine *create(const QString &path) const;
    QString modelFileFor(const QString &role, int uid) const;
    QStringList searchFolders() const;

    // Changed only under the reload lock for writing; atomic so that a plain null test made
    // without the lock is no data race.
    std::atomic<IBVXAIEngine *> m_engine{nullptr};
    std::atomic<IBVXAIEngine *> m_skintoneEngine{nullptr};
    std::atomic<IBVXAIEngine *> m_secondaryEngine{nullptr};
    void *m_library = nullptr;
    // The model table and the model folder are replaced whole under m_tableMutex (and the reload
    // lock), so readers on other threads see either the old or the new table, never a partial one.
    mutable QMutex m_tableMutex;
    QMap<int, QString> m_models;
    std::atomic<int> m_currentUid{-1};
    QString m_modelDir;
    bool m_ownsLibrary = false;
    using CreateFunction = IBVXAIEngine *(*)(const char *);
    CreateFunction m_create = nullptr;
};

// Holds Environment::m_sdEngineReloadLock for reading while scene-detection engines run, and
// remembers that this thread holds it, so that a model change asked for on the same thread is
// refused instead of dead-locking.
class SDEngineReadLocker
{
public:
    SDEngineReadLocker();
    ~SDEngineReadLocker();
    SDEngineReadLocker(const SDEngineReadLocker &) = delete;
    SDEngineReadLocker &operator=(const SDEngineReadLocker &) = delete;

    static bool heldByCurrentThread();
};

// One observer of the clip-art detection switch. Constructing it registers it with Environment;
// destroying it unregisters it and then destroys the callback.
class ClipartDetectionObserver
{
public:
    explicit ClipartDetectionObserver(std::function<void(bool)> callback);
    ~ClipartDetectionObserver();
    ClipartDetectionObserver(const ClipartDetectionObserver &) = delete;
    ClipartDetectionObserver &operator=(const ClipartDetectionObserver &) = delete;

    // Calls the callback; an empty callback throws std::bad_function_call.
    void observe(bool enabled);
    bool hasCallback() const { return static_cast<bool>(m_callback); }

private:
    std::function<void(bool)> m_callback;
};
