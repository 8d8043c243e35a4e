/*
 * Runs whole conversions through ConversionJob on generated clips and checks the outcome, the
 * files left on disk, the log and the swap journal. A typical test takes one path: makeSource puts
 * a clip below the library, probe reads it, settingsFor picks codec, container and mode, and
 * makeJob or convert runs the job. Failures are provoked from outside, by a scripted ffmpeg, by
 * fault hooks on file operations and by overrides for free space or the kind of volume. failureOf
 * turns what the job throws into a string, empty when it throws nothing. Folders, hooks and the
 * log outlast a loop pass, so the loops clean up between cases or depend on their order.
 */
#include "engine/convert/ConversionJob.h"

#include "engine/tools/Cancellation.h"
#include "engine/media/Log.h"
#include "engine/plan/Planner.h"
#include "engine/tools/Prober.h"
#include "engine/publish/SwapJournal.h"
#include "engine/tools/ToolError.h"
#include "platform/FileOps.h"
#include "platform/FreeSpace.h"
#include "platform/Mounts.h"
#include "platform/Trash.h"
#include "tests/engine/support/ConversionTestSupport.h"
#include "tests/support/LengthTags.h"
#include "tests/support/TestSupport.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
namespace fileops = platform::fileops;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

class ConversionJobTest : public conversiontest::ConversionFixture {};

// One row per conversion that runs to the end: what goes in, where the result must land and what
// the probe must say about it.
struct RealCase {
    const char* name;
    VideoCodecChoice codec;
    OutputContainer container;
    OutputMode mode;
    const char* source; // below the opened folder
    const char* target; // relative to the folder the opened folder lies in
    // Compared with the codec the probe reports, so av1SVT is paired with "av1" and not with the
    // encoder's name.
    const char* codecName;
};

// The library folder is called Filme, so a target that begins with "Filme/" lies inside it, and
// the output folder's targets lie beside it. Nothing is removed between rows. The two replaced
// originals have different names, so each is found in the trash under its own.
TEST_F(ConversionJobTest, RealConversionsInBothModesAndContainers) {
    const RealCase cases[] = {
        {"hevc mkv in place", VideoCodecChoice::hevcX265, OutputContainer::mkv, OutputMode::replaceOriginal,
         "Film.mkv", "Filme/Film.mkv", "hevc"},
        {"av1 mp4 in place of an avi", VideoCodecChoice::av1SVT, OutputContainer::mp4,
         OutputMode::replaceOriginal, "Serie/Folge.avi", "Filme/Serie/Folge.mp4", "av1"},
        {"hevc mp4 into the output folder", VideoCodecChoice::hevcX265, OutputContainer::mp4,
         OutputMode::separateFolder, "Serie/Staffel 1/Folge.avi", "Filme (Quorrin)/Serie/Staffel 1/Folge.mp4",
         "hevc"},
        {"av1 mkv into the output folder", VideoCodecChoice::av1SVT, OutputContainer::mkv,
         OutputMode::separateFolder, "Film.mkv", "Filme (Quorrin)/Film.mkv", "av1"},
    };
    for (const RealCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path source = makeSource(c.source);
        std::string originalBytes = readFile(source);
        // Taken before the run, because in place the source's path afterwards holds the result or
        // nothing at all.
        struct stat before {};
        ASSERT_EQ(::stat(source.c_str(), &before), 0);
        ConversionSettings settings = settingsFor(c.codec, c.container, c.mode);
        MediaInfo info = probe(source);

        int progressCalls = 0;
        // The second callback announces an upload. A local target has none, so calling it fails
        // the test.
        ConversionOutcome outcome = makeJob(info, settings)
                                        .run([&](const FFmpegRunner::Progress&) { ++progressCalls; },
                                             [] { FAIL() << "no upload locally"; });

        fs::path expected = library.parent_path() / c.target;
        // Asserted and not just expected: file_size below throws when the file is missing and
        // would hide the real mismatch.
        ASSERT_EQ(outcome.finalURL, std::optional<fs::path>(expected));
        EXPECT_EQ(outcome.kind, c.mode == OutputMode::replaceOriginal ? ConversionOutcome::Kind::replaced
                                                                      : ConversionOutcome::Kind::written);
        EXPECT_EQ(outcome.originalSize, info.fileSize);
        EXPECT_EQ(outcome.newSize, static_cast<std::int64_t>(fs::file_size(expected)));
        EXPECT_GT(progressCalls, 0);

        MediaInfo result = probe(expected);
        ASSERT_TRUE(result.video);
        EXPECT_EQ(result.video->codec, c.codecName);
        EXPECT_EQ(result.audio.size(), 1u);

        struct stat after {};
        ASSERT_EQ(::stat(expected.c_str(), &after), 0);
        // The result carries the source's modification time. Both parts are compared, because a
        // time cut to whole seconds would still pass the first check.
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

        if (c.mode == OutputMode::replaceOriginal) {
            // From Film.mkv to MKV the result takes over the source's own path, which therefore
            // still exists. From Folge.avi to MP4 the two paths differ, and the AVI must be gone.
            if (source != expected) {
                EXPECT_FALSE(fs::exists(source));
            }
            EXPECT_EQ(readFile(trashedFile(source.filename())), originalBytes);
        } else {
            EXPECT_EQ(readFile(source), originalBytes);
        }
        // Searched from the library's parent, so that the output folder beside the library is
        // covered too.
        EXPECT_EQ(hiddenFilesBelow(library.parent_path()), std::vector<fs::path>{});

        std::string log = logText();
        // The search starts at the closing bracket, so whatever the log writes before it does not
        // matter.
        EXPECT_NE(log.find("] Start: " + source.string() + "\n  ffmpeg -nostdin "), std::string::npos) << log;
        EXPECT_NE(log.find("] Fertig: " + expected.string() + " " + std::to_string(outcome.originalSize) +
                           " → " + std::to_string(outcome.newSize) + "\n"),
                  std::string::npos)
            << log;
    }
}

// One way for an encode or its check to fail, with what the job must report to the caller and in
// the log.
struct FailureCase {
    const char* name;
    const char* script;    // QUORRIN_FFMPEG_SCRIPT, or nothing for the real ffmpeg
    double sourceDuration; // 0: as probed
    std::string error;     // what the job throws
    std::string logged;    // a log line that must be there
};

