#include "engine/publish/Publishing.h"

#include "engine/publish/CreatedFolders.h"
#include "engine/publish/EarlierOutput.h"
#include "engine/publish/ErrorText.h"
#include "engine/publish/LocalReplace.h"
#include "engine/publish/NetworkSwap.h"
#include "engine/tools/Cancellation.h"
#include "engine/tools/ToolError.h"
#include "platform/FileOps.h"
#include "platform/NameCase.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <vector>
#include <sys/stat.h>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;
namespace fileops = platform::fileops;
using ErrorText::errorDescription;

namespace Publishing {
namespace {

// Guards the output folders in use and their creation and removal.
std::mutex& foldersMutex() {
    static std::mutex mutex;
    return mutex;
}
std::map<fs::path, int>& foldersInUse() {
    static std::map<fs::path, int> folders;
    return folders;
}

// Guards choosing a target name and moving a result there, so that two results bound for one name
// (Film.avi and Film.mp4 both to Film.mkv) never take the same place.
std::mutex& placingMutex() {
    static std::mutex mutex;
    return mutex;
}
// The results this process has placed in output folders, so that a sibling's result (two sources of
// one name) is never mistaken for an earlier run's output. A file counts as one of them only while it
// is the very file placed, unchanged: inode numbers of deleted files are given out again.
std::vector<platform::FileIdentity>& placedHere() {
    static std::vector<platform::FileIdentity> files;
    return files;
}

fs::path normal(const fs::path& path) {
    return fs::absolute(path).lexically_normal();
}

bool wasPlacedHere(const fs::path& path) {
    auto id = platform::identify(path);
    return id &&
           std::any_of(placedHere().begin(), placedHere().end(), [&](const platform::FileIdentity& placed) {
               return platform::unchanged(placed, *id);
           });
}

void rememberPlaced(const fs::path& path) {
    if (auto id = platform::identify(path)) {
        placedHere().push_back(*id);
    }
}

// In use by a job, or above a folder in use.
bool inUse(const fs::path& folder) {
    for (const auto& [used, count] : foldersInUse()) {
        if (count <= 0) {
            continue;
        }
        auto mismatch = std::mismatch(folder.begin(), folder.end(), used.begin(), used.end());
        if (mismatch.first == folder.end()) {
            return true;
        }
    }
    return false;
}

void carryOverDates(const std::optional<struct stat>& original, const fs::path& target) {
    if (!original) {
        return;
    }
    // Linux cannot set a creation date; access and modification dates are what a file manager shows.
    struct timespec times[2] = {original->st_atim, original->st_mtim};
    ::utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW); // a failure changes nothing else
}

fs::path plainTarget(const fs::path& targetFolder, const std::string& base, const std::string& ext,
                     const std::optional<std::string>& assignedName) {
    return assignedName ? targetFolder / *assignedName : targetFolder / (base + "." + ext);
}

// What lies at `target` is the earlier output noted before the encode, as it was then. Where case
// does not count, a file listed under another case of the name (Film.mkv for film.mkv) answers to it
// all the same, but it is another source's result: this program writes a source's output under
// exactly its target name.
bool isEarlierOutput(const fs::path& target, const NotedTarget& noted) {
    if (!noted.identity || normal(noted.path) != normal(target) || wasPlacedHere(target) ||
        !platform::listedAsNamed(target)) {
        return false;
    }
    return platform::unchanged(noted.identity, platform::identify(target));
}

// A name as the folder lists the file that answers to it.
std::string listedFileName(const fs::path& path) {
    return platform::listedName(path).value_or(path.filename().string());
}

std::string bothTaken(const fs::path& target, const fs::path& clash) {
    return "Am Ziel liegen bereits „" + listedFileName(target) + "“ und „" + listedFileName(clash) + "“.";
}

// The file that answers to `target` is `source` itself, listed under another case of the name
// (Film.MKV for Film.mkv on a volume where case does not count).
bool answersAsSource(const fs::path& source, const fs::path& target) {
    return normal(source).parent_path() == normal(target).parent_path() &&
           platform::listedName(target) == source.filename().string();
}

// The result stands under the source's spelling of its name: it gets the target's own, as on any
// other volume. Where that fails it stays as it is, found under either spelling.
fs::path respelled(const fs::path& placed, const fs::path& target) {
    try {
        fileops::respell(placed, target);
        return target;
    } catch (const std::exception&) {
        return placed;
    }
}

Placed placeInOutputFolder(const Placement& p) {
    fs::path target = plainTarget(p.targetFolder, p.base, p.ext, p.assignedName);
    if (fileops::existsNoFollow(target)) {
        if (isEarlierOutput(target, p.notedTarget) &&
            EarlierOutput::replace(p.file, target, *p.notedTarget.identity, p.resultSize)) {
            return {ConversionOutcome::Kind::written, target};
        }
        // A sibling's result (two sources of one name), a file that another program put there while
        // this one was encoded, or an earlier output that cannot go to the trash: none is replaced.
        fs::path clash = clashPath(p.targetFolder, p.base, p.ext);
        if (normal(clash) == normal(target) || fileops::existsNoFollow(clash)) {
            throw ToolError::failed(bothTaken(p.targetFolder / (p.base + "." + p.ext), clash));
        }
        target = clash;
    }
    try {
        fileops::moveNoReplace(p.file, target);
    } catch (const std::exception& error) {
        throw ToolError::failed(movedInFailure(target, error));
    }
    // Before "written" is reported: a power cut must not take the result's name back.
    fileops::syncDirectoryQuietly(p.targetFolder);
    return {ConversionOutcome::Kind::written, target};
}

} // namespace

