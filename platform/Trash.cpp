#include "platform/Trash.h"

#include "platform/AppPaths.h"
#include "platform/FileOps.h"
#include "platform/Text.h"
#include "platform/Uuid.h"
#include "platform/VolumeFallbacks.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform::trash {
namespace {

[[noreturn]] void fail(const char* what, int error, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

struct stat lstatOrThrow(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        fail("trash", errno, path);
    }
    return st;
}

// The device of a path that may not exist yet: that of its nearest existing ancestor.
dev_t deviceOfNearestExisting(fs::path path) {
    while (true) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            return st.st_dev;
        }
        if (!path.has_parent_path() || path.parent_path() == path) {
            return 0;
        }
        path = path.parent_path();
    }
}

// The top of the mount that holds `folder`: the last ancestor on the same device.
fs::path mountTop(const fs::path& folder, dev_t device) {
    fs::path top = folder;
    while (top.has_parent_path() && top.parent_path() != top) {
        struct stat st {};
        if (::stat(top.parent_path().c_str(), &st) != 0 || st.st_dev != device) {
            break;
        }
        top = top.parent_path();
    }
    return top;
}

// A folder of the user's own, created with 0700 when missing; never one reached through a symlink.
// Returns 0, or why it cannot be used: a file or a symlink in its place is not a folder (ENOTDIR),
// another user's folder is not ours (EPERM).
int ensurePrivateFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) {
        fileops::syncDirectoryQuietly(folder.parent_path()); // or a power cut could take it back
        return 0;
    }
    if (errno != EEXIST) {
        return errno;
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        return errno;
    }
    if (!S_ISDIR(st.st_mode)) {
        return ENOTDIR;
    }
    return st.st_uid == ::getuid() ? 0 : EPERM;
}

void ensureTrashFolders(const Location& location) {
    if (location.topDir.empty()) {
        try {
            fileops::createFolders(location.root.parent_path()); // $XDG_DATA_HOME itself
        } catch (const fs::filesystem_error&) {
            // Told by the trash folder below.
        }
    }
    for (const fs::path& folder : {location.root, location.root / "files", location.root / "info"}) {
        if (int error = ensurePrivateFolder(folder)) {
            fail("trash", error, folder);
        }
    }
}

// The absolute path of an item without resolving the item itself (a symlink is trashed, not its target).
fs::path absoluteItemPath(const fs::path& item) {
    fs::path absolute = fs::absolute(item);
    fs::path name = absolute.filename();
    if (name.empty()) { // "folder/"
        absolute = absolute.parent_path();
        name = absolute.filename();
    }
    return fs::weakly_canonical(absolute.parent_path()) / name;
}

std::string deletionDate() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1,
                       local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

constexpr std::string_view infoSuffix = ".trashinfo";
// Our own line in the info files we write (desktop-entry syntax lets readers skip unknown keys): an
// info file left without its item by a crash of ours can be told from another program's.
constexpr std::string_view ownMark = "X-Quorrin=1\n";

// "Film.mkv", then "Film.2.mkv", "Film.3.mkv", ...; shortened so that its info file's name fits too.
std::string candidateName(const fs::path& name, int attempt) {
    std::string stem = name.string();
    std::string suffix;
    if (attempt > 1) {
        fs::path extension = name.extension();
        stem = extension.empty() ? name.string() : name.stem().string();
        suffix = "." + std::to_string(attempt) + extension.string();
    } else if (fs::path extension = name.extension(); !extension.empty()) {
        stem = name.stem().string();
        suffix = extension.string();
    }
    std::string infoName = fittedFileName("", stem, suffix + std::string(infoSuffix));
    return infoName.substr(0, infoName.size() - infoSuffix.size());
}

constexpr std::string_view infoTemporarySuffix = ".quorrin-trashinfo";

