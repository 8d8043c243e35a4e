/*
 * Measures one task at a time on the thread that runs it and adds the result to figures shared
 * under a mutex. The start times are taken before the task, and a local object's destructor takes
 * the end times and books them. The mutex is held only for booking, reading and resetting, so
 * figures can be read while a task runs; that task is not yet in them.
 */
#include "platform/MainQueueWatchdog.h"

#include <algorithm>
#include <ctime>

namespace platform {

double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

MainQueueWatchdog::MainQueueWatchdog(std::chrono::milliseconds cpuLimit)
    : cpuLimitSeconds_(std::chrono::duration<double>(cpuLimit).count()) {}

void MainQueueWatchdog::run(const std::function<void()>& task) {
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuSeconds();
    // Booked also when the task throws, so that the figures never hide the task that went wrong.
    struct Booking {
        MainQueueWatchdog& watchdog;
        std::chrono::steady_clock::time_point wallStart;
        double cpuStart;
        ~Booking() {
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
            const double cpu = threadCpuSeconds() - cpuStart;
            // Taken after both clocks are read, so waiting for a reader of the figures does not
            // count as task time.
            std::scoped_lock lock(watchdog.mutex_);
            Figures& f = watchdog.figures_;
            ++f.tasks;
            f.longestWallSeconds = std::max(f.longestWallSeconds, wall);
            f.longestCpuSeconds = std::max(f.longestCpuSeconds, cpu);
            f.totalWallSeconds += wall;
            f.totalCpuSeconds += cpu;
            // Only CPU time counts here: with a limit of 0.05 s, a task that waits 2 s and
            // computes for 0.01 s raises the wall figures but not this count.
            f.overCpuLimit += cpu > watchdog.cpuLimitSeconds_ ? 1 : 0;
        }
    } booking{*this, wallStart, cpuStart};
    task();
}

MainQueueWatchdog::Figures MainQueueWatchdog::figures() const {
    std::scoped_lock lock(mutex_);
    return figures_;
}

void MainQueueWatchdog::reset() {
    std::scoped_lock lock(mutex_);
    figures_ = Figures{};
}

} // namespace platform
