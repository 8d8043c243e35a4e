#pragma once

#include "platform/FileIdentity.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

// A source that another program overwrites, or replaces by a rename, while it is being converted is
// left alone: the result was made from what it was before, and the new file is not ours to move.
namespace UnchangedSource {

// The German text of that failure.
const char* message();
// The German text when the source's identity cannot be read at all (a drive that fails or has gone):
// whether it changed is not known, so it is left alone all the same.
std::string uncheckedMessage(const std::error_code& error, const std::filesystem::path& source);

// Throws ToolError with message() unless `source` is still the file noted in `noted`, unchanged
// (platform::unchanged: on a volume that numbers files anew, by its size and modification time). No
// noted identity: nothing to compare, nothing thrown. A file whose identity cannot be read for another
// reason than being gone throws uncheckedMessage().
void require(const std::filesystem::path& source, const std::optional<platform::FileIdentity>& noted);

// The same for a file that this process has renamed or given a second name since: a hard link
// changes its change time, and a share may number a renamed file anew, so only its size and
// modification time tell.
void requireSameContent(const std::filesystem::path& file, const std::optional<platform::FileIdentity>& noted);

} // namespace UnchangedSource
