#include "model/ParallelFor.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

// One pool for every count: its helper threads serve one call after the other.
TEST(ParallelForTest, VisitsEveryIndexOnce) {
    ParallelFor parallelFor;
    for (std::size_t count : {0, 1, 255, 256, 1000, 4097, 100000, 513, 100000}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> visits(count);
        parallelFor(count, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                ++visits[i];
            }
        });
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(visits[i].load(), 1) << i;
        }
    }
}

TEST(ParallelForTest, AnExceptionOfASliceComesBackAfterAllSlicesEnded) {
    ParallelFor parallelFor;
    std::atomic<std::size_t> done{0};
    EXPECT_THROW(parallelFor(10000,
                             [&](std::size_t begin, std::size_t end) {
                                 if (begin == 0) {
                                     throw std::runtime_error("kaputt");
                                 }
                                 done += end - begin;
                             }),
                 std::runtime_error);
    // Every other slice ran to its end.
    EXPECT_GT(done.load(), 0u);

    // The pool serves the next call as before.
    std::atomic<std::size_t> visited{0};
    parallelFor(10000, [&](std::size_t begin, std::size_t end) { visited += end - begin; });
    EXPECT_EQ(visited.load(), 10000u);
}

} // namespace
