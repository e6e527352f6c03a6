#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class SettingsDialog;
}

// The manager's small settings dialog: the language in which products are shown. A change is
// stored at once and applies from the next start.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(QWidget *parent = nullptr);
    ~SettingsDialog() override;

private slots:
    void onLanguageChosen(int index);

private:
    std::unique_ptr<Ui::SettingsDialog> m_ui;
};
