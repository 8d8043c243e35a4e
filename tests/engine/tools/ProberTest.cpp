// Probing the generated clips with the real ffprobe, and ffprobe's failures with a stand-in.
#include "engine/tools/Prober.h"

#include "engine/tools/ToolError.h"
#include "engine/tools/Tools.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const Tools& tools() {
    // Looked up once on first use and shared by the tests after that.
    static const Tools found = Tools::locate();
    return found;
}

MediaInfo probeClip(const std::string& name) {
    return Prober::probe(testsupport::clipsDir() / name, tools().ffprobe);
}

// Returns the text of the ToolError that probing must end with. Other exceptions pass through and
// fail the test by themselves.
std::string failureOf(const fs::path& file, const fs::path& ffprobe, std::stop_token stop = {}) {
    try {
        Prober::probe(file, ffprobe, stop);
    } catch (const ToolError& e) {
        EXPECT_EQ(e.kind(), ToolError::Kind::failed);
        return e.what();
    }
    // Reached only when probing succeeded. The empty text lets the caller's comparison finish.
    ADD_FAILURE() << "no ToolError for " << file;
    return "";
}

TEST(Prober, ReadsTracksLanguagesTitlesAndFlags) {
    fs::path file = testsupport::clipsDir() / "tracks.mkv";
    MediaInfo info = probeClip("tracks.mkv");
    EXPECT_EQ(info.url, file);
    EXPECT_EQ(info.fileSize, static_cast<std::int64_t>(fs::file_size(file)));
    struct stat attributes {};
    ASSERT_EQ(::stat(file.c_str(), &attributes), 0);
    // Compared in whole seconds, as st_mtime holds no fraction.
    EXPECT_EQ(std::chrono::system_clock::to_time_t(info.modified), attributes.st_mtime);
    EXPECT_EQ(info.formatName, "matroska,webm");
    EXPECT_NEAR(info.duration, 2.0, 0.1);
    EXPECT_TRUE(info.isMatroska());

    ASSERT_TRUE(info.video);
    EXPECT_EQ(info.video->index, 0);
    EXPECT_EQ(info.video->codec, "h264");
    EXPECT_EQ(info.video->width, 128);
    EXPECT_EQ(info.video->height, 72);
    EXPECT_DOUBLE_EQ(info.video->fps, 25);
    EXPECT_EQ(info.video->bitDepth, 8);
    EXPECT_FALSE(info.video->isInterlaced());

    struct Audio {
        int index;
        const char* codec;
        int channels;
        const char* language;
        const char* title;
        bool isDefault;
        bool commentary;
    };
    // Indexes count through the whole file and not per kind: the video is 0, audio 1 to 4,
    // subtitles 5 to 7 and the attachment 8.
    const Audio expectedAudio[] = {
        {1, "aac", 2, "deu", "Deutsch", true, false},
        {2, "ac3", 6, "eng", "English", false, false},
        {3, "aac", 2, "deu", "Kommentar", false, true},
        {4, "aac", 1, "deu", "Hörfilm", false, true}, // commentary by its title alone
    };
    // The loop reads the expected table at the same positions, so a longer result would run past
    // its end.
    ASSERT_EQ(info.audio.size(), std::size(expectedAudio));
    for (std::size_t i = 0; i < info.audio.size(); ++i) {
        const AudioStreamInfo& a = info.audio[i];
        const Audio& e = expectedAudio[i];
        EXPECT_EQ(a.index, e.index) << i;
        EXPECT_EQ(a.codec, e.codec) << i;
        EXPECT_EQ(a.channels, e.channels) << i;
        EXPECT_EQ(a.language, e.language) << i;
        EXPECT_EQ(a.title, e.title) << i;
        EXPECT_EQ(a.isDefault, e.isDefault) << i;
        EXPECT_EQ(a.isCommentary, e.commentary) << i;
        EXPECT_EQ(a.sampleRate, 48000) << i;
    }
    EXPECT_TRUE(info.audio[1].bitrate); // AC3 states its bitrate; AAC in Matroska does not

    struct Subtitle {
        int index;
        const char* codec;
        const char* language;
        bool forced;
        bool isDefault;
    };
    const Subtitle expectedSubtitles[] = {{5, "subrip", "deu", false, true},
                                          {6, "subrip", "eng", true, false},
                                          {7, "ass", "fra", false, false}};
    ASSERT_EQ(info.subtitles.size(), std::size(expectedSubtitles));
    for (std::size_t i = 0; i < info.subtitles.size(); ++i) {
        EXPECT_EQ(info.subtitles[i].index, expectedSubtitles[i].index) << i;
        EXPECT_EQ(info.subtitles[i].codec, expectedSubtitles[i].codec) << i;
        EXPECT_EQ(info.subtitles[i].language, expectedSubtitles[i].language) << i;
        EXPECT_EQ(info.subtitles[i].isForced, expectedSubtitles[i].forced) << i;
        EXPECT_EQ(info.subtitles[i].isDefault, expectedSubtitles[i].isDefault) << i;
    }
    // The third subtitle has no title, which must stay apart from an empty one.
    EXPECT_FALSE(info.subtitles[2].title);
    EXPECT_EQ(info.attachmentIndexes, (std::vector<int>{8}));
}

