#pragma once

#include "model/FileItem.h"
#include "ui/table/Tone.h"

#include <string>
#include <vector>

// The "Größe (Vorher)" text: empty for a size of 0 (not analysed yet).
std::string sizeBeforeText(std::int64_t bytes);

// The "Größe (Nachher)" cell of a file row: the estimated size and the change against the file.
struct EstimateContent {
    bool empty = true;
    bool sampling = false;    // a measurement runs: a small busy indicator before the size
    std::string size;         // "1,2 GB"
    bool measuredDot = false; // the estimate comes from a measurement of this file
    std::string change;       // "−35 %", or "nichts zu tun"
    Tone changeTone = Tone::secondary;

    static EstimateContent of(const FileItem& file);
};

// The tooltip of the measured dot.
inline constexpr const char* measuredTooltip = "gemessen";

// The same cell of a folder row, over its included, analysed files that have an estimate.
struct FolderEstimateContent {
    bool empty = true;
    std::string size;   // semibold
    std::string change; // always green

    static FolderEstimateContent of(const std::vector<FileItemPtr>& files, double estimateValue);
};
