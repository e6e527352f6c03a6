/*
 * Builds a tool panel's header row and keeps it in step with the enclosing GenericToolWidget.
 * ToolHeaderForm::setupUi creates the controls, and the constructor wires the title to the
 * disclosure button and the enabler to the reset button. When Environment::isVorelle() holds, the
 * header also dims its sibling content widgets while the enabler is off. In that case the event
 * filter shows or hides the header buttons as the pointer enters and leaves the panel. The
 * m_*Visible flags hold the wanted visibility: the hover logic and resetButtonsVisibility read
 * them, and only the reset setter applies its flag at once.
 */
#include "editor/tools/toolheaderwidget.h"

#include "editor/tools/generictoolwidget.h"
#include "environment/environment.h"

#include <QDesktopServices>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

// Creates the controls in layout order: disclosure arrow, title, reset, help, enabler. The enabler
// starts unchecked, so the tool starts off, and the reset button starts disabled until the enabler
// is checked.
void ToolHeaderForm::setupUi(QFrame *header)
{
    if (header->objectName().isEmpty())
        header->setObjectName(QStringLiteral("toolHeaderWidget"));
    QSizePolicy headerPolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    headerPolicy.setHeightForWidth(header->sizePolicy().hasHeightForWidth());
    header->setSizePolicy(headerPolicy);
    header->setFrameShape(QFrame::NoFrame);
    header->setFrameShadow(QFrame::Plain);
    header->setLineWidth(0);
    header->setProperty("isGroup", QVariant(true));

    horizontalLayout = new QHBoxLayout(header);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(8);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    showButton = new QToolButton(header);
    showButton->setObjectName(QStringLiteral("showButton"));
    showButton->setSizePolicy(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred));
    showButton->setMaximumSize(QSize(16777215, 20));
    showButton->setStyleSheet(QStringLiteral("text-align: left; border: none;"));
    showButton->setIconSize(QSize(10, 10));
    showButton->setCheckable(true);
    showButton->setChecked(true);
    showButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    showButton->setArrowType(Qt::DownArrow);
    horizontalLayout->addWidget(showButton);

    pushButton = new QPushButton(header);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    QSizePolicy titlePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    titlePolicy.setHorizontalStretch(1);
    pushButton->setSizePolicy(titlePolicy);
    pushButton->setStyleSheet(QStringLiteral("background:transparent;border:0;"));
    pushButton->setFlat(true);
    horizontalLayout->addWidget(pushButton);

    resetParamsButton = new QToolButton(header);
    resetParamsButton->setObjectName(QStringLiteral("resetParamsButton"));
    resetParamsButton->setEnabled(false);
    resetParamsButton->setMinimumSize(QSize(20, 20));
    resetParamsButton->setMaximumSize(QSize(20, 20));
    resetParamsButton->setText(QString());
    horizontalLayout->addWidget(resetParamsButton);

    helpButton = new QPushButton(header);
    helpButton->setObjectName(QStringLiteral("helpButton"));
    helpButton->setEnabled(true);
    helpButton->setSizePolicy(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed));
    helpButton->setStyleSheet(QStringLiteral("outline: none; border: none;"));
    helpButton->setText(QString());
    QIcon helpIcon;
    helpIcon.addFile(QStringLiteral(":/Style/Images/info.svg"), QSize(), QIcon::Normal, QIcon::Off);
    helpButton->setIcon(helpIcon);
    horizontalLayout->addWidget(helpButton);

    enablerButton = new QRadioButton(header);
    enablerButton->setObjectName(QStringLiteral("enablerButton"));
    enablerButton->setEnabled(true);
    enablerButton->setMinimumSize(QSize(32, 0));
    enablerButton->setLayoutDirection(Qt::RightToLeft);
    enablerButton->setText(QString());
    enablerButton->setChecked(false);
    horizontalLayout->addWidget(enablerButton);

    retranslateUi(header);
    QMetaObject::connectSlotsByName(header);
}

void ToolHeaderForm::retranslateUi(QFrame *)
{
    showButton->setText(QString());
    pushButton->setText(QString());
}

