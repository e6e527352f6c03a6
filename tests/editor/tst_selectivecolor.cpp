/*
 * Drives SelectiveColorWidget, the selective-colour panel, in the two editions chosen by the
 * product id. The standard edition has eight hue centres and range and feather sliders; the
 * edition for which Environment::isVorelle() holds has six centres and a FourHandleSlider. The
 * panel shares state with the rest of the program: the global hue-centre tables in BVX, the
 * selected colour index under the QSettings key SelectiveColorIndex, and the user preset folder.
 * init and cleanup reset all three. Tests build the panel with makePanel, usually enable the tool
 * with switchOn, then act through the form's widgets and check params, Spies counts and button
 * styles.
 */
#include "vortest.h"

#include "modalscript.h"

#include "editor/document/bvximage.h"
#include "editor/tools/colorslider.h"
#include "editor/tools/fourhandleslider.h"
#include "editor/tools/huedialog.h"
#include "editor/tools/selectivecolorwidget.h"
#include "editor/tools/sliderwrapper.h"
#include "editor/tools/spinboxwrapper.h"
#include "editor/tools/toolheaderwidget.h"
#include "editor/tools/toolpresetmanager.h"
#include "editor/tools/toolpresetwidget.h"
#include "environment/environment.h"
#include "params/bvxdefaults.h"
#include "presets/preset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QToolButton>
#include <QXmlStreamReader>

namespace {

// Initial hue centres of each edition, which the buttons must show again after a reset.
const int kStandard[8] = {0, 20, 60, 120, 180, 240, 280, 320};
const int kVorelle[6] = {0, 60, 120, 180, 240, 300};

// The panel writes picked and dialog hues into these global tables, so they are restored before
// and after every test.
void restoreTables()
{
    BVX::resetHueRangeCenters();
}

// Reads entry i from the table that belongs to the edition under test.
int tableAt(bool vorelle, int i)
{
    return vorelle ? BVX::kVorelleHueRangeCenters[i] : BVX::kHueRangeCenters[i];
}

// Unlike the helper in the hue tests, the held buttons are passed in, so a move can carry the left
// button during a drag.
void sendMouse(QWidget *widget, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Compares RGB only, ignoring alpha, with an inclusive tolerance.
bool near(QColor a, QColor b, int tolerance = 10)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// Folder holding this tool's user presets. indexOutsideTable writes a preset file into it, and
// init deletes it.
QString userFolder()
{
    return Environment::presetsLocation() + QStringLiteral("SelectiveColor");
}

// Counts of the panel's signals.
struct Spies
{
    // Attach the spies after setup so their counts cover only the step under test.
    explicit Spies(SelectiveColorWidget *w)
        : changed(w, &SelectiveColorWidget::changed),
          deactivated(w, &SelectiveColorWidget::deactivateCurrentPreset),
          dropper(w, &SelectiveColorWidget::eyedropperclicked)
    {
    }
    void clear()
    {
        changed.clear();
        deactivated.clear();
        dropper.clear();
    }
    QSignalSpy changed;
    QSignalSpy deactivated;
    QSignalSpy dropper;
};

} // namespace

class TestSelectiveColor : public QObject
{
    Q_OBJECT

    std::unique_ptr<SelectiveColorWidget> m_panel;

    // Gives access to the panel's child widgets.
    const SelectiveColorWidgetForm *ui() const { return m_panel->form(); }

    void makePanel(bool vorelle)
    {
        // The product id is set and checked before the panel is built. Showing the panel and
        // waiting for exposure gives its widgets real geometry for mouse events and grabs.
        Environment::setProductId(vorelle ? "Vorelle Photo 2" : "Brivex Quenta 5");
        QCOMPARE(Environment::isVorelle(), vorelle);
        m_panel.reset(new SelectiveColorWidget);
        m_panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    }

    // The host shows a stack with the tool and the selective colours on.
    void switchOn()
    {
        // Four layers, with only layer 0 switching the tool group and selective colour on; the
        // reset button becoming enabled confirms the panel took it.
        QBVXParams stack(4);
        stack.layers[0].bGroupSelectiveColor = true;
        stack.layers[0].bSelectiveColor = true;
        m_panel->readParams(&stack);
        // Lets work queued by readParams run before the check.
        QCoreApplication::processEvents();
        QVERIFY(ui()->toolHeaderWidget->getResetParamsButton()->isEnabled());
    }

    // Shared data rows for tests that run once per edition.
    void addEditions()
    {
        QTest::addColumn<bool>("vorelle");
        QTest::newRow("standard") << false;
        QTest::newRow("vorelle") << true;
    }

private slots:
    void init()
    {
        // Besides the environment, wipes the stored colour index and the user preset folder, so
        // each test starts from default settings and only the built-in presets.
        vortest::resetEnvironment();
        restoreTables();
        QSettings().clear();
        QDir(userFolder()).removeRecursively();
    }

