/*
 * Checks how Environment keeps the chosen interface language. It covers which codes setLocale
 * accepts, where the choice is written in QSettings for each product family, how languageIsoCode
 * shortens a stored name, and which translation catalogs loadTranslation returns. Every test
 * starts from init, which calls the vortest reset helpers and sets the product to Vorelle Manager.
 * The stored helper reads the raw SelectedLocale key, so the tests see exactly what setLocale
 * wrote rather than what Environment reports back.
 */
#include "vortest.h"

#include "environment/environment.h"

#include <QSettings>
#include <QTranslator>

// The chosen language, its settings store per brand, and the compiled-in translation catalogs.
class TestLocale : public QObject
{
    Q_OBJECT

    static QVariant stored(const char *organization, const char *application)
    {
        // Reads SelectedLocale straight from the settings of the given organization and
        // application; an invalid QVariant means nothing was stored there.
        return QSettings(QString::fromLatin1(organization), QString::fromLatin1(application))
            .value(QStringLiteral("SelectedLocale"));
    }

private slots:
    void init()
    {
        vortest::resetEnvironment();
        vortest::freshFolders();
        Environment::initApp(QStringLiteral("Vorelle Imaging Labs"), QStringLiteral("Vorelle Manager"),
                             QStringLiteral("1.1.0.255"));
        // Vorelle Manager keeps its choice in the Vorelle Imaging Labs / Vorelle Photo 2 settings,
        // which is the store the tests below read.
        Environment::setProductId("Vorelle Manager");
    }

    void nothingStored()
    {
        // With nothing stored, the system locale is reported, and the language code is its first
        // BCP 47 subtag, or en when that subtag is empty.
        QCOMPARE(Environment::locale(), QLocale::system());
        const QString system = QLocale::system().bcp47Name().section(QLatin1Char('-'), 0, 0);
        QCOMPARE(Environment::languageIsoCode(), system.isEmpty() ? QStringLiteral("en") : system);
    }

    void codes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("stored"); // empty: refused
        // Only these ten lower-case two-letter codes are accepted, and each is stored unchanged.
        for (const char *code : {"en", "de", "fr", "es", "zh", "ru", "ko", "ja", "nl", "pt"})
            QTest::newRow(code) << QString::fromLatin1(code) << QString::fromLatin1(code);
        // Matching is exact: capitals, an unlisted language, a country suffix and the empty string
        // are all refused.
        QTest::newRow("EN in capitals") << "EN"
                                        << "";
        QTest::newRow("Italian") << "it"
                                 << "";
        QTest::newRow("with country") << "de_DE"
                                      << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void codes()
    {
        QFETCH(QString, code);
        QFETCH(QString, stored);
        // A valid fr is stored first so that a refused code can be seen to leave the earlier
        // choice in place.
        Environment::setLocale(QStringLiteral("fr"));
        // ignoreMessage also fails the test when the message is never logged, so setLocale must
        // announce the code and then log either the refusal or the stored value, in that order.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("setting language for \"%1\"").arg(code)));
        if (stored.isEmpty())
            QTest::ignoreMessage(QtDebugMsg,
                                 qPrintable(QStringLiteral("no localization for \"%1\"").arg(code)));
        else
            QTest::ignoreMessage(QtDebugMsg,
                                 qPrintable(QStringLiteral("setting language to \"%1\"").arg(stored)));
        Environment::setLocale(code);
        // Example: it is refused, so the store, the language code and the locale all still read
        // fr.
        const QString expected = stored.isEmpty() ? QStringLiteral("fr") : stored;
        QCOMPARE(TestLocale::stored("Vorelle Imaging Labs", "Vorelle Photo 2").toString(), expected);
        QCOMPARE(Environment::languageIsoCode(), expected);
        QCOMPARE(Environment::locale().bcp47Name(), expected);
    }

