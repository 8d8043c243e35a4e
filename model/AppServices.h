#pragma once

#include "model/AfterScanHook.h"
#include "model/DesktopShell.h"
#include "model/FolderPicker.h"
#include "model/SleepInhibitor.h"
#include "model/StatusServerSwitch.h"
#include "platform/LaunchArguments.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <string>

struct Tools;
namespace platform {
class Clock;
class InstanceCheck;
class MainQueue;
class SettingsStore;
} // namespace platform

// What the model needs from outside, handed to it at construction. Every service must outlive the
// model. Left empty, a service does nothing (no badge, no sleep prevention, no status server); the
// main queue and the standard store are required.
struct AppServices {
    // The system clock, the JSON stores and the engine's own start-up steps.
    AppServices();

    platform::MainQueue* mainQueue = nullptr;
    const platform::Clock* clock = nullptr;

    // The user's standard preferences. "statusPort" is always read here (below the launch arguments).
    platform::SettingsStore* standardStore = nullptr;
    // Opens the store of this name (the ".test" one); null when it cannot be opened.
    std::function<std::unique_ptr<platform::SettingsStore>(const std::string& name)> openStore;
    platform::LaunchArguments arguments;

    // Whether another instance runs; without one, none does.
    const platform::InstanceCheck* instances = nullptr;
    SleepInhibitor* sleepInhibitor = nullptr;
    DesktopShell* desktop = nullptr;
    FolderPicker* folderPicker = nullptr;
    StatusServerSwitch* statusServer = nullptr;
    AfterScanHook* afterScan = nullptr;

    // The engine's start-up steps; tests replace them to see them called or to make them fail.
    // Called off the main thread.
    std::function<Tools(std::stop_token)> locateTools;
    std::function<void()> cleanLocalWork;
    std::function<void()> recoverSwaps;

    // A store kept as a JSON file in the configuration folder; a broken file that it set aside is
    // named in the log.
    static std::unique_ptr<platform::SettingsStore> openJsonStore(const std::string& name);
};
