/*
 * Turns a filled snapshot into the JSON text the phone polls, and shortens release-style file
 * names for display. json() writes the members one after another, with putOptional() deciding
 * whether an optional one appears. displayName() splits a name into words, removes the series name
 * from the front by comparing letters and digits, then cuts at the first release tag. Both work on
 * their inputs alone and keep no state between calls.
 */
#include "statusserver/StatusSnapshot.h"

#include "platform/Numbers.h"
#include "platform/Text.h"

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <filesystem>

namespace {

using Json = nlohmann::ordered_json;

// Leaves the key out instead of writing null. An empty string that is present is still written.
void putOptional(Json& object, const char* key, const std::optional<std::string>& value) {
    if (value) {
        object[key] = *value;
    }
}

// JSON has no notation for NaN or infinity, so such a value is treated like an absent one. The
// page then shows a sliding bar for a job, or no progress card for the whole.
void putOptional(Json& object, const char* key, const std::optional<double>& value) {
    if (value && platform::finite(*value)) {
        object[key] = *value;
    }
}

// The lower-case letters and digits of a text, of any script: how names are compared with the series.
std::string letters(std::string_view text) {
    // Lower-casing comes first, so the offsets used below refer to the lowered text, whose byte
    // length can differ from the original.
    const std::string lower = platform::lowercased(text);
    std::string result;
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(lower.size());
    while (i < length) {
        // U8_NEXT moves i past the character, so the start is kept to copy its bytes afterwards.
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(lower.data(), i, length, c);
        // A negative value marks ill-formed UTF-8. i has already advanced, so skipping it cannot
        // stall the loop.
        if (c < 0) {
            continue;
        }
        const auto type = static_cast<UCharCategory>(u_charType(c));
        if (u_isalpha(c) || type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER) {
            result.append(lower, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
        }
    }
    return result;
}

std::vector<std::string> splitWords(std::string_view base) {
    // Dots and underscores separate words only in names without a space: "Die.Serie_S01" gives
    // three words, while "Mr. X S01" keeps "Mr." whole.
    const bool spaces = base.find(' ') != std::string_view::npos;
    std::vector<std::string> words;
    std::string word;
    for (char c : base) {
        if (c == ' ' || (!spaces && (c == '.' || c == '_'))) {
            // Runs of separators, and those at either end, produce no empty words.
            if (!word.empty()) {
                words.push_back(std::move(word));
                word.clear();
            }
        } else {
            word += c;
        }
    }
    if (!word.empty()) {
        words.push_back(std::move(word));
    }
    return words;
}

bool isReleaseTag(const std::string& word) {
    // The array size has to follow the list: a longer list does not compile, and a shorter one
    // leaves empty entries at the end.
    static const std::array<std::string_view, 28> tags = {
        "german", "deutsch", "english", "dubbed", "dl",   "dd20",  "dd51",    "ac3",   "aac",   "web",
        "webrip", "web-dl",  "webdl",   "bluray", "bdrip", "hdtv", "ituneshd", "x264", "x265",  "h264",
        "h265",   "hevc",    "avc",     "480p",   "576p", "720p",  "1080p",   "2160p"};
    const std::string lower = platform::lowercased(word);
    // "avc-" counts as a prefix, so a word with something attached, as in "AVC-abc", matches too.
    // The other tags must equal the whole word, in any case.
    return lower.starts_with("avc-") || std::find(tags.begin(), tags.end(), lower) != tags.end();
}

} // namespace

std::string StatusSnapshot::json() const {
    // ordered_json keeps insertion order, so the order of the statements below is the order in the
    // output.
    Json document = Json::object();
    document["computer"] = computer;
    putOptional(document, "folder", folder);
    putOptional(document, "location", location);
    document["state"] = state;
    document["headline"] = headline;
    putOptional(document, "progress", progress);
    putOptional(document, "progressText", progressText);
    putOptional(document, "note", note);
    // The reference is valid just until the next key is added to the document, since ordered_json
    // stores its members in a vector that may move. Each list is therefore filled before the next
    // one is created. It is created even without entries, because the page insists on an array.
    Json& tileList = document["tiles"] = Json::array();
    for (const Tile& tile : tiles) {
        tileList.push_back({{"icon", tile.icon}, {"tone", tile.tone}, {"value", tile.value}, {"caption", tile.caption}});
    }
    Json& jobList = document["jobs"] = Json::array();
    for (const Job& job : jobs) {
        Json entry = {{"name", job.name}, {"folder", job.folder}, {"state", job.state}, {"text", job.text}};
        putOptional(entry, "progress", job.progress);
        jobList.push_back(std::move(entry));
    }
    Json& folderList = document["folders"] = Json::array();
    for (const Folder& f : folders) {
        Json entry = {{"name", f.name},
                      {"processed", f.processed},
                      {"count", f.count},
                      {"progress", platform::finite(f.progress).value_or(0)},
                      {"state", f.state}};
        putOptional(entry, "eta", f.eta);
        folderList.push_back(std::move(entry));
    }
    Json& recentList = document["recent"] = Json::array();
    for (const Recent& r : recent) {
        recentList.push_back({{"name", r.name}, {"text", r.text}, {"tone", r.tone}});
    }
    // -1 puts everything on one line, and false leaves non-ASCII characters as UTF-8 instead of
    // escaping them. With the library's default error handler a file name with invalid bytes would
    // throw here.
    return document.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// With series "Die Serie", "Die.Serie.S01E02.German.DL.mkv" becomes the words Die, Serie, S01E02,
// German, DL. The letters gathered go from "die" to "dieserie", which matches, so two words go;
// the cut at German then leaves "S01E02".
std::string StatusSnapshot::displayName(std::string_view fileName, const std::optional<std::string>& series) {
    const std::string base = std::filesystem::path(fileName).replace_extension().string();
    std::vector<std::string> words = splitWords(base);

    if (series) {
        const std::string wanted = letters(*series);
        // A series name made of punctuation has no letters to compare. Without this check a first
        // word such as "+" would equal it and be removed.
        if (!wanted.empty()) {
            std::string gathered;
            for (std::size_t i = 0; i < words.size(); ++i) {
                if (words[i] == "-") {
                    continue;
                }
                gathered += letters(words[i]);
                if (gathered == wanted) {
                    // Erases from the front up to and including word i, and with them any lone
                    // dashes skipped on the way.
                    words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                    break;
                }
                // Once the gathered letters are no prefix of the series, more words cannot repair
                // it: "Das" against "dieserie" stops at once and leaves all words in place. The
                // same happens if the words run out early.
                if (!wanted.starts_with(gathered)) {
                    break;
                }
            }
        }
    }

    const auto tag = std::find_if(words.begin(), words.end(), isReleaseTag);
    // A tag in first place is taken as part of the title, since cutting there would leave nothing:
    // "Web.Of.Lies.mkv" stays "Web Of Lies".
    if (tag != words.end() && tag != words.begin()) {
        words.erase(tag, words.end());
    }
    // Removes the dash left over when "Die Serie - S01E02" loses its series name; dashes further
    // inside stay.
    while (!words.empty() && words.front() == "-") {
        words.erase(words.begin());
    }

    std::string joined;
    for (const std::string& word : words) {
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += word;
    }
    // If the file name was nothing but the series, as with "Die.Serie.mkv", the name without
    // extension is shown instead of an empty text.
    return joined.empty() ? base : joined;
}
