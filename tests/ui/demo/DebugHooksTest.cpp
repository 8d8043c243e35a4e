/*
 * Drives DebugHooks::afterScan on a staged headless model and checks what it leaves in the model
 * and which window calls it makes as a fake clock moves on. A test sets the switches with
 * launchWith, builds a model, calls afterScan and then lets time pass. Window requests arrive as
 * strings in screens.calls, in the order made. Screens, hooks and queue live for a whole test, so
 * the loops that compare calls clear the list before each case.
 */
#include "ui/demo/DebugHooks.h"

#include "engine/media/ConversionOptions.h"
#include "tests/ui/demo/DemoFixture.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace demotest {
namespace {

using Calls = std::vector<std::string>;

class DebugHooksTest : public DemoTest {
protected:
    // Parsing replaces the whole set of arguments, so a case in a loop inherits no switch from the
    // one before it.
    void launchWith(const std::vector<std::string>& switches) {
        arguments = platform::LaunchArguments::parse(switches);
    }
    // Moves the fake clock in small steps, running what becomes due, as the event loop would.
    void pass(std::chrono::milliseconds time) {
        // Small steps matter for delays that are scheduled by other delayed work: the second wait
        // starts when the first falls due, not at the end of the whole span. The last step takes
        // what is left: 25 ms runs as 10, 10 and 5.
        for (auto left = time; left > 0ms; left -= 10ms) {
            queue.advance(std::min(left, 10ms));
            queue.runReady();
        }
    }
    // Runs the main queue (workers included) until the model is idle.
    void windDown(AppModel& model) {
        // A fatal assertion returns only from this helper, so a test whose model stays busy is
        // marked failed but carries on after the call.
        ASSERT_TRUE(queue.runUntil([&] { return !model.isBusy(); }));
    }

    RecordingScreens screens;
    // Members are built in order of declaration, so the hooks must stay below the screens they are
    // given.
    DebugHooks hooks{screens, queue};
};

TEST_F(DebugHooksTest, WithoutSwitchesNothingChanges) {
    auto model = modelWithFiles(names(3, "A"));
    // A copy, taken before the hooks run, so that the comparison below has the old state to hold
    // against.
    const ConversionSettings settings = model->settings();

    hooks.afterScan(*model);
    pass(10s);

    EXPECT_TRUE(model->selection().empty());
    EXPECT_TRUE(model->expandedFolders().empty());
    EXPECT_EQ(model->settings(), settings);
    EXPECT_FALSE(model->run());
    EXPECT_EQ(model->activity(), Activity::idle());
    EXPECT_EQ(screens.calls, Calls{});
    // Not even the repeated idle check may be waiting: without switches nothing is scheduled at
    // all.
    EXPECT_EQ(queue.delayedCount(), 0u);
}

// The selection serves as the probe for the flag: one selected file means on, none means off.
// Other spellings, an empty value, a missing value and a missing switch all count as off.
TEST_F(DebugHooksTest, FlagIsOnOnlyForExactlyYES) {
    const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
        {{"-selectFirst", "YES"}, true},  {{"-selectFirst", "yes"}, false}, {{"-selectFirst", "1"}, false},
        {{"-selectFirst", "true"}, false}, {{"-selectFirst", ""}, false},   {{"-selectFirst"}, false},
        {{}, false},
    };
    for (const auto& [switches, on] : cases) {
        // The last two cases have no second element, so the size is checked before the value is
        // read for the trace.
        SCOPED_TRACE(switches.size() > 1 ? "\"" + switches[1] + "\"" : "no value");
        launchWith(switches);
        auto model = modelWithFiles(names(2));
        hooks.afterScan(*model);
        EXPECT_EQ(model->selection().size(), on ? 1u : 0u);
    }
}

TEST_F(DebugHooksTest, ExpandsEveryFolderAndSelectsTheFirstAnalysedFile) {
    launchWith({"-expandAll", "YES", "-selectFirst", "YES"});
    std::vector<std::string> paths = {"B/b.mkv", "A/a2.mkv", "A/a1.mkv"};
    auto model = modelWithFiles(paths);
    // The name sorts ahead of a1.mkv in the same folder, but the file carries no analysis. The
    // selection must therefore pass over it and land on a1.mkv, although b.mkv was listed first.
    auto notAnalysed = std::make_shared<FileItem>(root() / "A/a0.mkv", root());
    auto items = modeltest::writableItems(*model);
    items.push_back(notAnalysed);
    model->setItems(items);

    hooks.afterScan(*model);

    EXPECT_EQ(model->expandedFolders(),
              (std::set<FolderID>{model->folderID("A"), model->folderID("B")}));
    EXPECT_EQ(model->selection(), (std::set<RowID>{named(*model, "a1.mkv")->id()}));
}