ToolHeaderWidget::ToolHeaderWidget(QWidget *parent) : QFrame(parent), m_ui(std::make_unique<ToolHeaderForm>())
{
    m_ui->setupUi(this);
    // The panel is looked up once here, from the parent at construction time. A header made
    // without a parent, or before it sits in a panel, gets none until initGenericToolWidget.
    m_panel = findOwningPanel(parentWidget());
    const bool vorelle = Environment::isVorelle();

    if (vorelle)
        QTimer::singleShot(0, this, &ToolHeaderWidget::updateContentWidgetsOpacity);

    // A click on the title clicks the disclosure button, whose toggled signal becomes
    // showButtonToggled.
    connect(m_ui->pushButton, &QPushButton::clicked, m_ui->showButton, &QAbstractButton::click);
    connect(m_ui->showButton, &QAbstractButton::toggled, this, &ToolHeaderWidget::showButtonToggled);
    connect(m_ui->enablerButton, &QAbstractButton::toggled, this, [this](bool checked) {
        emit enablerButtonToggled(checked);
        // The reset button is usable only while the enabler is checked.
        m_ui->resetParamsButton->setEnabled(checked);
    });

    if (vorelle) {
        connect(m_ui->enablerButton, &QAbstractButton::toggled, this, [this](bool) {
            resetButtonsVisibility();
            updateContentWidgetsOpacity();
        });
        m_ui->enablerButton->setToolTip(tr("Toggle effects of the tools in this group"));
        m_ui->resetParamsButton->setToolTip(tr("Reset the tools in this group"));
        // clicked also covers a click that leaves the radio button checked, which sends no
        // toggled.
        connect(m_ui->enablerButton, &QAbstractButton::clicked, this,
                &ToolHeaderWidget::resetButtonsVisibility);
    }

    connect(m_ui->helpButton, &QPushButton::clicked, this, [this] { QDesktopServices::openUrl(m_helpUrl); });

    if (vorelle) {
        // Initial state: help is hidden, and the enabler and reset buttons show only while the
        // tool is off and their flags allow it. The flags still hold their defaults here, so the
        // reset button stays hidden and the enabler shows.
        const bool off = !m_ui->enablerButton->isChecked();
        m_ui->helpButton->setVisible(false);
        m_ui->enablerButton->setVisible(off && m_enablerButtonVisible);
        m_ui->resetParamsButton->setVisible(off && m_resetButtonVisible);
        if (m_panel)
            m_panel->installEventFilter(this);
    } else {
        m_ui->resetParamsButton->setVisible(m_resetButtonVisible);
        m_ui->helpButton->setVisible(m_helpButtonVisible);
        m_ui->enablerButton->setVisible(m_enablerButtonVisible);
    }
}

ToolHeaderWidget::~ToolHeaderWidget() = default;

GenericToolWidget *ToolHeaderWidget::findOwningPanel(QWidget *from)
{
    // Starts at from itself and climbs the parent chain, returning the nearest GenericToolWidget.
    // It returns null for a null start or when none is found.
    for (QWidget *widget = from; widget; widget = widget->parentWidget()) {
        if (auto *panel = qobject_cast<GenericToolWidget *>(widget))
            return panel;
    }
    return nullptr;
}

void ToolHeaderWidget::initGenericToolWidget()
{
    if (GenericToolWidget *panel = findOwningPanel(parentWidget()))
        m_panel = panel;
}

void ToolHeaderWidget::setTitle(const QString &title)
{
    m_ui->pushButton->setText(title);
}

void ToolHeaderWidget::setHelpUrl(const QUrl &url)
{
    m_helpUrl = url;
}

void ToolHeaderWidget::setResetParamsButtonVisible(bool visible)
{
    m_resetButtonVisible = visible;
    // Unlike the help and enabler setters, this one applies at once.
    m_ui->resetParamsButton->setVisible(visible);
}

void ToolHeaderWidget::setHelpButtonVisible(bool visible)
{
    // Only stored; the help button reads it when the pointer next enters the watched panel.
    m_helpButtonVisible = visible;
}

void ToolHeaderWidget::setEnablerButtonVisible(bool visible)
{
    // Only stored; it is read on the next hover change, enabler toggle or enabler click.
    m_enablerButtonVisible = visible;
}

QToolButton *ToolHeaderWidget::getShowButton() const
{
    return m_ui->showButton;
}

QToolButton *ToolHeaderWidget::getResetParamsButton() const
{
    return m_ui->resetParamsButton;
}

QPushButton *ToolHeaderWidget::getHelpButton() const
{
    return m_ui->helpButton;
}

QRadioButton *ToolHeaderWidget::getEnablerButton() const
{
    return m_ui->enablerButton;
}

void ToolHeaderWidget::toggleShowButton()
{
    m_ui->showButton->toggle();
}

void ToolHeaderWidget::updateContentWidgetsOpacity()
{
    // Removing an effect with nullptr, or installing a new one, makes Qt delete the effect
    // previously set on that widget. Because of this, repeated calls do not pile up effects.
    QObject *owner = parent();
    if (!owner)
        return;
    const bool on = m_ui->enablerButton->isChecked();
    const QList<QWidget *> siblings = owner->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *widget : siblings) {
        if (widget == this)
            continue;
        if (on) {
            widget->setGraphicsEffect(nullptr);
        } else {
            auto *effect = new QGraphicsOpacityEffect(widget);
            effect->setOpacity(0.5);
            widget->setGraphicsEffect(effect);
        }
    }
}

void ToolHeaderWidget::resetButtonsVisibility()
{
    m_ui->enablerButton->setVisible(m_enablerButtonVisible);
    m_ui->resetParamsButton->setVisible(m_resetButtonVisible);
}

bool ToolHeaderWidget::eventFilter(QObject *watched, QEvent *event)
{
    // QPointer turns null once the panel is destroyed, so an event arriving after that is ignored.
    if (!m_panel || watched != m_panel)
        return false;
    // The enabler state is read per event. On Leave, the enabler and reset buttons stay visible
    // only while the tool is off: with the reset flag true and the enabler checked, reset hides
    // when the pointer leaves.
    const bool off = !m_ui->enablerButton->isChecked();
    switch (event->type()) {
    case QEvent::Enter:
        m_ui->resetParamsButton->setVisible(m_resetButtonVisible);
        m_ui->helpButton->setVisible(m_helpButtonVisible);
        m_ui->enablerButton->setVisible(m_enablerButtonVisible);
        return true;
    case QEvent::Leave:
        m_ui->resetParamsButton->setVisible(off && m_resetButtonVisible);
        m_ui->helpButton->setVisible(false);
        m_ui->enablerButton->setVisible(off && m_enablerButtonVisible);
        return true;
    default:
        return false;
    }
}
