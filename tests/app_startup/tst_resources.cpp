// Compiled-in resources of the manager: every designed path, picture sizes, banner pages,
// fonts, the applied style sheet and the translation catalogs.

#include "resources/resources.h"

#include "vortest.h"

#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QResource>
#include <QSvgRenderer>

class TestResources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Registers the resource sets through their generated init functions; each returns 1, and the
    // tests below read from these sets.
    void initTestCase()
    {
        QCOMPARE(qInitResources_default_message(), 1);
        QCOMPARE(qInitResources_install_message(), 1);
        QCOMPARE(qInitResources_translations(), 1);
        QCOMPARE(qInitResources_style(), 1);
        // Registering again changes nothing.
        QCOMPARE(qInitResources_style(), 1);
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("vorelle banner")
            << ":/vorelle_message/background.png" << QSize(600, 220) << QByteArray("png");
        QTest::newRow("default banner")
            << ":/default_message/background.jpg" << QSize(600, 220) << QByteArray("jpeg");
        QTest::newRow("install banner")
            << ":/install_message/background.jpg" << QSize(600, 220) << QByteArray("jpeg");
        QTest::newRow("title") << ":/Style/Images/AppsMgrTitle.png" << QSize(244, 46) << QByteArray("png");
        QTest::newRow("refresh") << ":/Style/Images/refresh.png" << QSize(25, 25) << QByteArray("png");
        QTest::newRow("vorelle gear")
            << ":/Style/Images/vorelle_gear.png" << QSize(22, 22) << QByteArray("png");
        QTest::newRow("gear") << ":/Style/Images/gear.png" << QSize(23, 23) << QByteArray("png");
        QTest::newRow("check") << ":/Style/Images/big_green_check.png" << QSize(50, 50) << QByteArray("png");
        QTest::newRow("hamburger") << ":/Style/Images/hamburger.png" << QSize() << QByteArray("png");
        QTest::newRow("dots on") << ":/Style/Images/dots_on.png" << QSize() << QByteArray("png");
        QTest::newRow("dots off") << ":/Style/Images/dots_off.png" << QSize() << QByteArray("png");
        QTest::newRow("vor dots off") << ":/Style/Images/vor_dots_off.png" << QSize() << QByteArray("png");
        QTest::newRow("old title") << ":/Style/Images/VorMgrTitle.png" << QSize() << QByteArray("png");
    }
    // The reader's format must match the expected decoder name, so a .jpg banner must really
    // decode as jpeg. Rows with an invalid QSize only check that the picture decodes.
    void pictures()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QFETCH(QByteArray, format);
        QImageReader reader(path);
        QCOMPARE(reader.format(), format);
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(path));
        if (size.isValid())
            QCOMPARE(image.size(), size);
    }

    void svgDots_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("colour");
        QTest::newRow("orange") << ":/Style/Images/dot-orange.svg"
                                << "#e6932e";
        QTest::newRow("grey") << ":/Style/Images/dot-grey.svg"
                              << "#A0A0A0";
        QTest::newRow("blue") << ":/Style/Images/dot-blue.svg"
                              << "";
        QTest::newRow("offline") << ":/Style/Images/offline.svg"
                                 << "";
    }
    // Only dots given a colour are checked for their 25 by 25 default size and for that colour
    // text in the file; the others only have to parse as SVG.
    void svgDots()
    {
        QFETCH(QString, path);
        QFETCH(QString, colour);
        QSvgRenderer renderer(path);
        QVERIFY(renderer.isValid());
        if (!colour.isEmpty()) {
            QCOMPARE(renderer.defaultSize(), QSize(25, 25));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll().contains(colour.toLatin1()));
        }
    }

    void bannerPages_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("picture");
        QTest::newRow("vorelle") << ":/vorelle_message/index.html"
                                 << "background.png";
        QTest::newRow("default") << ":/default_message/index.html"
                                 << "background.jpg";
        QTest::newRow("install") << ":/install_message/index.html"
                                 << "background.jpg";
    }
    // Each banner page must name its own picture in a src attribute and fix the 600 by 220 size
    // that the banner pictures have in the pictures rows.
    void bannerPages()
    {
        QFETCH(QString, path);
        QFETCH(QString, picture);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(file.readAll());
        QVERIFY(page.contains(QStringLiteral("XHTML 1.0 Transitional")));
        QVERIFY(page.contains(QStringLiteral("src=\"%1\"").arg(picture)));
        QVERIFY(page.contains(QStringLiteral("width: 600px; height: 220px")));
        // The rich-text renderer reads "auto" margins as about 37 pixels.
        QVERIFY(!page.contains(QStringLiteral("auto")));
    }

    // Both sheets must style the same header frame, install button and scroll bar page; only
    // VorStylesheet.css is then checked as the applied sheet.
    void styleSheets()
    {
        for (const char *path : {":/Style/VorStylesheet.css", ":/Style/stylesheet.css"}) {
            QFile file(QString::fromLatin1(path));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString sheet = QString::fromUtf8(file.readAll());
            QVERIFY(sheet.contains(QStringLiteral("QFrame#headerFrame")));
            QVERIFY(sheet.contains(QStringLiteral("QPushButton#installButton")));
            QVERIFY(sheet.contains(QStringLiteral("QScrollBar::add-page:vertical")));
        }
        QFile applied(QStringLiteral(":/Style/VorStylesheet.css"));
        QVERIFY(applied.open(QIODevice::ReadOnly));
        const QString sheet = QString::fromUtf8(applied.readAll());
        QVERIFY(sheet.contains(QStringLiteral("url(:/Style/Images/vorelle_gear.png)")));
        QVERIFY(sheet.contains(QStringLiteral("color: #e6932e")));
        // The sheet is stored compressed.
        QVERIFY(QResource(QStringLiteral(":/Style/VorStylesheet.css")).compressionAlgorithm() !=
                QResource::NoCompression);
        // Every picture the sheet names exists.
        const QRegularExpression url(QStringLiteral("url\\((:[^)]+)\\)"));
        auto it = url.globalMatch(sheet);
        while (it.hasNext())
            QVERIFY(QFile::exists(it.next().captured(1)));
    }

    // addApplicationFont returns -1 when the font cannot be loaded, and a loaded font must report
    // at least one family name.
    void fonts()
    {
        for (const char *path : {":/Style/Fonts/Gilroy-Light.ttf", ":/Style/Fonts/Inconsolata-Light.ttf"}) {
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
            QVERIFY2(id != -1, path);
            QVERIFY(!QFontDatabase::applicationFontFamilies(id).isEmpty());
        }
    }

    // One compiled catalog per listed language code, named language_<code>.qm.
    void translations()
    {
        for (const char *code : {"de", "en", "es", "fr", "ja", "ko", "nl", "pt", "ru", "zh"})
            QVERIFY2(QFile::exists(QStringLiteral(":/translations/language_%1.qm").arg(QLatin1String(code))),
                     code);
    }

    // Unregistering removes the install banner files from the resource tree; registering again
    // restores them for any later test that reads them.
    void cleanupUnregisters()
    {
        QVERIFY(QFile::exists(QStringLiteral(":/install_message/index.html")));
        QCOMPARE(qCleanupResources_install_message(), 1);
        QVERIFY(!QFile::exists(QStringLiteral(":/install_message/index.html")));
        QCOMPARE(qInitResources_install_message(), 1);
        QVERIFY(QFile::exists(QStringLiteral(":/install_message/index.html")));
    }
};

VOR_TEST_MAIN(TestResources)
#include "tst_resources.moc"
