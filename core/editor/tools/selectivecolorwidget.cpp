/*
 * Runs the selective-colour panel. It keeps a copy of the first layer's parameters and an array of
 * colour entries, shows the entry whose index is stored under a QSettings key, and writes the
 * edited entry back in fillParams. The edition flag read at construction picks the hue table, the
 * visible buttons, and whether a ramp is edited as range and feather or as four handles. A click
 * goes through selectColor, which stores the index and restyles buttons, grooves and controls.
 * Picks and the hue dialog write the BVX hue table in place, then refresh through readParams.
 */
#include "editor/tools/selectivecolorwidget.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QToolButton>
#include <QUrl>

#include <cmath>
#include <cstring>

#include "editor/tools/colorscale.h"
#include "editor/tools/colorslider.h"
#include "editor/tools/fourhandleslider.h"
#include "editor/tools/huedialog.h"
#include "editor/tools/sliderwrapper.h"
#include "editor/tools/spinboxwrapper.h"
#include "editor/tools/toolheaderwidget.h"
#include "editor/tools/toolpresetmanager.h"
#include "editor/tools/toolpresetwidget.h"
#include "environment/environment.h"
#include "params/bvxdefaults.h"

namespace {

// Every panel reads and writes the same QSettings key, and each constructor sets it to 0.
const char kIndexKey[] = "SelectiveColorIndex";
// %1 takes a hue in degrees. The selected and other styles differ only in border colour; the
// retuned style is the selected one without the trailing semicolon.
const QString kSelectedStyle = QStringLiteral(
    "background-color: hsl(%1, 255, 128); margin: 7px; border-radius: 3px; border: 3px solid #C6C6C7; ");
const QString kOtherStyle = QStringLiteral(
    "background-color: hsl(%1, 255, 128); margin: 7px; border-radius: 3px; border: 3px solid #252730; ");
const QString kRetunedStyle = QStringLiteral(
    "background-color: hsl(%1, 255, 128); margin: 7px; border-radius: 3px; border: 3px solid #C6C6C7");

// Wraps any int into 0..359, negatives included: -30 gives (-30 + 360) % 360 = 330, and 725 gives
// 5.
int wrapHue(int hue)
{
    return (hue % 360 + 360) % 360;
}

// The same wrap, used for forward differences between ramp points: mod360(10 - 350) = 20.
int mod360(int value)
{
    return (value % 360 + 360) % 360;
}

// The edition's hue table and its length.
int *hueTable(bool vorelle, int *count)
{
    *count = vorelle ? int(BVX::VORELLE_HUE_RANGE_COUNT) : int(BVX::HUE_RANGE_COUNT);
    // The array is handed out writable, and readParams, setColorHue and colorButtonDoubleClicked
    // overwrite its entries. Those edits land in the BVX arrays themselves, not in a copy held by
    // this panel.
    return vorelle ? BVX::kVorelleHueRangeCenters : BVX::kHueRangeCenters;
}

int tableIndex(int index, int count)
{
    // Clamps rather than wraps: with 6 entries, index 7 gives 5 and -1 gives 0.
    return qBound(0, index, count - 1);
}

QString rampText(const QString &format, int r, int a, int m, int p)
{
    // Fills the placeholders in order. For example, r=10 a=20 m=40 p=50 in kLabelFormat gives
    // 10°/20° -- 40°\50°.
    return format.arg(r).arg(a).arg(m).arg(p);
}

// The two formats differ only in the dash. The first is used when an entry is read or filled, the
// second while the four handles move.
const QString kLabelFormat = QStringLiteral("%1°/%2° -- %3°\\%4°");
const QString kSliderLabelFormat = QStringLiteral("%1°/%2° – %3°\\%4°");

} // namespace

// --- The panel ---

