/*
 * Checks how a media description, a plan and optional calibration inputs become byte counts, an
 * encode time and a trust level. A one-hour file built in memory goes through planFor, which keeps
 * one audio and one subtitle track and drops the other of each. The tests then vary the video
 * action, the sample or the two factors and compare the estimate with figures worked out by hand.
 * Encode cases run as a table, and the last tests cover the median and the order and raw values of
 * the trust levels.
 */
#include "engine/plan/Estimator.h"

#include "tests/engine/support/MediaBuilders.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <vector>

using namespace builders;

namespace {

const double nan = std::nan("");
const double inf = std::numeric_limits<double>::infinity();

// One hour of 1080p25 H.264 with German AC3 5.1 (448 kbit/s) and an English track.
MediaInfo sampleFile() {
    MediaInfo info = file(video("h264", 1920, 1080, 8'000'000));
    // Set on its own and not summed from the tracks: 8 Mbit/s over 3600 s is 3.6 GB, plus 201.6 MB
    // for each audio track, so about 4.003 GB. The no-op test expects exactly this round figure,
    // which tells it apart from a sum of the streams.
    info.fileSize = 4'000'000'000;
    info.audio = {audio(1, "ac3", 6, "deu"), audio(2, "ac3", 6, "eng")};
    info.audio[0].bitrate = 448'000;
    info.audio[1].bitrate = 448'000;
    info.subtitles = {subtitle(3, "subrip"), subtitle(4, "hdmv_pgs_subtitle")};
    return info;
}

// Needs two audio and two subtitle tracks in the info, because indexes 0 and 1 are read without a
// check. Video may be absent; the output size is then 0 x 0. The fourth value of an audio entry is
// its target bitrate, left at 0 for a track that isn't converted.
Plan planFor(const MediaInfo& info, VideoAction video) {
    Plan plan;
    plan.video = std::move(video);
    plan.outputWidth = info.video ? info.video->width : 0;
    plan.outputHeight = info.video ? info.video->height : 0;
    plan.audio = {{info.audio[0], StreamAction::keep, "", 0, {}},
                  {info.audio[1], StreamAction::drop, "", 0, {}}};
    plan.subtitles = {{info.subtitles[0], StreamAction::keep, "", {}},
                      {info.subtitles[1], StreamAction::drop, "", {}}};
    plan.qualityValue = 23;
    return plan;
}

// Only bitrate and speed (in megapixels per second) vary between cases. The mean score of 95.2 is
// the one the estimate must report, not the worst score of 93.0. The quality value of 23 matches
// the one planFor sets.
SampleResult measurement(double bitrate, double speed) {
    SampleResult sample;
    sample.videoBitrate = bitrate;
    sample.vmafMean = 95.2;
    sample.vmafWorst = 93.0;
    sample.megapixelsPerSecond = speed;
    sample.measuredSeconds = 50;
    sample.qualityValue = 23;
    return sample;
}

TEST(Estimator, NoopIsTheFileItself) {
    const MediaInfo info = sampleFile();
    Plan plan = planFor(info, VideoAction::copy("x"));
    // The flag has to win over everything else: the plan still drops two tracks, and a 1 Mbit/s
    // sample and two factors of 2.0 are passed along, yet the total stays at the file size and no
    // score is reported.
    plan.isNoop = true;
    const SampleResult sample = measurement(1'000'000, 10);
    const SizeEstimate estimate = Estimator::estimate(info, plan, ConversionSettings{}, &sample, 2.0, 2.0);
    EXPECT_EQ(estimate.total(), 4'000'000'000.0);
    EXPECT_EQ(estimate.kind, SizeEstimate::Kind::exact);
    EXPECT_EQ(estimate.encodeSeconds, 0);
    EXPECT_FALSE(estimate.vmaf);
}

TEST(Estimator, CopiedVideoIsExactAndBoundByTheDisk) {
    const MediaInfo info = sampleFile();
    const SizeEstimate estimate = Estimator::estimate(info, planFor(info, VideoAction::copy("x")),
                                                      ConversionSettings{}, nullptr, 3.0, {});
    EXPECT_EQ(estimate.kind, SizeEstimate::Kind::exact);
    // Ten seconds for a 4 GB file works out at 400 MB/s. The test without video expects the same
    // ten seconds although its output is far smaller, so the time doesn't follow the output size.
    EXPECT_DOUBLE_EQ(estimate.encodeSeconds, 10);
    EXPECT_DOUBLE_EQ(estimate.videoBytes, 3600.0 * 8'000'000 / 8); // no content factor on a copy
    EXPECT_DOUBLE_EQ(estimate.audioBytes, 3600 * 448'000 / 8.0);   // the dropped track counts nothing
    // 0.4 % overhead plus the kept text subtitle; the dropped image subtitle counts nothing.
    EXPECT_DOUBLE_EQ(estimate.otherBytes, (estimate.videoBytes + estimate.audioBytes) * 0.004 + 60'000);
    EXPECT_FALSE(estimate.vmaf);
}

TEST(Estimator, FileWithoutVideoCountsOnlyItsOtherTracks) {
    MediaInfo info = sampleFile();
    // Must come before planFor, which takes the output size from the video track.
    info.video.reset();
    Plan plan = planFor(info, VideoAction::none());
    // A converted track counts at its target of 224 kbit/s, 100.8 MB for the hour, and no longer
    // at the source's 448 kbit/s. The estimate still ranks as exact, so converting audio alone
    // doesn't lower the trust level.
    plan.audio[0] = {info.audio[0], StreamAction::convert, "", 224'000, {}};
    const SizeEstimate estimate = Estimator::estimate(info, plan, ConversionSettings{}, nullptr, {}, {});
    EXPECT_EQ(estimate.kind, SizeEstimate::Kind::exact);
    EXPECT_EQ(estimate.videoBytes, 0);
    EXPECT_DOUBLE_EQ(estimate.audioBytes, 3600 * 224'000 / 8.0);
    EXPECT_DOUBLE_EQ(estimate.encodeSeconds, 10);
}

TEST(Estimator, EncodeTrustAndTime) {
    const MediaInfo info = sampleFile();
    const Plan plan = planFor(info, VideoAction::encode());
    const ConversionSettings settings; // HEVC, throughput 45 MP/s
    // Taken from the estimator itself, so the table checks how the factors scale the heuristic,
    // not its absolute value. The scaled-output test pins that with a fixed number.
    const double heuristic = Estimator::heuristicVideoBitrate(info, plan, settings);
    const SampleResult fast = measurement(2'000'000, 90);
    const SampleResult slow = measurement(2'000'000, 0.5);
    // 3600 s x 25 fps x 2.0736 MP = 186 624 MP; five 10 s segments measured first.
    const double unmeasured = 186'624.0 / 45 + 1.6 * (25 * 3 * 50 * 2.0736) / 45;

    // One row of the table. A null sample means nothing was measured, and an empty factor means no
    // calibration is available.
    struct Case {
        const char* what;
        const SampleResult* sample;
        std::optional<double> contentFactor;
        std::optional<double> speedFactor;
        SizeEstimate::Kind kind;
        double videoRate;
        double seconds;
        std::optional<double> vmaf;
    };
    // clang-format off
    const Case cases[] = {
        {"heuristic", nullptr, {}, {}, SizeEstimate::Kind::heuristic, heuristic, unmeasured, {}},
        {"a content factor of exactly 1 still calibrates", nullptr, 1.0, {}, SizeEstimate::Kind::calibrated,
         heuristic, unmeasured, {}},
        {"content factor scales the heuristic", nullptr, 1.5, {}, SizeEstimate::Kind::calibrated,
         1.5 * heuristic, unmeasured, {}},
        {"speed factor scales the throughput", nullptr, {}, 2.0, SizeEstimate::Kind::heuristic, heuristic,
         unmeasured / 2, {}},
        {"throughput below 1 counts as 1", nullptr, {}, 0.01, SizeEstimate::Kind::heuristic, heuristic,
         unmeasured * 45, {}},
        {"a sample measures, whatever the factors", &fast, 1.5, 2.0, SizeEstimate::Kind::measured, 2'000'000,
         186'624.0 / 90, 95.2},
        {"a measured speed below 1 counts as 1", &slow, {}, {}, SizeEstimate::Kind::measured, 2'000'000,
         186'624.0, 95.2},
        {"a content factor that is not a number is ignored", nullptr, nan, nan, SizeEstimate::Kind::heuristic,
         heuristic, unmeasured, {}},
        {"an infinite content factor is ignored", nullptr, inf, inf, SizeEstimate::Kind::heuristic, heuristic,
         unmeasured, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SizeEstimate e =
            Estimator::estimate(info, plan, settings, c.sample, c.contentFactor, c.speedFactor);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_NEAR(e.videoBytes, 3600 * c.videoRate / 8, 1e-3);
        EXPECT_NEAR(e.encodeSeconds, c.seconds, 1e-6);
        // Compares two optionals, so a row without a score also fails if the estimate reports one.
        EXPECT_EQ(e.vmaf, c.vmaf);
        EXPECT_DOUBLE_EQ(e.audioBytes, 3600 * 448'000 / 8.0);
        EXPECT_NEAR(e.otherBytes, (e.videoBytes + e.audioBytes) * 0.004 + 60'000, 1e-3);
        EXPECT_TRUE(std::isfinite(e.total()));
    }
}

TEST(Estimator, EncodeTimeOfTheReferenceHour) {
    // 1920 x 1080, 25 fps, 3600 s under HEVC: 4 147.2 s of encoding plus 276.48 s for the samples.
    const MediaInfo info = sampleFile();
    const SizeEstimate e = Estimator::estimate(info, planFor(info, VideoAction::encode()),
                                               ConversionSettings{}, nullptr, {}, {});
    EXPECT_NEAR(e.encodeSeconds, 4423.68, 1e-6);
}

TEST(Estimator, UsesTheScaledOutputSize) {
    MediaInfo info = sampleFile();
    info.video = video("h264", 3840, 2160, 40'000'000);
    Plan plan = planFor(info, VideoAction::encode());
    plan.outputWidth = 1920;
    plan.outputHeight = 1080;
    plan.scales = true;
    const SizeEstimate e = Estimator::estimate(info, plan, ConversionSettings{}, nullptr, {}, {});
    EXPECT_NEAR(e.encodeSeconds, 4423.68, 1e-6);
    // The tolerance of 450 bytes equals one bit per second over the hour, enough to absorb the
    // rounding in the expected bitrate.
    EXPECT_NEAR(e.videoBytes, 3600 * 7'353'911.0 / 8, 3600 / 8.0);
}

TEST(EstimatorMedian, MiddleOfTheFiniteValues) {
    struct Case {
        std::vector<double> values;
        std::optional<double> expected;
    };
    // Non-finite values are removed before the middle is taken: {nan, 1, inf, 3, -inf} leaves 1
    // and 3, hence 2. With an even count the two middle values are averaged: the last row sorts to
    // 0.8, 0.9, 1.0, 1.1, 1.2, 5.0 and gives 1.05, while its mean would be pulled to about 1.67 by
    // the outlier.
    const Case cases[] = {
        {{3, 1, 2}, 2},
        {{4, 1, 3, 2}, 2.5},
        {{}, std::nullopt},
        {{7}, 7},
        {{nan, 1, inf, 3, -inf}, 2},
        {{nan, inf}, std::nullopt},
        {{0.9, 1.1, 1.0, 5.0, 0.8, 1.2}, 1.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.values));
        const auto median = Estimator::median(c.values);
        // Has to stop the test on a mismatch, because the expected value is dereferenced below
        // whenever a median came back.
        ASSERT_EQ(median.has_value(), c.expected.has_value());
        if (median) {
            EXPECT_DOUBLE_EQ(*median, *c.expected);
        }
    }
}

TEST(SizeEstimateKind, OrderedByTrustWithRawValuesAndLabels) {
    using Kind = SizeEstimate::Kind;
    EXPECT_LT(Kind::heuristic, Kind::calibrated);
    EXPECT_LT(Kind::calibrated, Kind::measured);
    EXPECT_LT(Kind::measured, Kind::exact);
    // Raw values run from 0 to 3, and a number on either side of that range yields no kind instead
    // of the nearest one.
    EXPECT_EQ(fromRawValue<Kind>(3), Kind::exact);
    EXPECT_EQ(fromRawValue<Kind>(0), Kind::heuristic);
    EXPECT_FALSE(fromRawValue<Kind>(4));
    EXPECT_FALSE(fromRawValue<Kind>(-1));
    EXPECT_EQ(rawValue(Kind::measured), 2);
    EXPECT_EQ(label(Kind::calibrated), "hochgerechnet aus Stichproben");
    EXPECT_EQ(label(Kind::exact), "genau");
}

} // namespace
