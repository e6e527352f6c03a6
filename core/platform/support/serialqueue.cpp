/*
 * Runs queued work one item at a time, in order, on a single worker thread. The queue and its
 * worker share a State (mutex, deque of operations, wake and idle condition variables, stop flag)
 * through a shared_ptr, so the worker can still use it after the queue object is gone. An
 * operation stays at the front of the deque while it runs, so counts and idle waits include it;
 * cancelled operations are popped without running.
 */
#include "platform/support/serialqueue.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

thread_local SerialQueue *t_currentQueue = nullptr;
thread_local SerialQueue::Operation *t_currentOperation = nullptr;

} // namespace

SerialQueue::SerialQueue() : m_state(std::make_shared<State>())
{
    // A lambda keeps the thread state type local to this file, out of the library's symbol table.
    m_thread = std::thread([this, state = m_state]() mutable { run(this, std::move(state)); });
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        for (auto &op : m_state->operations)
            op->cancel();
        m_state->stop = true;
    }
    m_state->wake.notify_all();
    // A queue destroyed from inside its own work cannot join its own thread; the thread is
    // detached and drains the cancelled operations through the shared state.
    if (std::this_thread::get_id() == m_thread.get_id()) {
        t_currentQueue = nullptr;
        m_thread.detach();
    } else {
        m_thread.join();
    }
}

std::shared_ptr<SerialQueue::Operation> SerialQueue::addOperation(std::function<void()> work)
{
    auto op = std::make_shared<Operation>();
    op->m_work = std::move(work);
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->operations.push_back(op);
    }
    m_state->wake.notify_all();
    return op;
}

void SerialQueue::cancelAllOperations()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    for (auto &op : m_state->operations)
        op->cancel();
}

bool SerialQueue::waitUntilAllOperationsAreFinished(int timeoutMs)
{
    // A wait on the queue's own thread could never see it idle, so it returns false at once.
    if (current() == this)
        return false;
    std::unique_lock<std::mutex> lock(m_state->mutex);
    const auto idle = [this] { return m_state->operations.empty(); };
    // A negative timeout waits without limit.
    if (timeoutMs < 0) {
        m_state->idle.wait(lock, idle);
        return true;
    }
    return m_state->idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), idle);
}

int SerialQueue::operationCount() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return int(m_state->operations.size());
}

bool SerialQueue::firstOperationCancelled() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return !m_state->operations.empty() && m_state->operations.front()->isCancelled();
}

SerialQueue *SerialQueue::current()
{
    return t_currentQueue;
}

SerialQueue::Operation *SerialQueue::currentOperation()
{
    return t_currentOperation;
}

void SerialQueue::run(SerialQueue *queue, std::shared_ptr<State> state)
{
    t_currentQueue = queue;
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        // Sleeps until there is work or stop is set; after stop, the remaining cancelled
        // operations are still popped before the loop ends.
        state->wake.wait(lock, [&] { return state->stop || !state->operations.empty(); });
        if (state->operations.empty())
            break; // stopped and drained
        std::shared_ptr<Operation> op = state->operations.front();
        if (!op->isCancelled()) {
            // The lock is released while work runs, so other threads can add, cancel or count
            // operations meanwhile.
            lock.unlock();
            t_currentOperation = op.get();
            op->m_work();
            t_currentOperation = nullptr;
            // What the work captured goes on this thread, before the queue counts it done.
            op->m_work = nullptr;
            lock.lock();
        }
        state->operations.pop_front();
        if (state->operations.empty())
            state->idle.notify_all();
    }
    t_currentQueue = nullptr;
}

bool isMainThread()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    // Without a QCoreApplication, the main thread on Linux is the one whose thread id equals the
    // process id.
    return ::syscall(SYS_gettid) == ::getpid();
}