    void cleanup()
    {
        // The panel is destroyed before the tables are restored, so it cannot write into them
        // afterwards.
        m_panel.reset();
        restoreTables();
    }

    void newPanel_data() { addEditions(); }

    void newPanel()
    {
        QFETCH(bool, vorelle);
        // A stale stored index must be reset to 0 when a panel is constructed.
        QSettings().setValue("SelectiveColorIndex", 5);
        makePanel(vorelle);
        QCOMPARE(QSettings().value("SelectiveColorIndex").toInt(), 0);
        QCOMPARE(m_panel->width(), 305);
        QObject *object = m_panel.get();
        // qt_metacast must resolve both the BVXParamsFill interface and the class itself, each to
        // its own pointer.
        QCOMPARE(object->qt_metacast("BVXParamsFill"),
                 static_cast<void *>(static_cast<BVXParamsFill *>(m_panel.get())));
        QCOMPARE(object->qt_metacast("SelectiveColorWidget"), static_cast<void *>(m_panel.get()));
        // colorButtons() lists only the edition's visible buttons, each carrying its position as
        // the index property.
        QCOMPARE(m_panel->colorButtons().size(), vorelle ? 6 : 8);
        for (int i = 0; i < m_panel->colorButtons().size(); ++i) {
            QCOMPARE(m_panel->colorButtons()[i]->property("index").toInt(), i);
            QVERIFY(!m_panel->colorButtons()[i]->isHidden());
        }
        // In the six-colour edition colorButton_2 is hidden. colorButton_7 carries index 6 in both
        // editions.
        QCOMPARE(ui()->colorButton_2->isHidden(), vorelle);
        QCOMPARE(ui()->colorButton_7->property("index").toInt(), 6);
        QCOMPARE(ui()->rangeSlider->isHidden(), vorelle);
        QCOMPARE(ui()->fourHandleSlider->isHidden(), !vorelle);
        QCOMPARE(ui()->eyeDropperPlusButton->isHidden(), !vorelle);
        QVERIFY(ui()->eyedropper_button->isCheckable());
        QCOMPARE(ui()->toolPresetWidget->manager(), m_panel->presetManager());
        QCOMPARE(m_panel->presetManager()->getPresetDirectory(), QString("SelectiveColor"));
        // With an empty user folder the preset combo lists six entries.
        QCOMPARE(ui()->toolPresetWidget->comboBox()->count(), 6);
    }

    // Standard edition table.
    void toRamp_data()
    {
        // Centre 0 with range 15 and feather 15 gives a = 352 and m = 7, spanning 15 degrees
        // around 0, with r and p a further 15 out. Index 9 reads the last centre, 320, and index
        // -1 the first, 0. With range 0 all four handles sit on the centre. range2ramp spreads the
        // range over all three gaps instead: index 0 with range 15 gives 351, 357, 3, 9.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("feather");
        QTest::addColumn<QVector<int>>("ramp");
        QTest::newRow("feather index 0") << "rangefeather" << 0 << 15 << 15 << QVector<int>{337, 352, 7, 22};
        QTest::newRow("feather index 7")
            << "rangefeather" << 7 << 15 << 15 << QVector<int>{297, 312, 327, 342};
        QTest::newRow("feather index 9")
            << "rangefeather" << 9 << 15 << 15 << QVector<int>{297, 312, 327, 342};
        QTest::newRow("feather index -1")
            << "rangefeather" << -1 << 15 << 15 << QVector<int>{337, 352, 7, 22};
        QTest::newRow("range index 0") << "range" << 0 << 15 << 0 << QVector<int>{351, 357, 3, 9};
        QTest::newRow("range index 3") << "range" << 3 << 40 << 0 << QVector<int>{98, 112, 126, 141};
        QTest::newRow("range 0") << "range" << 4 << 0 << 0 << QVector<int>{180, 180, 180, 180};
        QTest::newRow("range index 9") << "range" << 9 << 0 << 0 << QVector<int>{320, 320, 320, 320};
        QTest::newRow("range index -1") << "range" << -1 << 0 << 0 << QVector<int>{0, 0, 0, 0};
    }

    void toRamp()
    {
        QFETCH(QString, kind);
        QFETCH(int, index);
        QFETCH(int, range);
        QFETCH(int, feather);
        QFETCH(QVector<int>, ramp);
        // The expected ramps assume the standard edition's table.
        Environment::setProductId("Brivex Quenta 5");
        // The outputs start at -1, so an unwritten one would show up in the comparison.
        int r = -1, a = -1, m = -1, p = -1;
        if (kind == "range")
            SelectiveColorWidget::range2ramp(&r, &a, &m, &p, index, range);
        else
            SelectiveColorWidget::rangefeather2ramp(&r, &a, &m, &p, index, range, feather);
        QCOMPARE((QVector<int>{r, a, m, p}), ramp);
    }

