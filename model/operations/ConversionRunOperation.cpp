/*
 * Runs a list of files through conversion with a bounded number in work at a time. start() fills
 * the statistics, marks the files queued and opens the operation; begin() has a worker decide the
 * target names, and targetsDecided() starts the first files. From then on the run feeds itself: a
 * finished turn calls turnEnded(), which leads through fileEnded() to refill(), and that starts
 * the next file or calls end(). next_, inWork_ and waitingRefills_ need no lock because the steps
 * that change them run on the main thread. The figures live in the model's RunStats.
 */
#include "model/operations/ConversionRunOperation.h"

#include "engine/convert/ConversionJob.h"
#include "engine/media/Log.h"
#include "model/AppModel.h"
#include "model/ModelAccess.h"
#include "model/Operation.h"
#include "model/OperationSteps.h"
#include "model/WorkerPool.h"
#include "model/WritableRecord.h"
#include "model/operations/FileConversion.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kSleepReason = "Videos werden konvertiert";

// A file's share of the run: its expected encode seconds, at least 1.
double runWeight(const FileItem& item) {
    if (!item.estimate()) {
        return 1.0;
    }
    const double seconds = item.estimate()->encodeSeconds;
    // A NaN or infinite estimate must not enter the weights, since book() adds them up. 0.2
    // seconds gives 1.0, 340 stays 340, infinity gives 1.0.
    return std::isfinite(seconds) ? std::fmax(seconds, 1.0) : 1.0;
}

} // namespace

void ConversionRunOperation::start(AppModel& model) {
    std::vector<MutableFileItemPtr> files;
    for (const auto& item : model.sortedItems()) {
        if (item->isActionable()) {
            files.push_back(writable(item));
        }
    }
    // Returns before any run, activity or operation is set, so the model keeps its previous ones.
    if (files.empty()) {
        model.setMessage("Es gibt nichts zu konvertieren.");
        return;
    }
    auto run = std::make_shared<ConversionRunOperation>(model, files, model.settings(), *model.tools(),
                                                        *model.rootURL());

    RunStats stats;
    stats.started = model.now();
    stats.total = static_cast<int>(files.size());
    for (const auto& item : files) {
        stats.order.push_back(item->id());
        // end() looks for this status to find the files that the run never got to.
        item->setStatus(JobStatus::queued());
        stats.weights[item->id()] = runWeight(*item);
    }
    model.setRun(std::move(stats));
    model.setMessage(std::nullopt);
    model.setIsPaused(false);
    model.setActivity(AppModel::Activity::converting());
    model.setSleepReason(kSleepReason);
    Log::write(fmt::format("Konvertierung gestartet: {} Dateien in {}, {} {}", files.size(), run->root_.string(),
                           rawValue(run->settings_.codec), title(run->settings_.quality)));

    // The order matters: the pool spawns its threads through the operation, and begin() submits to
    // the pool.
    Operation& operation = ModelAccess::beginOperation(model, run);
    // No more workers than files: a limit of 4 with 2 files starts 2.
    run->pool_ = WorkerPool::start(operation, std::min(run->limit_, files.size()));
    run->begin();
}

// The limit is raised to 1 before the cast, because a negative parallelJobs would turn into a huge
// unsigned number; 0 and -3 both give 1.
ConversionRunOperation::ConversionRunOperation(AppModel& model, std::vector<MutableFileItemPtr> files,
                                               const ConversionSettings& settings, Tools tools, fs::path root)
    : model_(model), files_(std::move(files)), settings_(settings), tools_(std::move(tools)),
      root_(std::move(root)), videoKey_(settings.videoKey()),
      limit_(static_cast<std::size_t>(std::max(1, settings.parallelJobs))) {}

