/*
 * Converts between numbers and text with to_chars and from_chars, which take no notice of the
 * locale. Each parser accepts a text only when from_chars has consumed it to the end, so "12abc"
 * gives nothing rather than 12. A leading plus is removed beforehand, because from_chars does not
 * take one.
 */
#include "platform/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace platform {
namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                             text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

std::string formatFixed(double value, int decimals) {
    // to_chars would write "nan" or "inf"; as zero, such a value with three decimals comes out as
    // "0.000".
    if (!std::isfinite(value)) {
        value = 0;
    }
    // The largest double has 309 digits before the point; with sign and point that leaves room for
    // 89 decimals.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text(buffer, result.ptr);
    // Only a result made up of zeros loses its sign: -0.0004 with three decimals gives "-0.000"
    // and becomes "0.000", while "-0.001" keeps its minus.
    if (text.find_first_not_of("-0.") == std::string::npos && !text.empty() && text.front() == '-') {
        text.erase(0, 1); // no "-0.000"
    }
    return text;
}

std::string formatShortest(double value) {
    if (!std::isfinite(value)) {
        value = 0;
    }
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::optional<double> parseDouble(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    double value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan", hence the last test. A number too large for a double,
    // such as "1e999", is refused through ec.
    if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> parseInt(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12.5" stops at the point and is refused, as is a number beyond 64 bits.
    if (ec != std::errc() || ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> parseStrictInt(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    // Checking the characters first is what rejects blanks, a lone sign and a double sign such as
    // "+-5".
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    if (text.front() == '+') {
        text.remove_prefix(1); // from_chars takes a minus only
    }
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace platform
