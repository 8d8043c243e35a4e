#pragma once

#include <filesystem>
#include <system_error>
#include <utility>

// A work file that is deleted when it goes out of scope, however the work on it ends: finished,
// failed or cancelled. The deletion ignores its own errors (the file may never have been written).
class TemporaryFile {
public:
    explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};
