#include "engine/media/ByteFormat.h"

#include "platform/Numbers.h"

#include <array>
#include <cmath>
#include <fmt/format.h>
#include <string_view>

namespace {

struct Unit {
    std::string_view name;
    int decimals; // at most; trailing zeros are dropped
};

// The desktop's file-size style: 1000-based, more digits as the units grow.
constexpr std::array<Unit, 7> units{{
    {"Byte", 0},
    {"KB", 0},
    {"MB", 1},
    {"GB", 2},
    {"TB", 2},
    {"PB", 2},
    {"EB", 2},
}};

std::string withDecimalComma(double value, int decimals) {
    std::string text = platform::formatFixed(value, decimals);
    if (const auto point = text.find('.'); point != std::string::npos) {
        while (text.back() == '0') {
            text.pop_back();
        }
        if (text.back() == '.') {
            text.pop_back();
        } else {
            text[point] = ',';
        }
    }
    return text;
}

} // namespace

namespace ByteFormat {

std::string string(std::int64_t bytes) {
    // Magnitude as unsigned, so that the most negative count has one too.
    const bool negative = bytes < 0;
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-(bytes + 1)) + 1 : static_cast<std::uint64_t>(bytes);
    if (magnitude < 1000) {
        return fmt::format("{}{} Byte", negative ? "-" : "", magnitude);
    }
    double value = static_cast<double>(magnitude);
    std::size_t unit = 0;
    while (unit + 1 < units.size() && value >= 1000) {
        value /= 1000;
        ++unit;
    }
    // Rounding may reach the next unit: 999 999 bytes is "1 MB", not "1000 KB".
    const double scale = std::pow(10.0, units[unit].decimals);
    if (std::round(value * scale) / scale >= 1000 && unit + 1 < units.size()) {
        value /= 1000;
        ++unit;
    }
    return fmt::format("{}{} {}", negative ? "-" : "", withDecimalComma(value, units[unit].decimals),
                       units[unit].name);
}

} // namespace ByteFormat
