/*
 * Drives the update layer through its C functions. The constructor passes the feed address, starts
 * the layer and turns on automatic checks; the destructor cleans the layer up; the queries report
 * whether an update is in progress.
 */
#include "platform/selfupdate.h"

#include "common/vorlog.h"
#include "platform/updater.h"

SelfUpdate::SelfUpdate(const QUrl &feed) : m_feed(feed)
{
    mac_sparkle_set_appcast_url(m_feed.toString().toUtf8().constData());
    mac_sparkle_start();
    mac_sparkle_set_automatic_check_for_updates(1);
    qCDebug(ViduVezuderLibrary) << "SelfUpdate started on " << m_feed;
}

SelfUpdate::~SelfUpdate()
{
    mac_sparkle_cleanup();
    qCDebug(ViduVezuderLibrary) << "SelfUpdate stopped";
}

void SelfUpdate::check()
{
    if (!mac_sparkle_update_in_progress())
        mac_sparkle_check_update_with_ui();
}

void SelfUpdate::checkBackground() {}

bool SelfUpdate::updateDialogActive() const
{
    return mac_sparkle_update_in_progress();
}

bool SelfUpdate::checkSettled() const
{
    return !mac_sparkle_update_in_progress();
}
