/*
 * Test double for Operation: doPerform sets Succeeded or Failed at once, sets it from a
 * single-shot timer after m_delayMs (20 ms by default), or in Never mode sets nothing, leaving the
 * operation unfinished.
 */
#pragma once

#include "operations/operation.h"

#include <QTimer>

// An operation whose behaviour the test chooses.
class ScriptedOperation : public Operation
{
    Q_OBJECT
public:
    enum Mode
    {
        SyncSuccess,
        SyncFailure,
        AsyncSuccess,
        AsyncFailure,
        Never
    };
    explicit ScriptedOperation(Mode mode, int delayMs = 20) : m_mode(mode), m_delayMs(delayMs) {}

    void doPerform() override
    {
        switch (m_mode) {
        case SyncSuccess:
            setStatus(Succeeded);
            break;
        case SyncFailure:
            setStatus(Failed);
            break;
        case AsyncSuccess:
            // With this as the timer's context, the call is dropped if the operation is destroyed
            // first.
            QTimer::singleShot(m_delayMs, this, [this]() { setStatus(Succeeded); });
            break;
        case AsyncFailure:
            QTimer::singleShot(m_delayMs, this, [this]() { setStatus(Failed); });
            break;
        case Never:
            break;
        }
    }

private:
    Mode m_mode;
    int m_delayMs;
};
