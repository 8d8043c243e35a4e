// Completion times of folders during a run, kept from one progress report to the next: after any mix
// of reports, finished files, changes of the run and new records they equal, to the clock tick, a
// plain computation of the whole run from scratch.
#include "tests/model/ModelFakes.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

using namespace modeltest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The completion time of `files` from its definition: the weight still to do of every run file up
// to the last queued one of them, at the run's rate so far.
std::optional<platform::TimePoint> reference(const AppModel& model, const std::vector<FileItemPtr>& files) {
    const auto& run = model.run();
    if (!run || !model.activity().is(Activity::Kind::converting)) {
        return std::nullopt;
    }
    std::optional<std::size_t> last;
    for (std::size_t i = run->order.size(); i-- > 0 && !last;) {
        for (const auto& file : files) {
            if (file->status().is(JobStatus::Kind::queued) && file->id() == run->order[i]) {
                last = i;
            }
        }
    }
    if (!last) {
        return std::nullopt;
    }
    double remaining = 0;
    for (std::size_t i = 0; i <= *last; ++i) {
        const FileID& id = run->order[i];
        const double w = run->weights.count(id) ? run->weights.at(id) : 0;
        const FileItemPtr item = model.item(id);
        remaining += w * (1 - (item ? item->runFraction() : 1.0));
    }
    const auto seconds = [](platform::TimePoint::duration d) { return std::chrono::duration<double>(d).count(); };
    const platform::TimePoint now = model.now();
    const platform::TimePoint end = run->finished.value_or(now);
    const double pause = run->pauseStarted ? seconds(end - *run->pauseStarted) : 0;
    const double total = run->totalWeight() - run->resumedWeight;
    const double done = model.runProgress() * run->totalWeight() - run->resumedWeight;
    double rate = parallelGain(model.settings().codec, model.settings().parallelJobs);
    if (seconds(end - run->started) - run->pausedTotal > pause && total > 0 && done > 0.01 * total) {
        rate = done / run->activeSeconds(now);
    }
    if (!std::isfinite(rate)) {
        rate = 0.001;
    }
    double wait = remaining / std::fmax(rate, 0.001);
    wait = std::isfinite(wait) ? std::clamp(wait, 0.0, 1e9) : 0.0;
    return now + std::chrono::duration_cast<platform::TimePoint::duration>(std::chrono::duration<double>(wait));
}

class CompletionTimesTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        model = startedModel();
        model->setRootURL(fs::path("/Filme"));
    }

    // `count` records in `folders` folders.
    std::vector<MutableFileItemPtr> records(int count, int folders, const std::string& prefix = "Folge") {
        std::vector<MutableFileItemPtr> items;
        for (int n = 0; n < count; ++n) {
            items.push_back(analysedItem(
                "/Filme", media({.path = fmt::format("/Filme/Staffel {}/{} {}.mkv", n % folders, prefix, n)})));
        }
        return items;
    }

    // A run over the records in shuffled order with random weights, some missing; also an id that
    // has no record.
    void startRun() {
        RunStats run{.started = clock.now()};
        for (const auto& item : model->items()) {
            run.order.push_back(item->id());
            model->setFileStatus(item->id(), JobStatus::queued());
        }
        run.order.push_back(FileID(fs::path("/Filme/Staffel 0/weg.mkv")));
        std::shuffle(run.order.begin(), run.order.end(), random);
        for (const auto& id : run.order) {
            if (random() % 8 != 0) {
                run.weights[id] = std::uniform_real_distribution<double>(1, 5000)(random);
            }
        }
        run.total = static_cast<int>(run.order.size());
        model->setRun(run);
        model->setActivity(Activity::converting());
    }

    JobStatus randomStatus() {
        switch (random() % 8) {
        case 0:
            return JobStatus::done(100, 50);
        case 1:
            return JobStatus::failed("Fehler");
        case 2:
            return JobStatus::uploading();
        case 3:
            return JobStatus::analyzing(0.5);
        case 4:
            return JobStatus::queued();
        default:
            return JobStatus::running(std::uniform_real_distribution<double>(0, 1)(random));
        }
    }

    // Each folder's files, as the table asks for them, and a few random mixes of files.
    void expectCompletionTimesAsComputedAfresh() {
        std::map<std::string, std::vector<FileItemPtr>> folders;
        for (const auto& item : model->items()) {
            folders[item->folder()].push_back(item);
        }
        std::vector<std::vector<FileItemPtr>> groups;
        for (auto& [folder, files] : folders) {
            groups.push_back(files);
        }
        for (int n = 0; n < 3; ++n) {
            std::vector<FileItemPtr> mix;
            std::sample(model->items().begin(), model->items().end(), std::back_inserter(mix), 5, random);
            groups.push_back(mix);
        }
        for (const auto& files : groups) {
            EXPECT_EQ(model->estimatedCompletion(files), reference(*model, files));
        }
    }

    FileID randomRunFile() { return model->run()->order[random() % model->run()->order.size()]; }

    std::mt19937 random{20270102};
    std::unique_ptr<AppModel> model;
};