SelectiveColorWidget::SelectiveColorWidget(QWidget *parent)
    : GenericToolWidget(parent), m_ui(new SelectiveColorWidgetForm), m_ownParams(new QBVXParams(4)),
      m_selectedColor(QStringLiteral("#f50707")), m_vorelle(Environment::isVorelle())
{
    // The entry array is zeroed bytewise, so fillParams copies defined values even before any
    // readParams.
    std::memset(static_cast<void *>(m_entries), 0, sizeof(m_entries));
    m_ui->setupUi(this);
    setFixedWidth(305);

    ToolHeaderWidget *header = m_ui->toolHeaderWidget;
    header->setTitle(tr("Selective Color"));
    header->setHelpUrl(
        QUrl(Environment::configString(QStringLiteral("https://") + Environment::productWebHost() +
                                       QStringLiteral("/assets/redirect/v4-help-tonegroup.html")),
             QUrl::TolerantMode));
    setupShowButton(QStringLiteral("ShowSelectiveColorTool"), new QAction(this), header->getShowButton(),
                    true);

    // Groups and connections are made before the Vorelle branch hides buttons, so hidden buttons
    // stay connected and grouped.
    addEnableGroups();
    connectColorButtonsGroup();
    setupChangedConnections();

    QPushButton *all[] = {m_ui->colorButton_1, m_ui->colorButton_2, m_ui->colorButton_3, m_ui->colorButton_4,
                          m_ui->colorButton_5, m_ui->colorButton_6, m_ui->colorButton_7, m_ui->colorButton_8};
    // Each button first gets its position 0..7 as its "index" property;
    // on_resetParamsButton_clicked compares this property with the stored index.
    for (int i = 0; i < 8; ++i)
        all[i]->setProperty("index", i);
    // The Vorelle edition drops buttons 2 and 7 and renumbers the remaining ones, so each property
    // matches the button's position in m_colorButtons, which is its table index.
    if (m_vorelle) {
        m_ui->colorButton_2->hide();
        m_ui->colorButton_7->hide();
        m_colorButtons = {m_ui->colorButton_1, m_ui->colorButton_3, m_ui->colorButton_4,
                          m_ui->colorButton_5, m_ui->colorButton_6, m_ui->colorButton_8};
        for (int i = 0; i < m_colorButtons.size(); ++i)
            m_colorButtons[i]->setProperty("index", i);
        header->setResetParamsButtonVisible(true);
    } else {
        m_colorButtons = QVector<QPushButton *>(std::begin(all), std::end(all));
        header->getResetParamsButton()->show();
    }

    // The three droppers are checkable, so clicked(bool) carries the new state to their slots, and
    // setColorHue later reads those states to decide what a picked hue does.
    m_ui->eyedropper_button->setCheckable(true);
    m_ui->eyeDropperPlusButton->setCheckable(true);
    m_ui->eyeDropperMinusButton->setCheckable(true);

    set_HueSliderBackgroundColor(1);
    set_SaturationSliderBackgroundColor();
    set_LuminanceSliderBackgroundColor();

    m_ui->hueSlider->setDefault(0);
    m_ui->selectiveWidgetSaturationSlider->setDefault(0);
    m_ui->luminanceSlider->setDefault(0);
    m_ui->rangeSlider->setDefault(15);
    m_ui->featherSlider->setDefault(15);
    m_ui->coolSlider->setDefault(0);
    m_ui->warmSlider->setDefault(0);

    m_ui->colorScale->setHueOffset(0.5);

    connect(m_ui->eyedropper_button, &QPushButton::clicked, this, &SelectiveColorWidget::EyeDropper);
    connect(m_ui->eyeDropperPlusButton, &QPushButton::clicked, this, &SelectiveColorWidget::eyeDropperPlus);
    connect(m_ui->eyeDropperMinusButton, &QPushButton::clicked, this, &SelectiveColorWidget::eyeDropperMinus);
    // The header's reset button reaches on_resetParamsButton_clicked() through connectSlotsByName
    // already; a second connection would reset twice per click.

    m_ui->warmSlider->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal {background: QLinearGradient(x1: 0, "
                       "y1: 0, x2: 1, y2: 0, stop: 0 #69924d, stop: 1 #af924f);}"));
    m_ui->coolSlider->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal {background: QLinearGradient(x1: 0, "
                       "y1: 0, x2: 1, y2: 0, stop: 0 #63a898, stop: 1 #9346e4);}"));

    // Each handle change updates the ramp label and, with no dropper checked, moves the selected
    // colour's hue to the slider's centre.
    connect(m_ui->fourHandleSlider, &FourHandleSlider::changed, this, &SelectiveColorWidget::onRampChanged);

    // A new panel always starts on colour 0, whatever index an earlier panel or session left.
    QSettings().setValue(QLatin1String(kIndexKey), 0);

    // Each edition hides the other's ramp controls: Vorelle keeps the colour scale, four handles
    // and plus/minus droppers, and the standard edition keeps range and feather.
    if (m_vorelle) {
        for (QWidget *w :
             {static_cast<QWidget *>(m_ui->rangeLabel), static_cast<QWidget *>(m_ui->rangeSlider),
              static_cast<QWidget *>(m_ui->rangeSpinBox), static_cast<QWidget *>(m_ui->featherSlider),
              static_cast<QWidget *>(m_ui->featherSpinBox), static_cast<QWidget *>(m_ui->featherLabel)})
            w->hide();
    } else {
        for (QWidget *w :
             {static_cast<QWidget *>(m_ui->eyeDropperPlusButton),
              static_cast<QWidget *>(m_ui->eyeDropperMinusButton), static_cast<QWidget *>(m_ui->colorScale),
              static_cast<QWidget *>(m_ui->fourHandleSlider)})
            w->hide();
    }

    m_presetManager = new ToolPresetManager(ToolWidgetType::SelectiveColor, QStringLiteral("SelectiveColor"),
                                            QStringLiteral("selectivecolor"), *this, this);
    m_ui->toolPresetWidget->setManager(m_presetManager);
    connect(this, &SelectiveColorWidget::deactivateCurrentPreset, m_ui->toolPresetWidget,
            &ToolPresetWidget::deactivateCurrentPreset);
}

