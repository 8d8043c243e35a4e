// Re-planning: every analysed file is planned and estimated again, calibrated by the samples the
// files hold at this moment. The only member of the derived values that writes.
#include "engine/Estimator.h"
#include "engine/Planner.h"
#include "model/AppModel.h"

#include <optional>
#include <string>
#include <vector>

namespace {

// A measured bitrate at 90 % of the source's or more: reaching the quality needs nearly the source's
// bitrate, so a new encode would save little and the video stays.
constexpr double kKeepVideoShare = 0.9;

} // namespace

void AppModel::recompute() {
    const std::string key = settings_.videoKey();

    std::vector<const SampleResult*> current;
    for (const auto& item : items_) {
        if (const SampleResult* sample = item->sample(key)) {
            current.push_back(sample);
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

    for (const auto& item : items_) {
        if (!item->info()) {
            continue;
        }
        const MediaInfo& info = *item->info();
        Plan plan = Planner::plan(info, settings_);
        const SampleResult* sample = item->sample(key);
        if (sample != nullptr) {
            if (sample->videoBitrate >= kKeepVideoShare * info.videoBitrate()) {
                plan = Planner::plan(info, settings_, std::string(Planner::measuredNoSavingsReason));
            } else {
                plan.qualityValue = sample->qualityValue;
            }
        }
        SizeEstimate estimate =
            Estimator::estimate(info, plan, settings_, sample, contentFactor, speedFactor);
        item->setPlan(std::move(plan));
        item->setEstimate(estimate);
    }
}
