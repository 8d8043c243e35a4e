#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The dialog in which the user chooses a folder to open. Main thread only.
class FolderPicker {
public:
    struct Request {
        std::optional<std::filesystem::path> startFolder; // none: the dialog's own default
        std::string prompt;                               // the confirm button's label
        std::string message;                              // the line above the folder list
    };

    virtual ~FolderPicker() = default;
    // Shows the dialog modally; the chosen folder, or none when the user cancelled.
    virtual std::optional<std::filesystem::path> chooseFolder(const Request& request) = 0;
};

class NoFolderPicker final : public FolderPicker {
public:
    std::optional<std::filesystem::path> chooseFolder(const Request&) override { return std::nullopt; }
};
