#pragma once

#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>

// One background job of the apps manager: performed once, it ends with a result code and an
// error text and reports through finished(), error() and progress().
class Operation : public QObject
{
    Q_OBJECT
public:
    enum Result
    {
        Succeeded = 0,
        Failed = 1,
        NotRun = 4
    };

    explicit Operation(QObject *parent = nullptr);
    ~Operation() override;

    // Runs the job (calls doPerform()).
    void perform();

    // The job itself. Runs on the thread that calls it; reports through setStatus().
    virtual void doPerform() = 0;

    int status() const;
    // Stores the code and emits finished() for Succeeded, error() for anything else.
    void setStatus(const Operation::Result &code);
    void setProgress(float percent);

    QString errorString() const;
    void setErrorString(const QString &text);

signals:
    void finished();
    void error();
    void progress(float percent);

private:
    // The result is written on the thread that performs the job and read on the thread that
    // started it, possibly while a second report is being made.
    mutable QMutex m_lock;
    int m_status = NotRun;
    QString m_errorString;
};

Q_DECLARE_METATYPE(QSharedPointer<Operation>)

// Runs the operation on the calling thread in a local event loop until it reports or the
// time-out passes (0: no time-out) and returns its status (NotRun when the time-out came first).
int performBlocking(Operation *operation, unsigned int timeoutMs);
