/*
 * Checks what the status page tells about an AppModel: the snapshot's fields and texts, its JSON
 * form, the shortened file names and the response for each path. The fixture's open() loads
 * analysed fake files, then startRun() and finish() bring the model into the middle or the end of
 * a run, and each test compares a fresh statusSnapshot() with the expected values. Activity, pause
 * and the status of unfinished files are not part of these helpers, so the tests set them on the
 * model themselves. A snapshot has to be taken again after every change to the model.
 */
#include "platform/HostNames.h"
#include "display/Fmt.h"
#include "display/RunTexts.h"
#include "model/FolderProgress.h"
#include "statusserver/AppModelStatus.h"
#include "statusserver/StatusPage.h"
#include "tests/model/ModelFakes.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// The last component doubles as the folder name in the snapshot and as the series name that is cut
// from the front of the file names, so the expected texts below depend on it.
const std::filesystem::path root = "/Videos/Die Serie";

class StatusDocumentTest : public modeltest::ModelTest {
protected:
    // The base set-up runs before the model is built, and every test gets a new model, so no run
    // or activity carries over.
    void SetUp() override {
        ModelTest::SetUp();
        model = startedModel();
    }

    // An analysed file below the opened folder, of `size` bytes and `duration` seconds.
    MutableFileItemPtr file(const std::string& relative, std::int64_t size = 2'000'000'000, double duration = 3600) {
        // The path is made absolute below root: "S1/a.mkv" becomes "/Videos/Die Serie/S1/a.mkv".
        // The part between root and the file name is what later shows up as the job's folder.
        modeltest::MediaShape shape;
        shape.path = (root / relative).string();
        shape.size = size;
        shape.duration = duration;
        return modeltest::analysedItem(root, modeltest::media(shape));
    }

    void open(std::vector<MutableFileItemPtr> files) {
        model->setRootURL(root);
        model->setStorage(StorageLocation{StorageLocation::Kind::network("SMB"), "NAS", std::nullopt, true});
        model->setItems(std::move(files));
        // Comes last, once root, storage and items are in place, so the derived values such as the
        // totals cover these files.
        model->recompute();
    }

    // A run over `files` in this order, started ten minutes ago.
    void startRun(const std::vector<MutableFileItemPtr>& files) {
        // Fills in the run alone; the activity stays as it was until a test calls setActivity().
        RunStats run;
        run.started = clock.now() - 600s;
        run.total = static_cast<int>(files.size());
        for (const auto& f : files) {
            run.order.push_back(f->id());
            // The same 600 that finish() adds to doneWeight. The two must stay equal so that seven
            // finished files give 4200 of 4200, a complete run.
            run.weights[f->id()] = 600;
        }
        model->setRun(run);
    }

    // Records a result in both places the snapshot draws on: the file's own status and the
    // counters of the run. Needs startRun() first. A status other than done or failed is counted
    // as noSavings, so passing an unfinished one would distort the counters.
    void finish(const FileItemPtr& f, JobStatus status) {
        model->setFileStatus(f->id(), status);
        model->updateRun([&](RunStats& run) {
            run.finishedOrder.push_back(f->id());
            run.doneWeight += 600;
            if (status.is(JobStatus::Kind::done)) {
                ++run.converted;
                run.bytesBefore += status.oldBytes();
                run.bytesAfter += status.newBytes();
            } else if (status.is(JobStatus::Kind::failed)) {
                ++run.failed;
            } else {
                ++run.noSavings;
            }
        });
    }

    // Goes through the serialized text rather than the struct, so malformed JSON makes the parse
    // throw and the test fail.
    Json document() { return Json::parse(statusSnapshot(*model).json()); }

    std::unique_ptr<AppModel> model;
};

// Compares the whole object, so an additional member such as a progress or a note would fail the
// test as well. The computer name is filled in at run time because it differs between machines.
TEST_F(StatusDocumentTest, WithoutAFolderOnlyTheComputerAndReady) {
    Json expected = Json::parse(R"({"state":"idle","headline":"Bereit",
                                   "tiles":[],"jobs":[],"folders":[],"recent":[]})");
    expected["computer"] = platform::computerName();
    EXPECT_EQ(document(), expected);
    // Members in their order.
    const std::string json = statusSnapshot(*model).json();
    // Json keeps its members sorted by key, so the comparison above can't see their order; the
    // positions in the raw text can.
    EXPECT_LT(json.find("\"computer\""), json.find("\"state\""));
    EXPECT_LT(json.find("\"headline\""), json.find("\"tiles\""));
    EXPECT_LT(json.find("\"folders\""), json.find("\"recent\""));
}

