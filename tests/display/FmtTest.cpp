/*
 * Pins the exact German display texts of the Fmt functions for sizes, numbers, percentages,
 * durations, relative changes and bit rates. Each test runs a table of inputs through one
 * function, with rows placed at rounding steps, unit changes and unusable input. Rounding is not
 * uniform: sizes and percentages take halves away from zero, while fixed-point numbers take an
 * exact tie to the even digit.
 */
#include "display/Fmt.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

constexpr double MiB = 1048576.0;
constexpr double inf = std::numeric_limits<double>::infinity();
// NaN compares false with every number, so a check such as `value <= 0` does not catch it; that is
// why it has rows of its own.
const double nan = std::nan("");

struct Case {
    // Being a double, it always reaches the floating-point form of Fmt::bytes; the integer form
    // has its own test.
    double value;
    const char* expected;
};

TEST(FmtBytes, KilobytesMegabytesGigabytes) {
    for (const Case& c : {
             Case{0, "0 KB"}, Case{-1, "0 KB"}, Case{-inf, "0 KB"}, Case{inf, "0 KB"}, Case{nan, "0 KB"},
             Case{511, "0 KB"}, Case{512, "1 KB"},                           // half a kilobyte rounds up
             Case{524287, "512 KB"}, Case{524288, "1 MB"},                   // MB from half a megabyte on
             Case{1.5 * MiB, "2 MB"}, Case{2.5 * MiB, "3 MB"},               // halves away from zero
             Case{1023.4 * MiB, "1023 MB"}, Case{1023.5 * MiB, "1,0 GB"},    // rounded MB decide
             Case{1.5 * 1024 * MiB, "1,5 GB"}, Case{1e18, "931322574,6 GB"}, // no thousands separators
         }) {
        EXPECT_EQ(Fmt::bytes(c.value), c.expected) << c.value;
    }
}

TEST(FmtBytes, IntegerCountsReadAsTheirDouble) {
    EXPECT_EQ(Fmt::bytes(std::int64_t{-5}), "0 KB");
    EXPECT_EQ(Fmt::bytes(std::int64_t{1536} * 1024 * 1024), "1,5 GB");
    EXPECT_EQ(Fmt::bytes(512), "1 KB");                    // a plain int picks the integer form
    EXPECT_EQ(Fmt::bytes(std::uintmax_t{524288}), "1 MB"); // what std::filesystem::file_size gives
}

TEST(FmtNumber, FixedPointWithDecimalComma) {
    struct NumberCase {
        double value;
        int digits;
        const char* expected;
    };
    for (const NumberCase& c : {
             NumberCase{93, 1, "93,0"},
             NumberCase{0.25, 1, "0,2"}, // an exact tie goes to even, as printf does
             NumberCase{0.35, 1, "0,3"}, // 0.35 lies just below the half in binary
             NumberCase{2.5, 0, "2"},
             NumberCase{3.14159, 3, "3,142"},
             NumberCase{-1.25, 1, "-1,2"}, // hyphen-minus, as the conversion writes it
             NumberCase{-0.04, 1, "-0,0"},
             NumberCase{1234567.5, 1, "1234567,5"},
             NumberCase{7.6, -2, "8"}, // no digits, never a failure
             NumberCase{nan, 1, "\u2013"},
             NumberCase{inf, 1, "\u2013"},
         }) {
        EXPECT_EQ(Fmt::number(c.value, c.digits), c.expected) << c.value << " with " << c.digits;
    }
    // Without a digit count one decimal is written; 4.25 is an exact tie, so the even 2 stays.
    EXPECT_EQ(Fmt::number(4.25), "4,2");
}

// The input is a fraction, multiplied by 100 before rounding: 0.005 becomes 0.5 and then 1. Values
// below 0 or above 100 percent pass through.
TEST(FmtPercent, WholePercentUnclamped) {
    for (const Case& c : {
             Case{0.004, "0 %"},
             Case{0.005, "1 %"},
             Case{1.0, "100 %"},
             Case{1.234, "123 %"},
             Case{-0.2, "-20 %"},
             Case{-0.005, "-1 %"},
             Case{nan, "\u2013"},
             Case{inf, "\u2013"},
         }) {
        EXPECT_EQ(Fmt::percent(c.value), c.expected) << c.value;
    }
}

