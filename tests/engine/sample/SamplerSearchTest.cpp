/*
 * Runs the sample search from plan to result with the ffmpeg found on the machine, or with a fake
 * one where the quality comparison has to fail. A typical test probes a clip, plans its
 * conversion, and hands both to the fixture's search, which forwards to Sampler::search and
 * records the progress fractions in a shared vector. The result, the recorded progress and the
 * files left in the work folder are then compared with what is expected. The failure and
 * cancellation tests look at the exception type or its text, and many of them also require that no
 * sample stays on disk.
 */
#include "engine/sample/SamplerSearch.h"

#include "engine/tools/Cancellation.h"
#include "engine/plan/HeuristicBitrate.h"
#include "engine/plan/Planner.h"
#include "engine/tools/Prober.h"
#include "engine/tools/ProcessRunner.h"
#include "engine/tools/ToolError.h"
#include "platform/Uuid.h"
#include "tests/support/TestSupport.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdlib.h>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name)) {
        setenv(name_.c_str(), value.c_str(), 1);
    }
    // The variable is removed, not put back to an earlier value, so two objects for the same name
    // must not overlap: the inner one would end the setting of the outer one too.
    ~ScopedEnvironment() { unsetenv(name_.c_str()); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
};

class SamplerSearchTest : public testsupport::IsolatedPathsTest {
protected:
    // The tools are located once, on first use, and shared by the tests. Switching VMAF off here
    // makes the search take its single-measurement path even on a machine whose ffmpeg has
    // libvmaf, so the expected step count doesn't depend on the installation.
    static const Tools& realTools() {
        static const Tools tools = [] {
            Tools found = Tools::locate();
            found.hasVMAF = false;
            return found;
        }();
        return tools;
    }
    // ffmpeg with a libvmaf of our own making, for the comparison's failures.
    static Tools faultyVmafTools() {
        // Works on a copy, because the shared tools must keep VMAF off for the other tests.
        Tools tools = realTools();
        tools.ffmpeg = testsupport::fakesDir() / "fake_ffmpeg_vmaf";
        tools.hasVMAF = true;
        return tools;
    }
    static MediaInfo clip(const std::string& name) {
        return Prober::probe(testsupport::clipsDir() / name, realTools().ffprobe);
    }
    // The work folder the model would name, with a missing parent to show it is created whole.
    fs::path workFolder() const { return paths_.tempDir / "samples" / ("Quorrin-" + platform::newUuid()); }

    // Goes through the progress vector of the fixture: it is cleared first, so after a call it
    // holds the fractions of that call alone, even when a test searches several times in a loop.
    SampleResult search(const MediaInfo& info, const Plan& plan, const ConversionSettings& settings,
                        const Tools& tools, const fs::path& folder, std::stop_token stop = {}) {
        progress_.clear();
        return Sampler::search(
            info, plan, settings, tools, folder, [this](double fraction) { progress_.push_back(fraction); },
            stop);
    }

    std::vector<double> progress_;
};

TEST_F(SamplerSearchTest, WithoutVmafMeasuresOncePerCodecAtThePlansValue) {
    for (const auto codec : {VideoCodecChoice::hevcX265, VideoCodecChoice::av1SVT}) {
        SCOPED_TRACE(std::string(rawValue(codec)));
        ConversionSettings settings;
        settings.codec = codec;
        const MediaInfo info = clip("plain.mkv");
        const Plan plan = Planner::plan(info, settings);
        ASSERT_TRUE(plan.video.isEncode());
        const fs::path folder = workFolder();

        const SampleResult result = search(info, plan, settings, realTools(), folder);

        ASSERT_EQ(result.steps.size(), 1u);
        // Without VMAF there is nothing to compare quality values by, so the one step must use the
        // plan's value and the result must repeat that step's figures.
        const Sampler::Step& step = result.steps[0];
        EXPECT_EQ(step.value, plan.qualityValue);
        EXPECT_EQ(result.qualityValue, plan.qualityValue);
        // A 2 s file has one segment of about a second; the sample holds about that much video.
        const auto segments = Sampler::segments(info.duration);
        ASSERT_EQ(segments.size(), 1u);
        // The 2 s clip gives a segment of about 1 s. The lower bound of 90 percent allows for
        // frames lost at the cut, while the upper bound makes sure the sample never counts for
        // more than was asked for.
        EXPECT_GT(step.seconds, 0.9 * segments[0].length);
        EXPECT_LE(step.seconds, segments[0].length);
        EXPECT_GT(step.bitrate, 1000);
        EXPECT_GT(step.megapixelsPerSecond, 0);
        // These are optional values: without a comparison they must be empty, not zero, which
        // would read as a real and very bad score.
        EXPECT_FALSE(step.vmaf);
        EXPECT_FALSE(step.vmafWorst);
        EXPECT_EQ(result.videoBitrate, step.bitrate);
        EXPECT_EQ(result.megapixelsPerSecond, step.megapixelsPerSecond);
        EXPECT_EQ(result.measuredSeconds, step.seconds);
        EXPECT_EQ(result.heuristicBitrate, Estimator::heuristicVideoBitrate(info, plan, settings));
        EXPECT_FALSE(result.vmafMean);
        EXPECT_FALSE(result.vmafWorst);
        EXPECT_FALSE(result.vmafTarget);
        // One step with one segment means a single report, which is already the end.
        EXPECT_THAT(progress_, ElementsAre(1.0));
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_THAT(testsupport::filesBelow(folder), ::testing::IsEmpty())
            << "each sample is deleted once measured";
    }
}

