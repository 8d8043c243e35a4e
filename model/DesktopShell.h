#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The desktop around the window: the launcher badge, the attention request, the file manager.
// Main thread only.
class DesktopShell {
public:
    virtual ~DesktopShell() = default;
    // The badge of the application's launcher entry, e.g. "62 %"; none removes it.
    virtual void setBadge(const std::optional<std::string>& label) = 0;
    // Asks once for the user's attention, informational (not critical).
    virtual void requestAttention() = 0;
    // Shows the file in the file manager.
    virtual void reveal(const std::filesystem::path& file) = 0;
};

class NoDesktopShell final : public DesktopShell {
public:
    void setBadge(const std::optional<std::string>&) override {}
    void requestAttention() override {}
    void reveal(const std::filesystem::path&) override {}
};
