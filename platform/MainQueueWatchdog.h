#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>

namespace platform {

// Times every task that a main queue runs: its wall time and the CPU time of the main thread, so that
// a task that blocks (waits on the disk or a child) shows as wall time far above its CPU time, and a
// task that computes too much as CPU time. Tasks run on one thread; the figures may be read from any.
class MainQueueWatchdog {
public:
    struct Figures {
        std::size_t tasks = 0;
        double longestWallSeconds = 0;
        double longestCpuSeconds = 0;
        double totalWallSeconds = 0;
        double totalCpuSeconds = 0;
        // Tasks whose CPU time exceeded the limit given at construction.
        std::size_t overCpuLimit = 0;
    };

    explicit MainQueueWatchdog(std::chrono::milliseconds cpuLimit = std::chrono::milliseconds(50));

    // Runs `task` on the calling thread and books its times.
    void run(const std::function<void()>& task);

    Figures figures() const;
    void reset();

private:
    const double cpuLimitSeconds_;
    mutable std::mutex mutex_;
    Figures figures_;
};

// The CPU time the calling thread has used so far.
double threadCpuSeconds();

} // namespace platform
