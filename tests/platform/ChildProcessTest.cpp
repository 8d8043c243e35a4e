/*
 * Runs small helper programs through ChildProcess and checks what comes back: the exit status,
 * both output streams, the error of a failed launch and the state that /proc shows for a process.
 * One-shot tests go through ChildProcess::run and compare bulk output with the text from
 * pattern(). Tests that act on a live child use BlockedChild, which waits for the child on a
 * second thread while the test thread sends signals. They wait for the child's "ready" first,
 * because a signal sent earlier could meet a child that has not finished setting itself up.
 */
#include "platform/ChildProcess.h"

#include "tests/support/TestSupport.h"

#include <chrono>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <signal.h>
#include <sys/stat.h>
#include <thread>

namespace {

using platform::ChildProcess;
using namespace std::chrono_literals;

std::filesystem::path childtool() {
    return testsupport::fakesDir() / "childtool";
}

ChildProcess::Options tool(std::vector<std::string> arguments) {
    ChildProcess::Options options;
    options.executable = childtool();
    options.arguments = std::move(arguments);
    return options;
}

// Repeats the alphabet, so index 25 is 'z' and index 26 is 'a' again. Lost, doubled or swapped
// bytes therefore show up in a comparison, which a run of one letter would hide. Size 0 gives "",
// the expected text of a silent stream.
std::string pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>('a' + i % 26);
    }
    return text;
}

// The state letter (R, S, T, ...) and the process group of a live process, from /proc.
struct ProcState {
    char state = '?';
    long pgrp = -1;
};
// The name in parentheses may itself hold spaces or ')', so the fields are counted from the last
// ')'. In "42 (childtool) S 7 42 42" that is index 13, the state is at 15, the parent's id starts
// at 17 and the group at 19. Text without these fields gives '?' and -1, which match none of the
// expected values.
ProcState procState(pid_t pid) {
    std::string stat = testsupport::readFile("/proc/" + std::to_string(pid) + "/stat");
    ProcState result;
    auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) {
        return result;
    }
    result.state = stat[close + 2];
    // After the state: ppid, then pgrp.
    std::size_t ppidStart = stat.find(' ', close + 2) + 1;
    std::size_t pgrpStart = stat.find(' ', ppidStart) + 1;
    result.pgrp = std::stol(stat.substr(pgrpStart, stat.find(' ', pgrpStart) - pgrpStart));
    return result;
}

