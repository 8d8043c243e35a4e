/*
 * Turns the command line into an ordered list of `-key value` pairs that the lookups scan from the
 * end, so the last of several equal keys wins.
 */
#include "platform/LaunchArguments.h"

namespace platform {

LaunchArguments LaunchArguments::fromMain(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
    }
    return parse(arguments);
}

LaunchArguments LaunchArguments::parse(const std::vector<std::string>& arguments) {
    LaunchArguments result;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.size() < 2 || argument.front() != '-') {
            continue;
        }
        std::optional<std::string> value;
        if (i + 1 < arguments.size()) {
            // Whatever follows is taken as the value, even with a dash: `-a -b YES` gives `a` the
            // value `-b`, and YES is then skipped. A key at the very end gets none.
            value = arguments[++i];
        }
        result.entries_.emplace_back(argument.substr(1), std::move(value));
    }
    return result;
}

const std::pair<std::string, std::optional<std::string>>* LaunchArguments::find(std::string_view key) const {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->first == key) {
            return &*it;
        }
    }
    return nullptr;
}

bool LaunchArguments::contains(std::string_view key) const {
    return find(key) != nullptr;
}

std::optional<std::string> LaunchArguments::value(std::string_view key) const {
    const auto* entry = find(key);
    // None for a missing key as well as for one without a value; contains() tells them apart.
    return entry != nullptr ? entry->second : std::nullopt;
}

bool LaunchArguments::isOn(std::string_view key) const {
    return value(key) == "YES";
}

} // namespace platform