TEST_F(CompletionTimesTest, EqualAFreshComputationThroughReportsAndChangesOfTheRun) {
    model->setItems(records(120, 6));
    startRun();
    expectCompletionTimesAsComputedAfresh();
    for (int step = 0; step < 300; ++step) {
        queue.advance(1s);
        switch (random() % 10) {
        case 0: {
            // A file finishes: the run's counts change, its order and weights stay.
            const FileID id = randomRunFile();
            model->setFileStatus(id, JobStatus::done(100, 50));
            model->updateRun([&](RunStats& run) {
                run.doneWeight += run.weights.count(id) ? run.weights.at(id) : 0;
                run.finishedOrder.push_back(id);
            });
            break;
        }
        case 1:
            // A weight changes in place.
            model->updateRun([&](RunStats& run) { run.weights[randomRunFile()] *= 2; });
            break;
        case 2:
            // The order changes in place.
            model->updateRun([&](RunStats& run) {
                std::swap(run.order[random() % run.order.size()], run.order[random() % run.order.size()]);
            });
            break;
        case 3:
            // A pause begins or ends.
            model->updateRun([&](RunStats& run) {
                if (run.pauseStarted) {
                    run.pausedTotal += 1;
                    run.pauseStarted.reset();
                } else {
                    run.pauseStarted = clock.now();
                }
            });
            break;
        default:
            // Progress reports and other changes of state, several in one step.
            for (int n = 0; n < 4; ++n) {
                model->setFileStatus(randomRunFile(), randomStatus());
            }
            break;
        }
        if (step % 3 == 0) {
            queue.runReady();
        }
        expectCompletionTimesAsComputedAfresh();
    }
}

TEST_F(CompletionTimesTest, FollowNewRecordsAndANewRun) {
    model->setItems(records(60, 4));
    startRun();
    for (int n = 0; n < 10; ++n) {
        model->setFileStatus(randomRunFile(), randomStatus());
    }
    expectCompletionTimesAsComputedAfresh();
    // A rescan hands in new records for the same files, some gone, some new: their states count.
    std::vector<MutableFileItemPtr> again = records(40, 4);
    for (auto& item : records(10, 4, "Neu")) {
        again.push_back(item);
    }
    for (std::size_t n = 0; n < again.size(); n += 3) {
        again[n]->setStatus(JobStatus::queued());
    }
    model->setItems(again);
    expectCompletionTimesAsComputedAfresh();
    // A new run over the new records.
    startRun();
    queue.advance(5s);
    model->setFileStatus(model->run()->order.front(), JobStatus::running(0.5));
    expectCompletionTimesAsComputedAfresh();
    // Only while converting.
    model->setActivity(Activity::idle());
    EXPECT_FALSE(model->estimatedCompletion(model->items()));
}

} // namespace
