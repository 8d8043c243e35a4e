/*
 * Tests how ConversionSettings are read from JSON, written back and condensed into a video key.
 * Reading is lenient inside an object, where an unusable value leaves that field at its default,
 * but strict about the document itself, which must be a valid JSON object. Writing must give text
 * that reads back to equal settings. The key must depend on the video choices alone, so other
 * settings can change without changing it.
 */
#include "engine/media/ConversionSettings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using nlohmann::json;

ConversionSettings decode(const std::string& text) {
    return ConversionSettings::fromJsonText(text);
}

// One unusable value must not cost the others: with quality 7 and container "mp4", the quality
// stays at its default while the container is taken over.
TEST(ConversionSettings, DecodesEachKeyOnItsOwn) {
    struct Case {
        std::string json;
        ConversionSettings expected;
    };
    const ConversionSettings d;
    // Builds the expected settings from the defaults plus one change, so a row states only what
    // its JSON is meant to alter.
    auto with = [](auto change) {
        ConversionSettings s;
        change(s);
        return s;
    };
    // Types are not converted: "3", true and 2.5 are no integers here, and 0 is no false. A list
    // with one wrong element is dropped as a whole. parallelJobs 0 and -4 are kept as they stand,
    // because reading checks that a number fits the field, not that it makes sense; parallelGain()
    // clamps such counts later.
    const Case cases[] = {
        {"{}", d},
        {R"({"quality": 7, "container": "mp4"})", with([](auto& s) { s.container = OutputContainer::mp4; })},
        {R"({"quality": 4})", with([](auto& s) { s.quality = QualityLevel::small; })},
        {R"({"quality": 0})", with([](auto& s) { s.quality = QualityLevel::maximal; })},
        {R"({"quality": -1})", d},
        {R"({"quality": "2"})", d},
        {R"({"quality": 2.5})", d},
        {R"({"codec": "h264"})", d},
        {R"({"codec": "AV1SVT"})", d}, // raw values are case-sensitive
        {R"({"codec": "av1SVT"})", with([](auto& s) { s.codec = VideoCodecChoice::av1SVT; })},
        {R"({"codec": null, "resolution": "p720"})",
         with([](auto& s) { s.resolution = TargetResolution::p720; })},
        {R"({"resolution": "720p"})", d},
        {R"({"parallelJobs": "3"})", d},
        {R"({"parallelJobs": 0})", with([](auto& s) { s.parallelJobs = 0; })},
        {R"({"parallelJobs": -4})", with([](auto& s) { s.parallelJobs = -4; })},
        {R"({"parallelJobs": 99999999999})", d}, // does not fit the field
        {R"({"parallelJobs": true})", d},
        {R"({"audioLanguages": []})", with([](auto& s) { s.audioLanguages.clear(); })},
        {R"({"audioLanguages": ["deu", "deu", "eng"]})", with([](auto& s) {
             // The languages are a set, so the repeated "deu" appears once.
             s.audioLanguages = {"deu", "eng"};
         })},
        {R"({"audioLanguages": "deu"})", d},
        {R"({"audioLanguages": ["eng", 3]})", d},
        {R"({"dropCommentary": false, "convertLosslessAudio": true})", with([](auto& s) {
             s.dropCommentary = false;
             s.convertLosslessAudio = true;
         })},
        {R"({"dropCommentary": 0, "preventSleep": "false", "statusPage": null})", d},
        {R"({"preventSleep": false, "statusPage": false})", with([](auto& s) {
             s.preventSleep = false;
             s.statusPage = false;
         })},
        {R"({"unknownAudio": "keepDefault", "outputMode": "separateFolder"})", with([](auto& s) {
             s.unknownAudio = UnknownAudioPolicy::keepDefault;
             s.outputMode = OutputMode::separateFolder;
         })},
        {R"({"unknownAudio": "keepNone", "outputMode": 1, "container": "avi"})", d},
        {R"({"speed": 0, "extra": {"x": 1}})", d}, // unknown keys are ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const ConversionSettings decoded = decode(c.json);
        EXPECT_EQ(decoded, c.expected);
        // Speed is not read from the document: even the row with "speed": 0 must give normal.
        EXPECT_EQ(decoded.speed(), SpeedLevel::normal);
    }
}

// Two kinds of failure are kept apart. Valid JSON of another type, null included, gives a
// type_error, while broken or empty text gives a parse_error. A caller that reads stored text has
// to expect both.
TEST(ConversionSettings, DocumentsThatAreNotObjectsFail) {
    EXPECT_THROW(decode("[]"), json::type_error);
    EXPECT_THROW(decode("[{\"codec\": \"av1SVT\"}]"), json::type_error);
    EXPECT_THROW(decode("\"settings\""), json::type_error);
    EXPECT_THROW(decode("null"), json::type_error);
    EXPECT_THROW(decode("{\"codec\": "), json::parse_error);
    EXPECT_THROW(decode(""), json::parse_error);
}

// Compares whole JSON values, so a missing, extra or renamed key fails while the order of the keys
// does not matter. These names and raw values are what stored settings consist of; changing one
// would make existing documents fall back to the default for it.
TEST(ConversionSettings, EncodesAllTwelveKeysAndNoSpeed) {
    const json encoded = ConversionSettings{}.toJson();
    const json expected = json::parse(R"({
        "codec": "hevcX265", "quality": 2, "resolution": "original", "audioLanguages": ["deu"],
        "dropCommentary": true, "unknownAudio": "keepAll", "convertLosslessAudio": false,
        "container": "mkv", "outputMode": "replaceOriginal", "parallelJobs": 2,
        "preventSleep": true, "statusPage": true})");
    EXPECT_EQ(encoded, expected);
    EXPECT_FALSE(encoded.contains("speed"));
}

