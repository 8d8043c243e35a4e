#pragma once

#include "platform/FileIdentity.h"

#include <filesystem>
#include <optional>

// A source that another program overwrites, or replaces by a rename, while it is being converted is
// left alone: the result was made from what it was before, and the new file is not ours to move.
namespace UnchangedSource {

// The German text of that failure.
const char* message();

// Throws ToolError with message() unless `source` is still the file noted in `noted`, unchanged
// (platform::unchanged: on a volume that numbers files anew, by its size and modification time). No
// noted identity: nothing to compare, nothing thrown.
void require(const std::filesystem::path& source, const std::optional<platform::FileIdentity>& noted);

// The same for a file that this process has renamed or given a second name since: a hard link
// changes its change time, and a share may number a renamed file anew, so only its size and
// modification time tell.
void requireSameContent(const std::filesystem::path& file, const std::optional<platform::FileIdentity>& noted);

} // namespace UnchangedSource