// Runs each row in both modes. Whatever fails, the source must keep its bytes, no second file may
// stay below the library, and the output folder must be gone even though the job needed it for its
// result.
TEST_F(ConversionJobTest, EachFailedCheckLeavesTheOriginalAndNoTraces) {
    const FailureCase cases[] = {
        {"ffmpeg fails", "exit:1", 0,
         "ffmpeg meldet einen Fehler (1):\n[matroska @ 0x1] Something went wrong\nConversion failed!",
         "] Fehler (1): Film.mkv\n[matroska @ 0x1] Something went wrong\nConversion failed!\n"},
        {"ffmpeg killed", "exit:137", 0, "ffmpeg meldet einen Fehler (137):", "] Fehler (137): Film.mkv\n"},
        {"video track missing", "novideo", 0, "Prüfung fehlgeschlagen: Videospur fehlt.",
         "] Fehler (Prüfung): Film.mkv\nPrüfung fehlgeschlagen: Videospur fehlt.\n"},
        {"audio track missing", "noaudio", 0, "Prüfung fehlgeschlagen: 0 statt 1 Tonspuren.",
         "] Fehler (Prüfung): Film.mkv\nPrüfung fehlgeschlagen: 0 statt 1 Tonspuren.\n"},
        {"result too short", nullptr, 100, "Prüfung fehlgeschlagen: Laufzeit 2 s statt 100 s.",
         "] Fehler (Prüfung): Film.mkv\nPrüfung fehlgeschlagen: Laufzeit 2 s statt 100 s.\n"},
        {"short clip cut off, ffmpeg exits 0", "cut:1", 0, "Prüfung fehlgeschlagen: Laufzeit 1 s statt 2 s.",
         "] Fehler (Prüfung): Film.mkv\nPrüfung fehlgeschlagen: Laufzeit 1 s statt 2 s.\n"},
    };
    for (OutputMode mode : {OutputMode::separateFolder, OutputMode::replaceOriginal}) {
        for (const FailureCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) +
                         (mode == OutputMode::separateFolder ? " (output folder)" : ""));
            fs::path source = makeSource("Neu/Film.mkv");
            std::string originalBytes = readFile(source);
            MediaInfo info = probe(source);
            // Only the data handed to the job changes, not the clip: ffmpeg still makes a full 2 s
            // result, which then falls short of the claimed 100 s. Container and video track are
            // raised together so that they agree.
            if (c.sourceDuration > 0) {
                info.duration = c.sourceDuration;
                info.video->duration = c.sourceDuration;
            }
            // Set in every pass, since a null script also has to bring the real ffmpeg back after
            // a scripted row.
            useScriptedFFmpeg(c.script);

            std::string error = failureOf([&] {
                makeJob(info, settingsFor(VideoCodecChoice::hevcX265, OutputContainer::mkv, mode))
                    .run({}, {});
            });

            // Only the beginning is compared. For exit code 137 the row gives the text up to the
            // colon and leaves open what follows it.
            EXPECT_EQ(error.substr(0, c.error.size()), c.error);
            EXPECT_EQ(readFile(source), originalBytes);
            // A single file means that no partial result stays, and that in place the original is
            // back under its own name and not a hidden one.
            EXPECT_EQ(filesBelow(library), std::vector<fs::path>{source});
            // A fresh subfolder of the output folder goes again, and so does the output root.
            EXPECT_FALSE(fs::exists(ConversionJob::outputRoot(library)));
            EXPECT_NE(logText().find(c.logged), std::string::npos) << logText();
            EXPECT_EQ(logText().find("Fehler (Vorbereitung)"), std::string::npos) << "logged once";
            fs::remove_all(library / "Neu");
        }
    }
}

// An encode that fails because a drive failed or went away leads with that in German; ffmpeg's own
// words stay as the detail. ffmpeg's failures of its own keep their text as it was.
TEST_F(ConversionJobTest, AnEncodeThatADriveEndedSaysSoInGermanBeforeFfmpegsOwnWords) {
    struct Case {
        const char* name;
        std::string tail;  // what ffmpeg writes before "Conversion failed!"
        const char* mount; // the opened folder's volume in mountinfo; nullptr: as it is
        bool sourceGone;   // reading the source answers ENOTCONN once ffmpeg has ended
        std::string lead;  // empty: none
    };
    // Shared start of the rows in which ffmpeg fails while writing. The share row fails while
    // reading instead, so the lead cannot depend on this wording.
    const std::string written = "[matroska @ 0x1] Error writing trailer: ";
    const Case cases[] = {
        {"FUSE disk gone", written + "Transport endpoint is not connected", "fuseblk /dev/sdb1", true,
         "Das Laufwerk ist nicht mehr erreichbar. "},
        {"share gone", "[in#0 @ 0x1] Error during demuxing: Transport endpoint is not connected",
         "nfs4 nas:/export/filme", true, "Das Netzlaufwerk antwortet nicht. "},
        {"disk full", written + "No space left on device", nullptr, false,
         "Auf dem Volume ist nicht genug Platz. "},
        {"too large for a FAT drive", written + "File too large", "vfat /dev/sdb1", false,
         "Die Datei ist für dieses Laufwerk zu groß. "},
        {"ffmpeg's own failure", "[matroska @ 0x1] Invalid data found when processing input", nullptr, false,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mount != nullptr) {
            mountAs(library.parent_path(), c.mount);
        }
        const fs::path source = makeSource("Film.mkv");
        const std::string originalBytes = readFile(source);
        const MediaInfo info = probe(source);
        // The scripted ffmpeg writes the tail, then its closing line, and ends with code 1, which
        // is what the expected message below is put together from.
        useScriptedFFmpeg("fail:" + c.tail);
        int identifications = 0;
        platform::fileops::setFaultHook([&](platform::fileops::Op op, const fs::path& path) {
            // The first look is the job's note at its start, before ffmpeg.
            const bool gone = c.sourceGone && op == platform::fileops::Op::identify && path == source &&
                              ++identifications > 1;
            return gone ? std::make_error_code(std::errc::not_connected) : std::error_code{};
        });

        const std::string error = failureOf([&] {
            makeJob(info, settingsFor(VideoCodecChoice::hevcX265, OutputContainer::mkv,
                                      OutputMode::replaceOriginal))
                .run({}, {});
        });
        // The hook refers to locals of this pass, so it must be gone before they are.
        platform::fileops::clearFaultHook();

        const std::string detail = c.tail + "\nConversion failed!";
        EXPECT_EQ(error, c.lead + "ffmpeg meldet einen Fehler (1):\n" + detail);
        // In the log the lead has a line of its own, so its closing space is cut off and a line
        // break takes its place. The test for an empty lead also keeps size() - 1 from wrapping
        // round.
        const std::string logged = c.lead.empty() ? "" : c.lead.substr(0, c.lead.size() - 1) + "\n";
        EXPECT_NE(logText().find("] Fehler (1): Film.mkv\n" + logged + detail + "\n"), std::string::npos)
            << logText();
        EXPECT_EQ(readFile(source), originalBytes);
        EXPECT_EQ(filesBelow(library), std::vector<fs::path>{source});
        fs::remove_all(library);
        fs::create_directories(library);
    }
}

