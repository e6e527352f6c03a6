/*
 * Keeps four handle values on a wrapping 0 to 360 axis, paints the ramp they bound, and moves them
 * by mouse or by hue-level calls. Every change follows the same path: moveHandle shifts one or
 * more values, adjustHandles pushes the handles ahead, and settleHandles adds spreadHandles when
 * overlaps remain; then the widget repaints and emits changed, true for a drag and false
 * otherwise. Collisions are tested on the pixel rectangles of the handle pictures, including any
 * part that wraps past either edge, so the layout depends on the current width. The press handler
 * records the selection and last value that the move handler needs.
 */
#include "editor/tools/fourhandleslider.h"

#include "editor/tools/svgiconcache.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// Outer pictures are for r and p and inner pictures for a and m; p draws the outer picture
// mirrored.
const QString kOuterHandlePicture = QStringLiteral(":/Style/Images/slider_handle_outer.svg");
const QString kInnerHandlePicture = QStringLiteral(":/Style/Images/slider_handle_inner.svg");

} // namespace

FourHandleSlider::FourHandleSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    // Value units match degrees; 0 and 360 lie at the two edges and stand for the same hue, 180.
    setRange(0, 360);
}

int FourHandleSlider::r() const
{
    // Each accessor turns the stored handle value back into a hue, e.g. r's default value 90 gives
    // hue 270.
    return handleValueToHue(m_handles[0]);
}

int FourHandleSlider::a() const
{
    return handleValueToHue(m_handles[1]);
}

int FourHandleSlider::m() const
{
    return handleValueToHue(m_handles[2]);
}

int FourHandleSlider::p() const
{
    return handleValueToHue(m_handles[3]);
}

int FourHandleSlider::middle(int a, int b) const
{
    // Plain integer midpoint with no wrap handling: middle(90, 150) is 120.
    return (a + b) / 2;
}

bool FourHandleSlider::hueValid(int hue) const
{
    return hue >= 0 && hue <= 360;
}

int FourHandleSlider::handleValueToHue(int value) const
{
    // Shifts by half a turn: value 0 and value 360 both give hue 180, and value 90 gives 270.
    return (value + 180) % 360;
}

int FourHandleSlider::hueToHandleValue(int hue) const
{
    // The same half-turn shift, so hue 360 lands on value 180, as hue 0 does.
    return (hue + 180) % 360;
}

void FourHandleSlider::clampHandleValue(int &value) const
{
    // Wraps by a single turn: 370 becomes 10 and -5 becomes 355; both 0 and 360 stay as they are.
    if (value > maximum())
        value -= 360;
    else if (value < minimum())
        value += 360;
}

void FourHandleSlider::moveHandle(int index, int delta)
{
    m_handles[index] += delta;
    clampHandleValue(m_handles[index]);
}

int FourHandleSlider::getHandleWidth(int index) const
{
    // Pixel widths of the pictures: 9 for the outer handles r and p, 5 for a and m.
    return outerHandle(index) ? 9 : 5;
}

int FourHandleSlider::getHandleAlignment(int index) const
{
    // 0 means the picture starts at the handle's position, 1 centres it there, and 2 ends it
    // there; so r hangs to the left and p to the right, outside the ramp.
    switch (index) {
    case 0:
        return 2;
    case 3:
        return 0;
    default:
        return 1;
    }
}

int FourHandleSlider::getHandleOffset(int index) const
{
    const int width = getHandleWidth(index);
    switch (getHandleAlignment(index)) {
    case 2:
        // Right-aligned: for width 9 the offset is -8, so the picture covers the handle pixel and
        // the eight to its left. Centred width 5 gives -2.
        return 1 - width;
    case 1:
        return -(width / 2);
    default:
        return 0;
    }
}

bool FourHandleSlider::outerHandle(int index) const
{
    return index == 0 || index == 3;
}

int FourHandleSlider::positionOf(int value) const
{
    // Maps a value to a pixel, from 0 at minimum to the widget width at maximum, not inverted.
    return QStyle::sliderPositionFromValue(minimum(), maximum(), value, width(), false);
}

QRectF FourHandleSlider::handleRect(int index) const
{
    return QRectF(positionOf(m_handles[index]) + getHandleOffset(index), 0, getHandleWidth(index), height());
}

