#include "platform/NameCase.h"

#include "platform/Text.h"

#include <cerrno>
#include <dirent.h>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace platform {
namespace {

// The name with the case of its letters changed; none when it has no letters that change.
std::optional<std::string> otherCase(const std::string& name) {
    if (!isValidUtf8(name)) {
        return std::nullopt;
    }
    std::string lower = lowercased(name);
    if (lower != name) {
        return lower;
    }
    std::string upper = uppercased(name);
    return upper != name ? std::optional<std::string>(upper) : std::nullopt;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Calls `visit` with each entry's name until it returns true; false when the folder cannot be read.
bool eachEntry(const fs::path& folder, const std::function<bool(const std::string&)>& visit) {
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        return false;
    }
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            return errno == 0;
        }
        std::string name = entry->d_name;
        if (name != "." && name != ".." && visit(name)) {
            return true;
        }
    }
}

bool isListed(const fs::path& folder, const std::string& name) {
    bool found = false;
    eachEntry(folder, [&](const std::string& entry) { return found = entry == name; });
    return found;
}

// Tried with the entries of `folder` itself. A name found under another case is the same entry
// unless the folder lists that spelling as an entry of its own.
std::optional<bool> foldsCaseIn(const fs::path& folder) {
    std::optional<bool> answer;
    eachEntry(folder, [&](const std::string& name) {
        std::optional<std::string> variant = otherCase(name);
        if (!variant) {
            return false;
        }
        struct stat st {};
        if (::lstat((folder / *variant).c_str(), &st) != 0) {
            if (errno != ENOENT) {
                return false;
            }
            answer = false;
        } else {
            answer = !isListed(folder, *variant);
        }
        return true;
    });
    return answer;
}

} // namespace

std::optional<bool> foldsCase(const fs::path& folder) {
    std::optional<dev_t> volume;
    for (fs::path current = fs::absolute(folder).lexically_normal();; current = current.parent_path()) {
        struct stat st {};
        if (::stat(current.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode) || (volume && *volume != st.st_dev)) {
                return std::nullopt; // the folder's own volume holds nothing to try with
            }
            volume = st.st_dev;
            if (std::optional<bool> answer = foldsCaseIn(current)) {
                return answer;
            }
        } else if (errno != ENOENT || volume) {
            return std::nullopt;
        }
        if (current == current.parent_path()) {
            return std::nullopt;
        }
    }
}

std::optional<std::string> listedName(const fs::path& path) {
    struct stat found {};
    if (::lstat(path.c_str(), &found) != 0) {
        return std::nullopt;
    }
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string name = path.filename().string();
    // Where no other case of the name is found, the folder lists it as it is.
    if (std::optional<std::string> variant = otherCase(name)) {
        struct stat st {};
        if (::lstat((folder / *variant).c_str(), &st) != 0 && errno == ENOENT) {
            return name;
        }
    }
    // Told by the name first: a FUSE volume may number each spelling of a name anew.
    const std::string folded = caseFolded(name);
    std::optional<std::string> listed;
    eachEntry(folder, [&](const std::string& entry) {
        if (entry == name) {
            listed = entry;
            return true;
        }
        if (!listed && caseFolded(entry) == folded) {
            listed = entry;
        }
        return false;
    });
    if (!listed) {
        // The volume folds some names otherwise than Unicode does: the entry of the same file.
        eachEntry(folder, [&](const std::string& entry) {
            struct stat st {};
            if (::lstat((folder / entry).c_str(), &st) == 0 && st.st_dev == found.st_dev &&
                st.st_ino == found.st_ino) {
                listed = entry;
                return true;
            }
            return false;
        });
    }
    return listed ? listed : std::optional<std::string>(name);
}

bool listedAsNamed(const fs::path& path) {
    return listedName(path) == path.filename().string();
}

} // namespace platform
