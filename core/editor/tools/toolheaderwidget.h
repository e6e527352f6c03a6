#pragma once

#include "vorelle_export.h"

#include <QFrame>
#include <QPointer>
#include <QUrl>

#include <memory>

class GenericToolWidget;
class QAbstractButton;
class QHBoxLayout;
class QPushButton;
class QRadioButton;
class QToolButton;

// The widgets of a tool header, made by setupUi and owned by the header's widget tree.
struct VORELLE_EXPORT ToolHeaderForm
{
    QHBoxLayout *horizontalLayout = nullptr;
    QToolButton *showButton = nullptr;
    QPushButton *pushButton = nullptr;
    QToolButton *resetParamsButton = nullptr;
    QPushButton *helpButton = nullptr;
    QRadioButton *enablerButton = nullptr;

    void setupUi(QFrame *header);
    void retranslateUi(QFrame *header);
};

// Header row of a tool panel: disclosure button, title, reset, help and enabler buttons. Reports
// the show and enabler buttons, opens the help page, shows its buttons while the pointer is over
// the panel, and dims the panel's content while the tool is off (brand edition).
class VORELLE_EXPORT ToolHeaderWidget : public QFrame
{
    Q_OBJECT

public:
    explicit ToolHeaderWidget(QWidget *parent = nullptr);
    ~ToolHeaderWidget() override;

    // Finds the owning panel again, after the header was re-parented.
    void initGenericToolWidget();

    void setTitle(const QString &title);
    void setHelpUrl(const QUrl &url);
    void setResetParamsButtonVisible(bool visible);
    void setHelpButtonVisible(bool visible);
    void setEnablerButtonVisible(bool visible);

    QToolButton *getShowButton() const;
    QToolButton *getResetParamsButton() const;
    QPushButton *getHelpButton() const;
    QRadioButton *getEnablerButton() const;

    void toggleShowButton();
    // Content widgets beside the header at half opacity while the enabler is off.
    void updateContentWidgetsOpacity();
    void resetButtonsVisibility();

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void showButtonToggled(bool checked);
    void enablerButtonToggled(bool checked);

private:
    static GenericToolWidget *findOwningPanel(QWidget *from);

    std::unique_ptr<ToolHeaderForm> m_ui;
    QUrl m_helpUrl;
    bool m_resetButtonVisible = false;
    bool m_helpButtonVisible = false;
    bool m_enablerButtonVisible = true;
    // Kept as a plain widget: the panel may be half destroyed when its last events reach us.
    QPointer<QWidget> m_panel;
};
