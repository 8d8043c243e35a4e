#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The status document "/status.json" that the phone's page shows: built from the model at the
// moment of a request. Members appear in the JSON under these names and in this order; an absent
// optional is no member at all.
struct StatusSnapshot {
    // One summary tile.
    struct Tile {
        std::string icon; // "drive", "compress", "save", "clock"
        std::string tone; // "plain", "green"
        std::string value;
        std::string caption;
        bool operator==(const Tile&) const = default;
    };
    // A file being worked on.
    struct Job {
        std::string name;
        std::string folder;
        std::string state; // "analyzing", "running", "uploading"
        std::string text;
        std::optional<double> progress;
        bool operator==(const Job&) const = default;
    };
    // A folder row of the table.
    struct Folder {
        std::string name;
        int processed = 0;
        int count = 0;
        double progress = 0;
        std::string state; // "done", "working", "open"
        std::optional<std::string> eta;
        bool operator==(const Folder&) const = default;
    };
    // A file that finished recently.
    struct Recent {
        std::string name;
        std::string text;
        std::string tone; // "green", "red", "plain"
        bool operator==(const Recent&) const = default;
    };

    std::string computer;
    std::optional<std::string> folder;
    std::optional<std::string> location;
    std::string state = "idle";
    std::string headline;
    std::optional<double> progress;
    std::optional<std::string> progressText;
    std::optional<std::string> note;
    std::vector<Tile> tiles;
    std::vector<Job> jobs;
    std::vector<Folder> folders;
    std::vector<Recent> recent;

    bool operator==(const StatusSnapshot&) const = default;

    // Compact JSON in UTF-8. Never fails: invalid UTF-8 (file names are bytes) is replaced, and a
    // number that is not finite is left out where optional and written as 0 where required.
    std::string json() const;

    // A release-style file name shortened for the phone: no extension, no leading series name,
    // nothing from the first release tag on ("Die.Serie.S01E02.German.DL.mkv" -> "S01E02").
    static std::string displayName(std::string_view fileName, const std::optional<std::string>& series);
};
