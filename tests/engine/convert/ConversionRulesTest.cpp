/*
 * Exercises the rules that judge and place a conversion's result: whether it is whole, whether it
 * saves enough space, whether the disk has room, and which path it gets. Small helpers build a
 * source, a plan and a result in memory, and most tests run a table of such cases through static
 * functions of ConversionJob or LengthCheck, comparing exact error texts or paths. Few tests touch
 * the disk, and those work in a temporary folder. Free space and the application's folders are
 * process-wide settings, so tests that replace them put them back before the next test runs.
 */
#include "engine/media/ByteFormat.h"
#include "engine/convert/ConversionJob.h"
#include "engine/convert/LengthCheck.h"
#include "engine/tools/ToolError.h"
#include "platform/FreeSpace.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

#include <algorithm>

namespace fs = std::filesystem;

namespace {

// One dropped track always follows the kept ones, so a check that counted decisions instead of
// kept tracks would fail: with keptAudio 1 the plan holds two decisions, yet a result with one
// audio track passes.
Plan planWith(VideoAction video, int keptAudio) {
    Plan plan;
    plan.video = std::move(video);
    for (int i = 0; i < keptAudio; ++i) {
        // The action stays at its default, which counts as keeping the track; only a drop has to
        // be set.
        AudioDecision decision;
        decision.stream = AudioStreamInfo{.index = i + 1};
        plan.audio.push_back(decision);
    }
    AudioDecision dropped;
    dropped.stream = AudioStreamInfo{.index = keptAudio + 1};
    dropped.action = StreamAction::drop;
    plan.audio.push_back(dropped);
    return plan;
}

// Sets the container's duration and leaves the streams' own lengths at their defaults, so cases
// built with it turn on the run time of the whole file. A duration of 0 stands for an unknown
// length.
MediaInfo mediaWith(double duration, bool video, int audio) {
    MediaInfo info;
    info.duration = duration;
    if (video) {
        info.video = VideoStreamInfo{};
    }
    // The count must not be negative: the cast would turn it into a huge size.
    info.audio.resize(static_cast<std::size_t>(audio));
    return info;
}

// Turns the outcome into a string so that passing and failing cases fit one table. Only ToolError
// is caught; another exception type leaves the helper and fails the test.
std::string verifyError(const MediaInfo& source, const Plan& plan, const MediaInfo& result) {
    try {
        ConversionJob::verify(source, plan, result);
    } catch (const ToolError& error) {
        return error.what();
    }
    return "";
}

TEST(ConversionRules, VerificationRulesInOrder) {
    struct Case {
        const char* name;
        MediaInfo source;
        Plan plan;
        MediaInfo result;
        std::string error; // empty: passes
    };
    // Video is checked first, then the audio count, then the run time: the fourth case breaks all
    // three rules and must report the video. The allowed difference depends on the source's
    // length: 0.5 s passes and 0.6 s fails at 2 s, 3 s passes and 3.5 s fails at 100 s, 6 s passes
    // and 6.5 s fails at 400 s. Messages cut seconds instead of rounding them, so 103.5 reads 103.
    // An unknown source length skips the run time check, but a result without one fails against a
    // known source.
    const Case cases[] = {
        {"whole result", mediaWith(60, true, 2), planWith(VideoAction::encode(), 1), mediaWith(60, true, 1),
         ""},
        {"video missing", mediaWith(60, true, 1), planWith(VideoAction::copy("x"), 1),
         mediaWith(60, false, 1), "Prüfung fehlgeschlagen: Videospur fehlt."},
        {"no video planned, none in the result", mediaWith(60, false, 1), planWith(VideoAction::none(), 1),
         mediaWith(60, false, 1), ""},
        {"video rule comes before the audio rule", mediaWith(60, true, 2), planWith(VideoAction::encode(), 2),
         mediaWith(10, false, 1), "Prüfung fehlgeschlagen: Videospur fehlt."},
        {"one of two audio tracks", mediaWith(60, true, 2), planWith(VideoAction::encode(), 2),
         mediaWith(60, true, 1), "Prüfung fehlgeschlagen: 1 statt 2 Tonspuren."},
        {"an extra audio track", mediaWith(60, true, 1), planWith(VideoAction::encode(), 0),
         mediaWith(60, true, 1), "Prüfung fehlgeschlagen: 1 statt 0 Tonspuren."},
        {"20 s source may differ by 0.4 s", mediaWith(20, true, 0), planWith(VideoAction::encode(), 0),
         mediaWith(19.6, true, 0), ""},
        {"20 s source, 25 s result", mediaWith(20, true, 0), planWith(VideoAction::encode(), 0),
         mediaWith(25, true, 0), "Prüfung fehlgeschlagen: Laufzeit 25 s statt 20 s."},
        {"30 s source truncated to 1 s", mediaWith(30, true, 0), planWith(VideoAction::encode(), 0),
         mediaWith(1, true, 0), "Prüfung fehlgeschlagen: Laufzeit 1 s statt 30 s."},
        {"2 s clip may differ by half a second", mediaWith(2, true, 0), planWith(VideoAction::encode(), 0),
         mediaWith(1.5, true, 0), ""},
        {"2 s clip cut to 1.4 s", mediaWith(2, true, 0), planWith(VideoAction::encode(), 0),
         mediaWith(1.4, true, 0), "Prüfung fehlgeschlagen: Laufzeit 1 s statt 2 s."},
        {"source of unknown length", mediaWith(0, true, 0), planWith(VideoAction::encode(), 0),
         mediaWith(5, true, 0), ""},
        {"100 s may differ by 3 s", mediaWith(100, true, 0), planWith(VideoAction::encode(), 0),
         mediaWith(97, true, 0), ""},
        {"100 s, 3.5 s off", mediaWith(100, true, 0), planWith(VideoAction::encode(), 0),
         mediaWith(103.5, true, 0), "Prüfung fehlgeschlagen: Laufzeit 103 s statt 100 s."},
        {"400 s may differ by 6 s", mediaWith(400, true, 0), planWith(VideoAction::encode(), 0),
         mediaWith(406, true, 0), ""},
        {"400 s, 6.5 s off", mediaWith(400, true, 0), planWith(VideoAction::encode(), 0),
         mediaWith(406.5, true, 0), "Prüfung fehlgeschlagen: Laufzeit 406 s statt 400 s."},
        {"a result without duration", mediaWith(400.9, true, 0), planWith(VideoAction::encode(), 0),
         mediaWith(0, true, 0), "Prüfung fehlgeschlagen: Laufzeit 0 s statt 400 s."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(verifyError(c.source, c.plan, c.result), c.error) << c.name;
    }
}

// A file whose streams state their lengths: the container's, the video's (none: no video) and the
// audio tracks'.
MediaInfo clip(double container, std::optional<double> video, std::vector<std::optional<double>> audio) {
    MediaInfo info;
    info.duration = container;
    // Tests whether a value is given, not its size: nullopt means no video, while 0 means a video
    // that states no length.
    if (video) {
        info.video = VideoStreamInfo{};
        info.video->duration = *video > 0 ? video : std::nullopt;
    }
    for (std::size_t i = 0; i < audio.size(); ++i) {
        AudioStreamInfo stream;
        // Numbered from 1 within this file alone. A result holding only the source's second track
        // therefore numbers it 1, and an error that names the source's number has to take it from
        // the plan.
        stream.index = static_cast<int>(i) + 1;
        // Taken over as given, unlike the video's: an audio track without a length is written as
        // nullopt, not 0.
        stream.duration = audio[i];
        info.audio.push_back(stream);
    }
    return info;
}

// The source's plan: its video encoded (or none), its audio tracks kept but for those in `dropped`.
Plan planFor(const MediaInfo& source, std::vector<std::size_t> dropped) {
    Plan plan;
    plan.video = source.video ? VideoAction::encode() : VideoAction::none();
    for (std::size_t i = 0; i < source.audio.size(); ++i) {
        AudioDecision decision;
        decision.stream = source.audio[i];
        // `dropped` holds positions from 0, while stream.index starts at 1: {1} drops the track
        // whose index is 2. Dropped tracks stay in the plan, so decisions and source tracks keep
        // the same order.
        if (std::find(dropped.begin(), dropped.end(), i) != dropped.end()) {
            decision.action = StreamAction::drop;
        }
        plan.audio.push_back(decision);
    }
    return plan;
}

// The result must be as long as what the plan keeps; a dropped track that runs longer (a second
// language) lengthens only the source's container.
TEST(ConversionRules, DurationIsThatOfTheKeptStreams) {
    struct Case {
        const char* name;
        MediaInfo source;
        std::vector<std::size_t> dropped;
        MediaInfo result;
        std::string error; // empty: passes
    };
    // With track 1 dropped, the longest kept stream lasts 12 s, so 12 s is expected and not the
    // container's 14.
    const MediaInfo shortClip = clip(14, 12, {12, 14});
    // Without its second track 2700 s are expected. A result of 2660 s is still within the
    // allowance, one of 2659 s is not.
    const MediaInfo episode = clip(2710, 2700, {2700, 2710});
    // The run time is reported before a single stream: at 11 s both container and video are short,
    // and the message names the run time. The video is named when the container fits, as with 10 s
    // of video in a 12 s file. If no stream states a length, the source's container is the only
    // measure left, so 12 s fails against 14 even though a track was dropped.
    const Case cases[] = {
        {"14 s clip, its dropped French track 2 s longer", shortClip, {1}, clip(12, 12, {12}), ""},
        {"the same, a second short", shortClip, {1}, clip(11, 11, {11}),
         "Prüfung fehlgeschlagen: Laufzeit 11 s statt 12 s."},
        {"the same, the French track kept", shortClip, {}, clip(14, 12, {12, 14}), ""},
        {"kept audio longer than the video", clip(14, 12, {13, 14}), {1}, clip(13, 12, {13}), ""},
        {"the video cut short, its audio whole", shortClip, {1}, clip(12, 10, {12}),
         "Prüfung fehlgeschlagen: Videospur endet nach 10 s statt 12 s."},
        {"45 min, dropped track 10 s longer, 40 s short", episode, {1}, clip(2660, 2660, {2660}), ""},
        {"45 min, 41 s short", episode, {1}, clip(2659, 2659, {2659}),
         "Prüfung fehlgeschlagen: Laufzeit 2659 s statt 2700 s."},
        {"45 min, a result that states only its container", episode, {1}, clip(2700, 0, {std::nullopt}), ""},
        {"no video: the kept audio's length", clip(14, std::nullopt, {12, 14}), {1},
         clip(12, std::nullopt, {12}), ""},
        {"no video, kept audio cut short", clip(14, std::nullopt, {12, 14}), {1},
         clip(11, std::nullopt, {11}), "Prüfung fehlgeschlagen: Laufzeit 11 s statt 12 s."},
        {"no video, two kept tracks: the longer", clip(14, std::nullopt, {12, 13, 14}), {2},
         clip(13, std::nullopt, {12, 13}), ""},
        {"streams without lengths: the containers", clip(14, 0, {std::nullopt, std::nullopt}), {1},
         clip(12, 0, {std::nullopt}), "Prüfung fehlgeschlagen: Laufzeit 12 s statt 14 s."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(verifyError(c.source, planFor(c.source, c.dropped), c.result), c.error) << c.name;
    }
}

// Each kept track is measured against its source track, and the containers against each other, as far
// as both files state them; a source track that claims to outlast its own container is held to the
// container.
TEST(ConversionRules, EveryKeptTrackAndTheContainerAreMeasured) {
    struct Case {
        const char* name;
        MediaInfo source;
        std::vector<std::size_t> dropped;
        MediaInfo result;
        // Nullopt means the lengths fit. The text comes without the "Prüfung fehlgeschlagen: "
        // that starts the errors of verify.
        std::optional<std::string> mismatch;
    };
    const MediaInfo film = clip(6, 6, {6, 6});
    // Lengths are cut to whole seconds, so 2.9 reads 2; if both would then read the same, one
    // decimal is shown, as for 6.6 against 6. Source tags of 60 s in a 6 s file count as 6, so a
    // whole result passes and a 2 s track still fails. In the last case two result tracks face one
    // kept track, so they can't be paired and their 2 s go unreported; a wrong count is an error
    // of verify's own.
    const Case cases[] = {
        {"whole", film, {}, clip(6, 6, {6, 6}), std::nullopt},
        {"second track ends early", film, {}, clip(6, 6, {6, 2}), "Tonspur 2 endet nach 2 s statt 6 s."},
        {"first track ends early", film, {}, clip(6, 6, {2.9, 6}), "Tonspur 1 endet nach 2 s statt 6 s."},
        {"numbered as in the source when one is dropped", film, {0}, clip(6, 6, {2}),
         "Tonspur 2 endet nach 2 s statt 6 s."},
        {"a track that runs on", film, {}, clip(6, 6, {6, 9}), "Tonspur 2 endet nach 9 s statt 6 s."},
        {"a track that runs on within its second", film, {}, clip(6, 6, {6, 6.6}),
         "Tonspur 2 endet nach 6,6 s statt 6,0 s."},
        {"within half a second", film, {}, clip(6, 5.6, {5.5, 6.5}), std::nullopt},
        {"video short, sound whole", film, {}, clip(6, 3, {6, 6}), "Videospur endet nach 3 s statt 6 s."},
        {"a result track that states no length", film, {}, clip(6, 6, {std::nullopt, 6}), std::nullopt},
        {"a source track that states no length", clip(6, 6, {std::nullopt, 6}), {}, clip(6, 6, {2, 6}),
         std::nullopt},
        {"tags claim 6 s, the container holds 2 s", film, {}, clip(2, 6, {6, 6}), "Laufzeit 2 s statt 6 s."},
        {"a container running past the source's", film, {}, clip(9, 6, {6, 6}), "Laufzeit 9 s statt 6 s."},
        {"a kept subtitle lengthens both containers", clip(8, 6, {6, 6}), {}, clip(8, 6, {6, 6}), std::nullopt},
        {"stale source tags: 60 s in a 6 s file", clip(6, 60, {60, 60}), {}, clip(6, 6, {6, 6}), std::nullopt},
        {"stale source tags, the result short", clip(6, 60, {60, 60}), {}, clip(6, 6, {2, 6}),
         "Tonspur 1 endet nach 2 s statt 6 s."},
        {"a long track of the source within its container's allowance", clip(100, 100, {103, 100}), {},
         clip(100, 100, {100, 100}), std::nullopt},
        {"more tracks than kept: only the containers and video", film, {1}, clip(6, 6, {2, 2}), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LengthCheck::mismatch(c.source, planFor(c.source, c.dropped), c.result), c.mismatch) << c.name;
    }
}

TEST(ConversionRules, NoSavingsThresholds) {
    struct Case {
        VideoAction video;
        std::int64_t result;
        bool saves;
    };
    // An encode has to save at least 5 %: of 1,000,000 bytes, 950,000 is enough and 950,001 is
    // not. A copied video or none only has to make the file smaller; for a copy, an equal size
    // already counts as no saving.
    const Case cases[] = {
        {VideoAction::encode(), 950'000, true},  {VideoAction::encode(), 950'001, false},
        {VideoAction::copy("x"), 999'999, true}, {VideoAction::copy("x"), 1'000'000, false},
        {VideoAction::none(), 999'999, true},    {VideoAction::none(), 1'000'001, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConversionJob::savesSpace(planWith(c.video, 0), 1'000'000, c.result), c.saves)
            << static_cast<int>(c.video.kind) << " " << c.result;
    }
}

// The override is global to the process. Clearing it in TearDown also covers a test that stops at
// a failed assertion; otherwise later tests would see the made-up amount.
class FreeSpaceCheck : public ::testing::Test {
protected:
    void TearDown() override { platform::clearFreeSpaceOverride(); }
    void reportFree(std::optional<std::uint64_t> bytes) {
        // Captured by value because the function is called after reportFree has returned. It
        // ignores the path and gives one answer for every folder; nullopt reports that the amount
        // can't be told.
        platform::setFreeSpaceOverride([bytes](const fs::path&) { return bytes; });
    }
};

TEST_F(FreeSpaceCheck, FailsOnlyWhenAKnownAmountIsTooSmall) {
    struct Case {
        std::optional<std::uint64_t> free;
        bool passes;
    };
    // A reported 0 passes like nullopt, so it counts as unknown and not as a full disk. A known
    // amount must be larger than the need: 1,000,000 free for 1,000,000 bytes fails, one byte more
    // passes.
    const Case cases[] = {{std::nullopt, true}, {0, true}, {1'000'001, true}, {1'000'000, false}, {5, false}};
    for (const Case& c : cases) {
        reportFree(c.free);
        bool passed = true;
        try {
            ConversionJob::requireSpace("/Filme", 1'000'000);
        } catch (const ToolError&) {
            passed = false;
        }
        // An unknown amount prints as 99 on failure, which none of the cases use, so it can't be
        // mistaken for the reported 0.
        EXPECT_EQ(passed, c.passes) << c.free.value_or(99);
    }
}

TEST_F(FreeSpaceCheck, MessageNamesFolderAndBothSizes) {
    reportFree(1'500'000);
    try {
        ConversionJob::requireSpace("/Filme/Serie", 2'000'000'000);
        // Needed because a call that throws nothing would skip the catch block and let the test
        // pass without a comparison.
        FAIL() << "no error";
    } catch (const ToolError& error) {
        // The sizes go through ByteFormat so that the test fixes the sentence and its order, free
        // before needed, but not how sizes are written.
        EXPECT_EQ(std::string(error.what()), "Zu wenig freier Speicher auf „/Filme/Serie“ (" +
                                                 ByteFormat::string(1'500'000) + " frei, etwa " +
                                                 ByteFormat::string(2'000'000'000) + " nötig).");
    }
}

TEST(ConversionNames, TargetsForBothOutputModes) {
    // Keeps the default output mode, which puts the result beside its source.
    ConversionSettings replace;
    replace.container = OutputContainer::mkv;
    ConversionSettings separate;
    separate.outputMode = OutputMode::separateFolder;
    separate.container = OutputContainer::mp4;
    testsupport::TempDir dir;
    const fs::path root = dir / "Filme";
    struct Case {
        fs::path source;
        const ConversionSettings* settings;
        fs::path target;
    };
    // Only the last extension is exchanged, so Film.v2.mkv becomes Film.v2.mp4. In place, a source
    // that already has the target's name gets its own path back, although that file exists. With a
    // separate folder, the subfolders below root are rebuilt under a sibling of root.
    const Case cases[] = {
        {root / "Serie/Folge 1.avi", &replace, root / "Serie/Folge 1.mkv"},
        {root / "Film.mkv", &replace, root / "Film.mkv"},
        {root / "Serie/Staffel 1/Folge.mkv", &separate, dir / "Filme (Quorrin)/Serie/Staffel 1/Folge.mp4"},
        {root / "Film.v2.mkv", &separate, dir / "Filme (Quorrin)/Film.v2.mp4"},
    };
    for (const Case& c : cases) {
        testsupport::writeFile(c.source, "x");
        EXPECT_EQ(ConversionJob::targetURL(c.source, *c.settings, root), c.target) << c.source;
    }
    // A path ending in a slash has an empty last component; the suffix must still go to the
    // folder's name and not below it.
    EXPECT_EQ(ConversionJob::outputRoot("/srv/Filme/"), fs::path("/srv/Filme (Quorrin)"));
}

// A run's sources bound for one name: the first in order gets it, later ones the clash name; in place
// of the originals a source that has the name already keeps it, wherever it comes in the order.
TEST(ConversionNames, ARunsTargetsInOrderAndOnlyTheMovedOnes) {
    ConversionSettings replace;
    ConversionSettings separate;
    separate.outputMode = OutputMode::separateFolder;
    const fs::path root = "/Filme";
    // The first three all want Film.mkv and differ only in order and extension. The last two have
    // no rival and must not show up among the moved ones.
    const std::vector<fs::path> sources = {root / "Film.avi", root / "Film.mp4", root / "Film.mkv",
                                           root / "Serie/Folge.avi", root / "Anderes.mkv"};
    struct Case {
        const ConversionSettings* settings;
        // Position in `sources` and new path, in rising order of position. Both moved sources get
        // the same clash name, so these paths are not unique among themselves.
        std::vector<std::pair<std::size_t, fs::path>> moved;
    };
    const Case cases[] = {
        // Film.mkv keeps its name: both others move aside.
        {&replace, {{0, root / "Film (Quorrin).mkv"}, {1, root / "Film (Quorrin).mkv"}}},
        // Into the output folder Film.avi comes first.
        {&separate,
         {{1, "/Filme (Quorrin)/Film (Quorrin).mkv"}, {2, "/Filme (Quorrin)/Film (Quorrin).mkv"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings == &replace ? "in place" : "output folder");
        // The sources are handed over as a count and an accessor. The return type is spelled out
        // because a lambda would otherwise return a copy of each path.
        const auto moved = ConversionJob::movedTargets(
            sources.size(), [&](std::size_t i) -> const fs::path& { return sources[i]; }, *c.settings, root);
        EXPECT_EQ(moved, c.moved);
        const std::vector<fs::path> targets = ConversionJob::targetsInOrder(sources, *c.settings, root);
        // Stops here on a wrong size, since the loop below indexes targets by the sources'
        // positions.
        ASSERT_EQ(targets.size(), sources.size());
        for (std::size_t i = 0; i < sources.size(); ++i) {
            // Ties the two functions together: a source listed in `moved` must have that path in
            // the full list, and one not listed must have what targetURL gives for it alone.
            const auto found = std::find_if(moved.begin(), moved.end(), [&](const auto& m) { return m.first == i; });
            EXPECT_EQ(targets[i], found != moved.end() ? found->second
                                                       : ConversionJob::targetURL(sources[i], *c.settings, root))
                << sources[i];
        }
    }
}

TEST(ConversionNames, LocalWorkRootFollowsTheCacheFolder) {
    testsupport::TempDir dir;
    platform::AppPaths saved = platform::AppPaths::current();
    // Has to come before the calls below: localWorkRoot follows the current paths, and
    // cleanLocalWork deletes what it finds there, which would otherwise be the user's real cache.
    platform::AppPaths::setCurrent(platform::AppPaths::under(dir.path()));
    fs::path root = ConversionJob::localWorkRoot();
    EXPECT_EQ(root, platform::AppPaths::current().cacheHome / "Quorrin" / "Arbeit");
    // Nothing holds this work folder in use, so the clean-up takes it and then the emptied root as
    // well.
    testsupport::writeFile(root / "ABC" / "Film.mkv", "x");
    ConversionJob::cleanLocalWork();
    EXPECT_FALSE(fs::exists(root));
    ConversionJob::cleanLocalWork(); // a missing folder is no error
    // The checks above are EXPECTs, which carry on after a failure, so this line is still reached.
    // An ASSERT would return early and leave later tests with paths into a deleted folder.
    platform::AppPaths::setCurrent(saved);
}

} // namespace
