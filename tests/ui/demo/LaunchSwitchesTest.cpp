/*
 * Pins down how the text of launch switches becomes a sample count, a window size or a snapshot
 * path. Each test walks a table of inputs and expected results, with the input as trace text so
 * that a failing row can be identified. Text that cannot be used gives an empty optional, which
 * callers take as "switch not given".
 */
#include "ui/demo/LaunchSwitches.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace {

TEST(LaunchSwitchesTest, SampleCountIsAtLeastOne) {
    // One plus sign and leading zeros are accepted, spaces and fractions are not. The largest
    // 64-bit number is still read and then limited to INT32_MAX, while a longer one fails.
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"6", 6}, {"+6", 6}, {"+3", 3}, {"1", 1}, {"007", 7}, {"0", std::nullopt}, {"-1", std::nullopt},
        {"-3", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt}, {" 6", std::nullopt},
        {"3 ", std::nullopt}, {"+", std::nullopt}, {"+-3", std::nullopt}, {"3.0", std::nullopt},
        {"9999999999999999999", std::nullopt}, // beyond 64 bits: no number at all
        // Far more than a folder holds: all of them.
        {"9223372036854775807", INT32_MAX},
    };
    for (const auto& [text, expected] : cases) {
        // The quotes make empty text and outer spaces visible in a failure message.
        SCOPED_TRACE("\"" + text + "\"");
        EXPECT_EQ(DemoSwitches::sampleCount(text), expected);
    }
}

TEST(LaunchSwitchesTest, WindowSizeNeedsExactlyTwoNumbersSplitAtLowerCaseX) {
    using Size = std::optional<std::pair<double, double>>;
    const Size standard = std::pair{1440.0, 900.0};
    // Empty pieces vanish as well: "1440xx900" splits into 1440, nothing and 900, which leaves two
    // numbers. "infx900" leaves only one, because infinity is not accepted.
    const std::vector<std::pair<std::string, Size>> cases = {
        {"1440x900", standard},
        {"x1440x900", standard},
        {"1440xx900", standard},
        {"1440x900x", standard},
        {"1280.5x720", std::pair{1280.5, 720.0}},
        // A piece that is no number is dropped; what counts is that two numbers remain.
        {"1440xabcx900", standard},
        {"1440X900", std::nullopt},
        {"1440x", std::nullopt},
        {"1440x900x2", std::nullopt},
        {"1440 x 900", std::nullopt},
        {"", std::nullopt},
        {"infx900", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE("\"" + text + "\"");
        EXPECT_EQ(DemoSwitches::windowSize(text), expected);
    }
}

TEST(LaunchSwitchesTest, SuffixGoesBeforeEveryPng) {
    // The search goes on behind each replaced ".png", so "shot.png.png" receives the suffix
    // exactly twice and the inserted text is not matched again.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"/tmp/shot.png", "-laeuft", "/tmp/shot-laeuft.png"},
        {"/tmp/shot.png", "", "/tmp/shot.png"},
        // Without ".png" both snapshots go to the same file.
        {"/tmp/shot", "-laeuft", "/tmp/shot"},
        {"/tmp/a.png/b.png", "-laeuft", "/tmp/a-laeuft.png/b-laeuft.png"},
        {"/tmp/shot.png.png", "-x", "/tmp/shot-x.png-x.png"},
        // Plain, case-sensitive text.
        {"/tmp/shot.PNG", "-laeuft", "/tmp/shot.PNG"},
        {".png", "-laeuft", "-laeuft.png"},
    };
    for (const auto& [path, suffix, expected] : cases) {
        SCOPED_TRACE(path + " + " + suffix);
        EXPECT_EQ(DemoSwitches::snapshotPath(path, suffix), expected);
    }
}

} // namespace
