#pragma once

#include "model/AppServices.h"
#include "platform/MainQueue.h"
#include "platform/SettingsStore.h"
#include "tests/support/StandInTools.h"

// The services of a model in a benchmark: found tools that can encode everything, no start-up
// clean-up. Nothing else is touched on disk.
inline AppServices headlessServices(platform::MainQueue& queue, platform::SettingsStore& store) {
    AppServices services;
    services.mainQueue = &queue;
    services.standardStore = &store;
    services.locateTools = [](std::stop_token) {
        return standInTools();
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
