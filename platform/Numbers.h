#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Numbers as text without the C locale: under a German session printf and strtod would write
// and read a decimal comma, and ffmpeg would be handed "-ss 12,500".
namespace platform {

// Fixed notation with exactly `decimals` digits after the point; NaN and infinity give "0".
std::string formatFixed(double value, int decimals);
// Shortest text that reads back as the same double ("2.5", "30000", "0.1").
std::string formatShortest(double value);

// The whole text must be a number (surrounding blanks allowed); NaN and infinity are refused.
std::optional<double> parseDouble(std::string_view text);
std::optional<std::int64_t> parseInt(std::string_view text);
// Strict: an optional sign and decimal digits, nothing else (no blanks, no point); for values a
// user types where " 9000" must count as invalid.
std::optional<std::int64_t> parseStrictInt(std::string_view text);

// A finite double, or nothing.
inline std::optional<double> finite(double value) {
    if (value != value || value > 1.7976931348623157e308 || value < -1.7976931348623157e308) {
        return std::nullopt;
    }
    return value;
}

} // namespace platform