// Polls a condition until it holds or the deadline has passed.
template <typename Condition> bool eventually(Condition condition, std::chrono::seconds limit = 20s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so one that already holds succeeds whatever the
    // limit, and the last test comes after the last look at the clock.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// A child that says "ready" and then blocks, waited on by a thread of its own.
class BlockedChild {
public:
    // The handler and the waiting thread both keep `this`, so the object has to stay where it was
    // built. The launch happens in the body, when the members that the handler writes already
    // exist.
    explicit BlockedChild(std::vector<std::string> arguments, std::chrono::milliseconds grace = 5000ms) {
        ChildProcess::Options options = tool(std::move(arguments));
        options.killGrace = grace;
        options.onStdout = [this](std::string_view chunk) {
            // Output may be cut anywhere, for instance into "rea" and "dy", so the search runs
            // over all text so far. The flag keeps a later chunk from setting the promise again,
            // which would throw.
            seen_ += chunk;
            if (!announced_ && seen_.find("ready") != std::string::npos) {
                announced_ = true;
                ready_.set_value();
            }
        };
        child_ = std::make_unique<ChildProcess>(std::move(options));
        // std::launch::async forces a real thread. A deferred task would not start until someone
        // asked for its result, and wait_for would never report it ready.
        status_ = std::async(std::launch::async, [this] { return child_->wait(stop_.get_token()); });
    }
    // Ends the child first, or the waiting thread would have nothing to return for. The future is
    // still valid when no test fetched the status; waiting for it here keeps child_ alive until
    // wait() is done with it.
    ~BlockedChild() {
        child_->terminate();
        if (status_.valid()) {
            status_.wait();
        }
    }

    // Can be called once per object, since a promise hands out its future a single time and throws
    // on a second request.
    bool waitUntilReady() { return ready_.get_future().wait_for(30s) == std::future_status::ready; }
    ChildProcess& child() { return *child_; }
    std::stop_source& stop() { return stop_; }
    // The status, or -1 when the child has not ended within the limit.
    int status(std::chrono::seconds limit = 30s) {
        // get() empties the future, so this must not be called again after it has returned a real
        // status. After -1 the future is untouched and another call may follow.
        return status_.wait_for(limit) == std::future_status::ready ? status_.get() : -1;
    }

private:
    std::string seen_;
    bool announced_ = false;
    std::promise<void> ready_;
    std::stop_source stop_;
    std::unique_ptr<ChildProcess> child_;
    std::future<int> status_;
};

TEST(ChildProcess, PassesArgumentsAndEnvironmentExactly) {
    // The parent ignoring SIGPIPE, as servers do, must not leave the child ignoring it too.
    ::signal(SIGPIPE, SIG_IGN);
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::pair<std::string, std::string>> environment;
        std::string expected;
    };
    // The first row has text that a shell would split, expand or run, and expects it back
    // unchanged, one argument per line; the empty argument becomes the empty line in "a b\n\n".
    // The PATH row shows that a given variable replaces the inherited one. It cannot disturb the
    // launch, because the executable is given by its location.
    const Case cases[] = {
        {{"args", "a b", "", "Grüße", "$HOME", "*", "'\"; ls"}, {}, "a b\n\nGrüße\n$HOME\n*\n'\"; ls\n"},
        {{"env", "QUORRIN_EXTRA"}, {{"QUORRIN_EXTRA", "eins zwei"}}, "eins zwei\n"},
        {{"env", "PATH"}, {{"PATH", "/nirgends"}}, "/nirgends\n"},
        {{"env", "QUORRIN_NEVER_SET"}, {}, "<unset>\n"},
        {{"stdin"}, {}, "0\n"},
        {{"pgid"}, {}, "own\n"},
        {{"sigpipe"}, {}, "default\n"},
    };
    for (const Case& c : cases) {
        ChildProcess::Options options = tool(c.arguments);
        options.environment = c.environment;
        ChildProcess::Result result = ChildProcess::run(std::move(options));
        EXPECT_EQ(result.status, 0) << c.arguments[0];
        EXPECT_EQ(result.stdoutBytes, c.expected) << c.arguments[0];
        EXPECT_EQ(result.stderrBytes, "") << c.arguments[0];
    }
    ::signal(SIGPIPE, SIG_DFL);
}

TEST(ChildProcess, ReportsExitCodesAndSignalsAsNonZeroStatus) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    // A child ended by a signal reports 128 plus the signal's number, as shells do: 137 for 9, 143
    // for 15, 134 for 6 and 139 for 11. No signal can thus be mistaken for the success value 0.
    const Case cases[] = {
        {{"exit", "0"}, 0},           {{"exit", "1"}, 1},           {{"exit", "255"}, 255},
        {{"signal", "9"}, 128 + 9},   {{"signal", "15"}, 128 + 15}, {{"signal", "6"}, 128 + 6},
        {{"signal", "11"}, 128 + 11},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChildProcess::run(tool(c.arguments)).status, c.status)
            << c.arguments[0] << " " << c.arguments[1];
    }
}

TEST(ChildProcess, DrainsBothOutputsAtOnce) {
    // Each child fills one pipe far beyond its capacity while the other is silent or waits its
    // turn; reading one output to its end first would block for ever.
    const std::size_t big = 8 * 1024 * 1024;
    const std::size_t some = 3 * 1024 * 1024;
    struct Case {
        std::vector<std::string> arguments;
        std::size_t outSize;
        std::size_t errSize;
    };
    // A Linux pipe holds 64 KiB by default, so 8 MiB fills it 128 times over. The last two rows
    // swap the order of the streams: a reader that favours stdout hangs on one of them, a reader
    // that favours stderr on the other.
    const Case cases[] = {
        {{"spam-err", std::to_string(big), "exit", "1"}, 0, big},
        {{"spam-out", std::to_string(big)}, big, 0},
        {{"spam-out", std::to_string(some), "spam-err", std::to_string(some)}, some, some},
        {{"spam-err", std::to_string(some), "spam-out", std::to_string(some)}, some, some},
    };
    for (const Case& c : cases) {
        ChildProcess::Result result = ChildProcess::run(tool(c.arguments));
        EXPECT_EQ(result.stdoutBytes, pattern(c.outSize)) << c.arguments[0];
        EXPECT_EQ(result.stderrBytes, pattern(c.errSize)) << c.arguments[0];
    }
}

