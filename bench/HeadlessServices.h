#pragma once

#include "engine/tools/Tools.h"
#include "model/AppServices.h"
#include "platform/Clock.h"
#include "platform/MainQueue.h"
#include "platform/SettingsStore.h"
#include "tests/support/StandInTools.h"

// The services of a headless model for the benchmarks: the given main queue and clock (the test's
// manual ones, or the window's event loop and the wall clock), a store, and tools taken as found
// (with every encoder) without running them.
inline AppServices headlessServices(platform::MainQueue& queue, const platform::Clock& clock,
                                    platform::SettingsStore& store) {
    AppServices services;
    services.mainQueue = &queue;
    services.clock = &clock;
    services.standardStore = &store;
    services.locateTools = [](std::stop_token) { return standInTools(); };
    services.cleanLocalWork = nullptr;
    services.recoverSwaps = nullptr;
    return services;
}
