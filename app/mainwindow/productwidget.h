#pragma once

#include "model/product.h"
#include "operations/operation.h"

#include <QPixmap>
#include <QSharedPointer>
#include <QWidget>

#include <memory>

class ControllerThread;
class OperationFactory;
class QToolButton;

namespace Ui {
class ProductWidget;
}

// The tile of one catalog product: icon, name, description, learn link, the action button (or the
// installed version) and a progress bar. It keeps its own copy of the product, starts the install,
// uninstall and resource-download operations for it on the controller thread and tells the main
// window how they ended.
//
// Each operation works on a copy of the product of its own, kept alive as long as the operation
// exists; the tile's copy is only read and written on the GUI thread, and takes the operation's
// result in the slot that receives the operation's end.
class ProductWidget : public QWidget
{
    Q_OBJECT

public:
    ProductWidget(const Product &product, const ControllerThread &thread, bool offline,
                  QWidget *parent = nullptr);
    ~ProductWidget() override;

    const Product *product() const { return &m_product; }

    bool isInstalling() const { return m_installing; }
    // An install or uninstall of this tile is under way.
    bool isBusy() const { return m_busy > 0; }
    bool isUninstalling() const { return m_uninstalling; }
    void setIsInstalling(bool installing) { m_installing = installing; }

    // Test seam: replaces the factory that makes the install and uninstall operations.
    void setOperationFactory(std::unique_ptr<OperationFactory> factory);

public slots:
    void updateState();
    void refreshInstalledState();
    void onConnectionChanged(bool bOffline);
    void onInstallPressed();
    void onUpdatePressed();
    void startInstall();
    void onUninstallPressed();
    // Asks the user, then uninstalls.
    void onUninstallClicked();
    void on_statusLabel_clicked();
    void on_statusLabel_2_clicked();
    void onInstallOperationFinished();
    void onUninstallOperationFinished();
    void onOperationError();
    void onOperationProgress(float percent);
    void onResourceDownloadOperationFinished();

signals:
    void operationStart(QSharedPointer<Operation> op);
    void productInstalled(const Product *p);
    void productUninstalled(const Product *p);
    void connectionChanged(bool bOffline);
    void productInstallFailed(const Product *p);

private:
    void triggerResourceDownload();
    void clearButtons();
    // Keeps copy alive as long as op exists: an operation may outlive the tile that started it.
    static void keepWhileAlive(Operation *op, const std::shared_ptr<Product> &copy);
    // Takes ownership of an install or uninstall operation working on copy: counts it as running
    // until it ends, then applies its result to the tile's product and calls onFinished, or
    // reports the error.
    QSharedPointer<Operation> watchProductOperation(Operation *operation,
                                                    const std::shared_ptr<Product> &copy,
                                                    void (ProductWidget::*onFinished)());

    std::unique_ptr<Ui::ProductWidget> m_ui;
    Product m_product;
    const ControllerThread *m_thread;
    std::unique_ptr<OperationFactory> m_factory;
    QPixmap m_icon;
    bool m_offline;
    bool m_installing = false;
    int m_learnLink = 2;
    QString m_displayName;
    QToolButton *m_uninstallLink = nullptr;
    // Install and uninstall operations of this tile that have not ended yet.
    int m_busy = 0;
    bool m_uninstalling = false;
};
