/*
 * Tests FFmpegRunner in two halves: its ProgressParser and ErrorLines are fed strings directly,
 * then whole runners start real child processes. The long runs go through Running, which calls
 * run() on a second thread while the test thread suspends, resumes or cancels the same runner.
 * Progress arrives on the runner's side and is collected in Reports under a mutex. The test thread
 * learns about it by polling with eventually(), so a test first waits for a report and only then
 * relies on the process id.
 */
#include "engine/convert/FFmpegRunner.h"

#include "tests/support/TestSupport.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Progress = FFmpegRunner::Progress;

namespace {

// ---- the progress protocol, chunk by chunk ----

struct ProgressCase {
    const char* name;
    // The places where the text is cut are part of the case: each string is handed to the parser
    // as one read.
    std::vector<std::string> chunks;
    std::vector<std::optional<Progress>> reports; // one per chunk
};

class ProgressProtocol : public ::testing::TestWithParam<ProgressCase> {};

// One parser takes all chunks of a case, so unfinished lines and earlier values carry over from
// one consume() to the next. A chunk gives at most one report, however many blocks it completes.
// The sizes are asserted first because the loop indexes both vectors.
TEST_P(ProgressProtocol, ReportsTheLastBlockOfEachChunk) {
    const auto& c = GetParam();
    FFmpegRunner::ProgressParser parser;
    ASSERT_EQ(c.chunks.size(), c.reports.size());
    for (std::size_t i = 0; i < c.chunks.size(); ++i) {
        auto report = parser.consume(c.chunks[i]);
        ASSERT_EQ(report.has_value(), c.reports[i].has_value()) << "chunk " << i;
        if (report) {
            EXPECT_DOUBLE_EQ(report->seconds, c.reports[i]->seconds) << "chunk " << i;
            EXPECT_DOUBLE_EQ(report->fps, c.reports[i]->fps) << "chunk " << i;
            EXPECT_DOUBLE_EQ(report->speed, c.reports[i]->speed) << "chunk " << i;
        }
    }
}

// In the first case chunk one ends in "out_time_us=25" and chunk two adds "00000", which makes
// 2500000 microseconds, or 2.5 seconds. The report still waits until chunk three turns "prog" into
// "progress=continue", since only a complete progress line closes a block.
INSTANTIATE_TEST_SUITE_P(
    Chunks, ProgressProtocol,
    ::testing::Values(
        ProgressCase{"lineSplitAcrossChunks",
                     {"frame=5\nout_time_us=25", "00000\nfps=12.5\nspeed=  1.25x\nprog", "ress=continue\n"},
                     {std::nullopt, std::nullopt, Progress{2.5, 12.5, 1.25}}},
        ProgressCase{"twoBlocksInOneChunkReportTheSecond",
                     {"out_time_us=1000000\nfps=10\nspeed=1x\nprogress=continue\n"
                      "out_time_us=2000000\nfps=20\nspeed=2x\nprogress=end\n"},
                     {Progress{2, 20, 2}}},
        ProgressCase{"noProgressLineNoReport", {"out_time_us=1000000\nfps=10\n"}, {std::nullopt}},
        ProgressCase{"missingAndUnparseableValuesCountAsZero",
                     {"progress=continue\n", "out_time_us=N/A\nfps=x\nspeed=N/A\nprogress=continue\n"},
                     {Progress{}, Progress{}}},
        ProgressCase{"negativeTimeIsZero", {"out_time_us=-40000\nprogress=continue\n"}, {Progress{0, 0, 0}}},
        ProgressCase{"valuesAreTrimmedOfBlanksAndTabs",
                     {"speed=\t 0.5x \nfps=  24\t\nout_time_us= 3000000\nprogress=continue\n"},
                     {Progress{3, 24, 0.5}}},
        ProgressCase{
            "keysKeepTheirLatestValueAcrossBlocks",
            {"fps=30\nout_time_us=1000000\nprogress=continue\n", "out_time_us=2000000\nprogress=continue\n"},
            {Progress{1, 30, 0}, Progress{2, 30, 0}}},
        // The key ends at the first "=": "fps" gets "25=x", which is no number.
        ProgressCase{
            "keyEndsAtTheFirstEquals", {"fps=24\nfps=25=x\nprogress=continue\n"}, {Progress{0, 0, 0}}},
        ProgressCase{"keysAreNotTrimmedAndLinesWithoutEqualsAreSkipped",
                     {"fps=24\n fps=30\ngarbage\n\nprogress=continue\n"},
                     {Progress{0, 24, 0}}}),
    [](const ::testing::TestParamInfo<ProgressCase>& p) { return std::string(p.param.name); });

// ---- standard error ----

TEST(ErrorLines, KeepsTrimmedNonEmptyLinesAndCompletesTheLastOne) {
    // "sec" and "ond" arrive in separate chunks and must become one line. The text after the last
    // line feed stays out of tail() until finish() declares it complete, so the same tail is read
    // before and after that call.
    FFmpegRunner::ErrorLines lines;
    lines.consume("  first problem \t\n\n   \r\nsec");
    lines.consume("ond\nlast without line feed");
    EXPECT_EQ(lines.tail(), "first problem\nsecond");
    lines.finish();
    EXPECT_EQ(lines.tail(), "first problem\nsecond\nlast without line feed");
}

TEST(ErrorLines, KeepsSixtyLinesAndTailsTwelve) {
    FFmpegRunner::ErrorLines lines;
    for (int i = 1; i <= 70; ++i) {
        lines.consume("line " + std::to_string(i) + "\n");
    }
    ASSERT_EQ(lines.lines().size(), 60u);
    EXPECT_EQ(lines.lines().front(), "line 11");
    std::string expected;
    for (int i = 59; i <= 70; ++i) {
        expected += (expected.empty() ? "" : "\n") + ("line " + std::to_string(i));
    }
    EXPECT_EQ(lines.tail(), expected);
}

// Each round adds 4097 bytes without a line feed, so a buffer that waits for one would reach about
// 4 MB. The test fixes only the two limits, the number of lines and the length of each, and leaves
// open where such output is cut.
TEST(ErrorLines, OutputWithoutLineFeedsCannotGrowWithoutBound) {
    FFmpegRunner::ErrorLines lines;
    std::string bar(4096, '#');
    for (int i = 0; i < 1000; ++i) { // 4 MB of carriage-return progress bars
        lines.consume(bar + "\r");
    }
    EXPECT_LE(lines.lines().size(), FFmpegRunner::ErrorLines::maxLines);
    for (const auto& line : lines.lines()) {
        EXPECT_LE(line.size(), FFmpegRunner::ErrorLines::maxPartialLine);
    }
}

// The byte FF never occurs in valid UTF-8. It is replaced by U+FFFD, whose encoding is EF BF BD,
// and the valid text on both sides stays as it was.
TEST(ErrorLines, InvalidUtf8BecomesReplacementCharacters) {
    FFmpegRunner::ErrorLines lines;
    lines.consume("Datei \xff kaputt\n");
    EXPECT_EQ(lines.tail(), "Datei \xEF\xBF\xBD kaputt");
}

// ---- real runs ----

const fs::path ffmpeg = "/usr/bin/ffmpeg";

// Builds a command line that needs no input file, since lavfi generates the picture. Progress goes
// to standard output through pipe:1 and errors go to standard error, so the two streams stay
// apart.
std::vector<std::string> encodeArguments(const std::string& source, const std::string& codec,
                                         const fs::path& out, bool realTime) {
    std::vector<std::string> args = {"-hide_banner", "-nostdin", "-y"};
    // This must come before "-i": ffmpeg applies an input option to the next input that follows
    // it.
    if (realTime) {
        args.push_back("-re"); // reads the source at its own pace, so the run lasts
    }
    for (const char* a : {"-f", "lavfi", "-i"}) {
        args.emplace_back(a);
    }
    args.push_back(source);
    // The list ends with "-preset" on purpose; the next push_back supplies its value. Nothing may
    // be inserted between the two. The two encoders name their presets differently, by word for
    // libx265 and by number otherwise.
    args.insert(args.end(), {"-c:v", codec, "-preset"});
    args.push_back(codec == "libx265" ? "ultrafast" : "12");
    if (codec == "libx265") {
        args.insert(args.end(), {"-x265-params", "log-level=error"});
    }
    args.insert(args.end(), {"-progress", "pipe:1", "-nostats", "-loglevel", "error", out.string()});
    return args;
}

// Collects progress reports from the runner's reading thread.
class Reports {
public:
    // The callback keeps a pointer to this object, so a Reports must outlive the runner. The tests
    // ensure this by declaring it before the runner, as locals are destroyed in reverse order.
    FFmpegRunner::ProgressCallback callback() {
        return [this](const Progress& p) {
            std::scoped_lock lock(mutex_);
            all_.push_back(p);
        };
    }
    std::size_t count() const {
        std::scoped_lock lock(mutex_);
        return all_.size();
    }
    // Returns a copy, so the caller can walk through the reports without the lock while new ones
    // come in.
    std::vector<Progress> all() const {
        std::scoped_lock lock(mutex_);
        return all_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Progress> all_;
};

// Checks the condition before the deadline, so a condition that already holds succeeds without
// sleeping. The steady clock keeps the limit independent of changes to the system time.
template <typename Condition> bool eventually(Condition condition, std::chrono::seconds limit = 30s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(2ms); // a polling interval, not a wait for an effect
    }
    return true;
}

// The stat line reads "pid (name) state ...", and the name may itself contain blanks or
// parentheses, hence the search for the last one. In "42 (ffmpeg) T 1" it is at index 10, so the
// state is at index 12. A text too short for that gives '?'.
char processState(int pid) {
    std::string stat = testsupport::readFile("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// A runner on its own thread, as the conversion job runs it.
class Running {
public:
    explicit Running(std::shared_ptr<FFmpegRunner> runner) : runner_(std::move(runner)) {
        // Started in the constructor body, when stop_ already exists, because the lambda uses it
        // from the other thread. The async policy forces a thread of its own; a deferred run would
        // not begin until someone asked for the result.
        status_ = std::async(std::launch::async, [this] { return runner_->run(stop_.get_token()); });
    }
    // A failed ASSERT leaves the test early with the encode still running. Cancelling before the
    // wait keeps that from lasting as long as the source. The future is no longer valid once
    // status() has fetched the result, hence the check.
    ~Running() {
        runner_->cancel();
        if (status_.valid()) {
            status_.wait();
        }
    }
    FFmpegRunner& runner() { return *runner_; }
    std::stop_source& stop() { return stop_; }
    // The value -1000 marks a run that did not end within 60 seconds. A successful call consumes
    // the future, so the status can be fetched only once.
    int status() { return status_.wait_for(60s) == std::future_status::ready ? status_.get() : -1000; }
    bool ended() { return status_.wait_for(0s) == std::future_status::ready; }

private:
    std::shared_ptr<FFmpegRunner> runner_;
    std::stop_source stop_;
    std::future<int> status_;
};

// Read with "-re", these 120 seconds take about two minutes, longer than the 30 second polling
// limit, so the encode is still running when a test acts on it.
const std::string longSource = "testsrc2=size=128x72:rate=25:duration=120";

TEST(FFmpegRunner, ReportsProgressUntilTheEncodeEnds) {
    testsupport::TempDir dir;
    Reports reports;
    FFmpegRunner runner(
        ffmpeg,
        encodeArguments("testsrc2=size=128x72:rate=25:duration=1.5", "libx265", dir / "out.mkv", false),
        reports.callback());
    // Runs on the test's own thread and returns after the encode, so the reports below are
    // complete.
    EXPECT_EQ(runner.run(), 0) << runner.errorTail();
    auto all = reports.all();
    ASSERT_FALSE(all.empty());
    for (std::size_t i = 1; i < all.size(); ++i) {
        EXPECT_GE(all[i].seconds, all[i - 1].seconds);
    }
    EXPECT_NEAR(all.back().seconds, 1.5, 0.1);
    EXPECT_GT(all.back().speed, 0);
    EXPECT_GT(fs::file_size(dir / "out.mkv"), 0u);
    EXPECT_EQ(runner.processId(), 0);
}

TEST(FFmpegRunner, SuspendHaltsTheEncodeAndResumeRestartsProgress) {
    testsupport::TempDir dir;
    Reports reports;
    Running running(std::make_shared<FFmpegRunner>(
        ffmpeg, encodeArguments(longSource, "libx265", dir / "out.mkv", true), reports.callback()));
    FFmpegRunner& runner = running.runner();
    // The first report proves that the child is running, so the process id read next is a real
    // one.
    ASSERT_TRUE(eventually([&] { return reports.count() > 0; }));
    int pid = runner.processId();
    ASSERT_GT(pid, 0);

    runner.suspend();
    runner.suspend(); // once is enough; a second call changes nothing
    EXPECT_TRUE(runner.isSuspended());
    // 'T' is the state the kernel shows for a stopped process. It is polled because a signal need
    // not have taken effect when suspend() returns.
    ASSERT_TRUE(eventually([&] { return processState(pid) == 'T'; }));
    std::size_t whileStopped = reports.count();
    double secondsWhenStopped = reports.all().back().seconds;
    EXPECT_EQ(processState(pid), 'T') << "a stopped ffmpeg stays stopped";

    runner.resume();
    EXPECT_FALSE(runner.isSuspended());
    // Asks for two more reports, because a single one could have been written before the stop and
    // read only now.
    ASSERT_TRUE(eventually([&] { return reports.count() > whileStopped + 1; }));
    EXPECT_GT(reports.all().back().seconds, secondsWhenStopped);
    EXPECT_NE(processState(pid), 'T');

    runner.cancel();
    EXPECT_NE(running.status(), 0);
}

// run() is never called, so there is no child here and only the runner's own state is tested. A
// cancelled runner must not become suspended afterwards.
TEST(FFmpegRunner, ResumeWithoutSuspendAndSuspendAfterCancelDoNothing) {
    FFmpegRunner runner(ffmpeg, {"-version"});
    runner.resume();
    EXPECT_FALSE(runner.isSuspended());
    runner.cancel();
    runner.suspend();
    EXPECT_FALSE(runner.isSuspended());
}

// Without SVT_LOG=1 the AV1 encoder writes its banner to standard error even at -loglevel error,
// which gives the cancelled run an error tail to keep.
struct CancelCase {
    const char* name;
    // A stopped process does not act on an ordinary termination signal until it is continued, so
    // cancelling has more to do in this state.
    bool suspendFirst;
    bool throughStopToken;
};

class FFmpegRunnerCancel : public ::testing::TestWithParam<CancelCase> {};

// Both ways of cancelling must leave the same result: a run that ends with a non-zero status, an
// error tail that can still be read, and no process left over.
TEST_P(FFmpegRunnerCancel, EndsTheChildAndKeepsTheErrorTail) {
    const auto& c = GetParam();
    testsupport::TempDir dir;
    Reports reports;
    Running running(std::make_shared<FFmpegRunner>(
        ffmpeg, encodeArguments(longSource, "libsvtav1", dir / "out.mkv", true), reports.callback()));
    FFmpegRunner& runner = running.runner();
    ASSERT_TRUE(eventually([&] { return reports.count() > 0; }));
    int pid = runner.processId();
    if (c.suspendFirst) {
        runner.suspend();
        ASSERT_TRUE(eventually([&] { return processState(pid) == 'T'; }));
    }
    if (c.throughStopToken) {
        running.stop().request_stop();
    } else {
        runner.cancel();
    }
    // Checked without waiting, so the suspended state must be cleared by the time cancel() or
    // request_stop() returns.
    EXPECT_FALSE(runner.isSuspended());
    int status = running.status();
    EXPECT_NE(status, -1000) << "the run did not end";
    EXPECT_NE(status, 0);
    EXPECT_NE(runner.errorTail().find("Svt[info]"), std::string::npos) << runner.errorTail();
    // A child that has ended but was not waited for keeps its /proc entry as a zombie, so the
    // missing entry shows more than that it died.
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid) + "/stat")) << "the child was reaped";
}