SelectiveColorWidget::~SelectiveColorWidget()
{
    // The form and the parameter copy are owned here. The preset manager is not deleted because it
    // has this panel as its QObject parent.
    delete m_ui;
    delete m_ownParams;
}

int SelectiveColorWidget::storedIndex()
{
    // Read fresh from QSettings on each call, defaulting to 0 and never range-checked here.
    // Callers clamp it (selectedIndex) or test it (buttonFor, setColorHue).
    return QSettings().value(QLatin1String(kIndexKey), 0).toInt();
}

int SelectiveColorWidget::selectedIndex() const
{
    int n = 0;
    // Only the table length is wanted here. With 6 entries, a stored 7 becomes 5.
    hueTable(m_vorelle, &n);
    return tableIndex(storedIndex(), n);
}

QPushButton *SelectiveColorWidget::buttonFor(int index) const
{
    return index >= 0 && index < m_colorButtons.size() ? m_colorButtons.at(index) : nullptr;
}

void SelectiveColorWidget::styleButtons(int selected)
{
    int n = 0;
    const int *table = hueTable(m_vorelle, &n);
    // Stops at the shorter of the button list and the table. Each button takes its own table hue,
    // so hues rewritten by picks or readParams show on their buttons.
    for (int i = 0; i < m_colorButtons.size() && i < n; ++i)
        m_colorButtons[i]->setStyleSheet((i == selected ? kSelectedStyle : kOtherStyle).arg(table[i]));
}

// --- Colour selection ---

void SelectiveColorWidget::color_button_clicked()
{
    QPushButton *button = qobject_cast<QPushButton *>(sender());
    // A hidden Vorelle button is still connected but is not in m_colorButtons, so its click ends
    // here.
    const int index = m_colorButtons.indexOf(button);
    if (index < 0)
        return;
    selectColor(index);
}

void SelectiveColorWidget::selectColor(int index)
{
    int n = 0;
    const int *table = hueTable(m_vorelle, &n);
    index = tableIndex(index, n);
    styleButtons(index);
    // The colour and index are set before the grooves are redrawn, because the saturation and
    // luminance grooves read m_selectedColor. The stored index is the clamped one.
    m_selectedColor = QColor::fromHsl(table[index], 255, 128);
    QSettings().setValue(QLatin1String(kIndexKey), index);
    set_HueSliderBackgroundColor(index);
    set_SaturationSliderBackgroundColor();
    set_LuminanceSliderBackgroundColor();
    updateControlsForColorIndex(index);
}

