#pragma once

#include "controller.h"
#include "controllerexception.h"

#include <QSemaphore>
#include <QSharedPointer>
#include <QThread>

// The thread that owns the controller. The controller is made inside the new thread by the
// factory, so its slots run there; the constructor returns once it exists and throws
// ControllerException when the factory failed.
class ControllerThread : public QThread
{
    Q_OBJECT
public:
    explicit ControllerThread(ControllerFactoryBase *factory, QObject *parent = nullptr);
    // Stops the event loop and waits for the thread; an operation still running is waited for.
    ~ControllerThread() override;

    QSharedPointer<Controller> controller() const;

protected:
    void run() override;

private:
    QSharedPointer<Controller> m_controller;
    ControllerFactoryBase *m_factory;
    QSemaphore m_start{0};
    ControllerException *m_failure = nullptr;
};