    void fromRamp_data()
    {
        // The inverse conversions work from the ramp's centre. 0, 5, 15, 20 has centre 10, halfway
        // between the entries 0 and 20, and yields index 1, range 10 and feather 5. 340, 345, 355,
        // 0 has centre 350 and yields index 0 across the wrap. A ramp whose r..a does not rise
        // returns false, yet still writes index 1 and zero range and feather.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVector<int>>("ramp");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("feather");
        QTest::newRow("feather back")
            << "rangefeather" << QVector<int>{337, 352, 7, 22} << true << 0 << 15 << 15;
        QTest::newRow("centre before 20")
            << "rangefeather" << QVector<int>{0, 5, 15, 20} << true << 1 << 10 << 5;
        QTest::newRow("centre 350") << "rangefeather" << QVector<int>{340, 345, 355, 0} << true << 0 << 10
                                    << 5;
        QTest::newRow("not rising") << "rangefeather" << QVector<int>{10, 10, 20, 30} << false << 1 << 0 << 0;
        QTest::newRow("range back") << "range" << QVector<int>{351, 357, 3, 9} << true << 0 << 15 << 0;
        QTest::newRow("range index 3") << "range" << QVector<int>{98, 112, 126, 141} << true << 3 << 40 << 0;
    }

    void fromRamp()
    {
        QFETCH(QString, kind);
        QFETCH(QVector<int>, ramp);
        QFETCH(bool, ok);
        QFETCH(int, index);
        QFETCH(int, range);
        QFETCH(int, feather);
        makePanel(false);
        // ramp2range has no feather output, so f stays at 0 in those rows.
        int i = -1, rg = -1, f = 0;
        const bool result = kind == "range"
                                ? m_panel->ramp2range(ramp[0], ramp[1], ramp[2], ramp[3], &i, &rg)
                                : m_panel->ramp2rangefeather(ramp[0], ramp[1], ramp[2], ramp[3], &i, &rg, &f);
        QCOMPARE(result, ok);
        QCOMPARE(i, index);
        QCOMPARE(rg, range);
        QCOMPARE(f, feather);
    }

    void readParamsMidpoints()
    {
        makePanel(false);
        QBVXParams stack(4);
        BVXP_SELECTIVECOLOR *e = stack.layers[0].selectiveColor;
        // Entry 2 decodes to centre 0 and entry 3 (5, 10, 20, 25) to centre 15, and readParams
        // writes these centres into the global table. Entry 4 is the selected one and does not
        // decode, so its range and feather controls drop to their minimum.
        e[2] = {337, 352, 7, 22, 0, 0, 0};
        e[3] = {5, 10, 20, 25, 0, 0, 0};
        e[4] = {10, 10, 20, 30, 0, 0, 0}; // not rising
        QSettings().setValue("SelectiveColorIndex", 4);
        m_panel->readParams(&stack);
        QCOMPARE(BVX::kHueRangeCenters[2], 0);
        QCOMPARE(BVX::kHueRangeCenters[3], 15);
        QCOMPARE(ui()->rangeSpinBox->value(), ui()->rangeSpinBox->minimum());
        QCOMPARE(ui()->featherSlider->value(), ui()->featherSlider->minimum());
        // colorButton_4 holds index 3 and is painted with the new centre. colorButton_5, index 4,
        // carries the selected-button border colour.
        QVERIFY(ui()->colorButton_4->styleSheet().startsWith("background-color: hsl(15, 255, 128)"));
        QVERIFY(ui()->colorButton_5->styleSheet().contains("#C6C6C7"));
    }

    void fillParams_data() { addEditions(); }

    void fillParams()
    {
        QFETCH(bool, vorelle);
        makePanel(vorelle);
        switchOn();
        QBVXParams shown(4);
        // Entry 5 holds a hue that must come out of fillParams unchanged, because only the
        // selected entry is written.
        shown.layers[0].selectiveColor[5].H = 17;
        shown.layers[0].bSelectiveColor = true;
        shown.layers[0].bGroupSelectiveColor = true;
        m_panel->readParams(&shown);
        // Selecting a colour stores its index in the settings.
        m_panel->colorButtons()[2]->click();
        QCOMPARE(QSettings().value("SelectiveColorIndex").toInt(), 2);
        ui()->hueSlider->setValue(30);
        ui()->hueSpinBox->setValue(30);
        ui()->saturationSpinBox->setValue(-40);
        ui()->luminanceSpinBox->setValue(25);
        ui()->warmSpinBox->setValue(12);
        // The ramp comes from the four-handle slider in one edition and from the range and feather
        // sliders in the other.
        if (vorelle) {
            ui()->fourHandleSlider->setRamp(100, 110, 130, 140);
        } else {
            ui()->rangeSlider->setValue(20);
            ui()->featherSlider->setValue(10);
        }
        QBVXParams out(4);
        m_panel->fillParams(&out);
        const BVXP_SELECTIVECOLOR &e = out.layers[0].selectiveColor[2];
        QCOMPARE((QVector<int>{e.H, e.S, e.L}), (QVector<int>{30, -40, 25}));
        int r, a, m, p;
        if (vorelle) {
            r = ui()->fourHandleSlider->r();
            a = ui()->fourHandleSlider->a();
            m = ui()->fourHandleSlider->m();
            p = ui()->fourHandleSlider->p();
        } else {
            // The expected ramp is derived the way the panel must derive it, from index 2, range
            // 20 and feather 10.
            BVX::rangefeather2ramp(&r, &a, &m, &p, 2, 20, 10);
        }
        QCOMPARE((QVector<int>{e.r, e.a, e.m, e.p}), (QVector<int>{r, a, m, p}));
        QCOMPARE(out.layers[0].selectiveColor[5].H, 17);
        QVERIFY(out.layers[0].bSelectiveColor);
        QCOMPARE(out.layers[0].iSplitColorWarm, 12);
        // The label shows the ramp in degrees as r/a -- m\p.
        QCOMPARE(ui()->rampLabel->text(), QString("%1°/%2° -- %3°\\%4°").arg(r).arg(a).arg(m).arg(p));
    }

