// The sampling run: quality searches of evenly spread files, one after the other, each stored under
// the video key of the run's start, with a re-plan after every file.
#include "engine/sample/SamplerSearch.h"
#include "model/AppModel.h"
#include "model/ModelAccess.h"
#include "platform/FileOps.h"
#include "model/Operation.h"
#include "platform/MainQueue.h"
#include "model/WritableRecord.h"
#include "model/OperationSteps.h"
#include "model/SpreadPicks.h"
#include "model/WorkerPool.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The user reads this text as the reason for keeping the computer awake; startSampling sets it and
// endSampling clears it.
constexpr const char* kSleepReason = "Stichproben werden gemessen";

// State of one run, held by operationState_. The closures that come back from the worker hold it
// weakly, so once it is released their results are dropped.
struct SamplingRun {
    // Fixed at the start; a position in this list identifies the file being measured through the
    // whole run.
    std::vector<MutableFileItemPtr> picks;
    ConversionSettings settings;
    std::string videoKey;
    Tools tools;
    fs::path folder; // one work folder for the whole run
    // Set only after beginOperation, since the pool is started on that operation; the first
    // measurement needs it.
    std::shared_ptr<WorkerPool> pool;
};

// Removes the work folder on the worker, because deleting files may block, and only then returns
// the model to idle. Until that post arrives the model stays busy, so startSampling refuses a
// second run. The task takes no notice of its stop token, as a stopped run leaves a folder to
// remove too.
void endSampling(AppModel& model, const std::shared_ptr<SamplingRun>& run) {
    run->pool->submit([post = ModelAccess::operation(model)->poster(), folder = run->folder](std::stop_token) {
        platform::fileops::removeQuietly(folder);
        post([](AppModel& again) {
            again.setActivity(AppModel::Activity::idle());
            again.setSleepReason(std::nullopt);
        });
    });
}

// One search's answer: a result, or the error's text when the search threw.
struct Measured {
    std::optional<SampleResult> result;
    std::string error;
};

// Declared early because measure and measured take turns: each answer starts the next search. The
// turn goes through the main queue, so a long list does not deepen the stack.
void measure(AppModel& model, const std::shared_ptr<SamplingRun>& run, std::size_t position);

// Main thread: stores one answer, re-plans and starts the next file. The re-plan comes before
// measure, which copies the next record's plan and so gets the renewed one.
void measured(AppModel& model, const std::shared_ptr<SamplingRun>& run, std::size_t position,
              Measured answer) {
    FileItem& item = *run->picks[position];
    if (answer.result) {
        // Uses the key kept at the start, not the current settings: the user may have changed
        // those while the search ran.
        item.setSample(run->videoKey, *answer.result);
    } else if (!ModelAccess::operation(model)->stopRequested()) {
        // Skipped after a stop, when a search that ended early is no failure to report. The run
        // goes on to the next file after a real failure.
        model.setMessage("Stichprobe für \u201E" + item.url().filename().string() +
                         "\u201C fehlgeschlagen: " + answer.error);
    }
    item.setIsSampling(false);
    // The count comes from the position, so it jumps over a passed-over record: with five picks
    // and the second one passed over, it goes from 1 to 3.
    model.setActivity(
        AppModel::Activity::sampling(static_cast<int>(position + 1), static_cast<int>(run->picks.size())));
    model.recompute();
    measure(model, run, position + 1);
}

