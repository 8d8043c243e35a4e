// Reading ffprobe's JSON, on small fixtures for what the installed tools cannot produce: Dolby
// Vision side data, numbers in odd forms, missing members, cover pictures before the video.
#include "engine/tools/Prober.h"

#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace {

// Malformed fixture text throws in nlohmann's parser and so fails the running test. The path, the
// size 1234 and the modification time are handed in beside the JSON;
// PicksTheFirstRealVideoStreamAndSortsTheRest checks that they arrive in the record unchanged.
MediaInfo parseText(const std::string& json) {
    return Prober::parse(nlohmann::json::parse(json), "/filme/film.mkv", 1234,
                         std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
}

// The first stream of a fixture whose only stream has these members.
std::string oneStream(const std::string& kind, const std::string& members) {
    // The comma depends on `members`, because the JSON parser refuses a trailing one: empty
    // members give {"streams":[{"codec_type":"video"}]}. The fixture has no "format" object, so
    // whatever a test reads from it can come only from the stream or from a default.
    return R"({"streams":[{"codec_type":")" + kind + "\"" + (members.empty() ? "" : ",") + members + "}]}";
}

// gtest's ASSERT macros need a function returning void, so this one uses EXPECT and goes on. When
// no video stream was found, the test is marked as failed and the caller gets a default record
// instead of an empty optional being dereferenced.
VideoStreamInfo video(const std::string& members) {
    MediaInfo info = parseText(oneStream("video", members));
    EXPECT_TRUE(info.video) << members;
    return info.video.value_or(VideoStreamInfo{});
}

// As with video(), a missing stream is reported and replaced by a default record; front() on an
// empty vector would be undefined behaviour. A count of two fails the check as well.
AudioStreamInfo audio(const std::string& members) {
    MediaInfo info = parseText(oneStream("audio", members));
    EXPECT_EQ(info.audio.size(), 1u) << members;
    return info.audio.empty() ? AudioStreamInfo{} : info.audio.front();
}

SubtitleStreamInfo subtitle(const std::string& members) {
    MediaInfo info = parseText(oneStream("subtitle", members));
    EXPECT_EQ(info.subtitles.size(), 1u) << members;
    return info.subtitles.empty() ? SubtitleStreamInfo{} : info.subtitles.front();
}

// The order is the average rate, then r_frame_rate, then 25. A rate counts only below 200: 240 and
// 1000 are both refused and leave 25, while 200/1 gives way to a stated 50/1 and 199/1 is taken as
// it stands.
TEST(ProberParse, FrameRates) {
    struct Case {
        const char* members;
        double fps;
    };
    // The text is split at the slashes, and exactly two readable numbers must remain.
    // "/24000//1001/" leaves 24000 and 1001, so about 23.976; "x/25/1" leaves 25 and 1. As 25 is
    // also the fallback, a new row meant to prove that a rate was read should expect another
    // value.
    const Case cases[] = {
        {R"("avg_frame_rate":"30000/1001")", 30000.0 / 1001.0},
        {R"("avg_frame_rate":"0/0","r_frame_rate":"25/1")", 25},
        {R"("avg_frame_rate":"240/1","r_frame_rate":"1000/1")", 25}, // both at 200 or above
        {R"("avg_frame_rate":"199/1")", 199},
        {R"("avg_frame_rate":"200/1","r_frame_rate":"50/1")", 50},
        {R"("avg_frame_rate":"25","r_frame_rate":"24/1")", 24},    // one number is no rate
        {R"("avg_frame_rate":"/24000//1001/")", 24000.0 / 1001.0}, // empty pieces dropped
        {R"("avg_frame_rate":"x/25/1")", 25},                      // unreadable pieces dropped
        {R"("avg_frame_rate":"25/1/2")", 25},                      // three numbers: none; default
        {R"("avg_frame_rate":"-25/-1")", 25},
        {R"("avg_frame_rate":25)", 25}, // only text counts
        {R"("avg_frame_rate":"nan/1","r_frame_rate":"inf/1")", 25},
        {"", 25},
    };
    // DOUBLE_EQ allows only a few units in the last place, so 30000/1001 has to come back as the
    // quotient and not as a rounded 29.97.
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(video(c.members).fps, c.fps) << c.members;
    }
}

