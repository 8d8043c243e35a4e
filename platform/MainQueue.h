#pragma once

#include "platform/Clock.h"
#include "platform/MainQueueWatchdog.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace platform {

// The main thread's queue. All model state lives on the main thread; worker threads hand their results
// to it through post(). In the application it is the Qt event loop; in tests the ManualMainQueue below.
class MainQueue {
public:
    using Task = std::function<void()>;

    virtual ~MainQueue() = default;
    // Runs `task` on the main thread after everything posted before it. Safe from any thread.
    virtual void post(Task task) = 0;
    // Runs `task` on the main thread once `delay` has passed. Safe from any thread.
    virtual void postAfter(std::chrono::milliseconds delay, Task task) = 0;

    // From now on every task that runs is timed by `watchdog` (none: no timing). The watchdog must
    // outlive its use; benchmarks set it before the model starts.
    void watchWith(MainQueueWatchdog* watchdog) { watchdog_.store(watchdog); }

protected:
    // Runs a task on the main thread and then releases what it holds (its captures can be large), both
    // timed when a watchdog is set.
    void runTask(Task& task) const {
        if (MainQueueWatchdog* watchdog = watchdog_.load()) {
            watchdog->run([&task] {
                task();
                task = nullptr;
            });
        } else {
            task();
            task = nullptr;
        }
    }

private:
    std::atomic<MainQueueWatchdog*> watchdog_{nullptr};
};

// A main queue that runs only when a test tells it to, on the test's thread, with delays measured on
// a FakeClock: time-based rules are tested by advancing the clock, never by sleeping.
class ManualMainQueue final : public MainQueue {
public:
    explicit ManualMainQueue(FakeClock& clock);
    ~ManualMainQueue() override;

    void post(Task task) override;
    void postAfter(std::chrono::milliseconds delay, Task task) override;

    // Runs every task that is ready now (posted, or delayed and due on the fake clock), including the
    // ones those tasks post. Returns how many ran.
    std::size_t runReady();

    // Runs tasks as they arrive until `done()` holds, waiting for worker threads to post. `done` is
    // checked before the first task and after each one. Gives up after `timeout` of real time (a safety
    // net against a hanging test, not a timing rule) and returns whether `done()` held.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::minutes(5));

    // Moves the fake clock on; delayed tasks that become due run at the next runReady() or runUntil().
    void advance(std::chrono::milliseconds by);

    // Tasks waiting: ready ones, and delayed ones not yet due.
    std::size_t readyCount() const;
    std::size_t delayedCount() const;

    FakeClock& clock() { return clock_; }

    // Called on the test's thread after each task that ran: a test that follows every step of an
    // operation looks at the state there. None by default.
    void setAfterEachTask(std::function<void()> observer) { afterEachTask_ = std::move(observer); }

private:
    // Takes the next ready task, moving due delayed tasks into the ready queue first.
    bool takeReady(Task& task);
    void promoteDue();
    void run(Task& task);

    FakeClock& clock_;
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Task> ready_;
    // Ordered by due time; tasks due at the same moment keep the order in which they were posted.
    std::multimap<TimePoint, Task> delayed_;
    std::function<void()> afterEachTask_;
};

} // namespace platform
