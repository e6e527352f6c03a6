/*
 * Draws one product tile and runs the operations started from it. The constructor builds the fixed
 * parts and connects operationStart to the controller's doPerform. It then asks for a fresh icon
 * and description when the cached files are old, and calls updateState, which rebuilds the button
 * row from the product's available actions. Install and uninstall each make a shared copy of the
 * product, hand an operation on that copy to watchProductOperation and emit operationStart. m_busy
 * counts those running operations and holds back redraws, new installs and the uninstall question
 * until the operation's finished or error signal brings the result back on the GUI thread, where
 * the finish handlers emit the tile's outcome signals and redraw.
 */
#include "mainwindow/productwidget.h"

#include "common/vorlog.h"
#include "operations/controllerthread.h"
#include "operations/installoperation.h"
#include "operations/operationfactory.h"
#include "operations/productresourcedownloadoperation.h"
#include "operations/uninstalloperation.h"

#include "environment/environment.h"

#include "ui_productwidget.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <cmath>

namespace {

// Icon and description files changed within this many days are reused instead of downloaded again;
// see triggerResourceDownload.
constexpr int kResourceCacheDays = 7;
constexpr int kButtonWidth = 89;

// The row's buttons are 89 pixels wide at most, unless their text needs more (a long
// translation): then they take its width rather than clip it.
void fitButtonWidth(QPushButton *button)
{
    // Polishing first lets the style apply its font and padding, so sizeHint measures the button
    // as it will be drawn.
    button->ensurePolished();
    // Example: a sizeHint width of 70 gives a maximum of 89, and one of 120 gives 120.
    button->setMaximumWidth(qMax(kButtonWidth, button->sizeHint().width()));
}

} // namespace

ProductWidget::ProductWidget(const Product &product, const ControllerThread &thread, bool offline,
                             QWidget *parent)
    : QWidget(parent), m_ui(new Ui::ProductWidget), m_product(product), m_thread(&thread),
      m_factory(new NormalOperationFactory), m_offline(offline)
{
    m_ui->setupUi(this);
    // The verbose name is preferred and an empty one falls back to the plain name; the result is
    // also used in the uninstall question.
    m_displayName = m_product.fsProductVerbose().isEmpty() ? m_product.name() : m_product.fsProductVerbose();
    m_ui->nameLabel->setText(m_displayName);
    m_ui->statusLabel_2->hide();

    // The removal of an installed product, below the status link; it asks before it removes.
    m_uninstallLink = new QToolButton(m_ui->statusFrame);
    m_uninstallLink->setObjectName(QStringLiteral("uninstallLink"));
    m_uninstallLink->setText(Product::actionName(Product::Uninstall));
    m_uninstallLink->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_uninstallLink->setFixedSize(220, 22);
    m_ui->gridLayout_2->addWidget(m_uninstallLink, 5, 0);
    connect(m_uninstallLink, &QToolButton::clicked, this, &ProductWidget::onUninstallClicked);

    // Queued: the controller lives on the controller thread.
    if (const QSharedPointer<Controller> controller = m_thread->controller())
        connect(this, SIGNAL(operationStart(QSharedPointer<Operation>)), controller.data(),
                SLOT(doPerform(QSharedPointer<Operation>)));

    // This must follow the connect above, because operationStart emitted earlier would reach no
    // controller; the download's finish calls updateState again so a new icon and description
    // appear.
    triggerResourceDownload();
    updateState();
}

ProductWidget::~ProductWidget() = default;

void ProductWidget::setOperationFactory(std::unique_ptr<OperationFactory> factory)
{
    // A null factory is ignored, so m_factory is never left empty for startInstall and
    // onUninstallPressed.
    if (factory)
        m_factory = std::move(factory);
}

void ProductWidget::keepWhileAlive(Operation *op, const std::shared_ptr<Product> &copy)
{
    // The functor is destroyed with the operation's connections, that is when the operation is.
    connect(op, &QObject::destroyed, [copy]() {});
}

