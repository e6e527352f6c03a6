#pragma once

#include <QUrl>

// The manager's self-updater over the update layer: started with the feed address, asked for a
// check when the server says the manager is out of date, polled by the transient exit rule.
class SelfUpdate
{
public:
    explicit SelfUpdate(const QUrl &feed);
    ~SelfUpdate();
    SelfUpdate(const SelfUpdate &) = delete;
    SelfUpdate &operator=(const SelfUpdate &) = delete;

    // Check with user interface, unless one is already in progress.
    void check();
    void checkBackground();
    bool updateDialogActive() const;
    bool checkSettled() const;

private:
    QUrl m_feed;
};