TEST_F(DebugHooksTest, FirstIdleCheckComesHalfASecondAfterTheScanThenTheSnapshotASecondLater) {
    launchWith({"-snapshot", "/tmp/shot.png"});
    auto model = modelWithFiles(names(2));

    hooks.afterScan(*model);
    pass(490ms);
    EXPECT_EQ(queue.delayedCount(), 1u); // the first look, not yet due
    pass(10ms);
    // The clock now stands at 490 + 10 + 990 = 1490 ms. The look at 500 ms found the model idle,
    // so the picture is due at 1500 ms and must not be there yet.
    pass(990ms);
    EXPECT_EQ(screens.calls, Calls{});
    pass(10ms);
    EXPECT_EQ(screens.calls, Calls{"window /tmp/shot.png"});
}

TEST_F(DebugHooksTest, BusyModelIsLookedAtAgainEveryHalfSecond) {
    launchWith({"-snapshot", "/tmp/shot.png"});
    auto model = modelWithFiles(names(2));
    model->setActivity(Activity::scanning(1, 2));

    hooks.afterScan(*model);
    // The looks at 0.5, 1, 1.5 and 2 s all find the model scanning. Going idle at 2.2 s has no
    // effect of its own until the next look.
    pass(2200ms);
    model->setActivity(Activity::idle());
    // Looks at 2.5 s find it idle; the snapshot follows a second later.
    pass(1290ms);
    EXPECT_EQ(screens.calls, Calls{});
    pass(10ms);
    EXPECT_EQ(screens.calls, Calls{"window /tmp/shot.png"});
}

// The demo takes precedence: the selection stays empty despite -selectFirst, and neither sampling
// nor a real conversion takes over. Twelve files are enough for a staged run.
TEST_F(DebugHooksTest, DemoStagesTheRunAndEndsTheSteps) {
    launchWith({"-demo", "YES", "-expandAll", "YES", "-selectFirst", "YES", "-autoSample", "3",
                "-autoConvert", "YES", "-snapshot", "/tmp/demo.png", "-windowSize", "1440x900",
                "-demoDark", "YES"});
    auto model = modelWithFiles(names(12));

    hooks.afterScan(*model);

    // No time has passed yet, so the staging and the three window calls happen inside afterScan
    // itself.
    EXPECT_EQ(model->activity(), Activity::converting());
    EXPECT_EQ(model->run()->converted, 8);
    EXPECT_TRUE(model->selection().empty());
    EXPECT_EQ(model->settings().outputMode, OutputMode::separateFolder);
    EXPECT_EQ(screens.calls, (Calls{"resize 1440x900", "dark", "activate"}));
    pass(1990ms);
    EXPECT_EQ(screens.calls.size(), 3u);
    pass(10ms);
    EXPECT_EQ(screens.calls.back(), "window /tmp/demo.png");
    // Long enough for any idle check or second picture to show up. The count stays at four, the
    // three staging calls plus one snapshot, and nothing is left waiting.
    pass(20s);
    EXPECT_EQ(screens.calls.size(), 4u);
    EXPECT_EQ(queue.delayedCount(), 0u);
}

TEST_F(DebugHooksTest, DemoWithTooFewFilesTouchesNoWindow) {
    const std::vector<std::pair<std::string, Calls>> cases = {
        {"yes", {}},                                   // off: the ordinary steps, no snapshot path
        {"YES", {}},                                   // nine files: no run, no window staging
    };
    for (const auto& [value, calls] : cases) {
        SCOPED_TRACE(value);
        launchWith({"-demo", value, "-demoDark", "YES", "-windowSize", "1440x900"});
        auto model = modelWithFiles(names(9));
        screens.calls.clear();
        hooks.afterScan(*model);
        pass(5s);
        EXPECT_EQ(screens.calls, calls);
        EXPECT_EQ(model->activity(), Activity::idle());
        // Neither case calls a window, so the codec is what tells them apart: YES switches it to
        // AV1 even with too few files, while "yes" must leave it alone.
        EXPECT_EQ(model->settings().codec == VideoCodecChoice::av1SVT, value == "YES");
    }
}

// A leading plus is accepted. Zero, negative numbers, text and surrounding spaces start nothing.
// Ten files are on hand, so the 6 comes from the switch and not from a shortage of files.
TEST_F(DebugHooksTest, StrictSampleCountStartsSampling) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"6", 6}, {"+6", 6}, {"0", 0}, {"-3", 0}, {"abc", 0}, {"", 0}, {" 6", 0}, {"6 ", 0},
    };
    for (const auto& [value, files] : cases) {
        SCOPED_TRACE("\"" + value + "\"");
        launchWith({"-autoSample", value});
        auto model = modelWithFiles(names(10));
        hooks.afterScan(*model);
        if (files == 0) {
            EXPECT_EQ(model->activity(), Activity::idle());
        } else {
            EXPECT_EQ(model->activity(), Activity::sampling(0, files));
        }
        // The queue is shared by all cases while the model is rebuilt in each, so sampling has to
        // end before this model goes away.
        model->stop();
        windDown(*model);
    }
}

