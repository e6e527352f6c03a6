/*
 * Tests the undo machinery through Doc, a minimal Undoable that wraps each new State in a
 * BaseCommand and emits stateChanged for its StackManager to push. The cases cover merging of
 * mergeable steps by text and by time, ids derived from command text, the 99-step limit, refusal
 * of pushes made while undo or redo re-installs a state, and ownership of the stack. Doc.edit sets
 * each command's creation time through nextCreatedMs, so timings are exact instead of read from
 * the clock.
 */
#include "vortest.h"

#include <QSignalSpy>
#include <QUndoStack>

#include "editor/document/undo.h"

namespace {

struct State
{
    int value = 0;
};

// A minimal document: installs states, announcing a command first unless NoPush.
class Doc : public Undoable, public UndoState<State>
{
public:
    // Starts from a State with value 0, which a full undo must return to.
    Doc() : current(QSharedPointer<State>::create()), manager(this) {}

    // The command is built from the new state and the current one before current is replaced, so
    // undo can reinstall the old state. NoPush only installs.
    void setState(QSharedPointer<State> state, QString cmdId, PushOption opt) override
    {
        if (opt != NoPush) {
            auto *cmd = new BaseCommand<State>(cmdId, opt, this, state, current);
            // -1 keeps the command's own creation time.
            if (nextCreatedMs >= 0)
                cmd->createdMs = nextCreatedMs;
            emit stateChanged(cmd, opt);
        }
        current = state;
        ++installs;
        // Runs after each install, including installs made by undo and redo, so a test can react
        // as a connected slot would.
        if (onInstall)
            onInstall();
    }

    void edit(int value, const QString &text, PushOption opt, qint64 createdMs = -1)
    {
        auto s = QSharedPointer<State>::create();
        s->value = value;
        nextCreatedMs = createdMs;
        setState(s, text, opt);
    }

    QSharedPointer<State> current;
    StackManager manager;
    qint64 nextCreatedMs = -1;
    int installs = 0;
    std::function<void()> onInstall;
};

} // namespace

class TestUndo : public QObject
{
    Q_OBJECT

private slots:
    void merging_data()
    {
        QTest::addColumn<int>("firstOption");
        QTest::addColumn<int>("secondOption");
        QTest::addColumn<QString>("secondText");
        QTest::addColumn<qint64>("gapMs");
        QTest::addColumn<int>("steps");
        // Options as ints: 0 Push, 1 PushMergeable, 2 NoPush. Two mergeable crop edits at most 700
        // ms apart join; 701 ms, a different text, a Push on either side or a clock set back keep
        // two steps.
        QTest::newRow("700 ms merge") << 1 << 1 << "crop" << qint64(700) << 1;
        QTest::newRow("701 ms do not") << 1 << 1 << "crop" << qint64(701) << 2;
        QTest::newRow("same time merge") << 1 << 1 << "crop" << qint64(0) << 1;
        QTest::newRow("Push then mergeable") << 0 << 1 << "crop" << qint64(10) << 2;
        QTest::newRow("mergeable then Push") << 1 << 0 << "crop" << qint64(10) << 2;
        QTest::newRow("different texts") << 1 << 1 << "uber" << qint64(10) << 2;
        QTest::newRow("clock set back") << 1 << 1 << "crop" << qint64(-5) << 2;
        QTest::newRow("NoPush leaves the stack") << 1 << 2 << "crop" << qint64(10) << 1;
    }
    void merging()
    {
        QFETCH(int, firstOption);
        QFETCH(int, secondOption);
        QFETCH(QString, secondText);
        QFETCH(qint64, gapMs);
        QFETCH(int, steps);
        Doc doc;
        QUndoStack *stack = doc.manager.undoStack();
        const qint64 t0 = 1000000;
        doc.edit(1, "crop", PushOption(firstOption), t0);
        doc.edit(2, secondText, PushOption(secondOption), t0 + gapMs);
        QCOMPARE(stack->count(), steps);
        QCOMPARE(doc.current->value, 2);
        // Undo of everything goes back to the very first state; redo to the last, with no new step.
        while (stack->canUndo())
            stack->undo();
        QCOMPARE(doc.current->value, 0);
        while (stack->canRedo())
            stack->redo();
        // With NoPush the second edit left no command, so redo can only reach 1.
        QCOMPARE(doc.current->value, secondOption == NoPush ? 1 : 2);
        QCOMPARE(stack->count(), steps);
    }

