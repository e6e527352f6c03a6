/*
 * Builds and reads the one-line JSON messages of the helper channel. Each builder fills a
 * QJsonObject and passes it through line(); parseReply turns a reply line back into a Reply.
 */
#include "platform/helperprotocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace helperprotocol {

namespace {

QByteArray line(const QJsonObject &object)
{
    // Compact JSON holds no line feed, so the appended '\n' is the only one and marks where the
    // message ends.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

QString label()
{
    return QStringLiteral("com.Calderwyn.ViduVezuderUninstallerHelper");
}

QString paramPrefix()
{
    return QStringLiteral("com.Calderwyn.");
}

QByteArray uninstallRequest(const QString &productName)
{
    QJsonObject o;
    o.insert(QStringLiteral("cmd"), Uninstall);
    o.insert(QStringLiteral("param"), paramPrefix() + productName);
    return line(o);
}

QByteArray exitRequest()
{
    QJsonObject o;
    o.insert(QStringLiteral("cmd"), Exit);
    return line(o);
}

QByteArray reply(int code, const QString &error)
{
    QJsonObject o;
    o.insert(QStringLiteral("return"), code);
    // The error key is left out when the text is empty, so a plain success reply is {"return":0}.
    if (!error.isEmpty())
        o.insert(QStringLiteral("error"), error);
    return line(o);
}

Reply parseReply(const QByteArray &text)
{
    Reply r;
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.trimmed(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return r;
    const QJsonObject o = doc.object();
    const QJsonValue code = o.value(QStringLiteral("return"));
    if (!code.isDouble())
        return r;
    const double d = code.toDouble();
    // Rejects fractions and values outside int range, such as 1.5 or 3e9, so int(d) is exact; such
    // a reply stays invalid with code -1.
    if (std::floor(d) != d || d < -2147483648.0 || d > 2147483647.0)
        return r;
    r.valid = true;
    r.code = int(d);
    r.error = o.value(QStringLiteral("error")).toString();
    return r;
}

} // namespace helperprotocol
