#pragma once

#include "model/FileItem.h"
#include "model/FolderProgress.h"
#include "platform/Clock.h"
#include "ui/table/Tone.h"

#include <optional>
#include <string>

// The "Status" cell of a row: an optional progress bar, an optional symbol, a text and its tooltip.
struct StatusContent {
    enum class Bar { none, determinate, indeterminate };

    Bar bar = Bar::none;
    double fraction = 0; // of a determinate bar, 0 to 1
    int barWidth = 0;    // points: the exact width of the analysis bar, else the least width
    bool barStretches = false;
    std::string symbol; // symbol name; empty for none
    std::string text;
    Tone tone = Tone::secondary; // of symbol and text
    bool monospaced = false;     // digits of equal width
    std::string extra;           // after the text, smaller and secondary: "24 fps"
    std::string secondLine;      // a folder's completion time, below the text in medium weight
    std::string tooltip;

    bool empty() const { return bar == Bar::none && symbol.empty() && text.empty(); }

    // A file row. `paused`: the run is paused, so no frame rate is shown.
    static StatusContent ofFile(const FileItem& file, bool paused);
    // A folder row; `completion` is the model's estimate for the folder's queued files, asked only
    // when the cell would show it.
    template <typename Completion>
    static StatusContent ofFolder(const FolderProgress& progress, Completion&& completion) {
        if (!progress.isDone() && progress.processed == 0 && !progress.isWorking && progress.isActive) {
            return folderWaiting(completion());
        }
        return ofFolder(progress);
    }
    static StatusContent ofFolder(const FolderProgress& progress);
    static StatusContent folderWaiting(const std::optional<platform::TimePoint>& completion);
};

inline constexpr const char* analyzingTooltip =
    "Probiert an kurzen Ausschnitten aus, wie stark sich die Datei komprimieren lässt, ohne dass man einen "
    "Unterschied sieht – danach wird kodiert.";
inline constexpr const char* uploadingTooltip =
    "Fertige Datei wird aufs Netzlaufwerk kopiert und geprüft – erst danach wird getauscht.";
