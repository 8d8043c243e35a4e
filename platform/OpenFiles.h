#pragma once

#include <filesystem>
#include <set>
#include <sys/types.h>
#include <utility>

// Which files running processes hold open, as /proc shows them (every process of this user, or
// all of them for root). Leftover removal asks before it deletes a work file: a process that still
// writes it (an ffmpeg that outlived a crashed run) must not lose it under its feet.
namespace platform {

using FileKey = std::pair<dev_t, ino_t>;

// The device and inode of every regular file open in a process that can be looked into.
std::set<FileKey> filesOpenByProcesses();

// Whether `path`, or any file below it when it is a folder, is among `open`. Never follows links.
bool anyOpen(const std::filesystem::path& path, const std::set<FileKey>& open);

} // namespace platform