// A readable bits_per_raw_sample wins even where the pixel format says otherwise: yuv420p with
// "12" gives 12, and p010le with 8 gives 8. "N/A" hands the decision to the format's name, and
// with neither the depth is 8.
TEST(ProberParse, BitDepthFromRawSampleBitsElsePixelFormat) {
    struct Case {
        const char* members;
        int bitDepth;
    };
    const Case cases[] = {
        {R"("pix_fmt":"yuv420p10le")", 10},
        {R"("pix_fmt":"yuv444p12le")", 12},
        {R"("pix_fmt":"p010le")", 10},
        {R"("pix_fmt":"yuv420p")", 8},
        {"", 8},
        {R"("pix_fmt":"yuv420p10le","bits_per_raw_sample":"N/A")", 10},
        {R"("pix_fmt":"yuv420p","bits_per_raw_sample":"12")", 12},
        {R"("pix_fmt":"p010le","bits_per_raw_sample":8)", 8},
        {R"("bits_per_raw_sample":"16")", 16}, // taken as stated
    };
    for (const Case& c : cases) {
        EXPECT_EQ(video(c.members).bitDepth, c.bitDepth) << c.members;
    }
}

// The two members differ in how they fail: an unreadable width becomes 0, an unreadable bit rate
// stays empty. Each row therefore shows both outcomes, also where it leaves one of the members
// out.
TEST(ProberParse, NumbersAsTextOrNumber) {
    struct Case {
        const char* members;
        int width;
        std::optional<std::int64_t> bitrate;
    };
    // The value is read first and checked against the range of its target afterwards: 99999999999
    // exceeds an int's 2147483647 and gives 0, not a wrapped number. The sign is not checked here,
    // so "-5" comes through as -5. A JSON true counts as 1, an array as nothing.
    const Case cases[] = {
        {R"("width":1920,"bit_rate":"5000000")", 1920, 5000000},
        {R"("width":"1280","bit_rate":5000000)", 1280, 5000000},
        {R"("width":1920.9,"bit_rate":"4500000.7")", 1920, 4500000}, // cut toward zero
        {R"("width":"+720","bit_rate":"1e6")", 720, 1000000},
        {R"("width":true)", 1, std::nullopt},
        {R"("width":" 720","bit_rate":"5000000 ")", 0, std::nullopt}, // blanks make text unreadable
        {R"("width":"99999999999")", 0, std::nullopt},                // beyond an int
        {R"("width":null,"bit_rate":"N/A")", 0, std::nullopt},
        {R"("width":"12,5","bit_rate":"nan")", 0, std::nullopt},
        {R"("bit_rate":"1e30")", 0, std::nullopt}, // beyond 64 bits
        {R"("bit_rate":"-5")", 0, -5},
        {R"("bit_rate":[1])", 0, std::nullopt},
    };
    // The optionals are compared whole, so a bit rate of 0 does not pass for an absent one.
    for (const Case& c : cases) {
        VideoStreamInfo v = video(c.members);
        EXPECT_EQ(v.width, c.width) << c.members;
        EXPECT_EQ(v.bitrate, c.bitrate) << c.members;
    }
}

// The stream's own bit_rate comes first, then the BPS tag, then BPS-eng. In the fourth row "N/A"
// is passed over and BPS supplies 4500000, not the 1 of the tag with the language suffix.
TEST(ProberParse, BitrateFallsBackToStatisticsTags) {
    struct Case {
        const char* members;
        std::optional<std::int64_t> bitrate;
    };
    const Case cases[] = {
        {R"("tags":{"BPS":"4500000"})", 4500000},
        {R"("tags":{"BPS-eng":"3000000"})", 3000000},
        {R"("tags":{"bps":4500000})", 4500000}, // a number in the tags counts as its text
        {R"("bit_rate":"N/A","tags":{"BPS":"4500000","BPS-eng":"1"})", 4500000},
        {R"("bit_rate":"2000000","tags":{"BPS":"4500000"})", 2000000},
        {R"("tags":{"BPS":"viel"})", std::nullopt},
    };
    // The same members are read once as a video and once as an audio stream, which ties both kinds
    // to one rule. A change for one kind alone fails here.
    for (const Case& c : cases) {
        EXPECT_EQ(video(c.members).bitrate, c.bitrate) << c.members;
        EXPECT_EQ(audio(c.members).bitrate, c.bitrate) << c.members;
    }
}

