/*
 * Scans temporary folders of clips through the model and checks the records, the activity steps,
 * the store, the log and the files left on disk. Most tests fill a folder, take a model from
 * startedModel(), run scan() to its end and then read the items. Tests that need a moment in the
 * middle call open() and run the main queue by hand until a condition holds, because results from
 * other threads reach the model through that queue. The fixture's fakes, such as the folder picker
 * and the check for another instance, keep their state between the steps of a test, so loops have
 * to set them again.
 */
#include "engine/convert/ConversionJob.h"
#include "model/WritableRecord.h"
#include "tests/model/OperationsSupport.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace opstest;
using testsupport::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Adds nothing to the fixture; the name of its own lets GoogleTest list and filter these tests as
// a group.
class ScanTest : public OperationsTest {};

// The steps a reader saw of a scan of `files` files: 0 of 0, 0 of all, then the count going up with
// the results (several may arrive in one step), never to all of them: the last result's step ends it.
void expectStepsForward(const std::vector<Activity>& seen, int files) {
    // The indexing below needs two opening steps and a separate last one. A failed ASSERT here
    // leaves only this helper, so the calling test still runs on.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], Activity::scanning(0, 0));
    EXPECT_EQ(seen[1], Activity::scanning(0, files));
    int done = 0;
    // Leaves out the two opening steps and the closing idle one. With 5 files the counts 2 and 4
    // pass; 2 and 2 fail for lack of progress, and a 5 fails because the step that brings the last
    // result must already be idle. When the results all arrive in one step there are three entries
    // and the loop body never runs.
    for (std::size_t i = 2; i + 1 < seen.size(); ++i) {
        ASSERT_TRUE(seen[i].is(Activity::Kind::scanning)) << i;
        EXPECT_EQ(seen[i].total(), files);
        EXPECT_GT(seen[i].done(), done) << i;
        EXPECT_LT(seen[i].done(), files) << i;
        done = seen[i].done();
    }
    EXPECT_EQ(seen.back(), Activity::idle());
}

TEST_F(ScanTest, ATreeFillsItsRecordsWithResultsErrorsAndExclusions) {
    TempDir folder;
    addClip("plain.mkv", folder / "Film.mkv");
    addClip("subtitles.mp4", folder / "Serie" / "Staffel 1" / "Folge 2.mp4");
    addClip("plain.mkv", folder / "Serie" / "Staffel 1" / "Folge 10.mkv");
    addClip("no-video.mkv", folder / "Ton.mkv");
    addClip("not-a-video.mkv", folder / "Kaputt.mkv");
    // Six files lie on disk but only five get a record: the text file is passed over during the
    // enumeration, while Kaputt.mkv counts and ends with an error.
    testsupport::writeFile(folder / "Notizen.txt", "kein Video");
    auto model = startedModel();
    // Created before the scan starts, because expectStepsForward wants the very first step, 0 of
    // 0, as well.
    ActivityRecorder activities(*model, queue);

    scan(*model, folder.path());

    ASSERT_EQ(model->items().size(), 5u);
    // The records exist before any result: the first step after the enumeration shows 0 of 5.
    expectStepsForward(activities.seen, 5);

    // Each result lands on its own record.
    for (const auto& item : model->items()) {
        if (item->info()) {
            EXPECT_EQ(item->info()->url, item->url());
        }
    }
    auto film = itemNamed(*model, "Film.mkv");
    ASSERT_TRUE(film && film->info());
    EXPECT_TRUE(film->included());
    EXPECT_TRUE(film->plan()) << "the end of the scan re-plans";
    // A file can be analysed without error and still be left out. The check of mayBeIncomplete()
    // makes sure that it is not left out for being too fresh.
    auto sound = itemNamed(*model, "Ton.mkv");
    ASSERT_TRUE(sound && sound->info());
    EXPECT_FALSE(sound->included());
    EXPECT_FALSE(sound->mayBeIncomplete());
    // A failed probe keeps its record in the list, with a non-empty error text in place of the
    // info.
    auto broken = itemNamed(*model, "Kaputt.mkv");
    ASSERT_TRUE(broken);
    EXPECT_FALSE(broken->info());
    EXPECT_TRUE(broken->probeError() && !broken->probeError()->empty());
    EXPECT_FALSE(broken->included());
    EXPECT_EQ(itemNamed(*model, "Folge 10.mkv")->relativePath(), "Serie/Staffel 1/Folge 10.mkv");

    EXPECT_FALSE(model->message());
    EXPECT_EQ(afterScan.calls, 1);
    EXPECT_EQ(model->store().string("lastFolder"), folder.path().string());
    // The volume was looked up in the background.
    ASSERT_TRUE(model->storage());
    EXPECT_FALSE(model->storage()->isNetwork());
}

