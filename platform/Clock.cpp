/*
 * Provides the one process-wide system clock and a settable clock that keeps its time as a single
 * atomic tick count, so a reader on another thread gets a whole moment, old or new.
 */
#include "platform/Clock.h"

namespace platform {

SystemClock& SystemClock::shared() {
    static SystemClock clock;
    return clock;
}

// 2026-03-01 12:00:00 UTC.
FakeClock::FakeClock() : FakeClock(TimePoint(std::chrono::seconds(1772366400))) {}

FakeClock::FakeClock(TimePoint start) : ticks_(start.time_since_epoch().count()) {}

TimePoint FakeClock::now() const {
    return TimePoint(std::chrono::system_clock::duration(ticks_.load(std::memory_order_acquire)));
}

void FakeClock::advance(std::chrono::system_clock::duration by) {
    ticks_.fetch_add(by.count(), std::memory_order_acq_rel);
}

void FakeClock::set(TimePoint to) {
    ticks_.store(to.time_since_epoch().count(), std::memory_order_release);
}

} // namespace platform