QRectF FourHandleSlider::getWrappedHandleRect(const QRectF &rect) const
{
    // A picture crossing the left edge gets a copy one width to the right, and one crossing the
    // right edge gets a copy one width to the left. Otherwise the result is an empty rectangle,
    // which neither paints nor collides.
    if (rect.left() < 0)
        return rect.translated(width(), 0);
    if (rect.left() + rect.width() > width())
        return rect.translated(-width(), 0);
    return QRectF(0, 0, 0, 0);
}

bool FourHandleSlider::rectsCollide(const QRectF &first, const QRectF &second) const
{
    const QRectF overlap = first.intersected(second);
    // An overlap of a single pixel column, as rounding can produce, does not count as a collision.
    return overlap.height() > 0 && overlap.width() > 1;
}

bool FourHandleSlider::handlesCollide(int i, int j) const
{
    const QRectF ri = handleRect(i);
    const QRectF rj = handleRect(j);
    const QRectF wi = getWrappedHandleRect(ri);
    const QRectF wj = getWrappedHandleRect(rj);
    // All four pairings of real and wrapped rectangles are tested, so handles near opposite edges
    // can collide through the wrap.
    return rectsCollide(ri, rj) || rectsCollide(ri, wj) || rectsCollide(wi, rj) || rectsCollide(wi, wj);
}

bool FourHandleSlider::correctOrderOfHandles() const
{
    // Pairs of (value, index) are sorted by value; equal values sort by index.
    std::array<std::pair<int, int>, 4> sorted;
    for (int i = 0; i < 4; ++i)
        sorted[size_t(i)] = {m_handles[i], i};
    std::sort(sorted.begin(), sorted.end());
    // The order is right when the indices, read in value order, are a rotation of 0,1,2,3. E.g.
    // values {300, 10, 50, 100} sort to indices 1,2,3,0, which passes; {10, 50, 40, 100} sort to
    // 0,2,1,3, which fails.
    for (size_t k = 1; k < 4; ++k) {
        if (sorted[k].second != (sorted[k - 1].second + 1) % 4)
            return false;
    }
    return sorted[0].second == (sorted[3].second + 1) % 4;
}

void FourHandleSlider::adjustHandles(int index, FourHandleSlider::Direction direction)
{
    // Without width there is no geometry to keep apart.
    if (width() <= 0)
        return;
    int cur = index;
    int curValue = m_handles[cur];
    // The value span of one pixel, rounded up: width 200 gives ceil(1.8) = 2.
    const int px = int(std::ceil(360.0 / width()));
    // Walks at most the three other handles in direction from index, stopping at the first that is
    // in order and clear of the handle that last pushed.
    for (int step = 1; step <= 3; ++step) {
        // Neighbours are counted from index, not from cur, so after a failed push the following
        // handle is tested against the same cur.
        const int next = direction == Up ? (index + step) % 4 : (index - step + 4) % 4;
        if (correctOrderOfHandles() && !handlesCollide(cur, next))
            break;
        int start = curValue;
        // When the push crosses the seam between p and r, the start moves one pixel's worth
        // further in the direction.
        if (direction == Up && cur == 3 && next == 0)
            start += px;
        else if (direction == Down && cur == 0 && next == 3)
            start -= px;
        clampHandleValue(start);
        // stepUntilClear first puts next at start and steps on from there, so a pushed handle ends
        // up packed against cur rather than where it was. It then becomes the handle that pushes.
        if (stepUntilClear(next, start, direction, {cur})) {
            cur = next;
            curValue = m_handles[next];
        }
    }
}

bool FourHandleSlider::handlesApart() const
{
    for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) {
            if (handlesCollide(i, j))
                return false;
        }
    }
    return correctOrderOfHandles();
}

bool FourHandleSlider::collidesWithAny(int index, const QVector<int> &others) const
{
    for (int other : others) {
        if (handlesCollide(other, index))
            return true;
    }
    return false;
}

bool FourHandleSlider::stepUntilClear(int index, int start, Direction direction, const QVector<int> &placed)
{
    int &v = m_handles[index];
    v = start;
    // At most one full turn of single units before giving up.
    for (int unit = 0; unit < 360; ++unit) {
        if (direction == Down)
            v = v == minimum() ? maximum() - 1 : v - 1;
        else
            v = v == maximum() ? minimum() + 1 : v + 1;
        if (!collidesWithAny(index, placed))
            return true;
    }
    return false;
}

