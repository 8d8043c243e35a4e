#pragma once

#include "engine/ConversionSettings.h"
#include "engine/HeuristicBitrate.h"
#include "engine/MediaInfo.h"
#include "engine/Plan.h"
#include "engine/SampleResult.h"
#include "engine/SizeEstimate.h"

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
