/*
 * Derives number, length and position of the sample stretches from the playing time alone;
 * segments and totalLength share one placement, so their sums agree.
 */
#include "engine/sample/Sampler.h"

#include <cmath>

namespace Sampler {
namespace {

struct Placement {
    int count = 0;
    double length = 0;
};

Placement placement(double duration) {
    if (!std::isfinite(duration) || !(duration > 0)) {
        return {};
    }
    const int count = duration >= 900 ? 5 : duration >= 240 ? 4 : duration >= 60 ? 2 : 1;
    return {count, std::fmin(duration / (count + 1), 10.0)};
}

} // namespace

std::vector<Segment> segments(double duration) {
    const Placement p = placement(duration);
    std::vector<Segment> result;
    result.reserve(static_cast<std::size_t>(p.count));
    for (int i = 0; i < p.count; ++i) {
        // For 600 s there are four stretches of 10 s; the first centre is 600 * 0.215 = 129 s, so
        // it starts at 124 s.
        const double centre = duration * ((i + 0.5) * 0.76 / p.count + 0.12);
        result.push_back({std::fmax(centre - p.length / 2, 0.0), p.length});
    }
    return result;
}

double totalLength(double duration) {
    const Placement p = placement(duration);
    return p.count * p.length;
}

} // namespace Sampler