// Whole minutes are rounded below an hour, so 3570 s is 59.5 min and reads "60 min", and the hour
// form starts at 3600 s. Zero minutes are left out: 3659 s reads "1 h". The last row is the
// largest signed 64-bit count of seconds, split into hours and minutes.
TEST(FmtDuration, SecondsMinutesHours) {
    for (const Case& c : {
             Case{0, "\u2013"},
             Case{-5, "\u2013"},
             Case{nan, "\u2013"},
             Case{inf, "\u2013"},
             Case{0.4, "0 s"},
             Case{59.4, "59 s"},
             Case{59.5, "1 min"},
             Case{89, "1 min"},
             Case{90, "2 min"},
             Case{150, "3 min"},
             Case{3570, "60 min"},
             Case{3599, "60 min"},
             Case{3600, "1 h"},
             Case{3659, "1 h"},
             Case{3660, "1 h 1 min"},
             Case{7199, "1 h 59 min"}, // minutes beside hours are cut, not rounded
             Case{86400, "24 h"},
             Case{90061, "25 h 1 min"},
             // Far beyond any real run: saturates instead of overflowing into a negative count.
             Case{1e30, "2562047788015215 h 30 min"},
         }) {
        EXPECT_EQ(Fmt::duration(c.value), c.expected) << c.value;
    }
}

// Seconds are rounded before they are split, so 3599.5 becomes 3600 and gains the hour field.
// Hours run past 24. Zero gives the dash, but 0.4 gives "0:00".
TEST(FmtClock, MinutesSecondsAndHours) {
    for (const Case& c : {
             Case{0, "\u2013"},
             Case{-1, "\u2013"},
             Case{nan, "\u2013"},
             Case{0.4, "0:00"},
             Case{0.5, "0:01"},
             Case{5, "0:05"},
             Case{59.5, "1:00"},
             Case{3599, "59:59"},
             Case{3599.5, "1:00:00"},
             Case{3600, "1:00:00"},
             Case{90061, "25:01:01"},
         }) {
        EXPECT_EQ(Fmt::clock(c.value), c.expected) << c.value;
    }
}

// The change is measured against `from`, which must be above zero: 1000 to 3000 is 2000 / 1000,
// "+200 %". The sign comes from the unrounded values, and a fall carries U+2212, not the hyphen of
// Fmt::number.
TEST(FmtChange, SignedWholePercent) {
    struct ChangeCase {
        double from, to;
        const char* expected;
    };
    for (const ChangeCase& c : {
             ChangeCase{0, 50, "\u2013"},
             ChangeCase{-10, 5, "\u2013"},
             ChangeCase{nan, 5, "\u2013"},
             ChangeCase{100, nan, "\u2013"},
             ChangeCase{1, inf, "\u2013"},
             ChangeCase{100, 150, "+50 %"},
             ChangeCase{100, 40, "\u221260 %"},
             ChangeCase{100, 0, "\u2212100 %"},
             ChangeCase{100, 100, "\u22120 %"},  // unchanged: the minus sign
             ChangeCase{100, 99.6, "\u22120 %"}, // a fall that rounds to nothing
             ChangeCase{100, 100.4, "+0 %"},     // a rise that rounds to nothing keeps its plus
             ChangeCase{1000, 3000, "+200 %"},
         }) {
        EXPECT_EQ(Fmt::change(c.from, c.to), c.expected) << c.from << " -> " << c.to;
    }
}

// Steps are 1000 here, not 1024, and the unit is chosen before rounding: 999500 stays "1000
// kbit/s", unlike the sizes above.
TEST(FmtBitrate, KilobitsAndMegabits) {
    for (const Case& c : {
             Case{0, "0 kbit/s"},
             Case{499, "0 kbit/s"},
             Case{500, "1 kbit/s"},
             Case{128000, "128 kbit/s"},
             Case{999499, "999 kbit/s"},
             Case{999500, "1000 kbit/s"},
             Case{1000000, "1,0 Mbit/s"},
             Case{4250000, "4,2 Mbit/s"},
             Case{4350000, "4,3 Mbit/s"},
             Case{nan, "\u2013"},
         }) {
        EXPECT_EQ(Fmt::bitrate(c.value), c.expected) << c.value;
    }
}

} // namespace
