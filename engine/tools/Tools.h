#pragma once

#include "engine/media/ConversionOptions.h"

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

// Where ffmpeg and ffprobe are and what the found ffmpeg can do. Found once at start-up.
struct Tools {
    std::filesystem::path ffmpeg;
    std::filesystem::path ffprobe;
    bool hasX265 = false;   // the encoder list mentions "libx265"
    bool hasSVTAV1 = false; // the encoder list mentions "libsvtav1"
    bool hasVMAF = false;   // the filter list mentions "libvmaf": VMAF can be measured
    std::string version;    // the first non-empty line of "ffmpeg -version", else "ffmpeg"

    // Whether the found ffmpeg can encode this choice (keeping the video always works).
    bool supports(VideoCodecChoice codec) const;

    // Finds both programs in the search folders, the first executable file of each name winning,
    // and probes ffmpeg. Throws ToolError::notFound for a missing program (ffmpeg is looked for
    // first) and passes on a launch failure (std::system_error).
    static Tools locate(std::stop_token stop = {});

    // The folders searched, in order: "/opt/homebrew/bin", "/usr/local/bin", "/opt/local/bin",
    // "/usr/bin". The search path of the environment is never consulted.
    static std::vector<std::filesystem::path> searchFolders();
    // For tests only: search these folders instead (process-wide); reset with an empty list.
    static void setSearchFolders(std::vector<std::filesystem::path> folders);
};