// The Dolby Vision entry is second in the side data list on purpose: looking at the first entry
// alone would miss it.
TEST(ProberParse, VideoFields) {
    VideoStreamInfo v = video(R"("index":3,"codec_name":"hevc","profile":"Main 10","width":3840,"height":2160,
        "pix_fmt":"yuv420p10le","field_order":"progressive","color_transfer":"smpte2084",
        "color_primaries":"bt2020","color_space":"bt2020nc",
        "side_data_list":[{"side_data_type":"Mastering display metadata"},{"side_data_type":"DOVI configuration record"}])");
    EXPECT_EQ(v.index, 3);
    EXPECT_EQ(v.codec, "hevc");
    EXPECT_EQ(v.profile, "Main 10");
    EXPECT_EQ(v.height, 2160);
    EXPECT_EQ(v.fieldOrder, "progressive");
    EXPECT_EQ(v.colorTransfer, "smpte2084");
    EXPECT_EQ(v.colorPrimaries, "bt2020");
    EXPECT_EQ(v.colorSpace, "bt2020nc");
    EXPECT_TRUE(v.isDolbyVision);

    // With nothing stated, the codec gets a placeholder text and the index 0, while profile, pixel
    // format and colour transfer stay empty, so callers can tell "not stated" from a value.
    VideoStreamInfo bare = video("");
    EXPECT_EQ(bare.codec, "unbekannt");
    EXPECT_EQ(bare.index, 0);
    EXPECT_FALSE(bare.profile);
    EXPECT_FALSE(bare.pixFmt);
    EXPECT_FALSE(bare.colorTransfer);
    EXPECT_FALSE(bare.isDolbyVision);

    // Near misses that must not count as Dolby Vision: the name in lower case, a single object
    // where a list belongs, the name under another key, and no side data at all. The last row also
    // feeds numbers where text belongs, which must not throw.
    for (const char* members : {R"("side_data_list":[{"side_data_type":"dovi configuration"}])",
                                R"("side_data_list":{"side_data_type":"DOVI"})",
                                R"("side_data_list":[{"x":"DOVI"}])", R"("codec_name":7,"profile":5)"}) {
        EXPECT_FALSE(video(members).isDolbyVision) << members;
    }
    // A codec name that is no text counts as missing. Tags are read differently: there a number is
    // taken as its text, as the title 2001 in SubtitleFlagsAndSizes shows.
    EXPECT_EQ(video(R"("codec_name":7,"profile":5)").codec, "unbekannt");
}

