/*
 * Follows the model from its construction to the end of the tool search, and on to quitting or
 * being destroyed. The constructor loads the settings and starts the status server at once, while
 * the search runs in the background and hands its result over through the main queue. Clean-up,
 * the check of the codec and the opening of the launch folder come after a successful search,
 * which startedModel() and finishStartup() wait for. Stores, launch arguments and a replaced
 * locateTools therefore have to be set up before the model is built.
 */
#include "engine/publish/SwapJournal.h"
#include "engine/tools/Tools.h"
#include "engine/media/Log.h"
#include "platform/ChildProcess.h"
#include "tests/model/ModelFakes.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace modeltest;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

class StartupTest : public ModelTest {
protected:
    // Set in the constructor because GoogleTest runs it before SetUp(), where the base fixture can
    // already act on it.
    StartupTest() { realTools = true; }

    void TearDown() override {
        // The search folders are static and outlive a test. They are put back here and not in the
        // test that changes them, because a failed ASSERT would skip the end of that test.
        Tools::setSearchFolders({});
        ModelTest::TearDown();
    }

    // Gives an empty text both when no settings were saved and when the saved ones name no codec.
    static std::string codecOf(const platform::SettingsStore& store) {
        auto settings = store.value("settings");
        return settings ? settings->value("codec", std::string()) : std::string();
    }
};

TEST_F(StartupTest, FindsTheToolsInTheBackgroundWhileTheModelStaysIdle) {
    AppModel model(services());
    // Nothing has been found yet, and the model is not busy meanwhile.
    EXPECT_FALSE(model.tools());
    EXPECT_FALSE(model.isBusy());
    // stop() does not reach the search.
    model.stop();
    finishStartup(model);
    ASSERT_TRUE(model.tools());
    EXPECT_FALSE(model.toolError());
    EXPECT_FALSE(model.isBusy());
    EXPECT_TRUE(model.tools()->hasX265);
    // The order counts too: "clean" comes before "recover", and each is called once.
    EXPECT_EQ(engineCalls(), (std::vector<std::string>{"clean", "recover"}));
    // Found tools that can encode the stored codec change no setting.
    EXPECT_EQ(standardStore.writeCount(), 0u);
}

TEST_F(StartupTest, WithAnotherInstanceRunningNothingIsCleanedButTheRestHappens) {
    instances.running = true;
    TempDir folder;
    arguments = platform::LaunchArguments::parse({"-openFolder", folder.path().string()});
    auto s = services();
    // Runs the real search and then takes x265 away, so the codec that the settings start with
    // cannot be encoded and has to give way to keepVideo.
    s.locateTools = [](std::stop_token stop) {
        Tools tools = Tools::locate(stop);
        tools.hasX265 = false;
        return tools;
    };
    auto model = startedModel(std::move(s));
    // Only the clean-up depends on the other instance; the tools, the codec and the launch folder
    // are handled as usual.
    EXPECT_TRUE(engineCalls().empty());
    ASSERT_TRUE(model->tools());
    EXPECT_EQ(model->settings().codec, VideoCodecChoice::keepVideo);
    EXPECT_EQ(model->rootURL(), folder.path());
}

// A worker hangs the way one does on a dead network mount: it ignores the stop until released.
TEST_F(StartupTest, QuittingWaitsForNoWorkerEndsTheChildrenAndFlushesTheLog) {
    std::atomic<bool> release{false};
    std::atomic<bool> inside{false};
    auto s = services();
    // Ignores the stop token on purpose, so nothing but the release flag ends this worker.
    s.locateTools = [&](std::stop_token) {
        inside = true;
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the hanging mount
        }
        return Tools();
    };
    auto model = std::make_unique<AppModel>(std::move(s));
    // Quitting before the worker is inside its loop would prove nothing about a hanging one.
    ASSERT_TRUE(queue.runUntil([&] { return inside.load(); }, std::chrono::minutes(2)));
    platform::ChildProcess::Options options;
    options.executable = "/bin/sleep";
    // Ten minutes, far longer than the test should take: an exit code other than 0 from wait()
    // then shows that the child was ended early and did not run out by itself.
    options.arguments = {"600"};
    platform::ChildProcess child(std::move(options));
    Log::write("vor dem Beenden");

    model->prepareToQuit();

    EXPECT_TRUE(inside) << "the hanging worker was not waited for";
    EXPECT_NE(child.wait(), 0) << "the child was ended";
    EXPECT_NE(testsupport::readFile(paths_.logFile()).find("vor dem Beenden"), std::string::npos);
    // Released only after the checks, so prepareToQuit() has returned while the worker was still
    // hanging.
    release = true;
}

