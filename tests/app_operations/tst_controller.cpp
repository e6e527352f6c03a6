/*
 * Tests the operation machinery: what performBlocking returns and whether it keeps the caller's
 * events flowing, the status signals an operation emits, and ControllerThread, which builds its
 * controller through a factory and runs it on its own thread. RecordingOperation logs its steps
 * under a shared mutex and can wait on an HTTPS download from a local test server inside the
 * controller thread. Starter emits operations to the controller's doPerform slot, so they arrive
 * queued as they do from the GUI. The later tests check arrival order, which thread did the work,
 * where signals are received and how destroying the thread ends a stalled wait.
 */
#include "operations/controllerthread.h"
#include "operations/httpgetoperation.h"
#include "operations/operationcontroller.h"
#include "testhttpsserver.h"
#include "testoperations.h"
#include "vortest.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>

namespace {

// Records when its work starts and ends; optionally waits on a download inside the controller
// thread, as an install does.
class RecordingOperation : public Operation
{
    Q_OBJECT
public:
    // A default, invalid download address means doPerform does no download and target is unused.
    RecordingOperation(const QString &name, QStringList *log, QMutex *lock, QUrl download = QUrl(),
                       QString target = QString())
        : m_name(name), m_log(log), m_lock(lock), m_download(download), m_target(target)
    {
    }

    // Logs "<name> start", an optional "<name> download <result>" and "<name> end". With a
    // download, the status follows the result: 0 gives Succeeded, anything else Failed. The name
    // "silent" leaves the status NotRun so a test can check that finished(op) still comes. Any
    // other name sets Succeeded.
    void doPerform() override
    {
        record(m_name + QStringLiteral(" start"));
        // Kept so tests can compare it with the ControllerThread that should run the work.
        threadOfWork = QThread::currentThread();
        if (m_download.isValid()) {
            QFile target(m_target);
            HttpGetOperation get(m_download, &target);
            // Emitted just before the blocking wait, so a test knows the operation is now inside
            // the controller thread's loop.
            emit waiting();
            // A time-out of 0, which the performBlocking rows call no time-out, so the transfer
            // itself or the thread's destruction ends this wait.
            const int result = performBlocking(&get, 0);
            record(m_name + QStringLiteral(" download %1").arg(result));
            setStatus(result == 0 ? Succeeded : Failed);
        } else if (m_name != QLatin1String("silent")) {
            setStatus(Succeeded);
        }
        record(m_name + QStringLiteral(" end"));
    }

    // Atomic because it is written on the controller thread and read on the test thread.
    std::atomic<QThread *> threadOfWork{nullptr};

signals:
    void waiting();

private:
    // The log is appended on the controller thread while the test thread may read it, so every
    // access holds the shared mutex.
    void record(const QString &line)
    {
        QMutexLocker locker(m_lock);
        m_log->append(line);
    }

    QString m_name;
    QStringList *m_log;
    QMutex *m_lock;
    QUrl m_download;
    QString m_target;
};

// Its constructor throws, so the factory's creation fails and the exception must reach whoever
// builds the ControllerThread.
class ThrowingController : public Controller
{
public:
    ThrowingController() { throw ControllerException(QStringLiteral("no controller today")); }
};

// Emits operations to the controller of the thread as the main window and the tiles do.
class Starter : public QObject
{
    Q_OBJECT
public:
    // qobject_cast leaves controller null if the thread's controller is not an
    // OperationController; tests check this before use. The controller lives on another thread, so
    // the auto connection queues each doPerform call there in emission order.
    explicit Starter(ControllerThread &thread)
        : controller(qobject_cast<OperationController *>(thread.controller().data()))
    {
        connect(this, &Starter::operationStart, controller, &OperationController::doPerform);
    }

    OperationController *const controller;

signals:
    void operationStart(QSharedPointer<Operation> op);
};

} // namespace

