/*
 * Checks the values that the video and include cells are built from, without a model or a view.
 * Single files and lists of files go in, and plain content structs with texts, flags and states
 * come out. The folder tests mix files with and without video or a probe result, because those
 * differences decide what is counted.
 */
#include "ui/table/IncludeContent.h"
#include "ui/table/VideoContent.h"

#include "tests/ui/TableRecords.h"

#include <gtest/gtest.h>

using namespace tabletest;

TEST(VideoContentTest, TheCellFollowsTheStateOfTheProbe) {
    auto probing = file("a.mkv", std::nullopt);
    auto unreadable = file("b.mkv", std::nullopt);
    // Both files lack a probe result; the error text alone turns "still probing" into
    // "unreadable".
    unreadable->setProbeError("ffprobe kann die Datei nicht lesen.");
    auto audioOnly = file("c.mka");

    EXPECT_EQ(VideoContent::of(*probing).kind, VideoContent::Kind::probing);
    EXPECT_EQ(VideoContent::of(*unreadable).kind, VideoContent::Kind::unreadable);
    EXPECT_EQ(VideoContent::of(*audioOnly).kind, VideoContent::Kind::noVideo);
}

TEST(VideoContentTest, FactsWithHdrAndInterlaceMarks) {
    MediaInfo info = video("hevc", 3840, 2160, 4'250'000);
    info.video->colorTransfer = "smpte2084";
    info.video->fieldOrder = "tt";
    const auto content = VideoContent::of(*file("a.mkv", info));
    EXPECT_EQ(content.kind, VideoContent::Kind::facts);
    EXPECT_EQ(content.codec, "HEVC");
    EXPECT_TRUE(content.modern);
    EXPECT_EQ(content.resolution, "2160p");
    EXPECT_TRUE(content.hdr);
    EXPECT_TRUE(content.interlaced);
    // 4,250,000 bit/s are 4.25 Mbit/s, which is expected as "4,2" with a decimal comma, not as
    // "4,3".
    EXPECT_EQ(content.bitrate, "4,2 Mbit/s");
}

TEST(FolderVideoContentTest, CodecsAndClassesByFrequencyOverFilesWithVideo) {
    auto excluded = file("d.mkv", video("av1", 1920, 1080, 3'000'000));
    excluded->setIncluded(false);
    const std::vector<FileItemPtr> files{file("a.mkv", video("h264", 1280, 720, 1'000'000)),
                                         file("b.mkv", video("av1", 1920, 1080, 2'000'000)),
                                         file("c.mkv", video("av1", 1920, 1080, 6'000'000)), excluded,
                                         file("e.mka"), file("f.mkv", std::nullopt)};
    const auto content = FolderVideoContent::of(files);
    EXPECT_FALSE(content.empty);
    // AV1 occurs three times and H.264 once, so AV1 leads although the H.264 file is first in the
    // list. The classes follow the same rule: three files with 1080p, one with 720p.
    EXPECT_EQ(content.codecs, "AV1/H.264");
    EXPECT_FALSE(content.allModern);
    EXPECT_EQ(content.classes, "1080p/720p");
    EXPECT_TRUE(content.mixedClasses);
    // (1 + 2 + 6 + 3) / 4 = 3.0. The audio file and the unprobed one add neither to the sum nor to
    // the divisor.
    EXPECT_EQ(content.meanBitrate, "Ø 3,0 Mbit/s"); // over the four files with video, inclusion aside
    EXPECT_EQ(content.tooltip, "AV1 1080p: 3 Dateien\nH.264 720p: 1 Dateien");
}

TEST(FolderVideoContentTest, OneModernCodecOneClassAndAnEmptyFolder) {
    const auto hevc = FolderVideoContent::of(
        {file("a.mkv", video("hevc", 1920, 1080)), file("b.mkv", video("hevc", 1920, 1080))});
    EXPECT_EQ(hevc.codecs, "HEVC");
    EXPECT_TRUE(hevc.allModern);
    EXPECT_FALSE(hevc.mixedClasses);
    // A folder with files still counts as empty here when none of them has known video.
    EXPECT_TRUE(FolderVideoContent::of({file("a.mkv", std::nullopt), file("b.mka")}).empty);
}

TEST(FolderNameTest, FileCountSaysDateiForOne) {
    EXPECT_EQ(fileCountText(1), "1 Datei");
    EXPECT_EQ(fileCountText(0), "0 Dateien");
    EXPECT_EQ(fileCountText(12), "12 Dateien");
}

TEST(IncludeContentTest, AFileBoxNeedsAProbeResultAndAnIdleModel) {
    auto analysed = file("a.mkv");
    auto unanalysed = file("b.mkv", std::nullopt);
    EXPECT_TRUE(IncludeContent::ofFile(*analysed, false).enabled);
    EXPECT_FALSE(IncludeContent::ofFile(*analysed, true).enabled);
    EXPECT_FALSE(IncludeContent::ofFile(*unanalysed, false).enabled);
    analysed->setIncluded(false);
    EXPECT_EQ(IncludeContent::ofFile(*analysed, false).state, IncludeContent::State::off);
    // valueOnClick is the value a click would set, so an unchecked box yields true.
    EXPECT_TRUE(IncludeContent::ofFile(*analysed, false).valueOnClick);
}

TEST(IncludeContentTest, AFolderBoxCyclesMixedOnOffOverItsAnalysedFiles) {
    auto a = file("a.mkv");
    auto b = file("b.mkv");
    auto unanalysed = file("c.mkv", std::nullopt);
    unanalysed->setIncluded(false); // takes no part
    b->setIncluded(false);
    // If the unanalysed file counted, its fixed "off" would keep the folder mixed in the second
    // step, where "on" is expected.
    const std::vector<FileItemPtr> folder{a, b, unanalysed};

    struct Step {
        IncludeContent::State state;
        bool valueOnClick;
    };
    const Step cycle[] = {{IncludeContent::State::mixed, true},
                          {IncludeContent::State::on, false},
                          {IncludeContent::State::off, true},
                          {IncludeContent::State::on, false}};
    // Each turn applies the value the previous state offered. Starting with a on and b off: mixed
    // gives true, both on gives false, both off gives true, and both on again closes the cycle.
    for (const auto& step : cycle) {
        const auto content = IncludeContent::ofFolder(folder, false);
        EXPECT_EQ(content.state, step.state);
        EXPECT_EQ(content.valueOnClick, step.valueOnClick);
        a->setIncluded(content.valueOnClick);
        b->setIncluded(content.valueOnClick);
    }
    EXPECT_FALSE(IncludeContent::ofFolder(folder, true).enabled);
    // Even with an idle model the box is disabled when no file in the folder has been analysed,
    // since a click would change nothing.
    EXPECT_FALSE(IncludeContent::ofFolder({unanalysed}, false).enabled);
}
