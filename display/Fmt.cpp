#include "display/Fmt.h"

#include "display/Rounding.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace Fmt {
namespace {

constexpr const char* dash = "\u2013";
constexpr const char* minusSign = "\u2212";

// printf's "%.Nf" in the POSIX locale (fmt without L never reads the locale), then "," for ".".
std::string fixed(double value, int digits) {
    std::string text = fmt::format("{:.{}f}", value, digits);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

} // namespace

std::string bytes(double count) {
    if (!std::isfinite(count) || count <= 0) {
        count = 0;
    }
    const double megabytes = count / 1048576.0;
    // The rounded megabytes decide, so that 1023.5 MB read "1,0 GB" rather than "1024 MB".
    if (rounded(megabytes) >= 1024) {
        return fixed(megabytes / 1024.0, 1) + " GB";
    }
    if (megabytes >= 0.5) {
        return fmt::format("{} MB", rounded(megabytes));
    }
    return fmt::format("{} KB", rounded(count / 1024.0));
}

std::string bytes(std::int64_t count) {
    return bytes(static_cast<double>(count));
}

std::string number(double value, int digits) {
    if (!std::isfinite(value)) {
        return dash;
    }
    // A negative count of digits means none; more than 20 would only add zeros nobody reads.
    return fixed(value, std::clamp(digits, 0, 20));
}

std::string percent(double fraction) {
    if (!std::isfinite(fraction)) {
        return dash;
    }
    return fmt::format("{} %", rounded(fraction * 100));
}

std::string duration(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) {
        return dash;
    }
    const std::int64_t r = rounded(seconds);
    if (r < 60) {
        return fmt::format("{} s", r);
    }
    if (r < 3600) {
        return fmt::format("{} min", rounded(static_cast<double>(r) / 60.0));
    }
    const std::int64_t hours = r / 3600;
    const std::int64_t rest = r % 3600;
    if (rest < 60) {
        return fmt::format("{} h", hours);
    }
    // The minutes beside whole hours are cut, not rounded: 7199 s are "1 h 59 min".
    return fmt::format("{} h {} min", hours, rest / 60);
}

std::string clock(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) {
        return dash;
    }
    const std::int64_t r = rounded(seconds);
    const std::int64_t minutes = (r % 3600) / 60;
    const std::int64_t secs = r % 60;
    if (r < 3600) {
        return fmt::format("{}:{:02}", minutes, secs);
    }
    return fmt::format("{}:{:02}:{:02}", r / 3600, minutes, secs);
}

std::string change(double from, double to) {
    if (!(from > 0)) {
        return dash;
    }
    const double r = to / from - 1;
    if (!std::isfinite(r)) {
        return dash;
    }
    // Only a real rise gets "+": no change, and a fall that rounds to zero, read "−0 %".
    const char* sign = r > 0 ? "+" : minusSign;
    return fmt::format("{}{} %", sign, rounded(std::fabs(r) * 100));
}

std::string bitrate(double bitsPerSecond) {
    if (!std::isfinite(bitsPerSecond)) {
        return dash;
    }
    if (bitsPerSecond >= 1000000) {
        return fixed(bitsPerSecond / 1000000.0, 1) + " Mbit/s";
    }
    return fmt::format("{} kbit/s", rounded(bitsPerSecond / 1000.0));
}

} // namespace Fmt
