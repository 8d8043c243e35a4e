// Re-planning: every analysed file is planned and estimated again, calibrated by the samples the
// files hold at this moment. The only member of the derived values that writes.
#include "engine/plan/Estimator.h"
#include "engine/plan/Planner.h"
#include "model/AppModel.h"
#include "model/Operation.h"
#include "platform/MainQueue.h"
#include "model/WritableRecord.h"
#include "model/OperationSteps.h"
#include "model/ParallelFor.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// Files planned side by side before their values are stored: enough to keep the helper threads
// busy, few enough that the values in flight stay a few megabytes.
constexpr std::size_t kRecomputeBatch = 4096;

} // namespace

void AppModel::recompute() {
    const std::string key = settings_.videoKey();

    // Each file's sample under the current key, looked up once.
    std::vector<const SampleResult*> samples(items_.size(), nullptr);
    std::vector<const SampleResult*> current;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        samples[i] = items_[i]->sample(key);
        if (samples[i] != nullptr) {
            current.push_back(samples[i]);
        }
    }

    // Samples measured under other settings still say how demanding the content is.
    std::vector<double> contentRatios;
    for (const SampleResult* sample : current) {
        if (sample->heuristicBitrate > 0) {
            contentRatios.push_back(sample->videoBitrate / sample->heuristicBitrate);
        }
    }
    if (contentRatios.empty()) {
        for (const auto& item : items_) {
            for (const auto& [sampleKey, sample] : item->samples()) {
                if (sample.heuristicBitrate > 0) {
                    contentRatios.push_back(sample.videoBitrate / sample.heuristicBitrate);
                }
            }
        }
    }
    const std::optional<double> contentFactor = Estimator::median(std::move(contentRatios));

    // Speed depends on the encoder and its settings: only samples of the current key count.
    std::vector<double> speedRatios;
    const double nominal = throughput(settings_.codec, settings_.speed());
    for (const SampleResult* sample : current) {
        speedRatios.push_back(sample->megapixelsPerSecond / nominal);
    }
    const std::optional<double> speedFactor = Estimator::median(std::move(speedRatios));

    // Planning and estimating are pure functions of the probe result, the sample and the settings:
    // computed side by side for large folders, and compared there with what each record holds, so
    // that only the values that differ come back to this thread to be stored. A batch at a time: the
    // new values of a hundred thousand files are never all held at once beside the old ones, and the
    // values a batch replaced are released on the helper threads while the next batch is planned.
    struct Result {
        std::optional<Plan> plan;             // a new plan; after storing, the one replaced
        std::optional<SizeEstimate> estimate; // likewise
    };
    const std::size_t count = items_.size();
    std::vector<Result> results(std::min(kRecomputeBatch, count));
    const ConversionSettings& settings = settings_;
    for (std::size_t first = 0; first < count; first += kRecomputeBatch) {
        const std::size_t batch = std::min(kRecomputeBatch, count - first);
        (*parallel_)(batch, [&](std::size_t begin, std::size_t end) {
            for (std::size_t j = begin; j < end; ++j) {
                results[j] = Result{};
                // Files without a probe result keep their plan and estimate.
                const std::size_t i = first + j;
                const FileItem& item = *items_[i];
                if (!item.info()) {
                    continue;
                }
                const MediaInfo& info = *item.info();
                Plan plan = Planner::plan(item.info(), settings);
                if (const SampleResult* sample = samples[i]) {
                    OperationSteps::applyMeasurement(plan, item.info(), settings, *sample);
                }
                SizeEstimate estimate =
                    Estimator::estimate(info, plan, settings, samples[i], contentFactor, speedFactor);
                if (item.plan() != plan) {
                    results[j].plan = std::move(plan);
                }
                if (item.estimate() != estimate) {
                    results[j].estimate = estimate;
                }
            }
        });
        for (std::size_t j = 0; j < batch; ++j) {
            Result& result = results[j];
            if (result.plan || result.estimate) {
                FileItem& item = *writable(items_[first + j]);
                if (result.plan) {
                    item.exchangePlan(result.plan);
                }
                if (result.estimate) {
                    item.exchangeEstimate(result.estimate);
                }
            }
        }
    }
    // The last batch's replaced plans.
    (*parallel_)(results.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t j = begin; j < end; ++j) {
            results[j] = Result{};
        }
    });
}