void SelectiveColorWidget::updateControlsForColorIndex(int index)
{
    int n = 0;
    hueTable(m_vorelle, &n);
    // The controls come from m_ownParams, the copy taken by the last readParams, not from
    // m_entries.
    const BVXP_SELECTIVECOLOR &e = m_ownParams->layers[0].selectiveColor[tableIndex(index, n)];
    m_ui->hueSlider->setValue(e.H);
    m_ui->hueSpinBox->setValue(e.H);
    m_ui->selectiveWidgetSaturationSlider->setValue(e.S);
    m_ui->saturationSpinBox->setValue(e.S);
    m_ui->luminanceSlider->setValue(e.L);
    m_ui->luminanceSpinBox->setValue(e.L);
    // The Vorelle edition shows the raw ramp on the handles and leaves range, feather and the
    // label unchanged.
    if (m_vorelle) {
        m_ui->fourHandleSlider->setRamp(e.r, e.a, e.m, e.p);
        return;
    }
    // Range and feather are recovered only when a, m and p run strictly forwards from r; otherwise
    // both show 0. Example: r=340 a=350 m=10 p=20 gives da=10, dm=30, dp=40, so range=20 and
    // feather=(40-20)/2=10.
    const int da = mod360(e.a - e.r), dm = mod360(e.m - e.r), dp = mod360(e.p - e.r);
    int range = 0, feather = 0;
    if (0 < da && da < dm && dm < dp) {
        range = dm - da;
        feather = (dp - range) / 2;
    }
    m_ui->rangeSpinBox->setValue(range);
    m_ui->rangeSlider->setValue(range);
    m_ui->featherSpinBox->setValue(feather);
    m_ui->featherSlider->setValue(feather);
    m_ui->rampLabel->setText(rampText(kLabelFormat, e.r, e.a, e.m, e.p));
    // The four-handle slider is recentred from a and m even though it is hidden in this edition.
    m_ui->fourHandleSlider->setCenter(FourHandleSlider::getCenter(e.a, e.m));
}

// --- Grooves and button colours ---

void SelectiveColorWidget::set_HueSliderBackgroundColor(int index)
{
    int n = 0;
    const int *table = hueTable(m_vorelle, &n);
    // An index outside the table leaves the groove as it was. Otherwise the groove spans 60°
    // either side of the table hue, so a centre of 30 gives 330 to 90.
    if (index < 0 || index >= n)
        return;
    const int c = table[index];
    ColorSlider *slider = m_ui->hueSlider;
    slider->setColorSpec(QColor::Hsl);
    slider->setVariableComponent(ColorSlider::Hue);
    slider->setColorRange(QColor::fromHsl(mod360(c - 60), 255, 128),
                          QColor::fromHsl(mod360(c + 60), 255, 128));
}

void SelectiveColorWidget::set_SaturationSliderBackgroundColor()
{
    // hslHue() is -1 for an achromatic colour, and qMax turns that into hue 0. The groove runs
    // from grey to full saturation at lightness 128.
    const int h = qMax(0, m_selectedColor.hslHue());
    ColorSlider *slider = m_ui->selectiveWidgetSaturationSlider;
    slider->setColorSpec(QColor::Hsl);
    slider->setVariableComponent(ColorSlider::Saturation);
    slider->setColorRange(QColor::fromHsl(h, 0, 128), QColor::fromHsl(h, 255, 128));
}

void SelectiveColorWidget::set_LuminanceSliderBackgroundColor()
{
    // At the selected hue and full saturation, the groove runs from black to white.
    const int h = qMax(0, m_selectedColor.hslHue());
    ColorSlider *slider = m_ui->luminanceSlider;
    slider->setColorSpec(QColor::Hsl);
    slider->setVariableComponent(ColorSlider::Lightness);
    slider->setColorRange(QColor::fromHsl(h, 255, 0), QColor::fromHsl(h, 255, 255));
}

void SelectiveColorWidget::set_SelectedButtonColor(int hue)
{
    // A stored index without a button or table entry restyles nothing and leaves the hue groove.
    const int index = storedIndex();
    // Only the stored colour's button is restyled. The grooves use m_selectedColor, so callers set
    // it before calling here.
    if (QPushButton *button = buttonFor(index))
        button->setStyleSheet(kRetunedStyle.arg(wrapHue(hue)));
    set_HueSliderBackgroundColor(index);
    set_SaturationSliderBackgroundColor();
    set_LuminanceSliderBackgroundColor();
}

// --- Parameters ---

void SelectiveColorWidget::readParams(const QBVXParams *params)
{
    // Only this panel's own signals are blocked, and only until return. Queued notifications from
    // the child controls arrive after that and do emit changed.
    const QSignalBlocker blocker(this);
    // The copy is refreshed first; the controls change only when params has a layer.
    m_ownParams->CopyParams(params);
    if (!params || params->count() < 1 || !params->layers)
        return;
    const BVXParams &p = params->layers[0];
    m_ui->selectivColorCheckbox->setChecked(p.bSelectiveColor);
    const int index = selectedIndex();
    m_ui->toolHeaderWidget->getEnablerButton()->setChecked(p.bGroupSelectiveColor);
    // Shows the stored colour from the copy just taken.
    updateControlsForColorIndex(index);
    m_ui->splitColorWarmthCheckbox->setChecked(p.bSplitColor);
    m_ui->warmSpinBox->setValue(p.iSplitColorWarm);
    m_ui->warmSlider->setValue(p.iSplitColorWarm);
    m_ui->coolSpinBox->setValue(p.iSplitColorCold);
    m_ui->coolSlider->setValue(p.iSplitColorCold);
    int n = 0;
    int *table = hueTable(m_vorelle, &n);
    // Only the first n entries are copied. Each table hue becomes the forward midpoint of a..m,
    // rounded up: a=0 m=15 gives 0 + 16/2 = 8, and a=350 m=10 gives 350 + 21/2 = 360, which wraps
    // to 0.
    for (int i = 0; i < n; ++i) {
        const BVXP_SELECTIVECOLOR &e = p.selectiveColor[i];
        m_entries[i] = e;
        table[i] = mod360(e.a + (mod360(e.m - e.a) + 1) / 2);
    }
    // Buttons are restyled after the table rewrite, so they show the new midpoints.
    styleButtons(index);
}

