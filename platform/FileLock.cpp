/*
 * Holds an exclusive flock for as long as the object lives: the constructor opens the lock file
 * and blocks until the lock is granted, the destructor gives it back.
 */
#include "platform/FileLock.h"

#include "platform/FileOps.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

FileLock::FileLock(const fs::path& file) {
    try {
        fileops::createFolders(file.parent_path());
    } catch (const fs::filesystem_error&) {
        // Told by the open below.
    }
    // The lock belongs to the open file description; O_CLOEXEC keeps a launched program from
    // sharing it.
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        throw fs::filesystem_error("open", file, std::error_code(errno, std::generic_category()));
    }
    while (::flock(fd_, LOCK_EX) != 0) {
        // A signal only interrupts the waiting, so it starts again.
        if (errno != EINTR) {
            // The destructor does not run when the constructor throws, so the descriptor is closed
            // here, after errno has been saved.
            const int error = errno;
            ::close(fd_);
            throw fs::filesystem_error("flock", file, std::error_code(error, std::generic_category()));
        }
    }
}

FileLock::~FileLock() {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
}

} // namespace platform