TEST(ChildProcess, HandsChunksToHandlersInOrder) {
    std::string out;
    std::string err;
    int chunks = 0;
    ChildProcess::Options options = tool({"spam-out", "1000000", "err", "zu Ende", "exit", "3"});
    // The handlers write to locals of this test by reference, so the strings are read only after
    // run() has returned.
    options.onStdout = [&](std::string_view chunk) {
        out += chunk;
        ++chunks;
    };
    options.onStderr = [&](std::string_view chunk) { err += chunk; };
    ChildProcess::Result result = ChildProcess::run(std::move(options));
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(out, pattern(1000000));
    // A handler called once with the collected output would pass the comparison above; more than
    // one call shows that the text is handed on while it arrives.
    EXPECT_GT(chunks, 1);
    EXPECT_EQ(err, "zu Ende");
    // Output that went to a handler is not collected a second time in the result.
    EXPECT_EQ(result.stdoutBytes, "");
    EXPECT_EQ(result.stderrBytes, "");
}

TEST(ChildProcess, LaunchFailureThrowsTheSystemError) {
    testsupport::TempDir dir;
    // Valid script text in a file that was not made executable, so the launch fails on the
    // permission and not on the content.
    testsupport::writeFile(dir / "not-executable", "#!/bin/sh\necho hi\n");
    std::filesystem::create_directory(dir / "folder");
    struct Case {
        std::filesystem::path executable;
        int error;
    };
    const Case cases[] = {
        {dir / "missing", ENOENT},
        {dir / "not-executable", EACCES},
        {dir / "folder", EACCES},
        {"childtool", ENOENT}, // a bare name is not looked up on the search path
    };
    for (const Case& c : cases) {
        ChildProcess::Options options;
        options.executable = c.executable;
        try {
            // The error has to arrive as an exception carrying the errno value, not as a status
            // that a program could also have returned. An exception of another type leaves the
            // loop and fails the test.
            ChildProcess::run(std::move(options));
            ADD_FAILURE() << c.executable << " was launched";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), c.error) << c.executable;
        }
    }
}

TEST(ChildProcess, StopRequestDuringRunTerminatesAndKeepsOutput) {
    // The error text comes first, so that it is written before "ready" triggers the stop.
    BlockedChild blocked({"err", "Fehlertext", "out", "ready", "hang"});
    ASSERT_TRUE(blocked.waitUntilReady());
    blocked.stop().request_stop();
    // Fetched before the error text: once the status is there, wait() has returned and the waiting
    // thread no longer works with the child.
    EXPECT_EQ(blocked.status(), 128 + SIGTERM);
    EXPECT_EQ(blocked.child().takeStderr(), "Fehlertext");
}

TEST(ChildProcess, AlreadyStoppedTokenTerminatesRightAfterLaunch) {
    std::stop_source stop;
    stop.request_stop();
    // Runs on its own thread so that a child which misses the early stop request is noticed after
    // 30 seconds; a direct call would block the test.
    auto result = std::async(std::launch::async,
                             [&] { return ChildProcess::run(tool({"hang"}), stop.get_token()).status; });
    ASSERT_EQ(result.wait_for(30s), std::future_status::ready) << "the child was left running";
    EXPECT_EQ(result.get(), 128 + SIGTERM);
}