    void mergedRunMovesForward()
    {
        // Each change within 700 ms of the one before joins one step, however long the run.
        Doc doc;
        // 120 edits 16 ms apart span 1904 ms, far past 700, but each gap is measured from the edit
        // before, so all stay one step.
        for (int i = 0; i < 120; ++i)
            doc.edit(i + 1, "crop", PushMergeable, 1000 + i * 16);
        QCOMPARE(doc.manager.undoStack()->count(), 1);
        doc.manager.undoStack()->undo();
        QCOMPARE(doc.current->value, 0);
        doc.manager.undoStack()->redo();
        QCOMPARE(doc.current->value, 120);
    }

    void ids_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("id");
        QTest::newRow("crop, first byte 0xa6") << "crop" << -1506482282;
        QTest::newRow("uber, first byte 0x92") << "uber" << -1839906943;
        QTest::newRow("RAWParams") << "RAWParams" << 1313930612;
        QTest::newRow("skip") << "skip" << 146027801;
        QTest::newRow("non-ASCII as UTF-8") << QString::fromUtf8("Ünïcode") << 1817299991;
    }
    void ids()
    {
        QFETCH(QString, text);
        QFETCH(int, id);
        // The command's id equals undoCommandId of its text, and QUndoStack only tries to merge
        // commands with equal ids.
        QCOMPARE(undoCommandId(text), id);
        BaseCommand<State> cmd(text, Push, nullptr, {}, {});
        QCOMPARE(cmd.id(), id);
    }

    void limit()
    {
        Doc doc;
        // 100 pushes with a limit of 99 drop the oldest step, so undoing everything stops at value
        // 1, not 0.
        for (int i = 0; i < 100; ++i)
            doc.edit(i + 1, "crop", Push);
        QUndoStack *stack = doc.manager.undoStack();
        QCOMPARE(stack->count(), 99);
        while (stack->canUndo())
            stack->undo();
        QCOMPARE(doc.current->value, 1);
    }

    void pushDuringUndoRefused()
    {
        // A state change made while undo re-installs a state (a slot reacting to the new state)
        // is refused, so the history keeps its order.
        Doc doc;
        doc.edit(1, "a", Push);
        doc.edit(2, "b", Push);
        doc.edit(3, "c", Push);
        QUndoStack *stack = doc.manager.undoStack();
        bool reenter = true;
        // reenter makes the nested edit happen once, inside the install done by the first undo.
        doc.onInstall = [&] {
            if (reenter) {
                reenter = false;
                QTest::ignoreMessage(QtWarningMsg, "Undo step refused while the history is being replayed");
                doc.edit(99, "x", Push);
            }
        };
        stack->undo();
        // Count 3 and index 2: the refused push neither added a step nor cut off the redo.
        QCOMPARE(stack->count(), 3);
        QCOMPARE(stack->index(), 2);
        // The refused change still installed its state; the history itself is intact.
        doc.onInstall = nullptr;
        stack->undo();
        QCOMPARE(doc.current->value, 1);
        stack->redo();
        stack->redo();
        QCOMPARE(doc.current->value, 3);
    }

    void pushDuringRedoRefused()
    {
        // From redo the push would discard the running command (a use after free under ASan).
        Doc doc;
        doc.edit(1, "a", Push);
        doc.edit(2, "b", Push);
        QUndoStack *stack = doc.manager.undoStack();
        stack->undo();
        bool reenter = true;
        doc.onInstall = [&] {
            if (reenter) {
                reenter = false;
                QTest::ignoreMessage(QtWarningMsg, "Undo step refused while the history is being replayed");
                doc.edit(99, "x", Push);
            }
        };
        stack->redo();
        QCOMPARE(stack->count(), 2);
        QCOMPARE(stack->index(), 2);
        // The replay flag is cleared once redo returns, so later edits push normally.
        QVERIFY(!UndoReplay::active());
    }

    void stackBelongsToDocument()
    {
        Doc doc;
        // The manager and its stack are both children of the document, so they are destroyed with
        // it.
        QCOMPARE(doc.manager.undoStack()->parent(), &doc);
        QCOMPARE(doc.manager.parent(), &doc);
        QCOMPARE(doc.manager.undoStack()->undoLimit(), 99);
        QVERIFY(QMetaType::type("PushOption") != QMetaType::UnknownType);
    }
};

VOR_TEST_MAIN(TestUndo)
#include "tst_undo.moc"
