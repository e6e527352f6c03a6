/*
 * A QException carrying a message text. clone() and raise() let Qt's exception transport copy it
 * and rethrow it elsewhere.
 */
#include "controllerexception.h"

ControllerException::ControllerException(const QString &message) : m_message(message) {}

ControllerException::~ControllerException() = default;

void ControllerException::raise() const
{
    throw *this;
}

ControllerException *ControllerException::clone() const
{
    return new ControllerException(*this);
}

QString ControllerException::msg() const
{
    return m_message;
}
