#pragma once

#include "engine/media/ConversionOptions.h"
#include "engine/sample/Sampler.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace Sampler {

// A callback that receives a fraction from 0 to 1.
using ProgressCallback = std::function<void(double)>;

// What the secant search over quality values works with.
struct QualitySearchParameters {
    double target;      // the VMAF to reach
    QualityRange range; // the quality values that may be tried
    double codecSlope;  // expected VMAF change per quality step, used until a secant is measured
    int startValue;     // the first value measured
};

// One measurement at `value`; it reports the share of its own work done (0...1) through the callback.
using Measurement = std::function<Step(int value, const ProgressCallback& done)>;

struct QualitySearchOutcome {
    std::vector<Step> steps; // in the order measured
    std::size_t chosen = 0;  // index into steps
};

// The stop band above the target, the aim inside it, the largest move per measurement, the most
// measurements per search and how far below the target a step still counts as reaching it.
inline constexpr double stopBand = 0.4;
inline constexpr double aimAbove = 0.15;
inline constexpr int largestMove = 8;
inline constexpr int mostMeasurements = 4;
inline constexpr double acceptanceBelow = 0.1;

// Searches the quality value whose VMAF lies in [target, target + 0.4], at most four measurements,
// moving along the measured secant. Progress: measurement k of 4 reports (k + done) / 4, and the end
// of the search exactly 1. Errors of `measure` pass through.
QualitySearchOutcome searchQuality(const QualitySearchParameters& parameters, const Measurement& measure,
                                   const ProgressCallback& progress);

// The value to measure after `current`, or the same value when there is nowhere left to go.
int nextQualityValue(const QualitySearchParameters& parameters, const Step& current, double slope);

// Among the steps that reach the target less 0.1 the one with the lowest bitrate, else the one with
// the highest VMAF (missing counts as 0); the earliest on a tie. `steps` must not be empty.
std::size_t chooseStep(const std::vector<Step>& steps, double target);

} // namespace Sampler
