#pragma once

// The selective-colour tool panel: a row of colour buttons whose selected entry is edited with
// hue, saturation and luminance sliders and its hue ramp (range and feather in the standard
// edition, four handles and plus/minus eye droppers in the Vorelle edition), the split-colour
// warmth sliders and a preset row.

#include <QColor>
#include <QVector>

#include <memory>

#include "editor/tools/generictoolwidget.h"
#include "editor/tools/toolpreset.h"
#include "params/qbvxparams.h"

class ColorScale;
class ColorSlider;
class FourHandleSlider;
class QCheckBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SliderWrapper;
class SpinBoxWrapper;
class ToolHeaderWidget;
class ToolPresetManager;
class ToolPresetWidget;

struct SelectiveColorWidgetForm
{
    QVBoxLayout *verticalLayout = nullptr;
    QGroupBox *content = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    ToolHeaderWidget *toolHeaderWidget = nullptr;
    QFrame *groupBox = nullptr;
    QGridLayout *gridLayout_2 = nullptr;
    QCheckBox *selectivColorCheckbox = nullptr;
    QLabel *selectiveColorLabel = nullptr;
    QHBoxLayout *colorsButtonsRow = nullptr;
    QPushButton *eyedropper_button = nullptr;
    QWidget *colorButtonGroup = nullptr;
    QHBoxLayout *horizontalLayout_3 = nullptr;
    QPushButton *colorButton_1 = nullptr;
    QPushButton *colorButton_2 = nullptr;
    QPushButton *colorButton_3 = nullptr;
    QPushButton *colorButton_4 = nullptr;
    QPushButton *colorButton_5 = nullptr;
    QPushButton *colorButton_6 = nullptr;
    QPushButton *colorButton_7 = nullptr;
    QPushButton *colorButton_8 = nullptr;
    QHBoxLayout *colorsButtonsRow_2 = nullptr;
    QPushButton *plusColorPicker = nullptr;
    QPushButton *minusColorPicker = nullptr;
    QWidget *allColorsSlider = nullptr;
    QGroupBox *groupSelectiveControls = nullptr;
    QGridLayout *gridLayout_3 = nullptr;
    QLabel *toolPresetLabel = nullptr;
    ToolPresetWidget *toolPresetWidget = nullptr;
    QLabel *hueLabel = nullptr;
    ColorSlider *hueSlider = nullptr;
    SpinBoxWrapper *hueSpinBox = nullptr;
    QLabel *saturationLabel = nullptr;
    ColorSlider *selectiveWidgetSaturationSlider = nullptr;
    SpinBoxWrapper *saturationSpinBox = nullptr;
    QLabel *luminanceLabel = nullptr;
    ColorSlider *luminanceSlider = nullptr;
    SpinBoxWrapper *luminanceSpinBox = nullptr;
    QLabel *rangeLabel = nullptr;
    SliderWrapper *rangeSlider = nullptr;
    SpinBoxWrapper *rangeSpinBox = nullptr;
    QLabel *featherLabel = nullptr;
    SliderWrapper *featherSlider = nullptr;
    SpinBoxWrapper *featherSpinBox = nullptr;
    QHBoxLayout *eyeDropperButtonRow = nullptr;
    QPushButton *eyeDropperPlusButton = nullptr;
    QPushButton *eyeDropperMinusButton = nullptr;
    QVBoxLayout *verticalLayout_223 = nullptr;
    ColorScale *colorScale = nullptr;
    FourHandleSlider *fourHandleSlider = nullptr;
    QLabel *rampLabel = nullptr;
    QFrame *gridFrame = nullptr;
    QGridLayout *gridLayout_4 = nullptr;
    QCheckBox *splitColorWarmthCheckbox = nullptr;
    QLabel *warmthColorLabel = nullptr;
    QGroupBox *splitColorWarmth = nullptr;
    QGridLayout *gridLayout = nullptr;
    QLabel *warmLabel = nullptr;
    SliderWrapper *warmSlider = nullptr;
    SpinBoxWrapper *warmSpinBox = nullptr;
    QLabel *coolLabel = nullptr;
    SliderWrapper *coolSlider = nullptr;
    SpinBoxWrapper *coolSpinBox = nullptr;
    QFrame *line = nullptr;

    void setupUi(QWidget *panel);
    void retranslateUi(QWidget *panel);
};

class SelectiveColorWidget : public GenericToolWidget, public BVXParamsFill
{
    Q_OBJECT

public:
    explicit SelectiveColorWidget(QWidget *parent = nullptr);
    ~SelectiveColorWidget() override;

    const SelectiveColorWidgetForm *form() const { return m_ui; }
    ToolPresetManager *presetManager() const { return m_presetManager; }

    bool eventFilter(QObject *watched, QEvent *event) override;
    void readParams(const QBVXParams *params) override;
    void fillParams(QBVXParams *params) override;

    // A hue picked in the image (degrees; wrapped into 0 to 359); the other two are not used.
    void setColorHue(int hue, int = 0, int = 0);
    void updateSelectiveColorParams();
    void updateControlsForColorIndex(int index);
    void set_SelectedButtonColor(int hue);
    void set_HueSliderBackgroundColor(int index);
    void set_SaturationSliderBackgroundColor();
    void set_LuminanceSliderBackgroundColor();
    void EyeDropper(bool checked);
    void eyeDropperPlus(bool checked);
    void eyeDropperMinus(bool checked);

    bool ramp2rangefeather(int r, int a, int m, int p, int *colorIndex, int *range, int *feather);
    bool ramp2range(int r, int a, int m, int p, int *colorIndex, int *range);
    static void range2ramp(int *r, int *a, int *m, int *p, int colorIndex, int range);
    static void rangefeather2ramp(int *r, int *a, int *m, int *p, int colorIndex, int range, int feather);

    void addEnableGroups();
    void connectColorButtonsGroup();
    void setupChangedConnections();
    void pressOnKeyboard();

    // The stored colour index, clamped into the edition's table (for the operations on one entry).
    int selectedIndex() const;
    // The stored colour index as stored.
    static int storedIndex();
    // The buttons of the edition's colours, in index order (the Vorelle edition hides two).
    QVector<QPushButton *> colorButtons() const { return m_colorButtons; }

signals:
    void changed(bool moving);
    void eyedropperclicked(bool checked, bool isSelective = true);
    void deactivateCurrentPreset();

public slots:
    void color_button_clicked();
    void colorButtonDoubleClicked(QPushButton *colorButton);
    void on_selectivColorCheckbox_clicked(bool checked);
    void on_resetParamsButton_clicked();

private:
    void onRampChanged(bool byMouseEvent);
    // Selects colour `index` as a click on its button does.
    void selectColor(int index);
    // Styles the edition's buttons with the table, the one at `selected` as selected.
    void styleButtons(int selected);
    // The edition's button for `index`; null when there is none.
    QPushButton *buttonFor(int index) const;

    SelectiveColorWidgetForm *m_ui;
    QBVXParams *m_ownParams;
    QColor m_selectedColor;
    BVXP_SELECTIVECOLOR m_entries[BVX_SELECTIVECOLOR_COUNT];
    bool m_vorelle;
    QVector<QPushButton *> m_colorButtons;
    ToolPresetManager *m_presetManager = nullptr;
};
