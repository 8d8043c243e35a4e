/*
 * Keeps running counts of audio and subtitle languages, lossless tracks and files with
 * undetermined audio. Adding and removing a file share one routine that applies +1 or -1, so a
 * file must be removed with the same track data it was added with. The queries read just these
 * counts: one orders the languages for display, the other tests the stored language sets against
 * the kept ones.
 */
#include "model/TrackCounts.h"

#include <algorithm>
#include <string_view>

namespace {

int languagePriority(const std::string& code) {
    if (code == "deu") {
        return 0;
    }
    if (code == "eng") {
        return 1;
    }
    return 9;
}

// The distinct languages of the tracks, sorted.
template <typename Tracks> std::vector<std::string> distinctLanguages(const Tracks& tracks) {
    // Sorting comes first because unique drops adjacent repeats only. It also gives files with the
    // same languages in another track order the same key, and allows the binary search in
    // change().
    std::vector<std::string> languages;
    languages.reserve(tracks.size());
    for (const auto& track : tracks) {
        languages.push_back(track.language);
    }
    std::sort(languages.begin(), languages.end());
    languages.erase(std::unique(languages.begin(), languages.end()), languages.end());
    return languages;
}

template <typename Map, typename Key> void addTo(Map& counts, Key&& key, int by) {
    // The key is looked up before it is forwarded, so a moved key is consumed only when a new
    // entry is made.
    auto it = counts.find(key);
    if (it == counts.end()) {
        it = counts.emplace(std::forward<Key>(key), 0).first;
    }
    it->second += by;
    // A language no file has any more is no row.
    if (it->second == 0) {
        counts.erase(it);
    }
}

} // namespace

void TrackCounts::add(const MediaInfo& info) {
    change(info, 1);
}

void TrackCounts::remove(const MediaInfo& info) {
    change(info, -1);
}

void TrackCounts::clear() {
    *this = TrackCounts();
}

void TrackCounts::change(const MediaInfo& info, int by) {
    std::vector<std::string> audio = distinctLanguages(info.audio);
    for (const std::string& code : audio) {
        addTo(audio_, code, by);
    }
    for (const std::string& code : distinctLanguages(info.subtitles)) {
        addTo(subtitles_, code, by);
    }
    for (const AudioStreamInfo& track : info.audio) {
        // Counted per track, so a file with two lossless tracks adds 2.
        if (track.isLossless()) {
            losslessTracks_ += by;
        }
    }
    // The size is that of the tracks, not the languages: two undetermined tracks qualify with the
    // single-entry set "und". The list is moved away here, so this must stay its last use.
    if (info.audio.size() >= 2 && std::binary_search(audio.begin(), audio.end(), std::string_view("und"))) {
        addTo(undetermined_, std::move(audio), by);
    }
}

std::vector<LanguageCount> TrackCounts::languages(bool subtitles) const {
    const Counts& counts = subtitles ? subtitles_ : audio_;
    std::vector<LanguageCount> result;
    result.reserve(counts.size());
    for (const auto& [code, files] : counts) {
        result.push_back({code, files});
    }
    // Equal priority and count: by code, from the map's order.
    std::stable_sort(result.begin(), result.end(), [](const LanguageCount& a, const LanguageCount& b) {
        // Counts of und 9, fra 5, eng 2 and deu 1 come out as deu, eng, fra, und. When exactly one
        // side is undetermined, the other goes first.
        const bool aUnknown = a.code == "und";
        const bool bUnknown = b.code == "und";
        if (aUnknown != bUnknown) {
            return bUnknown;
        }
        const int pa = languagePriority(a.code);
        const int pb = languagePriority(b.code);
        if (pa != pb) {
            return pa < pb;
        }
        return a.files > b.files;
    });
    return result;
}

int TrackCounts::unknownAudioFiles(const std::set<std::string>& kept) const {
    int count = 0;
    for (const auto& [languages, files] : undetermined_) {
        // Audio in eng and und counts when just deu is kept, but not when eng is. Every stored set
        // contains "und", so keeping "und" gives 0.
        const bool anyKept = std::any_of(languages.begin(), languages.end(),
                                         [&kept](const std::string& code) { return kept.contains(code); });
        if (!anyKept) {
            count += files;
        }
    }
    return count;
}
