/*
 * Keeps one process-wide FeedUpdater behind C-callable functions. Settings given before
 * mac_sparkle_start are kept in the pending variables and applied when the updater is made;
 * settings given afterwards go straight to it. Start needs a pending feed address. Cleanup deletes
 * the updater, so the queries then report false and the check does nothing.
 */
#include "platform/updater.h"

#include "platform/feedupdater.h"

#include <QByteArray>
#include <QUrl>

namespace {

FeedUpdater *s_updater = nullptr;
bool s_hasPendingFeed = false;
QByteArray s_pendingFeed;
int s_pendingProfile = 0;
// Automatic checking stays on unless it is turned off before the start; sending the system profile
// is off by default.
int s_pendingAutomatic = 1;

QUrl feedUrl(const QByteArray &text)
{
    return QUrl(QString::fromUtf8(text), QUrl::TolerantMode);
}

} // namespace

FeedUpdater *mac_sparkle_updater()
{
    return s_updater;
}

void mac_sparkle_start()
{
    // A second start is ignored, so the pending values are applied only once.
    if (s_updater || !s_hasPendingFeed)
        return;
    s_updater = new FeedUpdater;
    s_updater->setFeedURL(feedUrl(s_pendingFeed));
    s_updater->setSendsSystemProfile(s_pendingProfile != 0);
    s_updater->setAutomaticallyChecksForUpdates(s_pendingAutomatic != 0);
}

void mac_sparkle_cleanup()
{
    delete s_updater;
    s_updater = nullptr;
}

void mac_sparkle_set_appcast_url(const char *url)
{
    if (!url)
        return;
    if (s_updater) {
        s_updater->setFeedURL(feedUrl(QByteArray(url)));
        return;
    }
    s_pendingFeed = QByteArray(url);
    s_hasPendingFeed = true;
}

void mac_sparkle_check_update_with_ui()
{
    if (s_updater)
        s_updater->checkForUpdates();
}

void mac_sparkle_set_automatic_check_for_updates(int on)
{
    if (s_updater)
        s_updater->setAutomaticallyChecksForUpdates(on != 0);
    else
        s_pendingAutomatic = on;
}

void mac_sparkle_set_sends_system_profile(int on)
{
    if (s_updater)
        s_updater->setSendsSystemProfile(on != 0);
    else
        s_pendingProfile = on;
}

bool mac_sparkle_get_automatic_check_for_updates()
{
    return s_updater && s_updater->automaticallyChecksForUpdates();
}

bool mac_sparkle_update_in_progress()
{
    return s_updater && s_updater->updateInProgress();
}
