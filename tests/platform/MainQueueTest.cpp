/*
 * Drives the manual queue from the test thread, which is the only one to run tasks, while time
 * comes from a fake clock. Posted tasks are ready at once; delayed ones become ready when
 * advance() moves the clock to their moment. Nothing runs until runReady() or runUntil() is
 * called.
 */
#include "platform/MainQueue.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using platform::FakeClock;
using platform::ManualMainQueue;

namespace {

TEST(ManualMainQueueTest, RunsPostedTasksInOrderIncludingTheOnesTheyPost) {
    FakeClock clock;
    ManualMainQueue queue(clock);
    std::string order;
    queue.post([&] {
        order += "a";
        queue.post([&] { order += "c"; });
    });
    queue.post([&] { order += "b"; });
    EXPECT_EQ(order, "");
    // The count includes "c", which was posted while "a" ran and so lands behind "b".
    EXPECT_EQ(queue.runReady(), 3u);
    EXPECT_EQ(order, "abc");
    EXPECT_EQ(queue.runReady(), 0u);
}

TEST(ManualMainQueueTest, DelayedTasksWaitForTheFakeClock) {
    FakeClock clock;
    ManualMainQueue queue(clock);
    std::string order;
    queue.postAfter(300ms, [&] { order += "1"; });
    queue.postAfter(300ms, [&] { order += "2"; });
    queue.postAfter(100ms, [&] { order += "0"; });
    queue.postAfter(301ms, [&] { order += "3"; });

    queue.runReady();
    EXPECT_EQ(order, "");
    EXPECT_EQ(queue.delayedCount(), 4u);

    queue.advance(299ms);
    queue.runReady();
    EXPECT_EQ(order, "0");

    // Tasks due at the same moment keep the order in which they were posted.
    queue.advance(1ms);
    // Advancing makes the two tasks of 300 ms ready but does not run them; the one of 301 ms still
    // waits.
    EXPECT_EQ(queue.readyCount(), 2u);
    queue.runReady();
    EXPECT_EQ(order, "012");

    queue.advance(1ms);
    queue.runReady();
    EXPECT_EQ(order, "0123");
    EXPECT_EQ(queue.delayedCount(), 0u);
}

TEST(ManualMainQueueTest, RunUntilRunsWhatWorkerThreadsPost) {
    FakeClock clock;
    ManualMainQueue queue(clock);
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<int> seen;
    bool onMainThread = true;
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < 100; ++i) {
                queue.post([&, w, i] {
                    // Tasks change this flag and the vector without a lock, which works because
                    // one thread runs them all.
                    onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
                    seen.push_back(w * 1000 + i);
                });
            }
        });
    }
    // Four workers with 100 tasks each make 400. The joins can come afterwards, since by then
    // every post has been made.
    ASSERT_TRUE(queue.runUntil([&] { return seen.size() == 400; }));
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_TRUE(onMainThread);
    // Each thread's tasks arrive in the order it posted them.
    std::vector<int> last(4, -1);
    for (int value : seen) {
        // A value such as 2037 is task 37 of worker 2. Starting from -1 lets task 0 pass.
        EXPECT_GT(value % 1000, last[value / 1000]);
        last[value / 1000] = value % 1000;
    }
}

TEST(ManualMainQueueTest, RunUntilGivesUpWhenNothingComes) {
    FakeClock clock;
    ManualMainQueue queue(clock);
    bool ran = false;
    queue.postAfter(1s, [&] { ran = true; });
    // The task is due after one fake second, and the fake clock stands still, so the 30 ms run
    // out.
    EXPECT_FALSE(queue.runUntil([&] { return ran; }, 30ms));
    EXPECT_FALSE(ran);
    // The wait used real time, not the fake clock.
    queue.advance(1s);
    EXPECT_TRUE(queue.runUntil([&] { return ran; }, 30ms));
}

} // namespace
