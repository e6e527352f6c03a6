#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QApplication;
class QTranslator;

// The manager's interface language: the catalog of the stored choice and the fonts that draw its
// script.
namespace Language {

// Loads the catalog of the stored language choice (Environment::locale) and installs it on the
// application. The translator must stay alive as long as translated texts are made; null when
// the choice has no catalog (the texts then stay in English).
std::unique_ptr<QTranslator> installTranslation();

// Installed font families that carry Chinese, Japanese and Korean characters, in the order they
// are tried for characters the application font lacks: the face drawn for the language first, so
// the Han characters it shares with the other two take that language's shapes.
QStringList cjkFallbackFamilies(const QString &languageCode);

// Adds those families behind the application font's own. Widgets that the style sheet gives a
// size or weight keep the family list, so every label and button falls back the same way.
void applyFontFallback(QApplication &app, const QString &languageCode);

} // namespace Language
