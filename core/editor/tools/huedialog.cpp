/*
 * Builds a small dialog for picking one hue. HueDialogForm creates the widgets in code: a label, a
 * ColorSlider and a spin box both limited to 0 to 360, and Cancel and OK buttons, and it sets
 * their texts. HueDialog styles itself and sets the slider to vary hue at full saturation and half
 * lightness. It links slider and spin box both ways and reports the chosen hue with 360 folded to
 * 0.
 */
#include "editor/tools/huedialog.h"

#include "editor/tools/colorslider.h"
#include "editor/tools/spinboxwrapper.h"
#include "environment/environment.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>

void HueDialogForm::setupUi(QDialog *dialog)
{
    // A name set before setupUi is kept.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("HueDialog"));
    dialog->resize(335, 106);
    dialog->setAccessibleName(QStringLiteral("hueDialog"));

    gridLayout = new QGridLayout(dialog);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setHorizontalSpacing(16);

    hueLabel = new QLabel(dialog);
    hueLabel->setObjectName(QStringLiteral("hueLabel"));
    hueLabel->setAccessibleName(QStringLiteral("hueDialog/label"));
    gridLayout->addWidget(hueLabel, 0, 0);

    hueSlider = new ColorSlider(dialog);
    hueSlider->setObjectName(QStringLiteral("hueSlider"));
    // The slider takes all spare width in its row.
    hueSlider->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum));
    hueSlider->setStyleSheet(QString());
    hueSlider->setMinimum(0);
    hueSlider->setMaximum(360);
    hueSlider->setOrientation(Qt::Horizontal);
    gridLayout->addWidget(hueSlider, 0, 1);

    hueSpinBox = new SpinBoxWrapper(dialog);
    hueSpinBox->setObjectName(QStringLiteral("hueSpinBox"));
    hueSpinBox->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
    hueSpinBox->setAccessibleName(QStringLiteral("hueDialog/hueSpinBox"));
    hueSpinBox->setMinimumSize(QSize(36, 0));
    // 16777215 is Qt's largest widget size, so only the minimum width of 36 limits the box.
    hueSpinBox->setMaximumSize(QSize(36, 16777215));
    hueSpinBox->setFrame(false);
    hueSpinBox->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    hueSpinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    hueSpinBox->setAccelerated(true);
    hueSpinBox->setMinimum(0);
    hueSpinBox->setMaximum(360);
    gridLayout->addWidget(hueSpinBox, 0, 2);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    // The spacer pushes Cancel and OK to the right end.
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    cancelButton = new QPushButton(dialog);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setAccessibleName(QStringLiteral("hueDialog/cancelButton"));
    cancelButton->setFlat(false);
    // buttonType is a dynamic property that style sheets can match.
    cancelButton->setProperty("buttonType", QVariant(QStringLiteral("tertiary")));
    horizontalLayout->addWidget(cancelButton);

    okButton = new QPushButton(dialog);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setAccessibleName(QStringLiteral("hueDialog/okButton"));
    okButton->setFlat(false);
    okButton->setProperty("buttonType", QVariant(QStringLiteral("secondary")));
    // Enter triggers OK.
    okButton->setDefault(true);
    horizontalLayout->addWidget(okButton);

    // The buttons go on the second row, spanning the slider and spin box columns.
    gridLayout->addLayout(horizontalLayout, 1, 1, 1, 2);

    retranslateUi(dialog);
    // Connects the dialog's slots that are named after its children's object names.
    QMetaObject::connectSlotsByName(dialog);
}

void HueDialogForm::retranslateUi(QDialog *dialog)
{
    // Texts use HueDialog's translation context; the degree suffix is not translated.
    dialog->setWindowTitle(HueDialog::tr("Select Hue"));
    hueLabel->setText(HueDialog::tr("Hue"));
    hueSpinBox->setSuffix(QStringLiteral("\u00b0"));
    cancelButton->setText(HueDialog::tr("Cancel"));
    okButton->setText(HueDialog::tr("OK"));
}

namespace {

QString dialogStyleSheet()
{
    // Picks the sheet by environment; a resource that cannot be opened gives an empty sheet.
    QFile file(Environment::isVorelle() ? QStringLiteral(":/Style/vorelle-dialog-styles.css")
                                        : QStringLiteral(":/Style/dialog-styles.css"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

HueDialog::HueDialog(int hue, QWidget *parent) : QDialog(parent), m_ui(std::make_unique<HueDialogForm>())
{
    m_ui->setupUi(this);
    // Removes the context help button from the title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setStyleSheet(dialogStyleSheet());

    const QColor red = QColor::fromHsl(0, 255, 128);
    m_ui->hueSlider->setColorSpec(QColor::Hsl);
    // Start and end are the same red, and hue is the component that varies.
    m_ui->hueSlider->setColorRange(red, red);
    m_ui->hueSlider->setVariableComponent(ColorSlider::Hue);
    m_ui->hueSlider->setValue(hue);
    m_ui->hueSpinBox->setValue(hue);

    // Slider and spin box set each other, so each shows the other's value.
    connect(m_ui->hueSlider, &SliderWrapper::valueChanged, m_ui->hueSpinBox, &SpinBoxWrapper::setValue);
    connect(m_ui->hueSpinBox, &SpinBoxWrapper::valueChanged, m_ui->hueSlider, &SliderWrapper::setValue);
    connect(m_ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

HueDialog::~HueDialog() = default;

int HueDialog::hue() const
{
    // 360 and 0 are the same hue, so 360 is returned as 0.
    return m_ui->hueSlider->value() % 360;
}
