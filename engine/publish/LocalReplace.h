#pragma once

#include "engine/publish/SwapJournal.h"
#include "platform/FileIdentity.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Replacing an original on a local volume: the verified result takes its place and the original
// goes to the trash. Each replacement is recorded in the swap journal before the first step, so that
// after a crash at any point the video is visible in its folder, under its own name or the result's,
// and the original is in its place, in the trash, or under a hidden name that recovery (never the
// removal of leftovers) brings back or to the trash.
namespace LocalReplace {

// Puts `result` (a synced file of `resultSize` bytes in the target folder) at `target` and moves
// `source` to the trash. When `source` is no longer the file noted in `noted`, nothing of it is
// touched and ToolError says so. Throws ToolError with a German text or the file system's error;
// the original is then in its place, or the text says where it lies.
void replace(const std::filesystem::path& source, const std::filesystem::path& result,
             const std::filesystem::path& target, const std::filesystem::path& clash, std::int64_t resultSize,
             const std::optional<platform::FileIdentity>& noted);

// Finishes or undoes an interrupted local replacement; returns whether the entry stays in the journal.
// For SwapJournal::recover, under its lock.
bool recover(const SwapJournal::Entry& entry, std::vector<std::string>& messages);

} // namespace LocalReplace
