#include "editor/tools/spinboxwrapper.h"

#include <QEvent>
#include <QTimer>

SpinBoxWrapper::SpinBoxWrapper(QWidget *parent) : QSpinBox(parent)
{
    connect(this, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this](int value) { emit valueChanged(value, true); });
}

void SpinBoxWrapper::setValue(int value)
{
    const bool wasBlocked = blockSignals(true);
    QSpinBox::setValue(value);
    blockSignals(wasBlocked);
}

bool SpinBoxWrapper::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The press goes on to place the cursor; the selection comes after it.
        if (isEnabled())
            QTimer::singleShot(0, this, &QAbstractSpinBox::selectAll);
        break;
    case QEvent::Wheel:
        // Refused here, the turn travels on to the parents (a surrounding scroll area scrolls).
        event->ignore();
        return true;
    default:
        break;
    }
    return QSpinBox::eventFilter(watched, event);
}
