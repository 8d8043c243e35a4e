#pragma once

#include "tests/support/TestSupport.h"

#include <filesystem>
#include <string>

namespace testsupport {

// An exFAT volume of the test's own (a sparse image of 1 GB: the free-space checks want room),
// mounted through FUSE from a loop device: names on it are compared with their case folded, as on
// most external drives. Needs root, a free loop device, mkfs.exfat and mount.exfat-fuse; where one
// is missing, `missing()` says which, for GTEST_SKIP.
class CaseFoldingVolume {
public:
    CaseFoldingVolume();
    ~CaseFoldingVolume();
    CaseFoldingVolume(const CaseFoldingVolume&) = delete;
    CaseFoldingVolume& operator=(const CaseFoldingVolume&) = delete;

    // Empty when the volume is mounted.
    const std::string& missing() const { return missing_; }
    // The volume's root folder.
    const std::filesystem::path& path() const { return mountPoint_; }
    std::filesystem::path operator/(const std::filesystem::path& rest) const { return mountPoint_ / rest; }

private:
    TempDir dir_;
    std::filesystem::path mountPoint_;
    std::string missing_;
    bool mounted_ = false;
};

} // namespace testsupport
