#include "platform/Trash.h"

#include "platform/AppPaths.h"
#include "platform/FileOps.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <fmt/format.h>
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
bool ensurePrivateFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) {
        return true;
    }
    if (errno != EEXIST) {
        return false;
    }
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

void ensureTrashFolders(const Location& location) {
    std::error_code ec;
    if (location.topDir.empty()) {
        fs::create_directories(location.root.parent_path(), ec); // $XDG_DATA_HOME itself
    }
    for (const fs::path& folder : {location.root, location.root / "files", location.root / "info"}) {
        if (!ensurePrivateFolder(folder)) {
            fail("trash", errno != 0 && errno != EEXIST ? errno : EPERM, folder);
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

// "Film.mkv", then "Film.2.mkv", "Film.3.mkv", ...
std::string candidateName(const fs::path& name, int attempt) {
    if (attempt == 1) {
        return name.string();
    }
    fs::path extension = name.extension();
    if (extension.empty()) {
        return name.string() + "." + std::to_string(attempt);
    }
    return name.stem().string() + "." + std::to_string(attempt) + extension.string();
}

// Reserves a trash name by creating its info file exclusively, as the freedesktop.org layout asks, so that
// two programs trashing at once never pick the same name. Returns false when the name is taken.
bool writeInfo(const fs::path& infoFile, const std::string& content) {
    int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) {
            return false;
        }
        fail("trash", errno, infoFile);
    }
    std::size_t written = 0;
    int error = 0;
    while (written < content.size()) {
        ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(infoFile.c_str());
        fail("trash", error, infoFile);
    }
    return true;
}

} // namespace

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
        if (ensurePrivateFolder(own)) {
            return {own, topDir};
        }
    }
    fs::path own = topDir / (".Trash-" + uid);
    if (!ensurePrivateFolder(own)) {
        fail("trash", errno != 0 && errno != EEXIST ? errno : EPERM, own);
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
    lstatOrThrow(absolute);
    Location location = locationFor(absolute);
    ensureTrashFolders(location);

    fs::path original = absolute.parent_path() / fs::path(recordedAs).filename();
    std::string recorded = original.string();
    if (!location.topDir.empty()) {
        recorded = original.lexically_relative(location.topDir).string();
    }
    std::string info =
        "[Trash Info]\nPath=" + encodePath(recorded) + "\nDeletionDate=" + deletionDate() + "\n";

    for (int attempt = 1;; ++attempt) {
        std::string name = candidateName(original.filename(), attempt);
        fs::path target = location.root / "files" / name;
        fs::path infoFile = location.root / "info" / (name + ".trashinfo");
        struct stat existing {};
        if (::lstat(target.c_str(), &existing) == 0) {
            continue; // an item without info file (left by a crashed program) still owns its name
        }
        if (!writeInfo(infoFile, info)) {
            continue;
        }
        try {
            fileops::moveNoReplace(absolute, target);
        } catch (const fs::filesystem_error& error) {
            ::unlink(infoFile.c_str());
            if (error.code() == std::errc::file_exists) {
                continue;
            }
            throw;
        }
        try {
            fileops::syncDirectory(target.parent_path());
        } catch (const fs::filesystem_error&) {
            // The move itself has happened; a failing folder sync does not undo it.
        }
        return target;
    }
}

void restore(const fs::path& trashedItem, const fs::path& to) {
    fileops::moveNoReplace(trashedItem, to);
    fs::path info =
        trashedItem.parent_path().parent_path() / "info" / (trashedItem.filename().string() + ".trashinfo");
    ::unlink(info.c_str());
}

} // namespace platform::trash
