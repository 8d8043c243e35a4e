/*
 * Turns a plan's audio decisions into chips, tooltips and a one-line key, and sums up a folder by
 * its commonest key. The folder summary builds a key for each file that has a plan, ranks the keys
 * with countByFrequency, and takes its chips from the first plan whose key equals the front entry.
 */
#include "ui/table/TrackChips.h"

#include "engine/media/Language.h"
#include "ui/table/Frequency.h"

namespace TrackChips {

std::vector<Chip> chips(const Plan* plan) {
    std::vector<Chip> result;
    if (!plan) {
        return result;
    }
    result.reserve(plan->audio.size());
    for (const auto& decision : plan->audio) {
        result.push_back({decision.stream->index, Language::badge(decision.stream->language), decision.action,
                          help(decision)});
    }
    return result;
}

std::string help(const AudioDecision& decision) {
    const AudioStreamInfo& stream = decision.stream;
    std::string text = Language::name(stream.language) + " " + stream.codecDisplay() + " " + stream.channelsDisplay();
    if (stream.title) {
        text += " „" + *stream.title + "“";
    }
    return text + " – " + decision.reason;
}

// Language and action alone make the key, in plan order. Two files that differ just in codec or
// title count as alike, while the same tracks in another order make another pattern.
std::string pattern(const Plan& plan) {
    std::string text;
    for (const auto& decision : plan.audio) {
        if (!text.empty()) {
            text += " · ";
        }
        text += Language::badge(decision.stream->language);
        switch (decision.action) {
        case StreamAction::keep:
            text += " ✓";
            break;
        case StreamAction::convert:
            text += " ↻";
            break;
        case StreamAction::drop:
            text += " ✗";
            break;
        }
    }
    return text;
}

} // namespace TrackChips

FolderAudioSummary FolderAudioSummary::of(const std::vector<FileItemPtr>& files) {
    FolderAudioSummary summary;
    // Both lists grow in step, so one index names the same file in each. Files without a plan are
    // in neither and never count as deviating.
    std::vector<const Plan*> plans;
    std::vector<std::string> patterns;
    for (const auto& file : files) {
        if (const auto& plan = file->plan()) {
            plans.push_back(&*plan);
            patterns.push_back(TrackChips::pattern(*plan));
        }
    }
    // The front() below needs at least one entry.
    if (plans.empty()) {
        return summary;
    }
    const auto counts = countByFrequency(patterns);
    const std::string& majority = counts.front().text;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (patterns[i] == majority) {
            summary.chips = TrackChips::chips(plans[i]);
            break;
        }
    }
    summary.empty = false;
    summary.pattern = majority;
    // With five plans of which three share the majority pattern, 5 - 3 = 2 files deviate.
    summary.deviating = static_cast<int>(plans.size()) - counts.front().count;
    summary.tooltip = frequencyTooltip(counts);
    return summary;
}