void SelectiveColorWidget::fillParams(QBVXParams *params)
{
    // Only the selected entry is taken from the controls. The whole array is then copied into the
    // layer, so other colours keep the values from the last readParams, or zero.
    if (!params || params->count() < 1 || !params->layers)
        return;
    BVXParams &p = params->layers[0];
    p.bSelectiveColor = m_ui->selectivColorCheckbox->isChecked();
    const int index = selectedIndex();
    p.bGroupSelectiveColor = m_ui->toolHeaderWidget->getEnablerButton()->isChecked();
    BVXP_SELECTIVECOLOR &e = m_entries[index];
    e.H = m_ui->hueSpinBox->value();
    e.S = m_ui->saturationSpinBox->value();
    e.L = m_ui->luminanceSpinBox->value();
    if (m_vorelle) {
        e.r = m_ui->fourHandleSlider->r();
        e.a = m_ui->fourHandleSlider->a();
        e.m = m_ui->fourHandleSlider->m();
        e.p = m_ui->fourHandleSlider->p();
    } else {
        // The standard edition rebuilds the four ramp points from the range and feather sliders
        // for this colour index.
        BVX::rangefeather2ramp(&e.r, &e.a, &e.m, &e.p, index, m_ui->rangeSlider->value(),
                               m_ui->featherSlider->value());
    }
    // The copy size is that of m_entries, so the layer's array must hold at least
    // BVX_SELECTIVECOLOR_COUNT entries.
    std::memcpy(static_cast<void *>(p.selectiveColor), m_entries, sizeof(m_entries));
    p.bSplitColor = m_ui->splitColorWarmthCheckbox->isChecked();
    p.iSplitColorWarm = m_ui->warmSpinBox->value();
    p.iSplitColorCold = m_ui->coolSpinBox->value();
    m_ui->rampLabel->setText(rampText(kLabelFormat, e.r, e.a, e.m, e.p));
    // The handles are recentred only in the Vorelle edition, and not while a plus or minus pick is
    // pending.
    if (!m_ui->eyeDropperPlusButton->isChecked() && !m_ui->eyeDropperMinusButton->isChecked() && m_vorelle)
        m_ui->fourHandleSlider->setCenter(FourHandleSlider::getCenter(e.a, e.m));
}

void SelectiveColorWidget::updateSelectiveColorParams()
{
    // The selected entry of m_ownParams takes the four handle positions.
    BVXP_SELECTIVECOLOR &e = m_ownParams->layers[0].selectiveColor[selectedIndex()];
    e.r = m_ui->fourHandleSlider->r();
    e.a = m_ui->fourHandleSlider->a();
    e.m = m_ui->fourHandleSlider->m();
    e.p = m_ui->fourHandleSlider->p();
    // readParams gets a copy because it starts by copying its argument into m_ownParams. The
    // re-read then rewrites the controls, m_entries and the whole hue table from the ramps.
    QBVXParams copy(*m_ownParams);
    readParams(&copy);
}

// --- Ramp conversions ---

void SelectiveColorWidget::rangefeather2ramp(int *r, int *a, int *m, int *p, int colorIndex, int range,
                                             int feather)
{
    BVX::rangefeather2ramp(r, a, m, p, colorIndex, range, feather);
}

