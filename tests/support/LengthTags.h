#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

// Edits a Matroska file's stream length tags in place, as a tag editor would: every DURATION tag that
// reads `from` whole seconds reads `to` afterwards (both under an hour); the container's own length,
// a number of its own, stays. Returns how many tags were changed. Header-only: the stand-in ffmpeg
// uses it too.
inline int retagLengths(const std::filesystem::path& file, int from, int to) {
    auto clock = [](int seconds) {
        char text[16];
        std::snprintf(text, sizeof text, "00:%02d:%02d.", seconds / 60 % 60, seconds % 60);
        return std::string(text);
    };
    const std::string old = clock(from);
    const std::string fresh = clock(to);
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    int changed = 0;
    for (std::size_t at = bytes.find(old); at != std::string::npos; at = bytes.find(old, at + old.size())) {
        bytes.replace(at, old.size(), fresh);
        ++changed;
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return changed;
}

} // namespace testsupport