// A clip whose French track, which the plan drops, runs 2 s past its video and German track: the
// result is as long as what is kept, and only a result shorter than that fails.
TEST_F(ConversionJobTest, TheResultIsMeasuredAgainstTheKeptTracksNotTheContainer) {
    struct Case {
        const char* script; // nullptr: the real ffmpeg
        std::string error;  // empty: converted
    };
    // A whole result lasts 4 s. Measured against the container's 6 s it would fail, measured
    // against the kept tracks it passes. Cut to 3 s it fails, and the message must name 4 s and
    // not 6 s.
    const Case cases[] = {
        {nullptr, ""},
        {"cut:3", "Prüfung fehlgeschlagen: Laufzeit 3 s statt 4 s."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script == nullptr ? "whole result" : c.script);
        const fs::path source = library / "Film.mkv";
        // Built by hand because the test needs three streams of chosen length and language: video
        // and the German tone with 4 s each, the French tone with 6 s.
        const std::string command =
            "/usr/bin/ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=s=128x72:r=25:d=4 "
            "-f lavfi -i sine=f=440:d=4:sample_rate=48000 -f lavfi -i sine=f=660:d=6:sample_rate=48000 "
            "-map 0:v -map 1:a -map 2:a -c:v mpeg4 -q:v 2 -c:a ac3 -b:a 96k "
            "-metadata:s:a:0 language=deu -metadata:s:a:1 language=fra '" + source.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        MediaInfo info = probe(source);
        // Makes sure of the premise: if the container were no longer than the kept tracks, a job
        // that measured against the container would pass as well.
        ASSERT_GT(info.duration, 5.5) << "the French track makes the container longer";
        ConversionSettings settings =
            settingsFor(VideoCodecChoice::hevcX265, OutputContainer::mkv, OutputMode::separateFolder);
        // The second premise: one audio track is kept, so with the French one dropped the kept
        // tracks last 4 s.
        ASSERT_EQ(Planner::plan(info, settings).keptAudio().size(), 1u);
        useScriptedFFmpeg(c.script);

        std::string error = failureOf([&] { makeJob(info, settings).run({}, {}); });

        EXPECT_EQ(error, c.error);
        // The target's presence has to match the row: there after a conversion, absent after a
        // failed check.
        EXPECT_EQ(fs::exists(ConversionJob::targetURL(source, settings, library)), c.error.empty());
        fs::remove_all(ConversionJob::outputRoot(library));
    }
}

// Every kept track and the container are measured, each as it states its length: a result whose sound
// stops early, or whose tags claim more than it holds, never takes the original's place, locally or on
// a share; a source whose own tags are stale still converts.
TEST_F(ConversionJobTest, AResultIsReplacedOnlyWhenEveryKeptTrackLastsAsLongAsTheSources) {
    struct Case {
        const char* name;
        const char* script;  // nullptr: the real ffmpeg
        const char* source;
        int soundDelay;      // seconds by which the source's sound starts late
        int staleSourceTags; // the source's length tags edited to say this many seconds; 0: as made
        std::string error;   // empty: converted
    };
    // In the first row the video is whole and the sound is not, so the container's length alone
    // would not show the loss. In the second the tags agree with the source, and only the real
    // content of 2 s gives the result away. The last two rows guard the other side: lengths that
    // are stated differently or wrongly in the source must not fail a good result.
    const Case cases[] = {
        {"sound ends after 2 of 6 s", "cutaudio:2", "Film.mkv", 0, 0,
         "Prüfung fehlgeschlagen: Tonspur 1 endet nach 2 s statt 6 s."},
        {"a 2 s result whose tags claim 6 s", "cutclaim:2:6", "Film.mkv", 0, 0,
         "Prüfung fehlgeschlagen: Laufzeit 2 s statt 6 s."},
        {"a source whose tags say 60 s", nullptr, "Film.mkv", 0, 60, ""},
        // MP4 states a track's span from its own start, Matroska the time of its end.
        {"an MP4 source whose sound starts 2 s late", nullptr, "Film.mp4", 2, 0, ""},
    };
    // The local pass comes first, because a volume once classified as a share stays one for the
    // rest of the test.
    for (const bool network : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (network ? " (share)" : ""));
            if (network) {
                classifyAsNetwork(library.parent_path());
            }
            const fs::path source = makeSource(c.source, 6, c.soundDelay);
            if (c.staleSourceTags > 0) {
                // Asserted, because with unchanged tags the row would convert an ordinary clip and
                // prove nothing about stale ones.
                ASSERT_EQ(testsupport::retagLengths(source, 6, c.staleSourceTags), 2);
            }
            // Read after the tags were edited, so the comparison below is with the file the job
            // really gets.
            const std::string originalBytes = readFile(source);
            const MediaInfo info = probe(source);
            useScriptedFFmpeg(c.script);
            const ConversionSettings settings =
                settingsFor(VideoCodecChoice::hevcX265, OutputContainer::mkv, OutputMode::replaceOriginal);

            std::string error = failureOf([&] { makeJob(info, settings).run({}, {}); });

            EXPECT_EQ(error, c.error);
            if (c.error.empty()) {
                const MediaInfo result = probe(ConversionJob::targetURL(source, settings, library));
                ASSERT_TRUE(result.video);
                EXPECT_EQ(result.video->codec, "hevc");
            } else {
                // Existence is tested first, so a missing original fails the check and never
                // reaches readFile.
                EXPECT_TRUE(fs::exists(source) && readFile(source) == originalBytes) << "the original stays";
                EXPECT_EQ(filesBelow(library), std::vector<fs::path>{source});
                EXPECT_EQ(filesBelow(paths_.dataHome / "Trash"), std::vector<fs::path>{});
                EXPECT_NE(logText().find("] Fehler (Prüfung): " + source.filename().string() + "\n" + c.error + "\n"),
                          std::string::npos);
            }
            // Holds after success and failure alike: no swap is left open in the journal, and the
            // local work folder, where encodes for a share are made, holds no file.
            EXPECT_TRUE(SwapJournal::entries().empty());
            EXPECT_EQ(filesBelow(ConversionJob::localWorkRoot()), std::vector<fs::path>{});
            fs::remove_all(library);
            // The trash goes as well. The failing rows of the second pass expect it empty and
            // would otherwise find the originals that the converted rows of the first pass put
            // there.
            fs::remove_all(paths_.dataHome / "Trash");
            fs::create_directories(library);
        }
    }
}

