#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// A disk that does not answer: every atomic write of `file` (platform::fileops) waits at its start
// until the test releases it. Installs the process-wide fault hook for its lifetime.
class StuckDisk {
public:
    explicit StuckDisk(std::filesystem::path file);
    ~StuckDisk();
    StuckDisk(const StuckDisk&) = delete;
    StuckDisk& operator=(const StuckDisk&) = delete;

    // Waits, with a safety net of minutes, until a write is stuck.
    bool writeStuck();
    void release();
    // What the file held as each write began ("" while it did not exist), in the order of the writes.
    std::vector<std::string> contentsBeforeEachWrite();

private:
    std::filesystem::path file_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    std::vector<std::string> before_;
};

} // namespace testsupport
