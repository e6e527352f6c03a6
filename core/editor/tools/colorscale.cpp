/*
 * Paints the hue circle in one-pixel columns at full saturation and half lightness, shifted by the
 * stored offset.
 */
#include "editor/tools/colorscale.h"

#include <QPainter>

ColorScale::ColorScale(QWidget *parent) : QWidget(parent) {}

void ColorScale::setHueOffset(double offset)
{
    m_hueOffset = offset;
}

QSize ColorScale::sizeHint() const
{
    return QSize(0, 7);
}

void ColorScale::paintEvent(QPaintEvent *)
{
    const int columns = width();
    if (columns <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < columns; ++i) {
        // A one-column bar shows the hue at its start.
        double x = (columns > 1 ? double(i) / double(columns - 1) : 0.0) + m_hueOffset;
        if (x > 1.0)
            x -= 1.0;
        painter.fillRect(QRect(i, 0, 1, height()), QColor::fromHslF(qBound(0.0, x, 1.0), 1.0, 0.5, 1.0));
    }
}
