/*
 * Checks that DemoRun::stage makes a model with enough analysed files look like a conversion in
 * progress. In sorted order, files 0 to 7 are done, file 8 is running, file 9 is being analysed
 * and later ones are queued. Nine files still get new settings and sizes, but no run. The name
 * hashes and demoSize() are pinned to fixed numbers first, because the run tests then use them to
 * compute the byte counts they expect.
 */
#include "ui/demo/DemoRun.h"

#include "engine/media/ConversionOptions.h"
#include "tests/ui/demo/DemoFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace demotest {
namespace {

TEST(DemoRunHashTest, HashesCodePointsOfTheName) {
    // The value 4 is what h = (h * 31 + code point) % 1000 gives from h = 0: 97, 105, 354, 20,
    // 729, 706, 4.
    EXPECT_EQ(DemoRun::sizeHash("abc.mkv"), 4);
    // The same folding with 17 in place of 31 gives 194, so the two hashes of one name differ.
    EXPECT_EQ(DemoRun::resultHash("abc.mkv"), 194);
    // One code point, not its two UTF-8 bytes.
    EXPECT_EQ(DemoRun::sizeHash("\xc3\xa9"), 233);
    EXPECT_EQ(DemoRun::resultHash("\xc3\xa9"), 233);
    // A byte that is no UTF-8 counts as U+FFFD.
    EXPECT_EQ(DemoRun::sizeHash("\xff"), 0xFFFD % 1000);
    EXPECT_EQ(DemoRun::sizeHash(""), 0);
}

TEST(DemoRunHashTest, SizeFollowsNameAndDuration) {
    // For this name that is 926,000 bytes for each of the 100 seconds.
    EXPECT_EQ(DemoRun::demoSize("abc.mkv", 100), 92'600'000);
    EXPECT_EQ(DemoRun::demoSize("abc.mkv", 0), 0);
    EXPECT_EQ(DemoRun::demoSize("abc.mkv", NAN), std::nullopt);
    EXPECT_EQ(DemoRun::demoSize("abc.mkv", INFINITY), std::nullopt);
    // A finite duration can still give a size beyond 64 bits; like NaN and infinity it must yield
    // no size rather than an overflowed one.
    EXPECT_EQ(DemoRun::demoSize("abc.mkv", 1e300), std::nullopt);
}

class DemoRunTest : public DemoTest {};

TEST_F(DemoRunTest, TenFilesGiveEightDoneOneRunningOneAnalysing) {
    auto model = modelWithFiles(names(10));
    // Starts from local storage without a recycle bin, so the checks below show that staging
    // replaces both but keeps the volume name.
    model->setStorage(StorageLocation{StorageLocation::Kind::local(), "Archiv", std::nullopt, false});

    ASSERT_TRUE(DemoRun::stage(*model));

    const ConversionSettings& settings = model->settings();
    EXPECT_EQ(settings.codec, VideoCodecChoice::av1SVT);
    EXPECT_EQ(settings.quality, QualityLevel::high);
    EXPECT_EQ(settings.audioLanguages, (std::set<std::string>{"deu", "eng"}));
    EXPECT_EQ(settings.outputMode, OutputMode::separateFolder);
    EXPECT_EQ(settings.parallelJobs, 2);
    ASSERT_TRUE(model->storage());
    EXPECT_EQ(model->storage()->kind, StorageLocation::Kind::network("SMB"));
    EXPECT_EQ(model->storage()->volumeName, "Archiv");
    EXPECT_TRUE(model->storage()->hasRecycleBin);
    EXPECT_EQ(model->activity(), Activity::converting());

    const auto files = model->sortedItems();
    // The fixed indices below are valid only with all ten files present, hence an assertion that
    // ends the test.
    ASSERT_EQ(files.size(), 10u);
    ASSERT_TRUE(model->run());
    const RunStats& run = *model->run();
    EXPECT_EQ(run.total, 10);
    EXPECT_EQ(run.converted, 8);
    EXPECT_EQ(run.finishedOrder.size(), 8u);
    std::int64_t before = 0;
    std::int64_t after = 0;
    double doneWeight = 0;
    for (int i = 0; i < 8; ++i) {
        const FileItem& file = *files[static_cast<std::size_t>(i)];
        SCOPED_TRACE(file.name());
        EXPECT_EQ(run.order[static_cast<std::size_t>(i)], file.id());
        EXPECT_EQ(run.finishedOrder[static_cast<std::size_t>(i)], file.id());
        ASSERT_TRUE(file.status().is(JobStatus::Kind::done));
        EXPECT_EQ(file.status().oldBytes(), DemoRun::demoSize(file.name(), 100));
        EXPECT_EQ(file.info()->fileSize, file.status().oldBytes());
        // Maps the hash to a factor around 1 so that results miss their estimate by varying
        // amounts: hash 194 gives 0.92656, hash 500 exactly 1. The product is then cut to whole
        // bytes, not rounded.
        const double factor = DemoRun::resultHash(file.name()) / 1000.0 * 0.24 + 0.88;
        EXPECT_EQ(file.status().newBytes(), static_cast<std::int64_t>(factor * file.estimate()->total()));
        before += file.status().oldBytes();
        after += file.status().newBytes();
        // A file weighs its estimated encoding seconds but at least 1, so an estimate of 0.4 s
        // still counts as 1.
        doneWeight += std::fmax(file.estimate()->encodeSeconds, 1.0);
    }
    EXPECT_EQ(run.bytesBefore, before);
    EXPECT_EQ(run.bytesAfter, after);
    EXPECT_DOUBLE_EQ(run.doneWeight, doneWeight);
    EXPECT_EQ(files[8]->status(), JobStatus::running(0.64));
    EXPECT_EQ(files[8]->fps(), 71.0);
    EXPECT_EQ(files[9]->status(), JobStatus::analyzing(0.55));

    // Started as long ago as the work shown would have taken at AV1's gain for two jobs, by the
    // model's clock.
    const double elapsed = (doneWeight + 0.64 * run.weights.at(files[8]->id())) / 1.2;
    // If all nine weights were 30, the run would have started (240 + 0.64 * 30) / 1.2 = 216
    // seconds ago.
    const double actual = std::chrono::duration<double>(model->now() - run.started).count();
    EXPECT_NEAR(actual, elapsed, 1e-6);
}

TEST_F(DemoRunTest, LaterFilesWaitAndOnlyTheFoldersOfFilesZeroAndEightOpen) {
    std::vector<std::string> paths = names(8, "A");
    for (const auto& name : names(3, "B")) {
        // Turns B/e01.mkv into B/be01.mkv, so that names in folder B differ from those in A.
        paths.push_back("B/b" + name.substr(name.find('/') + 1));
    }
    paths.push_back("C/c01.mkv");
    auto model = modelWithFiles(paths);
    // Opens a folder that holds neither file 0 nor file 8; staging must replace this set, not add
    // to it.
    model->setExpandedFolders({model->folderID("C")});

    ASSERT_TRUE(DemoRun::stage(*model));

    const auto files = model->sortedItems();
    ASSERT_EQ(files.size(), 12u);
    // Folder A fills indices 0 to 7, which makes the first file of B the running one; be03.mkv and
    // c01.mkv are left to wait.
    EXPECT_EQ(files[8]->name(), "be01.mkv");
    EXPECT_TRUE(files[10]->status().is(JobStatus::Kind::queued));
    EXPECT_TRUE(files[11]->status().is(JobStatus::Kind::queued));
    EXPECT_EQ(model->run()->total, 12);
    EXPECT_EQ(model->expandedFolders(),
              (std::set<FolderID>{model->folderID("A"), model->folderID("B")}));
}

TEST_F(DemoRunTest, NineFilesChangeSettingsAndSizesButStageNoRun) {
    auto model = modelWithFiles(names(9));
    // Read before staging, since staging changes the record's size and thereby its estimate.
    const double estimated = named(*model, "e01.mkv")->estimate()->total();
    // No record lies in this folder; its id only marks the set, which must survive when no run is
    // staged.
    const auto open = std::set<FolderID>{model->folderID("X")};
    model->setExpandedFolders(open);

    EXPECT_FALSE(DemoRun::stage(*model));

    EXPECT_EQ(model->settings().codec, VideoCodecChoice::av1SVT);
    EXPECT_EQ(model->storage()->volumeName, "Medien"); // no volume known before
    const auto file = named(*model, "e01.mkv");
    EXPECT_EQ(file->info()->fileSize, DemoRun::demoSize("e01.mkv", 100));
    // The estimate follows the new size and settings.
    EXPECT_NE(file->estimate()->total(), estimated);
    EXPECT_FALSE(model->run());
    EXPECT_EQ(model->activity(), Activity::idle());
    EXPECT_EQ(model->expandedFolders(), open);
    for (const auto& item : model->items()) {
        EXPECT_TRUE(item->status().is(JobStatus::Kind::idle));
    }
}

TEST_F(DemoRunTest, FileWithoutMediaInformationIsLeftOut) {
    auto model = modelWithFiles(names(10));
    auto broken = std::make_shared<FileItem>(root() / "kaputt.mkv", root());
    broken->setProbeError("ffprobe kann die Datei nicht lesen.");
    // The file is an eleventh item that is both unreadable and excluded, while the ten good ones
    // still suffice for a run.
    broken->setIncluded(false);
    auto items = modeltest::writableItems(*model);
    items.push_back(broken);
    model->setItems(items);

    ASSERT_TRUE(DemoRun::stage(*model));

    EXPECT_FALSE(broken->info());
    EXPECT_TRUE(broken->status().is(JobStatus::Kind::idle));
    // The total counts the staged files, not all items of the model, and the unreadable file gets
    // no weight.
    EXPECT_EQ(model->run()->total, 10);
    EXPECT_EQ(model->run()->weights.count(broken->id()), 0u);
}

} // namespace
} // namespace demotest
