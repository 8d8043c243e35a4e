#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

// What one finished tool run gave.
struct ProcessOutput {
    int status = 0;          // the exit code, or 128 + the signal that ended the child
    std::string stdoutBytes; // everything the child wrote, as bytes
    std::string stderrBytes;

    // The error output as UTF-8, invalid sequences replaced by U+FFFD.
    std::string stderrText() const;
};

// The one-shot runner of a tool (ffprobe, ffmpeg's capability probes, the VMAF comparison). Long
// encodes with live progress use the FFmpeg runner instead: this one holds both outputs whole.
namespace ProcessRunner {

// Runs `executable` with exactly `arguments` (no shell, no search path, the application's
// environment and working folder) and returns once it has ended and both outputs are read. A
// non-zero status is a result, not an error; only a launch failure throws (std::system_error,
// unchanged). A stop request terminates the child; the run then still returns its output, and
// the caller checks for cancellation itself.
ProcessOutput run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                  std::stop_token stop = {});

} // namespace ProcessRunner
