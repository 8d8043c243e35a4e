/*
 * Checks what a change of the settings sets off: a save, new plans for the records, the sleep
 * inhibitor, the status server and the notice to the views. The fakes write down each event, and
 * the tests compare these lists and the store's write count with the state taken at the end of
 * SetUp(). Further tests cover where the server's port comes from, and how the JSON file store
 * copes with a disk that does not answer and with broken content.
 */
#include "engine/media/Log.h"
#include "model/AppServices.h"
#include "platform/SettingsStore.h"
#include "tests/model/ModelFakes.h"
#include "tests/support/StuckDisk.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace modeltest;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// Starts from a running model with one analysed record that has no plan yet, so a plan that turns
// up later was made by the change under test.
class SettingsChangeTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        model = startedModel();
        item = analysedItem("/Filme", media({.path = "/Filme/a.mkv"}));
        model->setItems({item});
        // Taken last, because the start of the model has already made and started a status server;
        // those events must not stand in front of the ones a test expects.
        writes = standardStore.writeCount();
        statusServers.events.clear();
    }

    // The model fields that the change set of `change` names.
    ModelFields notificationsOf(const std::function<void()>& change) {
        // Delivers what is still pending, so that earlier changes are not counted. The second
        // delivery has to happen while the subscription is held, or the change would go unseen.
        model->deliverChanges();
        ModelFields seen;
        auto subscription = model->subscribe([&](const ChangeSet& changes) { seen |= changes.fields; });
        change();
        model->deliverChanges();
        return seen;
    }

    std::unique_ptr<AppModel> model;
    MutableFileItemPtr item;
    std::size_t writes = 0;
};

TEST_F(SettingsChangeTest, EqualSettingsDoNothingAtAll) {
    // The copy is a different object with the same value, so it is the comparison of values that
    // stops the call before it notifies, saves or plans.
    auto seen = notificationsOf([&] { model->setSettings(ConversionSettings(model->settings())); });
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(standardStore.writeCount(), writes);
    EXPECT_FALSE(item->plan());

    // A change in place that leaves the value as it was tells the views, and nothing more.
    seen =
        notificationsOf([&] { model->updateSettings([](ConversionSettings& s) { s.parallelJobs += 0; }); });
    // An edit in place reports the settings field whatever the outcome; saving and planning depend
    // on a real difference.
    EXPECT_EQ(seen, ModelFields{AppModel::Field::settings});
    EXPECT_EQ(standardStore.writeCount(), writes);
    EXPECT_FALSE(item->plan());
}

TEST_F(SettingsChangeTest, ParallelJobsAloneSavesAndReplansButTouchesNoService) {
    model->setSleepReason("Videos werden konvertiert");
    // The reason set above has already begun an inhibition. Clearing the list leaves room only for
    // events caused by the new job count.
    sleepInhibitor.events.clear();
    ConversionSettings changed = model->settings();
    changed.parallelJobs = 5;
    model->setSettings(changed);
    EXPECT_EQ(standardStore.writeCount(), writes + 1);
    EXPECT_EQ(standardStore.value("settings")->at("parallelJobs"), 5);
    EXPECT_TRUE(item->plan());
    EXPECT_TRUE(item->estimate());
    EXPECT_TRUE(sleepInhibitor.events.empty());
    EXPECT_TRUE(statusServers.events.empty());
}

TEST_F(SettingsChangeTest, PreventSleepTakesEffectAtOnceDuringARun) {
    model->setSleepReason("Videos werden konvertiert");
    EXPECT_EQ(sleepInhibitor.events, std::vector<std::string>{"begin Videos werden konvertiert"});
    // During a run the switch acts on the reason held at the moment: off ends it, and on begins it
    // again with the same text.
    model->updateSettings([](ConversionSettings& s) { s.preventSleep = false; });
    model->updateSettings([](ConversionSettings& s) { s.preventSleep = true; });
    EXPECT_EQ(sleepInhibitor.events,
              (std::vector<std::string>{"begin Videos werden konvertiert", "end Videos werden konvertiert",
                                        "begin Videos werden konvertiert"}));
    EXPECT_EQ(sleepInhibitor.held, 1);
    // A new reason keeps the activity held.
    model->setSleepReason("Stichproben werden gemessen");
    // Still the three events from above: the new reason takes over without an end and a begin, so
    // there is no gap in which the computer could fall asleep.
    EXPECT_EQ(sleepInhibitor.events.size(), 3u);
    model->setSleepReason(std::nullopt);
    EXPECT_EQ(sleepInhibitor.held, 0);
    EXPECT_FALSE(model->isPreventingSleep());
}

