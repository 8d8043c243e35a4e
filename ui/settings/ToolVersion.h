#pragma once

#include <optional>
#include <string>
#include <string_view>

// The short version of ffmpeg's version line: its third word ("ffmpeg version 5.1.6-0+deb12u1
// Copyright …" gives "5.1.6-0+deb12u1"), runs of blanks counting as one; a line of fewer than three
// words whole. "–" without a line (no tools).
std::string shortToolVersion(const std::optional<std::string_view>& versionLine);
