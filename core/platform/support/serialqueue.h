#pragma once

// A serial operation queue: one worker thread runs the added operations one at a time in the
// order they were added. Cancelling marks every queued and running operation; queued ones are
// then skipped and a running one sees its flag through SerialQueue::currentOperation(). An
// operation stays counted until it has finished, so operationCount() includes the running one.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class SerialQueue
{
public:
    class Operation
    {
    public:
        bool isCancelled() const { return m_cancelled.load(); }
        void cancel() { m_cancelled.store(true); }

    private:
        friend class SerialQueue;
        std::function<void()> m_work;
        std::atomic<bool> m_cancelled{false};
    };

    SerialQueue();
    // Cancels every operation, waits for the running one and ends the worker thread. Called from
    // one of its own operations, the worker thread is left to end on its own.
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    // Queues an operation; the handle lets the caller cancel just this one.
    std::shared_ptr<Operation> addOperation(std::function<void()> work);
    // Marks every queued and running operation cancelled. Queued ones never start.
    void cancelAllOperations();
    // Waits until no operation is queued or running. timeoutMs < 0 waits without a limit. False
    // when the time ran out, or when called from an operation of this queue (it would wait for
    // itself).
    bool waitUntilAllOperationsAreFinished(int timeoutMs = -1);
    // Queued operations plus the running one.
    int operationCount() const;
    // True when the first operation (the running one, else the next queued one) is cancelled.
    bool firstOperationCancelled() const;

    // The queue whose operation runs on the calling thread; null on any other thread.
    static SerialQueue *current();
    // The operation running on the calling thread; null outside a queue.
    static Operation *currentOperation();

private:
    // Shared with the worker thread, which may outlive the queue object when an operation of the
    // queue deletes it.
    struct State
    {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable idle;
        std::deque<std::shared_ptr<Operation>> operations; // the front one runs
        bool stop = false;
    };
    static void run(SerialQueue *queue, std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

// True on the application's main thread: the QCoreApplication's thread, or the process's first
// thread when there is no application object.
bool isMainThread();