TEST_F(SamplerSearchTest, AddsUpTheSegmentsOfALongerFile) {
    const ConversionSettings settings;
    const MediaInfo info = clip("long.mkv"); // 60 s: two segments of 10 s
    const Plan plan = Planner::plan(info, settings);
    ASSERT_TRUE(plan.video.isEncode());

    const SampleResult result = search(info, plan, settings, realTools(), workFolder());

    // Two samples of 10 s add up to 20 s. The tolerance of 0.2 s is five frames at 25 frames per
    // second, but far less than a missing segment.
    EXPECT_NEAR(result.measuredSeconds, 20, 0.2);
    // Each finished segment moves the progress on by its share, here one half.
    EXPECT_THAT(progress_, ElementsAre(0.5, 1.0));
}

// A file whose audio runs on after its video ends: the last stretch of video is shorter than its
// segment, and only the seconds really encoded count.
TEST_F(SamplerSearchTest, CountsTheProbedSecondsOfASampleShorterThanItsSegment) {
    // Declared before the file is made and used, so that the folder outlives the search that reads
    // from it.
    testsupport::TempDir sources;
    const fs::path file = sources / "short-video.mkv";
    const auto made = ProcessRunner::run(realTools().ffmpeg,
                                         {"-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi",
                                          "-i", "testsrc2=size=128x72:rate=25:duration=1", "-f", "lavfi",
                                          "-i", "sine=frequency=440:duration=2", "-c:v", "libx264", "-preset",
                                          "ultrafast", "-c:a", "aac", file.string()});
    ASSERT_EQ(made.status, 0) << made.stderrText();
    const ConversionSettings settings;
    const MediaInfo info = Prober::probe(file, realTools().ffprobe);
    ASSERT_GT(info.duration, 1.9); // one segment from 0.5 s, 1 s long; the video ends at 1 s
    const Plan plan = Planner::plan(info, settings);

    const SampleResult result = search(info, plan, settings, realTools(), workFolder());

    // From 0.5 s to the end of the video at 1 s there is about 0.5 s to encode. The bounds leave
    // room for frame rounding but exclude the 1 s that the segment's nominal length would give.
    EXPECT_GT(result.measuredSeconds, 0.3);
    EXPECT_LT(result.measuredSeconds, 0.8);
}

