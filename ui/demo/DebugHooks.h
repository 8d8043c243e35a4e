#pragma once

#include "model/AfterScanHook.h"
#include "model/AppModelRef.h"

#include <chrono>
#include <functional>
#include <string>

class AppModel;
class DemoScreens;
namespace platform {
class MainQueue;
}

// Demonstrations and screenshots without a user at the keyboard, driven by launch switches and run at
// the end of every scan: stage a demonstration run, expand the table, select a file, start a sampling
// or conversion run, and write PNG snapshots of the largest window, the general settings or a file's
// detail sheet. Without switches it changes nothing and writes nothing.
//
// It keeps no state: every switch is read from the launch arguments when it is used. Its later steps
// run as delayed work on the main queue it is given (the model's), so it must outlive that queue's
// pending tasks.
class DebugHooks final : public AfterScanHook {
public:
    DebugHooks(DemoScreens& screens, platform::MainQueue& queue) : screens_(screens), queue_(queue) {}

    // Returns at once; what follows runs on the main queue.
    void afterScan(AppModel& model) override;

    // The pause between two looks at whether the model has become idle.
    static constexpr std::chrono::milliseconds idleCheckInterval{500};

private:
    using Action = std::function<void(AppModel&)>;

    // Requests one snapshot `delay` from now; a non-empty suffix goes into the file name.
    void snapshot(AppModel& model, std::chrono::milliseconds delay, const std::string& suffix);
    void takeSnapshot(AppModel& model, const std::string& path);
    // Runs `then` once the model is no longer busy; the first look comes one interval after the call,
    // also when the model is idle already. No limit and no time-out.
    void waitUntilIdle(AppModel& model, Action then);
    void checkIdle(AppModelRef model, Action then);
    void convertWhenIdle(AppModel& model);
    void showDemoRun(AppModel& model);

    DemoScreens& screens_;
    platform::MainQueue& queue_;
};
