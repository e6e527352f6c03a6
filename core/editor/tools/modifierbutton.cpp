/*
 * Stores a display value and shows it in the button text through a format. Each mouse press
 * becomes clicked() with the pressed mouse button and the keyboard modifiers held at that moment.
 */
#include "editor/tools/modifierbutton.h"

#include <QGuiApplication>
#include <QMouseEvent>

ModifierButton::ModifierButton(QWidget *parent) : QPushButton(parent)
{
    // Receivers through queued connections and signal spies see the arguments of clicked().
    qRegisterMetaType<Qt::MouseButton>("Qt::MouseButton");
    qRegisterMetaType<Qt::KeyboardModifiers>("Qt::KeyboardModifiers");
}

void ModifierButton::setTextFormat(QString format)
{
    m_textFormat = std::move(format);
}

void ModifierButton::setValue(QVariant value)
{
    m_value = std::move(value);
    // The value fills %1 with field width 0 and a space fill, so no padding is added.
    setText(m_textFormat.arg(m_value.toString(), 0, QLatin1Char(' ')));
}

QVariant ModifierButton::value() const
{
    return m_value;
}

void ModifierButton::mousePressEvent(QMouseEvent *event)
{
    // The base press handler is not called, so QPushButton's own press handling does not run.
    emit clicked(event->button(), QGuiApplication::keyboardModifiers());
}
