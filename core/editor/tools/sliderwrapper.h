#pragma once

#include "vorelle_export.h"

#include <QSlider>
#include <QVariant>

// A slider that jumps to the clicked position, applies a click made while it was disabled once it
// is enabled again, restores a default value on double-click, can be set without signals, and
// reports each change together with whether it comes from dragging.
class VORELLE_EXPORT SliderWrapper : public QSlider
{
    Q_OBJECT

public:
    explicit SliderWrapper(QWidget *parent = nullptr);

    void setDefault(QVariant value);

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    // Sets the value without emitting anything.
    void setValue(int value);

signals:
    void valueChanged(int value, bool moving);
    void sliderDoubleClicked();
    void slidingStopped();
    void becameActive();
    void becameInactive();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // Moves to the value under the horizontal position x, silently, then announces the value as
    // not moving. A slider without width has no position to value mapping: nothing happens.
    void jumpTo(float x);
    // Sets value silently, clears the moving flag and emits valueChanged(value, false).
    void applyValue(int value);

    bool m_moving = false;
    bool m_pendingClick = false;
    float m_pendingClickX = -1.0f;
    QVariant m_default;
};