QSharedPointer<Operation> ProductWidget::watchProductOperation(Operation *operation,
                                                               const std::shared_ptr<Product> &copy,
                                                               void (ProductWidget::*onFinished)())
{
    // From here the shared pointer, which travels with operationStart, owns the operation, so the
    // caller must not delete it.
    QSharedPointer<Operation> op(operation);
    keepWhileAlive(op.data(), copy);
    // The tile's product takes the operation's result on the GUI thread, once it has ended.
    connect(op.data(), &Operation::finished, this, [this, copy, onFinished]() {
        // The count drops before the result is applied and onFinished runs, so the updateState
        // called from the finish handlers sees the tile idle and draws the new state.
        --m_busy;
        // The operation changed only the copy, so its result reaches the tile's product here and
        // nowhere else.
        m_product.applyInstallState(*copy);
        (this->*onFinished)();
    });
    connect(op.data(), &Operation::error, this, [this]() {
        // An error also ends the operation, so it is uncounted before onOperationError redraws.
        --m_busy;
        onOperationError();
    });
    return op;
}

void ProductWidget::triggerResourceDownload()
{
    const QFileInfo icon(m_product.iconFile());
    const QFileInfo description(m_product.descriptionFile());
    // Example: a file changed seven days and one hour before now is older than limit, so both
    // files are downloaded again.
    const QDateTime limit = QDateTime::currentDateTime().addDays(-kResourceCacheDays);
    // The cache is used only when both files exist, both are newer than limit and no update is
    // pending; any other case downloads them again.
    if (icon.exists() && description.exists() && m_product.status() != Product::UpdateAvailable &&
        icon.lastModified() > limit && description.lastModified() > limit) {
        qCDebug(ViduVezuderLibrary) << "Using cache for " << m_product.name() << icon.lastModified();
        return;
    }
    // The download works on its own copy, so m_product is never touched off the GUI thread;
    // keepWhileAlive holds the copy until the operation is destroyed.
    auto copy = std::make_shared<Product>(m_product);
    QSharedPointer<Operation> op(new ProductResourceDownloadOperation(*copy, nullptr));
    keepWhileAlive(op.data(), copy);
    // Only finished is connected and m_busy is not counted, so a resource download never holds
    // back a redraw or an install.
    connect(op.data(), &Operation::finished, this, &ProductWidget::onResourceDownloadOperationFinished);
    emit operationStart(op);
}

void ProductWidget::clearButtons()
{
    // Taking item 0 until the layout is empty removes every item of any kind; only widget items
    // have a widget to delete.
    while (QLayoutItem *item = m_ui->buttonLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->setEnabled(true);
            delete w;
        }
        delete item;
    }
}

void ProductWidget::updateState()
{
    // While an install or uninstall runs the tile shows its progress (a redraw would bring the
    // install button back and allow a second install); the state is drawn when it ends.
    if (m_busy > 0)
        return;
    // Each redraw starts from an empty row, so widgets never pile up across calls.
    clearButtons();
    m_ui->progressBar->hide();
    m_ui->statusLabel->hide();

    // The learn link is offered only for a product that is not installed and has type 0 or 2, and
    // it is disabled while offline.
    if (!m_product.isInstalled() && (m_product.type() == 0 || m_product.type() == 2)) {
        m_ui->statusLabel->setText(tr("Learn more..."));
        m_ui->statusLabel->setEnabled(!m_offline);
        m_ui->statusLabel->show();
        m_learnLink = 1;
    }

    // The link is shown exactly when Uninstall is an available action, and it is enabled again
    // because onUninstallPressed disables it during an uninstall.
    m_uninstallLink->setVisible(m_product.availableActions().contains(Product::Uninstall));
    m_uninstallLink->setEnabled(true);

    // Each action adds at most one widget: Update and Install add a button, Open adds the
    // installed-version label, and Uninstall adds nothing because it has the link above.
    const QList<Product::Action> actions = m_product.availableActions();
    for (Product::Action action : actions) {
        switch (action) {
        case Product::Update: {
            auto *button = new QPushButton(Product::actionName(Product::Update), this);
            button->setObjectName(QStringLiteral("updateButton"));
            button->setFixedHeight(35);
            fitButtonWidth(button);
            button->setEnabled(!m_offline);
            connect(button, &QPushButton::pressed, this, &ProductWidget::onUpdatePressed);
            m_ui->buttonLayout->addWidget(button, 1);
            break;
        }
        case Product::Open: {
            // With word wrap and the 89-pixel cap, a long version wraps onto more lines instead of
            // widening the row.
            auto *label =
                new QLabel(tr("v%1\nup to date").arg(m_product.installedVersion().toString()), this);
            label->setObjectName(QStringLiteral("versionLabel"));
            label->setFixedHeight(45);
            label->setMaximumWidth(89);
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            m_ui->buttonLayout->addWidget(label, 1);
            break;
        }
        case Product::Install: {
            auto *button = new QPushButton(Product::actionName(Product::Install), this);
            button->setObjectName(QStringLiteral("installButton"));
            button->setFixedHeight(35);
            fitButtonWidth(button);
            button->setEnabled(!m_offline);
            connect(button, &QPushButton::pressed, this, &ProductWidget::onInstallPressed);
            m_ui->buttonLayout->addWidget(button, 1);
            break;
        }
        case Product::Uninstall:
            break;
        }
    }

    // An empty path skips the read, and an empty result hides the label instead of showing blank
    // text.
    const QString description = m_product.descriptionFile().isEmpty()
                                    ? QString()
                                    : Environment::readFile(m_product.descriptionFile());
    if (!description.isEmpty()) {
        m_ui->descriptionLabel->setText(description);
        m_ui->descriptionLabel->show();
    } else {
        m_ui->descriptionLabel->hide();
    }

    // If the icon fails to load, the label keeps the pixmap it had.
    if (!m_product.iconFile().isEmpty() && m_icon.load(m_product.iconFile()))
        m_ui->iconLabel->setPixmap(m_icon);

    // Unpolishing and polishing again makes the style re-evaluate the tile after its children
    // changed.
    style()->unpolish(this);
    style()->polish(this);
}