// Writes all of `content` to `fd` and syncs it; 0 or the error.
int writeAllAndSync(int fd, const std::string& content) {
    std::size_t written = 0;
    while (written < content.size()) {
        ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        written += static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Writes the content into a new file and gives it the name `infoFile` without replacing: 0, or the
// error (EEXIST: the name is taken). `unnamed`: an O_TMPFILE file, linked through /proc; else a
// hidden temporary file, moved.
int writeAndName(const fs::path& infoFile, const std::string& content, bool unnamed) {
    const fs::path folder = infoFile.parent_path();
    const fs::path temporary = unnamed ? fs::path() : folder / ("." + newUuid() + std::string(infoTemporarySuffix));
    if (unnamed) {
        if (std::error_code refused = fileops::injectedFault(fileops::Op::unnamedFile, folder)) {
            return refused.value();
        }
    }
    int fd = unnamed ? ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)
                     : ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno;
    }
    int error = fileops::injectedFault(fileops::Op::write, infoFile).value();
    if (error == 0) {
        error = writeAllAndSync(fd, content);
    }
    if (error == 0 && unnamed) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, infoFile.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            error = errno;
        }
    }
    // Once linked, the written and synced info stands under its name: a late close error must not
    // send the caller on to another name and leave this one behind.
    const bool linked = unnamed && error == 0;
    if (::close(fd) != 0 && error == 0 && !linked) {
        error = errno;
    }
    if (!unnamed) {
        if (error == 0) {
            try {
                fileops::moveNoReplace(temporary, infoFile);
            } catch (const fs::filesystem_error& e) {
                error = e.code().value();
            }
        }
        ::unlink(temporary.c_str()); // after a failure; once moved it is gone already
    }
    return error;
}

// Reserves a trash name by giving its info file that name in one step that never replaces, as the
// freedesktop.org layout asks, so that two programs trashing at once never pick the same name. The
// file is written in full and synced before it takes the name: a crash never leaves an empty or a
// partial info file. Unnamed until then where the file system and /proc allow it, else under a
// hidden temporary name that the start-up clean-up removes. Returns false when the name is taken.
bool writeInfo(const fs::path& infoFile, const std::string& content) {
    int error = writeAndName(infoFile, content, true);
    if (error != 0 && error != EEXIST && error != EIO && error != ENOSPC && error != EDQUOT) {
        if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL) {
            fallbacks::note(fallbacks::Fallback::noUnnamedTemporary, infoFile.parent_path());
        }
        error = writeAndName(infoFile, content, false); // no O_TMPFILE here, or no /proc
    }
    if (error == EEXIST) {
        return false;
    }
    if (error != 0) {
        fail("trash", error, infoFile);
    }
    return true;
}


} // namespace

std::optional<Location> existingLocationFor(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        return std::nullopt;
    }
    fs::path home = AppPaths::current().dataHome / "Trash";
    if (deviceOfNearestExisting(home) == st.st_dev) {
        return Location{home, {}};
    }
    fs::path top = mountTop(fs::absolute(folder), st.st_dev);
    for (const fs::path& root : {top / ".Trash" / std::to_string(::getuid()), top / (".Trash-" + std::to_string(::getuid()))}) {
        struct stat own {};
        if (::lstat(root.c_str(), &own) == 0 && S_ISDIR(own.st_mode) && own.st_uid == ::getuid()) {
            return Location{root, top};
        }
    }
    return std::nullopt;
}

namespace {

std::string readSmallFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The info file is one of ours recording `recorded` as the item's place.
bool holdsOwnInfo(const fs::path& infoFile, const std::string& recorded) {
    std::string content = readSmallFile(infoFile);
    return content.find(ownMark) != std::string::npos &&
           content.find("\nPath=" + encodePath(recorded) + "\n") != std::string::npos;
}

// A regular file old enough that no running trash operation (ours or another program's, which may
// create the info file first and fill it in and move the item afterwards) still works on it.
bool leftLongAgo(const fs::path& file, bool mustBeEmpty) {
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (!mustBeEmpty || st.st_size == 0) &&
           std::time(nullptr) - st.st_mtim.tv_sec > 10 * 60;
}

// A hidden temporary info file that a crash left.
bool staleTemporary(const fs::path& file, const std::string& name) {
    return name.starts_with(".") && name.ends_with(infoTemporarySuffix) && leftLongAgo(file, false);
}

} // namespace

