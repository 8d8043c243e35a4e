#pragma once

#include <filesystem>

namespace platform {

// Whether another copy of the application runs for this user. Start-up clean-up and the recovery of
// interrupted swaps must not pull files from under a running instance's feet.
class InstanceCheck {
public:
    virtual ~InstanceCheck() = default;
    // Safe from any thread.
    virtual bool otherInstanceRunning() const = 0;
};

// Registers this process as a running instance for as long as the object lives: one lock file per
// instance in the instance folder, held with flock. The kernel drops the lock when the process ends,
// however it ends, so a file whose lock can be taken belongs to an instance that is gone.
class InstanceLock final : public InstanceCheck {
public:
    explicit InstanceLock(std::filesystem::path folder);
    ~InstanceLock() override;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Whether this instance could register itself (the folder may not be writable).
    bool registered() const { return fd_ >= 0; }
    const std::filesystem::path& file() const { return file_; }

    // True when some lock file in the folder other than this instance's is held by a live process.
    // Lock files of ended instances are removed on the way.
    bool otherInstanceRunning() const override;

private:
    std::filesystem::path folder_;
    std::filesystem::path file_;
    int fd_ = -1;
};

// An flock held on `file` (created when missing) for as long as the object lives: marks what a job
// of a running instance works in. The kernel drops it when the process ends, however it ends.
class HeldLock {
public:
    explicit HeldLock(const std::filesystem::path& file);
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    int fd_ = -1;
};

// Whether a live process holds an flock on `file` (a missing file is not held).
bool lockIsHeld(const std::filesystem::path& file);

} // namespace platform
