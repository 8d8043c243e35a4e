#include "model/AppServices.h"

std::unique_ptr<platform::SettingsStore> AppServices::openJsonStore(const std::string& name) {
    return platform::JsonFileSettingsStore::open(platform::JsonFileSettingsStore::fileFor(name));
}
