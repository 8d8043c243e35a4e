#pragma once

#include <cstdint>
#include <string>

namespace ByteFormat {

// A byte count as a German file-size text in units of 1000: "0 Byte", "999 Byte", "12 KB",
// "1,5 MB", "1,23 GB".
std::string string(std::int64_t bytes);

} // namespace ByteFormat