void ProductWidget::onInstallPressed()
{
    startInstall();
}

void ProductWidget::onUpdatePressed()
{
    qCDebug(ViduVezuderLibrary) << "updating";
    startInstall();
}

void ProductWidget::startInstall()
{
    // One operation at a time: a second install would only repeat the running one.
    if (m_busy > 0) {
        qCDebug(ViduVezuderLibrary) << "install of" << m_product.name() << "not started: the tile is busy.";
        return;
    }
    qCDebug(ViduVezuderLibrary) << "Starting install of " << m_product.name();
    // The install changes this copy; m_product gets the result only in the finished handler set up
    // by watchProductOperation.
    auto copy = std::make_shared<Product>(m_product);
    const QSharedPointer<Operation> op =
        watchProductOperation(m_factory->createInstallOperation(copy.get(), nullptr), copy,
                              &ProductWidget::onInstallOperationFinished);
    // Only an install reports progress to the bar, so an uninstall shows none.
    connect(op.data(), &Operation::progress, this, &ProductWidget::onOperationProgress);

    // The row is replaced by a Downloading label and a progress bar at zero, so the install button
    // is gone until updateState redraws after the end.
    clearButtons();
    m_ui->statusLabel->setEnabled(false);
    m_uninstallLink->hide();
    auto *label = new QLabel(tr("Downloading..."), this);
    label->setObjectName(QStringLiteral("versionLabel"));
    m_ui->buttonLayout->addWidget(label, 0, Qt::AlignHCenter);
    m_ui->progressBar->setValue(0);
    m_ui->progressBar->show();

    // The operation is counted before the emit, so any updateState or startInstall that reaches
    // the tile from now on finds it busy.
    ++m_busy;
    emit operationStart(op);
}

void ProductWidget::onOperationProgress(float percent)
{
    // A fraction from 0 to 1; anything that is not a number is dropped.
    if (!std::isfinite(percent))
        return;
    // Example: 0.456 gives 45, -0.2 gives 0 and 1.7 gives 100, because the int cast truncates
    // instead of rounding.
    const float clamped = std::min(1.0f, std::max(0.0f, percent));
    m_ui->progressBar->setValue(int(clamped * 100));
}

void ProductWidget::onInstallOperationFinished()
{
    qCDebug(ViduVezuderLibrary) << "install operation finished on product " << m_product.name();
    // The signal carries the tile's own product, which already holds the copy's result, and is
    // emitted before the redraw.
    emit productInstalled(&m_product);
    m_ui->progressBar->hide();
    // m_installing is cleared only here and in onOperationError; in this file it is set only
    // through setIsInstalling.
    m_installing = false;
    updateState();
}

