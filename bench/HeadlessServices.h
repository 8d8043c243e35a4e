#pragma once

#include "model/AppServices.h"
#include "platform/MainQueue.h"
#include "platform/SettingsStore.h"

// The services of a headless model for the benchmarks: a main queue, a store, and tools taken as
// found (with every encoder) without running them; no start-up clean-up, nothing touched on disk.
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

// The same on the test's main queue and clock, with the store in memory.
inline AppServices headlessServices(platform::ManualMainQueue& queue, platform::FakeClock& clock,
                                    platform::MemorySettingsStore& store) {
    AppServices services = headlessServices(static_cast<platform::MainQueue&>(queue), store);
    services.clock = &clock;
    return services;
}
