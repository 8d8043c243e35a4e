/*
 * Runs conversions in which a quality value is searched by VMAF before the encode. The tests
 * follow a file's status from queued through analysing to running, and compare the stored sample,
 * the log and the run's counters with each other. A search result is stored under the video key of
 * the settings, which is how a later conversion finds and reuses it. Stop, pause and a failing
 * comparison are tried while the search is the current step. Work is driven by the test queue, so
 * a test decides how far a run gets before it steps in.
 */
#include "engine/plan/Planner.h"
#include "model/ModelAccess.h"
#include "model/WritableRecord.h"
#include "tests/model/OperationsSupport.h"
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace opstest;
using testsupport::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Every status the record went through.
Subscription recordStatuses(const FileItem& item, std::vector<JobStatus>& seen) {
    // The callback only names the field, so the status is read from the item at that moment. Item
    // and list are captured by reference and must outlive the returned subscription, which the
    // caller has to keep.
    return item.subscribe([&item, &seen](FileItem::Field field) {
        if (field == FileItem::Field::status) {
            seen.push_back(item.status());
        }
    });
}

// Conversion runs with the real ffmpeg that measures VMAF, so that each file's quality value is
// searched before it is encoded.
using QualitySearchRunTest = RealVmafOperationsTest;

TEST_F(QualitySearchRunTest, TheVmafBuildIsFoundWithBothEncoders) {
    auto model = vmafModel();
    ASSERT_TRUE(model->tools());
    EXPECT_TRUE(model->tools()->hasVMAF);
    EXPECT_TRUE(model->tools()->supports(VideoCodecChoice::hevcX265));
    EXPECT_TRUE(model->tools()->supports(VideoCodecChoice::av1SVT));
    EXPECT_EQ(model->tools()->ffmpeg.filename(), "ffmpeg");
    // A system-wide ffmpeg might be found as well and lack the filter, so the folder is checked
    // too.
    EXPECT_NE(model->tools()->ffmpeg.parent_path(), "/usr/bin")
        << "the tool search looked in the VMAF build only";
}

TEST_F(QualitySearchRunTest, TheSearchRunsBeforeTheEncodeAndIsStoredAndLogged) {
    TempDir folder;
    addRichClip(folder / "Film.mkv");
    auto model = vmafModel();
    scan(*model, folder.path());
    auto item = model->items().at(0);
    std::vector<JobStatus> seen;
    auto watch = recordStatuses(*item, seen);
    model->startConversion();
    ASSERT_TRUE(runUntilIdle(*model));
    ASSERT_TRUE(item->status().is(JobStatus::Kind::done)) << item->status().message();
    // Queued, the first analysing and the first running status are the least that a searched and
    // encoded file goes through; the indexes below rely on it.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], JobStatus::queued());
    EXPECT_EQ(seen[1], JobStatus::analyzing(0));
    const auto running = std::find(seen.begin(), seen.end(), JobStatus::running(0));
    ASSERT_NE(running, seen.end());
    // The range starts behind the queued entry and ends before the first running one. Anything but
    // analysing in between would mean that the encode began early or the file fell back to another
    // state.
    EXPECT_TRUE(std::all_of(seen.begin() + 1, running,
                            [](const JobStatus& s) { return s.is(JobStatus::Kind::analyzing); }));

    const SampleResult* stored = item->sample(model->settings().videoKey());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->vmafTarget, vmafTarget(model->settings().quality));
    ASSERT_TRUE(stored->vmafMean);
    EXPECT_GE(*stored->vmafMean, 0.0);
    EXPECT_LE(*stored->vmafMean, 100.0);
    ASSERT_FALSE(stored->steps.empty());
    EXPECT_LE(stored->steps.size(), 4u);
    std::string steps;
    // Rebuilds the text the log should hold. Steps of 24 with 95.1 and 27 with 93.4 become
    // "24→95.10, 27→93.40", followed by an arrow and the chosen value. A step without a VMAF is
    // written as 0.00.
    for (const auto& step : stored->steps) {
        steps +=
            (steps.empty() ? "" : ", ") + fmt::format("{}\u2192{:.2f}", step.value, step.vmaf.value_or(0));
    }
    const std::string log = logText();
    EXPECT_NE(log.find(fmt::format("Qualitätssuche Film.mkv: {} \u2192 {}", steps, stored->qualityValue)),
              std::string::npos)
        << log;
    // The blanks on both sides keep a value such as 2 from matching 24.
    EXPECT_NE(log.find(fmt::format(" -crf {} ", stored->qualityValue)), std::string::npos)
        << "the searched value is encoded";
    EXPECT_TRUE(workFolders().empty());
}

