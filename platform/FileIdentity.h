#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <sys/types.h>

namespace platform {

// What tells one state of a file from another without reading it: which file it is (device, inode
// and birth time) and whether it was written or replaced since (size, modification and change time).
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    // Whether the volume keeps a file's inode number and change time for as long as the file exists.
    // A FUSE volume without numbers of its own (sshfs) numbers a file anew whenever the kernel has
    // dropped it from its cache, and makes its change time up; SMB without server inode numbers
    // ("noserverino") numbers files on the client the same way.
    bool inodeKept = true;
    // When the file was made (statx), where the volume tells: tells a file from a later one that
    // got the same inode number back, as ext4 hands out a freed number again.
    std::optional<std::int64_t> bornNs;

    // The same file, whatever has been done to it.
    bool sameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path` itself (a symlink is not followed); none when it cannot be read.
std::optional<FileIdentity> identify(const std::filesystem::path& path);
// The same, with the reason when there is none: ENOENT for a file that is gone, EIO or ENOTCONN for
// a drive that can no longer be read.
std::optional<FileIdentity> identify(const std::filesystem::path& path, std::error_code& error);
// Whether such an error says that nothing lies at the path any more (ENOENT, ENOTDIR), rather than
// that what lies there cannot be read.
bool nothingAt(const std::error_code& error);

// Whether a volume of statfs(2) type `fsType`, mounted with the file system options `superOptions`
// (mountinfo's last field), keeps inode numbers: every FUSE volume counts as not keeping them, since
// none tells whether it has numbers of its own, and SMB when mounted "noserverino".
bool volumeKeepsInodeNumbers(long fsType, std::string_view superOptions);

// Whether `now` is the file noted in `noted`, as it was then: every field where the volume keeps
// them; where it numbers files anew, the same volume, size and modification time.
bool unchanged(const FileIdentity& noted, const FileIdentity& now);
bool unchanged(const std::optional<FileIdentity>& noted, const std::optional<FileIdentity>& now);

} // namespace platform
