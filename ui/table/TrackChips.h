#pragma once

#include "engine/plan/Plan.h"
#include "model/FileItem.h"

#include <optional>
#include <string>
#include <vector>

// What the "Ton" column shows: one chip per audio track of a plan, and for a folder the chips of the
// pattern most of its files share.
namespace TrackChips {

struct Chip {
    int id = 0;        // the audio stream's index
    std::string label; // the language badge ("DE", "EN", "??")
    StreamAction action = StreamAction::keep;
    std::string help; // the tooltip: the track and the planner's reason

    bool operator==(const Chip&) const = default;
};

// One chip per audio decision, in plan order; none without a plan.
std::vector<Chip> chips(const Plan* plan);
// "Deutsch AC3 5.1 „Kommentar“ – <reason>".
std::string help(const AudioDecision& decision);
// The plan's audio decisions in one line, the key by which a folder groups its files:
// "DE ✓ · EN ↻ · DE ✗"; empty without audio decisions.
std::string pattern(const Plan& plan);

} // namespace TrackChips

// The "Ton" cell of a folder row. It holds what it shows, never a plan: the table keeps it while a
// re-scan or a re-plan replaces the plans it was worked out from.
struct FolderAudioSummary {
    bool empty = true;                   // no file of the folder has a plan
    std::vector<TrackChips::Chip> chips; // of the first plan of the majority pattern
    std::string pattern;                 // the majority pattern
    int deviating = 0;                   // files whose pattern is not the majority's
    std::string tooltip;                 // "<pattern>: <n> Dateien" per pattern, most files first

    // Over the plans of the folder's files in folder order, included or not. Equally frequent
    // patterns keep the order in which the folder first shows them.
    static FolderAudioSummary of(const std::vector<FileItemPtr>& files);
};
