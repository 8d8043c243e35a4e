#pragma once

#include "engine/media/ConversionSettings.h"
#include "engine/plan/HeuristicBitrate.h"
#include "engine/media/MediaInfo.h"
#include "engine/plan/Plan.h"
#include "engine/sample/SampleResult.h"
#include "engine/plan/SizeEstimate.h"

#include <optional>
#include <vector>

// Predicts size and encode time of a planned file before anything is encoded. Pure functions.
namespace Estimator {

// `sample`: the file's measurement for the current settings' video key, or null.
// `contentFactor`: the model's calibration, measured bitrate / heuristic bitrate over sampled files.
// `speedFactor`: likewise measured speed / expected throughput.
// A factor that is not a finite number counts as absent.
SizeEstimate estimate(const MediaInfo& info, const Plan& plan, const ConversionSettings& settings,
                      const SampleResult* sample, std::optional<double> contentFactor,
                      std::optional<double> speedFactor);

// The median of the finite values; none when there is none.
std::optional<double> median(std::vector<double> values);

} // namespace Estimator