// The limit lies at 90 seconds: a file 89 s old may still be growing, one exactly 90 s old no
// longer. A time 10 s in the future counts as fresh too. Such a file is analysed like the others
// but starts out excluded.
TEST_F(ScanTest, AFileModifiedShortlyBeforeItsResultMayStillBeCopied) {
    struct Case {
        std::chrono::seconds age;
        bool incomplete;
    };
    for (const Case& c :
         {Case{30s, true}, Case{89s, true}, Case{90s, false}, Case{3600s, false}, Case{-10s, true}}) {
        SCOPED_TRACE(c.age.count());
        TempDir folder;
        const fs::path file = addClip("plain.mkv", folder / "a.mkv");
        // Has to follow addClip, since writing the file sets its modification time anew.
        setModified(file, clock.now() - c.age);
        auto model = startedModel();
        scan(*model, folder.path());
        auto item = itemNamed(*model, "a.mkv");
        ASSERT_TRUE(item && item->info());
        EXPECT_EQ(item->mayBeIncomplete(), c.incomplete);
        EXPECT_EQ(item->included(), !c.incomplete);
    }
}

// Twenty files are more than the eight probes that the stop test below allows for, so some must
// start after earlier ones have ended, and none may be lost or counted twice on the way.
TEST_F(ScanTest, ManyFilesAreAllProbedAndCounted) {
    TempDir folder;
    for (int i = 0; i < 20; ++i) {
        addClip("plain.mkv", folder / ("clip " + std::to_string(i) + ".mkv"));
    }
    auto model = startedModel();
    ActivityRecorder activities(*model, queue);
    scan(*model, folder.path());
    ASSERT_EQ(model->items().size(), 20u);
    for (const auto& item : model->items()) {
        EXPECT_TRUE(item->info()) << item->name();
    }
    expectStepsForward(activities.seen, 20);
}

TEST_F(ScanTest, AFolderWithoutVideosEndsWithTheMessageAndStillCallsTheHook) {
    TempDir folder;
    testsupport::writeFile(folder / "liesmich.txt", "nichts");
    auto model = startedModel();
    scan(*model, folder.path());
    // An empty result is a regular end of the scan: a message takes the place of the list, the
    // hook runs once and the model is idle again.
    EXPECT_TRUE(model->items().empty());
    EXPECT_EQ(model->message(), "In diesem Ordner wurden keine Videodateien gefunden.");
    EXPECT_EQ(afterScan.calls, 1);
    EXPECT_FALSE(model->isBusy());
}

TEST_F(ScanTest, CleanUpRemovesLeftoversBesideAndInTheOutputFolderUnlessAnotherInstanceRuns) {
    for (bool otherInstance : {false, true}) {
        SCOPED_TRACE(otherInstance);
        TempDir parent;
        const fs::path folder = parent / "Filme";
        addClip("plain.mkv", folder / "a.mkv");
        const fs::path besides = folder / ".a.mkv.quorrin-tmp.1234.mkv";
        const fs::path upload = folder / "Sub" / ".b.mkv.quorrin-upload";
        const fs::path inOutput = ConversionJob::outputRoot(folder) / ".a.quorrin-tmp.99.mkv";
        // One leftover lies beside its source, one in a subfolder that holds no video, and one in
        // the output folder, so the clean-up has to reach all three places.
        for (const auto& file : {besides, upload, inOutput}) {
            testsupport::writeFile(file, "rest");
        }
        auto model = startedModel();
        // The engine's call list keeps growing through the start-up and both passes, so only the
        // difference made by the scan is compared.
        const auto callsBefore = engineCalls().size();
        // Set after the start-up, so that only the scan meets the other instance.
        instances.running = otherInstance;
        scan(*model, folder);
        const auto calls = engineCalls();
        if (otherInstance) {
            EXPECT_EQ(calls.size(), callsBefore);
            // Another instance may still be using these files, so all of them stay: two counted
            // under the scanned folder and one under the output folder.
            EXPECT_EQ(leftovers(folder).size(), 2u);
            EXPECT_EQ(leftovers(ConversionJob::outputRoot(folder)).size(), 1u);
        } else {
            ASSERT_EQ(calls.size(), callsBefore + 1);
            EXPECT_EQ(calls.back(), "recover");
            EXPECT_TRUE(leftovers(folder).empty());
            EXPECT_TRUE(leftovers(ConversionJob::outputRoot(folder)).empty());
            EXPECT_NE(logText().find("Rest entfernt: " + inOutput.string()), std::string::npos);
        }
        instances.running = false;
    }
}

