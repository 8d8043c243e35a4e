// The conversion run: the actionable files in table order, at most max(1, parallelJobs) in work,
// each replaced by the next one as it ends; pause, resume and the end of the run.
#include "engine/convert/ConversionJob.h"
#include "engine/media/Log.h"
#include "model/AppModel.h"
#include "model/ModelAccess.h"
#include "model/Operation.h"
#include "platform/MainQueue.h"
#include "model/WritableRecord.h"
#include "model/ConversionRun.h"
#include "model/OperationSteps.h"
#include "model/WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <memory>

namespace {

constexpr const char* kSleepReason = "Videos werden konvertiert";

// A file's share of the run: its expected encode seconds, at least 1.
double runWeight(const FileItem& item) {
    // A file without an estimate counts 1, so its end still moves the progress.
    if (!item.estimate()) {
        return 1.0;
    }
    const double seconds = item.estimate()->encodeSeconds;
    // An estimate of 0.2 s or of infinity becomes 1, while 300 s stays 300, so each weight is
    // finite and positive.
    return std::isfinite(seconds) ? std::fmax(seconds, 1.0) : 1.0;
}

// Takes the file at `next`, so callers first make sure that one is left. The file counts as in
// work from here on, before its posted step runs, which keeps refill() from taking the run for
// finished in between.
void startNext(AppModel& model, const std::shared_ptr<ConversionRun>& run) {
    const MutableFileItemPtr item = run->files[run->next++];
    ++run->inWork;
    // Through the queue, so that a file that ends at once never ends the run inside this step.
    ModelAccess::operation(model)->post([weakRun = std::weak_ptr(run), weakItem = std::weak_ptr(item)](AppModel& again) {
        auto current = weakRun.lock();
        auto file = weakItem.lock();
        if (current && file) {
            ConversionSteps::convert(again, current, file);
        }
    });
}

// Reached once inWork and waitingRefills are both 0. After a stop, files that never got their turn
// are still queued and go back to idle here; the others keep the status their own turn gave them.
void endRun(AppModel& model, const ConversionRun& run) {
    for (const auto& item : run.files) {
        if (item->status().is(JobStatus::Kind::queued)) {
            item->setStatus(JobStatus::idle());
        }
    }
    model.updateRun([now = model.now()](RunStats& stats) { stats.finished = now; });
    model.setIsPaused(false);
    model.setActivity(AppModel::Activity::idle());
    model.setSleepReason(std::nullopt);
    ModelAccess::services(model).desktop->setBadge(std::nullopt);
    ModelAccess::services(model).desktop->requestAttention();
    model.recompute();
    if (const auto& stats = model.run()) {
        Log::write(fmt::format(
            "Konvertierung beendet: {} konvertiert, {} ohne Ersparnis, {} Fehler, {} \u2192 {}",
            stats->converted, stats->noSavings, stats->failed, stats->bytesBefore, stats->bytesAfter));
    }
}

// One refill after an ended file: waits while paused, then starts the next file if one is left.
void refill(AppModel& model, const std::shared_ptr<ConversionRun>& run) {
    // A stop overrides the pause, so a waiting refill cannot hold up the end of a stopped run.
    // While paused, the refill schedules itself again and stays counted in waitingRefills.
    const bool stopped = ModelAccess::operation(model)->stopRequested();
    if (model.isPaused() && !stopped) {
        OperationSteps::after(model, OperationSteps::kPauseLook, [run](AppModel& again) { refill(again, run); });
        return;
    }
    --run->waitingRefills;
    if (!stopped && run->next < run->files.size()) {
        startNext(model, run);
    }
    // With two files in work and none left to start, the first end leaves inWork at 1 and the
    // second brings it to 0 and ends the run. A refill still waiting out a pause keeps its counter
    // above 0 and so delays the end.
    if (run->inWork == 0 && run->waitingRefills == 0) {
        endRun(model, *run);
    }
}

} // namespace

namespace fs = std::filesystem;

// Moves the file from one counter to the other, so the sum stays above 0 until the refill is
// decided. It must be called once per startNext(), or the run would end too early or not at all.
void ConversionSteps::fileEnded(AppModel& model, const std::shared_ptr<ConversionRun>& run) {
    --run->inWork;
    ++run->waitingRefills;
    refill(model, run);
}

void AppModel::startConversion() {
    if (!activity_.isIdle() || !tools_ || !rootURL_) {
        return;
    }
    std::vector<MutableFileItemPtr> files;
    for (const auto& item : sortedItems()) {
        if (item->isActionable()) {
            files.push_back(writable(item));
        }
    }
    if (files.empty()) {
        setMessage("Es gibt nichts zu konvertieren.");
        return;
    }
    auto run = std::make_shared<ConversionRun>();
    run->files = files;
    // The run works on its own copies of the settings, the tools and the folder, so a change of
    // the settings meanwhile does not reach files that start later.
    run->settings = settings_;
    run->tools = *tools_;
    run->root = *rootURL_;
    run->videoKey = settings_.videoKey();
    // With parallelJobs at 0 the limit is 1. With a limit of 4 and 2 files, 2 workers and 2 first
    // files start below.
    run->limit = static_cast<std::size_t>(std::max(1, settings_.parallelJobs));
    std::vector<fs::path> sources;
    for (const auto& item : files) {
        sources.push_back(item->url());
    }
    // Decided for all files in one call before the first one starts; targets[i] belongs to
    // files[i].
    const std::vector<fs::path> targets = ConversionJob::targetsInOrder(sources, run->settings, run->root);
    for (std::size_t i = 0; i < files.size(); ++i) {
        run->targets[files[i]->id()] = targets[i];
    }

    RunStats stats;
    stats.started = now();
    stats.total = static_cast<int>(files.size());
    for (const auto& item : files) {
        stats.order.push_back(item->id());
        item->setStatus(JobStatus::queued());
        stats.weights[item->id()] = runWeight(*item);
    }
    setRun(std::move(stats));
    setMessage(std::nullopt);
    setIsPaused(false);
    setActivity(Activity::converting());
    setSleepReason(kSleepReason);
    Log::write(fmt::format("Konvertierung gestartet: {} Dateien in {}, {} {}", files.size(),
                           run->root.string(), rawValue(run->settings.codec), title(run->settings.quality)));

    Operation& operation = beginOperation();
    // The posted steps hold the run weakly, so this reference keeps it alive once the function
    // returns.
    operationState_ = run;
    run->pool = WorkerPool::start(operation, std::min(run->limit, files.size()));
    const std::size_t first = std::min(run->limit, files.size());
    for (std::size_t i = 0; i < first; ++i) {
        startNext(*this, run);
    }
}

void AppModel::togglePause() {
    if (!activity_.is(Activity::Kind::converting)) {
        return;
    }
    // The flag flips first, so the branch below tests the new state. It also holds back refills
    // and files before their encode, which have no job in jobs_ to suspend.
    setIsPaused(!isPaused_);
    if (isPaused_) {
        for (auto& [id, job] : jobs_) {
            job->suspend();
        }
        updateRun([now = now()](RunStats& stats) { stats.pauseStarted = now; });
    } else {
        for (auto& [id, job] : jobs_) {
            job->resume();
        }
        // Pauses of 10 s and 5 s add up to a pausedTotal of 15. Clearing pauseStarted keeps a
        // stretch from being added twice.
        if (run_ && run_->pauseStarted) {
            updateRun([now = now()](RunStats& stats) {
                stats.pausedTotal += std::chrono::duration<double>(now - *stats.pauseStarted).count();
                stats.pauseStarted.reset();
            });
        }
    }
}
