/*
 * Checks the texts, tones and symbols of the estimate and status cells, for single files and for
 * folders. Each test builds items in memory, sets a plan, an estimate or a status on them and
 * compares the content computed from that state, with no view involved. Several tests change one
 * item step by step and compute the content again after each change, so the order of their steps
 * matters.
 */
#include "ui/table/EstimateContent.h"
#include "ui/table/StatusContent.h"

#include "tests/ui/TableRecords.h"

#include <gtest/gtest.h>

using namespace tabletest;

namespace {

// Builds an analysed and planned file whose estimate consists of video bytes alone, so `total` is
// the whole expected size. The file size is 1 GB (10^9 bytes) unless given.
MutableFileItemPtr estimated(double total, SizeEstimate::Kind kind = SizeEstimate::Kind::heuristic,
                      std::int64_t fileSize = 1'000'000'000) {
    MediaInfo info = video("h264", 1920, 1080);
    info.fileSize = fileSize;
    auto item = file("a.mkv", info);
    item->setPlan(planWith({}));
    SizeEstimate estimate;
    estimate.videoBytes = total;
    estimate.kind = kind;
    item->setEstimate(estimate);
    return item;
}

} // namespace

TEST(EstimateContentTest, ChangeIsGreenOnlyAboveThirtyPercentSaving) {
    struct Case {
        double total;
        std::int64_t fileSize;
        std::string change;
        Tone tone;
    };
    // 696 MB of 1000 saves 30.4 % and 704 MB saves 29.6 %; both read "−30 %", but only the first
    // is above the limit and green. With a file size of 0 there is nothing to compare with: the
    // change is a dash, yet the cell is not empty. The texts use the typographic minus, which a
    // plain hyphen does not match.
    const Case cases[] = {
        {650'000'000, 1'000'000'000, "−35 %", Tone::green},
        {750'000'000, 1'000'000'000, "−25 %", Tone::secondary},
        // The saving itself decides, not its rounded percentage.
        {696'000'000, 1'000'000'000, "−30 %", Tone::green},
        {704'000'000, 1'000'000'000, "−30 %", Tone::secondary},
        {1'100'000'000, 1'000'000'000, "+10 %", Tone::secondary},
        {500'000'000, 0, "–", Tone::secondary},
    };
    for (const auto& c : cases) {
        const auto content = EstimateContent::of(*estimated(c.total, SizeEstimate::Kind::heuristic, c.fileSize));
        EXPECT_FALSE(content.empty);
        EXPECT_EQ(content.change, c.change) << c.total;
        EXPECT_EQ(content.changeTone, c.tone) << c.total;
    }
}

TEST(EstimateContentTest, InclusionNoopMeasuredDotAndSampling) {
    auto excluded = estimated(500'000'000);
    excluded->setIncluded(false);
    EXPECT_TRUE(EstimateContent::of(*excluded).empty);
    // A finished conversion is shown even though the file is excluded: the result counts for more
    // than the choice.
    excluded->setStatus(JobStatus::done(1'000'000'000, 500'000'000));
    EXPECT_FALSE(EstimateContent::of(*excluded).empty);

    auto noop = estimated(1'000'000'000);
    // Works on a copy of the plan and sets it back, which keeps the estimate in place.
    Plan plan = *noop->plan();
    plan.isNoop = true;
    noop->setPlan(plan);
    EXPECT_EQ(EstimateContent::of(*noop).change, "nichts zu tun");
    // Sizes count 1024 x 1024 bytes to the MB: 1,000,000,000 / 1,048,576 = 953.7, shown as 954.
    EXPECT_EQ(EstimateContent::of(*noop).size, "954 MB");

    EXPECT_TRUE(EstimateContent::of(*estimated(1, SizeEstimate::Kind::measured)).measuredDot);
    EXPECT_FALSE(EstimateContent::of(*estimated(1, SizeEstimate::Kind::exact)).measuredDot);

    auto sampling = estimated(1);
    sampling->setIsSampling(true);
    EXPECT_TRUE(EstimateContent::of(*sampling).sampling);

    auto unestimated = file("b.mkv");
    EXPECT_TRUE(EstimateContent::of(*unestimated).empty);
}

TEST(EstimateContentTest, AFolderSumsItsIncludedAnalysedFiles) {
    auto excluded = estimated(1);
    excluded->setIncluded(false);
    // The expected total is passed in; the size before is summed from the files. Only the first
    // file counts, so 400 of 1000 MB gives −60 %. Had the excluded one counted as well, 400 of
    // 2000 MB would give −80 %.
    const auto content = FolderEstimateContent::of({estimated(400'000'000), excluded, file("c.mkv", std::nullopt)},
                                                   400'000'000);
    EXPECT_EQ(content.size, "381 MB");
    EXPECT_EQ(content.change, "−60 %");

    // Unlike a single file of size 0, which shows a dash, a folder with nothing to compare stays
    // empty.
    EXPECT_TRUE(FolderEstimateContent::of({estimated(1, SizeEstimate::Kind::heuristic, 0)}, 1).empty);
}

// During a scan files are analysed before they are planned: before and after compare the same files,
// never a size with no estimate against nothing ("0 KB", "−100 %").
TEST(EstimateContentTest, AFolderComparesOnlyItsEstimatedFiles) {
    MediaInfo info = video("h264", 1920, 1080);
    info.fileSize = 1'000'000'000;
    // Analysed and with a known size, but with neither plan nor estimate.
    const auto unplanned = [&](const char* name) { return file(name, info); };
    EXPECT_TRUE(FolderEstimateContent::of({unplanned("a.mkv"), unplanned("b.mkv")}, 0).empty);

    // b's 1000 MB must stay out of the size before; with it the change would read −80 %.
    const auto mixed = FolderEstimateContent::of({estimated(400'000'000), unplanned("b.mkv")}, 400'000'000);
    EXPECT_EQ(mixed.size, "381 MB");
    EXPECT_EQ(mixed.change, "−60 %");
}

TEST(StatusContentTest, EveryStatusHasItsDisplay) {
    struct Case {
        JobStatus status;
        StatusContent::Bar bar;
        std::string symbol;
        std::string text;
        Tone tone;
        std::string tooltip;
    };
    using Bar = StatusContent::Bar;
    // 0.425 is 42.5 % and rounds up to 43. The sizes follow from 600,000,000 bytes (572 MB) and
    // 990,000,000 bytes (944 MB). A failed file keeps its cell short and puts the message in the
    // tooltip. Only the upload has a bar without a measurable share.
    const Case cases[] = {
        {JobStatus::analyzing(0.5), Bar::determinate, "", "Qualitätsprüfung", Tone::secondary, analyzingTooltip},
        {JobStatus::running(0.425), Bar::determinate, "", "43 %", Tone::primary, ""},
        {JobStatus::done(1'000'000'000, 600'000'000), Bar::none, "checkmark.circle.fill", "−40 % · 572 MB",
         Tone::green, ""},
        {JobStatus::noSavings(990'000'000), Bar::none, "arrow.uturn.backward.circle", "übersprungen",
         Tone::secondary, "Ergebnis (944 MB) wäre nicht genug kleiner gewesen – Original bleibt."},
        {JobStatus::failed("ffmpeg brach ab."), Bar::none, "xmark.octagon.fill", "Fehler", Tone::red,
         "ffmpeg brach ab."},
        {JobStatus::queued(), Bar::none, "", "wartet", Tone::secondary, ""},
        {JobStatus::uploading(), Bar::indeterminate, "", "lädt hoch", Tone::secondary, uploadingTooltip},
        {JobStatus::idle(), Bar::none, "", "", Tone::secondary, ""},
    };
    for (const auto& c : cases) {
        auto item = file("a.mkv");
        item->setStatus(c.status);
        // The second argument says whether the run is paused. The files here have no frame rate,
        // note or probe error, so the status alone decides the content.
        const auto content = StatusContent::ofFile(*item, false);
        EXPECT_EQ(content.bar, c.bar) << c.text;
        EXPECT_EQ(content.symbol, c.symbol) << c.text;
        EXPECT_EQ(content.text, c.text);
        EXPECT_EQ(content.tone, c.tone) << c.text;
        EXPECT_EQ(content.tooltip, c.tooltip) << c.text;
    }
}

TEST(StatusContentTest, FrameRateOnlyWhileRunningUnpausedWithAKnownRate) {
    auto item = file("a.mkv");
    item->setStatus(JobStatus::running(0.1));
    EXPECT_EQ(StatusContent::ofFile(*item, false).extra, "");
    // The rate is cut to whole frames, not rounded: 47.9 reads "47 fps".
    item->setFps(47.9);
    EXPECT_EQ(StatusContent::ofFile(*item, false).extra, "47 fps");
    EXPECT_EQ(StatusContent::ofFile(*item, true).extra, "");
    // An infinite rate has no whole number to show and is treated like an unknown one.
    item->setFps(std::numeric_limits<double>::infinity());
    EXPECT_EQ(StatusContent::ofFile(*item, false).extra, "");
}

// Nothing set earlier is taken away, so each step shows what outranks what: a file that may be
// incomplete comes before a probe error, and that before the plan's notes, of which only the first
// is used.
TEST(StatusContentTest, AnIdleFileShowsTheFirstThatApplies) {
    auto item = file("a.mkv");
    Plan plan = planWith({});
    plan.notes = {"Erste Notiz.", "Zweite Notiz."};
    item->setPlan(plan);
    auto content = StatusContent::ofFile(*item, false);
    EXPECT_EQ(content.symbol, "info.circle");
    EXPECT_EQ(content.text, "");
    EXPECT_EQ(content.tooltip, "Erste Notiz.");

    item->setProbeError("Nicht lesbar: kaputt.");
    content = StatusContent::ofFile(*item, false);
    EXPECT_EQ(content.text, "nicht lesbar");
    EXPECT_EQ(content.tone, Tone::red);
    EXPECT_EQ(content.tooltip, "Nicht lesbar: kaputt.");

    item->setMayBeIncomplete(true);
    content = StatusContent::ofFile(*item, false);
    EXPECT_EQ(content.symbol, "clock");
    EXPECT_EQ(content.text, "wird evtl. noch kopiert");
    EXPECT_EQ(content.tone, Tone::orange);
    // The probe error is still set, but its message must not show beside the hint about copying.
    EXPECT_EQ(content.tooltip, "");
}

TEST(StatusContentTest, AFolderMovesFromWaitingToProgressToDone) {
    auto a = file("a.mkv");
    auto b = file("b.mkv");
    auto excluded = file("c.mkv");
    excluded->setIncluded(false);
    // The vector shares the items with a, b and excluded, so later status changes reach the
    // folder; FolderProgress is built anew for each check to pick them up.
    const std::vector<FileItemPtr> folder{a, b, excluded};
    int asked = 0;
    const auto completion = [&] {
        ++asked;
        return std::optional<platform::TimePoint>(platform::TimePoint{});
    };

    EXPECT_TRUE(StatusContent::ofFolder(FolderProgress(folder), completion).empty());
    EXPECT_EQ(asked, 0); // nothing queued: the model is not asked

    a->setStatus(JobStatus::queued());
    b->setStatus(JobStatus::queued());
    auto content = StatusContent::ofFolder(FolderProgress(folder), completion);
    EXPECT_EQ(content.text, "Geschätzte Fertigstellung");
    // Checks only that a time is there, not how it is written.
    EXPECT_FALSE(content.secondLine.empty());
    EXPECT_EQ(asked, 1);
    // While the completion time is unknown, a waiting folder shows nothing at all. This callback
    // is a separate one and leaves `asked` at 1.
    EXPECT_TRUE(StatusContent::ofFolder(FolderProgress(folder), [] {
                    return std::optional<platform::TimePoint>();
                }).empty());

    a->setStatus(JobStatus::failed("kaputt"));
    content = StatusContent::ofFolder(FolderProgress(folder), completion);
    EXPECT_EQ(content.bar, StatusContent::Bar::determinate);
    // A failed file counts as dealt with, and the excluded one is not part of the total of 2.
    EXPECT_EQ(content.text, "1/2");

    b->setStatus(JobStatus::noSavings(1));
    content = StatusContent::ofFolder(FolderProgress(folder), completion);
    EXPECT_EQ(content.symbol, "checkmark.circle.fill");
    // Done means that no included file is left to process: one failed and one skipped file still
    // make a green folder.
    EXPECT_EQ(content.text, "fertig");
    EXPECT_EQ(content.tone, Tone::green);
    EXPECT_EQ(asked, 1); // only while the folder waits
}
