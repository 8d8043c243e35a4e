#pragma once

#include "engine/media/ConversionSettings.h"
#include "engine/media/MediaInfo.h"
#include "engine/plan/Plan.h"
#include "engine/sample/QualitySearch.h"
#include "engine/sample/SampleResult.h"
#include "engine/tools/Tools.h"

#include <filesystem>
#include <stop_token>

namespace Sampler {

// Measures sample encodes of one file with the real settings (at most 5 segments of at most 10 s,
// video only) and, when ffmpeg has libvmaf, searches the quality value whose encode reaches the
// quality level's VMAF target. The samples and VMAF logs go into `tempDir`, which is created when
// needed; the caller removes it. `progress` gets the fraction done (0...1) on the calling thread.
// Blocks; a stop request ends it with the cancellation error. Throws ToolError for the failures of
// its own checks and runs; errors of the file system, the prober and the JSON parser pass through.
SampleResult search(const MediaInfo& info, const Plan& plan, const ConversionSettings& settings,
                    const Tools& tools, const std::filesystem::path& tempDir,
                    const ProgressCallback& progress, std::stop_token stop);

} // namespace Sampler
