// The manager started with a stored language choice: its window, tiles, uninstall question and
// settings dialog show that language's texts, every button is wide enough for its text, and the
// CJK languages draw with a face that has their glyphs.

#include "windowfixture.h"

#include "main/language.h"
#include "mainwindow/settingsdialog.h"
#include "resources/resources.h"
#include "vortest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

#include <memory>

using namespace windowfixture;

namespace {

// Route of the product catalog: init serves kCatalog there, startWith waits until it has been
// requested, and textsFit switches it to a 503.
const QByteArray kCatalogPath = "/products/1.1.0.255/linux/uid";

// One installed and current product, one installed and older (an update), one not installed
// with a "learn more" link and one to install.
const QList<Entry> kCatalog{{QStringLiteral("Ostrane Workflow"), 1},
                            {QStringLiteral("Vorelle Photo"), 2},
                            {QStringLiteral("Vorelle Photo 2"), 0},
                            {QStringLiteral("Saldine Workflow"), 1}};

// Finds the named child of type T and returns its text. A null parent or a missing child gives
// "<no objectName>", so the comparison fails with the name shown instead of crashing.
template <typename T> QString textOf(QWidget *parent, const char *objectName)
{
    T *widget = parent ? parent->findChild<T *>(QLatin1String(objectName)) : nullptr;
    return widget ? widget->text() : QStringLiteral("<no %1>").arg(QLatin1String(objectName));
}

// The texts of the labels in the product list itself (the headers), tiles left out.
QStringList headers(MainWindow *w)
{
    QStringList result;
    // Only direct children of the list's contents are read, so labels inside the tiles, whose
    // parents are the tile widgets, are left out.
    QWidget *contents = w->findChild<QWidget *>(QStringLiteral("scrollAreaWidgetContents"));
    const QList<QLabel *> labels = contents->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    for (QLabel *label : labels) {
        if (label->isVisible() && !label->text().isEmpty())
            result.append(label->text());
    }
    // Sorted so that layout order does not matter. The expected lists follow this order: the ja
    // row puts the string starting おすすめ before the one starting お使い, because す sorts before 使.
    result.sort();
    return result;
}

// Visible buttons whose text is wider than the room they were given, and wrapping labels whose
// lines need more height than they have.
QStringList clippedTexts(QWidget *root)
{
    // Empty when everything fits; each line names the widget, its text, the size it has and the
    // size it needs.
    QStringList clipped;
    const QList<QLabel *> labels = root->findChildren<QLabel *>();
    for (QLabel *l : labels) {
        // Hidden widgets, including those under a hidden ancestor, are skipped, as are labels that
        // do not wrap.
        if (!l->isVisible() || !l->wordWrap() || l->text().isEmpty())
            continue;
        // heightForWidth gives the height the wrapped text needs at the current width; a 40-pixel
        // label whose text needs 60 at that width is listed.
        if (l->heightForWidth(l->width()) > l->height())
            clipped.append(QStringLiteral("%1 \"%2\": height %3 < %4")
                               .arg(l->objectName(), l->text())
                               .arg(l->height())
                               .arg(l->heightForWidth(l->width())));
    }
    const QList<QAbstractButton *> buttons = root->findChildren<QAbstractButton *>();
    for (QAbstractButton *b : buttons) {
        if (!b->isVisible() || b->text().isEmpty())
            continue;
        // The sizeHint width is what the style and font ask for the text, so a button laid out
        // narrower cuts its text.
        if (b->width() < b->sizeHint().width())
            clipped.append(QStringLiteral("%1 \"%2\": %3 < %4")
                               .arg(b->objectName(), b->text())
                               .arg(b->width())
                               .arg(b->sizeHint().width()));
    }
    return clipped;
}

} // namespace

class TestLanguageWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<vortest::TestHttpsServer> m_server;
    // Held so that cleanup can take it out of the application before deleting it.
    std::unique_ptr<QTranslator> m_translator;
    // The application font before any language's fallback; cleanup restores it so that one row's
    // fallback does not leak into the next row.
    QFont m_font;

    // The start-up's language steps with the stored choice, then a window after its first
    // synchronisation.
    std::unique_ptr<MainWindow> startWith(const QString &code)
    {
        // Stores the language choice that the start-up reads, then runs the same language steps as
        // the start-up.
        Environment::setLocale(code);
        m_translator = Language::installTranslation();
        // No translator means the choice could not be loaded; the null window makes the caller's
        // QVERIFY fail.
        if (!m_translator)
            return nullptr;
        Language::applyFontFallback(*qApp, Environment::languageIsoCode());
        auto w = std::make_unique<MainWindow>(AMCNone, QString());
        auto script = std::make_shared<Script>();
        // Operations are built by FakeFactory on one shared Script rather than by the window's own
        // factory.
        w->setOperationFactoryMaker([script]() { return std::make_unique<FakeFactory>(script); });
        w->show();
        QElapsedTimer clock;
        clock.start();
        // Waits up to 20 seconds until the catalog route has been hit at least once and the window
        // is no longer synchronising; the hit count keeps a window that has not yet begun
        // synchronising from being taken as done.
        while (clock.elapsed() < 20000 && (m_server->hits(kCatalogPath) < 1 || w->isSynchronising()))
            QTest::qWait(10);
        // Four tiles, one per kCatalog entry; any other count means the catalog was not applied,
        // and the test fails.
        if (w->tiles().size() != 4)
            return nullptr;
        return w;
    }

