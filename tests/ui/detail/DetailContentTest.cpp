/*
 * Checks the German texts, badge tones and size rows that the detail functions derive from media
 * info, plan, estimate and sample, without drawing a widget. Inputs are built by hand or by the
 * table test helpers, then varied field by field within a test. For the size grid, the list of
 * labels first shows which rows appear, and single rows are then compared by index.
 */
#include "ui/detail/DetailContent.h"

#include "tests/ui/TableRecords.h"

#include <gtest/gtest.h>

using namespace DetailContent;
using namespace tabletest;

namespace {

// Bitrate and quality are fixed, so the sample row reads "CRF 22 · 2,5 Mbit/s" whatever the steps
// say. Mean and worst may be missing, which shortens or empties the VMAF text.
SampleResult searched(std::vector<Sampler::Step> steps, std::optional<double> mean, std::optional<double> worst) {
    SampleResult sample;
    sample.videoBitrate = 2'500'000;
    sample.qualityValue = 22;
    sample.vmafMean = mean;
    sample.vmafWorst = worst;
    sample.steps = std::move(steps);
    return sample;
}

std::vector<std::string> labels(const std::vector<SizeRow>& rows) {
    std::vector<std::string> result;
    for (const auto& row : rows) {
        // Head and kind rows are named by their kind; the others go by the label they show.
        result.push_back(row.kind == SizeRow::Kind::head ? "head" : row.kind == SizeRow::Kind::kind ? "kind" : row.label);
    }
    return result;
}

} // namespace

TEST(DetailContentTest, VideoLineWithWholeAndFractionalFrameRates) {
    MediaInfo info = video("hevc", 1920, 1080, 4'200'000);
    info.video->bitDepth = 10;
    // A fractional rate is written with three decimals, a whole one with none: 29.97 gives
    // "29,970" and 25 gives "25".
    info.video->fps = 29.97;
    // The transfer name of HLG, which is what brings "HDR" into the line; the reset below takes it
    // out again.
    info.video->colorTransfer = "arib-std-b67";
    EXPECT_EQ(videoDescription(info), "HEVC 1920×1080, 29,970 fps, 10 Bit, HDR, 4,2 Mbit/s");
    info.video->fps = 25;
    info.video->colorTransfer.reset();
    info.video->fieldOrder = "bb";
    EXPECT_EQ(videoDescription(info), "HEVC 1920×1080, 25 fps, 10 Bit, interlaced, 4,2 Mbit/s");
}

TEST(DetailContentTest, VideoBadgeForCopyAndEncode) {
    ConversionSettings settings;
    settings.codec = VideoCodecChoice::av1SVT;
    settings.quality = QualityLevel::high;
    Plan plan = planWith({});
    plan.qualityValue = 27;
    // The last argument decides on the hint: with false the CRF is only announced as a starting
    // value, with true it stands alone.
    EXPECT_EQ(videoBadge(plan, settings, false), (Badge{"→ AV1 Hoch (CRF 27 als Start, wird gemessen)", Tone::blue}));
    plan.scales = true;
    plan.outputWidth = 1920;
    plan.outputHeight = 1080;
    EXPECT_EQ(videoBadge(plan, settings, true).text, "→ AV1 Hoch (CRF 27), 1920×1080");
    // The plan still has scaling set, yet a copied video shows just its reason, in green.
    plan.video = VideoAction::copy("Schon HEVC");
    EXPECT_EQ(videoBadge(plan, settings, true), (Badge{"Schon HEVC", Tone::green}));
}