class TestController : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { vortest::TestCertificates::trustTestCa(); }

    // expected is both the return value of performBlocking and the status afterwards: 0 on
    // success, 1 on failure, and 4 when the operation never reports within the 50 ms time-out.
    void performBlocking_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<uint>("timeout");
        QTest::addColumn<int>("expected");
        QTest::newRow("sync success, no time-out") << int(ScriptedOperation::SyncSuccess) << 0u << 0;
        QTest::newRow("sync failure, no time-out") << int(ScriptedOperation::SyncFailure) << 0u << 1;
        QTest::newRow("sync failure, time-out") << int(ScriptedOperation::SyncFailure) << 5000u << 1;
        QTest::newRow("async success, no time-out") << int(ScriptedOperation::AsyncSuccess) << 0u << 0;
        QTest::newRow("async failure, time-out") << int(ScriptedOperation::AsyncFailure) << 5000u << 1;
        QTest::newRow("async success, long time-out") << int(ScriptedOperation::AsyncSuccess) << 3000u << 0;
        QTest::newRow("never reports, time-out") << int(ScriptedOperation::Never) << 50u << 4;
    }

    void performBlocking()
    {
        QFETCH(int, mode);
        QFETCH(uint, timeout);
        QFETCH(int, expected);
        ScriptedOperation op{ScriptedOperation::Mode(mode)};
        QSignalSpy finished(&op, &Operation::finished);
        QSignalSpy error(&op, &Operation::error);
        QCOMPARE(::performBlocking(&op, timeout), expected);
        QCOMPARE(op.status(), expected);
        // finished comes only on success and error only on failure; the time-out row gets neither.
        QCOMPARE(finished.count(), expected == 0 ? 1 : 0);
        QCOMPARE(error.count(), expected == 1 ? 1 : 0);
    }

    void performBlockingKeepsEventsFlowing()
    {
        // Timers of the calling thread are delivered while the loop waits.
        bool fired = false;
        // A zero timer posted to this thread; it only fires if performBlocking runs an event loop
        // while waiting.
        QTimer::singleShot(0, [&fired]() { fired = true; });
        ScriptedOperation op(ScriptedOperation::AsyncSuccess, 50);
        QCOMPARE(::performBlocking(&op, 0), 0);
        QVERIFY(fired);
    }

    void statusReportsAgain()
    {
        ScriptedOperation op(ScriptedOperation::Never);
        QSignalSpy finished(&op, &Operation::finished);
        QSignalSpy error(&op, &Operation::error);
        QCOMPARE(op.status(), int(Operation::NotRun));
        // Each setStatus(Failed) emits error again, so two calls give two signals; the later
        // Succeeded emits finished once and leaves the status 0.
        op.setStatus(Operation::Failed);
        op.setStatus(Operation::Failed);
        op.setStatus(Operation::Succeeded);
        QCOMPARE(error.count(), 2);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(op.status(), 0);
    }

    void factoryFailureThrows()
    {
        ControllerFactory<ThrowingController> factory;
        // The factory's debug line is expected before the controller's constructor throws.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Controller object has been created"));
        QString message;
        try {
            // The controller's exception must come out of this constructor; reaching the next line
            // means it was swallowed.
            ControllerThread thread(&factory);
            QFAIL("the constructor did not throw");
        } catch (const ControllerException &e) {
            message = e.msg();
        }
        QCOMPARE(message, QStringLiteral("no controller today"));
        // clone must carry the message over, and raise must rethrow it as a ControllerException.
        QScopedPointer<ControllerException> copy(ControllerException(message).clone());
        QCOMPARE(copy->msg(), message);
        QVERIFY_EXCEPTION_THROWN(copy->raise(), ControllerException);
    }

    void controllerRunsOnItsThread()
    {
        auto *factory = new ControllerFactory<OperationController>;
        std::unique_ptr<ControllerFactoryBase> owner(factory); // deleted through the base
        ControllerThread thread(factory);
        QVERIFY(thread.controller());
        // The controller object's affinity is the ControllerThread itself, not the test thread.
        QCOMPARE(thread.controller()->thread(), static_cast<QThread *>(&thread));
        QVERIFY(thread.isRunning());
    }

    // Operations run one after another in arrival order, on the controller thread; one queued
    // while the first waits in its download loop is not started inside that loop.
    void fifoWithStalledTransfer()
    {
        vortest::TestHttpsServer server;
        QVERIFY(server.isListening());
        vortest::Route slow = vortest::Route::ok("payload");
        // The 400 ms delay keeps the first operation inside its download long enough for the other
        // two to be queued behind it.
        slow.delayMs = 400;
        server.setRoute("/slow", slow);
        QTemporaryDir dir;

        ControllerFactory<OperationController> factory;
        ControllerThread thread(&factory);
        Starter starter(thread);
        QVERIFY(starter.controller);
        QSignalSpy done(starter.controller, &OperationController::finished);

        QStringList log;
        QMutex lock;
        auto first = QSharedPointer<RecordingOperation>::create(QStringLiteral("first"), &log, &lock,
                                                                server.url(QStringLiteral("/slow")),
                                                                dir.filePath(QStringLiteral("slow.bin")));
        auto second = QSharedPointer<RecordingOperation>::create(QStringLiteral("second"), &log, &lock);
        auto third = QSharedPointer<RecordingOperation>::create(QStringLiteral("silent"), &log, &lock);
        std::atomic<bool> waiting{false};
        connect(
            first.data(), &RecordingOperation::waiting, first.data(), [&waiting]() { waiting = true; },
            Qt::DirectConnection);
        emit starter.operationStart(first);
        // Queuing the others only once the first is waiting checks that the download's nested loop
        // does not run their queued doPerform calls; the expected log shows second starting only
        // after "first end".
        QTRY_VERIFY_WITH_TIMEOUT(waiting.load(), vortest::kWaitMs);
        emit starter.operationStart(second);
        emit starter.operationStart(third);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 3, vortest::kWaitMs);

        QCOMPARE(log, QStringList({"first start", "first download 0", "first end", "second start",
                                   "second end", "silent start", "silent end"}));
        // Each finished carries the operation's shared pointer, in arrival order.
        QCOMPARE(done.at(0).at(0).value<QSharedPointer<Operation>>(), first.staticCast<Operation>());
        QCOMPARE(done.at(1).at(0).value<QSharedPointer<Operation>>(), second.staticCast<Operation>());
        QCOMPARE(done.at(2).at(0).value<QSharedPointer<Operation>>(), third.staticCast<Operation>());
        // An operation that never set a status still produces finished(op).
        QCOMPARE(third->status(), int(Operation::NotRun));
        QCOMPARE(first->threadOfWork.load(), static_cast<QThread *>(&thread));
        QCOMPARE(second->threadOfWork.load(), static_cast<QThread *>(&thread));
        QCOMPARE(first->status(), 0);
    }

    // The operation's own signals reach receivers on the GUI thread.
    void signalsComeBackOnGuiThread()
    {
        ControllerFactory<OperationController> factory;
        ControllerThread thread(&factory);
        Starter starter(thread);
        QStringList log;
        QMutex lock;
        auto op = QSharedPointer<RecordingOperation>::create(QStringLiteral("one"), &log, &lock);
        QThread *receivedOn = nullptr;
        QObject receiver;
        // The receiver lives on the test thread, so the lambda runs there even though the
        // operation emits from the controller thread.
        connect(op.data(), &Operation::finished, &receiver,
                [&receivedOn]() { receivedOn = QThread::currentThread(); });
        emit starter.operationStart(op);
        QTRY_VERIFY_WITH_TIMEOUT(receivedOn != nullptr, vortest::kWaitMs);
        QCOMPARE(receivedOn, QThread::currentThread());
        QCOMPARE(op->threadOfWork.load(), static_cast<QThread *>(&thread));
    }

    // Destroying the thread while an operation waits for a stalled download ends the wait; the
    // operation fails and the destructor returns after it.
    void destroyWhileRunning()
    {
        vortest::TestHttpsServer server;
        // The body is 1000 bytes and the server stops sending after 10, so the download stays
        // stuck until something ends it.
        vortest::Route stall = vortest::Route::ok(QByteArray(1000, 'x'));
        stall.stallAt = 10;
        server.setRoute("/stall", stall);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("kept.bin"));
        {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("previous");
        }
        QStringList log;
        QMutex lock;
        auto op = QSharedPointer<RecordingOperation>::create(QStringLiteral("install"), &log, &lock,
                                                             server.url(QStringLiteral("/stall")), target);
        std::atomic<bool> waiting{false};
        connect(
            op.data(), &RecordingOperation::waiting, op.data(), [&waiting]() { waiting = true; },
            Qt::DirectConnection);
        {
            ControllerFactory<OperationController> factory;
            ControllerThread thread(&factory);
            Starter starter(thread);
            emit starter.operationStart(op);
            QTRY_VERIFY_WITH_TIMEOUT(waiting.load(), vortest::kWaitMs);
            // Gives the transfer time to reach its stall before the block ends and the thread,
            // factory and starter are destroyed.
            QTest::qWait(100);
        }
        QMutexLocker locker(&lock);
        QCOMPARE(log.last(), QStringLiteral("install end"));
        // The download ended with result 4, and the log shows the operation still ran to its
        // "install end" line.
        QVERIFY(log.contains(QStringLiteral("install download 4")));
        QCOMPARE(op->status(), int(Operation::Failed));
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("previous"));
    }
};

VOR_TEST_MAIN(TestController)
#include "tst_controller.moc"
