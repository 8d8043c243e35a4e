/*
 * Works out the base folders from environment variables with fixed fallbacks, and keeps one
 * process-wide set behind a mutex. fromEnvironment() fills home and configHome early, since later
 * defaults and the user-dirs.dirs lookup build on them. current() computes the set on first use
 * unless setCurrent() has stored one, so later changes to the environment do not show in it.
 */
#include "platform/AppPaths.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

namespace platform {
namespace {

std::optional<std::filesystem::path> absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0' || value[0] != '/') {
        return std::nullopt; // XDG says relative values are ignored
    }
    return std::filesystem::path(value);
}

// XDG_VIDEOS_DIR="$HOME/Videos" in user-dirs.dirs; only the $HOME prefix is expanded there.
std::optional<std::filesystem::path> videosFromUserDirs(const std::filesystem::path& configHome,
                                                        const std::filesystem::path& home) {
    std::ifstream in(configHome / "user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_VIDEOS_DIR=";
    while (std::getline(in, line)) {
        // The key must stand at the very start of the line, so commented-out or indented entries
        // are skipped.
        if (line.rfind(key, 0) != 0) {
            continue;
        }
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (value.rfind("$HOME", 0) == 0) {
            std::string rest = value.substr(5);
            // For "$HOME/Videos" this leaves "Videos". The slashes must go because joining home
            // with an absolute path would discard home.
            while (!rest.empty() && rest.front() == '/') {
                rest.erase(0, 1);
            }
            return rest.empty() ? home : home / rest;
        }
        // An empty or relative value is passed over and the search goes on, so a later line can
        // still supply the folder.
        if (!value.empty() && value.front() == '/') {
            return std::filesystem::path(value);
        }
    }
    return std::nullopt;
}

std::mutex& currentMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<AppPaths>& currentSlot() {
    static std::optional<AppPaths> slot;
    return slot;
}

} // namespace

AppPaths AppPaths::fromEnvironment() {
    AppPaths p;
    p.home = absoluteEnv("HOME").value_or("/");
    p.dataHome = absoluteEnv("XDG_DATA_HOME").value_or(p.home / ".local/share");
    p.configHome = absoluteEnv("XDG_CONFIG_HOME").value_or(p.home / ".config");
    p.cacheHome = absoluteEnv("XDG_CACHE_HOME").value_or(p.home / ".cache");
    p.stateHome = absoluteEnv("XDG_STATE_HOME").value_or(p.home / ".local/state");
    p.tempDir = absoluteEnv("TMPDIR").value_or("/tmp");
    // Needs tempDir, so it has to come after the line that sets it.
    p.runtimeDir = absoluteEnv("XDG_RUNTIME_DIR").value_or(p.tempDir);
    p.videosDir = videosFromUserDirs(p.configHome, p.home).value_or(p.home / "Videos");
    return p;
}

AppPaths AppPaths::under(const std::filesystem::path& root) {
    AppPaths p;
    p.home = root / "home";
    p.dataHome = root / "data";
    p.configHome = root / "config";
    p.cacheHome = root / "cache";
    p.stateHome = root / "state";
    p.runtimeDir = root / "runtime";
    p.videosDir = root / "home" / "Videos";
    p.tempDir = root / "tmp";
    return p;
}

AppPaths AppPaths::current() {
    std::scoped_lock lock(currentMutex());
    auto& slot = currentSlot();
    if (!slot) {
        slot = fromEnvironment();
    }
    // The copy is made while the lock is held, so a later setCurrent() does not change what a
    // caller already has.
    return *slot;
}

void AppPaths::setCurrent(AppPaths paths) {
    std::scoped_lock lock(currentMutex());
    currentSlot() = std::move(paths);
}

} // namespace platform