    void colourClickDoesNotDeactivate_data() { addEditions(); }

    void colourClickDoesNotDeactivate()
    {
        QFETCH(bool, vorelle);
        makePanel(vorelle);
        switchOn();
        Spies spies(m_panel.get());
        // Choosing which colour to edit changes no parameter, so the current preset must stay
        // active.
        m_panel->colorButtons()[3]->click();
        QCoreApplication::processEvents();
        QCOMPARE(spies.deactivated.count(), 0);
        QCOMPARE(QSettings().value("SelectiveColorIndex").toInt(), 3);
        // The selected button gets the selected border colour and the others the plain one.
        QVERIFY(m_panel->colorButtons()[3]->styleSheet().contains("#C6C6C7"));
        QVERIFY(m_panel->colorButtons()[0]->styleSheet().contains("#252730"));
        if (vorelle) {
            // The hidden buttons are never styled from the table.
            QVERIFY(ui()->colorButton_2->styleSheet().isEmpty());
            QVERIFY(ui()->colorButton_7->styleSheet().isEmpty());
        }
    }

    void sliderDragNotifiesPerStep()
    {
        makePanel(false);
        switchOn();
        Spies spies(m_panel.get());
        ColorSlider *slider = ui()->hueSlider;
        const int y = slider->height() / 2;
        // The press is flushed and its signals cleared, so only the moves are counted.
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(60, y));
        QCoreApplication::processEvents();
        spies.clear();
        QList<int> values;
        // Records every value step the wrapper reports during the drag.
        connect(slider, QOverload<int, bool>::of(&SliderWrapper::valueChanged), this,
                [&values](int v, bool) { values << v; });
        for (int x = 64; x <= 100; x += 4)
            sendMouse(slider, QEvent::MouseMove, QPoint(x, y), Qt::LeftButton);
        QVERIFY(values.size() > 3);
        // Nothing before the event loop ran.
        QCOMPARE(spies.changed.count(), 0);
        QCOMPARE(spies.deactivated.count(), 0);
        // changed and deactivateCurrentPreset arrive later through the event loop, one per value
        // step; QTRY_COMPARE spins the loop until they do.
        QTRY_COMPARE(spies.changed.count(), values.size());
        QCOMPARE(spies.deactivated.count(), values.size());
        // During a drag every changed signal carries true.
        for (const QList<QVariant> &args : qAsConst(spies.changed))
            QCOMPARE(args.at(0).toBool(), true);
        sendMouse(slider, QEvent::MouseButtonRelease, QPoint(100, y), Qt::NoButton);
        // After the release the spin box shows the slider's value.
        QCOMPARE(ui()->hueSpinBox->value(), slider->value());
    }

    void droppers_data()
    {
        // stored is the hue expected in the selected colour's table entry, wrapped into 0..359, so
        // 370 becomes 10 and -20 becomes 340. -1 marks the plus and minus droppers, which reshape
        // the ramp instead of storing a hue.
        QTest::addColumn<bool>("vorelle");
        QTest::addColumn<QString>("dropper");
        QTest::addColumn<int>("hue");
        QTest::addColumn<int>("stored");
        QTest::newRow("standard main") << false << "main" << 200 << 200;
        QTest::newRow("standard main past 360") << false << "main" << 370 << 10;
        QTest::newRow("standard main negative") << false << "main" << -20 << 340;
        QTest::newRow("vorelle main") << true << "main" << 75 << 75;
        QTest::newRow("vorelle plus") << true << "plus" << 200 << -1;
        QTest::newRow("vorelle minus") << true << "minus" << 25 << -1;
    }