INSTANTIATE_TEST_SUITE_P(Ways, FFmpegRunnerCancel,
                         ::testing::Values(CancelCase{"running", false, false},
                                           CancelCase{"suspended", true, false},
                                           CancelCase{"runningByStopToken", false, true},
                                           CancelCase{"suspendedByStopToken", true, true}),
                         [](const ::testing::TestParamInfo<CancelCase>& p) {
                             return std::string(p.param.name);
                         });

// Covers a cancel() and a stop request that both come before run(). If either were forgotten, the
// run would last about two minutes and end with status 0.
TEST(FFmpegRunner, CancelledBeforeTheStartEndsTheFreshProcessAtOnce) {
    testsupport::TempDir dir;
    {
        FFmpegRunner runner(ffmpeg, encodeArguments(longSource, "libx265", dir / "a.mkv", true));
        runner.cancel();
        EXPECT_NE(runner.run(), 0);
    }
    {
        FFmpegRunner runner(ffmpeg, encodeArguments(longSource, "libx265", dir / "b.mkv", true));
        std::stop_source stop;
        stop.request_stop();
        EXPECT_NE(runner.run(stop.get_token()), 0);
    }
}

// Both runs use the same arguments and differ only in SVT_LOG, so the silence of the second can
// come only from the variable. The empty braces there stand in the place of the progress callback.
TEST(FFmpegRunner, ExtraEnvironmentReachesTheChild) {
    testsupport::TempDir dir;
    auto args =
        encodeArguments("testsrc2=size=128x72:rate=25:duration=0.2", "libsvtav1", dir / "out.mkv", false);
    FFmpegRunner chatty(ffmpeg, args);
    EXPECT_EQ(chatty.run(), 0);
    EXPECT_NE(chatty.errorTail(), "");
    fs::remove(dir / "out.mkv");

    FFmpegRunner quiet(ffmpeg, args, {}, {{"SVT_LOG", "1"}});
    EXPECT_EQ(quiet.run(), 0);
    EXPECT_EQ(quiet.errorTail(), "");
}

