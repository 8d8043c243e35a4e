/*
 * Drives ProcessRunner::run with childtool, a small program that carries out its arguments in
 * order, and checks exit status, captured output, launch failure and cancellation. The table test
 * at the end starts no process: it fills a ProcessOutput by hand and checks only how its error
 * bytes become text.
 */
#include "engine/tools/ProcessRunner.h"

#include "tests/support/TestSupport.h"

#include <future>
#include <gtest/gtest.h>
#include <signal.h>
#include <system_error>

namespace {

using namespace std::chrono_literals;

std::filesystem::path childtool() {
    return testsupport::fakesDir() / "childtool";
}

TEST(ProcessRunner, ReturnsANonZeroStatusWithBothOutputs) {
    ProcessOutput output = ProcessRunner::run(childtool(), {"out", "{}", "err", "kaputt\n", "exit", "1"});
    EXPECT_EQ(output.status, 1);
    EXPECT_EQ(output.stdoutBytes, "{}");
    EXPECT_EQ(output.stderrBytes, "kaputt\n");
}

TEST(ProcessRunner, ThrowsTheLaunchErrorUnchanged) {
    try {
        // A failed launch has to arrive as an exception, since a returned status could be mistaken
        // for the program's own.
        ProcessRunner::run("/nonexistent/ffprobe", {"-version"});
        ADD_FAILURE() << "launched";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOENT);
    }
}

TEST(ProcessRunner, AlreadyCancelledRunEndsItsChildAtOnce) {
    std::stop_source stop;
    stop.request_stop();
    // Run on another thread so that a runner which ignores the stop shows up as a timeout after 30
    // seconds.
    auto output = std::async(std::launch::async, [&] {
        return ProcessRunner::run(childtool(), {"out", "begonnen", "hang"}, stop.get_token());
    });
    ASSERT_EQ(output.wait_for(30s), std::future_status::ready) << "the child ran on";
    ProcessOutput result = output.get();
    // SIGTERM is 15 on Linux, so 143 is expected. The output stays unchecked because the signal
    // may come before the child writes.
    EXPECT_EQ(result.status, 128 + SIGTERM);
}

TEST(ProcessRunner, ErrorTextReplacesInvalidUtf8) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // Each undecodable byte of the surrogate becomes its own U+FFFD, three in all, and a lone lead
    // byte at the end gives one. The literals are split before "b" because b is a hex digit and
    // would extend the escape.
    const Case cases[] = {
        {"Grüße", "Grüße"},
        {"a\xff"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"Ende \xC3", "Ende \xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // an encoded surrogate
        {"", ""},
    };
    for (const Case& c : cases) {
        ProcessOutput output{1, "", c.bytes};
        EXPECT_EQ(output.stderrText(), c.text) << c.bytes;
    }
}

} // namespace