TEST(ChildProcess, KillsAChildThatIgnoresTermAfterTheGracePeriod) {
    // The child begins to ignore SIGTERM before it prints "ready". Without the wait below, the
    // signal could arrive too early and end it with 143 instead of 137. The 50 ms replace the
    // helper's default of 5 seconds to keep the test short.
    BlockedChild blocked({"ignore-term", "out", "ready", "hang"}, 50ms);
    ASSERT_TRUE(blocked.waitUntilReady());
    blocked.child().terminate();
    EXPECT_EQ(blocked.status(), 128 + SIGKILL);
}

TEST(ChildProcess, SuspendsResumesAndTerminatesWhileSuspended) {
    BlockedChild blocked({"out", "ready", "hang"});
    ASSERT_TRUE(blocked.waitUntilReady());
    pid_t pid = blocked.child().pid();
    // The child leads a process group of its own, so its group number equals its pid.
    EXPECT_EQ(procState(pid).pgrp, pid);

    blocked.child().suspend();
    // Signals take effect with a delay, so the state is polled. 'T' means stopped; the 'S'
    // expected after resume() means sleeping, which is where a blocked child ends up once it runs
    // again.
    EXPECT_TRUE(eventually([&] { return procState(pid).state == 'T'; }));
    blocked.child().resume();
    EXPECT_TRUE(eventually([&] { return procState(pid).state == 'S'; }));

    // A stopped child would never act on SIGTERM alone.
    blocked.child().suspend();
    ASSERT_TRUE(eventually([&] { return procState(pid).state == 'T'; }));
    blocked.child().terminate();
    // 143 and not 137: the child was continued and died of SIGTERM itself, without needing the
    // kill that follows the grace period.
    EXPECT_EQ(blocked.status(), 128 + SIGTERM);
}

TEST(ChildProcess, ConcurrentRunsNeverHoldEachOthersPipes) {
    // Short runs and long-lived children launched at the same time from several threads. A child
    // that inherited the pipe ends of a run launched beside it would keep that run from ever
    // seeing the end of its output.
    std::latch start(8);
    std::mutex lingeringMutex;
    std::vector<std::unique_ptr<ChildProcess>> lingering;
    std::vector<std::future<int>> spawners;
    std::vector<std::future<int>> shortRuns;
    // Four rounds with two tasks each make the eight arrivals that the latch counts. If the number
    // of tasks changes, the latch has to change with it, or the tasks wait for ever.
    for (int t = 0; t < 4; ++t) {
        spawners.push_back(std::async(std::launch::async, [&] {
            start.arrive_and_wait();
            for (int i = 0; i < 16; ++i) {
                // Launched before the lock is taken, so that the launches of several threads can
                // overlap. Only the push into the shared vector is serialized.
                auto child = std::make_unique<ChildProcess>(tool({"hang"}));
                std::scoped_lock lock(lingeringMutex);
                lingering.push_back(std::move(child));
            }
            return 0;
        }));
        shortRuns.push_back(std::async(std::launch::async, [&] {
            start.arrive_and_wait();
            int complete = 0;
            for (int i = 0; i < 16; ++i) {
                ChildProcess::Result result = ChildProcess::run(tool({"spam-err", "100000", "out", "x"}));
                // Adds 1 for a run whose two streams are both whole, so a thread without losses
                // returns 16.
                complete += result.stderrBytes == pattern(100000) && result.stdoutBytes == "x";
            }
            return complete;
        }));
    }
    for (auto& spawner : spawners) {
        spawner.get();
    }
    // Noted before the lingering children are destroyed, because their end would release a stuck
    // run and make it look finished.
    std::vector<bool> finished;
    // One deadline for all four futures keeps the whole wait within 30 seconds, where a limit for
    // each could add up to 120.
    auto deadline = std::chrono::steady_clock::now() + 30s;
    for (auto& run : shortRuns) {
        finished.push_back(run.wait_until(deadline) == std::future_status::ready);
    }
    {
        std::scoped_lock lock(lingeringMutex);
        lingering.clear(); // kills them, which also frees any run that waited on them
    }
    for (std::size_t t = 0; t < shortRuns.size(); ++t) {
        EXPECT_TRUE(finished[t]) << "a run waited for a pipe held by another child";
        EXPECT_EQ(shortRuns[t].get(), 16);
    }
}

