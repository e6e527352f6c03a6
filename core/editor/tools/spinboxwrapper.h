#pragma once

#include "vorelle_export.h"

#include <QSpinBox>

// A spin box that can be set without signals and reports every change as (value, true). Installed
// as an event filter (on itself or its line edit) it selects its text after a press and hands
// wheel turns to the widgets behind it.
class VORELLE_EXPORT SpinBoxWrapper : public QSpinBox
{
    Q_OBJECT

public:
    explicit SpinBoxWrapper(QWidget *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    // Sets the value without emitting anything.
    void setValue(int value);

signals:
    void valueChanged(int value, bool moving);
};
