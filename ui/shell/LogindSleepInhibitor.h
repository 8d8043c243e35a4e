#pragma once

#include "model/SleepInhibitor.h"
#include "ui/shell/LazyBus.h"

#include <QDBusConnection>

// Keeps the computer from idle sleep through a logind inhibitor lock ("idle:sleep"): logind hands
// out a file descriptor and the lock holds until it is closed. The request is asynchronous, so a
// slow or missing logind never stalls the window; without the bus nothing is held, silently.
class LogindSleepInhibitor final : public SleepInhibitor {
public:
    // logind listens on the system bus, connected when a lock is first asked for; tests hand in a
    // private bus with a stand-in.
    LogindSleepInhibitor();
    explicit LogindSleepInhibitor(QDBusConnection bus);
    explicit LogindSleepInhibitor(LazyBus::Connect bus);

    std::unique_ptr<Activity> begin(const std::string& reason) override;

private:
    LazyBus bus_;
};
