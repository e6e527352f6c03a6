/*
 * Exercises MessageView, which shows banner pages from resource roots, rotates them on a timer and
 * routes clicked links, and MessageViewPager, the row of dots that marks and selects a banner.
 * initTestCase builds five bundles with makeBundle and registers them under :/test_banner_0/ to
 * :/test_banner_4/, each page naming its number and carrying auto margins. It also points the
 * listed URL schemes at UrlCatcher, so links handed to the desktop are recorded rather than
 * opened. init empties that record before every test, and the two widgets are tied together only
 * in pagerFollowsView, through their signals.
 */
#include "bundles.h"
#include "messages/messageview.h"
#include "messages/messageviewpager.h"
#include "resources/resources.h"
#include "vortest.h"

#include <QDesktopServices>
#include <QResource>
#include <QSignalSpy>
#include <QTextDocument>

namespace {

// Receives what the view hands to the desktop.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // A slot because setUrlHandler invokes it by the name open, with the URL as its one argument.
    void open(const QUrl &url) { opened.append(url); }
};

// Includes schemes the view must refuse, so a refused link that still reached the desktop would
// show up in the catcher.
const QStringList kSchemes = {"http", "https", "mailto", "file", "ftp", "javascript", "data", "smb"};

} // namespace

class TestBanners : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    UrlCatcher m_catcher;

    // Resource roots for the first n registered banners, e.g. n = 2 gives :/test_banner_0/ and
    // :/test_banner_1/.
    QStringList roots(int n) const
    {
        QStringList list;
        for (int i = 0; i < n; ++i)
            list << QStringLiteral(":/test_banner_%1/").arg(i);
        return list;
    }

