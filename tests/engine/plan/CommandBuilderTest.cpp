/*
 * Checks the ffmpeg argument lists built from a source description, a plan and the conversion
 * settings, and the shell text made from such a list for the log. A test fills in the source's
 * streams first and then builds the plan's decisions from them, since the decision helpers take
 * the streams by value and would miss later changes. Two tests compare complete lists; the others
 * look for contiguous runs with contains, because the position of an option decides which file or
 * stream it applies to. The final group checks quoting, once by letting a real shell read the text
 * back, and the number format used for times.
 */
#include "engine/plan/CommandBuilder.h"

#include "engine/tools/ProcessRunner.h"
#include "tests/engine/support/MediaBuilders.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace builders;

namespace {

using Args = std::vector<std::string>;

// Position of `part` as a contiguous run inside `args`, or -1.
long find(const Args& args, const Args& part) {
    // The elements must be adjacent and in order, so {"-c:v", "copy"} also proves that nothing
    // stands between the two. An empty part is found at position 0 of a non-empty list, which is
    // why the mapping test skips its empty expectations.
    auto it = std::search(args.begin(), args.end(), part.begin(), part.end());
    return it == args.end() ? -1 : static_cast<long>(it - args.begin());
}

bool contains(const Args& args, const Args& part) {
    return find(args, part) >= 0;
}

// Expected run that clears six statistics tags on one output stream, each with and without the
// "-eng" suffix: 12 settings, 24 arguments. ffmpeg deletes a tag that is set to an empty value.
// For "a:0" the run starts -metadata:s:a:0, BPS=, -metadata:s:a:0, BPS-eng=. The order counts,
// because it is compared as one contiguous run.
Args staleTags(const std::string& streams) {
    Args args;
    for (const char* tag : {"BPS", "NUMBER_OF_BYTES", "NUMBER_OF_FRAMES", "_STATISTICS_TAGS",
                            "_STATISTICS_WRITING_APP", "_STATISTICS_WRITING_DATE_UTC"}) {
        for (const std::string& value : {std::string(tag) + "=", std::string(tag) + "-eng="}) {
            args.push_back("-metadata:s:" + streams);
            args.push_back(value);
        }
    }
    return args;
}

// Lets a generated run such as staleTags stand between literal pieces of an expected list.
Args concat(std::initializer_list<Args> parts) {
    Args all;
    for (const Args& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// These come first in both complete lists. Progress goes to standard output through pipe:1 while
// messages are limited to errors, -nostdin keeps ffmpeg from reading its input, and -y makes it
// overwrite an existing output instead of asking.
const Args globalOptions{"-nostdin", "-hide_banner", "-y",     "-loglevel",
                         "error",    "-progress",    "pipe:1", "-nostats"};

// A copied track needs no target, so its bitrate is 0 and its channel count empty.
AudioDecision kept(AudioStreamInfo stream) {
    return {std::move(stream), StreamAction::keep, "wird kopiert", 0, {}};
}
// The bitrate is in bit/s and appears in the command in thousands, 448'000 as "448k". Without a
// channel count no -ac option is expected.
AudioDecision convertedTo(AudioStreamInfo stream, int bitrate, std::optional<int> channels = {}) {
    return {std::move(stream), StreamAction::convert, "", bitrate, channels};
}
AudioDecision dropped(AudioStreamInfo stream) {
    return {std::move(stream), StreamAction::drop, "", 0, {}};
}

// Setting the output size does not ask for scaling: the sample test passes a size here and expects
// no -vf. A test that wants a filter has to set scales or deinterlace itself.
Plan encodePlan(int width, int height) {
    Plan plan;
    plan.video = VideoAction::encode();
    plan.outputWidth = width;
    plan.outputHeight = height;
    plan.qualityValue = 23;
    return plan;
}

// Takes the output size from the source, as a copied picture cannot change its dimensions.
Plan copyPlan(const VideoStreamInfo& v) {
    Plan plan;
    plan.video = VideoAction::copy("Video bleibt unverändert");
    plan.outputWidth = v.width;
    plan.outputHeight = v.height;
    return plan;
}

TEST(CommandBuilder, WholeFileConversionIntoMatroska) {
    MediaInfo info = file(video("h264", 3840, 2160, 30'000'000), "/Filme/Der Film (2020).mkv");
    info.video->fieldOrder = "tt";
    // Input numbers count across the whole file, output numbers within one kind. With stream 2
    // dropped, source stream 3 is mapped as 0:3 but addressed as a:1 from then on. It is also the
    // source's default track, yet it ends with disposition 0 because the first output track takes
    // over the default mark.
    info.audio = {audio(1, "truehd", 8, "deu"), audio(2, "ac3", 6, "eng"), audio(3, "aac", 2, "deu", true)};
    info.subtitles = {subtitle(4, "ass"), subtitle(5, "subrip", true)};
    info.attachmentIndexes = {6, 7};

    Plan plan = encodePlan(1920, 1080);
    // With both flags set the filters form one chain, deinterlacing first. Scaling first would
    // blend lines of the two fields, and they could no longer be separated.
    plan.scales = true;
    plan.deinterlace = true;
    plan.qualityValue = 21;
    plan.audio = {convertedTo(info.audio[0], 640'000, 6), dropped(info.audio[1]), kept(info.audio[2])};
    plan.subtitles = {{info.subtitles[0], StreamAction::keep, "", {}},
                      {info.subtitles[1], StreamAction::keep, "", {}}};
    // Attachments are mapped one by one, but a single -c:t copy covers both.
    plan.attachments = {6, 7};

    // The order follows ffmpeg's rules: the input comes before the maps that refer to it, and the
    // output options come before the output path, which is last. Statistics tags are cleared for
    // the encoded video and the converted a:0, while the copied a:1 keeps its tags.
    const Args expected = concat({
        globalOptions,
        {"-i",
         "/Filme/Der Film (2020).mkv",
         "-map",
         "0:0",
         "-map",
         "0:1",
         "-map",
         "0:3",
         "-map",
         "0:4",
         "-map",
         "0:5",
         "-map",
         "0:6",
         "-map",
         "0:7",
         "-map_metadata",
         "0",
         "-map_chapters",
         "0",
         "-vf",
         "bwdif=mode=send_frame:parity=auto:deint=interlaced,scale=1920:1080:flags=lanczos",
         "-c:v",
         "libx265",
         "-preset",
         "slow",
         "-crf",
         "21",
         "-pix_fmt",
         "yuv420p10le",
         "-profile:v",
         "main10",
         "-x265-params",
         "log-level=error:aq-mode=3"},
        staleTags("v:0"),
        {"-c:a:0", "eac3", "-b:a:0", "640k", "-ac:a:0", "6"},
        staleTags("a:0"),
        {"-disposition:a:0",
         "default",
         "-c:a:1",
         "copy",
         "-disposition:a:1",
         "0",
         "-c:s:0",
         "copy",
         "-disposition:s:0",
         "0",
         "-c:s:1",
         "copy",
         "-disposition:s:1",
         "forced",
         "-c:t",
         "copy",
         "-max_muxing_queue_size",
         "4096",
         "-f",
         "matroska",
         "/tmp/out/.quorrin-tmp.Der Film (2020).mkv"},
    });
    EXPECT_EQ(CommandBuilder::arguments(info, plan, ConversionSettings{},
                                        "/tmp/out/.quorrin-tmp.Der Film (2020).mkv", std::nullopt, false),
              expected);
}

TEST(CommandBuilder, SampleEncodeMapsOnlyTheVideo) {
    MediaInfo info = file(video("h264", 1920, 1080, 8'000'000));
    info.audio = {audio(1, "ac3", 6, "deu")};
    info.subtitles = {subtitle(2, "subrip")};
    Plan plan = encodePlan(1920, 1080);
    // The plan keeps an audio track and converts a subtitle, so their absence from the expected
    // list is due to the final argument, true, alone.
    plan.audio = {kept(info.audio[0])};
    plan.subtitles = {{info.subtitles[0], StreamAction::convert, "", "mov_text"}};
    ConversionSettings settings;
    settings.codec = VideoCodecChoice::av1SVT;
    settings.container = OutputContainer::mp4;

    // -ss and -t stand before -i and so act on the input: ffmpeg seeks to 12.5 s and reads 10 s
    // from there. Just the video is mapped, and -an, -sn and -dn also shut out the other kinds.
    // The clip gets no chapters (-1), and MP4 adds +faststart.
    const Args expected = concat({
        globalOptions,
        {"-ss",       "12.500",  "-t",  "10.000",        "-i", "/videos/film.mkv", "-map",       "0:0",
         "-an",       "-sn",     "-dn", "-map_metadata", "0",  "-map_chapters",    "-1",         "-c:v",
         "libsvtav1", "-preset", "6",   "-crf",          "23", "-pix_fmt",         "yuv420p10le"},
        staleTags("v:0"),
        {"-max_muxing_queue_size", "4096", "-f", "mp4", "-movflags", "+faststart", "/tmp/probe-0.mp4"},
    });
    EXPECT_EQ(CommandBuilder::arguments(info, plan, settings, "/tmp/probe-0.mp4",
                                        Segment{12.5, 10}, true),
              expected);
}

TEST(CommandBuilder, ProbeClipKeepsTracksButDropsChapters) {
    MediaInfo info = file(video("hevc", 1920, 1080, 2'000'000));
    info.audio = {audio(1, "ac3", 6, "deu")};
    Plan plan = copyPlan(*info.video);
    plan.audio = {kept(info.audio[0])};
    // A segment together with false for video-only: the tracks stay mapped, but chapters timed for
    // the whole film are left out of the clip.
    const Args args = CommandBuilder::arguments(info, plan, ConversionSettings{}, "/clip.mkv",
                                                Segment{0, 60}, false);
    EXPECT_TRUE(contains(args, {"-ss", "0.000", "-t", "60.000", "-i"}));
    // After -i the option would apply to the output, and ffmpeg would decode and discard
    // everything up to the start. The check above has shown that -ss is there, as find's -1 for a
    // missing one would also pass this comparison.
    EXPECT_LT(find(args, {"-ss"}), find(args, {"-i"}));
    EXPECT_TRUE(contains(args, {"-map", "0:0", "-map", "0:1", "-map_metadata", "0", "-map_chapters", "-1"}));
    EXPECT_TRUE(contains(args, {"-c:v", "copy", "-c:a:0", "copy", "-disposition:a:0", "default"}));
}

TEST(CommandBuilder, VideoMappingFollowsStreamAndAction) {
    // present is one contiguous run, whereas each entry of absent is looked for by itself. The
    // hvc1 tag is expected for HEVC in MP4, copied or encoded, and not for other codecs or for
    // MKV; some players accept HEVC in MP4 only under that tag.
    struct Case {
        const char* what;
        std::optional<VideoStreamInfo> source;
        VideoAction action;
        OutputContainer container;
        VideoCodecChoice codec;
        Args present;
        Args absent;
    };
    const VideoStreamInfo hevc = video("hevc", 1280, 720, 2'000'000);
    const VideoStreamInfo h264 = video("h264", 1280, 720, 2'000'000);
    const auto mp4 = OutputContainer::mp4;
    const auto mkv = OutputContainer::mkv;
    const auto copy = VideoAction::copy("x");
    const auto encode = VideoAction::encode();
    // clang-format off
    const Case cases[] = {
        {"no video stream", std::nullopt, VideoAction::none(), mkv, VideoCodecChoice::hevcX265, {}, {"-c:v"}},
        {"video present, action none", hevc, VideoAction::none(), mkv, VideoCodecChoice::hevcX265, {}, {"-c:v"}},
        {"HEVC copied into MP4 is tagged", hevc, copy, mp4, VideoCodecChoice::hevcX265,
         {"-c:v", "copy", "-tag:v", "hvc1"}, {}},
        {"HEVC copied into MKV", hevc, copy, mkv, VideoCodecChoice::hevcX265, {"-c:v", "copy"}, {"-tag:v"}},
        {"H.264 copied into MP4", h264, copy, mp4, VideoCodecChoice::hevcX265, {"-c:v", "copy"}, {"-tag:v"}},
        {"HEVC encoded into MP4 is tagged", h264, encode, mp4, VideoCodecChoice::hevcX265,
         {"-x265-params", "log-level=error:aq-mode=3", "-tag:v", "hvc1"}, {}},
        {"AV1 encoded into MP4", h264, encode, mp4, VideoCodecChoice::av1SVT, {"-c:v", "libsvtav1"}, {"-tag:v"}},
        {"no filters, no -vf", h264, encode, mkv, VideoCodecChoice::hevcX265, {"-c:v", "libx265"}, {"-vf"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MediaInfo info = file(c.source);
        Plan plan;
        plan.video = c.action;
        ConversionSettings settings;
        settings.container = c.container;
        settings.codec = c.codec;
        // The path ends in .mkv for the MP4 rows too, since the container is taken from the
        // settings and not from the file name.
        const Args args = CommandBuilder::arguments(info, plan, settings, "/out.mkv", std::nullopt, false);
        if (!c.present.empty()) {
            EXPECT_TRUE(contains(args, c.present));
        }
        for (const std::string& option : c.absent) {
            EXPECT_FALSE(contains(args, {option}));
        }
        // A map for the video needs both a source stream and an action other than none; either one
        // missing leaves it out.
        EXPECT_EQ(contains(args, {"-map", "0:0"}), c.source && !c.action.isNone());
        // A copied stream keeps its statistics, which still describe the unchanged data; after
        // encoding they would be wrong.
        EXPECT_EQ(contains(args, staleTags("v:0")), c.action.isEncode());
    }
}

TEST(CommandBuilder, AudioOutputIndexesDispositionsAndConversions) {
    MediaInfo info = file(video("hevc", 1920, 1080, 2'000'000));
    // The four tracks cover both conversions and a copy around one dropped track, so from the
    // third on the source order and the output numbers drift apart.
    info.audio = {audio(1, "dts", 6, "deu"), audio(2, "ac3", 2, "deu", true), audio(3, "eac3", 2, "eng"),
                  audio(4, "truehd", 8, "deu")};
    Plan plan = copyPlan(*info.video);
    plan.audio = {convertedTo(info.audio[0], 448'000), kept(info.audio[1]), dropped(info.audio[2]),
                  convertedTo(info.audio[3], 640'500, 6)};
    const Args args =
        CommandBuilder::arguments(info, plan, ConversionSettings{}, "/o.mkv", std::nullopt, false);

    // Ending the run with -map_metadata proves that no further map follows, so the dropped stream
    // 3 and any surplus track would be noticed.
    EXPECT_TRUE(contains(args, {"-map", "0:1", "-map", "0:2", "-map", "0:4", "-map_metadata"}));
    EXPECT_TRUE(contains(
        args,
        concat({{"-c:a:0", "eac3", "-b:a:0", "448k"}, staleTags("a:0"), {"-disposition:a:0", "default"}})));
    // The first conversion names no channel count, so ffmpeg is not told to change it.
    EXPECT_FALSE(contains(args, {"-ac:a:0"}));
    // The source's default track is not the output's first: it loses its default mark.
    EXPECT_TRUE(contains(args, {"-c:a:1", "copy", "-disposition:a:1", "0"}));
    // Output index 2 is the source's fourth stream; kbit/s are truncated.
    EXPECT_TRUE(contains(args, concat({{"-c:a:2", "eac3", "-b:a:2", "640k", "-ac:a:2", "6"},
                                       staleTags("a:2"),
                                       {"-disposition:a:2", "0"}})));
    // Three of the four tracks survive, which makes a:2 the highest output number.
    EXPECT_FALSE(contains(args, {"-c:a:3"}));
    EXPECT_FALSE(contains(args, staleTags("a:1")));
}

TEST(CommandBuilder, SubtitlesAreCopiedOrConvertedToTheirTarget) {
    MediaInfo info = file(video("hevc", 1920, 1080, 2'000'000));
    info.subtitles = {subtitle(2, "mov_text"), subtitle(3, "hdmv_pgs_subtitle"), subtitle(4, "subrip", true)};
    Plan plan = copyPlan(*info.video);
    // The last member is the target codec and goes unchanged into -c:s. With the image subtitle
    // dropped, source stream 4 becomes s:1 and takes its forced mark along.
    plan.subtitles = {{info.subtitles[0], StreamAction::convert, "", "srt"},
                      {info.subtitles[1], StreamAction::drop, "", {}},
                      {info.subtitles[2], StreamAction::keep, "", {}}};
    const Args args =
        CommandBuilder::arguments(info, plan, ConversionSettings{}, "/o.mkv", std::nullopt, false);
    EXPECT_TRUE(contains(args, {"-map", "0:2", "-map", "0:4", "-map_metadata"}));
    // The closing -max_muxing_queue_size shows that neither a third subtitle nor an attachment
    // option comes in between.
    EXPECT_TRUE(contains(args, {"-c:s:0", "srt", "-disposition:s:0", "0", "-c:s:1", "copy",
                                "-disposition:s:1", "forced", "-max_muxing_queue_size"}));
    EXPECT_FALSE(contains(args, {"-c:t"}));
}

TEST(CommandBuilder, FlacCopiedIntoMp4IsAllowedExplicitly) {
    struct Case {
        const char* what;
        OutputContainer container;
        StreamAction action;
        bool videoOnly;
        bool strict;
    };
    // The option is expected in one combination: FLAC reaches an MP4 output unchanged. Another
    // container, a conversion to another codec or a command without audio each removes the need
    // for it.
    const Case cases[] = {
        {"copied into MP4", OutputContainer::mp4, StreamAction::keep, false, true},
        {"copied into MKV", OutputContainer::mkv, StreamAction::keep, false, false},
        {"converted in MP4", OutputContainer::mp4, StreamAction::convert, false, false},
        {"sample encode maps no audio", OutputContainer::mp4, StreamAction::keep, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MediaInfo info = file(video("hevc", 1920, 1080, 2'000'000));
        info.audio = {audio(1, "flac", 2, "deu")};
        Plan plan = copyPlan(*info.video);
        // The converted track becomes E-AC3, so no FLAC arrives in the output although the source
        // holds it.
        plan.audio = {c.action == StreamAction::keep ? kept(info.audio[0])
                                                     : convertedTo(info.audio[0], 224'000)};
        ConversionSettings settings;
        settings.container = c.container;
        const Args args = CommandBuilder::arguments(info, plan, settings, "/o", std::nullopt, c.videoOnly);
        // The longer run fixes the option's value and its place. The second check covers the
        // negative rows, where the option must not turn up anywhere in the list.
        EXPECT_EQ(contains(args, {"-strict", "experimental", "-max_muxing_queue_size"}), c.strict);
        EXPECT_EQ(contains(args, {"-strict"}), c.strict);
    }
}

TEST(CommandBuilder, RelativePathsCannotPassForOptionsOrProtocols) {
    MediaInfo info = file(video("hevc", 640, 360, 1'000'000), "-i.mkv");
    const Plan plan = copyPlan(*info.video);
    const Args args =
        CommandBuilder::arguments(info, plan, ConversionSettings{}, "http:x.mkv", std::nullopt, false);
    // ffmpeg would take a leading dash for an option and "http:" for a protocol. The "./" in front
    // makes both plain file names; absolute paths, as in the other tests, need no such prefix.
    EXPECT_TRUE(contains(args, {"-i", "./-i.mkv"}));
    EXPECT_EQ(args.back(), "./http:x.mkv");
}

TEST(CommandBuilderEncoder, OptionsPerCodecAndColour) {
    VideoStreamInfo hdr = video("hevc", 3840, 2160);
    hdr.colorTransfer = "smpte2084";
    hdr.colorPrimaries = "bt2020";
    hdr.colorSpace = "bt2020nc";
    // Without a colour space the matching -colorspace option is left out, while the two known
    // fields are still written.
    VideoStreamInfo hlgWithoutSpace = video("hevc", 3840, 2160);
    hlgWithoutSpace.colorTransfer = "arib-std-b67";
    hlgWithoutSpace.colorPrimaries = "bt2020";
    // Primaries and transfer are set here too, yet the x265 SDR row expects no colour options:
    // they are written for HDR sources alone.
    VideoStreamInfo sdr = video("h264", 1920, 1080);
    sdr.colorPrimaries = "bt709";
    sdr.colorTransfer = "bt709";

    // The expected lists are complete, so an additional option fails as well. Both HDR transfer
    // curves add the same two x265 parameters, and SVT-AV1 gets the colour options without any
    // x265 parameter. For keepVideo the quality, the speed and the colours have no effect.
    struct Case {
        const char* what;
        VideoCodecChoice codec;
        VideoStreamInfo source;
        OutputContainer container;
        Args expected;
    };
    const auto mkv = OutputContainer::mkv;
    // clang-format off
    const Case cases[] = {
        {"x265 SDR", VideoCodecChoice::hevcX265, sdr, mkv,
         {"-c:v", "libx265", "-preset", "slow", "-crf", "25", "-pix_fmt", "yuv420p10le", "-profile:v", "main10",
          "-x265-params", "log-level=error:aq-mode=3"}},
        {"x265 HDR10 into MP4", VideoCodecChoice::hevcX265, hdr, OutputContainer::mp4,
         {"-c:v", "libx265", "-preset", "slow", "-crf", "25", "-pix_fmt", "yuv420p10le", "-profile:v", "main10",
          "-x265-params", "log-level=error:aq-mode=3:hdr10-opt=1:repeat-headers=1", "-color_primaries", "bt2020",
          "-color_trc", "smpte2084", "-colorspace", "bt2020nc", "-tag:v", "hvc1"}},
        {"x265 HLG without colour space", VideoCodecChoice::hevcX265, hlgWithoutSpace, mkv,
         {"-c:v", "libx265", "-preset", "slow", "-crf", "25", "-pix_fmt", "yuv420p10le", "-profile:v", "main10",
          "-x265-params", "log-level=error:aq-mode=3:hdr10-opt=1:repeat-headers=1", "-color_primaries", "bt2020",
          "-color_trc", "arib-std-b67"}},
        {"SVT-AV1 HDR", VideoCodecChoice::av1SVT, hdr, OutputContainer::mp4,
         {"-c:v", "libsvtav1", "-preset", "6", "-crf", "25", "-pix_fmt", "yuv420p10le", "-color_primaries",
          "bt2020", "-color_trc", "smpte2084", "-colorspace", "bt2020nc"}},
        {"keep video", VideoCodecChoice::keepVideo, hdr, OutputContainer::mp4, {"-c:v", "copy"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Quality 25 goes through as -crf for both encoders. The normal speed level means preset
        // "slow" for x265 and 6 for SVT-AV1.
        EXPECT_EQ(CommandBuilder::encoderArguments(c.codec, 25, SpeedLevel::normal, c.source, c.container),
                  c.expected);
    }
    // One step faster changes the x265 preset from "slow" to "medium".
    EXPECT_TRUE(
        contains(CommandBuilder::encoderArguments(VideoCodecChoice::hevcX265, 25, SpeedLevel::fast, sdr, mkv),
                 {"-preset", "medium"}));
}

TEST(CommandBuilderLog, QuotesWhatAShellWouldSplitOrInterpret) {
    struct Case {
        std::string element;
        std::string shown;
    };
    // Text made up of harmless characters stays bare; anything else is wrapped in single quotes,
    // inside which a shell interprets nothing. A single quote cannot stand inside them, so it
    // closes the quoting, adds an escaped quote and opens it again: Director's becomes
    // 'Director'\''s. Letters outside ASCII are quoted too, and an empty argument needs '' or it
    // would vanish.
    const Case cases[] = {
        {"-crf", "-crf"},
        {"scale=1920:1080:flags=lanczos", "scale=1920:1080:flags=lanczos"},
        {"/Filme/Der Film.mkv", "'/Filme/Der Film.mkv'"},
        {"Director's Cut.mkv", "'Director'\\''s Cut.mkv'"},
        {"a$HOME", "'a$HOME'"},
        {"x*", "'x*'"},
        {"`id`", "'`id`'"},
        {"a\\b", "'a\\b'"},
        {"Übung.mkv", "'Übung.mkv'"},
        {"a\nb", "'a\nb'"},
        {"~/x", "'~/x'"},
        {"50%+@,", "50%+@,"},
        {"", "''"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        EXPECT_EQ(CommandBuilder::displayString("/usr/bin/ffmpeg", {c.element}),
                  "/usr/bin/ffmpeg " + c.shown);
    }
    // The program path follows the same quoting rule as the arguments.
    EXPECT_EQ(CommandBuilder::displayString("/opt/my tools/ffmpeg", {"-i", "a b", "-y"}),
              "'/opt/my tools/ffmpeg' -i 'a b' -y");
}

TEST(CommandBuilderLog, PastedIntoAShellGivesBackEveryArgument) {
    // Covers word splitting, expansion of variables, commands, file names and braces, comments,
    // redirection and command separators, along with an empty argument and one that contains a
    // line break.
    const Args nasty{
        "plain", "two words", "it's",          "\"quoted\"",      "$HOME",   "`id`", "$(id)", "a\\b", "*",
        "~",     "",          "tab\there",     "line\nbreak",     "!x",      "#x",   "{a,b}", "a;b",  "a&b",
        "a|b",   "<x>",       "Übung (1).mkv", "-metadata:s:a:0", "BPS-eng="};
    // printf reuses its format until the arguments run out, so every argument comes back in its
    // own brackets. If "two words" were split, it would print [two][words] instead of [two words],
    // and the empty argument prints [].
    Args args{"[%s]"};
    args.insert(args.end(), nasty.begin(), nasty.end());
    const std::string line = CommandBuilder::displayString("/usr/bin/printf", args);
    const ProcessOutput shell = ProcessRunner::run("/bin/sh", {"-c", line});
    // Stops with the shell's own message if the line could not be parsed or run; comparing the
    // output would then say little.
    ASSERT_EQ(shell.status, 0) << shell.stderrText();
    std::string expected;
    for (const std::string& argument : nasty) {
        expected += "[" + argument + "]";
    }
    // Compared byte for byte: the format adds no line feed, so any line break in the output comes
    // from an argument.
    EXPECT_EQ(shell.stdoutBytes, expected);
}

TEST(CommandBuilderLog, FormatsSecondsWithThreeDecimals) {
    // The same form appears in -ss and -t. Three decimals are written even for whole numbers, and
    // further digits are rounded away, so 1/3 becomes "0.333" and 2889.4, which has no exact
    // binary form, still reads "2889.400".
    EXPECT_EQ(CommandBuilder::format(12.5), "12.500");
    EXPECT_EQ(CommandBuilder::format(0), "0.000");
    EXPECT_EQ(CommandBuilder::format(2889.4), "2889.400");
    EXPECT_EQ(CommandBuilder::format(1.0 / 3), "0.333");
}

} // namespace
