#pragma once

#include "model/AppServices.h"

// The services of a model in a benchmark: found tools that can encode everything, no start-up
// clean-up. Nothing else is touched on disk.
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
