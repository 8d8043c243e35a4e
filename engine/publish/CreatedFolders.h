#pragma once

#include <filesystem>

// The output folders this program made, remembered across runs and crashes (in the data folder, with
// each folder's device and inode), so that a clean-up removes an empty folder only when it is one of
// ours and never one that the user made in the output tree. Losing a record only ever keeps a folder.
namespace CreatedFolders {

// Creates `folder` with its missing parents (each synced into its parent) and remembers every folder
// it made. Throws the file system's error when a folder cannot be made.
void create(const std::filesystem::path& folder);

// Whether the folder at `folder` is one that this program made (that very folder, not a later one of
// the same name; on a volume that numbers folders anew, such as sshfs, a folder of that name on the
// same mount, which is all it can tell).
bool isOurs(const std::filesystem::path& folder);

// Forgets `folder` (removed, or found to be another's), after syncing its parent so that a removal
// is on the disk before the record says so.
void forget(const std::filesystem::path& folder);

} // namespace CreatedFolders
