#pragma once

#include "engine/tools/Tools.h"
#include "model/AppServices.h"
#include "platform/MainQueue.h"
#include "platform/SettingsStore.h"

// The services of a headless model for the benchmarks: found tools that can encode everything (taken
// as found, without running them), no start-up clean-up. Nothing else is touched on disk.
inline AppServices headlessServices(platform::MainQueue& queue, platform::SettingsStore& store) {
    AppServices services;
    services.mainQueue = &queue;
    services.standardStore = &store;
    services.locateTools = [](std::stop_token) {
        Tools tools;
        tools.ffmpeg = "/usr/bin/ffmpeg";
        tools.ffprobe = "/usr/bin/ffprobe";
        tools.hasX265 = true;
        tools.hasSVTAV1 = true;
        tools.version = "ffmpeg";
        return tools;
    };
    services.cleanLocalWork = nullptr;
    services.recoverSwaps = nullptr;
    return services;
}

// The same on the test's manual main queue and fake clock, with a store in memory.
inline AppServices headlessServices(platform::ManualMainQueue& queue, platform::FakeClock& clock,
                                    platform::MemorySettingsStore& store) {
    AppServices services = headlessServices(static_cast<platform::MainQueue&>(queue), store);
    services.clock = &clock;
    return services;
}