TEST(ConversionSettings, RoundTripsEveryValue) {
    // The defaults come first, then one sample for each combination of codec, quality and
    // resolution, and at the end two with the remaining fields changed.
    std::vector<ConversionSettings> samples{ConversionSettings{}};
    // Every case of every option, each combined with changed plain fields.
    for (VideoCodecChoice codec : allCases<VideoCodecChoice>()) {
        for (QualityLevel quality : allCases<QualityLevel>()) {
            for (TargetResolution resolution : allCases<TargetResolution>()) {
                ConversionSettings s;
                s.codec = codec;
                s.quality = quality;
                s.resolution = resolution;
                samples.push_back(s);
            }
        }
    }
    // Each field set here differs from its default. A field forgotten in writing or reading would
    // come back as the default and fail the comparison, which samples made of defaults could not
    // show.
    ConversionSettings other{.audioLanguages = {},
                             .dropCommentary = false,
                             .unknownAudio = UnknownAudioPolicy::keepDefault,
                             .convertLosslessAudio = true,
                             .container = OutputContainer::mp4,
                             .outputMode = OutputMode::separateFolder,
                             .parallelJobs = -7,
                             .preventSleep = false,
                             .statusPage = false};
    samples.push_back(other);
    // The third code contains a two-byte UTF-8 character, which must survive the way through the
    // text.
    other.audioLanguages = {"eng", "jpn", "d\xC3\xBCn", "kur"};
    samples.push_back(other);
    for (const ConversionSettings& s : samples) {
        SCOPED_TRACE(s.toJsonText());
        // Goes through the JSON value and, in the next line, through the text, so a failure shows
        // which of the two steps lost something.
        EXPECT_EQ(ConversionSettings::fromJson(s.toJson()), s);
        EXPECT_EQ(decode(s.toJsonText()), s);
    }
}

// By default the JSON library throws when it writes invalid UTF-8, so toJsonText() has to replace
// such bytes. This is the one sample that does not come back unchanged: FF returns as U+FFFD, or
// EF BF BD.
TEST(ConversionSettings, BrokenUtf8InLanguageCodesStillEncodes) {
    ConversionSettings s;
    s.audioLanguages = {"de\xFF"};
    std::string text;
    EXPECT_NO_THROW(text = s.toJsonText());
    EXPECT_EQ(decode(text).audioLanguages, std::set<std::string>{"de\xEF\xBF\xBD"});
}

// The key joins codec, quality, speed and resolution with hyphens: "av1SVT-4-1-p720" holds 4 for
// small and 1 for the normal speed. Changing a raw value or this order changes every key built
// from it.
TEST(ConversionSettings, VideoKeyCoversExactlyTheVideoChoices) {
    EXPECT_EQ(ConversionSettings{}.videoKey(), "hevcX265-2-1-original");
    EXPECT_EQ((ConversionSettings{.codec = VideoCodecChoice::av1SVT,
                                  .quality = QualityLevel::small,
                                  .resolution = TargetResolution::p720})
                  .videoKey(),
              "av1SVT-4-1-p720");
    EXPECT_EQ(ConversionSettings{.resolution = TargetResolution::p1080}.videoKey(), "hevcX265-2-1-p1080");
    EXPECT_EQ(ConversionSettings{.codec = VideoCodecChoice::keepVideo}.videoKey(), "keepVideo-2-1-original");

    // Changes every field that is not a video choice. If one of them got into the key, it would no
    // longer equal the key of the defaults.
    ConversionSettings unrelated{.audioLanguages = {"eng"},
                                 .dropCommentary = false,
                                 .unknownAudio = UnknownAudioPolicy::keepDefault,
                                 .convertLosslessAudio = true,
                                 .container = OutputContainer::mp4,
                                 .outputMode = OutputMode::separateFolder,
                                 .parallelJobs = 4,
                                 .preventSleep = false,
                                 .statusPage = false};
    EXPECT_EQ(unrelated.videoKey(), ConversionSettings{}.videoKey());

    // Different video choices never share a key.
    std::set<std::string> keys;
    // Counted separately because the set swallows duplicates: two combinations with the same key
    // would leave it smaller than this number.
    std::size_t combinations = 0;
    for (VideoCodecChoice codec : allCases<VideoCodecChoice>()) {
        for (QualityLevel quality : allCases<QualityLevel>()) {
            for (TargetResolution resolution : allCases<TargetResolution>()) {
                keys.insert(ConversionSettings{.codec = codec, .quality = quality, .resolution = resolution}
                                .videoKey());
                ++combinations;
            }
        }
    }
    EXPECT_EQ(keys.size(), combinations);
}

// Neither order nor repetition of the languages counts. The change to parallelJobs then shows that
// equality covers more than the languages.
TEST(ConversionSettings, EqualityComparesLanguagesAsSets) {
    ConversionSettings a{.audioLanguages = {"eng", "deu"}};
    ConversionSettings b{.audioLanguages = {"deu", "eng", "deu"}};
    EXPECT_EQ(a, b);
    b.parallelJobs = 3;
    EXPECT_NE(a, b);
}

} // namespace
