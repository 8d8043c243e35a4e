#pragma once

#include "engine/media/ConversionSettings.h"
#include "engine/media/MediaInfo.h"
#include "engine/plan/Plan.h"
#include "engine/plan/SizeEstimate.h"
#include "engine/sample/SampleResult.h"
#include "ui/table/Tone.h"

#include <string>
#include <vector>

// The texts of a file's detail sheet, worked out from its records at every drawing.
namespace DetailContent {

// A stream decision as the sheet shows it.
struct Badge {
    std::string text;
    Tone tone = Tone::green;
    bool operator==(const Badge&) const = default;
};

// "HEVC 1920×1080, 29,970 fps, 10 Bit, HDR, 4,2 Mbit/s".
std::string videoDescription(const MediaInfo& info);
// The copy's reason in green, or the encode "→ HEVC Hoch (CRF 23 als Start, wird gemessen)" in blue.
Badge videoBadge(const Plan& plan, const ConversionSettings& settings, bool hasSample);
// "Deutsch · AC3 5.1 · 448 kbit/s · „Kommentar“".
std::string audioDescription(const AudioStreamInfo& stream);
// "bleibt", the conversion's reason, or "entfällt – <reason>".
Badge audioBadge(const AudioDecision& decision);

// One row of the size grid.
struct SizeRow {
    enum class Kind { head, part, total, kind, sample, search, encodeTime };

    Kind kind = Kind::part;
    std::string label;
    std::string before; // for search: the text spanning both value columns
    std::string after;

    bool operator==(const SizeRow&) const = default;
};

// The size grid, top to bottom. `sample` is the file's result for the current settings, or null.
std::vector<SizeRow> sizeRows(const MediaInfo& info, const Plan& plan, const SizeEstimate& estimate,
                              const SampleResult* sample, const ConversionSettings& settings);
// "VMAF 95,2 (min. 90,8)"; empty without a mean.
std::string vmafText(const SampleResult& sample);
// "23 → 94,8 · 21 → 95,7 · 22 → 95,2".
std::string stepsText(const SampleResult& sample);

} // namespace DetailContent