TEST_F(StartupTest, CleansUpAfterEarlierRunsOnlyWhenNoOtherInstanceRuns) {
    for (bool otherInstance : {false, true}) {
        SCOPED_TRACE(otherInstance);
        instances.running = otherInstance;
        // Left by a crashed network conversion: a work file, and a swap parked but not moved in.
        const fs::path work = paths_.localWorkFolder() / "job" / "Film.mkv";
        testsupport::writeFile(work, "halb");
        TempDir share;
        const fs::path original = share / "Film.mkv";
        const fs::path backup = share / ".Film.mkv.quorrin-original";
        testsupport::writeFile(backup, "das Original");
        // Describes a swap cut off halfway: the original is parked under the backup name and
        // nothing has taken its place. Recovery has to move it back, or the user would be left
        // without the file under its own name.
        SwapJournal::add({original.string(), backup.string(), original.string(), std::nullopt});

        auto model = startedModel();
        ASSERT_TRUE(model->tools());
        // The three checks belong together: without another instance the work file goes and the
        // original returns; with one, both files stay where they are, as they may be in use.
        EXPECT_EQ(fs::exists(work), otherInstance);
        EXPECT_EQ(fs::exists(backup), otherInstance);
        EXPECT_EQ(fs::exists(original), !otherInstance);
        if (!otherInstance) {
            EXPECT_EQ(testsupport::readFile(original), "das Original");
        }
        // With another instance running nothing was cleaned, so the work folder and the journal
        // are removed by hand.
        fs::remove_all(paths_.localWorkFolder());
        fs::remove(SwapJournal::file());
    }
}

TEST_F(StartupTest, ACodecTheToolsCannotEncodeFallsBackAndIsSavedAtOnce) {
    ConversionSettings stored;
    stored.codec = VideoCodecChoice::av1SVT;
    // A value other than the codec, to show that the fallback leaves the rest of the stored
    // settings as they were.
    stored.parallelJobs = 3;
    standardStore.setValue("settings", stored.toJson());
    auto s = services();
    s.locateTools = [](std::stop_token stop) {
        Tools tools = Tools::locate(stop);
        tools.hasSVTAV1 = false;
        return tools;
    };
    AppModel model(std::move(s));
    // Until the search has ended it is unknown what the tools can encode, so the stored codec
    // still stands.
    EXPECT_EQ(model.settings().codec, VideoCodecChoice::av1SVT);
    ModelFields seen;
    auto subscription = model.subscribe([&](const ChangeSet& changes) { seen |= changes.fields; });
    finishStartup(model);
    model.deliverChanges();
    EXPECT_EQ(model.settings().codec, VideoCodecChoice::keepVideo);
    EXPECT_EQ(model.settings().parallelJobs, 3);
    EXPECT_EQ(codecOf(standardStore), "keepVideo");
    EXPECT_TRUE(seen.has(AppModel::Field::settings));
}

TEST_F(StartupTest, AFailedSearchLeavesTheGermanMessageAndOpensNothing) {
    TempDir empty;
    // With an empty folder as the only place to look, the search fails even on a machine that has
    // ffmpeg installed.
    Tools::setSearchFolders({empty.path()});
    TempDir folder;
    arguments = platform::LaunchArguments::parse({"-openFolder", folder.path().string()});
    auto model = startedModel();
    EXPECT_FALSE(model->tools());
    EXPECT_EQ(model->toolError(),
              "ffmpeg wurde nicht gefunden. Installation im Terminal: sudo apt install ffmpeg");
    EXPECT_FALSE(model->rootURL());
    // Without tools neither the clean-up nor the launch folder gets its turn.
    EXPECT_TRUE(engineCalls().empty());
}