TEST_F(ConversionJobTest, ResultWithoutSavingsIsThrownAway) {
    fs::path source = makeSource("Film.mkv");
    std::string originalBytes = readFile(source);
    MediaInfo info = probe(source);
    // The padding is as large as the source itself, so padding plus encoded data exceeds the
    // source however well the encode compresses.
    useScriptedFFmpeg("pad:" + std::to_string(info.fileSize));

    ConversionOutcome outcome = makeJob(info, settingsFor(VideoCodecChoice::hevcX265, OutputContainer::mkv,
                                                          OutputMode::replaceOriginal))
                                    .run({}, {});

    // A result without savings is an outcome and not an error: run returns normally and reports
    // both sizes, but there is no final path, because the source stays where it was.
    EXPECT_EQ(outcome.kind, ConversionOutcome::Kind::noSavings);
    EXPECT_EQ(outcome.originalSize, info.fileSize);
    EXPECT_GT(outcome.newSize, info.fileSize);
    EXPECT_FALSE(outcome.finalURL);
    EXPECT_EQ(readFile(source), originalBytes);
    EXPECT_EQ(filesBelow(library), std::vector<fs::path>{source});
    EXPECT_NE(logText().find("] Keine Ersparnis: Film.mkv " + std::to_string(info.fileSize) + " → " +
                             std::to_string(outcome.newSize) + "\n"),
              std::string::npos);
}

// Needed: the expected result × 1.3 + 500 MB in the (local) work folder, and on a share the expected
// result × 1.1 + 200 MB in the target folder too; free space equal to the need is too little.
TEST_F(ConversionJobTest, TheSpaceCheckAsksForTheResultWithItsMargins) {
    struct Case {
        const char* name;
        bool network;
        std::uint64_t workFree;
        std::uint64_t targetFree;
        bool enough;
    };
    // For the work folder 100 000 × 1.3 + 500 MB gives 500 130 000 bytes, for a share's target
    // folder 100 000 × 1.1 + 200 MB gives 200 110 000. A MB counts as 1 000 000 bytes here.
    const std::uint64_t local = 130'000 + 500'000'000; // for the 100 000 bytes the jobs here expect
    const std::uint64_t share = 110'000 + 200'000'000;
    // Each limit is tried at the need and one byte above it. In the failing share rows one folder
    // has its extra byte and the other does not, so the failure can be put down to a single
    // folder.
    const Case cases[] = {
        {"local, exactly the need", false, local, local, false},
        {"local, a byte more", false, local + 1, local + 1, true},
        {"share, work folder exactly the need", true, local, share + 1, false},
        {"share, target exactly the need", true, local + 1, share, false},
        {"share, both a byte more", true, local + 1, share + 1, true},
    };
    useScriptedFFmpeg("exit:1"); // past the space check the encode fails at once
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.network) {
            classifyAsNetwork(library.parent_path());
        }
        fs::path source = makeSource("Film.mkv");
        const fs::path work = ConversionJob::localWorkRoot();
        platform::setFreeSpaceOverride([&](const fs::path& folder) {
            // rfind with position 0 asks whether the path begins with the work folder's. On a
            // share such a path gets workFree and any other targetFree. Locally the test is false
            // from the start and workFree is the answer for every folder.
            bool inWork = c.network && folder.string().rfind(work.string(), 0) == 0;
            return std::optional<std::uint64_t>(c.network && !inWork ? c.targetFree : c.workFree);
        });
        std::string error = failureOf([&] { convert(source, OutputMode::replaceOriginal); });
        // Each row ends in an error, because the scripted ffmpeg fails too, so the message has to
        // tell them apart. rfind gives 0 only if the text begins with the complaint about space;
        // anything else counts as having passed the check.
        EXPECT_EQ(error.rfind("Zu wenig freier Speicher", 0) != 0, c.enough) << error;
        // The override refers to locals of this pass and must not outlive them.
        platform::clearFreeSpaceOverride();
        fs::remove_all(library);
        fs::create_directories(library);
    }
}

TEST_F(ConversionJobTest, TooLittleFreeSpaceStopsBeforeFFmpeg) {
    fs::path source = makeSource("Film.mkv");
    // 400 MB is below the fixed 500 MB margin alone, so the job must refuse whatever size it
    // expects of the result.
    platform::setFreeSpaceOverride([](const fs::path&) { return std::optional<std::uint64_t>(400'000'000); });
    std::string error = failureOf([&] { convert(source, OutputMode::separateFolder); });
    // The clip lies directly below the library, so its target folder is the output root itself,
    // and the message names it although it must not exist afterwards.
    EXPECT_EQ(
        error.rfind("Zu wenig freier Speicher auf „" + (ConversionJob::outputRoot(library)).string() + "“ (",
                    0),
        0u)
        << error;
    // No Start line means that no encode was begun.
    EXPECT_EQ(logText().find("Start: "), std::string::npos);
    EXPECT_FALSE(fs::exists(ConversionJob::outputRoot(library)));
}