TEST(ChildProcess, ParallelOneShotRunsAllComplete) {
    std::vector<std::future<ChildProcess::Result>> results;
    for (int i = 0; i < 8; ++i) {
        // Captures i by value, as the loop has moved on when the task runs. The number returns as
        // the exit status, which ties each result to its own run.
        results.push_back(std::async(std::launch::async, [i] {
            return ChildProcess::run(
                tool({"spam-out", "300000", "spam-err", "300000", "exit", std::to_string(i)}));
        }));
    }
    for (int i = 0; i < 8; ++i) {
        ChildProcess::Result result = results[static_cast<std::size_t>(i)].get();
        EXPECT_EQ(result.status, i);
        EXPECT_EQ(result.stdoutBytes, pattern(300000));
        EXPECT_EQ(result.stderrBytes, pattern(300000));
    }
}

TEST(ChildProcess, KillAllEndsEveryRunningChild) {
    BlockedChild first({"ignore-term", "out", "ready", "hang"});
    BlockedChild second({"out", "ready", "hang"});
    ASSERT_TRUE(first.waitUntilReady());
    ASSERT_TRUE(second.waitUntilReady());
    // The second child does not ignore SIGTERM, so its 137 shows that SIGKILL comes at once, with
    // no SIGTERM before it.
    ChildProcess::killAll();
    EXPECT_EQ(first.status(), 128 + SIGKILL);
    EXPECT_EQ(second.status(), 128 + SIGKILL);
}

TEST(ChildProcess, DestroyingARunningChildReapsIt) {
    pid_t pid;
    {
        ChildProcess child(tool({"hang"}));
        pid = child.pid();
        // An ended child keeps its /proc entry until its parent has waited for it. The entry is
        // there now, so its absence after the block proves both the end and the reaping.
        ASSERT_TRUE(std::filesystem::exists("/proc/" + std::to_string(pid)));
    }
    // Reaped, not left as a zombie.
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
}

} // namespace

namespace {

// Alive and not a zombie waiting for a parent that does not reap it.
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // The file cannot be opened once the process is gone, and then reading the line fails too.
    if (!std::getline(stat, line)) {
        return false;
    }
    auto close = line.rfind(')');
    // The state letter stands two places after the last ')', so "42 (childtool) Z 1" counts as
    // ended.
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// A crashed application must not leave its ffmpeg writing on: the child of a killed parent ends too,
// also when a worker thread launched it.
TEST(ChildProcess, AChildEndsWithTheApplicationThatLaunchedIt) {
    std::mutex mutex;
    std::string printed;
    ChildProcess::Options options;
    options.executable = testsupport::fakesDir() / "launching_parent";
    options.arguments = {childtool().string()};
    options.onStdout = [&](std::string_view chunk) {
        std::scoped_lock lock(mutex);
        printed.append(chunk);
    };
    ChildProcess parent(std::move(options));
    // Declared after `parent`, so it is joined before `parent` is destroyed. Waiting here leaves
    // the test thread free to watch the output and to kill.
    std::jthread waiting([&] { parent.wait(); });
    auto printedLine = [&] {
        std::scoped_lock lock(mutex);
        // The newline marks the number as complete; without it "12" could be read from a "1234"
        // that is still arriving.
        return printed.find('\n') != std::string::npos;
    };
    // Shared by both polling loops, so the second one gets what the first has left of the two
    // minutes.
    auto deadline = std::chrono::steady_clock::now() + 2min;
    while (!printedLine() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms); // polling the parent's output
    }
    ASSERT_TRUE(printedLine());
    pid_t grandchild = [&] {
        std::scoped_lock lock(mutex);
        return std::stoi(printed);
    }();
    // Without this check a grandchild that had ended by itself would satisfy the final
    // expectation.
    ASSERT_TRUE(running(grandchild));

    ::kill(parent.pid(), SIGKILL);
    while (running(grandchild) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms); // polling for the kernel's parent-death signal
    }
    EXPECT_FALSE(running(grandchild));
    // True only when the expectation above has failed; the kill keeps the grandchild from
    // outliving the test.
    if (running(grandchild)) {
        ::kill(grandchild, SIGKILL);
    }
}

} // namespace
