#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class AppModel;
struct ConversionSettings;
struct MediaInfo;
struct Plan;
struct SampleResult;

// Small helpers shared by the model's background operations.
namespace OperationSteps {

// How often a paused conversion looks whether it may go on.
inline constexpr std::chrono::milliseconds kPauseLook{300};

// Takes a measurement into the file's plan. When the measured bitrate is 90 % of the source's video
// bitrate or more, reaching the quality needs nearly the source's bitrate, a new encode would save
// little and the video stays (planned again with that reason); otherwise the plan encodes at the
// measured quality value.
void applyMeasurement(Plan& plan, const MediaInfo& info, const ConversionSettings& settings,
                      const SampleResult& measured);
// The same for a record's probe result: a new plan shares its streams.
void applyMeasurement(Plan& plan, const std::shared_ptr<const MediaInfo>& info, const ConversionSettings& settings,
                      const SampleResult& measured);

// Runs `step` on the main thread after `delay` (as the main queue measures it), but only while the
// model and the operation that is current now still exist: a stopped and replaced operation, or a
// destroyed model, drops it. Main thread only.
void after(AppModel& model, std::chrono::milliseconds delay, std::function<void(AppModel&)> step);

// The text a user reads for an error of the engine or the file system.
std::string describe(const std::exception& error);

// Whether an error is the engine's answer to a stop request.
bool isCancellation(const std::exception& error);

// A fresh "Quorrin-<UUID>" work folder name for sample encodes in the temporary folder. Only named:
// the sampler creates it.
std::filesystem::path newSampleFolder();

} // namespace OperationSteps
