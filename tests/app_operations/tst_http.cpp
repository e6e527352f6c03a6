/*
 * Tests HTTP transfers against a local HTTPS test server: HttpGetOperation downloads into a target
 * file, HttpPutOperation uploads a device's contents, and UploadFilesOperation PUTs the files of a
 * folder and judges file age. One server and one temporary folder are created in initTestCase;
 * init resets routes, the request log, the certificate and the stall limit before every test, so a
 * row only sets what it varies. Each test runs an operation through performBlocking and checks its
 * result, network error, error string, what the target file holds afterwards, stray files and the
 * progress values it reported. File size limits and signals come from POSIX, so this file builds
 * only there.
 */
#include "operations/httpgetoperation.h"
#include "operations/httpputoperation.h"
#include "operations/transfer.h"
#include "operations/uploadfilesoperation.h"
#include "testfiles.h"
#include "testhttpsserver.h"
#include "vortest.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

Q_DECLARE_METATYPE(vortest::Route)
Q_DECLARE_METATYPE(vortest::CertKind)

namespace {

// setFileTime needs an open file, hence ReadWrite. A failed QVERIFY here returns from this helper
// only, and the calling test goes on with the failure recorded.
void setModified(const QString &path, const QDateTime &when)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
}

} // namespace

class TestHttp : public QObject
{
    Q_OBJECT

