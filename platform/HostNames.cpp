/*
 * Derives three names from the system: the plain host name, its first label as a `.local` name,
 * and a display name that prefers the machine-info text and falls back to the host name.
 */
#include "platform/HostNames.h"

#include "platform/Text.h"

#include <fstream>
#include <sstream>

#include <limits.h>
#include <unistd.h>

namespace platform {
namespace {

// The value of one shell-style assignment: quotes removed, backslash escapes resolved.
std::string unquoted(std::string_view value) {
    // `quote` holds the open quote character, 0 outside quotes. `"Lab \"A\"" # x` becomes `Lab
    // "A"`: escapes are resolved, the comment is cut off and the blank before it trimmed.
    std::string result;
    char quote = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
        } else if (quote != 0 && c == quote) {
            quote = 0;
        } else if (c == '\\' && quote != '\'' && i + 1 < value.size()) {
            result += value[++i];
        } else if (quote == 0 && c == '#') {
            break;
        } else {
            result += c;
        }
    }
    return trimmed(result);
}

} // namespace

std::string hostName() {
    // One zero byte more than gethostname may fill keeps even a truncated name terminated.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return "";
    }
    return validUtf8(name);
}

std::optional<std::string> localHostName(std::string_view name) {
    // `Desk.lan` gives `Desk`; without a dot, find returns npos and substr takes the whole name.
    const std::string_view label = name.substr(0, name.find('.'));
    if (label.empty()) {
        return std::nullopt;
    }
    return lowercased(label) + ".local";
}

std::optional<std::string> localHostName() {
    return localHostName(hostName());
}

std::string computerName(std::string_view machineInfo, std::string_view host) {
    constexpr std::string_view key = "PRETTY_HOSTNAME=";
    std::istringstream lines{std::string(machineInfo)};
    std::string line;
    while (std::getline(lines, line)) {
        const std::string text = trimmed(line);
        if (std::string_view(text).starts_with(key)) {
            std::string value = validUtf8(unquoted(std::string_view(text).substr(key.size())));
            // An empty assignment is passed over, so a later one or the host name still counts.
            if (!value.empty()) {
                return value;
            }
        }
    }
    return validUtf8(host);
}

std::string computerName() {
    static const std::string name = [] {
        std::ifstream file("/etc/machine-info");
        std::stringstream text;
        text << file.rdbuf();
        return computerName(text.str(), hostName());
    }();
    return name;
}

} // namespace platform
