#pragma once

// The text forms of values in preset and tool-preset XML: one value per element, numbers in the C
// locale's decimal form, a text that does not convert reading as 0.

#include <QMap>
#include <QString>

#include <cstdint>
#include <initializer_list>

class QXmlStreamReader;
class QXmlStreamWriter;

#include "params/bvxparams.h"
#include "vorelle_export.h"

namespace presettext {

inline QString boolText(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

// True when the text, in any letter case, is "true".
VORELLE_EXPORT bool toBool(const QString &text);
// A base-10 int; 0 when the text is none.
VORELLE_EXPORT int toInt(const QString &text);
// A base-10 unsigned 32-bit value; a negative int is taken as its two's complement; 0 otherwise.
VORELLE_EXPORT uint32_t toUnsigned(const QString &text);
// A finite number within float range; 0 for anything else (nan, inf, out of range, no number).
VORELLE_EXPORT float toFloat(const QString &text);
// A finite double; 0 for anything else.
VORELLE_EXPORT double toDouble(const QString &text);
// A positive int n gives n - 1; anything else 0.
VORELLE_EXPORT int toOneBased(const QString &text);
// A whole percentage into a fraction: 85 gives 0.85.
VORELLE_EXPORT float toPercent(const QString &text);
// A fraction written by the legacy form back into hundredths: 0.85 gives 85.
VORELLE_EXPORT int toHundredths(const QString &text);

// Six significant digits when they read back as the same float, else nine, which always do.
VORELLE_EXPORT QString floatText(float value);
// The fraction as a whole percentage, truncated toward zero after a nudge of 0.001 away from zero
// so that values whose decimal percentage is exact (0.29, 0.53) do not lose one.
VORELLE_EXPORT QString percentText(float value);
// Hundredths as a fraction in six significant digits (85 gives 0.85).
VORELLE_EXPORT QString hundredthsText(int value);

VORELLE_EXPORT BVX_GUID toGuid(const QString &text);
VORELLE_EXPORT QString guidText(const BVX_GUID &guid);

// A panel index that a file may carry: 0 to 7.
inline bool isToolIndex(int index)
{
    return index >= 0 && index < BVX_SELECTIVECOLOR_COUNT;
}

// The entry of `map` for the first of `keys` it holds, else the entry with the lowest key; null
// when the map is empty.
VORELLE_EXPORT QString firstOf(const QMap<QString, QString> &map, std::initializer_list<QString> keys);
// A name by language: the "user" entry, else `lang` (a null `lang` meaning
// Environment::languageIsoCode()), else "en", else the lowest key; trimmed.
VORELLE_EXPORT QString nameFor(const QMap<QString, QString> &names, QString lang);
// Reads the children of the list element the reader stands on: each `childName` element with a
// "lang" attribute sets the entry for that key; anything else is skipped.
VORELLE_EXPORT void readLanguageMap(QXmlStreamReader &reader, const char *childName,
                                    QMap<QString, QString> &map);
// Writes `listName` with one `childName` element per entry, in key order.
VORELLE_EXPORT void writeLanguageMap(QXmlStreamWriter &writer, const char *listName, const char *childName,
                                     const QMap<QString, QString> &map);

} // namespace presettext
