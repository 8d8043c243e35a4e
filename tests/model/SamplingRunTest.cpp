/*
 * Measures sample encodes of scanned files and checks which files are picked, where results are
 * stored and what the user is told. The picking rule is tested by itself with plain numbers. The
 * run tests start sampling on a model, drive the queue until it is idle and then read the samples
 * from the items, under the video key of the settings. Activity, message, sleep inhibitor and work
 * folders show whether a run ended properly, also after a failure or a stop. The last test uses an
 * ffmpeg with VMAF and expects a searched quality value as well.
 */
#include "model/SpreadPicks.h"
#include "tests/model/OperationsSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace opstest;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// Each position is the middle of one of the equal parts, rounded down: (2i + 1) * candidates / (2
// * wanted). For 10 and 3 that is 10/6, 30/6 and 50/6, so 1, 5 and 8. A single pick from 5 is the
// middle one, and wanting all gives all without a repeat.
TEST(SpreadPicksTest, PicksAreSpreadEvenlyInOrder) {
    struct Case {
        std::size_t candidates, wanted;
        std::vector<std::size_t> positions;
    };
    for (const Case& c : {Case{10, 3, {1, 5, 8}}, Case{7, 6, {0, 1, 2, 4, 5, 6}}, Case{4, 4, {0, 1, 2, 3}},
                          Case{20, 12, {0, 2, 4, 5, 7, 9, 10, 12, 14, 15, 17, 19}}, Case{5, 1, {2}}}) {
        EXPECT_EQ(spreadPicks(c.candidates, c.wanted), c.positions) << c.candidates << " " << c.wanted;
    }
}

class SamplingRunTest : public OperationsTest {
protected:
    // Names come in the model's sorted order, so a test can compare the list directly and sees at
    // the same time which files have no result under this key.
    std::vector<std::string> measured(const AppModel& model, const std::string& key) const {
        std::vector<std::string> names;
        for (const auto& item : model.sortedItems()) {
            if (item->sample(key) != nullptr) {
                names.push_back(item->name());
            }
        }
        return names;
    }
};

// Of the six files one has no video and is no candidate. The first run measures two of the five,
// the second the three that are left, and a third finds nothing to do.
TEST_F(SamplingRunTest, MeasuresSpreadFilesOneAtATimeAndOnlyTheRestNextTime) {
    TempDir folder;
    for (int i = 0; i < 5; ++i) {
        addClip("plain.mkv", folder / ("Teil " + std::to_string(i) + ".mkv"));
    }
    addClip("no-video.mkv", folder / "Ton.mkv");
    auto model = startedModel();
    scan(*model, folder.path());
    const std::string key = model->settings().videoKey();
    ActivityRecorder activities(*model, queue);

    model->startSampling(2, std::nullopt);
    // The total is known as soon as the call returns, before the first file is measured.
    EXPECT_EQ(model->activity(), Activity::sampling(0, 2));
    ASSERT_TRUE(runUntilIdle(*model));
    // Five candidates, two wanted: positions 1 and 3.
    EXPECT_EQ(measured(*model, key), (std::vector<std::string>{"Teil 1.mkv", "Teil 3.mkv"}));
    // The count rises by one per file, and the full 2 of 2 is shown before the model becomes idle.
    EXPECT_EQ(activities.seen, (std::vector<Activity>{Activity::sampling(0, 2), Activity::sampling(1, 2),
                                                      Activity::sampling(2, 2), Activity::idle()}));
    // One pair covers the whole run; it is not taken and released for each file.
    EXPECT_EQ(sleepInhibitor.events, (std::vector<std::string>{"begin Stichproben werden gemessen",
                                                               "end Stichproben werden gemessen"}));
    EXPECT_TRUE(workFolders().empty());
    for (const auto& item : model->items()) {
        EXPECT_FALSE(item->isSampling());
    }
    const SampleResult* result = itemNamed(*model, "Teil 1.mkv")->sample(key);
    ASSERT_NE(result, nullptr);
    EXPECT_GT(result->videoBitrate, 0);
    EXPECT_FALSE(result->vmafTarget) << "no VMAF filter here";

    // A settings change during the next run does not move its results to another key.
    model->startSampling(std::nullopt, std::nullopt);
    EXPECT_EQ(model->activity(), Activity::sampling(0, 3));
    // The change comes after the start but before the queue has run. The results must still land
    // under the key with which the run began: that key ends with five samples, the new one with
    // none.
    model->updateSettings([](ConversionSettings& s) { s.quality = QualityLevel::maximal; });
    ASSERT_TRUE(runUntilIdle(*model));
    EXPECT_EQ(measured(*model, key).size(), 5u);
    EXPECT_TRUE(measured(*model, model->settings().videoKey()).empty());

    // Going back to this quality restores the first key, under which all candidates are measured
    // by now. The call then only explains itself and starts nothing.
    model->updateSettings([](ConversionSettings& s) { s.quality = QualityLevel::high; });
    model->startSampling(std::nullopt, std::nullopt);
    EXPECT_FALSE(model->isBusy());
    EXPECT_EQ(model->message(),
              "Für diese Einstellungen liegen schon Stichproben vor (oder es wird nichts neu kodiert).");
}

