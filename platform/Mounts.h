#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the kernel says about mounted volumes: /proc/self/mountinfo and the block devices in sysfs.
// Reading these may block on a dead network mount, so callers stay off the main thread.
namespace platform {

struct DeviceId {
    unsigned major = 0;
    unsigned minor = 0;
    bool operator==(const DeviceId&) const = default;
};

// One line of mountinfo, with the kernel's octal escapes (\040 for a blank) undone.
struct MountEntry {
    DeviceId device;
    std::string root;                 // the folder of the file system that is mounted ("/" for all of it)
    std::filesystem::path mountPoint; // where it is mounted
    std::string fsType;               // "ext4", "nfs4", "fuse.sshfs"
    std::string source;               // "/dev/sdb1", "//nas/videos", "nas:/export"
    std::string superOptions;         // the file system's own options: "rw,vers=3.1.1,noserverino"
};

// Malformed lines are skipped.
std::vector<MountEntry> parseMountInfo(std::string_view text);

// The mount that holds `path` (absolute, symbolic links resolved). Among the mounts of `device`
// the one with the longest mount point that contains `path`; when none of them contains it, the
// last mount of the device; without a device (or none listed), the longest mount point that
// contains `path`. Later lines win ties: they are mounted over the earlier ones.
const MountEntry* findMount(const std::vector<MountEntry>& mounts, const std::filesystem::path& path,
                            std::optional<DeviceId> device);

// Whether `path` is `folder` or lies below it, compared component by component.
bool pathIsWithin(const std::filesystem::path& path, const std::filesystem::path& folder);

// Where the mount information comes from; tests point these at texts and folders of their own.
struct VolumeSources {
    std::optional<std::string> mountInfoText; // used instead of reading mountInfoFile when set
    std::filesystem::path mountInfoFile = "/proc/self/mountinfo";
    std::filesystem::path sysfsRoot = "/sys";

    // The process-wide sources: the real system until a test replaces them.
    static VolumeSources current();
    static void setCurrent(VolumeSources sources);

    // The mount table; empty when it cannot be read.
    std::vector<MountEntry> mounts() const;
    // Whether the block device is removable or attached through USB (a partition counts by its
    // disk). `deviceName` ("sdb1", from the source "/dev/sdb1") is the fallback for file systems
    // whose mountinfo device is anonymous (btrfs). Unknown devices are not removable.
    bool isRemovable(DeviceId device, std::string_view deviceName) const;
};

// The device that holds `path` (stat's st_dev), or nothing when stat fails.
std::optional<DeviceId> deviceOf(const std::filesystem::path& path);

} // namespace platform
