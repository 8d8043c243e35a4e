/*
 * Checks the figures the model works out from its file records: totals, language and track counts,
 * run progress, remaining time and completion times. A test puts records into the model through
 * the fixture, changes their status, estimate or inclusion, and reads the figure back from the
 * model. Weights and order of a run live in RunStats rather than in the records, so the tests of
 * progress and time call startRun first. Time moves through queue.advance, which makes the rates
 * plain divisions. One test compares with a full recount after hundreds of random changes.
 */
#include "tests/model/ModelFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

using namespace modeltest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class DerivedValuesTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        model = startedModel();
        model->setRootURL(fs::path("/Filme"));
    }

    // Reads the current list out, appends and sets it whole again, so earlier records stay in the
    // model. The returned pointer is the one put in the list: a test that changes the record
    // through it changes the model's own record.
    MutableFileItemPtr add(const MediaShape& shape) {
        auto item = analysedItem("/Filme", media(shape));
        auto items = writableItems(*model);
        items.push_back(item);
        model->setItems(items);
        return item;
    }

    MutableFileItemPtr addPlanned(const std::string& name, std::int64_t size, double duration, SizeEstimate estimate,
                           bool noop = false) {
        auto item = add({.path = "/Filme/" + name, .size = size, .duration = duration});
        Plan plan;
        plan.isNoop = noop;
        item->setPlan(plan);
        item->setEstimate(estimate);
        return item;
    }

    // A run over the given files with their weights, started at the fake clock's now.
    void startRun(const std::vector<std::pair<MutableFileItemPtr, double>>& files) {
        RunStats run{.started = clock.now()};
        for (const auto& [item, weight] : files) {
            run.order.push_back(item->id());
            // Weights are keyed by id while the order is a list: a file passed twice would stand
            // twice in order and total, but keep only its last weight. The weights are free
            // numbers of the test, unrelated to size or duration.
            run.weights[item->id()] = weight;
            item->setStatus(JobStatus::queued());
        }
        run.total = static_cast<int>(files.size());
        model->setRun(run);
        model->setActivity(Activity::converting());
    }

    std::unique_ptr<AppModel> model;
};

TEST_F(DerivedValuesTest, TotalsOfNoFiles) {
    const Totals totals = model->totals();
    EXPECT_EQ(totals.files, 0);
    EXPECT_EQ(totals.actionable, 0);
    EXPECT_EQ(totals.sourceBytes, 0);
    EXPECT_EQ(totals.estimatedBytes, 0);
    EXPECT_EQ(totals.weakestKind, SizeEstimate::Kind::exact);
    EXPECT_TRUE(totals.vmafValues.empty());
}

