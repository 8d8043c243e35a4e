/*
 * Takes the facts that tell one state of a file from another, and compares two such readings.
 * identify() asks everything through one descriptor, decides by the type of the file system
 * whether inode numbers can be relied on, and adds the birth time where statx delivers it. The
 * decision travels with the reading as inodeKept, and unchanged() chooses the strict or the loose
 * comparison by it.
 */
#include "platform/FileIdentity.h"

#include "platform/FileOps.h"
#include "platform/Mounts.h"

#include <cerrno>

#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {
namespace {

// statfs(2) type numbers.
constexpr long kFuseMagic = 0x65735546;
constexpr long kCifsMagic = 0xFF534D42;
constexpr long kSmb2Magic = 0xFE534D42;

// Compares whole options between commas: a search for "serverino" does not hit "noserverino", as a
// plain substring search would.
bool hasOption(std::string_view options, std::string_view wanted) {
    std::istringstream in{std::string(options)};
    std::string option;
    while (std::getline(in, option, ',')) {
        if (option == wanted) {
            return true;
        }
    }
    return false;
}

bool isSmb(long fsType) {
    return fsType == kCifsMagic || fsType == kSmb2Magic;
}

// The options of the mount that holds `path`; read only for the volumes whose rule needs them.
std::string superOptionsOf(dev_t device, const std::filesystem::path& path) {
    const auto mounts = VolumeSources::current().mounts();
    std::error_code error;
    const MountEntry* mount =
        findMount(mounts, std::filesystem::absolute(path, error), DeviceId{::major(device), ::minor(device)});
    // A mount that is not found reads as having no options, so an SMB volume then counts as
    // keeping its numbers.
    return mount != nullptr ? mount->superOptions : "";
}

// What cannot be found out counts as kept: the stricter comparison.
bool keepsInodeNumbers(int fd, dev_t device, const std::filesystem::path& path) {
    struct statfs volume {};
    if (::fstatfs(fd, &volume) != 0) {
        return true;
    }
    const auto type = static_cast<long>(volume.f_type);
    // Only the SMB rule looks at the options, so other volumes are spared the reading of the mount
    // table.
    return volumeKeepsInodeNumbers(type, isSmb(type) ? superOptionsOf(device, path) : "");
}

} // namespace

bool volumeKeepsInodeNumbers(long fsType, std::string_view superOptions) {
    if (fsType == kFuseMagic) {
        return false;
    }
    return !isSmb(fsType) || !hasOption(superOptions, "noserverino");
}

std::optional<FileIdentity> identify(const std::filesystem::path& path) {
    std::error_code ignored;
    return identify(path, ignored);
}

std::optional<FileIdentity> identify(const std::filesystem::path& path, std::error_code& error) {
    // Without an injected fault this also clears `error`, so a code left by an earlier call does
    // not survive a success.
    error = fileops::injectedFault(fileops::Op::identify, path);
    if (error) {
        return std::nullopt;
    }
    // One descriptor for both questions, so that they are about the same file; O_PATH neither opens
    // the file on its volume nor follows a symlink.
    const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = std::error_code(errno, std::generic_category());
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Taken before close, which may overwrite errno.
        error = std::error_code(errno, std::generic_category());
        ::close(fd);
        return std::nullopt;
    }
    auto ns = [](const struct timespec& t) {
        // Widened to 64 bits before the multiplication: 2 s and 5 ns become 2'000'000'005.
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    // The values follow the order of the fields in FileIdentity; bornNs stays empty until statx
    // has answered.
    FileIdentity id{st.st_dev,      st.st_ino,      static_cast<std::int64_t>(st.st_size),
                    ns(st.st_mtim), ns(st.st_ctim), keepsInodeNumbers(fd, st.st_dev, path)};
    struct statx birth {};
    // The empty path with AT_EMPTY_PATH asks about the descriptor itself. A successful call is not
    // enough: the mask tells whether the volume filled in the birth time.
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BTIME, &birth) == 0 &&
        (birth.stx_mask & STATX_BTIME) != 0) {
        id.bornNs =
            static_cast<std::int64_t>(birth.stx_btime.tv_sec) * 1'000'000'000 + birth.stx_btime.tv_nsec;
    }
    ::close(fd);
    return id;
}

bool nothingAt(const std::error_code& error) {
    // std::errc compares by meaning, so codes of the generic and of the system category both
    // match.
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

bool unchanged(const FileIdentity& noted, const FileIdentity& now) {
    // One reading without lasting numbers is enough to make the inode useless for the comparison.
    if (noted.inodeKept && now.inodeKept) {
        return noted == now;
    }
    // Inode, change time and birth time are left out. A file noted as inode 12 and now seen as 40,
    // with the same device, size and modification time, counts as unchanged.
    return noted.device == now.device && noted.size == now.size && noted.modifiedNs == now.modifiedNs;
}

bool unchanged(const std::optional<FileIdentity>& noted, const std::optional<FileIdentity>& now) {
    // A missing reading on either side counts as changed, even when both are missing.
    return noted && now && unchanged(*noted, *now);
}

} // namespace platform