    void droppers()
    {
        QFETCH(bool, vorelle);
        QFETCH(QString, dropper);
        QFETCH(int, hue);
        QFETCH(int, stored);
        makePanel(vorelle);
        switchOn();
        // Colour 1 is the one the picked hue applies to.
        m_panel->colorButtons()[1]->click();
        QCoreApplication::processEvents();
        QPushButton *button = dropper == "main"   ? ui()->eyedropper_button
                              : dropper == "plus" ? ui()->eyeDropperPlusButton
                                                  : ui()->eyeDropperMinusButton;
        Spies spies(m_panel.get());
        button->click();
        // Clicking a dropper announces it with two true arguments and leaves it checked until a
        // hue arrives.
        QCOMPARE(spies.dropper.count(), 1);
        QCOMPARE(spies.dropper.first().at(0).toBool(), true);
        QCOMPARE(spies.dropper.first().at(1).toBool(), true);
        QVERIFY(button->isChecked());
        const QVector<int> before{ui()->fourHandleSlider->r(), ui()->fourHandleSlider->a(),
                                  ui()->fourHandleSlider->m(), ui()->fourHandleSlider->p()};
        spies.clear();
        // A picked hue unchecks the dropper, ends with changed(false) and deactivates the preset
        // exactly once.
        m_panel->setColorHue(hue, 0, 0);
        QVERIFY(!button->isChecked());
        QVERIFY(spies.changed.count() >= 1);
        QCOMPARE(spies.changed.last().at(0).toBool(), false);
        QCOMPARE(spies.deactivated.count(), 1);
        if (stored >= 0) {
            QCOMPARE(tableAt(vorelle, 1), stored);
            QVERIFY(m_panel->colorButtons()[1]->styleSheet().startsWith(
                QString("background-color: hsl(%1, 255, 128)").arg(stored)));
        } else {
            // The plus and minus droppers must change the four-handle ramp, and fillParams must
            // write that new ramp to entry 1.
            const QVector<int> after{ui()->fourHandleSlider->r(), ui()->fourHandleSlider->a(),
                                     ui()->fourHandleSlider->m(), ui()->fourHandleSlider->p()};
            QVERIFY(after != before);
            QBVXParams out(4);
            m_panel->fillParams(&out);
            const BVXP_SELECTIVECOLOR &e = out.layers[0].selectiveColor[1];
            QCOMPARE((QVector<int>{e.r, e.a, e.m, e.p}), after);
        }
    }

    void hueDialog_data()
    {
        QTest::addColumn<bool>("vorelle");
        QTest::addColumn<bool>("accept");
        QTest::newRow("standard accept") << false << true;
        QTest::newRow("standard cancel") << false << false;
        QTest::newRow("vorelle accept") << true << true;
        QTest::newRow("vorelle cancel") << true << false;
    }

