/*
 * Reduces target paths to comparable strings: a lexically normalised path whose file name is
 * folded where its folder ignores case. The source test and the clash test both rest on a
 * per-folder answer kept for the object's lifetime. The clash test also keeps a listing of one
 * folder, a snapshot reread only after another folder was asked about.
 */
#include "engine/convert/TargetNames.h"

#include "platform/NameCase.h"
#include "platform/Text.h"

#include <system_error>

namespace fs = std::filesystem;

bool TargetNames::folds(const fs::path& folder) {
    auto [it, added] = folds_.try_emplace(folder.native(), true);
    if (added) {
        it->second = platform::foldsCase(folder).value_or(true);
    }
    return it->second;
}

std::string TargetNames::key(const fs::path& path) {
    const fs::path normal = path.lexically_normal();
    const fs::path folder = normal.parent_path();
    if (!folds(folder)) {
        return normal.native();
    }
    // Only the file name is folded, so two spellings of the folder itself still give different
    // keys.
    return (folder / platform::caseFolded(normal.filename().string())).native();
}

bool TargetNames::isSource(const fs::path& target, const fs::path& source) {
    return key(target) == key(source);
}

bool TargetNames::takenInAnotherCase(const fs::path& target) {
    const fs::path normal = target.lexically_normal();
    const fs::path folder = normal.parent_path();
    if (!folds(folder)) {
        return false; // a name in another case is another name there
    }
    if (listedFolder_ != folder) {
        listedFolder_ = folder;
        listing_.clear();
        std::error_code ec;
        // An unreadable folder ends the loop at once and leaves the listing empty, which reports
        // no clash.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            listing_[platform::caseFolded(name)].insert(name);
        }
    }
    const std::string name = normal.filename().string();
    auto spellings = listing_.find(platform::caseFolded(name));
    return spellings != listing_.end() && !spellings->second.contains(name);
}
