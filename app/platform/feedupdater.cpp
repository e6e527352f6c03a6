/*
 * Runs the feed-based update check. startCheck refuses to overlap checks, tags each check with a
 * generation number, and hands a callback either to the test fetcher or to fetchFromNetwork. The
 * callback reaches feedArrived only for the current generation. feedArrived parses the feed with
 * newestOffer, compares it with the application version, and shows a non-modal rich-text box
 * through showDialog. A running check (m_checking) or an open dialog makes updateInProgress true
 * and blocks new checks. Automatic checks come from a daily timer plus one check as soon as the
 * event loop runs.
 */
#include "platform/feedupdater.h"

#include "common/vorlog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QXmlStreamReader>

namespace {

FeedUpdater::Fetcher &testFetcher()
{
    // This fetcher is shared by all instances. It is empty by default, and an empty fetcher
    // selects the network fetch.
    static FeedUpdater::Fetcher fetcher;
    return fetcher;
}

QString applicationTitle()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Vorelle Manager") : name;
}

bool isWebLink(const QUrl &url)
{
    // Only http or https addresses with a host count as a link worth showing the user.
    return url.isValid() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
           !url.host().isEmpty();
}

} // namespace

FeedUpdater::FeedUpdater(QObject *parent) : QObject(parent) {}

FeedUpdater::~FeedUpdater()
{
    // The QPointer is null once a box has closed itself with WA_DeleteOnClose, so only a dialog
    // that is still open is deleted here.
    if (m_dialog)
        delete m_dialog.data();
}

void FeedUpdater::setFetcherForTesting(Fetcher fetcher)
{
    testFetcher() = std::move(fetcher);
}

void FeedUpdater::setFeedURL(const QUrl &url)
{
    m_feed = url;
}

void FeedUpdater::setAutomaticallyChecksForUpdates(bool on)
{
    // Enabling again while already on does nothing. After an off and on, the existing timer is
    // only restarted, so the immediate check below happens only the first time.
    if (on == m_automatic)
        return;
    m_automatic = on;
    if (!on) {
        if (m_automaticTimer)
            m_automaticTimer->stop();
        return;
    }
    if (!m_automaticTimer) {
        m_automaticTimer = new QTimer(this);
        m_automaticTimer->setInterval(AutomaticIntervalMs);
        connect(m_automaticTimer, &QTimer::timeout, this, &FeedUpdater::checkInBackground);
        // The first automatic check runs as soon as the event loop does.
        QTimer::singleShot(0, this, [this] {
            if (m_automatic)
                checkInBackground();
        });
    }
    m_automaticTimer->start();
}

bool FeedUpdater::updateInProgress() const
{
    return m_checking || (m_dialog && m_dialog->isVisible());
}

void FeedUpdater::checkForUpdates()
{
    startCheck(true);
}

void FeedUpdater::checkInBackground()
{
    startCheck(false);
}

void FeedUpdater::startCheck(bool withUi)
{
    if (updateInProgress())
        return;
    // Only a check asked for by the user reports a missing feed; a background check skips it
    // silently.
    if (!m_feed.isValid() || m_feed.isEmpty()) {
        if (withUi)
            showDialog(tr("No update feed is configured."), true);
        return;
    }
    m_checking = true;
    // Each check raises the generation. A reply that belongs to an earlier check, that arrives
    // after the updater was destroyed, or that arrives when no check is running is dropped in the
    // callback.
    const quint64 generation = ++m_generation;
    QPointer<FeedUpdater> guard(this);
    FeedCallback done = [guard, generation, withUi](const QByteArray &body, const QString &error) {
        if (!guard || guard->m_generation != generation || !guard->m_checking)
            return;
        guard->feedArrived(body, error, withUi);
    };
    qCDebug(ViduVezuderLibrary) << "checking the update feed" << m_feed.toString();
    if (testFetcher())
        testFetcher()(m_feed, done);
    else
        fetchFromNetwork(m_feed, done);
}

void FeedUpdater::fetchFromNetwork(const QUrl &feed, FeedCallback done)
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(feed);
    // Redirects are followed except those from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(TransferTimeoutMs);
    // Certificates are verified by the default TLS configuration; nothing here relaxes it.
    QNetworkReply *reply = m_network->get(request);
    // A body that grows past MaxFeedSize aborts the reply. The deadline is still running then, so
    // the finished handler reports the reply's abort error.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > MaxFeedSize)
            reply->abort();
    });
    // The transfer limit above only catches a server that stops; one that keeps sending a
    // little at a time is stopped here, so a check always ends.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(m_fetchLimitMs);
    connect(reply, &QNetworkReply::finished, this, [reply, deadline, done] {
        reply->deleteLater();
        // A single-shot timer that is no longer active has fired, so the reply was aborted for
        // taking too long.
        if (!deadline->isActive()) {
            done(QByteArray(), tr("The update feed did not arrive in time."));
            return;
        }
        deadline->stop();
        if (reply->error() != QNetworkReply::NoError) {
            done(QByteArray(), reply->errorString());
            return;
        }
        // Reading one byte beyond the limit tells an oversized body apart from one of exactly
        // MaxFeedSize bytes.
        const QByteArray body = reply->read(MaxFeedSize + 1);
        if (body.size() > MaxFeedSize)
            done(QByteArray(), tr("The update feed is too large."));
        else
            done(body, QString());
    });
}

