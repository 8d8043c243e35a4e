#pragma once

#include "model/SleepInhibitor.h"

#include <QDBusConnection>

// Keeps the computer from idle sleep through a logind inhibitor lock ("idle:sleep"): logind hands
// out a file descriptor and the lock holds until it is closed. The request is asynchronous, so a
// slow or missing logind never stalls the window; without the bus nothing is held, silently.
class LogindSleepInhibitor final : public SleepInhibitor {
public:
    // logind listens on the system bus; tests hand in a private bus with a stand-in.
    explicit LogindSleepInhibitor(QDBusConnection bus = QDBusConnection::systemBus());

    std::unique_ptr<Activity> begin(const std::string& reason) override;

private:
    QDBusConnection bus_;
};
