/*
 * Installs the translation of the stored language and appends installed CJK font families to the
 * application font, in an order that depends on the language.
 */
#include "main/language.h"

#include "environment/environment.h"

#include <QApplication>
#include <QFontDatabase>
#include <QTranslator>

namespace Language {

std::unique_ptr<QTranslator> installTranslation()
{
    // The returned pointer keeps the translator alive; the caller must hold it for as long as
    // translated text is produced.
    std::unique_ptr<QTranslator> translator(Environment::loadTranslation(Environment::locale()));
    if (translator)
        QCoreApplication::installTranslator(translator.get());
    return translator;
}

QStringList cjkFallbackFamilies(const QString &languageCode)
{
    // Pan-CJK faces hold all three scripts; they differ in the shapes of shared Han characters.
    const QString japanese = QStringLiteral("Noto Sans CJK JP");
    const QString korean = QStringLiteral("Noto Sans CJK KR");
    const QString simplified = QStringLiteral("Noto Sans CJK SC");
    QStringList order;
    // "ja" and "ko" put their own face first. Every other code, including an empty one, starts
    // with the simplified Chinese face.
    if (languageCode == QLatin1String("ja"))
        order = QStringList{japanese, simplified, korean};
    else if (languageCode == QLatin1String("ko"))
        order = QStringList{korean, simplified, japanese};
    else
        order = QStringList{simplified, japanese, korean};
    // Wider-coverage faces for a system without the Noto set.
    order << QStringLiteral("Droid Sans Fallback") << QStringLiteral("WenQuanYi Zen Hei");

    const QStringList installed = QFontDatabase().families();
    QStringList result;
    // Only installed families are kept, matched case-insensitively, and the preference order is
    // preserved.
    for (const QString &family : qAsConst(order)) {
        if (installed.contains(family, Qt::CaseInsensitive))
            result.append(family);
    }
    return result;
}

void applyFontFallback(QApplication &app, const QString &languageCode)
{
    QFont font = app.font();
    QStringList families = font.families();
    // If the font has no family list, its single family becomes the first entry.
    if (families.isEmpty())
        families.append(font.family());
    for (const QString &family : cjkFallbackFamilies(languageCode)) {
        // Families already present are not appended a second time.
        if (!families.contains(family, Qt::CaseInsensitive))
            families.append(family);
    }
    font.setFamilies(families);
    QApplication::setFont(font);
}

} // namespace Language
