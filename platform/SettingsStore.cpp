/*
 * Keeps named JSON values behind a mutex, either in a map that lasts as long as the object or
 * mirrored into one JSON file. A file store comes into being only through open(), which settles
 * what is on disk first, so the constructor receives a JSON object in each case. From then on
 * reads are answered from memory, and a change hands a full snapshot to the background writer.
 * Removing unfinished saves works on the folder alone and needs no store object.
 */
#include "platform/SettingsStore.h"

#include "platform/AppIdentity.h"
#include "platform/AppPaths.h"
#include "platform/FileOps.h"
#include "platform/OpenFiles.h"
#include "platform/Uuid.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

std::optional<std::string> SettingsStore::string(std::string_view key) const {
    auto stored = value(key);
    if (!stored || !stored->is_string()) {
        return std::nullopt;
    }
    return stored->get<std::string>();
}

std::optional<nlohmann::json> MemorySettingsStore::value(std::string_view key) const {
    std::scoped_lock lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    return it->second;
}

void MemorySettingsStore::setValue(std::string_view key, nlohmann::json value) {
    std::scoped_lock lock(mutex_);
    values_.insert_or_assign(std::string(key), std::move(value));
    // Counts calls, not changes: storing the same value twice adds two.
    ++writes_;
}

std::size_t MemorySettingsStore::writeCount() const {
    std::scoped_lock lock(mutex_);
    return writes_;
}

fs::path JsonFileSettingsStore::fileFor(std::string_view name) {
    return AppPaths::current().configFolder() / (std::string(name) + ".json");
}

std::unique_ptr<JsonFileSettingsStore> JsonFileSettingsStore::open(const fs::path& file) {
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    // Tested before `ec`, since a missing file may set the error code as well. Any other error
    // must not pass for an empty store, or the next save would replace settings that merely could
    // not be read.
    if (status.type() == fs::file_type::not_found) {
        return std::unique_ptr<JsonFileSettingsStore>(
            new JsonFileSettingsStore(file, nlohmann::json::object()));
    }
    if (ec || status.type() != fs::file_type::regular) {
        return nullptr;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return nullptr;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return nullptr;
    }
    // With exceptions off, a syntax error gives a discarded value, which is no object either. So
    // an empty file, cut-off JSON and valid JSON such as [1] all take the path that sets the file
    // aside.
    nlohmann::json values = nlohmann::json::parse(text, nullptr, false);
    if (values.is_object()) {
        return std::unique_ptr<JsonFileSettingsStore>(new JsonFileSettingsStore(file, std::move(values)));
    }
    // Keep the broken file for the user to look at instead of overwriting it at the next change.
    const fs::path aside(file.string() + ".defekt-" + newUuid().substr(0, 8));
    try {
        fileops::moveNoReplace(file, aside);
    } catch (const std::exception&) {
        return nullptr;
    }
    std::unique_ptr<JsonFileSettingsStore> store(new JsonFileSettingsStore(file, nlohmann::json::object()));
    store->setAside_ = aside;
    return store;
}

std::vector<fs::path> JsonFileSettingsStore::removeUnfinishedSaves() {
    constexpr auto kLeftFor = std::chrono::minutes(10);
    const std::string ours(kBundleIdentifier);
    const fs::path folder = AppPaths::current().configFolder();
    const auto ofStore = [&](std::string_view name) {
        return name.starts_with(ours) && name.ends_with(".json");
    };
    std::vector<fs::path> removed;
    // Filled at the first file that is old enough, then reused, so a start without leftovers never
    // scans the processes.
    std::optional<std::set<FileKey>> open;
    for (const fs::path& temporary : fileops::unfinishedAtomicWrites(folder, ofStore)) {
        std::error_code ec;
        const auto written = fs::last_write_time(temporary, ec);
        // A file whose time cannot be read is kept. One written nine minutes ago is skipped, as is
        // one dated in the future, whose age comes out negative.
        if (ec || fs::file_time_type::clock::now() - written < kLeftFor) {
            continue;
        }
        if (!open) {
            open = filesOpenByProcesses();
        }
        if (anyOpen(temporary, *open)) {
            continue;
        }
        try {
            fileops::remove(temporary);
            removed.push_back(temporary);
        } catch (const std::exception&) {
            // Tried again at the next start.
        }
    }
    return removed;
}

// `writer_` is built from the member `file_`, not from the parameter, which has been moved from by
// then. This relies on `file_` being declared before `writer_`.
JsonFileSettingsStore::JsonFileSettingsStore(fs::path file, nlohmann::json values)
    : file_(std::move(file)), values_(std::move(values)), writer_(file_) {}

std::optional<nlohmann::json> JsonFileSettingsStore::value(std::string_view key) const {
    std::scoped_lock lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    return *it;
}

void JsonFileSettingsStore::setValue(std::string_view key, nlohmann::json value) {
    std::scoped_lock lock(mutex_);
    values_[std::string(key)] = std::move(value);
    // Taken under the lock, so that the writer gets the snapshots in the order of the changes. File
    // names are bytes, not always UTF-8: replace what cannot be written instead of throwing.
    writer_.write(values_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Runs without the mutex: a setValue() that has returned has already handed over its snapshot, and
// other threads can go on reading while this one waits.
bool JsonFileSettingsStore::flush() {
    return writer_.flush();
}

} // namespace platform
