/*
 * Steers repeated sample measurements towards a target VMAF and picks the step to keep.
 * searchQuality measures a value, stores the step, refines the slope from the last two steps and
 * asks nextQualityValue where to go next. It ends on a hit, a missing VMAF, a value already
 * measured or the measurement limit. chooseStep then judges all stored steps, so the last one
 * measured need not win.
 */
#include "engine/sample/QualitySearch.h"

#include <algorithm>
#include <cmath>

namespace Sampler {

int nextQualityValue(const QualitySearchParameters& parameters, const Step& current, double slope) {
    const double vmaf = current.vmaf.value_or(0);
    const double value = current.value;
    // With target 95, VMAF 93 at value 28 and slope -0.5 this is 2.15 / -0.5 + 28 = 23.7, rounded
    // to 24. The slope must not be 0.
    double next = std::round((parameters.target + aimAbove - vmaf) / slope + value);
    if (next == value) {
        // The formula stands still: nudge one step towards the target.
        const bool towardsHigher = (slope < 0) != (vmaf < parameters.target);
        // With a negative slope, a VMAF below the target lowers the value by one.
        next = value + (towardsHigher ? 1 : -1);
    }
    // Clamped as a double first, so that an absurd VMAF never overflows the conversion to int
    // (fmax also turns a NaN into the bound).
    next = std::fmin(std::fmax(next, value - largestMove), value + largestMove);
    const int clamped = static_cast<int>(next);
    return std::clamp(clamped, parameters.range.lowerBound, parameters.range.upperBound);
}

std::size_t chooseStep(const std::vector<Step>& steps, double target) {
    std::size_t best = steps.size();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto& vmaf = steps[i].vmaf;
        if (vmaf && *vmaf >= target - acceptanceBelow &&
            (best == steps.size() || steps[i].bitrate < steps[best].bitrate)) {
            best = i;
        }
    }
    if (best != steps.size()) {
        return best;
    }
    best = 0;
    for (std::size_t i = 1; i < steps.size(); ++i) {
        if (steps[i].vmaf.value_or(0) > steps[best].vmaf.value_or(0)) {
            best = i;
        }
    }
    return best;
}

QualitySearchOutcome searchQuality(const QualitySearchParameters& parameters, const Measurement& measure,
                                   const ProgressCallback& progress) {
    QualitySearchOutcome outcome;
    double slope = parameters.codecSlope;
    int value = parameters.startValue;
    for (int round = 0;; ++round) {
        const ProgressCallback share = [&progress, round](double done) {
            if (progress) {
                progress((round + done) / mostMeasurements);
            }
        };
        const Step step = measure(value, share);
        outcome.steps.push_back(step);
        // Without a VMAF there is nothing to steer by. The step is already stored, so chooseStep
        // still gets a non-empty list.
        if (!step.vmaf) {
            break;
        }
        const double vmaf = *step.vmaf;
        if (parameters.target <= vmaf && vmaf <= parameters.target + stopBand) {
            break;
        }
        if (outcome.steps.size() >= 2) {
            const Step& before = outcome.steps[outcome.steps.size() - 2];
            if (before.vmaf && before.value != step.value) {
                const double secant = (vmaf - *before.vmaf) / (step.value - before.value);
                // A flat secant, or one whose sign contradicts the codec's, would stall the
                // formula or send it the wrong way, so the previous slope stays in use.
                if (secant * parameters.codecSlope > 0) {
                    slope = secant;
                }
            }
        }
        const int next = nextQualityValue(parameters, step, slope);
        // At the end of the range nextQualityValue returns the current value, which is found here
        // as well and ends the search.
        const bool measured = std::any_of(outcome.steps.begin(), outcome.steps.end(),
                                          [next](const Step& s) { return s.value == next; });
        if (measured || round + 1 >= mostMeasurements) {
            break;
        }
        value = next;
    }
    if (progress) {
        progress(1.0);
    }
    outcome.chosen = chooseStep(outcome.steps, parameters.target);
    return outcome;
}

} // namespace Sampler
