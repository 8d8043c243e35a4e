#pragma once

#include <chrono>
#include <string>

namespace platform {

// Internet date and time in UTC without fractional seconds: "2024-05-17T08:03:41Z".
std::string iso8601(std::chrono::system_clock::time_point moment);

} // namespace platform
