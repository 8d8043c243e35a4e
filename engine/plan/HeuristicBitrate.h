#pragma once

#include "engine/media/ConversionSettings.h"
#include "engine/media/MediaInfo.h"
#include "engine/plan/Plan.h"

namespace Estimator {

// The video bitrate (bit/s) that an encode of `info` at the given output size would reach with the
// settings' codec and quality, predicted from the source's bitrate, codec, size and frame rate
// alone. 0 without a video stream or with an empty picture.
double heuristicVideoBitrate(const MediaInfo& info, int outputWidth, int outputHeight,
                             const ConversionSettings& settings);
// The same with the source's video bitrate (`info.videoBitrate()`) already at hand.
double heuristicVideoBitrate(const MediaInfo& info, double sourceBitrate, int outputWidth, int outputHeight,
                             const ConversionSettings& settings);
// The same at the plan's output size.
double heuristicVideoBitrate(const MediaInfo& info, const Plan& plan, const ConversionSettings& settings);

} // namespace Estimator