// The null output writes no file, which leaves the missing input as the reason for the failure.
TEST(FFmpegRunner, FailingFfmpegReturnsItsStatusAndTellsWhy) {
    testsupport::TempDir dir;
    FFmpegRunner runner(ffmpeg, {"-hide_banner", "-nostdin", "-loglevel", "error", "-i",
                                 (dir / "fehlt.mkv").string(), "-f", "null", "-"});
    EXPECT_NE(runner.run(), 0);
    EXPECT_NE(runner.errorTail().find("No such file or directory"), std::string::npos) << runner.errorTail();
}

// Nothing follows "letzte ohne Zeilenende", so the runner has to complete the open line at the end
// of the stream, as finish() does in the ErrorLines tests. The exit code 3 must come back
// unchanged.
TEST(FFmpegRunner, LastErrorLineWithoutLineFeedIsInTheTail) {
    FFmpegRunner runner(testsupport::fakesDir() / "childtool",
                        {"err", "erste\nletzte ohne Zeilenende", "exit", "3"});
    EXPECT_EQ(runner.run(), 3);
    EXPECT_EQ(runner.errorTail(), "erste\nletzte ohne Zeilenende");
}

// A program that cannot be started is reported by an exception, not by a status, so callers can
// tell it from an ffmpeg that ran and failed. The new folder is empty, which makes ENOENT the
// expected code.
TEST(FFmpegRunner, LaunchFailureThrowsTheSystemError) {
    testsupport::TempDir dir;
    FFmpegRunner runner(dir / "kein-ffmpeg", {"-version"});
    try {
        runner.run();
        FAIL() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOENT);
    }
}

} // namespace
