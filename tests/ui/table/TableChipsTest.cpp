/*
 * Checks how a plan's audio decisions become what the table's audio cell shows: chips, a pattern
 * text and a tooltip for a file, and a summary of the most frequent pattern for a folder. Plans
 * come from the shared record helpers and go straight into the functions under test, without a
 * model or a view. The last test takes the chips one step further and places them in cells of
 * shrinking width, where a count has to stand in for those left out.
 */
#include "ui/table/CellBlocks.h"
#include "ui/table/Frequency.h"
#include "ui/table/TrackChips.h"

#include <QApplication>
#include <QFontMetrics>

#include "tests/ui/TableRecords.h"

#include <gtest/gtest.h>

using namespace tabletest;

namespace {

// One track for each action, with German twice, so that the same badge appears with two different
// marks. The first track passes no reason; the "Sprache behalten" expected of it comes from the
// helper's default.
const Plan keepConvertDrop = planWith({track(1, "deu", StreamAction::keep),
                                       track(2, "eng", StreamAction::convert, "Wird zu E-AC3"),
                                       track(3, "deu", StreamAction::drop, "Kommentar")});
const Plan germanOnly = planWith({track(1, "deu", StreamAction::keep)});

} // namespace

TEST(TrackChipsTest, OneChipPerDecisionWithBadgeActionAndReason) {
    const auto chips = TrackChips::chips(&keepConvertDrop);
    ASSERT_EQ(chips.size(), 3u);
    EXPECT_EQ(chips[0], (TrackChips::Chip{1, "DE", StreamAction::keep, "Deutsch AC3 5.1 – Sprache behalten"}));
    EXPECT_EQ(chips[1].label, "EN");
    EXPECT_EQ(chips[1].action, StreamAction::convert);
    EXPECT_EQ(chips[2].id, 3);
    // A file without a plan is a valid input and gives no chips.
    EXPECT_TRUE(TrackChips::chips(nullptr).empty());
}

TEST(TrackChipsTest, ATitledTrackNamesItsTitleInGermanQuotes) {
    AudioDecision decision = track(1, "und", StreamAction::drop, "Kommentar");
    AudioStreamInfo stream = decision.stream;
    stream.channels = 2;
    stream.title = "Regie";
    decision.stream = stream;
    // Two channels read "Stereo", where the helper's own tracks read "5.1". The quoted title
    // appears only for a track that has one.
    EXPECT_EQ(TrackChips::help(decision), "Unbekannt AC3 Stereo „Regie“ – Kommentar");
}

TEST(TrackChipsTest, PatternMarksEachTrackAndIsEmptyWithoutAudio) {
    EXPECT_EQ(TrackChips::pattern(keepConvertDrop), "DE ✓ · EN ↻ · DE ✗");
    EXPECT_EQ(TrackChips::pattern(planWith({})), "");
}