// The stored bitrate is set to a share of the source's. At half of it the encode is worth doing
// and uses the stored value 33; from 90 % on, the limit included, the video is copied instead.
TEST_F(QualitySearchRunTest, AStoredSearchIsReusedAndCanKeepTheVideo) {
    struct Case {
        const char* name;
        double shareOfSourceBitrate;
        bool keepsVideo;
    };
    for (const Case& c :
         {Case{"saves enough", 0.5, false}, Case{"exactly 90 %", 0.9, true}, Case{"more", 1.2, true}}) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        addClip("plain.mkv", folder / (std::string(c.name) + ".mkv"));
        auto model = vmafModel();
        scan(*model, folder.path());
        auto item = model->items().at(0);
        const MediaInfo info = *item->info();
        SampleResult stored;
        stored.videoBitrate = c.shareOfSourceBitrate * info.videoBitrate();
        stored.qualityValue = 33;
        stored.vmafTarget = 95;
        // The sample is stored after the scan, under the key of the current settings; under
        // another key it would not count as a result for this run.
        writable(item)->setSample(model->settings().videoKey(), stored);
        std::vector<JobStatus> seen;
        auto watch = recordStatuses(*item, seen);
        // Only the text added from here on belongs to this run, so what earlier rounds may have
        // logged cannot satisfy or spoil the checks.
        const std::size_t logBefore = logText().size();

        model->startConversion();
        ASSERT_TRUE(runUntilIdle(*model));
        const std::string log = logText().substr(logBefore);
        EXPECT_EQ(log.find("Qualitätssuche"), std::string::npos) << "no search ran";
        EXPECT_TRUE(std::none_of(seen.begin(), seen.end(),
                                 [](const JobStatus& s) { return s.is(JobStatus::Kind::analyzing); }));
        if (!c.keepsVideo) {
            EXPECT_NE(log.find("-crf 33"), std::string::npos) << log;
            continue;
        }
        // Copying the video does not settle whether anything else in the file must change, so the
        // planner is asked with the same reason. A plan with nothing to do ends as no savings with
        // the size unchanged; otherwise ffmpeg still runs, but without the video encoder.
        const Plan kept =
            Planner::plan(info, model->settings(), std::string(Planner::measuredNoSavingsReason));
        ASSERT_TRUE(kept.video.isCopy());
        if (kept.isNoop) {
            EXPECT_EQ(item->status(), JobStatus::noSavings(info.fileSize));
            EXPECT_EQ(log.find("Start: "), std::string::npos) << "ffmpeg never ran";
            EXPECT_EQ(model->run()->noSavings, 1);
        } else {
            EXPECT_EQ(log.find("libx265"), std::string::npos) << log;
        }
    }
}

TEST_F(QualitySearchRunTest, StopDuringASearchLeavesTheFileIdleAndNothingBehind) {
    // The scanned folder lies one level below the temporary one, so the final check for leftovers
    // also covers what was put beside it.
    TempDir parent;
    const fs::path folder = parent / "Filme";
    const fs::path source = addClip("long.mkv", folder / "lang.mkv");
    auto model = vmafModel();
    scan(*model, folder);
    auto item = model->items().at(0);
    model->startConversion();
    ASSERT_TRUE(queue.runUntil([&] { return item->status().is(JobStatus::Kind::analyzing); }));
    model->stop();
    ASSERT_TRUE(runUntilIdle(*model));
    // A stopped file goes back to idle and is counted neither as failed nor as converted nor as
    // without savings. Its bytes are compared with the original clip.
    EXPECT_EQ(item->status(), JobStatus::idle());
    EXPECT_EQ(model->run()->failed + model->run()->converted + model->run()->noSavings, 0);
    EXPECT_TRUE(model->run()->finishedOrder.empty());
    EXPECT_EQ(testsupport::readFile(source), testsupport::readFile(testsupport::clipsDir() / "long.mkv"));
    EXPECT_TRUE(workFolders().empty());
    EXPECT_TRUE(leftovers(parent.path()).empty());
}

