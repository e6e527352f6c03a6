// The serial operation queue: order, cancellation, waiting and the queue of the calling thread.

#include "platform/support/serialqueue.h"

#include "vortest.h"

#include <QtTest>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

// Each scenario gets a fresh queue in one data-driven slot; deleting a queue from its own
// operation needs a heap queue and has a slot of its own.
class SerialQueueTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row carries only a scenario name, which behaviour() compares as an exact string, so a
    // new row needs a matching branch or it ends in QFAIL.
    void behaviour_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("operations run one at a time in the order added") << "fifo";
        QTest::newRow("cancel all skips queued operations") << "cancel all";
        QTest::newRow("the running operation sees its cancel flag") << "running sees cancel";
        QTest::newRow("wait until idle, with and without a limit") << "wait until idle";
        QTest::newRow("current queue only on its own thread") << "current queue";
    }
    void behaviour()
    {
        QFETCH(QString, scenario);
        SerialQueue queue;
        std::mutex mutex;
        std::vector<int> ran;
        // Operations append from the queue's thread while the test thread reads ran after a wait,
        // so every append goes through the mutex.
        const auto note = [&](int i) {
            std::lock_guard<std::mutex> lock(mutex);
            ran.push_back(i);
        };

        if (scenario == QLatin1String("fifo")) {
            // running counts bodies in progress; finding it nonzero on entry means two operations
            // overlapped, and overlap records that.
            std::atomic<int> running{0}, overlap{0};
            for (int i = 0; i < 50; ++i)
                queue.addOperation([&, i] {
                    if (running.fetch_add(1) != 0)
                        ++overlap;
                    note(i);
                    running.fetch_sub(1);
                });
            // With a limit in milliseconds the wait returns false if the queue is not idle in
            // time, so the test fails instead of hanging.
            QVERIFY(queue.waitUntilAllOperationsAreFinished(60000));
            QCOMPARE(int(ran.size()), 50);
            for (int i = 0; i < 50; ++i)
                QCOMPARE(ran[std::size_t(i)], i);
            QCOMPARE(overlap.load(), 0);
            QCOMPARE(queue.operationCount(), 0);
        } else if (scenario == QLatin1String("cancel all")) {
            std::promise<void> release;
            std::promise<void> started;
            // The first operation reports that it started and then blocks on the gate, so the
            // cancel below meets one running and three queued operations; the gate is a
            // shared_future so the lambda holds its own copy.
            std::shared_future<void> gate = release.get_future().share();
            queue.addOperation([&, gate] {
                started.set_value();
                gate.wait();
                note(0);
            });
            for (int i = 1; i <= 3; ++i)
                queue.addOperation([&, i] { note(i); });
            // Waiting for the start makes the count deterministic: the running operation still
            // counts, which gives 4.
            started.get_future().wait();
            QCOMPARE(queue.operationCount(), 4);
            queue.cancelAllOperations();
            // The gate opens only after the cancel, so operation 0 is cancelled mid-run yet still
            // completes its note(0).
            release.set_value();
            QVERIFY(queue.waitUntilAllOperationsAreFinished(60000));
            // The running one finishes its work; the queued ones never start.
            QCOMPARE(ran, std::vector<int>{0});
            // The queue still accepts and runs work after cancelAllOperations, which gives {0, 9}.
            queue.addOperation([&] { note(9); });
            QVERIFY(queue.waitUntilAllOperationsAreFinished(60000));
            QCOMPARE(ran, (std::vector<int>{0, 9}));
        } else if (scenario == QLatin1String("running sees cancel")) {
            std::promise<void> started;
            std::atomic<bool> sawCancel{false};
            queue.addOperation([&] {
                started.set_value();
                SerialQueue::Operation *op = SerialQueue::currentOperation();
                // If currentOperation returned null the loop would end at once and sawCancel would
                // stay false, failing the check below.
                while (op && !op->isCancelled())
                    std::this_thread::yield();
                sawCancel = op != nullptr;
            });
            started.get_future().wait();
            // firstOperationCancelled reads the flag of the operation still spinning above: false
            // before the cancel, true after it.
            QVERIFY(!queue.firstOperationCancelled());
            queue.cancelAllOperations();
            QVERIFY(queue.firstOperationCancelled());
            QVERIFY(queue.waitUntilAllOperationsAreFinished(60000));
            QVERIFY(sawCancel.load());
        } else if (scenario == QLatin1String("wait until idle")) {
            std::promise<void> release;
            std::shared_future<void> gate = release.get_future().share();
            queue.addOperation([gate] { gate.wait(); });
            QCOMPARE(queue.operationCount(), 1);
            QVERIFY(!queue.waitUntilAllOperationsAreFinished(50)); // still running: the limit ends the wait
            release.set_value();
            QVERIFY(queue.waitUntilAllOperationsAreFinished());
            QCOMPARE(queue.operationCount(), 0);
            // From one of its own operations the wait would never end: it refuses at once.
            std::atomic<int> fromInside{-1};
            // fromInside starts at -1, so an operation that never ran can be told apart from a
            // refused wait (0).
            queue.addOperation([&] { fromInside = queue.waitUntilAllOperationsAreFinished() ? 1 : 0; });
            QVERIFY(queue.waitUntilAllOperationsAreFinished(60000));
            QCOMPARE(fromInside.load(), 0);
        } else if (scenario == QLatin1String("current queue")) {
            SerialQueue other;
            // Written on the worker threads and read only after both waits have returned.
            SerialQueue *seen[2] = {nullptr, nullptr};
            queue.addOperation([&] { seen[0] = SerialQueue::current(); });
            other.addOperation([&] { seen[1] = SerialQueue::current(); });
            QVERIFY(queue.waitUntilAllOperationsAreFinished(60000));
            QVERIFY(other.waitUntilAllOperationsAreFinished(60000));
            QCOMPARE(seen[0], &queue);
            QCOMPARE(seen[1], &other);
            // The test thread runs no queue operation, so both lookups give null here.
            QCOMPARE(SerialQueue::current(), static_cast<SerialQueue *>(nullptr));
            QCOMPARE(SerialQueue::currentOperation(), static_cast<SerialQueue::Operation *>(nullptr));
            QVERIFY(isMainThread());
            std::atomic<int> mainOnWorker{-1};
            // The same check inside an operation must give 0, because operations run on the
            // queue's own thread.
            queue.addOperation([&] { mainOnWorker = isMainThread() ? 1 : 0; });
            QVERIFY(queue.waitUntilAllOperationsAreFinished(60000));
            QCOMPARE(mainOnWorker.load(), 0);
        } else {
            QFAIL("unknown scenario");
        }
    }

    // A queue deleted by one of its own operations lets its thread end on its own.
    void deletedFromItsOwnOperation()
    {
        // Allocated on the heap because the operation itself deletes it; done is set after the
        // delete, and the 60 s wait fails the test if the operation never ends.
        auto *queue = new SerialQueue;
        std::promise<void> done;
        queue->addOperation([&] {
            delete queue;
            done.set_value();
        });
        QCOMPARE(done.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    }
};

VOR_TEST_MAIN(SerialQueueTest)
#include "tst_serialqueue.moc"