void FourHandleSlider::chainHandles(int anchor, Direction direction)
{
    const int sign = direction == Up ? 1 : -1;
    // at(k) is the k-th handle from anchor in direction: anchor 0 going Down gives 3, 2, 1.
    auto at = [anchor, sign](int k) { return (anchor + sign * k + 4) % 4; };
    // Distance from the anchor going round the axis in the direction.
    auto distance = [this, anchor, sign](int index) {
        // Adding 720 keeps the remainder non-negative: with the anchor at 350 and index at 10,
        // this gives 20 going up and 340 going down.
        return ((m_handles[index] - m_handles[anchor]) * sign + 720) % 360;
    };
    QVector<int> placed{anchor};
    for (int k = 1; k <= 3; ++k) {
        const int index = at(k);
        // A handle that is not strictly farther than the one before it, or that overlaps a placed
        // handle, is moved to just past the previous one. The first handle compares with the
        // anchor's distance of 0. A failed stepUntilClear is not retried.
        if (distance(index) <= distance(at(k - 1)) || collidesWithAny(index, placed))
            stepUntilClear(index, m_handles[at(k - 1)], direction, placed);
        placed.append(index);
    }
}

void FourHandleSlider::spreadHandles(int anchor, Direction direction)
{
    int saved[4];
    // Both attempts start from the same saved values, and those values come back when neither
    // attempt leaves the handles apart.
    std::copy(std::begin(m_handles), std::end(m_handles), saved);
    chainHandles(anchor, direction);
    if (handlesApart())
        return;
    std::copy(std::begin(saved), std::end(saved), m_handles);
    chainHandles(anchor, direction == Up ? Down : Up);
    if (handlesApart())
        return;
    // No room either way (a very narrow slider): left as the push ahead made it.
    std::copy(std::begin(saved), std::end(saved), m_handles);
}

void FourHandleSlider::settleHandles(int first, int last, Direction direction)
{
    // The leading handle is the last of the group going up and the first going down.
    const int ahead = direction == Up ? last : first;
    adjustHandles(ahead, direction);
    // The push ahead stops at the first neighbour that is clear. A move of many units at once can
    // carry the group over its neighbours, and rounded positions near the ends of the axis can
    // bring pictures closer, so other handles may still overlap: they are laid out again one
    // after the other from the leading handle, ahead of it or else behind it.
    if (width() > 0 && !handlesApart())
        spreadHandles(ahead, direction);
}

void FourHandleSlider::finishProgrammaticChange()
{
    update();
    // false marks a change that was not made by mouse.
    emit changed(false);
}

void FourHandleSlider::setRamp(int r, int a, int m, int p)
{
    // All four hues must be within 0 to 360, or nothing changes.
    const int hues[4] = {r, a, m, p};
    for (int hue : hues) {
        if (!hueValid(hue))
            return;
    }
    for (int i = 0; i < 4; ++i) {
        // The same half-turn shift as hueToHandleValue, e.g. hue 270 becomes 90 and hue 30 becomes
        // 210.
        m_handles[i] = hues[i] < 180 ? hues[i] + 180 : hues[i] - 180;
        clampHandleValue(m_handles[i]);
    }
    // Pushes up from r, so a ramp given out of order or too tight is laid out again after r.
    adjustHandles(0, Up);
    finishProgrammaticChange();
}

void FourHandleSlider::add(int hue)
{
    if (!hueValid(hue))
        return;
    const int v = hueToHandleValue(hue);
    const int av = m_handles[1];
    const int mv = m_handles[2];
    // Tests whether v lies on the a–m range, going through the seam when m's value is below a's.
    const bool inside = (av < mv && av <= v && v <= mv) || (mv < av && (v >= av || v <= mv));
    if (inside)
        return;
    const int da = v - av;
    const int dm = v - mv;
    // Extends the range to v on the nearer edge by plain value distance, with ties going to m.
    // E.g. with a at 150 and m at 210, hue 70 is value 250: da is 100 and dm is 40, so m becomes
    // 250 and p moves by 40, from 270 to 310, keeping the falling feather's width.
    if (std::abs(dm) <= std::abs(da)) {
        m_handles[2] = v;
        moveHandle(3, dm);
        clampHandleValue(m_handles[2]);
        adjustHandles(3, Up);
    } else {
        // On the other edge, r moves by the same amount, a takes v, and the handles are pushed
        // down from r.
        moveHandle(0, da);
        m_handles[1] = v;
        clampHandleValue(m_handles[1]);
        adjustHandles(0, Down);
    }
    finishProgrammaticChange();
}

