// Update layer: the C functions' state before, during and after the updater's life, SelfUpdate
// over it, and the feed reading, with a scripted feed fetch in place of the network.

#include "platform/feedupdater.h"
#include "platform/selfupdate.h"
#include "platform/updater.h"

#include "testhttpsserver.h"
#include "vortest.h"

#include <QMessageBox>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

namespace {

// One feed request caught by the fetcher hook that init installs; the test answers it by calling
// done itself with a body and an error text, so no network is used.
struct PendingFetch
{
    QUrl feed;
    FeedUpdater::FeedCallback done;
};

// Queue of caught requests, filled by the hook from init and emptied in cleanup; tests count its
// entries to see how many fetches began, and take the first one to answer it.
QList<PendingFetch> g_fetches;

// Wraps item markup in an RSS 2.0 channel that has a title and a channel link; that channel link
// is what the expectations use when an item has no usable link of its own.
QByteArray feedWith(const QByteArray &items)
{
    return "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" "
           "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>"
           "<title>Manager</title><link>https://www.example.test/manager</link>" +
           items + "</channel></rss>";
}

// Builds one item whose version sits in the enclosure's sparkle:version attribute; the link
// element is written only for a non-empty link, so the default exercises the fallback to the
// channel link.
QByteArray item(const QByteArray &version, const QByteArray &link = QByteArray())
{
    QByteArray out = "<item><title>v</title>";
    if (!link.isEmpty())
        out += "<link>" + link + "</link>";
    out += "<enclosure url=\"https://dl.example.test/m.tar.gz\" sparkle:version=\"" + version +
           "\" length=\"1\" type=\"application/octet-stream\"/></item>";
    return out;
}

// In the tests that use the hook nothing connects to this address; it only appears in comparisons
// of the URL that was asked for.
const char *const kFeed = "https://127.0.0.1:20080/linux/appcast.xml";

// A loopback HTTPS server whose feed never ends: after the headers it sends one byte every 50 ms,
// so the transfer never stalls long enough for an inactivity limit.
class DripServer : public QTcpServer
{
public:
    DripServer() { listen(QHostAddress::LocalHost); }

protected:
    // Each connection becomes a server-side TLS socket with the Good test identity; the read
    // handler is connected before encryption starts, so the client's first request is not missed.
    void incomingConnection(qintptr handle) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(handle))
            return;
        const vortest::ServerIdentity id =
            vortest::TestCertificates::instance().identity(vortest::CertKind::Good);
        socket->setLocalCertificate(id.certificate);
        socket->setPrivateKey(id.key);
        connect(socket, &QSslSocket::readyRead, socket, [socket] {
            socket->readAll();
            // A timer child means the headers were already sent, so later reads from the same
            // client are drained without a second response.
            if (socket->findChild<QTimer *>())
                return;
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Length: 100000\r\n\r\n");
            auto *drip = new QTimer(socket);
            connect(drip, &QTimer::timeout, socket, [socket] { socket->write(" "); });
            drip->start(50);
        });
        socket->startServerEncryption();
    }
};

} // namespace

