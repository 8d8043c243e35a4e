/*
 * Turns the text values of launch switches into a count, a window size or a snapshot path.
 * Malformed counts and sizes come back as nullopt, which leaves the reaction to the caller.
 */
#include "ui/demo/LaunchSwitches.h"

#include "platform/Numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace DemoSwitches {

std::optional<int> sampleCount(std::string_view text) {
    const auto count = platform::parseStrictInt(text);
    if (!count || *count < 1) {
        return std::nullopt;
    }
    // Capped before the cast, so 3000000000 becomes 2147483647 instead of wrapping.
    return static_cast<int>(std::min<std::int64_t>(*count, std::numeric_limits<int>::max()));
}

namespace {

// A decimal floating-point number and nothing else; finite.
std::optional<double> decimalNumber(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+') {
        piece.remove_prefix(1); // from_chars takes a "-" but no "+"
    }
    double value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value,
                                              std::chars_format::general);
    // from_chars stops at the first character it cannot use, so "900px" parses as 900 with `end`
    // short of the end and is refused here. It also reads "inf" and "nan", which finite() has to
    // sort out.
    if (error != std::errc() || end != piece.data() + piece.size()) {
        return std::nullopt;
    }
    return platform::finite(value);
}

} // namespace

std::optional<std::pair<double, double>> windowSize(std::string_view text) {
    std::vector<double> numbers;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without another "x", find gives npos and min turns that into the text's end; `start`
        // then becomes size + 1 and ends the loop.
        const std::size_t end = std::min(text.find('x', start), text.size());
        const std::string_view piece = text.substr(start, end - start);
        if (!piece.empty()) {
            if (auto number = decimalNumber(piece)) {
                numbers.push_back(*number);
            }
        }
        start = end + 1;
    }
    if (numbers.size() != 2) {
        return std::nullopt;
    }
    return std::pair{numbers[0], numbers[1]};
}

std::string snapshotPath(std::string_view path, std::string_view suffix) {
    static constexpr std::string_view png = ".png";
    if (suffix.empty()) {
        return std::string(path);
    }
    std::string result;
    std::size_t start = 0;
    // Searches the original path, not the result, so a ".png" inside the suffix is not matched
    // again. "a.png" with "-dark" becomes "a-dark.png".
    for (std::size_t at = path.find(png); at != std::string_view::npos; at = path.find(png, start)) {
        result.append(path.substr(start, at - start)).append(suffix).append(png);
        start = at + png.size();
    }
    result.append(path.substr(start));
    return result;
}

} // namespace DemoSwitches