// Film.avi would become Film.mkv, a name an unrelated file already holds. Only the result gives
// way: the unrelated file keeps its content, and the original still goes to the trash, since the
// conversion as such succeeded.
TEST_F(ConversionJobTest, ExistingTargetOfAnotherSourceGetsTheClashName) {
    fs::path source = makeSource("Film.avi");
    writeFile(library / "Film.mkv", "unrelated");
    ConversionOutcome outcome = convert(source, OutputMode::replaceOriginal);
    EXPECT_EQ(outcome.finalURL, std::optional<fs::path>(library / "Film (Quorrin).mkv"));
    EXPECT_EQ(readFile(library / "Film.mkv"), "unrelated");
    EXPECT_FALSE(fs::exists(source));
    EXPECT_TRUE(fs::exists(trashedFile("Film.avi")));
}

TEST_F(ConversionJobTest, BothNamesTakenIsFoundBeforeTheOriginalMoves) {
    const std::string expected = "Am Ziel liegen bereits „Film.mkv“ und „Film (Quorrin).mkv“.";
    // The pass without an encode has to come first. Nothing here clears the log, so a Start line
    // from the other pass would be found in it.
    for (bool whileEncoding : {false, true}) {
        SCOPED_TRACE(whileEncoding ? "clash name taken while encoding" : "both taken before");
        fs::path source = makeSource("Film.avi");
        std::string originalBytes = readFile(source);
        writeFile(library / "Film.mkv", "unrelated");
        if (whileEncoding) {
            // The flush of the finished result comes right before anything is placed.
            fileops::setFaultHook([&](fileops::Op op, const fs::path&) {
                // The second name is taken only after the encode, so looking at the names once at
                // the start is not enough. The existence test keeps later flushes from writing the
                // file again.
                if (op == fileops::Op::sync && !fs::exists(library / "Film (Quorrin).mkv")) {
                    writeFile(library / "Film (Quorrin).mkv", "also unrelated");
                }
                // An empty error code lets the flush go ahead; the hook uses it only to catch the
                // right moment.
                return std::error_code{};
            });
        } else {
            writeFile(library / "Film (Quorrin).mkv", "also unrelated");
        }
        EXPECT_EQ(failureOf([&] { convert(source, OutputMode::replaceOriginal); }), expected);
        fileops::clearFaultHook();
        EXPECT_EQ(logText().find("Start: ") != std::string::npos, whileEncoding) << "no encode when known before";
        EXPECT_EQ(readFile(source), originalBytes);
        EXPECT_EQ(readFile(library / "Film.mkv"), "unrelated");
        // The list is expected in path order: a space sorts before a dot, and "avi" before "mkv".
        EXPECT_EQ(filesBelow(library), (std::vector<fs::path>{library / "Film (Quorrin).mkv", source,
                                                              library / "Film.mkv"}));
        EXPECT_EQ(filesBelow(paths_.dataHome / "Trash"), std::vector<fs::path>{});
        fs::remove_all(library);
        fs::create_directories(library);
    }
}

// An earlier run's output is replaced, but never deleted: it goes to the trash, recorded under its
// name, and the log says so. Where it cannot go to the trash it stays, and the result takes the clash
// name; with that taken too, the job fails and both stay.
TEST_F(ConversionJobTest, AnEarlierOutputIsReplacedByWayOfTheTrashOrStays) {
    // What stands in the way of the earlier output in a row: whether the trash can take it,
    // whether the clash name is free, and whether the target lies on a share.
    struct Case {
        const char* name;
        bool trashUsable;
        bool clashTaken;
        bool network;
    };
    const Case cases[] = {
        {"to the trash", true, false, false},
        {"no trash", false, false, false},
        {"no trash, clash name taken", false, true, false},
        // last: the share stays classified as such
        {"to the trash, share", true, false, true},
        {"no trash, share", false, false, true},
    };
    const fs::path output = ConversionJob::outputRoot(library);
    const fs::path target = output / "Film.mkv";
    const fs::path clash = output / "Film (Quorrin).mkv";
    const fs::path trash = paths_.dataHome / "Trash";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.network) {
            classifyAsNetwork(library.parent_path());
        }
        fs::path source = makeSource("Film.mkv");
        writeFile(target, "from an earlier run");
        if (!c.trashUsable) {
            // A plain file at the trash's path keeps a folder from being made there, so nothing
            // can be moved to the trash.
            writeFile(trash, "a file where the trash belongs");
        }
        if (c.clashTaken) {
            writeFile(clash, "a file of the user's");
        }
        const std::string trashedLine = "Früheres Ergebnis in den Papierkorb: " + target.string();
        // The log runs on through the rows, so each searches only from the length it had before
        // its own run. Otherwise the second row would find the line of the first and fail the
        // check that there is none.
        const std::size_t logBefore = logText().size();

        std::optional<ConversionOutcome> outcome;
        // outcome stays empty when convert throws. The assertions on error below come before each
        // access to it for that reason.
        std::string error = failureOf([&] { outcome = convert(source, OutputMode::separateFolder); });

        if (c.trashUsable) {
            ASSERT_EQ(error, "");
            EXPECT_EQ(outcome->kind, ConversionOutcome::Kind::written);
            EXPECT_EQ(outcome->finalURL, std::optional<fs::path>(target));
            EXPECT_TRUE(probe(target).video);
            EXPECT_EQ(readFile(trashedFile("Film.mkv")), "from an earlier run");
            // The trash keeps a file's former path in encoded form in its .trashinfo file. It must
            // name the target, because that is where restoring would put the file back.
            EXPECT_NE(readFile(trash / "info" / "Film.mkv.trashinfo")
                          .find("\nPath=" + platform::trash::encodePath(target.string()) + "\n"),
                      std::string::npos);
            EXPECT_NE(logText().find(trashedLine, logBefore), std::string::npos);
        } else {
            EXPECT_EQ(readFile(target), "from an earlier run");
            if (c.clashTaken) {
                EXPECT_EQ(error, "Am Ziel liegen bereits „Film.mkv“ und „Film (Quorrin).mkv“.");
                EXPECT_EQ(readFile(clash), "a file of the user's");
            } else {
                ASSERT_EQ(error, "");
                EXPECT_EQ(outcome->finalURL, std::optional<fs::path>(clash));
                EXPECT_TRUE(probe(clash).video);
            }
            EXPECT_EQ(logText().find(trashedLine, logBefore), std::string::npos);
        }
        EXPECT_EQ(hiddenFilesBelow(library.parent_path()), std::vector<fs::path>{});
        EXPECT_TRUE(SwapJournal::entries().empty());
        fs::remove_all(library);
        fs::remove_all(output);
        // remove_all takes the trash away whether it is a folder or the plain file put in its
        // place, so the next row can choose anew.
        fs::remove_all(trash);
        fs::create_directories(library);
    }
}

