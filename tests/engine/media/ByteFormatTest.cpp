/*
 * Checks ByteFormat::string against a table of byte counts and German texts, including both ends
 * of the 64-bit range.
 */
#include "engine/media/ByteFormat.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

TEST(ByteFormat, GermanFileSizesInUnitsOfThousand) {
    // The unit is settled after rounding: 999,960,000 bytes are 999.96 MB, which would round to
    // 1000 MB and so become "1 GB". The smallest value has no positive counterpart in 64 bits, so
    // it tests the sign handling.
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "0 Byte"},
        {1, "1 Byte"},
        {999, "999 Byte"},
        {1'000, "1 KB"},
        {1'499, "1 KB"},
        {1'500, "2 KB"},
        {999'499, "999 KB"},
        {999'999, "1 MB"}, // rounding reaches the next unit
        {1'000'000, "1 MB"},
        {1'500'000, "1,5 MB"},
        {1'540'000, "1,5 MB"},
        {1'560'000, "1,6 MB"},
        {999'960'000, "1 GB"},
        {1'500'000'000, "1,5 GB"},
        {1'234'567'890, "1,23 GB"},
        {10'000'000'000, "10 GB"},
        {2'500'000'000'000, "2,5 TB"},
        {-1'500'000, "-1,5 MB"},
        {-5, "-5 Byte"},
        {std::numeric_limits<std::int64_t>::max(), "9,22 EB"},
        {std::numeric_limits<std::int64_t>::min(), "-9,22 EB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(ByteFormat::string(bytes), text) << bytes;
    }
}

} // namespace
