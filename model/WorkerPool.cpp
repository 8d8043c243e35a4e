#include "model/WorkerPool.h"

#include "model/Operation.h"

std::shared_ptr<WorkerPool> WorkerPool::start(Operation& operation, std::size_t threads) {
    auto pool = std::make_shared<WorkerPool>();
    for (std::size_t i = 0; i < (threads == 0 ? 1 : threads); ++i) {
        operation.spawn([pool](std::stop_token stop) { pool->workLoop(stop); });
    }
    return pool;
}

void WorkerPool::submit(Work work) {
    {
        std::scoped_lock lock(mutex_);
        queue_.push_back(std::move(work));
    }
    available_.notify_one();
}

void WorkerPool::workLoop(std::stop_token stop) {
    for (;;) {
        Work work;
        {
            std::unique_lock lock(mutex_);
            available_.wait(lock, stop, [this] { return !queue_.empty(); });
            if (queue_.empty()) {
                return; // stopped with nothing left to run
            }
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work(stop);
    }
}
