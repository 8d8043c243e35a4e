/*
 * Asks the file system for its free bytes unless a process-wide override is set, which is copied
 * out under a mutex and called without it.
 */
#include "platform/FreeSpace.h"

#include <mutex>
#include <sys/statvfs.h>

namespace platform {
namespace {

std::mutex& overrideMutex() {
    static std::mutex mutex;
    return mutex;
}

FreeSpaceOverride& overrideSlot() {
    static FreeSpaceOverride slot;
    return slot;
}

} // namespace

void setFreeSpaceOverride(FreeSpaceOverride override) {
    std::scoped_lock lock(overrideMutex());
    overrideSlot() = std::move(override);
}

void clearFreeSpaceOverride() {
    setFreeSpaceOverride(nullptr);
}

std::optional<std::uint64_t> availableBytes(const std::filesystem::path& path) {
    FreeSpaceOverride override;
    {
        std::scoped_lock lock(overrideMutex());
        override = overrideSlot();
    }
    if (override) {
        return override(path);
    }
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    // Both factors are widened first, so a product beyond 32 bits does not wrap: 2,000,000 blocks
    // of 4096 bytes give 8,192,000,000.
    return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
}

} // namespace platform
