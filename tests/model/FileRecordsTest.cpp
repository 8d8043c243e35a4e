/*
 * Checks the types that hold one file's state and those that sum over several: FileItem with its
 * identity, names and conditions, the TableNode row and FolderProgress built from a list of items,
 * and the weights and active time of RunStats. No AppModel takes part, so what is checked are the
 * rules of the types themselves. Time points are passed in as arguments, and several rules are
 * tables of cases run through one loop.
 */
#include "model/FolderProgress.h"
#include "model/RunStats.h"
#include "model/TableNode.h"
#include "platform/Text.h"
#include "tests/model/ModelFakes.h"

#include <gtest/gtest.h>

using namespace modeltest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

Plan planThat(bool isNoop) {
    Plan plan;
    plan.isNoop = isNoop;
    return plan;
}

TEST(FileItemTest, AFreshRecordIsIncludedIdleAndNotYetCounted) {
    FileItem item("/Filme/Serien/Staffel 1/Folge.mkv", "/Filme");
    EXPECT_EQ(item.id(), item.url());
    EXPECT_EQ(item.relativePath(), "Serien/Staffel 1/Folge.mkv");
    EXPECT_EQ(item.folder(), "Serien/Staffel 1");
    EXPECT_EQ(item.name(), "Folge.mkv");
    EXPECT_TRUE(item.included());
    EXPECT_EQ(item.status(), JobStatus::idle());
    EXPECT_EQ(item.runFraction(), 0);
    EXPECT_EQ(item.sizeValue(), 0);
    EXPECT_EQ(item.durationValue(), 0);
    EXPECT_EQ(item.estimateValue(), 0);
    EXPECT_FALSE(item.isCounted());
    EXPECT_FALSE(item.isActionable());
}

// Only the name and its sort key follow the URL. The id, the relative path and the folder stay
// with the first path, so whatever is keyed by id, such as a run's weights, still finds the record
// after the file became an .mkv.
TEST(FileItemTest, ANewNameFollowsTheUrlWhileIdentityAndFolderStay) {
    FileItem item("/Filme/Serien/Folge.avi", "/Filme");
    item.setUrl("/Filme/Serien/Folge.mkv");
    EXPECT_EQ(item.name(), "Folge.mkv");
    EXPECT_EQ(item.id(), "/Filme/Serien/Folge.avi");
    EXPECT_EQ(item.relativePath(), "Serien/Folge.avi");
    EXPECT_EQ(item.folder(), "Serien");
    // The sort key follows the new name too.
    EXPECT_EQ(item.nameSortKey(), platform::collationKey("Folge.mkv"));
}

// A very large folder keeps every record for the session: the probe result names the same file as
// the record's id and must not hold a second copy of the path.
TEST(FileItemTest, AProbeResultOfTheSameFileSharesTheRecordsPath) {
    FileItem item("/Filme/Serien/Folge.mkv", "/Filme");
    MediaInfo info;
    // Made from a string of its own, so the info arrives with a second copy of the path, which
    // setInfo has to give up for the record's.
    info.url = std::string("/Filme/Serien/Folge.mkv");
    item.setInfo(std::move(info));
    EXPECT_EQ(item.info()->url, item.id().path());
    // Compares addresses, not text: equal paths in two places would pass the line above and fail
    // here.
    EXPECT_EQ(&item.info()->url.path(), &item.id().path());

    // A probe of the file under another name keeps that name.
    MediaInfo moved;
    moved.url = std::string("/Filme/Serien/Folge (neu).mkv");
    item.setInfo(std::move(moved));
    EXPECT_EQ(item.info()->url, fs::path("/Filme/Serien/Folge (neu).mkv"));
    EXPECT_EQ(item.id(), "/Filme/Serien/Folge.mkv");
}

TEST(FileItemTest, AFileDirectlyInTheFolderHasNoFolder) {
    FileItem item("/Filme/a.mkv", "/Filme");
    EXPECT_EQ(item.folder(), "");
    EXPECT_EQ(item.relativePath(), "a.mkv");
}