FeedUpdater::Offer FeedUpdater::newestOffer(const QByteArray &feed, QString *error)
{
    Offer best;
    QUrl channelLink;
    QXmlStreamReader xml(feed);
    Offer current;
    bool inItem = false;
    // Only the first valid version of an item counts. Empty or unparsable texts are skipped, so a
    // later source in the same item may still supply the version.
    auto takeVersion = [](Offer &offer, const QString &text) {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty() || offer.valid)
            return;
        const ProductVersion v(trimmed);
        if (!v.isValid())
            return;
        offer.version = v;
        offer.versionText = trimmed;
        offer.valid = true;
    };
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringRef name = xml.name();
            const QStringRef qualified = xml.qualifiedName();
            if (name == QLatin1String("item")) {
                inItem = true;
                current = Offer();
            } else if (name == QLatin1String("enclosure") && inItem) {
                const QXmlStreamAttributes attrs = xml.attributes();
                QString version;
                for (const QXmlStreamAttribute &a : attrs) {
                    if (a.name() == QLatin1String("version"))
                        version = a.value().toString();
                }
                if (version.isEmpty()) {
                    for (const QXmlStreamAttribute &a : attrs) {
                        if (a.name() == QLatin1String("shortVersionString"))
                            version = a.value().toString();
                    }
                }
                takeVersion(current, version);
            } else if (qualified == QLatin1String("sparkle:version") && inItem) {
                takeVersion(current, xml.readElementText());
            } else if (name == QLatin1String("link")) {
                const QUrl url(xml.readElementText().trimmed(), QUrl::StrictMode);
                if (inItem)
                    current.link = url;
                else
                    channelLink = url;
            } else if (qualified == QLatin1String("sparkle:releaseNotesLink") && inItem) {
                const QUrl url(xml.readElementText().trimmed(), QUrl::StrictMode);
                if (current.link.isEmpty())
                    current.link = url;
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("item")) {
            inItem = false;
            // An item replaces the best offer only when its version is strictly higher, so among
            // equal versions the earliest item is kept.
            if (current.valid && (!best.valid || best.version < current.version))
                best = current;
        }
    }
    // Any XML error throws away the whole result, including items that were read before the error.
    if (xml.hasError()) {
        if (error)
            *error = xml.errorString();
        return Offer();
    }
    // An offer whose link is not a web address falls back to the channel link, or to no link at
    // all.
    if (best.valid && !isWebLink(best.link))
        best.link = isWebLink(channelLink) ? channelLink : QUrl();
    if (!best.valid && error)
        *error = tr("The update feed lists no version.");
    return best;
}

void FeedUpdater::feedArrived(const QByteArray &body, const QString &fetchError, bool withUi)
{
    // Clearing the flag here lets the next check start once the dialog shown below has been
    // closed.
    m_checking = false;
    QString error = fetchError;
    Offer offer;
    if (error.isEmpty())
        offer = newestOffer(body, &error);
    const ProductVersion running(QCoreApplication::applicationVersion());

    if (!error.isEmpty()) {
        qCWarning(ViduVezuderLibrary) << "update check failed:" << error;
        if (withUi)
            showDialog(tr("The update check failed: %1").arg(error.toHtmlEscaped()), true);
    } else if (running < offer.version) {
        qCDebug(ViduVezuderLibrary) << "update available:" << offer.versionText;
        // All inserted texts are HTML-escaped because the box displays rich text.
        QString text = tr("A new version of %1 is available: %2 (you have %3).")
                           .arg(applicationTitle().toHtmlEscaped(), offer.versionText.toHtmlEscaped(),
                                QCoreApplication::applicationVersion().toHtmlEscaped());
        if (offer.link.isValid()) {
            text += QStringLiteral("<br/><br/><a href=\"%1\">%2</a>")
                        .arg(QString::fromUtf8(offer.link.toEncoded()).toHtmlEscaped(),
                             tr("Get the new version"));
        }
        showDialog(text, false);
    } else {
        qCDebug(ViduVezuderLibrary) << "the manager is up to date";
        if (withUi)
            showDialog(tr("%1 is up to date.").arg(applicationTitle().toHtmlEscaped()), false);
    }
    // The signal comes for every check that reaches this method, failed ones included, but not for
    // checks that startCheck refused or dropped.
    emit checkFinished();
}

void FeedUpdater::showDialog(const QString &text, bool isError)
{
    // Only one box exists at a time: an earlier one that is still open is deleted first.
    if (m_dialog)
        delete m_dialog.data();
    auto *box = new QMessageBox(isError ? QMessageBox::Warning : QMessageBox::Information,
                                tr("Software Update"), QString(), QMessageBox::Ok);
    // Closing the box deletes it, and that clears m_dialog, which ends the update counted as in
    // progress.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->button(QMessageBox::Ok)->setText(tr("OK"));
    box->setTextFormat(Qt::RichText);
    box->setTextInteractionFlags(Qt::TextBrowserInteraction);
    box->setText(text);
    // The box is non-modal, so showing it does not block the rest of the GUI.
    box->setModal(false);
    m_dialog = box;
    box->show();
}