TEST_F(SamplerSearchTest, RefusesWhatItCannotMeasure) {
    struct Case {
        std::string name;
        // Applied after planning, so a case can spoil the media info while the plan still says
        // encode, or the other way round. That way each check in the search is reached by itself.
        std::function<void(MediaInfo&, Plan&)> change;
        std::string message;
    };
    const std::vector<Case> cases{
        {"copied video", [](MediaInfo&, Plan& p) { p.video = VideoAction::copy("bleibt"); },
         "Für diese Datei wird kein Video kodiert."},
        {"no video at all", [](MediaInfo&, Plan& p) { p.video = VideoAction::none(); },
         "Für diese Datei wird kein Video kodiert."},
        {"no video stream", [](MediaInfo& i, Plan&) { i.video.reset(); },
         "Für diese Datei wird kein Video kodiert."},
        {"no duration", [](MediaInfo& i, Plan&) { i.duration = 0; }, "Laufzeit unbekannt"},
        {"negative duration", [](MediaInfo& i, Plan&) { i.duration = -3; }, "Laufzeit unbekannt"},
        {"duration not a number", [](MediaInfo& i, Plan&) { i.duration = std::nan(""); },
         "Laufzeit unbekannt"},
    };
    const ConversionSettings settings;
    for (const auto& c : cases) {
        // Probed and planned anew for each case, because the change before it altered its own
        // copies.
        MediaInfo info = clip("plain.mkv");
        Plan plan = Planner::plan(info, settings);
        c.change(info, plan);
        Tools withVmaf = realTools();
        withVmaf.hasVMAF = true; // refused before anything is measured
        // Both tool sets must give the same refusal, so the checks have to come before the search
        // chooses between measuring once and comparing with VMAF.
        for (const Tools& tools : {realTools(), withVmaf}) {
            try {
                search(info, plan, settings, tools, workFolder());
                // Records the failure without leaving the test, so the remaining cases still run.
                ADD_FAILURE() << c.name << ": no error";
            } catch (const ToolError& error) {
                EXPECT_EQ(error.kind(), ToolError::Kind::failed) << c.name;
                EXPECT_STREQ(error.what(), c.message.c_str()) << c.name;
            }
        }
    }
}

TEST_F(SamplerSearchTest, AFailedSampleEncodeQuotesFfmpegAndLeavesNothingBehind) {
    const ConversionSettings settings;
    MediaInfo info = clip("plain.mkv");
    const Plan plan = Planner::plan(info, settings);
    // Swapped after probing and planning, which need a valid clip. The search therefore gets a
    // sound plan and fails at the encode, the step whose error text is under test.
    info.url = testsupport::clipsDir() / "not-a-video.mkv";
    const fs::path folder = workFolder();
    try {
        search(info, plan, settings, realTools(), folder);
        FAIL() << "no error";
    } catch (const ToolError& error) {
        EXPECT_THAT(error.what(), StartsWith("Probekodierung fehlgeschlagen: "));
        EXPECT_THAT(error.what(), HasSubstr("Invalid data found when processing input"));
    }
    EXPECT_THAT(testsupport::filesBelow(folder), ::testing::IsEmpty());
}

// SVT-AV1 writes information lines even at "-loglevel error": the message must hold only its errors.
TEST_F(SamplerSearchTest, Av1FailureTailHoldsOnlyErrors) {
    ConversionSettings settings;
    settings.codec = VideoCodecChoice::av1SVT;
    const MediaInfo info = clip("odd-size.mkv");
    Plan plan = Planner::plan(info, settings);
    // Not the planner's even size: force the size the encoder refuses.
    plan.outputWidth = info.video->width;
    plan.outputHeight = info.video->height;
    // With scaling off, the odd source size set above is what reaches the encoder.
    plan.scales = false;
    try {
        search(info, plan, settings, realTools(), workFolder());
        FAIL() << "no error";
    } catch (const ToolError& error) {
        EXPECT_THAT(error.what(), StartsWith("Probekodierung fehlgeschlagen: "));
        EXPECT_THAT(error.what(), HasSubstr("must be even"));
        EXPECT_THAT(error.what(), Not(HasSubstr("Svt[info]")));
    }
}

TEST_F(SamplerSearchTest, AWorkFolderThatCannotBeMadePassesTheFileSystemErrorOn) {
    testsupport::TempDir root;
    // A regular file stands where a parent folder would be needed, so creating the work folder
    // below it must fail whatever the user's permissions are.
    testsupport::writeFile(root / "file", "no folder");
    const ConversionSettings settings;
    const MediaInfo info = clip("plain.mkv");
    // The file system's own exception must come through and not be wrapped in a ToolError.
    EXPECT_THROW(
        search(info, Planner::plan(info, settings), settings, realTools(), root / "file" / "Quorrin-x"),
        fs::filesystem_error);
}