    void hueDialog()
    {
        QFETCH(bool, vorelle);
        QFETCH(bool, accept);
        makePanel(vorelle);
        switchOn();
        m_panel->colorButtons()[2]->click();
        QCoreApplication::processEvents();
        const int before = tableAt(vorelle, 2);
        Spies spies(m_panel.get());
        int offered = -1;
        // The script runs while the dialog's modal loop is open. It returns false for any other
        // widget. On the hue dialog it sets both the spin box and the slider to 210, then presses
        // ok or cancel.
        ModalScript script({[&](QWidget *w) {
            HueDialog *dialog = qobject_cast<HueDialog *>(w);
            if (!dialog)
                return false;
            offered = dialog->hue();
            dialog->findChild<SpinBoxWrapper *>("hueSpinBox")->setValue(210);
            dialog->findChild<ColorSlider *>("hueSlider")->setValue(210);
            ModalScript::click(dialog->findChild<QPushButton *>(accept ? "okButton" : "cancelButton"));
            return true;
        }});
        // A double click on the selected colour opens the dialog, which offers that colour's
        // current table hue.
        QTest::mouseDClick(m_panel->colorButtons()[2], Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(script.done(), 10000);
        QCOMPARE(offered, before);
        // Accepting writes 210 into the table, restyles the button and deactivates the preset;
        // cancelling changes nothing and sends nothing.
        if (accept) {
            QCOMPARE(tableAt(vorelle, 2), 210);
            QVERIFY(
                m_panel->colorButtons()[2]->styleSheet().startsWith("background-color: hsl(210, 255, 128)"));
            QCOMPARE(spies.deactivated.count(), 1);
            QCOMPARE(spies.changed.last().at(0).toBool(), false);
        } else {
            QCOMPARE(tableAt(vorelle, 2), before);
            QCOMPARE(spies.deactivated.count(), 0);
            QCOMPARE(spies.changed.count(), 0);
        }
    }

    void resetPerButton_data() { addEditions(); }

    // A reset selects every colour button in turn, shows the defaults and announces each step;
    // then it selects the colour chosen before again and announces the whole reset once more.
    void resetPerButton()
    {
        QFETCH(bool, vorelle);
        makePanel(vorelle);
        switchOn();
        m_panel->colorButtons()[3]->click();
        // With the main dropper checked, setColorHue stores 33 as colour 3's hue. The hue spin box
        // is then moved off its default so the reset has something to undo.
        ui()->eyedropper_button->setChecked(true);
        m_panel->setColorHue(33);
        ui()->hueSpinBox->setValue(20);
        QCoreApplication::processEvents();
        QCOMPARE(tableAt(vorelle, 3), 33);
        QStringList selections;
        // Records every colour button selected during the reset, hidden ones included.
        for (QPushButton *button : ui()->colorButtonGroup->findChildren<QPushButton *>())
            connect(button, &QPushButton::clicked, this, [&, button] { selections << button->objectName(); });
        Spies spies(m_panel.get());
        ui()->toolHeaderWidget->getResetParamsButton()->click();
        QCoreApplication::processEvents();
        // Eight buttons in the row (the Vorelle edition hides two of them), then the one selected
        // before.
        QCOMPARE(selections.size(), 9);
        QCOMPARE(selections.mid(0, 8),
                 QStringList({"colorButton_1", "colorButton_2", "colorButton_3", "colorButton_4",
                              "colorButton_5", "colorButton_6", "colorButton_7", "colorButton_8"}));
        QCOMPARE(selections.last(), m_panel->colorButtons()[3]->objectName());
        // Each of the nine selections deactivates the preset once, and every changed signal
        // carries false.
        QCOMPARE(spies.deactivated.count(), 9);
        QVERIFY(spies.changed.count() >= 9);
        for (const QList<QVariant> &args : qAsConst(spies.changed))
            QCOMPARE(args.at(0).toBool(), false);
        // The previously selected index is back, the hue control shows its default of 0, and the
        // tool stays enabled.
        QCOMPARE(QSettings().value("SelectiveColorIndex").toInt(), 3);
        QCOMPARE(ui()->hueSpinBox->value(), 0);
        QVERIFY(ui()->toolHeaderWidget->getEnablerButton()->isChecked());
        // The colours get their initial hues again; selecting colour 3 last makes the centre of
        // its ramp on the four-handle slider its hue (the middle of a-m rounded down, so 119 in the
        // standard edition).
        const int n = vorelle ? 6 : 8;
        for (int i = 0; i < n; ++i) {
            const int expected = i == 3    ? ui()->fourHandleSlider->center()
                                 : vorelle ? kVorelle[i]
                                           : kStandard[i];
            QCOMPARE(tableAt(vorelle, i), expected);
            QVERIFY2(m_panel->colorButtons()[i]->styleSheet().startsWith(
                         QString("background-color: hsl(%1, 255, 128)").arg(expected)),
                     qPrintable(m_panel->colorButtons()[i]->styleSheet()));
        }
        QCOMPARE(tableAt(vorelle, 3), vorelle ? 180 : 119);
        // The re-selected colour 3 gets the selected border again.
        QVERIFY(m_panel->colorButtons()[3]->styleSheet().contains("#C6C6C7"));
    }

    void indexOutsideTable_data()
    {
        QTest::addColumn<bool>("vorelle");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("last");
        QTest::newRow("standard 9") << false << 9 << 7;
        QTest::newRow("vorelle 9") << true << 9 << 5;
        QTest::newRow("vorelle 6") << true << 6 << 5;
        QTest::newRow("standard -1") << false << -1 << 0;
    }

    // A stored colour index that names no colour (a preset may carry one): a picked hue retunes no
    // colour, the buttons and the hue groove stay as they were, the check box selects no colour,
    // and the operations on one entry work on the last one.
    void indexOutsideTable()
    {
        QFETCH(bool, vorelle);
        QFETCH(int, index);
        QFETCH(int, last);
        makePanel(vorelle);
        switchOn();
        m_panel->colorButtons()[2]->click();
        // A preset's index lands in the settings when the preset is applied.
        QDir().mkpath(userFolder());
        // A minimal user preset holding only the tool flag and the out-of-range index.
        QFile file(userFolder() + "/Odd.selectivecolor");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            "<SelectiveColorPreset><params><bSelectiveColor>true</bSelectiveColor><iSelectiveColorIndex>" +
            QByteArray::number(index) + "</iSelectiveColorIndex></params></SelectiveColorPreset>");
        file.close();
        QSettings().setValue("SelectiveColorIndex", index);
        m_panel->presetManager()->activatePreset("Odd", ToolPresetType::UserDefined);
        QSettings().setValue("SelectiveColorIndex", index);
        // selectedIndex clamps the stored value to the edition's table: 9 and 6 give the last
        // entry, and -1 gives the first.
        QCOMPARE(m_panel->selectedIndex(), last);

        QBVXParams stack(4);
        stack.layers[0].bSelectiveColor = true;
        // readParams and fillParams act on the clamped entry.
        stack.layers[0].selectiveColor[last].H = 9;
        m_panel->readParams(&stack);
        QCOMPARE(ui()->hueSpinBox->value(), 9);
        QBVXParams out(4);
        ui()->hueSpinBox->setValue(12);
        m_panel->fillParams(&out);
        QCOMPARE(out.layers[0].selectiveColor[last].H, 12);

        const int n = vorelle ? 6 : 8;
        // Snapshots of the tables, the button styles and the hue groove, which the two calls below
        // must leave unchanged.
        QVector<int> tables;
        QStringList styles;
        for (int i = 0; i < n; ++i) {
            tables << tableAt(vorelle, i);
            styles << m_panel->colorButtons()[i]->styleSheet();
        }
        const QColor grooveStart = ui()->hueSlider->getColor(0.0);
        const QColor grooveEnd = ui()->hueSlider->getColor(1.0);
        m_panel->setColorHue(44);
        // The picked hue still becomes the selected colour, which the other two grooves show.
        QCOMPARE(ui()->selectiveWidgetSaturationSlider->getColor(1.0).hslHue(), 44);
        // Setting the selected button's colour changes nothing either while the index is out of
        // range.
        m_panel->set_SelectedButtonColor(50);
        for (int i = 0; i < n; ++i) {
            QCOMPARE(tableAt(vorelle, i), tables.at(i));
            QCOMPARE(m_panel->colorButtons()[i]->styleSheet(), styles.at(i));
        }
        QCOMPARE(ui()->hueSlider->getColor(0.0), grooveStart);
        QCOMPARE(ui()->hueSlider->getColor(1.0), grooveEnd);

        m_panel->updateSelectiveColorParams();
        // The check box click must not replace the odd stored index with a valid one.
        emit ui()->selectivColorCheckbox->clicked(true);
        QCOMPARE(QSettings().value("SelectiveColorIndex").toInt(), index);
    }

