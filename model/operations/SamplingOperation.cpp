/*
 * Measures a selection of files one at a time and stores each result in its record. start()
 * filters the table, picks evenly spread candidates and posts the first measure(). From there the
 * run drives itself: measure() submits one search to the single worker, whose answer comes back to
 * measured(), which stores it, re-plans and calls measure() for the next position. When the picks
 * are used up or a stop was requested, end() removes the work folder and sets the model idle.
 */
#include "model/operations/SamplingOperation.h"

#include "engine/sample/SamplerSearch.h"
#include "model/AppModel.h"
#include "model/ModelAccess.h"
#include "model/Operation.h"
#include "model/OperationSteps.h"
#include "model/SpreadPicks.h"
#include "model/WorkerPool.h"
#include "model/WritableRecord.h"
#include "platform/FileOps.h"

namespace {

constexpr const char* kSleepReason = "Stichproben werden gemessen";

} // namespace

// result stays empty when the search throws; error then holds the text for the notice.
struct SamplingOperation::Measured {
    std::optional<SampleResult> result;
    std::string error;
};

void SamplingOperation::start(AppModel& model, std::optional<int> count,
                              const std::optional<std::set<RowID>>& only) {
    const ConversionSettings settings = model.settings();
    const std::string key = settings.videoKey();
    // No set means no restriction, while an empty set would rule out every file.
    std::optional<std::set<FileID>> wanted;
    if (only) {
        wanted = model.fileIDs(*only);
    }
    std::vector<MutableFileItemPtr> candidates;
    for (const auto& item : model.sortedItems()) {
        if (item->included() && item->info() && !item->mayBeIncomplete() && item->plan() &&
            item->plan()->video.isEncode() && item->sample(key) == nullptr &&
            (!wanted || wanted->contains(item->id()))) {
            candidates.push_back(writable(item));
        }
    }
    if (candidates.empty()) {
        model.setMessage(
            only ? "Für diese Datei wird kein Video neu kodiert."
                 : "Für diese Einstellungen liegen schon Stichproben vor (oder es wird nichts neu kodiert).");
        return;
    }
    std::size_t k = candidates.size();
    // A negative count acts like a missing one and keeps all candidates. With 10 candidates, a
    // count of 3 gives 3 and a count of 20 gives 10.
    if (count && *count >= 0 && static_cast<std::size_t>(*count) < k) {
        k = static_cast<std::size_t>(*count);
    }
    if (k == 0) {
        return; // a count of 0 wants nothing measured
    }
    std::vector<MutableFileItemPtr> picks;
    for (std::size_t position : spreadPicks(candidates.size(), k)) {
        picks.push_back(candidates[position]);
    }
    auto run = std::make_shared<SamplingOperation>(model, std::move(picks), settings, *model.tools());

    model.setMessage(std::nullopt);
    model.setActivity(AppModel::Activity::sampling(0, static_cast<int>(k)));
    model.setSleepReason(kSleepReason);

    Operation& operation = ModelAccess::beginOperation(model, run);
    // The pool must be in place before the posted measure(0) runs, since measure() and end() both
    // submit to it.
    run->pool_ = WorkerPool::start(operation, 1);
    operation.post([weakRun = run->weak_from_this()](AppModel&) {
        if (auto current = weakRun.lock()) {
            current->measure(0);
        }
    });
}

SamplingOperation::SamplingOperation(AppModel& model, std::vector<MutableFileItemPtr> picks,
                                     const ConversionSettings& settings, Tools tools)
    : model_(model), picks_(std::move(picks)), settings_(settings), videoKey_(settings.videoKey()),
      tools_(std::move(tools)), folder_(OperationSteps::newSampleFolder()) {}

void SamplingOperation::measure(std::size_t position) {
    // A record that lost its probe result or plan meanwhile is passed over without a count.
    while (position < picks_.size() && (!picks_[position]->info() || !picks_[position]->plan())) {
        ++position;
    }
    // Running out of picks and a stop take the same way out, so the work folder is removed in both
    // cases.
    if (position >= picks_.size() || ModelAccess::operation(model_)->stopRequested()) {
        end();
        return;
    }
    FileItem& item = *picks_[position];
    item.setIsSampling(true);
    // The task gets its own copies of info and plan, so it does not read the record while the main
    // thread may change it.
    pool_->submit([post = ModelAccess::operation(model_)->poster(), weakRun = weak_from_this(), position,
                   info = *item.info(), plan = *item.plan(), settings = settings_, tools = tools_,
                   folder = folder_](std::stop_token stop) {
        Measured answer;
        try {
            answer.result = Sampler::search(
                info, plan, settings, tools, folder, [](double) {}, stop);
        } catch (const std::exception& error) {
            answer.error = OperationSteps::describe(error);
        }
        post([weakRun, position, answer = std::move(answer)](AppModel&) mutable {
            if (auto run = weakRun.lock()) {
                run->measured(position, std::move(answer));
            }
        });
    });
}

void SamplingOperation::measured(std::size_t position, Measured answer) {
    FileItem& item = *picks_[position];
    // A result that still arrives after a stop is kept. Without one, a notice appears only if no
    // stop was requested, so an aborted search is not reported as a failure.
    if (answer.result) {
        item.setSample(videoKey_, *answer.result);
    } else if (!ModelAccess::operation(model_)->stopRequested()) {
        model_.setMessage("Stichprobe für \u201E" + item.url().filename().string() +
                          "\u201C fehlgeschlagen: " + answer.error);
    }
    item.setIsSampling(false);
    model_.setActivity(
        AppModel::Activity::sampling(static_cast<int>(position + 1), static_cast<int>(picks_.size())));
    // Comes after the sample is stored, so the new plan can use it, and before measure() reads the
    // next record's plan.
    model_.recompute();
    measure(position + 1);
}

void SamplingOperation::end() {
    // The pool's one worker also does the removal, which keeps the main thread free. Idle is
    // posted only afterwards, so the activity lasts until the removal has been tried.
    pool_->submit([post = ModelAccess::operation(model_)->poster(), folder = folder_](std::stop_token) {
        platform::fileops::removeQuietly(folder);
        post([](AppModel& model) {
            model.setActivity(AppModel::Activity::idle());
            model.setSleepReason(std::nullopt);
        });
    });
}

// Divides the candidates into equal stretches and takes the middle of each, rounded down: 3 of 10
// gives 1.67, 5.0 and 8.33, hence positions 1, 5 and 8. The positions are distinct only if wanted
// does not exceed candidates, which start() ensures.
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