void FourHandleSlider::subtract(int hue)
{
    if (!hueValid(hue))
        return;
    const int v = hueToHandleValue(hue);
    const int rv = m_handles[0];
    const int pv = m_handles[3];
    // Acts only when v lies strictly between r and p, going through the seam when p's value is
    // below r's.
    const bool outside = (rv < pv && (v <= rv || v >= pv)) || (pv < rv && pv <= v && v <= rv);
    if (outside)
        return;
    // Moves whichever feather has its midpoint nearer to v, by plain value distance, so that its
    // midpoint lands on v; ties go right. E.g. with r 90, a 150, m 210, p 270 and v 200: dl is 200
    // - 120 = 80 and dr is 200 - 240 = -40, so m and p move to 170 and 230 and are pushed down
    // from m.
    const int dl = v - middle(m_handles[1], rv);
    const int dr = v - middle(m_handles[2], pv);
    if (std::abs(dr) <= std::abs(dl)) {
        moveHandle(2, dr);
        moveHandle(3, dr);
        adjustHandles(2, Down);
    } else {
        moveHandle(0, dl);
        moveHandle(1, dl);
        adjustHandles(1, Up);
    }
    finishProgrammaticChange();
}

int FourHandleSlider::center() const
{
    const int A = a();
    const int M = m();
    // Midpoint in hue of a and m. When a's hue is above m's, the range runs through 0: a 350 and m
    // 30 give (350 + 30 - 360) / 2 = 10, while a 200 and m 100 give -30, which wraps to 330.
    int c = A > M ? ((A + M - 360) / 2) % 360 : (A + M) / 2;
    if (c < 0)
        c += 360;
    return c;
}

int FourHandleSlider::getCenter(int from, int to)
{
    // The same rule for any pair, going from from to to: from 350 and to 30 give 10. The result is
    // kept within 0 to 360.
    int c = to < from ? ((from + to - 360) / 2) % 360 : (from + to) / 2;
    if (c < 0)
        c += 360;
    else if (c > 360)
        c -= 360;
    return c;
}

void FourHandleSlider::setCenter(int hue)
{
    if (!hueValid(hue))
        return;
    // A plain difference; each handle moves by it, and clampHandleValue wraps each value back onto
    // the axis.
    const int delta = hue - center();
    if (delta == 0)
        return;
    for (int i = 0; i < 4; ++i)
        moveHandle(i, delta);
    // Pushes from the leading handle: p when the shift is positive, r when it is negative.
    if (delta > 0)
        adjustHandles(3, Up);
    else
        adjustHandles(0, Down);
    finishProgrammaticChange();
}

QSize FourHandleSlider::sizeHint() const
{
    // A zero width leaves the width to the layout; the height is 10.
    return QSize(0, 10);
}

void FourHandleSlider::paintEvent(QPaintEvent *)
{
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    paintSegments(painter);

    // Renderers come from the shared cache: each picture is parsed once per process.
    SvgIconCache *icons = SvgIconCache::sharedInstance();
    auto drawPicture = [&](const QString &picture, const QRectF &rect, bool mirrored) {
        if (!mirrored) {
            icons->drawIcon(picture, rect, &painter);
            return;
        }
        painter.save();
        // Mirroring flips the picture inside its own rectangle: x maps to 2·left + width − x,
        // which swaps the left and right edges.
        painter.translate(2 * rect.left() + rect.width(), 0);
        painter.scale(-1, 1);
        icons->drawIcon(picture, rect, &painter);
        painter.restore();
    };
    for (int i = 0; i < 4; ++i) {
        // r and p use the outer picture and a and m the inner one; p's picture is drawn mirrored.
        const QString &picture = outerHandle(i) ? kOuterHandlePicture : kInnerHandlePicture;
        const bool mirrored = i == 3;
        const QRectF rect = handleRect(i);
        drawPicture(picture, rect, mirrored);
        // The part of a picture that hangs past an edge is drawn again at the other edge.
        const QRectF wrapped = getWrappedHandleRect(rect);
        if (wrapped.width() > 0 && wrapped.height() > 0)
            drawPicture(picture, wrapped, mirrored);
    }
}

