#include "mainwindow/mainwindow.h"

#include "main/commandchannel.h"
#include "operations/vorlog.h"
#include "platform/selfupdate.h"

#include "environment/environment.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

MainWindow::MainWindow(AMCCommand command, const QString &productId, QWidget *parent)
    : QMainWindow(parent), m_selfUpdate(new SelfUpdate(Environment::appCastUrl())), m_command(command),
      m_productId(productId)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(tr("Vorelle Manager"));
    resize(600, 660);
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    auto *layout = new QVBoxLayout(central);
    auto *title = new QLabel(central);
    title->setPixmap(QPixmap(QStringLiteral(":/Style/Images/AppsMgrTitle.png")));
    layout->addWidget(title, 0, Qt::AlignHCenter);
    m_status = new QLabel(tr("Updating..."), central);
    m_status->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_status, 1);
    auto *version = new QLabel(QStringLiteral("v%1").arg(QStringLiteral("1.1.0.255")), central);
    version->setObjectName(QStringLiteral("versionLabel"));
    version->setAlignment(Qt::AlignCenter);
    layout->addWidget(version);
    setCentralWidget(central);
    m_catalog = new ProductCatalog(this);
    connect(m_catalog, &ProductCatalog::needsUpgrade, this, [this] { m_outOfDate = true; });
    if (m_command == AMCNone)
        m_selfUpdate->checkBackground();
}

MainWindow::~MainWindow() = default;

bool MainWindow::productUpdateAvailable(const QString &productId)
{
    m_catalog->sync(CommandChannel::StartupCatalogTimeoutMs);
    for (const Product &p : m_catalog->products()) {
        if (QString::fromUtf8(p.bvxProductId()) == productId)
            return p.status() == Product::UpdateAvailable;
    }
    return m_outOfDate;
}

int MainWindow::doCommand(AMCCommand amcCommand, const QString &productID)
{
    switch (amcCommand) {
    case AMCNone:
    case AMCShow:
        return CommandChannel::Done;
    case AMCCheckUpdate:
        if (m_command == AMCUploadEvents)
            scheduleTransientExit();
        m_command = AMCNone;
        return CommandChannel::Done;
    case AMCUploadEvents:
        m_command = AMCUploadEvents;
        scheduleTransientExit();
        return CommandChannel::Done;
    case AMCInstall:
        break;
    }
    if (productID.isEmpty())
        return CommandChannel::Done;
    qCDebug(ViduVezuderLibrary) << "install command for" << productID;
    for (const Product &p : m_catalog->products()) {
        if (QString::fromUtf8(p.bvxProductId()) != productID)
            continue;
        if (p.status() == Product::Installed)
            qCDebug(ViduVezuderLibrary) << "already installed and up to date, bypassing installation.";
        return CommandChannel::Done;
    }
    qCDebug(ViduVezuderLibrary) << "Product requested to be installed is not in catalogue!" << productID;
    return CommandChannel::ProductNotInCatalog;
}

void MainWindow::setTransientInstance(bool transient)
{
    m_transient = transient;
}

void MainWindow::scheduleTransientExit()
{
    if (m_transientTimer)
        return;
    m_transientElapsed = 0;
    m_transientTimer = new QTimer(this);
    connect(m_transientTimer, &QTimer::timeout, this, &MainWindow::transientTick);
    m_transientTimer->start(TransientTickMs);
}

void MainWindow::transientTick()
{
    m_transientElapsed += TransientTickMs;
    if (m_selfUpdate->updateDialogActive() && m_transientElapsed < TransientUpdateLimitMs)
        return;
    if (m_selfUpdate->checkSettled() || m_transientElapsed >= TransientSettleLimitMs)
        QCoreApplication::exit(0);
}