// Truncating and writing again keeps the inode but changes size and content, so the inode alone
// must not pass for proof that the file is still the first run's result. The second run has to
// treat it like any earlier output and take the plain name, not the clash name.
TEST_F(ConversionJobTest, AFileThatOnlySharesTheInodeOfAnEarlierResultIsReplacedAsAnEarlierOutput) {
    fs::path source = makeSource("Film.mkv");
    fs::path target = ConversionJob::outputRoot(library) / "Film.mkv";
    // With a separate output folder the source stays, so the same file can be converted a second
    // time to the same target.
    ASSERT_EQ(convert(source, OutputMode::separateFolder).finalURL, std::optional<fs::path>(target));
    // Another file under the same inode number, as a file system hands out freed numbers again.
    std::ofstream(target, std::ios::binary | std::ios::trunc) << "another file";
    ConversionOutcome again = convert(source, OutputMode::separateFolder);
    EXPECT_EQ(again.finalURL, std::optional<fs::path>(target));
    EXPECT_NE(readFile(target), "another file");
    EXPECT_FALSE(fs::exists(ConversionJob::outputRoot(library) / "Film (Quorrin).mkv"));
}

TEST_F(ConversionJobTest, TwoSourcesOfOneNameNeverShareAFile) {
    for (OutputMode mode : {OutputMode::separateFolder, OutputMode::replaceOriginal}) {
        SCOPED_TRACE(mode == OutputMode::separateFolder ? "output folder" : "in place");
        fs::path avi = makeSource("Paar/Film.avi");
        fs::path mp4 = makeSource("Paar/Film.mp4");
        ConversionSettings settings = settingsFor(VideoCodecChoice::hevcX265, OutputContainer::mkv, mode);
        // Film.avi and Film.mp4 both want to become Film.mkv. Both jobs are built before either
        // runs, so no result exists yet that could warn the other. The last argument is the
        // expected result size, 100 000 bytes.
        ConversionJob first(probe(avi), Planner::plan(probe(avi), settings), settings, tools, library, 1e5);
        ConversionJob second(probe(mp4), Planner::plan(probe(mp4), settings), settings, tools, library, 1e5);
        std::optional<ConversionOutcome> outcomes[2];
        std::string errors[2];
        {
            // Leaving the braces joins both threads, so the slots are read only when both runs are
            // over. Each thread writes its own slots, which needs no lock. failureOf has to sit
            // inside the thread, because an exception that leaves a thread's function ends the
            // program.
            std::jthread a([&] { errors[0] = failureOf([&] { outcomes[0] = first.run({}, {}); }); });
            std::jthread b([&] { errors[1] = failureOf([&] { outcomes[1] = second.run({}, {}); }); });
        }
        ASSERT_EQ(errors[0], "");
        ASSERT_EQ(errors[1], "");
        fs::path folder = ConversionJob::targetDirectory(avi, settings, library);
        // Which job gets the plain name depends on timing, so the paths are compared as a set. If
        // both had the same path, the set would shrink to one element and the check would fail.
        std::set<fs::path> finals{*outcomes[0]->finalURL, *outcomes[1]->finalURL};
        EXPECT_EQ(finals, (std::set<fs::path>{folder / "Film.mkv", folder / "Film (Quorrin).mkv"}));
        for (const auto& final : finals) {
            EXPECT_TRUE(probe(final).video) << final;
        }
        EXPECT_EQ(hiddenFilesBelow(library.parent_path()), std::vector<fs::path>{});
        fs::remove_all(library / "Paar");
    }
}

TEST_F(ConversionJobTest, FailingTrashLeavesTheOriginalAndTheResultUnderTheClashName) {
    fs::path source = makeSource("Film.mkv");
    std::string originalBytes = readFile(source);
    // The original moves to the trash from a hidden second name, which the result's taking its name
    // left it under; the trash refuses that one move, moving it back works.
    bool refused = false;
    failOn(fileops::Op::move, [&](const fs::path& p) {
        // True once at most: the first move of the hidden original gives true and sets refused,
        // and from then on !refused is false, so the move back to its old name goes through.
        bool first = !refused && p.filename().string().rfind(".Film.mkv.quorrin-original", 0) == 0;
        refused = refused || first;
        return first;
    });
    std::string error = failureOf([&] { convert(source, OutputMode::replaceOriginal); });
    // The run ends in an error although no file is lost: the original has its name back, and the
    // finished result stays beside it under the name the message gives.
    EXPECT_EQ(error, "Original konnte nicht in den Papierkorb gelegt werden (Keine Berechtigung.). "
                     "Neue Datei: Film (Quorrin).mkv");
    // The swap was undone to its end, so the journal may hold no entry for it.
    EXPECT_TRUE(SwapJournal::entries().empty());
    EXPECT_EQ(readFile(source), originalBytes);
    EXPECT_TRUE(probe(library / "Film (Quorrin).mkv").video);
    EXPECT_NE(logText().find("] Fehler (Ablage): Film.mkv\n"), std::string::npos);
}

TEST_F(ConversionJobTest, AResultThatCannotMoveInLeavesTheOriginalUntouched) {
    fs::path source = makeSource("Film.avi");
    std::string originalBytes = readFile(source);
    // The work file is named after the stem alone, so the prefix has no "avi" in it, unlike the
    // hidden original above, whose name keeps the extension.
    failOn(fileops::Op::move,
           [](const fs::path& p) { return p.filename().string().rfind(".Film.quorrin-tmp.", 0) == 0; });
    std::string error = failureOf([&] { convert(source, OutputMode::replaceOriginal); });
    EXPECT_EQ(error, "Neue Datei konnte nicht nach „" + (library / "Film.mkv").string() +
                         "“ verschoben werden (Keine Berechtigung.)");
    EXPECT_EQ(readFile(source), originalBytes);
    // The result that could not be moved is removed, and the original lies under its visible name.
    EXPECT_EQ(filesBelow(library), std::vector<fs::path>{source});
    EXPECT_EQ(filesBelow(paths_.dataHome / "Trash"), std::vector<fs::path>{});
    EXPECT_TRUE(SwapJournal::entries().empty());
}

