/*
 * Fills in the defaults: the system clock, JSON stores, and start-up steps that call into the
 * engine when they are run, not at construction.
 */
#include "model/AppServices.h"

#include "engine/convert/ConversionJob.h"
#include "engine/media/Log.h"
#include "engine/publish/SwapJournal.h"
#include "engine/tools/Tools.h"
#include "platform/Clock.h"
#include "platform/SettingsStore.h"

AppServices::AppServices()
    : clock(&platform::SystemClock::shared()), openStore(openJsonStore),
      locateTools([](std::stop_token stop) { return Tools::locate(stop); }),
      cleanLocalWork([] { ConversionJob::cleanLocalWork(); }), recoverSwaps([] { SwapJournal::recover(); }) {}

std::unique_ptr<platform::SettingsStore> AppServices::openJsonStore(const std::string& name) {
    auto store = platform::JsonFileSettingsStore::open(platform::JsonFileSettingsStore::fileFor(name));
    // Setting a file aside is not a failure: the store is still returned. A null store passes
    // through unlogged.
    if (store && store->setAside()) {
        Log::write("Einstellungen nicht lesbar, es gelten die Voreinstellungen; beiseitegelegt: " +
                   store->setAside()->string());
    }
    return store;
}