private slots:
    void initTestCase()
    {
        qInitResources_style();
        // Five registered banners, each saying its own number.
        for (int i = 0; i < 5; ++i) {
            // The style block and the inline style both use auto margins, for
            // loadResourceRewritesPages to check on a real page.
            const QByteArray rcc = makeBundle(
                {{QStringLiteral("index.html"),
                  QStringLiteral(
                      "<html><head><style>.c { margin: 0 auto; }</style></head><body><p>banner %1</p>"
                      "<p style=\"MARGIN-LEFT:AUTO; width: auto\">x</p></body></html>")
                      .arg(i)
                      .toUtf8()}});
            QVERIFY(!rcc.isEmpty());
            const QString path = m_dir.filePath(QStringLiteral("b%1.rcc").arg(i));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(rcc);
            f.close();
            QVERIFY(QResource::registerResource(path, QStringLiteral(":/test_banner_%1/").arg(i)));
        }
        for (const QString &scheme : kSchemes)
            QDesktopServices::setUrlHandler(scheme, &m_catcher, "open");
    }

    void cleanupTestCase()
    {
        for (const QString &scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    void init() { m_catcher.opened.clear(); }

    void startsWithBuiltInBanner()
    {
        MessageView view;
        QCOMPARE(view.source(), QUrl(QStringLiteral("qrc:/default_message/index.html")));
        QVERIFY(!view.isRotating());
    }

    void singleBannerDoesNotRotate()
    {
        MessageView view;
        QSignalSpy changed(&view, &MessageView::currentMessageChanged);
        view.setMessages(roots(1));
        QCOMPARE(view.source(), QUrl(QStringLiteral("qrc:/test_banner_0/index.html")));
        QVERIFY(view.toPlainText().contains(QStringLiteral("banner 0")));
        QCOMPARE(changed.count(), 1);
        QVERIFY(!view.isRotating());
    }

    // A root is a resource path taken whole: characters that mean something in an address
    // ("#", "?", "%") stay part of the page's path.
    void rootsWithAddressCharacters()
    {
        const QStringList odd = {QStringLiteral(":/odd#banner/"), QStringLiteral(":/odd?banner/"),
                                 QStringLiteral(":/odd%41banner/")};
        for (int i = 0; i < odd.size(); ++i) {
            const QString path = m_dir.filePath(QStringLiteral("odd%1.rcc").arg(i));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bannerBundle(QStringLiteral("odd %1").arg(i)));
            f.close();
            QVERIFY(QResource::registerResource(path, odd.at(i)));
        }
        MessageView view;
        view.setMessages(odd);
        for (int i = 0; i < odd.size(); ++i) {
            view.setCurrentMessage(i);
            // mid(1) drops the leading colon, so :/odd#banner/ must give the path
            // /odd#banner/index.html, with the # kept in the path rather than read as a fragment.
            QCOMPARE(view.source().path(), odd.at(i).mid(1) + QStringLiteral("index.html"));
            QVERIFY2(view.toPlainText().contains(QStringLiteral("odd %1").arg(i)), qPrintable(odd.at(i)));
        }
    }

    void rotation()
    {
        MessageView view;
        view.setMessages(roots(3));
        QVERIFY(view.isRotating());
        auto *timer = view.findChild<QTimer *>(QStringLiteral("rotationTimer"));
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 10000);
        // Waiting 30 ms lets remainingTime fall below the 10000 ms interval, so a restarted timer
        // would show up as a larger remaining time after the next setMessages.
        QTest::qWait(30);
        const int remaining = timer->remainingTime();
        // A second list does not start another cycle nor restart this one.
        view.setMessages(roots(2));
        QVERIFY(timer->remainingTime() <= remaining);
        QCOMPARE(view.findChildren<QTimer *>(QStringLiteral("rotationTimer")).size(), 1);

        view.setMessages(roots(3));
        view.rotate();
        // After the list is set again, one rotate step moves from banner 0 to banner 1.
        QCOMPARE(view.currentMessage(), 1);
        QVERIFY(view.toPlainText().contains(QStringLiteral("banner 1")));

        // Pointer over the banner: the tick keeps the banner and schedules the next one.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(&view, &enter);
        // Hover switches auto-rotation off; a tick then keeps banner 1 but leaves the timer
        // running for the next one.
        QVERIFY(!view.autoRotate());
        view.rotate();
        QCOMPARE(view.currentMessage(), 1);
        QVERIFY(timer->isActive());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&view, &leave);
        QVERIFY(view.autoRotate());
        view.rotate();
        view.rotate();
        // From banner 1, two steps go to 2 and then wrap to 0.
        QCOMPARE(view.currentMessage(), 0);

        // Shrunk to one banner, the cycle goes on showing it.
        view.setMessages(roots(1));
        view.rotate();
        QCOMPARE(view.currentMessage(), 0);
        // Unlike a fresh view given one root, a running cycle stays active after shrinking to one
        // banner.
        QVERIFY(timer->isActive());
    }

    // Rotating for the life of the window keeps no trail of earlier pages.
    void rotationKeepsNoHistory()
    {
        MessageView view;
        view.setMessages(roots(3));
        // Fifty page loads through rotation, then one through a link, must leave both history
        // counts at zero.
        for (int i = 0; i < 50; ++i)
            view.rotate();
        emit view.anchorClicked(QUrl(QStringLiteral("qrc:/test_banner_4/index.html")));
        QCOMPARE(view.backwardHistoryCount(), 0);
        QCOMPARE(view.forwardHistoryCount(), 0);
        QVERIFY(view.toPlainText().contains(QStringLiteral("banner 4")));
    }

    void selection_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<int>("shown");
        QTest::newRow("in range") << 1 << 1;
        // Requests are clamped into 0..2 for three banners: 7 shows the last one, 2, and -2 shows
        // the first, 0.
        QTest::newRow("past the end") << 7 << 2;
        QTest::newRow("negative") << -2 << 0;
    }

    void selection()
    {
        QFETCH(int, request);
        QFETCH(int, shown);
        MessageView view;
        view.setMessages(roots(3));
        // The spy starts after setMessages, so only the one signal from setCurrentMessage is
        // counted, carrying the clamped index.
        QSignalSpy changed(&view, &MessageView::currentMessageChanged);
        view.setCurrentMessage(request);
        QCOMPARE(view.currentMessage(), shown);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toInt(), shown);
        QVERIFY(view.toPlainText().contains(QStringLiteral("banner %1").arg(shown)));
    }

    void nextAndPrevious()
    {
        MessageView view;
        view.setMessages(roots(3));
        view.previousMessage();
        // Previous from banner 0 wraps to the last, 2; next from 2 wraps back to 0.
        QCOMPARE(view.currentMessage(), 2);
        view.nextMessage();
        QCOMPARE(view.currentMessage(), 0);
        view.setMessages(QStringList());
        QSignalSpy changed(&view, &MessageView::currentMessageChanged);
        view.setCurrentMessage(1);
        view.nextMessage();
        QCOMPARE(changed.count(), 0);
    }

    void pagerMarkers_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("xs");
        QTest::newRow("none") << 0 << QList<int>();
        QTest::newRow("one banner, no dots") << 1 << QList<int>();
        // Dots sit 20 px apart in the 600 px wide pager, 10 by 10 px at its top; with three the
        // lefts are 265, 285 and 305.
        QTest::newRow("two") << 2 << QList<int>{280, 300};
        QTest::newRow("three") << 3 << QList<int>{265, 285, 305};
    }

    void pagerMarkers()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, xs);
        MessageViewPager pager;
        QCOMPARE(pager.currentMessage(), -1);
        pager.resize(600, 14);
        pager.setMessageCount(count);
        QList<int> got;
        for (const QRect &r : pager.markers()) {
            QCOMPARE(r.size(), QSize(10, 10));
            QCOMPARE(r.top(), 0);
            got << r.left();
        }
        QCOMPARE(got, xs);
    }

    // The current dot and the hovered one are orange, the others grey.
    void pagerPaintsDots()
    {
        MessageViewPager pager;
        pager.resize(600, 14);
        pager.setMessageCount(3);
        pager.setCurrentMessage(1);
        // Grabs a fresh image on every call, so each check sees the latest paint, and samples the
        // dot's centre pixel.
        auto colourAt = [&pager](int marker) {
            const QImage image = pager.grab().toImage();
            return QColor(image.pixel(pager.markers().at(marker).center()));
        };
        const QColor orange(0xe6, 0x93, 0x2e);
        const QColor grey(0xa0, 0xa0, 0xa0);
        QCOMPARE(colourAt(0), grey);
        QCOMPARE(colourAt(1), orange);
        QCOMPARE(colourAt(2), grey);
        QTest::mouseMove(&pager, pager.markers().at(2).center());
        // The move is also sent straight to the pager, so its hover handling runs whether or not
        // the cursor move reaches the widget.
        QMouseEvent move(QEvent::MouseMove, pager.markers().at(2).center(), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&pager, &move);
        QCOMPARE(colourAt(2), orange);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&pager, &leave);
        QCOMPARE(colourAt(2), grey);
    }

    void pagerClicks_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("selected");
        // With the dots at x 265-274, 285-294 and 305-314 and y 0-9: x 270 is inside the first,
        // (294, 9) is the last pixel of the second, (305, 0) the first of the third, x 277 falls
        // in the gap and y 12 lies below.
        QTest::newRow("first dot") << QPoint(270, 5) << 0;
        QTest::newRow("right edge of the second dot") << QPoint(294, 9) << 1;
        QTest::newRow("third dot") << QPoint(305, 0) << 2;
        QTest::newRow("between dots") << QPoint(277, 5) << -1;
        QTest::newRow("below the dots") << QPoint(270, 12) << -1;
    }

    void pagerClicks()
    {
        QFETCH(QPoint, point);
        QFETCH(int, selected);
        MessageViewPager pager;
        pager.resize(600, 14);
        pager.setMessageCount(3);
        QSignalSpy spy(&pager, &MessageViewPager::messageSelected);
        QTest::mouseClick(&pager, Qt::LeftButton, Qt::NoModifier, point);
        QCOMPARE(spy.count(), selected < 0 ? 0 : 1);
        if (selected >= 0)
            QCOMPARE(spy.first().first().toInt(), selected);
    }

    void pagerFollowsView()
    {
        MessageView view;
        MessageViewPager pager;
        // Two-way link: a change in the view moves the pager's mark, and a click on a dot selects
        // that banner in the view.
        connect(&view, &MessageView::currentMessageChanged, &pager, &MessageViewPager::setCurrentMessage);
        connect(&pager, &MessageViewPager::messageSelected, &view, &MessageView::setCurrentMessage);
        pager.resize(600, 14);
        pager.setMessageCount(3);
        view.setMessages(roots(3));
        QCOMPARE(pager.currentMessage(), 0);
        // x 309 lies in the third dot, 305-314, so the click selects banner 2 in both widgets.
        QTest::mouseClick(&pager, Qt::LeftButton, Qt::NoModifier, QPoint(309, 9));
        QCOMPARE(view.currentMessage(), 2);
        QCOMPARE(pager.currentMessage(), 2);
        pager.setCurrentMessage(9);
        // An index past the three dots is ignored by the pager, while the view clamps such a
        // request.
        QCOMPARE(pager.currentMessage(), 2);
        pager.setMessageCount(0);
        pager.setCurrentMessage(1);
        QCOMPARE(pager.currentMessage(), 0);
    }

    void rewrite_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        // rewriteMargins turns auto into 0 only as a whole-word value of a margin property, in any
        // case; width and padding, text without a margin declaration and text past a closing tag
        // stay as they are.
        QTest::newRow("margin 0 auto") << "div { margin: 0 auto; }"
                                       << "div { margin: 0 0; }";
        QTest::newRow("width auto kept") << "div { width: auto; }"
                                         << "div { width: auto; }";
        QTest::newRow("capitals") << "<p style=\"MARGIN-LEFT:AUTO\">"
                                  << "<p style=\"MARGIN-LEFT:0\">";
        // Both values of a shorthand are rewritten, and a declaration ends at the brace as well as
        // at a semicolon.
        QTest::newRow("up to the brace") << "a{margin-right:auto}b{margin:auto auto}"
                                         << "a{margin-right:0}b{margin:0 0}";
        QTest::newRow("only the margin declaration") << "p { margin-top: auto; padding: auto; }"
                                                     << "p { margin-top: 0; padding: auto; }";
        QTest::newRow("whole words only") << "p { margin: autoX 1px; }"
                                          << "p { margin: autoX 1px; }";
        QTest::newRow("text outside styles") << "<p>margin auto</p>"
                                             << "<p>margin auto</p>";
        // A block left open is not followed past </style>, so the auto after the tag is untouched.
        QTest::newRow("stops at a tag") << "<style>p{margin:1px</style>auto"
                                        << "<style>p{margin:1px</style>auto";
    }

    void rewrite()
    {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        QCOMPARE(MessageView::rewriteMargins(html), expected);
    }

    void loadResourceRewritesPages()
    {
        MessageView view;
        // loadResource applies the same rewriting to the pages it loads, here banner 4 as built in
        // initTestCase.
        const QString page = view.loadResource(QTextDocument::HtmlResource,
                                               QUrl(QStringLiteral("qrc:/test_banner_4/index.html")))
                                 .toString();
        QVERIFY(page.contains(QStringLiteral("margin: 0 0;")));
        QVERIFY(page.contains(QStringLiteral("MARGIN-LEFT:0; width: auto")));
        QVERIFY(page.contains(QStringLiteral("banner 4")));
    }

    void links_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("openedOutside");
        QTest::addColumn<bool>("shownInside");
        // http, https and mailto links go to the desktop while the view keeps its page; qrc pages
        // load inside the view; every other scheme and a relative link is neither opened nor
        // shown.
        QTest::newRow("https") << QUrl("https://example.invalid/news") << true << false;
        QTest::newRow("http") << QUrl("http://example.invalid/news") << true << false;
        QTest::newRow("mailto") << QUrl("mailto:support@example.invalid") << true << false;
        QTest::newRow("qrc page") << QUrl("qrc:/test_banner_3/index.html") << false << true;
        QTest::newRow("local file") << QUrl("file:///etc/passwd") << false << false;
        QTest::newRow("ftp") << QUrl("ftp://example.invalid/x") << false << false;
        QTest::newRow("javascript") << QUrl("javascript:alert(1)") << false << false;
        QTest::newRow("network share") << QUrl("smb://host/share") << false << false;
        QTest::newRow("relative") << QUrl("page.html") << false << false;
    }

    void links()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, openedOutside);
        QFETCH(bool, shownInside);
        MessageView view;
        view.setMessages(roots(2));
        const QUrl before = view.source();
        emit view.anchorClicked(url);
        QCOMPARE(m_catcher.opened, openedOutside ? QList<QUrl>{url} : QList<QUrl>());
        // The source is compared with the page before the click, so a refused link must leave the
        // current banner showing.
        QCOMPARE(view.source(), shownInside ? url : before);
        if (shownInside)
            QVERIFY(view.toPlainText().contains(QStringLiteral("banner 3")));
    }
};

VOR_TEST_MAIN(TestBanners)
#include "tst_banners.moc"
