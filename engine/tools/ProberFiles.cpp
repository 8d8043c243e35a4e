// Walking a folder tree: finding the video files and removing the leftovers of earlier runs.
#include "engine/media/Log.h"
#include "engine/tools/Prober.h"
#include "platform/FileOps.h"
#include "platform/OpenFiles.h"
#include "platform/Text.h"

#include <algorithm>
#include <optional>
#include <set>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Prober {
namespace {

// Calls visit(folder, name, type) for every entry below `root`, with type a DT_* value that is
// never DT_UNKNOWN. A folder is entered when visit returns true for it. Symbolic links are
// reported as links and never followed (only `root` itself may be one); a folder that cannot be
// opened or read is passed over.
template <typename Visit> void walk(const fs::path& root, Visit visit) {
    std::vector<fs::path> pending{root};
    bool atRoot = true;
    while (!pending.empty()) {
        fs::path folder = std::move(pending.back());
        pending.pop_back();
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (atRoot ? 0 : O_NOFOLLOW));
        atRoot = false;
        if (fd < 0) {
            continue;
        }
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            ::close(fd);
            continue;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
                continue;
            }
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) { // some file systems do not say; ask without following links
                struct stat info {};
                if (::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                    continue;
                }
                type = static_cast<unsigned char>(IFTODT(info.st_mode));
            }
            if (visit(folder, std::string_view(name), type) && type == DT_DIR) {
                pending.push_back(folder / name);
            }
        }
        ::closedir(dir);
    }
}

bool isHidden(std::string_view name) {
    return !name.empty() && name.front() == '.';
}

// The lower-cased text after the last dot, as long as that dot does not begin the name.
std::string extensionOf(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    std::string_view extension = name.substr(dot + 1);
    bool ascii = std::all_of(extension.begin(), extension.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        return platform::lowercased(extension);
    }
    std::string lower(extension);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

bool isLeftover(std::string_view name) {
    constexpr std::string_view upload = ".quorrin-upload";
    return isHidden(name) &&
           ((name.size() >= upload.size() && name.substr(name.size() - upload.size()) == upload) ||
            name.find(".quorrin-tmp.") != std::string_view::npos);
}

} // namespace

const std::set<std::string, std::less<>>& videoExtensions() {
    static const std::set<std::string, std::less<>> extensions{
        "mkv", "mp4",  "m4v",  "avi", "mov", "ts",   "m2ts", "mts", "wmv",
        "mpg", "mpeg", "webm", "flv", "vob", "divx", "3gp",  "ogm", "asf",
    };
    return extensions;
}

std::vector<fs::path> findVideos(const fs::path& root) {
    const auto& extensions = videoExtensions();
    std::vector<fs::path> found;
    walk(root, [&](const fs::path& folder, std::string_view name, unsigned char type) {
        if (isHidden(name)) {
            return false;
        }
        if (type == DT_REG && extensions.count(extensionOf(name)) > 0) {
            found.push_back(folder / name);
        }
        return true;
    });

    // One collation key per path instead of a collator call per comparison: the sort costs about
    // as much as the walk otherwise.
    struct Keyed {
        std::string key;
        fs::path path;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(found.size());
    for (fs::path& path : found) {
        std::string key = platform::collationKey(path.native());
        keyed.push_back({std::move(key), std::move(path)});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        int order = a.key.compare(b.key);
        return order != 0 ? order < 0 : a.path.native() < b.path.native();
    });
    std::vector<fs::path> sorted;
    sorted.reserve(keyed.size());
    for (Keyed& entry : keyed) {
        sorted.push_back(std::move(entry.path));
    }
    return sorted;
}

int removeLeftovers(const fs::path& root) {
    std::vector<fs::path> leftovers;
    walk(root, [&](const fs::path& folder, std::string_view name, unsigned char) {
        if (isLeftover(name)) {
            leftovers.push_back(folder / name);
            return false; // deleted whole
        }
        return true;
    });

    int removed = 0;
    std::optional<std::set<platform::FileKey>> open; // looked up once, and only when there is a leftover
    for (const fs::path& leftover : leftovers) {
        std::error_code error;
        if (!fs::exists(fs::symlink_status(leftover, error))) {
            continue; // gone meanwhile: not ours to count
        }
        if (!open) {
            open = platform::filesOpenByProcesses();
        }
        if (platform::anyOpen(leftover, *open)) {
            continue; // still being written: an encode that outlived its run, or another program's
        }
        try {
            platform::fileops::removeAll(leftover);
        } catch (const std::exception&) {
            continue; // someone else's file, a read-only volume: leave it
        }
        ++removed;
        Log::write("Rest entfernt: " + leftover.string());
    }
    return removed;
}

} // namespace Prober
