#pragma once

// The update layer under SelfUpdate: one process-wide updater and the settings made before it
// exists. On Linux the updater is FeedUpdater: it reads the update feed over verified TLS,
// compares versions and tells the user when a newer manager exists; it never downloads or runs
// code. All calls come from the GUI thread.
extern "C" {
// Starts the updater when a feed address is pending; otherwise does nothing.
void mac_sparkle_start();
// Stops and releases the updater; later calls find none.
void mac_sparkle_cleanup();
// Sets the feed address (UTF-8), or keeps it until the start. A null url does nothing.
void mac_sparkle_set_appcast_url(const char *url);
// Check with user interface; nothing without an updater.
void mac_sparkle_check_update_with_ui();
void mac_sparkle_set_automatic_check_for_updates(int on);
void mac_sparkle_set_sends_system_profile(int on);
bool mac_sparkle_get_automatic_check_for_updates();
// True while a check runs or its dialog is open; false without an updater.
bool mac_sparkle_update_in_progress();
}

class FeedUpdater;
// The running updater, or null (tests).
FeedUpdater *mac_sparkle_updater();
