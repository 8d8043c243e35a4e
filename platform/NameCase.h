#pragma once

#include <filesystem>
#include <optional>
#include <string>

// How a folder's volume compares file names. exFAT, FAT and most shares from other systems find a
// file under any case of its name ("film.mkv" opens "Film.mkv"); Linux's own file systems do not.
namespace platform {

// Whether names in `folder` are found under any case: tried with an entry of the folder whose name
// has letters, looked up with their case changed; a folder that does not exist yet, or holds no such
// entry, is told by the nearest folder above it on the same volume. None: it cannot be told (nothing
// to try with, or the folders cannot be read).
std::optional<bool> foldsCase(const std::filesystem::path& folder);

// The name under which the folder lists the entry that `path` finds, which on a volume that folds
// case may be spelled otherwise ("Film.mkv" for "film.mkv"). None when nothing is found at `path`.
std::optional<std::string> listedName(const std::filesystem::path& path);

// Whether something is found at `path` and listed under exactly that name.
bool listedAsNamed(const std::filesystem::path& path);

} // namespace platform
