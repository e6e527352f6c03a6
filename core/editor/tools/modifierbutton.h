#pragma once

#include "vorelle_export.h"

#include <QPushButton>
#include <QVariant>

// A push button whose text is a format filled with a stored value, and which reports a press as
// the mouse button together with the keyboard modifiers held.
class VORELLE_EXPORT ModifierButton : public QPushButton
{
    Q_OBJECT

public:
    explicit ModifierButton(QWidget *parent = nullptr);

    // Stored only; the text follows at the next setValue.
    void setTextFormat(QString format);
    void setValue(QVariant value);
    QVariant value() const;

public slots:
    void mousePressEvent(QMouseEvent *event) override;

signals:
    void clicked(Qt::MouseButton buttonClicked, Qt::KeyboardModifiers modifiersHeld);

private:
    QString m_textFormat;
    QVariant m_value;
};

Q_DECLARE_METATYPE(Qt::MouseButton)
