#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/FileIdentity.h"

// Replacing an original on a network volume, where there is no trash and a crash may come at any
// point: the original is parked under a hidden name, the new file is moved into place, the original
// is renamed visibly and then deleted. Each swap is recorded in the swap journal before its first
// rename, so that SwapJournal::recover() finishes or undoes it after a crash.
namespace NetworkSwap {

// "." + file name + ".quorrin-original" beside the source; when something already lies there (a parked
// original of an earlier swap that could not be recovered yet) a numbered variant that is free, so
// that no earlier original is ever removed to make room.
std::filesystem::path parkedPath(const std::filesystem::path& source);

// base + " (Original)." + extension beside the source.
std::filesystem::path renamedPath(const std::filesystem::path& source);

// Swaps `replacement` (a verified file of `replacementSize` bytes, on the same volume) in as `final`
// and removes `source`. Throws ToolError with a German text when the swap cannot be made; the
// original is then back at its place, or, when even that failed, its parked place stays recorded in
// the journal for the next recovery and the text says so.
// When `source` is no longer the file noted in `noted`, nothing of it is touched and ToolError says so.
void swap(const std::filesystem::path& source, const std::filesystem::path& replacement,
          const std::filesystem::path& final, std::int64_t replacementSize,
          const std::optional<platform::FileIdentity>& noted = std::nullopt);

} // namespace NetworkSwap
