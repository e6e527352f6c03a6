/*
 * Tests the slider wrapper, the spin box wrapper and the modifier button by feeding them synthetic
 * mouse, wheel, key and focus events. SliderLog connects to a slider and records each two-argument
 * value change with its moving flag, along with stop and double-click signals, as ordered text, so
 * a test can check both values and their sequence. makeSlider gives every slider test the same
 * shown 0..100 slider 201 pixels wide, so a click at a given x maps to a fixed value. sendMouse
 * delivers events that the QTest helpers do not produce here, such as moves with the button held
 * and double clicks.
 */
#include "vortest.h"

#include "editor/tools/modifierbutton.h"
#include "editor/tools/sliderwrapper.h"
#include "editor/tools/spinboxwrapper.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest/qtestspontaneevent.h>

namespace {

using ValueEvents = QVector<QPair<int, bool>>;

// Records the two-argument value changes of a wrapper, and what else it emits, in order.
struct SliderLog
{
    // Each value change as the value plus its moving flag.
    ValueEvents values;
    // Every signal in arrival order, as "value <v> <moving>", "stopped" or "doubleClicked", with
    // the flag written as 0 or 1.
    QStringList order;
    // Number of slidingStopped signals.
    int stopped = 0;

    explicit SliderLog(SliderWrapper *slider)
    {
        QObject::connect(slider, &SliderWrapper::valueChanged, [this](int v, bool moving) {
            values.append({v, moving});
            order << QStringLiteral("value %1 %2").arg(v).arg(moving);
        });
        QObject::connect(slider, &SliderWrapper::slidingStopped, [this] {
            ++stopped;
            order << QStringLiteral("stopped");
        });
        QObject::connect(slider, &SliderWrapper::sliderDoubleClicked,
                         [this] { order << QStringLiteral("doubleClicked"); });
    }
};

// Moves carry no button of their own but report the held buttons; every other type uses the left
// button. The event is sent synchronously, so its effects are visible when the call returns.
void sendMouse(QWidget *widget, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestControls : public QObject
{
    Q_OBJECT

    // A 0..100 slider 201 pixels wide, shown.
    std::unique_ptr<SliderWrapper> makeSlider()
    {
        auto slider = std::make_unique<SliderWrapper>();
        slider->setOrientation(Qt::Horizontal);
        slider->setRange(0, 100);
        slider->setFixedSize(201, 24);
        slider->show();
        // A window that is never exposed only warns; the test goes on with the slider as it is.
        if (!QTest::qWaitForWindowExposed(slider.get()))
            qWarning("slider window not exposed");
        return slider;
    }

private slots:
    void init() { vortest::resetEnvironment(); }

    // A press at x 100 is expected to give 49 at once, reported as not moving, and a release
    // without a drag stops nothing.
    void clickJumpsBeforeTheDrag()
    {
        auto slider = makeSlider();
        SliderLog log(slider.get());
        QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(100, 12));
        QCOMPARE(log.values, (ValueEvents{{49, false}}));
        QCOMPARE(slider->value(), 49);
        QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(100, 12));
        QCOMPARE(log.stopped, 0);
        QCOMPARE(log.values.size(), 1);
    }

    // The press gives 49, not moving. Every later value must be reported as moving, the drag ends
    // above 70, and exactly one stop arrives, as the last signal.
    void dragReportsMovingAndStopsOnce()
    {
        auto slider = makeSlider();
        SliderLog log(slider.get());
        QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(100, 12));
        for (int x = 110; x <= 160; x += 10)
            sendMouse(slider.get(), QEvent::MouseMove, QPoint(x, 12), Qt::LeftButton);
        sendMouse(slider.get(), QEvent::MouseButtonRelease, QPoint(160, 12), Qt::NoButton);

