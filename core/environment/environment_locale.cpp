// The chosen interface language and the translation catalogs.
#include "environment/environment.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>
#include <QTranslator>

// Each call returns a new QSettings that the caller owns; which of the two stores it opens depends
// on isVorelle() and isVorelleAMC(), and locale() and setLocale() both read and write the key
// "SelectedLocale" there.
std::unique_ptr<QSettings> Environment::localeSettings()
{
    if (isVorelle() || isVorelleAMC())
        return std::make_unique<QSettings>(QStringLiteral("Vorelle Imaging Labs"),
                                           QStringLiteral("Vorelle Photo 2"));
    return std::make_unique<QSettings>(QStringLiteral("Calderwyn"), QStringLiteral("Calderwyn Apps Manager"));
}

QLocale Environment::locale()
{
    const std::unique_ptr<QSettings> settings = localeSettings();
    const QVariant stored = settings->value(QStringLiteral("SelectedLocale"));
    // When no language was ever stored, the system locale is used; a stored string such as "de" is
    // parsed back into a German locale.
    if (!stored.isValid())
        return QLocale::system();
    return QLocale(stored.toString());
}

void Environment::setLocale(QLocale locale)
{
    qDebug() << "setting language to" << locale.bcp47Name();
    const std::unique_ptr<QSettings> settings = localeSettings();
    // Stored as a BCP 47 name, so QLocale(German, AnyCountry) is saved as "de" and read back by
    // locale().
    settings->setValue(QStringLiteral("SelectedLocale"), locale.bcp47Name());
}

void Environment::setLocale(QString code)
{
    static const struct
    {
        const char *code;
        QLocale::Language language;
    } languages[] = {
        {"en", QLocale::English},    {"de", QLocale::German},   {"fr", QLocale::French},
        {"es", QLocale::Spanish},    {"zh", QLocale::Chinese},  {"ru", QLocale::Russian},
        {"ko", QLocale::Korean},     {"ja", QLocale::Japanese}, {"nl", QLocale::Dutch},
        {"pt", QLocale::Portuguese},
    };
    qDebug() << "setting language for" << code;
    // Only these ten exact lower-case codes match; "DE" or "de-AT" is only logged and the stored
    // language stays as it was.
    for (const auto &entry : languages) {
        if (code == QLatin1String(entry.code)) {
            setLocale(QLocale(entry.language, QLocale::AnyCountry));
            return;
        }
    }
    qDebug() << "no localization for" << code;
}

QString Environment::languageIsoCode()
{
    const QString name = locale().bcp47Name();
    // The language part comes before the first dash, e.g. "pt-BR" gives "pt"; an empty name falls
    // back to "en".
    const QString language = name.section(QLatin1Char('-'), 0, 0);
    return language.isEmpty() ? QStringLiteral("en") : language;
}

QTranslator *Environment::loadTranslation(QLocale locale)
{
    return loadTranslation(locale, QStringLiteral("language"), QStringLiteral(":/translations"));
}

QTranslator *Environment::loadTranslation(QLocale locale, QString fileName, QString folder)
{
    // The caller owns a returned translator; when no catalog matches, it is deleted here and null
    // is returned.
    auto *translator = new QTranslator;
    if (translator->load(locale, fileName, QStringLiteral("_"), folder))
        return translator;
    delete translator;
    return nullptr;
}

QTranslator *Environment::loadQtTranslation(QLocale locale)
{
    // Qt's own catalogs are searched as "translations/qt_" plus the language, under the folder of
    // the executable.
    return loadTranslation(locale, QStringLiteral("translations/qt"), QCoreApplication::applicationDirPath());
}