FolderUse::FolderUse(fs::path folder) : folder_(normal(folder)) {
    std::scoped_lock lock(foldersMutex());
    CreatedFolders::create(folder_);
    ++foldersInUse()[folder_];
}

FolderUse::~FolderUse() {
    release();
}

void FolderUse::release() {
    std::scoped_lock lock(foldersMutex());
    if (released_) {
        return;
    }
    released_ = true;
    auto it = foldersInUse().find(folder_);
    if (it != foldersInUse().end() && --it->second <= 0) {
        foldersInUse().erase(it);
    }
}

void FolderUse::ensure() const {
    std::scoped_lock lock(foldersMutex());
    CreatedFolders::create(folder_);
}

void removeEmptyFolders(const fs::path& from, const fs::path& upTo) {
    std::scoped_lock lock(foldersMutex());
    fs::path current = normal(from);
    const std::string stop = normal(upTo).parent_path().string();
    while (current.string().size() > stop.size()) {
        if (inUse(current) || !CreatedFolders::isOurs(current)) {
            return; // a folder the user made stays, and so does everything above it
        }
        std::error_code ec;
        bool onlyDsStore = true;
        bool hasDsStore = false;
        for (fs::directory_iterator it(current, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().filename() == ".DS_Store") {
                hasDsStore = true;
            } else {
                onlyDsStore = false;
                break;
            }
        }
        if (ec || !onlyDsStore) {
            return;
        }
        try {
            if (hasDsStore) {
                fileops::remove(current / ".DS_Store");
            }
            fileops::remove(current); // an empty folder only: whatever arrived meanwhile stays
            CreatedFolders::forget(current);
        } catch (const std::exception&) {
            // Passed over: the walk still goes on upwards, where nothing is removed that holds anything.
        }
        current = current.parent_path();
    }
}