// An inhibition needs both the setting and a reason. Here no reason is set, so flipping the
// setting has nothing to begin or end.
TEST_F(SettingsChangeTest, PreventSleepWhileIdleBeginsNothing) {
    model->updateSettings([](ConversionSettings& s) { s.preventSleep = false; });
    model->updateSettings([](ConversionSettings& s) { s.preventSleep = true; });
    EXPECT_TRUE(sleepInhibitor.events.empty());
    // Switched off before a run: the run keeps the computer from nothing.
    model->updateSettings([](ConversionSettings& s) { s.preventSleep = false; });
    model->setSleepReason("Videos werden konvertiert");
    EXPECT_TRUE(sleepInhibitor.events.empty());
    EXPECT_FALSE(model->isPreventingSleep());
}

TEST_F(SettingsChangeTest, TheStatusPageSettingStopsAndStartsTheServer) {
    ASSERT_EQ(statusServers.liveServers(), 1);
    // The report comes from another thread and waits in the main queue; the model shows the error
    // once runReady() has handled it.
    statusServers.reportFromAnotherThread("Port 8765 ist schon belegt – läuft Quorrin ein zweites Mal?");
    queue.runReady();
    EXPECT_EQ(model->statusServerError(), "Port 8765 ist schon belegt – läuft Quorrin ein zweites Mal?");

    model->updateSettings([](ConversionSettings& s) { s.statusPage = false; });
    EXPECT_EQ(statusServers.events, std::vector<std::string>{"stop"});
    EXPECT_EQ(statusServers.liveServers(), 0);
    // The error belonged to the stopped server and goes with it.
    EXPECT_FALSE(model->statusServerError());

    // The port is read when a server is made. Stored while none is live, 9100 is therefore used by
    // the one that the next line starts.
    standardStore.setValue("statusPort", "9100");
    model->updateSettings([](ConversionSettings& s) { s.statusPage = true; });
    EXPECT_EQ(statusServers.events, (std::vector<std::string>{"stop", "make", "start 9100"}));
    statusServers.reportFromAnotherThread(std::nullopt);
    queue.runReady();
    EXPECT_FALSE(model->statusServerError());
}

TEST_F(SettingsChangeTest, AServerHeldKeepsItsPortUntilSwitchedOffAndOn) {
    standardStore.setValue("statusPort", "9100");
    // The setting is on and a server is held, so there is nothing to do, and the changed port is
    // not a reason to restart it.
    model->applyStatusServer();
    EXPECT_TRUE(statusServers.events.empty());
    EXPECT_EQ(statusServers.liveServers(), 1);
}

TEST_F(SettingsChangeTest, AStateReportAfterTheModelIsGoneIsDropped) {
    // The fake server source can still report after this. There is no value to compare at the end:
    // getting there without touching the destroyed model is the check.
    model.reset();
    statusServers.reportFromAnotherThread("Port 8765 lässt sich nicht öffnen.");
    queue.runReady();
    SUCCEED();
}

// Works on the plain fixture, since the port must be in the store before the model is built.
class StatusPortTest : public ModelTest {};

TEST_F(StatusPortTest, ThePortComesFromTheStandardPreferencesOrIsTheBuiltInOne) {
    struct Case {
        std::optional<nlohmann::json> stored;
        std::optional<std::string> argument;
        int port;
    };
    // A text counts as a whole or not at all: a blank or tab at either end gives 8765, though a
    // leading plus is accepted. 70000 and -1 fall outside 0 to 65535 and give 8765 too, while 0
    // itself is valid. A launch argument wins over the store even when it is unusable: "9000"
    // stored with " 9002" as argument ends at 8765, not at 9000.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, 8765}, {"", std::nullopt, 8765},
        {"Port", std::nullopt, 8765},       {"70000", std::nullopt, 8765},
        {"-1", std::nullopt, 8765},         {"0", std::nullopt, 0},
        {"65535", std::nullopt, 65535},     {"9000", std::nullopt, 9000},
        {9001, std::nullopt, 9001},         {"9000", "9002", 9002},
        {" 9000", std::nullopt, 8765},      {"9000 ", std::nullopt, 8765},
        {"\t9000", std::nullopt, 8765},     {"+9000", std::nullopt, 9000},
        {"9000", " 9002", 8765},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        // Declared before the model, which works with a pointer to it and so has to be destroyed
        // first.
        platform::MemorySettingsStore fresh;
        if (c.stored) {
            fresh.setValue("statusPort", *c.stored);
        }
        auto s = services();
        s.standardStore = &fresh;
        if (c.argument) {
            s.arguments = platform::LaunchArguments::parse({"-statusPort", *c.argument});
        }
        // Cleared before the model is built, because its constructor already makes and starts the
        // server.
        statusServers.events.clear();
        AppModel model(std::move(s));
        EXPECT_EQ(statusServers.events,
                  (std::vector<std::string>{"make", "start " + std::to_string(c.port)}));
        finishStartup(model);
    }
}

