#pragma once

#include "engine/media/MediaInfo.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

// A folder's video files, the leftovers of earlier runs, and ffprobe's view of one file. Every
// function is stateless and may run on any thread, several at once.
namespace Prober {

// The 18 lower-case file-name extensions that count as video files.
const std::set<std::string, std::less<>>& videoExtensions();

// Every regular file below `root` with a video extension (any letter case), in the file manager's
// order of their full paths. Hidden files and folders are passed over, symbolic links are never
// followed, and a folder that cannot be read is skipped; this never fails.
std::vector<std::filesystem::path> findVideos(const std::filesystem::path& root);

// Deletes the hidden temporary and upload files that earlier conversions may have left below
// `root` (also inside hidden folders, never behind a symbolic link), logs each, and returns how
// many were deleted. What cannot be deleted is passed over.
int removeLeftovers(const std::filesystem::path& root);

// The file's path relative to `root` after resolving symbolic links ("" for the root itself), or
// just its name when it does not lie below `root`.
std::string relativePath(const std::filesystem::path& file, const std::filesystem::path& root);

// Runs ffprobe on the file and reads its answer. Throws ToolError::failed when ffprobe fails or
// answers with something other than a JSON object; the JSON parser's, the file system's and the
// launch error pass through unchanged. A stop request ends ffprobe, which then counts as failed.
MediaInfo probe(const std::filesystem::path& file, const std::filesystem::path& ffprobe,
                std::stop_token stop = {});

// Builds the record from ffprobe's JSON object; whatever is missing or odd takes its default.
MediaInfo parse(const nlohmann::json& json, const std::filesystem::path& file, std::int64_t fileSize,
                std::chrono::system_clock::time_point modified);

} // namespace Prober
