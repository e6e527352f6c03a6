#pragma once

#include "model/productversion.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

#include <QMessageBox>
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Linux updater behind the update layer. It reads the update feed (an RSS "appcast" whose items
// carry the version in a "sparkle:version" or "sparkle:shortVersionString" attribute of their
// enclosure, or in a "sparkle:version" element), compares the newest version with the running
// manager's and, when the feed offers a newer one, tells the user with a link to its page. It
// never downloads or runs code. An update counts as in progress while a check runs or its
// dialog is open. GUI thread only.
class FeedUpdater : public QObject
{
    Q_OBJECT

public:
    // Result of one fetch of the feed: the body, or an error text.
    using FeedCallback = std::function<void(const QByteArray &body, const QString &error)>;
    // Fetches the feed and calls back on the GUI thread, exactly once. Tests replace it.
    using Fetcher = std::function<void(const QUrl &feed, FeedCallback done)>;

    // One entry of a feed.
    struct Offer
    {
        ProductVersion version;
        QString versionText;
        QUrl link;
        bool valid = false;
    };

    // Time a feed transfer may go without progress, the time the whole fetch may take, and the
    // largest feed read.
    static constexpr int TransferTimeoutMs = 30000;
    static constexpr int FetchLimitMs = 120000;
    static constexpr qint64 MaxFeedSize = 1024 * 1024;
    // Interval of automatic checks.
    static constexpr int AutomaticIntervalMs = 24 * 60 * 60 * 1000;

    explicit FeedUpdater(QObject *parent = nullptr);
    ~FeedUpdater() override;

    void setFeedURL(const QUrl &url);
    QUrl feedURL() const { return m_feed; }
    // Kept for the layer's interface; this updater never sends anything about the system.
    void setSendsSystemProfile(bool on) { m_sendsProfile = on; }
    bool sendsSystemProfile() const { return m_sendsProfile; }
    void setAutomaticallyChecksForUpdates(bool on);
    bool automaticallyChecksForUpdates() const { return m_automatic; }

    // Check whose outcome is always shown to the user.
    void checkForUpdates();
    // Check that only speaks up when a newer version exists.
    void checkInBackground();

    bool updateInProgress() const;
    // The dialog the updater shows, while it is open.
    QMessageBox *dialog() const { return m_dialog; }

    // Newest entry of a feed; invalid when the feed has none or can't be read.
    static Offer newestOffer(const QByteArray &feed, QString *error);

    // Test seam: every later fetch goes through fetcher (an empty function restores the
    // network fetch).
    static void setFetcherForTesting(Fetcher fetcher);
    // Test seam: the time the whole network fetch may take (FetchLimitMs by default).
    void setFetchLimitForTesting(int ms) { m_fetchLimitMs = ms; }

Q_SIGNALS:
    void checkFinished();

private:
    void startCheck(bool withUi);
    void feedArrived(const QByteArray &body, const QString &error, bool withUi);
    void fetchFromNetwork(const QUrl &feed, FeedCallback done);
    void showDialog(const QString &text, bool isError);

    QUrl m_feed;
    bool m_sendsProfile = false;
    bool m_automatic = false;
    bool m_checking = false;
    quint64 m_generation = 0;
    int m_fetchLimitMs = FetchLimitMs;
    QTimer *m_automaticTimer = nullptr;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QMessageBox> m_dialog;
};
