/*
 * Finds ffmpeg and ffprobe in a short list of folders and learns from ffmpeg's own listings what
 * it can encode and measure. Locating searches the list once per program, then runs the found
 * ffmpeg three times and looks for library names in the output. The replacement folder list is
 * process-wide state behind a mutex. Later questions about support are answered from the stored
 * flags without running anything.
 */
#include "engine/tools/Tools.h"

#include "engine/tools/ProcessRunner.h"
#include "engine/tools/ToolError.h"
#include "platform/Text.h"

#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Must be held for every access to replacedFolders(). Both are function-local statics, so they are
// created on first use, whatever the order of static initialisation.
std::mutex& foldersMutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<std::filesystem::path>& replacedFolders() {
    static std::vector<std::filesystem::path> folders;
    return folders;
}

// An executable regular file (a symbolic link counts by its target); a folder of that name does not.
bool isExecutableFile(const std::filesystem::path& path) {
    struct stat info {};
    // The file type has to be tested as well, because X_OK on a folder only means that it may be
    // entered.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> find(const std::string& name,
                                          const std::vector<std::filesystem::path>& folders) {
    for (const auto& folder : folders) {
        std::filesystem::path candidate = folder / name;
        if (isExecutableFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Only the standard output counts; the status and the error output are of no interest here.
std::string probe(const std::filesystem::path& ffmpeg, const char* what, std::stop_token stop) {
    return platform::validUtf8(ProcessRunner::run(ffmpeg, {"-hide_banner", what}, std::move(stop)).stdoutBytes);
}

std::string firstNonEmptyLine(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        // With "\nffmpeg version" the first piece is empty (0 to 0), so the search goes on at 1
        // and returns the second line.
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            return text.substr(start, end - start);
        }
        start = end + 1;
    }
    return "ffmpeg";
}

} // namespace

bool Tools::supports(VideoCodecChoice codec) const {
    switch (codec) {
    case VideoCodecChoice::hevcX265:
        return hasX265;
    case VideoCodecChoice::av1SVT:
        return hasSVTAV1;
    case VideoCodecChoice::keepVideo:
        return true;
    }
    // Reached only by a value outside the enumeration.
    return false;
}

std::vector<std::filesystem::path> Tools::searchFolders() {
    {
        std::scoped_lock lock(foldersMutex());
        if (!replacedFolders().empty()) {
            // The copy is made while the lock is still held.
            return replacedFolders();
        }
    }
    return {"/opt/homebrew/bin", "/usr/local/bin", "/opt/local/bin", "/usr/bin"};
}

void Tools::setSearchFolders(std::vector<std::filesystem::path> folders) {
    std::scoped_lock lock(foldersMutex());
    replacedFolders() = std::move(folders);
}

Tools Tools::locate(std::stop_token stop) {
    // One copy serves both searches, so a concurrent change of the folders cannot split them.
    const std::vector<std::filesystem::path> folders = searchFolders();
    std::optional<std::filesystem::path> ffmpeg = find("ffmpeg", folders);
    if (!ffmpeg) {
        throw ToolError::notFound("ffmpeg");
    }
    std::optional<std::filesystem::path> ffprobe = find("ffprobe", folders);
    if (!ffprobe) {
        throw ToolError::notFound("ffprobe");
    }
    // A stop request does not throw here: the outputs may be cut short and the flags false, so the
    // caller must check the token before relying on the result.
    std::string encoders = probe(*ffmpeg, "-encoders", stop);
    std::string filters = probe(*ffmpeg, "-filters", stop);
    std::string version = probe(*ffmpeg, "-version", stop);

    Tools tools;
    tools.ffmpeg = *ffmpeg;
    tools.ffprobe = *ffprobe;
    tools.hasX265 = encoders.find("libx265") != std::string::npos;
    tools.hasSVTAV1 = encoders.find("libsvtav1") != std::string::npos;
    tools.hasVMAF = filters.find("libvmaf") != std::string::npos;
    tools.version = firstNonEmptyLine(version);
    return tools;
}