    void languageIsoCode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("language");
        QTest::newRow("pt-BR") << "pt-BR"
                               << "pt";
        QTest::newRow("zh-Hant-TW") << "zh-Hant-TW"
                                    << "zh";
        QTest::newRow("de") << "de"
                            << "de";
    }

    void languageIsoCode()
    {
        QFETCH(QString, name);
        // Writes the name directly and bypasses setLocale, so names that setLocale would refuse
        // can be stored.
        QSettings(QStringLiteral("Vorelle Imaging Labs"), QStringLiteral("Vorelle Photo 2"))
            .setValue(QStringLiteral("SelectedLocale"), name);
        // languageIsoCode keeps the part before the first hyphen: zh-Hant-TW gives zh.
        QTEST(Environment::languageIsoCode(), "language");
    }

    void storePerBrand()
    {
        // Under the Vorelle product the choice lands only in the Vorelle store; the Calderwyn
        // store stays empty.
        Environment::setLocale(QStringLiteral("de"));
        QCOMPARE(stored("Vorelle Imaging Labs", "Vorelle Photo 2").toString(), QStringLiteral("de"));
        QVERIFY(!stored("Calderwyn", "Calderwyn Apps Manager").isValid());

        // Brivex Quenta Halvorn v3 reads the Calderwyn store, which is still empty, so the system
        // locale is reported until ja is set there.
        Environment::setProductId("Brivex Quenta Halvorn v3");
        QCOMPARE(Environment::locale(), QLocale::system());
        Environment::setLocale(QStringLiteral("ja"));
        QCOMPARE(stored("Calderwyn", "Calderwyn Apps Manager").toString(), QStringLiteral("ja"));
        QCOMPARE(Environment::languageIsoCode(), QStringLiteral("ja"));

        // Vorelle Photo 2 shares the Vorelle store with Vorelle Manager, so it sees the earlier
        // de.
        Environment::setProductId("Vorelle Photo 2");
        QCOMPARE(Environment::languageIsoCode(), QStringLiteral("de"));
    }

    void catalogs_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("favorites"); // empty: no catalog
        QTest::newRow("de") << QLocale(QLocale::German) << "Favoriten";
        // German for Austria still finds the German catalog, and pt-BR and fr-CA find theirs;
        // Italian finds none.
        QTest::newRow("de-AT") << QLocale(QLocale::German, QLocale::Austria) << "Favoriten";
        QTest::newRow("en") << QLocale(QLocale::English, QLocale::UnitedStates) << "Favorites";
        QTest::newRow("es") << QLocale(QLocale::Spanish) << "Favoritos";
        QTest::newRow("fr") << QLocale(QLocale::French, QLocale::Canada) << "Favoris";
        QTest::newRow("ja") << QLocale(QLocale::Japanese) << QString::fromUtf8("お気に入り");
        QTest::newRow("ko") << QLocale(QLocale::Korean) << QString::fromUtf8("즐겨찾기");
        QTest::newRow("nl") << QLocale(QLocale::Dutch) << "Favorieten";
        QTest::newRow("pt-BR") << QLocale(QLocale::Portuguese, QLocale::Brazil) << "Favoritos";
        QTest::newRow("ru") << QLocale(QLocale::Russian) << QString::fromUtf8("Избранное");
        QTest::newRow("zh") << QLocale(QLocale::Chinese, QLocale::China) << QString::fromUtf8("收藏夹");
        QTest::newRow("it") << QLocale(QLocale::Italian) << "";
    }

    // The catalogs are compiled into the core library and registered when it loads.
    void catalogs()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, favorites);
        // loadTranslation returns a QTranslator owned here, or null when no catalog matches the
        // locale.
        std::unique_ptr<QTranslator> translator(Environment::loadTranslation(locale));
        QCOMPARE(translator != nullptr, !favorites.isEmpty());
        if (!translator)
            return;
        QCOMPARE(translator->translate("QObject", "Favorites"), favorites);
        // FavoritesName follows the installed translators: it gives the translated text while this
        // one is installed and the English source once it is removed.
        QCoreApplication::installTranslator(translator.get());
        QCOMPARE(Environment::FavoritesName(), favorites);
        QCoreApplication::removeTranslator(translator.get());
        QCOMPARE(Environment::FavoritesName(), QStringLiteral("Favorites"));
    }

    void catalogFolderAndName()
    {
        QVERIFY(QFileInfo::exists(QStringLiteral(":/translations/language_de.qm")));
        // The German catalog exists under :/translations, yet a different file name prefix in that
        // folder returns null, so the name part of the file is checked as well.
        QVERIFY(!Environment::loadTranslation(QLocale(QLocale::German), QStringLiteral("other"),
                                              QStringLiteral(":/translations")));
        // No Qt catalog for German is expected in the test environment.
        QVERIFY(!Environment::loadQtTranslation(QLocale(QLocale::German)));
    }
};

VOR_TEST_MAIN(TestLocale)
#include "tst_locale.moc"
