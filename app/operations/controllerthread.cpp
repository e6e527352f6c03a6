/*
 * Runs a controller on a thread of its own. The constructor starts the thread and blocks on a
 * semaphore until run() has either made the controller through the factory or recorded a failure.
 * A failure is rethrown in the constructing thread once the thread has ended. Otherwise run()
 * serves events until quit.
 */
#include "controllerthread.h"

#include <QDebug>

#include <exception>
#include <memory>

ControllerThread::ControllerThread(ControllerFactoryBase *factory, QObject *parent)
    : QThread(parent), m_factory(factory)
{
    start(QThread::InheritPriority);
    // run() releases this exactly once, after m_controller or m_failure is set, so both are read
    // only afterwards.
    m_start.acquire();
    qDebug() << Q_FUNC_INFO << "Controller object has been created";
    if (m_failure) {
        wait();
        // The heap copy is freed before throwing; a new exception carries only its text.
        const std::unique_ptr<ControllerException> failure(m_failure);
        m_failure = nullptr;
        throw ControllerException(failure->msg());
    }
}

ControllerThread::~ControllerThread()
{
    if (isRunning())
        quit();
    wait();
    qDebug() << Q_FUNC_INFO << "Controller thread has exited.";
    m_controller.reset();
    delete m_failure;
}

QSharedPointer<Controller> ControllerThread::controller() const
{
    return m_controller;
}

void ControllerThread::run()
{
    qDebug() << Q_FUNC_INFO << "Starting thread" << QObject::thread();
    try {
        // Any exception type from the factory is turned into a ControllerException, so the
        // constructor always has one to rethrow.
        Controller *made = m_factory ? m_factory->create() : nullptr;
        if (!made)
            throw ControllerException(QStringLiteral("The controller factory made no controller"));
        m_controller = QSharedPointer<Controller>(made);
    } catch (const ControllerException &e) {
        m_failure = e.clone();
    } catch (const std::exception &e) {
        m_failure = new ControllerException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        m_failure = new ControllerException(QStringLiteral("The controller factory failed"));
    }
    m_start.release();
    if (m_failure)
        return;
    exec();
    qDebug() << Q_FUNC_INFO << "Leaving thread" << QObject::thread();
}