TEST(FileItemTest, RunFractionPerStatus) {
    // A file that failed or saved nothing is whole, since the run has no more work with it. An
    // upload stops short of whole at 0.99, and analyzing gives 0 whatever its own fraction is.
    const std::vector<std::pair<JobStatus, double>> cases = {
        {JobStatus::analyzing(0.7), 0.0}, {JobStatus::running(0.4), 0.4}, {JobStatus::done(10, 5), 1.0},
        {JobStatus::noSavings(10), 1.0},  {JobStatus::failed("x"), 1.0},  {JobStatus::idle(), 0.0},
        {JobStatus::queued(), 0.0},       {JobStatus::uploading(), 0.99},
    };
    // One record runs through all cases: idle after failed must fall back to 0, so nothing of an
    // earlier status may linger.
    FileItem item("/Filme/a.mkv", "/Filme");
    for (const auto& [status, fraction] : cases) {
        item.setStatus(status);
        EXPECT_EQ(item.runFraction(), fraction) << static_cast<int>(status.kind());
    }
}

TEST(FileItemTest, ActionableNeedsEveryConditionAndAnUnfinishedStatus) {
    struct Case {
        std::string name;
        bool included, analysed, incomplete, planned, noop;
        JobStatus status;
        bool counted, actionable;
    };
    // Each case after the first departs from "ready" in one value, so a failure points to its
    // condition. Counted asks for included, analysed and not incomplete; actionable also for a
    // plan with something to do and a status other than done.
    const std::vector<Case> cases = {
        {"ready", true, true, false, true, false, JobStatus::idle(), true, true},
        {"no savings last time", true, true, false, true, false, JobStatus::noSavings(5), true, true},
        {"failed last time", true, true, false, true, false, JobStatus::failed("x"), true, true},
        {"done", true, true, false, true, false, JobStatus::done(10, 5), true, false},
        {"excluded", false, true, false, true, false, JobStatus::idle(), false, false},
        {"not analysed", true, false, false, true, false, JobStatus::idle(), false, false},
        {"may still be copied", true, true, true, true, false, JobStatus::idle(), false, false},
        {"not planned", true, true, false, false, false, JobStatus::idle(), true, false},
        {"nothing to do", true, true, false, true, true, JobStatus::idle(), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileItem item("/Filme/a.mkv", "/Filme");
        item.setIncluded(c.included);
        if (c.analysed) {
            item.setInfo(media({}));
        }
        item.setMayBeIncomplete(c.incomplete);
        if (c.planned) {
            item.setPlan(planThat(c.noop));
        }
        item.setStatus(c.status);
        EXPECT_EQ(item.isCounted(), c.counted);
        EXPECT_EQ(item.isActionable(), c.actionable);
        // A file that failed or brought no savings is not finished; it stays actionable for
        // another run.
        EXPECT_EQ(item.isFinished(), c.status.is(JobStatus::Kind::done));
    }
}

TEST(TableNodeTest, AFolderRowSumsSizeAndDurationOfAllFilesButTheEstimateOfIncludedOnes) {
    auto a = analysedItem("/F", media({.path = "/F/A/a.mkv", .size = 100, .duration = 10}));
    auto b = analysedItem("/F", media({.path = "/F/A/b.mkv", .size = 50, .duration = 5}));
    a->setEstimate(SizeEstimate{.videoBytes = 30, .audioBytes = 5, .otherBytes = 1});
    b->setEstimate(SizeEstimate{.videoBytes = 20});
    b->setIncluded(false);
    TableNode folder("A", FolderID("/F/A"), {a, b}, {TableNode(a), TableNode(b)});
    // b is excluded, yet its 50 bytes and 5 seconds count; only its estimate of 20 is left out,
    // and 36 is a's 30 + 5 + 1.
    EXPECT_EQ(folder.sizeValue, 150);
    EXPECT_EQ(folder.durationValue, 15);
    EXPECT_EQ(folder.estimateValue, 36);
    EXPECT_EQ(folder.sortName, "A");
    EXPECT_EQ(folder.folderName, "A");
    EXPECT_FALSE(folder.item);
    ASSERT_TRUE(folder.children);

    TableNode file(a);
    EXPECT_EQ(file.sortName, "a.mkv");
    EXPECT_EQ(file.folderName, "");
    EXPECT_FALSE(file.children);
    EXPECT_EQ(file.estimateValue, 36);
}

struct ProgressFile {
    double duration;
    JobStatus status;
    bool included = true;
    bool analysed = true;
};

FolderProgress progressOf(const std::vector<ProgressFile>& files) {
    std::vector<MutableFileItemPtr> items;
    int n = 0;
    for (const auto& f : files) {
        auto item = std::make_shared<FileItem>("/F/" + std::to_string(n++) + ".mkv", "/F");
        if (f.analysed) {
            item->setInfo(media({.duration = f.duration}));
        }
        item->setIncluded(f.included);
        item->setStatus(f.status);
        items.push_back(item);
    }
    // A vector of one pointer type does not convert to a vector of another, so the list is copied
    // by its range.
    return FolderProgress(std::vector<FileItemPtr>(items.begin(), items.end()));
}

TEST(FolderProgressTest, CountsAndWeighsIncludedAnalysedFiles) {
    struct Case {
        std::string name;
        std::vector<ProgressFile> files;
        int count, processed;
        double fraction;
        bool active, working, done;
    };
    // Weight is the duration, at least 1: 10 done and half of 30 make 25 of 40, and a file of 0.4
    // s weighs as much as one of 1 s, giving 0.5 instead of 0.4 / 1.4. A failed file is processed
    // like a done one. With nothing to count the fraction is 0 and the folder is not done.
    const std::vector<Case> cases = {
        {"all excluded",
         {{10, JobStatus::done(1, 1), false}, {10, JobStatus::idle(), false}},
         0,
         0,
         0,
         false,
         false,
         false},
        {"unprobed left out", {{10, JobStatus::done(1, 1), true, false}}, 0, 0, 0, false, false, false},
        {"two done, one failed",
         {{10, JobStatus::done(1, 1)}, {20, JobStatus::noSavings(1)}, {30, JobStatus::failed("x")}},
         3,
         3,
         1.0,
         false,
         false,
         true},
        {"running half of the longer file",
         {{10, JobStatus::done(1, 1)}, {30, JobStatus::running(0.5)}},
         2,
         1,
         25.0 / 40,
         true,
         true,
         false},
        {"a short file weighs one second",
         {{0.4, JobStatus::done(1, 1)}, {1, JobStatus::idle()}},
         2,
         1,
         0.5,
         false,
         false,
         false},
        {"uploading is never whole", {{10, JobStatus::uploading()}}, 1, 0, 0.99, true, true, false},
        {"queued is active, not working",
         {{10, JobStatus::done(1, 1)}, {10, JobStatus::queued()}},
         2,
         1,
         0.5,
         true,
         false,
         false},
        {"analyzing counts nothing yet", {{10, JobStatus::analyzing(0.9)}}, 1, 0, 0, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FolderProgress progress = progressOf(c.files);
        EXPECT_EQ(progress.count, c.count);
        EXPECT_EQ(progress.processed, c.processed);
        EXPECT_DOUBLE_EQ(progress.fraction, c.fraction);
        EXPECT_EQ(progress.isActive, c.active);
        EXPECT_EQ(progress.isWorking, c.working);
        EXPECT_EQ(progress.isDone(), c.done);
    }
}

TEST(RunStatsTest, TotalWeightIsTheSumOfTheWeights) {
    RunStats run;
    EXPECT_EQ(run.totalWeight(), 0);
    // Three equal weights: each has to count, not each distinct value.
    run.weights = {{FileID("/a"), 1.0}, {FileID("/b"), 1.0}, {FileID("/c"), 1.0}};
    EXPECT_EQ(run.totalWeight(), 3);
    // The map is written to directly, so the total has to be right without any call that announces
    // the change.
    run.weights[FileID("/d")] = 300;
    EXPECT_EQ(run.totalWeight(), 303);
}

TEST(RunStatsTest, ActiveSecondsLeaveOutPausesAndStopWhileFinished) {
    const platform::TimePoint start = platform::FakeClock().now();
    RunStats run{.started = start};
    EXPECT_EQ(run.activeSeconds(start + 100s), 100);
    run.pausedTotal = 30;
    EXPECT_EQ(run.activeSeconds(start + 100s), 70);
    // A pause in progress does not grow the active time.
    run.pauseStarted = start + 100s;
    EXPECT_EQ(run.activeSeconds(start + 100s), 70);
    // 160 - 30 - 60 s of the running pause; each second that passes is taken off again.
    EXPECT_EQ(run.activeSeconds(start + 160s), 70);
    // A run stopped while paused counts the pause up to its end as paused.
    run.finished = start + 130s;
    // The count stops at finished: 130 - 30 - 30, whatever later time is asked for.
    EXPECT_EQ(run.activeSeconds(start + 500s), 70);
    // Never negative.
    RunStats odd{.started = start, .pausedTotal = 50};
    // 10 - 50 would be -40; the result stops at 0.
    EXPECT_EQ(odd.activeSeconds(start + 10s), 0);
}

} // namespace
