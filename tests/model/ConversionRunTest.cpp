/*
 * Runs whole conversions of small test clips and checks what they leave behind: files on disk, the
 * states of the records, the run's counters and the lines in the log. A test lays out a folder,
 * makes a model with the settings it needs, scans, and starts the run; the run then goes on only
 * while the test turns the queue, by runUntilIdle or step by step with a fake clock. Changes to
 * files that are meant to surprise the run come between the scan and the start. Free space, mount
 * data and file operation faults are replaced for the whole process, so each test that does so has
 * to put them back, even when it fails.
 */
#include "engine/convert/ConversionJob.h"
#include "engine/tools/ProcessRunner.h"
#include "engine/tools/Prober.h"
#include "platform/FileOps.h"
#include "platform/FreeSpace.h"
#include "platform/Mounts.h"
#include "model/ModelAccess.h"
#include "tests/model/OperationsSupport.h"
#include "tests/support/CaseFoldingVolume.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>

using namespace opstest;
using testsupport::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A file counts from its analysis until its upload has ended. Queued files and those with a result
// do not, so the count can be held against the limit for parallel jobs.
bool inWork(const JobStatus& status) {
    return status.is(JobStatus::Kind::analyzing) || status.is(JobStatus::Kind::running) ||
           status.is(JobStatus::Kind::uploading);
}

// Watches every record of the model: the most files in work at once and the order in which they started.
class WorkWatcher {
public:
    // Has to be made after the scan and before the start: it subscribes to the records the model
    // holds at that moment and sees neither later records nor earlier changes. The callbacks keep
    // the addresses of the watcher and the model, so the watcher must stay where it is and the
    // model must outlive the notifications.
    explicit WorkWatcher(AppModel& model) {
        for (const auto& item : model.items()) {
            subscriptions_.push_back(
                item->subscribe([this, &model, item = item.get()](FileItem::Field field) {
                    if (field != FileItem::Field::status) {
                        return;
                    }
                    // A start is taken to be the report of running at exactly 0. Later progress
                    // reports carry a larger fraction and do not enter the file a second time.
                    if (item->status().is(JobStatus::Kind::running) && item->status().fraction() == 0) {
                        started.push_back(item->name());
                    }
                    // Counted anew over all records at each change of status, rather than kept up
                    // by adding and subtracting, so a missed or repeated status cannot make the
                    // number drift.
                    std::size_t count = 0;
                    for (const auto& other : model.items()) {
                        count += inWork(other->status()) ? 1 : 0;
                    }
                    // Takes the larger of the files that look busy and the jobs the model holds,
                    // so going over the limit shows up whichever of the two gives it away.
                    most = std::max({most, count, ModelAccess::jobs(model).size()});
                    // One list for all records, in order of arrival. It can be read as the history
                    // of a file only when the model has a single one.
                    statuses.push_back(item->status());
                }));
        }
    }

    std::size_t most = 0;
    std::vector<std::string> started;
    std::vector<JobStatus> statuses;

private:
    // Declared last and therefore destroyed first: the callbacks are gone before the vectors they
    // write to.
    std::vector<Subscription> subscriptions_;
};

std::string contentOf(const fs::path& file) {
    return testsupport::readFile(file);
}