TEST_F(ScanTest, OpeningWhileBusyChangesNothingAndBeforeTheToolsOnlyRemembersTheFolder) {
    TempDir folder;
    TempDir other;
    addClip("plain.mkv", folder / "a.mkv");
    {
        // Built directly instead of through startedModel(), which would first wait for the end of
        // the search.
        AppModel model(services()); // the tools are still being searched
        // The root is kept in its shortened form, while the store gets the path exactly as it was
        // given. The folder "sub" is never created, so the shortening cannot rely on finding it on
        // disk.
        model.open(folder / "." / "sub" / "..");
        EXPECT_EQ(model.rootURL(), folder.path());
        EXPECT_EQ(model.store().string("lastFolder"), (folder / "." / "sub" / "..").string());
        EXPECT_FALSE(model.isBusy());
        EXPECT_TRUE(model.items().empty());
        finishStartup(model);
    }
    auto model = startedModel();
    model->open(folder.path());
    ASSERT_TRUE(model->isBusy());
    EXPECT_FALSE(model->storage()) << "a dead mount must not block the main thread";
    // Both calls come during the scan and are dropped, not queued: once the model is idle the hook
    // has run a single time and the root is still the first folder.
    model->open(other.path());
    model->rescan();
    EXPECT_EQ(model->rootURL(), folder.path());
    EXPECT_EQ(model->store().string("lastFolder"), folder.path().string());
    ASSERT_TRUE(runUntilIdle(*model));
    EXPECT_EQ(afterScan.calls, 1);
}

TEST_F(ScanTest, ARescanForgetsMeasurementsAndStatuses) {
    TempDir folder;
    addClip("plain.mkv", folder / "a.mkv");
    auto model = startedModel();
    scan(*model, folder.path());
    auto first = model->items().at(0);
    writable(first)->setSample("key", SampleResult{});
    model->setFileStatus(first->id(), JobStatus::done(10, 5));
    model->setSelection({first->id()});
    model->rescan();
    ASSERT_TRUE(runUntilIdle(*model));
    ASSERT_EQ(model->items().size(), 1u);
    // A rescan makes new records instead of refreshing the old ones, which is why the sample, the
    // status and the selection by id are all gone afterwards.
    EXPECT_NE(model->items()[0], first);
    EXPECT_TRUE(model->items()[0]->samples().empty());
    EXPECT_EQ(model->items()[0]->status(), JobStatus::idle());
    EXPECT_TRUE(model->selection().empty());
}

TEST_F(ScanTest, InclusionFlipsEachAnalysedFileOfAFolderAndNeverIncludesAFailedProbe) {
    TempDir folder;
    addClip("plain.mkv", folder / "Serie" / "a.mkv");
    addClip("plain.mkv", folder / "Serie" / "b.mkv");
    addClip("not-a-video.mkv", folder / "Serie" / "kaputt.mkv");
    addClip("plain.mkv", folder / "c.mkv");
    auto model = startedModel();
    scan(*model, folder.path());
    auto a = itemNamed(*model, "a.mkv");
    auto b = itemNamed(*model, "b.mkv");
    auto broken = itemNamed(*model, "kaputt.mkv");
    auto c = itemNamed(*model, "c.mkv");
    model->setIncluded({a->id()}, false);
    EXPECT_FALSE(a->included());

    const FolderID serie = model->folderID("Serie");
    // With std::nullopt each file flips for itself instead of following a common value: a,
    // switched off above, comes back, b goes out, and c stays as it was because it lies outside
    // the folder.
    model->setIncluded({serie}, std::nullopt);
    EXPECT_TRUE(a->included());
    EXPECT_FALSE(b->included());
    EXPECT_FALSE(broken->included());
    EXPECT_TRUE(c->included());

    // Folder and file ids may be mixed in one call. Even an explicit true does not include a file
    // whose probe failed.
    model->setIncluded({serie, c->id()}, true);
    EXPECT_TRUE(a->included() && b->included() && c->included());
    EXPECT_FALSE(broken->included());
}