    // A document installing a preset that carries a colour index: a host that shows the new state
    // as soon as the document announces it shows the preset's colour, and collecting the panel's
    // state afterwards writes each entry back to itself.
    void presetIndexInForceWhenStateAnnounced()
    {
        makePanel(false);
        switchOn();
        BvxImage doc("/x/a.jpg");
        m_panel->colorButtons()[1]->click();
        QCOMPARE(QSettings().value("SelectiveColorIndex").toInt(), 1);

        // A preset whose correction block carries colour index 4.
        QXmlStreamReader reader(QStringLiteral(
            "<profile><names><name lang=\"user\">Indexed</name></names><uid>7</uid><correction>"
            "<iSelectiveColorIndex>4</iSelectiveColorIndex></correction></profile>"));
        QVERIFY(reader.readNextStartElement());
        const SharedPreset preset = Preset::fromXml(reader, false, false, 1.0f);
        QVERIFY(preset);
        BVXParams &layer = *preset->params(0);
        layer.bGroupSelectiveColor = true;
        layer.bSelectiveColor = true;
        layer.selectiveColor[1].H = 11;
        layer.selectiveColor[4].H = 44;

        QList<int> indexAtSignal;
        // Both document signals record the stored index at the moment they fire. The second
        // handler also acts as the host and shows the new state in the panel.
        connect(&doc, &Undoable::stateChanged, this,
                [&] { indexAtSignal << QSettings().value("SelectiveColorIndex").toInt(); });
        int shownHue = -1;
        connect(&doc, &BvxImage::requestStateChange, this, [&](SharedBvxImageState state) {
            indexAtSignal << QSettings().value("SelectiveColorIndex").toInt();
            m_panel->readParams(state->preset->paramsStack());
            shownHue = ui()->hueSpinBox->value();
        });
        doc.setPreset(preset, "preset");
        // Each signal already sees index 4, and the panel shows entry 4's hue, 44.
        QCOMPARE(indexAtSignal, QList<int>({4, 4}));
        QCOMPARE(shownHue, 44);

        QBVXParams next(*doc.preset()->paramsStack());
        // Collecting the panel's state must give entries 1 and 4 their own hues back, not one
        // entry's hue in both.
        m_panel->fillParams(&next);
        QCOMPARE(next.layers[0].selectiveColor[1].H, 11);
        QCOMPARE(next.layers[0].selectiveColor[4].H, 44);
    }