// Data that was not flushed may still be lost in a crash. If the original went first, neither file
// would be left whole, so a failed flush has to end the job before anything is placed, in both
// modes.
TEST_F(ConversionJobTest, AResultThatCannotBeFlushedNeverReplacesTheOriginal) {
    for (OutputMode mode : {OutputMode::replaceOriginal, OutputMode::separateFolder}) {
        SCOPED_TRACE(static_cast<int>(mode));
        fs::path source = makeSource("Film.mkv");
        std::string originalBytes = readFile(source);
        failOn(fileops::Op::sync,
               [](const fs::path& p) { return p.filename().string().rfind(".Film.quorrin-tmp.", 0) == 0; });
        std::string error = failureOf([&] { convert(source, mode); });
        EXPECT_EQ(error, "Neue Datei konnte nicht gesichert werden: Keine Berechtigung.");
        EXPECT_EQ(readFile(source), originalBytes);
        // Looks from the library's parent, so a result left in the output folder of the second
        // pass would show up too.
        EXPECT_EQ(filesBelow(library.parent_path()), std::vector<fs::path>{source});
        EXPECT_EQ(filesBelow(paths_.dataHome / "Trash"), std::vector<fs::path>{});
        fileops::clearFaultHook();
        fs::remove(source);
    }
}

TEST_F(ConversionJobTest, PauseAndResumeFromAnotherThreadNeverHoldTheRunUp) {
    fs::path source = makeSource("Film.mkv");
    ConversionSettings settings =
        settingsFor(VideoCodecChoice::hevcX265, OutputContainer::mkv, OutputMode::separateFolder);
    MediaInfo info = probe(source);
    // Built by hand because the test needs the job under a name, to call suspend and resume while
    // run is going on.
    ConversionJob job(info, Planner::plan(info, settings), settings, tools, library, 1e5);
    job.suspend(); // before ffmpeg: nothing to pause, and the run is not held up
    job.resume();
    // Pause and continue from another thread, as the main thread does, all through the run.
    std::atomic<bool> done{false};
    int pauses = 0;
    std::jthread pauser([&] {
        // done is looked at only between pairs, so the thread never stops with a pause still in
        // force.
        while (!done) {
            job.suspend();
            job.resume();
            ++pauses;
            std::this_thread::yield();
        }
    });
    ConversionOutcome outcome = job.run({}, {});
    done = true;
    // The join has to come before pauses is read: it is a plain int that the other thread writes,
    // and only the join makes its last value visible here.
    pauser.join();
    EXPECT_EQ(outcome.kind, ConversionOutcome::Kind::written);
    EXPECT_GT(pauses, 0);
    job.suspend(); // after ffmpeg ended: the finished runner ignores it
    job.resume();
}

TEST_F(ConversionJobTest, StoppedRunIsACancellationAndLeavesNoTraces) {
    fs::path source = makeSource("Film.mkv");
    std::string originalBytes = readFile(source);
    std::stop_source stop;
    // Stopped before run begins, so the result does not depend on how far the encode gets.
    stop.request_stop();
    bool cancelled = false;
    // Caught by type and not through failureOf, because a stop has to arrive as Cancelled and not
    // as just another error. Any other exception leaves the test and fails it.
    try {
        makeJob(probe(source),
                settingsFor(VideoCodecChoice::hevcX265, OutputContainer::mkv, OutputMode::replaceOriginal))
            .run({}, {}, stop.get_token());
    } catch (const Cancelled&) {
        cancelled = true;
    }
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(readFile(source), originalBytes);
    EXPECT_EQ(filesBelow(library), std::vector<fs::path>{source});
}

// On a share the job encodes in the local work folder, uploads the result and then puts it in
// place. Both modes must end with nothing hidden on the share and nothing in the work folder.
TEST_F(ConversionJobTest, NetworkTargetIsEncodedLocallyUploadedAndSwapped) {
    for (OutputMode mode : {OutputMode::replaceOriginal, OutputMode::separateFolder}) {
        SCOPED_TRACE(mode == OutputMode::separateFolder ? "output folder" : "in place");
        classifyAsNetwork(library.parent_path());
        fs::path source = makeSource("Netz/Film.avi");
        std::string originalBytes = readFile(source);
        int uploads = 0;
        std::vector<SwapJournal::Entry> journalDuringUpload;
        ConversionOutcome outcome =
            makeJob(probe(source), settingsFor(VideoCodecChoice::hevcX265, OutputContainer::mkv, mode))
                .run({}, [&] {
                    ++uploads;
                    // Read at the moment the upload is announced, when no swap may be open yet.
                    // After the run the journal is empty again and could not show this.
                    journalDuringUpload = SwapJournal::entries();
                });

        EXPECT_EQ(uploads, 1);
        EXPECT_TRUE(journalDuringUpload.empty());
        fs::path expected = ConversionJob::targetURL(
            source, settingsFor(VideoCodecChoice::hevcX265, OutputContainer::mkv, mode), library);
        EXPECT_EQ(outcome.finalURL, std::optional<fs::path>(expected));
        EXPECT_TRUE(probe(expected).video);
        if (mode == OutputMode::replaceOriginal) {
            EXPECT_EQ(outcome.kind, ConversionOutcome::Kind::replaced);
            EXPECT_FALSE(fs::exists(source)); // no trash on the share: deleted once the new file is in place
            // The folder's absence shows that the original was not copied from the share to the
            // trash in the user's home either.
            EXPECT_FALSE(fs::exists(paths_.dataHome / "Trash"));
        } else {
            EXPECT_EQ(outcome.kind, ConversionOutcome::Kind::written);
            EXPECT_EQ(readFile(source), originalBytes);
        }
        EXPECT_TRUE(SwapJournal::entries().empty());
        EXPECT_EQ(hiddenFilesBelow(library.parent_path()), std::vector<fs::path>{});
        // The work folder itself may stay or go; what counts is that it holds nothing.
        EXPECT_TRUE(!fs::exists(ConversionJob::localWorkRoot()) ||
                    fs::is_empty(ConversionJob::localWorkRoot()));
        EXPECT_NE(logText().find("] Start: " + source.string() + " (Netzlaufwerk, lokal kodiert)\n  ffmpeg "),
                  std::string::npos);
        fs::remove_all(library / "Netz");
    }
}

