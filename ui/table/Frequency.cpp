/*
 * Counts equal texts and ranks them for a folder's cell and its tooltip; byFrequency is the same
 * ranking without the counts.
 */
#include "ui/table/Frequency.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

std::vector<TextCount> countByFrequency(const std::vector<std::string>& texts) {
    std::vector<TextCount> counts;
    std::unordered_map<std::string, std::size_t> position;
    for (const auto& text : texts) {
        // Maps each text to its slot in counts, which keeps first-occurrence order for the stable
        // sort below: b, a, c, a, b gives b 2, a 2, c 1.
        auto [it, fresh] = position.try_emplace(text, counts.size());
        if (fresh) {
            counts.push_back({text, 0});
        }
        ++counts[it->second].count;
    }
    std::stable_sort(counts.begin(), counts.end(),
                     [](const TextCount& a, const TextCount& b) { return a.count > b.count; });
    return counts;
}

std::vector<std::string> byFrequency(const std::vector<std::string>& texts) {
    std::vector<std::string> result;
    for (auto& entry : countByFrequency(texts)) {
        result.push_back(std::move(entry.text));
    }
    return result;
}

std::string frequencyTooltip(const std::vector<TextCount>& counts) {
    std::string tooltip;
    for (const auto& entry : counts) {
        if (!tooltip.empty()) {
            tooltip += '\n';
        }
        tooltip += fmt::format("{}: {} Dateien", entry.text, entry.count);
    }
    return tooltip;
}