void SelectiveColorWidget::range2ramp(int *r, int *a, int *m, int *p, int colorIndex, int range)
{
    int n = 0;
    // This method is static, so the edition comes from Environment, not m_vorelle.
    const int *table = hueTable(Environment::isVorelle(), &n);
    const int c = table[tableIndex(colorIndex, n)];
    // A range of 0 or less collapses all four points onto the colour's hue.
    if (range <= 0) {
        *r = *a = *m = *p = c;
        return;
    }
    // With x = range + 3: r lies round(x/2) below the centre c, a and m follow in steps of
    // round(0.33x), and p = r + range + 3. For c=120 and range=27: x=30, h=15, s=10, so the points
    // are 105, 115, 125 and 135.
    const double x = range + 3;
    const int h = int(std::floor(0.5 * x + 0.5));
    const int s = int(std::floor(0.33 * x + 0.5));
    *r = mod360(c - h);
    *a = mod360(*r + s);
    *m = mod360(*a + s);
    *p = mod360(*r + range + 3);
}

namespace {

// Steps shared by both ramp readers: the offsets of a, m and p from r and the nearest colour
// forwards from the ramp's centre.
void rampOffsets(const int *table, int n, int r, int a, int m, int p, int *da, int *dm, int *dp,
                 int *colorIndex)
{
    *da = mod360(a - r);
    *dm = mod360(m - r);
    *dp = mod360(p - r);
    // The centre is r plus the rounded mean of the four offsets (r's own being 0), so offsets 10,
    // 20, 30 give r+15. 129600 is 360², above any square of 0..359, so with n ≥ 1 the first entry
    // always sets colorIndex, and a tie keeps the earlier index.
    const int centre = mod360(r + int(std::floor((*da + *dm + *dp) * 0.25 + 0.5)));
    int best = 129600;
    for (int i = 0; i < n; ++i) {
        const int d = mod360(table[i] - centre);
        if (d * d < best) {
            best = d * d;
            *colorIndex = i;
        }
    }
}

} // namespace

bool SelectiveColorWidget::ramp2rangefeather(int r, int a, int m, int p, int *colorIndex, int *range,
                                             int *feather)
{
    *colorIndex = *range = *feather = 0;
    int n = 0;
    const int *table = hueTable(m_vorelle, &n);
    int da, dm, dp;
    rampOffsets(table, n, r, a, m, p, &da, &dm, &dp, colorIndex);
    // On failure, range and feather stay 0 but colorIndex is still set. For r=100 a=110 m=130
    // p=150: range = 30-10 = 20 and feather = (50-30+10)/2 = 15, the same value
    // updateControlsForColorIndex derives.
    if (!(0 < da && da < dm && dm < dp))
        return false;
    *range = dm - da;
    *feather = (dp - dm + da) / 2;
    return true;
}

bool SelectiveColorWidget::ramp2range(int r, int a, int m, int p, int *colorIndex, int *range)
{
    *colorIndex = *range = 0;
    int n = 0;
    const int *table = hueTable(m_vorelle, &n);
    int da, dm, dp;
    rampOffsets(table, n, r, a, m, p, &da, &dm, &dp, colorIndex);
    // This inverts range2ramp's p = r + range + 3: points 105/115/125/135 give dp=30, so range=27,
    // and the centre 120.
    if (!(0 < da && da < dm && dm < dp))
        return false;
    *range = dp - 3;
    return true;
}

// --- Four-handle slider and eye droppers ---

void SelectiveColorWidget::onRampChanged(bool byMouseEvent)
{
    FourHandleSlider *slider = m_ui->fourHandleSlider;
    // The label shows the slider's live values, not the stored entry.
    m_ui->rampLabel->setText(
        rampText(kSliderLabelFormat, slider->r(), slider->a(), slider->m(), slider->p()));
    // With no dropper checked, the colour's hue follows the slider's centre, which also rewrites
    // the table hue and the button style and emits changed(false).
    if (!m_ui->eyeDropperPlusButton->isChecked() && !m_ui->eyeDropperMinusButton->isChecked() &&
        !m_ui->eyedropper_button->isChecked())
        setColorHue(slider->center());
    if (byMouseEvent)
        emit deactivateCurrentPreset();
}

