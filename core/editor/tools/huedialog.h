#pragma once

#include "vorelle_export.h"

#include <QDialog>

#include <memory>

class ColorSlider;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class SpinBoxWrapper;

// The widgets of the hue dialog, made by setupUi and owned by the dialog's widget tree.
struct VORELLE_EXPORT HueDialogForm
{
    QGridLayout *gridLayout = nullptr;
    QLabel *hueLabel = nullptr;
    ColorSlider *hueSlider = nullptr;
    SpinBoxWrapper *hueSpinBox = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *okButton = nullptr;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

// Modal dialog that picks one hue with a hue slider and a degree spin box kept in step.
class VORELLE_EXPORT HueDialog : public QDialog
{
    Q_OBJECT

public:
    explicit HueDialog(int hue, QWidget *parent = nullptr);
    ~HueDialog() override;

    // The chosen hue, 0 to 359.
    int hue() const;

private:
    std::unique_ptr<HueDialogForm> m_ui;
};
