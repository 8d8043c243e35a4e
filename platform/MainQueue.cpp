/*
 * Keeps posted tasks and delayed tasks in two containers under one mutex and runs them on the
 * thread that calls runReady or runUntil. Both take one task at a time through takeReady, which
 * first moves the due delayed tasks behind the posted ones, and then run it with the mutex
 * released. Every post and every advance of the clock wakes a waiting runUntil.
 */
#include "platform/MainQueue.h"

namespace platform {

ManualMainQueue::ManualMainQueue(FakeClock& clock) : clock_(clock) {}

ManualMainQueue::~ManualMainQueue() = default;

void ManualMainQueue::post(Task task) {
    {
        std::scoped_lock lock(mutex_);
        ready_.push_back(std::move(task));
    }
    posted_.notify_all();
}

void ManualMainQueue::postAfter(std::chrono::milliseconds delay, Task task) {
    {
        std::scoped_lock lock(mutex_);
        delayed_.emplace(clock_.now() + delay, std::move(task));
    }
    posted_.notify_all();
}

// The caller must hold mutex_. With the clock at 100 ms, tasks due at 50 and 100 move over in that
// order and one due at 101 stays.
void ManualMainQueue::promoteDue() {
    const TimePoint now = clock_.now();
    while (!delayed_.empty() && delayed_.begin()->first <= now) {
        ready_.push_back(std::move(delayed_.begin()->second));
        delayed_.erase(delayed_.begin());
    }
}

bool ManualMainQueue::takeReady(Task& task) {
    std::scoped_lock lock(mutex_);
    promoteDue();
    if (ready_.empty()) {
        return false;
    }
    task = std::move(ready_.front());
    ready_.pop_front();
    return true;
}

std::size_t ManualMainQueue::runReady() {
    std::size_t ran = 0;
    Task task;
    while (takeReady(task)) {
        run(task);
        ++ran;
    }
    return ran;
}

void ManualMainQueue::run(Task& task) {
    // The lock is not held while a task runs: tasks post further tasks.
    runTask(task);
    if (afterEachTask_) {
        afterEachTask_();
    }
}

bool ManualMainQueue::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    // The deadline runs on real time, since the fake clock may stand still while worker threads
    // are busy.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Task task;
    while (!done()) {
        if (takeReady(task)) {
            run(task);
            continue;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::unique_lock lock(mutex_);
        // Looked at again under the lock that the wait releases: a task posted since takeReady
        // came back empty would otherwise have sent its wake-up too early to be noticed.
        promoteDue();
        if (ready_.empty()) {
            // Woken by every post; the short bound also catches a state that changes without a post.
            posted_.wait_for(lock, std::chrono::milliseconds(20));
        }
    }
    return true;
}

void ManualMainQueue::advance(std::chrono::milliseconds by) {
    clock_.advance(by);
    posted_.notify_all();
}

// Counts the due delayed tasks without moving them; the map is sorted by due time, so the first
// later one ends the count.
std::size_t ManualMainQueue::readyCount() const {
    std::scoped_lock lock(mutex_);
    std::size_t due = 0;
    const TimePoint now = clock_.now();
    for (const auto& [when, task] : delayed_) {
        if (when > now) {
            break;
        }
        ++due;
    }
    return ready_.size() + due;
}

std::size_t ManualMainQueue::delayedCount() const {
    std::scoped_lock lock(mutex_);
    std::size_t waiting = 0;
    const TimePoint now = clock_.now();
    for (const auto& [when, task] : delayed_) {
        if (when > now) {
            ++waiting;
        }
    }
    return waiting;
}

} // namespace platform