TEST_F(DerivedValuesTest, TotalsCountEachKindOfFileByItsRule) {
    // With two jobs the expected encode time goes through parallelGain. The expectation below
    // names hevcX265, so it relies on that being the codec of the model's starting settings.
    model->updateSettings([](ConversionSettings& s) { s.parallelJobs = 2; });
    addPlanned("measured.mkv", 1000, 100,
               {.videoBytes = 300,
                .audioBytes = 50,
                .kind = SizeEstimate::Kind::measured,
                .vmaf = 95.5,
                .encodeSeconds = 70});
    addPlanned("heuristic.mkv", 2000, 200,
               {.videoBytes = 800, .kind = SizeEstimate::Kind::heuristic, .encodeSeconds = 70});
    // Done: its sizes before and after, nothing more.
    auto done = addPlanned(
        "done.mkv", 500, 50,
        {.videoBytes = 100, .kind = SizeEstimate::Kind::heuristic, .vmaf = 90, .encodeSeconds = 999});
    // The sizes of the status win over the record's 500 and the estimate's 100, so the totals get
    // 600 before and 250 after. The score of 90 and the 999 seconds would stand out if a finished
    // file slipped into vmafValues or encodeSeconds.
    done->setStatus(JobStatus::done(600, 250));
    // Nothing to do: counted in files and bytes, not actionable.
    addPlanned("noop.mkv", 400, 40,
               {.videoBytes = 400, .kind = SizeEstimate::Kind::heuristic, .encodeSeconds = 5}, true);
    // No plan: the same.
    auto unplanned = add({.path = "/Filme/unplanned.mkv", .size = 300, .duration = 30});
    unplanned->setEstimate(SizeEstimate{.videoBytes = 300, .kind = SizeEstimate::Kind::heuristic});
    // Excluded, incomplete, unreadable, and without estimate: only the two counters over all files.
    addPlanned("excluded.mkv", 7000, 70, {.videoBytes = 7000})->setIncluded(false);
    auto incomplete = addPlanned("incomplete.mkv", 8000, 80, {.videoBytes = 8000});
    incomplete->setMayBeIncomplete(true);
    incomplete->setIncluded(false);
    auto unreadable = std::make_shared<FileItem>("/Filme/kaputt.mkv", "/Filme");
    unreadable->setProbeError("kaputt");
    unreadable->setIncluded(false);
    auto items = writableItems(*model);
    items.push_back(unreadable);
    model->setItems(items);
    // Included and analysed, but without an estimate it stays out of files, so its 9000 bytes are
    // missing from sourceBytes too.
    add({.path = "/Filme/unestimated.mkv", .size = 9000});

    const Totals totals = model->totals();
    EXPECT_EQ(totals.files, 5);
    EXPECT_EQ(totals.actionable, 2);
    EXPECT_EQ(totals.sourceBytes, 1000 + 2000 + 600 + 400 + 300);
    EXPECT_EQ(totals.estimatedBytes, 350 + 800 + 250 + 400 + 300);
    EXPECT_EQ(totals.duration, 100 + 200 + 50 + 40 + 30);
    EXPECT_EQ(totals.weakestKind, SizeEstimate::Kind::heuristic);
    EXPECT_EQ(totals.vmafValues, std::vector<double>{95.5});
    // 70 + 70 from the two actionable files; the done file's 999 and the 5 of the file with
    // nothing to do stay out. The sum is divided because jobs run side by side.
    EXPECT_DOUBLE_EQ(totals.encodeSeconds, 140 / parallelGain(VideoCodecChoice::hevcX265, 2));
    EXPECT_EQ(totals.incomplete, 1);
    EXPECT_EQ(totals.errors, 1);
}

TEST_F(DerivedValuesTest, LanguagesCountFilesGermanFirstUndeterminedLast) {
    auto counts = [](const AppModel& m, bool subtitles) {
        std::vector<std::pair<std::string, int>> result;
        for (const auto& count : m.languageCounts(subtitles)) {
            result.emplace_back(count.code, count.files);
        }
        return result;
    };
    using Counts = std::vector<std::pair<std::string, int>>;
    add({.path = "/Filme/1.mkv", .audioLanguages = {"deu", "deu", "eng"}, .subtitleLanguages = {"fra"}});
    EXPECT_EQ(counts(*model, false), (Counts{{"deu", 1}, {"eng", 1}}));
    EXPECT_EQ(counts(*model, true), (Counts{{"fra", 1}}));

    model->setItems({});
    int n = 0;
    auto files = [&](const std::string& language, int count) {
        for (int i = 0; i < count; ++i) {
            add({.path = "/Filme/f" + std::to_string(n++) + ".mkv", .audioLanguages = {language}});
        }
    };
    // The numbers work against the expected order: deu has the fewest files and still comes first,
    // und has more than ita and still comes last. Only fra and ita are placed by their counts.
    files("und", 5);
    files("eng", 2);
    files("fra", 7);
    files("deu", 1);
    files("ita", 3);
    // Excluded files count too.
    model->setIncluded({model->items().back()->id()}, false);
    EXPECT_EQ(counts(*model, false), (Counts{{"deu", 1}, {"eng", 2}, {"fra", 7}, {"ita", 3}, {"und", 5}}));
}

