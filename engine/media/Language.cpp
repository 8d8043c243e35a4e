/*
 * Reduces the language tag of a track to one code and derives the German name and badge from that
 * code. Callers run normalize first and hand its result to name and badge, which look up canonical
 * codes and not aliases. Tags and titles are folded by the platform layer before they are
 * compared, so the word lists here must be written in folded form. The only shared state is two
 * tables that are built once and then only read.
 */
#include "engine/media/Language.h"

#include "platform/Text.h"

#include <array>
#include <string_view>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unordered_map>

namespace {

using Table = std::unordered_map<std::string, std::string>;

// Built on first use; a function-local static is safe under concurrent first use.
const Table& aliases() {
    // The lambda flattens the groups into one entry per key, so that a lookup goes straight from
    // alias to code.
    static const Table table = [] {
        struct Group {
            std::string_view code;
            std::initializer_list<std::string_view> keys;
        };
        // Keys are compared with a folded, trimmed tag. The empty key catches missing and blank
        // tags; "mis", "zxx" and "mul" are listed because they would otherwise pass through as
        // three-letter codes.
        const Group groups[] = {
            {"deu", {"ger", "deu", "de", "german", "deutsch"}},
            {"eng", {"eng", "en", "english"}},
            {"fra", {"fre", "fra", "fr"}},
            {"spa", {"spa", "es"}},
            {"ita", {"ita", "it"}},
            {"jpn", {"jpn", "ja"}},
            {"kor", {"kor", "ko"}},
            {"zho", {"chi", "zho", "zh"}},
            {"rus", {"rus", "ru"}},
            {"tur", {"tur", "tr"}},
            {"pol", {"pol", "pl"}},
            {"nld", {"dut", "nld", "nl"}},
            {"por", {"por", "pt"}},
            {"dan", {"dan", "da"}},
            {"swe", {"swe", "sv"}},
            {"nor", {"nor", "nob", "no"}},
            {"fin", {"fin", "fi"}},
            {"ces", {"cze", "ces", "cs"}},
            {"hun", {"hun", "hu"}},
            {"ell", {"gre", "ell", "el"}},
            {"ron", {"rum", "ron"}},
            {"slk", {"slo", "slk"}},
            {"ara", {"ara"}},
            {"heb", {"heb"}},
            {"hin", {"hin"}},
            {"tha", {"tha"}},
            {"ukr", {"ukr"}},
            {"hrv", {"hrv"}},
            {"srp", {"srp"}},
            {"slv", {"slv"}},
            {"bul", {"bul"}},
            {"vie", {"vie"}},
            {"ind", {"ind"}},
            {"und", {"und", "", "unknown", "mis", "zxx", "mul"}},
        };
        Table t;
        for (const Group& group : groups) {
            for (std::string_view key : group.keys) {
                // The groups hold only views, so the table makes its own strings. emplace does not
                // overwrite: a key listed twice keeps its first code.
                t.emplace(std::string(key), std::string(group.code));
            }
        }
        return t;
    }();
    return table;
}

// Keyed by canonical code only: "ger" is not found here, "deu" is. A code that is added to the
// aliases but not here gets its name from ICU.
const Table& names() {
    static const Table table{
        {"deu", "Deutsch"},       {"eng", "Englisch"},    {"fra", "Französisch"}, {"spa", "Spanisch"},
        {"ita", "Italienisch"},   {"jpn", "Japanisch"},   {"kor", "Koreanisch"},  {"zho", "Chinesisch"},
        {"rus", "Russisch"},      {"tur", "Türkisch"},    {"pol", "Polnisch"},    {"nld", "Niederländisch"},
        {"por", "Portugiesisch"}, {"dan", "Dänisch"},     {"swe", "Schwedisch"},  {"nor", "Norwegisch"},
        {"fin", "Finnisch"},      {"ces", "Tschechisch"}, {"hun", "Ungarisch"},   {"ell", "Griechisch"},
        {"ron", "Rumänisch"},     {"slk", "Slowakisch"},  {"ara", "Arabisch"},    {"heb", "Hebräisch"},
        {"hin", "Hindi"},         {"tha", "Thai"},        {"ukr", "Ukrainisch"},  {"hrv", "Kroatisch"},
        {"srp", "Serbisch"},      {"slv", "Slowenisch"},  {"bul", "Bulgarisch"},  {"vie", "Vietnamesisch"},
        {"ind", "Indonesisch"},   {"und", "Unbekannt"},
    };
    return table;
}

// Stored in NFC, the form titles are compared in.
constexpr std::array<std::string_view, 7> commentaryWords{
    "kommentar", "commentary",        "audiodeskription", "h\u00f6rfilm",
    "hoerfilm",  "audio description", "descriptive",
};

// Matches anywhere in the text, without regard to word boundaries. It compares bytes, so both
// sides need the same Unicode normal form.
bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Removes blanks and tabs only, not line breaks. For two blanks, "ger" and a tab, first is 2 and
// last is 4, so three characters remain; text of nothing but blanks becomes empty.
std::string trimmedBlanksAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// toUpper changes its object in place, hence the copy. The root locale keeps the result
// independent of the system's language; under Turkish rules "i" would become a dotted capital.
std::string uppercased(const icu::UnicodeString& text) {
    icu::UnicodeString copy(text);
    copy.toUpper(icu::Locale::getRoot());
    return utf8(copy);
}

} // namespace