TEST_F(StatusDocumentTest, StateHeadlineAndProgressFollowTheActivity) {
    open({file("a.mkv"), file("b.mkv")});
    struct Case {
        const char* name;
        Activity activity;
        bool paused;
        const char* state;
        const char* headline;
        std::optional<double> progress;
        std::optional<std::string> progressText;
        bool tiles;
    };
    // The progress is the plain ratio, 3 of 12 giving 0.25, and a search with a total of 0 has to
    // give 0.0 instead of dividing by zero. The cases share one model, so the idle row at the end
    // also shows that progress and its text disappear after an activity that had them.
    const Case cases[] = {
        {"searching", Activity::scanning(0, 0), false, "scanning", "Analysiert", 0.0, "Suche Videodateien …", false},
        {"scanning", Activity::scanning(3, 12), false, "scanning", "Analysiert", 0.25, "3 von 12 Dateien", false},
        {"sampling", Activity::sampling(1, 3), false, "sampling", "Misst", 1.0 / 3, "Stichprobe 1 von 3", true},
        {"probe clip", Activity::probeClip(0.3), false, "probeClip", "Probeclip", 0.3, "Probeclip wird erstellt", true},
        {"idle", Activity::idle(), false, "idle", "Bereit", std::nullopt, std::nullopt, true},
    };
    for (const Case& c : cases) {
        model->setActivity(c.activity);
        model->setIsPaused(c.paused);
        const StatusSnapshot s = statusSnapshot(*model);
        EXPECT_EQ(s.folder, "Die Serie") << c.name;
        EXPECT_EQ(s.location, "Netzwerk (SMB)") << c.name;
        EXPECT_EQ(s.state, c.state) << c.name;
        EXPECT_EQ(s.headline, c.headline) << c.name;
        EXPECT_EQ(s.progress, c.progress) << c.name;
        EXPECT_EQ(s.progressText, c.progressText) << c.name;
        EXPECT_EQ(s.tiles.size(), c.tiles ? 4u : 0u) << c.name;
        // No run was started here, so there is nothing to sum up in a note.
        EXPECT_FALSE(s.note) << c.name;
    }
}

