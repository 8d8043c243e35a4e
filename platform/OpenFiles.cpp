/*
 * Collects the regular files that processes hold open by walking the descriptor folders in /proc,
 * and checks a file or a folder tree against that set. Files are matched by device and inode
 * instead of by name, so a renamed file or another hard link to it still matches. The set is a
 * snapshot: it knows nothing of files opened after it was taken.
 */
#include "platform/OpenFiles.h"

#include <cctype>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

std::set<FileKey> filesOpenByProcesses() {
    std::set<FileKey> open;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return open;
    }
    while (const dirent* process = ::readdir(proc)) {
        // Process folders are named by their number; this passes over entries such as "self" and
        // "meminfo".
        if (!std::isdigit(static_cast<unsigned char>(process->d_name[0]))) {
            continue;
        }
        const std::string fdFolder = std::string("/proc/") + process->d_name + "/fd";
        DIR* fds = ::opendir(fdFolder.c_str());
        if (fds == nullptr) {
            continue; // gone meanwhile, or another user's
        }
        while (const dirent* fd = ::readdir(fds)) {
            if (fd->d_name[0] == '.') {
                continue;
            }
            struct stat st {};
            // stat follows the magic link to the open file itself, also when it has been unlinked.
            if (::stat((fdFolder + "/" + fd->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                open.emplace(st.st_dev, st.st_ino);
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return open;
}

bool anyOpen(const fs::path& path, const std::set<FileKey>& open) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return false;
    }
    // lstat describes a link itself, which is neither a regular file nor a folder, so a link ends
    // in false below.
    if (S_ISREG(st.st_mode)) {
        return open.count({st.st_dev, st.st_ino}) > 0;
    }
    if (!S_ISDIR(st.st_mode)) {
        return false;
    }
    std::error_code ec;
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && open.count({st.st_dev, st.st_ino}) > 0) {
            return true;
        }
    }
    return false;
}

} // namespace platform