// Main thread: finds the next usable record from this position and hands its search to the worker,
// or ends the run when none is left or a stop was requested.
void measure(AppModel& model, const std::shared_ptr<SamplingRun>& run, std::size_t position) {
    // A record that lost its probe result or plan meanwhile is passed over without a count.
    while (position < run->picks.size() && (!run->picks[position]->info() || !run->picks[position]->plan())) {
        ++position;
    }
    if (position >= run->picks.size() || ModelAccess::operation(model)->stopRequested()) {
        endSampling(model, run);
        return;
    }
    FileItem& item = *run->picks[position];
    item.setIsSampling(true);
    // The probe result, plan and settings are copied into the task, so the worker never reads a
    // record that the main thread may be changing.
    run->pool->submit([post = ModelAccess::operation(model)->poster(), weakRun = std::weak_ptr(run), position,
                       info = *item.info(), plan = *item.plan(), settings = run->settings, tools = run->tools,
                       folder = run->folder](std::stop_token stop) {
        Measured answer;
        try {
            answer.result = Sampler::search(
                info, plan, settings, tools, folder, [](double) {}, stop);
        } catch (const std::exception& error) {
            answer.error = OperationSteps::describe(error);
        }
        post([weakRun, position, answer = std::move(answer)](AppModel& again) mutable {
            if (auto current = weakRun.lock()) {
                measured(again, current, position, std::move(answer));
            }
        });
    });
}

} // namespace

// Needs an idle model and found tools, else it does nothing. A given set of rows narrows the
// candidates; without one, every file qualifies that would be encoded and has no sample under the
// current key.
void AppModel::startSampling(std::optional<int> count,
                             const std::optional<std::set<RowID>>& only) {
    if (!activity_.isIdle() || !tools_) {
        return;
    }
    const ConversionSettings settings = settings_;
    const std::string key = settings.videoKey();
    std::optional<std::set<FileID>> wanted;
    if (only) {
        wanted = fileIDs(*only);
    }
    std::vector<MutableFileItemPtr> candidates;
    for (const auto& item : sortedItems()) {
        if (item->included() && item->info() && !item->mayBeIncomplete() && item->plan() &&
            item->plan()->video.isEncode() && item->sample(key) == nullptr &&
            (!wanted || wanted->contains(item->id()))) {
            candidates.push_back(writable(item));
        }
    }
    if (candidates.empty()) {
        setMessage(
            only ? "Für diese Datei wird kein Video neu kodiert."
                 : "Für diese Einstellungen liegen schon Stichproben vor (oder es wird nichts neu kodiert).");
        return;
    }
    // A missing or negative count, or one above the number of candidates, means all of them: of 10
    // candidates, 3 gives 3, while 20 and -1 give 10.
    std::size_t k = candidates.size();
    if (count && *count >= 0 && static_cast<std::size_t>(*count) < k) {
        k = static_cast<std::size_t>(*count);
    }
    if (k == 0) {
        return; // a count of 0 wants nothing measured
    }
    auto run = std::make_shared<SamplingRun>();
    for (std::size_t position : spreadPicks(candidates.size(), k)) {
        run->picks.push_back(candidates[position]);
    }
    run->settings = settings;
    run->videoKey = key;
    run->tools = *tools_;
    run->folder = OperationSteps::newSampleFolder();

    setMessage(std::nullopt);
    setActivity(Activity::sampling(0, static_cast<int>(k)));
    setSleepReason(kSleepReason);

    Operation& operation = beginOperation();
    // Keeps the run alive; everything posted below holds it only weakly.
    operationState_ = run;
    // One worker, so searches never compete with each other for the processor and the measurements
    // run strictly in turn.
    run->pool = WorkerPool::start(operation, 1);
    operation.post([weakRun = std::weak_ptr(run)](AppModel& model) {
        if (auto current = weakRun.lock()) {
            measure(model, current, 0);
        }
    });
}

// Picks the middle of each of `wanted` equal stretches of the list. For 10 candidates and 3 wanted
// the middles are 1.67, 5 and 8.33, cut to positions 1, 5 and 8. With `wanted` no larger than
// `candidates`, as the caller ensures, the steps are at least 1, so no position repeats, and the
// last stays below `candidates`.
std::vector<std::size_t> spreadPicks(std::size_t candidates, std::size_t wanted) {
    std::vector<std::size_t> positions;
    positions.reserve(wanted);
    for (std::size_t i = 0; i < wanted; ++i) {
        const double at =
            (static_cast<double>(i) + 0.5) * static_cast<double>(candidates) / static_cast<double>(wanted);
        positions.push_back(static_cast<std::size_t>(at));
    }
    return positions;
}
