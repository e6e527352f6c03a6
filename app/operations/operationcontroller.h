#pragma once

#include "controller.h"
#include "operation.h"

#include <QList>
#include <QSharedPointer>

// Runs queued operations on the controller thread strictly one after another, oldest first.
class OperationController : public Controller
{
    Q_OBJECT
public:
    explicit OperationController(QObject *parent = nullptr);

    void startNext();

signals:
    // Emitted after each operation, whatever its result.
    void finished(QSharedPointer<Operation> op);

public slots:
    void doPerform(QSharedPointer<Operation> op);
    void onOperationDone(QSharedPointer<Operation> op);

private:
    QList<QSharedPointer<Operation>> m_queue;
    bool m_busy = false;
};
