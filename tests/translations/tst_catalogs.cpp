// The translation catalogs that lupdate makes from the current code: every text the code marks
// for translation is translated in each of the ten languages, keeps the source's placeholders,
// and the catalog compiled into ":/translations" gives those translations.

#include "environment/environment.h"

#include "vortest.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>
#include <QXmlStreamReader>

#include <algorithm>
#include <memory>

namespace {

// One message element of a .ts catalog, filled by readCatalog as the reader meets its child
// elements and appended only when the message element closes.
struct Entry
{
    // Taken from the nearest preceding context name element, so every message of one context
    // shares it.
    QString context;
    QString source;
    // Passed to the translator as the disambiguation when not empty.
    QString comment;
    QStringList translations; // one, or one per plural form
    QString type;             // "unfinished", "vanished", "obsolete" or empty
};

// Qt's argument markers: %1 to %99, the localised %L1, and %n of plural texts.
QSet<QString> placeholders(const QString &text)
{
    // Matches %1 to %99 with an optional L, or %n; a longer number such as %100 yields %10 and
    // leaves the 0 as plain text. The pattern is static, so it is compiled once.
    static const QRegularExpression marker(QStringLiteral("%(?:L?[1-9][0-9]?|n)"));
    // A set, so order and repeats do not count: "%1 %1" and "%1" both give {%1}, while "Remove
    // %1?" against "%2 entfernen?" gives {%1} against {%2}, which differ.
    QSet<QString> found;
    auto it = marker.globalMatch(text);
    while (it.hasNext())
        found.insert(it.next().captured(0));
    return found;
}

// Walks the XML stream once and returns the messages in file order. language receives the TS
// element's language attribute. If the XML is malformed, error receives the reader's message and
// the messages read before that point are still returned.
QList<Entry> readCatalog(QIODevice *device, QString *language, QString *error)
{
    QList<Entry> entries;
    QXmlStreamReader xml(device);
    // The context name in force; each message copies it when it opens.
    QString context;
    Entry current;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringRef name = xml.name();
            if (name == QLatin1String("TS")) {
                *language = xml.attributes().value(QStringLiteral("language")).toString();
            } else if (name == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (name == QLatin1String("message")) {
                // A fresh Entry per message, so translations of the previous message do not carry
                // over.
                current = Entry();
                current.context = context;
            } else if (name == QLatin1String("source")) {
                current.source = xml.readElementText();
            } else if (name == QLatin1String("comment")) {
                current.comment = xml.readElementText();
            } else if (name == QLatin1String("translation")) {
                // An absent type attribute gives an empty string, which faultsOf and complete
                // treat as a finished translation.
                current.type = xml.attributes().value(QStringLiteral("type")).toString();
                // Plural texts hold one numerusform per form; others hold the text itself.
                QString text;
                // readElementText on a numerusform consumes it through its end tag, so only
                // characters outside numerusforms, such as whitespace between them, collect in
                // text.
                while (!xml.atEnd()) {
                    xml.readNext();
                    if (xml.isCharacters())
                        text += xml.text();
                    else if (xml.isStartElement() && xml.name() == QLatin1String("numerusform"))
                        current.translations.append(xml.readElementText());
                    else if (xml.isEndElement() && xml.name() == QLatin1String("translation"))
                        break;
                }
                // With no numerusform, the gathered characters are the translation; an empty
                // element gives one empty string, which faultsOf then reports.
                if (current.translations.isEmpty())
                    current.translations.append(text);
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            // Messages are appended only on their end tag, so a message cut off by an XML error is
            // not returned.
            entries.append(current);
        }
    }
    // The reader stops at the first error, which is what ended the loop; callers check error
    // before trusting entries.
    if (xml.hasError())
        *error = xml.errorString();
    return entries;
}

// What is wrong with the catalog's live entries, one line each.
QStringList faultsOf(const QList<Entry> &entries)
{
    QStringList faults;
    for (const Entry &e : entries) {
        // Vanished and obsolete entries are skipped whatever their translation holds, as in the
        // "vanished text ignored" row.
        if (e.type == QLatin1String("vanished") || e.type == QLatin1String("obsolete"))
            continue;
        const QString where = e.context + QStringLiteral(": \"") + e.source + QLatin1Char('"');
        // An unfinished entry gives one fault and nothing more, even with a draft translation
        // present, which keeps the "unfinished draft" row at exactly one fault.
        if (e.type == QLatin1String("unfinished")) {
            faults.append(where + QStringLiteral(" is not translated"));
            continue;
        }
        // Each plural form is checked against the source on its own: for "%n file(s)", "%n Datei"
        // passes, "Dateien" lacks %n, and one fault results.
        for (const QString &t : e.translations) {
            // Whitespace counts as empty, so "<translation> </translation>" is reported.
            if (t.trimmed().isEmpty())
                faults.append(where + QStringLiteral(" has an empty translation"));
            else if (placeholders(t) != placeholders(e.source))
                faults.append(where + QStringLiteral(" loses or adds placeholders in \"") + t +
                              QLatin1Char('"'));
        }
    }
    return faults;
}

// Wraps message elements in a minimal TS document with language "de" and one MainWindow context,
// the shape readCatalog expects.
QByteArray catalogText(const QByteArray &messages)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"de\">\n"
           "<context><name>MainWindow</name>" +
           messages + "</context></TS>\n";
}

} // namespace

class TestCatalogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void complete_data()
    {
        QTest::addColumn<QString>("code");
        // Ten rows, English included, so the catalog for the source language must be complete as
        // well.
        for (const char *code : {"en", "de", "fr", "es", "zh", "ru", "ko", "ja", "nl", "pt"})
            QTest::newRow(code) << QString::fromLatin1(code);
    }
    // Every text that the code marks, translated and with its placeholders; the compiled catalog
    // in the resources gives the same translations.
    void complete()
    {
        QFETCH(QString, code);
        // VOR_TRANSLATION_TS_DIR is a string literal joined to the file pattern at compile time;
        // the row's code fills %1.
        QFile file(QStringLiteral(VOR_TRANSLATION_TS_DIR "/language_%1.ts").arg(code));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        QString language, error;
        const QList<Entry> entries = readCatalog(&file, &language, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The file's language attribute must match its name, so a catalog copied without its
        // attribute changed fails here.
        QCOMPARE(language, code);
        // The manager's own texts are there (the scan covered app/).
        QVERIFY(std::any_of(entries.cbegin(), entries.cend(), [](const Entry &e) {
            return e.context == QLatin1String("MainWindow") &&
                   e.source == QLatin1String("Tools you might love:");
        }));

        const QStringList faults = faultsOf(entries);
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("language_%1.ts (run "
                                                             "scripts/update-translations.sh and "
                                                             "translate):\n  ")
                                                  .arg(code) +
                                              faults.join(QStringLiteral("\n  "))));

        // Loads from the resources, not from the .ts file, so this part checks what the built
        // program carries.
        std::unique_ptr<QTranslator> translator(Environment::loadTranslation(
            QLocale(code), QStringLiteral("language"), QStringLiteral(":/translations")));
        QVERIFY(translator);
        for (const Entry &e : entries) {
            // Only finished, non-plural entries are compared, because translate called without a
            // count cannot select a plural form.
            if (!e.type.isEmpty() || e.translations.size() != 1)
                continue;
            // An empty comment is passed as null, so an entry without a comment is looked up with
            // no disambiguation.
            QCOMPARE(translator->translate(e.context.toUtf8().constData(), e.source.toUtf8().constData(),
                                           e.comment.isEmpty() ? nullptr : e.comment.toUtf8().constData()),
                     e.translations.first());
        }
    }

    void faultsFound_data()
    {
        QTest::addColumn<QByteArray>("messages");
        QTest::addColumn<QString>("fault"); // empty: none
        // Each row is a message body placed into catalogText's context; the fault column is a
        // fragment of the one line expected.
        QTest::newRow("translated") << QByteArray("<message><source>Remove %1?</source>"
                                                  "<translation>%1 entfernen?</translation></message>")
                                    << QString();
        QTest::newRow("vanished text ignored")
            << QByteArray(
                   "<message><source>Gone</source><translation type=\"vanished\"></translation></message>")
            << QString();
        QTest::newRow("new text") << QByteArray("<message><source>New</source>"
                                                "<translation type=\"unfinished\"></translation></message>")
                                  << "is not translated";
        QTest::newRow("unfinished draft") << QByteArray("<message><source>New</source><translation "
                                                        "type=\"unfinished\">Neu</translation></message>")
                                          << "is not translated";
        QTest::newRow("empty") << QByteArray(
                                      "<message><source>Open</source><translation> </translation></message>")
                               << "empty translation";
        QTest::newRow("placeholder lost")
            << QByteArray("<message><source>%1 of %2</source><translation>%1 von</translation></message>")
            << "loses or adds placeholders";
        QTest::newRow("placeholder renumbered")
            << QByteArray(
                   "<message><source>Remove %1?</source><translation>%2 entfernen?</translation></message>")
            << "loses or adds placeholders";
        QTest::newRow("plural form lost")
            << QByteArray("<message numerus=\"yes\"><source>%n file(s)</source><translation>"
                          "<numerusform>%n Datei</numerusform><numerusform>Dateien</numerusform>"
                          "</translation></message>")
            << "loses or adds placeholders";
    }
    // The check itself tells a finished catalog from the faults it is there to catch.
    void faultsFound()
    {
        QFETCH(QByteArray, messages);
        QFETCH(QString, fault);
        // QBuffer reads text in place, so text must outlive buffer, which the order of these
        // locals ensures.
        QByteArray text = catalogText(messages);
        QBuffer buffer(&text);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QString language, error;
        const QStringList faults = faultsOf(readCatalog(&buffer, &language, &error));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        if (fault.isEmpty()) {
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        } else {
            // Exactly one fault is allowed, so a check that also fired on another rule would fail
            // the row.
            QCOMPARE(faults.size(), 1);
            QVERIFY2(faults.first().contains(fault), qPrintable(faults.first()));
        }
    }
};

VOR_TEST_MAIN(TestCatalogs)
#include "tst_catalogs.moc"