void FourHandleSlider::paintSegments(QPainter &painter) const
{
    const int w = width();
    const int h = height();
    auto fillSegment = [&](int first, int second, const QColor &color) {
        const int x1 = positionOf(m_handles[first]);
        const int x2 = positionOf(m_handles[second]);
        // A segment whose end lies left of its start wraps. It is filled in two parts: from the
        // start to the right edge, and from the left edge to the end.
        if (x2 >= x1) {
            painter.fillRect(QRect(x1, 0, x2 - x1, h), color);
        } else {
            painter.fillRect(QRect(x1, 0, w - x1, h), color);
            painter.fillRect(QRect(0, 0, x2, h), color);
        }
    };
    // The feathers r–a and m–p share one darker grey, and the range a–m is lighter; p–r is not
    // filled.
    const QColor feather(126, 126, 126);
    fillSegment(0, 1, feather);
    fillSegment(1, 2, QColor(161, 161, 161));
    fillSegment(2, 3, feather);
}

int FourHandleSlider::valueAt(const QMouseEvent *event) const
{
    // Rounds the pointer's x to a pixel and maps it back to a value, the inverse of positionOf.
    return QStyle::sliderValueFromPosition(minimum(), maximum(), qRound(event->localPos().x()), width(),
                                           false);
}

void FourHandleSlider::mousePressEvent(QMouseEvent *event)
{
    if (width() <= 0)
        return;
    const int v = valueAt(event);
    const QPoint point = event->localPos().toPoint();
    // Handles are tested first and in index order, so where pictures overlap the lower index wins.
    // Each is also tested one width to the left and right, to catch its wrapped copy.
    for (int i = 0; i < 4; ++i) {
        const int x = positionOf(m_handles[i]) + getHandleOffset(i);
        const int w = getHandleWidth(i);
        for (int shift : {-width(), 0, width()}) {
            if (QRect(x + shift, 0, w, height()).contains(point)) {
                m_selectedHandle = i;
                m_lastValue = v;
                return;
            }
        }
    }
    // Otherwise the click selects the first segment holding v: r–a (1), a–m (2) or m–p (3),
    // wrapping when the end's value is not above the start's. A click on p–r selects nothing.
    for (int segment = 1; segment <= 3; ++segment) {
        const int s = m_handles[segment - 1];
        const int e = m_handles[segment];
        if ((s < e && s <= v && v <= e) || (s >= e && (v >= s || v <= e))) {
            m_selectedSegment = segment;
            m_lastValue = v;
            return;
        }
    }
}

void FourHandleSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (width() <= 0)
        return;
    const int v = valueAt(event);
    // m_lastValue is -1 unless a press selected something, so a drag that started elsewhere does
    // nothing; a move within the same value is ignored.
    if (m_lastValue == -1 || m_lastValue == v)
        return;
    const int delta = v - m_lastValue;
    m_lastValue = v;
    // Each move applies only the change since the last event, so the handles follow the pointer
    // step by step.
    const Direction direction = delta > 0 ? Up : Down;
    if (m_selectedHandle >= 0) {
        moveHandle(m_selectedHandle, delta);
        settleHandles(m_selectedHandle, m_selectedHandle, direction);
    } else if (m_selectedSegment > 0) {
        const int first = m_selectedSegment - 1;
        const int last = m_selectedSegment;
        // Dragging a–m moves the whole ramp, while dragging a feather moves only its two handles.
        if (m_selectedSegment == 2) {
            for (int i = 0; i < 4; ++i)
                moveHandle(i, delta);
        } else {
            moveHandle(first, delta);
            moveHandle(last, delta);
        }
        settleHandles(first, last, direction);
    }
    update();
    // true marks the change as made by mouse.
    emit changed(true);
}

void FourHandleSlider::mouseReleaseEvent(QMouseEvent *)
{
    // Clears the selection, so later moves are ignored until the next press.
    m_selectedHandle = -1;
    m_selectedSegment = 0;
    m_lastValue = -1;
}
