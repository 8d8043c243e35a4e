#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The record of every swap that replaces an original on a network volume (park the original under a
// hidden name, move the new file in, delete the parked original). While a swap is recorded the journal
// is the only trace of a parked original, so a crash at any step can be finished or undone later.
//
// One process-wide lock plus flock on a lock file beside the journal serialise every
// read-modify-write, also between two running instances.
namespace SwapJournal {

struct Entry {
    std::string original; // where the original stood and where recovery restores it
    std::string backup;   // the parked original: "." + file name + ".quorrin-original", same folder
    std::string final;    // where the new file ends up
    // The new file's size in bytes, so that recovery deletes the parked original only beside the
    // very file that was moved in. Journals written before it existed lack it.
    std::optional<std::int64_t> finalSize;
    // A local replacement: the original goes to the trash instead of being deleted, and `backup` is
    // a second name (a hard link) of the original until the new file has taken its place.
    bool toTrash = false;

    // Entries are the same swap when their three paths are equal.
    bool operator==(const Entry& other) const {
        return original == other.original && backup == other.backup && final == other.final;
    }
};

// Records a swap. Throws (std::filesystem::filesystem_error or std::system_error) when the entry is
// not safely on disk: the caller must then not rename anything.
void add(const Entry& entry);

// Drops every entry equal to `entry`, once the folders of its three paths are synced, so that the
// steps that settled or undid the swap are on the disk first. Never throws; returns false (and logs
// why) when the journal could not be saved, in which case the entry stays and a later recovery finds
// the swap done or undone.
bool remove(const Entry& entry);

// Finishes or undoes every recorded swap (the folders of each settled one synced before the journal
// drops it), keeps the entries it cannot settle yet, logs what it did and returns the same messages
// in entry order. Never throws. Callers run it only while no other instance of the application
// works on the same shares.
std::vector<std::string> recover();

// The recorded entries, for inspection; entries that cannot be decoded are left out. Never throws.
std::vector<Entry> entries();

// The journal file: "tauschvorgaenge.json" in the application's data folder (read at each use).
std::filesystem::path file();

} // namespace SwapJournal
