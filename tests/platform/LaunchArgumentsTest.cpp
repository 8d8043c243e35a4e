#include "platform/LaunchArguments.h"

#include <gtest/gtest.h>

using platform::LaunchArguments;

namespace {

struct Case {
    std::vector<std::string> arguments;
    std::string key;
    bool contains;
    std::optional<std::string> value;
    bool on;
};

TEST(LaunchArgumentsTest, ReadsKeyValuePairs) {
    const std::vector<Case> cases = {
        {{"-openFolder", "/home/a/Filme"}, "openFolder", true, "/home/a/Filme", false},
        {{"-autoConvert", "YES"}, "autoConvert", true, "YES", true},
        {{"-autoConvert", "yes"}, "autoConvert", true, "yes", false},
        {{"-autoConvert", "NO"}, "autoConvert", true, "NO", false},
        {{"-selectFirst", "YES"}, "openFolder", false, std::nullopt, false},
        // A key at the end has no value, but it is there.
        {{"-snapshot", "/tmp/a.png", "-openFolder"}, "openFolder", true, std::nullopt, false},
        // The argument after a key is its value, also when it begins with "-".
        {{"-autoSample", "-3"}, "autoSample", true, "-3", false},
        // Stray arguments and a lone "-" are no keys.
        {{"stray", "-", "-codec", "av1Svt"}, "codec", true, "av1Svt", false},
        {{"stray", "-", "-codec", "av1Svt"}, "stray", false, std::nullopt, false},
        // The last of two wins.
        {{"-codec", "a", "-codec", "b"}, "codec", true, "b", false},
        {{"-openFolder", ""}, "openFolder", true, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + " in case with " + std::to_string(c.arguments.size()) + " arguments, first " +
                     c.arguments.front());
        auto arguments = LaunchArguments::parse(c.arguments);
        EXPECT_EQ(arguments.contains(c.key), c.contains);
        EXPECT_EQ(arguments.value(c.key), c.value);
        EXPECT_EQ(arguments.isOn(c.key), c.on);
    }
}

TEST(LaunchArgumentsTest, SkipsTheProgramName) {
    const char* argv[] = {"-openFolder", "-demo", "YES"};
    auto arguments = LaunchArguments::fromMain(3, argv);
    EXPECT_FALSE(arguments.contains("openFolder"));
    EXPECT_TRUE(arguments.isOn("demo"));
}

} // namespace
