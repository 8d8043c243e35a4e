/*
 * Picks the third blank-separated word out of a version line in a single scan.
 */
#include "ui/settings/ToolVersion.h"

std::string shortToolVersion(const std::optional<std::string_view>& versionLine) {
    if (!versionLine) {
        return "\u2013";
    }
    const std::string_view line = *versionLine;
    int word = 0;
    std::size_t at = 0;
    while (at < line.size()) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string_view::npos) {
            break;
        }
        // For the last word find returns npos, which min turns into the line's end.
        const std::size_t end = std::min(line.find(' ', at), line.size());
        if (++word == 3) {
            return std::string(line.substr(at, end - at));
        }
        at = end;
    }
    return std::string(line);
}
