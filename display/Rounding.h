#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace Fmt {

// To the nearest integer, halves away from zero (2.5 -> 3, -0.5 -> -1). Values beyond the 64-bit
// range saturate instead of overflowing; NaN gives 0.
inline std::int64_t rounded(double value) {
    if (value != value) {
        return 0;
    }
    const double r = std::round(value);
    // 2^63 is exactly representable; everything at or above it no longer fits.
    constexpr double limit = 9223372036854775808.0;
    if (r >= limit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (r < -limit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(r);
}

} // namespace Fmt
