/*
 * Checks the text of the ffmpeg command that compares a sample with its source, without running a
 * comparison. Two helpers build media info and plans by hand, since only sizes, scaling and
 * deinterlacing vary between the cases. The first test fixes the whole argument list, the second
 * the filter graph for each kind of plan. The last one runs ffmpeg for real, to show that an
 * escaped log path survives the parsing of the graph.
 */
#include "engine/sample/SamplerVmaf.h"

#include "engine/tools/ProcessRunner.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The path is never opened: the tests that use this info just build strings from it, so no such
// file has to exist.
MediaInfo sourceOfSize(int width, int height) {
    MediaInfo info;
    info.url = "/videos/Film.mkv";
    info.duration = 60;
    VideoStreamInfo video;
    video.codec = "h264";
    video.width = width;
    video.height = height;
    video.fps = 25;
    info.video = video;
    return info;
}

Plan encodePlan(int width, int height, bool scales, bool deinterlace) {
    Plan plan;
    plan.video = VideoAction::encode();
    plan.outputWidth = width;
    plan.outputHeight = height;
    plan.scales = scales;
    plan.deinterlace = deinterlace;
    plan.qualityValue = 23;
    return plan;
}

TEST(SamplerVmaf, ArgumentListComparesTheSampleWithTheSameStretchOfTheSource) {
    // The order matters: ffmpeg applies -ss and -t to the input that follows, so they cut the
    // source and leave the sample whole. Both streams are then reset to start at time zero,
    // otherwise frames of the sample would be paired with the wrong frames of the source. The
    // start of 13.6 s is written with three decimals.
    const auto arguments =
        Sampler::vmafArguments("/tmp/work/probe-A.mkv", sourceOfSize(128, 72),
                               encodePlan(128, 72, false, false), {13.6, 10}, "/tmp/work/vmaf-B.json", 8);
    EXPECT_THAT(arguments,
                ::testing::ElementsAre(
                    "-nostdin", "-hide_banner", "-loglevel", "error", "-i", "/tmp/work/probe-A.mkv", "-ss",
                    "13.600", "-t", "10.000", "-i", "/videos/Film.mkv", "-lavfi",
                    "[0:v]format=yuv420p,setpts=PTS-STARTPTS[d];"
                    "[1:v]format=yuv420p,setpts=PTS-STARTPTS[r];"
                    "[d][r]libvmaf=log_fmt=json:log_path=/tmp/work/vmaf-B.json:n_threads=8:"
                    "n_subsample=1",
                    "-f", "null", "-"));
}

TEST(SamplerVmaf, FilterChainsFollowThePlan) {
    struct Case {
        std::string name;
        MediaInfo info;
        Plan plan;
        std::string graph;
    };
    const std::string tail = "format=yuv420p,setpts=PTS-STARTPTS";
    // The source size decides the frame step, not the output size: 3840x2160 is 8,294,400 pixels
    // and gives 3, although its output of 1920x1080 has just 2,073,600. A source of 1920x1080
    // stays at 1, and 2500x1002, with 2,505,000 pixels, is over the limit again.
    const std::vector<Case> cases{
        // Scaled down for the encode: the sample goes back up to the source size before comparing; a
        // 4K source compares every third frame.
        {"scaled 4K", sourceOfSize(3840, 2160), encodePlan(1920, 1080, true, false),
         "[0:v]scale=3840:2160:flags=bicubic," + tail + "[d];[1:v]" + tail +
             "[r];[d][r]libvmaf=log_fmt=json:log_path=/w/v.json:n_threads=4:n_subsample=3"},
        // The reference is deinterlaced the way the encode was.
        {"interlaced", sourceOfSize(720, 576), encodePlan(720, 576, false, true),
         "[0:v]" + tail + "[d];[1:v]bwdif=mode=send_frame:parity=auto:deint=interlaced," + tail +
             "[r];[d][r]libvmaf=log_fmt=json:log_path=/w/v.json:n_threads=4:n_subsample=1"},
        {"both", sourceOfSize(1920, 1080), encodePlan(1280, 720, true, true),
         "[0:v]scale=1920:1080:flags=bicubic," + tail +
             "[d];[1:v]bwdif=mode=send_frame:parity=auto:deint=interlaced," + tail +
             "[r];[d][r]libvmaf=log_fmt=json:log_path=/w/v.json:n_threads=4:n_subsample=1"},
        // Exactly 2 500 000 pixels is not more than the threshold; one pixel row more is.
        {"threshold", sourceOfSize(2500, 1000), encodePlan(2500, 1000, false, false),
         "[0:v]" + tail + "[d];[1:v]" + tail +
             "[r];[d][r]libvmaf=log_fmt=json:log_path=/w/v.json:n_threads=4:n_subsample=1"},
        {"above threshold", sourceOfSize(2500, 1002), encodePlan(2500, 1002, false, false),
         "[0:v]" + tail + "[d];[1:v]" + tail +
             "[r];[d][r]libvmaf=log_fmt=json:log_path=/w/v.json:n_threads=4:n_subsample=3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sampler::vmafFilterGraph(c.info, c.plan, "/w/v.json", 4), c.graph) << c.name;
    }
}

// The installed ffmpeg has no libvmaf, but psnr takes a file path the same way: what it writes shows
// where ffmpeg's two parsing levels put an escaped path.
TEST(SamplerVmaf, EscapedLogPathReachesTheFilterUnchanged) {
    testsupport::TempDir root;
    // Each name holds characters that mean something in a filter graph or in its options, such as
    // separators, quotes, brackets and backslashes, or blanks at the edges, which a parser may
    // trim. One name mixes them, and the last covers text beyond ASCII.
    const std::vector<std::string> folders{"a:b",
                                           "c,d",
                                           "e'f",
                                           "g[h]i",
                                           "j;k",
                                           "l m",
                                           "n\\o",
                                           " blanks around ",
                                           "all :,'[]; \\ at once",
                                           "Überspielung"};
    for (const auto& folder : folders) {
        const auto stats = root / folder / "vmaf-1.json";
        // The folder has to exist beforehand, because ffmpeg creates the file but not its parents.
        std::filesystem::create_directories(stats.parent_path());
        const auto output = ProcessRunner::run(
            Tools::locate().ffmpeg,
            {"-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
             "testsrc2=size=32x32:duration=0.2", "-f", "lavfi", "-i", "testsrc2=size=32x32:duration=0.2",
             "-lavfi", "[0:v][1:v]psnr=stats_file=" + Sampler::filterGraphOptionValue(stats.string()), "-f",
             "null", "-"});
        EXPECT_EQ(output.status, 0) << folder << ": " << output.stderrText();
        // The exit status alone would not do: a path that lost or gained a character could still
        // be writable, and the file would then lie under another name.
        EXPECT_TRUE(std::filesystem::is_regular_file(stats)) << folder;
    }
}

} // namespace