TEST(Prober, ReadsContainersAndVideoKinds) {
    struct Case {
        const char* clip;
        const char* formatName;
        const char* codec;
        int width, height, bitDepth;
        bool interlaced, hdr;
    };
    // The format name is ffprobe's own list for the demuxer, so an MP4 file names the whole MOV
    // family. The odd size 321 x 241 must come through without being rounded to even numbers.
    const Case cases[] = {
        {"subtitles.mp4", "mov,mp4,m4a,3gp,3g2,mj2", "h264", 128, 72, 8, false, false},
        {"interlaced.ts", "mpegts", "mpeg2video", 720, 576, 8, true, false},
        {"hdr.mkv", "matroska,webm", "hevc", 128, 72, 10, false, true}, // depth from the pixel format
        {"odd-size.mkv", "matroska,webm", "h264", 321, 241, 8, false, false},
    };
    for (const Case& c : cases) {
        MediaInfo info = probeClip(c.clip);
        EXPECT_EQ(info.formatName, c.formatName) << c.clip;
        EXPECT_GT(info.duration, 0.5) << c.clip;
        ASSERT_TRUE(info.video) << c.clip;
        EXPECT_EQ(info.video->codec, c.codec) << c.clip;
        EXPECT_EQ(info.video->width, c.width) << c.clip;
        EXPECT_EQ(info.video->height, c.height) << c.clip;
        EXPECT_EQ(info.video->bitDepth, c.bitDepth) << c.clip;
        EXPECT_EQ(info.video->isInterlaced(), c.interlaced) << c.clip;
        EXPECT_EQ(info.video->isHDR(), c.hdr) << c.clip;
    }
    MediaInfo hdr = probeClip("hdr.mkv");
    // The values behind isHDR, checked separately so that a failure shows which one was not read.
    EXPECT_EQ(hdr.video->colorTransfer, "smpte2084");
    EXPECT_EQ(hdr.video->colorPrimaries, "bt2020");
    EXPECT_EQ(hdr.video->colorSpace, "bt2020nc");
    // ffprobe writes "tt" for interlaced video whose top field comes first.
    EXPECT_EQ(probeClip("interlaced.ts").video->fieldOrder, "tt");

    MediaInfo mp4 = probeClip("subtitles.mp4");
    ASSERT_EQ(mp4.subtitles.size(), 2u);
    EXPECT_EQ(mp4.subtitles[0].codec, "mov_text");
    EXPECT_EQ(mp4.subtitles[0].language, "deu");
    EXPECT_TRUE(mp4.subtitles[1].isForced);
    // at throws if there is no audio track, where an index in brackets would be undefined.
    EXPECT_EQ(mp4.audio.at(0).language, "deu");
}

TEST(Prober, ReadsAudioOnlyAndUnusualAudio) {
    MediaInfo noVideo = probeClip("no-video.mkv");
    // A file without video is a valid result, not a failure.
    EXPECT_FALSE(noVideo.video);
    ASSERT_EQ(noVideo.audio.size(), 1u);
    EXPECT_GT(noVideo.duration, 0.5);

    MediaInfo surround = probeClip("surround.mkv");
    ASSERT_EQ(surround.audio.size(), 1u);
    EXPECT_EQ(surround.audio[0].channels, 8);
    EXPECT_EQ(surround.audio[0].sampleRate, 96000);

    MediaInfo flac = probeClip("flac.mkv");
    ASSERT_EQ(flac.audio.size(), 1u);
    EXPECT_EQ(flac.audio[0].codec, "flac");
    EXPECT_TRUE(flac.audio[0].isLossless());
}

TEST(Prober, FailsWithFfprobesOwnMessage) {
    // Only a part of the text is looked for, because ffprobe puts the path in front of its
    // message.
    EXPECT_NE(failureOf(testsupport::clipsDir() / "not-a-video.mkv", tools().ffprobe)
                  .find("Invalid data found when processing input"),
              std::string::npos);
    testsupport::TempDir dir;
    // Gone before ffprobe looked: its message, not a file-system error.
    EXPECT_NE(failureOf(dir / "weg.mkv", tools().ffprobe).find("No such file or directory"),
              std::string::npos);
}