        QVERIFY(log.values.size() > 2);
        QCOMPARE(log.values.first(), qMakePair(49, false));
        for (int i = 1; i < log.values.size(); ++i)
            QVERIFY2(log.values[i].second, qPrintable(log.order.join(QLatin1Char(','))));
        QVERIFY(slider->value() > 70);
        QCOMPARE(log.stopped, 1);
        QCOMPARE(log.order.last(), QStringLiteral("stopped"));
    }

    // A click on a disabled slider changes nothing at that time. Enabling it applies the clicked
    // position once, so x 150 gives 74, and enabling it again does not repeat that value.
    void clickOnDisabledAppliesOnEnable()
    {
        auto slider = makeSlider();
        slider->setEnabled(false);
        SliderLog log(slider.get());
        QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(150, 12));
        QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(150, 12));
        QVERIFY(log.values.isEmpty());
        QCOMPARE(slider->value(), 0);

        slider->setEnabled(true);
        QCOMPARE(log.values, (ValueEvents{{74, false}}));
        QCOMPARE(slider->value(), 74);

        slider->setEnabled(false);
        slider->setEnabled(true);
        QCOMPARE(log.values.size(), 1);
    }

    void positionIgnoredWithoutWidth()
    {
        SliderWrapper slider;
        slider.setOrientation(Qt::Horizontal);
        slider.setRange(0, 100);
        slider.setValue(30);
        // At zero width a position cannot map to a value, so neither a click nor a click
        // remembered while disabled may move the slider from 30.
        slider.resize(0, 20);
        QCOMPARE(slider.width(), 0);
        SliderLog log(&slider);

        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(0, 5));
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(0, 5));
        slider.setEnabled(false);
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(0, 5));
        slider.setEnabled(true);

        QCOMPARE(slider.value(), 30);
        QVERIFY(log.values.isEmpty());
    }

    // A QVariant() default means there is none, a default equal to the value emits no value
    // change, and the text "25" is taken as 25. A value change comes before doubleClicked.
    void doubleClickRestoresDefault_data()
    {
        QTest::addColumn<QVariant>("defaultValue");
        QTest::addColumn<int>("value");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("valueAfter");
        QTest::newRow("no default") << QVariant() << 30 << QStringList{"doubleClicked"} << 30;
        QTest::newRow("default is the value") << QVariant(0) << 0 << QStringList{"doubleClicked"} << 0;
        QTest::newRow("default differs")
            << QVariant(0) << 30 << QStringList{"value 0 0", "doubleClicked"} << 0;
        QTest::newRow("default as text")
            << QVariant(QStringLiteral("25")) << 60 << QStringList{"value 25 0", "doubleClicked"} << 25;
    }

    void doubleClickRestoresDefault()
    {
        QFETCH(QVariant, defaultValue);
        QFETCH(int, value);
        QFETCH(QStringList, expected);
        QFETCH(int, valueAfter);
        auto slider = makeSlider();
        slider->setDefault(defaultValue);
        slider->setValue(value);
        SliderLog log(slider.get());
        sendMouse(slider.get(), QEvent::MouseButtonDblClick, QPoint(150, 12), Qt::LeftButton);
        QCOMPARE(log.order, expected);
        QCOMPARE(slider->value(), valueAfter);
    }

    // 120 is one wheel notch. The wheel first stops any sliding and then changes the value,
    // reported as moving.
    void wheelStopsSlidingThenMoves()
    {
        auto slider = makeSlider();
        slider->setValue(50);
        SliderLog log(slider.get());
        QWheelEvent wheel(QPointF(100, 12), QPointF(slider->mapToGlobal(QPoint(100, 12))), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider.get(), &wheel);
        QVERIFY(!log.order.isEmpty());
        QCOMPARE(log.order.first(), QStringLiteral("stopped"));
        QVERIFY(slider->value() != 50);
        QVERIFY(log.values.last().second);
    }

    void focusReportsActivity()
    {
        auto slider = makeSlider();
        QLineEdit other;
        other.show();
        QSignalSpy active(slider.get(), &SliderWrapper::becameActive);
        QSignalSpy inactive(slider.get(), &SliderWrapper::becameInactive);
        slider->activateWindow();
        slider->setFocus(Qt::OtherFocusReason);
        // Focus changes arrive through the window system, so the test waits up to five seconds for
        // each signal.
        QTRY_COMPARE_WITH_TIMEOUT(active.count(), 1, 5000);
        other.activateWindow();
        other.setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE_WITH_TIMEOUT(inactive.count(), 1, 5000);
    }

    // setValue emits neither the wrapper's pair signal nor the base class's single signal.
    void setValueIsSilent()
    {
        SliderWrapper slider;
        slider.setRange(0, 100);
        SpinBoxWrapper spin;
        spin.setRange(0, 100);
        QSignalSpy sliderPair(&slider, &SliderWrapper::valueChanged);
        QSignalSpy sliderSingle(&slider, QOverload<int>::of(&QAbstractSlider::valueChanged));
        QSignalSpy spinPair(&spin, &SpinBoxWrapper::valueChanged);
        QSignalSpy spinSingle(&spin, QOverload<int>::of(&QSpinBox::valueChanged));
        slider.setValue(40);
        spin.setValue(40);
        QCOMPARE(slider.value(), 40);
        QCOMPARE(spin.value(), 40);
        QCOMPARE(sliderPair.count() + sliderSingle.count() + spinPair.count() + spinSingle.count(), 0);

        // An earlier block stays in place.
        slider.blockSignals(true);
        slider.setValue(41);
        // The slider must still have signals blocked after setValue.
        QVERIFY(slider.signalsBlocked());
    }

    void spinBoxEditReportsMoving()
    {
        SpinBoxWrapper spin;
        spin.setRange(0, 10);
        spin.setValue(5);
        spin.show();
        QSignalSpy spy(&spin, &SpinBoxWrapper::valueChanged);
        // A key step counts as moving, like a drag.
        QTest::keyClick(&spin, Qt::Key_Up);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 6);
        QCOMPARE(spy.at(0).at(1).toBool(), true);
    }

    void spinBoxSelectsAllAfterPress()
    {
        SpinBoxWrapper spin;
        spin.setRange(0, 1000);
        spin.setValue(345);
        spin.show();
        QVERIFY(QTest::qWaitForWindowExposed(&spin));
        auto *edit = spin.findChild<QLineEdit *>();
        QVERIFY(edit);
        // The spin box filters its own line edit's events; the text is deselected first, so any
        // selection has to come from the click.
        edit->installEventFilter(&spin);
        edit->deselect();
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(2, edit->height() / 2));
        // The selection is made after the press is handled, so the test waits for it.
        QTRY_COMPARE_WITH_TIMEOUT(edit->selectedText(), QStringLiteral("345"), 5000);
    }

    // With the spin box as its own event filter, a wheel turn over it leaves its value at 50 and
    // scrolls the area instead.
    void spinBoxHandsWheelToScrollArea()
    {
        QScrollArea area;
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        auto *spin = new SpinBoxWrapper;
        spin->setRange(0, 100);
        spin->setValue(50);
        spin->installEventFilter(spin);
        layout->addWidget(spin);
        // The spacing makes the content taller than the 200-pixel view, so it can scroll.
        layout->addSpacing(2000);
        area.setWidget(content);
        area.resize(200, 200);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QCOMPARE(area.verticalScrollBar()->value(), 0);

        const QPoint at = spin->rect().center();
        QWheelEvent wheel(QPointF(at), QPointF(spin->mapToGlobal(at)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Only a wheel turn from the window system travels to the parents.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        // notify, rather than sendEvent, lets the event propagate to the parents.
        qApp->notify(spin, &wheel);

        QCOMPARE(spin->value(), 50);
        QVERIFY(area.verticalScrollBar()->value() > 0);
    }

    // The button shows no text until it has a value, then fills %1 with it. Clicks with either
    // mouse button emit the button's own clicked with the button and modifiers, while the base
    // class's clicked and pressed are never emitted.
    void modifierButtonFormatsAndReportsModifiers()
    {
        ModifierButton button;
        button.setTextFormat(QStringLiteral("%1 px"));
        QCOMPARE(button.text(), QString());
        button.setValue(12);
        QCOMPARE(button.text(), QStringLiteral("12 px"));
        QCOMPARE(button.value(), QVariant(12));
        button.resize(80, 30);
        button.show();

        QSignalSpy modifierClicks(&button, &ModifierButton::clicked);
        QSignalSpy plainClicks(&button, &QAbstractButton::clicked);
        QSignalSpy pressed(&button, &QAbstractButton::pressed);
        QTest::mouseClick(&button, Qt::RightButton, Qt::ShiftModifier, QPoint(10, 10));
        QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QCOMPARE(modifierClicks.count(), 2);
        QCOMPARE(modifierClicks.at(0).at(0).value<Qt::MouseButton>(), Qt::RightButton);
        QCOMPARE(modifierClicks.at(0).at(1).value<Qt::KeyboardModifiers>(),
                 Qt::KeyboardModifiers(Qt::ShiftModifier));
        QCOMPARE(modifierClicks.at(1).at(0).value<Qt::MouseButton>(), Qt::LeftButton);
        QCOMPARE(modifierClicks.at(1).at(1).value<Qt::KeyboardModifiers>(),
                 Qt::KeyboardModifiers(Qt::NoModifier));
        QCOMPARE(plainClicks.count(), 0);
        QCOMPARE(pressed.count(), 0);
    }
};

VOR_TEST_MAIN(TestControls)
#include "tst_controls.moc"