std::vector<fs::path> removeInfoWithoutItem(const Location& location) {
    std::vector<fs::path> removed;
    const fs::path infoFolder = location.root / "info";
    std::error_code ec;
    for (fs::directory_iterator it(infoFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        bool remove = staleTemporary(it->path(), name);
        if (!remove && name.ends_with(infoSuffix)) {
            fs::path item = location.root / "files" / name.substr(0, name.size() - infoSuffix.size());
            struct stat st {};
            if (::lstat(item.c_str(), &st) != 0 && errno == ENOENT) {
                // Ours, or empty for long: what a program killed between creating and writing it
                // left, which tells nobody anything.
                remove = leftLongAgo(it->path(), true) || readSmallFile(it->path()).find(ownMark) != std::string::npos;
            }
        }
        if (remove && ::unlink(it->path().c_str()) == 0) {
            removed.push_back(it->path());
        }
    }
    if (!removed.empty()) {
        fileops::syncDirectoryQuietly(infoFolder);
    }
    return removed;
}

std::string encodePath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

Location volumeTrash(const fs::path& topDir) {
    std::string uid = std::to_string(::getuid());
    fs::path shared = topDir / ".Trash";
    struct stat st {};
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) {
        fs::path own = shared / uid;
        if (ensurePrivateFolder(own) == 0) {
            return {own, topDir};
        }
    }
    fs::path own = topDir / (".Trash-" + uid);
    if (int error = ensurePrivateFolder(own)) {
        fail("trash", error, own);
    }
    return {own, topDir};
}

Location locationFor(const fs::path& item) {
    fs::path absolute = absoluteItemPath(item);
    struct stat st = lstatOrThrow(absolute);
    fs::path home = AppPaths::current().dataHome / "Trash";
    if (deviceOfNearestExisting(home) == st.st_dev) {
        return {home, {}};
    }
    return volumeTrash(mountTop(absolute.parent_path(), st.st_dev));
}

fs::path moveToTrash(const fs::path& item) {
    return moveToTrash(item, item);
}

fs::path moveToTrash(const fs::path& item, const fs::path& recordedAs) {
    fs::path absolute = absoluteItemPath(item);
    const struct stat itemStat = lstatOrThrow(absolute);
    Location location = locationFor(absolute);
    ensureTrashFolders(location);

    fs::path original = absolute.parent_path() / fs::path(recordedAs).filename();
    std::string recorded = original.string();
    if (!location.topDir.empty()) {
        recorded = original.lexically_relative(location.topDir).string();
    }
    std::string info = "[Trash Info]\nPath=" + encodePath(recorded) + "\nDeletionDate=" + deletionDate() + "\n" +
                       std::string(ownMark);

    for (int attempt = 1;; ++attempt) {
        std::string name = candidateName(original.filename(), attempt);
        fs::path target = location.root / "files" / name;
        fs::path infoFile = location.root / "info" / (name + ".trashinfo");
        struct stat existing {};
        if (::lstat(target.c_str(), &existing) == 0) {
            if (existing.st_dev == itemStat.st_dev && existing.st_ino == itemStat.st_ino &&
                S_ISREG(itemStat.st_mode) && holdsOwnInfo(infoFile, recorded)) {
                // A move by link and unlink was cut between the two: the item is in the trash already,
                // with its info, and only its old name is left to go. One entry, not two.
                if (::unlink(absolute.c_str()) != 0) {
                    fail("trash", errno, absolute);
                }
                fileops::syncDirectoryQuietly(absolute.parent_path());
                return target;
            }
            continue; // an item without info file (left by a crashed program) still owns its name
        }
        if (!writeInfo(infoFile, info)) {
            continue;
        }
        fileops::syncDirectoryQuietly(infoFile.parent_path());
        try {
            fileops::moveNoReplace(absolute, target);
        } catch (const fs::filesystem_error& error) {
            ::unlink(infoFile.c_str());
            if (error.code() == std::errc::file_exists) {
                continue;
            }
            throw;
        }
        // Both folders, so that after a power cut the item is in one of them, and only one.
        fileops::syncDirectoryQuietly(target.parent_path());
        fileops::syncDirectoryQuietly(absolute.parent_path());
        return target;
    }
}

void restore(const fs::path& trashedItem, const fs::path& to) {
    fileops::moveNoReplace(trashedItem, to);
    fileops::syncFoldersHolding({trashedItem, to}); // before anyone relies on it being back
    fs::path info =
        trashedItem.parent_path().parent_path() / "info" / (trashedItem.filename().string() + ".trashinfo");
    ::unlink(info.c_str());
}

} // namespace platform::trash