void ConversionRunOperation::begin() {
    // The names are decided on a worker: deciding them reads every path of the run. The paths travel
    // as plain strings (a path also keeps a list of its components: a third of a large run's memory).
    // Every file of the table holds its name in table order, also those this run does not take (left
    // out, converted before, not analysed): a file converted in an earlier session keeps its output,
    // and which file gets which name does not depend on which files a run takes.
    constexpr std::size_t notInRun = static_cast<std::size_t>(-1);
    const std::vector<FileItemPtr>& table = model_.sortedItems();
    std::vector<std::string> sources;
    std::vector<std::size_t> runIndex; // of each source: its place in files_, or notInRun
    sources.reserve(table.size());
    runIndex.reserve(table.size());
    std::size_t next = 0;
    for (const auto& item : table) {
        sources.push_back(item->url().native());
        // files_ was picked from this table in the same order, so one forward walk matches them.
        // With the table A, B, C, D and the run A, C, runIndex becomes 0, notInRun, 1, notInRun.
        const bool inRun = next < files_.size() && files_[next].get() == item.get();
        runIndex.push_back(inRun ? next++ : notInRun);
    }
    pool_->submit([post = ModelAccess::operation(model_)->poster(), weakRun = weak_from_this(),
                   sources = std::move(sources), runIndex = std::move(runIndex), settings = settings_,
                   root = root_](std::stop_token) mutable {
        // The callback returns a reference, so the path has to live outside it. It is reused,
        // which makes each reference good only until the next call.
        fs::path current;
        auto moved = ConversionJob::movedTargets(
            sources.size(),
            [&](std::size_t i) -> const fs::path& {
                current = sources[i];
                return current;
            },
            settings, root);
        // Swapping with an empty vector gives the memory back now; clear() would keep the
        // capacity.
        std::vector<std::string>().swap(sources);
        std::erase_if(moved, [&](auto& entry) {
            // The entry's table position becomes its position in files_. In the example above, 2
            // becomes 1, and an entry for 3 is dropped.
            entry.first = runIndex[entry.first];
            return entry.first == notInRun;
        });
        post([weakRun, moved = std::move(moved)](AppModel&) mutable {
            if (auto run = weakRun.lock()) {
                run->targetsDecided(std::move(moved));
            }
        });
    });
}

void ConversionRunOperation::targetsDecided(std::vector<std::pair<std::size_t, fs::path>> moved) {
    for (auto& [index, target] : moved) {
        targets_.emplace(files_[index]->id(), std::move(target));
    }
    // No file is in work yet, so no refill would ever notice the stop; the run has to be ended
    // here.
    if (ModelAccess::operation(model_)->stopRequested()) {
        end(); // stopped before the first file started
        return;
    }
    const std::size_t first = std::min(limit_, files_.size());
    for (std::size_t i = 0; i < first; ++i) {
        startNext();
    }
}

std::optional<fs::path> ConversionRunOperation::movedTargetOf(const FileItem& item) const {
    auto it = targets_.find(item.id());
    return it != targets_.end() ? std::optional<fs::path>(it->second) : std::nullopt;
}

void ConversionRunOperation::jobStarted(const fs::path& id, std::shared_ptr<ConversionJob> job) {
    jobs_[id] = std::move(job);
}

void ConversionRunOperation::jobEnded(const fs::path& id) {
    jobs_.erase(id);
}

// Reaches the registered conversion jobs only. A file still in its checks or quality search is not
// in jobs_; its turn waits in FileConversion::afterPause() instead.
void ConversionRunOperation::suspendJobs() {
    for (auto& [id, job] : jobs_) {
        job->suspend();
    }
}

void ConversionRunOperation::resumeJobs() {
    for (auto& [id, job] : jobs_) {
        job->resume();
    }
}

void ConversionRunOperation::startNext() {
    // The callers make sure that next_ is still inside files_.
    const MutableFileItemPtr item = files_[next_++];
    // Counted here and not in the posted step, so that the end test in refill() already sees the
    // new file.
    ++inWork_;
    // Through the queue, so that a file that ends at once never ends the run inside this step.
    ModelAccess::operation(model_)->post(
        [weakRun = weak_from_this(), weakItem = std::weak_ptr(item)](AppModel&) {
            auto run = weakRun.lock();
            auto file = weakItem.lock();
            if (run && file) {
                run->convert(file);
            }
        });
}

void ConversionRunOperation::convert(const MutableFileItemPtr& item) {
    // Such a file gets no turn and no booking. It stays queued until end() sets it back to idle.
    if (ModelAccess::operation(model_)->stopRequested() || !item->info()) {
        fileEnded();
        return;
    }
    auto turn = std::make_shared<FileConversion>(model_, weak_from_this(), item);
    // Stored before begin(), as this map is what owns the turn while a worker handles it.
    turns_.emplace(turn.get(), turn);
    turn->begin();
}

