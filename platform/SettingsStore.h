#pragma once

#include "platform/BackgroundFileWriter.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A store of the user's preferences: named JSON values, saved at every change.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    virtual std::optional<nlohmann::json> value(std::string_view key) const = 0;
    // Stores the value, in effect at once, and starts saving the store; returns without waiting for
    // the disk. A save that fails leaves the value in effect in memory only.
    virtual void setValue(std::string_view key, nlohmann::json value) = 0;
    // Returns once every value stored before the call is saved or its save has failed; false when the
    // last save failed. Called when the application quits.
    virtual bool flush() { return true; }

    // The key's value when it is a text.
    std::optional<std::string> string(std::string_view key) const;
};

// A store that lives in memory only: for tests, and in place of a store that cannot be opened.
class MemorySettingsStore final : public SettingsStore {
public:
    std::optional<nlohmann::json> value(std::string_view key) const override;
    void setValue(std::string_view key, nlohmann::json value) override;

    // How many times a value was stored.
    std::size_t writeCount() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, nlohmann::json, std::less<>> values_;
    std::size_t writes_ = 0;
};

// A store kept as one JSON object in a file, rewritten atomically after every change, so that a crash
// leaves either the old or the new content. The file is written on a thread of its own in the order of
// the changes (a slow or stuck disk never holds up the caller), and ends with the last change.
class JsonFileSettingsStore final : public SettingsStore {
public:
    // The file of the store with this name: "<name>.json" in the application's configuration folder.
    static std::filesystem::path fileFor(std::string_view name);

    // Opens the store kept in `file`. A missing file is an empty store. A file that holds no JSON object
    // is set aside under a new name beside it (nothing of the user's is overwritten; see setAside())
    // and the store starts empty. None when the file cannot be read or the broken one cannot be set
    // aside.
    static std::unique_ptr<JsonFileSettingsStore> open(const std::filesystem::path& file);

    // Removes the temporary files that the saves of the application's stores left in the
    // configuration folder when killed: only those no process holds open and last written at least
    // ten minutes ago, so that a save under way (in this instance or another) keeps its own. Returns
    // what it removed; never throws.
    static std::vector<std::filesystem::path> removeUnfinishedSaves();

    std::optional<nlohmann::json> value(std::string_view key) const override;
    void setValue(std::string_view key, nlohmann::json value) override;
    bool flush() override;

    const std::filesystem::path& file() const { return file_; }
    // Where the broken file that open() found was set aside; none when it found none.
    const std::optional<std::filesystem::path>& setAside() const { return setAside_; }

private:
    JsonFileSettingsStore(std::filesystem::path file, nlohmann::json values);

    std::filesystem::path file_;
    std::optional<std::filesystem::path> setAside_;
    mutable std::mutex mutex_;
    nlohmann::json values_;
    BackgroundFileWriter writer_;
};

} // namespace platform
