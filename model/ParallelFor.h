#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Runs `body(begin, end)` over consecutive slices of [0, count) on several threads at once and returns
// when all are done; small counts run on the calling thread alone. For pure computations over data
// that nobody changes meanwhile (planning ten thousand files must not take several frames). An
// exception of a slice is rethrown here after every slice has ended.
//
// The helper threads are started on first need and wait between calls until the pool is destroyed:
// starting them anew on every call costs more than the work of a small folder. One caller at a time.
class ParallelFor {
public:
    using Body = std::function<void(std::size_t begin, std::size_t end)>;

    ParallelFor() = default;
    // Joins the helpers.
    ~ParallelFor();
    ParallelFor(const ParallelFor&) = delete;
    ParallelFor& operator=(const ParallelFor&) = delete;

    void operator()(std::size_t count, const Body& body);

private:
    struct Job;

    void startHelpers(std::size_t helpers);
    void helperLoop();

    std::mutex mutex_;
    std::condition_variable wake_; // a job came, or the pool ends
    std::condition_variable idle_; // a helper left the job
    Job* job_ = nullptr;           // the running job while helpers may still join it
    std::size_t generation_ = 0;   // counts jobs: a helper joins each one once
    std::size_t busy_ = 0;         // helpers working on the job
    bool stopping_ = false;
    std::vector<std::thread> helpers_;
};
