/*
 * Adds up a run's weights and works out its working time from the clock readings and pauses.
 */
#include "model/RunStats.h"

#include <cmath>

namespace {

double seconds(platform::TimePoint::duration d) {
    return std::chrono::duration<double>(d).count();
}

} // namespace

double RunStats::totalWeight() const {
    double sum = 0;
    for (const auto& [id, weight] : weights) {
        sum += weight;
    }
    return sum;
}

double RunStats::activeSeconds(platform::TimePoint now) const {
    const platform::TimePoint end = finished.value_or(now);
    // An open pause grows with the run's span, so the result stands still meanwhile: 60 - 10 - 15
    // = 35 s, a second later 61 - 10 - 16.
    const double currentPause = pauseStarted ? seconds(end - *pauseStarted) : 0;
    const double active = seconds(end - started) - pausedTotal - currentPause;
    return std::isfinite(active) ? std::fmax(active, 0.0) : 0.0;
}
