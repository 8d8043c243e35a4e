/*
 * Splits a range into near-equal slices, gives each but the first a thread and works the first on
 * the calling thread, then joins them before an error is passed on.
 */
#include "model/ParallelFor.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace {

// Below this many items a thread costs more than it saves.
constexpr std::size_t kMinimumSlice = 256;

} // namespace

void parallelFor(std::size_t count, const std::function<void(std::size_t begin, std::size_t end)>& body) {
    const std::size_t cores = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    // Between 1 and 8 slices, no more than the cores: 1000 items on 4 cores give 1000 / 256 = 3,
    // cut at 334 and 668.
    const std::size_t slices =
        std::clamp<std::size_t>(count / kMinimumSlice, 1, std::min<std::size_t>(cores, 8));
    if (slices == 1) {
        body(0, count);
        return;
    }
    std::vector<std::exception_ptr> errors(slices);
    std::vector<std::thread> threads;
    threads.reserve(slices - 1);
    const std::size_t step = (count + slices - 1) / slices;
    auto run = [&](std::size_t slice) {
        const std::size_t begin = slice * step;
        const std::size_t end = std::min(count, begin + step);
        try {
            if (begin < end) {
                body(begin, end);
            }
        } catch (...) {
            // An exception leaving a thread would end the program; each slice writes its own slot,
            // so no lock is needed.
            errors[slice] = std::current_exception();
        }
    };
    for (std::size_t slice = 1; slice < slices; ++slice) {
        threads.emplace_back(run, slice);
    }
    run(0);
    for (auto& thread : threads) {
        thread.join();
    }
    // The error of the lowest slice wins; later ones are lost.
    for (const auto& error : errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
}
