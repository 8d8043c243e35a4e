#pragma once

#include <filesystem>
#include <vector>

// The output folders this program made, remembered across runs and crashes (in the data folder, with
// each folder's device, inode and birth time), so that a clean-up removes an empty folder only when it
// is one of ours and never one that the user made in the output tree. Losing a record only ever keeps
// a folder; a record that cannot be read counts as none. Every read-modify-write holds a lock that
// other instances of the application honour too. Nothing here throws but `create`.
namespace CreatedFolders {

// Creates `folder` with its missing parents (each synced into its parent) and remembers every folder
// it made. Throws the file system's error when a folder cannot be made; a failure to remember them
// keeps them unrecorded.
void create(const std::filesystem::path& folder);

// Whether the folder at `folder` is one that this program made (that very folder, not a later one of
// the same name, also where the volume hands its inode number out again; on a volume that numbers
// folders anew, such as sshfs, a folder of that name on the same mount, which is all it can tell).
bool isOurs(const std::filesystem::path& folder);

// Forgets `folder` (removed, or found to be another's), after syncing its parent so that a removal
// is on the disk before the record says so.
void forget(const std::filesystem::path& folder);

// Forgets the records of `top` and the folders below it that are gone or are now other folders: for
// the scan's walk over an output tree, which the user may have deleted.
void forgetGoneBelow(const std::filesystem::path& top);

// Removes the temporary files of saves of the record that a kill stopped, each logged. Under the
// record's lock no save is under way in any instance, so every one found is stale.
void removeUnfinishedSaves();

// The recorded folders, for inspection.
std::vector<std::filesystem::path> recorded();

} // namespace CreatedFolders