void SelectiveColorWidget::setColorHue(int hue, int, int)
{
    FourHandleSlider *slider = m_ui->fourHandleSlider;
    // The plus and minus droppers widen or narrow the ramp by the picked hue.
    const bool plus = m_ui->eyeDropperPlusButton->isChecked();
    if (plus || m_ui->eyeDropperMinusButton->isChecked()) {
        if (plus)
            slider->add(hue);
        else
            slider->subtract(hue);
        (plus ? m_ui->eyeDropperPlusButton : m_ui->eyeDropperMinusButton)->setChecked(false);
        updateSelectiveColorParams();
        emit changed(false);
        emit deactivateCurrentPreset();
        return;
    }
    // Plain picks and calls from onRampChanged wrap the hue, so -10 becomes 350. Only a checked
    // main dropper also moves the handles' centre and refreshes the parameters.
    hue = wrapHue(hue);
    if (m_ui->eyedropper_button->isChecked()) {
        slider->setCenter(hue);
        updateSelectiveColorParams();
        emit deactivateCurrentPreset();
    }
    // The main dropper is also single-shot. It is unchecked here whether or not it was checked,
    // again without emitting clicked.
    m_ui->eyedropper_button->setChecked(false);
    int n = 0;
    int *table = hueTable(m_vorelle, &n);
    const int index = storedIndex();
    // The table hue is written after updateSelectiveColorParams, whose readParams rewrites every
    // table hue from the ramps. An unstored index skips this write, but the colour and grooves
    // still change.
    if (index >= 0 && index < n)
        table[index] = hue;
    m_selectedColor = QColor::fromHsl(hue, 255, 128);
    set_SelectedButtonColor(hue);
    emit changed(false);
}

void SelectiveColorWidget::EyeDropper(bool checked)
{
    if (checked)
        m_ui->selectivColorCheckbox->setChecked(true);
    emit eyedropperclicked(checked, true);
}

void SelectiveColorWidget::eyeDropperPlus(bool checked)
{
    // Unlike EyeDropper, plus and minus leave the selective-colour checkbox as it is.
    emit eyedropperclicked(checked, true);
}

void SelectiveColorWidget::eyeDropperMinus(bool checked)
{
    emit eyedropperclicked(checked, true);
}

// --- Hue dialog ---

bool SelectiveColorWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        QPushButton *button = qobject_cast<QPushButton *>(watched);
        if (button && m_ui->colorButtonGroup->isAncestorOf(button))
            colorButtonDoubleClicked(button);
    }
    // The filter only watches double clicks and never consumes an event.
    return false;
}

void SelectiveColorWidget::colorButtonDoubleClicked(QPushButton *colorButton)
{
    const int index = m_colorButtons.indexOf(colorButton);
    if (index < 0)
        return;
    int n = 0;
    int *table = hueTable(m_vorelle, &n);
    // The dialog opens modally on the colour's current table hue; rejecting it changes nothing.
    HueDialog dialog(table[tableIndex(index, n)]);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The accepted hue becomes the handles' centre, and updateSelectiveColorParams then stores it
    // for the stored colour. The table entry written afterwards is the double-clicked one; it
    // comes after because readParams rewrites every table hue.
    const int h = wrapHue(dialog.hue());
    m_ui->fourHandleSlider->setCenter(h);
    updateSelectiveColorParams();
    table[tableIndex(index, n)] = h;
    m_selectedColor = QColor::fromHsl(h, 255, 128);
    set_SelectedButtonColor(h);
    emit changed(false);
    emit deactivateCurrentPreset();
}

// --- Switches, reset, connections ---

void SelectiveColorWidget::on_selectivColorCheckbox_clicked(bool checked)
{
    // Only switching on acts. Emitting clicked on a button runs color_button_clicked with that
    // button as sender(), so the hovered button, or else the stored colour's button, is selected
    // again.
    if (!checked)
        return;
    bool any = false;
    for (QPushButton *button : qAsConst(m_colorButtons)) {
        if (button->underMouse()) {
            emit button->clicked(true);
            any = true;
        }
    }
    if (!any) {
        if (QPushButton *button = buttonFor(storedIndex()))
            emit button->clicked(true);
    }
}

void SelectiveColorWidget::on_resetParamsButton_clicked()
{
    BVX::resetHueRangeCenters();
    QAbstractButton *enabler = m_ui->toolHeaderWidget->getEnablerButton();
    const bool wasEnabled = enabler->isChecked();
    // One default set is built and read for every colour.
    const QBVXParams defaults(4);
    // The index is read before the loop because each click in the loop stores a new one.
    const int index = storedIndex();
    // Every colour is selected in turn and shown with the defaults, each step announced; then the
    // colour selected before is selected again.
    QPushButton *selected = nullptr;
    // findChildren also returns the hidden Vorelle buttons, whose clicks color_button_clicked
    // ignores.
    for (QPushButton *button : m_ui->colorButtonGroup->findChildren<QPushButton *>()) {
        emit button->clicked(true);
        readParams(&defaults);
        emit changed(false);
        emit deactivateCurrentPreset();
        if (button->property("index").toInt() == index)
            selected = button;
    }
    if (selected)
        emit selected->clicked(true);
    // readParams set the enabler from the defaults, so its earlier state is put back here.
    enabler->setChecked(wasEnabled);
    emit changed(false);
    emit deactivateCurrentPreset();
    m_ui->toolHeaderWidget->resetButtonsVisibility();
}

