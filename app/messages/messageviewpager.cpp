/*
 * Draws one dot per banner and reports clicks on them. setMessageCount and every resize recompute
 * the dot rectangles. paintEvent draws the current or hovered dot with the orange image and the
 * rest with the grey one. Mouse moves track the hovered dot, and a release over a dot emits
 * messageSelected with its index. With fewer than two banners no dot is drawn.
 */
#include "messageviewpager.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

MessageViewPager::MessageViewPager(QWidget *parent) : QWidget(parent)
{
    setMinimumHeight(14);
    setMinimumWidth(100);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void MessageViewPager::calculateMarkers()
{
    m_markers.clear();
    if (m_count <= 1)
        return;
    // Dots are 10 pixels wide on a 20-pixel pitch. Example: width 200 and 3 banners give 100 - 30
    // - 5 = 65, so the dots start at 65, 85 and 105.
    double left = width() / 2.0 - 10.0 * m_count;
    if (m_count % 2 != 0)
        left -= 5;
    const int x0 = int(left);
    for (int i = 0; i < m_count; ++i)
        m_markers.append(QRect(QPoint(x0 + 20 * i, 0), QPoint(x0 + 20 * i + 9, 9)));
}

void MessageViewPager::setMessageCount(int count)
{
    m_count = qMax(0, count);
    calculateMarkers();
    update();
}

void MessageViewPager::setCurrentMessage(int index)
{
    // With no banners the index is 0, though no dot is drawn.
    m_current = m_count > 0 ? qBound(0, index, m_count - 1) : 0;
    update();
}

int MessageViewPager::markerAt(const QPoint &pos) const
{
    for (int i = 0; i < m_markers.size(); ++i) {
        if (m_markers.at(i).contains(pos))
            return i;
    }
    return -1;
}

void MessageViewPager::mouseReleaseEvent(QMouseEvent *event)
{
    // The hover mark is cleared on release, so only the current dot stays orange once the next
    // paint happens.
    m_hovered = -1;
    const int index = markerAt(event->pos());
    if (index >= 0)
        emit messageSelected(index);
    update();
}

void MessageViewPager::mouseMoveEvent(QMouseEvent *event)
{
    m_hovered = markerAt(event->pos());
    update();
}

void MessageViewPager::leaveEvent(QEvent *event)
{
    m_hovered = -1;
    update();
    QWidget::leaveEvent(event);
}

void MessageViewPager::paintEvent(QPaintEvent *)
{
    if (m_markers.isEmpty())
        return;
    QSvgRenderer orange(QStringLiteral(":/Style/Images/dot-orange.svg"));
    QSvgRenderer grey(QStringLiteral(":/Style/Images/dot-grey.svg"));
    QPainter painter(this);
    for (int i = 0; i < m_markers.size(); ++i) {
        QSvgRenderer &dot = (i == m_current || i == m_hovered) ? orange : grey;
        dot.render(&painter, QRectF(m_markers.at(i)));
    }
}

void MessageViewPager::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    calculateMarkers();
}
