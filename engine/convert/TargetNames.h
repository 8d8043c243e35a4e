#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

// The names that one run's results are bound for, compared as the volume of each target folder
// compares names: exactly, or with case folded (exFAT, FAT, most shares from other systems), so that
// Film.avi and film.mp4 are not both given "Film.mkv" where that is one file. What a folder does is
// found out once per run; a folder that cannot tell counts as folding case, which costs at most a
// clash name, never a result.
class TargetNames {
public:
    // The form under which `path` is reserved: the path, with its file name case-folded where the
    // folder folds case.
    std::string key(const std::filesystem::path& path);
    // Whether `target` names `source` itself ("Film.MKV" for "Film.mkv" where case does not count).
    bool isSource(const std::filesystem::path& target, const std::filesystem::path& source);
    // Whether the folder lists an entry under another case of `target`'s name (and none under the
    // name itself) that answers to it there: another file's name, not this one's to take.
    bool takenInAnotherCase(const std::filesystem::path& target);

private:
    bool folds(const std::filesystem::path& folder);

    std::unordered_map<std::string, bool> folds_; // by folder
    // The spellings of the last folder listed, by folded name: sources come folder by folder.
    std::optional<std::filesystem::path> listedFolder_;
    std::unordered_map<std::string, std::unordered_set<std::string>> listing_;
};
