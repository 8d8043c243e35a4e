/*
 * Checks the UTC text for the epoch, a leap day, and moments with parts of a second.
 */
#include "platform/IsoTime.h"

#include <chrono>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono;

TEST(IsoTime, UtcWithoutFractionalSeconds) {
    // Fractions are rounded down, not towards zero: 999 ms stay in second 41, and -500 ms fall
    // into 23:59:59 of the day before.
    const std::pair<system_clock::time_point, std::string> cases[] = {
        {system_clock::time_point{}, "1970-01-01T00:00:00Z"},
        {system_clock::time_point{seconds{1'715'933'021}}, "2024-05-17T08:03:41Z"},
        {system_clock::time_point{seconds{1'715'933'021} + milliseconds{999}}, "2024-05-17T08:03:41Z"},
        {system_clock::time_point{milliseconds{-500}}, "1969-12-31T23:59:59Z"},
        {system_clock::time_point{seconds{951'782'400}}, "2000-02-29T00:00:00Z"},
    };
    for (const auto& [moment, text] : cases) {
        EXPECT_EQ(platform::iso8601(moment), text);
    }
}

} // namespace
