#include "engine/plan/HeuristicBitrate.h"

#include <cmath>
#include <string_view>

namespace Estimator {
namespace {

// Bitrate need of a source codec relative to H.264: the source bitrate is divided by it.
double codecWeight(std::string_view codec) {
    struct Entry {
        std::string_view codec;
        double weight;
    };
    static constexpr Entry weights[] = {
        {"mpeg2video", 2.0}, {"mpeg1video", 2.4}, {"mpeg4", 1.4}, {"msmpeg4v3", 1.6}, {"msmpeg4v2", 1.7},
        {"wmv3", 1.3},       {"vc1", 1.2},        {"h264", 1.0},  {"hevc", 0.62},     {"vp9", 0.65},
        {"av1", 0.55},       {"wmv2", 1.6},       {"vp8", 1.1},   {"mjpeg", 5.0},     {"prores", 8.0},
        {"dvvideo", 4.0},    {"rawvideo", 30.0},
    };
    for (const Entry& entry : weights) {
        if (entry.codec == codec) {
            return entry.weight;
        }
    }
    return 1.3;
}

} // namespace

double heuristicVideoBitrate(const MediaInfo& info, int outputWidth, int outputHeight,
                             const ConversionSettings& settings) {
    if (!info.video) {
        return 0;
    }
    return heuristicVideoBitrate(info, info.videoBitrate(), outputWidth, outputHeight, settings);
}

double heuristicVideoBitrate(const MediaInfo& info, double source, int outputWidth, int outputHeight,
                             const ConversionSettings& settings) {
    if (!info.video || info.video->width < 1 || info.video->height < 1) {
        return 0;
    }
    const VideoStreamInfo& video = *info.video;
    if (!std::isfinite(source) || source <= 0) {
        return 0;
    }
    const double weight = codecWeight(video.codec);
    const double pixels = static_cast<double>(video.width) * video.height;
    const double bitsPerPixel = source / (video.effectiveFps() * pixels) / weight;

    // Sources with more than 0.25 weighted bits per pixel carry more than an encode needs: their
    // prediction grows less than their bitrate.
    double base = bitsPerPixel <= 0.0001 ? 1.0 : std::fmin(0.25 / bitsPerPixel, 1.0);
    if (base < 1) { // 1^0.6 is 1; most sources are not damped, and this runs for every file often
        base = std::pow(base, 0.6);
    }
    double estimate = base * (source / weight * referenceRatio(settings.quality)) *
                      efficiency(settings.codec, settings.speed());

    const double outputPixels = static_cast<double>(outputWidth) * outputHeight;
    if (outputPixels >= 1 && outputPixels < pixels) {
        estimate *= std::pow(outputPixels / pixels, 0.75);
    }
    return std::fmin(estimate, 1.2 * source);
}

double heuristicVideoBitrate(const MediaInfo& info, const Plan& plan, const ConversionSettings& settings) {
    return heuristicVideoBitrate(info, plan.outputWidth, plan.outputHeight, settings);
}

} // namespace Estimator
