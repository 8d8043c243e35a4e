#pragma once

#include <exception>
#include <stop_token>

// Thrown where a stop was requested: the caller treats it as a silent stop, not as a failure.
struct Cancelled : std::exception {
    const char* what() const noexcept override { return "Abgebrochen"; }
};

inline void throwIfCancelled(const std::stop_token& stop) {
    if (stop.stop_requested()) {
        throw Cancelled();
    }
}
