#include "editor/tools/modifierbutton.h"

#include <QGuiApplication>
#include <QMouseEvent>

ModifierButton::ModifierButton(QWidget *parent) : QPushButton(parent) {}

void ModifierButton::setTextFormat(QString format)
{
    m_textFormat = std::move(format);
}

void ModifierButton::setValue(QVariant value)
{
    m_value = std::move(value);
    setText(m_textFormat.arg(m_value.toString(), 0, QLatin1Char(' ')));
}

QVariant ModifierButton::value() const
{
    return m_value;
}

void ModifierButton::mousePressEvent(QMouseEvent *event)
{
    emit clicked(event->button(), QGuiApplication::keyboardModifiers());
}