TEST_F(StartupTest, ALaunchFolderUsesTheTestStoreAndLeavesTheUsersSettingsAlone) {
    ConversionSettings users;
    users.parallelJobs = 4;
    standardStore.setValue("settings", users.toJson());
    // Taken after the line above, which counts as a write itself; from here on the user's store
    // must see no other.
    const std::size_t writesBefore = standardStore.writeCount();
    TempDir folder;
    arguments = platform::LaunchArguments::parse({"-openFolder", folder.path().string()});
    auto model = startedModel();

    // The user's settings are not the ones loaded.
    EXPECT_EQ(model->settings().parallelJobs, ConversionSettings().parallelJobs);
    // The job count above is the default and not the user's 4, because the test store starts out
    // empty.
    EXPECT_EQ(model->rootURL(), folder.path());
    model->updateSettings([](ConversionSettings& settings) { settings.parallelJobs = 1; });

    ASSERT_EQ(namedStores.count("org.quorrin.Quorrin.test"), 1u);
    auto& test = *namedStores["org.quorrin.Quorrin.test"];
    EXPECT_EQ(test.string("lastFolder"), folder.path().string());
    EXPECT_EQ(test.value("settings")->at("parallelJobs"), 1);
    // The change to 1 went to the test store alone; here the write count is unchanged and the
    // user's 4 still stands.
    EXPECT_EQ(standardStore.writeCount(), writesBefore);
    EXPECT_EQ(standardStore.value("settings")->at("parallelJobs"), 4);
}

TEST_F(StartupTest, TheLaunchFolderKeyAloneChoosesTheTestStoreButOpensNothing) {
    // The key without a value is enough to switch stores, but there is no folder to open.
    arguments = platform::LaunchArguments::parse({"-openFolder"});
    auto model = startedModel();
    EXPECT_EQ(namedStores.count("org.quorrin.Quorrin.test"), 1u);
    EXPECT_FALSE(model->rootURL());
}

TEST_F(StartupTest, ATestStoreThatCannotBeOpenedFallsBackToTheStandardStore) {
    namedStoresFail = true;
    TempDir folder;
    arguments = platform::LaunchArguments::parse({"-openFolder", folder.path().string()});
    auto model = startedModel();
    // Comparing addresses shows that it is the same store object and not a copy. The launch folder
    // is then remembered among the user's own settings.
    EXPECT_EQ(&model->store(), &standardStore);
    EXPECT_EQ(standardStore.string("lastFolder"), folder.path().string());
}

TEST_F(StartupTest, StoredSettingsThatCannotBeReadGiveTheDefaultsAndStayUntilAChange) {
    // A plain text where an object is expected. Loading must not overwrite it, so the old content
    // stays until the first change replaces it as a whole.
    standardStore.setValue("settings", "kein JSON-Objekt");
    const std::size_t writes = standardStore.writeCount();
    auto model = startedModel();
    EXPECT_EQ(model->settings(), ConversionSettings());
    EXPECT_EQ(standardStore.writeCount(), writes);
    EXPECT_EQ(standardStore.string("settings"), "kein JSON-Objekt");

    model->updateSettings([](ConversionSettings& settings) { settings.dropCommentary = false; });
    EXPECT_EQ(standardStore.value("settings")->at("dropCommentary"), false);
}

TEST_F(StartupTest, TheStatusServerStartsBeforeTheToolsAreFound) {
    standardStore.setValue("statusPort", "9000");
    AppModel model(services());
    // Checked before the queue has run at all, so the constructor itself made and started the
    // server.
    EXPECT_EQ(statusServers.events, (std::vector<std::string>{"make", "start 9000"}));
    EXPECT_FALSE(model.tools());
    finishStartup(model);
}

TEST_F(StartupTest, AModelDestroyedDuringTheSearchDropsItsResult) {
    auto model = std::make_unique<AppModel>(services());
    // The search may still be running at this point. The wait that follows uses a condition that
    // never holds, so the queue gets its full 50 ms to run whatever arrives late.
    model.reset();
    // What the search posts after the model is gone must not touch it.
    queue.runUntil([] { return false; }, std::chrono::milliseconds(50));
    SUCCEED();
}

} // namespace