void upload(const fs::path& result, const fs::path& uploadFile, std::int64_t resultSize, std::stop_token stop) {
    std::error_code ignored;
    fs::remove(uploadFile, ignored);
    try {
        fileops::copyFile(result, uploadFile, stop); // synced and its close checked
    } catch (const std::exception& error) {
        fs::remove(uploadFile, ignored);
        throwIfCancelled(stop);
        throw ToolError::failed("Hochladen fehlgeschlagen: " + errorDescription(error));
    }
    std::error_code ec;
    auto size = fs::file_size(uploadFile, ec);
    std::int64_t uploaded = ec ? 0 : static_cast<std::int64_t>(size);
    if (uploaded != resultSize) {
        fs::remove(uploadFile, ignored);
        throw ToolError::failed("Hochladen unvollständig (" + std::to_string(uploaded) + " von " +
                                std::to_string(resultSize) + " Bytes).");
    }
}

std::string movedInFailure(const fs::path& target, const std::exception& error) {
    return "Neue Datei konnte nicht nach „" + target.string() + "“ verschoben werden (" + errorDescription(error) +
           ")";
}

fs::path clashPath(const fs::path& targetFolder, const std::string& base, const std::string& ext) {
    return targetFolder / platform::fittedFileName("", base, " (Quorrin)." + ext); // a long base is shortened
}

fs::path replacementTarget(const fs::path& source, const fs::path& targetFolder, const std::string& base,
                           const std::string& ext, const std::optional<std::string>& assignedName) {
    fs::path target = targetFolder / (base + "." + ext);
    fs::path clash = clashPath(targetFolder, base, ext);
    const bool clashAssigned = assignedName && *assignedName == clash.filename().string();
    if (!clashAssigned && (normal(source) == normal(target) || !platform::fileops::existsNoFollow(target) ||
                           answersAsSource(source, target))) {
        return target;
    }
    if (platform::fileops::existsNoFollow(clash)) {
        throw ToolError::failed(bothTaken(target, clash));
    }
    return clash;
}

NotedTarget noteTarget(const fs::path& targetFolder, const std::string& base, const std::string& ext,
                       const std::optional<std::string>& assignedName) {
    fs::path target = plainTarget(targetFolder, base, ext, assignedName);
    return {target, platform::identify(target)};
}

Placed place(const Placement& p) {
    std::optional<struct stat> original;
    struct stat st {};
    if (::stat(p.source.c_str(), &st) == 0) {
        original = st;
    }

    if (!p.network) { // an upload is synced as it is copied
        // ffmpeg closes its output without fsync: the result must be on the disk before the original
        // leaves its place, or a power cut could leave an empty file where the video was.
        try {
            fileops::syncFile(p.file);
        } catch (const std::exception& error) {
            throw ToolError::failed("Neue Datei konnte nicht gesichert werden: " + errorDescription(error));
        }
    }

    Placed placed;
    {
        std::scoped_lock lock(placingMutex());
        if (p.mode == OutputMode::separateFolder) {
            placed = placeInOutputFolder(p);
        } else {
            fs::path target = replacementTarget(p.source, p.targetFolder, p.base, p.ext, p.assignedName);
            if (p.network) {
                // The source leaves the name before the result takes it: the result is listed as named.
                NetworkSwap::swap(p.source, p.file, target, p.resultSize, p.sourceIdentity);
            } else if (normal(target) != normal(p.source) && answersAsSource(p.source, target)) {
                // One file under two spellings: replaced under its own, which the journal records, so
                // that a recovery never takes the result for an original left beside it.
                LocalReplace::replace(p.source, p.file, p.source, clashPath(p.targetFolder, p.base, p.ext),
                                      p.resultSize, p.sourceIdentity);
                target = respelled(p.source, target);
            } else {
                LocalReplace::replace(p.source, p.file, target, clashPath(p.targetFolder, p.base, p.ext),
                                      p.resultSize, p.sourceIdentity);
            }
            placed = {ConversionOutcome::Kind::replaced, target};
        }
        carryOverDates(original, placed.target);
        if (p.mode == OutputMode::separateFolder) {
            rememberPlaced(placed.target); // as it is now, with its dates
        }
    }
    return placed;
}

} // namespace Publishing
