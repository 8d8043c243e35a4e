#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A store of the user's preferences: named JSON values, saved at every change.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    virtual std::optional<nlohmann::json> value(std::string_view key) const = 0;
    // Stores the value and saves the store at once. False when saving failed; the value then stays in
    // effect in memory only.
    virtual bool setValue(std::string_view key, nlohmann::json value) = 0;

    // The key's value when it is a text.
    std::optional<std::string> string(std::string_view key) const;
};

// A store that lives in memory only: for tests, and in place of a store that cannot be opened.
class MemorySettingsStore final : public SettingsStore {
public:
    std::optional<nlohmann::json> value(std::string_view key) const override;
    bool setValue(std::string_view key, nlohmann::json value) override;

    // How many times a value was stored.
    std::size_t writeCount() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, nlohmann::json, std::less<>> values_;
    std::size_t writes_ = 0;
};

// A store kept as one JSON object in a file, rewritten atomically at every change, so that a crash
// leaves either the old or the new content.
class JsonFileSettingsStore final : public SettingsStore {
public:
    // The file of the store with this name: "<name>.json" in the application's configuration folder.
    static std::filesystem::path fileFor(std::string_view name);

    // Opens the store kept in `file`. A missing file is an empty store. A file that holds no JSON object
    // is set aside under a new name beside it (nothing of the user's is overwritten) and the store starts
    // empty. None when the file cannot be read or the broken one cannot be set aside.
    static std::unique_ptr<JsonFileSettingsStore> open(const std::filesystem::path& file);

    std::optional<nlohmann::json> value(std::string_view key) const override;
    bool setValue(std::string_view key, nlohmann::json value) override;

    const std::filesystem::path& file() const { return file_; }

private:
    JsonFileSettingsStore(std::filesystem::path file, nlohmann::json values);

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    nlohmann::json values_;
};

} // namespace platform
