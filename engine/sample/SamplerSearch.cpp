/*
 * Turns one file's sample encodes into a SampleResult. search either measures once at the plan's
 * quality value or, with libvmaf, hands measureOnce to searchQuality as the measurement to repeat
 * at other values. measureOnce encodes each segment, probes the sample, optionally scores it
 * against the source, and condenses the sums into one Step. The segments are worked through one
 * after another on the calling thread, so the measured encoding times do not overlap.
 */
#include "engine/sample/SamplerSearch.h"

#include "engine/tools/Cancellation.h"
#include "engine/plan/CommandBuilder.h"
#include "engine/convert/FFmpegRunner.h"
#include "engine/plan/HeuristicBitrate.h"
#include "engine/tools/Prober.h"
#include "engine/sample/SamplerVmaf.h"
#include "engine/convert/TemporaryFile.h"
#include "engine/tools/ToolError.h"
#include "platform/Uuid.h"

#include <chrono>
#include <cmath>
#include <numeric>
#include <utility>

namespace Sampler {
namespace {

// Bitrate and throughput never divide by less than this many seconds.
constexpr double minimumDivisor = 0.1;

Step measureOnce(const MediaInfo& info, const Plan& plan, const ConversionSettings& settings,
                 const Tools& tools, const std::filesystem::path& tempDir, bool withVmaf,
                 const ProgressCallback& progress, std::stop_token stop) {
    // The megapixel figure at the end reads info.video, so a file without a video stream must be
    // turned away here.
    if (!plan.video.isEncode() || !info.video) {
        throw ToolError::failed("Für diese Datei wird kein Video kodiert.");
    }
    const auto placed = segments(info.duration);
    if (placed.empty()) {
        throw ToolError::failed("Laufzeit unbekannt");
    }
    std::filesystem::create_directories(tempDir);

    double totalSeconds = 0;
    double totalBytes = 0;
    double totalEncodeSeconds = 0;
    std::vector<std::pair<double, double>> scores; // (VMAF, seconds) per segment
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const auto& segment = placed[i];
        throwIfCancelled(stop);
        // A new UUID for each segment keeps the names apart, since the samples of all trials go
        // into the same folder.
        const TemporaryFile sample(tempDir / ("probe-" + platform::newUuid() + ".mkv"));
        // SVT-AV1 prints information lines even at "-loglevel error"; without them the error tail
        // holds only errors.
        FFmpegRunner runner(tools.ffmpeg,
                            CommandBuilder::arguments(info, plan, settings, sample.path(), segment, true), {},
                            {{"SVT_LOG", "1"}});
        // Only the encoder run lies between the two clock readings; probing and the VMAF
        // comparison would make the encoding speed look lower.
        const auto started = std::chrono::steady_clock::now();
        const int status = runner.run(stop);
        const std::chrono::duration<double> encodeTime = std::chrono::steady_clock::now() - started;
        // Checked before the status, so that an encode ended by a stop request counts as cancelled
        // and not as a failed encode.
        throwIfCancelled(stop);
        if (status != 0) {
            throw ToolError::failed("Probekodierung fehlgeschlagen: " + runner.errorTail());
        }
        const MediaInfo probed = Prober::probe(sample.path(), tools.ffprobe, stop);
        // The sample can turn out shorter than requested: 9.6 s of a 10 s segment count as 9.6,
        // while 10.02 s count as 10. A sample without a known duration counts with the requested
        // length.
        const double seconds =
            probed.duration > 0 ? std::fmin(segment.length, probed.duration) : segment.length;
        if (withVmaf) {
            scores.emplace_back(vmaf(sample.path(), info, plan, segment, tools, tempDir, stop), seconds);
        }
        if (progress) {
            // Reported after the comparison, so a segment counts as done only when both encode and
            // score are finished. In a search this fraction is rescaled to the share of one
            // measurement.
            progress(static_cast<double>(i + 1) / static_cast<double>(placed.size()));
        }
        totalSeconds += seconds;
        totalBytes += static_cast<double>(probed.fileSize);
        totalEncodeSeconds += encodeTime.count();
    }

    Step step;
    step.value = plan.qualityValue;
    // Dividing the sums weights each segment by its length: 5,000,000 bytes over 40 s give
    // 1,000,000 bit/s. The bytes are those of the whole sample file, container included.
    step.bitrate = totalBytes * 8 / std::fmax(totalSeconds, minimumDivisor);
    double weighted = 0;
    double weights = 0;
    for (const auto& [score, seconds] : scores) {
        weighted += score * seconds;
        weights += seconds;
        step.vmafWorst = step.vmafWorst ? std::fmin(*step.vmafWorst, score) : score;
    }
    // Without VMAF the score list is empty and the weight stays 0, so both VMAF fields remain
    // absent instead of dividing by zero.
    if (weights > 0) {
        step.vmaf = weighted / weights;
    }
    // Source frame rate times output size: 25 fps over 40 s at 1920 x 1080 are 2073.6 megapixels,
    // which at 20 s of encoding make 103.68 per second.
    const double megapixels =
        info.video->effectiveFps() * totalSeconds * plan.outputWidth * plan.outputHeight / 1e6;
    step.megapixelsPerSecond = megapixels / std::fmax(totalEncodeSeconds, minimumDivisor);
    step.seconds = totalSeconds;
    return step;
}

} // namespace

SampleResult search(const MediaInfo& info, const Plan& plan, const ConversionSettings& settings,
                    const Tools& tools, const std::filesystem::path& tempDir,
                    const ProgressCallback& progress, std::stop_token stop) {
    SampleResult result;
    result.heuristicBitrate = Estimator::heuristicVideoBitrate(info, plan, settings);
    // Without libvmaf there is no score to search by, so the plan's own quality value is measured
    // once and the VMAF fields and the target stay empty.
    if (!tools.hasVMAF) {
        const Step step = measureOnce(info, plan, settings, tools, tempDir, false, progress, stop);
        result.videoBitrate = step.bitrate;
        result.megapixelsPerSecond = step.megapixelsPerSecond;
        result.measuredSeconds = step.seconds;
        result.qualityValue = step.value;
        result.steps = {step};
        return result;
    }

    const QualitySearchParameters parameters{vmafTarget(settings.quality), qualityRange(settings.codec),
                                             vmafSlope(settings.codec), plan.qualityValue};
    const auto outcome = searchQuality(
        parameters,
        [&](int value, const ProgressCallback& done) {
            // Each trial changes only the quality value in a copy, so the caller's plan stays
            // untouched and the steps remain comparable.
            Plan trial = plan;
            trial.qualityValue = value;
            return measureOnce(info, trial, settings, tools, tempDir, true, done, stop);
        },
        progress);
    const Step& chosen = outcome.steps[outcome.chosen];
    result.videoBitrate = chosen.bitrate;
    result.vmafMean = chosen.vmaf;
    result.vmafWorst = chosen.vmafWorst;
    result.measuredSeconds = chosen.seconds;
    result.qualityValue = chosen.value;
    // The speed is averaged over all trials, while bitrate, VMAF and seconds come from the chosen
    // one. searchQuality stores at least one step, so the divisor is not 0.
    result.megapixelsPerSecond =
        std::accumulate(outcome.steps.begin(), outcome.steps.end(), 0.0,
                        [](double sum, const Step& s) { return sum + s.megapixelsPerSecond; }) /
        static_cast<double>(outcome.steps.size());
    result.vmafTarget = parameters.target;
    result.steps = outcome.steps;
    return result;
}

} // namespace Sampler
