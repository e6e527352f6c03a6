/*
 * Ties a tool panel's state to a few outside controls. The open state lives in m_open and is fed
 * by the action that setupShowButton wires up. setToolOpen and the show button change only the
 * button, and reach m_open through that action. The on/off state lives entirely in the group
 * enabler button. A WidgetEventFilter sends mouse releases on grouped controls to enablerCallback,
 * which switches the tool on before the control acts. Look lists go into combo boxes as a model,
 * with each GUID under Qt::UserRole + 1.
 */
#include "editor/tools/generictoolwidget.h"

#include "presets/look.h"

#include "editor/tools/modifierbutton.h"
#include "editor/tools/toolheaderwidget.h"
#include "editor/tools/widgeteventfilter.h"
#include "params/bvxfunctions.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QSettings>
#include <QStandardItemModel>
#include <QToolButton>

GenericToolWidget::GenericToolWidget(QWidget *parent) : QWidget(parent) {}

bool GenericToolWidget::isToolOpen() const
{
    return m_open;
}

void GenericToolWidget::setToolOpen(bool open)
{
    // Does nothing without a header or show button. Checking the button reaches the action, and
    // through setupShowButton's connections also the settings and m_open.
    auto *header = findChild<ToolHeaderWidget *>();
    if (header && header->getShowButton())
        header->getShowButton()->setChecked(open);
}

bool GenericToolWidget::isToolEnabled() const
{
    // Reads as off when no enabler is set or the enabler was deleted, since the QPointer then
    // reads null.
    return m_groupEnabler && m_groupEnabler->isChecked();
}

void GenericToolWidget::setToolEnabled(bool enabled)
{
    if (m_groupEnabler)
        m_groupEnabler->setChecked(enabled);
}

void GenericToolWidget::setGroupEnabler(QAbstractButton *button)
{
    // Drops the old button's connection first, so its toggles no longer emit toolEnabledChanged.
    disconnect(m_enablerConnection);
    m_enablerConnection = {};
    m_groupEnabler = button;
    if (button)
        m_enablerConnection =
            connect(button, &QAbstractButton::toggled, this, &GenericToolWidget::toolEnabledChanged);
}

void GenericToolWidget::addEnablerGroup(QVector<QWidget *> widgets)
{
    // Parented to this panel, so the filter lives as long as the panel does.
    auto *filter = new WidgetEventFilter({QEvent::MouseButtonRelease}, this);
    filter->setParameters(widgets);
    filter->setFilter([this](QWidget *keyWidget) { return enablerCallback(keyWidget); });
}

bool GenericToolWidget::switchOn()
{
    if (!m_groupEnabler || m_groupEnabler->isChecked())
        return false;
    m_groupEnabler->setChecked(true);
    return true;
}

bool GenericToolWidget::enablerCallback(QWidget *keyWidget)
{
    // With m_acceptClicksOnDisabled false, no click is handled here.
    if (!keyWidget || !m_acceptClicksOnDisabled)
        return false;
    // A checkbox is switched on together with the tool. The result is true only when this call
    // checked it, and false when it was already checked.
    if (auto *box = qobject_cast<QCheckBox *>(keyWidget)) {
        switchOn();
        if (box->isChecked())
            return false;
        box->setChecked(true);
        return true;
    }
    // Tested before the generic button case, so a ModifierButton only switches the tool on and is
    // not clicked here.
    if (qobject_cast<ModifierButton *>(keyWidget)) {
        switchOn();
        return false;
    }
    auto *button = qobject_cast<QAbstractButton *>(keyWidget);
    // A widget that is not a button only switches the tool on; the result tells whether the
    // enabler changed.
    if (!button)
        return enableGroup();
    switchOn();
    // Clicks the button once the tool is on.
    button->click();
    return true;
}

