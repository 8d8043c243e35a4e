#include "engine/media/ByteFormat.h"
#include "engine/convert/ConversionJob.h"
#include "engine/tools/ToolError.h"
#include "platform/FreeSpace.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace {

Plan planWith(VideoAction video, int keptAudio) {
    Plan plan;
    plan.video = std::move(video);
    for (int i = 0; i < keptAudio; ++i) {
        AudioDecision decision;
        decision.stream.index = i + 1;
        plan.audio.push_back(decision);
    }
    AudioDecision dropped;
    dropped.stream.index = keptAudio + 1;
    dropped.action = StreamAction::drop;
    plan.audio.push_back(dropped);
    return plan;
}

MediaInfo mediaWith(double duration, bool video, int audio) {
    MediaInfo info;
    info.duration = duration;
    if (video) {
        info.video = VideoStreamInfo{};
    }
    info.audio.resize(static_cast<std::size_t>(audio));
    return info;
}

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

TEST(ConversionRules, NoSavingsThresholds) {
    struct Case {
        VideoAction video;
        std::int64_t result;
        bool saves;
    };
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

class FreeSpaceCheck : public ::testing::Test {
protected:
    void TearDown() override { platform::clearFreeSpaceOverride(); }
    void reportFree(std::optional<std::uint64_t> bytes) {
        platform::setFreeSpaceOverride([bytes](const fs::path&) { return bytes; });
    }
};

TEST_F(FreeSpaceCheck, FailsOnlyWhenAKnownAmountIsTooSmall) {
    struct Case {
        std::optional<std::uint64_t> free;
        bool passes;
    };
    const Case cases[] = {{std::nullopt, true}, {0, true}, {1'000'001, true}, {1'000'000, false}, {5, false}};
    for (const Case& c : cases) {
        reportFree(c.free);
        bool passed = true;
        try {
            ConversionJob::requireSpace("/Filme", 1'000'000);
        } catch (const ToolError&) {
            passed = false;
        }
        EXPECT_EQ(passed, c.passes) << c.free.value_or(99);
    }
}

TEST_F(FreeSpaceCheck, MessageNamesFolderAndBothSizes) {
    reportFree(1'500'000);
    try {
        ConversionJob::requireSpace("/Filme/Serie", 2'000'000'000);
        FAIL() << "no error";
    } catch (const ToolError& error) {
        EXPECT_EQ(std::string(error.what()), "Zu wenig freier Speicher auf „/Filme/Serie“ (" +
                                                 ByteFormat::string(1'500'000) + " frei, etwa " +
                                                 ByteFormat::string(2'000'000'000) + " nötig).");
    }
}

TEST(ConversionNames, TargetsForBothOutputModes) {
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
    EXPECT_EQ(ConversionJob::outputRoot("/srv/Filme/"), fs::path("/srv/Filme (Quorrin)"));
}

// A run's sources bound for one name: the first in order gets it, later ones the clash name; in place
// of the originals a source that has the name already keeps it, wherever it comes in the order.
TEST(ConversionNames, ARunsTargetsInOrderAndOnlyTheMovedOnes) {
    ConversionSettings replace;
    ConversionSettings separate;
    separate.outputMode = OutputMode::separateFolder;
    const fs::path root = "/Filme";
    const std::vector<fs::path> sources = {root / "Film.avi", root / "Film.mp4", root / "Film.mkv",
                                           root / "Serie/Folge.avi", root / "Anderes.mkv"};
    struct Case {
        const ConversionSettings* settings;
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
        const auto moved = ConversionJob::movedTargets(
            sources.size(), [&](std::size_t i) -> const fs::path& { return sources[i]; }, *c.settings, root);
        EXPECT_EQ(moved, c.moved);
        const std::vector<fs::path> targets = ConversionJob::targetsInOrder(sources, *c.settings, root);
        ASSERT_EQ(targets.size(), sources.size());
        for (std::size_t i = 0; i < sources.size(); ++i) {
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
    platform::AppPaths::setCurrent(platform::AppPaths::under(dir.path()));
    fs::path root = ConversionJob::localWorkRoot();
    EXPECT_EQ(root, platform::AppPaths::current().cacheHome / "Quorrin" / "Arbeit");
    testsupport::writeFile(root / "ABC" / "Film.mkv", "x");
    ConversionJob::cleanLocalWork();
    EXPECT_FALSE(fs::exists(root));
    ConversionJob::cleanLocalWork(); // a missing folder is no error
    platform::AppPaths::setCurrent(saved);
}

} // namespace