TEST_F(StatusDocumentTest, AConversionRunFromStartToFinishedOrStopped) {
    std::vector<MutableFileItemPtr> files;
    for (int i = 1; i <= 7; ++i) {
        // The names begin with the folder's name in dotted form, which is why the entries further
        // down read just "S01E01" to "S01E07".
        files.push_back(file("Die.Serie.S01E0" + std::to_string(i) + ".German.1080p.mkv"));
    }
    open(files);
    startRun(files);
    model->setActivity(Activity::converting());
    for (auto& f : files) {
        model->setFileStatus(f->id(), JobStatus::queued());
    }
    StatusSnapshot s = statusSnapshot(*model);
    EXPECT_EQ(s.state, "converting");
    EXPECT_EQ(s.headline, "Konvertiert");
    EXPECT_EQ(s.progressText, "0 von 7 fertig");
    EXPECT_FALSE(s.note);
    EXPECT_TRUE(s.recent.empty());

    // Together with the loop this makes five converted files, one failed and one without savings.
    // The indexes 3 to 6 are the episodes 4 to 7.
    finish(files[0], JobStatus::done(2'000'000'000, 800'000'000));
    finish(files[1], JobStatus::failed("kaputt"));
    finish(files[2], JobStatus::noSavings(1'990'000'000));
    for (int i = 3; i < 7; ++i) {
        finish(files[static_cast<std::size_t>(i)], JobStatus::done(2'000'000'000, 1'000'000'000));
    }
    // The activity is still converting, so the pause alone turns the state from "converting" into
    // "paused".
    model->setIsPaused(true);
    s = statusSnapshot(*model);
    EXPECT_EQ(s.state, "paused");
    EXPECT_EQ(s.headline, "Pausiert");
    EXPECT_EQ(s.progress, model->runProgress());
    EXPECT_EQ(s.progressText, "7 von 7 fertig");
    EXPECT_EQ(s.note, RunTexts::soFarText(*model->run()));
    ASSERT_TRUE(s.note);

    // Five entries, the last finished first; a file gone from the list since is left out.
    model->setItems({files[0], files[1], files[2], files[3], files[4], files[6]});
    model->setIsPaused(false);
    model->setActivity(Activity::idle());
    s = statusSnapshot(*model);
    EXPECT_EQ(s.state, "finished");
    EXPECT_EQ(s.headline, "Fertig");
    EXPECT_EQ(s.progressText, RunTexts::finishedText(*model->run(), clock.now()));
    // The size is that of the new file in units of 1024 * 1024 bytes: 1,000,000,000 / 1,048,576 is
    // 953.7, shown as 954 MB. Going from 2,000,000,000 to 1,000,000,000 bytes gives the −50 %.
    const std::vector<StatusSnapshot::Recent> recent = {
        {"S01E07", "−50 % · 954 MB", "green"},
        {"S01E05", "−50 % · 954 MB", "green"},
        {"S01E04", "−50 % · 954 MB", "green"},
        {"S01E03", "übersprungen", "plain"},
    };
    EXPECT_EQ(s.recent, recent);

    model->setItems(files);
    s = statusSnapshot(*model);
    ASSERT_EQ(s.recent.size(), 5u);
    EXPECT_EQ(s.recent[4], (StatusSnapshot::Recent{"S01E03", "übersprungen", "plain"}));

    // The same run stopped after two files.
    model->updateRun([](RunStats& run) { run.total = 9; });
    s = statusSnapshot(*model);
    EXPECT_EQ(s.state, "stopped");
    EXPECT_EQ(s.headline, "Gestoppt");

    // Replaces the finishing order alone; the counters still hold the results of all seven files.
    // For the first file, 800,000,000 bytes come to 763 MB and −60 %.
    model->updateRun([&](RunStats& run) { run.finishedOrder = {files[0]->id(), files[1]->id()}; });
    s = statusSnapshot(*model);
    EXPECT_EQ(s.recent, (std::vector<StatusSnapshot::Recent>{{"S01E02", "Fehler", "red"},
                                                              {"S01E01", "−60 % · 763 MB", "green"}}));
}

TEST_F(StatusDocumentTest, JobsInTableOrderWithTheirProgress) {
    auto analysing = file("S1/c.mkv");
    auto running = file("S1/a.mkv");
    auto uploading = file("S2/b.mkv");
    auto idle = file("S2/d.mkv");
    // Deliberately not in the expected order: c is given before a, while the jobs must come out as
    // a, c, b. The file d gets no status and stays out of the run, so it must not appear as a job.
    open({analysing, running, uploading, idle});
    startRun({running, analysing, uploading});
    model->setActivity(Activity::converting());
    model->setFileStatus(analysing->id(), JobStatus::analyzing(0.4));
    model->setFileStatus(running->id(), JobStatus::running(0.625));
    // The rate is cut, not rounded, so 47.9 shows as 47, whereas the progress is rounded: 0.625
    // shows as 63 %.
    model->setFileFps(running->id(), 47.9);
    model->setFileStatus(uploading->id(), JobStatus::uploading());

    const std::vector<StatusSnapshot::Job> jobs = {
        {"a", "S1", "running", "kodiert 63 % · 47 fps", 0.625},
        {"c", "S1", "analyzing", "Qualitätsprüfung", 0.4},
        {"b", "S2", "uploading", "lädt hoch", std::nullopt},
    };
    EXPECT_EQ(statusSnapshot(*model).jobs, jobs);
    const Json json = document();
    // An upload has no measurable progress; the member has to be absent from the JSON, not present
    // as null.
    EXPECT_FALSE(json["jobs"][2].contains("progress"));

    // Paused, or without a usable rate: no frames per second.
    model->setIsPaused(true);
    EXPECT_EQ(statusSnapshot(*model).jobs[0].text, "kodiert 63 %");
    model->setIsPaused(false);
    // Infinity has no whole number to show, so the rate must drop out of the text as it does
    // during a pause.
    model->setFileFps(running->id(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(statusSnapshot(*model).jobs[0].text, "kodiert 63 %");
}

TEST_F(StatusDocumentTest, TilesSumTheFolderAndNameTheRemainingTime) {
    auto a = file("a.mkv", 4'000'000'000);
    open({a});
    const Totals t = model->totals();
    // The expected texts are computed from the model's totals, so this test covers the tiles and
    // not the estimate itself. A positive saving is the precondition for the green tile and its
    // percentage.
    ASSERT_GT(t.sourceBytes, t.estimatedBytes);
    StatusSnapshot s = statusSnapshot(*model);
    ASSERT_EQ(s.tiles.size(), 4u);
    EXPECT_EQ(s.tiles[0], (StatusSnapshot::Tile{"drive", "plain", Fmt::bytes(t.sourceBytes), "Vorher"}));
    EXPECT_EQ(s.tiles[1], (StatusSnapshot::Tile{"compress", "plain", Fmt::bytes(t.estimatedBytes), "Nachher (geschätzt)"}));
    const double saved = t.sourceBytes - t.estimatedBytes;
    EXPECT_EQ(s.tiles[2], (StatusSnapshot::Tile{"save", "green", Fmt::bytes(saved),
                                               "Ersparnis ca. " + Fmt::percent(saved / t.sourceBytes)}));
    EXPECT_EQ(s.tiles[3], (StatusSnapshot::Tile{"clock", "plain", Fmt::duration(t.encodeSeconds), "Dauer (geschätzt)"}));

    // Converting without a known remaining time: still the estimate; with one: the remaining time.
    startRun({a});
    model->setActivity(Activity::converting());
    // At progress 0 there is no pace to extrapolate from, so the tile keeps the estimate for the
    // whole folder.
    model->setFileStatus(a->id(), JobStatus::running(0));
    EXPECT_EQ(statusSnapshot(*model).tiles[3].caption, "Dauer (geschätzt)");
    model->setFileStatus(a->id(), JobStatus::running(0.5));
    // Has to be an assertion that stops the test, because the value is dereferenced in the next
    // comparison.
    ASSERT_TRUE(model->runRemaining());
    EXPECT_EQ(statusSnapshot(*model).tiles[3],
              (StatusSnapshot::Tile{"clock", "plain", Fmt::duration(*model->runRemaining()), "Restdauer (geschätzt)"}));

    // Nothing left to do.
    model->setActivity(Activity::idle());
    model->setFileStatus(a->id(), JobStatus::done(4'000'000'000, 1'000'000'000));
    EXPECT_EQ(statusSnapshot(*model).tiles[3].value, "–");
}

TEST_F(StatusDocumentTest, FoldersOnlyWithSubfoldersEachWithItsState) {
    auto done1 = file("Staffel 1/a.mkv");
    auto done2 = file("Staffel 1/b.mkv");
    auto working = file("Staffel 2/c.mkv");
    auto waiting = file("Staffel 2/d.mkv");
    auto open3 = file("Staffel 3/e.mkv");
    auto excluded = file("Extras/f.mkv");
    // This is the sole file in "Extras", so that folder disappears and three of the four
    // subfolders remain. It is set before open() so that the model never sees the file as
    // included.
    excluded->setIncluded(false);
    open({done1, done2, working, waiting, open3, excluded});
    startRun({done1, done2, working, waiting, open3});
    model->setActivity(Activity::converting());
    finish(done1, JobStatus::done(2'000'000'000, 1'000'000'000));
    // A failure counts as processed too: the first folder must reach 2 of 2 and "done" although
    // one file failed.
    finish(done2, JobStatus::failed("x"));
    model->setFileStatus(working->id(), JobStatus::running(0.5));
    model->setFileStatus(waiting->id(), JobStatus::queued());
    model->setFileStatus(open3->id(), JobStatus::queued());

    const StatusSnapshot s = statusSnapshot(*model);
    ASSERT_EQ(s.folders.size(), 3u);
    EXPECT_EQ(s.folders[0].name, "Staffel 1");
    EXPECT_EQ(s.folders[0].state, "done");
    EXPECT_EQ(s.folders[0].processed, 2);
    EXPECT_EQ(s.folders[0].count, 2);
    EXPECT_FALSE(s.folders[0].eta);
    EXPECT_EQ(s.folders[1].state, "working");
    // A file half encoded is not yet processed, but it does move the folder's progress, which is
    // compared with FolderProgress over the same two files.
    EXPECT_EQ(s.folders[1].processed, 0);
    EXPECT_FALSE(s.folders[1].eta);
    EXPECT_DOUBLE_EQ(s.folders[1].progress, FolderProgress({working, waiting}).fraction);
    EXPECT_EQ(s.folders[2].state, "open");
    // Of the three folders, just the one not yet begun carries a time. It must match the model's
    // own estimate for that folder's files, formatted against the same clock.
    const auto when = model->estimatedCompletion({open3});
    ASSERT_TRUE(when);
    EXPECT_EQ(s.folders[2].eta, Fmt::dayTime(*when, clock.now(), ""));

    // Files at the top level only: no folders.
    model->setItems({file("x.mkv"), file("y.mkv")});
    EXPECT_TRUE(statusSnapshot(*model).folders.empty());
}

TEST_F(StatusDocumentTest, BadNamesAndNumbersNeverBreakTheDocument) {
    // The bytes 0xFF and 0xFE never occur in valid UTF-8. Each becomes its own U+FFFD, written EF
    // BF BD, so the two bytes turn into six in the name expected below.
    auto broken = file("Bad \xff\xfe Name.mkv");
    open({broken});
    startRun({broken});
    model->setActivity(Activity::converting());
    model->setFileStatus(broken->id(), JobStatus::running(std::numeric_limits<double>::quiet_NaN()));
    const std::string json = statusSnapshot(*model).json();
    const Json parsed = Json::parse(json);
    EXPECT_EQ(parsed["jobs"][0]["name"], "Bad \xEF\xBF\xBD\xEF\xBF\xBD Name");
    // JSON has no notation for NaN, and the library would write null, so the member must be left
    // out; the search for "null" covers the rest of the text.
    EXPECT_FALSE(parsed["jobs"][0].contains("progress"));
    EXPECT_EQ(json.find("null"), std::string::npos);

    // A snapshot filled by hand reaches values without depending on how the model treats them. The
    // optional progress is dropped when it is infinite, while a folder's progress is a plain
    // number and falls back to 0.
    StatusSnapshot s;
    s.progress = std::numeric_limits<double>::infinity();
    s.folders.push_back({"f", 0, 1, std::numeric_limits<double>::quiet_NaN(), "open", std::nullopt});
    const Json odd = Json::parse(s.json());
    EXPECT_FALSE(odd.contains("progress"));
    EXPECT_EQ(odd["folders"][0]["progress"], 0);
}

TEST(StatusSnapshotNames, ShortensReleaseNames) {
    // Each row holds the file name, the series and the expected name. The series is matched
    // regardless of case, including "Ä", and of separators, so "Krimi (2021)" is cut from
    // "Krimi_2021_Folge_3". A release word ends the name, but not at its very start: "German.Film"
    // stays whole. If nothing would be left after the series, the name loses just its extension,
    // as in "Die.Serie". Dots remain where the name already has spaces, as in "Mr. X 1962".
    const std::tuple<const char*, std::optional<std::string>, const char*> cases[] = {
        {"Die.Serie.S01E02.German.DL.1080p.WEB.x264-GRP.mkv", "Die Serie", "S01E02"},
        {"Movie Title (2020) 1080p.mkv", std::nullopt, "Movie Title (2020)"},
        {"Movie Title (2020) 1080p.mkv", "Anderes", "Movie Title (2020)"},
        {"German.Film.mkv", std::nullopt, "German Film"},
        {"Serie - 01 - Titel.mkv", "Serie", "01 - Titel"},
        {"Film.AVC-1.mkv", std::nullopt, "Film"},
        {"Die.Serie.mkv", "Die Serie", "Die.Serie"},
        {"Krimi_2021_Folge_3.mp4", "Krimi (2021)", "Folge 3"},
        {"Doku.x265.mkv", "Doku", "x265"},
        {"Mr. X 1962 720p.mkv", std::nullopt, "Mr. X 1962"},
        {"Ärger.im.Paradies.S02E01.mkv", "ärger im paradies", "S02E01"},
        {"Die.Sendung.mkv", "Die Serie", "Die Sendung"},
        {"ohne Endung", std::nullopt, "ohne Endung"},
        {"- - Titel.mkv", std::nullopt, "Titel"},
        {"Serie.S01.mkv", "", "Serie S01"},
    };
    for (const auto& [name, series, expected] : cases) {
        EXPECT_EQ(StatusSnapshot::displayName(name, series), expected) << name;
    }
}

TEST_F(StatusDocumentTest, RoutesServeThePageTheDocumentAndTheIcon) {
    open({file("a.mkv")});
    for (const char* path : {"/", "/index.html"}) {
        auto page = statusResponse(*model, path);
        ASSERT_TRUE(page) << path;
        EXPECT_EQ(page->contentType, "text/html; charset=utf-8");
        EXPECT_EQ(page->body, StatusPage::html());
    }
    auto json = statusResponse(*model, "/status.json");
    ASSERT_TRUE(json);
    EXPECT_EQ(json->contentType, "application/json; charset=utf-8");
    // Holds because the model does not change between the two snapshots.
    EXPECT_EQ(json->body, statusSnapshot(*model).json());
    for (const char* path : {"/apple-touch-icon.png", "/apple-touch-icon-precomposed.png", "/favicon.ico"}) {
        auto icon = statusResponse(*model, path);
        ASSERT_TRUE(icon) << path;
        EXPECT_EQ(icon->contentType, "image/png");
        // These are the eight bytes every PNG file starts with; the favicon path is served as PNG
        // too, despite its .ico ending.
        EXPECT_EQ(icon->body.substr(0, 8), "\x89PNG\r\n\x1a\n");
    }
    // Paths are matched exactly: another case, a trailing slash, a shortened name, an empty path
    // or a full URL gives no response.
    for (const char* path : {"/Status.json", "/status.json/", "/index.htm", "", "http://x/status.json"}) {
        EXPECT_FALSE(statusResponse(*model, path)) << path;
    }
}

} // namespace
