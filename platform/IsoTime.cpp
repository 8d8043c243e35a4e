#include "platform/IsoTime.h"

#include <ctime>
#include <fmt/format.h>

namespace platform {

std::string iso8601(std::chrono::system_clock::time_point moment) {
    // Whole seconds, rounded down also before 1970, so a stamp never lies in the future.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(moment);
    const std::time_t t = std::chrono::system_clock::to_time_t(seconds);
    std::tm utc{};
    if (gmtime_r(&t, &utc) == nullptr) {
        return "0000-00-00T00:00:00Z";
    }
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", utc.tm_year + 1900, utc.tm_mon + 1,
                       utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

} // namespace platform
