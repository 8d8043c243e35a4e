/*
 * Queues calls under a mutex and runs them on worker threads with the lock released. live_ changes
 * under that same mutex, so submit() either finds a worker that will still look at the queue or
 * starts a new one.
 */
#include "model/WorkerPool.h"

#include "model/Operation.h"

std::shared_ptr<WorkerPool> WorkerPool::start(Operation& operation, std::size_t threads) {
    std::shared_ptr<WorkerPool> pool(new WorkerPool(operation));
    for (std::size_t i = 0; i < (threads == 0 ? 1 : threads); ++i) {
        {
            std::scoped_lock lock(pool->mutex_);
            ++pool->live_;
        }
        pool->spawnWorker();
    }
    return pool;
}

void WorkerPool::spawnWorker() {
    operation_.spawn([pool = shared_from_this()](std::stop_token stop) { pool->workLoop(stop); });
}

void WorkerPool::submit(Work work) {
    bool respawn = false;
    {
        std::scoped_lock lock(mutex_);
        queue_.push_back(std::move(work));
        // After a stop the idle workers have ended; one more runs what comes now and ends too.
        if (live_ == 0) {
            ++live_;
            respawn = true;
        }
    }
    if (respawn) {
        spawnWorker();
    } else {
        available_.notify_one();
    }
}

void WorkerPool::workLoop(std::stop_token stop) {
    for (;;) {
        Work work;
        {
            std::unique_lock lock(mutex_);
            // A stop request ends this wait too, even with calls still queued. A worker ends only
            // on an empty queue, so calls left at a stop still run.
            available_.wait(lock, stop, [this] { return !queue_.empty(); });
            if (queue_.empty()) {
                --live_; // stopped with nothing left to run
                return;
            }
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work(stop);
    }
}
