/*
 * Drives Planner::plan, mostly through tables of small hand-built media descriptions, and checks
 * the plan it returns: the video action with its size and filters, a decision per audio and
 * subtitle track, the attachments, the notes and the no-op flag. The rows build their streams with
 * the builders helpers, put them into a MediaInfo, set the few settings that matter and leave the
 * others at their defaults. Several expectations therefore rest on those defaults, such as German
 * being a chosen audio language and MKV the container. The German texts are compared in full, so a
 * changed wording in the planner fails here too.
 */
#include "engine/plan/Planner.h"

#include "tests/engine/support/MediaBuilders.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace builders;

namespace {

// The notes below are compared as whole vectors, so their wording, number and order all count.
// This one belongs to a video that is encoded from an interlaced source; a copied interlaced video
// gets no note.
const std::string interlacedNote =
    "Video ist im Zeilensprungverfahren (interlaced) und wird dabei sauber in Vollbilder umgewandelt.";
const std::string dolbyVisionNote = "Dolby Vision geht beim Neukodieren verloren (HDR10 bleibt).";
// Expected when the language choice matches no track, every track is tagged, and so the whole
// selection falls back to keeping everything. An empty set of languages gives the same note.
const std::string noLanguageMatchNote =
    "Keine Tonspur in den gewählten Sprachen – alle Tonspuren bleiben erhalten.";
// Takes the place of the note above as soon as an untagged track is among those kept by the
// fallback: German plus "und" with no languages chosen gives this text, German alone gives the
// other.
const std::string unknownKeptNote = "Tonspuren ohne Sprachkennung – alle bleiben erhalten.";

// Reduces the decisions to one column, so that a failed comparison prints the complete list of
// actions instead of stopping at a single track. The order of the tracks is kept, and an empty
// plan gives an empty list.
std::vector<StreamAction> actionsOf(const std::vector<AudioDecision>& decisions) {
    std::vector<StreamAction> actions;
    for (const auto& d : decisions) {
        actions.push_back(d.action);
    }
    return actions;
}

// The counterpart for the reason texts, kept apart from the actions so that a wrong text and a
// wrong action show up as two separate failures.
std::vector<std::string> reasonsOf(const std::vector<AudioDecision>& decisions) {
    std::vector<std::string> reasons;
    for (const auto& d : decisions) {
        reasons.push_back(d.reason);
    }
    return reasons;
}

// The source shrinks by one factor for both sides until it fits the box, and it never grows.
// 3840x1600 into 1920x1080 is limited by its width: the factor 0.5 gives 1920x800. 1440x1080 into
// 1280x720 is limited by its height: 720/1080 gives 960x720. 1280x720 under p2160 stays as it is.
// An excess of up to 16 px is tolerated, which leaves heights such as 1088, padded to whole
// 16-pixel blocks, unscaled.
TEST(PlannerTargetSize, FitsTheSourceIntoTheBox) {
    struct Case {
        int width, height;
        TargetResolution resolution;
        FrameSize expected;
    };
    const Case cases[] = {
        {3840, 2160, TargetResolution::p1080, {1920, 1080}},
        {3840, 1600, TargetResolution::p1080, {1920, 800}},
        {1920, 1088, TargetResolution::p1080, {1920, 1088}}, // up to 16 px larger stays
        {1936, 1096, TargetResolution::p1080, {1936, 1096}},
        {1937, 1080, TargetResolution::p1080, {1920, 1070}}, // 1071.1 rounds to an even 1070
        {1440, 1080, TargetResolution::p720, {960, 720}},
        {3840, 2160, TargetResolution::original, {3840, 2160}},
        {1280, 720, TargetResolution::p2160, {1280, 720}},
        {720, 576, TargetResolution::p576, {720, 576}},
        {1920, 1080, TargetResolution::p576, {1024, 576}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(Planner::targetSize(video("h264", c.width, c.height), c.resolution), c.expected);
    }
}

// The rows cover the order in which the rules win. keepVideo comes before everything else, then a
// needed change of the picture (scaling, deinterlacing, an odd size) forces an encode, and without
// one the bitrate or a measurement decides between copying and encoding. Neighbouring rows often
// differ in a single input, so keep them paired when changing a number.
TEST(PlannerVideo, DecidesBetweenCopyAndEncode) {
    struct Case {
        const char* what;
        VideoStreamInfo source;
        VideoCodecChoice codec;
        QualityLevel quality;
        TargetResolution resolution;
        // A reason from outside the planner for leaving the video alone, handed to plan() as its
        // third argument. When it takes effect it becomes the text of the copy action; when the
        // picture has to change anyway it is ignored.
        std::optional<std::string> videoUnchanged;
        VideoAction expected;
        // The planned output size. For a copy it is the source size even if a smaller resolution
        // was chosen: the 3840x2160 source under keepVideo stays 3840x2160 with p1080 set.
        FrameSize size;
        // True whenever the output size differs from the source, which includes trimming an odd
        // size: 321x241 becomes 320x240 and counts as scaling although the resolution is
        // "original".
        bool scales;
        bool deinterlace;
        // The complete filter chain in the order it is applied. Deinterlacing has to come before
        // scaling, because resizing the height first would mix lines of the two fields and they
        // could no longer be separated.
        std::vector<std::string> filters;
    };
    // Takes the stream by value, so each row gets its own altered copy. "tt" marks interlaced
    // material with the top field first.
    auto interlaced = [](VideoStreamInfo v) {
        v.fieldOrder = "tt";
        return v;
    };
    // The size in this text must agree with the output size of the rows using it, 1920x1080. The
    // deinterlace filter is taken from Plan's own constant, so for that one the rows check
    // presence and position, not spelling.
    const std::string scale1080 = "scale=1920:1080:flags=lanczos";
    const std::string bwdif(Plan::deinterlaceFilter);
    const VideoAction encode = VideoAction::encode();
    // Uses the planner's constant both as the input and as the expected copy reason, which shows
    // that the text is passed through unchanged.
    const std::string measured(Planner::measuredNoSavingsReason);
    // clang-format off
    const Case cases[] = {
        {"keepVideo copies whatever", interlaced(video("h264", 3840, 2160, 20'000'000)),
         VideoCodecChoice::keepVideo, QualityLevel::high, TargetResolution::p1080, {},
         VideoAction::copy("Video bleibt unverändert"), {3840, 2160}, false, false, {}},
        {"interlaced at own size", interlaced(video("mpeg2video", 720, 576, 6'000'000)),
         VideoCodecChoice::hevcX265, QualityLevel::high, TargetResolution::original, {}, encode, {720, 576},
         false, true, {bwdif}},
        {"interlaced and scaled", interlaced(video("h264", 3840, 2160, 20'000'000)), VideoCodecChoice::hevcX265,
         QualityLevel::high, TargetResolution::p1080, {}, encode, {1920, 1080}, true, true, {bwdif, scale1080}},
        {"HEVC worth keeping", video("hevc", 1920, 1080, 3'000'000), VideoCodecChoice::hevcX265,
         QualityLevel::high, TargetResolution::original, {},
         VideoAction::copy("bereits HEVC in passender Qualität – bleibt unverändert"), {1920, 1080}, false,
         false, {}},
        {"HEVC encoded smaller", video("hevc", 1920, 1080, 3'000'000), VideoCodecChoice::hevcX265,
         QualityLevel::medium, TargetResolution::original, {}, encode, {1920, 1080}, false, false, {}},
        {"AV1 worth keeping", video("av1", 1920, 1080, 3'000'000), VideoCodecChoice::av1SVT, QualityLevel::high,
         TargetResolution::original, {}, VideoAction::copy("bereits AV1 in passender Qualität – bleibt unverändert"),
         {1920, 1080}, false, false, {}},
        {"H.264 barely saves", video("h264", 1920, 1080, 8'000'000), VideoCodecChoice::hevcX265,
         QualityLevel::maximal, TargetResolution::original, {},
         VideoAction::copy("Neukodieren würde kaum Platz sparen – bleibt unverändert"), {1920, 1080}, false,
         false, {}},
        {"H.264 saves enough", video("h264", 1920, 1080, 8'000'000), VideoCodecChoice::hevcX265,
         QualityLevel::veryHigh, TargetResolution::original, {}, encode, {1920, 1080}, false, false, {}},
        {"HEVC source under AV1 compares across codecs", video("hevc", 1920, 1080, 3'000'000),
         VideoCodecChoice::av1SVT, QualityLevel::maximal, TargetResolution::original, {},
         VideoAction::copy("Neukodieren würde kaum Platz sparen – bleibt unverändert"), {1920, 1080}, false,
         false, {}},
        {"measurement keeps the video", video("h264", 1920, 1080, 8'000'000), VideoCodecChoice::hevcX265,
         QualityLevel::high, TargetResolution::original, measured, VideoAction::copy(measured), {1920, 1080},
         false, false, {}},
        {"measurement does not stop scaling", video("h264", 3840, 2160, 8'000'000), VideoCodecChoice::hevcX265,
         QualityLevel::high, TargetResolution::p1080, measured, encode, {1920, 1080}, true, false, {scale1080}},
        {"measurement does not stop deinterlacing", interlaced(video("h264", 1920, 1080, 8'000'000)),
         VideoCodecChoice::hevcX265, QualityLevel::high, TargetResolution::original, measured, encode,
         {1920, 1080}, false, true, {bwdif}},
        {"odd size is encoded at the even size below", video("h264", 321, 241), VideoCodecChoice::hevcX265,
         QualityLevel::high, TargetResolution::original, {}, encode, {320, 240}, true, false,
         {"scale=320:240:flags=lanczos"}},
        {"odd size inside a box too", video("h264", 1921, 1081), VideoCodecChoice::av1SVT, QualityLevel::high,
         TargetResolution::p1080, {}, encode, {1920, 1080}, true, false, {scale1080}},
        {"odd size copied as it is", video("h264", 321, 241), VideoCodecChoice::keepVideo, QualityLevel::high,
         TargetResolution::original, {}, VideoAction::copy("Video bleibt unverändert"), {321, 241}, false, false,
         {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh settings for each row, so nothing carries over from the previous one and the
        // fields not set here keep their defaults.
        ConversionSettings settings;
        settings.codec = c.codec;
        settings.quality = c.quality;
        settings.resolution = c.resolution;
        const Plan plan = Planner::plan(file(c.source), settings, c.videoUnchanged);
        // Compares the reason together with the kind of action. A copy made for the wrong reason
        // fails as well, which is what tells "already HEVC in fitting quality" from "would barely
        // save space".
        EXPECT_EQ(plan.video, c.expected);
        EXPECT_EQ(plan.outputWidth, c.size.width);
        EXPECT_EQ(plan.outputHeight, c.size.height);
        // Checked apart from the filters because both flags are part of the plan themselves. The
        // 720x576 interlaced row needs them to differ: it is deinterlaced but not scaled.
        EXPECT_EQ(plan.scales, c.scales);
        EXPECT_EQ(plan.deinterlace, c.deinterlace);
        EXPECT_EQ(plan.videoFilters(), c.filters);
    }
}

// Saving little space is no ground for a copy if MP4 cannot hold the codec. The two VP8 rows with
// the HEVC choice differ in the container alone: MKV copies the stream, MP4 encodes it. MPEG-4 and
// VP9 are still copied into MP4, so the rule does not reject old or foreign codecs as such.
TEST(PlannerVideo, CopiesIntoMp4OnlyWhatMp4Holds) {
    struct Case {
        const char* codec;
        VideoCodecChoice choice;
        OutputContainer container;
        // Set for the WMV2 row to show that even a measurement without savings cannot bring a
        // codec into MP4 that does not fit there.
        std::optional<std::string> videoUnchanged;
        bool copied;
    };
    const auto mp4 = OutputContainer::mp4;
    const auto hevc = VideoCodecChoice::hevcX265;
    const std::string measured(Planner::measuredNoSavingsReason);
    const Case cases[] = {
        {"vp8", hevc, mp4, {}, false}, // would be copied as barely worth encoding
        {"wmv2", hevc, mp4, measured, false},
        {"prores", VideoCodecChoice::av1SVT, mp4, {}, false},
        {"vp8", hevc, OutputContainer::mkv, {}, true},
        {"mpeg4", hevc, mp4, {}, true},
        {"vp9", hevc, mp4, {}, true},
        {"vp8", VideoCodecChoice::keepVideo, mp4, {}, true}, // the user's explicit choice stands
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        ConversionSettings settings;
        settings.codec = c.choice;
        // The highest quality level makes the estimated encode large, so the 2 Mbit/s sources
        // count as barely worth encoding. An encode in this table therefore comes from the
        // container rule and not from expected savings.
        settings.quality = QualityLevel::maximal;
        settings.container = c.container;
        const Plan plan =
            Planner::plan(file(video(c.codec, 1280, 720, 2'000'000)), settings, c.videoUnchanged);
        EXPECT_EQ(plan.video.isCopy(), c.copied);
        // Asserted in addition to isCopy(), since a plan with no video action at all would also
        // answer false there.
        EXPECT_EQ(plan.video.isEncode(), !c.copied);
    }
}

// The same codec as the target is not enough for a copy. Without a bitrate the planner cannot tell
// whether the HEVC source is worth keeping, so it encodes.
TEST(PlannerVideo, WithoutAnyBitrateEncodes) {
    MediaInfo info = file(video("hevc", 1920, 1080));
    info.duration = 0; // neither a stream nor a container bitrate
    EXPECT_TRUE(Planner::plan(info, ConversionSettings{}).video.isEncode());
}

// A missing video stream is a third state beside copy and encode. The sizes are zero and no video
// note appears. The German AAC track is kept and the .mkv name fits the default container, so the
// plan as a whole is a no-op.
TEST(PlannerVideo, WithoutVideoStreamPlansNone) {
    MediaInfo info = file(std::nullopt, "/music/only-audio.mkv");
    info.audio = {audio(0, "aac", 2, "deu")};
    const Plan plan = Planner::plan(info, ConversionSettings{});
    EXPECT_TRUE(plan.video.isNone());
    EXPECT_EQ(plan.outputWidth, 0);
    EXPECT_EQ(plan.outputHeight, 0);
    EXPECT_FALSE(plan.scales);
    EXPECT_TRUE(plan.notes.empty());
    EXPECT_TRUE(plan.isNoop); // nothing to change at all
}

// Both notes describe what an encode does to the picture, so they depend on the action and not on
// the source alone. When both apply, the interlacing note comes first.
TEST(PlannerVideo, NotesInterlacingAndDolbyVisionOnlyWhenEncoding) {
    VideoStreamInfo source = video("hevc", 3840, 2160, 15'000'000);
    source.isDolbyVision = true;
    source.fieldOrder = "bb";
    ConversionSettings settings;
    // Scaling 3840x2160 down to 1080p, like the interlaced source, makes an encode unavoidable, so
    // the result does not hang on the bitrate estimate.
    settings.resolution = TargetResolution::p1080;
    EXPECT_EQ(Planner::plan(file(source), settings).notes,
              (std::vector<std::string>{interlacedNote, dolbyVisionNote}));

    // The resolution set above stays at p1080; the codec choice alone turns the plan into a copy
    // and empties the notes.
    settings.codec = VideoCodecChoice::keepVideo;
    EXPECT_TRUE(Planner::plan(file(source), settings).notes.empty());
}

// The number depends on the pair of codec and level, not on the level alone. With keepVideo there
// is no encoder to set, so even the maximal level gives 0. The first row's HEVC source is good
// enough to be copied and still reports 23.
TEST(PlannerVideo, QualityValueFollowsCodecAndLevel) {
    struct Case {
        VideoCodecChoice codec;
        QualityLevel quality;
        int expected;
    };
    const Case cases[] = {{VideoCodecChoice::hevcX265, QualityLevel::high, 23},
                          {VideoCodecChoice::av1SVT, QualityLevel::small, 32},
                          {VideoCodecChoice::keepVideo, QualityLevel::maximal, 0}};
    for (const Case& c : cases) {
        ConversionSettings settings;
        settings.codec = c.codec;
        settings.quality = c.quality;
        // Also for a copied video.
        EXPECT_EQ(Planner::plan(file(video("hevc", 1920, 1080, 1'000'000)), settings).qualityValue,
                  c.expected);
    }
}

// Tracks are first chosen by language, with commentary taken out if asked. If that leaves nothing,
// the fallback decides: with untagged tracks present the unknown policy applies, otherwise
// everything is kept. The fallback also keeps commentary: a German commentary next to an English
// track leaves no regular German track, so both stay. A plan for a file with audio thus does not
// end up silent through language selection.
TEST(PlannerAudio, SelectsByLanguageCommentaryAndUnknownPolicy) {
    struct Case {
        const char* what;
        std::vector<AudioStreamInfo> tracks;
        std::set<std::string> languages;
        bool dropCommentary;
        // Matters only after the language choice found nothing, and keepDefault needs several
        // untagged tracks to choose from. With a single one it behaves like keepAll and gives the
        // same note.
        UnknownAudioPolicy unknown;
        // One entry per track in source order, dropped tracks included, so position i always
        // refers to tracks[i]. The reasons below follow the same order.
        std::vector<StreamAction> actions;
        std::vector<std::string> reasons;
        // The track number in the keepDefault note counts from 1 over all audio tracks. With
        // English, unknown, unknown the kept one is "Spur 2", although it is the first among the
        // unknown.
        std::vector<std::string> notes;
    };
    using enum StreamAction;
    const auto keepAll = UnknownAudioPolicy::keepAll;
    const auto keepDefault = UnknownAudioPolicy::keepDefault;
    // clang-format off
    const Case cases[] = {
        {"chosen language stays, other dropped",
         {audio(1, "ac3", 6, "deu"), audio(2, "ac3", 6, "eng")}, {"deu"}, true, keepAll, {keep, drop},
         {"wird kopiert", "Englisch nicht gewählt"}, {}},
        {"no chosen language: everything stays",
         {audio(1, "ac3", 6, "eng"), audio(2, "aac", 2, "eng")}, {"deu"}, true, keepAll, {keep, keep},
         {"wird kopiert", "wird kopiert"}, {noLanguageMatchNote}},
        {"keepDefault keeps the default unknown track",
         {audio(1, "aac", 2, "und"), audio(2, "aac", 2, "und", true)}, {"deu"}, true, keepDefault, {drop, keep},
         {"ohne Sprachkennung, nicht Standardspur", "wird kopiert"},
         {"Tonspuren ohne Sprachkennung: behalten wird nur die Standardspur (Spur 2). Per Probeclip anhören, "
          "ob es die richtige Sprache ist."}},
        {"keepDefault without a default keeps the first unknown, counted among all tracks",
         {audio(1, "aac", 2, "eng"), audio(2, "aac", 2, "und"), audio(3, "aac", 2, "und")}, {"deu"}, true,
         keepDefault, {drop, keep, drop},
         {"Englisch nicht gewählt", "wird kopiert", "ohne Sprachkennung, nicht Standardspur"},
         {"Tonspuren ohne Sprachkennung: behalten wird nur die Standardspur (Spur 2). Per Probeclip anhören, "
          "ob es die richtige Sprache ist."}},
        {"keepAll keeps every unknown track",
         {audio(1, "aac", 2, "und"), audio(2, "aac", 2, "und", true)}, {"deu"}, true, keepAll, {keep, keep},
         {"wird kopiert", "wird kopiert"}, {unknownKeptNote}},
        {"a single unknown track stays under keepDefault", {audio(1, "aac", 2, "und")}, {"deu"}, true,
         keepDefault, {keep}, {"wird kopiert"}, {unknownKeptNote}},
        {"keepDefault without unknown tracks keeps all",
         {audio(1, "aac", 2, "eng"), audio(2, "aac", 2, "fra")}, {"deu"}, true, keepDefault, {keep, keep},
         {"wird kopiert", "wird kopiert"}, {noLanguageMatchNote}},
        {"commentary dropped",
         {audio(1, "ac3", 6, "deu"), audio(2, "ac3", 2, "deu", false, true)}, {"deu"}, true, keepAll,
         {keep, drop}, {"wird kopiert", "Kommentar/Audiodeskription"}, {}},
        {"commentary kept when not dropping",
         {audio(1, "ac3", 6, "deu"), audio(2, "ac3", 2, "deu", false, true)}, {"deu"}, false, keepAll,
         {keep, keep}, {"wird kopiert", "wird kopiert"}, {}},
        {"only commentary in the chosen language: fallback keeps all",
         {audio(1, "ac3", 2, "deu", false, true), audio(2, "ac3", 6, "eng")}, {"deu"}, true, keepAll,
         {keep, keep}, {"wird kopiert", "wird kopiert"}, {noLanguageMatchNote}},
        {"empty language set keeps all", {audio(1, "ac3", 6, "deu"), audio(2, "ac3", 6, "und")}, {}, true,
         keepAll, {keep, keep}, {"wird kopiert", "wird kopiert"}, {unknownKeptNote}},
        {"empty language set without unknown", {audio(1, "ac3", 6, "deu")}, {}, true, keepAll, {keep},
         {"wird kopiert"}, {noLanguageMatchNote}},
        {"several chosen languages", {audio(1, "ac3", 6, "eng"), audio(2, "ac3", 6, "jpn"),
                                      audio(3, "ac3", 6, "deu")},
         {"deu", "jpn"}, true, keepAll, {drop, keep, keep},
         {"Englisch nicht gewählt", "wird kopiert", "wird kopiert"}, {}},
        {"no audio at all", {}, {"deu"}, true, keepDefault, {}, {}, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A low-bitrate HEVC video that is copied, so it adds no note of its own and the notes
        // compared below come from the audio alone.
        MediaInfo info = file(video("hevc", 1920, 1080, 1'000'000));
        info.audio = c.tracks;
        ConversionSettings settings;
        settings.audioLanguages = c.languages;
        settings.dropCommentary = c.dropCommentary;
        settings.unknownAudio = c.unknown;
        const Plan plan = Planner::plan(info, settings);
        // Has to be an ASSERT: the loop indexes plan.audio by the positions of c.tracks, and a
        // shorter list would be read past its end.
        ASSERT_EQ(plan.audio.size(), c.tracks.size());
        for (std::size_t i = 0; i < c.tracks.size(); ++i) {
            // Compares the stream by its content, since each decision refers to a stream of the
            // media info and has to be matched with the right one. The id is the stream's index in
            // the file, not its position in this list.
            EXPECT_EQ(plan.audio[i].stream.get(), c.tracks[i]);
            EXPECT_EQ(plan.audio[i].id(), c.tracks[i].index);
        }
        EXPECT_EQ(actionsOf(plan.audio), c.actions);
        EXPECT_EQ(reasonsOf(plan.audio), c.reasons);
        EXPECT_EQ(plan.notes, c.notes);
    }
}

// Both parts of the planner write into one list, so their order is part of the result: first the
// interlacing note from the video, then the one for the missing language.
TEST(PlannerAudio, AudioNoteFollowsTheVideoNotes) {
    MediaInfo info = file(video("mpeg2video", 720, 576, 6'000'000));
    info.video->fieldOrder = "tt";
    info.audio = {audio(1, "mp2", 2, "eng")};
    EXPECT_EQ(Planner::plan(info, ConversionSettings{}).notes,
              (std::vector<std::string>{interlacedNote, noLanguageMatchNote}));
}

// Two separate grounds lead to a conversion: the container cannot hold the codec, or the track is
// lossless and the user wants such tracks converted. The reason text tells them apart. The bitrate
// follows the channels: 224 kbit/s for one or two, 448 for four, 640 for six and eight.
TEST(PlannerAudio, ChoosesCodecAndTargetsByContainer) {
    struct Case {
        const char* what;
        OutputContainer container;
        // Affects lossless tracks alone: with it set, AC3 is still copied in either container,
        // while FLAC stereo in MP4 changes from copied to 224 kbit/s.
        bool convertLossless;
        AudioStreamInfo track;
        StreamAction action;
        std::string reason;
        int bitrate;
        // Filled when the number of channels has to change: 7.1 is reduced to 6 for E-AC3. An
        // empty value means the source layout is kept, as for 5.1, and is not the same as zero
        // channels.
        std::optional<int> channels;
    };
    // For DTS the codec name does not say whether a track is lossless; the profile does. "DTS-HD
    // MA" is converted as lossless, while "DTS" is a lossy core and stays.
    auto withProfile = [](AudioStreamInfo a, std::string profile) {
        a.profile = std::move(profile);
        return a;
    };
    using enum StreamAction;
    const auto mp4 = OutputContainer::mp4;
    const auto mkv = OutputContainer::mkv;
    // clang-format off
    const Case cases[] = {
        {"DTS 5.1 into MP4", mp4, false, audio(1, "dts", 6, "deu"), convert, "in MP4 nicht möglich → E-AC3",
         640'000, {}},
        {"TrueHD 7.1 into MP4", mp4, false, audio(1, "truehd", 8, "deu"), convert,
         "in MP4 nicht möglich → E-AC3", 640'000, 6},
        {"PCM mono into MP4", mp4, false, audio(1, "pcm_s16le", 1, "deu"), convert,
         "in MP4 nicht möglich → E-AC3", 224'000, {}},
        {"Vorbis 4.0 into MP4", mp4, false, audio(1, "vorbis", 4, "deu"), convert,
         "in MP4 nicht möglich → E-AC3", 448'000, {}},
        {"AAC stereo into MP4", mp4, false, audio(1, "aac", 2, "deu"), keep, "wird kopiert", 0, {}},
        {"FLAC stereo into MP4", mp4, false, audio(1, "flac", 2, "deu"), keep, "wird kopiert", 0, {}},
        {"FLAC stereo into MP4, lossless converted", mp4, true, audio(1, "flac", 2, "deu"), convert,
         "verlustfrei → E-AC3 224 kbit/s", 224'000, {}},
        {"AC3 into MP4 with lossless conversion", mp4, true, audio(1, "ac3", 6, "deu"), keep, "wird kopiert", 0,
         {}},
        {"PCM 5.1 into MKV, lossless converted", mkv, true, audio(1, "pcm_s24le", 6, "deu"), convert,
         "verlustfrei → E-AC3 640 kbit/s", 640'000, {}},
        {"FLAC 4.0 into MKV, lossless converted", mkv, true, audio(1, "flac", 4, "deu"), convert,
         "verlustfrei → E-AC3 448 kbit/s", 448'000, {}},
        {"TrueHD 7.1 into MKV, lossless converted", mkv, true, audio(1, "truehd", 8, "deu"), convert,
         "verlustfrei → E-AC3 640 kbit/s", 640'000, 6},
        {"DTS-HD into MKV, lossless converted", mkv, true, withProfile(audio(1, "dts", 6, "deu"), "DTS-HD MA"),
         convert, "verlustfrei → E-AC3 640 kbit/s", 640'000, {}},
        {"DTS core into MKV stays", mkv, true, withProfile(audio(1, "dts", 6, "deu"), "DTS"), keep,
         "wird kopiert", 0, {}},
        {"AC3 into MKV", mkv, true, audio(1, "ac3", 6, "deu"), keep, "wird kopiert", 0, {}},
        {"TrueHD into MKV without conversion", mkv, false, audio(1, "truehd", 8, "deu"), keep, "wird kopiert", 0,
         {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MediaInfo info = file(video("hevc", 1920, 1080, 1'000'000));
        info.audio = {c.track};
        ConversionSettings settings;
        settings.container = c.container;
        settings.convertLosslessAudio = c.convertLossless;
        const Plan plan = Planner::plan(info, settings);
        ASSERT_EQ(plan.audio.size(), 1u);
        const AudioDecision& d = plan.audio[0];
        EXPECT_EQ(d.action, c.action);
        EXPECT_EQ(d.reason, c.reason);
        EXPECT_EQ(d.targetBitrate, c.bitrate);
        EXPECT_EQ(d.targetChannels, c.channels);
        // A kept track has a target bitrate of 0, as there is nothing to encode, so its output
        // bitrate must come from the source stream. A converted one reports its target, for
        // example 640'000 for DTS 5.1.
        EXPECT_DOUBLE_EQ(d.outputBitrate(), c.action == keep ? c.track.effectiveBitrate() : c.bitrate);
    }
}

// Text formats can be rewritten for the container, image formats cannot. MP4 turns SRT, ASS and
// WebVTT into mov_text and drops PGS and DVD subtitles; MKV keeps those, turns mov_text into SRT
// and drops teletext and EIA-608.
TEST(PlannerSubtitles, KeepConvertOrDropByContainer) {
    struct Case {
        OutputContainer container;
        const char* codec;
        StreamAction action;
        std::string reason;
        // Set for conversions only. Kept and dropped subtitles leave it empty, so a codec here
        // goes together with the convert action.
        std::optional<std::string> target;
    };
    using enum StreamAction;
    const auto mp4 = OutputContainer::mp4;
    const auto mkv = OutputContainer::mkv;
    // clang-format off
    const Case cases[] = {
        {mp4, "subrip", convert, "→ MP4-Text", "mov_text"},
        {mp4, "ass", convert, "→ MP4-Text", "mov_text"},
        {mp4, "webvtt", convert, "→ MP4-Text", "mov_text"},
        {mp4, "mov_text", keep, "wird kopiert", {}},
        {mp4, "hdmv_pgs_subtitle", drop, "Bilduntertitel in MP4 nicht möglich", {}},
        {mp4, "dvd_subtitle", drop, "Bilduntertitel in MP4 nicht möglich", {}},
        {mkv, "mov_text", convert, "→ SRT", "srt"},
        {mkv, "dvb_teletext", drop, "Format Videotext in MKV nicht möglich", {}},
        {mkv, "eia_608", drop, "Format eia_608 in MKV nicht möglich", {}},
        {mkv, "hdmv_pgs_subtitle", keep, "wird kopiert", {}},
        {mkv, "ass", keep, "wird kopiert", {}},
        {mkv, "subrip", keep, "wird kopiert", {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        MediaInfo info = file(video("hevc", 1920, 1080, 1'000'000));
        info.subtitles = {subtitle(3, c.codec)};
        info.subtitles[0].language = "eng"; // the subtitle language plays no part
        ConversionSettings settings;
        settings.container = c.container;
        const Plan plan = Planner::plan(info, settings);
        ASSERT_EQ(plan.subtitles.size(), 1u);
        EXPECT_EQ(plan.subtitles[0].stream.get(), info.subtitles[0]);
        EXPECT_EQ(plan.subtitles[0].action, c.action);
        EXPECT_EQ(plan.subtitles[0].reason, c.reason);
        EXPECT_EQ(plan.subtitles[0].targetCodec, c.target);
    }
}

// A plan is a no-op when the file would come out as it went in: video copied, every track kept,
// attachments all carried over and the extension fitting the container. The rows break one of
// these conditions at a time, or vary it in a harmless way such as capital letters.
TEST(PlannerNoop, AttachmentsAndNoopTogether) {
    struct Case {
        const char* what;
        // Only the extension of the last path component counts. "/v.mkv/a" has its dot in the
        // folder and "/v/.mkv" is a hidden file, so neither has one; "mkvx" is compared as a whole
        // and does not pass as "mkv".
        std::string url;
        // Cannot decide the no-op by itself: the .webm and .mkv rows share the same format name
        // and differ in the result, so the extension has to be looked at.
        std::string formatName;
        OutputContainer container;
        std::vector<SubtitleStreamInfo> subtitles;
        std::vector<AudioStreamInfo> tracks;
        std::vector<int> attachments;
        // The attachments that stay. They are kept together or not at all: {3, 4} with an ASS or
        // SSA subtitle, none with plain SRT, and leaving them out already makes the plan a real
        // change.
        std::vector<int> expectedAttachments;
        bool noop;
    };
    const std::string mkvFormat = "matroska,webm";
    const std::string mp4Format = "mov,mp4,m4a,3gp,3g2,mj2";
    const auto mkv = OutputContainer::mkv;
    const auto mp4 = OutputContainer::mp4;
    // German AC3 is kept under the default settings and fits both containers, so the track itself
    // never causes a change in the rows that use it.
    const AudioStreamInfo german = audio(1, "ac3", 6, "deu");
    // clang-format off
    const Case cases[] = {
        {"fonts follow a kept ASS subtitle", "/v/a.mkv", mkvFormat, mkv, {subtitle(2, "ass")}, {german}, {3, 4},
         {3, 4}, true},
        {"SSA counts too", "/v/a.mkv", mkvFormat, mkv, {subtitle(2, "ssa")}, {german}, {3}, {3}, true},
        {"no styled subtitle: fonts dropped, not a no-op", "/v/a.mkv", mkvFormat, mkv, {subtitle(2, "subrip")},
         {german}, {3, 4}, {}, false},
        {"styled subtitle into MP4 carries no fonts", "/v/a.mp4", mp4Format, mp4, {subtitle(2, "ass")}, {german},
         {}, {}, false},
        {"capital extension is a no-op", "/v/a.MKV", mkvFormat, mkv, {subtitle(2, "subrip")}, {german}, {}, {},
         true},
        {"webm is not", "/v/a.webm", mkvFormat, mkv, {}, {german}, {}, {}, false},
        {"m4v under mp4", "/v/a.m4v", mp4Format, mp4, {subtitle(2, "mov_text")}, {audio(1, "aac", 2, "deu")}, {},
         {}, true},
        {"mkv file under mp4 is not", "/v/a.mkv", mkvFormat, mp4, {}, {audio(1, "aac", 2, "deu")}, {}, {}, false},
        {"a dropped audio track is a change", "/v/a.mkv", mkvFormat, mkv, {},
         {german, audio(2, "ac3", 6, "eng")}, {}, {}, false},
        {"a converted audio track is a change", "/v/a.mp4", mp4Format, mp4, {}, {audio(1, "dts", 6, "deu")}, {},
         {}, false},
        {"no extension", "/v/a", mkvFormat, mkv, {}, {german}, {}, {}, false},
        {"a dot only in the folder name", "/v.mkv/a", mkvFormat, mkv, {}, {german}, {}, {}, false},
        {"a hidden file has no extension", "/v/.mkv", mkvFormat, mkv, {}, {german}, {}, {}, false},
        {"longer extension that starts alike", "/v/a.mkvx", mkvFormat, mkv, {}, {german}, {}, {}, false},
        {"mixed case mp4", "/v/a.Mp4", mp4Format, mp4, {}, {audio(1, "aac", 2, "deu")}, {}, {}, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MediaInfo info = file(video("hevc", 1920, 1080, 1'000'000), c.url); // copied as good HEVC
        info.formatName = c.formatName;
        info.subtitles = c.subtitles;
        info.audio = c.tracks;
        info.attachmentIndexes = c.attachments;
        ConversionSettings settings;
        settings.container = c.container;
        const Plan plan = Planner::plan(info, settings);
        // Makes sure of the precondition: if the video were encoded, every row expecting false
        // would pass whatever the extension and attachment rules do.
        ASSERT_TRUE(plan.video.isCopy());
        EXPECT_EQ(plan.attachments, c.expectedAttachments);
        EXPECT_EQ(plan.isNoop, c.noop);
    }
}

// The name and container would fit here; the 8 Mbit/s H.264 stream, which is encoded under the
// default settings, is enough to rule out a no-op.
TEST(PlannerNoop, AnEncodeIsNeverANoop) {
    MediaInfo info = file(video("h264", 1920, 1080, 8'000'000), "/v/a.mkv");
    EXPECT_FALSE(Planner::plan(info, ConversionSettings{}).isNoop);
}

TEST(PlannerNoop, DroppedStyledSubtitleTakesTheFontsAlong) {
    // Fonts without a styled subtitle to use them are not carried over, and that is a change.
    MediaInfo info = file(video("hevc", 1920, 1080, 1'000'000), "/v/a.mkv");
    // PGS subtitles consist of finished images and use no fonts, so they do not hold attachment 5
    // in the plan the way an ASS track would.
    info.subtitles = {subtitle(2, "hdmv_pgs_subtitle")};
    info.attachmentIndexes = {5};
    const Plan plan = Planner::plan(info, ConversionSettings{});
    EXPECT_TRUE(plan.attachments.empty());
    EXPECT_FALSE(plan.isNoop);
}

// The kept lists contain converted tracks as well as copied ones and leave out the dropped ones.
// In MP4 the audio 1, 2, 3 becomes 2 and 3, the DTS track as a conversion, and the subtitles 4, 5,
// 6 become 5 and 6. The full lists still hold every decision, so positions in the two kinds of
// list must not be mixed.
TEST(PlanKept, KeptListsSkipDroppedDecisionsInOrder) {
    MediaInfo info = file(video("hevc", 1920, 1080, 1'000'000));
    info.audio = {audio(1, "ac3", 6, "eng"), audio(2, "dts", 6, "deu"), audio(3, "aac", 2, "deu")};
    info.subtitles = {subtitle(4, "hdmv_pgs_subtitle"), subtitle(5, "subrip"), subtitle(6, "mov_text")};
    ConversionSettings settings;
    settings.container = OutputContainer::mp4;
    const Plan plan = Planner::plan(info, settings);
    const auto audioKept = plan.keptAudio();
    ASSERT_EQ(audioKept.size(), 2u);
    EXPECT_EQ(audioKept[0].id(), 2);
    EXPECT_EQ(audioKept[0].action, StreamAction::convert);
    EXPECT_EQ(audioKept[1].id(), 3);
    const auto subtitlesKept = plan.keptSubtitles();
    ASSERT_EQ(subtitlesKept.size(), 2u);
    EXPECT_EQ(subtitlesKept[0].id(), 5);
    EXPECT_EQ(subtitlesKept[1].id(), 6);
    // The full list still has the English track at position 0. It contributes nothing to the
    // output, so adding up the bitrates over all decisions needs no filter.
    EXPECT_EQ(plan.audio[0].outputBitrate(), 0); // dropped
}

} // namespace

// A plan is made for every file on every change of the settings and kept as long as its record: its
// decisions refer to the probe result's streams instead of copying them, and plans of one file under
// the same settings are equal.
TEST(PlannerStreams, DecisionsShareTheStreamsOfAProbeResultThatLivesOn) {
    MediaInfo source = file(video("h264", 1920, 1080, 8'000'000));
    source.audio = {audio(1, "ac3", 6, "deu"), audio(2, "ac3", 6, "fra")};
    source.subtitles = {subtitle(3, "subrip")};
    // The shared object is a copy of source, so the two have equal content at different addresses.
    // The checks below need exactly that.
    const auto shared = std::make_shared<const MediaInfo>(source);
    const ConversionSettings settings;
    const Plan plan = Planner::plan(shared, settings);
    ASSERT_EQ(plan.audio.size(), 2u);
    ASSERT_EQ(plan.subtitles.size(), 1u);
    // Compares addresses and not values, because a copied stream would be equal too and go
    // unnoticed. This also holds for the French track, although its language is not chosen.
    EXPECT_EQ(plan.audio[0].stream.operator->(), &shared->audio[0]);
    EXPECT_EQ(plan.audio[1].stream.operator->(), &shared->audio[1]);
    EXPECT_EQ(plan.subtitles[0].stream.operator->(), &shared->subtitles[0]);
    EXPECT_EQ(Planner::plan(shared, settings), plan);
    // This plan's streams lie in another object than those of the first plan, so the equality has
    // to compare their content; comparing pointers would make the two differ.
    EXPECT_EQ(Planner::plan(source, settings), plan); // from a copy of its own: equal all the same
}
