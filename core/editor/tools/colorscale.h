#pragma once

#include "vorelle_export.h"

#include <QWidget>

// A thin bar painting the whole hue circle from left to right, shifted by a fraction of the
// circle.
class VORELLE_EXPORT ColorScale : public QWidget
{
    Q_OBJECT

public:
    explicit ColorScale(QWidget *parent = nullptr);

    // Stored only; the next paint shows it.
    void setHueOffset(double offset);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_hueOffset = 0.0;
};