TEST_F(ScanTest, ADropOpensOnlyAFirstFolder) {
    TempDir folder;
    TempDir second;
    addClip("plain.mkv", folder / "a.mkv");
    auto model = startedModel();
    // The return value tells whether the drop was accepted, not whether it opens anything. An
    // empty drop is refused at once, while a file or a missing path is accepted and then leads to
    // nothing.
    EXPECT_FALSE(model->handleDrop({}));
    EXPECT_TRUE(model->handleDrop({folder / "a.mkv"}));
    EXPECT_TRUE(model->handleDrop({folder / "fehlt"}));
    queue.runReady();
    EXPECT_FALSE(model->rootURL());

    EXPECT_TRUE(model->handleDrop({folder.path(), second.path()}));
    EXPECT_FALSE(model->rootURL()) << "opened later, through the main queue";
    // The folder test runs off the main thread, which never waits for it.
    ASSERT_TRUE(queue.runUntil([&] { return model->rootURL().has_value(); }, std::chrono::minutes(2)));
    EXPECT_EQ(model->rootURL(), folder.path());
    EXPECT_FALSE(model->handleDrop({second.path()})) << "busy";
    ASSERT_TRUE(runUntilIdle(*model));
    EXPECT_EQ(model->rootURL(), folder.path());
}

TEST_F(ScanTest, TheFolderDialogStartsBesideTheLastFolderAndOpensTheChoice) {
    TempDir parent;
    const fs::path last = parent / "Alt";
    const fs::path chosen = parent / "Neu";
    addClip("plain.mkv", chosen / "a.mkv");
    auto model = startedModel();
    // However the last folder was written, the dialog starts in the folder that holds it.
    for (const std::string& written : {last.string() + "/", last.string() + "/.", last.string() + "//"}) {
        // The parent_path() of "x/Alt/" is "x/Alt" and not "x", and the same goes for "x/Alt/.",
        // so the stored text has to be tidied before its parent is taken.
        model->store().setValue("lastFolder", written);
        // No answer stands for a cancelled dialog, so nothing opens and the next pass can ask
        // again.
        folderPicker.answer.reset();
        model->chooseFolder();
        ASSERT_FALSE(folderPicker.requests.empty());
        EXPECT_EQ(folderPicker.requests.back().startFolder, parent.path()) << written;
    }
    folderPicker.requests.clear();
    model->store().setValue("lastFolder", last.string());
    folderPicker.answer = chosen;
    model->chooseFolder();
    ASSERT_EQ(folderPicker.requests.size(), 1u);
    EXPECT_EQ(folderPicker.requests[0].startFolder, parent.path());
    EXPECT_EQ(folderPicker.requests[0].prompt, "Analysieren");
    EXPECT_EQ(folderPicker.requests[0].message,
              "Ordner mit Videos wählen – Unterordner werden mit durchsucht.");
    ASSERT_TRUE(runUntilIdle(*model));
    EXPECT_EQ(model->rootURL(), chosen);
    EXPECT_EQ(model->items().size(), 1u);

    // Cancelling with a folder already open keeps that folder and starts no new scan.
    folderPicker.answer.reset();
    model->chooseFolder();
    EXPECT_EQ(model->rootURL(), chosen);
    EXPECT_FALSE(model->isBusy());
}

TEST_F(ScanTest, TheModelCanBeDestroyedInTheMiddleOfAScan) {
    TempDir folder;
    for (int i = 0; i < 12; ++i) {
        addClip("plain.mkv", folder / ("clip " + std::to_string(i) + ".mkv"));
    }
    auto model = startedModel();
    model->open(folder.path());
    // A total above 0 means that the enumeration is over and the records exist, so the model goes
    // away during the probing.
    ASSERT_TRUE(queue.runUntil([&] { return model->activity().total() > 0; }));
    model.reset();
    queue.runReady(); // late results find no model
}

TEST_F(ScanTest, AStoppedScanStartsNoFurtherProbeAndEndsIdle) {
    TempDir folder;
    for (int i = 0; i < 12; ++i) {
        addClip("plain.mkv", folder / ("clip " + std::to_string(i) + ".mkv"));
    }
    auto model = startedModel();
    model->open(folder.path());
    ASSERT_TRUE(queue.runUntil([&] { return model->activity().total() > 0; }));
    model->stop();
    ASSERT_TRUE(runUntilIdle(*model));
    int untouched = 0;
    for (const auto& item : model->items()) {
        // Neither a result nor an error means that no probe reported on this file; it keeps the
        // inclusion that a new record starts with.
        if (!item->info() && !item->probeError()) {
            ++untouched;
            EXPECT_TRUE(item->included());
        }
    }
    // Of 12 files at most 8 had been started, which leaves 12 - 8 = 4 or more without a probe.
    EXPECT_GE(untouched, 4) << "at most eight probes had been started";
    // Stopping cuts the probing short but not the end of the scan, so the hook still runs, and
    // only once.
    EXPECT_EQ(afterScan.calls, 1);
}

} // namespace
