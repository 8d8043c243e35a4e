#pragma once

#include <string>
#include <string_view>

// Unicode text helpers over ICU. All texts are UTF-8; invalid bytes become U+FFFD.
namespace platform {

// Full Unicode lower-casing ("HÖRFILM" -> "hörfilm"), locale-independent.
std::string lowercased(std::string_view text);
// Full Unicode upper-casing ("straße" -> "STRASSE"), locale-independent.
std::string uppercased(std::string_view text);
// The form in which names are compared where case does not count: canonical decomposition, full
// case folding, recomposed ("Straße", "STRASSE" and "strasse" give one form). Bytes that are not
// valid UTF-8 stay as they are, so that two such names never pass for one.
std::string caseFolded(std::string_view text);
// Canonical composition (NFC), so that a decomposed "o" + U+0308 equals "ö".
std::string nfc(std::string_view text);
// Lower-cased NFC: the form in which titles and names are compared.
std::string foldedForMatching(std::string_view text);

// The German name of a language code ("deu" / "de" -> "Deutsch"), or empty when ICU knows none.
std::string germanLanguageName(std::string_view code);

// The file manager's order: German collation, digits compared as numbers, case ignored,
// accents significant. Negative, zero or positive like strcmp.
int localizedStandardCompare(std::string_view a, std::string_view b);

// Bytes read as UTF-8, each invalid sequence replaced by U+FFFD; never fails.
std::string validUtf8(std::string_view bytes);
// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view bytes);

// A byte string whose plain comparison orders texts as localizedStandardCompare does (apart from
// its final tie-break on the bytes): for sorting many texts, each key is made only once.
std::string collationKey(std::string_view text);

// Removes leading and trailing white space (blank, tab, line feed, carriage return).
std::string trimmed(std::string_view text);

// prefix + stem + suffix as one file name within the 255-byte limit of Linux file systems: only
// the stem is shortened, and never inside a UTF-8 sequence.
std::string fittedFileName(std::string_view prefix, std::string_view stem, std::string_view suffix);

} // namespace platform