TEST_F(SamplerSearchTest, StopRequestedBeforehandEncodesNothing) {
    const ConversionSettings settings;
    const MediaInfo info = clip("plain.mkv");
    std::stop_source stop;
    stop.request_stop();
    const fs::path folder = workFolder();
    EXPECT_THROW(search(info, Planner::plan(info, settings), settings, realTools(), folder, stop.get_token()),
                 Cancelled);
    // The stop has to be noticed before the first sample is written and before any progress is
    // reported.
    EXPECT_THAT(testsupport::filesBelow(folder), ::testing::IsEmpty());
    EXPECT_TRUE(progress_.empty());
}

TEST_F(SamplerSearchTest, StopDuringASampleEncodeDeletesTheSample) {
    const ConversionSettings settings;
    const MediaInfo info = clip("long.mkv");
    const fs::path folder = workFolder();
    std::stop_source stop;
    // Written by the watcher thread and read by the test thread, hence atomic.
    std::atomic<bool> sawSample{false};
    // Two stop signals are in play: "done" ends the watcher itself, while "stop" cancels the
    // search. The 60 s clip gives the watcher time to catch a sample still being encoded.
    std::jthread watcher([&](std::stop_token done) {
        // Stop as soon as the first sample file exists, that is, while ffmpeg writes it.
        while (!done.stop_requested()) {
            for (const auto& file : testsupport::filesBelow(folder)) {
                if (file.filename().string().starts_with("probe-")) {
                    sawSample = true;
                    stop.request_stop();
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_THROW(search(info, Planner::plan(info, settings), settings, realTools(), folder, stop.get_token()),
                 Cancelled);
    // Needed before the join: if no sample file ever appeared, the watcher would still be looping
    // and the join would wait forever.
    watcher.request_stop();
    watcher.join();
    // Shows that the cancellation came from a sample seen on disk, so the empty folder below means
    // the file was deleted and not that it never existed.
    EXPECT_TRUE(sawSample);
    EXPECT_THAT(testsupport::filesBelow(folder), ::testing::IsEmpty());
}

// --- VMAF faults, through the stand-in (the real measurement: RealVmafSearchTest) ----------------

TEST_F(SamplerSearchTest, FailedComparisonsReportAndLeaveNothingBehind) {
    struct Case {
        std::string mode;
        std::string messageEnd; // after "VMAF-Messung fehlgeschlagen: "
    };
    const std::vector<Case> cases{
        {"fail", "could not compute vmaf"},
        {"nomean", ""},
        {"nolog", ""},
    };
    const ConversionSettings settings;
    const MediaInfo info = clip("plain.mkv");
    const Plan plan = Planner::plan(info, settings);
    for (const auto& c : cases) {
        // Lives for one pass of the loop, so each mode is removed before the next one is set.
        const ScopedEnvironment mode("QUORRIN_FAKE_VMAF", c.mode);
        const fs::path folder = workFolder();
        try {
            search(info, plan, settings, faultyVmafTools(), folder);
            ADD_FAILURE() << c.mode << ": no error";
        } catch (const ToolError& error) {
            const std::string message = error.what();
            const std::string prefix = "VMAF-Messung fehlgeschlagen: ";
            EXPECT_THAT(message, StartsWith(prefix)) << c.mode;
            EXPECT_THAT(message, ::testing::EndsWith(c.messageEnd)) << c.mode;
            // The limit counts bytes, not characters: the fixed prefix plus at most 400 bytes of
            // detail.
            EXPECT_LE(message.size(), prefix.size() + 400) << c.mode << ": only the tail of the error output";
        }
        EXPECT_THAT(testsupport::filesBelow(folder), ::testing::IsEmpty()) << c.mode;
    }
}

TEST_F(SamplerSearchTest, ALogThatIsNotJsonPassesTheParserErrorOn) {
    const ScopedEnvironment mode("QUORRIN_FAKE_VMAF", "badjson");
    const ConversionSettings settings;
    const MediaInfo info = clip("plain.mkv");
    const fs::path folder = workFolder();
    // A log that exists but can't be parsed is not reported as a ToolError. The parser's exception
    // leaves the search as it is, and the sample and the log must be gone all the same.
    EXPECT_THROW(search(info, Planner::plan(info, settings), settings, faultyVmafTools(), folder),
                 nlohmann::json::parse_error);
    EXPECT_THAT(testsupport::filesBelow(folder), ::testing::IsEmpty());
}

} // namespace