class TestSelfUpdate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QCoreApplication::setApplicationVersion(QStringLiteral("1.1.0.255")); }

    void init()
    {
        // Every fetch is queued instead of performed; the done callback is moved into the queue,
        // so the test decides when a check ends and with what body or error.
        FeedUpdater::setFetcherForTesting([](const QUrl &feed, FeedUpdater::FeedCallback done) {
            g_fetches.append({feed, std::move(done)});
        });
    }

    // Removes the updater so the next test starts with none, turns automatic checks back on
    // because several tests switch them off before starting, and drops unanswered fetches.
    void cleanup()
    {
        mac_sparkle_cleanup();
        mac_sparkle_set_automatic_check_for_updates(1);
        g_fetches.clear();
    }

    // An empty hook restores the real fetch after the last test.
    void cleanupTestCase() { FeedUpdater::setFetcherForTesting({}); }

    void noUpdaterAnswersFalse()
    {
        // Before any start: queries are false and actions do nothing.
        QVERIFY(!mac_sparkle_updater());
        QVERIFY(!mac_sparkle_update_in_progress());
        QVERIFY(!mac_sparkle_get_automatic_check_for_updates());
        // With no updater both calls must return without starting a fetch, even with a null
        // address.
        mac_sparkle_check_update_with_ui();
        mac_sparkle_set_appcast_url(nullptr);
        QVERIFY(g_fetches.isEmpty());
    }

    void pendingSettingsApplyAtStart()
    {
        // Both settings are made before any updater exists; the checks after mac_sparkle_start
        // show they are kept and applied to the updater it creates.
        mac_sparkle_set_automatic_check_for_updates(0);
        mac_sparkle_set_appcast_url(kFeed);
        QVERIFY(!mac_sparkle_updater());
        mac_sparkle_start();
        FeedUpdater *updater = mac_sparkle_updater();
        QVERIFY(updater);
        QCOMPARE(updater->feedURL(), QUrl(kFeed));
        QVERIFY(!updater->sendsSystemProfile());
        QVERIFY(!mac_sparkle_get_automatic_check_for_updates());
        // A second start keeps the same updater.
        mac_sparkle_start();
        QCOMPARE(mac_sparkle_updater(), updater);
        // With an updater the address goes straight to it.
        mac_sparkle_set_appcast_url("https://127.0.0.2:20080/linux/appcast.xml");
        QCOMPARE(updater->feedURL().host(), QStringLiteral("127.0.0.2"));
        mac_sparkle_cleanup();
        QVERIFY(!mac_sparkle_updater());
        QVERIFY(!mac_sparkle_get_automatic_check_for_updates());
        QVERIFY(!mac_sparkle_update_in_progress());
    }

    void selfUpdateTurnsAutomaticChecksOn()
    {
        mac_sparkle_set_automatic_check_for_updates(0);
        // The constructor switches automatic checks on even though they were set to 0 just before.
        SelfUpdate self{QUrl(kFeed)};
        QVERIFY(mac_sparkle_get_automatic_check_for_updates());
        // The first automatic check starts with the event loop; while it runs an update counts
        // as in progress.
        QTRY_COMPARE_WITH_TIMEOUT(g_fetches.size(), 1, vortest::kWaitMs);
        QCOMPARE(g_fetches.at(0).feed, QUrl(kFeed));
        QVERIFY(self.updateDialogActive());
        QVERIFY(!self.checkSettled());
        // A check asked for meanwhile is not started twice.
        self.check();
        QCOMPARE(g_fetches.size(), 1);
        // Answering with the application's own version ends the automatic check quietly: no dialog
        // is left and the check counts as settled.
        g_fetches.takeFirst().done(feedWith(item("1.1.0.255")), QString());
        QVERIFY(!self.updateDialogActive());
        QVERIFY(self.checkSettled());
        QVERIFY(!mac_sparkle_updater()->dialog());
    }

    // body and error are what the queued fetch is answered with; background picks
    // checkInBackground over the check with UI; dialog says whether a box must remain; textPart is
    // a substring its text must contain.
    void checkOutcome_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("background");
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<QString>("textPart");
        // The newer item's own link is shown; the background row has no item link and expects the
        // channel link instead, and a same-version or failed background check shows nothing.
        QTest::newRow("newer, with ui") << feedWith(item("1.2.0.0", "https://www.example.test/new"))
                                        << QString() << false << true << "https://www.example.test/new";
        QTest::newRow("newer, background")
            << feedWith(item("1.1.0.256")) << QString() << true << true << "https://www.example.test/manager";
        QTest::newRow("same, with ui")
            << feedWith(item("1.1.0.255")) << QString() << false << true << "up to date";
        QTest::newRow("same, background") << feedWith(item("1.1.0.255")) << QString() << true << false << "";
        QTest::newRow("fetch error, with ui")
            << QByteArray() << "Connection refused" << false << true << "Connection refused";
        QTest::newRow("fetch error, background")
            << QByteArray() << "Connection refused" << true << false << "";
        QTest::newRow("broken feed, with ui")
            << QByteArray("<rss><channel>") << QString() << false << true << "failed";
    }
    // Each row starts a fresh updater with automatic checks off, so the only fetch in the queue is
    // the one the row asked for.
    void checkOutcome()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(bool, background);
        QFETCH(bool, dialog);
        QFETCH(QString, textPart);

        mac_sparkle_set_automatic_check_for_updates(0);
        mac_sparkle_set_appcast_url(kFeed);
        mac_sparkle_start();
        FeedUpdater *updater = mac_sparkle_updater();
        QVERIFY(updater);
        if (background)
            updater->checkInBackground();
        else
            mac_sparkle_check_update_with_ui();
        QCOMPARE(g_fetches.size(), 1);
        QVERIFY(mac_sparkle_update_in_progress());
        // done runs synchronously, so the outcome is checked straight after it without waiting.
        g_fetches.takeFirst().done(body, error);

        QCOMPARE(updater->dialog() != nullptr, dialog);
        // The user's dialog keeps the update in progress until it is closed.
        QCOMPARE(mac_sparkle_update_in_progress(), dialog);
        if (dialog) {
            QVERIFY2(updater->dialog()->text().contains(textPart), qPrintable(updater->dialog()->text()));
            updater->dialog()->close();
            // Closing the box ends the update only after event processing, hence the polled check.
            QTRY_VERIFY_WITH_TIMEOUT(!mac_sparkle_update_in_progress(), vortest::kWaitMs);
        }
    }

    // The real fetch: verified TLS against a loopback server, with the feed's size limit.
    void networkFeed_data()
    {
        // cert holds a CertKind as an int; huge appends MaxFeedSize spaces to a valid feed, so the
        // body is larger than that limit by the feed's own length.
        QTest::addColumn<int>("cert");
        QTest::addColumn<bool>("huge");
        QTest::addColumn<bool>("found");
        QTest::newRow("newer version") << int(vortest::CertKind::Good) << false << true;
        QTest::newRow("untrusted certificate") << int(vortest::CertKind::Untrusted) << false << false;
        QTest::newRow("wrong host name") << int(vortest::CertKind::WrongName) << false << false;
        QTest::newRow("expired certificate") << int(vortest::CertKind::Expired) << false << false;
        QTest::newRow("feed too large") << int(vortest::CertKind::Good) << true << false;
    }
    void networkFeed()
    {
        QFETCH(int, cert);
        QFETCH(bool, huge);
        QFETCH(bool, found);
        // Trusting the test authority leaves a Good certificate as the only kind that verifies;
        // the other rows fail on issuer, host name or expiry.
        vortest::TestCertificates::trustTestCa();
        vortest::TestHttpsServer server{vortest::CertKind(cert)};
        QVERIFY(server.isListening());
        QByteArray feed = feedWith(item("1.2.0.0", "https://www.example.test/new"));
        if (huge)
            feed += QByteArray(int(FeedUpdater::MaxFeedSize), ' ');
        server.setRoute("/linux/appcast.xml", vortest::Route::ok(feed));

        // Clearing the hook makes this FeedUpdater use the real network fetch.
        FeedUpdater::setFetcherForTesting({});
        FeedUpdater updater;
        updater.setFeedURL(server.url(QStringLiteral("/linux/appcast.xml")));
        QSignalSpy finished(&updater, &FeedUpdater::checkFinished);
        updater.checkForUpdates();
        QVERIFY(updater.updateInProgress());
        // checkFinished may already have fired inside checkForUpdates, so a count of one is
        // accepted before waiting.
        QVERIFY(finished.count() == 1 || finished.wait(vortest::kWaitMs));
        QVERIFY(updater.dialog());
        QCOMPARE(updater.dialog()->text().contains(QStringLiteral("1.2.0.0")), found);
        QCOMPARE(updater.dialog()->icon() == QMessageBox::Warning, !found);
    }

    void feedThatNeverEndsEndsTheCheck()
    {
        vortest::TestCertificates::trustTestCa();
        DripServer server;
        QVERIFY(server.isListening());
        FeedUpdater::setFetcherForTesting({});
        FeedUpdater updater;
        updater.setFeedURL(
            QUrl(QStringLiteral("https://127.0.0.1:%1/linux/appcast.xml").arg(server.serverPort())));
        // The drip keeps the connection busy every 50 ms, so only this overall 1500 ms limit can
        // end the fetch; the box then says it did not finish "in time".
        updater.setFetchLimitForTesting(1500);
        QSignalSpy finished(&updater, &FeedUpdater::checkFinished);
        updater.checkForUpdates();
        QVERIFY(finished.wait(vortest::kWaitMs));
        QVERIFY(updater.dialog());
        QCOMPARE(updater.dialog()->icon(), QMessageBox::Warning);
        QVERIFY2(updater.dialog()->text().contains(QStringLiteral("in time")),
                 qPrintable(updater.dialog()->text()));
        updater.dialog()->close();
        QTRY_VERIFY_WITH_TIMEOUT(!updater.updateInProgress(), vortest::kWaitMs);
    }

    void newestOffer_data()
    {
        QTest::addColumn<QByteArray>("feed");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("link");
        QTest::newRow("newest of several")
            << feedWith(item("1.0.0.0") + item("1.10.0.0", "https://a.test/x") + item("1.9.0.0"))
            << "1.10.0.0"
            << "https://a.test/x";
        QTest::newRow("version element")
            << feedWith("<item><sparkle:version>2.0.0.1</sparkle:version><link>https://b.test/</link></item>")
            << "2.0.0.1"
            << "https://b.test/";
        // With only shortVersionString and no link, the version comes from that attribute and the
        // link from the channel.
        QTest::newRow("short version string")
            << feedWith(
                   "<item><enclosure url=\"https://x.test/a\" sparkle:shortVersionString=\"3.1\"/></item>")
            << "3.1"
            << "https://www.example.test/manager";
        // A javascript: link is not used; the channel link takes its place.
        QTest::newRow("script link dropped") << feedWith(item("1.2.0.0", "javascript:alert(1)")) << "1.2.0.0"
                                             << "https://www.example.test/manager";
        QTest::newRow("no version") << feedWith("<item><title>x</title></item>") << ""
                                    << "";
        QTest::newRow("not xml") << QByteArray("<html><body>oops") << ""
                                 << "";
    }
    void newestOffer()
    {
        QFETCH(QByteArray, feed);
        QFETCH(QString, version);
        QFETCH(QString, link);
        QString error;
        // newestOffer is static, so no updater is needed; an empty expected version means the
        // offer must be invalid, and the error text must be filled exactly when it is.
        const FeedUpdater::Offer offer = FeedUpdater::newestOffer(feed, &error);
        QCOMPARE(offer.valid, !version.isEmpty());
        QCOMPARE(error.isEmpty(), offer.valid);
        if (offer.valid) {
            QCOMPARE(offer.versionText, version);
            QCOMPARE(offer.link.toString(), link);
        }
    }
};

VOR_TEST_MAIN(TestSelfUpdate)
#include "tst_selfupdate.moc"
