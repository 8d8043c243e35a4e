#pragma once

#include "engine/media/MediaInfo.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// One language and the number of files with at least one track in it.
struct LanguageCount {
    std::string code;
    int files = 0;
    bool operator==(const LanguageCount&) const = default;
};

// What the settings panel counts over the probe results of the folder's files, kept as each result
// comes, goes or is replaced, so that reading it costs nothing per file: a scan's views read it on
// every update. Undetermined audio is kept per distinct language set, so a change of the kept
// languages needs no pass over the files either.
class TrackCounts {
public:
    void add(const MediaInfo& info);
    void remove(const MediaInfo& info);
    void clear();

    // Files per audio language (subtitle languages with `subtitles`): German, English, the others by
    // count, undetermined last.
    std::vector<LanguageCount> languages(bool subtitles) const;
    // Files with several audio tracks, none in a kept language and one of undetermined language.
    int unknownAudioFiles(const std::set<std::string>& kept) const;
    int losslessTracks() const { return losslessTracks_; }

private:
    using Counts = std::map<std::string, int, std::less<>>;

    void change(const MediaInfo& info, int by);

    Counts audio_;
    Counts subtitles_;
    // The distinct audio languages of each file with several tracks and an undetermined one.
    std::map<std::vector<std::string>, int> undetermined_;
    int losslessTracks_ = 0;
};
