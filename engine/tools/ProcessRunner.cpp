/*
 * Runs a program to its end through platform::ChildProcess and hands back its status with both
 * outputs as raw bytes, moved rather than copied; UTF-8 repair happens only when the error text is
 * asked for.
 */
#include "engine/tools/ProcessRunner.h"

#include "platform/ChildProcess.h"
#include "platform/Text.h"

std::string ProcessOutput::stderrText() const {
    return platform::validUtf8(stderrBytes);
}

namespace ProcessRunner {

ProcessOutput run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                  std::stop_token stop) {
    platform::ChildProcess::Options options;
    options.executable = executable;
    options.arguments = arguments;
    platform::ChildProcess::Result result = platform::ChildProcess::run(std::move(options), std::move(stop));
    return ProcessOutput{result.status, std::move(result.stdoutBytes), std::move(result.stderrBytes)};
}

} // namespace ProcessRunner