void ConversionRunOperation::turnEnded(const FileConversion& turn) {
    // Drops the run's ownership, so the turn lives on only through the pointer its current step
    // holds; it is not touched after this.
    turns_.erase(&turn);
    fileEnded();
}

void ConversionRunOperation::fileEnded() {
    // The slot moves from one counter to the other, so their sum cannot reach zero before refill()
    // has dealt with it.
    --inWork_;
    ++waitingRefills_;
    refill();
}

void ConversionRunOperation::refill() {
    const bool stopped = ModelAccess::operation(model_)->stopRequested();
    // Looks again after a while with the counter unchanged, which keeps the run open during a
    // pause. A stop overrides the pause.
    if (model_.isPaused() && !stopped) {
        OperationSteps::after(model_, OperationSteps::kPauseLook, [weakRun = weak_from_this()](AppModel&) {
            if (auto run = weakRun.lock()) {
                run->refill();
            }
        });
        return;
    }
    --waitingRefills_;
    if (!stopped && next_ < files_.size()) {
        startNext();
    }
    // Both counters must be zero, or end() could run twice. If the last two files end during a
    // pause, two refills wait: the first leaves the counter at 1, the second ends the run.
    if (inWork_ == 0 && waitingRefills_ == 0) {
        end();
    }
}

void ConversionRunOperation::end() {
    // After a stop, files that were never started are still queued.
    for (const auto& item : files_) {
        if (item->status().is(JobStatus::Kind::queued)) {
            item->setStatus(JobStatus::idle());
        }
    }
    model_.updateRun([now = model_.now()](RunStats& stats) { stats.finished = now; });
    model_.setIsPaused(false);
    model_.setActivity(AppModel::Activity::idle());
    model_.setSleepReason(std::nullopt);
    ModelAccess::services(model_).desktop->setBadge(std::nullopt);
    ModelAccess::services(model_).desktop->requestAttention();
    model_.recompute();
    logEnd();
}

void ConversionRunOperation::logEnd() {
    const auto& stats = model_.run();
    // Without statistics the flag stays unset, so a later call can still log.
    if (endLogged_ || !stats) {
        return;
    }
    endLogged_ = true;
    for (const std::string& line : fallbacks_.lines()) {
        Log::write(line);
    }
    Log::write(fmt::format("Konvertierung beendet: {} konvertiert, {} ohne Ersparnis, {} Fehler, {} \u2192 {}",
                           stats->converted, stats->noSavings, stats->failed, stats->bytesBefore,
                           stats->bytesAfter));
}

void ConversionRunOperation::book(const FileItem& item, const std::optional<ConversionOutcome>& outcome) {
    if (!model_.run()) {
        return;
    }
    model_.updateRun([&](RunStats& stats) {
        auto weight = stats.weights.find(item.id());
        // A file without a recorded weight adds nothing.
        stats.doneWeight += weight == stats.weights.end() ? 0.0 : weight->second;
        stats.finishedOrder.push_back(item.id());
        if (!outcome) {
            ++stats.failed;
        } else if (outcome->kind == ConversionOutcome::Kind::noSavings) {
            ++stats.noSavings;
        } else {
            ++stats.converted;
            // The byte totals cover converted files only; files without savings and failures leave
            // them alone.
            stats.bytesBefore += outcome->originalSize;
            stats.bytesAfter += outcome->newSize;
        }
    });
    updateBadge();
    model_.recompute();
}

void ConversionRunOperation::updateBadge() {
    // A progress step that arrives after the run has ended clears the badge and does not bring it
    // back.
    if (!model_.activity().is(AppModel::Activity::Kind::converting)) {
        ModelAccess::services(model_).desktop->setBadge(std::nullopt);
        return;
    }
    // Cut off, not rounded: 0.996 shows 99 %, so 100 % does not appear early.
    const double percent = std::trunc(model_.runProgress() * 100.0);
    ModelAccess::services(model_).desktop->setBadge(fmt::format("{} %", static_cast<long long>(percent)));
}
