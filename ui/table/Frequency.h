#pragma once

#include <string>
#include <vector>

// One distinct text and how often it occurs.
struct TextCount {
    std::string text;
    int count = 0;
    bool operator==(const TextCount&) const = default;
};

// The distinct texts with their counts, most frequent first; equally frequent texts in the order of
// their first occurrence, so that a folder's cell does not change from one redraw to the next.
std::vector<TextCount> countByFrequency(const std::vector<std::string>& texts);

// The distinct texts, most frequent first (ties as above).
std::vector<std::string> byFrequency(const std::vector<std::string>& texts);

// "<text>: <n> Dateien" per distinct text, joined by line feeds; the word stays "Dateien" for one.
std::string frequencyTooltip(const std::vector<TextCount>& counts);
