/*
 * Builds an exFAT file system in an image file, attaches it to a loop device and mounts it, all by
 * running system programs through the shell. The constructor goes through these steps in order and
 * stops at the first that fails, leaving the reason in `missing_` instead of throwing. `mounted_`
 * becomes true only once the mount succeeded, and it alone decides whether the destructor has
 * something to unmount.
 */
#include "tests/support/CaseFoldingVolume.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsupport {
namespace {

// Looks in fixed folders rather than in PATH, which may lack the sbin ones. An empty path means
// that no executable was found.
fs::path systemProgram(const std::string& name) {
    for (const char* folder : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}) {
        fs::path program = fs::path(folder) / name;
        if (::access(program.c_str(), X_OK) == 0) {
            return program;
        }
    }
    return {};
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// Runs a shell command; its standard output, trimmed, or nothing when it failed.
std::optional<std::string> output(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string text;
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        text += buffer.data();
    }
    // A non-zero status discards the text, even if the command printed some before it failed.
    if (::pclose(pipe) != 0) {
        return std::nullopt;
    }
    // A newline left after the device name would end the mount command early, since the name is
    // put into the middle of it.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

bool succeeds(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

CaseFoldingVolume::CaseFoldingVolume() : mountPoint_(dir_ / "volume") {
    const fs::path mkfs = systemProgram("mkfs.exfat");
    const fs::path mount = systemProgram("mount.exfat-fuse");
    const fs::path losetup = systemProgram("losetup");
    if (::geteuid() != 0) {
        missing_ = "a case-folding test volume needs root (loop device and FUSE mount)";
    } else if (mkfs.empty() || mount.empty() || losetup.empty()) {
        missing_ = "a case-folding test volume needs mkfs.exfat, mount.exfat-fuse and losetup "
                   "(Debian: exfatprogs, exfat-fuse)";
    } else if (!fs::exists("/dev/fuse") || !fs::exists("/dev/loop-control")) {
        missing_ = "a case-folding test volume needs /dev/fuse and /dev/loop-control";
    }
    if (!missing_.empty()) {
        return;
    }
    const fs::path image = dir_ / "exfat.img";
    fs::create_directories(mountPoint_);
    if (!succeeds("truncate -s 1G " + quoted(image)) || !succeeds(mkfs.string() + " " + quoted(image))) {
        missing_ = "cannot make an exFAT image";
        return;
    }
    // Tests running side by side may reach for the same free loop device: try again.
    std::optional<std::string> device;
    // At most ten tries with 200 ms between them, about two seconds. A successful run that printed
    // nothing also ends the loop, hence the check for an empty name below.
    for (int attempt = 0; attempt < 10 && !device; ++attempt) {
        device = output(losetup.string() + " --find --show " + quoted(image));
        if (!device) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    if (!device || device->empty()) {
        missing_ = "no free loop device";
        return;
    }
    mounted_ = succeeds(mount.string() + " " + *device + " " + quoted(mountPoint_));
    // Detached now, the device goes away by itself once the FUSE daemon lets go of it.
    succeeds(losetup.string() + " --detach " + *device);
    if (!mounted_) {
        missing_ = "mount.exfat-fuse failed on " + *device;
    }
}

// This body runs before `dir_` is destroyed, so the volume is unmounted before its mount point and
// image are deleted. It gives up after 50 tries, about five seconds.
CaseFoldingVolume::~CaseFoldingVolume() {
    if (!mounted_) {
        return;
    }
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (succeeds("umount " + quoted(mountPoint_))) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // a file still open: a moment later
    }
}

} // namespace testsupport
