// The built argument lists run for real: the installed ffmpeg must accept every kind of plan, and
// the result must hold what the plan said. Tiny clips keep each encode to about a second.
#include "engine/plan/CommandBuilder.h"
#include "engine/plan/Planner.h"
#include "engine/tools/Prober.h"
#include "engine/tools/ProcessRunner.h"
#include "engine/sample/Sampler.h"
#include "engine/tools/Tools.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// The lookup runs once, on the first call, and the result lives until the program ends, so the
// returned reference stays valid across tests.
const Tools& tools() {
    static const Tools found = Tools::locate();
    return found;
}

// Reads source clips and converted files alike, so both sides of a comparison come from the same
// parser.
MediaInfo probe(const fs::path& file) {
    return Prober::probe(file, tools().ffprobe);
}

// GoogleTest builds a new fixture object for each test, so tests don't share an output directory.
// Within one test, convert may be called repeatedly.
class FFmpegAcceptsPlans : public ::testing::Test {
protected:
    // Runs ffmpeg with the built arguments and probes what it wrote.
    MediaInfo convert(const MediaInfo& info, const Plan& plan, const ConversionSettings& settings,
                      const std::optional<Segment>& segment = std::nullopt,
                      bool videoOnly = false) {
        // The name is fixed apart from the extension, so a second call with the same container
        // writes to the same path. That works because each result is probed into memory before the
        // next run.
        const fs::path output = dir_ / ("out." + std::string(fileExtension(settings.container)));
        const auto args = CommandBuilder::arguments(info, plan, settings, output, segment, videoOnly);
        const ProcessOutput run = ProcessRunner::run(tools().ffmpeg, args);
        // GoogleTest's ASSERT macros can't be used in a function that returns a value. A failed
        // run is therefore recorded together with its command line and error output, and the code
        // goes on to probe whatever was written.
        EXPECT_EQ(run.status, 0) << CommandBuilder::displayString(tools().ffmpeg, args) << "\n"
                                 << run.stderrText();
        EXPECT_NE(run.stdoutBytes.find("progress=end"), std::string::npos); // progress goes to standard output
        return probe(output);
    }

    testsupport::TempDir dir_;
};

// Audio languages keep their defaults here. Tests whose clip should keep its audio whatever the
// language empty the list afterwards.
ConversionSettings settingsFor(VideoCodecChoice codec, OutputContainer container) {
    ConversionSettings settings;
    settings.codec = codec;
    settings.container = container;
    settings.quality = QualityLevel::small; // small clips: encode rather than keep
    return settings;
}

TEST_F(FFmpegAcceptsPlans, HevcIntoMatroskaWithTracksSubtitlesAndFonts) {
    const MediaInfo info = probe(testsupport::clipsDir() / "tracks.mkv");
    ConversionSettings settings = settingsFor(VideoCodecChoice::hevcX265, OutputContainer::mkv);
    const Plan plan = Planner::plan(info, settings);
    ASSERT_TRUE(plan.video.isEncode());
    // The plan is asserted before ffmpeg starts, which separates a wrong planning decision from a
    // wrong argument list. A failure here also saves the encode.
    ASSERT_EQ(plan.keptAudio().size(), 1u); // German; commentary and audio description dropped
    ASSERT_EQ(plan.attachments.size(), 1u); // the ASS subtitle needs its fonts

    const MediaInfo result = convert(info, plan, settings);
    ASSERT_TRUE(result.video);
    EXPECT_EQ(result.video->codec, "hevc");
    EXPECT_EQ(result.video->pixFmt, "yuv420p10le");
    ASSERT_EQ(result.audio.size(), 1u);
    EXPECT_EQ(result.audio[0].codec, "aac");
    EXPECT_EQ(result.audio[0].language, "deu");
    EXPECT_TRUE(result.audio[0].isDefault);
    // Fatal because the indexes below would otherwise run past the end. The order matters as well:
    // the forced track must sit at index 1 and the ASS track at index 2.
    ASSERT_EQ(result.subtitles.size(), 3u);
    EXPECT_EQ(result.subtitles[2].codec, "ass");
    EXPECT_TRUE(result.subtitles[1].isForced);
    EXPECT_FALSE(result.subtitles[0].isForced);
    EXPECT_EQ(result.attachmentIndexes.size(), 1u);
    EXPECT_NEAR(result.duration, info.duration, 0.2);
}

