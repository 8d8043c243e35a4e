#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The value forms of the launch switches that drive demonstrations and screenshots. Flags are read
// with LaunchArguments::isOn (on only for exactly "YES").
namespace DemoSwitches {

// The count of an "autoSample" value: a strict integer (a sign and digits, no blanks, within 64 bits)
// of at least 1, else none. Counts beyond what an int holds are capped: no folder holds that many files.
std::optional<int> sampleCount(std::string_view text);

// "1440x900": pieces split at every lower-case "x", empty pieces dropped, each piece a decimal number
// (a blank makes it none, and it is dropped); exactly two numbers give a size, anything else none.
std::optional<std::pair<double, double>> windowSize(std::string_view text);

// The snapshot path with `suffix` inserted before every ".png" (plain, case-sensitive text); a path
// without ".png" stays as it is.
std::string snapshotPath(std::string_view path, std::string_view suffix);

} // namespace DemoSwitches
