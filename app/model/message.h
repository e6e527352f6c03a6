#pragma once

#include <QString>

// One entry of the message catalog: a banner bundle, its address and its audience.
class Message
{
public:
    Message(const QString &id, const QString &url, const int &type);

    QString id() const { return m_id; }
    QString url() const { return m_url; }
    int type() const { return m_type; }
    void setId(const QString &id) { m_id = id; }
    void setUrl(const QString &url) { m_url = url; }

private:
    QString m_url;
    QString m_id;
    int m_type;
};
