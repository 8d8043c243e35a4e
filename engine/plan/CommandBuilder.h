#pragma once

#include "engine/media/ConversionSettings.h"
#include "engine/media/MediaInfo.h"
#include "engine/plan/Plan.h"
#include "engine/plan/Segment.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// ffmpeg's argument lists for a conversion, a sample encode and a probe clip, and their log form.
// Every argument is its own list element: no shell is involved. The executable is not part of the
// list.
namespace CommandBuilder {

// The whole argument list. Without a segment the whole input is converted. `videoOnly` (the
// sample encodes) maps no audio, subtitle or data stream.
std::vector<std::string> arguments(const MediaInfo& info, const Plan& plan,
                                   const ConversionSettings& settings, const std::filesystem::path& output,
                                   const std::optional<Segment>& segment, bool videoOnly);

// The video encoder's options for a codec choice, quality value (CRF) and speed.
std::vector<std::string> encoderArguments(VideoCodecChoice codec, int qualityValue, SpeedLevel speed,
                                          const VideoStreamInfo& source, OutputContainer container);

// The executable and its arguments as one line for the log that can be pasted into a POSIX shell:
// every element that holds anything but A-Za-z0-9_@%+=:,./- (or nothing at all) is quoted.
std::string displayString(const std::filesystem::path& executable, const std::vector<std::string>& arguments);

// Seconds with three decimals and a decimal point, whatever the locale ("12.500").
std::string format(double seconds);

} // namespace CommandBuilder
