/*
 * Holds writes of one file inside the fault hook, on the writing thread, while the test looks on
 * from another. One condition variable serves both directions: a new entry in `before_` wakes
 * writeStuck(), and `released_` wakes the writers.
 */
#include "tests/support/StuckDisk.h"

#include "platform/FileOps.h"

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace testsupport {

StuckDisk::StuckDisk(fs::path file) : file_(std::move(file)) {
    platform::fileops::setFaultHook([this](platform::fileops::Op op, const fs::path& path) {
        if (op == platform::fileops::Op::write && path == file_) {
            std::ifstream in(file_, std::ios::binary);
            std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::unique_lock lock(mutex_);
            before_.push_back(std::move(content));
            changed_.notify_all();
            // Waiting gives up the mutex, so the test can still call the other methods.
            // `released_` stays true: later writes are recorded but not held.
            changed_.wait(lock, [&] { return released_; });
        }
        return std::error_code();
    });
}

StuckDisk::~StuckDisk() {
    // Writers go first: a held one still uses the mutex and the condition variable.
    release();
    platform::fileops::clearFaultHook();
}

bool StuckDisk::writeStuck() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(2), [&] { return !before_.empty(); });
}

void StuckDisk::release() {
    std::scoped_lock lock(mutex_);
    released_ = true;
    changed_.notify_all();
}

std::vector<std::string> StuckDisk::contentsBeforeEachWrite() {
    std::scoped_lock lock(mutex_);
    return before_;
}

} // namespace testsupport