TEST(FrequencyTest, DistinctTextsByCountWithTiesInOrderOfFirstOccurrence) {
    struct Case {
        std::vector<std::string> texts;
        std::vector<std::string> expected;
    };
    // In the last case x and y both occur twice. y reaches two first, but x was seen first and so
    // leads.
    const Case cases[] = {
        {{}, {}},
        {{"a", "a", "a"}, {"a"}},
        {{"b", "a", "a"}, {"a", "b"}},
        {{"x", "y", "z", "y", "x"}, {"x", "y", "z"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(byFrequency(c.texts), c.expected);
    }
}

TEST(FolderAudioSummaryTest, MajorityPatternDeviationsAndTooltip) {
    const Plan english = planWith({track(1, "eng", StreamAction::keep)});
    // An excluded file still counts towards the pattern: b, c and e make three German files
    // against two English ones. Without c the two patterns would tie at 2. The unplanned file
    // counts for neither.
    auto excluded = planned("c.mkv", germanOnly);
    excluded->setIncluded(false);
    const std::vector<FileItemPtr> files{
        planned("a.mkv", english), planned("b.mkv", germanOnly), excluded, file("unplanned.mkv"),
        planned("d.mkv", english), planned("e.mkv", germanOnly)};

    const auto summary = FolderAudioSummary::of(files);

    EXPECT_FALSE(summary.empty);
    EXPECT_EQ(summary.chips, TrackChips::chips(&*files[1]->plan())); // the first file of the majority
    EXPECT_EQ(summary.pattern, "DE ✓");
    EXPECT_EQ(summary.deviating, 2);
    EXPECT_EQ(summary.tooltip, "DE ✓: 3 Dateien\nEN ✓: 2 Dateien");
}

TEST(FolderAudioSummaryTest, OnePatternOneLineAndNoPlanNoCell) {
    const auto single = FolderAudioSummary::of({planned("a.mkv", germanOnly)});
    EXPECT_EQ(single.deviating, 0);
    EXPECT_EQ(single.tooltip, "DE ✓: 1 Dateien");

    const auto silent = FolderAudioSummary::of({planned("a.mkv", planWith({})), planned("b.mkv", planWith({}))});
    EXPECT_FALSE(silent.empty); // no chips, but the tooltip
    // Without audio the pattern is empty, so nothing stands before the colon.
    EXPECT_EQ(silent.tooltip, ": 2 Dateien");

    // Neither an analysed file without a plan nor one that was never analysed adds a pattern.
    const auto none = FolderAudioSummary::of({file("a.mkv"), file("b.mkv", std::nullopt)});
    EXPECT_TRUE(none.empty);
    EXPECT_TRUE(none.chips.empty());
    EXPECT_EQ(none.tooltip, "");
}

TEST(TrackChipsTest, ChipsThatDoNotFitAreLeftOutWholeBehindACountOfThem) {
    std::vector<AudioDecision> tracks;
    const char* languages[] = {"deu", "eng", "fra", "spa", "ita", "jpn", "pol", "und"};
    for (int i = 0; i < 8; ++i) {
        tracks.push_back(track(i + 1, languages[i], StreamAction::keep, "Sprache behalten"));
    }
    const Plan eight = planWith(tracks);
    const CellStyle style{QPalette(), QApplication::font(), false};
    const CellBlock block = CellBlocks::chips(TrackChips::chips(&eight), style);
    const int whole = naturalWidth(block);
    // The least width the table keeps for such a cell: the first chip and the count of the others.
    const int least = leastWholeWidth(block);
    EXPECT_LT(least, whole / 2);
    // `whole - 1` is the first width at which something has to go, and `least` the last at which a
    // chip must remain.
    for (const int width : {whole + 10, whole, whole - 1, whole / 2, least, 56, 30}) {
        // Starts at x = 100, so pieces placed from 0 instead of from the cell's edge would be
        // noticed.
        const QRect cell(100, 0, width, 40);
        const auto placed = placeBlock(block, cell);
        std::size_t chips = 0;
        int more = 0;
        for (const PlacedRun& piece : placed) {
            EXPECT_TRUE(cell.contains(piece.rect)) << width;
            EXPECT_GE(piece.rect.width(), QFontMetrics(piece.run->font).horizontalAdvance(piece.shownText()) + 8)
                << width << " cuts " << piece.shownText().toStdString();
            if (piece.shownText().startsWith(u'+')) {
                // "+5" reads as 5, and its tooltip then has five lines, hence four line breaks.
                more = piece.shownText().mid(1).toInt();
                EXPECT_EQ(piece.tooltip.count(u'\n'), more - 1) << "one tooltip line per track left out";
            } else {
                ++chips;
            }
        }
        // Shown and counted tracks together make eight at any width: none vanishes unannounced.
        EXPECT_EQ(chips + std::size_t(more), 8u) << width;
        EXPECT_EQ(more == 0, width >= whole) << width;
        if (width >= least) {
            EXPECT_GE(chips, 1u) << width;
        }
    }
}
