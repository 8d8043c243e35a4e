#pragma once

#include "engine/sample/Sampler.h"

#include <optional>
#include <vector>

// The outcome of one file's sample measurement or quality search, kept by the model per file
// under the settings' video key.
struct SampleResult {
    double videoBitrate = 0;          // measured video bit/s at the chosen quality value
    std::optional<double> vmafMean;   // absent when VMAF was not measured
    std::optional<double> vmafWorst;  // lowest segment VMAF; absent likewise
    double megapixelsPerSecond = 0;   // measured encoding speed
    double measuredSeconds = 0;       // seconds of video of the chosen measurement
    double heuristicBitrate = 0;      // the heuristic's prediction for the same file and settings
    int qualityValue = 0;             // the CRF this result stands for
    std::optional<double> vmafTarget; // target of a quality search; absent without search
    std::vector<Sampler::Step> steps; // the measurements made, in order

    bool operator==(const SampleResult&) const = default;
};
