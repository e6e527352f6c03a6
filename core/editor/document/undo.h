#pragma once

// Generic undo machinery of a document: a state change becomes a command on a QUndoStack; undo
// and redo re-install the stored states without making new commands.

#include "vorelle_export.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QSharedPointer>
#include <QUndoCommand>

class QUndoStack;

// How a state change enters the undo history.
enum PushOption
{
    Push = 0,          // an undo step
    PushMergeable = 1, // an undo step that merges with the previous one of the same text
    NoPush = 2         // no undo step
};
Q_DECLARE_METATYPE(PushOption)

// Base of undoable documents: announces each new command and how to push it.
class VORELLE_EXPORT Undoable : public QObject
{
    Q_OBJECT

public:
    explicit Undoable(QObject *parent = nullptr);

signals:
    void stateChanged(QUndoCommand *cmd, PushOption opt);
};

// Installs a state as the document's current state.
template <class T> class UndoState
{
public:
    virtual void setState(QSharedPointer<T> state, QString cmdId, PushOption opt) = 0;

protected:
    ~UndoState() = default;
};

// Tells whether an undo or redo is re-installing a stored state on this thread. A state change
// made meanwhile (by a slot run from the re-installed state's signals, say) must not push a
// command: the stack is in the middle of its own undo or redo and would lose or free commands.
class VORELLE_EXPORT UndoReplay
{
public:
    static bool active();

    class Scope
    {
    public:
        Scope();
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
    };
};

// The id of a command text: the first four bytes of the MD5 digest of its UTF-8 form, read as a
// big-endian signed number. Equal texts have equal ids, which lets the stack offer merges.
VORELLE_EXPORT int undoCommandId(const QString &text);

template <class T> class BaseCommand : public QUndoCommand
{
public:
    // Changes more than this many milliseconds apart never merge.
    static constexpr qint64 MergeWindowMs = 700;

    BaseCommand(const QString &text, PushOption option, UndoState<T> *target, QSharedPointer<T> newState,
                QSharedPointer<T> oldState)
        : text(text), option(option), createdMs(QDateTime::currentMSecsSinceEpoch()), target(target),
          newState(std::move(newState)), oldState(std::move(oldState))
    {
    }

    void undo() override
    {
        UndoReplay::Scope replay;
        target->setState(oldState, QString(), NoPush);
    }

    void redo() override
    {
        // The state is already current when the command is pushed.
        if (firstRedo) {
            firstRedo = false;
            return;
        }
        UndoReplay::Scope replay;
        target->setState(newState, QString(), NoPush);
    }

    int id() const override { return undoCommandId(text); }

    bool mergeWith(const QUndoCommand *command) override
    {
        const auto *other = dynamic_cast<const BaseCommand<T> *>(command);
        if (!other || option == Push || other->option == Push)
            return false;
        const qint64 diff = other->createdMs - createdMs;
        // A negative difference (the clock was set back) is no reason to merge.
        if (diff < 0 || diff > MergeWindowMs)
            return false;
        createdMs = other->createdMs;
        newState = other->newState;
        return true;
    }

    QString text;
    bool firstRedo = true;
    PushOption option;
    qint64 createdMs;
    UndoState<T> *target;
    QSharedPointer<T> newState;
    QSharedPointer<T> oldState;
};

// Owns the document's undo stack (limit 99) and pushes the commands the document announces.
class VORELLE_EXPORT StackManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int UndoLimit = 99;

    explicit StackManager(Undoable *undoable);

    QUndoStack *undoStack() const { return m_stack; }

private:
    void push(QUndoCommand *cmd, PushOption opt);

    QUndoStack *m_stack;
};
