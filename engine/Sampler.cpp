/*
 * Spreads up to five short segments evenly over the middle 76 % of a duration; one that is zero,
 * negative or not finite gives none.
 */
#include "engine/Sampler.h"

#include <algorithm>
#include <cmath>

namespace Sampler {

std::vector<CommandBuilder::Segment> segments(double duration) {
    if (!std::isfinite(duration) || !(duration > 0)) {
        return {};
    }
    const int count = duration >= 900 ? 5 : duration >= 240 ? 4 : duration >= 60 ? 2 : 1;
    const double length = std::fmin(duration / (count + 1), 10.0);
    std::vector<CommandBuilder::Segment> result;
    result.reserve(count);
    for (int i = 0; i < count; ++i) {
        // 100 s gives two segments of 10 s with centres at 31 and 69, so they start at 26 and 64.
        const double centre = duration * ((i + 0.5) * 0.76 / count + 0.12);
        result.push_back({std::fmax(centre - length / 2, 0.0), length});
    }
    return result;
}

} // namespace Sampler