void SelectiveColorWidget::addEnableGroups()
{
    SelectiveColorWidgetForm *f = m_ui;
    setGroupEnabler(f->toolHeaderWidget->getEnablerButton());
    // The main, plus and minus droppers and the reset button each form a group of their own.
    addEnablerGroup({f->eyedropper_button});
    addEnablerGroup({f->eyeDropperPlusButton});
    addEnablerGroup({f->eyeDropperMinusButton});
    addEnablerGroup({f->toolHeaderWidget->getResetParamsButton()});
    addEnablerGroup({f->selectivColorCheckbox,
                     f->toolPresetWidget,
                     f->hueLabel,
                     f->hueSlider,
                     f->hueSpinBox,
                     f->saturationLabel,
                     f->selectiveWidgetSaturationSlider,
                     f->saturationSpinBox,
                     f->rangeLabel,
                     f->rangeSlider,
                     f->rangeSpinBox,
                     f->luminanceSlider,
                     f->luminanceLabel,
                     f->luminanceSpinBox,
                     f->colorButton_1,
                     f->colorButton_2,
                     f->colorButton_3,
                     f->colorButton_4,
                     f->colorButton_5,
                     f->colorButton_6,
                     f->colorButton_7,
                     f->colorButton_8,
                     f->selectiveColorLabel,
                     f->allColorsSlider,
                     f->featherLabel,
                     f->featherSlider,
                     f->featherSpinBox});
    addEnablerGroup({f->splitColorWarmthCheckbox, f->coolLabel, f->coolSlider, f->coolSpinBox, f->warmLabel,
                     f->warmSlider, f->warmSpinBox, f->warmthColorLabel});
}

void SelectiveColorWidget::connectColorButtonsGroup()
{
    // Every button under the group widget, hidden ones included, gets the click connection and
    // this panel as its double-click filter.
    for (QPushButton *button : m_ui->colorButtonGroup->findChildren<QPushButton *>()) {
        connect(button, &QPushButton::clicked, this, &SelectiveColorWidget::color_button_clicked);
        button->installEventFilter(this);
    }
}

void SelectiveColorWidget::setupChangedConnections()
{
    // Unlike the other controls, the enabler reports a change but leaves the current preset
    // active.
    connect(m_ui->toolHeaderWidget->getEnablerButton(), &QAbstractButton::toggled, this,
            [this](bool) { emit changed(false); });
    for (QCheckBox *box : {m_ui->selectivColorCheckbox, m_ui->splitColorWarmthCheckbox}) {
        connect(box, &QCheckBox::toggled, this, [this](bool) {
            emit changed(false);
            emit deactivateCurrentPreset();
        });
    }
    // Sliders and spin boxes pass their moving flag on as changed(moving). Because the connections
    // are queued, these signals leave after the current event, outside readParams's blocker.
    auto notify = [this](int, bool moving) {
        emit changed(moving);
        emit deactivateCurrentPreset();
    };
    for (SliderWrapper *slider :
         {static_cast<SliderWrapper *>(m_ui->coolSlider), static_cast<SliderWrapper *>(m_ui->hueSlider),
          static_cast<SliderWrapper *>(m_ui->luminanceSlider), m_ui->rangeSlider, m_ui->warmSlider,
          static_cast<SliderWrapper *>(m_ui->selectiveWidgetSaturationSlider), m_ui->featherSlider})
        connect(slider, QOverload<int, bool>::of(&SliderWrapper::valueChanged), this, notify,
                Qt::QueuedConnection);
    for (SpinBoxWrapper *box :
         {m_ui->hueSpinBox, m_ui->coolSpinBox, m_ui->warmSpinBox, m_ui->luminanceSpinBox, m_ui->rangeSpinBox,
          m_ui->saturationSpinBox, m_ui->featherSpinBox})
        connect(box, QOverload<int, bool>::of(&SpinBoxWrapper::valueChanged), this, notify,
                Qt::QueuedConnection);
}

void SelectiveColorWidget::pressOnKeyboard()
{
    m_ui->toolHeaderWidget->toggleShowButton();
}
