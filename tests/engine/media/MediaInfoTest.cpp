/*
 * Checks the values that stream and container descriptions derive from their raw fields: bitrates,
 * sizes, labels and yes/no properties. The tests build a description from just the fields that
 * matter and leave the others at their defaults, which is how missing information is represented.
 * The stream estimates feed the container's: videoBitrate starts from file size and duration and
 * takes out what audio and image subtitles are estimated to use, so a changed estimate for a codec
 * also moves the expected video rates. The last test covers equality and hashing, which let the
 * descriptions serve as set elements.
 */
#include "engine/media/MediaInfo.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <unordered_set>

namespace {

// The index is fixed at 1, so two calls with equal arguments give equal streams, which the hash
// test depends on. Profile, bitrate and sample rate stay empty unless given, and empty means
// unknown.
AudioStreamInfo audio(std::string codec, int channels, std::optional<std::string> profile = std::nullopt,
                      std::optional<std::int64_t> bitrate = std::nullopt,
                      std::optional<int> sampleRate = std::nullopt) {
    return AudioStreamInfo{.index = 1,
                           .codec = std::move(codec),
                           .profile = std::move(profile),
                           .channels = channels,
                           .bitrate = bitrate,
                           .sampleRate = sampleRate};
}

TEST(AudioStreamInfo, EffectiveBitrateFallsBackByCodecAndChannels) {
    struct Case {
        AudioStreamInfo stream;
        double expected;
    };
    // PCM is channels × sample rate × 24 bits, whatever the sample format says: 2 × 44,100 × 24 =
    // 2,116,800. Without a usable rate 48,000 is taken, so six channels give 6 × 48,000 × 24 =
    // 6,912,000, and 0 channels count as one, giving 1,152,000. FLAC is 450,000 per channel with a
    // minimum of two, hence 900,000 for mono and 2,700,000 for six. For the other codecs the rows
    // give fixed figures, which can depend on the channel count or, for DTS, on the profile.
    const Case cases[] = {
        {audio("ac3", 1), 192'000},
        {audio("ac3", 2), 192'000},
        {audio("ac3", 6), 448'000},
        {audio("eac3", 8), 640'000},
        {audio("eac3", 2), 224'000},
        {audio("flac", 1), 900'000}, // two channels assumed at least
        {audio("flac", 6), 2'700'000},
        {audio("pcm_s16le", 2, {}, {}, 44'100), 2'116'800}, // counted at 24 bits
        {audio("pcm_s24le", 6), 6'912'000},                 // no sample rate
        {audio("pcm_s16le", 0), 1'152'000},                 // at least one channel
        {audio("pcm_s16le", 2, {}, {}, 0), 2'304'000},      // a stated rate of 0 is no rate
        {audio("dts", 6, "DTS-HD MA"), 3'500'000},
        {audio("dts", 6, "DTS"), 1'509'000},
        {audio("dts", 2), 1'509'000},
        {audio("truehd", 8), 3'000'000},
        {audio("aac", 2), 160'000},
        {audio("opus", 6), 320'000},
        {audio("mp3", 2), 192'000},
        {audio("wmapro", 2), 256'000},
        {audio("ac3", 6, {}, 640'000), 640'000}, // a stated rate wins
        {audio("ac3", 6, {}, 0), 448'000},       // a stated 0 counts as none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream.codec + " " + std::to_string(c.stream.channels));
        EXPECT_DOUBLE_EQ(c.stream.effectiveBitrate(), c.expected);
    }
}

TEST(AudioStreamInfo, LosslessAndDisplayNames) {
    struct Case {
        AudioStreamInfo stream;
        bool lossless;
        std::string display;
    };
    // For DTS the profile decides both answers: either DTS-HD profile counts as lossless and
    // becomes the display name, while a plain or missing profile gives a lossy "DTS". PCM loses
    // its sample format in the display, and a codec without a display name of its own, such as
    // wmapro, is shown in upper case.
    const Case cases[] = {
        {audio("dts", 6, "DTS-HD MA"), true, "DTS-HD MA"},
        {audio("dts", 6, "DTS-HD HRA"), true, "DTS-HD HRA"},
        {audio("dts", 6, "DTS"), false, "DTS"},
        {audio("dts", 6), false, "DTS"},
        {audio("truehd", 8), true, "TrueHD"},
        {audio("mlp", 2), true, "MLP"},
        {audio("alac", 2), true, "ALAC"},
        {audio("pcm_s24le", 2), true, "PCM"},
        {audio("eac3", 6), false, "E-AC3"},
        {audio("aac", 2), false, "AAC"},
        {audio("wmapro", 2), false, "WMAPRO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream.codec);
        EXPECT_EQ(c.stream.isLossless(), c.lossless);
        EXPECT_EQ(c.stream.codecDisplay(), c.display);
    }
}

TEST(AudioStreamInfo, ChannelsDisplay) {
    // Counts without a name of their own are printed as a number, and that includes 0.
    const std::pair<int, std::string> cases[] = {
        {1, "Mono"}, {2, "Stereo"}, {3, "3 Kanäle"}, {6, "5.1"}, {8, "7.1"}, {0, "0 Kanäle"},
    };
    for (const auto& [channels, text] : cases) {
        EXPECT_EQ(audio("ac3", channels).channelsDisplay(), text);
    }
}

TEST(VideoStreamInfo, ResolutionClassCountsWidthAsMuchAsHeight) {
    struct Case {
        int width, height;
        std::string expected;
    };
    // Either dimension can lift a picture into a class. 1920x800 is 1080p by its width although
    // 800 lines would not reach it, and 1440x1080 is 1080p by its height although the width falls
    // short. Below the named classes the height itself is used, so 128x72 gives "72p" and an
    // unknown size gives "0p".
    const Case cases[] = {
        {3840, 2160, "2160p"}, {3840, 1600, "2160p"}, {2560, 1440, "1440p"}, {1920, 800, "1080p"},
        {1440, 1080, "1080p"}, {1280, 528, "720p"},   {960, 720, "720p"},    {720, 576, "576p"},
        {720, 480, "480p"},    {128, 72, "72p"},      {0, 0, "0p"},
    };
    for (const Case& c : cases) {
        VideoStreamInfo v{.width = c.width, .height = c.height};
        EXPECT_EQ(v.resolutionClass(), c.expected) << c.width << "x" << c.height;
    }
}

TEST(VideoStreamInfo, InterlaceAndHdrFlags) {
    struct Case {
        std::optional<std::string> fieldOrder;
        bool interlaced;
    };
    // The four interlaced orders match in lower case alone; "TT", an empty text and a missing
    // value all count as not interlaced.
    const Case orders[] = {
        {"tt", true},           {"bb", true},  {"tb", true}, {"bt", true},
        {"progressive", false}, {"TT", false}, {"", false},  {std::nullopt, false},
    };
    for (const Case& c : orders) {
        VideoStreamInfo v{.fieldOrder = c.fieldOrder};
        EXPECT_EQ(v.isInterlaced(), c.interlaced) << c.fieldOrder.value_or("<none>");
    }

    struct HdrCase {
        std::optional<std::string> transfer;
        bool hdr;
    };
    // Two transfer curves mean HDR, again compared with exact case. The decision needs no other
    // colour field, as the rows set nothing else.
    const HdrCase transfers[] = {
        {"smpte2084", true},  {"arib-std-b67", true}, {"bt709", false},
        {"SMPTE2084", false}, {std::nullopt, false},
    };
    for (const HdrCase& c : transfers) {
        VideoStreamInfo v{.colorTransfer = c.transfer};
        EXPECT_EQ(v.isHDR(), c.hdr) << c.transfer.value_or("<none>");
    }
}

TEST(VideoStreamInfo, EffectiveFpsIgnoresUnusableRates) {
    // A rate of exactly 1 is refused while 1.5 is kept, so the lower limit itself is excluded. NaN
    // and infinity have to fall back too, or they would spread through every calculation made with
    // the result.
    const std::pair<double, double> cases[] = {
        {0, 25},
        {1, 25},
        {-5, 25},
        {1.5, 1.5},
        {23.976, 23.976},
        {std::numeric_limits<double>::quiet_NaN(), 25},
        {std::numeric_limits<double>::infinity(), 25},
    };
    for (const auto& [fps, expected] : cases) {
        VideoStreamInfo v{.fps = fps};
        EXPECT_DOUBLE_EQ(v.effectiveFps(), expected) << fps;
    }
}

TEST(VideoStreamInfo, CodecDisplayAndModernCodecs) {
    struct Case {
        std::string codec;
        std::string display;
        bool modern;
    };
    // The last row separates the two properties: "HEVC" looks right on display because unknown
    // names are upper-cased, but isModern compares the lower-case codec name and says no.
    const Case cases[] = {
        {"h264", "H.264", false},
        {"hevc", "HEVC", true},
        {"av1", "AV1", true},
        {"vp9", "VP9", true},
        {"msmpeg4v2", "DivX 3", false},
        {"wmv1", "WMV", false},
        {"mpeg4", "MPEG-4 (Xvid)", false},
        {"theora", "THEORA", false},
        {"HEVC", "HEVC", false},
    };
    for (const Case& c : cases) {
        VideoStreamInfo v{.codec = c.codec};
        EXPECT_EQ(v.codecDisplay(), c.display) << c.codec;
        EXPECT_EQ(v.isModern(), c.modern) << c.codec;
    }
}

TEST(SubtitleStreamInfo, KindDisplayAndEstimatedSize) {
    struct Case {
        SubtitleStreamInfo stream;
        double duration;
        bool text;
        std::string display;
        double bytes;
    };
    // Text subtitles count as 60,000 bytes at any length. The others are estimated at 25,000
    // bit/s: 7,200 s × 25,000 / 8 = 22,500,000 bytes, and 8 s gives 25,000. A known byteSize
    // replaces the estimate, and a NaN duration gives 0 instead of NaN. Teletext is not text in
    // this sense, so it follows the rate.
    const Case cases[] = {
        {{.codec = "subrip"}, 600, true, "SRT", 60'000},
        {{.codec = "subrip"}, 10'800, true, "SRT", 60'000}, // whatever the length
        {{.codec = "ass"}, 600, true, "ASS", 60'000},
        {{.codec = "mov_text"}, 600, true, "MP4-Text", 60'000},
        {{.codec = "hdmv_pgs_subtitle"}, 7'200, false, "PGS (Bild)", 22'500'000},
        {{.codec = "dvd_subtitle"}, 0, false, "VobSub (Bild)", 0},
        {{.codec = "dvb_teletext"}, 8, false, "Videotext", 25'000},
        {{.codec = "hdmv_pgs_subtitle", .byteSize = 1234}, 7'200, false, "PGS (Bild)", 1234},
        {{.codec = "xsub"}, 8, false, "xsub", 25'000}, // unknown codecs keep their name
        {{.codec = "dvd_subtitle"}, std::numeric_limits<double>::quiet_NaN(), false, "VobSub (Bild)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream.codec);
        EXPECT_EQ(c.stream.isText(), c.text);
        EXPECT_EQ(c.stream.codecDisplay(), c.display);
        EXPECT_DOUBLE_EQ(c.stream.estimatedBytes(c.duration), c.bytes);
    }
}

TEST(MediaInfo, VideoBitrateFallsBackToTheContainer) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string name;
        MediaInfo info;
        double expected;
    };
    // The estimate is 99 % of the container's overall rate minus the other streams. In the TrueHD
    // row the total is 1,000,000 × 8 / 10 = 800,000 bit/s; 792,000 − 3,000,000 would be negative,
    // so the floor of a fifth applies and gives 160,000. The image subtitle row loses 25,000, the
    // same rate as in the size estimate above. A duration that is zero, negative or not finite
    // gives 0, because no rate can be derived from it.
    const Case cases[] = {
        {"stated bitrate wins",
         {.fileSize = 1'000'000, .duration = 10, .video = VideoStreamInfo{.bitrate = 5'000'000}},
         5'000'000},
        {"film with AC3 5.1 without bitrate",
         {.fileSize = 10'000'000'000,
          .duration = 7'200,
          .video = VideoStreamInfo{},
          .audio = {audio("ac3", 6)}},
         0.99 * (10'000'000'000.0 * 8 / 7'200) - 448'000},
        {"stated 0 counts as none",
         {.fileSize = 10'000'000'000, .duration = 7'200, .video = VideoStreamInfo{.bitrate = 0}},
         0.99 * (10'000'000'000.0 * 8 / 7'200)},
        {"image subtitles are taken out",
         {.fileSize = 10'000'000'000,
          .duration = 7'200,
          .video = VideoStreamInfo{},
          .subtitles = {{.codec = "hdmv_pgs_subtitle"}}},
         0.99 * (10'000'000'000.0 * 8 / 7'200) - 25'000},
        {"audio taking nearly everything leaves a fifth",
         {.fileSize = 1'000'000, .duration = 10, .video = VideoStreamInfo{}, .audio = {audio("truehd", 8)}},
         0.2 * 800'000},
        {"no video stream still estimates", {.fileSize = 1'000'000, .duration = 10}, 0.99 * 800'000},
        {"duration 0", {.fileSize = 1'000'000, .duration = 0, .video = VideoStreamInfo{}}, 0},
        {"negative duration", {.fileSize = 1'000'000, .duration = -3, .video = VideoStreamInfo{}}, 0},
        {"NaN duration", {.fileSize = 1'000'000, .duration = nan, .video = VideoStreamInfo{}}, 0},
        {"infinite duration", {.fileSize = 1'000'000, .duration = inf, .video = VideoStreamInfo{}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double rate = c.info.videoBitrate();
        EXPECT_TRUE(std::isfinite(rate));
        // Half a bit per second leaves room for rounding in the products and divisions.
        EXPECT_NEAR(rate, c.expected, 0.5);
    }
}

TEST(MediaInfo, WorkedExampleGivesTheExpectedRate) {
    MediaInfo info{.fileSize = 10'000'000'000,
                   .duration = 7'200,
                   .video = VideoStreamInfo{},
                   .audio = {audio("ac3", 6)}};
    // 10,000,000,000 × 8 / 7,200 is about 11,111,111 bit/s; 99 % of that is 11,000,000, and minus
    // 448,000 for the AC3 track it leaves 10,552,000.
    EXPECT_EQ(std::llround(info.videoBitrate()), 10'552'000);
}

TEST(MediaInfo, MatroskaByFormatName) {
    // A format name can be a comma-separated list of aliases, as in the first two checks.
    EXPECT_TRUE(MediaInfo{.formatName = "matroska,webm"}.isMatroska());
    EXPECT_FALSE(MediaInfo{.formatName = "mov,mp4,m4a,3gp,3g2,mj2"}.isMatroska());
    EXPECT_FALSE(MediaInfo{.formatName = "mpegts"}.isMatroska());
}

TEST(StreamInfos, CompareAndHashByAllFields) {
    const AudioStreamInfo a = audio("ac3", 6);
    AudioStreamInfo retitled = a;
    retitled.title = "Kommentar";
    EXPECT_EQ(a, audio("ac3", 6));
    EXPECT_NE(a, retitled);
    std::unordered_set<AudioStreamInfo> set{a, audio("ac3", 6), retitled};
    // Three insertions leave two elements. The equal copy merges only if its hash is equal too,
    // and the retitled stream stays separate because equality sees the title. A field used in the
    // hash must therefore also take part in equality.
    EXPECT_EQ(set.size(), 2u);

    const SubtitleStreamInfo s{.index = 3, .codec = "subrip", .language = "deu"};
    SubtitleStreamInfo forced = s;
    forced.isForced = true;
    // One differing flag is enough to keep two streams apart; the repeated one merges.
    EXPECT_EQ(std::unordered_set<SubtitleStreamInfo>({s, s, forced}).size(), 2u);

    const VideoStreamInfo v{.codec = "hevc", .width = 128, .height = 72};
    VideoStreamInfo dolby = v;
    dolby.isDolbyVision = true;
    EXPECT_EQ(std::unordered_set<VideoStreamInfo>({v, v, dolby}).size(), 2u);
    EXPECT_EQ(a.id(), a.index);
}

} // namespace