// Takes the same clip as the Matroska test, so the differences come from the settings: the three
// subtitles, ASS included, turn into mov_text, the text format ffmpeg writes to MP4, and the fonts
// are left out.
TEST_F(FFmpegAcceptsPlans, Av1IntoMp4WithTextSubtitles) {
    const MediaInfo info = probe(testsupport::clipsDir() / "tracks.mkv");
    const ConversionSettings settings = settingsFor(VideoCodecChoice::av1SVT, OutputContainer::mp4);
    const Plan plan = Planner::plan(info, settings);
    ASSERT_TRUE(plan.video.isEncode());

    const MediaInfo result = convert(info, plan, settings);
    ASSERT_TRUE(result.video);
    EXPECT_EQ(result.video->codec, "av1");
    ASSERT_EQ(result.audio.size(), 1u);
    ASSERT_EQ(result.subtitles.size(), 3u);
    for (const auto& subtitle : result.subtitles) {
        EXPECT_EQ(subtitle.codec, "mov_text");
    }
    EXPECT_TRUE(result.subtitles[1].isForced);
    EXPECT_TRUE(result.attachmentIndexes.empty());
}

TEST_F(FFmpegAcceptsPlans, Eac3DownmixOf96kHzSurround) {
    const MediaInfo info = probe(testsupport::clipsDir() / "surround.mkv");
    ASSERT_EQ(info.audio.size(), 1u);
    ASSERT_EQ(info.audio[0].channels, 8);
    ConversionSettings settings = settingsFor(VideoCodecChoice::keepVideo, OutputContainer::mkv);
    settings.audioLanguages = {};
    Plan plan = Planner::plan(info, settings);
    // AAC stays AAC in either container; the builder's conversion is what is under test here.
    plan.audio[0] = {info.audio[0], StreamAction::convert, "", 640'000, 6};

    const MediaInfo result = convert(info, plan, settings);
    ASSERT_EQ(result.audio.size(), 1u);
    EXPECT_EQ(result.audio[0].codec, "eac3");
    EXPECT_EQ(result.audio[0].channels, 6);
    EXPECT_EQ(result.audio[0].sampleRate, 48'000);
    ASSERT_TRUE(result.video);
    EXPECT_EQ(result.video->codec, "h264"); // copied
}

TEST_F(FFmpegAcceptsPlans, FlacCopiedIntoMp4) {
    const MediaInfo info = probe(testsupport::clipsDir() / "flac.mkv");
    ConversionSettings settings = settingsFor(VideoCodecChoice::keepVideo, OutputContainer::mp4);
    settings.audioLanguages = {};
    const Plan plan = Planner::plan(info, settings);
    // Using at() makes an empty track list throw, which GoogleTest reports as a failure; plain
    // indexing would be undefined behaviour.
    ASSERT_EQ(plan.audio.at(0).action, StreamAction::keep);

    const MediaInfo result = convert(info, plan, settings);
    ASSERT_EQ(result.audio.size(), 1u);
    EXPECT_EQ(result.audio[0].codec, "flac");
}

TEST_F(FFmpegAcceptsPlans, LosslessAudioConvertedToEac3) {
    const MediaInfo info = probe(testsupport::clipsDir() / "flac.mkv");
    ConversionSettings settings = settingsFor(VideoCodecChoice::keepVideo, OutputContainer::mkv);
    settings.audioLanguages = {};
    // The switch that turns the outcome around: the previous test keeps the FLAC track of this
    // same clip, while here it must be converted. The stereo layout has to survive the conversion.
    settings.convertLosslessAudio = true;
    const Plan plan = Planner::plan(info, settings);
    ASSERT_EQ(plan.audio.at(0).action, StreamAction::convert);

    const MediaInfo result = convert(info, plan, settings);
    ASSERT_EQ(result.audio.size(), 1u);
    EXPECT_EQ(result.audio[0].codec, "eac3");
    EXPECT_EQ(result.audio[0].channels, 2);
}

TEST_F(FFmpegAcceptsPlans, InterlacedSourceClipIntoMp4) {
    // A probe clip's call: a segment with all tracks. MP2 cannot go into MP4 and becomes E-AC3.
    const MediaInfo info = probe(testsupport::clipsDir() / "interlaced.ts");
    ASSERT_TRUE(info.video && info.video->isInterlaced());
    const ConversionSettings settings = settingsFor(VideoCodecChoice::hevcX265, OutputContainer::mp4);
    const Plan plan = Planner::plan(info, settings);
    ASSERT_TRUE(plan.deinterlace);
    ASSERT_EQ(plan.audio.at(0).action, StreamAction::convert);

    // The video-only flag stays at its default of false, so the audio goes along with the segment,
    // unlike in the sample encode further down.
    const MediaInfo result = convert(info, plan, settings, Segment{0.2, 0.4});
    ASSERT_TRUE(result.video);
    EXPECT_EQ(result.video->codec, "hevc");
    EXPECT_FALSE(result.video->isInterlaced());
    EXPECT_EQ(result.video->width, 720);
    ASSERT_EQ(result.audio.size(), 1u);
    EXPECT_EQ(result.audio[0].codec, "eac3");
    // A loose upper bound, which shows that the segment limits reached ffmpeg without demanding an
    // exact cut.
    EXPECT_LT(result.duration, 0.8);
}

// Video with 4:2:0 subsampling stores one chroma sample for two pixels in each direction, so
// encoders expect even dimensions. The width of 321 must come out as 320, one pixel less and not
// one more. Both encoders are tried because each gets its own arguments.
TEST_F(FFmpegAcceptsPlans, OddPictureIsScaledToEvenForBothEncoders) {
    const MediaInfo info = probe(testsupport::clipsDir() / "odd-size.mkv");
    ASSERT_TRUE(info.video);
    ASSERT_EQ(info.video->width, 321);
    for (VideoCodecChoice codec : {VideoCodecChoice::hevcX265, VideoCodecChoice::av1SVT}) {
        SCOPED_TRACE(rawValue(codec));
        const ConversionSettings settings = settingsFor(codec, OutputContainer::mkv);
        const Plan plan = Planner::plan(info, settings);
        ASSERT_TRUE(plan.video.isEncode());
        const MediaInfo result = convert(info, plan, settings);
        ASSERT_TRUE(result.video);
        EXPECT_EQ(result.video->width, 320);
        EXPECT_EQ(result.video->height, 240);
    }
}

TEST_F(FFmpegAcceptsPlans, HdrColourCarriedThrough) {
    const MediaInfo info = probe(testsupport::clipsDir() / "hdr.mkv");
    ASSERT_TRUE(info.video && info.video->isHDR());
    const ConversionSettings settings = settingsFor(VideoCodecChoice::hevcX265, OutputContainer::mp4);
    const Plan plan = Planner::plan(info, settings);
    ASSERT_TRUE(plan.video.isEncode());

    const MediaInfo result = convert(info, plan, settings);
    ASSERT_TRUE(result.video);
    // These three tags tell a player how to read the pixel values. If they got lost, the file
    // would still play, but PQ content would be shown with the wrong brightness and colours.
    EXPECT_EQ(result.video->colorTransfer, "smpte2084");
    EXPECT_EQ(result.video->colorPrimaries, "bt2020");
    EXPECT_EQ(result.video->colorSpace, "bt2020nc");
}

TEST_F(FFmpegAcceptsPlans, SampleEncodeHoldsOnlyTheVideoSegment) {
    const MediaInfo info = probe(testsupport::clipsDir() / "long.mkv");
    const ConversionSettings settings = settingsFor(VideoCodecChoice::av1SVT, OutputContainer::mkv);
    const Plan plan = Planner::plan(info, settings);
    const auto segments = Sampler::segments(info.duration);
    // Guards the access to index 1. The second segment is used because its position in the clip
    // also has to be passed on, which the first might not reveal.
    ASSERT_EQ(segments.size(), 2u);

    // With the last argument set to true the audio must disappear even though the plan itself
    // isn't changed. The duration is compared with the segment's length, not the clip's.
    const MediaInfo result = convert(info, plan, settings, segments[1], true);
    ASSERT_TRUE(result.video);
    EXPECT_EQ(result.video->codec, "av1");
    EXPECT_TRUE(result.audio.empty());
    EXPECT_NEAR(result.duration, segments[1].length, 0.3);
}

TEST_F(FFmpegAcceptsPlans, Mp4TextSubtitlesBecomeSrtInMatroska) {
    const MediaInfo info = probe(testsupport::clipsDir() / "subtitles.mp4");
    const ConversionSettings settings = settingsFor(VideoCodecChoice::keepVideo, OutputContainer::mkv);
    const Plan plan = Planner::plan(info, settings);

    const MediaInfo result = convert(info, plan, settings);
    ASSERT_EQ(result.subtitles.size(), 2u);
    // ffmpeg can't store mov_text in Matroska, so a plain stream copy would fail here; the track
    // has to be re-encoded as text. The forced flag must survive that step.
    EXPECT_EQ(result.subtitles[0].codec, "subrip");
    EXPECT_TRUE(result.subtitles[1].isForced);
}

TEST_F(FFmpegAcceptsPlans, AudioOnlyFile) {
    const MediaInfo info = probe(testsupport::clipsDir() / "no-video.mkv");
    ConversionSettings settings = settingsFor(VideoCodecChoice::hevcX265, OutputContainer::mp4);
    settings.audioLanguages = {};
    const Plan plan = Planner::plan(info, settings);
    // HEVC is requested above, but without a video track there is nothing to encode, so the codec
    // choice must have no effect. The builder then has to produce a valid command with audio
    // alone.
    ASSERT_TRUE(plan.video.isNone());

    const MediaInfo result = convert(info, plan, settings);
    EXPECT_FALSE(result.video);
    ASSERT_EQ(result.audio.size(), 1u);
    EXPECT_EQ(result.audio[0].codec, "aac");
}

} // namespace
