#pragma once

#include "vorelle_export.h"

#include <QEvent>
#include <QObject>
#include <QSet>
#include <QVector>

#include <functional>

class QWidget;

// Watches a group of widgets for a set of event types and hands each match to a callback, always
// with the group's first (key) widget. The callback's result is the filter's result.
class VORELLE_EXPORT WidgetEventFilter : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<bool(QWidget *)>;

    explicit WidgetEventFilter(const QSet<QEvent::Type> &types, QObject *parent = nullptr);

    // Appends the widgets to the watched group (an earlier list stays) and filters them.
    void setParameters(const QVector<QWidget *> &widgets);
    void setFilter(Callback callback);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QVector<QWidget *> m_widgets;
    QSet<QEvent::Type> m_types;
    Callback m_callback;
};
