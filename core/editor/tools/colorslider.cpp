/*
 * A slider whose groove shows a gradient between two colours in HSL or HSV, varying only hue,
 * saturation or lightness. getColor maps a fraction of the range to a colour. paintEvent draws the
 * gradient with rounded ends, fills a circle under the handle with the colour at the current
 * value, then lets the style draw the handle on top.
 */
#include "editor/tools/colorslider.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QStyleOptionSlider>

namespace {

// The HSL hue as a fraction; achromatic colours (no hue) count as hue 0.
double hueOf(const QColor &color)
{
    // hslHueF gives -1 for achromatic colours, which qMax turns into 0.
    return qMax(0.0, double(color.hslHueF()));
}

} // namespace

ColorSlider::ColorSlider(QWidget *parent) : SliderWrapper(parent) {}

void ColorSlider::setColorSpec(QColor::Spec spec)
{
    // The setters only store and schedule a repaint.
    m_colorSpec = spec;
    update();
}

void ColorSlider::setColorRange(const QColor &start, const QColor &end)
{
    m_startColor = start;
    m_endColor = end;
    update();
}

void ColorSlider::setVariableComponent(ColorSlider::VariableComponent component)
{
    m_variableComponent = component;
    update();
}

double ColorSlider::interpolate(double a, double b, double t) const
{
    return a + t * (b - a);
}

QColor ColorSlider::getColor(double t) const
{
    if (t > 1.0)
        t = 1.0;
    const bool hsl = m_colorSpec == QColor::Hsl;
    // Only HSL and HSV are drawn; any other spec gives an invalid colour.
    if (!hsl && m_colorSpec != QColor::Hsv)
        return QColor();
    // Not a number (a fraction of an empty range) counts as the start.
    if (!(t > 0.0))
        t = 0.0;

    auto saturation = [hsl](const QColor &c) {
        return double(hsl ? c.hslSaturationF() : c.hsvSaturationF());
    };
    auto lightness = [hsl](const QColor &c) { return double(hsl ? c.lightnessF() : c.valueF()); };
    double h = 0.0, s = 0.0, l = 0.0;
    switch (m_variableComponent) {
    case Hue: {
        const double h0 = hueOf(m_startColor);
        double h1 = hueOf(m_endColor);
        // The hue goes forward around the circle: start 0.8, end 0.2 makes the end 1.2, so t =
        // 0.75 gives 1.1, wrapped to 0.1. Equal hues run the full circle.
        if (h1 <= h0)
            h1 += 1.0;
        h = interpolate(h0, h1, t);
        if (h > 1.0)
            h -= 1.0;
        // Saturation and lightness come from the start colour alone.
        s = saturation(m_startColor);
        l = lightness(m_startColor);
        break;
    }
    case Saturation:
        h = hueOf(m_startColor);
        s = interpolate(saturation(m_startColor), saturation(m_endColor), t);
        l = lightness(m_startColor);
        break;
    case Lightness:
        h = hueOf(m_startColor);
        s = saturation(m_startColor);
        l = interpolate(lightness(m_startColor), lightness(m_endColor), t);
        break;
    }
    // An invalid colour reads as -1 in every component.
    s = qBound(0.0, s, 1.0);
    l = qBound(0.0, l, 1.0);
    return hsl ? QColor::fromHslF(h, s, l, 1.0) : QColor::fromHsvF(h, s, l, 1.0);
}

void ColorSlider::paintEvent(QPaintEvent *)
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);

    // The gradient is built in device pixels of the primary screen and scaled back, so it stays
    // sharp at high density.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    const double hw = handle.width() / 2.0;
    // The gradient is inset by half a handle at each end, so its ends lie under the handle centre
    // at minimum and maximum: groove 200, handle 16 gives 184 logical pixels, or 368 columns at
    // ratio 2.
    const int inset = int(hw);
    const int x0 = groove.left() + inset;
    const int gradientWidth = groove.width() - 2 * inset;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const int columns = qRound(ratio * gradientWidth);
    const int rows = qRound(ratio * groove.height());
    if (gradientWidth > 0 && columns > 0 && rows > 0) {
        QPixmap gradient(columns, rows);
        {
            QPainter p(&gradient);
            for (int i = 0; i < columns; ++i) {
                // A one-column groove shows the colour at the start.
                p.setPen(getColor(columns > 1 ? double(i) / double(columns - 1) : 0.0));
                p.drawLine(i, 0, i, rows - 1);
            }
        }
        QPixmap rounded(columns, rows);
        rounded.fill(Qt::transparent);
        {
            QPainter p(&rounded);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            // Radius half the height gives fully round ends; antialiased clipping smooths their
            // edges.
            clip.addRoundedRect(QRectF(0, 0, columns, rows), rows / 2.0, rows / 2.0, Qt::AbsoluteSize);
            p.setClipPath(clip);
            p.drawPixmap(0, 0, gradient);
        }
        rounded.setDevicePixelRatio(ratio);
        painter.drawPixmap(x0, groove.top(), rounded);
    }

    // A disabled slider shows the gradient only, with no handle.
    if (!isEnabled())
        return;
    const int span = maximum() - minimum();
    // A slider without a range shows the colour at its start.
    const double t = span != 0 ? double(value() - minimum()) / double(span) : 0.0;
    painter.setBrush(getColor(t));
    // A circle one pixel inside the handle and centred on it vertically, painted in the value's
    // colour before the style draws only the handle over it.
    painter.drawEllipse(QRectF(handle.left() + 1, handle.top() + handle.height() / 2.0 - (hw - 1),
                               2 * (hw - 1), 2 * (hw - 1)));
    opt.subControls = QStyle::SC_SliderHandle;
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &painter, this);
}
