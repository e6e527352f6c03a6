/*
 * Converts single values between preset XML text and numbers, GUIDs and language maps, choosing
 * defaults instead of errors: text that does not parse gives 0, and numbers out of range are
 * clamped or zeroed. floatText checks its short form against toFloat itself, so what it writes
 * reads back as the same float.
 */
#include "presets/presettext.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cfloat>
#include <climits>
#include <cmath>

#include "environment/environment.h"
#include "params/bvxfunctions.h"

namespace presettext {

bool toBool(const QString &text)
{
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

int toInt(const QString &text)
{
    bool ok = false;
    // QString::toInt also fails on overflow, so "99999999999" gives 0.
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

uint32_t toUnsigned(const QString &text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    if (ok)
        return value;
    // Example: "-1" fails as unsigned and gives 4294967295.
    const int signedValue = text.toInt(&ok, 10);
    return ok ? static_cast<uint32_t>(signedValue) : 0u;
}

double toDouble(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

float toFloat(const QString &text)
{
    const double value = toDouble(text);
    // Half a unit in the ninth significant digit is at most about 5e-9 of the value, inside the
    // 1e-8 tolerance below.
    if (std::fabs(value) > double(FLT_MAX)) {
        // The nine-digit form of the largest float reads a little above it; anything further out
        // has no float.
        if (std::fabs(value) < double(FLT_MAX) * (1.0 + 1e-8))
            return std::copysign(FLT_MAX, float(value > 0 ? 1 : -1));
        return 0.0f;
    }
    return float(value);
}

int toOneBased(const QString &text)
{
    const int value = toInt(text);
    // "3" gives 2; "0", "-4" and text that does not parse all give 0.
    return value > 0 ? value - 1 : 0;
}

float toPercent(const QString &text)
{
    const double value = toDouble(text) / 100.0;
    // Example: "1e40" gives 1e38, which fits, while "1e41" gives 1e39, above FLT_MAX, and so 0.
    return std::fabs(value) > double(FLT_MAX) ? 0.0f : float(value);
}

namespace {

int clampedInt(double value)
{
    // Written as negated comparisons so a NaN gives INT_MIN; an infinity from scaling, as "1e307"
    // times 100, gives INT_MAX.
    if (!(value > double(INT_MIN)))
        return INT_MIN;
    if (!(value < double(INT_MAX)))
        return INT_MAX;
    return int(value);
}

} // namespace

int toHundredths(const QString &text)
{
    // Rounds rather than truncates: 0.29 times 100 is 28.999999999999996 in double, which rounds
    // to 29 where truncation would give 28.
    return clampedInt(std::round(toDouble(text) * 100.0));
}

QString floatText(float value)
{
    const QString shortText = QString::number(double(value), 'g', 6);
    // 0.1f reads back from "0.1" and keeps the short form; a float needing more digits gets nine.
    if (toFloat(shortText) == value)
        return shortText;
    return QString::number(double(value), 'g', 9);
}

QString percentText(float value)
{
    const double v = double(value);
    // Example: 0.29f is 0.28999999165534973 as a double; times 100 it is 28.999999165, the nudge
    // lifts it to 29.000999, and truncation gives 29.
    const double nudge = v > 0 ? 0.001 : v < 0 ? -0.001 : 0.0;
    return QString::number(clampedInt(std::trunc(v * 100.0 + nudge)));
}

QString hundredthsText(int value)
{
    // 85 gives "0.85", 1 gives "0.01", -250 gives "-2.5".
    return QString::number(value / 100.0, 'g', 6);
}

BVX_GUID toGuid(const QString &text)
{
    return guidFromString(text.toStdString());
}

QString guidText(const BVX_GUID &guid)
{
    return QString::fromStdString(stringFromGuid(guid));
}

QString firstOf(const QMap<QString, QString> &map, std::initializer_list<QString> keys)
{
    for (const QString &key : keys) {
        const auto it = map.constFind(key);
        if (it != map.constEnd())
            return it.value();
    }
    // QMap iterates in key order, so the first entry has the lowest key.
    return map.isEmpty() ? QString() : map.constBegin().value();
}

QString nameFor(const QMap<QString, QString> &names, QString lang)
{
    // A "user" entry wins over every language, including an explicit `lang`.
    const auto user = names.constFind(QStringLiteral("user"));
    if (user != names.constEnd())
        return user.value().trimmed();
    if (lang.isNull())
        lang = Environment::languageIsoCode();
    return firstOf(names, {lang, QStringLiteral("en")}).trimmed();
}

void readLanguageMap(QXmlStreamReader &reader, const char *childName, QMap<QString, QString> &map)
{
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String(childName) &&
            reader.attributes().hasAttribute(QLatin1String("lang"))) {
            const QString key = reader.attributes().value(QLatin1String("lang")).toString();
            // ErrorOnUnexpectedElement makes a nested element a reader error, after which
            // readNextStartElement returns false and the loop ends; a repeated lang replaces the
            // earlier text.
            map.insert(key, reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement));
        } else {
            reader.skipCurrentElement();
        }
    }
}

void writeLanguageMap(QXmlStreamWriter &writer, const char *listName, const char *childName,
                      const QMap<QString, QString> &map)
{
    writer.writeStartElement(QLatin1String(listName));
    // Entries come out in QMap key order, so equal maps always write the same text.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        writer.writeStartElement(QLatin1String(childName));
        writer.writeAttribute(QStringLiteral("lang"), it.key());
        writer.writeCharacters(it.value());
        writer.writeEndElement();
    }
    writer.writeEndElement();
}

} // namespace presettext
