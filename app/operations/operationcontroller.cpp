#include "operationcontroller.h"

OperationController::OperationController(QObject *parent) : Controller(parent)
{
    qRegisterMetaType<QSharedPointer<Operation>>("QSharedPointer<Operation>");
}

void OperationController::doPerform(QSharedPointer<Operation> op)
{
    m_queue.append(op);
    // An operation waiting in a nested event loop lets further calls arrive here: they only
    // queue, because the running one holds the busy flag.
    if (!m_busy)
        startNext();
}

void OperationController::onOperationDone(QSharedPointer<Operation> op)
{
    emit finished(op);
    m_busy = false;
    startNext();
}

void OperationController::startNext()
{
    while (!m_queue.isEmpty()) {
        m_busy = true;
        const QSharedPointer<Operation> op = m_queue.takeFirst();
        if (op)
            op->perform();
        emit finished(op);
    }
    m_busy = false;
}
