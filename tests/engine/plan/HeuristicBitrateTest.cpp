/*
 * Pins down the video bitrate predicted from a source's bitrate, codec and frame size together
 * with the output size, target codec and quality. One table feeds single sources through the
 * estimator; the remaining tests cover a file without video, the overload that takes a Plan, and
 * the fallback to the container's mean bitrate. That fallback test reuses the 4 160 000 bit/s of
 * the table's first row, so changing the factor behind it means changing both places.
 */
#include "engine/plan/HeuristicBitrate.h"

#include "tests/engine/support/MediaBuilders.h"

#include <gtest/gtest.h>

using namespace builders;

namespace {

ConversionSettings settingsWith(VideoCodecChoice codec, QualityLevel quality) {
    ConversionSettings settings;
    settings.codec = codec;
    settings.quality = quality;
    return settings;
}

TEST(HeuristicBitrate, PredictsFromSourceBitrateCodecAndSize) {
    struct Case {
        const char* what;
        VideoStreamInfo source;
        int outWidth, outHeight;
        VideoCodecChoice codec;
        QualityLevel quality;
        double expected;
    };
    // Without damping the prediction is source bitrate / codec weight x factor, as in 8 000 000 /
    // 0.62 x 0.52 = 6 709 677 for HEVC. Scaling 4K to a quarter of the pixels gives 40 000 000 x
    // 0.25^0.75 x 0.52 = 7 353 911, so bitrate shrinks more slowly than area. Undamped, the 20 000
    // 000 source would reach 10 400 000.
    const Case cases[] = {
        {"plain H.264", video("h264", 1920, 1080, 8'000'000), 1920, 1080, VideoCodecChoice::hevcX265,
         QualityLevel::high, 4'160'000},
        {"rich source is damped", video("h264", 1920, 1080, 20'000'000), 1920, 1080,
         VideoCodecChoice::hevcX265, QualityLevel::high, 8'016'381},
        {"HEVC source weighs 0.62", video("hevc", 1920, 1080, 8'000'000), 1920, 1080,
         VideoCodecChoice::hevcX265, QualityLevel::high, 6'709'677},
        {"downscaled 4K", video("h264", 3840, 2160, 40'000'000), 1920, 1080, VideoCodecChoice::hevcX265,
         QualityLevel::high, 7'353'911},
        {"larger output is not scaled up", video("h264", 1920, 1080, 8'000'000), 3840, 2160,
         VideoCodecChoice::hevcX265, QualityLevel::high, 4'160'000},
        {"AV1 at maximal", video("h264", 1920, 1080, 8'000'000), 1920, 1080, VideoCodecChoice::av1SVT,
         QualityLevel::maximal, 1.17 * 8'000'000},
        {"capped at 1.2 x source", video("h264", 1920, 1080, 8'000'000), 1920, 1080,
         VideoCodecChoice::hevcX265, QualityLevel::maximal, 1.2 * 8'000'000},
        {"unlisted codec weighs 1.3", video("theora", 1920, 1080, 8'000'000), 1920, 1080,
         VideoCodecChoice::hevcX265, QualityLevel::high, 8'000'000 / 1.3 * 0.52},
        {"no output size: unscaled", video("h264", 1920, 1080, 8'000'000), 0, 0, VideoCodecChoice::hevcX265,
         QualityLevel::high, 4'160'000},
        {"zero width", video("h264", 0, 1080, 8'000'000), 1920, 1080, VideoCodecChoice::hevcX265,
         QualityLevel::high, 0},
        {"zero height", video("h264", 1920, 0, 8'000'000), 1920, 1080, VideoCodecChoice::hevcX265,
         QualityLevel::high, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double predicted = Estimator::heuristicVideoBitrate(file(c.source), c.outWidth, c.outHeight,
                                                                  settingsWith(c.codec, c.quality));
        // The expected values are partly rounded to whole bits per second, hence the tolerance of
        // 1.
        EXPECT_NEAR(predicted, c.expected, 1.0);
    }
}

TEST(HeuristicBitrate, IsZeroWithoutVideo) {
    EXPECT_EQ(Estimator::heuristicVideoBitrate(file(std::nullopt), 1920, 1080, ConversionSettings{}), 0);
}

TEST(HeuristicBitrate, PlanOverloadUsesThePlansOutputSize) {
    // The source is larger than the plan's output, so an overload that ignored the plan's size
    // would miss the downscaling and differ.
    const MediaInfo info = file(video("h264", 3840, 2160, 40'000'000));
    Plan plan;
    plan.outputWidth = 1920;
    plan.outputHeight = 1080;
    const ConversionSettings settings;
    EXPECT_DOUBLE_EQ(Estimator::heuristicVideoBitrate(info, plan, settings),
                     Estimator::heuristicVideoBitrate(info, 1920, 1080, settings));
}

TEST(HeuristicBitrate, FallsBackToTheContainerBitrate) {
    // No stream bitrate: the file's mean bitrate less audio decides.
    MediaInfo info = file(video("h264", 1920, 1080));
    info.fileSize = 3'600'000'000; // 8 000 000 bit/s over an hour
    // Counts 99 % of the container's 8 000 000 bit/s as video and scales the table's first result
    // to it: 4 118 400.
    const double expected = 0.99 * 8'000'000 / 8'000'000 * 4'160'000;
    EXPECT_NEAR(Estimator::heuristicVideoBitrate(info, 1920, 1080, ConversionSettings{}), expected, 1.0);
}

} // namespace
