#include "platform/InstanceLock.h"

#include "platform/Uuid.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSuffix = ".lock";

bool isLockFileName(const fs::path& name) {
    const std::string text = name.string();
    return text.rfind("instance-", 0) == 0 && name.extension() == kSuffix;
}

} // namespace

InstanceLock::InstanceLock(fs::path folder) : folder_(std::move(folder)) {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    const std::string id = newUuid();
    // Locked under a hidden name first and renamed into place afterwards (the lock stays with the open
    // file), so that no other instance ever sees an unlocked file of a live instance and removes it.
    const fs::path pending = folder_ / (".pending-" + id);
    const fs::path final = folder_ / ("instance-" + id + kSuffix);
    int fd = ::open(pending.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(pending.c_str(), final.c_str()) != 0) {
        ::close(fd);
        ::unlink(pending.c_str());
        return;
    }
    fd_ = fd;
    file_ = final;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) {
        ::unlink(file_.c_str());
        ::close(fd_);
    }
}

bool InstanceLock::otherInstanceRunning() const {
    std::error_code ec;
    bool other = false;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path path = it->path();
        if (!isLockFileName(path.filename()) || path == file_) {
            continue;
        }
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Nobody holds it: the instance has ended. Removed while we hold the lock.
            ::unlink(path.c_str());
        } else if (errno == EWOULDBLOCK) {
            other = true;
        }
        ::close(fd);
    }
    return other;
}

HeldLock::HeldLock(const fs::path& file) {
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

HeldLock::~HeldLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool lockIsHeld(const fs::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace platform
