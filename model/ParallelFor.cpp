#include "model/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <exception>

namespace {

// Below this many items a thread costs more than it saves.
constexpr std::size_t kMinimumSlice = 256;
// Slices per thread: a thread that the machine holds back leaves its share to the others.
constexpr std::size_t kSlicesPerThread = 4;

// Asked once: the count of processors is read from the system on every call.
std::size_t threadCount() {
    static const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    return threads;
}

} // namespace

// One call's slices; threads take the next one until none is left.
struct ParallelFor::Job {
    const Body& body;
    std::size_t count;
    std::size_t step;
    std::size_t slices;
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> errors;

    void work() {
        for (std::size_t slice = next++; slice < slices; slice = next++) {
            const std::size_t begin = slice * step;
            const std::size_t end = std::min(count, begin + step);
            try {
                if (begin < end) {
                    body(begin, end);
                }
            } catch (...) {
                errors[slice] = std::current_exception();
            }
        }
    }
};

ParallelFor::~ParallelFor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& helper : helpers_) {
        helper.join();
    }
}

void ParallelFor::operator()(std::size_t count, const Body& body) {
    const std::size_t threads = threadCount();
    const std::size_t slices = std::clamp<std::size_t>(count / kMinimumSlice, 1, threads * kSlicesPerThread);
    if (slices == 1 || threads == 1) {
        body(0, count);
        return;
    }
    Job job{body, count, (count + slices - 1) / slices, slices, {}, std::vector<std::exception_ptr>(slices)};
    {
        std::lock_guard lock(mutex_);
        if (helpers_.empty()) {
            startHelpers(threads - 1);
        }
        job_ = &job;
        ++generation_;
    }
    wake_.notify_all();
    job.work();
    {
        // Every slice is taken; the job ends when the helpers that took some have left it. Helpers
        // that wake later find no job.
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [&] { return busy_ == 0; });
        job_ = nullptr;
    }
    for (const auto& error : job.errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
}

void ParallelFor::startHelpers(std::size_t helpers) {
    helpers_.reserve(helpers);
    for (std::size_t n = 0; n < helpers; ++n) {
        helpers_.emplace_back([this] { helperLoop(); });
    }
}

void ParallelFor::helperLoop() {
    std::unique_lock lock(mutex_);
    std::size_t seen = 0;
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) {
            return;
        }
        seen = generation_;
        Job* job = job_;
        if (job == nullptr) {
            continue;
        }
        ++busy_;
        lock.unlock();
        job->work();
        lock.lock();
        if (--busy_ == 0) {
            idle_.notify_one();
        }
    }
}
