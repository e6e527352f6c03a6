#pragma once

#include "editor/tools/sliderwrapper.h"
#include "vorelle_export.h"

#include <QColor>

// A SliderWrapper whose groove shows a gradient from a start to an end colour along one colour
// component, with a round handle filled with the colour at the current value.
class VORELLE_EXPORT ColorSlider : public SliderWrapper
{
    Q_OBJECT

public:
    // Any int may be stored; values other than these give black.
    enum VariableComponent : int
    {
        Hue = 0,
        Saturation = 1,
        Lightness = 2
    };

    explicit ColorSlider(QWidget *parent = nullptr);

    void setColorSpec(QColor::Spec spec);
    void setColorRange(const QColor &start, const QColor &end);
    void setVariableComponent(ColorSlider::VariableComponent component);

    // The colour at fraction t of the range; invalid unless the spec is Hsv or Hsl.
    QColor getColor(double t) const;
    double interpolate(double a, double b, double t) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor::Spec m_colorSpec = QColor::Invalid;
    QColor m_startColor;
    QColor m_endColor;
    VariableComponent m_variableComponent = Hue;
};
