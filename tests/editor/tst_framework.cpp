/*
 * Exercises the tool-panel framework: GenericToolWidget's enabler groups, where a click on a
 * switched-off panel's control can switch the tool on, its show button tied to a QAction and a
 * QSettings value, its look lists in combo boxes and the accessible names it gives its widgets.
 * ToolHeaderWidget is tested for its default form, edition-dependent visibility, hover, content
 * dimming and help link, followed by WidgetEventFilter and SvgIconCache. Each test starts from a
 * reset environment and empty settings, and setting the product id before a panel is built selects
 * the brand or the other edition. The helpers count events: PassCounter sees what the panel's
 * filters let through and CountingPanel what reaches the panel.
 */
#include "vortest.h"

#include "editor/tools/generictoolwidget.h"
#include "editor/tools/modifierbutton.h"
#include "editor/tools/sliderwrapper.h"
#include "editor/tools/svgiconcache.h"
#include "editor/tools/toolheaderwidget.h"
#include "editor/tools/widgeteventfilter.h"
#include "environment/environment.h"
#include "presets/look.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

// Lets QTest data columns carry look rows and vectors of them.
Q_DECLARE_METATYPE(LookRow)

namespace {

// Product ids for the two editions: kVorelle selects the brand edition's behaviour, kOther the
// other.
const char kVorelle[] = "Vorelle Photo 2";
const char kOther[] = "Brivex Quenta 5";

// Counts the events of one type that get past every filter installed after it.
class PassCounter : public QObject
{
public:
    explicit PassCounter(QEvent::Type type) : m_type(type) {}
    // Counts events of m_type that reached this filter; it never consumes one.
    int passed = 0;

protected:
    // Event filters run newest first, so one installed before the enabler group's filter only sees
    // what that filter let through.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            ++passed;
        return false;
    }

private:
    QEvent::Type m_type;
};

bool sendRelease(QWidget *widget)
{
    // A left-button release at (2, 2) with no buttons still held, sent synchronously; the tests
    // read its effects rather than the return value.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(widget->mapToGlobal(QPoint(2, 2))),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    return QApplication::sendEvent(widget, &release);
}

QByteArray svgOf(const char *colour)
{
    // A 10 x 10 square in the given colour, so the pixel at its centre shows which version of the
    // file was parsed.
    return QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                      "<rect width=\"10\" height=\"10\" fill=\"") +
           colour + "\"/></svg>";
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Truncate so a rewrite replaces the whole file; true only when every byte was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A panel that counts the Enter and Leave events that reach it.
class CountingPanel : public GenericToolWidget
{
public:
    int crossings = 0;

protected:
    // Both crossings are counted and then passed to the base class so its own handling still runs;
    // hover reads an unchanged count as an event the header consumed.
    void enterEvent(QEvent *event) override
    {
        ++crossings;
        GenericToolWidget::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        ++crossings;
        GenericToolWidget::leaveEvent(event);
    }
};

// A panel with its header and a content widget below it, as a tool panel lays itself out.
struct Panel
{
    CountingPanel widget;
    ToolHeaderWidget *header;
    QWidget *content;
    QLabel *nested;

    Panel()
    {
        // Object names feed the accessible names: the panel is "P" and the nested label "C",
        // giving "P/C".
        widget.setObjectName(QStringLiteral("P"));
        auto *layout = new QVBoxLayout(&widget);
        header = new ToolHeaderWidget(&widget);
        content = new QWidget(&widget);
        content->setObjectName(QStringLiteral("content"));
        nested = new QLabel(QStringLiteral("label"), content);
        nested->setObjectName(QStringLiteral("C"));
        layout->addWidget(header);
        layout->addWidget(content);
        // The header's enabler button becomes the group enabler, so switching the tool on also
        // checks the header's button.
        widget.setGroupEnabler(header->getEnablerButton());
    }
};

} // namespace