TEST_F(StatusPortTest, TheTestStoreNeverGivesThePort) {
    TempDir folder;
    namedStores["org.quorrin.Quorrin.test"] = std::make_shared<platform::MemorySettingsStore>();
    namedStores["org.quorrin.Quorrin.test"]->setValue("statusPort", "9999");
    // The launch folder moves the settings to the test store, but the port is still looked up in
    // the standard one. That one holds none here, so the server starts on 8765 and not on 9999.
    arguments = platform::LaunchArguments::parse({"-openFolder", folder.path().string()});
    auto model = startedModel();
    EXPECT_EQ(statusServers.events, (std::vector<std::string>{"make", "start 8765"}));
}

// The settings are saved while the disk does not answer (a sleeping USB disk, a hanging network home):
// the main queue goes on, and quitting still writes the last change.
TEST_F(ModelTest, ASaveOnAStuckDiskHoldsUpNoMainQueueTaskAndQuittingWritesIt) {
    const fs::path file = root_ / "settings.json";
    auto store = platform::JsonFileSettingsStore::open(file);
    AppServices s = services();
    s.standardStore = store.get();
    auto model = startedModel(std::move(s));
    // Comes after the start of the model, so that only the saves from here on meet the stuck disk.
    testsupport::StuckDisk disk(file);

    int ran = 0;
    for (int jobs = 3; jobs <= 5; ++jobs) {
        // The job count is captured by value, because the tasks run after the loop has ended.
        queue.post([&, jobs] {
            model->updateSettings([jobs](ConversionSettings& settings) { settings.parallelJobs = jobs; });
            ++ran;
        });
    }
    queue.post([&] { ++ran; }); // a task behind the changes
    // Run on a thread of the test's own, so that a task that waits for the disk fails the test
    // instead of hanging it.
    auto tasks = std::async(std::launch::async, [&] { return queue.runReady(); });
    const bool returned = tasks.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    // The future of std::async waits for its thread when it is destroyed. Without this release a
    // failed ASSERT below would leave the test hanging there.
    if (!returned) {
        disk.release();
    }
    ASSERT_TRUE(returned) << "a main-queue task waited for the stuck disk";
    EXPECT_EQ(ran, 4);
    // Shows that a save really reached the stuck disk, so the quick return of the queue means
    // something.
    EXPECT_TRUE(disk.writeStuck());
    EXPECT_EQ(model->settings().parallelJobs, 5);

    // The disk answers a moment after the quit has begun; the quit waits for the last save.
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        disk.release();
    });
    model->prepareToQuit();
    // Read through a second store opened on the same file, so the value comes from the disk and
    // not from the memory of the first store.
    const auto saved = platform::JsonFileSettingsStore::open(file)->value("settings");
    // Joined before the ASSERT, which may leave the function: destroying a std::thread that is
    // still joinable ends the whole program.
    later.join();
    ASSERT_TRUE(saved) << "the quit did not wait for the settings to be written";
    EXPECT_EQ(saved->at("parallelJobs"), 5);
}

// The defaults take over from a broken settings file; the log names where the file was put.
TEST_F(ModelTest, ABrokenSettingsFileSetAsideIsNamedInTheLog) {
    const fs::path file = platform::JsonFileSettingsStore::fileFor("org.quorrin.Quorrin");
    testsupport::writeFile(file, "{\"settings\": ");
    auto store = AppServices::openJsonStore("org.quorrin.Quorrin");
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->value("settings"));

    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        aside.push_back(entry.path());
    }
    // A single file in the folder means that the broken one was moved rather than copied, and that
    // opening the store wrote no new one.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(testsupport::readFile(aside[0]), "{\"settings\": ");
    // Log lines may still be waiting to be written, so they are flushed before the file is read.
    Log::flush();
    const std::string log = testsupport::readFile(paths_.logFile());
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find(": " + aside[0].string() + "\n"), std::string::npos) << log;
}

} // namespace