TEST_F(ConversionJobTest, FailedUploadLeavesNothingOnTheShareNorLocally) {
    classifyAsNetwork(library.parent_path());
    fs::path source = makeSource("Film.mkv");
    std::string originalBytes = readFile(source);
    // On a network file system a write error may show up only on close, so an upload is complete
    // only when close has succeeded. Here every write works and close is what fails.
    failOn(fileops::Op::close,
           [](const fs::path& p) { return p.filename().string().ends_with(".quorrin-upload"); });
    std::string error = failureOf([&] { convert(source, OutputMode::replaceOriginal); });
    EXPECT_EQ(error, "Hochladen fehlgeschlagen: Keine Berechtigung.");
    EXPECT_EQ(readFile(source), originalBytes);
    // Covers the share's side, where the partial upload must be gone. The next check covers the
    // local encode.
    EXPECT_EQ(filesBelow(library), std::vector<fs::path>{source});
    EXPECT_TRUE(!fs::exists(ConversionJob::localWorkRoot()) || fs::is_empty(ConversionJob::localWorkRoot()));
    EXPECT_TRUE(SwapJournal::entries().empty());
    EXPECT_NE(logText().find("] Fehler (Hochladen): Film.mkv\nHochladen fehlgeschlagen: "),
              std::string::npos);
}

} // namespace

namespace {

// Work, upload, parked and trash names add to a source's name; a name near the 255-byte limit
// must still convert, with its own name kept for the result.
TEST_F(ConversionJobTest, ANameNearTheLengthLimitConvertsInEveryMode) {
    // "Film " has 5 bytes, and 2 more for each ä lead to 245, the first size not below 244. With
    // the x it is 246, and with ".avi" or ".mkv" 250. That fits into 255 but leaves 5 bytes for
    // anything a helper name adds, so those names must be shortened.
    std::string stem = "Film ";
    while (stem.size() < 244) {
        stem += "ä"; // two bytes: a cut in the middle of one would make the name invalid UTF-8
    }
    stem += "x";
    struct Case {
        const char* name;
        OutputMode mode;
        bool network;
    };
    // The share comes last, because the classification stays in force once made.
    for (const Case& c : {Case{"replaced locally", OutputMode::replaceOriginal, false},
                          Case{"output folder", OutputMode::separateFolder, false},
                          Case{"replaced on a share", OutputMode::replaceOriginal, true}}) {
        SCOPED_TRACE(c.name);
        if (c.network) {
            classifyAsNetwork(library.parent_path());
        }
        fs::path source = makeSource("Lang/" + stem + ".avi");
        ConversionSettings settings = settingsFor(VideoCodecChoice::hevcX265, OutputContainer::mkv, c.mode);
        ConversionOutcome outcome = makeJob(probe(source), settings).run({}, {});
        fs::path expected = ConversionJob::targetURL(source, settings, library);
        // The final name must be the full one: shortening is allowed for the helper names, not for
        // the result.
        EXPECT_EQ(outcome.finalURL, std::optional<fs::path>(expected));
        EXPECT_TRUE(probe(expected).video);
        EXPECT_EQ(hiddenFilesBelow(library.parent_path()), std::vector<fs::path>{});
        EXPECT_TRUE(SwapJournal::entries().empty());
        fs::remove_all(library / "Lang");
        fs::remove_all(ConversionJob::outputRoot(library));
    }
}

} // namespace

namespace {

// A failing file operation says which step failed and on which file, not only the system's words.
TEST_F(ConversionJobTest, AFailingStepNamesItselfAndItsFile) {
    // A row brings its own obstacle and the beginning of the message expected for it. Both get the
    // target path, since it depends on the row's mode.
    struct Case {
        const char* name;
        OutputMode mode;
        bool network;
        std::function<void(const fs::path& target)> arrange;
        std::function<std::string(const fs::path& target)> error; // how the message begins
    };
    const fs::path outputRoot = ConversionJob::outputRoot(library);
    // Two rows put a plain file where the job needs a folder, so creating the folder fails in the
    // file system itself. The move row refuses the operation through the fault hook. Where the
    // system's own words follow, the expected text stops before them.
    const Case cases[] = {
        {"target folder", OutputMode::separateFolder, false,
         [&](const fs::path&) { writeFile(outputRoot, "a file where the output folder belongs"); },
         [&](const fs::path&) { return "Zielordner „" + (outputRoot / "Serie").string() + "“ konnte nicht angelegt werden ("; }},
        {"move into the output folder", OutputMode::separateFolder, false,
         [&](const fs::path&) {
             failOn(fileops::Op::move, [](const fs::path& p) { return p.filename().string().starts_with(".Film.quorrin-tmp."); });
         },
         [&](const fs::path& target) {
             return "Neue Datei konnte nicht nach „" + target.string() + "“ verschoben werden (Keine Berechtigung.)";
         }},
        // last: the share stays classified as such
        {"work folder", OutputMode::replaceOriginal, true,
         [&](const fs::path&) { writeFile(ConversionJob::localWorkRoot(), "a file where the work folder belongs"); },
         [&](const fs::path&) { return "Arbeitsordner „" + ConversionJob::localWorkRoot().string(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.network) {
            classifyAsNetwork(library.parent_path());
        }
        fs::path source = makeSource("Serie/Film.avi");
        std::string originalBytes = readFile(source);
        ConversionSettings settings = settingsFor(VideoCodecChoice::hevcX265, OutputContainer::mkv, c.mode);
        fs::path target = ConversionJob::targetURL(source, settings, library);
        // The obstacle is set up only once the source exists, so that it meets the job and not the
        // making of the clip.
        c.arrange(target);
        std::string error = failureOf([&] { makeJob(probe(source), settings).run({}, {}); });
        std::string expected = c.error(target);
        EXPECT_EQ(error.substr(0, expected.size()), expected) << error;
        EXPECT_EQ(readFile(source), originalBytes);
        // Hook and obstacles are taken away before the next row. Otherwise that row would stop at
        // the earlier row's step and never get to its own.
        fileops::clearFaultHook();
        fs::remove_all(library / "Serie");
        fs::remove_all(outputRoot);
        fs::remove_all(ConversionJob::localWorkRoot());
    }
}

} // namespace
