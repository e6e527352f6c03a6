// AI model holder and AI engine slots of Environment.

#include "environment/environment.h"

#include "environment/bvxaiengine.h"
#include "environment/sdengineholder.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
// Guards the observer list and the loaded model path; never held while an observer runs.
QMutex g_aiMutex;

// Scene model uid that is paired with a second model; needsSecondarySEngineGuid and
// classFromTwoModels compare the uid they are given against this value only.
constexpr int SecondaryModelOwner = 3000530;
// The uid that needsSecondarySEngineGuid returns for SecondaryModelOwner.
constexpr int SecondaryModel = 3000520;
} // namespace

// When set, the holder supplies the primary, skintone and secondary engines and answers model
// queries; while it is null the plain slots below are used instead.
std::atomic<SDEngineHolder *> Environment::m_SDEngineHolder{nullptr};
std::atomic<IBVXAIEngine *> Environment::m_aiEngine{nullptr};
std::atomic<IBVXAIEngine *> Environment::m_aiEngineSkintone{nullptr};
std::atomic<IBVXAIEngine *> Environment::m_aiEngineDynamic{nullptr};
std::atomic<IBVXAIEngine *> Environment::m_aiEngineFDfront{nullptr};
std::atomic<IBVXAIEngine *> Environment::m_aiEngineFDback{nullptr};
std::atomic<IBVXAIEngine *> Environment::m_aiEngineFacemesh{nullptr};
std::atomic<IBVXAIEngine *> Environment::m_aiEngineAicolor{nullptr};
std::atomic<IBVXAIEngine *> Environment::m_aiEngineFaceshape{nullptr};
std::atomic<IBVXProcessingDelegate *> Environment::m_processingDelegate{nullptr};
QString Environment::m_sdModelPath;
// Both switches start on, and resetAiDefaults turns them back on.
std::atomic<bool> Environment::m_needSkintoneDetection{true};
std::atomic<bool> Environment::m_doClipartDetection{true};
QList<ClipartDetectionObserver *> Environment::m_clipartDetectionObservers;
// Non-recursive: a thread that holds the read lock and then asks for the write lock would wait on
// itself, which is why setSDEngineHolder checks the calling thread first.
QReadWriteLock Environment::m_sdEngineReloadLock(QReadWriteLock::NonRecursive);

// The atomics are stored without the mutex, and only the path and the observer list are cleared
// under g_aiMutex. The holder goes through setSDEngineHolder, so this swap also waits for running
// scene engines like any other change.
void Environment::resetAiDefaults()
{
    setSDEngineHolder(nullptr);
    m_aiEngine = nullptr;
    m_aiEngineSkintone = nullptr;
    m_aiEngineDynamic = nullptr;
    m_aiEngineFDfront = nullptr;
    m_aiEngineFDback = nullptr;
    m_aiEngineFacemesh = nullptr;
    m_aiEngineAicolor = nullptr;
    m_aiEngineFaceshape = nullptr;
    m_processingDelegate = nullptr;
    m_needSkintoneDetection = true;
    m_doClipartDetection = true;
    QMutexLocker lock(&g_aiMutex);
    m_sdModelPath.clear();
    m_clipartDetectionObservers.clear();
}

void Environment::setSDEngineHolder(SDEngineHolder *holder)
{
    // Replacing the holder waits until no scene engine of the old one runs.
    if (SDEngineReadLocker::heldByCurrentThread()) {
        // Taking the write lock here would block this thread forever, because it already holds the
        // non-recursive read lock; the old holder stays in place.
        qCWarning(CoreLibrary)
            << "Scene model holder change refused while this thread runs the scene engines";
        return;
    }
    // Blocks until every reader has released the lock, so no engine of the old holder is still
    // running when the pointer changes.
    QWriteLocker lock(&m_sdEngineReloadLock);
    m_SDEngineHolder = holder;
}

SDEngineHolder *Environment::sdEngineHolder()
{
    return m_SDEngineHolder;
}

// A holder takes priority: an engine set through setAiEngine is returned only while no holder is
// set.
IBVXAIEngine *Environment::aiEngine()
{
    if (SDEngineHolder *holder = m_SDEngineHolder)
        return holder->engine();
    return m_aiEngine;
}

// Same rule as aiEngine: the holder's skintone engine first, the slot only without a holder.
IBVXAIEngine *Environment::aiEngineSkintone()
{
    if (SDEngineHolder *holder = m_SDEngineHolder)
        return holder->skintoneEngine();
    return m_aiEngineSkintone;
}

// No slot backs the secondary engine, so without a holder the answer is null.
IBVXAIEngine *Environment::aiEngineSecondary()
{
    SDEngineHolder *holder = m_SDEngineHolder;
    return holder ? holder->secondaryEngine() : nullptr;
}