    std::unique_ptr<vortest::TestHttpsServer> m_server;
    // Shared by every test; get expects target.json to be the only file in it, so tests that
    // create other files remove them.
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        vortest::TestCertificates::trustTestCa();
        m_server = std::make_unique<vortest::TestHttpsServer>();
        QVERIFY(m_server->isListening());
        QVERIFY(m_dir.isValid());
    }

    void init()
    {
        m_server->clearRoutes();
        m_server->clearLog();
        m_server->setCertificate(vortest::CertKind::Good);
        // get and putFailures lower the stall limit for some rows; resetting it here keeps that
        // from reaching the next test.
        transfer::setStallTimeoutMs(60000);
    }

    void cleanupTestCase() { m_server.reset(); }

    // result is 1 for every failing row and 0 for success. A networkError of 0 on a failing row
    // means the operation failed before any network error could be set.
    void get_data()
    {
        QTest::addColumn<vortest::Route>("route");
        QTest::addColumn<vortest::CertKind>("cert");
        QTest::addColumn<QString>("address"); // path on the test server, or a whole address
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("networkError");   // -1: not checked
        QTest::addColumn<QByteArray>("content"); // what the target holds afterwards

        const QByteArray previous("previous contents");
        const QByteArray body("{\"catalog\": true}");
        const auto good = vortest::CertKind::Good;
        // On success the target holds exactly the body, replacing the previous contents.
        QTest::newRow("200") << vortest::Route::ok(body) << good << "/file" << 0 << 0 << body;
        QTest::newRow("200 large body") << vortest::Route::ok(QByteArray(3 * 1024 * 1024, 'z')) << good
                                        << "/file" << 0 << 0 << QByteArray(3 * 1024 * 1024, 'z');
        // An empty body still counts as success and leaves the target empty, not with its previous
        // contents.
        QTest::newRow("empty body") << vortest::Route::ok(QByteArray()) << good << "/file" << 0 << 0
                                    << QByteArray();
        // Every failing row expects the previous contents still in place.
        QTest::newRow("404") << vortest::Route::withStatus(404, "<html>gone</html>") << good << "/file" << 1
                             << int(QNetworkReply::ContentNotFoundError) << previous;
        QTest::newRow("no route") << vortest::Route::ok(body) << good << "/other" << 1
                                  << int(QNetworkReply::ContentNotFoundError) << previous;
        QTest::newRow("409 out of date")
            << vortest::Route::withStatus(409, "upgrade") << good << "/file" << 1 << 206 << previous;
        QTest::newRow("500") << vortest::Route::withStatus(500, "oops") << good << "/file" << 1 << -1
                             << previous;
        // Only 2xx answers count as success; a 304 with no body fails too.
        QTest::newRow("304 is not success")
            << vortest::Route::withStatus(304) << good << "/file" << 1 << -1 << previous;
        vortest::Route truncated = vortest::Route::ok(QByteArray(100000, 'a'));
        // The server closes the connection after 5000 of the 100000 bytes.
        truncated.truncateAt = 5000;
        QTest::newRow("truncated body") << truncated << good << "/file" << 1 << -1 << previous;
        vortest::Route stalled = vortest::Route::ok(QByteArray(100000, 'a'));
        // The server stops sending after 10 bytes; get lowers the stall limit to 400 ms for this
        // row.
        stalled.stallAt = 10;
        QTest::newRow("stalled transfer") << stalled << good << "/file" << 1 << -1 << previous;
        vortest::Route silent = vortest::Route::ok(body);
        // The answer comes after 5 s, far beyond the 400 ms stall limit get sets for this row.
        silent.delayMs = 5000;
        QTest::newRow("no answer") << silent << good << "/file" << 1 << -1 << previous;
        // A redirect to a path on the same server is followed and its body is written.
        QTest::newRow("redirect same host")
            << vortest::Route::redirect("/final") << good << "/file" << 0 << 0 << QByteArray("final body");
        // PORT is replaced with the server's port in get. Redirects to a localhost address or to
        // plain http are refused and the target is kept.
        QTest::newRow("redirect other host") << vortest::Route::redirect("https://localhost:PORT/final")
                                             << good << "/file" << 1 << -1 << previous;
        QTest::newRow("redirect to http") << vortest::Route::redirect("http://127.0.0.1:PORT/final") << good
                                          << "/file" << 1 << -1 << previous;
        // Each certificate kind makes the TLS handshake fail before any body is written.
        QTest::newRow("untrusted certificate")
            << vortest::Route::ok(body) << vortest::CertKind::Untrusted << "/file" << 1
            << int(QNetworkReply::SslHandshakeFailedError) << previous;
        QTest::newRow("wrong name") << vortest::Route::ok(body) << vortest::CertKind::WrongName << "/file"
                                    << 1 << int(QNetworkReply::SslHandshakeFailedError) << previous;
        QTest::newRow("expired certificate")
            << vortest::Route::ok(body) << vortest::CertKind::Expired << "/file" << 1
            << int(QNetworkReply::SslHandshakeFailedError) << previous;
        // Addresses that are invalid, relative, plain http or file URLs are refused before any
        // request.
        QTest::newRow("invalid address")
            << vortest::Route::ok(body) << good << "https://" << 1 << 0 << previous;
        QTest::newRow("relative address") << vortest::Route::ok(body) << good << "file" << 1 << 0 << previous;
        QTest::newRow("plain http elsewhere")
            << vortest::Route::ok(body) << good << "http://example.invalid/x" << 1 << 0 << previous;
        QTest::newRow("local file address")
            << vortest::Route::ok(body) << good << "file:///etc/hostname" << 1 << 0 << previous;
    }

    void get()
    {
        QFETCH(vortest::Route, route);
        QFETCH(vortest::CertKind, cert);
        QFETCH(QString, address);
        QFETCH(int, result);
        QFETCH(int, networkError);
        QFETCH(QByteArray, content);

        // The port is only known once the server listens, so redirect targets are filled in per
        // run.
        const QByteArray port = QByteArray::number(m_server->port());
        route.redirectTo.replace("PORT", port);
        m_server->setRoute("/file", route);
        m_server->setRoute("/final", vortest::Route::ok("final body"));
        m_server->setCertificate(cert);
        // A short stall limit only where the row needs it, so slow machines do not trip the others.
        if (QByteArray(QTest::currentDataTag()).contains("stalled") ||
            QByteArray(QTest::currentDataTag()) == "no answer")
            transfer::setStallTimeoutMs(400);

        const QString target = m_dir.filePath(QStringLiteral("target.json"));
        // Rewritten for every row so failing rows can check that the previous contents survive.
        writeFile(target, "previous contents");
        QFile file(target);
        // Addresses starting with '/' are paths on the test server; anything else is used as
        // given.
        const QUrl url = address.startsWith(QLatin1Char('/')) ? m_server->url(address) : QUrl(address);
        HttpGetOperation op(url, &file);
        QSignalSpy progress(&op, &Operation::progress);
        QCOMPARE(performBlocking(&op, 60000), result);
        if (networkError >= 0)
            QCOMPARE(op.networkError(), networkError);
        if (result != 0)
            QVERIFY(!op.errorString().isEmpty());
        QCOMPARE(fileContent(target), content);
        // Nothing is left beside the target.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("target.json")});
        // Every reported fraction must lie between 0 and 1.
        for (const QList<QVariant> &p : progress) {
            const float f = p.at(0).toFloat();
            QVERIFY2(f >= 0.0f && f <= 1.0f, qPrintable(QString::number(f)));
        }
    }

    void getResolvesRelativeAddress()
    {
        m_server->setRoute("/products/one.json", vortest::Route::ok("one"));
        QFile file(m_dir.filePath(QStringLiteral("one.json")));
        // The relative address resolves against the base: /products/index.json with one.json gives
        // /products/one.json.
        HttpGetOperation op(m_server->url(QStringLiteral("/products/index.json")),
                            QUrl(QStringLiteral("one.json")), &file);
        QCOMPARE(performBlocking(&op, 60000), 0);
        QCOMPARE(fileContent(file.fileName()), QByteArray("one"));
        file.remove();
    }

    void getIntoMissingFolderFails()
    {
        m_server->setRoute("/file", vortest::Route::ok("new"));
        QFile file(m_dir.filePath(QStringLiteral("no-such-folder/target")));
        HttpGetOperation op(m_server->url(QStringLiteral("/file")), &file);
        QCOMPARE(performBlocking(&op, 60000), 1);
        QVERIFY(op.errorString().startsWith(QStringLiteral("Cannot write")));
        // No request reaches the server, and the missing folder is not created.
        QCOMPARE(m_server->hits("/file"), 0);
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("no-such-folder"))));
    }

    // A write that fails in the middle of the body (here the file size limit of the process)
    // fails the download and keeps the previous file.
    void getWriteFailureKeepsTarget()
    {
        m_server->setRoute("/file", vortest::Route::ok(QByteArray(3 * 1024 * 1024, 'w')));
        const QString target = m_dir.filePath(QStringLiteral("limited.bin"));
        writeFile(target, "previous");
        QFile file(target);
        HttpGetOperation op(m_server->url(QStringLiteral("/file")), &file);

        // The old limit is saved so it can be restored. SIGXFSZ is ignored because its default
        // action ends the process; ignored, a write past the limit fails instead.
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // 256 KiB against a 3 MiB body, so the write fails partway through.
        limited.rlim_cur = 256 * 1024;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        const int result = performBlocking(&op, 60000);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QCOMPARE(result, 1);
        QVERIFY2(op.errorString().startsWith(QStringLiteral("Cannot write")), qPrintable(op.errorString()));
        QCOMPARE(fileContent(target), QByteArray("previous"));
        // Hidden files are listed too, so a temporary file named after the target would show up.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("limited*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("limited.bin")});
        QFile::remove(target);
    }

    void getIntoUnwritableFolderFails()
    {
        m_server->setRoute("/file", vortest::Route::ok("new"));
        const QString folder = m_dir.filePath(QStringLiteral("readonly"));
        QVERIFY(QDir().mkpath(folder));
        writeFile(folder + QStringLiteral("/target"), "old");
        VOR_MAKE_UNWRITABLE(folder);
        QFile file(folder + QStringLiteral("/target"));
        HttpGetOperation op(m_server->url(QStringLiteral("/file")), &file);
        QCOMPARE(performBlocking(&op, 60000), 1);
        QVERIFY(op.errorString().contains(QStringLiteral("Cannot write")));
        QCOMPARE(fileContent(folder + QStringLiteral("/target")), QByteArray("old"));
        // Hidden files are included so any leftover file in the folder would fail the check.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("target")});
    }

    void progressOnlyWithKnownTotal_data()
    {
        QTest::addColumn<bool>("omitLength");
        QTest::newRow("announced length") << false;
        QTest::newRow("no length") << true;
    }

    // Without a length the total is unknown, so no partial fraction can be reported.
    void progressOnlyWithKnownTotal()
    {
        QFETCH(bool, omitLength);
        vortest::Route route = vortest::Route::ok(QByteArray(200000, 'p'));
        route.omitLength = omitLength;
        m_server->setRoute("/file", route);
        QFile file(m_dir.filePath(QStringLiteral("progress.bin")));
        HttpGetOperation op(m_server->url(QStringLiteral("/file")), &file);
        QSignalSpy progress(&op, &Operation::progress);
        QCOMPARE(performBlocking(&op, 60000), 0);
        QCOMPARE(fileContent(file.fileName()).size(), 200000);
        if (omitLength) {
            // No fraction is reported before the size is known, at most the final whole one.
            for (const QList<QVariant> &p : progress)
                QCOMPARE(p.at(0).toFloat(), 1.0f);
        } else {
            QVERIFY(progress.count() > 0);
            // With an announced length, the last progress report must be exactly 1.
            QCOMPARE(progress.last().at(0).toFloat(), 1.0f);
        }
        file.remove();
    }

    void progressLogSteps()
    {
        QFile file(m_dir.filePath(QStringLiteral("unused")));
        HttpGetOperation op(m_server->url(QStringLiteral("/x")), &file);
        QSignalSpy progress(&op, &Operation::progress);
        // Pairs of received bytes out of 100 and the expected next log step. The traced values
        // show the step starts at 0.1 and rises by one tenth per call that reaches it: 0.05 leaves
        // 0.1, 0.35 only moves it to 0.2, 0.36 to 0.3 and 0.5 to 0.4.
        const QList<QPair<qint64, float>> steps = {{5, 0.1f}, {35, 0.2f}, {36, 0.3f}, {50, 0.4f}};
        for (const auto &s : steps) {
            op.onProgress(s.first, 100);
            QVERIFY(qFuzzyCompare(op.nextLogStep(), s.second));
        }
        // One progress signal per call with a known total.
        QCOMPARE(progress.count(), 4);
        // A total of -1 or 0 is unknown, so these calls emit no progress.
        op.onProgress(10, -1);
        op.onProgress(10, 0);
        QCOMPARE(progress.count(), 4);
    }

    void put()
    {
        m_server->setRoute("/upload", vortest::Route::withStatus(201));
        QFile source(m_dir.filePath(QStringLiteral("put.json")));
        writeFile(source.fileName(), "{\"n\":1}");
        QVERIFY(source.open(QIODevice::ReadOnly));
        // The relative address resolves against the base: /base/ with ../upload gives /upload.
        HttpPutOperation op(m_server->url(QStringLiteral("/base/")), QUrl(QStringLiteral("../upload")),
                            &source);
        op.insertHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
        // A second insert of the same header replaces the first, so the server sees
        // application/json.
        op.insertHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QCOMPARE(performBlocking(&op, 60000), 0);
        const QList<vortest::RecordedRequest> log = m_server->requests();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].method, QByteArray("PUT"));
        QCOMPARE(log[0].path, QByteArray("/upload"));
        QCOMPARE(log[0].body, QByteArray("{\"n\":1}"));
        QCOMPARE(log[0].headers.value("content-type"), QByteArray("application/json"));
        source.remove();
    }

    void putFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");
        // An empty error column leaves the message unchecked. hits counts requests that reached
        // /upload: 0 where the operation fails before sending.
        QTest::addColumn<int>("hits");
        // %1 stands for the source file name and is filled in by putFailures.
        QTest::newRow("source not open") << 200 << false << "/upload"
                                         << "HTTP PUT Failed: source device file %1 is not open" << 0;
        QTest::newRow("invalid url") << 200 << true << ""
                                     << "HTTP PUT Failed: url is not valid: " << 0;
        QTest::newRow("server error") << 500 << true << "/upload"
                                      << "" << 1;
        // The 307 answer is not followed: one hit on /upload, and the operation fails.
        QTest::newRow("redirect not followed") << 307 << true << "/upload"
                                               << "" << 1;
        QTest::newRow("no answer") << 200 << true << "/upload"
                                   << "The transfer stalled: no data for 5 s" << 1;
    }

    void putFailures()
    {
        QFETCH(int, status);
        QFETCH(bool, open);
        QFETCH(QString, address);
        QFETCH(QString, error);
        QFETCH(int, hits);
        vortest::Route route = vortest::Route::withStatus(status);
        if (status == 307)
            route.redirectTo = "/elsewhere";
        if (QByteArray(QTest::currentDataTag()) == "no answer") {
            // The body is sent, the answer never comes: the stall limit ends the upload. The limit
            // also covers connecting and the TLS handshake, so it is far above what those take on
            // a loaded machine; the answer would come long after it.
            route.delayMs = 120000;
            transfer::setStallTimeoutMs(5000);
        }
        m_server->setRoute("/upload", route);
        QFile source(m_dir.filePath(QStringLiteral("put.json")));
        writeFile(source.fileName(), "data");
        if (open)
            QVERIFY(source.open(QIODevice::ReadOnly));
        // An empty address gives a default QUrl, which is invalid.
        HttpPutOperation op(address.isEmpty() ? QUrl() : m_server->url(address), &source);
        QCOMPARE(performBlocking(&op, 60000), 1);
        if (!error.isEmpty())
            QCOMPARE(op.errorString(),
                     error.contains(QLatin1String("%1")) ? error.arg(source.fileName()) : error);
        QCOMPARE(m_server->hits("/upload"), hits);
        source.close();
        source.remove();
    }

    void upload_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("abort");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("puts");
        QTest::addColumn<QStringList>("remaining");
        // puts counts requests to /metrics; remaining lists the folder's entries afterwards,
        // sorted by name. On 200, all three files are sent and removed and the subfolder stays. On
        // 500 with abort the operation stops after the first refusal and returns 1; without abort
        // it tries all three and returns 0. In every row old.json, modified two months ago, is
        // gone afterwards, even when its upload was refused or never tried.
        QTest::newRow("all accepted") << 200 << true << 0 << 3 << QStringList{"sub"};
        QTest::newRow("refused, abort") << 500 << true << 1 << 1 << QStringList{"a.json", "b.json", "sub"};
        QTest::newRow("refused, go on") << 500 << false << 0 << 3 << QStringList{"a.json", "b.json", "sub"};
    }

    void upload()
    {
        QFETCH(int, status);
        QFETCH(bool, abort);
        QFETCH(int, result);
        QFETCH(int, puts);
        QFETCH(QStringList, remaining);
        m_server->setRoute("/metrics", vortest::Route::withStatus(status));
        QTemporaryDir folder;
        writeFile(folder.filePath(QStringLiteral("a.json")), "A");
        writeFile(folder.filePath(QStringLiteral("b.json")), "B");
        writeFile(folder.filePath(QStringLiteral("old.json")), "OLD");
        setModified(folder.filePath(QStringLiteral("old.json")),
                    QDateTime::currentDateTimeUtc().addMonths(-2));
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));

        UploadFilesOperation op(folder.path(), m_server->url(QStringLiteral("/metrics")).toString());
        // Abort is on unless changed.
        QVERIFY(op.getAbort());
        op.setAbort(abort);
        QCOMPARE(performBlocking(&op, 60000), result);
        QCOMPARE(m_server->hits("/metrics"), puts);
        if (result != 0)
            QCOMPARE(op.errorString(), QStringLiteral("Upload Files: Failed to upload file ") +
                                           folder.filePath(QStringLiteral("a.json")));
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
                 remaining);
        for (const vortest::RecordedRequest &r : m_server->requests())
            QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
        if (status == 200) {
            QStringList bodies;
            for (const vortest::RecordedRequest &r : m_server->requests())
                bodies << QString::fromUtf8(r.body);
            // The bodies arrive in the order A, B, OLD, one request per file.
            QCOMPARE(bodies, QStringList({"A", "B", "OLD"}));
        }
    }

    void uploadMissingFolder()
    {
        UploadFilesOperation op(m_dir.filePath(QStringLiteral("nowhere")), m_server->url().toString());
        QCOMPARE(performBlocking(&op, 0), 1);
        // A missing folder fails at once, before any request.
        QCOMPARE(op.errorString(),
                 QStringLiteral("Failed to find directory ") + m_dir.filePath(QStringLiteral("nowhere")));
    }

    void fileAge_data()
    {
        QTest::addColumn<QDateTime>("modified");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("old");
        const QDateTime jan31(QDate(2023, 1, 31), QTime(12, 0), Qt::UTC);
        const QDateTime jan31leap(QDate(2024, 1, 31), QTime(12, 0), Qt::UTC);
        // The rows show a month from 31 Jan 12:00 ending on the last day of February at the same
        // time. In 2023 that is 28 Feb 12:00: up to and including that moment the file is not old,
        // one second later it is. In 2024 the month runs to 29 Feb, so 28 Feb 12:00:01 is not yet
        // old.
        QTest::newRow("just before a month")
            << jan31 << QDateTime(QDate(2023, 2, 28), QTime(11, 59), Qt::UTC) << false;
        QTest::newRow("at a month") << jan31 << QDateTime(QDate(2023, 2, 28), QTime(12, 0), Qt::UTC) << false;
        QTest::newRow("after a month")
            << jan31 << QDateTime(QDate(2023, 2, 28), QTime(12, 0, 1), Qt::UTC) << true;
        QTest::newRow("leap year, 28 Feb")
            << jan31leap << QDateTime(QDate(2024, 2, 28), QTime(12, 0, 1), Qt::UTC) << false;
        QTest::newRow("leap year, 29 Feb")
            << jan31leap << QDateTime(QDate(2024, 2, 29), QTime(12, 0, 1), Qt::UTC) << true;
    }

    void fileAge()
    {
        QFETCH(QDateTime, modified);
        QFETCH(QDateTime, now);
        QFETCH(bool, old);
        const QString path = m_dir.filePath(QStringLiteral("aged"));
        writeFile(path, "x");
        setModified(path, modified);
        QFileInfo info(path);
        // Only isFileOld is used, so the upload address can be empty.
        UploadFilesOperation op(m_dir.path(), QString());
        // now is passed in so the result does not depend on the clock.
        QCOMPARE(op.isFileOld(info, now), old);
        QFile::remove(path);
    }
};

VOR_TEST_MAIN(TestHttp)
#include "tst_http.moc"
