#pragma once

#include <filesystem>

namespace platform {

// The standard folders of the XDG base-directory layout. Every path the application writes to
// comes from here, so tests point the whole application into a temporary folder.
struct AppPaths {
    std::filesystem::path home;
    std::filesystem::path dataHome;   // $XDG_DATA_HOME, ~/.local/share
    std::filesystem::path configHome; // $XDG_CONFIG_HOME, ~/.config
    std::filesystem::path cacheHome;  // $XDG_CACHE_HOME, ~/.cache
    std::filesystem::path stateHome;  // $XDG_STATE_HOME, ~/.local/state
    std::filesystem::path runtimeDir; // $XDG_RUNTIME_DIR, else the temporary folder
    std::filesystem::path videosDir;  // XDG_VIDEOS_DIR of user-dirs.dirs, else ~/Videos
    std::filesystem::path tempDir;    // $TMPDIR, else /tmp

    // Read from the environment and ~/.config/user-dirs.dirs.
    static AppPaths fromEnvironment();
    // All folders below one root, for tests.
    static AppPaths under(const std::filesystem::path& root);

    // The process-wide paths: from the environment until a test replaces them.
    static AppPaths current();
    static void setCurrent(AppPaths paths);

    // The application's own places.
    std::filesystem::path logFile() const { return stateHome / "Quorrin" / "Quorrin.log"; }
    std::filesystem::path dataFolder() const { return dataHome / "Quorrin"; }
    std::filesystem::path configFolder() const { return configHome / "Quorrin"; }
    std::filesystem::path localWorkFolder() const { return cacheHome / "Quorrin" / "Arbeit"; }
    std::filesystem::path instanceFolder() const { return runtimeDir / "Quorrin"; }
};

} // namespace platform