TEST_F(QualitySearchRunTest, APauseDuringASearchLetsItFinishAndHoldsTheEncode) {
    TempDir folder;
    addRichClip(folder / "a.mkv");
    auto model = vmafModel();
    scan(*model, folder.path());
    auto item = model->items().at(0);
    model->startConversion();
    ASSERT_TRUE(queue.runUntil([&] { return item->status().is(JobStatus::Kind::analyzing); }));
    model->togglePause();
    // The search ends and stores its result; then the file waits, still analysing, without a job.
    ASSERT_TRUE(queue.runUntil([&] { return item->sample(model->settings().videoKey()) != nullptr; }));
    // A delayed task in the queue is the sign that the file is now waiting. Checking earlier could
    // catch the model between the end of the search and the wait.
    ASSERT_TRUE(queue.runUntil([&] { return queue.delayedCount() > 0; }));
    // Moves the queue's clock on and runs what is due. While paused this must not start a job, so
    // the status stays and the job list is empty.
    queue.advance(300ms);
    queue.runReady();
    EXPECT_TRUE(item->status().is(JobStatus::Kind::analyzing));
    EXPECT_TRUE(ModelAccess::jobs(*model).empty());
    model->togglePause();
    // The file continues only when its delayed task comes due, so the clock has to move once more
    // after the pause is lifted.
    queue.advance(300ms);
    ASSERT_TRUE(runUntilIdle(*model));
    EXPECT_TRUE(item->status().is(JobStatus::Kind::done)) << item->status().message();
}

// A comparison that fails is a fault a real ffmpeg cannot be made to show here: a stand-in of ours
// fails it and hands everything else to the installed ffmpeg.
class FailingQualitySearchRunTest : public OperationsTest {
protected:
    void SetUp() override {
        OperationsTest::SetUp();
        // Child processes inherit the environment, which is how the setting reaches the ffmpeg
        // started by the model. It must be set before the conversion starts.
        setenv("QUORRIN_FAKE_VMAF", "fail", 1);
    }
    void TearDown() override {
        // The variable belongs to the whole test process and would otherwise still be set for the
        // tests after this one.
        unsetenv("QUORRIN_FAKE_VMAF");
        OperationsTest::TearDown();
    }
    std::unique_ptr<AppModel> faultyVmafModel() {
        AppServices s = services();
        s.locateTools = [](std::stop_token stop) {
            Tools tools = Tools::locate(stop);
            tools.ffmpeg = testsupport::fakesDir() / "fake_ffmpeg_vmaf";
            // The search for tools has looked at the installed ffmpeg, which may lack VMAF. The
            // flag is forced, as without it no quality search would be tried.
            tools.hasVMAF = true;
            return tools;
        };
        return startedModel(std::move(s));
    }
};

// Two files are needed to see that the run goes on: both end as failed with their own log entry,
// and the counter reaches 2 instead of stopping at the first.
TEST_F(FailingQualitySearchRunTest, AFailedSearchFailsTheFileAndTheRunGoesOn) {
    TempDir folder;
    addClip("plain.mkv", folder / "a.mkv");
    addClip("plain.mkv", folder / "b.mkv");
    auto model = faultyVmafModel();
    scan(*model, folder.path());
    model->startConversion();
    ASSERT_TRUE(runUntilIdle(*model));
    for (const auto& item : model->items()) {
        ASSERT_TRUE(item->status().is(JobStatus::Kind::failed)) << item->name();
        EXPECT_TRUE(item->status().message().starts_with("Qualitätssuche fehlgeschlagen: "))
            << item->status().message();
        EXPECT_NE(logText().find("] Fehler (Qualitätssuche): " + item->name() + "\n" + item->status().message() +
                                 "\n"),
                  std::string::npos)
            << logText();
    }
    EXPECT_EQ(model->run()->failed, 2);
    EXPECT_TRUE(workFolders().empty());
}

} // namespace