TEST(DetailContentTest, AudioLinesAndBadges) {
    AudioDecision decision = track(1, "deu", StreamAction::keep);
    AudioStreamInfo stream = decision.stream;
    stream.bitrate = 448'000;
    EXPECT_EQ(audioDescription(stream), "Deutsch · AC3 5.1 · 448 kbit/s");
    stream.title = "Hörfilm";
    EXPECT_EQ(audioDescription(stream), "Deutsch · AC3 5.1 · 448 kbit/s · „Hörfilm“");
    decision.stream = stream;

    EXPECT_EQ(audioBadge(decision), (Badge{"bleibt", Tone::green}));
    EXPECT_EQ(audioBadge(track(1, "eng", StreamAction::convert, "→ E-AC3")), (Badge{"→ E-AC3", Tone::orange}));
    // A dropped track puts its reason behind a fixed prefix, whereas a converted one shows its
    // text unchanged.
    EXPECT_EQ(audioBadge(track(1, "fra", StreamAction::drop, "Sprache")), (Badge{"entfällt – Sprache", Tone::secondary}));
}

TEST(DetailContentTest, SizeGridRowsFollowPlanAndSample) {
    ConversionSettings settings;
    MediaInfo info = video("h264", 1920, 1080, 4'000'000);
    SizeEstimate estimate;
    estimate.videoBytes = 600'000'000;
    estimate.audioBytes = 100'000'000;
    estimate.encodeSeconds = 5400;
    const Plan encode = planWith({});
    Plan noop = planWith({});
    noop.video = VideoAction::copy("Schon klein");
    noop.isNoop = true;
    // A single step is a sample without a search, so it adds "Stichprobe" but no "Suche". Its
    // missing mean also leaves vmafText empty.
    const SampleResult oneStep = searched({{23, 0, 95.0}}, std::nullopt, std::nullopt);
    const SampleResult search = searched({{23, 0, 94.8}, {21, 0, std::nullopt}, {22, 0, 95.2}}, 95.24, 90.81);

    using Rows = std::vector<std::string>;
    EXPECT_EQ(labels(sizeRows(info, encode, estimate, nullptr, settings)),
              (Rows{"head", "Video", "Ton", "Gesamt", "kind", "Kodierzeit"}));
    // With nothing to do, the rows for video, audio and encoding time fall away.
    EXPECT_EQ(labels(sizeRows(info, noop, estimate, nullptr, settings)), (Rows{"head", "Gesamt", "kind"}));
    EXPECT_EQ(labels(sizeRows(info, encode, estimate, &oneStep, settings)),
              (Rows{"head", "Video", "Ton", "Gesamt", "kind", "Stichprobe", "Kodierzeit"}));

    const auto rows = sizeRows(info, encode, estimate, &search, settings);
    EXPECT_EQ(labels(rows), (Rows{"head", "Video", "Ton", "Gesamt", "kind", "Stichprobe", "Suche", "Kodierzeit"}));
    // Sizes count in steps of 1024: 600,000,000 / 1,048,576 is about 572 MB, and with 100,000,000
    // bytes of audio the total comes to 668 MB.
    EXPECT_EQ(rows[1], (SizeRow{SizeRow::Kind::part, "Video", "1,7 GB", "ca. 572 MB"}));
    EXPECT_EQ(rows[2].before, "0 KB"); // no audio streams
    // The total before is not the sum of the parts above it, which show 1,7 GB and 0 KB.
    EXPECT_EQ(rows[3], (SizeRow{SizeRow::Kind::total, "Gesamt", "954 MB", "ca. 668 MB"}));
    EXPECT_EQ(rows[4].after, "grob geschätzt");
    EXPECT_EQ(rows[5], (SizeRow{SizeRow::Kind::sample, "Stichprobe", "CRF 22 · 2,5 Mbit/s", "VMAF 95,2 (min. 90,8)"}));
    // Steps keep the order in which they were tried, and the one without a VMAF value is written
    // as 0,0.
    EXPECT_EQ(rows[6].before, "23 → 94,8 · 21 → 0,0 · 22 → 95,2");
    // 5400 s are 90 minutes, split into hours and minutes.
    EXPECT_EQ(rows[7].after, "ca. 1 h 30 min");
    EXPECT_EQ(vmafText(oneStep), "");
    EXPECT_EQ(vmafText(searched({}, 93.0, std::nullopt)), "VMAF 93,0");
}
