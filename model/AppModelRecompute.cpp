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

#include <optional>
#include <string>
#include <vector>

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
    // that only the values that differ come back to this thread to be stored.
    struct Result {
        std::optional<Plan> plan;             // a new plan; after storing, the one replaced
        std::optional<SizeEstimate> estimate; // likewise
    };
    std::vector<Result> results(items_.size());
    const ConversionSettings& settings = settings_;
    (*parallel_)(items_.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            // Files without a probe result keep their plan and estimate.
            const FileItem& item = *items_[i];
            if (!item.info()) {
                continue;
            }
            const MediaInfo& info = *item.info();
            Plan plan = Planner::plan(info, settings);
            if (const SampleResult* sample = samples[i]) {
                OperationSteps::applyMeasurement(plan, info, settings, *sample);
            }
            SizeEstimate estimate =
                Estimator::estimate(info, plan, settings, samples[i], contentFactor, speedFactor);
            if (item.plan() != plan) {
                results[i].plan = std::move(plan);
            }
            if (item.estimate() != estimate) {
                results[i].estimate = estimate;
            }
        }
    });

    for (std::size_t i = 0; i < items_.size(); ++i) {
        Result& result = results[i];
        if (result.plan || result.estimate) {
            FileItem& item = *writable(items_[i]);
            if (result.plan) {
                item.exchangePlan(result.plan);
            }
            if (result.estimate) {
                item.exchangeEstimate(result.estimate);
            }
        }
    }
    // The replaced plans are released side by side as well.
    (*parallel_)(results.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            results[i] = Result{};
        }
    });
}
