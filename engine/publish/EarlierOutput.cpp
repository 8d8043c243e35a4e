#include "engine/publish/EarlierOutput.h"

#include "engine/media/Log.h"
#include "engine/publish/ErrorText.h"
#include "engine/publish/NetworkSwap.h"
#include "engine/publish/Publishing.h"
#include "engine/publish/SwapJournal.h"
#include "engine/tools/ToolError.h"
#include "platform/FileOps.h"
#include "platform/Trash.h"

namespace fs = std::filesystem;
namespace fileops = platform::fileops;
using ErrorText::errorDescription;

namespace EarlierOutput {
namespace {

// Only a file can be an earlier run's output; a folder or a link at its name is the user's.
bool isFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

// The noted file, renamed since: a rename changes a file's change time and nothing else that tells it.
bool isNoted(const fs::path& moved, const platform::FileIdentity& noted) {
    auto now = platform::identify(moved);
    if (!now || !isFile(moved)) {
        return false;
    }
    now->changedNs = noted.changedNs;
    return platform::unchanged(noted, *now);
}

// Puts what was moved aside back under its name, never over a file that took the name meanwhile, and
// drops the record once that is on the disk. When the name is taken the record stays: recovery
// brings the file back once the name is free, and says where it lies until then.
void putBack(const fs::path& parked, const fs::path& target, const SwapJournal::Entry& entry) {
    try {
        fileops::moveNoReplace(parked, target);
    } catch (const std::exception&) {
        return;
    }
    fileops::syncDirectoryQuietly(target.parent_path());
    SwapJournal::remove(entry);
}

} // namespace

bool replace(const fs::path& result, const fs::path& target, const platform::FileIdentity& noted,
             std::int64_t resultSize) {
    if (!isFile(target)) {
        return false;
    }
    const fs::path folder = target.parent_path();
    const fs::path parked = NetworkSwap::parkedPath(target);
    const SwapJournal::Entry entry{target.string(), parked.string(), target.string(), resultSize, true};
    try {
        SwapJournal::add(entry);
    } catch (const std::exception&) {
        return false; // without the record a crash could leave the file under its hidden name
    }
    try {
        fileops::moveAside(target, parked);
    } catch (const std::exception&) {
        SwapJournal::remove(entry);
        return false;
    }
    if (!isNoted(parked, noted)) {
        putBack(parked, target, entry); // written or renamed there by another program since the check
        return false;
    }

    try {
        fileops::moveNoReplace(result, target);
    } catch (const std::exception& error) {
        putBack(parked, target, entry);
        throw ToolError::failed(Publishing::movedInFailure(target, error));
    }
    // On the disk before the earlier output leaves: recovery tells by the result at the name that the
    // hidden file is to go to the trash, not back.
    fileops::syncDirectoryQuietly(folder);

    try {
        platform::trash::moveToTrash(parked, target);
    } catch (const std::exception& error) {
        // Never deleted instead: both go back, and the result takes another name.
        try {
            fileops::moveAside(target, result);
        } catch (const std::exception&) {
            // The result keeps the name; the record stays, so that recovery moves the earlier output
            // to the trash once it can.
            Log::write("Früheres Ergebnis konnte nicht in den Papierkorb gelegt werden (" + errorDescription(error) +
                       "), es liegt unter: " + parked.string());
            return true;
        }
        putBack(parked, target, entry);
        return false;
    }
    Log::write("Früheres Ergebnis in den Papierkorb: " + target.string());
    SwapJournal::remove(entry);
    return true;
}

} // namespace EarlierOutput
