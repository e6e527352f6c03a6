/*
 * Stores a message catalog entry's id, address and audience type as given.
 */
#include "message.h"

Message::Message(const QString &id, const QString &url, const int &type) : m_url(url), m_id(id), m_type(type)
{
}
