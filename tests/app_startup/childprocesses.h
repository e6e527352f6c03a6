#pragma once

// Child processes of the multi-process tests: every wait on them has a time limit.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>

namespace childprocesses {

// The next line that p writes on its standard output, line end included; what has come when p
// ends or limitMs pass without a whole line.
inline QByteArray nextLine(QProcess *p, int limitMs)
{
    QElapsedTimer t;
    t.start();
    while (!p->canReadLine() && t.elapsed() < limitMs && p->state() != QProcess::NotRunning)
        p->waitForReadyRead(100);
    return p->readLine();
}

// The exit code of p once it has ended; -1000 when it is still running after limitMs (it is then
// killed).
inline int finish(QProcess *p, int limitMs, QProcess::ExitStatus *status = nullptr)
{
    if (!p->waitForFinished(limitMs)) {
        p->kill();
        p->waitForFinished();
        return -1000;
    }
    if (status)
        *status = p->exitStatus();
    return p->exitCode();
}

// Ends the processes that still run, SIGTERM first so that they end normally, and deletes them
// all.
inline void stopAll(QList<QProcess *> &processes)
{
    for (QProcess *p : qAsConst(processes)) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished();
            }
        }
        delete p;
    }
    processes.clear();
}

} // namespace childprocesses
