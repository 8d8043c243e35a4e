#pragma once

#include <filesystem>

namespace platform {

// An exclusive flock on a lock file of its own, waited for, for one read-modify-write of a file
// that several instances of the application share. The lock lives on a file that is never
// replaced: a lock on the shared file itself would be lost with the inode that each atomic save
// replaces. The kernel drops it when the process ends, however it ends.
class FileLock {
public:
    // Creates the lock file (and its folders, synced) when missing and waits for the lock. Throws
    // std::filesystem::filesystem_error when the file cannot be opened or locked.
    explicit FileLock(const std::filesystem::path& file);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace platform
