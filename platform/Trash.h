#pragma once

#include <filesystem>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

// The desktop's trash in the freedesktop.org layout: a trash folder holds
// files/ (the trashed items under their trash names) and info/ (one NAME.trashinfo per item with its
// original path and the deletion date), so that file managers can list and restore what we trashed.
namespace platform::trash {

// A trash folder and what the Path= lines in it are relative to.
struct Location {
    std::filesystem::path root; // holds files/ and info/
    std::filesystem::path
        topDir; // the volume's top for a volume trash (relative Path=); empty for the home trash
};

// Moves a file or folder into the trash of its volume without ever copying it: the home trash
// ($XDG_DATA_HOME/Trash, from AppPaths) when it lies on the same volume, else the volume's own trash
// at the top of its mount. Returns where the item now lies. Throws std::filesystem::filesystem_error
// when it cannot be trashed; the item then stays where it was.
std::filesystem::path moveToTrash(const std::filesystem::path& item);
// The same for an item that lies under a stand-in name: the trash records it, and restores it, as
// `recordedAs` (a path in the same folder).
std::filesystem::path moveToTrash(const std::filesystem::path& item, const std::filesystem::path& recordedAs);

// Puts an item that moveToTrash returned back at `to` (never replacing what lies there) and drops its
// info file. Throws std::filesystem::filesystem_error when the move fails; the item then stays trashed.
void restore(const std::filesystem::path& trashedItem, const std::filesystem::path& to);

// The trash that moveToTrash uses for an item (which must exist).
Location locationFor(const std::filesystem::path& item);

// The trash of a volume whose mount top is `topDir`: topDir/.Trash/$uid when topDir/.Trash is a real
// folder with the sticky bit (the administrator's shared trash), else topDir/.Trash-$uid. Creates the
// per-user folder when missing; throws when neither can be used.
Location volumeTrash(const std::filesystem::path& topDir);

// The trash that an item of `folder` would go to, when it exists already (nothing is created).
std::optional<Location> existingLocationFor(const std::filesystem::path& folder);

// Removes the info files of ours in a trash whose item is missing (a crash between writing the info
// and the move), empty info files without item (which tell nobody anything) and our own hidden
// temporary info files that a crash left, and returns them. Other programs' info files are left alone.
std::vector<std::filesystem::path> removeInfoWithoutItem(const Location& location);

// The path as the Path= line writes it: every byte outside the unreserved URI characters and "/"
// percent-encoded.
std::string encodePath(std::string_view path);

} // namespace platform::trash
