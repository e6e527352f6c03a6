#pragma once

#include "main/amccommand.h"
#include "model/product.h"
#include "model/productcatalog.h"

#include <QList>
#include <QMainWindow>
#include <QString>

#include <memory>

class QLabel;
class QTimer;
class SelfUpdate;

// The manager's window. This first form carries the start-up's and the later starts' commands,
// the self-updater and the transient exit rule; the product tiles and catalogs are added on top.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Time between two ticks of the transient exit rule, and its limits.
    static constexpr int TransientTickMs = 500;
    static constexpr int TransientUpdateLimitMs = 1800000;
    static constexpr int TransientSettleLimitMs = 15000;

    MainWindow(AMCCommand command, const QString &productId, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Synchronises the product catalog (with the start-up time limit, as the start-up lock is
    // held meanwhile); true when it offers an update of productId or the manager is out of date.
    bool productUpdateAvailable(const QString &productId);
    void scheduleTransientExit();
    bool isTransientInstance() const { return m_transient; }

public Q_SLOTS:
    // Carries out a command; returns the answer for a later start (see CommandChannel::Code).
    int doCommand(AMCCommand amcCommand, const QString &productID);
    void setTransientInstance(bool transient);

private:
    void transientTick();

    std::unique_ptr<SelfUpdate> m_selfUpdate;
    AMCCommand m_command;
    QString m_productId;
    ProductCatalog *m_catalog = nullptr;
    bool m_outOfDate = false;
    bool m_transient = false;
    QTimer *m_transientTimer = nullptr;
    int m_transientElapsed = 0;
    QLabel *m_status = nullptr;
};
