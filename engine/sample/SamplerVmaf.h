#pragma once

#include "engine/media/MediaInfo.h"
#include "engine/plan/Plan.h"
#include "engine/plan/Segment.h"
#include "engine/tools/Tools.h"

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// The VMAF comparison of one encoded sample against the same stretch of its source.
namespace Sampler {

// Sources with more pixels than this are compared on every third frame only.
inline constexpr long subsampleThreshold = 2'500'000;
// How much of ffmpeg's error output a failed comparison quotes.
inline constexpr std::size_t vmafErrorTailLength = 400;

// `value` written so that it survives as one option value inside a filter graph description: the
// option parser and then the graph parser each take one level of backslashes, so a path holding
// ":", ",", "'", "[" or blanks reaches the filter unchanged.
std::string filterGraphOptionValue(std::string_view value);

// The "-lavfi" graph: the encoded sample (scaled back to the source size if the plan scales) and the
// source stretch (deinterlaced like the encode), both as yuv420p from time 0, into libvmaf.
std::string vmafFilterGraph(const MediaInfo& info, const Plan& plan, const std::filesystem::path& logPath,
                            int threads);

// ffmpeg's 17 arguments for the comparison.
std::vector<std::string> vmafArguments(const std::filesystem::path& encoded, const MediaInfo& info,
                                       const Plan& plan, const Segment& segment,
                                       const std::filesystem::path& logPath, int threads);

// The mean VMAF of `encoded` against `segment` of the source. Its log ("vmaf-<UUID>.json" in
// `tempDir`) is removed in every case. Throws ToolError::failed when ffmpeg fails or the log lacks
// the mean; a log that is not JSON passes the parser's error on.
double vmaf(const std::filesystem::path& encoded, const MediaInfo& info, const Plan& plan,
            const Segment& segment, const Tools& tools, const std::filesystem::path& tempDir,
            std::stop_token stop);

} // namespace Sampler