void GenericToolWidget::setupShowButton(const QString &settingsKey, QAction *action, QToolButton *button,
                                        bool trackOpen)
{
    // Closed by default when the key has not been stored yet.
    const bool open = QSettings().value(settingsKey, 0).toBool();
    action->setCheckable(true);
    action->setChecked(open);
    button->setChecked(open);
    button->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    if (trackOpen) {
        m_open = open;
        emit toolOpenChanged(open);
    }
    // Action and button follow each other; toggled fires only on a real change, so the pair does
    // not loop.
    connect(button, &QAbstractButton::toggled, action, &QAction::setChecked);
    connect(action, &QAction::toggled, button, &QAbstractButton::setChecked);
    // The lambda may outlive the button, so it reaches the button only through a QPointer.
    QPointer<QToolButton> guardedButton(button);
    connect(action, &QAction::toggled, this, [this, settingsKey, guardedButton, trackOpen](bool checked) {
        if (guardedButton)
            guardedButton->setArrowType(checked ? Qt::DownArrow : Qt::RightArrow);
        QSettings().setValue(settingsKey, checked);
        if (trackOpen) {
            m_open = checked;
            emit toolOpenChanged(checked);
        }
    });
    addAction(action);
}

bool GenericToolWidget::setBuiltinLooks(QList<LookGroup *> groups, QComboBox *box, bool addNone)
{
    QVector<QVector<LookRow>> rows;
    // Null groups are skipped; every other group becomes one block of rows, even when it is empty.
    for (const LookGroup *group : groups) {
        if (!group)
            continue;
        QVector<LookRow> groupRows;
        for (const Look *look : group->looks())
            groupRows.append({look->name(QString(QLatin1String(""))), look->guid()});
        rows.append(groupRows);
    }
    return setBuiltinLookRows(rows, box, addNone);
}

bool GenericToolWidget::setBuiltinLookRows(const QVector<QVector<LookRow>> &groups, QComboBox *box,
                                           bool addNone)
{
    // Cleared first, so with no groups the box ends up empty and the result is false.
    box->clear();
    if (groups.isEmpty())
        return false;

    // Parented to the box: QComboBox::setModel deletes a replaced model that the box owns.
    auto *model = new QStandardItemModel(box);
    auto appendRow = [model](const QString &text, const QString &guid) {
        auto *item = new QStandardItem(text);
        item->setData(guid, Qt::UserRole + 1);
        item->setData(text, Qt::ToolTipRole);
        model->appendRow(item);
    };
    if (addNone) {
        const QString none = tr("None");
        // The None row carries the zero GUID's text.
        appendRow(none, QString::fromStdString(stringFromGuid(zeroGuid())));
    }
    bool added = false;
    for (const QVector<LookRow> &group : groups) {
        for (const LookRow &look : group) {
            appendRow(look.name, look.guid);
            added = true;
        }
    }
    box->setModel(model);
    // False when every group was empty, though the model is still set, with the None row if it was
    // asked for.
    return added;
}

bool GenericToolWidget::enableCheckbox(QCheckBox *box)
{
    // The same steps enablerCallback takes for a checkbox.
    switchOn();
    if (box->isChecked())
        return false;
    box->setChecked(true);
    return true;
}

bool GenericToolWidget::enableGroup()
{
    return switchOn();
}

bool GenericToolWidget::enableClickable(QAbstractButton *button)
{
    // The same steps enablerCallback takes for a plain button; always returns true.
    switchOn();
    button->click();
    return true;
}

bool GenericToolWidget::acceptClicksOnDisabled()
{
    return m_acceptClicksOnDisabled;
}

void GenericToolWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    const QString panelName = objectName();
    setAccessibleName(panelName);
    // Renamed on every show, so children added later also get names. A child with no object name
    // gets the panel's name with a trailing slash.
    const QList<QWidget *> descendants = findChildren<QWidget *>();
    for (QWidget *widget : descendants)
        widget->setAccessibleName(panelName + QLatin1Char('/') + widget->objectName());
}
