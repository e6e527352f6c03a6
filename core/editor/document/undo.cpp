/*
 * Owns a document's QUndoStack and pushes the commands its stateChanged signal carries. A
 * thread-local depth, raised by UndoReplay::Scope while a command re-installs a state, makes push
 * refuse commands during replay.
 */
#include "editor/document/undo.h"

#include <QUndoStack>
#include <QtDebug>

namespace {
// A depth, not a flag, so nested scopes end replay only when the outermost closes; per thread, so
// other threads still push.
thread_local int t_replayDepth = 0;
// Registered at static initialisation so PushOption can travel through queued signal connections.
const int s_pushOptionType = qRegisterMetaType<PushOption>("PushOption");
} // namespace

Undoable::Undoable(QObject *parent) : QObject(parent)
{
    Q_UNUSED(s_pushOptionType);
}

bool UndoReplay::active()
{
    return t_replayDepth > 0;
}

UndoReplay::Scope::Scope()
{
    ++t_replayDepth;
}

UndoReplay::Scope::~Scope()
{
    --t_replayDepth;
}

int undoCommandId(const QString &text)
{
    QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5);
    QDataStream stream(&digest, QIODevice::ReadOnly);
    qint32 id = 0;
    stream >> id;
    return id;
}

StackManager::StackManager(Undoable *undoable) : QObject(undoable), m_stack(new QUndoStack(undoable))
{
    // Set at construction, while the stack is still empty, the only time QUndoStack accepts a new
    // limit.
    m_stack->setUndoLimit(UndoLimit);
    connect(undoable, &Undoable::stateChanged, this, &StackManager::push);
}

void StackManager::push(QUndoCommand *cmd, PushOption opt)
{
    if (opt == NoPush || !cmd)
        return;
    if (UndoReplay::active()) {
        // Pushing from inside undo() or redo() would reorder the history or free the running command.
        qWarning() << "Undo step refused while the history is being replayed";
        // The stack would have owned the command, so a refused one is deleted here.
        delete cmd;
        return;
    }
    m_stack->push(cmd);
}
