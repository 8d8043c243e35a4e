#pragma once

#include "engine/media/ConversionSettings.h"
#include "engine/media/MediaInfo.h"
#include "engine/plan/Plan.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Decides per file what a conversion does with each of its streams. Pure functions.
namespace Planner {

// The copy reason that callers pass as `videoUnchanged` when a measurement has shown that
// encoding the video would save next to nothing.
inline constexpr std::string_view measuredNoSavingsReason =
    "Messung: bei gleicher Qualität kaum Ersparnis – bleibt unverändert";

// The plan for `info` under `settings`. A present `videoUnchanged` text keeps the video as it is
// (with that text as the reason) unless it must be scaled or deinterlaced anyway.
Plan plan(const MediaInfo& info, const ConversionSettings& settings,
          const std::optional<std::string>& videoUnchanged = std::nullopt);
// The same for a probe result that lives on: the plan's decisions share its streams.
Plan plan(const std::shared_ptr<const MediaInfo>& info, const ConversionSettings& settings,
          const std::optional<std::string>& videoUnchanged = std::nullopt);

// The output picture size: the source fitted into the resolution's box, both sides even when it
// is scaled. Sources at most 16 pixels larger than the box keep their size.
FrameSize targetSize(const VideoStreamInfo& video, TargetResolution resolution);

} // namespace Planner
