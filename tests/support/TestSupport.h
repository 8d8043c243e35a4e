#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/AppPaths.h"

namespace testsupport {

// A fresh folder below the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& rest) const { return path_ / rest; }

private:
    std::filesystem::path path_;
};

// Writes `content` to `file`, creating its folders.
void writeFile(const std::filesystem::path& file, const std::string& content);
std::string readFile(const std::filesystem::path& file);
// Every file and folder below `folder` (none when it does not exist).
std::vector<std::filesystem::path> filesBelow(const std::filesystem::path& folder);

// Where the generated clips and our fake tools are.
std::filesystem::path clipsDir();
std::filesystem::path fakesDir();
std::filesystem::path sourceDir();

// A test whose application folders (data, cache, state, config, runtime, videos, temp) all lie
// in a temporary folder of its own, so that nothing touches the user's real ones.
class IsolatedPathsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TempDir root_;
    platform::AppPaths paths_;

private:
    platform::AppPaths saved_;
};

} // namespace testsupport
