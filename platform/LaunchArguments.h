#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The launch arguments in the form `quorrin -openFolder DIR -autoConvert YES`: every argument that
// begins with "-" names a key, and the argument after it is its value, whatever it looks like. A key
// at the very end has no value. Other arguments are ignored. Every value is text.
class LaunchArguments {
public:
    LaunchArguments() = default;

    // From main()'s arguments; argv[0], the program, is skipped.
    static LaunchArguments fromMain(int argc, const char* const* argv);
    // From the arguments after the program name.
    static LaunchArguments parse(const std::vector<std::string>& arguments);

    // Whether the key was given, with or without a value.
    bool contains(std::string_view key) const;
    // The key's value; none when the key is missing or has no value. A key given twice: the last one.
    std::optional<std::string> value(std::string_view key) const;
    // A switch is on when its value is "YES".
    bool isOn(std::string_view key) const;

private:
    const std::pair<std::string, std::optional<std::string>>* find(std::string_view key) const;

    std::vector<std::pair<std::string, std::optional<std::string>>> entries_;
};

} // namespace platform
