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
    // computed side by side for large folders, then stored one by one on this thread.
    struct Result {
        std::optional<Plan> plan;
        SizeEstimate estimate;
    };
    std::vector<Result> results(items_.size());
    const ConversionSettings& settings = settings_;
    parallelFor(items_.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            if (!items_[i]->info()) {
                continue;
            }
            const MediaInfo& info = *items_[i]->info();
            Plan plan = Planner::plan(info, settings);
            if (const SampleResult* sample = samples[i]) {
                OperationSteps::applyMeasurement(plan, info, settings, *sample);
            }
            results[i].estimate =
                Estimator::estimate(info, plan, settings, samples[i], contentFactor, speedFactor);
            results[i].plan = std::move(plan);
        }
    });

    // Files without a probe result keep their plan and estimate.
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (results[i].plan) {
            FileItem& item = *writable(items_[i]);
            item.setPlan(std::move(results[i].plan));
            item.setEstimate(results[i].estimate);
        }
    }
}
