#pragma once

#include <atomic>
#include <chrono>

namespace platform {

using TimePoint = std::chrono::system_clock::time_point;

// The wall clock the model reads ("now" of run statistics, remaining times, the age of a file). Tests
// hand the model a FakeClock so that time only moves when they say so.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::system_clock::now(); }
    static SystemClock& shared();
};

// A clock that stands still until advanced. Safe to read from any thread.
class FakeClock final : public Clock {
public:
    // A fixed, arbitrary start, so that tests do not depend on the day they run.
    FakeClock();
    explicit FakeClock(TimePoint start);

    TimePoint now() const override;
    void advance(std::chrono::system_clock::duration by);
    void set(TimePoint to);

private:
    std::atomic<std::chrono::system_clock::rep> ticks_;
};

} // namespace platform