namespace Language {

// A missing tag is treated like an empty one and so ends as "und" unless the title helps.
std::string normalize(std::optional<std::string_view> tag, std::optional<std::string_view> title) {
    // A tag from another system may arrive decomposed; compose it so "characters" count as a user sees them.
    const std::string c = trimmedBlanksAndTabs(platform::foldedForMatching(tag.value_or("")));
    std::string code;
    // Aliases go first because many of them have three letters themselves: "ger" must become
    // "deu", not pass through. The length is counted in code points, as an accented letter takes
    // more than one byte in UTF-8. An unlisted two-letter tag ends as "und".
    if (auto alias = aliases().find(c); alias != aliases().end()) {
        code = alias->second;
    } else if (unicode(c).countChar32() == 3) {
        code = c; // an unlisted three-letter tag passes through
    } else {
        code = "und";
    }
    // A recognised tag is never overruled: "fra" stays "fra" even under the title "Deutsch".
    // German is tested first, so a title with both "Deutsch" and "English" gives "deu".
    if (code == "und" && title) {
        const std::string folded = platform::foldedForMatching(*title);
        if (contains(folded, "deutsch") || contains(folded, "german")) {
            code = "deu";
        } else if (contains(folded, "english") || contains(folded, "englisch")) {
            code = "eng";
        }
    }
    return code;
}

std::string name(std::string_view code) {
    // The table comes before ICU, so its wording wins wherever both know the code.
    if (auto entry = names().find(std::string(code)); entry != names().end()) {
        return entry->second;
    }
    if (std::string fromIcu = platform::germanLanguageName(code); !fromIcu.empty()) {
        return fromIcu;
    }
    // Reached only when neither source has a name; "qaa" would then be shown as "QAA".
    return uppercased(unicode(code));
}

std::string badge(std::string_view code) {
    if (code == "deu")
        return "DE";
    if (code == "eng")
        return "EN";
    if (code == "und")
        return "??";
    // The badge is cut from the three-letter code and is not the two-letter tag: "spa" gives "SP",
    // not "ES".
    const icu::UnicodeString text = unicode(code);
    const int32_t end = text.moveIndex32(0, 2); // two code points, fewer when shorter
    // tempSubString only refers to text's buffer, so text must outlive it; uppercased returns a
    // string of its own.
    return uppercased(text.tempSubString(0, end));
}

bool looksLikeCommentary(std::optional<std::string_view> title) {
    if (!title) {
        return false;
    }
    // Folded once, outside the loop, since the result is the same for every word. "Kommentar des
    // Regisseurs" matches through "kommentar".
    const std::string folded = platform::foldedForMatching(*title);
    for (std::string_view word : commentaryWords) {
        if (contains(folded, word)) {
            return true;
        }
    }
    return false;
}

} // namespace Language
