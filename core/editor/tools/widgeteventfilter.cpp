/*
 * Sends chosen event types from a group of watched widgets to one callback. setParameters installs
 * the filter, setFilter stores the callback, and eventFilter decides.
 */
#include "editor/tools/widgeteventfilter.h"

#include <QWidget>

WidgetEventFilter::WidgetEventFilter(const QSet<QEvent::Type> &types, QObject *parent)
    : QObject(parent), m_types(types)
{
}

void WidgetEventFilter::setParameters(const QVector<QWidget *> &widgets)
{
    for (QWidget *widget : widgets) {
        m_widgets.append(widget);
        if (widget)
            widget->installEventFilter(this);
    }
}

void WidgetEventFilter::setFilter(Callback callback)
{
    m_callback = std::move(callback);
}

bool WidgetEventFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched || !watched->isWidgetType())
        return false;
    if (!m_types.contains(event->type()))
        return false;
    if (!m_widgets.contains(static_cast<QWidget *>(watched)))
        return false;
    if (!m_callback)
        return false;
    // The callback gets the first widget added, not the one hit; with no callback, events pass on.
    return m_callback(m_widgets.first());
}