// The container's length wins when it is finite and above zero. Otherwise the streams are asked in
// file order, each for its duration and then for its DURATION tag, and 0 means that none had a
// usable one.
TEST(ProberParse, DurationFallsBackToTheFirstStreamThatStatesOne) {
    struct Case {
        const char* json;
        double duration;
    };
    // Tag times need three pieces: 00:42:10.12 is 42 * 60 + 10.12 = 2530.12, and 01:23:45.678 is
    // 3600 + 1380 + 45.678 = 5025.678. The kind of stream does not matter: the data stream's 12.5
    // is taken before the video's 99.
    const Case cases[] = {
        {R"({"format":{"duration":"5400.5"}})", 5400.5},
        {R"({"format":{"duration":4.5}})", 4.5},
        {R"({"format":{"duration":"N/A"},"streams":[{"codec_type":"video","tags":{"DURATION":"00:42:10.120000000"}}]})",
         2530.12},
        {R"({"streams":[{"codec_type":"audio","tags":{"duration":"01:23:45.678"}}]})", 5025.678},
        {R"({"streams":[{"codec_type":"data","duration":"12.5"},{"codec_type":"video","duration":"99"}]})",
         12.5},
        {R"({"streams":[{"tags":{"DURATION":"42:10"}},{"duration":7}]})", 7}, // two pieces are no time
        {R"({"format":{"duration":"0"},"streams":[{"duration":"N/A","tags":{"DURATION":"00:00:03"}}]})", 3},
        {R"({"format":{"duration":"100"},"streams":[{"duration":"5"}]})", 100},
        {R"({"format":{"duration":"nan"},"streams":[{"duration":"inf"},{"duration":"2"}]})", 2},
        {R"({"format":{"duration":"-1"},"streams":[{"codec_type":"video"}]})", 0},
        {R"({"streams":[{"tags":{"DURATION":"a:b:c"}}]})", 0},
        {R"({"format":{}})", 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(parseText(c.json).duration, c.duration, 1e-9) << c.json;
    }
}

// The value is where the stream ends, not how long it plays: start 1.0 plus duration 5 gives 6,
// while a DURATION tag of 6 s already is the end and gets no start added. Unlike the whole file's
// length, an unknown one stays empty instead of becoming 0.
TEST(ProberParse, EachStreamKeepsTheLengthItStates) {
    struct Case {
        const char* members;
        std::optional<double> duration;
    };
    const Case cases[] = {
        {R"("duration":"12.480000")", 12.48},
        {R"("duration":4.5)", 4.5},
        {R"("tags":{"DURATION":"00:42:10.120000000"})", 2530.12},     // Matroska
        {R"("tags":{"DURATION-eng":"01:00:00.000000000"})", 3600},     // mkvmerge's statistics
        {R"("duration":"N/A","tags":{"DURATION":"00:00:14.000"})", 14},
        {R"("duration":"0","tags":{"DURATION":"00:00:03"})", 3},
        {R"("duration":"7","tags":{"DURATION":"00:00:03"})", 7},
        {R"("start_time":"1.0","duration":"5")", 6}, // a delayed track ends a second after its span
        {R"("start_time":"1.0","tags":{"DURATION":"00:00:06.000"})", 6}, // the tag is its end already
        {R"("duration":"-2")", std::nullopt},
        {R"("duration":"inf")", std::nullopt},
        {R"("tags":{"DURATION":"42:10"})", std::nullopt},
        {"", std::nullopt},
    };
    // value_or(-1) makes an empty optional comparable, but a parsed -1 would look the same; the
    // has_value check keeps the two apart, which matters for the row with "-2".
    for (const Case& c : cases) {
        EXPECT_EQ(video(c.members).duration.has_value(), c.duration.has_value()) << c.members;
        EXPECT_NEAR(video(c.members).duration.value_or(-1), c.duration.value_or(-1), 1e-9) << c.members;
        EXPECT_NEAR(audio(c.members).duration.value_or(-1), c.duration.value_or(-1), 1e-9) << c.members;
    }
    // The container's length stays the whole file's, beside the streams' own.
    MediaInfo info = parseText(R"({"format":{"duration":"14.0"},"streams":[
        {"codec_type":"video","tags":{"DURATION":"00:00:12.000000000"}},
        {"codec_type":"audio","tags":{"DURATION":"00:00:12.032000000"}},
        {"codec_type":"audio","tags":{"DURATION":"00:00:14.000000000"}}]})");
    // The longest track sets the container's 14 s, although the picture ends at 12.
    EXPECT_EQ(info.duration, 14);
    ASSERT_TRUE(info.video);
    EXPECT_EQ(info.video->duration, 12);
    ASSERT_EQ(info.audio.size(), 2u);
    EXPECT_NEAR(info.audio[0].duration.value_or(0), 12.032, 1e-9);
    EXPECT_EQ(info.audio[1].duration, 14);
    // Where the file's time starts late (MPEG-TS), the streams' ends are counted from its start.
    info = parseText(R"({"format":{"duration":"6.0","start_time":"1.4"},"streams":[
        {"codec_type":"video","start_time":"1.4","duration":"6.0"},
        {"codec_type":"audio","start_time":"2.4","duration":"5.0"}]})");
    // The file starts at 1.4, so the video ends at 1.4 - 1.4 + 6.0 = 6 and the sound at 2.4 - 1.4
    // + 5.0 = 6. Without subtracting the file's start they would come out as 7.4.
    EXPECT_NEAR(info.video.value_or(VideoStreamInfo{}).duration.value_or(0), 6, 1e-9);
    ASSERT_EQ(info.audio.size(), 1u);
    EXPECT_NEAR(info.audio[0].duration.value_or(0), 6, 1e-9);
}