// A file without video gives a message and no run. A folder row stands for the files below it: a
// and b are measured, while c beside the folder is not. The successful start also clears the
// message of the refused one.
TEST_F(SamplingRunTest, ASelectionSamplesItsFolderOrExplainsWhyNot) {
    TempDir folder;
    addClip("plain.mkv", folder / "Serie" / "a.mkv");
    addClip("plain.mkv", folder / "Serie" / "b.mkv");
    addClip("plain.mkv", folder / "c.mkv");
    addClip("no-video.mkv", folder / "Ton.mkv");
    auto model = startedModel();
    scan(*model, folder.path());
    const std::string key = model->settings().videoKey();

    model->startSampling(std::nullopt, std::set<RowID>{itemNamed(*model, "Ton.mkv")->id()});
    EXPECT_EQ(model->message(), "Für diese Datei wird kein Video neu kodiert.");
    EXPECT_FALSE(model->isBusy());

    model->startSampling(std::nullopt, std::set<RowID>{model->folderID("Serie")});
    EXPECT_FALSE(model->message());
    ASSERT_TRUE(runUntilIdle(*model));
    EXPECT_EQ(measured(*model, key), (std::vector<std::string>{"a.mkv", "b.mkv"}));
}

TEST_F(SamplingRunTest, AFailureIsShownAndTheRunGoesOn) {
    TempDir folder;
    const fs::path gone = addClip("plain.mkv", folder / "a weg.mkv");
    addClip("plain.mkv", folder / "b.mkv");
    auto model = startedModel();
    scan(*model, folder.path());
    // The file is removed only after the scan, so the model still takes it for a candidate and
    // fails when it measures it.
    fs::remove(gone);
    model->startSampling(std::nullopt, std::nullopt);
    ASSERT_TRUE(runUntilIdle(*model));
    ASSERT_TRUE(model->message());
    EXPECT_TRUE(model->message()->starts_with("Stichprobe für \u201Ea weg.mkv\u201C fehlgeschlagen: "))
        << *model->message();
    // The second file has its sample, so the failure ended only the work on the first one; the
    // message about it is still there at the end.
    EXPECT_NE(itemNamed(*model, "b.mkv")->sample(model->settings().videoKey()), nullptr);
    EXPECT_TRUE(workFolders().empty());
}

TEST_F(SamplingRunTest, AStopKeepsWhatWasMeasuredAndShowsNoFailure) {
    TempDir folder;
    addClip("plain.mkv", folder / "a.mkv");
    // The long clip is the second in order, so the stop meets it while it is being measured: a is
    // finished, b is under way and c has not begun.
    addClip("long.mkv", folder / "b.mkv");
    addClip("plain.mkv", folder / "c.mkv");
    auto model = startedModel();
    scan(*model, folder.path());
    const std::string key = model->settings().videoKey();
    model->startSampling(std::nullopt, std::nullopt);
    auto second = itemNamed(*model, "b.mkv");
    ASSERT_TRUE(queue.runUntil([&] { return second->isSampling(); }));
    model->stop();
    ASSERT_TRUE(runUntilIdle(*model));
    // Only complete measurements are kept. The stopped file has neither a sample nor a mark that
    // it is being sampled, and the stop is not reported as a failure.
    EXPECT_EQ(measured(*model, key), (std::vector<std::string>{"a.mkv"}));
    EXPECT_FALSE(second->isSampling());
    EXPECT_FALSE(model->message());
    EXPECT_TRUE(workFolders().empty());
    EXPECT_EQ(sleepInhibitor.held, 0);
}

TEST_F(SamplingRunTest, NeedsAnIdleModelWithTools) {
    TempDir folder;
    addClip("plain.mkv", folder / "a.mkv");
    auto model = startedModel();
    // Opening starts the scan, but the queue has not run yet, so the model is surely busy at the
    // next call. The request is dropped: the activity stays at scanning and nothing is said, even
    // after the scan has ended.
    model->open(folder.path());
    ASSERT_TRUE(model->isBusy());
    model->startSampling(3, std::nullopt);
    EXPECT_TRUE(model->activity().is(Activity::Kind::scanning));
    ASSERT_TRUE(runUntilIdle(*model));
    EXPECT_FALSE(model->message());
}

// With the real libvmaf each measured file gets its searched quality value, its VMAF and the target.
using RealVmafSamplingRunTest = RealVmafOperationsTest;

// GoogleTest names the suite after the alias, so these tests share the fixture with others but are
// listed apart.
TEST_F(RealVmafSamplingRunTest, StoresTheSearchedQualityWithItsVmaf) {
    TempDir folder;
    addClip("plain.mkv", folder / "a.mkv");
    auto model = vmafModel();
    scan(*model, folder.path());
    const auto item = itemNamed(*model, "a.mkv");

    model->startSampling(std::nullopt, std::nullopt);
    ASSERT_TRUE(runUntilIdle(*model));

    // The streamed text is evaluated only if the check fails, and then there is a message to read.
    EXPECT_FALSE(model->message()) << *model->message();
    const SampleResult* result = item->sample(model->settings().videoKey());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->vmafTarget, vmafTarget(model->settings().quality));
    ASSERT_TRUE(result->vmafMean);
    EXPECT_GE(*result->vmafMean, 0.0);
    EXPECT_LE(*result->vmafMean, 100.0);
    ASSERT_FALSE(result->steps.empty());
    EXPECT_LE(result->steps.size(), 4u);
    // The file's estimate now rests on the measurement and carries its VMAF.
    ASSERT_TRUE(item->estimate());
    // The mean in the estimate must be the one from the sample, which shows that the end of the
    // run also renewed the estimate without a separate call here.
    EXPECT_EQ(item->estimate()->vmaf, result->vmafMean);
    EXPECT_TRUE(workFolders().empty());
}

} // namespace
