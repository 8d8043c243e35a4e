/*
 * Predicts output size and encode time by adding up video, audio and subtitle shares over the
 * duration. The video bitrate comes from the best knowledge at hand: the source's own for a copy,
 * a sample's measurement for an encode, and otherwise the heuristic, corrected by a calibration
 * factor if there is one. The kind in the result records which of these was used.
 */
#include "engine/plan/Estimator.h"

#include "engine/sample/Sampler.h"

#include <algorithm>
#include <cmath>

namespace Estimator {
namespace {

// Copying streams is bounded by the disk, not the encoder.
constexpr double copyBytesPerSecond = 400'000'000;

std::optional<double> finiteOrNone(std::optional<double> value) {
    if (value && !std::isfinite(*value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

SizeEstimate estimate(const MediaInfo& info, const Plan& plan, const ConversionSettings& settings,
                      const SampleResult* sample, std::optional<double> contentFactor,
                      std::optional<double> speedFactor) {
    const double fileBytes = static_cast<double>(info.fileSize);
    // A file that needs no change keeps its exact size, so neither duration nor factors matter.
    if (plan.isNoop) {
        return {fileBytes, 0, 0, SizeEstimate::Kind::exact, std::nullopt, 0};
    }
    contentFactor = finiteOrNone(contentFactor);
    speedFactor = finiteOrNone(speedFactor);
    // An unusable duration counts as 0, which keeps NaN or infinity out of every product below.
    const double duration = std::isfinite(info.duration) ? info.duration : 0;

    SizeEstimate result;
    double videoRate = 0;
    switch (plan.video.kind) {
    case VideoAction::Kind::none:
    case VideoAction::Kind::copy:
        videoRate = plan.video.isCopy() ? info.videoBitrate() : 0;
        result.kind = SizeEstimate::Kind::exact;
        // An 8 GB file gives 20 seconds.
        result.encodeSeconds = fileBytes / copyBytesPerSecond;
        break;
    case VideoAction::Kind::encode: {
        // A measurement of this file wins over the factors, which are then not used at all.
        if (sample) {
            videoRate = sample->videoBitrate;
            result.kind = SizeEstimate::Kind::measured;
            result.vmaf = sample->vmafMean;
        } else {
            videoRate = heuristicVideoBitrate(info, plan, settings) * contentFactor.value_or(1.0);
            result.kind = contentFactor ? SizeEstimate::Kind::calibrated : SizeEstimate::Kind::heuristic;
        }
        const double fps = info.video ? info.video->effectiveFps() : 25;
        const double pixels = static_cast<double>(plan.outputWidth) * plan.outputHeight;
        // One hour of 1920x1080 at 25 fps is 186,624 megapixels; at 100 megapixels per second that
        // takes about 31 minutes.
        const double megapixels = duration * fps * pixels / 1'000'000;
        if (sample) {
            // The lower bound of 1 prevents a division by zero, and fmax also picks it when the
            // speed is NaN.
            result.encodeSeconds = megapixels / std::fmax(sample->megapixelsPerSecond, 1.0);
        } else {
            const double throughputMps =
                std::fmax(speedFactor.value_or(1.0) * throughput(settings.codec, settings.speed()), 1.0);
            // A conversion first measures the sample segments, each encoded about three times
            // (the quality search), with some overhead on top.
            const double sampleSeconds = Sampler::totalLength(duration);
            result.encodeSeconds = megapixels / throughputMps +
                                   1.6 * (fps * 3 * sampleSeconds * pixels / 1'000'000) / throughputMps;
        }
        break;
    }
    }
    result.videoBytes = duration * videoRate / 8;

    double audioRate = 0;
    for (const AudioDecision& decision : plan.audio) {
        audioRate += decision.outputBitrate(); // 0 for a dropped stream
    }
    result.audioBytes = duration * audioRate / 8;

    double subtitleBytes = 0;
    for (const SubtitleDecision& decision : plan.subtitles) {
        if (decision.action != StreamAction::drop) {
            subtitleBytes += decision.stream->estimatedBytes(duration);
        }
    }
    result.otherBytes = (result.videoBytes + result.audioBytes) * 0.004 + subtitleBytes;
    return result;
}

std::optional<double> median(std::vector<double> values) {
    // NaN has no place in an ordering, so it has to go before nth_element compares the values.
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }),
                 values.end());
    if (values.empty()) {
        return std::nullopt;
    }
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    const double upper = values[middle];
    if (values.size() % 2 == 1) {
        return upper;
    }
    // After nth_element nothing before the middle is greater than it, so the largest value there
    // is the lower neighbour: 4, 1, 3, 2 gives 3 and 2, hence 2.5.
    const double lower =
        *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
    return (lower + upper) / 2;
}

} // namespace Estimator
