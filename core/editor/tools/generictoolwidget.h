#pragma once

#include "vorelle_export.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>

class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QToolButton;
class Look;
class LookGroup;

// One row of a look list: the look's display name and its GUID text.
struct VORELLE_EXPORT LookRow
{
    QString name;
    QString guid;
};

// Base class of a collapsible tool panel. Keeps the panel's open state in step with a show
// button, a menu action and a settings key; owns the tool's on/off switch (the group enabler) and
// makes a click on a control of a switched-off tool switch the tool on; fills combo boxes with
// looks; names its child widgets for accessibility.
class VORELLE_EXPORT GenericToolWidget : public QWidget
{
    Q_OBJECT

public:
    explicit GenericToolWidget(QWidget *parent = nullptr);

    bool isToolOpen() const;
    // Works through the show button of the first ToolHeaderWidget below the panel.
    void setToolOpen(bool open);

    bool isToolEnabled() const;
    void setToolEnabled(bool enabled);

    // The button whose checked state means "tool on". A button set before is let go.
    void setGroupEnabler(QAbstractButton *button);
    // Releases on any widget of the group go to the enabler callback with the first widget.
    void addEnablerGroup(QVector<QWidget *> widgets);
    // Restores the open state stored under settingsKey into action and button, keeps the three in
    // step from then on and stores every change.
    void setupShowButton(const QString &settingsKey, QAction *action, QToolButton *button, bool trackOpen);

    // Every group's looks in one list of the box: each look's name for an empty language and
    // its GUID, through setBuiltinLookRows.
    bool setBuiltinLooks(QList<LookGroup *> groups, QComboBox *box, bool addNone);
    // Fills the box with one model, owned by the box, holding "None" first (when addNone) and
    // then every group's rows in order; the model it replaces goes. True when any look was added.
    bool setBuiltinLookRows(const QVector<QVector<LookRow>> &groups, QComboBox *box, bool addNone);

    bool enableCheckbox(QCheckBox *box);
    bool enableGroup();
    bool enableClickable(QAbstractButton *button);
    bool acceptClicksOnDisabled();

signals:
    void toolOpenChanged(bool open);
    void toolEnabledChanged(bool enabled);

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool enablerCallback(QWidget *keyWidget);
    // Checks the enabler when it is there and unchecked; true when it did.
    bool switchOn();

    bool m_open = false;
    bool m_acceptClicksOnDisabled = true;
    QPointer<QAbstractButton> m_groupEnabler;
    QMetaObject::Connection m_enablerConnection;
};
