#pragma once

#include <optional>
#include <string>
#include <string_view>

// Language tags of video files (ger, de, German, empty, missing) turned into one three-letter
// code, with German names and badges, and recognition of commentary tracks by their titles.
// Every function is pure and may be called from any thread.
namespace Language {

// A normalised code: a known alias's code, an unknown three-letter tag unchanged, else "und"; only
// for "und" does the title decide ("Deutsch"/"German" -> "deu", "English"/"Englisch" -> "eng").
std::string normalize(std::optional<std::string_view> tag, std::optional<std::string_view> title);

// German display name: "deu" -> "Deutsch"; an unlisted code through ICU; else the code upper-cased.
std::string name(std::string_view code);

// Two-letter badge: "deu" -> "DE", "eng" -> "EN", "und" -> "??", else the first two letters
// upper-cased. (Named `badge` because `short` is a C++ keyword.)
std::string badge(std::string_view code);

// Whether a stream title names a commentary or audio-description track.
bool looksLikeCommentary(std::optional<std::string_view> title);

} // namespace Language