class ConversionRunTest : public OperationsTest {
protected:
    // A clip on the exFAT test volume, dated back. Its FUSE driver ignores a new modification time
    // when the access time is left as it is (the one that std::filesystem sets): both are set.
    fs::path addClipOnVolume(const std::string& clip, const fs::path& target) {
        addClip(clip, target);
        // One hour before the fake clock's present, not the real one, because the model goes by
        // the fake clock.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
            (clock.now() - std::chrono::hours(1)).time_since_epoch());
        const struct timespec times[2] = {{seconds.count(), 0}, {seconds.count(), 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
        return target;
    }

    // Changes the settings of a model that has already started, before any scan. What the callback
    // leaves alone stays as startedModel set it up.
    std::unique_ptr<AppModel> modelWith(const std::function<void(ConversionSettings&)>& change) {
        auto model = startedModel();
        model->updateSettings(change);
        return model;
    }

    // One run into the separate folder over `folder`, whose one file's output lies at `target` already.
    struct RunAgainstOutput {
        // Handed back together with the results, since the tests go on to read the run from it
        // after the helper has returned.
        std::unique_ptr<AppModel> model;
        FileItemPtr item;
        std::string before; // what lay at the target before the run
        bool skipped;       // logged as converted already
    };
    // Expects an output to be at the target already and exactly one file to matter in the folder.
    // It checks that the record ends as done, which holds both for a skipped and for a converted
    // file, and leaves it to the caller to say which was right.
    RunAgainstOutput runAgainstOutput(const fs::path& folder, const fs::path& target) {
        // The members are filled in from left to right, and all before the scan and the run below,
        // so the content read here is what lay at the target beforehand.
        RunAgainstOutput result{modelWith([](ConversionSettings& s) { s.outputMode = OutputMode::separateFolder; }),
                                nullptr, contentOf(target), false};
        scan(*result.model, folder);
        result.item = result.model->items().at(0);
        result.model->startConversion();
        EXPECT_TRUE(runUntilIdle(*result.model));
        EXPECT_TRUE(result.item->status().is(JobStatus::Kind::done)) << result.item->status().message();
        // The log tells the two outcomes apart, as the status is done either way. The full path is
        // part of the search, so a skip of some other output does not count.
        result.skipped =
            logText().find("Bereits konvertiert, übersprungen: " + target.string()) != std::string::npos;
        return result;
    }
};

// The row with 0 parallel jobs expects a limit of 1: a setting of zero must still let the run move
// forward, one file at a time.
TEST_F(ConversionRunTest, KeepsAtMostTheLimitInWorkAndStartsFilesInTableOrder) {
    struct Case {
        int parallelJobs;
        std::size_t limit;
    };
    for (const Case& c : {Case{1, 1}, Case{3, 3}, Case{0, 1}}) {
        SCOPED_TRACE(c.parallelJobs);
        TempDir parent;
        const fs::path folder = parent / "Filme";
        for (int i = 1; i <= 5; ++i) {
            // The numbers in the names make table order and creation order agree, which the
            // expected order of starts below relies on.
            addClip("plain.mkv", folder / ("Teil " + std::to_string(i) + ".mkv"));
        }
        auto model = modelWith([&](ConversionSettings& s) {
            s.parallelJobs = c.parallelJobs;
            s.outputMode = OutputMode::separateFolder;
        });
        scan(*model, folder);
        WorkWatcher watcher(*model);
        model->startConversion();
        EXPECT_TRUE(model->activity().is(Activity::Kind::converting));
        for (const auto& item : model->items()) {
            // Checked before the queue has been turned at all: all files are marked as queued
            // within the call that starts the run, not one by one as their turn comes.
            EXPECT_EQ(item->status(), JobStatus::queued());
        }
        ASSERT_TRUE(runUntilIdle(*model));

        // The limit is an upper bound. Whether three files really overlap depends on how quickly
        // each is done, so apart from this no more than one file at work is demanded.
        EXPECT_LE(watcher.most, c.limit);
        EXPECT_GE(watcher.most, 1u);
        // With three at once the first reports can come in any order, so the order of starts is
        // fixed only when files run one after the other.
        if (c.limit == 1) {
            EXPECT_EQ(watcher.started, (std::vector<std::string>{"Teil 1.mkv", "Teil 2.mkv", "Teil 3.mkv",
                                                                 "Teil 4.mkv", "Teil 5.mkv"}));
        }
        ASSERT_TRUE(model->run());
        const RunStats& run = *model->run();
        EXPECT_EQ(run.total, 5);
        EXPECT_EQ(run.converted, 5);
        EXPECT_EQ(run.finishedOrder.size(), 5u);
        EXPECT_TRUE(run.finished);
        // The weights are added up as doubles, possibly in a different order than for the total,
        // so a tiny difference is allowed.
        EXPECT_NEAR(run.doneWeight, run.totalWeight(), 1e-9);
        for (const auto& item : model->items()) {
            EXPECT_TRUE(item->status().is(JobStatus::Kind::done)) << item->name();
            EXPECT_TRUE(fs::exists(ConversionJob::outputRoot(folder) / item->name()));
            EXPECT_EQ(contentOf(item->url()), contentOf(testsupport::clipsDir() / "plain.mkv"))
                << "separate-folder mode leaves the original alone";
        }
        // The last badge has to be an empty one; otherwise a percentage would stay on the icon
        // after the run.
        EXPECT_EQ(desktop.badges.back(), std::nullopt);
        EXPECT_FALSE(model->isPaused());
        EXPECT_TRUE(ModelAccess::jobs(*model).empty());
        EXPECT_TRUE(leftovers(parent.path()).empty());
        const std::string log = logText();
        EXPECT_NE(log.find("Konvertierung gestartet: 5 Dateien in " + folder.string() + ", hevcX265 Hoch"),
                  std::string::npos);
        // Built from the run's own byte counts, which ties the summary in the log to the
        // statistics instead of to sizes that may change with the encoder.
        EXPECT_NE(log.find(fmt::format(
                      "Konvertierung beendet: 5 konvertiert, 0 ohne Ersparnis, 0 Fehler, {} \u2192 {}",
                      run.bytesBefore, run.bytesAfter)),
                  std::string::npos);
    }
    // One request for each of the three runs above, not one for each of the fifteen files.
    EXPECT_EQ(desktop.attentionRequests, 3);
}

// Four rows are enough for each codec to meet both output modes and both containers, and for each
// mode to meet both containers as well.
TEST_F(ConversionRunTest, ConvertsWithEachCodecInEachOutputMode) {
    struct Case {
        VideoCodecChoice codec;
        OutputMode mode;
        OutputContainer container;
    };
    for (const Case& c : {Case{VideoCodecChoice::hevcX265, OutputMode::replaceOriginal, OutputContainer::mkv},
                          Case{VideoCodecChoice::hevcX265, OutputMode::separateFolder, OutputContainer::mp4},
                          Case{VideoCodecChoice::av1SVT, OutputMode::replaceOriginal, OutputContainer::mp4},
                          Case{VideoCodecChoice::av1SVT, OutputMode::separateFolder, OutputContainer::mkv}}) {
        SCOPED_TRACE(std::string(rawValue(c.codec)) + " " + std::string(rawValue(c.mode)));
        TempDir parent;
        const fs::path folder = parent / "Filme";
        const fs::path source = addClip("plain.mkv", folder / "Urlaub.mkv");
        auto model = modelWith([&](ConversionSettings& s) {
            s.codec = c.codec;
            s.outputMode = c.mode;
            s.container = c.container;
        });
        scan(*model, folder);
        auto item = model->items().at(0);
        model->startConversion();
        ASSERT_TRUE(runUntilIdle(*model));
        ASSERT_TRUE(item->status().is(JobStatus::Kind::done)) << item->status().message();
        // The extension comes from the chosen container and not from the source: Urlaub.mkv
        // becomes Urlaub.mp4 in the rows that ask for mp4.
        const std::string name = "Urlaub." + std::string(fileExtension(c.container));
        if (c.mode == OutputMode::separateFolder) {
            EXPECT_TRUE(fs::exists(source));
            EXPECT_TRUE(fs::exists(ConversionJob::outputRoot(folder) / name));
            EXPECT_EQ(item->url(), source);
        } else {
            EXPECT_EQ(item->url(), folder / name) << "the record follows the new name";
            // The id keeps the path from the scan while the url moves on. Whatever refers to the
            // file by its id, such as the order of the run, still finds it after the rename.
            EXPECT_EQ(item->id(), source);
            ASSERT_TRUE(item->info());
            EXPECT_EQ(item->info()->url, folder / name) << "probed again at its final place";
            ASSERT_TRUE(item->info()->video);
            EXPECT_EQ(item->info()->video->codec, c.codec == VideoCodecChoice::av1SVT ? "av1" : "hevc");
        }
        EXPECT_EQ(model->run()->converted, 1);
        EXPECT_TRUE(leftovers(parent.path()).empty());
    }
}

TEST_F(ConversionRunTest, AFileGoneOrChangedSinceTheScanIsHandledBeforeItsTurn) {
    TempDir parent;
    const fs::path folder = parent / "Filme";
    const fs::path gone = addClip("plain.mkv", folder / "a weg.mkv");
    const fs::path grown = addClip("plain.mkv", folder / "b gewachsen.mkv");
    auto model = modelWith([](ConversionSettings& s) { s.outputMode = OutputMode::separateFolder; });
    scan(*model, folder);
    auto goneItem = itemNamed(*model, "a weg.mkv");
    auto grownItem = itemNamed(*model, "b gewachsen.mkv");
    // Kept as a number before the run, because the record's info is replaced when the file is
    // probed again.
    const std::int64_t scannedSize = grownItem->info()->fileSize;
    fs::remove(gone);
    // Another clip under the same name, with a different size and four audio tracks. If the run
    // went by the old scan, the count of tracks checked below would give it away.
    fs::copy_file(testsupport::clipsDir() / "tracks.mkv", grown, fs::copy_options::overwrite_existing);

    model->startConversion();
    ASSERT_TRUE(runUntilIdle(*model));
    EXPECT_EQ(goneItem->status(), JobStatus::failed("Datei ist nicht mehr vorhanden."));
    ASSERT_TRUE(grownItem->info());
    EXPECT_NE(grownItem->info()->fileSize, scannedSize) << "probed again";
    EXPECT_EQ(grownItem->info()->audio.size(), 4u);
    // A changed file is no failure: it is probed again and converted, while the missing one is the
    // single failure the run counts.
    EXPECT_TRUE(grownItem->status().is(JobStatus::Kind::done));
    EXPECT_EQ(model->run()->failed, 1);
    EXPECT_EQ(model->run()->converted, 1);
}

// A file that fails before its encode names itself and the reason in the log, as one that fails
// in the encode does; the run's summary alone would not tell which file failed or why.
TEST_F(ConversionRunTest, AFailureBeforeTheEncodeIsLoggedWithItsFileAndReason) {
    struct Case {
        const char* name;
        OutputMode mode;
        std::function<void(const fs::path& folder, const fs::path& source)> arrange; // after the scan
    };
    // Each row blocks the preparation at a different point: finding the source, reading it,
    // choosing a name, checking the space, and making the output folder.
    const Case cases[] = {
        {"gone since the scan", OutputMode::replaceOriginal,
         [](const fs::path&, const fs::path& source) { fs::remove(source); }},
        {"changed since the scan and unreadable", OutputMode::replaceOriginal,
         [](const fs::path&, const fs::path& source) { testsupport::writeFile(source, "kein Video mehr"); }},
        {"both names taken", OutputMode::replaceOriginal,
         [](const fs::path& folder, const fs::path&) {
             // Film.avi is to become Film.mkv, or the name with the suffix if that is taken. With
             // foreign files under both names the file has nowhere to go and must fail rather than
             // overwrite one of them.
             testsupport::writeFile(folder / "Film.mkv", "fremd");
             testsupport::writeFile(folder / "Film (Quorrin).mkv", "auch fremd");
         }},
        {"too little free space", OutputMode::separateFolder,
         [](const fs::path&, const fs::path&) {
             // A mere 1000 bytes on whatever path is asked about, far below what a converted clip
             // needs. The override holds for the whole process until it is cleared after the run.
             platform::setFreeSpaceOverride([](const fs::path&) { return std::optional<std::uint64_t>(1000); });
         }},
        {"output folder cannot be made", OutputMode::separateFolder,
         [](const fs::path& folder, const fs::path&) {
             // A plain file under the folder's own name: no directory can be created there,
             // whatever rights the test runs with.
             testsupport::writeFile(ConversionJob::outputRoot(folder), "a file where the output folder belongs");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir parent;
        const fs::path folder = parent / "Filme";
        const fs::path source = addClip("plain.mkv", folder / "Film.avi");
        auto model = modelWith([&c](ConversionSettings& s) { s.outputMode = c.mode; });
        scan(*model, folder);
        auto item = itemNamed(*model, "Film.avi");
        // The log is read from this length on, so that lines written before this row's run cannot
        // satisfy or spoil the checks.
        const std::size_t logBefore = logText().size();
        c.arrange(folder, source);

        model->startConversion();
        // The result is kept and checked after the override has been cleared. An assertion right
        // here would leave the test early, with the false free space still in force for the tests
        // that follow.
        const bool idle = runUntilIdle(*model);
        platform::clearFreeSpaceOverride();
        ASSERT_TRUE(idle);
        ASSERT_TRUE(item->status().is(JobStatus::Kind::failed));
        EXPECT_EQ(model->run()->failed, 1);
        const std::string log = logText().substr(logBefore);
        // The reason has to stand on the line right after the file's name and match the record's
        // message word for word, so the log and the table tell the same story.
        EXPECT_NE(log.find("] Fehler (Vorbereitung): Film.avi\n" + item->status().message() + "\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("Start: "), std::string::npos) << "failed before ffmpeg";
    }
}

// A file that the system cannot look at before its turn (here a folder turned into a loop of
// symbolic links; a drive that has gone answers the same way) fails with the system's reason in
// German, not with ffprobe's English words.
TEST_F(ConversionRunTest, ASourceThatCannotBeLookedAtBeforeItsTurnFailsWithTheReasonInGerman) {
    TempDir parent;
    const fs::path folder = parent / "Filme";
    addClip("plain.mkv", folder / "Serie" / "Film.avi");
    auto model = modelWith([](ConversionSettings&) {});
    scan(*model, folder);
    auto item = itemNamed(*model, "Film.avi");
    fs::rename(folder / "Serie", folder / "Serie.weg");
    // The link's target is relative and so is looked up in the folder the link itself lies in:
    // Serie points to Serie, and any path through it runs in circles until the system gives up.
    fs::create_directory_symlink("Serie", folder / "Serie");

    model->startConversion();
    ASSERT_TRUE(runUntilIdle(*model));
    EXPECT_EQ(item->status(), JobStatus::failed("Der Pfad enthält zu viele symbolische Verknüpfungen."));
    EXPECT_EQ(model->run()->failed, 1);
}

TEST_F(ConversionRunTest, AnExistingOutputIsSkippedOnlyWhenItIsAFinishedConversion) {
    struct Case {
        const char* name;
        const char* output; // the clip lying at the target before the run; null: none
        bool skipped;
    };
    // Only the first output passes for a finished conversion of plain.mkv. The others have no
    // picture, cannot be read, or last much longer, and merely lying under the right name does not
    // save them.
    for (const Case& c :
         {Case{"same length", "plain.mkv", true}, Case{"no video", "no-video.mkv", false},
          Case{"unreadable", "not-a-video.mkv", false}, Case{"much longer", "long.mkv", false}}) {
        SCOPED_TRACE(c.name);
        TempDir parent;
        const fs::path folder = parent / "Filme";
        addClip("plain.mkv", folder / "Sub" / "a.mkv");
        // The subfolder is repeated below the output root, so a file from Sub is looked for in Sub
        // there.
        const fs::path target = ConversionJob::outputRoot(folder) / "Sub" / "a.mkv";
        addClip(c.output, target);
        // The names take the struct's members by position, so they have to follow the order in
        // which RunAgainstOutput declares them. The model is held here too and lives until the end
        // of the row.
        const auto [model, item, before, skipped] = runAgainstOutput(folder, target);
        const RunStats& run = *model->run();
        // Holds for skipped files as well: one found converted already counts as converted, not as
        // a case of its own.
        EXPECT_EQ(run.converted, 1);
        EXPECT_EQ(skipped, c.skipped);
        if (c.skipped) {
            EXPECT_EQ(contentOf(target), before);
            // A skipped file is booked with real sizes, that of the source and that of the output
            // found, so that the savings shown include it.
            EXPECT_EQ(item->status(),
                      JobStatus::done(item->info()->fileSize, static_cast<std::int64_t>(before.size())));
            // All the work counted as done was found rather than carried out. Where the output is
            // made anew, the resumed part has to be 0.
            EXPECT_NEAR(run.resumedWeight, run.doneWeight, 1e-9);
            EXPECT_GT(run.resumedWeight, 0);
        } else {
            EXPECT_NE(contentOf(target), before) << "converted again";
            EXPECT_EQ(run.resumedWeight, 0);
        }
    }
}

// An existing output counts as finished as a new result would pass its check: measured against what
// the plan keeps of the source, track by track, not against the source's container alone.
TEST_F(ConversionRunTest, AnExistingOutputIsMeasuredTrackByTrackAgainstWhatThePlanKeeps) {
    // The video part that source and output have in common: two seconds of a small test picture,
    // 50 frames at 25 a second.
    const std::vector<std::string> lavfi = {"-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi",
                                            "-i", "testsrc2=s=128x72:r=25:d=2"};
    auto sine = [](int seconds) {
        return std::vector<std::string>{"-f", "lavfi", "-i", fmt::format("sine=f=440:d={}", seconds)};
    };
    struct Case {
        const char* name;
        std::vector<std::string> source; // ffmpeg's arguments after the 2 s video input
        std::vector<std::string> output; // the same for the file at the target
        bool skipped;
    };
    // Takes the first list by value and appends to that copy, so the shared argument lists can be
    // reused in several rows.
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Marks the first audio track as German. A second track has to get its language from the row
    // that adds it.
    const std::vector<std::string> german = {"-c:v", "mpeg4", "-c:a", "ac3", "-metadata:s:a:0", "language=deu"};
    // Both rows would come out wrong if the files' total lengths were compared. In the first the
    // source lasts 6 s and the output 2 s, though nothing that is kept is missing. In the second
    // the picture gives both files 2 s, while the output's sound stops after 1 s.
    const Case cases[] = {
        // The French track, 6 s where the rest lasts 2 s, is dropped: the finished output lasts 2 s.
        {"a dropped track ran past the rest",
         with(with(sine(2), sine(6)), with({"-map", "0:v", "-map", "1:a", "-map", "2:a"},
                                           with(german, {"-metadata:s:a:1", "language=fra"}))),
         with(sine(2), with({"-map", "0:v", "-map", "1:a"}, german)), true},
        {"the output's sound ends early", with(sine(2), with({"-map", "0:v", "-map", "1:a"}, german)),
         with(sine(1), with({"-map", "0:v", "-map", "1:a"}, german)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir parent;
        const fs::path folder = parent / "Filme";
        const fs::path source = folder / "a.mkv";
        const fs::path target = ConversionJob::outputRoot(folder) / "a.mkv";
        for (const auto& [file, madeWith] : {std::pair{source, c.source}, std::pair{target, c.output}}) {
            fs::create_directories(file.parent_path());
            const auto made = ProcessRunner::run("/usr/bin/ffmpeg", with(with(lavfi, madeWith), {file.string()}));
            ASSERT_EQ(made.status, 0) << made.stderrText();
            // Source and output get the same date, one hour back on the fake clock, so neither
            // looks newer than the other.
            setModified(file, clock.now() - std::chrono::hours(1));
        }
        const auto result = runAgainstOutput(folder, target);
        EXPECT_EQ(result.skipped, c.skipped);
        // The content is unchanged exactly when the file was skipped, which backs up the log line
        // with what is really on the disk.
        EXPECT_EQ(contentOf(target) == result.before, c.skipped);
        // One audio track in both rows, whether the output was kept or made anew: the French track
        // must not come back.
        EXPECT_EQ(Prober::probe(target, "/usr/bin/ffprobe").audio.size(), 1u);
    }
}

TEST_F(ConversionRunTest, TwoFilesOfOneNameNeverTakeEachOthersOutput) {
    TempDir parent;
    const fs::path folder = parent / "Filme";
    addClip("plain.mkv", folder / "Film.mkv");
    // Both files are bound for Film.mkv in the output folder, as the extension of the source is
    // dropped.
    addClip("subtitles.mp4", folder / "Film.mp4");
    auto model = modelWith([](ConversionSettings& s) {
        s.outputMode = OutputMode::separateFolder;
        // One after the other, so the first output is complete when the second file's turn comes.
        // That is the moment at which it could be mistaken for the second file's own finished
        // result.
        s.parallelJobs = 1;
    });
    scan(*model, folder);
    model->startConversion();
    ASSERT_TRUE(runUntilIdle(*model));
    for (const auto& item : model->items()) {
        EXPECT_TRUE(item->status().is(JobStatus::Kind::done)) << item->name() << item->status().message();
    }
    EXPECT_EQ(logText().find("Bereits konvertiert"), std::string::npos);
    EXPECT_EQ(model->run()->converted, 2);
    std::size_t outputs = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(ConversionJob::outputRoot(folder))) {
        ++outputs;
    }
    // Two files on disk, besides two in the counter: had one result replaced the other, the
    // counter alone would still say 2.
    EXPECT_EQ(outputs, 2u);
}

TEST_F(ConversionRunTest, TwoFilesOfOneNameGetTheirNamesInTableOrderAndAreSkippedAgainstTheirOwnOutputs) {
    for (const OutputMode mode : {OutputMode::separateFolder, OutputMode::replaceOriginal}) {
        // With two at once the second file may be ready before the first, and the names must still
        // follow table order rather than the order of finishing.
        for (const int parallel : {1, 2}) {
            SCOPED_TRACE(std::to_string(parallel) + " at once" +
                         (mode == OutputMode::separateFolder ? ", output folder" : ", in place"));
            TempDir parent;
            const fs::path folder = parent / "Filme";
            addClip("plain.mkv", folder / "Film.avi");
            addClip("subtitles.mp4", folder / "Film.mp4");
            auto settings = [&](ConversionSettings& s) {
                s.outputMode = mode;
                s.parallelJobs = parallel;
            };
            auto model = modelWith(settings);
            scan(*model, folder);
            model->startConversion();
            ASSERT_TRUE(runUntilIdle(*model));
            const fs::path out = mode == OutputMode::separateFolder ? ConversionJob::outputRoot(folder) : folder;
            for (const auto& item : model->items()) {
                ASSERT_TRUE(item->status().is(JobStatus::Kind::done)) << item->status().message();
            }
            // The first file in table order gets the plain name, every time.
            ASSERT_TRUE(fs::exists(out / "Film.mkv"));
            ASSERT_TRUE(fs::exists(out / "Film (Quorrin).mkv"));
            // Told apart by their audio: English in Film.avi, German in Film.mp4.
            auto language = [](const fs::path& file) {
                MediaInfo info = Prober::probe(file, "/usr/bin/ffprobe");
                // A file without audio gives an empty language, which fails the comparison cleanly
                // instead of reading the front of an empty list.
                return info.audio.empty() ? std::string() : info.audio.front().language;
            };
            EXPECT_EQ(language(out / "Film.mkv"), "eng");
            EXPECT_EQ(language(out / "Film (Quorrin).mkv"), "deu");
            // In place the results have taken the sources' place, so there is no separate output
            // to be found by a second run.
            if (mode == OutputMode::replaceOriginal) {
                continue;
            }
            // Run again: each file is found converted in its own output, and booked with its size.
            auto again = modelWith(settings);
            // This model is new and carries nothing over in memory from the first, so the outputs
            // have to be recognised from what lies on the disk.
            scan(*again, folder);
            again->startConversion();
            ASSERT_TRUE(runUntilIdle(*again));
            const RunStats& run = *again->run();
            EXPECT_EQ(run.converted, 2);
            // The sum of both outputs. If both files were matched to the same output, its size
            // would be counted twice and the other left out.
            EXPECT_EQ(run.bytesAfter, static_cast<std::int64_t>(fs::file_size(out / "Film.mkv") +
                                                                fs::file_size(out / "Film (Quorrin).mkv")));
            EXPECT_NE(logText().find("Bereits konvertiert, übersprungen: " + (out / "Film.mkv").string()),
                      std::string::npos);
            EXPECT_NE(logText().find("Bereits konvertiert, übersprungen: " +
                                     (out / "Film (Quorrin).mkv").string()),
                      std::string::npos);
        }
    }
}

// On a volume that folds case (an external exFAT drive) Film.avi and film.mp4 are bound for one name.
// Three sessions in a row: each keeps its own output, none takes the other's for its own.
TEST_F(ConversionRunTest, TwoFilesWhoseOutputsDifferOnlyInCaseKeepBothOutputsOverSessions) {
    testsupport::CaseFoldingVolume volume;
    // Such a volume cannot be set up on every machine. The test is then skipped with the reason
    // given, not failed.
    if (!volume.missing().empty()) {
        GTEST_SKIP() << volume.missing();
    }
    const fs::path folder = volume / "Filme";
    addClipOnVolume("plain.mkv", folder / "Film.avi"); // 2 s
    addClipOnVolume("long.mkv", folder / "film.mp4");  // 60 s: neither passes for the other's finished output
    const fs::path out = ConversionJob::outputRoot(folder);
    auto settings = [](ConversionSettings& s) {
        s.outputMode = OutputMode::separateFolder;
        // Both files are in work together, so the clash must be settled from the names themselves
        // and not from an output that happens to be there already.
        s.parallelJobs = 2;
    };
    auto duration = [](const fs::path& file) { return Prober::probe(file, "/usr/bin/ffprobe").duration; };
    // Filled in the first session and compared in the two later ones; declared outside the loop
    // for that reason.
    std::string outputs[2];
    for (int session = 1; session <= 3; ++session) {
        SCOPED_TRACE("session " + std::to_string(session));
        auto model = modelWith(settings);
        scan(*model, folder);
        model->startConversion();
        ASSERT_TRUE(runUntilIdle(*model));
        for (const auto& item : model->items()) {
            EXPECT_TRUE(item->status().is(JobStatus::Kind::done)) << item->name() << item->status().message();
        }
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(out)) {
            names.insert(entry.path().filename().string());
        }
        // The second name keeps its own small f, and the suffix is what separates the two here:
        // with case folded, film.mkv would be the same file as Film.mkv.
        ASSERT_EQ(names, (std::set<std::string>{"Film.mkv", "film (Quorrin).mkv"}));
        // The lengths show whose output it is, 2 s against 60 s, so swapped names would fail by a
        // wide margin despite the tolerance.
        EXPECT_NEAR(duration(out / "Film.mkv"), 2, 0.5);
        EXPECT_NEAR(duration(out / "film (Quorrin).mkv"), 60, 1.5);
        if (session == 1) {
            outputs[0] = contentOf(out / "Film.mkv");
            outputs[1] = contentOf(out / "film (Quorrin).mkv");
        } else {
            EXPECT_EQ(model->run()->resumedWeight, model->run()->doneWeight) << "both found converted";
            EXPECT_EQ(contentOf(out / "Film.mkv"), outputs[0]);
            EXPECT_EQ(contentOf(out / "film (Quorrin).mkv"), outputs[1]);
        }
    }
}

// Every file of the table holds its name, also one this run does not take: a file converted in an
// earlier session and then left out keeps its output, and the other file of that name goes on using
// the clash name it got then.
TEST_F(ConversionRunTest, AFileLeftOutOfALaterRunKeepsItsNameAndItsOutput) {
    TempDir parent;
    const fs::path folder = parent / "Filme";
    addClip("plain.mkv", folder / "Film.avi"); // 2 s
    addClip("long.mkv", folder / "Film.mp4");  // 60 s: neither passes for the other's finished output
    const fs::path out = ConversionJob::outputRoot(folder);
    auto settings = [](ConversionSettings& s) { s.outputMode = OutputMode::separateFolder; };
    auto first = modelWith(settings);
    scan(*first, folder);
    first->startConversion();
    ASSERT_TRUE(runUntilIdle(*first));
    ASSERT_TRUE(fs::exists(out / "Film.mkv"));
    ASSERT_TRUE(fs::exists(out / "Film (Quorrin).mkv"));
    // Read before the second session, so that the comparison at the end notices an output that was
    // written again under the same name.
    const std::string avisOutput = contentOf(out / "Film.mkv");
    const std::string mp4sOutput = contentOf(out / "Film (Quorrin).mkv");

    auto later = modelWith(settings);
    scan(*later, folder);
    for (const auto& item : later->items()) {
        if (item->name() == "Film.avi") {
            // Leaves Film.avi in the table but out of the run. If names were shared out among the
            // included files alone, Film.mp4 would now be given the plain name, where the other
            // file's output lies.
            later->setIncluded({item->id()}, false);
        }
    }
    later->startConversion();
    ASSERT_TRUE(runUntilIdle(*later));
    EXPECT_EQ(later->run()->resumedWeight, later->run()->doneWeight) << "Film.mp4 found converted";
    EXPECT_EQ(contentOf(out / "Film.mkv"), avisOutput);
    EXPECT_EQ(contentOf(out / "Film (Quorrin).mkv"), mp4sOutput);
    // An output that is given up goes to the trash with this line in the log, so its absence shows
    // that neither result was pushed aside.
    EXPECT_EQ(logText().find("Früheres Ergebnis in den Papierkorb"), std::string::npos);
}

// In place on such a volume Film.MKV is the file that answers to its target Film.mkv: the result
// takes that name, and no clash name is made for it.
TEST_F(ConversionRunTest, AFileThatAnswersToItsOwnTargetInAnotherCaseKeepsTheName) {
    testsupport::CaseFoldingVolume volume;
    if (!volume.missing().empty()) {
        GTEST_SKIP() << volume.missing();
    }
    const fs::path folder = volume / "Filme";
    addClipOnVolume("plain.mkv", folder / "Film.MKV");
    auto model = modelWith([](ConversionSettings& s) { s.outputMode = OutputMode::replaceOriginal; });
    scan(*model, folder);
    auto item = model->items().at(0);
    model->startConversion();
    ASSERT_TRUE(runUntilIdle(*model));
    ASSERT_TRUE(item->status().is(JobStatus::Kind::done)) << item->status().message();
    EXPECT_EQ(item->url(), folder / "Film.mkv");
    std::set<std::string> names;
    // The folder is listed because asking for Film.mkv would be answered by Film.MKV too on this
    // volume. Only the listing shows the spelling on disk, and that no second file was made.
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::set<std::string>{"Film.mkv"});
}

TEST_F(ConversionRunTest, NothingToConvertExplainsItselfAndChangesNothingElse) {
    TempDir folder;
    addClip("plain.mkv", folder / "a.mkv");
    auto model = startedModel();
    scan(*model, folder.path());
    auto item = model->items().at(0);
    // A file that is done already is not taken again, so a table holding nothing else leaves the
    // run without work.
    model->setFileStatus(item->id(), JobStatus::done(2, 1));
    model->startConversion();
    EXPECT_EQ(model->message(), "Es gibt nichts zu konvertieren.");
    EXPECT_FALSE(model->isBusy());
    // Without work no run is created at all, so there are no empty statistics to show.
    EXPECT_FALSE(model->run());
    EXPECT_EQ(item->status(), JobStatus::done(2, 1));
    // Without savings or failed before: taken again.
    model->setFileStatus(item->id(), JobStatus::failed("x"));
    // The failed state would let the file be taken again, but being left out outweighs it: the
    // start has no effect until the file is included once more.
    model->setIncluded({item->id()}, false);
    model->startConversion();
    EXPECT_FALSE(model->isBusy());
    model->setIncluded({item->id()}, true);
    model->startConversion();
    EXPECT_TRUE(model->isBusy());
    // The note from the earlier attempt has to go once a run really starts, or it would contradict
    // what is happening.
    EXPECT_FALSE(model->message());
    // The run is ended and wound down before the test returns, as the folder it works in is
    // removed at that point.
    model->stop();
    ASSERT_TRUE(runUntilIdle(*model));
}

TEST_F(ConversionRunTest, APauseHoldsBackTheNextFileUntilItEnds) {
    TempDir parent;
    const fs::path folder = parent / "Filme";
    addClip("plain.mkv", folder / "a.mkv");
    addClip("plain.mkv", folder / "b.mkv");
    auto model = modelWith([](ConversionSettings& s) {
        // With a single slot the second file depends on the first, which lets the test place a
        // pause exactly between the two.
        s.parallelJobs = 1;
        s.outputMode = OutputMode::separateFolder;
    });
    scan(*model, folder);
    auto a = itemNamed(*model, "a.mkv");
    auto b = itemNamed(*model, "b.mkv");
    model->startConversion();
    // Comes before the queue has had a turn, so the pause is in force before any file can begin.
    model->togglePause();
    ASSERT_TRUE(model->isPaused());
    ASSERT_TRUE(model->run()->pauseStarted);
    EXPECT_EQ(model->run()->pauseStarted, clock.now());

    // The first file waits before its job; time passes only on the fake clock.
    ASSERT_TRUE(queue.runUntil([&] { return queue.delayedCount() > 0; }));
    // Five looks of 300 ms each make 1.5 s. The waiting file must stay queued through all of them,
    // without a job being created for it.
    for (int look = 0; look < 5; ++look) {
        queue.advance(300ms);
        queue.runReady();
        EXPECT_EQ(a->status(), JobStatus::queued());
        EXPECT_TRUE(ModelAccess::jobs(*model).empty());
    }
    // The 1.5 s from the loop and these 18.5 s make the 20 s that the run has to book as paused.
    queue.advance(18500ms); // 20 s of pause in all
    model->togglePause();
    EXPECT_FALSE(model->run()->pauseStarted);
    EXPECT_NEAR(model->run()->pausedTotal, 20.0, 1e-9);

    // The waiting file looks again within 300 ms.
    queue.advance(300ms);
    ASSERT_TRUE(queue.runUntil([&] { return a->status().is(JobStatus::Kind::done); }));
    // Paused once more after the first file: the run cannot end nor start the second file.
    model->togglePause();
    // A waiting delay shows that the second file has reached its own look at the pause. Advancing
    // the clock earlier would test nothing.
    ASSERT_TRUE(queue.runUntil([&] { return queue.delayedCount() > 0; }));
    queue.advance(300ms);
    queue.runReady();
    EXPECT_EQ(b->status(), JobStatus::queued());
    EXPECT_TRUE(model->activity().is(Activity::Kind::converting));
    model->togglePause();
    // Again at most one interval until the file looks: the end of a pause is noticed by looking,
    // not by being called.
    queue.advance(300ms);
    ASSERT_TRUE(queue.runUntil([&] { return !model->isBusy(); }));
    EXPECT_TRUE(b->status().is(JobStatus::Kind::done));
}

TEST_F(ConversionRunTest, PauseSuspendsTheEncodeAndResumeLetsItFinish) {
    TempDir parent;
    const fs::path folder = parent / "Filme";
    // A minute of video, so that the encode is still under way when the first progress report has
    // come in and the pause follows.
    addClip("long.mkv", folder / "lang.mkv");
    auto model = modelWith([](ConversionSettings& s) { s.outputMode = OutputMode::separateFolder; });
    scan(*model, folder);
    auto item = model->items().at(0);
    model->startConversion();
    ASSERT_TRUE(queue.runUntil(
        [&] { return item->status().is(JobStatus::Kind::running) && item->status().fraction() > 0; }));
    model->togglePause();
    // Reports already on their way may still arrive; once they are in, the fraction stands still.
    queue.runReady();
    const double fraction = item->status().fraction();
    // Below 1 the encode was caught in the middle, so the run that then ends as done must have
    // gone on after the pause.
    EXPECT_LT(fraction, 1.0);
    model->togglePause();
    ASSERT_TRUE(runUntilIdle(*model));
    EXPECT_TRUE(item->status().is(JobStatus::Kind::done));
    EXPECT_GT(item->fps(), 0);
    // The badge showed rising whole percents while converting and is gone at the end.
    ASSERT_GE(desktop.badges.size(), 2u);
    EXPECT_EQ(desktop.badges.back(), std::nullopt);
    // Starts below zero so that a first badge of 0 % passes the comparison.
    int last = -1;
    // Leaves out the last badge, the empty one. Writing i + 1 on the left avoids subtracting from
    // an unsigned size.
    for (std::size_t i = 0; i + 1 < desktop.badges.size(); ++i) {
        ASSERT_TRUE(desktop.badges[i]);
        const std::string& label = *desktop.badges[i];
        ASSERT_TRUE(label.ends_with(" %")) << label;
        // Cuts the blank and the percent sign off the end: "42 %" becomes 42. The check on the
        // ending above ensures that those two characters are there.
        const int percent = std::stoi(label.substr(0, label.size() - 2));
        // Equal values are allowed in a row; what must not happen is a badge that falls back.
        EXPECT_GE(percent, last);
        EXPECT_LE(percent, 100);
        last = percent;
    }
    EXPECT_LT(std::stoi(*desktop.badges.front()), 50) << "shown from the first report on";
}

TEST_F(ConversionRunTest, StopInTheMiddleOfAnEncodeLeavesTheOriginalAndNoTemporaryFile) {
    // The stop has to work on a suspended encode as well as on a running one, since a suspended
    // process cannot react until it is woken or killed.
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused);
        TempDir parent;
        const fs::path folder = parent / "Filme";
        const fs::path source = addClip("long.mkv", folder / "lang.mkv");
        addClip("plain.mkv", folder / "zweit.mkv");
        // One job at a time keeps the second file queued, so the stop meets one file in the middle
        // of its encode and one that has not begun.
        auto model = modelWith([](ConversionSettings& s) { s.parallelJobs = 1; });
        scan(*model, folder);
        auto item = itemNamed(*model, "lang.mkv");
        auto second = itemNamed(*model, "zweit.mkv");
        model->startConversion();
        ASSERT_TRUE(queue.runUntil(
            [&] { return item->status().is(JobStatus::Kind::running) && item->status().fraction() > 0; }));
        if (paused) {
            model->togglePause();
        }
        model->stop();
        // Checked before the run has wound down: the stop lifts the pause within the call itself.
        EXPECT_FALSE(model->isPaused());
        ASSERT_TRUE(runUntilIdle(*model));
        // Back to idle, not failed: a stopped file has no result, appears in none of the counters
        // below, and can be taken by the next run.
        EXPECT_EQ(item->status(), JobStatus::idle());
        EXPECT_EQ(second->status(), JobStatus::idle());
        EXPECT_EQ(contentOf(source), contentOf(testsupport::clipsDir() / "long.mkv"));
        EXPECT_TRUE(leftovers(parent.path()).empty());
        ASSERT_TRUE(model->run());
        EXPECT_TRUE(model->run()->finished);
        EXPECT_EQ(model->run()->converted + model->run()->failed + model->run()->noSavings, 0);
        // The run's record of an open pause is kept when the stop comes during one, although the
        // model no longer counts as paused. The statistics can so tell where active time ended.
        EXPECT_EQ(model->run()->pauseStarted.has_value(), paused);
        EXPECT_FALSE(model->message());
        EXPECT_NE(
            logText().find("Konvertierung beendet: 0 konvertiert, 0 ohne Ersparnis, 0 Fehler, 0 \u2192 0"),
            std::string::npos);
    }
}

// Quitting leaves before the stopped run has wound down; the run's end line is in the log all the same,
// and only once.
TEST_F(ConversionRunTest, QuittingDuringAnEncodeWritesTheRunsEndLineOnce) {
    TempDir parent;
    const fs::path folder = parent / "Filme";
    addClip("long.mkv", folder / "lang.mkv");
    auto model = modelWith([](ConversionSettings& s) { s.parallelJobs = 1; });
    scan(*model, folder);
    auto item = itemNamed(*model, "lang.mkv");
    model->startConversion();
    ASSERT_TRUE(queue.runUntil([&] { return item->status().is(JobStatus::Kind::running); }));
    // The log is read right after this call, with no turn of the queue in between, so the end line
    // must be written before the call returns.
    model->prepareToQuit();
    const std::string end = "Konvertierung beendet: 0 konvertiert, 0 ohne Ersparnis, 0 Fehler";
    const std::string log = logText();
    ASSERT_NE(log.find(end), std::string::npos);
    ASSERT_TRUE(runUntilIdle(*model));
    const std::string after = logText();
    // The first and the last place of the text are the same only if it occurs once. That it occurs
    // at all was settled above; a missing text would give two equal results too.
    EXPECT_EQ(after.find(end), after.rfind(end)) << after;
}

// The targets are decided on a worker before the first file starts; a stop that comes first ends the run
// there.
TEST_F(ConversionRunTest, AStopRightAfterTheStartEndsTheRunBeforeAnyFileStarts) {
    TempDir parent;
    const fs::path folder = parent / "Filme";
    addClip("plain.mkv", folder / "a.mkv");
    addClip("plain.mkv", folder / "b.mkv");
    auto model = modelWith([](ConversionSettings& s) { s.outputMode = OutputMode::separateFolder; });
    scan(*model, folder);
    WorkWatcher watcher(*model);
    model->startConversion();
    // No turn of the queue lies between start and stop, so whatever the worker decides comes back
    // to a run that has already been stopped.
    model->stop();
    ASSERT_TRUE(runUntilIdle(*model));
    EXPECT_TRUE(watcher.started.empty());
    for (const auto& item : model->items()) {
        EXPECT_EQ(item->status(), JobStatus::idle()) << item->name();
    }
    ASSERT_TRUE(model->run());
    EXPECT_TRUE(model->run()->finished);
    // The output folder is not made ahead of the first file, so a run stopped this early leaves no
    // trace on the disk.
    EXPECT_FALSE(fs::exists(ConversionJob::outputRoot(folder)));
    EXPECT_NE(logText().find("Konvertierung beendet: 0 konvertiert, 0 ohne Ersparnis, 0 Fehler, 0 \u2192 0"),
              std::string::npos);
}

TEST_F(ConversionRunTest, TheModelCanBeDestroyedDuringAnEncode) {
    TempDir parent;
    const fs::path folder = parent / "Filme";
    const fs::path source = addClip("long.mkv", folder / "lang.mkv");
    auto model = startedModel();
    scan(*model, folder);
    // The test shares ownership of the record, which therefore stays valid after the model has
    // gone.
    auto item = model->items().at(0);
    model->startConversion();
    ASSERT_TRUE(queue.runUntil([&] { return item->status().is(JobStatus::Kind::running); }));
    model.reset();
    // Work that was already on its way is carried out now, with the model destroyed. It has to
    // notice this and do nothing, and the original must be whole afterwards.
    queue.runReady();
    EXPECT_EQ(contentOf(source), contentOf(testsupport::clipsDir() / "long.mkv"));
}

// A local folder that the volume classification takes for a share: results are encoded locally,
// uploaded beside their target and swapped in.
// A volume without hard links, RENAME_NOREPLACE, RENAME_EXCHANGE or unnamed files (exFAT through
// FUSE) makes a replace take slower ways: the run's log says so once for the volume, and a later
// run that needed none of them says nothing.
TEST_F(ConversionRunTest, TheRunLogsOnceWhichSlowerWaysAVolumeForced) {
    namespace fileops = platform::fileops;
    TempDir parent;
    const fs::path folder = parent / "Filme";
    addClip("plain.mkv", folder / "Film.mkv");
    addClip("plain.mkv", folder / "Zweiter.mkv");
    const platform::VolumeSources saved = platform::VolumeSources::current();
    const auto device = platform::deviceOf(parent.path());
    ASSERT_TRUE(device);
    // A copy of the sources in force with only the mount table exchanged, so the rest of the
    // volume lookup works as before.
    platform::VolumeSources sources = saved;
    // Declares the temporary folder, under its real device number, to be the mount point of an
    // exFAT volume. The log line expected below takes its path and its file system name from here.
    sources.mountInfoText = "36 1 " + std::to_string(device->major) + ":" + std::to_string(device->minor) +
                            " / " + parent.path().string() + " rw - exfat /dev/sdb1 rw\n";
    platform::VolumeSources::setCurrent(sources);
    auto model = modelWith([](ConversionSettings& s) {
        s.outputMode = OutputMode::replaceOriginal;
        s.parallelJobs = 2;
    });
    scan(*model, folder);
    // Film.mkv's files get no second name; Zweiter.mkv's do, and so try the exchange.
    fileops::setFaultHook([](fileops::Op op, const fs::path& path) {
        auto refuse = [](std::errc error) { return std::make_error_code(error); };
        switch (op) {
        case fileops::Op::renameNoReplace:
            return refuse(std::errc::invalid_argument);
        case fileops::Op::exchange:
            return refuse(std::errc::invalid_argument);
        case fileops::Op::unnamedFile:
            return refuse(std::errc::operation_not_supported);
        // Looks at the file name alone, because the folder is called Filme and would match for
        // each path. Film.mkv's links are refused and those of Zweiter.mkv let through, so both
        // slower ways turn up in one run.
        case fileops::Op::link:
            return path.filename().string().find("Film") != std::string::npos
                       ? refuse(std::errc::operation_not_permitted)
                       : std::error_code{};
        default:
            return std::error_code{};
        }
    });
    const std::size_t before = logText().size();

    model->startConversion();
    const bool idle = runUntilIdle(*model);
    // Cleared before anything is asserted, so that a failure here does not leave the faults in
    // place for other tests.
    fileops::clearFaultHook();
    ASSERT_TRUE(idle);
    for (const auto& item : model->items()) {
        EXPECT_TRUE(item->status().is(JobStatus::Kind::done)) << item->name() << item->status().message();
    }
    const std::string line =
        "] Laufwerk " + parent.path().string() +
        " (exfat): keine harten Links, kein Umbenennen ohne Ersetzen, kein Austausch, keine "
        "unbenannten Temporärdateien – langsamerer Ersatzweg.\n";
    std::string run = logText().substr(before);
    // The place of the first line is kept for the two checks that follow: no second line of the
    // kind after it, and the summary of the run still to come.
    const std::size_t at = run.find(line);
    EXPECT_NE(at, std::string::npos) << run;
    EXPECT_EQ(run.find("] Laufwerk ", at + 1), std::string::npos) << "once per run and volume: " << run;
    EXPECT_LT(at, run.find("Konvertierung beendet: 2 konvertiert"));

    // The faults are gone now, but the folder still passes for exFAT. A second run without the
    // line shows that it depends on what happened in the run and not on the kind of volume.
    addClip("plain.mkv", folder / "Dritter.mkv");
    scan(*model, folder);
    const std::size_t second = logText().size();
    model->startConversion();
    ASSERT_TRUE(runUntilIdle(*model));
    // Put back only after the second run, which still needs the altered mount table.
    platform::VolumeSources::setCurrent(saved);
    EXPECT_TRUE(itemNamed(*model, "Dritter.mkv")->status().is(JobStatus::Kind::done));
    run = logText().substr(second);
    // One file, as the two from the first run are not converted a second time.
    EXPECT_NE(run.find("Konvertierung beendet: 1 konvertiert"), std::string::npos) << run;
    EXPECT_EQ(run.find("] Laufwerk "), std::string::npos) << run;
}

class NetworkConversionTest : public ConversionRunTest {
protected:
    // Gives the folder's real device number two mounts: a local one at the root and a network one
    // at the folder itself. Paths in the folder match the longer mount point. An assertion that
    // fails in here ends just this helper, so the test checks the model's storage for itself.
    void classifyAsShare(const fs::path& folder) {
        const auto device = platform::deviceOf(folder);
        ASSERT_TRUE(device);
        const std::string id = std::to_string(device->major) + ":" + std::to_string(device->minor);
        platform::VolumeSources sources;
        sources.mountInfoText = "1 0 " + id + " / / rw - ext4 /dev/sda1 rw\n" + "2 1 " + id + " / " +
                                folder.string() + " rw - nfs4 nas:/export rw\n";
        platform::VolumeSources::setCurrent(sources);
    }
    // Runs after a failed assertion too, so the pretended share cannot reach the next test, and it
    // does so before the base class clears up.
    void TearDown() override {
        platform::VolumeSources::setCurrent(platform::VolumeSources());
        ConversionRunTest::TearDown();
    }
};

TEST_F(NetworkConversionTest, AFileOnAShareIsUploadedAndSwappedIn) {
    TempDir parent;
    const fs::path folder = parent / "Freigabe";
    const fs::path source = addClip("plain.mkv", folder / "Film.mkv");
    classifyAsShare(folder);
    auto model = startedModel();
    scan(*model, folder);
    // Makes sure that the pretended share was recognised. Without this the file could be converted
    // in the local way and the checks on the result would still pass.
    ASSERT_TRUE(model->storage() && model->storage()->isNetwork());
    auto item = model->items().at(0);
    // With one file in the model, the watcher's list of statuses is the history of that file, in
    // order.
    WorkWatcher watcher(*model);
    model->startConversion();
    ASSERT_TRUE(runUntilIdle(*model));
    ASSERT_TRUE(item->status().is(JobStatus::Kind::done)) << item->status().message();
    auto uploading = std::find(watcher.statuses.begin(), watcher.statuses.end(), JobStatus::uploading());
    ASSERT_NE(uploading, watcher.statuses.end());
    // Looks from the first upload status to the end of the history. A late progress report from
    // the encoder would show up there as running.
    EXPECT_TRUE(std::none_of(uploading, watcher.statuses.end(), [](const JobStatus& s) {
        return s.is(JobStatus::Kind::running);
    })) << "no progress report turns an upload back into an encode";
    ASSERT_TRUE(item->info());
    EXPECT_EQ(item->info()->video->codec, "hevc");
    // Covers the upload's temporary file beside the target as well, since the whole parent folder
    // is searched.
    EXPECT_TRUE(leftovers(parent.path()).empty());
}

} // namespace
