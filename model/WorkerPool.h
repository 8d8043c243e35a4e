#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

class Operation;

// A fixed number of worker threads of one operation that run blocking engine calls (a probe, a
// search, an encode) handed to them by the main thread. The main thread decides when the next call
// starts, so it never waits here; the workers post their results to the main queue themselves.
//
// The threads belong to the operation (spawned through it, joined when it is destroyed). Every call
// that is submitted runs, also after a stop: it then gets a stopped token and ends quickly, so the
// main thread can count on one result per call, also for the clean-up it submits after a stop.
class WorkerPool : public std::enable_shared_from_this<WorkerPool> {
public:
    using Work = std::function<void(std::stop_token)>;

    // Starts `threads` workers (at least one) on `operation`, which must outlive the pool's use.
    // Main thread only.
    static std::shared_ptr<WorkerPool> start(Operation& operation, std::size_t threads);

    // Queues `work` for the next free worker. Main thread only.
    void submit(Work work);

private:
    explicit WorkerPool(Operation& operation) : operation_(operation) {}
    void spawnWorker();
    void workLoop(std::stop_token stop);

    Operation& operation_;
    std::mutex mutex_;
    std::condition_variable_any available_;
    std::deque<Work> queue_;
    std::size_t live_ = 0; // workers that have not ended; once stopped, idle workers end
};