// One snapshot yields one picture: settings win over details, and details need an analysed file.
// Without one the window is captured instead.
TEST_F(DebugHooksTest, SnapshotTakesSettingsThenDetailsThenTheWindow) {
    struct Case {
        std::vector<std::string> switches;
        bool analysed;
        Calls calls;
    };
    const std::vector<Case> cases = {
        {{"-openSettings", "YES", "-openDetails", "YES"}, true, {"settings /tmp/s.png"}},
        {{"-openDetails", "YES"}, true, {"details e01.mkv /tmp/s.png"}},
        {{"-openDetails", "YES"}, false, {"window /tmp/s.png"}},
        {{}, true, {"window /tmp/s.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switches.empty() ? "window" : c.switches[0] + (c.analysed ? "" : " unanalysed"));
        auto switches = c.switches;
        switches.insert(switches.end(), {"-snapshot", "/tmp/s.png"});
        launchWith(switches);
        auto model = modelWithFiles(c.analysed ? names(2) : std::vector<std::string>{});
        if (!c.analysed) {
            // modelWithFiles stages analysed records only, so the unanalysed file is put into an
            // empty model by hand.
            model->setItems({std::make_shared<FileItem>(root() / "e01.mkv", root())});
        }
        screens.calls.clear();
        hooks.afterScan(*model);
        // Covers the idle check at 0.5 s and the picture at 1.5 s.
        pass(2s);
        EXPECT_EQ(screens.calls, c.calls);
    }
}

TEST_F(DebugHooksTest, WithoutSnapshotPathNothingIsRendered) {
    launchWith({"-openSettings", "YES"});
    auto model = modelWithFiles(names(2));
    hooks.afterScan(*model);
    pass(5s);
    EXPECT_EQ(screens.calls, Calls{});
}

// The conversion is real: the records name files that do not exist, so each ends failed at once.
TEST_F(DebugHooksTest, AutoConvertUsesTheSeparateFolderAndTheCodecSwitch) {
    const std::vector<std::pair<std::string, VideoCodecChoice>> cases = {
        {"keepVideo", VideoCodecChoice::keepVideo},
        {"av1", VideoCodecChoice::hevcX265}, // no raw value: unchanged
        {"", VideoCodecChoice::hevcX265},
    };
    for (const auto& [codec, expected] : cases) {
        SCOPED_TRACE("\"" + codec + "\"");
        launchWith({"-autoConvert", "YES", "-codec", codec, "-snapshot", "/tmp/shot.png"});
        auto model = modelWithFiles(names(2));
        // Starts from a codec that differs from keepVideo, so that both a change and its absence
        // can be seen.
        model->updateSettings([](ConversionSettings& s) { s.codec = VideoCodecChoice::hevcX265; });
        screens.calls.clear();

        hooks.afterScan(*model);
        // Reaches the first idle check, which is where the conversion starts.
        pass(500ms);

        EXPECT_EQ(model->settings().outputMode, OutputMode::separateFolder);
        EXPECT_EQ(model->settings().codec, expected);
        ASSERT_TRUE(model->run()) << "the conversion started";
        windDown(*model);
        // The run ended before its "running" picture was due: the final one comes first.
        pass(4s);
        // The running picture gets "-laeuft" in front of the ".png", which keeps it from
        // overwriting the final one.
        EXPECT_EQ(screens.calls, (Calls{"window /tmp/shot.png", "window /tmp/shot-laeuft.png"}));
    }
}

TEST_F(DebugHooksTest, RunningSnapshotFourSecondsAfterTheStartFinalOneASecondAfterTheEnd) {
    launchWith({"-autoConvert", "YES", "-snapshot", "/tmp/shot"});
    auto model = modelWithFiles(names(2));
    hooks.afterScan(*model);
    pass(500ms);
    ASSERT_TRUE(model->run());
    // Keep the run going on the fake clock: nothing of it can end while we hold it busy.
    windDown(*model);
    // Set by hand after the real run has ended, so the idle checks keep finding a busy model and
    // the final picture is held back.
    model->setActivity(Activity::converting());

    pass(3990ms);
    EXPECT_EQ(screens.calls, Calls{});
    pass(10ms);
    // Without ".png" both pictures go to the same file.
    EXPECT_EQ(screens.calls, Calls{"window /tmp/shot"});
    model->setActivity(Activity::idle());
    // Up to 500 ms until the next check sees the idle model, then one second until the final
    // picture.
    pass(1500ms);
    EXPECT_EQ(screens.calls, (Calls{"window /tmp/shot", "window /tmp/shot"}));
}

} // namespace
} // namespace demotest
