#pragma once

#include "vorelle_export.h"

#include <QRectF>
#include <QSlider>
#include <QVector>

class QPainter;

// A horizontal slider over the circular hue axis with four handles r, a, m and p that define a hue
// ramp: r-a rising, a-m full, m-p falling. The axis wraps at both ends, and moving one handle
// pushes the others along so that their pictures never overlap and their cyclic order stays.
// A handle value v (0 to 360) stands for the hue (v + 180) mod 360.
class VORELLE_EXPORT FourHandleSlider : public QSlider
{
    Q_OBJECT

public:
    enum Direction
    {
        Down = 0,
        Up = 1
    };

    explicit FourHandleSlider(QWidget *parent = nullptr);

    int r() const;
    int a() const;
    int m() const;
    int p() const;

    void setRamp(int r, int a, int m, int p);
    void add(int hue);
    void subtract(int hue);
    int center() const;
    void setCenter(int hue);
    static int getCenter(int from, int to);

    int middle(int a, int b) const;
    bool hueValid(int hue) const;
    int handleValueToHue(int value) const;
    int hueToHandleValue(int hue) const;
    void clampHandleValue(int &value) const;
    void adjustHandles(int index, FourHandleSlider::Direction direction);
    bool correctOrderOfHandles() const;
    bool handlesCollide(int i, int j) const;
    bool rectsCollide(const QRectF &first, const QRectF &second) const;
    int getHandleWidth(int index) const;
    int getHandleOffset(int index) const;
    int getHandleAlignment(int index) const;
    bool outerHandle(int index) const;
    QRectF getWrappedHandleRect(const QRectF &rect) const;
    // The rectangle of a handle's picture at its current value.
    QRectF handleRect(int index) const;

    QSize sizeHint() const override;

signals:
    void changed(bool byMouseEvent = false);

protected:
    // Fills the feathers r-a, m-p and the range a-m in grey; the rest stays unpainted.
    void paintSegments(QPainter &painter) const;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int positionOf(int value) const;
    int valueAt(const QMouseEvent *event) const;
    // Moves handle index by delta along the axis, wrapping into 0 to 360.
    void moveHandle(int index, int delta);
    void finishProgrammaticChange();
    // True when no two handles collide and the cyclic order holds.
    bool handlesApart() const;
    // Lays the other handles out one after the other from anchor in direction, moving only those
    // that are out of order or overlap one placed before them.
    void chainHandles(int anchor, Direction direction);
    // chainHandles in direction, else in the other direction, else nothing, whichever leaves the
    // handles apart.
    void spreadHandles(int anchor, Direction direction);
    bool collidesWithAny(int index, const QVector<int> &others) const;
    // Moves index from start, unit by unit in direction, until it collides with none of placed;
    // false when a whole turn does not free it.
    bool stepUntilClear(int index, int start, Direction direction, const QVector<int> &placed);
    // Pushes the handles after the group first..last moved in direction.
    void settleHandles(int first, int last, Direction direction);

    int m_handles[4] = {90, 150, 210, 270};
    int m_selectedHandle = -1;
    int m_lastValue = -1;
    int m_selectedSegment = 0;
};
