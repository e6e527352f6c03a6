/*
 * Holds the shared state of every job: the result code and error text are guarded by a mutex
 * because they are written by the performing thread and read by others. setStatus turns a code
 * into the finished() or error() signal, and performBlocking waits for that signal in a local
 * event loop with an optional time-out.
 */
#include "operation.h"

#include <QEventLoop>
#include <QMetaType>
#include <QMutexLocker>
#include <QTimer>

#include <limits>

Operation::Operation(QObject *parent) : QObject(parent)
{
    // The registration lets a shared operation pointer travel through queued connections;
    // repeating it per object is harmless.
    qRegisterMetaType<QSharedPointer<Operation>>("QSharedPointer<Operation>");
}

Operation::~Operation() = default;

void Operation::perform()
{
    doPerform();
}

int Operation::status() const
{
    QMutexLocker locker(&m_lock);
    return m_status;
}

void Operation::setStatus(const Operation::Result &code)
{
    {
        QMutexLocker locker(&m_lock);
        m_status = code;
    }
    // Signals are emitted after the lock is released, so receivers may call status() without
    // deadlock.
    if (code == Succeeded)
        emit finished();
    else
        emit error();
}

void Operation::setProgress(float percent)
{
    emit progress(percent);
}

QString Operation::errorString() const
{
    QMutexLocker locker(&m_lock);
    return m_errorString;
}

void Operation::setErrorString(const QString &text)
{
    QMutexLocker locker(&m_lock);
    m_errorString = text;
}

int performBlocking(Operation *operation, unsigned int timeoutMs)
{
    QEventLoop loop;
    bool reported = false;
    // A job that reports synchronously inside doPerform sets reported before the loop starts, so
    // exec() is skipped instead of waiting forever.
    auto onReport = [&loop, &reported]() {
        reported = true;
        loop.quit();
    };
    const QMetaObject::Connection done = QObject::connect(operation, &Operation::finished, &loop, onReport);
    const QMetaObject::Connection failed = QObject::connect(operation, &Operation::error, &loop, onReport);

    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(timeoutMs >= 2000 ? Qt::CoarseTimer : Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (timeoutMs != 0)
        timer.start(int(qMin<unsigned int>(timeoutMs, unsigned(std::numeric_limits<int>::max()))));

    operation->doPerform();
    if (!reported)
        loop.exec();

    QObject::disconnect(done);
    QObject::disconnect(failed);
    // After a time-out the status is whatever was last set, NotRun if the job never reported.
    return operation->status();
}