private slots:
    void initTestCase()
    {
        // Values of const Product * passed through queued connections need the type registered.
        qRegisterMetaType<const Product *>();
        // Registers the resource sets so that their ":/" paths, among them :/translations and the
        // style sheet, resolve.
        qInitResources_install_message();
        qInitResources_default_message();
        qInitResources_translations();
        qInitResources_style();
        Environment::initApp(QStringLiteral("Vorelle Imaging Labs"), QStringLiteral("Vorelle Manager"),
                             QStringLiteral("1.1.0.255"));
        Environment::setProductId("Vorelle Manager");
        vortest::TestCertificates::trustTestCa();
        m_server = std::make_unique<vortest::TestHttpsServer>();
        QVERIFY(m_server->isListening());
        // Sends the manager's requests to the test server's host and port.
        qputenv("CALDERWYN_APP_MANAGER_SERVER", m_server->hostPort().toUtf8());
        QFile sheet(QStringLiteral(":/Style/VorStylesheet.css"));
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        // The real style sheet applies, so button widths and fonts match the running program;
        // cjkFace relies on the 14-pixel size it sets.
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
        // Saved after the style sheet but before any language, as the baseline that cleanup
        // restores.
        m_font = QApplication::font();
    }

    void init()
    {
        // Each row starts with no stored settings and no cache, so a previous language or product
        // list cannot carry over.
        clearSettings();
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).removeRecursively();
        Environment::ensurePathsExist();
        m_server->clearRoutes();
        m_server->clearLog();
        // Answers the messages request with a catalog holding no messages.
        m_server->setRoute("/messages/1.1.0.255/",
                           vortest::Route::ok("{\"MessageCatalog\": {\"Version\": 1, \"Messages\": []}}"));
        m_server->setRoute(kCatalogPath, vortest::Route::ok(catalogJson(kCatalog, *m_server)));
        recordInstalled(QStringLiteral("Ostrane Workflow"), QStringLiteral("2.1.0.0"));
        recordInstalled(QStringLiteral("Vorelle Photo"), QStringLiteral("2.0.0.0"));
    }

    void cleanup()
    {
        // The application keeps only a pointer to an installed translator, so the translator is
        // removed before reset deletes it.
        if (m_translator)
            QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
        QApplication::setFont(m_font);
    }

    void translatedTexts_data()
    {
        // QTEST reads these columns by name; "uninstall" serves both for the tile's link and for
        // the question's Yes button.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QString>("install");
        QTest::addColumn<QString>("update");
        QTest::addColumn<QString>("upToDate");
        QTest::addColumn<QString>("learnMore");
        QTest::addColumn<QString>("uninstall");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("offline");
        QTest::addColumn<QString>("languageLabel");
        QTest::addColumn<QString>("settingsTitle");
        QTest::newRow("de") << "de"
                            << QStringList{"Ihre Anwendungen, Plug-ins, Workflows und Signature-Editionen:",
                                           "Werkzeuge, die Ihnen gefallen könnten:"}
                            << "Installieren"
                            << "Aktualisieren"
                            << "v2.1.0.0\naktuell"
                            << "Mehr erfahren …"
                            << "Deinstallieren"
                            << "Möchten Sie Ostrane Workflow von diesem Computer entfernen?"
                            << "Abbrechen"
                            << "Offline – zum erneuten Verbinden klicken"
                            << "Anzeigesprache der Produkte:"
                            << "Vorelle Manager – Einstellungen";
        // Only two languages are checked text by text; textsFit covers all ten.
        QTest::newRow("ja") << "ja"
                            << QStringList{"おすすめのツール：",
                                           "お使いのアプリケーション、プラグイン、ワークフロー、Signature "
                                           "エディション："}
                            << "インストール"
                            << "アップデート"
                            << "v2.1.0.0\n最新版"
                            << "詳細を見る…"
                            << "アンインストール"
                            << "Ostrane Workflow をこのコンピューターからアンインストールしますか？"
                            << "キャンセル"
                            << "オフラインです。クリックすると再接続します。"
                            << "製品の表示言語："
                            << "Vorelle Manager の設定";
    }
    void translatedTexts()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, headers);
        const std::unique_ptr<MainWindow> w = startWith(code);
        QVERIFY(w);

        QCOMPARE(::headers(w.get()), headers);
        QTEST(textOf<QPushButton>(w.get(), "offlineButton"), "offline");
        ProductWidget *current = tileOf(w.get(), QStringLiteral("Ostrane Workflow"));
        ProductWidget *older = tileOf(w.get(), QStringLiteral("Vorelle Photo"));
        ProductWidget *offered = tileOf(w.get(), QStringLiteral("Vorelle Photo 2"));
        QTEST(textOf<QLabel>(current, "versionLabel"), "upToDate");
        QTEST(textOf<QToolButton>(current, "uninstallLink"), "uninstall");
        QTEST(textOf<QPushButton>(older, "updateButton"), "update");
        QTEST(textOf<QPushButton>(offered, "installButton"), "install");
        QTEST(textOf<QToolButton>(offered, "statusLabel"), "learnMore");

        // The uninstall question: its text and both buttons in the language.
        QString question, yes, no;
        // Queued before the click: the click opens a modal box whose event loop runs this timer,
        // which reads the box and presses Cancel so that the click returns and the product stays
        // installed. If no modal box opens, the strings stay empty and the QTESTs below fail.
        QTimer::singleShot(0, current, [&]() {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            question = box->text();
            yes = box->button(QMessageBox::Yes)->text();
            no = box->button(QMessageBox::Cancel)->text();
            box->button(QMessageBox::Cancel)->click();
        });
        current->findChild<QToolButton *>(QStringLiteral("uninstallLink"))->click();
        QTEST(question, "question");
        QTEST(yes, "uninstall");
        QTEST(no, "cancel");

        // label_4 is the dialog's caption for the language choice.
        SettingsDialog dialog(w.get());
        QTEST(textOf<QLabel>(&dialog, "label_4"), "languageLabel");
        QTEST(dialog.windowTitle(), "settingsTitle");
    }

    void textsFit_data()
    {
        QTest::addColumn<QString>("code");
        for (const char *code : {"en", "de", "fr", "es", "zh", "ru", "ko", "ja", "nl", "pt"})
            QTest::newRow(code) << QString::fromLatin1(code);
    }
    // Long translations widen the buttons instead of being cut, in the tiles, the status bar and
    // the upgrade prompt; the tiles' wrapping labels have room for their lines.
    void textsFit()
    {
        QFETCH(QString, code);
        const std::unique_ptr<MainWindow> w = startWith(code);
        QVERIFY(w);
        // QTRY_COMPARE retries until the layout settles, since widths change after the window's
        // first events.
        QTRY_COMPARE(clippedTexts(w.get()), QStringList());
        QVERIFY(w->findChild<QPushButton *>(QStringLiteral("installButton")));

        // The catalog fails: the status bar offers to reconnect.
        m_server->setRoute(kCatalogPath, vortest::Route::withStatus(503));
        // The window checks the catalog again and meets the 503, so it should show its offline
        // button.
        w->onAccessibilityChanged();
        QTRY_VERIFY(w->findChild<QPushButton *>(QStringLiteral("offlineButton"))->isVisible());
        QTRY_COMPARE(clippedTexts(w.get()), QStringList());

        // The server refuses this version: one wide button across the list.
        w->doIsOutOfDate();
        QWidget *contents = w->findChild<QWidget *>(QStringLiteral("scrollAreaWidgetContents"));
        // The wide button is the only direct QPushButton child of the list's contents, so a
        // visible one shows that the prompt has been laid out.
        QTRY_VERIFY(contents->findChild<QPushButton *>(QString(), Qt::FindDirectChildrenOnly) &&
                    contents->findChild<QPushButton *>(QString(), Qt::FindDirectChildrenOnly)->isVisible());
        QTRY_COMPARE(clippedTexts(w.get()), QStringList());
    }

    void cjkFace_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("writingSystem");
        // The writing system is carried as an int and turned back into the enum below.
        QTest::newRow("zh") << "zh" << int(QFontDatabase::SimplifiedChinese);
        QTest::newRow("ja") << "ja" << int(QFontDatabase::Japanese);
        QTest::newRow("ko") << "ko" << int(QFontDatabase::Korean);
    }
    // The face tried first for characters the application font lacks has the language's glyphs,
    // and widgets that the style sheet sizes keep it.
    void cjkFace()
    {
        QFETCH(QString, code);
        QFETCH(int, writingSystem);
        // Families in the order they are tried; only the first must cover the language.
        const QStringList faces = Language::cjkFallbackFamilies(code);
        QVERIFY2(!faces.isEmpty(), "no CJK font installed (scripts/setup.sh installs fonts-noto-cjk)");
        QVERIFY2(QFontDatabase()
                     .writingSystems(faces.first())
                     .contains(QFontDatabase::WritingSystem(writingSystem)),
                 qPrintable(faces.first()));

        const std::unique_ptr<MainWindow> w = startWith(code);
        QVERIFY(w);
        QPushButton *install = w->findChild<QPushButton *>(QStringLiteral("installButton"));
        QVERIFY(install);
        // The 14 pixels come from the style sheet, so this is the style's font, and its family
        // list must still carry the fallback.
        QCOMPARE(install->font().pixelSize(), 14); // sized by the style sheet
        QVERIFY2(install->font().families().contains(faces.first()),
                 qPrintable(install->font().families().join(QLatin1Char(','))));
        // The offline button may be hidden here; its font is checked all the same.
        QVERIFY(w->findChild<QPushButton *>(QStringLiteral("offlineButton"))
                    ->font()
                    .families()
                    .contains(faces.first()));
    }
};

VOR_TEST_MAIN(TestLanguageWindow)
#include "tst_window.moc"