// The fixture mixes streams to keep with streams to drop: a cover before the film, a second video,
// a data stream, one without codec_type, one with "Audio" in the wrong case, and an element that
// is no object. The dropped ones must neither throw nor shift the others.
TEST(ProberParse, PicksTheFirstRealVideoStreamAndSortsTheRest) {
    MediaInfo info = parseText(R"({
        "format":{"format_name":"matroska,webm","duration":"60"},
        "streams":[
            {"index":0,"codec_type":"video","codec_name":"mjpeg","disposition":{"attached_pic":1}},
            {"index":1,"codec_type":"video","codec_name":"h264","width":1920},
            {"index":2,"codec_type":"video","codec_name":"hevc"},
            {"index":3,"codec_type":"data","codec_name":"bin_data"},
            {"index":4,"codec_name":"aac"},
            {"index":5,"codec_type":"Audio","codec_name":"aac"},
            {"index":6,"codec_type":"audio","codec_name":"ac3"},
            {"index":7,"codec_type":"subtitle","codec_name":"subrip"},
            {"index":8,"codec_type":"attachment","tags":{"mimetype":"font/ttf"}},
            "not a stream",
            {"index":"9","codec_type":"attachment"}
        ]})");
    // ASSERT ends the test here, since the next lines dereference the optional; the same holds for
    // the size checks before an element is read.
    ASSERT_TRUE(info.video);
    EXPECT_EQ(info.video->index, 1);
    EXPECT_EQ(info.video->codec, "h264");
    ASSERT_EQ(info.audio.size(), 1u);
    // The index is the number the stream states, not its place in the sorted list: the only audio
    // entry keeps 6.
    EXPECT_EQ(info.audio[0].index, 6);
    ASSERT_EQ(info.subtitles.size(), 1u);
    // The second attachment states its index as the text "9", which is read like a number.
    EXPECT_EQ(info.attachmentIndexes, (std::vector<int>{8, 9}));
    EXPECT_EQ(info.formatName, "matroska,webm");
    EXPECT_EQ(info.url, "/filme/film.mkv");
    EXPECT_EQ(info.fileSize, 1234);
    EXPECT_EQ(info.modified, std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));

    // A cover is no substitute for a film: when it is the only video stream, the record has no
    // video.
    MediaInfo onlyCover =
        parseText(R"({"streams":[{"codec_type":"video","disposition":{"attached_pic":1}}]})");
    EXPECT_FALSE(onlyCover.video);
}

// Members of the wrong JSON type count as missing. nlohmann's typed access throws on a mismatch,
// so types have to be checked before reading; an exception from any of these fixtures fails the
// test.
TEST(ProberParse, OddTopLevelsGiveAnEmptyRecord) {
    for (const char* json : {R"({})", R"({"format":[],"streams":{}})", R"({"format":"x","streams":"y"})",
                             R"({"format":{"format_name":5},"streams":[]})"}) {
        MediaInfo info = parseText(json);
        EXPECT_FALSE(info.video) << json;
        EXPECT_TRUE(info.audio.empty()) << json;
        EXPECT_TRUE(info.subtitles.empty()) << json;
        EXPECT_TRUE(info.attachmentIndexes.empty()) << json;
        EXPECT_EQ(info.duration, 0) << json;
        EXPECT_EQ(info.formatName, "") << json;
    }
}

