#pragma once

#include "engine/convert/ConversionJob.h"
#include "engine/publish/SwapJournal.h"
#include "engine/tools/Tools.h"
#include "model/AfterScanHook.h"
#include "model/DesktopShell.h"
#include "model/FolderPicker.h"
#include "model/SleepInhibitor.h"
#include "model/StatusServerSwitch.h"
#include "platform/Clock.h"
#include "platform/InstanceLock.h"
#include "platform/LaunchArguments.h"
#include "platform/MainQueue.h"
#include "platform/SettingsStore.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <string>

// What the model needs from outside, handed to it at construction. Every service must outlive the
// model. Left empty, a service does nothing (no badge, no sleep prevention, no status server); the
// main queue and the standard store are required.
struct AppServices {
    platform::MainQueue* mainQueue = nullptr;
    const platform::Clock* clock = &platform::SystemClock::shared();

    // The user's standard preferences. "statusPort" is always read here (below the launch arguments).
    platform::SettingsStore* standardStore = nullptr;
    // Opens the store of this name (the ".test" one); null when it cannot be opened.
    std::function<std::unique_ptr<platform::SettingsStore>(const std::string& name)> openStore =
        openJsonStore;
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
    std::function<Tools(std::stop_token)> locateTools = [](std::stop_token stop) {
        return Tools::locate(stop);
    };
    std::function<void()> cleanLocalWork = [] { ConversionJob::cleanLocalWork(); };
    std::function<void()> recoverSwaps = [] { SwapJournal::recover(); };

    // A store kept as a JSON file in the configuration folder.
    static std::unique_ptr<platform::SettingsStore> openJsonStore(const std::string& name);
};
