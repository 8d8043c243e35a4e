/*
 * Relates a file's path to a root folder, and builds a MediaInfo from ffprobe's JSON plus the
 * file's size and modification time. probe runs the tool, checks its status and answer, then calls
 * stat and hands everything to parse. relativePath works on resolved path components, not on
 * strings.
 */
#include "engine/tools/Prober.h"

#include "engine/tools/ProcessRunner.h"
#include "engine/tools/ToolError.h"
#include "platform/Text.h"

#include <cerrno>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace Prober {
namespace {

// Resolved symbolic links, no "." or "..", no empty trailing component.
std::vector<std::string> components(const fs::path& path) {
    std::error_code error;
    // weakly_canonical also accepts a path whose last parts do not exist; if it fails, the path is
    // tidied by its text alone and links stay unresolved.
    fs::path resolved = fs::weakly_canonical(path, error);
    if (error) {
        resolved = path.lexically_normal();
    }
    std::vector<std::string> parts;
    for (const fs::path& part : resolved) {
        if (!part.empty()) {
            parts.push_back(part.string());
        }
    }
    return parts;
}

} // namespace

std::string relativePath(const fs::path& file, const fs::path& root) {
    std::vector<std::string> fileParts = components(file);
    std::vector<std::string> rootParts = components(root);
    // Whole components are compared, so "/videos2/a.mkv" does not count as below "/videos". The
    // size test comes first because std::equal reads as many file parts as the root has.
    if (fileParts.size() >= rootParts.size() &&
        std::equal(rootParts.begin(), rootParts.end(), fileParts.begin())) {
        std::string relative;
        for (std::size_t i = rootParts.size(); i < fileParts.size(); ++i) {
            if (!relative.empty()) {
                relative += '/';
            }
            relative += fileParts[i];
        }
        return relative;
    }
    return file.filename().string();
}

MediaInfo probe(const fs::path& file, const fs::path& ffprobe, std::stop_token stop) {
    // An absolute path starts with "/": ffprobe can take it neither for an option ("-...") nor for
    // a protocol ("concat:...", "http:...") whatever the file is called.
    const fs::path path = fs::absolute(file);
    ProcessOutput output = ProcessRunner::run(
        ffprobe, {"-v", "error", "-print_format", "json", "-show_format", "-show_streams", path.string()},
        std::move(stop));
    if (output.status != 0) {
        std::string message = platform::trimmed(output.stderrText());
        throw ToolError::failed(message.empty() ? "Datei konnte nicht gelesen werden" : message);
    }
    nlohmann::json json = nlohmann::json::parse(output.stdoutBytes);
    if (!json.is_object()) {
        throw ToolError::failed("ffprobe lieferte keine lesbare Antwort");
    }
    // Read after ffprobe, so that a vanished file fails with ffprobe's own message.
    struct stat attributes {};
    // stat follows symbolic links, so size and date are those of the target.
    if (::stat(path.c_str(), &attributes) != 0) {
        throw fs::filesystem_error("stat", path, std::error_code(errno, std::generic_category()));
    }
    // Seconds and nanoseconds are added first and then cut to the system clock's own resolution.
    auto modified =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(attributes.st_mtim.tv_sec) +
            std::chrono::nanoseconds(attributes.st_mtim.tv_nsec)));
    // The record gets the path as the caller gave it; the absolute form serves only ffprobe and
    // stat.
    return parse(json, file, static_cast<std::int64_t>(attributes.st_size), modified);
}

} // namespace Prober
