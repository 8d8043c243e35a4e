#pragma once

#include "model/FileItem.h"
#include "ui/table/Tone.h"

#include <string>
#include <vector>

// What the "Video" cell of a file row shows.
struct VideoContent {
    enum class Kind { facts, noVideo, unreadable, probing };

    Kind kind = Kind::probing;
    std::string codec;      // "HEVC"
    bool modern = false;    // codec in green
    std::string resolution; // "1080p"
    bool hdr = false;
    bool interlaced = false;
    std::string bitrate; // second line, "4,2 Mbit/s"

    static VideoContent of(const FileItem& file);
};

// The tooltip of the interlace mark.
inline constexpr const char* interlacedTooltip = "Zeilensprungverfahren (interlaced)";

// What the "Video" cell of a folder row shows, over the folder's files with a video stream,
// included or not.
struct FolderVideoContent {
    bool empty = true;
    std::string codecs;         // "AV1/H.264", most frequent first
    bool allModern = false;     // codecs in green
    std::string classes;        // "1080p/720p"
    bool mixedClasses = false;  // more than one class: orange
    std::string meanBitrate;    // "Ø 4,2 Mbit/s"
    std::string tooltip;        // "HEVC 1080p: 3 Dateien" per combination

    static FolderVideoContent of(const std::vector<FileItemPtr>& files);
};

// "1 Datei", "12 Dateien": the second line of a folder's name cell.
std::string fileCountText(std::size_t files);