// ffprobe answers that the real one gives only in rare situations, through a stand-in.
class ProberAnswers : public ::testing::Test {
protected:
    void answer(const std::string& out, const std::string& err, int status) {
        testsupport::writeFile(file_, "kein echtes Video");
        testsupport::writeFile(file_.string() + ".out", out);
        testsupport::writeFile(file_.string() + ".err", err);
        testsupport::writeFile(file_.string() + ".status", std::to_string(status));
    }

    // Has to stay above file_, whose initial value uses it; members are initialised in the order
    // of their declaration.
    testsupport::TempDir dir_;
    // A leading dash, blanks and a colon in one name, so each test also covers a path that is
    // easily misread.
    fs::path file_ = dir_ / "-ein Film: teil 1.mkv";
    fs::path ffprobe_ = testsupport::fakesDir() / "ffprobe_answers";
};

TEST_F(ProberAnswers, PassesExactlyTheSevenArguments) {
    answer("{}", "", 0);
    Prober::probe(file_, ffprobe_);
    // One argument per line, so the name with its blanks must arrive as a single one.
    EXPECT_EQ(testsupport::readFile(file_.string() + ".args"),
              "-v\nerror\n-print_format\njson\n-show_format\n-show_streams\n" + file_.string() + "\n");
}

TEST_F(ProberAnswers, RelativePathsReachFfprobeAsAbsolutePaths) {
    // A name beginning with "-" would otherwise be taken for an option, one with a colon for a protocol.
    answer("{}", "", 0);
    // The working folder belongs to the whole process, so it is put back for the tests that
    // follow.
    fs::path saved = fs::current_path();
    fs::current_path(dir_.path());
    MediaInfo info = Prober::probe("-ein Film: teil 1.mkv", ffprobe_);
    fs::current_path(saved);
    EXPECT_EQ(testsupport::readFile(file_.string() + ".args"),
              "-v\nerror\n-print_format\njson\n-show_format\n-show_streams\n" + file_.string() + "\n");
    // The size must also be found when the path given was relative.
    EXPECT_EQ(info.fileSize, static_cast<std::int64_t>(fs::file_size(file_)));
}

TEST_F(ProberAnswers, FailureTexts) {
    struct Case {
        const char* out;
        const char* err;
        int status;
        const char* message;
    };
    // A status other than 0 decides first, even if the output is readable. The message is then the
    // error text without surrounding blanks and line breaks, or a general sentence if nothing is
    // left. With status 0 the output must be a JSON object; a list or a plain text is refused. 128
    // + 9 is how a shell reports a process ended by signal 9.
    const Case cases[] = {
        {"", "", 1, "Datei konnte nicht gelesen werden"},
        {"", " \n\r\n\t ", 1, "Datei konnte nicht gelesen werden"},
        {"{}", "\n  film.mkv: Permission denied \n", 1, "film.mkv: Permission denied"},
        {"[]", "", 0, "ffprobe lieferte keine lesbare Antwort"},
        {"\"text\"", "", 0, "ffprobe lieferte keine lesbare Antwort"},
        {"{}", "", 128 + 9, "Datei konnte nicht gelesen werden"},
    };
    for (const Case& c : cases) {
        answer(c.out, c.err, c.status);
        EXPECT_EQ(failureOf(file_, ffprobe_), c.message) << c.err;
    }
}

TEST_F(ProberAnswers, OtherErrorsPassThroughUnchanged) {
    // Text that is no JSON at all raises the parser's own error, unlike the valid but unsuitable
    // answers in the table above.
    answer("kein JSON", "", 0);
    EXPECT_THROW(Prober::probe(file_, ffprobe_), nlohmann::json::parse_error);

    answer("{}", "", 0);
    fs::remove(file_); // the answer says all is well, yet the file has gone
    EXPECT_THROW(Prober::probe(file_, ffprobe_), fs::filesystem_error);

    try {
        Prober::probe(file_, dir_ / "kein-ffprobe");
        ADD_FAILURE() << "launched";
    } catch (const std::system_error& e) {
        // The error number from the failed launch is kept, so a caller can tell a missing program
        // from a file ffprobe rejects.
        EXPECT_EQ(e.code().value(), ENOENT);
    }
}

TEST_F(ProberAnswers, CancelledProbeEndsFfprobeAndFails) {
    answer("{}", "", 0);
    testsupport::writeFile(file_.string() + ".hang", "");
    std::stop_source stop;
    // Requested before the probe begins, so a token that is already stopped must work as well.
    stop.request_stop();
    // Run on another thread so that a probe that does not stop shows up as a timeout in the wait
    // below.
    auto message =
        std::async(std::launch::async, [&] { return failureOf(file_, ffprobe_, stop.get_token()); });
    ASSERT_EQ(message.wait_for(30s), std::future_status::ready) << "ffprobe was left running";
    // Cancelling has no message or kind of its own: it arrives as an ordinary failure with the
    // general sentence.
    EXPECT_EQ(message.get(), "Datei konnte nicht gelesen werden");
}

} // namespace