TEST_F(DerivedValuesTest, UnknownAudioNeedsSeveralTracksNoneKeptAndOneUndetermined) {
    struct Case {
        std::vector<std::string> languages;
        std::set<std::string> kept;
        bool counted;
    };
    // A single track is not counted even when undetermined. With only deu kept, eng and und count:
    // two tracks, none kept, one undetermined. Once und is kept, or a deu track is present, the
    // file drops out; eng and fra lack the undetermined track.
    const std::vector<Case> cases = {
        {{"und"}, {"deu"}, false},
        {{"und", "und"}, {"deu"}, true},
        {{"und", "und"}, {"deu", "und"}, false},
        {{"eng", "und"}, {"deu"}, true},
        {{"deu", "und"}, {"deu"}, false},
        {{"eng", "fra"}, {"deu"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languages.size());
        // The cases share the shape's default path, and a record left from the case before would
        // add to the count.
        model->setItems({});
        model->updateSettings([&](ConversionSettings& s) { s.audioLanguages = c.kept; });
        add({.audioLanguages = c.languages});
        EXPECT_EQ(model->unknownAudioFileCount(), c.counted ? 1 : 0);
    }
}

TEST_F(DerivedValuesTest, LosslessTracksAreCountedOverAllAnalysedFiles) {
    add({.path = "/Filme/a.mkv", .audioLanguages = {"deu", "eng"}, .audioCodec = "flac"});
    add({.path = "/Filme/b.mkv", .audioLanguages = {"deu"}, .audioCodec = "truehd"})->setIncluded(false);
    add({.path = "/Filme/c.mkv", .audioLanguages = {"deu"}, .audioCodec = "aac"});
    // Tracks count, not files: two flac tracks in a, one truehd track in the excluded b and none
    // in c make 3.
    EXPECT_EQ(model->losslessTrackCount(), 3);
}

// The track counts by their rules, over every record of the model.
struct Recount {
    std::vector<AppModel::LanguageCount> audio;
    std::vector<AppModel::LanguageCount> subtitles;
    int unknownAudio = 0;
    int lossless = 0;

    // Reads nothing but the records and the kept languages, so a mistake in the counts the model
    // keeps cannot repeat itself here. Excluded records are counted like the others.
    explicit Recount(const AppModel& model) {
        std::map<std::string, int> audioFiles;
        std::map<std::string, int> subtitleFiles;
        for (const auto& item : model.items()) {
            if (!item->info()) {
                continue;
            }
            // Sets, because a language counts once per file however many tracks carry it, while
            // lossless below counts each track.
            std::set<std::string> audioLanguages;
            std::set<std::string> subtitleLanguages;
            bool kept = false;
            for (const auto& track : item->info()->audio) {
                audioLanguages.insert(track.language);
                kept = kept || model.settings().audioLanguages.contains(track.language);
                lossless += track.isLossless() ? 1 : 0;
            }
            for (const auto& track : item->info()->subtitles) {
                subtitleLanguages.insert(track.language);
            }
            for (const auto& code : audioLanguages) {
                ++audioFiles[code];
            }
            for (const auto& code : subtitleLanguages) {
                ++subtitleFiles[code];
            }
            if (item->info()->audio.size() >= 2 && !kept && audioLanguages.contains("und")) {
                ++unknownAudio;
            }
        }
        audio = ordered(audioFiles);
        subtitles = ordered(subtitleFiles);
    }

    // German, English, the rest by more files first, undetermined last; ties by code.
    static std::vector<AppModel::LanguageCount> ordered(const std::map<std::string, int>& files) {
        std::vector<AppModel::LanguageCount> result;
        // The map yields the codes in alphabetical order, which the stable sort keeps for equal
        // counts: fra and jpn with 2 files each stay in that order.
        for (const auto& [code, count] : files) {
            result.push_back({code, count});
        }
        auto rank = [](const std::string& code) {
            return code == "und" ? 3 : code == "deu" ? 0 : code == "eng" ? 1 : 2;
        };
        std::stable_sort(result.begin(), result.end(), [&](const auto& a, const auto& b) {
            return rank(a.code) != rank(b.code) ? rank(a.code) < rank(b.code) : a.files > b.files;
        });
        return result;
    }
};

// The counts kept as records change agree with counting them all again, whatever happened in
// between: probe results set, replaced and lost, records kept across a re-scan or dropped from it
// (a dropped one changing afterwards), and the kept languages changed.
TEST_F(DerivedValuesTest, TrackCountsFollowEveryChangeOfTheRecords) {
    // The fixed seed draws the same numbers on every run, so a failing step, named by the trace,
    // can be met again.
    std::mt19937 random(20240611);
    // Gives 0 to below - 1. below must be greater than zero, so the branches that pick from a list
    // check first that it is not empty.
    auto pick = [&random](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
    const std::vector<std::string> languages = {"deu", "eng", "fra", "und", "jpn"};
    struct Codec {
        const char* name;
        std::optional<std::string> profile;
    };
    // dts stands here with two profiles, so the lossless count also meets tracks that differ in
    // nothing but the profile.
    const std::vector<Codec> codecs = {{"ac3", {}},          {"aac", {}},    {"flac", {}},     {"truehd", {}},
                                       {"dts", "DTS-HD MA"}, {"dts", "DTS"}, {"pcm_s24le", {}}};
    int made = 0;
    auto randomInfo = [&](const std::string& path) {
        MediaShape shape{.path = path, .audioLanguages = {}};
        for (int i = pick(5); i > 0; --i) {
            shape.audioLanguages.push_back(languages[pick(5)]);
        }
        for (int i = pick(4); i > 0; --i) {
            shape.subtitleLanguages.push_back(languages[pick(5)]);
        }
        MediaInfo info = media(shape);
        // A shape has one audio codec for all its tracks, so codecs are drawn per track
        // afterwards. Name and profile change together, or a profile would stay with a codec it
        // does not belong to.
        for (auto& track : info.audio) {
            const Codec& codec = codecs[pick(static_cast<int>(codecs.size()))];
            track.codec = codec.name;
            track.profile = codec.profile;
        }
        return info;
    };
    auto newRecord = [&] {
        // made never goes back, so a new record cannot take the path of a dropped one.
        const std::string path = "/Filme/f" + std::to_string(made++) + ".mkv";
        auto item = std::make_shared<FileItem>(path, fs::path("/Filme"));
        if (pick(4) != 0) {
            item->setInfo(randomInfo(path));
        }
        return item;
    };
    std::vector<MutableFileItemPtr> dropped;
    std::vector<MutableFileItemPtr> items;
    for (int i = 0; i < 30; ++i) {
        items.push_back(newRecord());
    }
    model->setItems(items);
    for (int step = 0; step < 600; ++step) {
        SCOPED_TRACE(step);
        items = writableItems(*model);
        // 0 to 11 is a probe, 12 to 14 a re-scan, 15 and 16 a dropped record, the rest the kept
        // languages. An empty list turns a probe into a re-scan, which may fill it again; with
        // nothing dropped yet, 15 and 16 change the languages.
        const int what = pick(20);
        if (what < 12 && !items.empty()) {
            // A probe result arrives, is replaced, or a probe fails.
            const auto& item = items[static_cast<std::size_t>(pick(static_cast<int>(items.size())))];
            if (pick(5) == 0) {
                model->setFileInfo(item->id(), std::nullopt);
            } else {
                model->setFileInfo(item->id(), randomInfo(item->id().path()));
            }
        } else if (what < 15) {
            // A re-scan keeps some records, drops others and finds new ones.
            std::vector<MutableFileItemPtr> next;
            for (const auto& item : items) {
                (pick(3) == 0 ? dropped : next).push_back(item);
            }
            for (int i = pick(8); i > 0; --i) {
                next.push_back(newRecord());
            }
            std::shuffle(next.begin(), next.end(), random);
            model->setItems(next);
        } else if (what < 17 && !dropped.empty()) {
            // A record the model no longer holds changes in a view's hands.
            const auto& item = dropped[static_cast<std::size_t>(pick(static_cast<int>(dropped.size())))];
            // Goes past the model straight to the record; the recount walks only the model's
            // items, so no count may move.
            item->setInfo(randomInfo(item->id().path()));
        } else {
            std::set<std::string> kept;
            for (const auto& code : languages) {
                if (pick(3) == 0) {
                    kept.insert(code);
                }
            }
            // Can change the unknown audio count without touching a record. The set may come out
            // empty, and then no track is kept.
            model->updateSettings([&](ConversionSettings& s) { s.audioLanguages = kept; });
        }
        const Recount expected(*model);
        // Asserts end the test at the first step that differs, since the steps build on each other
        // and later ones could just repeat the error.
        ASSERT_EQ(model->languageCounts(false), expected.audio);
        ASSERT_EQ(model->languageCounts(true), expected.subtitles);
        ASSERT_EQ(model->unknownAudioFileCount(), expected.unknownAudio);
        ASSERT_EQ(model->losslessTrackCount(), expected.lossless);
    }
}

TEST_F(DerivedValuesTest, RunProgressWeighsRunningAndUploadingFilesAndNeverPassesOne) {
    EXPECT_EQ(model->runProgress(), 0);
    auto a = add({.path = "/Filme/a.mkv"});
    auto b = add({.path = "/Filme/b.mkv"});
    auto c = add({.path = "/Filme/c.mkv"});
    auto outside = add({.path = "/Filme/other.mkv"});
    startRun({{a, 100}, {b, 100}, {c, 200}});
    EXPECT_EQ(model->runProgress(), 0);
    model->updateRun([](RunStats& r) { r.doneWeight = 100; });
    a->setStatus(JobStatus::done(1, 1));
    b->setStatus(JobStatus::uploading());
    c->setStatus(JobStatus::running(0.5));
    outside->setStatus(JobStatus::running(0.9));
    // 100 from doneWeight, 99 for b, as an upload counts 0.99 of its weight, and half of c's 200
    // give 299 of 400. outside is running too but has no weight in the run, so it adds nothing.
    EXPECT_DOUBLE_EQ(model->runProgress(), (100 + 99 + 100) / 400.0);
    c->setStatus(JobStatus::analyzing(0.9));
    EXPECT_DOUBLE_EQ(model->runProgress(), 199 / 400.0);
    model->updateRun([](RunStats& r) { r.doneWeight = 390; });
    c->setStatus(JobStatus::running(0.9));
    // 390 done, 99 for b and 180 for c would be 669 of 400; the result is held at 1.
    EXPECT_EQ(model->runProgress(), 1.0);
    // No weight at all: no progress.
    model->setRun(RunStats{});
    EXPECT_EQ(model->runProgress(), 0);
}

TEST_F(DerivedValuesTest, RemainingTimeNeedsActiveTimeAndOnePercentOfTheWork) {
    EXPECT_FALSE(model->runRemaining());
    auto a = add({.path = "/Filme/a.mkv"});
    auto b = add({.path = "/Filme/b.mkv"});
    startRun({{a, 100}, {b, 100}});
    // No active time yet.
    a->setStatus(JobStatus::running(0.5));
    EXPECT_FALSE(model->runRemaining());
    // 1 % of the work is not enough for a rate.
    queue.advance(10s);
    a->setStatus(JobStatus::running(0.02));
    // 0.02 of a's 100 is 2 of 200, exactly the limit, so the share has to go beyond 1 %.
    EXPECT_FALSE(model->runRemaining());
    // A quarter done in 10 s: 30 s to go, following the clock.
    a->setStatus(JobStatus::running(0.5));
    ASSERT_TRUE(model->runRemaining());
    // 50 of 200 in 10 s is 5 per second, which leaves 150 / 5.
    EXPECT_DOUBLE_EQ(*model->runRemaining(), 30);
    queue.advance(10s);
    // The same 50 now took 20 s: 2.5 per second, and 150 / 2.5 is 60. Without a new report the
    // time left grows.
    EXPECT_DOUBLE_EQ(*model->runRemaining(), 60);
    // Finished: nothing remains to be told.
    model->updateRun([&](RunStats& r) { r.finished = clock.now(); });
    EXPECT_FALSE(model->runRemaining());
}

// The summary asks for the totals on every progress report: kept across reports, they still follow
// every change of a value they count, also one made while the file is at work.
TEST_F(DerivedValuesTest, TotalsFollowEveryChangeOfAFileAtWork) {
    auto a = addPlanned("a.mkv", 1000, 100, {.videoBytes = 300, .encodeSeconds = 50});
    addPlanned("b.mkv", 2000, 200, {.videoBytes = 800, .encodeSeconds = 70});
    struct Step {
        std::string name;
        std::function<void()> change;
        int files;
        int actionable;
        double estimatedBytes;
    };
    // Each step starts from the state the one before left, so their order matters. 300 + 800 gives
    // 1100; the new estimate of 200 makes it 1000; with a excluded only b's 800 remain; done
    // replaces the estimate by the real 150, giving 950, and leaves b as the one actionable file.
    const std::vector<Step> steps = {
        {"queued", [&] { a->setStatus(JobStatus::queued()); }, 2, 2, 1100},
        {"running", [&] { a->setStatus(JobStatus::running(0.1)); }, 2, 2, 1100},
        {"a report", [&] { a->setStatus(JobStatus::running(0.6)); }, 2, 2, 1100},
        {"an estimate while running", [&] { a->setEstimate(SizeEstimate{.videoBytes = 200}); }, 2, 2, 1000},
        {"excluded while running", [&] { a->setIncluded(false); }, 1, 1, 800},
        {"included again", [&] { a->setIncluded(true); }, 2, 2, 1000},
        {"uploading", [&] { a->setStatus(JobStatus::uploading()); }, 2, 2, 1000},
        {"done", [&] { a->setStatus(JobStatus::done(1000, 150)); }, 2, 1, 950},
        {"a fps report elsewhere", [&] { model->setFileFps(a->id(), 30); }, 2, 1, 950},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const Totals totals = model->totals();
        EXPECT_EQ(totals.files, step.files);
        EXPECT_EQ(totals.actionable, step.actionable);
        EXPECT_EQ(totals.estimatedBytes, step.estimatedBytes);
    }
}

TEST_F(DerivedValuesTest, ARunPausedRightAfterItsStartHasNoRate) {
    auto a = add({.path = "/Filme/a.mkv"});
    startRun({{a, 100}});
    // The pause begins in the same instant as the run, so all 60 s are pause: half of a is done,
    // but the active time is 0 and there is nothing to divide by.
    model->updateRun([&](RunStats& r) { r.pauseStarted = clock.now(); });
    a->setStatus(JobStatus::running(0.5));
    queue.advance(60s);
    EXPECT_FALSE(model->runRemaining());
}

TEST_F(DerivedValuesTest, FilesFoundAlreadyConvertedGiveNoRate) {
    auto a = add({.path = "/Filme/a.mkv"});
    auto b = add({.path = "/Filme/b.mkv"});
    startRun({{a, 100}, {b, 100}});
    a->setStatus(JobStatus::done(1, 1));
    model->updateRun([](RunStats& r) {
        r.doneWeight = 100;
        // Takes the weight that cost this run no work out of the rate. Without it, 100 in 10 s
        // would look like 10 per second.
        r.resumedWeight = 100;
    });
    queue.advance(10s);
    EXPECT_FALSE(model->runRemaining());
    // The completion time then assumes the codec's speed-up of the parallel jobs.
    const double gain = parallelGain(model->settings().codec, model->settings().parallelJobs);
    auto when = model->estimatedCompletion({b});
    ASSERT_TRUE(when);
    // With no rate, b's weight of 100 is taken as 100 seconds of work, divided by the gain. The
    // tolerance covers the rounding of a time point.
    EXPECT_NEAR(std::chrono::duration<double>(*when - clock.now()).count(), 100 / gain, 1e-6);
}

TEST_F(DerivedValuesTest, CompletionOfAFolderRunsToItsLastQueuedFile) {
    auto a = add({.path = "/Filme/A/a.mkv"});
    auto b = add({.path = "/Filme/B/b.mkv"});
    auto c = add({.path = "/Filme/A/c.mkv"});
    // The run goes a, b, c, so b lies between folder A's two files and its 50 has to be worked off
    // before A is complete.
    startRun({{a, 100}, {b, 50}, {c, 100}});
    queue.advance(10s);
    a->setStatus(JobStatus::running(0.5));
    // 50 of 250 done in 10 s: 5 per second. Folder A waits for c, the last in the run: 200 left.
    auto whenA = model->estimatedCompletion({a, c});
    ASSERT_TRUE(whenA);
    EXPECT_NEAR(std::chrono::duration<double>(*whenA - clock.now()).count(), 40, 1e-6);
    // Folder B needs a's rest and b: 100 left.
    auto whenB = model->estimatedCompletion({b});
    ASSERT_TRUE(whenB);
    EXPECT_NEAR(std::chrono::duration<double>(*whenB - clock.now()).count(), 20, 1e-6);
    // A folder without a queued file has no completion, also while its last file runs.
    b->setStatus(JobStatus::running(0.1));
    EXPECT_FALSE(model->estimatedCompletion({b}));
    // Only while converting.
    model->setActivity(Activity::idle());
    EXPECT_FALSE(model->estimatedCompletion({a, c}));
}

} // namespace
