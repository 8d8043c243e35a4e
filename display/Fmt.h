#pragma once

#include "platform/Clock.h"

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

// The short German texts of numbers and dates that the window and the status document show, so
// that one value reads the same everywhere. One fixed rule set, independent of the user's locale:
// decimal comma, no thousands separators, halves rounded away from zero, a unit after one blank,
// "–" (en dash) alone for a value that cannot be shown. All texts are UTF-8; no function fails,
// none keeps state, any thread may call them.
namespace Fmt {

// 1024-based: whole KB below 0.5 MB, whole MB, from 1024 rounded MB on GB with one decimal.
// Negative, zero and non-finite counts read "0 KB".
std::string bytes(double count);
std::string bytes(std::int64_t count);
template <std::integral T> std::string bytes(T count) {
    return bytes(static_cast<double>(count));
}

// Fixed point with `digits` fraction digits (rounded as printf's "%.Nf" does) and a decimal comma.
std::string number(double value, int digits = 1);

// Whole percent of a fraction (1.0 is "100 %"); not clamped.
std::string percent(double fraction);

// "45 s", "12 min", "2 h", "1 h 5 min"; hours are not folded into days.
std::string duration(double seconds);

// "0:05", "59:59", "1:00:00", "25:01:01".
std::string clock(double seconds);

// The signed whole-percent change from `from` to `to`: "+50 %", "−60 %" (minus sign U+2212); an
// unchanged value reads "−0 %".
std::string change(double from, double to);

// 1000-based: whole kbit/s below 1 Mbit/s, else Mbit/s with one decimal.
std::string bitrate(double bitsPerSecond);

// A moment as a day and a time of day, seen from now in the user's time zone: "Heute, 14:05",
// "Morgen, 08:30", "Fr., 09:30" (up to six days ahead, and every day before today), "27.12., 09:30".
std::string dayTime(platform::TimePoint when);
// The same seen from `now` in the IANA time zone `zoneId` ("Europe/Berlin"); an empty id is the
// user's own zone (TZ, else the system's), an unknown one reads as UTC.
std::string dayTime(platform::TimePoint when, platform::TimePoint now, std::string_view zoneId);

} // namespace Fmt
