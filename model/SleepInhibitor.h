#pragma once

#include <memory>
#include <string>

// Keeps the computer from idle sleep while the model samples or converts (a logind inhibitor in the
// application). Main thread only.
class SleepInhibitor {
public:
    // Held while sleep is prevented; destroying it ends the prevention.
    class Activity {
    public:
        virtual ~Activity() = default;
    };

    virtual ~SleepInhibitor() = default;
    // Begins preventing idle system sleep (not display sleep) for `reason`, shown to the user by the
    // system. Never fails: without a session bus the returned activity prevents nothing.
    virtual std::unique_ptr<Activity> begin(const std::string& reason) = 0;
};

// For a session without a way to inhibit sleep.
class NoSleepInhibitor final : public SleepInhibitor {
public:
    std::unique_ptr<Activity> begin(const std::string&) override { return std::make_unique<Activity>(); }
};
