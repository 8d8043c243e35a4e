#pragma once

#include "engine/plan/Segment.h"

#include <optional>
#include <vector>

// Sample measurements: where the samples of a file lie and what one measurement records.
// The quality search itself, Sampler::search, lives in engine/SamplerSearch.h.
namespace Sampler {

// One measurement at one quality value.
struct Step {
    int value = 0;                   // quality value (CRF) of the plan used
    double bitrate = 0;              // video bit/s of the sample encodes
    std::optional<double> vmaf;      // mean over the segments, weighted by their seconds
    std::optional<double> vmafWorst; // lowest segment VMAF
    double megapixelsPerSecond = 0;  // output megapixels encoded per second of wall-clock time
    double seconds = 0;              // seconds of sample material measured

    bool operator==(const Step&) const = default;
};

// The sample segments of a file of `duration` seconds, in ascending order of start: up to five
// stretches of at most 10 s, centred evenly between 12 % and 88 % of the playing time. None for a
// duration that is not a positive finite number.
std::vector<Segment> segments(double duration);
// The summed length of segments(duration), without placing them.
double totalLength(double duration);

} // namespace Sampler
