#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace platform {

// Bytes an ordinary user may still write on the volume that holds `path` (statvfs: f_bavail blocks
// of f_frsize bytes); nothing when the volume cannot be asked.
std::optional<std::uint64_t> availableBytes(const std::filesystem::path& path);

// Tests only, process-wide: while set, availableBytes asks this instead of the volume.
using FreeSpaceOverride = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;
void setFreeSpaceOverride(FreeSpaceOverride override);
void clearFreeSpaceOverride();

} // namespace platform