void ProductWidget::onOperationError()
{
    qCWarning(ViduVezuderLibrary) << "operation error";
    // Both flags are cleared, whichever operation failed, because the error handler is shared by
    // installs and uninstalls.
    m_installing = false;
    m_uninstalling = false;
    emit productInstallFailed(&m_product);
    updateState();
}

void ProductWidget::onUninstallPressed()
{
    qCDebug(ViduVezuderLibrary) << "Starting uninstall of " << m_product.name();
    auto copy = std::make_shared<Product>(m_product);
    const QSharedPointer<Operation> op =
        watchProductOperation(m_factory->createUninstallOperation(copy.get(), nullptr), copy,
                              &ProductWidget::onUninstallOperationFinished);
    // During an uninstall the row stays in place but disabled, so none of its buttons can start
    // another operation.
    for (int i = 0; i < m_ui->buttonLayout->count(); ++i) {
        if (QWidget *w = m_ui->buttonLayout->itemAt(i)->widget())
            w->setEnabled(false);
    }
    m_uninstallLink->setEnabled(false);
    ++m_busy;
    m_uninstalling = true;
    emit operationStart(op);
}

void ProductWidget::onUninstallClicked()
{
    if (m_busy > 0)
        return;
    // The QPointer lets the code tell, once exec returns, whether the tile still exists.
    QPointer<ProductWidget> self(this);
    // The buttons carry the manager's own words: Qt's catalogs, which would translate the
    // standard "Yes" and "Cancel", are not loaded.
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Question, tr("Uninstall"),
                                                tr("Remove %1 from this computer?").arg(m_displayName),
                                                QMessageBox::Yes | QMessageBox::Cancel, this);
    // Cancel is the default, so pressing Enter does not remove the product.
    box->setDefaultButton(QMessageBox::Cancel);
    box->button(QMessageBox::Yes)->setText(tr("Uninstall"));
    box->button(QMessageBox::Cancel)->setText(tr("Cancel"));
    const int answer = box->exec();
    // The question runs an event loop: meanwhile the tile (and with it the box) may have gone,
    // an install may have started or the product may have been removed.
    delete box.data();
    if (!self || answer != QMessageBox::Yes)
        return;
    // m_installing can be set from outside through setIsInstalling, so it is checked together with
    // m_busy.
    if (m_busy > 0 || m_installing || !m_product.availableActions().contains(Product::Uninstall))
        return;
    onUninstallPressed();
}

void ProductWidget::onUninstallOperationFinished()
{
    qCDebug(ViduVezuderLibrary) << "uninstall operation finished on product " << m_product.name();
    // Only m_uninstalling is cleared here, because m_busy was already lowered in the finished
    // handler.
    m_uninstalling = false;
    emit productUninstalled(&m_product);
    updateState();
}

void ProductWidget::onResourceDownloadOperationFinished()
{
    updateState();
}

void ProductWidget::refreshInstalledState()
{
    // A running operation brings its own result, so the installed version is not read again until
    // the operation ends.
    if (m_installing || m_busy > 0)
        return;
    // The tile is redrawn only when refreshInstalledVersion reports a change.
    if (m_product.refreshInstalledVersion())
        updateState();
}

void ProductWidget::on_statusLabel_clicked()
{
    // m_learnLink starts at 2 and becomes 1 only in updateState, when the learn link is offered;
    // in any other case the click does nothing.
    if (m_learnLink != 1)
        return;
    qCDebug(ViduVezuderLibrary) << "linking";
    QDesktopServices::openUrl(m_product.learnUrl());
}

void ProductWidget::on_statusLabel_2_clicked()
{
    // The second label forwards its click by emitting the first label's clicked signal, which
    // setupUi's name-based connection routes to on_statusLabel_clicked.
    emit m_ui->statusLabel->clicked();
}

void ProductWidget::onConnectionChanged(bool bOffline)
{
    // The tile is redrawn only on a real change, because updateState rebuilds every button; the
    // signal is passed on in either case.
    const bool changed = bOffline != m_offline;
    m_offline = bOffline;
    if (changed)
        updateState();
    emit connectionChanged(bOffline);
}
