#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

// A path that copies share instead of duplicating. A probe result lives as long as its record, whose
// id already holds the same path; a std::filesystem::path also allocates a list of its components,
// so a second copy costs a few hundred bytes per file. Reads as the path wherever a path is wanted.
class SharedPath {
public:
    SharedPath() = default;
    template <typename Source>
        requires std::is_constructible_v<std::filesystem::path, Source&&>
    SharedPath(Source&& source)
        : path_(std::make_shared<const std::filesystem::path>(std::forward<Source>(source))) {}
    // Takes a path that someone else already holds; null reads as the empty path.
    explicit SharedPath(std::shared_ptr<const std::filesystem::path> shared) : path_(std::move(shared)) {}

    const std::filesystem::path& path() const { return path_ ? *path_ : empty(); }
    operator const std::filesystem::path&() const { return path(); }
    std::string string() const { return path().string(); }
    std::filesystem::path filename() const { return path().filename(); }

    friend bool operator==(const SharedPath& a, const std::filesystem::path& b) { return a.path() == b; }

private:
    static const std::filesystem::path& empty() {
        static const std::filesystem::path none;
        return none;
    }

    std::shared_ptr<const std::filesystem::path> path_;
};