// A title such as "Hörfilm" or the visual_impaired flag sets isCommentary just as the comment flag
// does. The language comes from the tag, with "ger" turned into "deu"; without a tag a title like
// "Deutsch" or "English" decides, and otherwise it is "und".
TEST(ProberParse, AudioFlagsLanguageAndCommentary) {
    struct Case {
        const char* members;
        bool commentary;
        bool isDefault;
        bool forced;
        const char* language;
    };
    // A disposition flag is set only by the value 1: "1" and true both read as 1, while 2 and "ja"
    // leave it off.
    const Case cases[] = {
        {R"("tags":{"title":"Hörfilm"})", true, false, false, "und"},
        {R"("tags":{"title":"Deutsch"},"disposition":{"visual_impaired":1})", true, false, false, "deu"},
        {R"("tags":{"language":"ger","title":"Hauptton"},"disposition":{"default":1,"forced":1})", false,
         true, true, "deu"},
        {R"("disposition":{"comment":1,"default":0})", true, false, false, "und"},
        {R"("disposition":{"comment":"1","default":true})", true, true, false, "und"}, // read as integers
        {R"("disposition":{"comment":2,"default":"ja"})", false, false, false, "und"},
        {R"("tags":{"LANGUAGE":"eng"})", false, false, false, "eng"},
        {R"("tags":{"title":"English"})", false, false, false, "eng"},
        {"", false, false, false, "und"},
    };
    for (const Case& c : cases) {
        AudioStreamInfo a = audio(c.members);
        EXPECT_EQ(a.isCommentary, c.commentary) << c.members;
        EXPECT_EQ(a.isDefault, c.isDefault) << c.members;
        EXPECT_EQ(a.isForced, c.forced) << c.members;
        EXPECT_EQ(a.language, c.language) << c.members;
    }
}

TEST(ProberParse, AudioFields) {
    AudioStreamInfo a = audio(
        R"("index":2,"codec_name":"dts","profile":"DTS-HD MA","channels":8,"sample_rate":"48000","tags":{"title":"Kino"})");
    EXPECT_EQ(a.index, 2);
    EXPECT_EQ(a.codec, "dts");
    EXPECT_EQ(a.profile, "DTS-HD MA");
    EXPECT_EQ(a.channels, 8);
    EXPECT_EQ(a.sampleRate, 48000);
    EXPECT_EQ(a.title, "Kino");

    // An unstated channel count is taken as stereo, but an unstated sample rate stays empty.
    AudioStreamInfo bare = audio("");
    EXPECT_EQ(bare.channels, 2);
    EXPECT_FALSE(bare.sampleRate);
    EXPECT_FALSE(bare.title);
    EXPECT_FALSE(bare.profile);
    EXPECT_EQ(bare.codec, "unbekannt");
}

// Either the disposition or the word "forced" in the title marks a subtitle as forced, in any case
// and also inside a longer title.
TEST(ProberParse, SubtitleFlagsAndSizes) {
    struct Case {
        const char* members;
        bool forced;
        bool isDefault;
        std::optional<std::int64_t> bytes;
    };
    // Sizes are read more strictly than bit rates: "12.5" is refused, not cut to 12, and the -eng
    // tag supplies 9 instead. Tag names match in lower case too.
    const Case cases[] = {
        {R"("tags":{"title":"Forced"})", true, false, std::nullopt},
        {R"("tags":{"title":"Nur FORCED-Schilder"})", true, false, std::nullopt},
        {R"("disposition":{"forced":1,"default":1})", true, true, std::nullopt},
        {R"("tags":{"title":"Deutsch","NUMBER_OF_BYTES":"12345"})", false, false, 12345},
        {R"("tags":{"NUMBER_OF_BYTES-eng":"678"})", false, false, 678},
        {R"("tags":{"NUMBER_OF_BYTES":"12.5","NUMBER_OF_BYTES-eng":"9"})", false, false, 9}, // integers only
        {R"("tags":{"number_of_bytes":4096})", false, false, 4096},
        {"", false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SubtitleStreamInfo s = subtitle(c.members);
        EXPECT_EQ(s.isForced, c.forced) << c.members;
        EXPECT_EQ(s.isDefault, c.isDefault) << c.members;
        EXPECT_EQ(s.byteSize, c.bytes) << c.members;
    }
    SubtitleStreamInfo s =
        subtitle(R"("index":4,"codec_name":"hdmv_pgs_subtitle","tags":{"language":"de","title":2001})");
    EXPECT_EQ(s.index, 4);
    EXPECT_EQ(s.codec, "hdmv_pgs_subtitle");
    // The two-letter "de" ends up as the same "deu" that "ger" gives for audio, so languages can
    // be compared across tracks.
    EXPECT_EQ(s.language, "deu");
    EXPECT_EQ(s.title, "2001"); // a number in the tags is read as its text
}

} // namespace