    void presetsPerImage()
    {
        makePanel(false);
        switchOn();
        ToolPresetWidget *row = ui()->toolPresetWidget;
        auto first = QSharedPointer<BvxImage>::create("/x/a.jpg");
        auto second = QSharedPointer<BvxImage>::create("/x/b.jpg");
        connect(m_panel.get(), &SelectiveColorWidget::changed, this, [&](bool) {
            // The host keeps the current image in step with the panel.
        });

        // First image: the user's own preset.
        row->setCurrentImage(first);
        // Edits warmth, collects the panel's state and stores it on the first image before saving
        // it as a user preset named Mine.
        m_panel->readParams(first->preset()->paramsStack());
        ui()->warmSpinBox->setValue(42);
        QCoreApplication::processEvents();
        QBVXParams state(*first->preset()->paramsStack());
        m_panel->fillParams(&state);
        first->setCorrectionParamsGF(state, "selectiveColor");
        // Fills the save dialog's name field and confirms.
        ModalScript script({[](QWidget *w) {
            SaveToolPresetDialog *dialog = qobject_cast<SaveToolPresetDialog *>(w);
            if (!dialog)
                return false;
            dialog->findChild<QLineEdit *>("presetNameLineEdit")->setText("Mine");
            ModalScript::click(dialog->findChild<QPushButton *>("okButton"));
            return true;
        }});
        row->savePreset();
        QTRY_VERIFY(script.done());
        QCOMPARE(row->comboBox()->currentText(), QString("Mine"));
        QCOMPARE(first->getToolPresetName("SelectiveColor"), QString("Mine"));

        // Second image: a built-in preset.
        row->setCurrentImage(second);
        // A new image starts with no preset selected.
        QCOMPARE(row->comboBox()->currentIndex(), -1);
        m_panel->readParams(second->preset()->paramsStack());
        row->comboBox()->setCurrentIndex(3);
        // Combo entry 3 is a built-in preset that sets warmth to 10.
        row->activatePreset(3);
        QCOMPARE(ui()->warmSpinBox->value(), 10);
        QCOMPARE(row->comboBox()->currentText(), QString("Dawn"));
        QBVXParams secondState(*second->preset()->paramsStack());
        m_panel->fillParams(&secondState);
        second->setCorrectionParamsGF(secondState, "selectiveColor");

        // Switching images brings back the preset each image last used.
        row->setCurrentImage(first);
        QCOMPARE(row->comboBox()->currentText(), QString("Mine"));
        row->setCurrentImage(second);
        QCOMPARE(row->comboBox()->currentText(), QString("Dawn"));

        // A hand change deselects and forgets.
        ui()->warmSpinBox->setValue(-5);
        // The second argument, true, marks the change as made by hand.
        emit ui()->warmSpinBox->valueChanged(-5, true);
        QTRY_COMPARE(row->comboBox()->currentIndex(), -1);
        QVERIFY(second->getToolPresetName("SelectiveColor").isEmpty());
    }

    void screenshots_data() { addEditions(); }

    void screenshots()
    {
        QFETCH(bool, vorelle);
        makePanel(vorelle);
        switchOn();
        ui()->toolHeaderWidget->getShowButton()->setChecked(true);
        m_panel->colorButtons()[2]->click();
        QCoreApplication::processEvents();
        const QImage shot = m_panel->grab().toImage();
        // The grab is saved under the build's screenshot folder, and the pixel checks below read
        // the same image.
        QDir().mkpath(VOR_SCREENSHOT_DIR);
        const QString path = QString(VOR_SCREENSHOT_DIR) +
                             (vorelle ? "/selectivecolor-vorelle.png" : "/selectivecolor-standard.png");
        QVERIFY(shot.save(path));

        // Maps a point of a child widget into the grabbed panel image.
        auto pixel = [&](QWidget *w, QPoint p) { return shot.pixelColor(w->mapTo(m_panel.get(), p)); };
        const int n = vorelle ? 6 : 8;
        for (int i = 0; i < n; ++i) {
            QPushButton *b = m_panel->colorButtons()[i];
            const QColor centre = pixel(b, b->rect().center());
            // Each button's centre must show its table hue at full saturation and middle
            // lightness.
            const QColor expected = QColor::fromHsl(tableAt(vorelle, i), 255, 128);
            QVERIFY2(near(centre, expected),
                     qPrintable(QString("%1: %2 vs %3").arg(i).arg(centre.name(), expected.name())));
            // The border sits inside the 7-pixel margin.
            const QColor border = pixel(b, QPoint(8, b->height() / 2));
            // Colour 2 is selected, so only it has the selected border colour.
            QVERIFY2(near(border, QColor(i == 2 ? "#C6C6C7" : "#252730")), qPrintable(border.name()));
        }

        // The saturation groove runs from grey to the selected hue at full saturation.
        ColorSlider *sat = ui()->selectiveWidgetSaturationSlider;
        const int hue = tableAt(vorelle, 2);
        const QColor from = QColor::fromHsl(hue, 0, 128), to = QColor::fromHsl(hue, 255, 128);
        bool sawFrom = false, sawTo = false;
        // Grey must appear somewhere in the left quarter of the groove and the full colour
        // somewhere in the right quarter, each within a tolerance of 12.
        for (int x = 0; x < sat->width() / 4; ++x)
            sawFrom = sawFrom || near(pixel(sat, QPoint(x, sat->height() / 2)), from, 12);
        for (int x = sat->width() * 3 / 4; x < sat->width(); ++x)
            sawTo = sawTo || near(pixel(sat, QPoint(x, sat->height() / 2)), to, 12);
        QVERIFY(sawFrom);
        QVERIFY(sawTo);
    }
};

VOR_TEST_MAIN(TestSelectiveColor)
#include "tst_selectivecolor.moc"