// Setters are plain atomic stores; nothing in these methods deletes an engine that is replaced.
void Environment::setAiEngine(IBVXAIEngine *engine)
{
    m_aiEngine = engine;
}
void Environment::setAiEngineSkintone(IBVXAIEngine *engine)
{
    m_aiEngineSkintone = engine;
}
void Environment::setAiEngineDynamic(IBVXAIEngine *engine)
{
    m_aiEngineDynamic = engine;
}
IBVXAIEngine *Environment::aiEngineDynamic()
{
    return m_aiEngineDynamic;
}
void Environment::setAiEngineFDfront(IBVXAIEngine *engine)
{
    m_aiEngineFDfront = engine;
}
IBVXAIEngine *Environment::aiEngineFDfront()
{
    return m_aiEngineFDfront;
}
void Environment::setAiEngineFDback(IBVXAIEngine *engine)
{
    m_aiEngineFDback = engine;
}
IBVXAIEngine *Environment::aiEngineFDback()
{
    return m_aiEngineFDback;
}
void Environment::setAiEngineFacemesh(IBVXAIEngine *engine)
{
    m_aiEngineFacemesh = engine;
}
IBVXAIEngine *Environment::aiEngineFacemesh()
{
    return m_aiEngineFacemesh;
}
void Environment::setAiEngineAicolor(IBVXAIEngine *engine)
{
    m_aiEngineAicolor = engine;
}
IBVXAIEngine *Environment::aiEngineAicolor()
{
    return m_aiEngineAicolor;
}
void Environment::setAiEngineFaceshape(IBVXAIEngine *engine)
{
    m_aiEngineFaceshape = engine;
}
IBVXAIEngine *Environment::aiEngineFaceshape()
{
    return m_aiEngineFaceshape;
}
void Environment::setProcessingDelegate(IBVXProcessingDelegate *delegate)
{
    m_processingDelegate = delegate;
}
IBVXProcessingDelegate *Environment::processingDelegate()
{
    return m_processingDelegate;
}

// Without a holder every uid counts as available.
bool Environment::hasModelForSDuid(int uid)
{
    SDEngineHolder *holder = m_SDEngineHolder;
    return holder ? holder->hasModelForSDuid(uid) : true;
}

bool Environment::loadSDEngine(int uid)
{
    SDEngineHolder *holder = m_SDEngineHolder;
    if (!holder)
        return false;
    // The holder answers with the normalised uid (0 stands for the default model).
    const int wanted = uid == 0 ? SDEngineHolder::DefaultModelUid : uid;
    // The holder returns the uid it loaded, and success means that uid equals the requested one.
    // For example, a request for 0 succeeds only when the holder answers DefaultModelUid.
    return holder->loadSDEngine(uid) == wanted;
}

// The path is a QString and not atomic, so both reads and writes go through g_aiMutex.
QString Environment::loadedSDPath()
{
    QMutexLocker lock(&g_aiMutex);
    return m_sdModelPath;
}

void Environment::setLoadedSDPath(QString path)
{
    QMutexLocker lock(&g_aiMutex);
    m_sdModelPath = path;
}

bool Environment::needSkintoneDetection()
{
    return m_needSkintoneDetection;
}
void Environment::setNeedSkintoneDetection(bool on)
{
    m_needSkintoneDetection = on;
}

int Environment::needsSecondarySEngineGuid(int uid)
{
    // Every uid other than SecondaryModelOwner gets 0.
    return uid == SecondaryModelOwner ? SecondaryModel : 0;
}

int Environment::classFromTwoModels(int uid, int cls, int secondCls)
{
    // For the owner uid the two class numbers combine as secondCls + 16 * cls - 4326. For example,
    // cls 271 and secondCls 3 give 3 + 4336 - 4326 = 13; every other uid keeps cls unchanged.
    return uid == SecondaryModelOwner ? secondCls + 16 * cls - 4326 : cls;
}

bool Environment::isClipartDetectionEnabled()
{
    return m_doClipartDetection;
}

void Environment::setClipartDetectionEnabled(bool enabled)
{
    // exchange stores the new value and returns the old one in one step. When they are equal
    // nothing changed and no observer is called, so repeated calls with the same value stay quiet.
    if (m_doClipartDetection.exchange(enabled) == enabled)
        return;
    // Notified from a copy, so that a callback may add or remove observers; an observer removed
    // meanwhile is skipped, as is one without a callback.
    QList<ClipartDetectionObserver *> observers;
    {
        QMutexLocker lock(&g_aiMutex);
        observers = m_clipartDetectionObservers;
    }
    // The mutex is taken per observer only for the membership check and is released before observe
    // runs, so an observer may call back into these methods without blocking on g_aiMutex.
    for (ClipartDetectionObserver *observer : qAsConst(observers)) {
        {
            QMutexLocker lock(&g_aiMutex);
            if (!m_clipartDetectionObservers.contains(observer))
                continue;
        }
        if (observer && observer->hasCallback())
            observer->observe(enabled);
    }
}

void Environment::addClipartDetectionObserver(ClipartDetectionObserver *observer)
{
    QMutexLocker lock(&g_aiMutex);
    // Duplicates are kept: an observer added twice sits twice in the list and is notified twice
    // per change.
    m_clipartDetectionObservers.append(observer);
}

void Environment::removeClipartDetectionObserver(ClipartDetectionObserver *observer)
{
    QMutexLocker lock(&g_aiMutex);
    // removeAll drops every copy, so one call undoes any number of adds.
    m_clipartDetectionObservers.removeAll(observer);
}
