#pragma once

#include "engine/tools/Tools.h"
#include "model/AppServices.h"
#include "platform/MainQueue.h"
#include "platform/SettingsStore.h"

// The services of a headless model for the benchmarks: the test's main queue and clock, a store in
// memory, and tools taken as found (with every encoder) without running them.
inline AppServices headlessServices(platform::ManualMainQueue& queue, platform::FakeClock& clock,
                                    platform::MemorySettingsStore& store) {
    AppServices services;
    services.mainQueue = &queue;
    services.clock = &clock;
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
