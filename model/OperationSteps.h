#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>

class AppModel;

// Small helpers shared by the model's background operations.
namespace OperationSteps {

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

// Removes a folder with everything in it; errors are ignored.
void removeQuietly(const std::filesystem::path& folder);

} // namespace OperationSteps