// Receives the addresses that QDesktopServices::openUrl hands to the "https" handler.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    // setUrlHandler calls this slot by name, which is why the class needs Q_OBJECT and a slot
    // called open.
    void open(const QUrl &url) { urls << url; }
};

class TestFramework : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        vortest::resetEnvironment();
        // Show-button states are stored in QSettings, so each test starts with none.
        QSettings().clear();
    }

    void enablerGroup_data()
    {
        QTest::addColumn<QString>("keyKind");
        QTest::addColumn<bool>("keyChecked");
        QTest::addColumn<bool>("toolOn");
        QTest::addColumn<bool>("withEnabler");
        QTest::addColumn<bool>("onKey");
        QTest::addColumn<bool>("consumed");
        QTest::addColumn<bool>("toolOnAfter");
        QTest::addColumn<bool>("keyCheckedAfter");
        QTest::addColumn<int>("buttonClicks");

        // Worked rows: with the tool off, a release on a group's label is consumed, switches the
        // tool on and checks an unchecked box or clicks a push button once; an already checked box
        // lets the release through while the tool still switches on; without an enabler the box is
        // still checked but the tool stays off.
        QTest::newRow("check box off, tool off, label")
            << "checkbox" << false << false << true << false << true << true << true << 0;
        QTest::newRow("check box on, tool on, label")
            << "checkbox" << true << true << true << false << false << true << true << 0;
        QTest::newRow("check box on, tool off, label")
            << "checkbox" << true << false << true << false << false << true << true << 0;
        QTest::newRow("check box off, no enabler")
            << "checkbox" << false << false << false << false << true << false << true << 0;
        QTest::newRow("push button, tool off, label")
            << "button" << false << false << true << false << true << true << false << 1;
        QTest::newRow("push button, tool on, itself")
            << "button" << false << true << true << true << true << true << false << 1;
        // A slider's release is consumed only while the tool is off and an enabler is set; a
        // modifier button lets it through yet still switches the tool on.
        QTest::newRow("slider, tool off")
            << "slider" << false << false << true << true << true << true << false << 0;
        QTest::newRow("slider, tool on")
            << "slider" << false << true << true << true << false << true << false << 0;
        QTest::newRow("slider, no enabler")
            << "slider" << false << false << false << true << false << false << false << 0;
        QTest::newRow("modifier button, tool off")
            << "modifier" << false << false << true << true << false << true << false << 0;
    }

    void enablerGroup()
    {
        QFETCH(QString, keyKind);
        QFETCH(bool, keyChecked);
        QFETCH(bool, toolOn);
        QFETCH(bool, withEnabler);
        QFETCH(bool, onKey);
        QFETCH(bool, consumed);
        QFETCH(bool, toolOnAfter);
        QFETCH(bool, keyCheckedAfter);
        QFETCH(int, buttonClicks);

        GenericToolWidget panel;
        QRadioButton enabler(&panel);
        if (withEnabler)
            panel.setGroupEnabler(&enabler);
        enabler.setChecked(toolOn);

        QWidget *key = nullptr;
        if (keyKind == QLatin1String("checkbox"))
            key = new QCheckBox(&panel);
        else if (keyKind == QLatin1String("button"))
            key = new QPushButton(&panel);
        else if (keyKind == QLatin1String("slider"))
            key = new SliderWrapper(&panel);
        else
            key = new ModifierButton(&panel);
        if (auto *box = qobject_cast<QCheckBox *>(key))
            box->setChecked(keyChecked);
        auto *label = new QLabel(&panel);
        QWidget *target = onKey ? key : label;

        PassCounter passes(QEvent::MouseButtonRelease);
        // The counter goes on before addEnablerGroup installs the group's filter, so it only
        // counts releases that filter let through.
        target->installEventFilter(&passes);
        panel.addEnablerGroup({key, label});

        QSignalSpy enabled(&panel, &GenericToolWidget::toolEnabledChanged);
        int clicks = 0;
        // Clicks are counted for any key that is a button; a check box is judged by its checked
        // state instead.
        if (auto *button = qobject_cast<QAbstractButton *>(key))
            connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });

        sendRelease(target);

        QCOMPARE(passes.passed, consumed ? 0 : 1);
        QCOMPARE(panel.isToolEnabled(), toolOnAfter);
        // The signal comes only when an enabler existed and the release switched the tool from off
        // to on.
        QCOMPARE(enabled.count(), (withEnabler && !toolOn && toolOnAfter) ? 1 : 0);
        if (auto *box = qobject_cast<QCheckBox *>(key))
            QCOMPARE(box->isChecked(), keyCheckedAfter);
        else
            QCOMPARE(clicks, buttonClicks);
    }

    void enablerCallbackSwitchesTheHeaderOn()
    {
        Panel panel;
        auto *box = new QCheckBox(panel.content);
        panel.widget.addEnablerGroup({box, panel.nested});
        QSignalSpy headerToggled(panel.header, &ToolHeaderWidget::enablerButtonToggled);
        QVERIFY(!panel.header->getResetParamsButton()->isEnabled());
        // A release on a member of the group switches the header's enabler on, which enables its
        // reset button and checks the group's box.
        sendRelease(panel.nested);
        QCOMPARE(headerToggled.count(), 1);
        QCOMPARE(headerToggled.at(0).at(0).toBool(), true);
        QVERIFY(panel.header->getResetParamsButton()->isEnabled());
        QVERIFY(box->isChecked());
    }

    void secondEnablerReplacesTheFirst()
    {
        GenericToolWidget panel;
        QCheckBox first, second;
        panel.setGroupEnabler(&first);
        panel.setGroupEnabler(&second);
        QSignalSpy enabled(&panel, &GenericToolWidget::toolEnabledChanged);
        // The replaced enabler is no longer followed: checking it neither signals nor switches the
        // tool on.
        first.setChecked(true);
        QCOMPARE(enabled.count(), 0);
        QVERIFY(!panel.isToolEnabled());
        second.setChecked(true);
        QCOMPARE(enabled.count(), 1);
        QVERIFY(panel.isToolEnabled());
        // Switching the tool off unchecks the current enabler.
        panel.setToolEnabled(false);
        QVERIFY(!second.isChecked());
    }

    void enablingOperations()
    {
        GenericToolWidget panel;
        // Without an enabler there is nothing to switch on; clicks on a disabled panel are
        // accepted by default.
        QVERIFY(!panel.enableGroup());
        QVERIFY(!panel.isToolEnabled());
        QVERIFY(panel.acceptClicksOnDisabled());

        QCheckBox enabler;
        panel.setGroupEnabler(&enabler);
        // enableGroup reports true only when it switched the tool on, and false when it was
        // already on.
        QVERIFY(panel.enableGroup());
        QVERIFY(!panel.enableGroup());

        enabler.setChecked(false);
        QCheckBox box;
        // enableCheckbox switches the tool on and checks the box, returning false once both are
        // already set.
        QVERIFY(panel.enableCheckbox(&box));
        QVERIFY(enabler.isChecked() && box.isChecked());
        QVERIFY(!panel.enableCheckbox(&box));

        enabler.setChecked(false);
        QPushButton button;
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        // enableClickable switches the tool on and clicks the button once.
        QVERIFY(panel.enableClickable(&button));
        QVERIFY(enabler.isChecked());
        QCOMPARE(clicked.count(), 1);
    }

    void showButton_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("track");
        QTest::addColumn<bool>("open");
        // With nothing stored the panel starts closed; tracking decides whether isToolOpen follows
        // the show state.
        QTest::newRow("nothing stored, tracked") << QVariant() << true << false;
        QTest::newRow("stored open, tracked") << QVariant(true) << true << true;
        QTest::newRow("stored closed, tracked") << QVariant(false) << true << false;
        QTest::newRow("stored open, not tracked") << QVariant(true) << false << true;
    }

    void showButton()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, track);
        QFETCH(bool, open);
        const QString key = QStringLiteral("ShowTestTool");
        if (stored.isValid())
            QSettings().setValue(key, stored);

        Panel panel;
        QAction action;
        QToolButton *button = panel.header->getShowButton();
        QSignalSpy opened(&panel.widget, &GenericToolWidget::toolOpenChanged);
        // Setup reads the stored value into the action, button and arrow, adds the action to the
        // panel and, when tracked, emits toolOpenChanged once.
        panel.widget.setupShowButton(key, &action, button, track);

        QVERIFY(action.isCheckable());
        QCOMPARE(action.isChecked(), open);
        QCOMPARE(button->isChecked(), open);
        QCOMPARE(button->arrowType(), open ? Qt::DownArrow : Qt::RightArrow);
        QCOMPARE(panel.widget.isToolOpen(), track && open);
        QCOMPARE(opened.count(), track ? 1 : 0);
        QVERIFY(panel.widget.actions().contains(&action));

        // Toggling the action drives the button, the arrow, the stored value and the open flag.
        opened.clear();
        action.toggle();
        QCOMPARE(button->isChecked(), !open);
        QCOMPARE(button->arrowType(), !open ? Qt::DownArrow : Qt::RightArrow);
        // Each toggle writes the new state back to QSettings under the key.
        QCOMPARE(QSettings().value(key).toBool(), !open);
        QCOMPARE(panel.widget.isToolOpen(), track && !open);
        QCOMPARE(opened.count(), track ? 1 : 0);

        // setToolOpen goes through the header's show button, which the header reports too.
        QSignalSpy headerShow(panel.header, &ToolHeaderWidget::showButtonToggled);
        panel.widget.setToolOpen(open);
        QCOMPARE(action.isChecked(), open);
        QCOMPARE(QSettings().value(key).toBool(), open);
        QCOMPARE(headerShow.count(), 1);
        QCOMPARE(panel.widget.isToolOpen(), track && open);

        // The title button opens and closes the panel as well.
        QTest::mouseClick(panel.header->findChild<QPushButton *>(QStringLiteral("pushButton")),
                          Qt::LeftButton);
        // The title button is the header's "pushButton" child; a click flips the action once more.
        QCOMPARE(action.isChecked(), !open);
    }

    void setToolOpenWithoutHeader()
    {
        GenericToolWidget panel;
        // Without a header there is no show button to open, so the panel stays closed.
        panel.setToolOpen(true);
        QVERIFY(!panel.isToolOpen());
    }

    void looks_data()
    {
        QTest::addColumn<QVector<QVector<LookRow>>>("groups");
        QTest::addColumn<bool>("addNone");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("guids");
        QTest::addColumn<bool>("result");
        // "None" is stored with a GUID of 32 zeros.
        const QString zero(32, QLatin1Char('0'));
        const QVector<LookRow> three{{"Amber", "a1"}, {"Slate", "b2"}, {"Velvet", "c3"}};
        const QVector<LookRow> two{{"Dune", "d4"}, {"Frost", "e5"}};
        QTest::newRow("one group with none")
            << QVector<QVector<LookRow>>{three} << true << QStringList{"None", "Amber", "Slate", "Velvet"}
            << QStringList{zero, "a1", "b2", "c3"} << true;
        QTest::newRow("two groups in one list")
            << QVector<QVector<LookRow>>{three, two} << true
            << QStringList{"None", "Amber", "Slate", "Velvet", "Dune", "Frost"}
            << QStringList{zero, "a1", "b2", "c3", "d4", "e5"} << true;
        QTest::newRow("without none") << QVector<QVector<LookRow>>{two} << false
                                      << QStringList{"Dune", "Frost"} << QStringList{"d4", "e5"} << true;
        // A group without looks gives only "None" and false; with no groups at all the box stays
        // empty and the result is false.
        QTest::newRow("group without looks")
            << QVector<QVector<LookRow>>{{}} << true << QStringList{"None"} << QStringList{zero} << false;
        QTest::newRow("no groups") << QVector<QVector<LookRow>>{} << true << QStringList{} << QStringList{}
                                   << false;
    }

    void looks()
    {
        QFETCH(QVector<QVector<LookRow>>, groups);
        QFETCH(bool, addNone);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, guids);
        QFETCH(bool, result);

        GenericToolWidget panel;
        QComboBox box;
        // A stale item shows that the box is cleared before it is filled.
        box.addItem(QStringLiteral("stale"));
        QCOMPARE(panel.setBuiltinLookRows(groups, &box, addNone), result);

        QCOMPARE(box.count(), texts.size());
        for (int i = 0; i < texts.size(); ++i) {
            QCOMPARE(box.itemText(i), texts[i]);
            // Each item keeps its GUID at Qt::UserRole + 1 and its name as its tool tip.
            QCOMPARE(box.itemData(i, Qt::UserRole + 1).toString(), guids[i]);
            QCOMPARE(box.itemData(i, Qt::ToolTipRole).toString(), texts[i]);
        }
    }

    void looksFromGroups()
    {
        // Looks of two groups, by their names and GUIDs, in one list after "None".
        LookGroup warm("Warm");
        LookGroup cool("Cool");
        // The look name comes from the file name without its extension, and the null group in the
        // list below is skipped.
        warm.appendLook(Look::fromPath(QString(), "Output/Warm", "Amber.cube", QString()));
        cool.appendLook(Look::fromPath(QString(), "Output/Cool", "Frost.3dl", QString()));
        GenericToolWidget panel;
        QComboBox box;
        QVERIFY(panel.setBuiltinLooks({&warm, nullptr, &cool}, &box, true));
        QCOMPARE(box.count(), 3);
        QCOMPARE(box.itemText(1), QString("Amber"));
        QCOMPARE(box.itemText(2), QString("Frost"));
        QCOMPARE(box.itemData(2, Qt::UserRole + 1).toString(), cool.looks().first()->guid());
        // An empty list clears the box and returns false.
        QVERIFY(!panel.setBuiltinLooks({}, &box, true));
        QCOMPARE(box.count(), 0);
    }

    void looksModelBelongsToTheBox()
    {
        GenericToolWidget panel;
        QPointer<QAbstractItemModel> first;
        {
            QComboBox box;
            panel.setBuiltinLookRows({{{"Amber", "a1"}}}, &box, true);
            first = box.model();
            // The rows go into a new model owned by the box; the next call deletes the previous
            // model, and destroying the box deletes the last, as the QPointer shows.
            QCOMPARE(first->parent(), &box);
            panel.setBuiltinLookRows({{{"Slate", "b2"}}}, &box, true);
            QVERIFY(first.isNull());
            first = box.model();
        }
        QVERIFY(first.isNull());
    }

    void accessibleNames()
    {
        Panel panel;
        auto *unnamed = new QWidget(panel.content);
        panel.widget.show();
        // Showing the panel names it by its object name and each descendant as panel/object name,
        // so an unnamed widget gets "P/".
        QCOMPARE(panel.widget.accessibleName(), QStringLiteral("P"));
        QCOMPARE(panel.nested->accessibleName(), QStringLiteral("P/C"));
        QCOMPARE(panel.header->getEnablerButton()->accessibleName(), QStringLiteral("P/enablerButton"));
        QCOMPARE(unnamed->accessibleName(), QStringLiteral("P/"));

        // Every show names again, after renames and for new widgets.
        panel.widget.hide();
        panel.widget.setObjectName(QStringLiteral("Q"));
        auto *late = new QLabel(panel.content);
        late->setObjectName(QStringLiteral("late"));
        panel.widget.show();
        QCOMPARE(panel.nested->accessibleName(), QStringLiteral("Q/C"));
        QCOMPARE(late->accessibleName(), QStringLiteral("Q/late"));
    }

    void headerForm()
    {
        ToolHeaderWidget header;
        // A fresh header is marked as a group, shows a down arrow, has its enabler off and
        // right-to-left, its reset disabled and a help icon.
        QCOMPARE(header.objectName(), QStringLiteral("toolHeaderWidget"));
        QCOMPARE(header.property("isGroup").toBool(), true);
        QVERIFY(header.getShowButton()->isChecked());
        QCOMPARE(header.getShowButton()->arrowType(), Qt::DownArrow);
        QVERIFY(!header.getResetParamsButton()->isEnabled());
        QVERIFY(!header.getEnablerButton()->isChecked());
        QCOMPARE(header.getEnablerButton()->layoutDirection(), Qt::RightToLeft);
        QVERIFY(!header.getHelpButton()->icon().isNull());
        header.setTitle(QStringLiteral("Selective Colour"));
        QCOMPARE(header.findChild<QPushButton *>(QStringLiteral("pushButton"))->text(),
                 QStringLiteral("Selective Colour"));

        QSignalSpy shown(&header, &ToolHeaderWidget::showButtonToggled);
        // toggleShowButton flips the checked show button to false and reports it once.
        header.toggleShowButton();
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.at(0).at(0).toBool(), false);
    }

    void initialVisibility_data()
    {
        QTest::addColumn<QByteArray>("product");
        QTest::addColumn<bool>("helpHidden");
        QTest::addColumn<bool>("enablerHidden");
        QTest::addColumn<bool>("resetHidden");
        QTest::addColumn<bool>("toolTips");
        // Both editions hide help and reset and show the enabler; only the brand edition gives the
        // enabler and reset buttons tool tips.
        QTest::newRow("other edition") << QByteArray(kOther) << true << false << true << false;
        QTest::newRow("brand edition") << QByteArray(kVorelle) << true << false << true << true;
    }

    void initialVisibility()
    {
        QFETCH(QByteArray, product);
        QFETCH(bool, helpHidden);
        QFETCH(bool, enablerHidden);
        QFETCH(bool, resetHidden);
        QFETCH(bool, toolTips);
        Environment::setProductId(product.constData());
        Panel panel;
        QCOMPARE(panel.header->getHelpButton()->isHidden(), helpHidden);
        QCOMPARE(panel.header->getEnablerButton()->isHidden(), enablerHidden);
        QCOMPARE(panel.header->getResetParamsButton()->isHidden(), resetHidden);
        QCOMPARE(!panel.header->getEnablerButton()->toolTip().isEmpty(), toolTips);
        QCOMPARE(!panel.header->getResetParamsButton()->toolTip().isEmpty(), toolTips);
    }

    void hover_data()
    {
        QTest::addColumn<QByteArray>("product");
        QTest::addColumn<bool>("filtered");
        QTest::newRow("brand edition") << QByteArray(kVorelle) << true;
        QTest::newRow("other edition") << QByteArray(kOther) << false;
    }

    void hover()
    {
        QFETCH(QByteArray, product);
        QFETCH(bool, filtered);
        Environment::setProductId(product.constData());
        Panel panel;
        ToolHeaderWidget *header = panel.header;
        header->setResetParamsButtonVisible(true);
        header->setHelpButtonVisible(true);
        QWidget *reset = header->getResetParamsButton();
        QWidget *help = header->getHelpButton();
        QWidget *enabler = header->getEnablerButton();

        // True when the header consumed the event before the panel saw it.
        auto send = [&panel](QEvent::Type type) {
            const int before = panel.widget.crossings;
            QEvent event(type);
            QApplication::sendEvent(&panel.widget, &event);
            return panel.widget.crossings == before;
        };
        // Only the brand edition's header consumes Enter, and then shows the reset, help and
        // enabler buttons.
        QCOMPARE(send(QEvent::Enter), filtered);
        if (!filtered) {
            // Without the brand edition the buttons do not follow the pointer.
            QVERIFY(!send(QEvent::Leave));
            QVERIFY(!reset->isHidden());
            QVERIFY(help->isHidden());
            QVERIFY(!enabler->isHidden());
            return;
        }
        QVERIFY(!reset->isHidden() && !help->isHidden() && !enabler->isHidden());

        // A switched-off panel keeps its enabler and reset buttons when the pointer leaves.
        QVERIFY(send(QEvent::Leave));
        QVERIFY(!reset->isHidden());
        QVERIFY(help->isHidden());
        QVERIFY(!enabler->isHidden());

        // Switched on, they go with the pointer and come back with it.
        panel.widget.setToolEnabled(true);
        send(QEvent::Leave);
        QVERIFY(reset->isHidden() && help->isHidden() && enabler->isHidden());
        send(QEvent::Enter);
        QVERIFY(!reset->isHidden() && !help->isHidden() && !enabler->isHidden());
    }

    void contentDimmedWhileOff_data()
    {
        QTest::addColumn<QByteArray>("product");
        QTest::addColumn<bool>("dims");
        QTest::newRow("brand edition") << QByteArray(kVorelle) << true;
        QTest::newRow("other edition") << QByteArray(kOther) << false;
    }

    void contentDimmedWhileOff()
    {
        QFETCH(QByteArray, product);
        QFETCH(bool, dims);
        Environment::setProductId(product.constData());
        Panel panel;
        // -1 stands for no opacity effect at all.
        auto opacityOf = [](QWidget *widget) {
            auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
            return effect ? effect->opacity() : -1.0;
        };
        if (dims) {
            // The dimming effect appears later, so the value is polled for up to five seconds;
            // only the content widget gets it, not the header or widgets inside the content.
            QTRY_COMPARE_WITH_TIMEOUT(opacityOf(panel.content), 0.5, 5000);
        } else {
            // The other edition gets its pending events processed, and still no effect appears.
            QCoreApplication::processEvents();
            QCOMPARE(opacityOf(panel.content), -1.0);
        }
        QCOMPARE(opacityOf(panel.header), -1.0);
        QCOMPARE(opacityOf(panel.nested), -1.0);

        panel.widget.setToolEnabled(true);
        // Switching on removes the effect entirely.
        QCOMPARE(panel.content->graphicsEffect(), nullptr);

        // Called directly while off, it dims in every edition.
        panel.widget.setToolEnabled(false);
        panel.header->updateContentWidgetsOpacity();
        QCOMPARE(opacityOf(panel.content), 0.5);
    }

    void resetFollowsEnabler()
    {
        ToolHeaderWidget header;
        QSignalSpy toggled(&header, &ToolHeaderWidget::enablerButtonToggled);
        header.getEnablerButton()->setChecked(true);
        QVERIFY(header.getResetParamsButton()->isEnabled());
        header.getEnablerButton()->setChecked(false);
        QVERIFY(!header.getResetParamsButton()->isEnabled());
        QCOMPARE(toggled.count(), 2);
    }

    void helpOpensTheUrl()
    {
        UrlCatcher catcher;
        // The handler catches the https URL in place of the system browser and is removed right
        // after the click.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        ToolHeaderWidget header;
        const QUrl url(QStringLiteral("https://help.example.test/tools/selective-colour"));
        header.setHelpUrl(url);
        // A click on the help button opens exactly the URL set.
        QTest::mouseClick(header.getHelpButton(), Qt::LeftButton);
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(catcher.urls, QList<QUrl>{url});
    }

    void reparentedHeaderFindsItsPanel()
    {
        Environment::setProductId(kVorelle);
        CountingPanel panel;
        auto *header = new ToolHeaderWidget;
        // A header created without a parent and reparented later does not yet know its panel: its
        // filter lets Enter through, counted once.
        header->setParent(&panel);
        panel.installEventFilter(header);
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(&panel, &enter);
        QCOMPARE(panel.crossings, 1);
        // initGenericToolWidget lets it find the panel, after which Enter is consumed and the
        // count stays at 1.
        header->initGenericToolWidget();
        QApplication::sendEvent(&panel, &enter);
        QCOMPARE(panel.crossings, 1);
    }

    void widgetEventFilter()
    {
        QLabel key, other, stranger;
        WidgetEventFilter filter({QEvent::MouseButtonRelease});
        filter.setParameters({&key});
        filter.setParameters({&other});
        QEvent release(QEvent::MouseButtonRelease);
        QEvent press(QEvent::MouseButtonPress);

        // Without a callback nothing is consumed.
        QVERIFY(!filter.eventFilter(&other, &release));
        QList<QWidget *> seen;
        filter.setFilter([&seen](QWidget *widget) {
            seen << widget;
            return true;
        });
        // With one, a listed event on the watched widget is handed on and consumed; a press is not
        // listed, and stranger, a null object or the filter itself are ignored.
        QVERIFY(filter.eventFilter(&other, &release));
        QVERIFY(!filter.eventFilter(&other, &press));
        QVERIFY(!filter.eventFilter(&stranger, &release));
        QVERIFY(!filter.eventFilter(nullptr, &release));
        QVERIFY(!filter.eventFilter(&filter, &release));
        // The callback ran once and was given key, the widget of the first setParameters call.
        QCOMPARE(seen, QList<QWidget *>{&key});
    }

    void svgIcons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("drawn");
        // Only the resource whose name ends in lowercase ".svg" is drawn; the capitalised name, a
        // stylesheet and a file that does not exist return false and paint nothing.
        QTest::newRow("resource picture") << ":/Style/Images/info.svg" << true;
        QTest::newRow("ending in capitals") << ":/Style/Images/INFO.SVG" << false;
        QTest::newRow("not an svg") << ":/Style/dialog-styles.css" << false;
        QTest::newRow("missing file") << ":/Style/Images/missing.svg" << false;
    }

    void svgIcons()
    {
        QFETCH(QString, name);
        QFETCH(bool, drawn);
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        SvgIconCache cache;
        QCOMPARE(cache.drawIcon(name, QRect(0, 0, 16, 16), &painter), drawn);
        painter.end();
        bool painted = false;
        // Any pixel with alpha above zero counts as painted.
        for (int y = 0; y < 16 && !painted; ++y)
            for (int x = 0; x < 16 && !painted; ++x)
                painted = qAlpha(image.pixel(x, y)) != 0;
        QCOMPARE(painted, drawn);
    }

    void svgIconsParsedOnce()
    {
        QTemporaryDir dir;
        const QString good = dir.filePath(QStringLiteral("good.svg"));
        const QString late = dir.filePath(QStringLiteral("late.svg"));
        QVERIFY(writeFile(good, svgOf("#ff0000")));
        SvgIconCache cache;
        QImage image(10, 10, QImage::Format_ARGB32);
        QPainter painter(&image);
        QVERIFY(cache.drawIcon(good, QRect(0, 0, 10, 10), &painter));
        // A file that does not exist yet fails.
        QVERIFY(!cache.drawIcon(late, QRect(0, 0, 10, 10), &painter));

        // Later changes on disk are not read again.
        QVERIFY(writeFile(good, svgOf("#0000ff")));
        QVERIFY(writeFile(late, svgOf("#0000ff")));
        image.fill(Qt::white);
        // Both files are answered from the first attempt: the rewritten one still draws red and
        // the new one still fails.
        QVERIFY(cache.drawIcon(good, QRect(0, 0, 10, 10), &painter));
        QVERIFY(!cache.drawIcon(late, QRect(0, 0, 10, 10), &painter));
        painter.end();
        QCOMPARE(QColor(image.pixel(5, 5)), QColor(Qt::red));

        QVERIFY(SvgIconCache::sharedInstance());
        // sharedInstance returns the same cache on every call.
        QCOMPARE(SvgIconCache::sharedInstance(), SvgIconCache::sharedInstance());
    }
};

VOR_TEST_MAIN(TestFramework)
#include "tst_framework.moc"
