/*
 * Reports each value change as valueChanged(value, moving), where moving is true only after a
 * SliderMove action, that is, a drag. Reports go out through the base valueChanged(int) and the
 * constructor's second lambda. setValue blocks that signal, while applyValue re-emits it by hand
 * with the flag cleared. The event filter installed on the slider itself remembers a press made
 * while the slider is disabled and replays it once the slider is enabled.
 */
#include "editor/tools/sliderwrapper.h"

#include <QEvent>
#include <QMouseEvent>

SliderWrapper::SliderWrapper(QWidget *parent) : QSlider(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Only SliderMove sets the flag; a press, a release after a drag, applyValue and the replayed
    // click clear it.
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderMove)
            m_moving = true;
    });
    connect(this, QOverload<int>::of(&QAbstractSlider::valueChanged), this,
            [this](int value) { emit valueChanged(value, m_moving); });
    setSizePolicy(QSizePolicy(sizePolicy().horizontalPolicy(), QSizePolicy::Minimum));
    installEventFilter(this);
}

void SliderWrapper::setDefault(QVariant value)
{
    m_default = std::move(value);
}

void SliderWrapper::setValue(int value)
{
    const bool wasBlocked = blockSignals(true);
    QSlider::setValue(value);
    blockSignals(wasBlocked);
}

void SliderWrapper::applyValue(int value)
{
    setValue(value);
    m_moving = false;
    // This is sent by hand because setValue blocked the real signal. It is sent even when the
    // value did not change, and the lambda turns it into valueChanged(value, false).
    emit QAbstractSlider::valueChanged(this->value());
}

void SliderWrapper::jumpTo(float x)
{
    if (width() <= 0)
        return;
    // Example: width 200, range -100..100 and x 50 give 0.25 * 200 - 100 = -50. int() truncates
    // toward zero, and QSlider::setValue bounds a position past either edge to the range.
    const float fraction = x / float(width());
    const float span = float(maximum() - minimum());
    applyValue(int(fraction * span + float(minimum())));
}

bool SliderWrapper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != this)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (!isEnabled()) {
            m_pendingClick = true;
            m_pendingClickX = float(qRound(static_cast<QMouseEvent *>(event)->localPos().x()));
        }
        m_moving = false;
        break;
    case QEvent::MouseButtonRelease:
        if (m_moving) {
            m_moving = false;
            emit slidingStopped();
        }
        break;
    case QEvent::Wheel:
        emit slidingStopped();
        break;
    case QEvent::EnabledChange:
        if (isEnabled() && m_pendingClick) {
            m_pendingClick = false;
            m_moving = false;
            jumpTo(m_pendingClickX);
        }
        break;
    default:
        break;
    }
    return false;
}

void SliderWrapper::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::OtherFocusReason);
    m_pendingClickX = float(qRound(event->localPos().x()));
    m_pendingClick = false;
    m_moving = false;
    jumpTo(m_pendingClickX);
    QSlider::mousePressEvent(event);
}

void SliderWrapper::mouseDoubleClickEvent(QMouseEvent *)
{
    if (m_default.isValid() && m_default.toInt() != value())
        applyValue(m_default.toInt());
    emit sliderDoubleClicked();
}

void SliderWrapper::focusInEvent(QFocusEvent *event)
{
    QSlider::focusInEvent(event);
    emit becameActive();
}

void SliderWrapper::focusOutEvent(QFocusEvent *event)
{
    QSlider::focusOutEvent(event);
    emit becameInactive();
}
